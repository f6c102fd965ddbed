#include "KestEngine/SharedEngine/Audio/ModAudioReader.h"

#include "KestEngine/Base/Audio/KestSoundResource.h"
#include "KestEngine/Base/Misc/KestCoreFunctions.h"

#include <mikmod.h>  // Required for: Player_LoadGeneric, MikMod_Update, VC_WriteBytes, MDRIVER, MREADER

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] Process-wide library state
// ---------------------------------------------------------------------------

namespace
{
// Every call into the library goes under this lock: its module, mixer and output
// target are process-wide.
std::mutex g_LibraryMutex;
bool g_bLibraryInitialised = false;
bool g_bLoadersRegistered = false;

// Readers holding a loaded module; the library's exit frees their modules first.
std::vector<ModAudioReader*> g_OpenReaders;

// Where the output driver writes the next mix; null when nobody is reading.
void* g_Target = nullptr;
ULONG g_TargetBytes = 0;

BOOL KestModIsPresent()
{
    return 1;
}

int KestModReset()
{
    VC_Exit();
    return VC_Init();
}

void KestModUpdate()
{
    if (g_Target && g_TargetBytes)
        VC_WriteBytes(static_cast<SBYTE*>(g_Target), g_TargetBytes);
}

CHAR g_DriverName[] = "Kest buffer";
CHAR g_DriverVersion[] = "Kest buffer output 1.0";
CHAR g_DriverAlias[] = "kest";
CHAR g_DriverHelp[] = "";

MDRIVER g_BufferDriver = {
    nullptr,
    g_DriverName,
    g_DriverVersion,
    0,
    255,
    g_DriverAlias,
    g_DriverHelp,
    nullptr,
    KestModIsPresent,
    VC_SampleLoad,
    VC_SampleUnload,
    VC_SampleSpace,
    VC_SampleLength,
    VC_Init,
    VC_Exit,
    KestModReset,
    VC_SetNumVoices,
    VC_PlayStart,
    VC_PlayStop,
    KestModUpdate,
    nullptr,
    VC_VoiceSetVolume,
    VC_VoiceGetVolume,
    VC_VoiceSetFrequency,
    VC_VoiceGetFrequency,
    VC_VoiceSetPanning,
    VC_VoiceGetPanning,
    VC_VoicePlay,
    VC_VoiceStop,
    VC_VoiceStopped,
    VC_VoiceGetPosition,
    VC_VoiceRealVolume,
};

// ---------------------------------------------------------------------------
// [SECTION] The library's file access through the engine's file system
// ---------------------------------------------------------------------------

struct EngineFileReader
{
    MREADER base;  // first, so the library's pointer is ours
    FileHandle* handle;
    bool bEof;     // set once a read ran past the end, as stdio's end-of-file flag
};

EngineFileReader* Self(MREADER* reader)
{
    return reinterpret_cast<EngineFileReader*>(reader);
}

int ReaderSeek(MREADER* reader, long offset, int origin)
{
    KestFileSystem* fs = GetMainFileSystem();
    EngineFileReader* self = Self(reader);
    if (!fs || offset > INT32_MAX || offset < INT32_MIN)
        return -1;
    self->bEof = false;
    return fs->Seek(self->handle, int32_t(offset), origin);
}

long ReaderTell(MREADER* reader)
{
    KestFileSystem* fs = GetMainFileSystem();
    return fs ? fs->Tell(Self(reader)->handle) : -1;
}

BOOL ReaderRead(MREADER* reader, void* buffer, size_t size)
{
    KestFileSystem* fs = GetMainFileSystem();
    EngineFileReader* self = Self(reader);
    if (!fs)
        return 0;
    if (size == 0)
        return 1;
    size_t got = fs->Read(buffer, 1, size, self->handle);
    if (got < size)
    {
        // Loaders read fixed records; a short one is never half used.
        std::memset(static_cast<char*>(buffer) + got, 0, size - got);
        self->bEof = true;
        return 0;
    }
    return 1;
}

int ReaderGet(MREADER* reader)
{
    unsigned char byte = 0;
    if (!ReaderRead(reader, &byte, 1))
        return EOF;
    return byte;
}

BOOL ReaderEof(MREADER* reader)
{
    return Self(reader)->bEof ? 1 : 0;
}
}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Library set-up
// ---------------------------------------------------------------------------

bool ModAudioReader::InitLibrary(int frequency, bool stereo)
{
    std::lock_guard<std::mutex> lock(g_LibraryMutex);
    if (g_bLibraryInitialised)
        return true;
    // Our own output driver only: the module is mixed into the reader's buffer, never a device.
    MikMod_RegisterDriver(&g_BufferDriver);
    if (!g_bLoadersRegistered)
    {
        // The library chains its loaders; registering them twice would close the chain on itself.
        MikMod_RegisterAllLoaders();
        g_bLoadersRegistered = true;
    }
    md_device = 0;
    md_mixfreq = UWORD(frequency);
    md_mode = DMODE_16BITS | DMODE_SOFT_SNDFX | DMODE_SOFT_MUSIC | (stereo ? DMODE_STEREO : 0);
    CHAR noParameters[] = "";
    if (MikMod_Init(noParameters) != 0)
    {
        KestLog(3, "ModAudioReader: the module library did not start: %s", MikMod_strerror(MikMod_errno));
        return false;
    }
    g_bLibraryInitialised = true;
    return true;
}

void ModAudioReader::ShutdownLibrary()
{
    std::lock_guard<std::mutex> lock(g_LibraryMutex);
    if (!g_bLibraryInitialised)
        return;
    Player_Stop();
    // Modules keep samples in the mixer, which goes with the exit.
    for (size_t i = 0; i < g_OpenReaders.size(); ++i)
        g_OpenReaders[i]->ReleaseModule();
    g_OpenReaders.clear();
    MikMod_Exit();
    g_bLibraryInitialised = false;
}

bool ModAudioReader::IsLibraryInitialised()
{
    std::lock_guard<std::mutex> lock(g_LibraryMutex);
    return g_bLibraryInitialised;
}

// ---------------------------------------------------------------------------
// [SECTION] Module checks
// ---------------------------------------------------------------------------

namespace
{
// The library copes with most of what a module can say: a jump past the position list ends the
// song, the restart position is only used when a song wraps (never here), tracks the module
// does not have are skipped, and the loaders refuse tracks with codes the player does not know.
// One thing the player trusts is the pattern a position names: it reads that pattern's row
// count and track table straight from the pattern lists, and a loader that takes its lists as
// they are ("APUN"/"UNI") hands on whatever the file says, the end-of-song mark included. The
// lists hold one pattern past the module's own (an empty one of 64 rows), so only positions
// beyond that one are refused.
bool CheckModule(const MODULE* module, const char** why)
{
    for (UWORD position = 0; position < module->numpos; ++position)
    {
        if (module->positions[position] > module->numpat)
        {
            *why = "a position names a pattern it does not have";
            return false;
        }
    }
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] ModAudioReader
// ---------------------------------------------------------------------------

ModAudioReader::ModAudioReader() : m_File(0), m_Module(nullptr) {}

ModAudioReader::~ModAudioReader()
{
    Close();
}

bool ModAudioReader::Open(const char* path, KestSoundResource* properties)
{
    Close();
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs || !path || !path[0])
        return false;
    std::lock_guard<std::mutex> lock(g_LibraryMutex);
    if (!g_bLibraryInitialised)
    {
        KestLog(3, "ModAudioReader: cannot open %s before the module library is set up", path);
        return false;
    }
    m_File = fs->Open(path, OpenModeRead, FileLocationBundle, 1);
    if (!m_File)
        return false;

    EngineFileReader reader;
    std::memset(&reader, 0, sizeof(reader));
    reader.base.Seek = ReaderSeek;
    reader.base.Tell = ReaderTell;
    reader.base.Read = ReaderRead;
    reader.base.Get = ReaderGet;
    reader.base.Eof = ReaderEof;
    reader.handle = &m_File;
    m_Module = Player_LoadGeneric(&reader.base, kVoices, 0);
    if (!m_Module)
    {
        KestLog(3, "ModAudioReader: %s did not load: %s", path, MikMod_strerror(MikMod_errno));
        fs->Close(&m_File);
        m_File = 0;
        return false;
    }
    const char* why = nullptr;
    if (!CheckModule(m_Module, &why))
    {
        KestLog(3, "ModAudioReader: %s is refused: %s", path, why);
        ReleaseModule();
        fs->Close(&m_File);
        m_File = 0;
        return false;
    }

    if (properties)
    {
        properties->SetNameText(path);
        properties->m_bStereo = (md_mode & DMODE_STEREO) != 0;
        properties->m_SampleRate = (md_mode & DMODE_16BITS) ? 16 : 8;
        properties->m_Frequency = md_mixfreq;
        properties->m_Length = 0.0f;
    }
    g_OpenReaders.push_back(this);
    Player_Start(m_Module);
    return true;
}

bool ModAudioReader::Close()
{
    std::lock_guard<std::mutex> lock(g_LibraryMutex);
    if (m_Module)
    {
        if (Player_GetModule() == m_Module)
            Player_Stop();
        ReleaseModule();
        g_OpenReaders.erase(std::remove(g_OpenReaders.begin(), g_OpenReaders.end(), this), g_OpenReaders.end());
    }
    if (m_File)
    {
        KestFileSystem* fs = GetMainFileSystem();
        if (fs)
            fs->Close(&m_File);
        m_File = 0;
    }
    return true;
}

int ModAudioReader::Read(void* buffer, int bytes, bool loop)
{
    if (!buffer || bytes <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(g_LibraryMutex);
    bool mixed = false;
    if (g_bLibraryInitialised && m_Module && Player_GetModule() == m_Module)
    {
        if (loop && m_Module->sngpos >= m_Module->numpos)
            Player_SetPosition(0);
        if (Player_Active())
        {
            g_Target = buffer;
            g_TargetBytes = ULONG(bytes);
            MikMod_Update();
            g_Target = nullptr;
            g_TargetBytes = 0;
            mixed = true;
        }
    }
    // A stream's scratch buffer is reused: what an ended module leaves there would be played again.
    if (!mixed)
        std::memset(buffer, 0, size_t(bytes));
    return bytes;
}

void ModAudioReader::ReleaseModule()
{
    // The module owns its samples in the mixer; letting it go frees them.
    if (m_Module)
        Player_Free(m_Module);
    m_Module = nullptr;
}

bool ModAudioReader::Rewind()
{
    std::lock_guard<std::mutex> lock(g_LibraryMutex);
    if (g_bLibraryInitialised && m_Module && Player_GetModule() == m_Module && Player_Active())
        Player_SetPosition(0);
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] ModAudioReaderFactory
// ---------------------------------------------------------------------------

bool ModAudioReaderFactory::Accepts(const char* extension)
{
    static const char* const kExtensions[] = {".669", ".amf", ".asy", ".dsm", ".far", ".gdm", ".imf",
                                              ".it",  ".m15", ".med", ".mod", ".mtm", ".okt", ".s3m",
                                              ".stm", ".stx", ".ult", ".uni", ".xm"};
    if (!extension)
        return false;
    for (size_t i = 0; i < sizeof(kExtensions) / sizeof(kExtensions[0]); ++i)
    {
        if (StrICmp(extension, kExtensions[i]) == 0)
            return true;
    }
    return false;
}

bool ModAudioReaderFactory::Create(KestStrongRef<KestAudioReader>& out)
{
    ModAudioReader* reader = new ModAudioReader();
    reader->m_bManaged = true;
    reader->m_bHeapOwned = true;
    out.Set(reader);
    return true;
}
