#pragma once
// Tracker modules through libmikmod's software mixer. The library reads the module
// through the engine's file system and mixes into whatever buffer the reader hands it:
// our own output driver writes the mixed bytes there, so no sound device is involved.
// The library plays one module at a time for the whole process; its calls are
// serialised by one lock, since music streams read on the audio worker while the
// main thread opens the next module.

#include "KestEngine/Base/Audio/KestAudioReader.h"
#include "KestEngine/Base/File/KestFileSystem.h"

struct MODULE;

/// Renders a tracker module to 16-bit PCM (type 'mdrd').
class ModAudioReader : public KestAudioReader
{
public:
    KEST_DECLARE_NODE_TYPE('m', 'd', 'r', 'd')

    /// Mixing frequency the audio system sets the library up with.
    enum { kMixFrequency = 22050, kVoices = 64 };

    ModAudioReader();
    /// Closes an open module.
    ~ModAudioReader() override;

    /// Loads the module (64 voices, not curious) and starts playing it; the module then
    /// replaces whatever module the library was playing.
    bool Open(const char* path, KestSoundResource* properties) override;
    /// Stops the player when this module is the one playing, frees the module and closes the file.
    bool Close() override;
    /// Mixes exactly bytes bytes. With loop, a module past its last position starts again
    /// from position 0. A module that has ended (or was replaced) delivers silence.
    int Read(void* buffer, int bytes, bool loop) override;
    /// Back to position 0 while the module plays.
    bool Rewind() override;

    /// Registers the output driver and the module loaders and starts the library's
    /// software mixer: 16-bit, stereo when asked, at the frequency. True on success.
    static bool InitLibrary(int frequency, bool stereo);
    /// The library's exit.
    static void ShutdownLibrary();
    /// True between InitLibrary and ShutdownLibrary.
    static bool IsLibraryInitialised();

private:
    /// Frees the module (library lock held).
    void ReleaseModule();

    ModAudioReader(const ModAudioReader&) = delete;
    ModAudioReader& operator=(const ModAudioReader&) = delete;

    FileHandle m_File;
    MODULE* m_Module;
};

/// Accepts the 19 tracker-module extensions in any letter case.
class ModAudioReaderFactory : public KestAudioReaderFactory
{
public:
    bool Accepts(const char* extension) override;
    bool Create(KestStrongRef<KestAudioReader>& out) override;
};
