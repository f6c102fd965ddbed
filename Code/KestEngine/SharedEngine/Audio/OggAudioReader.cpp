#include "KestEngine/SharedEngine/Audio/OggAudioReader.h"

#include "KestEngine/Base/Audio/KestSoundResource.h"
#include "KestEngine/Base/Misc/KestCoreFunctions.h"
#include "KestEngine/SharedEngine/Audio/ModAudioReader.h"

#include <tremor/ivorbisfile.h>  // Required for: ov_open_callbacks, ov_read, ov_pcm_seek, ov_time_total

#include <cstring>
#include <new>

namespace
{
size_t OggRead(void* buffer, size_t size, size_t count, void* source)
{
    return static_cast<OggAudioReader*>(source)->ReadCallback(buffer, size, count);
}

int OggSeek(void* source, ogg_int64_t offset, int origin)
{
    return static_cast<OggAudioReader*>(source)->SeekCallback(offset, origin);
}

int OggClose(void* source)
{
    return static_cast<OggAudioReader*>(source)->CloseCallback();
}

long OggTell(void* source)
{
    return static_cast<OggAudioReader*>(source)->TellCallback();
}
}  // namespace

OggAudioReader::OggAudioReader() : m_File(0), m_bOpen(false), m_Decoder(nullptr) {}

OggAudioReader::~OggAudioReader()
{
    Close();
    delete m_Decoder;
}

bool OggAudioReader::Open(const char* path, KestSoundResource* properties)
{
    Close();
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs || !path || !path[0])
        return false;
    m_File = fs->Open(path, OpenModeRead, FileLocationBundle, 1);
    if (!m_File)
        return false;

    if (!m_Decoder)
        m_Decoder = new OggVorbis_File;
    std::memset(m_Decoder, 0, sizeof(*m_Decoder));
    ov_callbacks callbacks = {OggRead, OggSeek, OggClose, OggTell};
    if (ov_open_callbacks(this, m_Decoder, nullptr, 0, callbacks) != 0)
    {
        // A failed open leaves the file to us.
        KestLog(3, "OggAudioReader: %s is not an Ogg Vorbis stream", path);
        if (m_File)
            fs->Close(&m_File);
        m_File = 0;
        return false;
    }
    m_bOpen = true;

    vorbis_info* info = ov_info(m_Decoder, -1);
    if (properties)
    {
        properties->SetNameText(path);
        properties->m_bStereo = info && info->channels != 1;
        properties->m_SampleRate = 16;
        properties->m_Frequency = info ? int32_t(info->rate) : 0;
        ogg_int64_t milliseconds = ov_time_total(m_Decoder, -1);
        if (milliseconds >= 0)
            properties->m_Length = float(double(milliseconds) / 1000.0);
    }
    return true;
}

bool OggAudioReader::Close()
{
    if (m_bOpen)
    {
        // Clearing the decoder closes the file through CloseCallback.
        ov_clear(m_Decoder);
        m_bOpen = false;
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

int OggAudioReader::Read(void* buffer, int bytes, bool loop)
{
    if (!m_bOpen || !buffer || bytes <= 0)
        return 0;
    char* out = static_cast<char*>(buffer);
    int done = 0;
    // Bytes decoded since the last return to the start: a stream that yields nothing
    // between two ends would otherwise loop here for ever.
    int sinceStart = -1;
    while (done < bytes)
    {
        int bitstream = 0;
        long got = ov_read(m_Decoder, out + done, bytes - done, &bitstream);
        if (got < 0)
            return 0;
        if (got == 0)
        {
            ov_pcm_seek(m_Decoder, 0);
            if (!loop || sinceStart == 0)
            {
                std::memset(out + done, 0, size_t(bytes - done));
                return done;
            }
            sinceStart = 0;
            continue;
        }
        done += int(got);
        if (sinceStart >= 0)
            sinceStart += int(got);
    }
    return bytes;
}

bool OggAudioReader::Rewind()
{
    if (m_bOpen)
        ov_pcm_seek(m_Decoder, 0);
    return true;
}

size_t OggAudioReader::ReadCallback(void* buffer, size_t size, size_t count)
{
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs || !m_File)
        return 0;
    return fs->Read(buffer, size, count, &m_File);
}

int OggAudioReader::SeekCallback(int64_t offset, int origin)
{
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs || !m_File || offset > INT32_MAX || offset < INT32_MIN)
        return -1;
    return fs->Seek(&m_File, int32_t(offset), origin);
}

int OggAudioReader::CloseCallback()
{
    KestFileSystem* fs = GetMainFileSystem();
    int result = 0;
    if (fs && m_File)
        result = fs->Close(&m_File);
    m_File = 0;
    return result;
}

long OggAudioReader::TellCallback()
{
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs || !m_File)
        return -1;
    return fs->Tell(&m_File);
}

bool OggAudioReaderFactory::Accepts(const char* extension)
{
    return extension && StrICmp(extension, ".ogg") == 0;
}

bool OggAudioReaderFactory::Create(KestStrongRef<KestAudioReader>& out)
{
    OggAudioReader* reader = new OggAudioReader();
    reader->m_bManaged = true;
    reader->m_bHeapOwned = true;
    out.Set(reader);
    return true;
}

void RegisterAudioReaderTypes()
{
    static bool s_bRegistered = false;
    if (s_bRegistered)
        return;
    s_bRegistered = true;
    RegisterNodeType<ModAudioReader, KestAudioReader>();
    RegisterNodeType<OggAudioReader, KestAudioReader>();
    RegisterNodeType<ModAudioReader, KestNode>();
    RegisterNodeType<OggAudioReader, KestNode>();
}
