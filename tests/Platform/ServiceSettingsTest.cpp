// The services' settings file: its lines over the built-in values, bad lines said by their line
// number and key only.

#include "Platform/ServiceLog.h"
#include "Platform/ServiceSettings.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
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
    KestTempDir m_Dir;
    KestRootedFileSystem m_Files{m_Dir.Path()};
    KestFileSystem* m_Previous = nullptr;
};

TEST_F(ServiceSettingsFileTest, LinesReplaceTheDefaultsAndBadLinesAreSaidWithoutTheirValues)
{
    ASSERT_TRUE(KestWriteFile(m_Dir / "ServiceSettings.txt",
                              "# a comment\r\n"
                              "AppName=Marker App\r\n"
                              "\n"
                              "SystemVersion=3.0\n"
                              "LONESECRETVALUE1\n"
                              "=SECRETAFTEREQUALS2\n"
                              "NoSuchSetting=SECRETOFUNKNOWNKEY3\n"
                              "ContentSecretFirst=with=equals\n"
                              "AnalyticsKeyFirst="));
    ServiceSettings& settings = GetServiceSettings();
    settings.Set("AppName", "left over from before");
    KestTestLog log;
    EXPECT_TRUE(settings.Load());
    EXPECT_EQ(settings.Get("AppName"), "Marker App");
    EXPECT_EQ(settings.Get("SystemVersion"), "3.0");
    EXPECT_EQ(settings.Get("ContentSecretFirst"), "with=equals");
    EXPECT_EQ(settings.Get("AnalyticsKeyFirst"), "");
    EXPECT_EQ(settings.Get("NoSuchSetting"), "");
    EXPECT_EQ(settings.Get("ContentTokenFirst"), ServiceSettings().Get("ContentTokenFirst"));  // untouched default

    const std::string path = m_Dir / "ServiceSettings.txt";
    EXPECT_TRUE(log.Contains(path + ", line 5: not a \"Key=Value\" line"));
    EXPECT_TRUE(log.Contains(path + ", line 6: not a \"Key=Value\" line"));
    EXPECT_TRUE(log.Contains(path + ", line 7: no setting is called \"NoSuchSetting\""));
    EXPECT_TRUE(GetServiceLog().Contains("Service settings read from " + path + " (3 lines skipped)"));
    for (const char* secret : {"LONESECRETVALUE1", "SECRETAFTEREQUALS2", "SECRETOFUNKNOWNKEY3", "with=equals"})
    {
        EXPECT_FALSE(log.Contains(secret)) << secret;
        EXPECT_FALSE(GetServiceLog().Contains(secret)) << secret;
    }
}

TEST_F(ServiceSettingsFileTest, AMissingOrOversizedFileLeavesTheBuiltInValues)
{
    ServiceSettings& settings = GetServiceSettings();
    settings.Set("AppName", "left over from before");
    EXPECT_FALSE(settings.Load());
    EXPECT_EQ(settings.Get("AppName"), "Dabbet Hunter");
    EXPECT_TRUE(GetServiceLog().Contains("ServiceSettings.txt does not exist; the built-in values are used"));

    ASSERT_TRUE(KestWriteFile(m_Dir / "ServiceSettings.txt",
                              "AppName=Big\n" + std::string(ServiceSettings::kMaxFileBytes, '#')));
    EXPECT_FALSE(settings.Load());
    EXPECT_EQ(settings.Get("AppName"), "Dabbet Hunter");
    EXPECT_TRUE(GetServiceLog().Contains("the built-in values are used"));
}
}  // namespace
