// The gesture trail in the running game: its particles are the game's own, made by the
// game's particle system at the finger.

#include "KestGame/Manager/Game/HudTestGame.h"

#include "KestGame/Objects/Input/GestureHandler.h"
#include "KestGame/Systems/GameSystems.h"

#include "KestEngine/Base/IO/IOSystem.h"

namespace
{

class GestureTrailGameTest : public HudGameTest
{
protected:
    void Touch(float x, float y)
    {
        TouchRecord touch;
        touch.x = x;
        touch.y = y;
        touch.down = 1;
        m_Engine->IO().SetTouch(&touch, 0, 0);
    }
};

}  // namespace

TEST_F(GestureTrailGameTest, TheTrailsParticlesAreTheGamesOwn)
{
    Write("Particles/Gesture/Particle.xml", "<Definition><ParticleInfo/></Definition>");
    ParticleManager& particles = m_Game->GetSystems().m_ParticleManager;
    ASSERT_EQ(kControlGesture, m_Game->GetControlMethod());
    m_Game->GetCamera(0)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
    ResetGestureTrail();

    Touch(10.0f, 10.0f);
    UpdateGestureTrail(false);
    EXPECT_EQ(1u, particles.GetLiveObjects().GetCount());
    // A stroke far across the world lays more of them behind the finger.
    Touch(60.0f, 10.0f);
    UpdateGestureTrail(false);
    EXPECT_GT(particles.GetLiveObjects().GetCount(), 1u);
    particles.ClearInstances();
}
