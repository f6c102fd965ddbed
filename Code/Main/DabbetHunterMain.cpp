// DabbetHunter program entry: the application shell opens the window (or runs
// headless), starts the engine and drives its frames; KestApplication.h lists the
// options. The game installs its entry hooks here once it exists; until then the
// engine runs with the default hooks, which answer success and create no game.

#include "KestEngine/IPhoneEngine/Core/KestApplication.h"

int main(int argc, char** argv)
{
    return KestApplicationMain(argc, argv);
}
