#include "KestEngine/Base/Graphics/Gui/KestGui.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/IO/IOSystem.h"

int KestGuiManager::GetTouch(TouchRecord* record, int index, int third)
{
    if (m_TouchOverride)
        return m_TouchOverride(record, index, third, third);
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    if (!io || !record)
        return 0;
    io->GetTouch(record, index);
    return 1;
}

void KestGuiManager::Update()
{
    m_bBusy = true;
    // The open windows are updated here once the manager holds windows.
    m_bBusy = false;
}
