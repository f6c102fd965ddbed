#pragma once
// KestString: the engine's growable NUL-terminated text, the value type of string
// properties. An empty string shares one static NUL byte and owns nothing.

#include <cstddef>

/// Growable text {begin, end, storage end}; the text is always NUL-terminated.
class KestString
{
public:
    KestString();
    /// Copies the text (null is the empty text).
    explicit KestString(const char* text);
    KestString(const KestString& other);
    KestString(KestString&& other);
    ~KestString();

    KestString& operator=(const KestString& other);
    KestString& operator=(KestString&& other);

    /// Makes the text equal to the range [first, last); the range may lie inside this string.
    bool Assign(const char* first, const char* last);
    /// Makes the text equal to a NUL-terminated text (null is the empty text).
    bool Assign(const char* text);
    /// Appends the range [first, last), growing the storage when needed.
    bool Append(const char* first, const char* last);
    /// Appends a NUL-terminated text (null appends nothing).
    bool Append(const char* text);
    /// Inserts the range before the character at position (0..Length()).
    bool Insert(int position, const char* first, const char* last);
    /// Replaces count characters from position by the range.
    bool Replace(int position, int count, const char* first, const char* last);
    /// Index of the first occurrence of text at or after from, or -1; an empty text is found at from.
    int Find(const char* text, int from = 0) const;
    /// Replaces occurrences of from by to, searching again from the start after each one.
    /// Refused (false, nothing changed) when from is empty or to contains from: that would never end.
    bool ReplaceAll(const char* from, const char* to);
    /// Empties the text and keeps the storage.
    void Clear();

    const char* CStr() const { return m_Begin; }
    int Length() const { return int(m_End - m_Begin); }
    /// Characters that fit without growing (storage size minus the NUL).
    int Capacity() const { return int(m_StorageEnd - m_Begin) - 1; }
    bool IsEmpty() const { return m_End == m_Begin; }

    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }

private:
    bool OwnsStorage() const;
    bool InStorage(const char* p) const { return p >= m_Begin && p < m_StorageEnd; }
    /// Capacity after growth for a needed length: 8 below 9, else double, at least needed.
    size_t GrownCapacity(size_t needed) const;
    /// Takes new storage for capacity characters (no copy); null when refused.
    char* Allocate(size_t capacity);
    void Adopt(char* storage, size_t length, size_t capacity);
    void Release();

    char* m_Begin;
    char* m_End;
    char* m_StorageEnd;
};
