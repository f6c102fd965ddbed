#include "KestEngine/Base/Misc/KestStringRef.h"

#include <mutex>
#include <string>
#include <unordered_map>

// The loader and audio threads intern and copy names while the main thread does,
// so the table and its counts are guarded by one lock.
namespace
{
struct StringRefEntry
{
    std::string text;
    int count;
};

// Hashed by the name's own hash: every copy and release of a name looks its entry up.
struct StringRefTable
{
    std::mutex lock;
    std::unordered_map<uint32_t, StringRefEntry> entries;
};

StringRefTable& Table()
{
    static StringRefTable* s_Table = new StringRefTable;  // outlives every static reference
    return *s_Table;
}

const char kEmptyText[] = "<KestStringRefEmpty>";

uint32_t Intern(const char* text)
{
    if (!text)
        text = "";
    uint32_t hash = Fnv1aString(text);
    StringRefTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.entries.find(hash);
    if (it == table.entries.end())
        table.entries.emplace(hash, StringRefEntry{text, 1});
    else
        ++it->second.count;
    return hash;
}

void AddRef(uint32_t hash)
{
    // The empty reference's entry is never erased, so its references are not counted.
    if (hash == KestStringRef::EmptyHash())
        return;
    StringRefTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.entries.find(hash);
    if (it != table.entries.end())
        ++it->second.count;
}

/// Release's counting, the table's lock held.
void ReleaseLocked(StringRefTable& table, uint32_t hash)
{
    auto it = table.entries.find(hash);
    if (it == table.entries.end())
        return;
    if (--it->second.count == 0)
        table.entries.erase(it);
}

void Release(uint32_t hash)
{
    if (hash == KestStringRef::EmptyHash())
        return;
    StringRefTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    ReleaseLocked(table, hash);
}

/// Release of released, then AddRef of taken, under one taking of the lock.
void ReleaseAndAddRef(uint32_t released, uint32_t taken)
{
    const uint32_t empty = KestStringRef::EmptyHash();
    StringRefTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    if (released != empty)
        ReleaseLocked(table, released);
    if (taken == empty)
        return;
    auto it = table.entries.find(taken);
    if (it != table.entries.end())
        ++it->second.count;
}
} // namespace

void TypeId::FourCCFromString(const char* text)
{
    char c[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; text && i < 4 && text[i]; ++i)
        c[i] = text[i];
    code = KestFourCC(c[0], c[1], c[2], c[3]);
}

void FourCCToString(uint32_t code, char out[5])
{
    for (int i = 0; i < 4; ++i)
        out[i] = char((code >> (8 * i)) & 0xFF);
    out[4] = '\0';
}

uint32_t KestStringRef::EmptyHash()
{
    // Interned once, on first need; its entry only grows and is never erased.
    static const uint32_t s_Hash = Intern(kEmptyText);
    return s_Hash;
}

KestStringRef::KestStringRef() : m_Hash(EmptyHash()) {}

KestStringRef::KestStringRef(const char* text) : m_Hash(Intern(text)) {}

KestStringRef::KestStringRef(const KestStringRef& other) : m_Hash(other.m_Hash)
{
    AddRef(m_Hash);
}

KestStringRef::~KestStringRef()
{
    Release(m_Hash);
}

KestStringRef& KestStringRef::operator=(const KestStringRef& other)
{
    // The same name keeps its count as it is: a release and a reference would cancel out.
    if (m_Hash == other.m_Hash)
        return *this;
    ReleaseAndAddRef(m_Hash, other.m_Hash);
    m_Hash = other.m_Hash;
    return *this;
}

KestStringRef KestStringRef::FromId(const TypeId& id)
{
    AddRef(id.code);
    return KestStringRef(id.code, AdoptHash());
}

const char* KestStringRef::FindString(uint32_t hash)
{
    StringRefTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.entries.find(hash);
    // The table's entries never move (a rehash keeps them), so the text stays valid while the
    // entry lives.
    return it == table.entries.end() ? nullptr : it->second.text.c_str();
}

int KestStringRef::GetCount(uint32_t hash)
{
    StringRefTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.entries.find(hash);
    return it == table.entries.end() ? -1 : it->second.count;
}

const char* KestStringRef::CStr() const
{
    StringRefTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.entries.find(m_Hash);
    if (it == table.entries.end())
        it = table.entries.emplace(m_Hash, StringRefEntry{std::string(), 0}).first;
    return it->second.text.c_str();
}

TypeName::TypeName(const TypeId& from)
{
    id.code = from.code;
    if (const char* text = KestStringRef::FindString(from.code))
    {
        // Copy first: the entry's text must not be read while interning takes the lock.
        std::string copy(text);
        name = KestStringRef(copy.c_str());
    }
}

TypeName::TypeName(const char* text) : id(Fnv1aString(text), 0), name(text) {}
