/*
 * Builds the briefing on top of HuntPopUpState: Setup loads the layout, Bind looks up its nodes,
 * Fill writes the contract into them and Start opens the page. The order matters, because Fill can
 * only write into nodes that Bind has found. From then on the base class drives opening, waiting
 * and closing, while Update carries the phase over to the HUD behind. What is shown comes from the
 * current level and from the first active contract of the mission manager's current group.
 */
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"

#include "HuntGame/GameStates/Hunt/DabbetHunterContractPane.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"

#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/Level/Level.h"


namespace
{
using ScreenSupport::Child;

const float kDescriptionWidth = 100.0f;
const float kScoreIconScale = 1.0f;
const float kCountIconScale = 0.75f;

// Null is let through, so callers need not check rows that the layout does not have.
void Show(KestSceneNode* node, bool shown)
{
    if (node)
        KestSceneNode::SetVisible(node, shown);
}
} // namespace

DabbetHunterPreHuntState::DabbetHunterPreHuntState() : HuntPopUpState("DabbetHunterPreHuntState")
{
    // Called from a constructor, the virtual Setup resolves to this class's version even when a
    // derived class overrides it.
    if (IsDirectStateStartMode())
        Setup();
}

DabbetHunterPreHuntState::~DabbetHunterPreHuntState()
{
}

const TypeName& DabbetHunterPreHuntState::StaticTypeName()
{
    static const TypeName s_Name("DabbetHunterPreHuntState");
    return s_Name;
}

GameState* DabbetHunterPreHuntState::CreateScreen(const char* tag, const char* argument)
{
    (void)argument;
    // The registry makes the object, so RegisterType must have run before; the cast below relies
    // on this type id having been registered for this class.
    GameState* state = NodeTypeRegistry<GameState>::Instance().Create(tag, *StaticType());
    if (!state)
    {
        LogError("DabbetHunterPreHuntState: not registered");
        return nullptr;
    }
    static_cast<DabbetHunterPreHuntState*>(state)->Setup();
    return state;
}

bool DabbetHunterPreHuntState::RegisterType()
{
    bool all = RegisterNodeType<DabbetHunterPreHuntState, GameState>(*StaticType());
    // The call stands left of "&& all" so that it still runs when an earlier registration failed.
    all = RegisterSceneNodeType<DabbetHunterPreHuntState>(*StaticType()) && all;
    return RegisterGameScreen(*StaticType(), &CreateScreen) && all;
}

int DabbetHunterPreHuntState::Setup()
{
    LoadLayout("UI/PreHuntState/");
    Bind();
    Fill();
    Start();
    return 1;
}

int DabbetHunterPreHuntState::Update()
{
    const int result = HuntPopUpState::Update();
    // Phases 0 to 3 keep the HUD parts hidden. The step that handles kPhaseClose already moves on
    // to kPhaseClosing, so they return as the page starts to close, and a finished screen (result
    // 0) brings them back too.
    HideHudBehind(result != 0 && GetPhase() < kPhaseClose);
    return result;
}

void DabbetHunterPreHuntState::HideHudBehind(bool hidden)
{
    if (hidden == m_bHudBehindHidden)
        return;
    // Without a HUD the flag stays as it was, so the change is tried again at the next update.
    DabbetHunterHUD* hud = DabbetHunterHUD::FindCurrent();
    if (!hud)
        return;
    if (KestSceneNode* grid = hud->GetTallies().GetGrid())
        KestSceneNode::SetVisible(grid, !hidden);
    if (hidden)
        hud->HidePauseButton(true);
    else
        hud->ShowPauseButton(false);
    // The other gun's "SELECT" asks for a touch that the hunt, held below, would not take.
    if (KestFontHandleBase* select = hud->GetWeaponBox(0).GetAmmoText())
        KestSceneNode::SetVisible(select, !hidden);
    m_bHudBehindHidden = hidden;
}

void DabbetHunterPreHuntState::Bind()
{
    KestSceneNode* pane = Child(m_Page.Get(), TypeId('p', 'a', 'n', 'e'), *SlideTransitionNode::StaticType());
    // Asked for as a KestGridNode because Fill casts m_ItemGrid to that type without a further
    // check.
    KestSceneNode* grid = Child(Child(pane, TypeId('c', 'o', 'l', 'l')), TypeId('c', 'i', 't', 'e'),
                                *KestGridNode::StaticType());
    m_ItemGrid = grid;
    for (int i = 0; i < kSlotCount; ++i)
    {
        ItemSlot& slot = m_Slots[i];
        // Rows are named 'it00' to 'it03'. The first one not found ends the search, so the bound
        // slots have no gaps, and Fill stops at the first slot without an item.
        KestSceneNode* item = Child(grid, TypeId('i', 't', '0', char('0' + i)));
        if (!item)
            break;
        slot.item = item;
        // Rows start hidden; Fill shows just those it writes to.
        Show(item, false);
        slot.icon = Child(item, TypeId('i', 'c', 'o', 'n'));
        slot.count = KestFontHandleBase::AsTextNode(Child(item, TypeId('t', 'e', 'x', 't')));
        slot.title = KestFontHandleBase::AsTextNode(Child(item, TypeId('t', 'i', 't', 'l')));
    }
    m_DescriptionLines.clear();
    KestSceneNode* description = Child(Child(pane, TypeId('c', 'o', 'l', 'r')), TypeId('d', 'e', 's', 'c'));
    // At most ten lines, 'des0' to 'des9', again up to the first gap.
    for (int i = 0; i < 10; ++i)
    {
        KestSceneNode* line = KestFontHandleBase::AsTextNode(Child(description, TypeId('d', 'e', 's', char('0' + i))));
        if (!line)
            break;
        m_DescriptionLines.emplace_back(line);
    }
}

bool DabbetHunterPreHuntState::FillSlot(ItemSlot& slot, Condition* condition)
{
    // The types are compared exactly, so a class derived from one of these conditions is not
    // shown.
    const TypeId& type = *condition->GetType();
    int32_t number = 0;
    float scale = kCountIconScale;
    if (type == *LevelScoreCondition::StaticType())
    {
        number = static_cast<LevelScoreCondition*>(condition)->GetScore();
        scale = kScoreIconScale;
    }
    else if (type == *ShootingGalleryTargetHitCondition::StaticType() || type == *CharacterDeathCondition::StaticType())
    {
        // A mission played again once done asks for what the HUD's tally counts to, not for
        // the nothing left of it.
        number = condition->GetRemainingCount();
        if (number <= 0)
            number = condition->GetTargetCount();
    }
    else
        return false;
    // Checked before anything is written: a refused condition leaves the slot untouched, and Fill
    // offers the same slot to the next one.
    KestSceneNode* iconScene = condition->GetIcon();
    if (!iconScene)
        return false;
    KestFontHandleBase::SetText(slot.count.Get(), "%d", number);
    if (KestSceneNode* copy = ReplaceWithPlayingCopy(slot.icon.Get(), iconScene))
        copy->SetScale(scale, scale);
    Show(slot.item.Get(), true);
    return true;
}

void DabbetHunterPreHuntState::Fill()
{
    cGameBase* game = GetGame();
    int next = 0;
    Level* level = game ? game->GetLevelMgr().GetCurrentLevel() : nullptr;
    // A limit of -1 stands for no limit. Otherwise the time takes the first row, 125.8 seconds
    // showing as "2:05", and the objectives start at the second.
    if (level && level->GetTimeLimit() != -1.0f)
    {
        const int seconds = int(level->GetTimeRemaining());
        KestFontHandleBase::SetText(m_Slots[0].count.Get(), "%d:%02d", seconds / 60, seconds % 60);
        Show(m_Slots[0].item.Get(), true);
        next = 1;
    }

    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    AchievementGroup* group = missions ? missions->GetCurrentGroup() : nullptr;
    Achievement* contract = group ? group->GetActiveAchievement(0) : nullptr;
    if (contract)
    {
        std::vector<KestNode*> lines;
        for (const KestStrongRef<KestSceneNode>& line : m_DescriptionLines)
            lines.push_back(line.Get());
        if (!lines.empty())
            KestFontHandleBase::FitTextToLines(kDescriptionWidth, lines, contract->GetMissionName());
    }

    KestSceneNode* grid = m_ItemGrid.Get();
    if (!grid)
        return;
    if (contract)
    {
        for (Condition* condition : GetConditionsScoreFirst(contract))
        {
            // Objectives beyond the last bound row are left out.
            if (next >= kSlotCount || !m_Slots[next].item)
                break;
            if (FillSlot(m_Slots[next], condition))
                ++next;
        }
    }
    // The grid's centre follows the rows in use.
    float x = 0.0f, y = 0.0f, z = 0.0f;
    grid->GetPosition(x, y, z);
    const float spacing = static_cast<KestGridNode*>(grid)->GetSpacing().y;
    // With 3 rows and a spacing of 40 the grid moves to y = 2 * 40 * 0.5 = 40; a single row stays
    // at 0.
    grid->SetPosition(x, float(next - 1) * spacing * 0.5f, z);
}
