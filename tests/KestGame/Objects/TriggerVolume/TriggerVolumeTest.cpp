// Trigger volumes: the sensor, who triggers them (the player only, on the ground when asked),
// entering (music, messages armed, the kill before "TriggerOn"), leaving ("TriggerOff" unless
// it stays triggered, the level's music back), the delayed messages to the HUD and the level
// once the fade goes out, and the check-point reset.

#include "KestGame/Objects/TriggerVolume/TriggerVolume.h"

#include "KestGame/Objects/LevelObjectTestWorld.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

namespace
{
// Object properties as ordered name and value pairs. Numbers and booleans are written as text too,
// such as "2" or "true".
typedef std::vector<std::pair<std::string, std::string>> Properties;

/// Records what the volume tells it.
class Listener : public KestNode
{
public:
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        (void)sender;
        // An id without a known name is recorded as "?", because a std::string cannot be built
        // from a null pointer.
        m_Messages.push_back(TypeName(*message).name.CStr() ? TypeName(*message).name.CStr() : "?");
        return 1;
    }
    std::vector<std::string> m_Messages;
};

/// A HUD that records its commands.
class CommandHud : public HUD
{
public:
    // Stores each command as "sender:message", so one comparison checks both halves of the pair
    // and their order.
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        const char* from = TypeName(*sender).name.CStr();
        const char* text = TypeName(*message).name.CStr();
        m_Commands.push_back(std::string(from ? from : "") + ":" + (text ? text : ""));
        return 1;
    }
    std::vector<std::string> m_Commands;
};

/// A level with a recording HUD, its music and its messages.
class MessageLevel : public Level
{
public:
    // The base class reaches the HUD through m_pHud, which here points at a plain member of this
    // object. Clearing m_bManaged marks that HUD as not owned by its references.
    MessageLevel() { m_pHud = &m_Hud; m_Hud.m_bManaged = false; }
    // m_Hud is destroyed before the Level base is, so the base's reference has to be dropped here
    // or it would outlive the HUD it points to.
    ~MessageLevel() override { m_pHud.Reset(); }
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        m_Messages.push_back(std::string(TypeName(*sender).name.CStr()) + ":" + TypeName(*message).name.CStr());
        return 1;
    }
    // Counts the requests instead of playing anything, so a test can tell exactly how often the
    // level was asked for its music.
    void PlayMusic() override { ++m_MusicPlays; }
    void MakeFade() { CreateFadeNode(); }
    CommandHud m_Hud;
    std::vector<std::string> m_Messages;
    int m_MusicPlays = 0;
};

// Gives each test one player and one enemy. Tests call the contact callbacks directly with them,
// so no bodies have to be moved into the volume.
class TriggerVolumeTest : public LevelObjectFixture
{
protected:
    void AfterSetUp() override
    {
        LevelObjectFixture::AfterSetUp();
        m_Player = MakeCharacter(true);
        // On the ground from the start, so the ground condition matters only in the test that
        // clears it.
        m_Player->SetGrounded(true);
        m_Enemy = MakeCharacter(false);
        m_Services.m_Player = m_Player;
    }
    void BeforeTearDown() override
    {
        // Some tests point this at a level local to the test body, which is already gone when
        // teardown runs. It must be cleared before the base teardown can use it.
        m_Services.m_Level = nullptr;
        LevelObjectFixture::BeforeTearDown();
    }

    // Makes a 40 by 20 volume, attaches the listener and then enters the level. Volumes made in
    // one test share m_Listener, so their messages land in the same list.
    TriggerVolume* MakeVolume(const Properties& properties)
    {
        TriggerVolume* volume = Make<TriggerVolume>(50.0f, 60.0f, 40, 20, properties);
        EXPECT_NE(volume, nullptr);
        volume->AddTriggerListener(&m_Listener);
        volume->OnLevelEnter(m_World.get(), nullptr);
        return volume;
    }

    RecordingCharacter* m_Player = nullptr;
    RecordingCharacter* m_Enemy = nullptr;
    Listener m_Listener;
};

TEST_F(TriggerVolumeTest, SensorIsTheVolumesSizeForCharactersOnly)
{
    TriggerVolume* volume = MakeVolume({});
    KestPhysicsFixture* sensor = Sensor(volume);
    ASSERT_NE(sensor, nullptr);
    ASSERT_NE(sensor->AsBoxFixture(), nullptr);
    EXPECT_EQ(sensor->AsBoxFixture()->m_Width, 40.0f);
    EXPECT_EQ(sensor->AsBoxFixture()->m_Height, 20.0f);
    EXPECT_TRUE(sensor->GetFixture()->IsSensor());
    EXPECT_EQ(sensor->GetFixture()->GetFilterData().categoryBits, 1);
    // Box2D's filter needs each fixture's mask to accept the other's category, so a mask of 32
    // alone shuts out fixtures without that bit.
    EXPECT_EQ(sensor->GetFixture()->GetFilterData().maskBits, 32);
    // These two events match OnIntersection and OnEndContact, the callbacks the other tests call
    // by hand.
    EXPECT_TRUE(sensor->HasContactEvent(kContactEventIntersection));
    EXPECT_TRUE(sensor->HasContactEvent(kContactEventEndContact));
    EXPECT_EQ(volume->CanBeTargeted(), 0);
}

TEST_F(TriggerVolumeTest, OnlyThePlayerTriggersAndOnTheGroundWhenAsked)
{
    TriggerVolume* volume = MakeVolume({{"MusicTrack", "Boss"}});
    // Neither a missing object nor a character other than the player may trigger the volume.
    volume->OnIntersection(nullptr, nullptr, nullptr, nullptr);
    volume->OnIntersection(m_Enemy, nullptr, nullptr, nullptr);
    EXPECT_FALSE(volume->IsTriggered());
    volume->OnIntersection(m_Player, nullptr, nullptr, nullptr);
    EXPECT_TRUE(volume->IsTriggered());
    EXPECT_EQ(m_Listener.m_Messages, std::vector<std::string>{"TriggerOn"});
    EXPECT_EQ(m_Services.m_Music, std::vector<std::string>{"Boss"});
    volume->OnIntersection(m_Player, nullptr, nullptr, nullptr);  // already triggered
    EXPECT_EQ(m_Listener.m_Messages.size(), 1u);

    TriggerVolume* grounded = MakeVolume({{"RequiresPlayerOnGroundToTrigger", "true"}});
    m_Player->SetGrounded(false);
    grounded->OnIntersection(m_Player, nullptr, nullptr, nullptr);
    EXPECT_FALSE(grounded->IsTriggered());
    m_Player->SetGrounded(true);
    grounded->OnIntersection(m_Player, nullptr, nullptr, nullptr);
    EXPECT_TRUE(grounded->IsTriggered());
}

TEST_F(TriggerVolumeTest, LeavingUntriggersUnlessItRemainsAndGivesTheLevelItsMusic)
{
    MessageLevel level;
    m_Services.m_Level = &level;
    for (bool remain : {false, true})
    {
        SCOPED_TRACE(remain);
        // Both rounds use the same listener and level, so the records are emptied for the checks
        // to see this round alone.
        m_Listener.m_Messages.clear();
        level.m_MusicPlays = 0;
        TriggerVolume* volume = MakeVolume({{"MusicTrack", "Cave"}, {"RemainTriggered", remain ? "true" : "false"}});
        volume->OnIntersection(m_Player, nullptr, nullptr, nullptr);
        // The enemy or a null object leaving must not end the player's stay.
        volume->OnEndContact(m_Enemy, nullptr, nullptr, nullptr);
        volume->OnEndContact(nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(volume->IsTriggered());
        volume->OnEndContact(m_Player, nullptr, nullptr, nullptr);
        EXPECT_EQ(volume->IsTriggered() != 0, remain);
        EXPECT_EQ(m_Listener.m_Messages.back(), remain ? "TriggerOn" : "TriggerOff");
        // The music comes back even when the volume remains triggered. A count of exactly 1 also
        // shows that the two ignored leaves did not ask for it.
        EXPECT_EQ(level.m_MusicPlays, 1);
    }
}

TEST_F(TriggerVolumeTest, KillHitComesBeforeTriggerOnAndOnlyOnce)
{
    struct KillListener : public KestNode
    {
        int HandleMessage(const TypeId*, const TypeId*) override
        {
            // Runs while the volume is sending its message, so it samples the player's health at
            // that moment. A value below the 5 set beforehand means the hit landed first.
            m_HealthAtTriggerOn = m_Player->GetHealth();
            return 1;
        }
        RecordingCharacter* m_Player = nullptr;
        int32_t m_HealthAtTriggerOn = -1;
    } listener;
    listener.m_Player = m_Player;
    m_Player->SetHealth(5);
    // Built without MakeVolume so that the local listener is attached before the level is entered.
    TriggerVolume* volume = Make<TriggerVolume>(0.0f, 0.0f, 10, 10, {{"KillPlayerOnContact", "true"},
                                                                      {"RemainTriggered", "true"}});
    volume->AddTriggerListener(&listener);
    volume->OnLevelEnter(m_World.get(), nullptr);
    const int32_t hitsBefore = m_Player->GetHealth();
    volume->OnIntersection(m_Player, nullptr, nullptr, nullptr);
    EXPECT_LT(listener.m_HealthAtTriggerOn, hitsBefore);
    // Health goes back to 5 so that a second hit would show. The volume is still triggered, so the
    // repeated contact must leave it at 5.
    m_Player->SetHealth(5);
    volume->OnIntersection(m_Player, nullptr, nullptr, nullptr);
    EXPECT_EQ(m_Player->GetHealth(), 5);
}

TEST_F(TriggerVolumeTest, MessagesArmOnlyWithAWholePairAndWaitForDelayLevelAndFade)
{
    // A sender without a message name is not a whole pair, so triggering arms nothing.
    TriggerVolume* half = MakeVolume({{"HUDSenderName", "Tutor"}});
    half->OnIntersection(m_Player, nullptr, nullptr, nullptr);
    EXPECT_FALSE(half->AreMessagesPending());

    TriggerVolume* volume = MakeVolume({{"HUDSenderName", "Tutor"},
                                        {"HUDMessageName", "ShowJump"},
                                        {"HUDMessageTriggerDelay", "2"},
                                        {"LevelSenderName", "Gate"},
                                        {"LevelMessageName", "Open"}});
    volume->OnIntersection(m_Player, nullptr, nullptr, nullptr);
    ASSERT_TRUE(volume->AreMessagesPending());
    // The two steps add up to 1.5 + 0.5 = 2 seconds, the whole delay.
    Step(1.5f);
    Step(0.5f);  // the delay has run, but there is no level: pending
    EXPECT_TRUE(volume->AreMessagesPending());

    MessageLevel level;
    level.MakeFade();
    m_Services.m_Level = &level;
    level.GetFadeNode()->Start(TransitionNode::kDirectionIn, 1);
    Step(0.1f);  // the fade is coming in: wait
    EXPECT_TRUE(volume->AreMessagesPending());
    // Turning the fade outward is the only change, and the next step must deliver both messages.
    level.GetFadeNode()->Start(TransitionNode::kDirectionOut, 1);
    Step(0.1f);
    EXPECT_FALSE(volume->AreMessagesPending());
    // Comparing whole lists also proves that nothing was sent early or twice during the waiting
    // steps.
    EXPECT_EQ(level.m_Hud.m_Commands, std::vector<std::string>{"Tutor:ShowJump"});
    EXPECT_EQ(level.m_Messages, std::vector<std::string>{"Gate:Open"});
}

TEST_F(TriggerVolumeTest, CheckPointSpawnResetsWithoutTriggerOff)
{
    static const TypeName checkPointSpawn("CheckPointSpawn");
    const TypeId sender('g', 'o', 's', 'y');
    TriggerVolume* volume = MakeVolume({});
    volume->OnIntersection(m_Player, nullptr, nullptr, nullptr);
    EXPECT_EQ(volume->HandleMessage(&sender, &checkPointSpawn.id), 1);
    EXPECT_FALSE(volume->IsTriggered());
    // "TriggerOn" is still the only message: the reset clears the state silently, whereas the
    // player leaving would send "TriggerOff".
    EXPECT_EQ(m_Listener.m_Messages, std::vector<std::string>{"TriggerOn"});

    // Resetting is the default, as the first volume shows without any properties; "false" keeps
    // this one triggered through the same message.
    TriggerVolume* kept = MakeVolume({{"ResetOnCheckPointSpawn", "false"}});
    kept->OnIntersection(m_Player, nullptr, nullptr, nullptr);
    kept->HandleMessage(&sender, &checkPointSpawn.id);
    EXPECT_TRUE(kept->IsTriggered());
}
}  // namespace
