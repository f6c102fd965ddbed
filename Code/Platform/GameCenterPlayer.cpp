#include "Platform/GameCenterPlayer.h"

#include "KestEngine/Base/Online/KestOnline.h"
#include "KestEngine/Base/File/KestFileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

bool GameCenterPlayer::Load()
{
    std::vector<uint8_t> bytes;
    if (!ReadOnlineFile(GetFileName(), FileLocationDocuments, &bytes))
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
        if (first == std::string::npos || last == first)
            continue;
        const std::string kind = line.substr(0, first);
        const std::string identifier = line.substr(first + 1, last - first - 1);
        const std::string value = line.substr(last + 1);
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
    std::string text;
    char line[512];
    for (const auto& entry : achievements)
    {
        snprintf(line, sizeof(line), "achievement %s %.6f\n", entry.first.c_str(), double(entry.second));
        text += line;
    }
    for (const auto& entry : scores)
    {
        snprintf(line, sizeof(line), "score %s %lld\n", entry.first.c_str(), entry.second);
        text += line;
    }
    return WriteOnlineFileSafely(GetFileName(), FileLocationDocuments, text.data(), text.size());
}

bool GameCenterPlayer::ReportAchievement(const std::string& identifier, float percent)
{
    std::map<std::string, float> achievements = m_Achievements;
    achievements[identifier] = percent;
    if (!Save(achievements, m_Scores))
        return false;
    m_Achievements.swap(achievements);
    return true;
}

bool GameCenterPlayer::ReportScore(const std::string& identifier, long long score)
{
    std::map<std::string, long long> scores = m_Scores;
    std::map<std::string, long long>::iterator found = scores.find(identifier);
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
