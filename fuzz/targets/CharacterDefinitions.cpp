// The character catalogue and a character's own files: the input is
// "Character//CharacterDefinitions.xml", then "Character/Hero/Definition.xml" and
// "Character/Hero/Behaviours.xml", separated by KEST_FUZZ_SEPARATOR. The catalogue is read,
// every definition it made loads its resources as a level's loading does, builds its Box2D
// body in a physics world that then steps, and the save element of a catalogue with
// definitions must read back.
#include "KestFuzz.h"

#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"

#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestEngine/Base/Physics/KestPhysicsWorld.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
/// Loading progress goes nowhere: there is no loading screen.
class QuietCharacters : public CharacterResourceManager
{
protected:
    void ReportLoadingProgress(float) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    static bool s_bTypes = RegisterGameTypes();
    (void)s_bTypes;
    std::vector<std::string> parts = KestFuzzSplit(data, size, 3);
    parts.resize(3);
    KestFuzzWriteFile("Character/CharacterDefinitions.xml", parts[0]);
    KestFuzzWriteFile("Character/Hero/Definition.xml", parts[1]);
    KestFuzzWriteFile("Character/Hero/Behaviours.xml", parts[2]);

    QuietCharacters characters;
    if (!characters.LoadDefinitionList())
        return 0;
    std::vector<std::string> names;
    for (size_t i = 0; i < characters.GetDefinitionCount(); ++i)
    {
        CharacterDefinition* definition = characters.GetDefinitionByIndex(i);
        if (definition && definition->GetName())
            names.push_back(definition->GetName());
    }
    characters.LoadDefinitions(names, true);
    characters.ApplyUnlocks();

    // Each body is built where a character would stand, and the world steps with all of them.
    {
        PhysicsWorld physics(0.0f, -900.0f);
        std::unique_ptr<KestPhysicsDynamicBody[]> bodies(new KestPhysicsDynamicBody[characters.GetDefinitionCount()]);
        for (size_t i = 0; i < characters.GetDefinitionCount(); ++i)
        {
            CharacterDefinition* definition = characters.GetDefinitionByIndex(i);
            if (definition)
                definition->GetBody().CreateBodyInWorld("fuzz", physics.GetBox2DWorld(), &bodies[i], nullptr,
                                                        Vector2(100.0f, 100.0f));
        }
        physics.Step(1.0f / 60.0f);
    }

    TiXmlDocument document;
    document.InsertEndChild(TiXmlElement("SaveSlot"));
    // An empty catalogue's element has no record, which its reader refuses as a damaged save.
    if (characters.WriteSaveNode(document.RootElement()) && characters.GetDefinitionCount() > 0 &&
        !characters.ReadSaveNode(document.RootElement()))
    {
        std::fprintf(stderr, "characters: the catalogue's own save element does not read back\n");
        std::abort();
    }
    characters.UnloadAll();
    characters.Clear();
    return 0;
}
