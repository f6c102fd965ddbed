/*
 * Moves values between text and typed variables in three ways. SetAttribute and SetAttributeFloat
 * store text under a key. An AttributeReader then visits a node's properties, and most of its
 * numeric visits share one path: Find looks the property up, and the visit converts the text or
 * falls back to the default it was handed. The XML helpers work without the maps, reading one
 * attribute of an element and reporting success as a bool, so the caller's own default survives a
 * failure. FormatGroupedInteger goes the other way, from number to text.
 */
#include "KestEngine/Base/Misc/KestAttributeMap.h"

#include "KestEngine/Base/Misc/KestCoreFunctions.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestString.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// [SECTION] Attribute maps
// [SECTION] Attribute reader
// [SECTION] XML attribute functions

// ---------------------------------------------------------------------------
// [SECTION] Attribute maps
// ---------------------------------------------------------------------------

void SetAttribute(AttributeMap* map, const KestStringRef& key, const char* text)
{
    if (!map)
        return;
    // Indexing inserts an entry when the key is new, and both fields are then overwritten, so
    // setting a key twice keeps the later text.
    AttributeEntry& entry = (*map)[key];
    entry.key = key;
    // Null text is stored as an empty value, which still counts as found: an int32 property then
    // reads 0, not its default.
    entry.value = KestStringRef(text ? text : "");
}

void SetAttributeFloat(AttributeMap* map, const KestStringRef& key, float number)
{
    // The longest finite float takes 39 digits before the point, so with sign, point, six decimals
    // and NUL it needs 48 bytes.
    char text[128];
    snprintf(text, sizeof(text), "%f", double(number));
    SetAttribute(map, key, text);
}

// ---------------------------------------------------------------------------
// [SECTION] Attribute reader
// ---------------------------------------------------------------------------

AttributeReader::AttributeReader() : m_Maps(&m_OwnMaps) {}

AttributeReader::AttributeReader(AttributeMap* map) : m_Maps(&m_OwnMaps)
{
    // A null map may be pushed here, because Find skips null entries.
    m_OwnMaps.push_back(map);
}

// A null vector falls back to the reader's own empty list, so m_Maps is never null and Find needs
// no check for it.
AttributeReader::AttributeReader(std::vector<AttributeMap*>* maps) : m_Maps(maps ? maps : &m_OwnMaps) {}

AttributeReader::~AttributeReader() {}

const char* AttributeReader::Find(const TypeId* id) const
{
    if (!id)
        return nullptr;
    // The key is built from the id's code alone, with the second TypeId argument fixed at 0, so
    // lookups do not depend on the rest of the id.
    KestStringRef key = KestStringRef::FromId(TypeId(id->code, 0));
    // The search stops at the first hit: if maps 0 and 1 both hold the key, the text in map 0 is
    // returned, even when it is empty.
    for (size_t i = 0; i < m_Maps->size(); ++i)
    {
        const AttributeMap* map = (*m_Maps)[i];
        if (!map)
            continue;
        AttributeMap::const_iterator found = map->find(key);
        if (found != map->end())
            return found->second.value.CStr();
    }
    return nullptr;
}

// Leaves the buffer as it is, even when a map names the property; the call carries no buffer size
// to bound a copy.
void AttributeReader::VisitCString(const TypeId*, const char*, const char*, char*) {}

void AttributeReader::VisitString(const TypeId* id, const char*, const char*, KestString* value)
{
    if (!value)
        return;
    const char* text = Find(id);
    // This visit receives no default, so a string that no map names is cleared and does not keep
    // its earlier text.
    value->Assign(text ? text : "");
}

void AttributeReader::VisitBool(const TypeId* id, const char*, const char*, bool* value, bool defaultValue, bool)
{
    if (!value)
        return;
    // Present text other than "true" gives false, "1" included, whereas GetXmlAttributeBool
    // accepts "1" as true. The default applies only when no map has the key.
    const char* text = Find(id);
    *value = text ? StrICmp(text, "true") == 0 : defaultValue;
}

// The range and step arguments are unnamed in the numeric visits, so text from a map is not held
// to the property's limits.
void AttributeReader::VisitInt8(const TypeId* id, const char*, const char*, int8_t* value, int8_t defaultValue,
                                int8_t, int8_t, int8_t)
{
    if (!value)
        return;
    const char* text = Find(id);
    *value = text ? int8_t(std::atoi(text)) : defaultValue;
}

void AttributeReader::VisitUInt8(const TypeId* id, const char*, const char*, uint8_t* value, uint8_t defaultValue,
                                 uint8_t, uint8_t, uint8_t)
{
    if (!value)
        return;
    const char* text = Find(id);
    *value = text ? uint8_t(std::atoi(text)) : defaultValue;
}

void AttributeReader::VisitInt32(const TypeId* id, const char*, const char*, int32_t* value, int32_t defaultValue,
                                 int32_t, int32_t, int32_t)
{
    if (!value)
        return;
    // atoi stops at the first character that is not part of a number: "12abc" gives 12 and "abc"
    // gives 0, not the default.
    const char* text = Find(id);
    *value = text ? int32_t(std::atoi(text)) : defaultValue;
}

void AttributeReader::VisitUInt32(const TypeId* id, const char*, const char*, uint32_t* value,
                                  uint32_t defaultValue, uint32_t, uint32_t, uint32_t)
{
    if (!value)
        return;
    const char* text = Find(id);
    *value = text ? uint32_t(std::atoi(text)) : defaultValue;
}

void AttributeReader::VisitInt64(const TypeId* id, const char*, const char*, int64_t* value, int64_t defaultValue,
                                 int64_t, int64_t, int64_t)
{
    if (!value)
        return;
    // The 64-bit visits use strtoll and strtoull, since atoi yields only an int. Base 10 is
    // explicit, so a leading zero does not switch to octal.
    const char* text = Find(id);
    *value = text ? int64_t(std::strtoll(text, nullptr, 10)) : defaultValue;
}

void AttributeReader::VisitUInt64(const TypeId* id, const char*, const char*, uint64_t* value,
                                  uint64_t defaultValue, uint64_t, uint64_t, uint64_t)
{
    if (!value)
        return;
    const char* text = Find(id);
    *value = text ? uint64_t(std::strtoull(text, nullptr, 10)) : defaultValue;
}

void AttributeReader::VisitFloat(const TypeId* id, const char*, const char*, float* value, float defaultValue,
                                 float, float, float)
{
    if (!value)
        return;
    // Reads back what SetAttributeFloat wrote, to six decimals: 0.25 is stored as "0.250000" and
    // returns exactly, while 0.0000001 is stored as "0.000000" and returns as 0.
    const char* text = Find(id);
    *value = text ? float(std::atof(text)) : defaultValue;
}

// Byte counts and times keep their current value: neither text from a map nor the default is
// written.
void AttributeReader::VisitByteCount(const TypeId*, const char*, const char*, uint64_t*, uint64_t, uint64_t,
                                     uint64_t, uint64_t)
{
}

void AttributeReader::VisitTime(const TypeId*, const char*, const char*, int64_t*, int64_t, int64_t, int64_t) {}

// Child nodes are not entered, so the maps apply only to properties visited on this reader
// directly.
void AttributeReader::VisitChildNode(const char*, KestNode*) {}

void AttributeReader::VisitReadOnlyCString(const TypeId*, const char*, const char*, const char*) {}

void AttributeReader::VisitReadOnlyTime(const TypeId*, const char*, const char*, const int64_t*) {}

void AttributeReader::VisitReadOnlyByteCount(const TypeId*, const char*, const char*, const uint64_t*) {}

void RegisterAttributeReaderTypes()
{
    RegisterNodeType<AttributeReader, PropertyVisitor>();
    RegisterNodeType<AttributeReader, KestNode>();
}

// ---------------------------------------------------------------------------
// [SECTION] XML attribute functions
// ---------------------------------------------------------------------------

bool GetXmlAttributeBool(const TiXmlElement* element, const char* attributeName, bool* out)
{
    if (!element || !attributeName || !out)
        return false;
    const char* text = element->Attribute(attributeName);
    if (!text)
        return false;
    // The caller's bool is written only once the text is recognised, so a default set before the
    // call survives a missing or unknown text.
    if (StrICmp(text, "false") == 0 || std::strcmp(text, "0") == 0)
    {
        *out = false;
        return true;
    }
    if (StrICmp(text, "true") == 0 || std::strcmp(text, "1") == 0)
    {
        *out = true;
        return true;
    }
    KestLog(1, "Attribute '%s' not true of false, was '%s'!", attributeName, text);
    return false;
}

bool GetXmlAttributeText(const TiXmlElement* element, const char* attributeName, char* out, size_t outSize)
{
    if (!element || !attributeName || !out || outSize == 0)
        return false;
    const char* text = element->Attribute(attributeName);
    if (!text)
        return false;
    size_t length = std::strlen(text);
    // A cut name would silently name something else: refuse instead.
    if (length >= outSize)
    {
        KestLog(3, "ERROR: Attribute '%s' is %d characters long, more than its buffer holds (%d)!", attributeName,
                int(length), int(outSize) - 1);
        return false;
    }
    // The extra byte copies the terminating NUL. The length check above leaves room for it: a
    // buffer of 8 takes at most 7 characters.
    std::memcpy(out, text, length + 1);
    return true;
}

bool GetXmlAttributeString(const TiXmlElement* element, const char* attributeName, KestString* out)
{
    if (!element || !attributeName || !out)
        return false;
    const char* text = element->Attribute(attributeName);
    if (!text)
        return false;
    // An attribute that is present but empty still succeeds and leaves an empty string.
    out->Assign(text);
    return true;
}

bool FormatGroupedInteger(char* out, size_t outSize, int32_t number)
{
    if (!out || outSize == 0)
        return false;
    // Work on the magnitude in 64 bits: negating INT32_MIN in 32 bits overflows.
    int64_t magnitude = number < 0 ? -int64_t(number) : int64_t(number);
    // Digits come out lowest first, so the text is built backwards. The longest, "-2,147,483,648",
    // is 14 characters and fits.
    char reversed[16];
    size_t length = 0;
    int digits = 0;
    // The body runs at least once, so 0 gives "0".
    do
    {
        // The comma goes in before the next digit, not after the third, so 123 gets no leading
        // comma. 1234567 builds "765,432,1", which the copy below turns into "1,234,567".
        if (digits > 0 && digits % 3 == 0)
            reversed[length++] = ',';
        reversed[length++] = char('0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
    } while (magnitude > 0);
    if (number < 0)
        reversed[length++] = '-';
    // One more byte is needed for the NUL: "-1,000" has 6 characters and needs outSize 7.
    if (length + 1 > outSize)
    {
        out[0] = 0;
        return false;
    }
    for (size_t i = 0; i < length; ++i)
        out[i] = reversed[length - 1 - i];
    out[length] = 0;
    return true;
}
