#pragma once
// Audio readers: the interface through which the audio back end gets 16-bit PCM out
// of a sound file, and the factories that the audio system asks for a reader by
// file extension. The readers themselves live with the back end (Ogg Vorbis,
// tracker modules); this side knows only the contract.

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestRefCounted.h"

class KestSoundResource;

/// Decodes one sound file into 16-bit PCM, a buffer at a time.
class KestAudioReader : public KestNode
{
public:
    /// Opens the file through the engine's file system and fills the sound properties
    /// (Length, Frequency, Sample Rate, Stereo and the name); false when it cannot be decoded.
    virtual bool Open(const char* path, KestSoundResource* properties) = 0;
    /// Releases the file and the decoder; true.
    virtual bool Close() = 0;
    /// Decodes up to bytes bytes into buffer; loop continues from the start at the end of
    /// the data. Answers the bytes delivered.
    virtual int Read(void* buffer, int bytes, bool loop) = 0;
    /// Goes back to the start of the data; true.
    virtual bool Rewind() = 0;
};

/// Makes readers for the file extensions it accepts.
class KestAudioReaderFactory
{
public:
    /// True when the extension (with its dot, any letter case) is one this factory reads.
    virtual bool Accepts(const char* extension) = 0;
    /// A new heap reader, managed and heap-owned, held by out; false when none could be made.
    virtual bool Create(KestStrongRef<KestAudioReader>& out) = 0;
    virtual ~KestAudioReaderFactory() {}
};

/// The extension of a path: the text from its last '.', or null when it has none.
const char* GetAudioFileExtension(const char* path);
