// A damaged data file is named in the log in one clear line: the program run headless on a
// copy of data/ with one file damaged as an update gone wrong leaves it (cut short, or garbage
// in its place), through its title screens. The line names the file (and, for XML, that it did
// not parse, where and why); a picture asked for again and again is named once; no line says
// a file that opened did not open, or quotes a file's first bytes in place of its name.

#include "Main/SampleGameSupport.h"

#include "Main/DabbetHunterEntry.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestShell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

enum Damage
{
    kCutShort,  // the first bytes only
    kGarbage,   // bytes of no format
};

struct DamageCase
{
    const char* file;   // under data/
    Damage damage;
    size_t keep;        // bytes kept when cut short
    const char* named;  // how the log names it
    const char* said;   // what the naming line says besides
};

const DamageCase kCases[] = {
    {"UI/FrontEnd/Pages/MainMenu.xml", kCutShort, 300, "MainMenu.xml", "Failed to parse XML file"},
    {"Inventory/Inventory.xml", kCutShort, 300, "Inventory/Inventory.xml", "Failed to parse XML file"},
    {"AppConfig.xml", kGarbage, 0, "AppConfig.xml", "Failed to parse XML file"},
    {"Weapons/Weapons.xml", kCutShort, 80, "Weapons.xml", "Failed to parse XML file"},
    {"UI/Panels/PanelSolid.png", kCutShort, 200, "PanelSolid.png", "cannot be read"},
    {"audio/music/Frontend.ogg", kCutShort, 3500, "Frontend.ogg", "damaged"},
    {"resolution_list.txt", kGarbage, 0, "resolution_list.txt", "damaged"},
};

/// Lines that tell a player's helper nothing true: a file that opened said not to open, a parse
/// error without its file, a file named by its first bytes, another format's complaint.
const char* const kBadLines[] = {
    "Failed to open XML file", "Failed to parse XML file with error", "Could not work out file format",
    "Invalid PVR file", "PNG decode error",
};

TEST(DamagedDataFilesTest, EachDamagedFileIsNamedOnceInOneClearLine)
{
    for (const DamageCase& c : kCases)
    {
        SCOPED_TRACE(c.file);
        KestTempDir root;
        const fs::path data = fs::path(root.Path()) / "data";
        const fs::path documents = fs::path(root.Path()) / "documents";
        fs::copy(kDataFolder, data, fs::copy_options::recursive);
        fs::create_directories(documents);
        const std::string whole = ReadAll(data / c.file);
        ASSERT_FALSE(whole.empty());
        const std::string damaged =
            c.damage == kCutShort ? whole.substr(0, c.keep) : std::string("\x01\x02 garbage <<< \xff\xfe >>>\n");
        ASSERT_TRUE(KestWriteFile((data / c.file).string(), damaged));

        KestTestLog log;
        InstallDabbetHunterEntry();
        EXPECT_EQ(0, RunTheProgram({"DabbetHunter", "--headless", "--data", data.string(), "--documents",
                                    documents.string(), "--frames", "200"}));
        KestResetShellState();
        const std::vector<std::string> errors = ErrorOrWarnLines(log, 0);
        std::vector<std::string> naming;
        for (const std::string& line : errors)
            if (line.find(c.named) != std::string::npos)
                naming.push_back(line);
        EXPECT_EQ(1u, naming.size()) << Lines("lines naming the file:", naming) << "\n" << Lines("error lines:", errors);
        if (!naming.empty())
        {
            EXPECT_NE(std::string::npos, naming[0].find(c.said)) << naming[0];
        }
        for (const std::string& line : errors)
            for (const char* bad : kBadLines)
                EXPECT_EQ(std::string::npos, line.find(bad)) << line;
    }
}
}  // namespace
