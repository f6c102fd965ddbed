#include "KestGame/Objects/Level/Level.h"

#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <tinyxml.h>

#include <cstring>

namespace
{
LeaderboardRegistrationHook g_LeaderboardHook = nullptr;

/// Copies a text of at most kLevelTextMax characters; a longer one is refused (a cut
/// name would name another level).
bool TakeLevelText(std::string* out, const char* text, const char* what)
{
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    if (length > size_t(kLevelTextMax))
    {
        KestLog(3, "ERROR: Level %s is %d characters long, more than %d!", what, int(length), int(kLevelTextMax));
        return false;
    }
    out->assign(text, length);
    return true;
}

void ReadIntAttribute(const TiXmlElement* element, const char* name, int32_t* out)
{
    int value = 0;
    if (element->QueryIntAttribute(name, &value) == TIXML_SUCCESS)
        *out = value;
}
} // namespace

LeaderboardRegistrationHook SetLeaderboardRegistrationHook(LeaderboardRegistrationHook hook)
{
    LeaderboardRegistrationHook previous = g_LeaderboardHook;
    g_LeaderboardHook = hook;
    return previous;
}

bool ReadLeaderboardInfo(LeaderboardInfo* info, const TiXmlElement* element)
{
    const TiXmlElement* child = element ? element->FirstChildElement("LeaderboardInfo") : nullptr;
    if (!info || !child)
    {
        LogError("Could not find 'xmlNodeLeaderboardInfo' node in XML!");
        return false;
    }
    char name[kLevelTextMax + 1] = "";
    GetXmlAttributeText(child, "Name", name, sizeof(name));
    info->name = name;
    int mode = -1;
    if (child->QueryIntAttribute("ScoreloopGameMode", &mode) == TIXML_SUCCESS)
        info->scoreloopGameMode = mode;
    if ((!info->name.empty() || info->scoreloopGameMode >= 0) && g_LeaderboardHook)
        g_LeaderboardHook(*info);
    return true;
}

Level::Level()
    : m_Duration(-1.0f),
      m_EntryFee(0),
      m_Set(nullptr),
      m_bUnlocked(false),
      m_bCompleted(false),
      m_bAttempted(false),
      m_HiScore(0),
      m_ContinuesUsed(0),
      m_ContinuesOfferedAndNotUsed(0),
      m_ContinuesOfferedAndNotAffordable(0)
{
}

Level::~Level() {}

const TypeId* Level::StaticType()
{
    static const TypeId s_Type(Fnv1aString("Level"), 0);
    return &s_Type;
}

int Level::Init(LevelSet* set, const char* path, const char* name, const char* musicTrackName, float duration,
                int32_t entryFee, bool unlocked)
{
    (void)unlocked;
    if (!set)
    {
        LogError("Needs to be part of a level set");
        return 0;
    }
    if (!TakeLevelText(&m_Path, path, "path") || !TakeLevelText(&m_Name, name, "name") ||
        !TakeLevelText(&m_MusicTrackName, musicTrackName, "music track name"))
        return 0;
    m_Duration = duration;
    m_EntryFee = entryFee;
    m_Set = set;
    // Every level starts locked; the save or the entry-level rule unlocks it.
    m_bUnlocked = false;
    return 1;
}

int Level::ReadSaveData(const TiXmlElement* element)
{
    if (!element)
        return 0;
    GetXmlAttributeBool(element, "Unlocked", &m_bUnlocked);
    GetXmlAttributeBool(element, "Completed", &m_bCompleted);
    GetXmlAttributeBool(element, "Attempted", &m_bAttempted);
    ReadIntAttribute(element, "HiScore", &m_HiScore);
    ReadIntAttribute(element, "ContinuesUsed", &m_ContinuesUsed);
    ReadIntAttribute(element, "ContinuesOfferedAndNotUsed", &m_ContinuesOfferedAndNotUsed);
    ReadIntAttribute(element, "ContinuesOfferedAndNotAffordable", &m_ContinuesOfferedAndNotAffordable);
    return 1;
}

int Level::WriteSaveData(TiXmlElement* element) const
{
    if (!element)
        return 0;
    element->SetAttribute("LevelName", m_Name.c_str());
    element->SetAttribute("Unlocked", m_bUnlocked ? "true" : "false");
    element->SetAttribute("Completed", m_bCompleted ? "true" : "false");
    element->SetAttribute("Attempted", m_bAttempted ? "true" : "false");
    element->SetAttribute("HiScore", m_HiScore);
    element->SetAttribute("ContinuesUsed", m_ContinuesUsed);
    element->SetAttribute("ContinuesOfferedAndNotUsed", m_ContinuesOfferedAndNotUsed);
    element->SetAttribute("ContinuesOfferedAndNotAffordable", m_ContinuesOfferedAndNotAffordable);
    return 1;
}
