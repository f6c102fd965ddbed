/*
 * Supplies the fixed answers and type identifiers of the engine core's small platform objects;
 * keyboard queries report no key, and the IO update relies on its base.
 */
#include "KestEngine/IPhoneEngine/Core/IPhonePlatformServices.h"

bool IPhoneKeyboard::IsKeyDown(int key, int mode)
{
    (void)key;
    (void)mode;
    return false;
}

bool IPhoneKeyboard::WasKeyPressed(int key, int mode)
{
    (void)key;
    (void)mode;
    return false;
}

int IPhoneIOSystem::Update(float now)
{
    // The answer is 1 whatever the base step did.
    IOSystem::Update(now);
    return 1;
}

const TypeId* IPhonePlatformRequestMailbox::GetType() const
{
    static const TypeId s_Type('i', 'n', 'g', ' ');
    return &s_Type;
}

const TypeId* IPhonePlatformService::StaticType()
{
    static const TypeId s_Type('i', 'p', 'p', 'r');
    return &s_Type;
}

const TypeId* IPhonePlatformNode::StaticType()
{
    static const TypeId s_Type('i', 'p', 'l', 'n');
    return &s_Type;
}
