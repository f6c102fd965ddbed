// Primitives without a renderer: the shapes' transforms, the handle's list, bounds and
// dirty flag, its properties (ids, defaults, reading a count), and the primitive file.

#include "KestEngine/Base/Graphics/KestPrimitive.h"

#include "Support/KestIdMapVisitor.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Compares only the first three floats of a matrix row; the fourth is not looked at. The default
// tolerance fits values that come out almost exactly, and the line tests pass 0.01 because their
// rows carry the error of an approximate length.
void ExpectRow(const float* row, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(row[0], x, tolerance);
    EXPECT_NEAR(row[1], y, tolerance);
    EXPECT_NEAR(row[2], z, tolerance);
}

TEST(PrimitiveTest, ANewShapeIsAFilledWhiteRectangleWithAGreyEdge)
{
    Primitive p;
    EXPECT_EQ(kPrimRectangle, p.m_PrimType);
    EXPECT_TRUE(p.m_bFill);
    EXPECT_FALSE(p.m_bEdge);
    EXPECT_EQ(1.0f, p.m_FillColour.a);
    uint32_t bits;
    // The bits are compared, so even a neighbour such as 0.5 (0x3F000000) fails where a tolerance
    // could let it pass. Copying with memcpy reads them without breaking the aliasing rules, as a
    // pointer cast would.
    std::memcpy(&bits, &p.m_EdgeColour.r, sizeof(bits));
    EXPECT_EQ(0x3EFEFF00u, bits);
    ExpectRow(p.GetSide(), 1, 0, 0);
    ExpectRow(p.GetPosition(), 0, 0, 0);
}

TEST(PrimitiveTest, RectangleAndLineTransformsPlaceTheUnitShapes)
{
    Primitive rectangle;
    // Position is the centre and the rows hold half sizes: width 4 gives a side of 2 and height 2
    // an up of 1. The unit rectangle therefore reaches from -1 to 1 on both axes.
    rectangle.SetRectangle(10.0f, 20.0f, 4.0f, 2.0f);
    EXPECT_EQ(kPrimRectangle, rectangle.m_PrimType);
    ExpectRow(rectangle.GetSide(), 2, 0, 0);
    ExpectRow(rectangle.GetUp(), 0, 1, 0);
    ExpectRow(rectangle.GetDirection(), 0, 0, 1);
    ExpectRow(rectangle.GetPosition(), 10, 20, 0);

    Primitive up;
    // A line keeps its start as the position and its whole length, not half of it, in the side
    // row. Going from (0,0) to (0,5) gives side (0,5,0), and up is that row turned a quarter,
    // (-5,0,0).
    up.SetLine(0.0f, 0.0f, 0.0f, 5.0f);
    EXPECT_EQ(kPrimLine, up.m_PrimType);
    ExpectRow(up.GetSide(), 0, 5, 0, 0.01f);
    ExpectRow(up.GetUp(), -5, 0, 0, 0.01f);

    // The unit line (0,0)..(1,0) lands on the two points.
    Primitive diagonal;
    // The step from start to end is (3,4), so the length is 5. The unit point (1,0,0) picks up
    // that side row and the position, (3,4) + (1,2) = (4,6), which is the end point.
    diagonal.SetLine(1.0f, 2.0f, 4.0f, 6.0f);
    Vector4 end;
    TransformPoint(end, diagonal.m_Transform, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(4.0f, end.x, 0.01f);
    EXPECT_NEAR(6.0f, end.y, 0.01f);
    ExpectRow(diagonal.GetPosition(), 1, 2, 0);

    // A horizontal line keeps the rotation the identity.
    Primitive flat;
    flat.SetLine(0.0f, 0.0f, 3.0f, 0.0f);
    // Compared without a tolerance: the two rotation terms must be exactly zero here, not merely
    // as small as the approximate length would allow.
    EXPECT_EQ(0.0f, flat.GetSide()[1]);
    EXPECT_EQ(0.0f, flat.GetUp()[0]);
}

TEST(PrimitiveTest, FastLengthIsCloseToTheLength)
{
    // Both tolerances allow the same relative error, 0.02 percent: 0.001 on 5 and 0.02 on 100. The
    // second call also covers an x of zero.
    EXPECT_NEAR(5.0f, PrimitiveFastLength(3.0f, 4.0f), 1e-3f);
    EXPECT_NEAR(100.0f, PrimitiveFastLength(0.0f, 100.0f), 0.02f);
}

TEST(PrimitiveTest, CubeTakesItsColoursAndScale)
{
    Primitive cube;
    // Fill is off with red and edge is on with green, so a mix-up of the two flag and colour pairs
    // shows. The scale goes into the rows whole, 2 giving a side of 2, unlike the halved sizes of
    // a rectangle.
    cube.SetCube(Vector3(1, 2, 3), 0, 0, 0, 2.0f, false, KestColour(1, 0, 0, 1), true, KestColour(0, 1, 0, 1));
    EXPECT_EQ(kPrimCube, cube.m_PrimType);
    EXPECT_FALSE(cube.m_bFill);
    EXPECT_TRUE(cube.m_bEdge);
    EXPECT_EQ(1.0f, cube.m_EdgeColour.g);
    ExpectRow(cube.GetSide(), 2, 0, 0);
    ExpectRow(cube.GetDirection(), 0, 0, 2);
    ExpectRow(cube.GetPosition(), 1, 2, 3);
}

TEST(PrimitiveHandleTest, AddingGrowsTheBoundsAndMarksTheGeometryChanged)
{
    KestPrimitiveHandle handle;
    // Clearing an empty handle still succeeds and still marks the geometry changed. It leaves the
    // bounds at the box from -1 to 1, from which later shapes grow them.
    EXPECT_EQ(1, handle.ClearPrimitives());
    EXPECT_TRUE(handle.IsGeometryDirty());
    EXPECT_EQ(-1.0f, handle.GetBoundsMin()[0]);
    EXPECT_EQ(1.0f, handle.GetBoundsMax()[1]);
    handle.ClearGeometryDirty();

    Primitive p;
    // The shape covers x 8 to 12 and y -6 to -4. Joined with the starting box, the minimum becomes
    // (-1,-6) and the maximum (12,1): bounds only widen, they are not fitted to the shape alone.
    p.SetRectangle(10.0f, -5.0f, 4.0f, 2.0f);
    {
        // The editor points at the shape stored in the list, not at p. Its scope ends before the
        // checks below, so whatever its destructor does has happened by then.
        PrimitiveEditor editor = handle.AddPrimitive(p);
        EXPECT_EQ(handle.GetPrimitiveAddress(0), editor.Get());
    }
    EXPECT_EQ(1, handle.GetNumPrimitives());
    EXPECT_TRUE(handle.IsGeometryDirty());
    EXPECT_FLOAT_EQ(-1.0f, handle.GetBoundsMin()[0]);
    EXPECT_FLOAT_EQ(-6.0f, handle.GetBoundsMin()[1]);
    EXPECT_FLOAT_EQ(12.0f, handle.GetBoundsMax()[0]);
    EXPECT_FLOAT_EQ(1.0f, handle.GetBoundsMax()[1]);

    // An edit through an editor reaches the renderer when the editor goes.
    handle.ClearGeometryDirty();
    {
        PrimitiveEditor editor = handle.GetPrimitive(0);
        editor->m_FillColour = KestColour(0, 0, 1, 1);
        EXPECT_FALSE(handle.IsGeometryDirty());
    }
    EXPECT_TRUE(handle.IsGeometryDirty());
    EXPECT_EQ(1.0f, handle.GetPrimitiveAddress(0)->m_FillColour.b);

    // Clearing also takes back the growth of the bounds: the x maximum falls from 12 to 1.
    handle.ClearPrimitives();
    EXPECT_EQ(0, handle.GetNumPrimitives());
    EXPECT_EQ(1.0f, handle.GetBoundsMax()[0]);
    EXPECT_EQ(-1, handle.GetPrimitiveList().Reserved());
}

TEST(PrimitiveHandleTest, PropertiesUseTheIndexInTheFourthCharacter)
{
    KestPrimitiveHandle handle;
    // Thirteen shapes push the index past 9, where decimal digits would need a fifth character in
    // an id that has room for four.
    for (int i = 0; i < 13; ++i)
        handle.AddPrimitive(Primitive());
    KestIdMapVisitor writer;
    handle.VisitProperties(&writer);
    EXPECT_EQ("13", writer.m_Values["npri"]);
    EXPECT_EQ("0", writer.m_Values["lmod"]);
    // Primitive 12 uses '<' (48 + 12).
    ASSERT_EQ(1u, writer.m_Values.count("typ<"));
    EXPECT_EQ("2", writer.m_Values["typ<"]);

    // Primitive 0's properties in their order, after "NumPrims" and "LightingModel".
    const char* expected[] = {"npri", "lmod", "typ0", "psx0", "psy0", "psz0", "six0", "siy0", "siz0",
                              "upx0", "upy0", "upz0", "dix0", "diy0", "diz0", "fil0", "fir0", "fig0",
                              "fib0", "fia0", "ede0", "edr0", "edg0", "edb0", "smo0", "typ1"};
    // Whatever the handle writes before its primitive count is skipped, so the order check depends
    // only on the primitive properties.
    size_t start = 0;
    while (start < writer.m_Order.size() && writer.m_Order[start] != "npri")
        ++start;
    // The 26 entries are the count, the lighting model, 23 properties of shape 0 and the first one
    // of shape 1. That last one shows that shapes are written one after another, not property by
    // property.
    ASSERT_LT(start + 26, writer.m_Order.size());
    for (size_t i = 0; i < 26; ++i)
        EXPECT_EQ(expected[i], writer.m_Order[start + i]) << i;
    EXPECT_EQ("NumPrims", writer.m_Names[start]);
    EXPECT_EQ("PrimSideX", writer.m_Names[start + 6]);
    // The declared defaults are those of the property table, not of a new shape.
    EXPECT_FALSE(writer.m_BoolDefaults["fil0"]);
    // Shape 0 is a filled, opaque rectangle, yet the declared type is 0, fill is off and alpha is
    // 0, so a value and its default must not be taken from the same place.
    EXPECT_EQ(0, writer.m_IntDefaults["typ0"]);
    EXPECT_EQ(1.0f, writer.m_FloatDefaults["six0"]);
    EXPECT_EQ(0.0f, writer.m_FloatDefaults["fia0"]);
}

TEST(PrimitiveHandleTest, ReadingACountResizesWithDefaultShapesFirst)
{
    KestIdMapVisitor reader(true);
    reader.m_Values["resr"] = "Invalid";
    // The count has to be applied before the per-shape values, since shapes 1 and 2 do not exist
    // until then. Shape 0 gets no values and so shows what resizing alone produces: a filled
    // rectangle, although the declared default of fill is false.
    reader.m_Values["npri"] = "3";
    reader.m_Values["lmod"] = "1";
    reader.m_Values["typ1"] = "6";
    reader.m_Values["psx1"] = "7.5";
    reader.m_Values["ede2"] = "1";
    KestPrimitiveHandle handle;
    handle.VisitProperties(&reader);
    ASSERT_EQ(3, handle.GetNumPrimitives());
    EXPECT_EQ(1, handle.GetLightingModel());
    EXPECT_TRUE(handle.IsGeometryDirty());
    EXPECT_EQ(kPrimRectangle, handle.GetPrimitiveAddress(0)->m_PrimType);
    EXPECT_TRUE(handle.GetPrimitiveAddress(0)->m_bFill);
    EXPECT_EQ(kPrimCircle, handle.GetPrimitiveAddress(1)->m_PrimType);
    EXPECT_EQ(7.5f, handle.GetPrimitiveAddress(1)->GetPosition()[0]);
    EXPECT_TRUE(handle.GetPrimitiveAddress(2)->m_bEdge);

    // Written back and read into another handle, the shapes are the same.
    KestIdMapVisitor writer;
    handle.VisitProperties(&writer);
    KestIdMapVisitor again(true);
    // Everything written is fed back by id, so a property whose written text could not be read
    // again would show in the copy.
    again.m_Values = writer.m_Values;
    KestPrimitiveHandle copy;
    copy.VisitProperties(&again);
    ASSERT_EQ(3, copy.GetNumPrimitives());
    EXPECT_EQ(kPrimCircle, copy.GetPrimitiveAddress(1)->m_PrimType);
    EXPECT_EQ(7.5f, copy.GetPrimitiveAddress(1)->GetPosition()[0]);
}

TEST(PrimitiveHandleTest, AnAbsurdCountFromDataIsRefused)
{
    KestTestLog log;
    KestIdMapVisitor reader(true);
    // The value is larger than a signed 32-bit integer can hold (2147483647). It is refused as a
    // whole rather than cut down, leaving no shapes and a log message that names the property.
    reader.m_Values["npri"] = "4000000000";
    KestPrimitiveHandle handle;
    handle.VisitProperties(&reader);
    EXPECT_EQ(0, handle.GetNumPrimitives());
    EXPECT_TRUE(log.Contains("NumPrims"));
}

TEST(PrimitiveResourceTest, TheFileGivesModesAndVertices)
{
    struct Case
    {
        const char* xml;
        bool parses;
        int drawMode;
        int zMode;
        size_t vertices;
    };
    // An unknown mode name is not an error: parsing succeeds and the mode keeps its default. Only
    // a wrong root element or broken XML fails, and then the info still holds the defaults and no
    // vertices.
    const Case cases[] = {
        {"<KestPrimitiveResource DrawMode=\"TriangleStrip\" ZMode=\"Always\">"
         "<Vertex X=\"1\" Y=\"2\" Z=\"3\"/><Vertex X=\"4\"/></KestPrimitiveResource>",
         true, kPrimDrawTriangleStrip, kPrimZAlways, 2},
        // Names are compared exactly: a lower-case mode is no mode.
        {"<KestPrimitiveResource DrawMode=\"triangles\" ZMode=\"always\"/>", true, kPrimDrawTriangles,
         kPrimZLessEqual, 0},
        {"<KestPrimitiveResource DrawMode=\"Triangles\" ZMode=\"LessEqual\"><Vertex/></KestPrimitiveResource>", true,
         kPrimDrawTriangles, kPrimZLessEqual, 1},
        {"<Other DrawMode=\"TriangleStrip\"/>", false, kPrimDrawTriangles, kPrimZLessEqual, 0},
        {"<KestPrimitiveResource", false, kPrimDrawTriangles, kPrimZLessEqual, 0},
    };
    for (const Case& c : cases)
    {
        // Made anew for each case, so modes and vertices of an earlier file cannot pass for
        // results of this one.
        KestPrimitiveInfo info;
        EXPECT_EQ(c.parses, KestPrimitiveResource::ParsePrimitiveXml(c.xml, std::strlen(c.xml), info)) << c.xml;
        EXPECT_EQ(c.drawMode, info.DrawMode) << c.xml;
        EXPECT_EQ(c.zMode, info.ZMode) << c.xml;
        EXPECT_EQ(c.vertices, info.Vertices.size()) << c.xml;
    }
    KestPrimitiveInfo info;
    // The root names no modes and the second vertex only a Y. Both are accepted, and a missing
    // coordinate reads as zero, giving (0,5,0).
    const char* xml = "<KestPrimitiveResource><Vertex X=\"1\" Y=\"2\" Z=\"3\"/><Vertex Y=\"5\"/></KestPrimitiveResource>";
    ASSERT_TRUE(KestPrimitiveResource::ParsePrimitiveXml(xml, std::strlen(xml), info));
    EXPECT_EQ(Vector3(1, 2, 3), info.Vertices[0]);
    EXPECT_EQ(Vector3(0, 5, 0), info.Vertices[1]);
}

}  // namespace
