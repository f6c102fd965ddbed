// DabbetHunter program entry. Until the application shell exists it starts what
// the engine has so far, says what it did and exits.

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    std::string dataRoot = "data";
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
            dataRoot = argv[++i];
    }

    KestStringRef name("DabbetHunter");
    KestLog(1, "DabbetHunter starting (data root \"%s\")", dataRoot.c_str());
    KestLog(1, "Interned \"%s\" as 0x%08X", name.CStr(), name.GetHash());
    KestLog(1, "Engine core values ready; no shell yet, exiting");
    return 0;
}
