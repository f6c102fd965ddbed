#pragma once
// Descriptive XML node files: the properties of an existing node tree stored by
// property name, so that the file survives changes to the property order and stays
// readable. Used for data the game both ships and writes (inventory, missions,
// shop, tutorials, sound definitions).
//
//   <KestXMLDescriptiveNodeFile Version="1">
//       <Inventory Name="..." Coins="120">
//           <Item Name="..." ItemName="Rifle" ItemCount="7" />
//       </Inventory>
//   </KestXMLDescriptiveNodeFile>
//
// The reader never creates nodes: it fills a tree the caller built, matching child
// elements by name in document order.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestNode.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

/// Root element of every descriptive file.
#define KEST_DESCRIPTIVE_XML_ROOT "KestXMLDescriptiveNodeFile"

/// Writes a node tree as a descriptive XML file. Nothing reaches the file before Close.
class DescriptiveXmlWriter : public PropertyVisitor
{
public:
    KEST_DECLARE_NODE_TYPE('x', 'd', 'n', 'w')

    DescriptiveXmlWriter();
    /// Closes (and so saves) an open file.
    ~DescriptiveXmlWriter() override;

    /// Opens the file for writing through the main file system and starts the document; false when the open fails.
    bool Open(const char* fileName, FileLocation location);
    /// Starts a document that is kept in memory (no file is opened): CloseInto hands over its bytes,
    /// for a file written whole in one step (WriteFileReplacing).
    void OpenInMemory();
    /// Prints the document started by OpenInMemory into out and ends it; false (out empty) when
    /// none was started.
    bool CloseInto(std::vector<uint8_t>& out);
    /// Writes the node as a child element of the current element (the root after Open).
    void WriteNode(const char* elementName, KestNode* node) { VisitChildNode(elementName, node); }
    /// Saves the document into the open file and closes it. False (logged) when no file
    /// was open or when the document could not be written completely.
    bool Close();

    /// Removes blanks from element and attribute names as they are written.
    void SetStripSpaces(bool strip) { m_bStripSpaces = strip; }
    bool GetStripSpaces() const { return m_bStripSpaces; }
    /// Copies text without its blanks into out (size bytes, NUL included); false when cut.
    virtual bool StripSpaces(char* out, size_t size, const char* text);

    bool IsReading() override { return false; }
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
    DescriptiveXmlWriter(const DescriptiveXmlWriter&) = delete;
    DescriptiveXmlWriter& operator=(const DescriptiveXmlWriter&) = delete;

    /// Sets the attribute named by the property on the current element from m_Value.
    void SetValueAttribute(const char* name);
    void FormatValue(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteTime(const char* name, int64_t ticks);

    /// Makes the document's root element, the current element from then on.
    void StartDocument();

    FileHandle m_Handle;
    bool m_bInMemory;
    TiXmlElement* m_CurrentElement;
    TiXmlDocument* m_Document;
    char m_Value[512];
    bool m_bStripSpaces;
    std::string m_FileName;  // for the failure message of Close
};

/// Fills an existing node tree from a descriptive XML file.
class DescriptiveXmlReader : public PropertyVisitor
{
public:
    KEST_DECLARE_NODE_TYPE('x', 'd', 'n', 'r')

    /// One child element under a name, and whether a visit has taken it.
    struct ChildEntry
    {
        bool used;
        const TiXmlElement* element;
    };
    /// One attribute of the element being read, and whether a property has read it.
    struct AttributeEntry
    {
        std::string text;
        bool read;
    };
    /// The child elements under one name, in document order, and the first no visit has taken:
    /// visits take them in order, so each visit finds its element at once (a list of any
    /// length reads in time in proportion to its length).
    struct ChildList
    {
        std::vector<ChildEntry> entries;
        size_t firstUntaken = 0;
    };
    typedef std::map<std::string, AttributeEntry> AttributeValues;
    typedef std::map<std::string, ChildList> ChildElements;

    DescriptiveXmlReader();
    ~DescriptiveXmlReader() override;

    /// Reads the first element under the root into the node. Logs and answers false when
    /// the file cannot be opened, parsed or is not a version 1 descriptive file; the tree
    /// is then untouched.
    bool ReadFile(const char* fileName, FileLocation location, KestNode* root);
    /// The same from a handle opened by the caller (stdio, memory or archive); it stays open.
    bool ReadFromHandle(FileHandle handle, KestNode* root);
    /// The same from the text of a file already in memory (a copy is parsed). Quiet: a text that
    /// does not read is only answered false, not logged (a caller judging bytes logs its own line).
    bool ReadFromText(const char* text, size_t length, KestNode* root, bool quiet = false);

    /// Numbers are also held to the range each property declares (the files a player's
    /// progress lives in); without it only to the range of their type. Off at construction.
    void SetCheckDeclaredRanges(bool check) { m_bCheckDeclaredRanges = check; }
    /// What the last read found in the file that the tree did not take whole, one line each:
    /// a child element no visit took (a misnamed element, or one after the end of its list),
    /// an attribute no property read, a number refused or clamped, a text that is not UTF-8.
    /// The "Name" and "ElementName" attributes the writer adds are never counted.
    const std::vector<std::string>& GetProblems() const { return m_Problems; }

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
    DescriptiveXmlReader(const DescriptiveXmlReader&) = delete;
    DescriptiveXmlReader& operator=(const DescriptiveXmlReader&) = delete;

    /// The text of the property's attribute in the element being read, or null; marks it read.
    const char* Find(const char* name);
    /// Reads the property's attribute as a number through the checked reader; a missing
    /// attribute gives the default. Refusals and clamps become problems.
    template <class T>
    void ReadNumber(const char* name, T* value, T defaultValue, T minimum, T maximum);
    /// Records one problem, with the path of the element being read.
    void AddProblem(const std::string& text);
    /// The attributes no property read and the children no visit took, as problems.
    void ReportUnread();
    /// Reads the parsed document's first element under its root into the node.
    bool ReadDocument(const TiXmlDocument& document, KestNode* root);
    /// True while an element is being read (value calls outside a read change nothing).
    bool IsInsideElement() const { return !m_AttributeStack.empty(); }

    std::deque<AttributeValues> m_AttributeStack;
    std::deque<ChildElements> m_ChildStack;
    std::vector<std::string> m_Path;  // the tags of the elements being read, outermost first
    std::vector<std::string> m_Problems;
    size_t m_ProblemsLeftOut;
    bool m_bCheckDeclaredRanges;
    FileHandle m_Handle;
    /// The name of the file ReadFile reads (null for a bare handle), for the log.
    const char* m_FileName = nullptr;
    /// Set when a failure of ReadFile's file was logged with its name.
    bool m_bFailureNamed = false;
    /// Set while ReadFromText reads quietly.
    bool m_bQuiet = false;
};
