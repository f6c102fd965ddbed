#!/usr/bin/env python3
"""Writes the sample level of the level tests into tests/KestGame/Objects/data/.

  Levels/Levels.xml                  a level catalogue naming the sample level's class
  Levels/Sample/Definition.xml       the level's definition ("LevelParams", "TileMapLevelParams")
  TileMaps/Sample/Level0.tmx         the sample map as Tiled saves it (base64 + zlib layers)
  TileMaps/Sample/Tiles.tsx          its external tile set, with tile properties
  TileMaps/Sample/tiles.png          the tile-set image (each 32 x 32 tile in a cell with a 2-pixel border)
  TileMaps/Sample/Level1.tmx         a copy of the map whose terrain layer is corrupt
  Layers/Sample/background.xml       the parallax background ('main' > 'plxb')
  Components/Common/Terrain/Definition.xml  the terrain boxes' definition
  TileMaps/Sample/Objects.tmx        a map of linked level objects (a trigger volume, a switch
                                     and a spawn point listening to both)
  Components/Test/Definition.xml     the definition those objects share

Run from the project root: /usr/bin/python3 tools/make_level_fixtures.py
"""
import base64
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "KestGame", "Objects", "data")
W, H, T = 20, 20, 32

# Local tile ids of the tile set and their properties.
TILES = [
    {},                                                                  # 0 plain solid
    {"TopSurfaceCollision": "1"},                                        # 1 top surface
    {"CollisionLeftBottom": "1", "CollisionRightBottom": "1"},           # 2 lower half solid
    {"NoCollision": "1", "TopSurfaceCollision": "1"},                    # 3 empty whatever else
    {"ClassName": "Crate", "ContinuousX": "true"},                       # 4 one object per run
    {"QuickSpawn": "1"},                                                 # 5 quick-spawn marker
    {"ClassName4CC": "tcr"},                                             # 6 a three-character FourCC
    {"ClassName4CC": "spoiExtra", "Dimensions": "64,96"},                # 7 a long FourCC, sized
]
COLOURS = [(200, 60, 60), (60, 200, 60), (60, 60, 200), (200, 200, 60),
           (200, 60, 200), (60, 200, 200), (120, 120, 120), (240, 240, 240)]


def write(name, data):
    path = os.path.join(ROOT, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode) as out:
        out.write(data)


def png(width, height, pixel):
    rows = b""
    for y in range(height):
        rows += b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def tile_png():
    cell = T + 4

    def pixel(x, y):
        cx, cy = x % cell, y % cell
        if 2 <= cx < cell - 2 and 2 <= cy < cell - 2:
            return COLOURS[x // cell] + (255,)
        return (40, 40, 40, 255)
    return png(cell * len(TILES), cell, pixel)


def layer_text(cells):
    data = b"".join(struct.pack("<I", c) for c in cells)
    return "\n   " + base64.b64encode(zlib.compress(data, 9)).decode("ascii") + "\n  "


def grid():
    return [0] * (W * H)


def put(cells, column, row, local):
    cells[row * W + column] = local + 1  # first gid 1


def tsx():
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<tileset version="1.10" tiledversion="1.10.2" name="Tiles" tilewidth="32" tileheight="32" '
           'spacing="4" margin="2" tilecount="%d" columns="%d">' % (len(TILES), len(TILES)),
           ' <image source="tiles.png" width="%d" height="36"/>' % (36 * len(TILES))]
    for local, properties in enumerate(TILES):
        if not properties:
            continue
        out.append(' <tile id="%d">' % local)
        out.append('  <properties>')
        for key, value in properties.items():
            out.append('   <property name="%s" value="%s"/>' % (key, value))
        out.append('  </properties>')
        out.append(' </tile>')
    out.append('</tileset>')
    return "\n".join(out) + "\n"


def layers():
    terrain = grid()
    for column in (1, 2, 3):          # a 3 x 2 solid block
        put(terrain, column, 2, 0)
        put(terrain, column, 3, 0)
    put(terrain, 1, 6, 0)             # a row with a top-surface tile in the middle
    put(terrain, 2, 6, 1)
    put(terrain, 3, 6, 0)
    put(terrain, 1, 9, 2)             # lower half only
    put(terrain, 5, 9, 3)             # no collision
    for column in (1, 2, 3, 4):       # unequal stacked runs
        put(terrain, column, 12, 0)
    for column in (1, 2):
        put(terrain, column, 13, 0)
    components = grid()
    for column in range(2, 7):        # five continuous tiles
        put(components, column, 16, 4)
    put(components, 1, 17, 5)
    put(components, 1, 18, 6)
    put(components, 3, 18, 7)
    baked_bg = grid()
    baked_fg = grid()
    background = grid()
    for column in range(W):
        put(baked_bg, column, 19, 0)
        put(baked_fg, column, 0, 1)
        put(background, column, 18, 0)
    return [("Baked_BG", baked_bg), ("Background", background), ("Ref_Terrain", terrain),
            ("Ref_Components", components), ("Baked_FG", baked_fg)]


OBJECTS = """ <objectgroup id="10" name="Ref_Components">
  <object id="1" name="Door" x="100" y="50" width="64" height="32">
   <properties>
    <property name="ClassName" value="Crate"/>
   </properties>
  </object>
  <object id="2" name="LowDoor" x="100" y="50" width="64" height="32">
   <properties>
    <property name="AlignTilePosition" value="BottomCentre"/>
    <property name="ClassName" value="Crate"/>
   </properties>
  </object>
  <object id="3" name="Lever" x="200" y="100" width="32" height="32">
   <properties>
    <property name="ClassName" value="Crate"/>
    <property name="ListensTo" value="Door,Nobody"/>
   </properties>
  </object>
  <object id="4" type="CameraVolume" x="0" y="0" width="320" height="320">
   <properties>
    <property name="DefaultZoom" value="0.5"/>
   </properties>
  </object>
  <object id="5" type="ComponentInfo" x="64" y="512" width="32" height="32">
   <properties>
    <property name="Colour" value="Red"/>
   </properties>
  </object>
 </objectgroup>
 <objectgroup id="11" name="Ref_Terrain">
  <object id="6" x="10" y="20">
   <polygon points="0,0 32,0 32,32"/>
  </object>
  <object id="7" x="300" y="20">
   <polyline points="0,0 16.5,8"/>
  </object>
 </objectgroup>
"""


def tmx(corrupt=False):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<map version="1.10" tiledversion="1.10.2" orientation="orthogonal" renderorder="right-down" '
           'width="%d" height="%d" tilewidth="%d" tileheight="%d" infinite="0" nextlayerid="12" '
           'nextobjectid="8">' % (W, H, T, T),
           ' <tileset firstgid="1" source="Tiles.tsx"/>']
    for index, (name, cells) in enumerate(layers()):
        out.append(' <layer id="%d" name="%s" width="%d" height="%d">' % (index + 1, name, W, H))
        text = layer_text(cells)
        if corrupt and name == "Ref_Terrain":
            text = "\n   eJz!!!not base64!!!\n  "
        out.append('  <data encoding="base64" compression="zlib">%s</data>' % text)
        out.append(' </layer>')
    out.append(OBJECTS.rstrip("\n"))
    out.append('</map>')
    return "\n".join(out) + "\n"


LEVEL_OBJECTS = """<?xml version="1.0" encoding="UTF-8"?>
<map version="1.10" tiledversion="1.10.2" orientation="orthogonal" renderorder="right-down" width="10" height="10" tilewidth="32" tileheight="32" infinite="0" nextlayerid="2" nextobjectid="4">
 <tileset firstgid="1" source="Tiles.tsx"/>
 <layer id="1" name="Ground" width="10" height="10">
  <data encoding="base64" compression="zlib">%s</data>
 </layer>
 <objectgroup id="2" name="Ref_SpawnPoints">
  <object id="1" name="Gate" x="0" y="0" width="64" height="64">
   <properties>
    <property name="ClassName4CC" value="tvol"/>
    <property name="DefinitionPath" value="Components/Test/Definition.xml"/>
   </properties>
  </object>
  <object id="2" name="Plate" x="96" y="256" width="64" height="16">
   <properties>
    <property name="ClassName" value="Switch"/>
    <property name="DefinitionPath" value="Components/Test/Definition.xml"/>
   </properties>
  </object>
  <object id="3" name="Spawner" x="160" y="160" width="32" height="64">
   <properties>
    <property name="CharacterToCreateName" value="Hunter"/>
    <property name="ClassName4CC" value="spoi"/>
    <property name="DefinitionPath" value="Components/Test/Definition.xml"/>
    <property name="ListensTo" value="Gate,Plate"/>
    <property name="SpawnBehaviourBaseType" value="Walk"/>
   </properties>
  </object>
 </objectgroup>
</map>
"""


def main():
    write("TileMaps/Sample/tiles.png", tile_png())
    write("TileMaps/Sample/Tiles.tsx", tsx())
    write("TileMaps/Sample/Level0.tmx", tmx())
    write("TileMaps/Sample/Level1.tmx", tmx(corrupt=True))
    write("Levels/Levels.xml",
          '<?xml version="1.0" ?>\n<Levels>\n'
          '  <LevelList DirectoryName="Sample" DisplayName="Sample Theme">\n    <LeaderboardInfo />\n'
          '    <LevelSet Type="Story" DisplayName="Story Mode">\n      <LeaderboardInfo />\n'
          '      <Level Type="SampleLevel" Path="Levels//Sample//" LevelName="S0" MusicTrackName="SampleMusic">'
          '<LeaderboardInfo /></Level>\n'
          '    </LevelSet>\n  </LevelList>\n</Levels>\n')
    write("Levels/Sample/Definition.xml",
          '<?xml version="1.0" ?>\n<Definition>\n  <LevelParams Mode="Tutorial" />\n'
          '  <TileMapLevelParams TileMapPathOverride="" ParallaxLayerPath="" />\n</Definition>\n')
    write("Layers/Sample/background.xml",
          '<KestXMLNodeFile Version="1"><scnn Name="main"><plxb Name="plxb"/></scnn></KestXMLNodeFile>\n')
    write("TileMaps/Sample/Objects.tmx", LEVEL_OBJECTS % layer_text([1] * 10 + [0] * 90))
    write("Components/Test/Definition.xml",
          '<?xml version="1.0" ?>\n<Definition>\n  <ComponentInfo>\n    <Params />\n  </ComponentInfo>\n</Definition>\n')
    write("Components/Common/Terrain/Definition.xml",
          '<?xml version="1.0" ?>\n<Definition>\n  <Params />\n</Definition>\n')


if __name__ == "__main__":
    main()
