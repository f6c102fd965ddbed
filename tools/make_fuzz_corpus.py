#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target in fuzz/targets/.

Seeds come from the project's own fixtures (tests/**/data, data/) and from small inputs
written here, one folder per target under --out. The build runs this into the build
folder (nothing here is committed); inputs that once crashed a target are committed
under fuzz/corpus/<target>/ instead.

    python3 tools/make_fuzz_corpus.py --out build/fuzz-seeds
"""

import argparse
import io
import re
import shutil
import struct
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TESTS = ROOT / "tests"
# Must match KEST_FUZZ_SEPARATOR in fuzz/KestFuzz.h.
SEPARATOR = b"\n--8<--\n"


def u8(v):
    return struct.pack("<B", v & 0xFF)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def f32(v):
    return struct.pack("<f", v)


def text(value, width):
    data = value.encode()
    return data + b"\0" * (width - len(data))


def fixture(path):
    return (ROOT / path).read_bytes()


class Corpus:
    def __init__(self, out):
        self.out = out

    def add(self, target, name, data):
        folder = self.out / target
        folder.mkdir(parents=True, exist_ok=True)
        (folder / name).write_bytes(data)


# ---------------------------------------------------------------------------
# Node files
# ---------------------------------------------------------------------------

SCENE_FLOATS = [
    ("sidx", 1.0), ("sidy", 0.0), ("sidz", 0.0), ("upvx", 0.0), ("upvy", 1.0), ("upvz", 0.0),
    ("dirx", 0.0), ("diry", 0.0), ("dirz", 1.0), ("posx", 10.0), ("posy", -4.5), ("posz", 0.0),
    ("offx", 0.0), ("offy", 0.0), ("offz", 0.0), ("sclx", 1.0), ("scly", 2.0), ("sclz", 1.0),
]
BOUNDS = [("minx", -1.0), ("miny", -1.0), ("minz", 0.0), ("maxx", 1.0), ("maxy", 1.0), ("maxz", 0.0)]


def node_types():
    """The four-character type codes of the engine's and the game's node classes."""
    codes = set()
    pattern = re.compile(r"KEST_DECLARE_NODE_TYPE\('(.)',\s*'(.)',\s*'(.)',\s*'(.)'\)")
    for source in sorted((ROOT / "Code").rglob("*.h")):
        for match in pattern.finditer(source.read_text(errors="replace")):
            codes.add("".join(match.groups()))
    return sorted(codes)


def binary_scene_node(type_code, name, children=(), opacity=1.0):
    body = type_code.encode() + u32(0) + name.encode() + u32(0)
    body += u32(0)  # state
    for _, value in SCENE_FLOATS:
        body += f32(value)
    body += u8(1) + f32(opacity)
    for _, value in BOUNDS:
        body += f32(value)
    body += u32(len(children))
    for child in children:
        body += child
    return body


def binary_node_file(records):
    return b"KENO" + u32(1) + b"".join(b"NODE" + record for record in records)


def xml_scene_node(type_code, name, children=(), indent="  "):
    attributes = ['Name="%s"' % name, 'stat="0"']
    attributes += ['%s="%g"' % (code, value) for code, value in SCENE_FLOATS]
    attributes += ['visi="1"', 'opac="0.5"']
    attributes += ['%s="%g"' % (code, value) for code, value in BOUNDS]
    attributes.append('numc="%d"' % len(children))
    inner = "".join(children)
    if not inner:
        return '%s<%s %s/>\n' % (indent, type_code, " ".join(attributes))
    return '%s<%s %s>\n%s%s</%s>\n' % (indent, type_code, " ".join(attributes), inner, indent, type_code)


def xml_node_file(body):
    return ('<?xml version="1.0"?>\n<KestXMLNodeFile Version="1">\n%s</KestXMLNodeFile>\n' % body).encode()


def node_files(corpus):
    leaf = binary_scene_node("scnn", "leaf")
    tree = binary_scene_node("scnn", "root", [binary_scene_node("scnn", "kid1", [leaf]), leaf])
    corpus.add("NodeFileBinary", "tree.keno", binary_node_file([tree, leaf]))
    corpus.add("NodeFileBinary", "empty.keno", binary_node_file([]))
    xml_leaf = xml_scene_node("scnn", "leaf", indent="    ")
    corpus.add("NodeFileXml", "tree.xml", xml_node_file(xml_scene_node("scnn", "root", [xml_leaf, xml_leaf])))
    corpus.add("NodeFileXml", "empty.xml", xml_node_file(""))
    # The sample game's layouts, scene graphs and other node files, as the game reads them.
    for path in sorted((ROOT / "data").rglob("*.xml")):
        content = path.read_bytes()
        if b"<KestXMLNodeFile" in content:
            name = "data_" + "_".join(path.relative_to(ROOT / "data").parts)
            corpus.add("NodeFileXml", name, content)
    # Every node type once, with the scene node's values (a type with values of its own
    # fails the read part-way, which is a path worth starting from too).
    for code in node_types():
        safe = "".join(c if c.isalnum() else "_" for c in code)
        corpus.add("NodeFileBinary", "type_%s.keno" % safe, binary_node_file([binary_scene_node(code, "node")]))
        if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]{3}", code):
            corpus.add("NodeFileXml", "type_%s.xml" % safe, xml_node_file(xml_scene_node(code, "node")))


# ---------------------------------------------------------------------------
# Descriptive XML
# ---------------------------------------------------------------------------

def descriptive(corpus):
    inventory = (
        '<KestXMLDescriptiveNodeFile Version="1">\n'
        '  <Inventory Label="bag" Owner="Dabbet" Flag="1" Small="-3" Byte="200" Coins="120" Big="4000000000"'
        ' Wide="-9000000000" Huge="18000000000000000000" Scale="2.5" Memory="1048576" Delay="1.5"'
        ' Build="b1" LoadTime="0" Usage="0">\n'
        '    <Item ItemName="Rifle" ItemCount="7">\n'
        '      <Item ItemName="Scope" ItemCount="1" />\n'
        '    </Item>\n'
        '    <Item ItemName="Net" ItemCount="2" />\n'
        '    <Item ItemName="Bait" ItemCount="999" />\n'
        '  </Inventory>\n'
        '</KestXMLDescriptiveNodeFile>\n')
    corpus.add("DescriptiveXml", "inventory.xml", inventory.encode())
    corpus.add("DescriptiveXml", "empty.xml", b'<KestXMLDescriptiveNodeFile Version="1">\n</KestXMLDescriptiveNodeFile>\n')
    for path in sorted((TESTS / "KestEngine/SharedEngine/Audio/data").glob("*.xml")):
        corpus.add("DescriptiveXml", path.name, path.read_bytes())


# ---------------------------------------------------------------------------
# Archives
# ---------------------------------------------------------------------------

def wad(entries, version=2):
    data = b""
    directory = u32(len(entries))
    offset = 12
    for name, content, time in entries:
        directory += name.encode() + b"\0" + u32(offset) + u32(len(content))
        if version >= 2:
            directory += u32(time)
        data += content
        offset += len(content)
    return b"DATx" + u32(version) + u32(12 + len(data)) + data + directory


def archives(corpus):
    entries = [
        ("Sprites\\Hero.png", fixture("tests/KestEngine/Base/Graphics/Skeleton2D/data/hero2.png"), 1234),
        ("Data\\Shop\\Shop.xml", b"<Shop/>", 5),
        ("Levels\\Jungle\\map.tmx", b"<map/>", 6),
        ("readme", b"", 0),
    ]
    corpus.add("Archive", "v2.wad", wad(entries, 2))
    corpus.add("Archive", "v1.wad", wad(entries, 1))
    corpus.add("Archive", "empty.wad", wad([], 2))


# ---------------------------------------------------------------------------
# Save store
# ---------------------------------------------------------------------------

def save_store(corpus):
    old = b'<KestXMLDescriptiveNodeFile Version="1"><Save Coins="10"/></KestXMLDescriptiveNodeFile>'
    torn = old[:30]
    cases = {
        "clean.bin": (0b0001, [old, b"", b"", b""]),
        "interrupted.bin": (0b1111, [torn, old, old, b""]),
        "disagree.bin": (0b1111, [torn, old, old + b" ", b""]),
        "lock_only.bin": (0b1000, [b"", b"", b"", b""]),
        "no_save.bin": (0b1110, [b"", old, old, b""]),
        "empty_backups.bin": (0b1111, [torn, b"", b"", b""]),
    }
    for name, (flags, parts) in cases.items():
        corpus.add("SaveStore", name, bytes([flags]) + SEPARATOR.join(parts))


# ---------------------------------------------------------------------------
# Delimited text
# ---------------------------------------------------------------------------

def delimited(corpus):
    sheet = (b'Name,Speed,Notes\r\n"Dabbet",3.5,"says ""hi"", often"\r\nFox,7,\n'
             b'"multi\nline",1,x\n,,\n')
    for kind in range(3):
        corpus.add("DelimitedText", "sheet_%d.csv" % kind, bytes([kind, ord('"'), 0, 0]) + sheet)
    corpus.add("DelimitedText", "semicolon.csv", bytes([2, ord("'"), 0b1011, 1]) + b"a;'b;c';d\\;e\n1;2;3\n")
    corpus.add("DelimitedText", "empty.csv", bytes([0, ord('"'), 0, 0]))


def live_data_sheets(corpus):
    corpus.add("LiveDataSheets", "characters.csv",
               b"\0Identifier,Name,Health,Points\r\nX,Y,120,50\r\nZ\r\n,,-5,9999999999\r\nW,\"a,b\",7\n")
    corpus.add("LiveDataSheets", "weapons.csv",
               b"\1Identifier,Name,Cost,Fire Delay,Damage,Damage Upgrade Cost,Damage Upgrade Scene Graph Path,"
               b"Blast Radius\nW,Gun,10,0.25,20,,,1.5\n,,,,,,Scenes/Only.sg,\n,,,1e99,21,100,../../x.xml,\n"
               b",,-5,,22,200,Scenes/U.sg,2\nW,,1\n")


# ---------------------------------------------------------------------------
# TMX with external tile sets
# ---------------------------------------------------------------------------

def layer_data(cells, encoding):
    if encoding == "csv":
        return '<data encoding="csv">%s</data>' % ",".join(str(c) for c in cells)
    raw = b"".join(u32(c) for c in cells)
    import base64
    if encoding == "zlib":
        return '<data encoding="base64" compression="zlib">%s</data>' % base64.b64encode(zlib.compress(raw)).decode()
    return '<data encoding="base64">%s</data>' % base64.b64encode(raw).decode()


def tile_maps(corpus):
    data = TESTS / "KestEngine/Base/Graphics/data/TileMaps"
    tmx = (data / "TiledSample.tmx").read_bytes().replace(b'source="TiledSample.tsx"', b'source="ext.tsx"')
    tsx = (data / "TiledSample.tsx").read_bytes()
    # As shipped (its image is not there: the load stops at the tile set), as a reference
    # tile set (no image needed) and drawn from the image the target writes (tiles.png,
    # 2 x 2 cells of 32-pixel tiles with 2-pixel borders).
    corpus.add("TileMap", "sample.tmx", tmx + SEPARATOR + tsx)
    corpus.add("TileMap", "sample_ref.tmx", tmx + SEPARATOR + tsx.replace(b'name="TiledSample"', b'name="Ref_Terrain"'))
    drawn = tsx.replace(b'tilewidth="16" tileheight="16" spacing="4" margin="2" tilecount="2"',
                        b'tilewidth="32" tileheight="32" tilecount="4"')
    drawn = drawn.replace(b'<image source="TiledSample.png" width="40" height="20"/>',
                          b'<image source="tiles.png" width="72" height="72"/>')
    cells = [1, 2, 3, 4, 0x80000001, 0x40000002, 0x20000003, 0, 4, 3, 2, 1]
    for encoding in ("csv", "base64", "zlib"):
        own = ('<?xml version="1.0"?>\n<map version="1.0" orientation="orthogonal" width="4" height="3" '
               'tilewidth="32" tileheight="32">\n'
               ' <properties><property name="Music" value="Jungle.ogg"/></properties>\n'
               ' <tileset firstgid="1" source="ext.tsx"/>\n'
               ' <tileset firstgid="5" name="Ref_Terrain" tilewidth="32" tileheight="32">'
               '<image source="none.png" width="72" height="72"/></tileset>\n'
               ' <layer name="Ground" width="4" height="3">%s</layer>\n'
               ' <layer name="Ref_Collision" width="4" height="3">%s</layer>\n'
               ' <objectgroup name="Objects"><object name="Start" type="spawn" x="10" y="20" width="5" height="6">'
               '<properties><property name="Facing" value="left"/></properties></object>'
               '<object x="1" y="2"><polygon points="0,0 10,0 10,10"/></object>'
               '<object x="3" y="4" gid="2"/></objectgroup>\n'
               '</map>\n') % (layer_data(cells, encoding), layer_data([5, 6, 0, 5] * 3, encoding))
        corpus.add("TileMap", "drawn_%s.tmx" % encoding, own.encode() + SEPARATOR + drawn)


# ---------------------------------------------------------------------------
# Fonts, sprite sheets, skeletons, resolution lists
# ---------------------------------------------------------------------------

def fonts(corpus):
    for path in sorted((ROOT / "data/Fonts").glob("*.fnt")) + sorted((TESTS / "KestEngine/Base/Graphics/data/Fonts").glob("*.fnt")):
        corpus.add("Font", path.name, path.read_bytes())
    corpus.add("Font", "text_form.fnt", (
        'info face="Test" size=12 bold=0 italic=0 charset="" unicode=1 stretchH=100 smooth=1 aa=1 '
        'padding=1,1,1,1 spacing=1,1 outline=0\n'
        'common lineHeight=14 base=11 scaleW=64 scaleH=64 pages=1 packed=0\n'
        'page id=0 file="Test_00.png"\n'
        'chars count=3\n'
        'char id=65 x=0 y=0 width=8 height=10 xoffset=0 yoffset=1 xadvance=9 page=0 chnl=15\n'
        'char id=86 x=8 y=0 width=8 height=10 xoffset=0 yoffset=1 xadvance=9 page=0 chnl=15\n'
        'char id=255 x=16 y=0 width=8 height=10 xoffset=0 yoffset=1 xadvance=9 page=0 chnl=15\n'
        'kernings count=1\n'
        'kerning first=65 second=86 amount=-2\n').encode())


def sprite_sheets(corpus):
    for path in sorted((TESTS / "KestEngine/Base/Graphics/data/SpriteSheets").glob("*.ini")):
        corpus.add("SpriteSheet", path.name, path.read_bytes())


def skeletons(corpus):
    data = TESTS / "KestEngine/Base/Graphics/Skeleton2D/data"
    atlas = (data / "hero.atlas").read_bytes()
    json = (data / "hero.json").read_bytes()
    corpus.add("Skeleton", "hero.bin", atlas + SEPARATOR + json)
    corpus.add("Skeleton", "hero_no_atlas.json", json)


def resolution_lists(corpus):
    corpus.add("ResolutionList", "list.txt", b"480x320\n960x640\r\n1024x768\n\n2048x1536")
    corpus.add("ResolutionList", "bad.txt", b"0x0\n-5x10\nx\n480x\n")
    corpus.add("ResolutionList", "empty.txt", b"")


# ---------------------------------------------------------------------------
# Meshes
# ---------------------------------------------------------------------------

TEXTURE_CHUNK = 0xE3B1B0B9
MATERIAL_CHUNK = 0x2B2674BD
MESH_CHUNK = 0x8F48D541
SKELETON_CHUNK = 0x33E55BDB
SKINNED_CLIP_CHUNK = 0xBABE3231
RIGID_CLIP_CHUNK = 0x29103DC4
UV_SET_NAME_CHUNK = 0xB35EEB9E


def chunk(kind, body):
    return u32(kind) + u32(len(body)) + body


def identity():
    return b"".join(f32(1.0 if i % 5 == 0 else 0.0) for i in range(16))


def meshes(corpus):
    textures = u32(1) + text("tex/a.png", 512) + u8(1) + u8(0) + b"\0\0" + f32(2.0) + f32(4.0) + u8(1) + b"\0" * 3
    textures += u32(0xFFFFFFFF) + u32(0)
    material = u32(1) + text("mat", 32) + u32(0) + u32(0xFFFFFFFF) + u32(1) + u32(2)
    material += f32(0.1) + f32(0.2) + f32(0.3) + f32(0.4)
    for _ in range(4):
        material += u32(0xFFFFFFFF) * 2 + u32(0) * 2 + f32(1) * 4
    material += f32(8.0)
    mesh = u32(1) + u32(1) + b"m" + u32(1) + u32(1) + identity()
    mesh += u32(2) + u16(0xFFFF) + u16(0)
    mesh += b"".join(f32(v) for v in (-1, -1, -1, 1, 1, 1))
    mesh += u16(0) + u16(1) + u32(0)
    mesh += u32(3) + b"".join(f32(float(i)) for i in range(12))
    mesh += u32(1) + u32(7)
    mesh += u32(3) + b"".join(f32(i * 0.5) for i in range(6))
    mesh += u32(3) + b"".join(f32(i - 4.0) for i in range(9))
    mesh += u32(1) + u32(0) + u32(0xFFFFFFFF) * 2 + f32(1.0) + f32(0.0) + f32(0.0)
    mesh += u32(3) + u16(0) + u16(1) + u16(2)
    skeleton = u32(1) + u32(1) + identity() + identity() + text("root", 32) + u16(0xFFFF) + b"\0\0"
    skinned = u32(1) + text("walk", 32) + f32(0.5) + u32(0xABCD) + u32(1) + u32(1)
    skinned += b"".join(f32(i * 0.25) for i in range(12))
    rigid = u32(1) + text("spin", 32) + f32(0.25) + u32(1) + u32(0)
    uv_names = u32(1) + u32(4) + b"map1"
    header = b"ke3d" + u32(1) + u32(12)
    whole = header + chunk(TEXTURE_CHUNK, textures) + chunk(MATERIAL_CHUNK, material) + chunk(MESH_CHUNK, mesh)
    whole += chunk(SKELETON_CHUNK, skeleton) + chunk(SKINNED_CLIP_CHUNK, skinned) + chunk(RIGID_CLIP_CHUNK, rigid)
    whole += chunk(UV_SET_NAME_CHUNK, uv_names)
    corpus.add("Mesh", "small.k3d", whole)
    corpus.add("Mesh", "header.k3d", header)
    corpus.add("Mesh", "unknown_chunk.k3d", header + chunk(0x12345678, b"skipped") + chunk(MESH_CHUNK, u32(0)))


# ---------------------------------------------------------------------------
# Sounds and images
# ---------------------------------------------------------------------------

def sounds(corpus):
    data = TESTS / "KestEngine/SharedEngine/Audio/data"
    for path in sorted(data.glob("*.ogg")):
        corpus.add("Ogg", path.name, path.read_bytes())
    corpus.add("Module", "song.mod", (data / "song.mod").read_bytes())


def png(width, height, colour_type, pixel_bytes):
    rows = b""
    for y in range(height):
        rows += b"\0" + bytes((x * 37 + y * 11 + c * 5) & 0xFF for x in range(width) for c in range(pixel_bytes))
    def block(kind, body):
        return u32be(len(body)) + kind + body + u32be(zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + block(b"IHDR", header) + block(b"IDAT", zlib.compress(rows)) + block(b"IEND", b"")


def u32be(v):
    return struct.pack(">I", v)


def images(corpus):
    corpus.add("Image", "hero.png", fixture("tests/KestEngine/Base/Graphics/Skeleton2D/data/hero.png"))
    corpus.add("Image", "hero2.png", fixture("tests/KestEngine/Base/Graphics/Skeleton2D/data/hero2.png"))
    corpus.add("Image", "grey.png", png(5, 3, 0, 1))
    corpus.add("Image", "grey_alpha.png", png(3, 2, 4, 2))
    corpus.add("Image", "rgb.png", png(6, 5, 2, 3))
    corpus.add("Image", "rgba.png", png(4, 7, 6, 4))
    # BMP, 2 x 2, 24 bits.
    pixels = b"\x00\x00\xff\xff\xff\xff\x00\x00" + b"\x00\xff\x00\x80\x80\x80\x00\x00"
    bmp = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    bmp += struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels
    corpus.add("Image", "small.bmp", bmp)
    # TGA, 2 x 2, 32 bits, uncompressed.
    corpus.add("Image", "small.tga", struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 2, 2, 32, 8) + bytes(range(16)))
    corpus.add("Image", "small.ppm", b"P6\n2 2\n255\n" + bytes(range(12)))
    corpus.add("Image", "small.pgm", b"P5\n3 1\n255\n\x00\x80\xff")
    # A GIF and a JPEG through Pillow when it is there.
    try:
        from PIL import Image
        picture = Image.new("RGB", (9, 7), (200, 40, 10))
        for name, options in (("small.gif", {"format": "GIF"}), ("small.jpg", {"format": "JPEG", "quality": 80}),
                              ("progressive.jpg", {"format": "JPEG", "progressive": True})):
            out = io.BytesIO()
            picture.save(out, **options)
            corpus.add("Image", name, out.getvalue())
        out = io.BytesIO()
        Image.new("L", (5, 5), 99).save(out, format="JPEG")
        corpus.add("Image", "grey.jpg", out.getvalue())
    except ImportError:
        pass
    # PVR (legacy 52-byte header): 4 x 4, RGBA 4444 (format 0x10), one level.
    pvr = struct.pack("<13I", 52, 4, 4, 0, 0x10 | 0x8000, 32, 16, 0xF000, 0x0F00, 0x00F0, 0x000F, 0x21525650, 1)
    corpus.add("Image", "small.pvr", pvr + bytes(32))
    # DDS: 4 x 4 DXT1 and 8 x 4 DXT5.
    def dds(width, height, flags, four_cc, bits, masks, data):
        header = b"DDS " + struct.pack("<7I", 124, 0x1007 | 0x20000, height, width, len(data), 0, 1)
        header += b"\0" * 44
        header += struct.pack("<2I", 32, flags) + four_cc + struct.pack("<5I", bits, *masks)
        header += struct.pack("<5I", 0x1000, 0, 0, 0, 0)
        return header + data
    corpus.add("Image", "dxt1.dds", dds(4, 4, 0x4, b"DXT1", 0, (0, 0, 0, 0), bytes(8)))
    corpus.add("Image", "dxt5.dds", dds(8, 4, 0x4, b"DXT5", 0, (0, 0, 0, 0), bytes(range(32))))



# ---------------------------------------------------------------------------
# The game's files
# ---------------------------------------------------------------------------

def cpp_text(path, name):
    """The text of a C++ string constant or of the raw string a function returns, from a test
    file: adjacent literals joined, escapes resolved."""
    source = (ROOT / path).read_text()
    at = source.index(name)
    raw = re.compile(r'R"\((.*?)\)"', re.S)
    end = source.index(";", at)
    match = raw.search(source, at)
    if match and match.start() < end:
        return match.group(1).encode()
    text = b""
    for literal in re.finditer(r'"((?:[^"\\]|\\.)*)"', source[at:end]):
        text += literal.group(1).encode().decode("unicode_escape").encode("latin-1")
    return text


def save_slots(corpus):
    golden = fixture("tests/KestGame/Manager/Game/data/SaveSlot0.xml")
    corpus.add("SaveSlot", "golden.xml", golden)
    corpus.add("SaveSlot", "options.xml",
               b'<?xml version="1.0" ?><SaveSlot><GameOptions><Music Volume="0.35"/>'
               b'<ControlMethod Type="Gesture"/></GameOptions></SaveSlot>')
    corpus.add("SaveSlot", "progress_only.xml",
               b'<?xml version="1.0" ?><SaveSlot><GameBase><ProgressData Offset="300"/></GameBase></SaveSlot>')
    corpus.add("SaveSlot", "play_time.xml", golden.replace(b'TotalPlayTime="42.500000"', b'TotalPlayTime="1e20"'))
    corpus.add("SaveSlot", "cut.xml", golden[:len(golden) // 2])


def inventories(corpus):
    shop = cpp_text("tests/KestGame/Manager/Shop/ShopTest.cpp", "kShopFile =")
    default = cpp_text("tests/KestGame/Manager/PlayerInventory/PlayerInventoryTest.cpp", "kDefaultFile =")
    player = default.replace(b'Version="2"', b'Version="1"').replace(b'ItemCount="100"', b'ItemCount="999"')
    corpus.add("Inventory", "shop_default.bin", shop + SEPARATOR + default)
    corpus.add("Inventory", "shop_both.bin", shop + SEPARATOR + default + SEPARATOR + player)
    corpus.add("Inventory", "unversioned.bin",
               shop + SEPARATOR + default + SEPARATOR + player.replace(b'Version="1"', b'Version="0"'))
    corpus.add("Inventory", "broken_player.bin",
               shop + SEPARATOR + default + SEPARATOR + b'<KestXMLDescriptiveNodeFile Version="1"><Inventory Version="4"')


def level_catalogues(corpus):
    catalogue = cpp_text("tests/Support/KestLevelTestSupport.h", "TestCatalogueXml()")
    flow = cpp_text("tests/KestGame/Manager/Game/GameFlowTest.cpp", "kFlowXml[] =")
    small = cpp_text("tests/KestGame/Manager/Game/SaveTestGame.h", "SaveTestCatalogueXml()")
    corpus.add("LevelCatalogue", "catalogue_flow.xml", catalogue + SEPARATOR + flow)
    corpus.add("LevelCatalogue", "catalogue.xml", catalogue)
    corpus.add("LevelCatalogue", "small_flow.xml", small + SEPARATOR + flow)
    tile_map = (b'<Levels><LevelList DirectoryName="Fuzz"><LevelSet Type="Story">'
                b'<Level Type="FuzzTileMapLevel" Path="Levels//Fuzz//" LevelName="F1" LevelDuration="60"/>'
                b'<Level Type="TestLevel" LevelName="F2"/></LevelSet></LevelList></Levels>')
    definition = (b'<Definition><LevelParams Mode="Tutorial"/><TileMapLevelParams TileMapPathOverride="Maps//F1.tmx" '
                  b'ParallaxLayerPath="Parallax//Sky.xml"/></Definition>')
    corpus.add("LevelCatalogue", "tile_map_definition.xml", tile_map + SEPARATOR + flow + SEPARATOR + definition)


def missions(corpus):
    def achievement(guid, condition, extra=""):
        return ('<Achievement Name="Achievement" Guid="%d" MissionCategory="Mission %d" MissionName="M%d">'
                '<Condition Name="%s" Guid="1" CountStored="3" Count="3"%s /></Achievement>'
                % (guid, guid, guid, condition, extra))

    def group(guid, name, children):
        return ('<AchievementGroup Name="AchievementGroup" Guid="%d" GroupName="%s">%s</AchievementGroup>'
                % (guid, name, children))

    def document(root, body):
        return ('<KestXMLDescriptiveNodeFile Version="1"><%s>%s</%s></KestXMLDescriptiveNodeFile>'
                % (root, body, root.split()[0])).encode()

    table = document('MissionManager Name="MissionManager"',
                     group(10, "Theme 0", achievement(101, "CharacterDeathCondition", ' CharacterName="Rabbit"')
                           + achievement(102, "LevelScoreCondition") + achievement(103, "LevelCompleteCondition"))
                     + group(20, "Persistent", achievement(201, "CollectablePickupCondition")
                             + achievement(202, "WeaponUpgradeCondition")))
    progress = document('AchievementGroupSaveData Name="AchievementGroupSaveData"',
                        '<AchievementSaveDataItem Name="AchievementSaveDataItem" Guid="101" />'
                        '<AchievementSaveDataItem Name="AchievementSaveDataItem" Guid="102" Complete="false">'
                        '<AchievementSaveDataCondition Name="AchievementSaveDataCondition" '
                        'ConditionName="LevelScoreCondition" Count="4294967295" /></AchievementSaveDataItem>')
    contract = ('<Achievement Name="GeneratedAchievement" Guid="301" MissionCategory="Contract" MissionName="Saved" '
                'Number="5"><Condition Name="CharacterDeathCondition" Guid="1" CountStored="2" /></Achievement>')
    active = document('MissionManager Name="ActiveMissionsIdentifier"', contract)
    corpus.add("Missions", "table.bin", table)
    corpus.add("Missions", "table_progress.bin", table + SEPARATOR + progress)
    corpus.add("Missions", "table_progress_contract.bin", table + SEPARATOR + progress + SEPARATOR + active)



def hunt_files(corpus):
    def document(root, body):
        return ('<KestXMLDescriptiveNodeFile Version="1"><%s>%s</%s></KestXMLDescriptiveNodeFile>'
                % (root, body, root.split()[0])).encode()

    mission = ('<Achievement Name="Achievement" Guid="11" MissionCategory="Hunting Series" MissionName="M1">'
               '<Condition Name="ShootingGalleryTargetHitCondition" Guid="7" CountStored="3" Count="3" '
               'DirName="Target" BullseyeRequired="true" HitsWithinTime="2" />'
               '<Condition Name="DabbetHunterLevelStartCondition" Guid="8" CountStored="1" Count="1" IsStampede="true" />'
               '<Condition Name="CharacterDeathCondition" Guid="9" CharacterName="DabbetBuck" CountStored="2" Count="2" />'
               '<AchievementActivation Name="DabbetHunterWeaponAchievementActivation" Category="Rifle" />'
               '<AchievementInformation Name="DabbetHunterLevelAchievementInformation" PlayMode="StampedeWest" '
               'LightingMode="Night" CharacterToUse="DabbetBuck" /></Achievement>')
    table = document('MissionManager Name="MissionManager"',
                     '<AchievementGroup Name="AchievementGroup" Guid="1" GroupName="Theme 0">%s</AchievementGroup>'
                     '<AchievementGroup Name="AchievementGroup" Guid="2" GroupName="Persistent">'
                     '<Achievement Name="Achievement" Guid="21" MissionName="P"><Condition '
                     'Name="ShootingGalleryTargetHitCondition" Guid="1" CountStored="1" /></Achievement>'
                     '</AchievementGroup>' % mission)
    progress = document('AchievementGroupSaveData Name="AchievementGroupSaveData"',
                        '<AchievementSaveDataItem Name="AchievementSaveDataItem" Guid="11" Complete="false" />')
    active = document('ActiveMissions Name="ActiveMissions"',
                      '<Achievement Name="DabbetHunterGeneratedAchievement" Guid="900" Number="-1" RandomSeed="42" />'
                      '<Achievement Name="DabbetHunterGeneratedAchievement" Guid="901" Number="3" RandomSeed="7">'
                      '<Condition Name="CharacterDeathCondition" Guid="1" CharacterName="Carrot" CountStored="1" />'
                      '</Achievement>')
    theme_select = (b'<SaveSlot><ThemeSelect><Theme0><LevelMarker MissionIndex="0"/><LevelMarker MissionIndex="1"/>'
                    b'<LevelMarker MissionIndex="-1"/><LevelMarker/></Theme0><Theme2><LevelMarker MissionIndex="5"/>'
                    b'<LevelMarker MissionIndex="6"/><LevelMarker MissionIndex="7"/><LevelMarker MissionIndex="8"/>'
                    b'<LevelMarker MissionIndex="9"/></Theme2><BountyBoard TutorialPlayed="1"/></ThemeSelect></SaveSlot>')
    corpus.add("HuntFiles", "missions_contracts_theme.bin",
               table + SEPARATOR + progress + SEPARATOR + active + SEPARATOR + theme_select)
    corpus.add("HuntFiles", "table_only.bin", table)
    corpus.add("HuntFiles", "theme_only.bin", SEPARATOR + SEPARATOR + SEPARATOR + theme_select)


def map_objects(corpus):
    data = TESTS / "KestGame/Objects/data/TileMaps/Sample"
    tsx = (data / "Tiles.tsx").read_bytes()
    for name in ("Level0.tmx", "Objects.tmx", "Level1.tmx"):
        tmx = (data / name).read_bytes().replace(b'source="Tiles.tsx"', b'source="ext.tsx"')
        corpus.add("MapObjects", name, tmx + SEPARATOR + tsx)


def online_files(corpus):
    def padded(text, size):
        return text.encode().ljust(size, b"\0")
    achievements = u32(3) + u32(1) + padded("board", 32) + padded("reserved", 32) + u32(500) + u32(2) + u32(7)
    achievements += u32(1) + padded("ach.first", 64) + f32(75.0) + u32(1)
    corpus.add("OnlineFiles", "achievements.bin", b"\0" + achievements)
    # A count, then each entry: name length, name, eleven words of time.
    table = u32(2)
    for name, stamp in ((b"Data/Shop.xml", (2024, 5, 1, 12, 0, 0)), (b"Sheets/Weapons.csv", (2025, 1, 2, 3, 4, 5))):
        table += u32(len(name)) + name + b"".join(u32(v) for v in stamp + (0,) * 5)
    corpus.add("OnlineFiles", "update_table.bin", b"\1" + table)
    corpus.add("OnlineFiles", "coins.bin", b"\2" + u32(1) + u32(250))
    corpus.add("OnlineFiles", "settings.txt", b"\3SystemVersion=4.1\nBundleIdentifier=com.example.game\n=\nNoValue\n")
    corpus.add("OnlineFiles", "game_center.txt", b"\4achievement ach.done 100.000000\nscore grp.Best 7\nscore x\n")
    corpus.add("OnlineFiles", "user_defaults.txt", b"\5FirstRun=1\nName=Dabbet\n\nbroken\n")



def character_definitions(corpus):
    catalogue = (b'<CharacterDefinitions>'
                 b'<Definition Name="Hero" DisplayName="The Hero" DirPath="Character/Hero/">'
                 b'<UnlockRequirement LevelSetType="Forest" MedalValue="2" CoinsRequired="10"/></Definition>'
                 b'<!-- a comment between definitions -->'
                 b'<Definition Name="Hero" DisplayName="Other" DirPath="Character/Hero/"/>'
                 b'<Definition Name="Free" DirPath="Character/Hero/"/>'
                 b'</CharacterDefinitions>')
    definition = b"<Definition><Params DefaultScore=\"1\" DefaultHealth=\"3\" RunSpeed=\"85\"/></Definition>"
    behaviours = (b"<Behaviours><BehaviourBase Name='Run' EnergyRequiredToChangeBehaviour='10' "
                  b"EnergyCostOfBehaviour='-2'><Behaviour ClassName='behaviourRunning'/>"
                  b"<Behaviour SpritePath='Other.ini'/></BehaviourBase>"
                  b"<BehaviourBase Name='Idle'><Behaviour ClassName='behaviourIdle'/></BehaviourBase></Behaviours>")
    corpus.add("CharacterDefinitions", "hero.bin", catalogue + SEPARATOR + definition + SEPARATOR + behaviours)
    bodied = (b"<Definition><Params DefaultHealth=\"3\"><Physics><Body FixedRotation='1' GravityScale='1'>"
              b"<Entity Type='Box' Name='BodyBox' Width='40' Height='60' OffsetX='1' OffsetY='2' Density='1'>"
              b"<CategoryBits><Bit Type='Character'/></CategoryBits><MaskBits><Bit Type='Terrain'/></MaskBits>"
              b"</Entity><Entity Type='Circle' Radius='12' IsSensor='1'/>"
              b"<Entity Type='Box' Name='Feet' Width='30' Height='8' OffsetY='-28' LODAmount='3' LODScaleMin='0.5'/>"
              b"</Body></Physics></Params></Definition>")
    corpus.add("CharacterDefinitions", "hero_with_body.bin", catalogue + SEPARATOR + bodied + SEPARATOR + behaviours)
    corpus.add("CharacterDefinitions", "catalogue_only.bin", catalogue)
    corpus.add("CharacterDefinitions", "broken_definition.bin",
               catalogue + SEPARATOR + b"<Definition><Params RunSpeed='1'" + SEPARATOR + b"<Other/>")


def system_lists(corpus):
    lists = [
        b'<WeaponList><WeaponDefinition Path="Defs/Def.xml"/><WeaponDefinition Path="Defs/Missing.xml"/></WeaponList>',
        b'<WeaponManagerList><WeaponManagerDefinition Path="Defs/Def.xml"/></WeaponManagerList>',
        b'<CameraShakeList><Definition Path="Defs/Def.xml"/></CameraShakeList>',
        b'<ParticleList><Definition Path="Defs/Def.xml"/></ParticleList>',
        b'<EmitterList><Definition Path="Defs/Def.xml"/></EmitterList>',
        b'<ExplosionList><Definition Path="Defs/Def.xml"/></ExplosionList>',
        b'<ProjectileList><Definition Path="Defs/Def.xml"/></ProjectileList>',
    ]
    definitions = [
        b'<Definition><WeaponInfo Identifier="bow" Cost="7"/></Definition>',
        b'<Definition/>',
        b'<Definition><CameraShakeInfo/></Definition>',
        b'<Definition><ParticleInfo/></Definition>',
        b'<Definition><EmitterInfo/></Definition>',
        b'<Definition><ExplosionInfo/></Definition>',
        b'<Definition><ProjectileInfo/></Definition>',
    ]
    for which, (listing, definition) in enumerate(zip(lists, definitions)):
        corpus.add("SystemLists", "list_%d.bin" % which, bytes([which]) + listing + SEPARATOR + definition)



def tutorials(corpus):
    def library(entries):
        return ('<KestXMLDescriptiveNodeFile Version="1"><Tutorials>%s</Tutorials></KestXMLDescriptiveNodeFile>'
                % entries).encode()
    arena = b'<KestXMLNodeFile Version="1"><butt Name="tap "/></KestXMLNodeFile>'
    corpus.add("Tutorials", "pages.bin",
               library('<Tutorial Name="A" BlockLowerLayers="yes" FilterStateName="Shop" FilterSenderName="ok" '
                       'FilterMessageName="rel"/><Tutorial Name="%s"/><Tutorial Name="Two" ClassName="NotRegistered"/>'
                       '<Tutorial ClassName="X"/><Tutorial Name="Three"/>' % ("L" * 300)) + SEPARATOR + arena)
    corpus.add("Tutorials", "one.bin", library('<Tutorial Name="A"/>') + SEPARATOR + arena)
    corpus.add("Tutorials", "wrong_root.bin",
               b'<KestXMLNodeFile Version="1"><Tutorials><Tutorial Name="Only"/></Tutorials></KestXMLNodeFile>')


# ---------------------------------------------------------------------------
# The hunt game's files
# ---------------------------------------------------------------------------

DATA = ROOT / "data"


def hunt_save(corpus):
    """The hunt game's save: "SaveSlot0.xml" (the framework's elements and "ThemeSelect"),
    "Missions.xml", "ActiveMissions.xml" and "Inventory.xml"."""
    golden = fixture("tests/KestGame/Manager/Game/data/SaveSlot0.xml")
    theme_select = (b'<ThemeSelect><Theme0><LevelMarker MissionIndex="0"/><LevelMarker MissionIndex="1"/>'
                    b'<LevelMarker MissionIndex="-1"/></Theme0><BountyBoard TutorialPlayed="1"/></ThemeSelect>')
    slot = golden.replace(b"</SaveSlot>", theme_select + b"</SaveSlot>")
    # Progress against the sample's mission table: its first mission done, its second begun.
    guids = re.findall(rb'<Achievement Name="Achievement" Guid="(\d+)"', (DATA / "Missions/Missions.xml").read_bytes())
    first, second = (guids + [b"1", b"2"])[:2]
    progress = (b'<KestXMLDescriptiveNodeFile Version="1"><AchievementGroupSaveData Name="AchievementGroupSaveData">'
                b'<AchievementSaveDataItem Name="AchievementSaveDataItem" Guid="' + first + b'" />'
                b'<AchievementSaveDataItem Name="AchievementSaveDataItem" Guid="' + second + b'" Complete="false">'
                b'<AchievementSaveDataCondition Name="AchievementSaveDataCondition" '
                b'ConditionName="CharacterDeathCondition" Count="1" /></AchievementSaveDataItem>'
                b'</AchievementGroupSaveData></KestXMLDescriptiveNodeFile>')
    active = (b'<KestXMLDescriptiveNodeFile Version="1"><ActiveMissions Name="ActiveMissions">'
              b'<Achievement Name="DabbetHunterGeneratedAchievement" Guid="900" Number="3" RandomSeed="7">'
              b'<Condition Name="CharacterDeathCondition" Guid="1" CharacterName="DabbetBuck" CountStored="1" />'
              b'</Achievement></ActiveMissions></KestXMLDescriptiveNodeFile>')
    inventory = (DATA / "Inventory/Inventory.xml").read_bytes()
    corpus.add("HuntSave", "whole.bin", SEPARATOR.join([slot, progress, active, inventory]))
    corpus.add("HuntSave", "slot_only.bin", slot)
    corpus.add("HuntSave", "framework_only.bin", SEPARATOR.join([golden, progress, b"", inventory]))


def hunt_maps(corpus):
    """A play mode, then the map, its tile set, a target generator's, a gallery target's and a
    spawn point's definitions (see fuzz/targets/HuntMap.cpp)."""
    tmx = (DATA / "TileMaps/Theme0/StoryLevel01.tmx").read_bytes().replace(b'source="Ground.tsx"', b'source="ext.tsx"')
    tmx = tmx.replace(b"Components/Common/SpawnPoint/Definition.xml", b"Components/Fuzz/SpawnPoint.xml")
    tsx = (DATA / "TileMaps/Theme0/Ground.tsx").read_bytes()
    target = (DATA / "Components/Common/Target/Target/Definition.xml").read_bytes()
    spawn = (DATA / "Components/Common/SpawnPoint/Definition.xml").read_bytes()
    generator = (b'<Definition><DabbetHunterShootingTargetGeneratorInfo><Params><TargetList>'
                 b'<Target ClassName="DabbetHunterShootingGalleryTarget" DefinitionPath="Components/Fuzz/Target.xml" '
                 b'Name="Plain" DefaultTarget="true"/>'
                 b'<Target ClassName="DabbetHunterShootingGalleryTarget" DefinitionPath="Components/Fuzz/Target.xml" '
                 b'Name="DabbetBuck" DefaultTarget="false"/>'
                 b'</TargetList></Params></DabbetHunterShootingTargetGeneratorInfo></Definition>')
    gallery = (b' <objectgroup id="9" name="Ref_Components">\n'
               b'  <object id="20" name="Generator" x="400" y="160" width="32" height="32"><properties>'
               b'<property name="ClassName" value="DabbetHunterShootingTargetGenerator"/>'
               b'<property name="DefinitionPath" value="Components/Fuzz/Generator.xml"/></properties></object>\n'
               b'  <object id="21" name="Target" x="600" y="160" width="40" height="60"><properties>'
               b'<property name="ClassName" value="DabbetHunterShootingGalleryTarget"/>'
               b'<property name="DefinitionPath" value="Components/Fuzz/Target.xml"/></properties></object>\n'
               b'  <object id="22" name="PlayerSpawn" x="960" y="192" width="32" height="64"><properties>'
               b'<property name="ClassName4CC" value="dhsp"/><property name="CharacterToCreateName" value="DabbetHunter"/>'
               b'<property name="DefinitionPath" value="Components/Fuzz/SpawnPoint.xml"/>'
               b'<property name="IsPlayer" value="true"/></properties></object>\n'
               b' </objectgroup>\n</map>')
    with_gallery = tmx.replace(b"</map>", gallery)
    for mode, name in ((0, "hunt"), (1, "gallery_default"), (2, "gallery_dabbet"), (5, "stampede_west"), (0x86, "flock_night")):
        source = with_gallery if mode in (1, 2) else tmx
        corpus.add("HuntMap", name + ".bin", bytes([mode]) + SEPARATOR.join([source, tsx, generator, target, spawn]))


def game_tables(corpus):
    """A file kind (see fuzz/targets/GameTables.cpp), the file and the file it names."""
    corpus.add("GameTables", "app_config.xml", b"\0" + (DATA / "AppConfig.xml").read_bytes())
    corpus.add("GameTables", "music.xml", b"\1" + (DATA / "audio/music/Music.xml").read_bytes())
    corpus.add("GameTables", "music_resident.xml", b"\1" + (DATA / "audio/music/Music.xml").read_bytes()
               .replace(b'Name="Hunt" File="audio//music//Hunt.ogg" Looping="1" Resident="0"',
                        b'Name="Hunt" File="audio//music//Hunt.ogg" Looping="1" Resident="1"'))
    splash = (b'<?xml version="1.0" ?><SplashScreens><SplashScreenList><Definition Dir="Splash/Fuzz/"/>'
              b'<Definition Dir="Splash/Missing/"/><Definition/></SplashScreenList></SplashScreens>')
    definition = (b'<Definition><BaseParams Sprite="Components/Common/Target/Target/Icon.png" '
                  b'Sfx="audio/effects/Missing.wav" AnimStartTime="0.5" SkipTime="1" FadeInTime="0.25" '
                  b'DisplayTime="2" FadeOutTime="0.25" SfxTriggerTime="0.1"/></Definition>')
    corpus.add("GameTables", "splash.xml", b"\2" + splash + SEPARATOR + definition)
    screens = (DATA / "UI/LoadingScreens/Screens.xml").read_bytes().replace(
        b"</LoadingScreens>", b'<Screen Name="Fuzz" File="UI//LoadingScreens//Fuzz.xml"/></LoadingScreens>')
    corpus.add("GameTables", "loading_screens.xml",
               b"\3" + screens + SEPARATOR + (DATA / "UI/LoadingScreens/LoadingScreenDefault.xml").read_bytes())
    generator = (b'<Definition><DabbetHunterShootingTargetGeneratorInfo><Params><TargetList>'
                 b'<Target ClassName="DabbetHunterShootingGalleryTarget" DefinitionPath="Components/Common/Target/Target/'
                 b'Definition.xml" Name="Plain" DefaultTarget="true"/></TargetList></Params>'
                 b'</DabbetHunterShootingTargetGeneratorInfo></Definition>')
    corpus.add("GameTables", "gallery_target.xml",
               b"\4" + (DATA / "Components/Common/Target/Target/Definition.xml").read_bytes() + SEPARATOR + generator)
    full_target = (b"<Definition><ComponentInfo><Params DefaultScore='7'/></ComponentInfo>"
                   b"<Physics><Body><Entity Type='Box' Width='40' Height='60' Density='1'/></Body></Physics>"
                   b"<LevelTimerModifierInfo><Params Time='2'/></LevelTimerModifierInfo>"
                   b"<DabbetHunterShootingGalleryTargetInfo><Params DirName='Doe' DisplayName='A doe' TargetRadius='40' "
                   b"Sector1Ratio='0.2' Sector2Ratio='0.5' Sector3Ratio='0.8' Sector1Score='100' Sector2Score='50' "
                   b"Sector3Score='25' DefaultHitScore='10'/></DabbetHunterShootingGalleryTargetInfo></Definition>")
    corpus.add("GameTables", "gallery_target_full.xml", b"\4" + full_target + SEPARATOR + generator)


# ---------------------------------------------------------------------------
# Deep nesting
# ---------------------------------------------------------------------------

def deeply_nested(levels):
    """A descriptive file whose elements open levels deep and never close: past the depth the XML
    reader takes, which must refuse it before its parser recurses."""
    return (b'<?xml version="1.0"?>\n<KestXMLDescriptiveNodeFile Version="1">' + b"<Item>" * (levels - 1))


# Targets reading XML: (name, leading byte that chooses the kind read, or b"", how many files the
# input holds). The deep text goes in every file's place, a seed each.
DEEP_TARGETS = [
    ("CharacterDefinitions", b"", 3),
    ("DescriptiveXml", b"", 1),
    ("GameTables", b"\0", 1),
    ("HuntFiles", b"", 4),
    ("HuntMap", b"\0", 5),
    ("HuntSave", b"", 4),
    ("Inventory", b"", 3),
    ("LevelCatalogue", b"", 3),
    ("MapObjects", b"", 2),
    ("Missions", b"", 3),
    ("SaveSlot", b"", 1),
    ("SystemLists", b"\0", 2),
    ("TileMap", b"", 2),
    ("Tutorials", b"", 1),
]


def deep_nesting(corpus):
    # Two thousand levels pass the limit many times over and keep the seeds small; the loader
    # targets are slow on large inputs. The two cheap targets get fifty thousand, which would
    # take TinyXML's recursion through any stack.
    deep = deeply_nested(2000)
    for target, lead, files in DEEP_TARGETS:
        for position in range(files):
            parts = [b""] * files
            parts[position] = deep
            corpus.add(target, "deep_nesting_%d.xml" % position, lead + SEPARATOR.join(parts))
    corpus.add("DescriptiveXml", "deep_nesting_50000.xml", deeply_nested(50000))
    corpus.add("XmlNesting", "deep_nesting_50000.xml", deeply_nested(50000))
    # Texts a careless count takes for deeper or shallower than TinyXML reads them.
    tricky = [
        b'<a><!-- <b><c><d> --><![CDATA[<e><f>]]><g v="<h><i>" w=\'/>\'/></a>',
        b'<?xml version="1.0"?><!DOCTYPE a><a><?pi <b>?><c/></a>',
        b'<a v="&#x"<b>x41;"><c/></a>',
        b'<?xml encoding="&#x55;TF-8"?><a>\xe0<b/></a>',
        b'\xef\xbb\xbf<a>\xe0<b>\xe0<c></a>',
        b'<a><!--\0xx<b><c/></b></a>',
        b'<a><b></a><c><d/></c>',
    ]
    for i, text in enumerate(tricky):
        corpus.add("XmlNesting", "tricky_%d.xml" % i, text)
    corpus.add("XmlNesting", "at_the_limit.xml", b"<e>" * 256 + b"</e>" * 256)
    corpus.add("XmlNesting", "past_the_limit.xml", b"<e>" * 257 + b"</e>" * 257)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True, type=Path, help="folder to (re)write, one sub-folder per target")
    args = parser.parse_args()
    if args.out.exists():
        shutil.rmtree(args.out)
    corpus = Corpus(args.out)
    node_files(corpus)
    descriptive(corpus)
    archives(corpus)
    save_store(corpus)
    delimited(corpus)
    live_data_sheets(corpus)
    tile_maps(corpus)
    fonts(corpus)
    sprite_sheets(corpus)
    skeletons(corpus)
    resolution_lists(corpus)
    meshes(corpus)
    sounds(corpus)
    images(corpus)
    save_slots(corpus)
    inventories(corpus)
    level_catalogues(corpus)
    missions(corpus)
    hunt_files(corpus)
    map_objects(corpus)
    online_files(corpus)
    character_definitions(corpus)
    system_lists(corpus)
    tutorials(corpus)
    hunt_save(corpus)
    hunt_maps(corpus)
    game_tables(corpus)
    deep_nesting(corpus)
    count = sum(1 for path in args.out.rglob("*") if path.is_file())
    print("%d seeds in %s" % (count, args.out))


if __name__ == "__main__":
    main()
