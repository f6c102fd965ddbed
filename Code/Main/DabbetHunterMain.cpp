// DabbetHunter program entry: the application shell opens the window (or runs
// headless), starts the engine and drives its frames; KestApplication.h lists the
// options. The game's types and entry hooks are installed first (DabbetHunterEntry.h),
// so the engine's first frame creates the game object through GameTick.

#include "KestEngine/IPhoneEngine/Core/KestApplication.h"
#include "Main/DabbetHunterEntry.h"

int main(int argc, char** argv)
{
    InstallDabbetHunterEntry();
    return KestApplicationMain(argc, argv);
}
