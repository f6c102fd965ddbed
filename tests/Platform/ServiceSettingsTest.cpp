// The services' settings file as editors write it: its lines over the built-in values, bad lines
// said by their line number only, and nothing of a secret in any output: the console, the
// service log, any file the game writes.

#include "KestEngine/IPhoneEngine/Core/ServiceGlue.h"
#include "Platform/ServiceLog.h"
#include "Platform/ServiceSettings.h"
#include "KestEngine/Base/Online/UpdateTableDownloader.h"
#include "Support/KestServiceLogLines.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Stands for a secret in the cases below. It is plain printable ASCII, so escaping would leave it
// as it is and a search for it finds it in any output.
const char kMarker[] = "Zq9SecretMarker77";

// Gives each test a documents folder of its own and installs it as the main file system, through
// which the settings are read and the service log is written. The settings object outlives the
// test, so TearDown puts the built-in values back; otherwise a later test would start with this
// one's values.
class ServiceSettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Files.Init();
        m_Previous = SetMainFileSystem(&m_Files);
    }
    void TearDown() override
    {
        SetMainFileSystem(m_Previous);
        GetServiceSettings().SetDefaults();
    }
    /// Every file of the documents folder but the settings themselves, joined.
    std::string WrittenFiles() const
    {
        std::string text;
        // The settings file is left out because it holds the secrets by design; with it in, every
        // search for one would succeed. Only the folder's top level is listed.
        for (const auto& entry : std::filesystem::directory_iterator(m_Dir.Path()))
            if (entry.path().filename() != ServiceSettings::GetFileName())
                text += KestReadFile(entry.path().string());
        return text;
    }
    // Must stay above m_Files, whose initializer takes this folder's path: members are built in
    // the order they are declared.
    KestTempDir m_Dir;
    KestRootedFileSystem m_Files{m_Dir.Path()};
    KestFileSystem* m_Previous = nullptr;
};

// Ends every message with a line end, so a searched text without one cannot match across two
// messages.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

/// Where the text holds a byte that is neither printable ASCII nor part of a well-formed UTF-8
/// character above U+009F (a C0 or C1 control, DEL, another encoding's byte), or npos. Line ends
/// between lines are passed over. Judged here on its own, not with the log's reader.
size_t FirstRawByte(const std::string& text)
{
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c >= 0x20 && c < 0x7f) || c == '\n')
        {
            ++i;
            continue;
        }
        // The lead byte tells the length of the character. 0 covers controls other than the line
        // end, DEL, stray continuation bytes and the leads UTF-8 does not use (C0, C1, F5 and up).
        const int count = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
        if (count == 0 || i + size_t(count) > text.size())
            return i;
        // Keeps the lead byte's payload bits: 5, 4 or 3 of them for 2, 3 or 4 bytes. Each
        // following byte adds 6 more. For E2 82 AC that is 0x2, then 0x82, then 0x20AC, the euro
        // sign.
        uint32_t code = c & (0x7f >> count);
        for (int k = 1; k < count; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((next & 0xc0) != 0x80)
                return i;
            code = (code << 6) | (next & 0x3f);
        }
        // The smallest code each length may hold, indexed by the byte count; a smaller one is an
        // overlong form. E0 80 80 decodes to 0, below 0x800, and is reported. The next test also
        // catches C1 controls (C2 9B gives 0x9B), surrogates and codes above U+10FFFF.
        const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[count] || code <= 0x9f || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
            return i;
        i += size_t(count);
    }
    return std::string::npos;
}

// Little-endian UTF-16 with its byte-order mark: "A" becomes 41 00. The high byte is always 0, so
// this holds for ASCII input only. The zero is added as a string of length 1, because a "\0"
// literal would be taken as empty.
std::string Utf16(const std::string& ascii)
{
    std::string out("\xFF\xFE", 2);
    for (char c : ascii)
        out += std::string(1, c) + std::string(1, '\0');
    return out;
}
}  // namespace

// Each case is written as the settings file, loaded, then followed to the values held, the
// console, the service log and the files in the folder. ConfigureMeasurementServices() runs after
// Load() because it writes setting values to the service log, so loading alone would not show how
// those come out.
TEST_F(ServiceSettingsFileTest, EditorsFilesAreReadAsWrittenAndNoSecretReachesAnyOutput)
{
    // Taken from a fresh object, not the shared one, as what a setting must still hold when its
    // line is skipped or the whole file is refused.
    const std::string builtInName = ServiceSettings().Get("AppName");
    const std::string builtInKey = ServiceSettings().Get("AnalyticsKeyFirst");
    std::string manyBadLines;
    // 32,000 bad lines and a secret, under the file's 64 KiB.
    for (int i = 0; i < 32000; ++i)
        manyBadLines += "x\n";
    // The last of the bad lines, with no line end and no '='. With the "AppName=Many" line in
    // front, the file has 13 + 64000 + 17 = 64030 bytes, under the limit of 65536, so it is read
    // and not refused for its size.
    manyBadLines += kMarker;
    const struct Case
    {
        const char* what;
        // Literals are split after a hex escape where the next character is a hex digit: "\x9b"
        // "31mRED" is the byte 9B and then "31mRED", while in one piece the escape would swallow
        // the 31.
        std::string text;
        // Only the listed keys are compared. For a repeated key this is the later value; for a
        // line that was refused it is the built-in one.
        std::map<std::string, std::string> values;  // what the settings hold afterwards
        std::vector<std::string> said;              // what the console says of the file's lines
        int skipped;                                // -1: the file is refused whole
        // The default lets a case leave this out when it expects no particular value in the log.
        std::vector<std::string> logged = {};       // what the service log says of a value
    } cases[] = {
        {"bare CR line ends",
         std::string("AppName=CrApp\rAnalyticsKeyFirst=") + kMarker + "\rVideoGameId=42\r",
         {{"AppName", "CrApp"}, {"AnalyticsKeyFirst", kMarker}, {"VideoGameId", "42"}},
         {},
         0},
        {"CRLF, LF and CR mixed, a value forging a log line",
         "AppName=Fake\rService: forged line\r\nVideoGameId=7\nSystemVersion=5.0\r\n",
         {{"AppName", "Fake"}, {"VideoGameId", "7"}, {"SystemVersion", "5.0"}},
         {", line 2: not a \"Key=Value\" line"},
         1},
        {"a UTF-8 byte-order mark",
         "\xEF\xBB\xBF" "AppName=BomApp\nVideoGameId=42",
         {{"AppName", "BomApp"}, {"VideoGameId", "42"}},
         {},
         0},
        {"UTF-16", Utf16("AppName=WideApp\r\nVideoGameId=42\r\n"), {{"AppName", builtInName}},
         {" is UTF-16 text; write it as UTF-8 text"}, -1},
        {"spaces around keys and values, an indented comment",
         "AppName = Spaced App \n  # a comment = with Zq9SecretMarker77\nHttpMaxDownloadBytes=1000 \n\tHttpConnectSeconds =\t7",
         {{"AppName", "Spaced App"}, {"HttpMaxDownloadBytes", "1000"}, {"HttpConnectSeconds", "7"}},
         {},
         0},
        {"a repeated key", "AppName=One\nVideoGameId=1\nAppName=Two\n", {{"AppName", "Two"}},
         {", line 3: AppName is set again (first on line 1)"}, 0},
        {"pasted secrets and secrets as keys",
         std::string("U2AapwS0TwWoxEXjIKEUkHTftZJc==\n") + kMarker + "=\n" + kMarker + "\n=" + kMarker +
             "\nAppNmae=" + kMarker + "\n  " + kMarker + " = x\nAnalyticsKeyFirst",
         {{"AppName", builtInName}, {"AnalyticsKeyFirst", builtInKey}},
         {", line 1: names no setting", ", line 2: names no setting", ", line 3: not a \"Key=Value\" line",
          ", line 4: not a \"Key=Value\" line", ", line 5: names no setting", ", line 6: names no setting",
          ", line 7: not a \"Key=Value\" line"},
         7},
        {"bad values are said as the file is read and keep the built-in ones",
         "HttpMaxDownloadBytes=lots\nHttpConnectSeconds=0\nHttpRequestSeconds=-5\nAppName=\x1b[31mRED\tX\n"
         "SystemVersion=4.x\nHttpLowSpeedSeconds=99999999999999999999\n",
         {{"AppName", builtInName}, {"HttpMaxDownloadBytes", "8388608"}, {"HttpConnectSeconds", "15"},
          {"HttpRequestSeconds", "120"}, {"SystemVersion", "4.1"}, {"HttpLowSpeedSeconds", "20"}},
         {", line 1: HttpMaxDownloadBytes is not a whole number from 1 to 16777216",
          ", line 2: HttpConnectSeconds is not a whole number from 1 to 600",
          ", line 3: HttpRequestSeconds is not a whole number",
          ", line 4: the value of AppName holds a control character", ", line 5: SystemVersion is not a version",
          ", line 6: HttpLowSpeedSeconds is not a whole number"},
         6},
        {"32,000 bad lines are said in a few", "AppName=Many\n" + manyBadLines, {{"AppName", "Many"}},
         {", line 2: not a \"Key=Value\" line", ", line 9: not a \"Key=Value\" line",
          ": 31993 more lines were skipped, refused or noted, not said one by one"},
         32001},
        {"a C1 control character (a terminal's CSI, U+009B)", "AppName=Dabbet\xc2\x9b" "31mRED\nVideoGameId=5\n",
         {{"AppName", builtInName}, {"VideoGameId", "5"}},
         {", line 1: the value of AppName holds a control character"},
         1},
        {"a Latin-1 file", "AppName=J\xe4ger\n# J\xe4ger's own\nVideoGameId=6\n",
         {{"AppName", builtInName}, {"VideoGameId", "6"}},
         {", line 1: the value of AppName is not UTF-8 text (a byte of another encoding, such as Latin-1); save the "
          "file as UTF-8"},
         1},
        {"a change of writing direction", "AppName=abc\xe2\x80\xae" "cba\nVideoGameId=8",
         {{"AppName", builtInName}, {"VideoGameId", "8"}},
         {", line 1: the value of AppName holds a character that is not drawn"},
         1},
        {"printable UTF-8 text", "AppName=J\xc3\xa4ger \xe2\x82\xac\n", {{"AppName", "J\xc3\xa4ger \xe2\x82\xac"}}, {}, 0,
         {"Audience measurement configured for \"J\xc3\xa4ger \xe2\x82\xac\""}},
        {"two files joined: a byte-order mark in the middle",
         "\xEF\xBB\xBF" "AppName=First\r\n\xEF\xBB\xBF" "VideoGameId=77\r\n",
         {{"AppName", "First"}, {"VideoGameId", "77"}},
         {},
         0},
        {"a backslash, as an escape reads", "AppName=\\x1b[31m\n", {{"AppName", "\\x1b[31m"}}, {}, 0,
         {"Audience measurement configured for \"\\\\x1b[31m\""}},
        {"a download limit above what the update table's reader takes", "HttpMaxDownloadBytes=1073741824\n",
         {{"HttpMaxDownloadBytes", std::to_string(UpdateTable::kMaxFileBytes)}},
         {", line 1: HttpMaxDownloadBytes 1073741824 is more than 16777216, the most the update table's reader takes; "
          "16777216 is taken"},
         0},
    };
    const std::string path = m_Dir / ServiceSettings::GetFileName();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(KestWriteFile(path, c.text));
        // Both captures are made before Load(), so that they are in place when it writes, and anew
        // for every case, so that one case's messages cannot satisfy another's checks.
        KestServiceLogLines serviceLogLines;
        KestTestLog log;
        ServiceSettings& settings = GetServiceSettings();
        // Skipped lines do not make Load() fail, not even 32001 of them; only the case refused
        // whole (-1) expects false.
        EXPECT_EQ(settings.Load(), c.skipped >= 0);
        for (const auto& value : c.values)
            EXPECT_EQ(settings.Get(value.first), value.second) << value.first;
        // Every setting is judged now: a request later finds nothing to complain of.
        ConfigureMeasurementServices();
        const std::string console = Joined(log.Messages());
        for (const std::string& said : c.said)
            EXPECT_NE(console.find(path + said), std::string::npos) << said << "\n" << console;
        // The file's complaints are a few lines at most, whatever its length.
        EXPECT_LE(CountOf(console, path), ServiceSettings::kMostLinesSaid + 2) << console;
        // The summary in the service log carries the exact count, with "line" for 1 and "lines"
        // for every other number, 0 included.
        const std::string summary = c.skipped < 0 ? std::string("is not UTF-8 text; the built-in values are used")
                                                  : "Service settings read from " + path + " (" +
                                                        std::to_string(c.skipped) +
                                                        (c.skipped == 1 ? " line" : " lines") + " skipped)";
        const std::string serviceLog = serviceLogLines.Text();
        EXPECT_TRUE(serviceLogLines.Contains(summary)) << serviceLog;
        for (const std::string& logged : c.logged)
            EXPECT_NE(serviceLog.find(logged), std::string::npos) << logged << "\n" << serviceLog;
        // No byte of a value that is not printable UTF-8 text reaches the console or the log raw.
        for (const KestTestLog::Entry& entry : log.m_Entries)
        {
            EXPECT_EQ(FirstRawByte(entry.line), std::string::npos) << entry.line;
            // A key set again, its later value taken, and a number taken at its ceiling are words
            // on lines that were taken: no error.
            if (entry.message.find("set again") != std::string::npos ||
                entry.message.find("is taken") != std::string::npos)
            {
                EXPECT_LT(entry.level, 2) << entry.line;
            }
        }
        EXPECT_EQ(FirstRawByte(serviceLog), std::string::npos) << serviceLog;
        // The file itself is read as well as the captured lines. Nothing in the loop removes it,
        // so this also covers what earlier cases left in it.
        EXPECT_EQ(FirstRawByte(KestReadFile(m_Dir / ServiceLog::GetFileName())), std::string::npos);
        // Besides the two secrets, the list holds raw control characters and the text of a skipped
        // line: none of them may be quoted. All are searched for in every case, whether or not its
        // file contains them.
        for (const char* secret : {kMarker, "U2AapwS0TwWoxEXjIKEUkHTftZJc", "\x1b", "\t", "forged line"})
        {
            EXPECT_EQ(console.find(secret), std::string::npos) << secret << "\n" << console;
            EXPECT_EQ(serviceLog.find(secret), std::string::npos) << secret;
            EXPECT_EQ(WrittenFiles().find(secret), std::string::npos) << secret;
        }
        // The next case must start from the built-in values, not from those this file set.
        settings.SetDefaults();
    }
}

// Set() takes values that Load() would refuse for their control characters, so the escaping has to
// happen where the log line is written. This test goes past the file's checks to reach that step.
TEST_F(ServiceSettingsFileTest, AKnownValueIsLoggedWithItsControlCharactersEscaped)
{
    ServiceSettings& settings = GetServiceSettings();
    // C0 and C1 controls, a Latin-1 byte and a backslash that would read as an escape.
    settings.Set("AppName", "Fake\rService: forged\x1b[31m\xc2\x9b" "1m J\xe4ger \\x1b");
    settings.Set("MeasurementVersion", "4\n0");
    settings.Set("BundleVersion", "1\t0");
    KestTestLog log;
    ConfigureMeasurementServices();
    const std::string file = KestReadFile(m_Dir / ServiceLog::GetFileName());
    // Two line ends mean two log lines. The one inside MeasurementVersion must come out as a
    // backslash and an n; written raw it would make a third.
    EXPECT_EQ(CountOf(file, "\n"), 2) << file;
    EXPECT_NE(file.find("Audience measurement configured for \"Fake\\rService: forged\\x1b[31m\\xc2\\x9b1m J\\xe4ger "
                        "\\\\x1b\""),
              std::string::npos)
        << file;
    // The two versions are joined with a colon, so both escapes show in one text: "4\n0" and
    // "1\t0" give 4\n0:1\t0: with the backslashes spelled out.
    EXPECT_NE(file.find("sdkVersion \"4\\n0:1\\t0:"), std::string::npos) << file;
    const std::string console = Joined(log.Messages());
    // The line end is not in this list because it rightly ends each line; the count above covers
    // it.
    for (const char* raw : {"\r", "\x1b", "\t", "\xc2\x9b", "\xe4"})
    {
        EXPECT_EQ(file.find(raw), std::string::npos);
        EXPECT_EQ(console.find(raw), std::string::npos);
    }
    EXPECT_EQ(FirstRawByte(file), std::string::npos) << file;
    EXPECT_EQ(FirstRawByte(console), std::string::npos) << console;
}

// The documents folder's path is printed escaped in the console's words on the file's lines, as
// in the service log: a folder named with ESC and BEL puts neither on the terminal.
TEST_F(ServiceSettingsFileTest, TheDocumentsPathIsPrintedEscaped)
{
    // The raw name is used to create the folder and to read from it; only the printed form is
    // escaped, where ESC becomes \x1b and BEL becomes \x07.
    const std::string folder = m_Dir / "docs\x1b[31m\a";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    KestRootedFileSystem files(folder);
    files.Init();
    SetMainFileSystem(&files);
    ASSERT_TRUE(KestWriteFile(folder + "/" + ServiceSettings::GetFileName(), "not a setting\nAppName=A\nAppName=B\n"));
    KestTestLog log;
    EXPECT_TRUE(GetServiceSettings().Load());
    const std::string console = Joined(log.Messages());
    EXPECT_NE(console.find("docs\\x1b[31m\\x07/ServiceSettings.txt, line 1: not a \"Key=Value\" line"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("docs\\x1b[31m\\x07/ServiceSettings.txt, line 3: AppName is set again"), std::string::npos)
        << console;
    EXPECT_EQ(FirstRawByte(console), std::string::npos) << console;
    const std::string serviceLog = KestReadFile(folder + "/" + ServiceLog::GetFileName());
    EXPECT_NE(serviceLog.find("Service settings read from "), std::string::npos) << serviceLog;
    EXPECT_EQ(FirstRawByte(serviceLog), std::string::npos) << serviceLog;
    // The local file system is destroyed when this test's body ends, before TearDown runs, so the
    // main one must stop pointing at it first, and only then is it shut down.
    SetMainFileSystem(&m_Files);
    files.Shutdown();
}

TEST_F(ServiceSettingsFileTest, AMissingOversizedOrOtherThingLeavesTheBuiltInValues)
{
    ServiceSettings& settings = GetServiceSettings();
    // A value from before shows that a failed Load() puts the built-in values back and does not
    // just leave the settings alone.
    settings.Set("AppName", "left over from before");
    // One capture spans all four loads, so each text searched for below names what only its own
    // case says.
    const KestServiceLogLines serviceLog;
    EXPECT_FALSE(settings.Load());
    EXPECT_EQ(settings.Get("AppName"), "Dabbet Hunter");
    EXPECT_TRUE(serviceLog.Contains("ServiceSettings.txt does not exist; the built-in values are used"));

    const std::string path = m_Dir / ServiceSettings::GetFileName();
    // The first line is valid, so AppName would become "Big" if any of the file were used. Its 12
    // bytes and 65536 of padding give the 65548 in the message.
    ASSERT_TRUE(KestWriteFile(path, "AppName=Big\n" + std::string(ServiceSettings::kMaxFileBytes, '#')));
    EXPECT_FALSE(settings.Load());
    EXPECT_EQ(settings.Get("AppName"), "Dabbet Hunter");
    EXPECT_TRUE(serviceLog.Contains("is 65548 bytes, more than 65536; the built-in values are used"));

    // A sparse file of 4 GB is refused by its size, never read (nor cut to 32 bits).
    ASSERT_EQ(truncate(path.c_str(), (4LL << 30) + 5), 0);
    // The size is 4294967296 + 5 bytes. Cut to 32 bits it would be 5, which is under the limit,
    // and the file would be taken.
    EXPECT_FALSE(settings.Load());
    EXPECT_TRUE(serviceLog.Contains("is 4294967301 bytes, more than 65536"));

    // The file has to go first, as mkdir fails on a name that exists.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    EXPECT_FALSE(settings.Load());
    EXPECT_TRUE(serviceLog.Contains("is a folder, not a file; the built-in values are used")) << serviceLog.Text();
}

#ifdef KEST_PROGRAM_FILE
// The real program, headless for a few frames on a documents folder whose settings hold
// secrets in every shape a bad file gives them: none reaches its console or any file it writes,
// and the lines after a bare CR apply.
TEST(ServiceSettingsInTheProgram, NoSecretOfTheFileReachesTheConsoleOrTheDocuments)
{
    // The console's text is kept in a second folder, so the search through the documents below
    // sees only what the program wrote there.
    KestTempDir documents, out;
    ASSERT_TRUE(KestWriteFile(documents / "ServiceSettings.txt",
                              std::string("\xEF\xBB\xBF" "AppName=CrApp\rAnalyticsKeyFirst=") + kMarker +
                                  "\rVideoGameId=42\r\nU2AapwS0TwWoxEXjIKEUkHTftZJc==\n" + kMarker + "=\n" +
                                  "MeasurementVersion = 4.0 \n  # " + kMarker + "\nAppName=\x1b[31mRED\n"));
    const std::string output = out / "console.txt";
    // The data folder is made absolute from the test's working directory. "2>&1" must come after
    // the redirection to the file, or the error output would not go there.
    const std::string command = std::string(KEST_PROGRAM_FILE) + " --headless --frames 20 --data " +
                                std::filesystem::absolute("../data").string() + " --documents " + documents.Path() +
                                " >" + output + " 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, and WEXITSTATUS has a meaning only once WIFEXITED holds.
    // The console is read between the two checks so that a failing exit code is shown with what
    // the program said.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const std::string console = KestReadFile(output);
    ASSERT_EQ(WEXITSTATUS(status), 0) << console;
    const std::string serviceLog = KestReadFile(documents / "ServiceLog.txt");
    EXPECT_NE(serviceLog.find("Audience measurement configured for \"CrApp\""), std::string::npos) << serviceLog;
    EXPECT_NE(serviceLog.find("(3 lines skipped)"), std::string::npos) << serviceLog;
    EXPECT_NE(console.find("ServiceSettings.txt, line 8: the value of AppName holds a control character"),
              std::string::npos)
        << console;
    for (const char* secret : {kMarker, "U2AapwS0TwWoxEXjIKEUkHTftZJc", "\x1b"})
    {
        EXPECT_EQ(console.find(secret), std::string::npos) << secret << "\n" << console;
        // Goes through subfolders too, unlike WrittenFiles(), since the program may make its own.
        // The settings file is passed over because it holds the secrets itself.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(documents.Path()))
        {
            if (entry.is_regular_file() && entry.path().filename() != "ServiceSettings.txt")
            {
                EXPECT_EQ(KestReadFile(entry.path().string()).find(secret), std::string::npos)
                    << secret << " in " << entry.path();
            }
        }
    }
}
#endif
