#pragma once
// Attribute maps and the attribute reader: node properties filled from loose
// name-value pairs (built in code or taken from the properties of a tile-map
// object). One pass of an AttributeReader leaves every property named in the maps
// with the map's value and every other value property at its default.
// Also the small TinyXML attribute helpers of the definition readers and the
// integer formatter with thousands separators used by reports.

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

#include <cstddef>
#include <map>
#include <vector>

class KestString;
class TiXmlElement;

/// One entry of an attribute map.
struct AttributeEntry
{
    KestStringRef key;    ///< a copy of the map key
    KestStringRef value;  ///< the interned value text
};

/// Keys are matched against property ids: a key's hash equals the code of the property's
/// TypeId (KestStringRef::FromId of a FourCC id, or the hash of a property's name text).
typedef std::map<KestStringRef, AttributeEntry> AttributeMap;

/// Sets the entry of the key (found or inserted) to the interned text.
void SetAttribute(AttributeMap* map, const KestStringRef& key, const char* text);
/// Stores the number as "%f" text (six decimals).
void SetAttributeFloat(AttributeMap* map, const KestStringRef& key, float number);

/// Fills node properties from attribute maps searched in order; the first map naming a
/// property wins, properties no map names take their defaults.
class AttributeReader : public PropertyVisitor
{
public:
    KEST_DECLARE_NODE_TYPE('p', 't', 'a', 'r')

    /// No maps (as the registries create it).
    AttributeReader();
    /// Reads from one map, which the caller keeps alive.
    explicit AttributeReader(AttributeMap* map);
    /// Reads from the caller's vector of maps, searched in order; the caller keeps the
    /// vector and the maps alive while the reader is used.
    explicit AttributeReader(std::vector<AttributeMap*>* maps);
    /// Never frees the maps.
    ~AttributeReader() override;

    bool IsReading() override { return true; }
    bool IsReadingBinary() override { return false; }
    void VisitCString(const TypeId* id, const char* name, const char* description, char* value) override;
    void VisitString(const TypeId* id, const char* name, const char* description, KestString* value) override;
    void VisitBool(const TypeId* id, const char* name, const char* description, bool* value, bool defaultValue,
                   bool readOnly) override;
    void VisitInt8(const TypeId* id, const char* name, const char* description, int8_t* value, int8_t defaultValue,
                   int8_t minimum, int8_t maximum, int8_t step) override;
    void VisitUInt8(const TypeId* id, const char* name, const char* description, uint8_t* value,
                    uint8_t defaultValue, uint8_t minimum, uint8_t maximum, uint8_t step) override;
    void VisitInt32(const TypeId* id, const char* name, const char* description, int32_t* value,
                    int32_t defaultValue, int32_t minimum, int32_t maximum, int32_t step) override;
    void VisitUInt32(const TypeId* id, const char* name, const char* description, uint32_t* value,
                     uint32_t defaultValue, uint32_t minimum, uint32_t maximum, uint32_t step) override;
    void VisitInt64(const TypeId* id, const char* name, const char* description, int64_t* value,
                    int64_t defaultValue, int64_t minimum, int64_t maximum, int64_t step) override;
    void VisitUInt64(const TypeId* id, const char* name, const char* description, uint64_t* value,
                     uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t step) override;
    void VisitFloat(const TypeId* id, const char* name, const char* description, float* value, float defaultValue,
                    float minimum, float maximum, float step) override;
    void VisitByteCount(const TypeId* id, const char* name, const char* description, uint64_t* value,
                        uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t step) override;
    void VisitTime(const TypeId* id, const char* name, const char* description, int64_t* value,
                   int64_t defaultValue, int64_t minimum, int64_t maximum) override;
    void VisitChildNode(const char* elementName, KestNode* node) override;
    void VisitReadOnlyCString(const TypeId* id, const char* name, const char* description,
                              const char* value) override;
    void VisitReadOnlyTime(const TypeId* id, const char* name, const char* description,
                           const int64_t* value) override;
    void VisitReadOnlyByteCount(const TypeId* id, const char* name, const char* description,
                                const uint64_t* value) override;

private:
    AttributeReader(const AttributeReader&) = delete;
    AttributeReader& operator=(const AttributeReader&) = delete;

    /// The value text of the first map that names the property, or null.
    const char* Find(const TypeId* id) const;

    std::vector<AttributeMap*>* m_Maps;
    std::vector<AttributeMap*> m_OwnMaps;
};

/// Registers the attribute reader under 'ptar' in the node registry and in the
/// property-visitor registry (the engine's second registry). Called at engine start-up.
void RegisterAttributeReaderTypes();

/// Reads a bool attribute: "true"/"1" and "false"/"0" (any case). False when missing or
/// when the text is anything else (logged); the bool is then unchanged.
bool GetXmlAttributeBool(const TiXmlElement* element, const char* attributeName, bool* out);
/// Copies the attribute's text into out (outSize bytes, NUL included). False when missing,
/// or when the text does not fit (logged); out is then unchanged.
bool GetXmlAttributeText(const TiXmlElement* element, const char* attributeName, char* out, size_t outSize);
/// Assigns the attribute's text; false when missing.
bool GetXmlAttributeString(const TiXmlElement* element, const char* attributeName, KestString* out);

/// The number in decimal with "," between groups of three digits ("-1,000", "1,234,567").
/// 15 bytes hold every 32-bit value; false when outSize is too small (out then empty).
bool FormatGroupedInteger(char* out, size_t outSize, int32_t number);
