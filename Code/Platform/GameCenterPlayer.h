#pragma once
// The Game Center player on Linux: a local player kept in "GameCenter.txt" in the documents
// folder (achievement identifiers with their percent complete, leaderboard identifiers with
// their best score), written through a temporary file and a rename. It answers like an
// always-authenticated player unless a test says otherwise: how the login goes (at once,
// after a credentials screen, or with an error) and whether the file can be written.
// Main thread.

#include <cstdint>
#include <map>
#include <string>

class GameCenterPlayer
{
public:
    static const char* GetFileName() { return "GameCenter.txt"; }
    /// The largest file read (far above the game's achievements and boards); a larger one is
    /// refused, logged, and the player starts with none.
    static constexpr uint64_t kMaxFileBytes = 1024 * 1024;

    enum LoginMode
    {
        kLoginAuthenticated,     ///< already authenticated
        kLoginNeedsCredentials,  ///< a login screen is shown, then the player is authenticated
        kLoginError,             ///< the login fails without error information
    };

    GameCenterPlayer() : m_LoginMode(kLoginAuthenticated), m_bAuthenticated(false), m_bWritable(true) {}

    bool IsAuthenticated() const { return m_bAuthenticated; }
    void SetAuthenticated(bool authenticated) { m_bAuthenticated = authenticated; }
    LoginMode GetLoginMode() const { return m_LoginMode; }
    void SetLoginMode(LoginMode mode) { m_LoginMode = mode; }
    /// A stand-in that cannot write reports every submission as failed.
    void SetWritable(bool writable) { m_bWritable = writable; }

    /// Reads the file (missing: nothing stored); true when it was read.
    bool Load();
    /// Stores the percent and writes the file; false when the file could not be written (the
    /// stored value is then not changed).
    bool ReportAchievement(const std::string& identifier, float percent);
    /// Stores the score when it is higher (or new) and writes the file; false on a failed write.
    bool ReportScore(const std::string& identifier, long long score);
    /// Forgets every achievement (the file is rewritten).
    bool ResetAchievements();

    const std::map<std::string, float>& GetAchievements() const { return m_Achievements; }
    const std::map<std::string, long long>& GetScores() const { return m_Scores; }
    /// Forgets everything, back to an authenticating, writable player (between tests).
    void Reset();

private:
    bool Save(const std::map<std::string, float>& achievements, const std::map<std::string, long long>& scores);

    LoginMode m_LoginMode;
    bool m_bAuthenticated;
    bool m_bWritable;
    std::map<std::string, float> m_Achievements;
    std::map<std::string, long long> m_Scores;
};

GameCenterPlayer& GetGameCenterPlayer();
