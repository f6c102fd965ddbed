#pragma once
// The engine's start-up registrations and the process-wide constants that come with them.
//
// [SECTION] RegisterEngineTypes: every engine node type, profiling section and name
// [SECTION] Named colours: the colour table game code picks colours from
// [SECTION] Engine constants: values read by level and screen code, math constants
//
// The engine lives in a static library, whose unreferenced static initialisers the
// linker drops, so nothing here registers itself: the platform calls
// RegisterEngineTypes once before it builds the engine, and the back ends' own
// registration (RegisterSharedEngineTypes) right after it.

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Misc/KestTypeId.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] RegisterEngineTypes
// ---------------------------------------------------------------------------

/// Registers the engine's node types (scene nodes, camera, viewport, graphics handles,
/// attribute reader, physics follower, buttons, drag plane, grid, parallax, hash node),
/// the physics contact-type names, the renderer's profiling sections, the reference
/// tile-set names and the memory-usage node. Runs once; later calls do nothing and
/// answer true. Answers false when a registration was refused (logged by the registry).
bool RegisterEngineTypes();
/// True once RegisterEngineTypes has run.
bool AreEngineTypesRegistered();

/// The reference tile-set names in their order ("Ref_Terrain" ... "Ref_PolyComponents";
/// "Ref_Terrain" stands twice). Built by RegisterEngineTypes; empty before.
const std::vector<TypeName>& GetReferenceTileSetNames();

// ---------------------------------------------------------------------------
// [SECTION] Named colours
// ---------------------------------------------------------------------------

/// One colour of the table: its CSS keyword and its bytes.
struct KestNamedColour
{
    const char* name;
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};

enum
{
    kNamedColourCount = 138,
    kNamedColourRed = 5,
    kNamedColourBlack = 130,
};

/// The colour at an index of the table (maroon first, whitesmoke last), or null outside it.
const KestNamedColour* GetNamedColour(int index);
/// The colour of a keyword (exact, lower case), or null.
const KestNamedColour* FindNamedColour(const char* name);

// ---------------------------------------------------------------------------
// [SECTION] Engine constants
// ---------------------------------------------------------------------------

/// The empty id {'????', 0}.
extern const TypeId kTypeIdNone;
/// The value for "no index" read by the tile-map loader and game code.
extern const int32_t kEngineNoIndex;
/// Eleven floats read by level code.
extern const float kLevelTuningValues[11];
/// Three int32 pairs read by game screens.
extern const int32_t kScreenValuePairs[3][2];
/// The 3 x 3 matrix constant, row by row.
extern const float kEngineMatrix3[3][3];
/// The Base64 alphabet Base64Decode reads.
extern const char kBase64Alphabet[];

extern const Matrix4 kMatrix4Identity;
extern const Quaternion kQuaternionIdentity;
extern const Vector2 kVector2Zero;
extern const Vector2 kVector2Up;
extern const Vector2 kVector2Down;
extern const Vector2 kVector2Left;
extern const Vector2 kVector2Right;
extern const Vector3 kVector3Largest;
extern const Vector3 kVector3Lowest;
extern const Vector3 kVector3Zero;
extern const Vector3 kVector3One;
extern const Vector3 kVector3XAxis;
extern const Vector3 kVector3YAxis;
extern const Vector3 kVector3ZAxis;
