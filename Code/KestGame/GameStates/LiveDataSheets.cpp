/*
 * Reads character and weapon sheets into maps keyed by identifier, then uses those maps to patch
 * XML definitions. ReadSheetFile loads a sheet into a CsvTextStream; the sheet readers turn its
 * first row into a list of column codes and pass later cells through checks that leave a field
 * alone when its cell is refused. The Write functions hand each definition to ConvertDefinition,
 * which loads the bundle's XML, runs a Patch function on it in memory and saves the result under
 * "LiveData/" in the documents location. The row maps are the only link between the two halves, so
 * they must be filled before a Write function runs. Every conversion starts again from the
 * bundle's file, so values from an earlier sheet do not build up in the copies.
 */
#include "KestGame/GameStates/LiveDataSheets.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <tinyxml.h>

namespace
{
// Column kinds of the sheets.
enum ColumnKind
{
    kColumnIgnored = -1,
    kColumnIdentifier = 0,
    kColumnName,
    kColumnBase,   // + LiveDataWeaponBase
    kColumnStat,   // + stat * kStatColumns + field
};

// The eight columns of a stat: its value, then the seven upgrade columns.
enum StatField
{
    kStatValue = 0,
    kStatUpgradeCost,
    kStatUpgradePremiumCost,
    kStatUpgradeImportTime,
    kStatUpgradeImportCost,
    kStatUpgradeImportPremiumCost,
    kStatUpgradeSceneGraphPath,
    kStatUpgradeDisplayName,
    // Counts the fields above and sizes kStatSuffixes, so a new field goes before it and needs a
    // suffix at the same position.
    kStatColumns,
};

// Indexed by LiveDataWeaponStat. These are the header texts WeaponColumn compares with, so a
// changed spelling makes it ignore the sheet's column.
const char* const kStatTexts[kLiveStatCount] = {"Damage", "Fire Delay", "Cartridge Size", "Cartridge Change Time",
                                                "Blast Radius"};
// Chooses between SetReal and SetInteger when a stat's value is read, and between the two forms of
// WriteNumber when an upgrade level is written. Both uses must agree, or a fraction would be cut
// off on writing.
const bool kStatIsReal[kLiveStatCount] = {false, true, false, true, true};
// Indexed by StatField and appended to a kStatTexts entry: "Fire Delay" with the second suffix
// gives the header text "Fire Delay Upgrade Cost". The leading space belongs to the match.
const char* const kStatSuffixes[kStatColumns] = {"",
                                                 " Upgrade Cost",
                                                 " Upgrade Premium Cost",
                                                 " Upgrade Import Time",
                                                 " Upgrade Import Cost",
                                                 " Upgrade Import Premium Cost",
                                                 " Upgrade Scene Graph Path",
                                                 " Upgrade Display Name"};
const char* const kBaseTexts[kLiveBaseCount] = {"Cost", "Premium Cost", "Import Time", "Import Cost",
                                                "Import Premium Cost"};
const bool kBaseIsReal[kLiveBaseCount] = {false, false, true, false, false};

// Numbers may carry the line's carriage return and surrounding blanks; nothing else.
std::string TrimValue(const std::string& cell)
{
    // " 12 \r" becomes "12". A cell of blanks alone ends with begin equal to end and gives an
    // empty string, which the number parsers refuse. A carriage return is taken off at the end
    // only, not at the front.
    size_t begin = 0;
    size_t end = cell.size();
    while (begin < end && (cell[begin] == ' ' || cell[begin] == '\t'))
        ++begin;
    while (end > begin && (cell[end - 1] == '\r' || cell[end - 1] == ' ' || cell[end - 1] == '\t'))
        --end;
    return cell.substr(begin, end - begin);
}

// The column's name is its text and a suffix (a stat's upgrade column).
void LogRejected(const char* column, const char* suffix, const std::string& cell)
{
    // The cell is cut to 60 characters so that the message fits: with the longest column name,
    // "Cartridge Change Time Upgrade Import Premium Cost", it comes to 177 characters. snprintf
    // would cut anything longer rather than overrun the buffer.
    char text[200];
    std::snprintf(text, sizeof(text), "Live data: column '%s%s' value '%.60s' is not valid; the bundle's value stays",
                  column, suffix, cell.c_str());
    LogError(text);
}

void SetInteger(LiveDataNumber* field, const std::string& cell, const char* column, const char* suffix = "")
{
    // The result goes through a local, so a refused cell leaves both members of the field as they
    // were.
    int32_t value = 0;
    if (!ParseLiveDataInteger(cell, &value))
    {
        LogRejected(column, suffix, cell);
        return;
    }
    field->set = true;
    // A double holds every int32_t exactly, so the cast back to int in WriteNumber loses nothing.
    field->value = double(value);
}

void SetReal(LiveDataNumber* field, const std::string& cell, const char* column, const char* suffix = "")
{
    double value = 0.0;
    if (!ParseLiveDataReal(cell, &value))
    {
        LogRejected(column, suffix, cell);
        return;
    }
    field->set = true;
    field->value = value;
}

void SetText(std::string* field, const std::string& cell, const char* column, bool path, const char* suffix = "")
{
    // Trimming comes before the check, so the length limit applies to the text that is kept. A
    // cell of blanks passes as plain text and stores an empty string, which counts as unset; as a
    // path it is refused and logged.
    const std::string value = TrimValue(cell);
    if (path ? !IsLiveDataRelativePath(value) : !IsLiveDataText(value))
    {
        LogRejected(column, suffix, cell);
        return;
    }
    *field = value;
}

// The header row: cell index -> column, by exact name.
template <class Lookup>
std::vector<int> ReadHeader(const std::vector<std::string>& cells, Lookup lookup)
{
    // The list has one entry for each header cell, and ColumnOf relies on that length to tell
    // which data cells lie beyond the header.
    std::vector<int> header(cells.size(), kColumnIgnored);
    for (size_t i = 0; i < cells.size(); ++i)
        header[i] = lookup(cells[i]);
    return header;
}

int CharacterColumn(const std::string& text)
{
    if (text == "Identifier")
        return kColumnIdentifier;
    if (text == "Name")
        return kColumnName;
    if (text == "Health")
        return kColumnBase;
    if (text == "Points")
        return kColumnBase + 1;
    // An unknown header text is no error: the reader passes over that column's cells, so a sheet
    // may carry extra columns.
    return kColumnIgnored;
}

int WeaponColumn(const std::string& text)
{
    if (text == "Identifier")
        return kColumnIdentifier;
    if (text == "Name")
        return kColumnName;
    for (int i = 0; i < kLiveBaseCount; ++i)
    {
        if (text == kBaseTexts[i])
            return kColumnBase + i;
    }
    for (int stat = 0; stat < kLiveStatCount; ++stat)
    {
        for (int field = 0; field < kStatColumns; ++field)
        {
            if (text == std::string(kStatTexts[stat]) + kStatSuffixes[field])
                return kColumnStat + stat * kStatColumns + field;
        }
    }
    return kColumnIgnored;
}

// A cell past the header's end counts as an Identifier column.
int ColumnOf(const std::vector<int>& header, size_t index)
{
    // With a header of five cells, a non-empty cell at index 5 closes the current item and starts
    // one named by that cell's text. Empty cells do not get here, since both readers skip them
    // first.
    return index < header.size() ? header[index] : int(kColumnIdentifier);
}

void SetupReader(CsvReader* reader, CsvStream* stream)
{
    reader->SetEnclosedChar('"', CsvPlainFields);
    reader->SetFieldTermChar(',');
    // Rows end at the line feed alone, so a value at the end of a CRLF line can still hold its
    // carriage return; TrimValue takes that off.
    reader->SetLineTermChar('\n');
    reader->Init(stream);
}

// The caller must have sorted out identifier and ignored columns already, as ReadWeaponSheet does;
// this function has no branch for them.
void SetWeaponField(WeaponRow* row, int column, const std::string& cell)
{
    if (column == kColumnName)
    {
        SetText(&row->name, cell, "Name", false);
        return;
    }
    if (column >= kColumnBase && column < kColumnStat)
    {
        const int base = column - kColumnBase;
        if (base >= kLiveBaseCount)
            return;
        if (kBaseIsReal[base])
            SetReal(&row->base[base], cell, kBaseTexts[base]);
        else
            SetInteger(&row->base[base], cell, kBaseTexts[base]);
        return;
    }
    const int stat = (column - kColumnStat) / kStatColumns;
    const int field = (column - kColumnStat) % kStatColumns;
    if (stat < 0 || stat >= kLiveStatCount)
        return;
    WeaponRow::Stat& target = row->stats[stat];
    const char* name = kStatTexts[stat];
    const char* suffix = kStatSuffixes[field];
    switch (field)
    {
    // Only the stat's own value depends on kStatIsReal. The upgrade fields have the same type for
    // every stat: costs are whole numbers and the import time is real.
    case kStatValue:
        if (kStatIsReal[stat])
            SetReal(&target.value, cell, name, suffix);
        else
            SetInteger(&target.value, cell, name, suffix);
        break;
    case kStatUpgradeCost:
        SetInteger(&target.upgradeCost, cell, name, suffix);
        break;
    case kStatUpgradePremiumCost:
        SetInteger(&target.upgradePremiumCost, cell, name, suffix);
        break;
    case kStatUpgradeImportTime:
        SetReal(&target.upgradeImportTime, cell, name, suffix);
        break;
    case kStatUpgradeImportCost:
        SetInteger(&target.upgradeImportCost, cell, name, suffix);
        break;
    case kStatUpgradeImportPremiumCost:
        SetInteger(&target.upgradeImportPremiumCost, cell, name, suffix);
        break;
    case kStatUpgradeSceneGraphPath:
        // The true asks for the stricter path check, which refuses absolute paths and ".." parts;
        // the display name below needs only the text check.
        SetText(&target.upgradeSceneGraphPath, cell, name, true, suffix);
        break;
    case kStatUpgradeDisplayName:
        SetText(&target.upgradeDisplayName, cell, name, false, suffix);
        break;
    default:
        break;
    }
}

void WriteNumber(TiXmlElement* element, const char* attribute, const LiveDataNumber& number, bool real)
{
    // A missing element or an unset number leaves the XML as it is, so callers can pass the result
    // of FirstChildElement without testing it.
    if (!element || !number.set)
        return;
    if (real)
    {
        // Large enough for the biggest real that ParseLiveDataReal lets through: FLT_MAX has 39
        // digits before the point, and with the point, six decimals and the terminator that makes
        // 47 characters.
        char text[64];
        std::snprintf(text, sizeof(text), "%f", number.value);
        element->SetAttribute(attribute, text);
    }
    else
    {
        element->SetAttribute(attribute, int(number.value));
    }
}

void WriteText(TiXmlElement* element, const char* attribute, const std::string& text)
{
    // Empty means unset, so a sheet can replace a text but cannot blank one out.
    if (element && !text.empty())
        element->SetAttribute(attribute, text.c_str());
}

// Reads the bundle's source, lets patch change it and saves it as the "LiveData/" copy. A
// source that is skipped removes an earlier copy, so that the bundle's file is in force.
template <class Patch>
void ConvertDefinition(const std::string& source, Patch patch)
{
    KestFileSystem* files = GetMainFileSystem();
    if (!files)
        return;
    const std::string target = LiveDataOutputPath(source.c_str());
    TiXmlDocument document;
    // The tests run left to right and stop at the first failure, so patch sees only a document
    // that loaded. A patch that answers false is handled like a missing source.
    if (!files->FileExists(source.c_str(), FileLocationBundle) ||
        !KestXmlLoadFile(&document, source.c_str(), FileLocationBundle) || !patch(&document))
    {
        if (files->FileExists(target.c_str(), FileLocationDocuments))
            files->Delete(target.c_str(), FileLocationDocuments);
        return;
    }
    const size_t slash = target.rfind('/');
    if (files->MakeDirectories(target.substr(0, slash).c_str(), FileLocationDocuments) != 1)
    {
        LogError(("Live data: cannot make the folders of " + target).c_str());
        return;
    }
    // Written aside and renamed over the old copy, so a cut leaves one copy whole or the other;
    // a copy that could not be written does not leave an older one in force.
    TiXmlPrinter printer;
    document.Accept(&printer);
    if (!WriteFileReplacing(files, target.c_str(), FileLocationDocuments, printer.CStr(), printer.Size()) &&
        files->FileExists(target.c_str(), FileLocationDocuments))
        files->Delete(target.c_str(), FileLocationDocuments);
}

// The sheet is read in one piece (sheets are small) and parsed from memory.
template <class ReadRows>
bool ReadSheetFile(const char* name, ReadRows read)
{
    // Answers true once the sheet has been opened and parsed, even if it gave no rows.
    KestFileSystem* files = GetMainFileSystem();
    if (!files || !name)
        return false;
    FileHandle handle = files->Open(name, OpenModeRead, FileLocationDocuments, 0);
    if (!handle)
        return false;
    const uint32_t size = files->GetFileSize(&handle);
    // Tested before the string is allocated, so the size of the file cannot force a huge
    // allocation. The handle has to be closed on this way out as well.
    if (size > kLiveDataMaxSheetBytes)
    {
        files->Close(&handle);
        LogError((std::string("Live data: the sheet ") + name + " is too large").c_str());
        return false;
    }
    std::string text(size, '\0');
    // With an element size of 1 the result is a byte count, and the resize below drops the zero
    // bytes that a short read leaves at the end.
    const size_t got = size ? files->Read(&text[0], 1, size, &handle) : 0;
    files->Close(&handle);
    text.resize(got);
    CsvTextStream stream(text);
    read(&stream);
    return true;
}
} // namespace

// ---------------------------------------------------------------------------
// [SECTION] Values
// ---------------------------------------------------------------------------

bool WeaponRow::Counts() const
{
    // Decides whether ReadWeaponSheet keeps a row. A row's place in the list is its upgrade level,
    // so a line of empty cells must answer false here, or the levels after it would move up by
    // one.
    if (!name.empty())
        return true;
    for (int i = 0; i < kLiveBaseCount; ++i)
    {
        if (base[i].set)
            return true;
    }
    for (int i = 0; i < kLiveStatCount; ++i)
    {
        const Stat& s = stats[i];
        if (s.value.set || s.upgradeCost.set || s.upgradePremiumCost.set || s.upgradeImportTime.set ||
            s.upgradeImportCost.set || s.upgradeImportPremiumCost.set)
            return true;
    }
    return false;
}

int CsvTextStream::Seek(int32_t offset, int origin)
{
    // Origins follow the C convention: 0 is the start, 1 the current position, and other values
    // the end. The sum is made in 64 bits so that a large offset cannot wrap around.
    const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(m_Position) : int64_t(m_Text.size());
    const int64_t position = base + offset;
    // A position equal to the size is allowed and means the end, where GetChar answers -1. A
    // refused seek leaves the position where it was.
    if (position < 0 || position > int64_t(m_Text.size()))
        return -1;
    m_Position = size_t(position);
    return 0;
}

size_t CsvTextStream::Read(void* buffer, size_t elementSize, size_t count)
{
    if (elementSize == 0)
        return 0;
    // Whole elements only: with 10 bytes left and elements of 4, available is 2 and the last 2
    // bytes stay unread. The subtraction cannot wrap, because neither Seek nor the reads move the
    // position past the size.
    const size_t available = (m_Text.size() - m_Position) / elementSize;
    const size_t taken = count < available ? count : available;
    std::memcpy(buffer, m_Text.data() + m_Position, taken * elementSize);
    m_Position += taken * elementSize;
    return taken;
}

bool ParseLiveDataInteger(const std::string& cell, int32_t* out)
{
    const std::string text = TrimValue(cell);
    // Ten digits are enough for 2147483647 and keep the sum below far inside 64 bits. Leading
    // zeros count towards the limit, so "0000000005" is 5 but one more zero makes the cell
    // invalid.
    if (text.empty() || text.size() > 10)
        return false;
    int64_t value = 0;
    for (char c : text)
    {
        // Signs are refused too, so neither "-1" nor "+5" is a value. CharacterRow depends on
        // this, as it uses -1 for unset.
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    // Ten digits can reach 9999999999, so the range still needs its own test: 2147483648 is
    // refused here.
    if (value > 2147483647)
        return false;
    *out = int32_t(value);
    return true;
}

bool ParseLiveDataReal(const std::string& cell, double* out)
{
    const std::string text = TrimValue(cell);
    if (text.empty() || text.size() > 64)
        return false;
    for (char c : text)
    {
        // Plain decimal forms only: no hexadecimal, infinity or not-a-number spellings.
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return false;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The character test lets through forms such as "1.2.3", where strtod stops at the second
    // point and leaves end short of the terminator. "1e400" overflows to infinity and fails
    // isfinite, and "1e39" is finite but above FLT_MAX.
    if (!end || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > double(FLT_MAX))
        return false;
    *out = value;
    return true;
}

bool IsLiveDataText(const std::string& cell)
{
    if (cell.size() > kLiveDataMaxText)
        return false;
    for (char c : cell)
    {
        // The cast matters where char is signed: bytes of 0x80 and up, as in UTF-8 text, would be
        // negative and be refused as control characters. The length limit above counts bytes, not
        // characters.
        if ((unsigned char)c < 0x20)
            return false;
    }
    return true;
}

bool IsLiveDataRelativePath(const std::string& cell)
{
    if (!IsLiveDataText(cell) || cell.empty())
        return false;
    // Refuses paths from a root, and any colon, which covers drive letters such as "C:".
    if (cell[0] == '/' || cell[0] == '\\' || cell.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= cell.size())
    {
        size_t end = cell.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = cell.size();
        // Only a whole part of two dots is refused: "a/../b" fails, while "a/..b" passes.
        if (cell.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        // When end is the size, start becomes size + 1 and the loop ends. The loop condition also
        // lets start equal the size, as after a trailing slash, where compare is still valid and
        // sees an empty part.
        start = end + 1;
    }
    return true;
}

std::string LiveDataOutputPath(const char* source)
{
    std::vector<std::string> parts;
    const std::string path = source ? source : "";
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..")
        {
            // A ".." with nothing left before it is dropped, so the result cannot climb out of
            // "LiveData". For example, "../Weapons/./Old/../Gun.xml" gives
            // "LiveData/Weapons/Gun.xml".
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
        {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = "LiveData";
    for (const std::string& part : parts)
        out += "/" + part;
    return out;
}

// ---------------------------------------------------------------------------
// [SECTION] Sheets
// ---------------------------------------------------------------------------

void ReadCharacterSheet(CsvStream* stream, CharacterRowMap* rows)
{
    if (!stream || !rows)
        return;
    CsvReader reader;
    SetupReader(&reader, stream);
    std::vector<int> header;
    bool first = true;
    std::string identifier;
    CharacterRow row;
    // Puts the finished item into the map. Cells before the first identifier, and items with no
    // accepted value, are dropped here; a repeated identifier replaces the whole earlier row
    // instead of merging with it.
    auto store = [&]() {
        if (!identifier.empty() && row.IsSet())
            (*rows)[identifier] = row;
    };
    while (reader.HasMoreRows())
    {
        const std::vector<std::string> cells = reader.GetRow();
        if (first)
        {
            header = ReadHeader(cells, CharacterColumn);
            first = false;
            continue;
        }
        for (size_t i = 0; i < cells.size(); ++i)
        {
            const std::string& cell = cells[i];
            if (cell.empty())
                continue;
            const int column = ColumnOf(header, i);
            LiveDataNumber number;
            if (column == kColumnIdentifier)
            {
                // The previous item is stored before identifier and row are overwritten. The row
                // outlives the line, so a following line with an empty identifier cell goes on
                // filling the same character.
                store();
                identifier = TrimValue(cell);
                row = CharacterRow();
            }
            else if (column == kColumnName)
            {
                SetText(&row.name, cell, "Name", false);
            }
            else if (column == kColumnBase)
            {
                // Read through a temporary so that a refused cell leaves health at its earlier
                // value, which is -1 if nothing has set it.
                SetInteger(&number, cell, "Health");
                if (number.set)
                    row.health = int32_t(number.value);
            }
            else if (column == kColumnBase + 1)
            {
                SetInteger(&number, cell, "Points");
                if (number.set)
                    row.points = int32_t(number.value);
            }
        }
    }
    // The last item has no identifier after it to trigger the store.
    store();
}

void ReadWeaponSheet(CsvStream* stream, WeaponRowMap* rows)
{
    if (!stream || !rows)
        return;
    CsvReader reader;
    SetupReader(&reader, stream);
    std::vector<int> header;
    bool first = true;
    std::string identifier;
    WeaponRowList list;
    while (reader.HasMoreRows())
    {
        const std::vector<std::string> cells = reader.GetRow();
        if (first)
        {
            header = ReadHeader(cells, WeaponColumn);
            first = false;
            continue;
        }
        if (cells.empty())
            continue;
        // A fresh row for each line, unlike the character sheet: lines with an empty identifier
        // cell add further rows to the current weapon, and those become its upgrade levels.
        WeaponRow row;
        for (size_t i = 0; i < cells.size(); ++i)
        {
            const std::string& cell = cells[i];
            if (cell.empty())
                continue;
            const int column = ColumnOf(header, i);
            if (column == kColumnIdentifier)
            {
                // An identifier closes the weapon before it. At the first one identifier is still
                // empty, so nothing is stored. The clear below is needed in either case, since a
                // moved-from vector has no promised content.
                if (!identifier.empty() && !list.empty())
                    (*rows)[identifier] = std::move(list);
                identifier = TrimValue(cell);
                list.clear();
            }
            else if (column != kColumnIgnored)
            {
                SetWeaponField(&row, column, cell);
            }
        }
        // Added after all cells of the line, so the row joins the weapon that the line itself
        // names. The first row kept becomes list[0], the weapon's own values.
        if (row.Counts())
            list.push_back(std::move(row));
    }
    if (!identifier.empty() && !list.empty())
        (*rows)[identifier] = std::move(list);
}

bool ReadCharacterSheetFile(const char* name, CharacterRowMap* rows)
{
    // Rows are added to what the map already holds, so calls for several sheets can fill one map,
    // and a later sheet wins for an identifier found in both.
    return ReadSheetFile(name, [rows](CsvStream* stream) { ReadCharacterSheet(stream, rows); });
}

bool ReadWeaponSheetFile(const char* name, WeaponRowMap* rows)
{
    return ReadSheetFile(name, [rows](CsvStream* stream) { ReadWeaponSheet(stream, rows); });
}

// ---------------------------------------------------------------------------
// [SECTION] Definitions
// ---------------------------------------------------------------------------

void PatchCharacterDefinition(TiXmlDocument* document, const CharacterRow& row)
{
    TiXmlElement* root = document ? document->FirstChildElement("Definition") : nullptr;
    TiXmlElement* params = root ? root->FirstChildElement("Params") : nullptr;
    if (!params)
        return;
    // Zero is a real value and is written; only -1 means that the sheet gave none.
    if (row.points != -1)
        params->SetAttribute("DefaultScore", row.points);
    if (row.health != -1)
        params->SetAttribute("DefaultHealth", row.health);
}

void PatchCharacterList(TiXmlDocument* document, const CharacterRowMap& rows)
{
    TiXmlElement* root = document ? document->FirstChildElement("CharacterDefinitions") : nullptr;
    if (!root)
        return;
    for (TiXmlElement* definition = root->FirstChildElement("Definition"); definition;
         definition = definition->NextSiblingElement("Definition"))
    {
        const char* name = definition->Attribute("Name");
        if (!name)
            continue;
        // The sheet's Identifier is matched against the definition's Name attribute, and the
        // sheet's Name becomes DisplayName. Definitions without a match keep their text.
        CharacterRowMap::const_iterator found = rows.find(name);
        if (found != rows.end() && !found->second.name.empty())
            definition->SetAttribute("DisplayName", found->second.name.c_str());
    }
}

bool PatchWeaponDefinition(TiXmlDocument* document, const WeaponRowMap& rows)
{
    TiXmlElement* root = document ? document->FirstChildElement("Definition") : nullptr;
    TiXmlElement* info = root ? root->FirstChildElement("WeaponInfo") : nullptr;
    // True makes ConvertDefinition save an unchanged copy, whereas the false below makes it delete
    // an earlier copy.
    if (!info)
        return true;
    // Attribute answers null when the attribute is missing, and a std::string key must not be
    // built from null.
    const char* identifier = info->Attribute("Identifier");
    WeaponRowMap::const_iterator found = rows.find(identifier ? identifier : "");
    if (found == rows.end() || found->second.empty())
        return false;
    const WeaponRowList& list = found->second;
    // ReadWeaponSheet stores no empty lists, and the test above also guards against one from
    // another caller, so index 0 exists. Of this row's stats only the values are used, not the
    // upgrade columns.
    const WeaponRow& own = list[0];

    WriteText(info, "Name", own.name);
    WriteNumber(info, "Cost", own.base[kLiveBaseCost], false);
    WriteNumber(info, "PremiumCost", own.base[kLiveBasePremiumCost], false);
    WriteNumber(info, "ImportTime", own.base[kLiveBaseImportTime], true);
    WriteNumber(info, "ImportCost", own.base[kLiveBaseImportCost], false);
    WriteNumber(info, "ImportPremiumCost", own.base[kLiveBaseImportPremiumCost], false);
    TiXmlElement* projectile = info->FirstChildElement("Projectile");
    WriteNumber(projectile, "DamageAmt", own.stats[kLiveStatDamage].value, false);
    WriteNumber(projectile, "BlastRadius", own.stats[kLiveStatBlastRadius].value, true);
    TiXmlElement* fire = info->FirstChildElement("FireParams");
    WriteNumber(fire, "CartridgeSize", own.stats[kLiveStatCartridgeSize].value, false);
    WriteNumber(fire, "CartridgeChangeTime", own.stats[kLiveStatCartridgeChangeTime].value, true);
    WriteNumber(fire, "FireDelay", own.stats[kLiveStatFireDelay].value, true);

    struct UpgradeElement
    {
        const char* element;
        const char* attribute;
        int stat;
    };
    // Pairs the element that holds a stat's levels with the attribute for the level's value. The
    // two names differ only for the blast radius, which is written to "Radius".
    static const UpgradeElement kUpgrades[] = {
        {"CartridgeSize", "CartridgeSize", kLiveStatCartridgeSize},
        {"CartridgeChangeTime", "CartridgeChangeTime", kLiveStatCartridgeChangeTime},
        {"DamageAmt", "DamageAmt", kLiveStatDamage},
        {"FireDelay", "FireDelay", kLiveStatFireDelay},
        {"BlastRadius", "Radius", kLiveStatBlastRadius},
    };
    for (const UpgradeElement& upgrade : kUpgrades)
    {
        TiXmlElement* statElement = info->FirstChildElement(upgrade.element);
        if (!statElement)
            continue;
        // Starts at 1 because row 0 holds the weapon's own values, so the first Upgrade element
        // takes list[1]. The shorter side ends the loop: with three rows and five Upgrade
        // elements, the first two are patched and the rest keep the bundle's values.
        size_t k = 1;
        for (TiXmlElement* level = statElement->FirstChildElement("Upgrade"); level && k < list.size();
             level = level->NextSiblingElement("Upgrade"), ++k)
        {
            const WeaponRow::Stat& stat = list[k].stats[upgrade.stat];
            // Without a blast radius value the whole level is left alone, its costs and texts
            // included. The loop step still advances k, so later levels stay paired with their
            // rows.
            if (upgrade.stat == kLiveStatBlastRadius && !stat.value.set)
                continue;
            WriteNumber(level, upgrade.attribute, stat.value, kStatIsReal[upgrade.stat]);
            WriteNumber(level, "Cost", stat.upgradeCost, false);
            WriteNumber(level, "PremiumCost", stat.upgradePremiumCost, false);
            WriteNumber(level, "ImportTime", stat.upgradeImportTime, true);
            WriteNumber(level, "ImportCost", stat.upgradeImportCost, false);
            WriteNumber(level, "ImportPremiumCost", stat.upgradeImportPremiumCost, false);
            WriteText(level, "SceneGraphPath", stat.upgradeSceneGraphPath);
            WriteText(level, "DisplayName", stat.upgradeDisplayName);
        }
    }
    return true;
}

void WriteCharacterLiveData(const CharacterRowMap& rows, const std::vector<LiveDataCharacterSource>& characters)
{
    for (const LiveDataCharacterSource& character : characters)
    {
        CharacterRowMap::const_iterator found = rows.find(character.name);
        // A character without a row does not reach ConvertDefinition, so nothing is written or
        // deleted for it.
        if (found == rows.end() || character.dirPath.empty())
            continue;
        const CharacterRow& row = found->second;
        ConvertDefinition(character.dirPath + "/Definition.xml", [&row](TiXmlDocument* document) {
            PatchCharacterDefinition(document, row);
            return true;
        });
    }
    // Runs once whatever characters were passed. Its patch answers true even when no name matched,
    // so the copy is written afresh from the bundle's list.
    ConvertDefinition("Character/CharacterDefinitions.xml", [&rows](TiXmlDocument* document) {
        PatchCharacterList(document, rows);
        return true;
    });
}

void WriteWeaponLiveData(const WeaponRowMap& rows, const std::vector<std::string>& definitionPaths)
{
    for (const std::string& path : definitionPaths)
    {
        // The patch's answer is passed on here, unlike in the character conversions, so a weapon
        // that has dropped out of the sheet goes back to the bundle's definition.
        ConvertDefinition(path, [&rows](TiXmlDocument* document) { return PatchWeaponDefinition(document, rows); });
    }
}
