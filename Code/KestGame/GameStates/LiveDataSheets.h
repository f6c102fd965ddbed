#pragma once
// The live-data sheets: reading the downloaded comma-separated character and weapon sheets
// into rows, and patching the bundle's definition XML with them into "LiveData/" copies.
//
// Sheet cells come from outside, so every value is checked before it is kept: integers are
// whole decimals 0 to 2147483647, reals finite, not negative and within a float, texts of a
// bounded length, and paths relative without "..". A cell that fails is logged and leaves
// its attribute as the bundle has it.

#include "KestEngine/Base/File/KestDelimitedText.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TiXmlDocument;

/// A sheet value: unset until a cell that passes its check sets it.
struct LiveDataNumber
{
    bool set = false;
    double value = 0.0;
};

/// One character of the character sheet.
struct CharacterRow
{
    std::string name;     ///< empty when unset
    int32_t health = -1;  ///< -1 when unset
    int32_t points = -1;  ///< -1 when unset
    bool IsSet() const { return !name.empty() || health != -1 || points != -1; }
};
typedef std::map<std::string, CharacterRow> CharacterRowMap;

/// The weapon stats in sheet column order.
enum LiveDataWeaponStat
{
    kLiveStatDamage = 0,
    kLiveStatFireDelay,
    kLiveStatCartridgeSize,
    kLiveStatCartridgeChangeTime,
    kLiveStatBlastRadius,
    kLiveStatCount,
};

/// The weapon's own values in sheet column order.
enum LiveDataWeaponBase
{
    kLiveBaseCost = 0,
    kLiveBasePremiumCost,
    kLiveBaseImportTime,
    kLiveBaseImportCost,
    kLiveBaseImportPremiumCost,
    kLiveBaseCount,
};

/// One data row of a weapon: row 0 of an item holds the weapon's values, row k its k-th upgrades.
struct WeaponRow
{
    struct Stat
    {
        LiveDataNumber value;
        LiveDataNumber upgradeCost;
        LiveDataNumber upgradePremiumCost;
        LiveDataNumber upgradeImportTime;
        LiveDataNumber upgradeImportCost;
        LiveDataNumber upgradeImportPremiumCost;
        std::string upgradeSceneGraphPath;
        std::string upgradeDisplayName;
    };

    std::string name;
    LiveDataNumber base[kLiveBaseCount];
    Stat stats[kLiveStatCount];

    /// The name or any number is set (the upgrade texts alone do not count).
    bool Counts() const;
};
typedef std::vector<WeaponRow> WeaponRowList;
typedef std::map<std::string, WeaponRowList> WeaponRowMap;

enum
{
    /// Longest text cell kept (display names, scene-graph paths).
    kLiveDataMaxText = 255,
    /// Largest sheet file read (bytes).
    kLiveDataMaxSheetBytes = 16 * 1024 * 1024,
};

/// A sheet held in memory, for readers of text that is not a file.
class CsvTextStream : public CsvStream
{
public:
    explicit CsvTextStream(const std::string& text) : m_Text(text), m_Position(0) {}
    void Rewind() override { m_Position = 0; }
    int32_t Tell() override { return int32_t(m_Position); }
    int GetChar() override { return m_Position < m_Text.size() ? (unsigned char)m_Text[m_Position++] : -1; }
    int Seek(int32_t offset, int origin) override;
    size_t Read(void* buffer, size_t elementSize, size_t count) override;

private:
    std::string m_Text;
    size_t m_Position;
};

/// Cell checks: false (logged with the column) when the cell is not a valid value.
bool ParseLiveDataInteger(const std::string& cell, int32_t* out);
bool ParseLiveDataReal(const std::string& cell, double* out);
bool IsLiveDataText(const std::string& cell);
bool IsLiveDataRelativePath(const std::string& cell);

/// "LiveData/" followed by the path split at "/" and "\", without empty and "." parts, with
/// ".." removing the part before it, joined by single "/".
std::string LiveDataOutputPath(const char* source);

/// Reads one character sheet from the stream into the map (later items replace earlier ones).
void ReadCharacterSheet(CsvStream* stream, CharacterRowMap* rows);
/// Reads one weapon sheet from the stream into the map (later items replace earlier ones).
void ReadWeaponSheet(CsvStream* stream, WeaponRowMap* rows);
/// The same over a file of the main file system at the documents location; a file that does
/// not open contributes nothing (false).
bool ReadCharacterSheetFile(const char* name, CharacterRowMap* rows);
bool ReadWeaponSheetFile(const char* name, WeaponRowMap* rows);

/// Sets DefaultScore/DefaultHealth of "Definition"/"Params" from the row's set values.
void PatchCharacterDefinition(TiXmlDocument* document, const CharacterRow& row);
/// Sets DisplayName of every "CharacterDefinitions"/"Definition" the map names with a name.
void PatchCharacterList(TiXmlDocument* document, const CharacterRowMap& rows);
/// Writes a weapon definition's values from its rows. Answers false when the document has a
/// WeaponInfo whose Identifier the map does not name (nothing to write); true otherwise,
/// including for documents without the structure (left unchanged).
bool PatchWeaponDefinition(TiXmlDocument* document, const WeaponRowMap& rows);

/// A character definition to convert: its Name and its definition folder.
struct LiveDataCharacterSource
{
    std::string name;
    std::string dirPath;
};

/// Writes the "LiveData/" copies of the named characters' "Definition.xml" and of the
/// character list, from the bundle's files and the rows.
void WriteCharacterLiveData(const CharacterRowMap& rows, const std::vector<LiveDataCharacterSource>& characters);
/// Writes the "LiveData/" copies of the weapon definitions at the paths (bundle-relative);
/// a weapon the rows do not name loses an earlier copy.
void WriteWeaponLiveData(const WeaponRowMap& rows, const std::vector<std::string>& definitionPaths);
