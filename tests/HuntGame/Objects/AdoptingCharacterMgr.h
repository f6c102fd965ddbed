#pragma once
// A character manager the test hands its characters to, as the World's manager adopts the
// characters it builds. Shared by the hunt object tests, which are compiled together.

#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"

class AdoptingCharacterMgr : public GameCharacterMgr
{
public:
    using GameCharacterMgr::AdoptCharacter;
};
