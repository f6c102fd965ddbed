/*
 * Adds a list of facing-direction buttons to the character test screen and holds the test creature
 * at the picked one. Bind looks up the list's nodes, BuildCharacterList empties the grid, and the
 * hooks before and after a behaviour change refill it from the creature's available directions. A
 * button release stores its direction in m_SelectedDirection, and Update turns the creature back
 * whenever it faces elsewhere. The pick outlives behaviour changes, and is replaced only when the
 * new behaviour offers directions but not that one.
 */
#include "HuntGame/GameStates/DabbetHunterCharacterTestState.h"

#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "KestEngine/Base/SceneGraph/KestDragPlane.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestGame/GameStates/ScreenSupport.h"

namespace
{
const TypeId kDirectionPlane('c', 'd', 'r', 'a');
const TypeId kDirectionGrid('g', 'r', 'i', 'd');
const TypeId kItem('i', 't', 'e', 'm');

// Indexed by the compass value, so the order must follow it: 0 is "N", 2 is "E", 7 is "NW".
const char* const kDirectionLabels[kCompassNum] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};

/// 'cd' and the direction's two digits.
TypeId DirectionButtonId(int direction)
{
    // Direction 7 gives 'cd07'. Two digits carry 0 to 99 only; HandleMessage reads the number back
    // from the same two places.
    return TypeId('c', 'd', char('0' + direction / 10), char('0' + direction % 10));
}
} // namespace

const TypeName& DabbetHunterCharacterTestState::StaticTypeName()
{
    static const TypeName s_Type("DabbetHunterCharacterTestState");
    return s_Type;
}

bool DabbetHunterCharacterTestState::RegisterType()
{
    // Each later call stands left of "&& all", so it runs even when an earlier registration
    // failed.
    bool all = RegisterNodeType<DabbetHunterCharacterTestState, CharacterTestState>(*StaticType());
    all = RegisterSceneNodeType<DabbetHunterCharacterTestState>(*StaticType()) && all;
    return RegisterNodeType<DabbetHunterCharacterTestState, GameState>(*StaticType()) && all;
}

DabbetHunterCharacterTestState::DabbetHunterCharacterTestState() : m_SelectedDirection(kCompassNorth) {}

DabbetHunterCharacterTestState::~DabbetHunterCharacterTestState()
{
    m_DirectionPlane.Reset();
    m_DirectionGrid.Reset();
    m_DirectionTemplate.Reset();
}

const char* DabbetHunterCharacterTestState::GetDirectionLabel(int direction)
{
    return IsCompassDirection(direction) ? kDirectionLabels[direction] : "";
}

DabbetBehaviourBase* DabbetHunterCharacterTestState::GetTestBehaviour() const
{
    GameCharacter* character = GetTestCharacter();
    // The type ids are compared by value and must match exactly, which is what allows the
    // static_cast below. A type derived from the hunter character would be turned away too.
    if (!character || *character->GetType() != *DabbetHunterGameCharacter::StaticType())
        return nullptr;
    return static_cast<DabbetHunterGameCharacter*>(character)->GetCreatureBehaviour();
}

void DabbetHunterCharacterTestState::Bind()
{
    CharacterTestState::Bind();
    KestSceneNode* top = m_Anchors.FindAnchor(2, 0);
    m_DirectionPlane = ScreenSupport::Child(top, kDirectionPlane, *KestDragPlane::StaticType());
    m_DirectionGrid = ScreenSupport::Child(m_DirectionPlane.Get(), kDirectionGrid, *KestGridNode::StaticType());
    // Looked up while the template still hangs in the grid. RebuildDirectionList takes it out, and
    // from then on this strong reference keeps it available for copying.
    m_DirectionTemplate = ScreenSupport::Child(m_DirectionGrid.Get(), kItem);
}

void DabbetHunterCharacterTestState::BuildCharacterList()
{
    CharacterTestState::BuildCharacterList();
    KestDragPlane::AssignCamera(m_DirectionPlane.Get(), ScreenSupport::HudCamera());
    // No creature yet: the template leaves the grid, which stays empty until the first pick.
    RebuildDirectionList();
}

void DabbetHunterCharacterTestState::BeforeBehaviourApplied()
{
    DabbetBehaviourBase* creature = GetTestBehaviour();
    const int32_t count = creature ? creature->GetAvailableDirectionCount() : 0;
    // A behaviour without any direction node has no first direction to fall back to: the
    // pick is kept for the next behaviour and the list stays empty.
    if (count > 0)
    {
        bool shown = false;
        // Stops at the first match. With South (4) picked and a behaviour offering 0, 2 and 6,
        // nothing matches and the pick becomes 0.
        for (int32_t i = 0; i < count && !shown; ++i)
            shown = creature->GetAvailableDirection(i) == m_SelectedDirection;
        if (!shown)
            m_SelectedDirection = creature->GetAvailableDirection(0);
        // The cast holds because a count above 0 means GetTestBehaviour has already checked the
        // character's exact type.
        static_cast<DabbetHunterGameCharacter*>(GetTestCharacter())->SetDirection(m_SelectedDirection);
    }
    RebuildDirectionList();
}

void DabbetHunterCharacterTestState::AfterBehaviourApplied()
{
    RebuildDirectionList();
}

void DabbetHunterCharacterTestState::RebuildDirectionList()
{
    KestSceneNode* grid = m_DirectionGrid.Get();
    if (!grid)
        return;
    KestSceneNode* entryTemplate = m_DirectionTemplate.Get();
    // On the first call this also removes the template itself, which m_DirectionTemplate keeps
    // alive. Without a template the grid is left empty.
    grid->RemoveAllChildren();
    if (!entryTemplate)
        return;
    entryTemplate->SetParent(nullptr);
    if (DabbetBehaviourBase* creature = GetTestBehaviour())
    {
        for (int32_t i = 0; i < creature->GetAvailableDirectionCount(); ++i)
        {
            const int32_t direction = creature->GetAvailableDirection(i);
            KestStrongRef<KestSceneNode> copy =
                CopyListEntry(entryTemplate, DirectionButtonId(direction), GetDirectionLabel(direction));
            if (KestSceneNode* entry = copy.Get())
                entry->SetParent(grid);
        }
    }
    entryTemplate->Pause();
    // Comes last, when the grid holds its final entries.
    FitDragPlaneToGrid(m_DirectionPlane.Get(), grid);
}

int DabbetHunterCharacterTestState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (sender && message && *message == ButtonReleaseMessageId())
    {
        const int direction = DecodeButtonIndex(*sender, 'c', 'd');
        // Only the eight compass points have buttons; any other number names none.
        if (IsCompassDirection(direction))
        {
            // Stored even when there is no creature yet; BeforeBehaviourApplied then tries the
            // pick on the next behaviour.
            m_SelectedDirection = direction;
            if (DabbetBehaviourBase* creature = GetTestBehaviour())
                creature->SetDirection(direction, true, false, true);
        }
    }
    return CharacterTestState::HandleMessage(sender, message);
}

int DabbetHunterCharacterTestState::Update()
{
    // Any result but 1 from the framework ends the update before the creature is touched.
    if (CharacterTestState::Update() != 1)
        return 0;
    GameCharacter* character = GetTestCharacter();
    // The directions are compared first, so a creature already facing the right way is not turned
    // again on each update.
    if (character && *character->GetType() == *DabbetHunterGameCharacter::StaticType() &&
        static_cast<DabbetHunterGameCharacter*>(character)->GetDirection() != m_SelectedDirection)
    {
        if (DabbetBehaviourBase* creature = GetTestBehaviour())
            creature->SetDirection(m_SelectedDirection, true, false, true);
    }
    return 1;
}
