/*
 * Property visits come down to two private helpers: Read tells whether the map supplies the value,
 * and Write logs the id and name and, outside reading mode, stores the text. Integers reach them
 * through Number, while strings, bools and floats convert their own text. One object can serve a
 * whole round trip: visit a node with m_bReading false, set it to true, then visit a second node
 * to parse the stored texts into its members. The logs are not cleared between passes.
 */
#pragma once
// A property visitor keyed by FourCC id: writing records every property as text under
// its id (in visit order), reading gives back what the map holds for an id and leaves
// the member alone when the map has nothing for it. Per-entry properties of a list share
// their names but not their ids, so lists round-trip through it.

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class KestIdMapVisitor : public PropertyVisitor
{
public:
    explicit KestIdMapVisitor(bool reading = false) : m_bReading(reading) {}

    /// The four characters of an id (non-printable bytes as '\xNN').
    static std::string Key(const TypeId* id)
    {
        std::string key;
        for (int i = 0; i < 4; ++i)
        {
            // Takes the lowest byte first, so a code of 0x64636261 gives "abcd".
            const unsigned c = (id->code >> (8 * i)) & 0xFFu;
            if (c >= 32 && c < 127)
                key += char(c);
            else
            {
                // An escaped byte takes four characters, so a key can be longer than four: a zero
                // byte becomes \x00.
                char hex[8];
                std::snprintf(hex, sizeof(hex), "\\x%02X", c);
                key += hex;
            }
        }
        return key;
    }

    bool IsReading() override { return m_bReading; }
    bool IsReadingBinary() override { return false; }

    void VisitCString(const TypeId* id, const char* name, const char*, char* value) override
    {
        if (Read(id))
            std::strcpy(value, m_Values[Key(id)].c_str());
        else
            Write(id, name, value ? value : "");
    }
    void VisitString(const TypeId* id, const char* name, const char*, KestString* value) override
    {
        if (Read(id))
            value->Assign(m_Values[Key(id)].c_str());
        else
            Write(id, name, value ? value->CStr() : "");
    }
    void VisitBool(const TypeId* id, const char* name, const char*, bool* value, bool defaultValue, bool) override
    {
        // Noted in both modes and before the value is touched, so the default is known even when
        // the map has no entry.
        m_BoolDefaults[Key(id)] = defaultValue;
        // Only the exact text "1" reads as true; a hand-filled "true" would read as false.
        if (Read(id))
            *value = m_Values[Key(id)] == "1";
        else
            Write(id, name, *value ? "1" : "0");
    }
    void VisitInt8(const TypeId* id, const char* name, const char*, int8_t* value, int8_t, int8_t, int8_t,
                   int8_t) override
    {
        Number(id, name, value);
    }
    void VisitUInt8(const TypeId* id, const char* name, const char*, uint8_t* value, uint8_t, uint8_t, uint8_t,
                    uint8_t) override
    {
        Number(id, name, value);
    }
    void VisitInt32(const TypeId* id, const char* name, const char*, int32_t* value, int32_t defaultValue, int32_t,
                    int32_t, int32_t) override
    {
        m_IntDefaults[Key(id)] = defaultValue;
        Number(id, name, value);
    }
    void VisitUInt32(const TypeId* id, const char* name, const char*, uint32_t* value, uint32_t, uint32_t, uint32_t,
                     uint32_t) override
    {
        Number(id, name, value);
    }
    void VisitInt64(const TypeId* id, const char* name, const char*, int64_t* value, int64_t, int64_t, int64_t,
                    int64_t) override
    {
        Number(id, name, value);
    }
    void VisitUInt64(const TypeId* id, const char* name, const char*, uint64_t* value, uint64_t, uint64_t, uint64_t,
                     uint64_t) override
    {
        Number(id, name, value);
    }
    void VisitFloat(const TypeId* id, const char* name, const char*, float* value, float defaultValue, float, float,
                    float) override
    {
        m_FloatDefaults[Key(id)] = defaultValue;
        if (Read(id))
            *value = std::strtof(m_Values[Key(id)].c_str(), nullptr);
        else
        {
            char text[64];
            // Nine significant digits are enough for strtof to return the same float: 0.1f is
            // written as 0.100000001.
            std::snprintf(text, sizeof(text), "%.9g", *value);
            Write(id, name, text);
        }
    }
    void VisitByteCount(const TypeId* id, const char* name, const char*, uint64_t* value, uint64_t, uint64_t,
                        uint64_t, uint64_t) override
    {
        Number(id, name, value);
    }
    void VisitTime(const TypeId* id, const char* name, const char*, int64_t* value, int64_t, int64_t,
                   int64_t) override
    {
        Number(id, name, value);
    }
    // Logs the element name only and does not descend, so the child's own properties are not
    // recorded by this call.
    void VisitChildNode(const char* elementName, KestNode*) override { m_Children.push_back(elementName); }
    void VisitReadOnlyCString(const TypeId* id, const char* name, const char*, const char* value) override
    {
        // Goes straight to Write without asking Read, so when reading, the property is logged but
        // the map stays as it was.
        Write(id, name, value ? value : "");
    }
    void VisitReadOnlyTime(const TypeId* id, const char* name, const char*, const int64_t* value) override
    {
        Write(id, name, std::to_string(*value));
    }
    void VisitReadOnlyByteCount(const TypeId* id, const char* name, const char*, const uint64_t* value) override
    {
        Write(id, name, std::to_string(*value));
    }

    /// id key -> value text.
    std::map<std::string, std::string> m_Values;
    /// id keys in visit order, and the names that went with them.
    std::vector<std::string> m_Order;
    // Grows in step with m_Order, so the same index in both describes one visit.
    std::vector<std::string> m_Names;
    std::vector<std::string> m_Children;
    std::map<std::string, bool> m_BoolDefaults;
    std::map<std::string, int32_t> m_IntDefaults;
    std::map<std::string, float> m_FloatDefaults;
    bool m_bReading;

private:
    // The count check also means the m_Values[...] lookups that follow a true result find an entry
    // and never insert an empty one.
    bool Read(const TypeId* id) { return m_bReading && m_Values.count(Key(id)) != 0; }
    // When reading, this is reached for ids the map lacks and for read-only properties, so m_Order
    // then lists those and not the values that were supplied. An id written twice appears twice in
    // m_Order, but the map keeps the last text.
    void Write(const TypeId* id, const char* name, const std::string& value)
    {
        m_Order.push_back(Key(id));
        m_Names.push_back(name ? name : "");
        if (!m_bReading)
            m_Values[Key(id)] = value;
    }
    // Goes through long long both ways, so 8-bit values are stored as digits rather than
    // characters. A uint64_t above the signed range still round-trips: its maximum is stored as
    // "-1" and converts back to the maximum.
    template <class T>
    void Number(const TypeId* id, const char* name, T* value)
    {
        // The cast does not clamp to the member's range: "300" read into a uint8_t gives 44. Text
        // that does not start with a number gives 0.
        if (Read(id))
            *value = T(std::strtoll(m_Values[Key(id)].c_str(), nullptr, 10));
        else
            Write(id, name, std::to_string((long long)(*value)));
    }
};
