// The tutorials library: the input is "Tutorials/Fuzz/Tutorials.xml" and, after
// KEST_FUZZ_SEPARATOR, the node file "Tutorials/Fuzz/APlayingArena.xml" a page named "A"
// lays itself out from. The library is read as a tutorial state reads it, and every page is
// looked up by its name.
#include "KestFuzz.h"

#include "KestGame/GameStates/Tutorials.h"
#include "KestGame/KestGameRegistration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    static bool s_bTypes = RegisterGameTypes();
    (void)s_bTypes;
    std::vector<std::string> parts = KestFuzzSplit(data, size, 2);
    parts.resize(2);
    KestFuzzWriteFile("Tutorials/Fuzz/Tutorials.xml", parts[0]);
    KestFuzzWriteFile("Tutorials/Fuzz/APlayingArena.xml", parts[1]);

    Tutorials* library = new Tutorials();
    library->m_bManaged = true;
    library->m_bHeapOwned = true;
    KestStrongRef<Tutorials> hold(library);
    if (!library->Read("Tutorials/Fuzz", 0))
        return 0;
    for (const Tutorials::Entry& entry : library->GetEntries())
    {
        int index = -1;
        library->FindPageByName(entry.name.c_str(), &index);
    }
    library->GetPage(int(library->GetCount()));
    return 0;
}
