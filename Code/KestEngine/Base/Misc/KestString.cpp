/*
 * Keeps text as three pointers into one malloc block, or into a shared static byte while the
 * string owns nothing. Appending, inserting and ReplaceAll go through Replace, which edits in
 * place or builds the result in new storage and hands it to Adopt; Assign has its own copy path. A
 * refused range or failed allocation is logged and answered with false, and the text stays as it
 * was, except that ReplaceAll may stop with some replacements already made.
 */
#include "KestEngine/Base/Misc/KestString.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <cstdlib>  // Required for: malloc(), free()
#include <cstring>  // Required for: memcpy(), memmove(), memcmp(), strlen()
#include <string>   // Required for: the copies taken by ReplaceAll()

namespace
{
// Shared by every empty string. It is never written: an empty string that is
// emptied again leaves it alone, so threads may share it freely.
char s_EmptyText[1] = {'\0'};

// Lengths are reported as int; stay well inside that.
const size_t kMaxCapacity = 0x3FFFFFFF;

bool ValidRange(const char* first, const char* last, const char* operation)
{
    // Two nulls pass as an empty range; a single null or a reversed pair is refused.
    if ((first == nullptr) != (last == nullptr) || last < first)
    {
        KestLog(3, "KestString::%s: invalid character range", operation);
        return false;
    }
    return true;
}
} // namespace

KestString::KestString() : m_Begin(s_EmptyText), m_End(s_EmptyText), m_StorageEnd(s_EmptyText + 1) {}

KestString::KestString(const char* text) : KestString()
{
    Assign(text);
}

KestString::KestString(const KestString& other) : KestString()
{
    Assign(other.m_Begin, other.m_End);
}

KestString::KestString(KestString&& other)
    : m_Begin(other.m_Begin), m_End(other.m_End), m_StorageEnd(other.m_StorageEnd)
{
    // The source falls back to the shared byte, so its destructor does not free the block that now
    // belongs here.
    other.m_Begin = other.m_End = s_EmptyText;
    other.m_StorageEnd = s_EmptyText + 1;
}

KestString::~KestString()
{
    Release();
}

KestString& KestString::operator=(const KestString& other)
{
    if (this != &other)
        Assign(other.m_Begin, other.m_End);
    return *this;
}

KestString& KestString::operator=(KestString&& other)
{
    // Without this test a self-move would free the block and lose the text.
    if (this != &other)
    {
        Release();
        m_Begin = other.m_Begin;
        m_End = other.m_End;
        m_StorageEnd = other.m_StorageEnd;
        other.m_Begin = other.m_End = s_EmptyText;
        other.m_StorageEnd = s_EmptyText + 1;
    }
    return *this;
}

bool KestString::OwnsStorage() const
{
    // Tests the pointer, not the length: a cleared string still owns its block.
    return m_Begin != s_EmptyText;
}

size_t KestString::GrownCapacity(size_t needed) const
{
    size_t capacity = size_t(Capacity());
    // From capacity 8, needing 9 gives 9, since 8 is not doubled; from 9, needing 10 gives 18.
    size_t grown = capacity < 9 ? 8 : capacity * 2;
    return grown < needed ? needed : grown;
}

char* KestString::Allocate(size_t capacity)
{
    if (capacity > kMaxCapacity)
    {
        KestLog(3, "KestString: a text of %zu characters is too long", capacity);
        return nullptr;
    }
    char* storage = static_cast<char*>(std::malloc(capacity + 1));
    if (!storage)
        KestLog(3, "KestString: out of memory for %zu characters", capacity);
    return storage;
}

void KestString::Adopt(char* storage, size_t length, size_t capacity)
{
    // The old block is freed here, so callers must first have copied everything they need from it,
    // including a source range inside it. The new storage must hold capacity + 1 bytes.
    Release();
    m_Begin = storage;
    m_End = storage + length;
    m_StorageEnd = storage + capacity + 1;
    *m_End = '\0';
}

void KestString::Release()
{
    if (OwnsStorage())
        std::free(m_Begin);
    m_Begin = m_End = s_EmptyText;
    m_StorageEnd = s_EmptyText + 1;
}

bool KestString::Assign(const char* first, const char* last)
{
    if (!ValidRange(first, last, "Assign"))
        return false;
    size_t length = size_t(last - first);
    if (length <= size_t(Capacity()))
    {
        // A range inside this string is shorter than the storage, so it always
        // lands here; memmove copes with the overlap.
        if (length > 0)
            std::memmove(m_Begin, first, length);
        // On the shared byte the capacity is 0, so only an empty text gets this far and there is
        // nothing to write.
        if (OwnsStorage())
        {
            m_End = m_Begin + length;
            *m_End = '\0';
        }
        return true;
    }
    char* storage = Allocate(GrownCapacity(length));
    if (!storage)
        return false;
    std::memcpy(storage, first, length);
    // The arguments are evaluated before Adopt drops the old storage, so GrownCapacity repeats the
    // value that was allocated.
    Adopt(storage, length, GrownCapacity(length));
    return true;
}

bool KestString::Assign(const char* text)
{
    if (!text)
        text = "";
    return Assign(text, text + std::strlen(text));
}

bool KestString::Append(const char* first, const char* last)
{
    if (!ValidRange(first, last, "Append"))
        return false;
    return Replace(Length(), 0, first, last);
}

bool KestString::Append(const char* text)
{
    if (!text)
        return true;
    return Replace(Length(), 0, text, text + std::strlen(text));
}

bool KestString::Insert(int position, const char* first, const char* last)
{
    if (!ValidRange(first, last, "Insert"))
        return false;
    return Replace(position, 0, first, last);
}

bool KestString::Replace(int position, int count, const char* first, const char* last)
{
    if (!ValidRange(first, last, "Replace"))
        return false;
    int length = Length();
    // Comparing count with the remaining length avoids position + count, which could overflow int.
    if (position < 0 || position > length || count < 0 || count > length - position)
    {
        KestLog(3, "KestString::Replace: range %d+%d outside a text of %d characters", position, count, length);
        return false;
    }
    size_t sourceLength = size_t(last - first);
    size_t tailStart = size_t(position) + size_t(count);
    size_t tailLength = size_t(length) - tailStart;
    size_t newLength = size_t(length) - size_t(count) + sourceLength;
    // Clear leaves the shared byte alone. Past this point the result has at least one character,
    // so a string on the shared byte must grow and never reaches the in-place edit.
    if (newLength == 0)
    {
        Clear();
        return true;
    }

    bool grows = newLength > size_t(Capacity());
    if (grows || (sourceLength > 0 && InStorage(first)))
    {
        // A source inside this string would be overwritten while it is read:
        // build the result in new storage and only then free the old one.
        size_t capacity = grows ? GrownCapacity(newLength) : size_t(Capacity());
        char* storage = Allocate(capacity);
        if (!storage)
            return false;
        std::memcpy(storage, m_Begin, size_t(position));
        if (sourceLength > 0)
            std::memcpy(storage + position, first, sourceLength);
        std::memcpy(storage + position + sourceLength, m_Begin + tailStart, tailLength);
        Adopt(storage, newLength, capacity);
        return true;
    }

    // The tail moves before the source is written, or a longer source would overwrite it.
    // Replacing 2 characters at 1 of "abcdef" by "XYZ" within capacity 8 moves "def" from 3 to 4
    // and gives "aXYZdef".
    std::memmove(m_Begin + position + sourceLength, m_Begin + tailStart, tailLength);
    if (sourceLength > 0)
        std::memcpy(m_Begin + position, first, sourceLength);
    m_End = m_Begin + newLength;
    *m_End = '\0';
    return true;
}

int KestString::Find(const char* text, int from) const
{
    if (!text)
        return -1;
    int length = Length();
    if (from < 0 || from > length)
        return -1;
    size_t textLength = std::strlen(text);
    // Keeps the unsigned subtraction in the loop bound from wrapping. With length 5 and textLength
    // 2, the last start tried is 3.
    if (textLength > size_t(length - from))
        return -1;
    for (int i = from; size_t(i) <= size_t(length) - textLength; ++i)
    {
        if (std::memcmp(m_Begin + i, text, textLength) == 0)
            return i;
    }
    return -1;
}

bool KestString::ReplaceAll(const char* from, const char* to)
{
    if (!from || !*from)
    {
        LogError("KestString::ReplaceAll: the text to replace is empty");
        return false;
    }
    if (!to)
        to = "";
    // Copies: either text may lie inside this string and move with the first replacement.
    const std::string fromText(from);
    const std::string toText(to);
    if (toText.find(fromText) != std::string::npos)
    {
        KestLog(3, "KestString::ReplaceAll: \"%s\" contains \"%s\" and would be replaced forever", toText.c_str(),
                fromText.c_str());
        return false;
    }
    int index;
    // Searching from 0 again catches matches that a replacement forms: "//" to "/" turns "a///b"
    // into "a//b", then "a/b".
    while ((index = Find(fromText.c_str(), 0)) >= 0)
    {
        if (!Replace(index, int(fromText.size()), toText.data(), toText.data() + toText.size()))
            return false;
    }
    return true;
}

void KestString::Clear()
{
    if (!OwnsStorage())
        return;
    m_End = m_Begin;
    *m_End = '\0';
}

bool KestString::operator==(const char* text) const
{
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    // The length test comes first, so memcmp stays within both texts.
    return length == size_t(Length()) && std::memcmp(m_Begin, text, length) == 0;
}
