/*
 * Turns a level rectangle or a polyline into static collision geometry and leaves decals where
 * fast projectiles land on it. VisitProperties fills the mesh that Refresh builds from, so a
 * changed mesh takes effect only when Refresh makes the body again. Refresh also binds the decal
 * emitters made by the constructor, but only in the platformer game. A contact passes through
 * OnPreSolve, ReactToProjectile and PlaceDecal, each narrowing the case, until PlayEmitter moves
 * and starts an emitter. A mesh also replaces the object's dimensions, and PlaceDecal measures its
 * edge distances from those dimensions.
 */
#include "KestGame/Objects/CollisionBox/CollisionBox.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"
#include "KestGame/Systems/ProjectileSystem.h"

#include <box2d/box2d.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const char kTag[] = "Code/DabbetHunter/KestGame/Objects/CollisionBox";
const int32_t kTerrainMask = 5355;
const float kBoxFriction = 0.2f;
/// Mesh points lie within this many pixels of the box: the extent of two such points still
/// fits the box's whole-pixel size.
const double kMaxMeshCoordinate = 5.0e8;
// Surface types are single bits so that a fixture can carry several: the plain rectangle gets 2 |
// 16 = 18, the top-surface rectangle 4 alone, and a mesh 2 alone.
const int32_t kTopSurfaceType = 1 << 2;
const int32_t kSolidType = 1 << 1;
const int32_t kClimbableType = 1 << 4;

// The order must match the DecalEmitter enum, because Refresh pairs path i with emitter i. A new
// enumerator without a path here would leave a null entry at the end of the table.
const char* const kDecalEmitterPaths[CollisionBox::kDecalEmitterCount] = {
    "Particles/Emitters/Explosion/Decals/JungleFloor/Bullet.xml",
    "Particles/Emitters/Explosion/Decals/JungleFloor/BulletParticles.xml",
    "Particles/Emitters/Explosion/Decals/JungleFloor/BulletPixelParticles.xml",
    "Particles/Emitters/Explosion/Decals/JungleFloor/Explosion.xml",
    "Particles/Emitters/Explosion/Decals/JungleFloor/ExplosionParticles.xml",
    "Particles/Emitters/Explosion/Decals/JungleFloor/ExplosionPixelParticles.xml",
    "Particles/Emitters/Explosion/Decals/JungleFloor/ExplosionMid.xml",
    "Particles/Emitters/Explosion/Decals/JungleFloor/ExplosionMidParticles.xml",
    "Particles/Emitters/Explosion/Decals/JungleFloor/ExplosionMidPixelParticles.xml",
    "Particles/Emitters/Explosion/Decals/JungleFloor/CraterParticles.xml",
    "Particles/Emitters/Explosion/Decals/JungleFloor/CraterPixelParticles.xml",
    "Particles/Emitters/Explosion/Decals/JungleFloor/FrontEdgeCrater1.xml",
    "Particles/Emitters/Explosion/Decals/JungleFloor/FrontEdgeCrater2.xml",
    "Particles/Emitters/Explosion/Decals/JungleFloor/LeftCornerCrater.xml",
};

// The decal names are built on first call. PlaceDecal tells the kinds apart by comparing ids with
// these, not by comparing text.
const TypeName& DecalBullet()
{
    static const TypeName s_Name("DecalBullet");
    return s_Name;
}
const TypeName& DecalExplosion()
{
    static const TypeName s_Name("DecalExplosion");
    return s_Name;
}
const TypeName& DecalExplosionMid()
{
    static const TypeName s_Name("DecalExplosionMid");
    return s_Name;
}
const TypeName& CraterMid()
{
    static const TypeName s_Name("TerrainEdgeCraterMid");
    return s_Name;
}
const TypeName& CraterLarge()
{
    static const TypeName s_Name("TerrainEdgeCraterLarge");
    return s_Name;
}
} // namespace

const TypeName& CollisionBoxInfo::GetStaticTypeName()
{
    static const TypeName s_Name("CollisionBoxInfo");
    return s_Name;
}

CollisionBox::CollisionBox() : m_bCollisionMeshClosed(true), m_bTopSurfaceCollision(false), m_Friction(100.0f)
{
    SetCategoryBits(kCategoryTerrain);
    for (int i = 0; i < kDecalEmitterCount; ++i)
    {
        // Each handle exists from construction on, so GetDecalEmitter has something to return
        // before Refresh has bound a definition to it.
        EmitterHandle* emitter = new EmitterHandle();
        emitter->m_bManaged = true;
        emitter->m_bHeapOwned = true;
        m_DecalEmitters[i].Set(emitter);
    }
}

CollisionBox::~CollisionBox()
{
    for (int i = kDecalEmitterCount - 1; i >= 0; --i)
        m_DecalEmitters[i].Reset();
}

const TypeName& CollisionBox::GetStaticTypeName()
{
    static const TypeName s_Name("CollisionBox");
    return s_Name;
}

const char* CollisionBox::GetDecalEmitterPath(int index)
{
    return index >= 0 && index < kDecalEmitterCount ? kDecalEmitterPaths[index] : nullptr;
}

EmitterHandle* CollisionBox::GetDecalEmitter(int index) const
{
    return index >= 0 && index < kDecalEmitterCount ? m_DecalEmitters[index].Get() : nullptr;
}

// ---------------------------------------------------------------------------
// Properties and mesh text
// ---------------------------------------------------------------------------

bool CollisionBox::SetMeshText(const char* text)
{
    // The old mesh goes first, so null or blank text is accepted and leaves an empty mesh, which
    // BuildBody turns into the plain rectangle.
    m_Mesh.clear();
    if (!text)
        return true;
    const char* at = text;
    while (*at)
    {
        // Only the space character separates points, and runs of spaces count as one. A point must
        // not contain a space itself: "1, 2" splits into "1," and "2", and the second token is
        // refused for lack of a comma.
        while (*at == ' ')
            ++at;
        if (!*at)
            break;
        const char* end = at;
        while (*end && *end != ' ')
            ++end;
        const std::string token(at, end);
        const size_t comma = token.find(',');
        if (comma == std::string::npos)
        {
            KestLog(3, "CollisionBox: mesh point '%s' has no comma; the mesh is ignored", token.c_str());
            m_Mesh.clear();
            return false;
        }
        // atof gives 0 for text that is not a number, so "a,5" is read as x 0 and y 5 rather than
        // refused.
        const double x = atof(token.substr(0, comma).c_str());
        const double y = atof(token.substr(comma + 1).c_str());
        // The box's size is taken in whole pixels from the mesh's extent: a point that does
        // not give a size that fits would make that size undefined.
        if (!(std::fabs(x) <= kMaxMeshCoordinate && std::fabs(y) <= kMaxMeshCoordinate))
        {
            KestLog(3, "CollisionBox: mesh point '%s' is out of range; the mesh is ignored", token.c_str());
            m_Mesh.clear();
            return false;
        }
        // The text has y pointing down while the mesh keeps it pointing up: "10,20" is stored as
        // (10, -20).
        m_Mesh.push_back(Vector2(float(x), -float(y)));
        at = end;
    }
    return true;
}

std::string CollisionBox::GetMeshText() const
{
    std::string text;
    char point[96];
    for (size_t i = 0; i < m_Mesh.size(); ++i)
    {
        // A stored zero is written as plain 0, since negating it would give -0 and print "-0.00".
        const float y = m_Mesh[i].y == 0.0f ? 0.0f : -m_Mesh[i].y;
        // Two decimals are kept, so a finer coordinate changes when it goes out as text and is
        // read again. At the mesh limit a coordinate takes 13 characters, as in "-500000000.00",
        // so a point fits the buffer easily.
        snprintf(point, sizeof(point), "%s%3.2f,%3.2f", i == 0 ? "" : " ", m_Mesh[i].x, y);
        text += point;
    }
    return text;
}

void CollisionBox::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeName kMeshId("CollisionMesh");
    static const TypeName kClosedId("CollisionMeshClosed");
    static const TypeName kFrictionId("Friction");
    static const TypeName kTopSurfaceId("TopSurfaceCollision");
    static const TypeName kCategoryId("CategoryType");
    StaticPhysicsGameObject::VisitProperties(visitor);
    const bool reading = visitor->IsReading();

    KestString mesh;
    // The visitor starts from the current mesh as text. If it leaves the string alone while
    // reading, the same points are parsed back, rounded to two decimals.
    mesh.Assign(GetMeshText().c_str());
    visitor->VisitString(&kMeshId.id, "CollisionMesh", "CollisionMesh", &mesh);
    if (reading)
        SetMeshText(mesh.CStr());
    visitor->VisitBool(&kClosedId.id, "CollisionMeshClosed", "CollisionMeshClosed", &m_bCollisionMeshClosed, false,
                       true);
    visitor->VisitFloat(&kFrictionId.id, "Friction", "Friction", &m_Friction, m_Friction, -1000.0f, 10000.0f, 10.0f);
    visitor->VisitBool(&kTopSurfaceId.id, "TopSurfaceCollision", "TopSurfaceCollision", &m_bTopSurfaceCollision,
                       m_bTopSurfaceCollision, true);
    KestString category;
    visitor->VisitString(&kCategoryId.id, "CategoryType", "CategoryType", &category);
    // An empty category keeps the bits already set, which are the terrain bits from the
    // constructor unless something has changed them.
    if (reading && category.Length() > 0)
        SetCategoryBits(GetGameObjectCategoryBit(category.CStr()));
}

// ---------------------------------------------------------------------------
// Body
// ---------------------------------------------------------------------------

int CollisionBox::Refresh(World* world, Level* level)
{
    // The base refresh runs before the box's own body is built, and its result is what the caller
    // gets, whether or not a body could be made.
    const int refreshed = StaticPhysicsGameObject::Refresh(world, level);
    GameObjectServices* services = GetGameObjectServices();
    b2World* physics = world ? services->GetPhysicsWorld(world) : nullptr;
    if (physics)
        BuildBody(physics);

    static const TypeName kPlatformerGame("PlatformerGame");
    // In other games the emitters stay without a definition.
    if (services->IsGameOfType(kPlatformerGame))
    {
        for (int i = 0; i < kDecalEmitterCount; ++i)
            services->CreateEmitter(kTag, kDecalEmitterPaths[i], m_DecalEmitters[i].Get());
    }
    return refreshed;
}

// Makes the body at the object's centre, then exactly one kind of fixture: a rectangle, a closed
// loop or an open chain. Without a body node, or when the body can't be made, it returns early and
// leaves bounds and dimensions as they were.
void CollisionBox::BuildBody(b2World* physics)
{
    if (!m_BodyNode)
        return;
    if (!m_BodyNode->CreateBody(kTag, this, physics, GetCentreX(), GetCentreY(), 0.0f))
        return;

    // A loop needs at least three points and a chain two, and Box2D asserts on fewer. A closed
    // mesh of two points is therefore logged and built as the rectangle; an empty mesh takes the
    // same path without a log, being the normal case for a plain box.
    const size_t needed = m_bCollisionMeshClosed ? 3 : 2;
    if (!m_Mesh.empty() && m_Mesh.size() < needed)
        KestLog(3, "CollisionBox: a %s mesh needs %d points, it has %d; the box keeps its rectangle",
                m_bCollisionMeshClosed ? "closed" : "open", int(needed), int(m_Mesh.size()));

    if (m_Mesh.size() < needed)
    {
        // The box fixture takes half extents, so a 100 by 40 object passes 50 and 20.
        KestWeakRef<KestPhysicsFixture> fixture = m_BodyNode->CreateBoxFixture(
            0.0f, 0.0f, float(GetDimensionsW()) * 0.5f, float(GetDimensionsH()) * 0.5f, 0.0f, false, kBoxFriction,
            0.0f, 0.0f, m_bTopSurfaceCollision ? kTopSurfaceType : (kSolidType | kClimbableType), 0);
        if (fixture)
            fixture->SetContactEvents(false, false, false, true);
    }
    else
    {
        std::vector<float> vertices;
        vertices.reserve(m_Mesh.size() * 2);
        // The extremes start inverted, so the first point replaces both. The mesh has at least two
        // points here, so neither start value survives.
        Vector2 low(FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX);
        for (const Vector2& point : m_Mesh)
        {
            vertices.push_back(point.x);
            vertices.push_back(point.y);
            low = Vector2(std::min(low.x, point.x), std::min(low.y, point.y));
            high = Vector2(std::max(high.x, point.x), std::max(high.y, point.y));
        }
        const int count = int(m_Mesh.size());
        if (m_bCollisionMeshClosed)
            m_BodyNode->CreateLoopFixture(0.0f, 0.0f, vertices.data(), count, false, kBoxFriction, 0.0f, 0.0f,
                                          kSolidType, 0);
        else
            m_BodyNode->CreateChainFixture(0.0f, 0.0f, vertices.data(), count, false, kBoxFriction, 0.0f, 0.0f,
                                           kSolidType, 0);
        SetBounds(Vector3(low.x, low.y, 0.0f), Vector3(high.x, high.y, 0.0f));
        // Adding 0.5 before the cast rounds to the nearest pixel, since the extent is never
        // negative: 100.6 becomes 101. The coordinate limit in SetMeshText keeps the extent at
        // 1.0e9 or less, which fits int32_t.
        SetDimensions(int32_t(high.x - low.x + 0.5f), int32_t(high.y - low.y + 0.5f));
    }
    // Reached for every fixture shape, so rectangle, loop and chain share one filter built from
    // the object's current category bits.
    m_BodyNode->SetCollisionFilter(uint16_t(GetCategoryBits()), uint16_t(kTerrainMask), 0);
}

int CollisionBox::Update(World* world, Level* level)
{
    (void)world;
    (void)level;
    return 1;
}

// ---------------------------------------------------------------------------
// Decals
// ---------------------------------------------------------------------------

int CollisionBox::OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                             b2Contact* contact, const b2Manifold* oldManifold)
{
    (void)otherFixture;
    (void)oldManifold;
    if (!contact || !other)
        return 1;
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    // Box2D's normal points from fixture A to fixture B: the box sees it from its own side.
    const bool boxIsA = ownFixture && ownFixture->Wraps(contact->GetFixtureA());
    // After the flip the normal points away from the box whichever side of the contact it is on,
    // so a projectile resting on top gives (0, 1).
    const Vector2 normal = boxIsA ? Vector2(manifold.normal.x, manifold.normal.y)
                                  : Vector2(-manifold.normal.x, -manifold.normal.y);
    // Box2D works in metres and the emitters in pixels. Only the first manifold point is used, so
    // a contact with two points still leaves one decal.
    const Vector2 point(manifold.points[0].x * kPhysicsPixelsPerMetre, manifold.points[0].y * kPhysicsPixelsPerMetre);
    ReactToProjectile(other, normal, point);
    return 1;
}

void CollisionBox::ReactToProjectile(GameObject* other, const Vector2& normal, const Vector2& point)
{
    // The category must be exactly the projectile bit; an object with further bits set is ignored.
    if (!other || other->GetCategoryBits() != kCategoryProjectile)
        return;
    // The exact type is checked before the static_cast below, which would be undefined on an
    // object of another class.
    if (!(*other->GetType() == *ProjectileHandle::StaticType()))
        return;
    ProjectileInfo* info = static_cast<ProjectileHandle*>(other)->GetProjectileInfo();
    if (!info)
        return;
    const Vector2 velocity = other->GetVelocity();
    // Speed must be above 300. The negated comparison also turns away a velocity that is not a
    // number.
    if (!(std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y) > 300.0f))
        return;
    // Accepts only a nearly level top: a unit normal with y of 0.99 leans about 8 degrees. A side
    // hit (1, 0) or a hit from below (0, -1) ends here.
    if (std::fabs(normal.y - 1.0f) > 0.01f)
        return;
    const std::string& name = info->m_Name;
    // Projectiles not named below leave a bullet mark. The two named for craters pick the large or
    // the mid one by the lowest random bit.
    const TypeName* kind = &DecalBullet();
    if (name == "Rocket")
        kind = &DecalExplosion();
    else if (name == "Mortar" || name == "SheepLauncherSheep")
        kind = (KestRandom::Next() & 1u) == 0 ? &CraterLarge() : &CraterMid();
    else if (name == "BouncingBomb")
        kind = &DecalExplosionMid();
    PlaceDecal(point, *kind);
}

// The index is not checked, so callers must pass a DecalEmitter value. Each kind has a single
// emitter, and a later hit moves and restarts the same one.
void CollisionBox::PlayEmitter(int index, float x, float y)
{
    EmitterHandle* emitter = m_DecalEmitters[index].Get();
    if (!emitter)
        return;
    emitter->SetPosition(x, y, 0.0f);
    emitter->Start();
}

void CollisionBox::PlaceDecal(const Vector2& point, const TypeName& kind)
{
    const float* at = GetWorldPosition();
    const float width = float(GetDimensionsW());
    const float height = float(GetDimensionsH());
    // The world position is the centre, so the edges lie half a dimension away, with y growing
    // upwards.
    const float left = at[0] - width * 0.5f;
    const float right = at[0] + width * 0.5f;
    const float top = at[1] + height * 0.5f;
    const float fromLeft = point.x - left;
    const float fromRight = right - point.x;
    GameObjectServices* services = GetGameObjectServices();
    const bool levelFlag = services->GetLevelFlag(services->GetCurrentLevel()) != 0;

    if (kind.id == DecalBullet().id)
    {
        // Marks keep clear of the side edges. Both distances must exceed 60, so a box 120 wide or
        // narrower never shows a bullet mark; the explosion kinds below need more than 180 and
        // 140.
        if (fromLeft > 60.0f && fromRight > 60.0f)
        {
            PlayEmitter(kBullet, point.x, point.y);
            PlayEmitter(kBulletParticles, point.x, point.y);
            PlayEmitter(kBulletPixelParticles, point.x, point.y);
        }
        return;
    }
    // With the level flag set, bullet marks are the only decals left.
    if (levelFlag)
        return;
    if (kind.id == DecalExplosion().id)
    {
        if (fromLeft > 90.0f && fromRight > 90.0f)
        {
            PlayEmitter(kExplosion, point.x, point.y);
            PlayEmitter(kExplosionParticles, point.x, point.y);
            PlayEmitter(kExplosionPixelParticles, point.x, point.y);
        }
        return;
    }
    if (kind.id == DecalExplosionMid().id)
    {
        if (fromLeft > 70.0f && fromRight > 70.0f)
        {
            PlayEmitter(kMidExplosion, point.x, point.y);
            PlayEmitter(kMidExplosionParticles, point.x, point.y);
            PlayEmitter(kMidExplosionPixelParticles, point.x, point.y);
        }
        return;
    }
    const bool mid = kind.id == CraterMid().id;
    if (!mid && !(kind.id == CraterLarge().id))
        return;
    const float shift = std::fmod(width, 64.0f);
    const float e = std::fmod((point.x - 96.0f) - (left + shift), 64.0f);
    float x = e > 32.0f ? point.x + (64.0f - e) : point.x - e;
    x += 2.0f;
    bool played = true;
    // An edge crater needs more than 96 pixels on both sides. In the 400 wide example, 178
    // qualifies, 50 falls to the corner crater at a fixed offset from the left edge, and 370 is
    // too near the right edge and plays nothing.
    if (x - left > 96.0f && right - x > 96.0f)
        PlayEmitter(mid ? kFrontEdgeCrater1 : kFrontEdgeCrater2, x, top - 48.0f);
    else if (x - left > 0.0f && x - left < 192.0f)
        PlayEmitter(kLeftCornerCrater, left + 50.0f, top - 48.0f);
    else
        played = false;
    if (played)
    {
        // The particles burst at the real hit point, not at the snapped crater position.
        PlayEmitter(kCraterParticles, point.x, point.y);
        PlayEmitter(kCraterPixelParticles, point.x, point.y);
    }
}
