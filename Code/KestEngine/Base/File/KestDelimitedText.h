#pragma once
// Delimited-text sheets (comma-separated live data such as "Characters.csv"),
// read row by row from a character stream and split into fields.

#include "KestEngine/Base/File/KestFileSystem.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

/// The character stream a CsvReader reads from.
class CsvStream
{
public:
    virtual ~CsvStream() {}
    virtual void Rewind() = 0;
    /// Current position.
    virtual int32_t Tell() = 0;
    /// Next byte 0-255, or -1 at the end.
    virtual int GetChar() = 0;
    /// origin 0 (start), 1 (current), 2 (end); 0 when done.
    virtual int Seek(int32_t offset, int origin) = 0;
    /// Whole elements read.
    virtual size_t Read(void* buffer, size_t elementSize, size_t count) = 0;
};

/// A CsvStream over a C stdio stream (not owned).
class CsvStdioStream : public CsvStream
{
public:
    explicit CsvStdioStream(FILE* file = nullptr) : m_File(file) {}
    void SetFile(FILE* file) { m_File = file; }
    void Rewind() override;
    int32_t Tell() override;
    int GetChar() override;
    int Seek(int32_t offset, int origin) override;
    size_t Read(void* buffer, size_t elementSize, size_t count) override;

private:
    FILE* m_File;
};

/// A CsvStream over an open handle of an engine file system (not closed by the stream).
class CsvFileStream : public CsvStream
{
public:
    CsvFileStream(KestFileSystem* fileSystem, FileHandle handle) : m_FileSystem(fileSystem), m_Handle(handle) {}
    void Rewind() override;
    int32_t Tell() override;
    int GetChar() override;
    int Seek(int32_t offset, int origin) override;
    size_t Read(void* buffer, size_t elementSize, size_t count) override;

private:
    KestFileSystem* m_FileSystem;
    FileHandle m_Handle;
};

/// Enclosure types.
enum CsvEnclosureType : int32_t
{
    CsvPlainFields = 1,     ///< fields split at every field terminator; enclosure characters stay in the text
    CsvEnclosedFields = 2,  ///< only text between enclosure characters counts
    CsvOptionalEnclosure = 3,  ///< (any other value) fields may be enclosed; an enclosed field keeps
                               ///< terminators, doubled enclosure characters stand for one
};

/// Reads delimited text row by row.
class CsvReader
{
public:
    CsvReader();
    ~CsvReader();

    /// Starts reading the stream (null: the built-in stdio stream); drops skipLines rows. Answers 1.
    int Init(CsvStream* stream);
    /// Sets the enclosure character and type; character 0 changes nothing.
    void SetEnclosedChar(char character, int32_t type);
    void SetFieldTermChar(char character);
    void SetLineTermChar(char character);
    void SetEscapeChar(char character) { m_EscapeChar = character; }
    void SetSkipLines(int32_t lines) { m_SkipLines = lines; }
    /// The built-in stdio stream, to be given a file before Init(null).
    CsvStdioStream& GetStdioStream() { return m_StdioStream; }

    /// Reads one row and splits it. Callers loop while HasMoreRows.
    std::vector<std::string> GetRow();
    /// Drops |skipLines| rows (fewer when the stream ends); resets the row count.
    void SkipLines();

    bool HasMoreRows() const { return m_bMoreRows != 0; }
    int32_t GetRecordCount() const { return m_RecordCount; }
    int32_t GetEnclosureType() const { return m_EnclosureType; }

private:
    /// Reads one line into m_Line, ending it with the line terminator.
    void ReadSingleLine();
    void SplitWithoutEnclosure(std::vector<std::string>& out) const;
    void SplitWithEnclosure(std::vector<std::string>& out) const;
    void SplitWithOptionalEnclosure(std::vector<std::string>& out) const;
    /// True when the line holds an enclosed field that is not closed yet.
    bool HasOpenEnclosure() const;

    char m_EnclosureChar;
    char m_EscapeChar;
    char m_FieldTerminator;
    char m_LineTerminator;
    int32_t m_bEnclosureSet;
    int32_t m_bFieldTerminatorSet;
    int32_t m_bLineTerminatorSet;
    int32_t m_SkipLines;
    int32_t m_RecordCount;
    int32_t m_EnclosureType;
    uint8_t m_bMoreRows;
    CsvStdioStream m_StdioStream;
    CsvStream* m_Stream;
    std::string m_Line;
};
