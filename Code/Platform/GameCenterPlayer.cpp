/*
 * Keeps a player's achievement percentages and best scores in two maps and mirrors them to a text
 * file with one record per line. Loading parses that file into the maps. A report or an
 * achievement reset first saves the intended new state and changes the map in memory only once the
 * write succeeds, so a failed write leaves the old values in place. Each save rewrites the whole
 * file from the maps, so loading has to come before the first report or the earlier records are
 * lost.
 */
#include "Platform/GameCenterPlayer.h"

#include "KestEngine/Base/Online/KestOnline.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
/// A record is one line, "kind identifier value": an identifier with a line end or a zero
/// byte in it would be cut or would run into the next record.
bool IsWritableIdentifier(const std::string& identifier)
{
    return identifier.find('\0') == std::string::npos && identifier.find('\n') == std::string::npos;
}
}  // namespace

bool GameCenterPlayer::Load()
{
    std::vector<uint8_t> bytes;
    // A failed read leaves both maps as they were. A successful one merges into them without
    // clearing, and the last of several records for one identifier wins.
    if (!ReadOnlineFile(GetFileName(), FileLocationDocuments, kMaxFileBytes, &bytes))
        return false;
    const std::string text(bytes.begin(), bytes.end());
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t first = line.find(' ');
        const size_t last = line.rfind(' ');
        // The first and last spaces bound the identifier, so it may contain spaces itself: "score
        // board one 1200" splits at 5 and 15 and gives "board one". A line with fewer than two
        // spaces is skipped.
        if (first == std::string::npos || last == first)
            continue;
        const std::string kind = line.substr(0, first);
        const std::string identifier = line.substr(first + 1, last - first - 1);
        const std::string value = line.substr(last + 1);
        if (!IsWritableIdentifier(identifier))
        {
            KestLog(3, "ERROR: %s: a record's identifier holds a zero byte; the record is skipped", GetFileName());
            continue;
        }
        if (kind == "achievement")
            m_Achievements[identifier] = std::strtof(value.c_str(), nullptr);
        else if (kind == "score")
            m_Scores[identifier] = std::strtoll(value.c_str(), nullptr, 10);
    }
    return true;
}

bool GameCenterPlayer::Save(const std::map<std::string, float>& achievements,
                            const std::map<std::string, long long>& scores)
{
    if (!m_bWritable)
        return false;
    // Identifiers go in whole, whatever their length; only the numbers are formatted.
    std::string text;
    // The longest finite float takes 50 bytes here with its sign, space, line end and terminator,
    // so neither format is cut.
    char number[64];
    for (const auto& entry : achievements)
    {
        snprintf(number, sizeof(number), " %.6f\n", double(entry.second));
        text += "achievement " + entry.first + number;
    }
    for (const auto& entry : scores)
    {
        snprintf(number, sizeof(number), " %lld\n", entry.second);
        text += "score " + entry.first + number;
    }
    return WriteOnlineFileSafely(GetFileName(), FileLocationDocuments, text.data(), text.size());
}

bool GameCenterPlayer::ReportAchievement(const std::string& identifier, float percent)
{
    if (!IsWritableIdentifier(identifier))
    {
        KestLog(3, "ERROR: %s: achievement identifier '%s' cannot be stored whole; refused", GetFileName(),
                identifier.c_str());
        return false;
    }
    std::map<std::string, float> achievements = m_Achievements;
    // The new percent replaces the old one even when it is lower, unlike a score.
    achievements[identifier] = percent;
    if (!Save(achievements, m_Scores))
        return false;
    m_Achievements.swap(achievements);
    return true;
}

bool GameCenterPlayer::ReportScore(const std::string& identifier, long long score)
{
    if (!IsWritableIdentifier(identifier))
    {
        KestLog(3, "ERROR: %s: leaderboard identifier '%s' cannot be stored whole; refused", GetFileName(),
                identifier.c_str());
        return false;
    }
    std::map<std::string, long long> scores = m_Scores;
    std::map<std::string, long long>::iterator found = scores.find(identifier);
    // With 500 stored, a report of 300 keeps 500, yet the file is still written and the result
    // tells whether that worked.
    if (found == scores.end() || score > found->second)
        scores[identifier] = score;
    if (!Save(m_Achievements, scores))
        return false;
    m_Scores.swap(scores);
    return true;
}

bool GameCenterPlayer::ResetAchievements()
{
    const std::map<std::string, float> none;
    if (!Save(none, m_Scores))
        return false;
    m_Achievements.clear();
    return true;
}

// Only memory is reset; the file stays, so a later load brings its records back.
void GameCenterPlayer::Reset()
{
    m_LoginMode = kLoginAuthenticated;
    m_bAuthenticated = false;
    m_bWritable = true;
    m_Achievements.clear();
    m_Scores.clear();
}

GameCenterPlayer& GetGameCenterPlayer()
{
    static GameCenterPlayer s_Player;
    return s_Player;
}
