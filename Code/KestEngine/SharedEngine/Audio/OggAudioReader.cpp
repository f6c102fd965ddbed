#include "KestEngine/SharedEngine/Audio/OggAudioReader.h"

#include "KestEngine/Base/Audio/KestSoundResource.h"
#include "KestEngine/Base/Misc/KestCoreFunctions.h"
#include "KestEngine/SharedEngine/Audio/ModAudioReader.h"

#include <tremor/ivorbisfile.h>  // Required for: ov_open_callbacks, ov_read, ov_pcm_seek, ov_time_total

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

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

/// Why the stream does not end as a whole Ogg stream does (its last page complete and marked
/// as the stream's end), or null when it does. The decoder plays a cut file to its cut without
/// a word; this says that the file is damaged. The handle is left at the file's start.
const char* StreamEndFault(KestFileSystem* fs, FileHandle* file)
{
    const uint32_t size = fs->GetFileSize(file);
    const uint32_t tailSize = size < 65536u ? size : 65536u;
    std::vector<uint8_t> tail(tailSize);
    const char* fault = nullptr;
    if (tailSize == 0 || fs->Seek(file, int32_t(size - tailSize), SeekFromStart) != 0 ||
        fs->Read(tail.data(), 1, tailSize, file) != tailSize)
        fault = "it cannot be read to its end";
    size_t page = tailSize;
    for (size_t at = tailSize >= 4 ? tailSize - 4 : 0; !fault && page == tailSize; --at)
    {
        if (std::memcmp(&tail[at], "OggS", 4) == 0)
            page = at;
        if (at == 0)
            break;
    }
    if (!fault && page == tailSize)
        fault = "no Ogg page lies in its last 64 KB";
    if (!fault)
    {
        // A page: a 27-byte header whose last byte counts the lacing values after it, and a
        // body as long as those values add up to.
        const size_t left = tailSize - page;
        size_t body = 0;
        const size_t segments = left >= 27 ? tail[page + 26] : 0;
        if (left < 27 || left < 27 + segments)
            fault = "its last Ogg page is cut short";
        for (size_t i = 0; !fault && i < segments; ++i)
            body += tail[page + 27 + i];
        if (!fault && left < 27 + segments + body)
            fault = "its last Ogg page is cut short";
        else if (!fault && (tail[page + 5] & 0x04) == 0)
            fault = "it ends before its stream does (no end-of-stream page)";
    }
    fs->Seek(file, 0, SeekFromStart);
    return fault;
}

/// A damaged sound file is named once in the log, however often it is opened.
void ReportDamagedSound(KestFileSystem* fs, const char* path, const char* fault)
{
    static std::mutex s_Mutex;
    static std::set<std::string> s_Reported;
    char where[KestMaxPath];
    if (!fs->GetFullFilePath(where, sizeof(where), path, FileLocationBundle))
        std::snprintf(where, sizeof(where), "%s", path);
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        if (!s_Reported.insert(where).second)
            return;
    }
    KestLog(3, "ERROR: The sound file %s is damaged: %s; it plays only as far as it can be decoded", path, fault);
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
    if (const char* fault = StreamEndFault(fs, &m_File))
        ReportDamagedSound(fs, path, fault);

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
