#pragma once
// Ogg Vorbis through the integer decoder (Tremor) and libogg, reading the file
// through the engine's file system, so archive members and memory files decode
// like loose files. Used for whole samples and for streamed music.

#include "KestEngine/Base/Audio/KestAudioReader.h"
#include "KestEngine/Base/File/KestFileSystem.h"

#include <cstddef>
#include <cstdint>

struct OggVorbis_File;

/// Decodes an Ogg Vorbis file to 16-bit little-endian PCM (type 'ogrd').
class OggAudioReader : public KestAudioReader
{
public:
    KEST_DECLARE_NODE_TYPE('o', 'g', 'r', 'd')

    OggAudioReader();
    /// Closes an open decoder.
    ~OggAudioReader() override;

    bool Open(const char* path, KestSoundResource* properties) override;
    bool Close() override;
    /// Decodes until bytes are delivered. At the end of the data the decoder goes back to
    /// the start; with loop the decoding goes on from there, without it the rest of the
    /// buffer is zeroed and the bytes decoded are answered. A decoder error answers 0.
    int Read(void* buffer, int bytes, bool loop) override;
    bool Rewind() override;

    /// The decoder's file callbacks, forwarding to the engine's file system.
    size_t ReadCallback(void* buffer, size_t size, size_t count);
    int SeekCallback(int64_t offset, int origin);
    int CloseCallback();
    long TellCallback();

private:
    OggAudioReader(const OggAudioReader&) = delete;
    OggAudioReader& operator=(const OggAudioReader&) = delete;

    FileHandle m_File;
    bool m_bOpen;
    OggVorbis_File* m_Decoder;
};

/// Accepts ".ogg" in any letter case.
class OggAudioReaderFactory : public KestAudioReaderFactory
{
public:
    bool Accepts(const char* extension) override;
    bool Create(KestStrongRef<KestAudioReader>& out) override;
};

/// Registers the reader node types 'ogrd' and 'mdrd' in the readers' own registry and in
/// the engine's node registry. Runs once; later calls do nothing.
void RegisterAudioReaderTypes();
