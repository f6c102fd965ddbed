// The services' settings file as editors write it: its lines over the built-in values, bad lines
// said by their line number only, and nothing of a secret in any output: the console, the
// service log, any file the game writes.

#include "KestEngine/IPhoneEngine/Core/ServiceGlue.h"
#include "Platform/ServiceLog.h"
#include "Platform/ServiceSettings.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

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
const char kMarker[] = "Zq9SecretMarker77";

class ServiceSettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Files.Init();
        m_Previous = SetMainFileSystem(&m_Files);
        GetServiceLog().Reset();
    }
    void TearDown() override
    {
        SetMainFileSystem(m_Previous);
        GetServiceSettings().SetDefaults();
        GetServiceLog().Reset();
    }
    /// Every file of the documents folder but the settings themselves, joined.
    std::string WrittenFiles() const
    {
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(m_Dir.Path()))
            if (entry.path().filename() != ServiceSettings::GetFileName())
                text += KestReadFile(entry.path().string());
        return text;
    }
    KestTempDir m_Dir;
    KestRootedFileSystem m_Files{m_Dir.Path()};
    KestFileSystem* m_Previous = nullptr;
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string Utf16(const std::string& ascii)
{
    std::string out("\xFF\xFE", 2);
    for (char c : ascii)
        out += std::string(1, c) + std::string(1, '\0');
    return out;
}
}  // namespace

TEST_F(ServiceSettingsFileTest, EditorsFilesAreReadAsWrittenAndNoSecretReachesAnyOutput)
{
    const std::string builtInName = ServiceSettings().Get("AppName");
    const std::string builtInKey = ServiceSettings().Get("AnalyticsKeyFirst");
    std::string manyBadLines;
    // 32,000 bad lines and a secret, under the file's 64 KiB.
    for (int i = 0; i < 32000; ++i)
        manyBadLines += "x\n";
    manyBadLines += kMarker;
    const struct Case
    {
        const char* what;
        std::string text;
        std::map<std::string, std::string> values;  // what the settings hold afterwards
        std::vector<std::string> said;              // what the console says of the file's lines
        int skipped;                                // -1: the file is refused whole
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
         std::string("U2VjcmV0VmFsdWVaOVFYcGFzdGVk==\n") + kMarker + "=\n" + kMarker + "\n=" + kMarker +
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
         {", line 1: HttpMaxDownloadBytes is not a whole number from 1 to 1073741824",
          ", line 2: HttpConnectSeconds is not a whole number from 1 to 600",
          ", line 3: HttpRequestSeconds is not a whole number",
          ", line 4: the value of AppName holds a control character", ", line 5: SystemVersion is not a version",
          ", line 6: HttpLowSpeedSeconds is not a whole number"},
         6},
        {"32,000 bad lines are said in a few", "AppName=Many\n" + manyBadLines, {{"AppName", "Many"}},
         {", line 2: not a \"Key=Value\" line", ", line 9: not a \"Key=Value\" line",
          ": 31993 more lines were skipped or refused, not said one by one"},
         32001},
    };
    const std::string path = m_Dir / ServiceSettings::GetFileName();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(KestWriteFile(path, c.text));
        GetServiceLog().Reset();
        KestTestLog log;
        ServiceSettings& settings = GetServiceSettings();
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
        const std::string summary = c.skipped < 0 ? std::string("is not UTF-8 text; the built-in values are used")
                                                  : "Service settings read from " + path + " (" +
                                                        std::to_string(c.skipped) +
                                                        (c.skipped == 1 ? " line" : " lines") + " skipped)";
        EXPECT_TRUE(GetServiceLog().Contains(summary)) << Joined(GetServiceLog().GetLines());
        const std::string serviceLog = Joined(GetServiceLog().GetLines());
        for (const char* secret : {kMarker, "U2VjcmV0VmFsdWVaOVFYcGFzdGVk", "\x1b", "\t", "forged line"})
        {
            EXPECT_EQ(console.find(secret), std::string::npos) << secret << "\n" << console;
            EXPECT_EQ(serviceLog.find(secret), std::string::npos) << secret;
            EXPECT_EQ(WrittenFiles().find(secret), std::string::npos) << secret;
        }
        settings.SetDefaults();
    }
}

TEST_F(ServiceSettingsFileTest, AKnownValueIsLoggedWithItsControlCharactersEscaped)
{
    ServiceSettings& settings = GetServiceSettings();
    settings.Set("AppName", "Fake\rService: forged\x1b[31m");
    settings.Set("MeasurementVersion", "4\n0");
    settings.Set("BundleVersion", "1\t0");
    KestTestLog log;
    ConfigureMeasurementServices();
    const std::string file = KestReadFile(m_Dir / ServiceLog::GetFileName());
    EXPECT_EQ(CountOf(file, "\n"), 2) << file;
    EXPECT_NE(file.find("Audience measurement configured for \"Fake\\rService: forged\\x1b[31m\""), std::string::npos)
        << file;
    EXPECT_NE(file.find("sdkVersion \"4\\n0:1\\t0:"), std::string::npos) << file;
    const std::string console = Joined(log.Messages());
    for (const char* raw : {"\r", "\x1b", "\t"})
    {
        EXPECT_EQ(file.find(raw), std::string::npos);
        EXPECT_EQ(console.find(raw), std::string::npos);
    }
}

TEST_F(ServiceSettingsFileTest, AMissingOversizedOrOtherThingLeavesTheBuiltInValues)
{
    ServiceSettings& settings = GetServiceSettings();
    settings.Set("AppName", "left over from before");
    EXPECT_FALSE(settings.Load());
    EXPECT_EQ(settings.Get("AppName"), "Dabbet Hunter");
    EXPECT_TRUE(GetServiceLog().Contains("ServiceSettings.txt does not exist; the built-in values are used"));

    const std::string path = m_Dir / ServiceSettings::GetFileName();
    ASSERT_TRUE(KestWriteFile(path, "AppName=Big\n" + std::string(ServiceSettings::kMaxFileBytes, '#')));
    EXPECT_FALSE(settings.Load());
    EXPECT_EQ(settings.Get("AppName"), "Dabbet Hunter");
    EXPECT_TRUE(GetServiceLog().Contains("is 65548 bytes, more than 65536; the built-in values are used"));

    // A sparse file of 4 GB is refused by its size, never read (nor cut to 32 bits).
    ASSERT_EQ(truncate(path.c_str(), (4LL << 30) + 5), 0);
    EXPECT_FALSE(settings.Load());
    EXPECT_TRUE(GetServiceLog().Contains("is 4294967301 bytes, more than 65536"));

    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    EXPECT_FALSE(settings.Load());
    EXPECT_TRUE(GetServiceLog().Contains("is a folder, not a file; the built-in values are used"))
        << Joined(GetServiceLog().GetLines());
}

#ifdef KEST_PROGRAM_FILE
// The real program, headless for a few frames on a documents folder whose settings hold
// secrets in every shape a bad file gives them: none reaches its console or any file it writes,
// and the lines after a bare CR apply.
TEST(ServiceSettingsInTheProgram, NoSecretOfTheFileReachesTheConsoleOrTheDocuments)
{
    KestTempDir documents, out;
    ASSERT_TRUE(KestWriteFile(documents / "ServiceSettings.txt",
                              std::string("\xEF\xBB\xBF" "AppName=CrApp\rAnalyticsKeyFirst=") + kMarker +
                                  "\rVideoGameId=42\r\nU2VjcmV0VmFsdWVaOVFYcGFzdGVk==\n" + kMarker + "=\n" +
                                  "MeasurementVersion = 4.0 \n  # " + kMarker + "\nAppName=\x1b[31mRED\n"));
    const std::string output = out / "console.txt";
    const std::string command = std::string(KEST_PROGRAM_FILE) + " --headless --frames 20 --data " +
                                std::filesystem::absolute("../data").string() + " --documents " + documents.Path() +
                                " >" + output + " 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const std::string console = KestReadFile(output);
    ASSERT_EQ(WEXITSTATUS(status), 0) << console;
    const std::string serviceLog = KestReadFile(documents / "ServiceLog.txt");
    EXPECT_NE(serviceLog.find("Audience measurement configured for \"CrApp\""), std::string::npos) << serviceLog;
    EXPECT_NE(serviceLog.find("(3 lines skipped)"), std::string::npos) << serviceLog;
    EXPECT_NE(console.find("ServiceSettings.txt, line 8: the value of AppName holds a control character"),
              std::string::npos)
        << console;
    for (const char* secret : {kMarker, "U2VjcmV0VmFsdWVaOVFYcGFzdGVk", "\x1b"})
    {
        EXPECT_EQ(console.find(secret), std::string::npos) << secret << "\n" << console;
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
