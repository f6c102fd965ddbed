/*
 * Registers the engine's node types in one pass and defines the constants and the colour table
 * that other code reads. RegisterEngineTypes is the single entry point: a process-wide flag lets
 * it run once, Note folds each registration's result into one answer, and on the way it fills the
 * reference name list and records handle sizes. GetReferenceTileSetNames therefore has content
 * only after that pass. The colour lookups and the constants do not depend on it: they read
 * constant data held here.
 */
#include "KestEngine/Base/KestEngineRegistrations.h"

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestGraph.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Graphics/KestMesh.h"
#include "KestEngine/Base/Graphics/KestMesh2D.h"
#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Graphics/KestSkyBox.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/Graphics/KestTexture.h"
#include "KestEngine/Base/Graphics/KestTileMap.h"
#include "KestEngine/Base/KestHardwareResourceReloader.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/Base/SceneGraph/KestDragPlane.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestEngine/Base/SceneGraph/KestHashNode.h"
#include "KestEngine/Base/SceneGraph/KestParallax.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cfloat>
#include <cstring>

namespace
{
// Set at the start of the pass and never cleared, so it tells that registration was begun, not
// that every type was accepted.
bool s_bRegistered = false;

// The vector is a function-local static, so it is constructed on the first call. A caller that
// comes before registration gets a valid empty list.
std::vector<TypeName>& ReferenceNames()
{
    static std::vector<TypeName> s_Names;
    return s_Names;
}

// Fills the list in array order, so a name's index is its position in kNames: 19 entries, from 0
// to 18.
void BuildReferenceNames()
{
    // The repeated "Ref_Terrain" holds a position of its own, at indexes 0 and 14. Dropping the
    // second one would move "Ref_Sand" from 15 to 14 and shift each name after it.
    static const char* const kNames[] = {
        "Ref_Terrain",         "Ref_Terrain_Sand",    "Ref_Terrain_Ice",       "Ref_Liquid",
        "Ref_Enemies",         "Ref_Components",      "Ref_SpawnPoints",       "Ref_LevelTimers",
        "Ref_ShootingTargets", "Ref_EnvironmentEffects", "Ref_ProgressMarkers", "Ref_Collectables",
        "Ref_CameraVolumes",   "Ref_WayPoints",       "Ref_Terrain",           "Ref_Sand",
        "Ref_Buoys",           "Ref_MovingObstacles", "Ref_PolyComponents",
    };
    std::vector<TypeName>& names = ReferenceNames();
    // Without the clear, a second build would append and leave 38 names.
    names.clear();
    for (const char* name : kNames)
        names.push_back(TypeName(name));
}

/// Keeps going after a refused registration so that one clash does not hide the other types.
void Note(bool& allRegistered, bool registered)
{
    // The flag only goes from true to false, so a later success cannot cover an earlier refusal.
    // The registration itself has already run as the argument of the call; chaining the calls with
    // && would skip those after the first failure.
    if (!registered)
        allRegistered = false;
}

// Position matters: kNamedColourRed (5) and kNamedColourBlack (130) are indexes into this table,
// so an entry inserted above them means changing those constants along with kNamedColourCount. A
// count larger than the number of rows would compile but leave rows with a null name at the end,
// and FindNamedColour hands each name to strcmp. The rows are not in alphabetical order, which
// rules out a binary search. "aqua" and "cyan" are separate rows with the same bytes.
const KestNamedColour kNamedColours[kNamedColourCount] = {
    {"maroon", 128, 0, 0, 255},
    {"darkred", 139, 0, 0, 255},
    {"brown", 165, 42, 42, 255},
    {"firebrick", 178, 34, 34, 255},
    {"crimson", 220, 20, 60, 255},
    {"red", 255, 0, 0, 255},
    {"tomato", 255, 99, 71, 255},
    {"coral", 255, 127, 80, 255},
    {"indianred", 205, 92, 92, 255},
    {"lightcoral", 240, 128, 128, 255},
    {"darksalmon", 233, 150, 122, 255},
    {"salmon", 250, 128, 114, 255},
    {"lightsalmon", 255, 160, 122, 255},
    {"orangered", 255, 69, 0, 255},
    {"darkorange", 255, 140, 0, 255},
    {"orange", 255, 165, 0, 255},
    {"gold", 255, 215, 0, 255},
    {"darkgoldenrod", 184, 134, 11, 255},
    {"goldenrod", 218, 165, 32, 255},
    {"palegoldenrod", 238, 232, 170, 255},
    {"darkkhaki", 189, 183, 107, 255},
    {"khaki", 240, 230, 140, 255},
    {"olive", 128, 128, 0, 255},
    {"yellow", 255, 255, 0, 255},
    {"yellowgreen", 154, 205, 50, 255},
    {"darkolivegreen", 85, 107, 47, 255},
    {"olivedrab", 107, 142, 35, 255},
    {"lawngreen", 124, 252, 0, 255},
    {"chartreuse", 127, 255, 0, 255},
    {"greenyellow", 173, 255, 47, 255},
    {"darkgreen", 0, 100, 0, 255},
    {"green", 0, 128, 0, 255},
    {"forestgreen", 34, 139, 34, 255},
    {"lime", 0, 255, 0, 255},
    {"limegreen", 50, 205, 50, 255},
    {"lightgreen", 144, 238, 144, 255},
    {"palegreen", 152, 251, 152, 255},
    {"darkseagreen", 143, 188, 143, 255},
    {"mediumspringgreen", 0, 250, 154, 255},
    {"springgreen", 0, 255, 127, 255},
    {"seagreen", 46, 139, 87, 255},
    {"mediumaquamarine", 102, 205, 170, 255},
    {"mediumseagreen", 60, 179, 113, 255},
    {"lightseagreen", 32, 178, 170, 255},
    {"darkslategray", 47, 79, 79, 255},
    {"teal", 0, 128, 128, 255},
    {"darkcyan", 0, 139, 139, 255},
    {"aqua", 0, 255, 255, 255},
    {"cyan", 0, 255, 255, 255},
    {"lightcyan", 224, 255, 255, 255},
    {"darkturquoise", 0, 206, 209, 255},
    {"turquoise", 64, 224, 208, 255},
    {"mediumturquoise", 72, 209, 204, 255},
    {"paleturquoise", 175, 238, 238, 255},
    {"aquamarine", 127, 255, 212, 255},
    {"powderblue", 176, 224, 230, 255},
    {"cadetblue", 95, 158, 160, 255},
    {"steelblue", 70, 130, 180, 255},
    {"cornflowerblue", 100, 149, 237, 255},
    {"deepskyblue", 0, 191, 255, 255},
    {"dodgerblue", 30, 144, 255, 255},
    {"lightblue", 173, 216, 230, 255},
    {"skyblue", 135, 206, 235, 255},
    {"lightskyblue", 135, 206, 250, 255},
    {"midnightblue", 25, 25, 112, 255},
    {"navy", 0, 0, 128, 255},
    {"darkblue", 0, 0, 139, 255},
    {"mediumblue", 0, 0, 205, 255},
    {"blue", 0, 0, 255, 255},
    {"royalblue", 65, 105, 225, 255},
    {"blueviolet", 138, 43, 226, 255},
    {"indigo", 75, 0, 130, 255},
    {"darkslateblue", 72, 61, 139, 255},
    {"slateblue", 106, 90, 205, 255},
    {"mediumslateblue", 123, 104, 238, 255},
    {"mediumpurple", 147, 112, 219, 255},
    {"darkmagenta", 139, 0, 139, 255},
    {"darkviolet", 148, 0, 211, 255},
    {"darkorchid", 153, 50, 204, 255},
    {"mediumorchid", 186, 85, 211, 255},
    {"purple", 128, 0, 128, 255},
    {"thistle", 216, 191, 216, 255},
    {"plum", 221, 160, 221, 255},
    {"violet", 238, 130, 238, 255},
    {"magenta", 255, 0, 255, 255},
    {"orchid", 218, 112, 214, 255},
    {"mediumvioletred", 199, 21, 133, 255},
    {"palevioletred", 219, 112, 147, 255},
    {"deeppink", 255, 20, 147, 255},
    {"hotpink", 255, 105, 180, 255},
    {"lightpink", 255, 182, 193, 255},
    {"pink", 255, 192, 203, 255},
    {"antiquewhite", 250, 235, 215, 255},
    {"beige", 245, 245, 220, 255},
    {"bisque", 255, 228, 196, 255},
    {"blanchedalmond", 255, 235, 205, 255},
    {"wheat", 245, 222, 179, 255},
    {"cornsilk", 255, 248, 220, 255},
    {"lemonchiffon", 255, 250, 205, 255},
    {"lightgoldenrodyellow", 250, 250, 210, 255},
    {"lightyellow", 255, 255, 224, 255},
    {"saddlebrown", 139, 69, 19, 255},
    {"sienna", 160, 82, 45, 255},
    {"chocolate", 210, 105, 30, 255},
    {"peru", 205, 133, 63, 255},
    {"sandybrown", 244, 164, 96, 255},
    {"burlywood", 222, 184, 135, 255},
    {"tan", 210, 180, 140, 255},
    {"rosybrown", 188, 143, 143, 255},
    {"moccasin", 255, 228, 181, 255},
    {"navajowhite", 255, 222, 173, 255},
    {"peachpuff", 255, 218, 185, 255},
    {"mistyrose", 255, 228, 225, 255},
    {"lavenderblush", 255, 240, 245, 255},
    {"linen", 250, 240, 230, 255},
    {"oldlace", 253, 245, 230, 255},
    {"papayawhip", 255, 239, 213, 255},
    {"seashell", 255, 245, 238, 255},
    {"mintcream", 245, 255, 250, 255},
    {"slategray", 112, 128, 144, 255},
    {"lightslategray", 119, 136, 153, 255},
    {"lightsteelblue", 176, 196, 222, 255},
    {"lavender", 230, 230, 250, 255},
    {"floralwhite", 255, 250, 240, 255},
    {"aliceblue", 240, 248, 255, 255},
    {"ghostwhite", 248, 248, 255, 255},
    {"honeydew", 240, 255, 240, 255},
    {"ivory", 255, 255, 240, 255},
    {"azure", 240, 255, 255, 255},
    {"snow", 255, 250, 250, 255},
    {"black", 0, 0, 0, 255},
    {"dimgray", 105, 105, 105, 255},
    {"gray", 128, 128, 128, 255},
    {"darkgray", 169, 169, 169, 255},
    {"silver", 192, 192, 192, 255},
    {"lightgray", 211, 211, 211, 255},
    {"gainsboro", 220, 220, 220, 255},
    {"whitesmoke", 245, 245, 245, 255},
};

/// The engine's handle classes in the engine core's "Handle Sizes" report (the audio
/// handles are the shared engine's to record).
void RecordHandleSizes()
{
    // The strings are lookup keys and must match the names in the size report's table exactly. The
    // result is not checked here, so a class renamed on one side only would keep showing 0 bytes.
    KestHandleSizeNode::SetHandleClassSize("KestTextureHandle", sizeof(KestTextureHandle));
    KestHandleSizeNode::SetHandleClassSize("KestSpriteHandle", sizeof(KestSpriteHandle));
    KestHandleSizeNode::SetHandleClassSize("KestFontHandleSmall", sizeof(KestFontHandleSmall));
    KestHandleSizeNode::SetHandleClassSize("KestFontHandle", sizeof(KestFontHandle));
    KestHandleSizeNode::SetHandleClassSize("KestFontHandleLarge", sizeof(KestFontHandleLarge));
    KestHandleSizeNode::SetHandleClassSize("KestPrimitiveHandle", sizeof(KestPrimitiveHandle));
    KestHandleSizeNode::SetHandleClassSize("KestMeshHandle", sizeof(KestMeshHandle));
    KestHandleSizeNode::SetHandleClassSize("KestTileMapHandle", sizeof(KestTileMapHandle));
}
} // namespace

// ---------------------------------------------------------------------------
// RegisterEngineTypes
// ---------------------------------------------------------------------------

bool RegisterEngineTypes()
{
    // A repeat call answers true even when the first one answered false, so only the first caller
    // learns of a refusal.
    if (s_bRegistered)
        return true;
    // Raised before the work starts, so a nested call made during a registration returns at once
    // instead of starting the pass again. The flag is a plain bool without a lock: the first call
    // must not race with another one.
    s_bRegistered = true;

    bool all = true;
    Note(all, KestCamera::RegisterType());
    // Called for what it sets up; the result is dropped and has no influence on the answer.
    GetGraphicsProfileSections();
    Note(all, KestTextureHandle::RegisterType());
    Note(all, RegisterSpriteTypes());
    Note(all, KestFontHandleBase::RegisterType());
    Note(all, KestPrimitiveHandle::RegisterType());
    Note(all, KestTileMapHandle::RegisterType());
    Note(all, KestMeshHandle::RegisterType());
    Note(all, RegisterMesh2DTypes());
    // From here on GetReferenceTileSetNames returns the full list.
    BuildReferenceNames();
    Note(all, KestViewport::RegisterType());
    // This call and the next do not go through Note, so nothing that happens in them can turn the
    // answer false.
    RegisterAttributeReaderTypes();
    RegisterPhysicsTypeNames();
    Note(all, KestPhysicsFollowerNode::RegisterType());
    Note(all, KestButton::RegisterType());
    Note(all, KestDragPlane::RegisterType());
    Note(all, KestGridNode::RegisterType());
    Note(all, KestParallax::RegisterType());
    Note(all, KestParallaxLayer::RegisterType());
    Note(all, KestSceneNode::RegisterType());
    Note(all, KestHashNode::RegisterType());
    Note(all, KestSkyBoxHandle::RegisterType());
    // Asking for the node here creates it during start-up instead of at some later first use.
    GetMemoryUsage();
    RecordHandleSizes();
    return all;
}

// Already true for code that runs inside the pass, and true as well after a pass with refusals.
bool AreEngineTypesRegistered()
{
    return s_bRegistered;
}

// Hands out the list itself, not a copy. Pointers or iterators into it must not be kept across
// BuildReferenceNames, which clears and refills it.
const std::vector<TypeName>& GetReferenceTileSetNames()
{
    return ReferenceNames();
}

// ---------------------------------------------------------------------------
// Named colours
// ---------------------------------------------------------------------------

const KestNamedColour* GetNamedColour(int index)
{
    // Valid indexes are 0 to 137; -1 and 138 both give null.
    if (index < 0 || index >= kNamedColourCount)
        return nullptr;
    // Points into the constant table, so the result stays valid for the whole run and must not be
    // freed.
    return &kNamedColours[index];
}

const KestNamedColour* FindNamedColour(const char* name)
{
    // strcmp must not be given a null pointer, so a null name is answered as not found.
    if (!name)
        return nullptr;
    // Linear scan with an exact comparison: "red" is found at index 5 after six comparisons, while
    // "Red" runs through all 138 rows and gives null.
    for (const KestNamedColour& colour : kNamedColours)
        if (std::strcmp(colour.name, name) == 0)
            return &colour;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Engine constants
// ---------------------------------------------------------------------------

const TypeId kTypeIdNone;
// A const object at namespace scope is private to its source file by default in C++. The extern
// declarations in the included header are what make these definitions visible to other files, so a
// new constant needs one there too.
const int32_t kEngineNoIndex = -1;
const float kLevelTuningValues[11] = {10.0f, 9.5f, 0.14f, 0.12f, -0.05f, -0.045f, 0.002f, 0.003f, 6.5f, 6.5f, 0.0f};
const int32_t kScreenValuePairs[3][2] = {{28, 1}, {32, 1}, {36, 1}};
// The rows have length 1 and are perpendicular to each other, up to rounding: the squares of the
// first row are about 0.5, 0.1667 and 0.3333. The transpose is therefore the inverse. The
// determinant is -1, so the matrix includes a mirroring and is not a pure rotation. Changing a
// single value breaks these properties.
const float kEngineMatrix3[3][3] = {
    {0.70710677f, -0.40824829f, 0.57735026f},
    {-0.70710677f, -0.40824829f, 0.57735026f},
    {0.0f, 0.81649661f, 0.57735026f},
};
// A character's position is its 6-bit value: 'A' is 0, 'a' is 26, '0' is 52, '+' is 62 and '/' is
// 63. The padding sign '=' is not in the list. The array has 65 bytes because of the terminating
// zero.
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Takes its contents from Matrix4's default constructor, so a change to that constructor changes
// this constant too.
const Matrix4 kMatrix4Identity;
const Quaternion kQuaternionIdentity(1.0f, 0.0f, 0.0f, 0.0f);
// Unless the constructors are constexpr, these objects are filled during static initialisation.
// C++ leaves the order of that across source files open, so static initialisers elsewhere must not
// read them.
const Vector2 kVector2Zero(0.0f, 0.0f);
const Vector2 kVector2Up(0.0f, 1.0f);
const Vector2 kVector2Down(0.0f, -1.0f);
const Vector2 kVector2Left(-1.0f, 0.0f);
const Vector2 kVector2Right(1.0f, 0.0f);
const Vector3 kVector3Largest(FLT_MAX, FLT_MAX, FLT_MAX);
// Uses -FLT_MAX because FLT_MIN is the smallest positive normal float, not the most negative
// value.
const Vector3 kVector3Lowest(-FLT_MAX, -FLT_MAX, -FLT_MAX);
const Vector3 kVector3Zero(0.0f, 0.0f, 0.0f);
const Vector3 kVector3One(1.0f, 1.0f, 1.0f);
const Vector3 kVector3XAxis(1.0f, 0.0f, 0.0f);
const Vector3 kVector3YAxis(0.0f, 1.0f, 0.0f);
const Vector3 kVector3ZAxis(0.0f, 0.0f, 1.0f);
