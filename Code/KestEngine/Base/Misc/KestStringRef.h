#pragma once
// Interned names: a KestStringRef is the FNV-1a hash of its text; one process-wide
// table keeps the text and a reference count per hash.

#include "KestEngine/Base/Misc/KestTypeId.h"

/// An interned name, held as its 32-bit FNV-1a hash.
class KestStringRef
{
public:
    /// The empty reference ("<KestStringRefEmpty>"); takes no count.
    KestStringRef();
    /// Interns the text.
    explicit KestStringRef(const char* text);
    KestStringRef(const KestStringRef& other);
    ~KestStringRef();
    KestStringRef& operator=(const KestStringRef& other);

    /// A reference to the hash in the id's code; counts only when the table has that entry.
    static KestStringRef FromId(const TypeId& id);
    /// The text of a hash, or null when it was never interned; never inserts.
    static const char* FindString(uint32_t hash);
    /// The count of a hash's entry, or -1 when the table has none (diagnostics and tests).
    static int GetCount(uint32_t hash);
    /// The hash of the empty reference.
    static uint32_t EmptyHash();

    uint32_t GetHash() const { return m_Hash; }
    /// The entry's text; a hash without an entry gets an empty entry with count 0.
    const char* CStr() const;

    bool operator==(const KestStringRef& o) const { return m_Hash == o.m_Hash; }
    bool operator!=(const KestStringRef& o) const { return m_Hash != o.m_Hash; }
    bool operator<(const KestStringRef& o) const { return m_Hash < o.m_Hash; }

private:
    struct AdoptHash {};
    KestStringRef(uint32_t hash, AdoptHash) : m_Hash(hash) {}

    uint32_t m_Hash;
};

/// A type id together with the interned name of the type.
struct TypeName
{
    TypeId id;
    KestStringRef name;

    TypeName() {}
    /// Takes the code (extra stays 0) and the name text when that code is an interned hash.
    explicit TypeName(const TypeId& from);
    /// The type name of a named class: id {hash of name, 0}, name interned.
    explicit TypeName(const char* text);
};
