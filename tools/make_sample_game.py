#!/usr/bin/env python3
"""Writes the playable sample game into data/ (or the folder given with --out).

Everything is made here, reproducibly: two runs write the same bytes. The files are the
ones the program asks for by name, in the formats its readers parse:

  start-up tables   AppConfig.xml, Levels/Levels.xml, Levels/GameFlow.xml, Weapons/*.xml,
                    Shop/Shop.xml, Inventory/Inventory.xml, the empty system catalogues
                    (camera shakes, particles, emitters, explosions, projectiles),
                    Character/CharacterDefinitions.xml, Missions/Missions.xml,
                    audio/music/Music.xml, the asset groups (Resident, Frontend, Play)
  sounds            short Ogg Vorbis clips synthesised here and encoded by libsndfile
                    (Debian libsndfile1); the stream serial number is fixed afterwards
  layouts           XML node files ("KestXMLNodeFile") of the loading screens, the
                    disclaimer, the front-end pages and the hunt's screens
  art               PNG images drawn with python3-pil
  the hunt          theme 0's level: its definition, a Tiled map (base64 + zlib) with its
                    tile set, the background layer, the creatures and two weapons

The fonts in data/Fonts/ come from tools/make_fonts.py and are not touched here.

Run from anywhere: /usr/bin/python3 tools/make_sample_game.py [--out DIR]
"""
import argparse
import base64
import ctypes
import math
import os
import shutil
import struct
import sys
import tempfile
import zlib

from PIL import Image, ImageDraw, ImageFilter

# The generator's parts (sample_*.py beside it) use this module's helpers: run as a script, it is
# the one they import.
if __name__ == "__main__":
    sys.modules.setdefault("make_sample_game", sys.modules[__name__])
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sample_creatures  # noqa: E402
import sample_themes  # noqa: E402
import sample_enemies  # noqa: E402  (the hunt's enemies and their levels)
import sample_shop  # noqa: E402  (the hunts played with a bought gun)

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "data"))

# Everything this script owns below the output folder; a run clears these first, so that a
# renamed file leaves nothing stale behind.
OWNED = ["AppConfig.xml", "ResidentAssets.xml", "FrontendAssets.xml", "PlayAssets.xml", "resolution_list.txt",
         "Levels", "Weapons", "Shop", "Inventory", "CameraShakes", "Particles", "Explosions", "Projectiles",
         "Character", "Missions", "audio", "UI", "TileMaps", "Layers", "Components", "Tutorials", "CREDITS"]


class Writer:
    def __init__(self, root):
        self.root = root
        self.written = []

    def path(self, name):
        return os.path.join(self.root, name.replace("//", "/"))

    def bytes(self, name, data):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        self.written.append(name.replace("//", "/"))

    def text(self, name, text):
        self.bytes(name, text.encode("utf-8"))

    def image(self, name, image):
        # No time stamp or other varying chunk: Pillow writes IHDR, IDAT and IEND only.
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        image.save(path, format="PNG", optimize=False, compress_level=9)
        IMAGE_SIZES[name.replace("//", "/")] = image.size
        self.written.append(name.replace("//", "/"))


# ---------------------------------------------------------------------------
# XML helpers
# ---------------------------------------------------------------------------

def attrs(pairs):
    """Attributes in the given order (node files are read in their properties' order)."""
    out = ""
    for key, value in pairs:
        if isinstance(value, float):
            value = ("%.3f" % value).rstrip("0").rstrip(".")
        text = str(value).replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")
        out += ' %s="%s"' % (key, text)
    return out


def element(tag, pairs=(), children=""):
    if children:
        return "<%s%s>%s</%s>" % (tag, attrs(pairs), children, tag)
    return "<%s%s/>" % (tag, attrs(pairs))


def xml_document(body):
    return '<?xml version="1.0" ?>\n' + body + "\n"


def descriptive(body):
    return '<?xml version="1.0" ?>\n<KestXMLDescriptiveNodeFile Version="1">' + body + "</KestXMLDescriptiveNodeFile>\n"


def node_file(body):
    return '<?xml version="1.0" ?>\n<KestXMLNodeFile Version="1">' + body + "</KestXMLNodeFile>\n"


# ---------------------------------------------------------------------------
# Scene nodes of the layouts
# ---------------------------------------------------------------------------

def node(kind, name, children=(), **props):
    """A scene node element: kind and name are FourCCs; props in the reader's order."""
    pairs = [("Name", name)]
    children = list(children)
    # A button's own come first (its hit area from its children or from its own bounds), a scene
    # node's own properties end with its child count; a render node's and a
    # parallax layer's come after that.
    order = ["cbnd", "resr", "stat", "posx", "posy", "posz", "sclx", "scly", "visi", "opac",
             "minx", "miny", "maxx", "maxy", "numc", "tntr", "tntg", "tntb", "tnta", "layr", "sort",
             "fram", "pmod", "ansp", "anst", "pivx", "pivy", "onet", "aani", "abnd", "apiv",
             "ntxt", "txt1", "psx1", "psy1", "clr1", "clg1", "clb1", "cla1", "ali1", "alv1",
             "gap ", "dist", "lopx"]
    # A slide panel's own properties follow a scene node's.
    order += ["slde", "sldo", "sldd", "sldp", "sdir", "sldm", "sldi"]
    # A pulse's follow a scene node's too.
    order += ["fudu", "hudu", "fddu", "hddu", "sout"]
    if children:
        props["numc"] = len(children)
    for key in order:
        if key in props:
            pairs.append((key, props.pop(key)))
    if props:
        raise ValueError("unordered properties %s" % sorted(props))
    return element(kind, pairs, "".join(children))


# Sizes of the pictures written so far, for the sprites' pivots.
IMAGE_SIZES = {}


def sprite(name, image, x=0.0, y=0.0, layer=1, **props):
    """A sprite centred on its position."""
    width, height = IMAGE_SIZES[image.replace("//", "/")]
    props.setdefault("posx", float(x))
    props.setdefault("posy", float(y))
    return node("spri", name, resr=image, layr=layer, pivx=width / 2.0, pivy=height / 2.0, **props)


def label(name, text, x=0.0, y=0.0, layer=1, font="Fonts//AgentOrange.fnt", colour=(1.0, 1.0, 1.0), scale=0.6,
          **props):
    return node("font", name, resr=font, posx=float(x), posy=float(y), sclx=scale, scly=scale, layr=layer, ntxt=1,
                txt1=text,
                clr1=colour[0], clg1=colour[1], clb1=colour[2], cla1=1.0, ali1=1, alv1=1, **props)


def button(name, text, x, y, image="UI//Buttons//Button.png", layer=1):
    """A button: its picture in its idle and down states, the idle picture again while it shows
    its release, and its text."""
    return node("butt", name, [sprite("idle", image, layer=layer), sprite("down", image.replace(".png", "Down.png"),
                                                                         layer=layer),
                               sprite("rel ", image, layer=layer),
                               label("text", text, layer=layer)], posx=float(x), posy=float(y))


# The hunt HUD's buttons and boxes draw over the dark hunts' covers (the aids, order 0), which
# enter their draw list only as a hunt starts, after the HUD (the sights and the tallies take
# their order from their depth, far above).
HUD_ORDER = 100
HUD_TOP_ORDER = HUD_ORDER + 1   # the texts on the HUD's boxes and buttons
HUD_BUTTON_SIZE = 0.75          # Fire, Load and Gun: 48 px round buttons (the pause button 64)
# Pictures sorted by their depth draw at 100000 less their depth: the sights, the tallies and the
# icons a screen copies in (the briefing's objectives). The tallies stand a little deeper than
# the rest, so that the hunt's briefing, drawn between them and its icons, covers the tallies
# and still shows its icons.
DEPTH_SORT_ORDER = 100000
TALLY_DEPTH = 100
BRIEFING_ORDER = DEPTH_SORT_ORDER - TALLY_DEPTH // 2

# Pop-ups over the hunt or the front end draw above every screen below them (whose own
# pictures go up to order 200001): their cover first, then their panel, then what lies on it.
POP_UP_ORDER = 300000


def top_sprite(name, image, x=0.0, y=0.0, depth=1, **props):
    """A pop-up's picture, drawn that many steps above the pop-up's cover."""
    return sprite(name, image, x, y, sort=POP_UP_ORDER + depth, **props)


def top_label(name, text, x=0.0, y=0.0, scale=0.6, depth=3):
    """A pop-up's text, drawn over its panel and its buttons."""
    return node("font", name, resr="Fonts//AgentOrange.fnt", posx=float(x), posy=float(y), sclx=scale, scly=scale,
                layr=1, sort=POP_UP_ORDER + depth, ntxt=1, txt1=text, clr1=1.0, clg1=1.0, clb1=1.0, cla1=1.0, ali1=1,
                alv1=1)


def top_button(name, text, x, y, scale=1.0):
    """A pop-up's button: its faces over the panel, its text over its faces."""
    image = "UI//Buttons//Button.png"
    return node("butt", name, [top_sprite("idle", image, depth=2), top_sprite("down", "UI//Buttons//ButtonDown.png", depth=2),
                               top_sprite("rel ", image, depth=2), top_label("text", text)],
                posx=float(x), posy=float(y), sclx=scale, scly=scale)


def anchor(children):
    """The content of one screen anchor: its nodes, laid out around the anchor's point."""
    return "".join(children)


# ---------------------------------------------------------------------------
# Sounds
# ---------------------------------------------------------------------------

SF_FORMAT_OGG = 0x200000
SF_FORMAT_VORBIS = 0x0060
SFM_WRITE = 0x20
RATE = 22050


class SfInfo(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


def _crc_table():
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else (r << 1)
        table.append(r & 0xFFFFFFFF)
    return table


CRC_TABLE = _crc_table()


def ogg_crc(data):
    c = 0
    for b in data:
        c = ((c << 8) ^ CRC_TABLE[((c >> 24) ^ b) & 0xFF]) & 0xFFFFFFFF
    return c


def fix_ogg_serial(data, serial=0x4B455354):
    """libsndfile picks a random stream serial number; a fixed one (and the pages' CRCs
    again) makes the file the same on every run."""
    out = bytearray(data)
    at = 0
    while at < len(out):
        if out[at:at + 4] != b"OggS":
            sys.exit("not an Ogg page at byte %d" % at)
        segments = out[at + 26]
        size = 27 + segments + sum(out[at + 27:at + 27 + segments])
        out[at + 14:at + 18] = struct.pack("<I", serial)
        out[at + 22:at + 26] = b"\0\0\0\0"
        out[at + 22:at + 26] = struct.pack("<I", ogg_crc(out[at:at + size]))
        at += size
    return bytes(out)


def encode_ogg(samples):
    """Mono 16-bit samples at RATE as Ogg Vorbis bytes."""
    sndfile = ctypes.CDLL("libsndfile.so.1")
    sndfile.sf_open.restype = ctypes.c_void_p
    sndfile.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(SfInfo)]
    sndfile.sf_writef_short.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64]
    sndfile.sf_writef_short.restype = ctypes.c_int64
    sndfile.sf_close.argtypes = [ctypes.c_void_p]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "clip.ogg")
        info = SfInfo(0, RATE, 1, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0, 0)
        handle = sndfile.sf_open(path.encode(), SFM_WRITE, ctypes.byref(info))
        if not handle:
            sys.exit("libsndfile could not write Ogg Vorbis (is libsndfile1 installed?)")
        data = (ctypes.c_short * len(samples))(*samples)
        written = sndfile.sf_writef_short(handle, data, len(samples))
        sndfile.sf_close(handle)
        if written != len(samples):
            sys.exit("short write of an Ogg clip")
        with open(path, "rb") as f:
            return fix_ogg_serial(f.read())


class Noise:
    """A fixed linear congruential generator: the same noise on every run."""
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state / 0x3FFFFFFF) - 1.0


def clip(seconds, voice):
    count = int(seconds * RATE)
    out = []
    for i in range(count):
        t = i / RATE
        value = voice(t, seconds)
        out.append(max(-32767, min(32767, int(value * 12000))))
    return out


def tone(freq, seconds, slide=0.0, decay=8.0):
    return clip(seconds, lambda t, d: math.sin(2 * math.pi * (freq + slide * t) * t) * math.exp(-decay * t))


def shot(seed, seconds, body):
    noise = Noise(seed)
    return clip(seconds, lambda t, d: (noise.next() * 1.6 + math.sin(2 * math.pi * body * t)) * math.exp(-14.0 * t))


def melody(notes, beat, wave=lambda p: math.sin(p)):
    out = []
    for freq in notes:
        out += clip(beat, lambda t, d, f=freq: 0.6 * wave(2 * math.pi * f * t) * min(1.0, 12 * (d - t)))
    return out


SOUNDS = {
    # The twelve UI sounds of the game object, in its order.
    "audio//effects//HUD//SlideInCounter.ogg": lambda: tone(520, 0.18, slide=900),
    "audio//effects//HUD//SlideOutCounter.ogg": lambda: tone(700, 0.18, slide=-900),
    "audio//effects//Buttons//ButtonPress.ogg": lambda: tone(880, 0.08, decay=30),
    "audio//effects//Buttons//Denied.ogg": lambda: tone(180, 0.25, decay=6),
    "audio//effects//Buttons//Close.ogg": lambda: tone(440, 0.1, slide=-600, decay=20),
    "audio//effects//UI//GUIOpen.ogg": lambda: tone(330, 0.15, slide=1200, decay=12),
    "audio//effects//UI//SlideSound.ogg": lambda: shot(7, 0.2, 200),
    "audio//effects//UI//HUD//5.ogg": lambda: tone(392, 0.2),
    "audio//effects//UI//HUD//4.ogg": lambda: tone(440, 0.2),
    "audio//effects//UI//HUD//3.ogg": lambda: tone(494, 0.2),
    "audio//effects//UI//HUD//2.ogg": lambda: tone(523, 0.2),
    "audio//effects//UI//HUD//1.ogg": lambda: tone(587, 0.3),
    # The profile HUD's.
    "audio//effects//Frontend//XPBarSlide.ogg": lambda: tone(400, 0.3, slide=800, decay=4),
    "audio//effects//Frontend//CoinsAddRemove.ogg": lambda: tone(1175, 0.1, decay=25),
    # The hunt's own.
    "audio//effects//Buttons//MissionDenied.ogg": lambda: tone(150, 0.3, decay=5),
    "audio//effects//UI//CashTicker.ogg": lambda: tone(1320, 0.05, decay=40),
    "audio//effects//UI//Ticker.ogg": lambda: tone(990, 0.04, decay=50),
    "audio//effects//UI//Contract//ContractFailed.ogg": lambda: tone(300, 0.5, slide=-300, decay=3),
    "audio//effects//HUD//SlidePlayer.ogg": lambda: shot(11, 0.25, 120),
    "audio//effects//Components//TargetHit.ogg": lambda: tone(660, 0.12, decay=25),
    "audio//effects//Components//BullseyeTargetHit.ogg": lambda: tone(990, 0.2, decay=12),
    "audio//effects//Weapons//Fire//SniperRifle00.ogg": lambda: shot(3, 0.45, 90),
}

C4, D4, E4, F4, G4, A4, B4, C5 = 262, 294, 330, 349, 392, 440, 494, 523
MUSIC = [
    # name, file, looping, resident, notes, beat
    ("Frontend", "audio//music//Frontend.ogg", 1, 0, [C4, E4, G4, C5, G4, E4, D4, G4], 0.25),
    ("Hunt", "audio//music//Hunt.ogg", 1, 0, [A4, C5, E4, A4, G4, E4, D4, E4], 0.3),
    ("LevelWin", "audio//music//LevelWin.ogg", 0, 0, [C4, E4, G4, C5], 0.2),
    ("ShotReport", "audio//music//ShotReport.ogg", 1, 0, [E4, G4, B4, G4], 0.3),
]


def write_sounds(w):
    for name in sorted(SOUNDS):
        w.bytes(name, encode_ogg(SOUNDS[name]()))
    for name, path, _, _, notes, beat in MUSIC:
        w.bytes(path, encode_ogg(melody(notes, beat)))
    w.text("audio//music//Music.xml", xml_document(element("Music", (), "".join(
        element("Track", [("Name", name), ("File", path), ("Looping", looping), ("Resident", resident)])
        for name, path, looping, resident, _, _ in MUSIC))))


# ---------------------------------------------------------------------------
# Art
# ---------------------------------------------------------------------------

# The width, in the fact picture's own units, a fact's word may take: at the pane's half size
# with the letters' outline it stays under the 38 between two facts.
FACT_WORD_ROOM = 62.0


def font_advance(text, font=os.path.join(HERE, "..", "data", "Fonts", "AgentOrange.fnt")):
    """The width of the text in the bitmap font at scale 1: the sum of its glyphs' advances."""
    advances = {}
    with open(font) as f:
        for line in f:
            if "<char " in line:
                fields = dict(part.split("=", 1) for part in line.replace("<char", "").replace("/>", "").split())
                advances[int(fields["id"].strip('"'))] = int(fields["xadvance"].strip('"'))
    return float(sum(advances.get(ord(c), 0) for c in text)) or 1.0


def rounded_button(width, height, fill, edge):
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((0, 0, width - 1, height - 1), radius=height // 3, fill=fill, outline=edge, width=3)
    return image


def write_art(w):
    w.image("UI//Buttons//Button.png", rounded_button(160, 48, (70, 110, 40, 255), (230, 220, 160, 255)))
    w.image("UI//Buttons//ButtonDown.png", rounded_button(160, 48, (40, 70, 20, 255), (255, 255, 255, 255)))
    w.image("UI//Buttons//Small.png", rounded_button(64, 48, (70, 110, 40, 255), (230, 220, 160, 255)))
    w.image("UI//Buttons//SmallDown.png", rounded_button(64, 48, (40, 70, 20, 255), (255, 255, 255, 255)))
    # A small button that does something else than the green one beside it (a tutorial page's
    # own Go next to its frame's OK) is blue.
    w.image("UI//Buttons//SmallBlue.png", rounded_button(64, 48, (45, 85, 165, 255), (230, 220, 160, 255)))
    w.image("UI//Buttons//SmallBlueDown.png", rounded_button(64, 48, (25, 50, 110, 255), (255, 255, 255, 255)))
    # The gem that stands for gold wherever a price or a balance shows (a coin is cash).
    gem = Image.new("RGBA", (20, 20), (0, 0, 0, 0))
    ImageDraw.Draw(gem).polygon([(10, 1), (18, 8), (10, 18), (2, 8)], fill=(80, 200, 230, 255),
                                outline=(20, 90, 130, 255))
    w.image("UI//Shop//Gem.png", gem)
    # A panel's words read over whatever lies behind it (a creature, a target, the HUD): its
    # ground is solid.
    panel = Image.new("RGBA", (360, 220), (0, 0, 0, 0))
    ImageDraw.Draw(panel).rounded_rectangle((0, 0, 359, 219), radius=18, fill=(30, 40, 25, 255),
                                            outline=(230, 220, 160, 255), width=3)
    w.image("UI//Panels//Panel.png", panel)
    # The title screen's backdrop: a dusk sky over two hills, dark enough at its brightest for
    # the white words of the pages laid on it to stand out.
    sky = Image.new("RGB", (480, 320))
    draw = ImageDraw.Draw(sky)
    for y in range(320):
        k = y / 319.0
        draw.line((0, y, 479, y), fill=(int(30 + 130 * k), int(45 + 65 * k), int(100 - 35 * k)))
    draw.ellipse((-120, 200, 300, 460), fill=(40, 80, 30))
    draw.ellipse((180, 220, 620, 480), fill=(30, 65, 25))
    w.image("UI//FrontEnd//Backdrop.png", sky)
    # Shown by the engine while the game comes back from the background.
    w.image("Resuming@2x~iphone.png", sky.resize((960, 640), Image.NEAREST))


def collision_mask(image, frames=1, grow=0):
    """One bit a pixel of the picture, row by row from the top, the lowest bit first: set
    where the pixel is not transparent. With grow, each frame's solid part is widened by that
    many pixels on every side (within its frame): a scaled picture is drawn with a soft edge
    half a pixel beyond its solid pixels, and the engine reads the mask pixel a shot lands on
    rounded to the nearest, so a shot on the edge a player sees still finds the mask."""
    solid = image.getchannel("A")
    if grow:
        solid = solid.point(lambda value: 255 if value else 0)
        width = image.size[0] // frames
        grown = Image.new("L", image.size, 0)
        for index in range(frames):
            cell = solid.crop((index * width, 0, (index + 1) * width, image.size[1]))
            grown.paste(cell.filter(ImageFilter.MaxFilter(2 * grow + 1)), (index * width, 0))
        solid = grown
    alpha = solid.tobytes()
    mask = bytearray((len(alpha) + 7) // 8)
    for index, value in enumerate(alpha):
        if value:
            mask[index // 8] |= 1 << (index % 8)
    return bytes(mask)


def write_animation(w, path, image, frames=1, speed=0, pivot=None, looping=1, masked=False, locators=(), mask_grow=0):
    """A sprite animation "<path>" (.ini) over the picture "<path without .ini>Sheet.png",
    whose sheet description (the picture's own .ini) cuts it into frames side by side; a
    masked one carries the collision mask "<...>Sheet.mask" a shot is tested against, its
    frames' solid parts widened by mask_grow pixels (collision_mask)."""
    base = path[:-len(".ini")]
    picture = base + "Sheet.png"
    w.image(picture, image)
    frame_w, frame_h = image.size[0] // frames, image.size[1]
    sheet = [("NumberOfFrames", frames)]
    if masked:
        w.bytes(base + "Sheet.mask", collision_mask(image, frames, mask_grow))
        sheet.append(("CollisionMask", base.replace("//", "/").split("/")[-1] + "Sheet.mask"))
    # Named points of every frame (the same on each) that others hang from.
    points = element("Locators", (), "".join(
        element("Locator", [("Name", name)], element("Frame", [("X", x), ("Y", y)]) * frames)
        for name, x, y in locators)) if locators else ""
    w.text(base + "Sheet.ini", xml_document(element("TextureInfo", sheet, element(
        "FrameDimensions", [("Width", frame_w), ("Height", frame_h)]) + points)))
    children = element("frames", [("number", frames), ("start", "1"), ("width", frame_w), ("height", frame_h),
                                  ("looping", str(looping))])
    if pivot:
        children += element("attributes", [("pivotx", pivot[0]), ("pivoty", pivot[1])])
    pairs = [("filename", picture.replace("//", "/").split("/")[-1])] + ([("speed", speed)] if speed else [])
    w.text(path, xml_document(element("animation", pairs, children)))


# ---------------------------------------------------------------------------
# Creatures
# ---------------------------------------------------------------------------

def write_creatures(w):
    """The creature roster (tools/sample_creatures.py), the hunter and their catalogue."""
    sample_creatures.write_creatures(w, sys.modules[__name__])
    sample_enemies.write_enemies(w, sys.modules[__name__])


HUNTER = "DabbetHunter"
# The hunter's health: enough to outlast the enemies' fire through a level.
HUNTER_HEALTH = 1000


def write_hunter(w):
    """The player's hunter: unseen (the hunt is seen through the rifle), one body at the
    meadow's middle, and the one behaviour that aims and fires the weapons the inventory
    equips. Returns its catalogue line.

    His behaviour keeps no contact, so nothing would hold him up: he stays out of gravity where
    his spawn point puts him ("AlwaysIgnoreGravity"). The enemies aim at that body and their
    shots strike it (it meets projectiles); each hit shows its damage over him, bleeds there
    and, low in the view, splashes the screen."""
    folder = "Character//%s//" % HUNTER
    # The body's socket holds the rifle: without one the weapon is put away.
    write_animation(w, folder + "Body.ini", Image.new("RGBA", (4, 4), (0, 0, 0, 0)), locators=[("RightArmSocket", 2, 2)])
    w.text(folder + "Body.xml", node_file(node("scnn", "main", [
        node("spri", "body", resr=folder + "Body.ini", layr=0, aani="true")])))
    body = element("Physics", (), element("Body", [("GravityScale", "1"), ("FixedRotation", "true")], element(
        "Entity", [("Type", "Box"), ("Name", "BodyBox"), ("Width", "16"), ("Height", "32"), ("OffsetY", "16"),
                   ("Friction", "0"), ("Density", "1")],
        element("CategoryBits", (), element("Bit", [("Type", "Character")])) +
        element("MaskBits", (), element("Bit", [("Type", "Terrain")]) + element("Bit", [("Type", "Projectile")])))))
    w.text(folder + "Definition.xml", xml_document(element("Definition", (), element(
        "Params", [("DefaultScore", "0"), ("DefaultHealth", str(HUNTER_HEALTH)), ("RunSpeed", "0"),
                   ("AlwaysIgnoreGravity", "true"), ("CanDisplayDamageOnHit", "true"),
                   ("SpawnBehaviourBaseType", "DabbetPlayer")], body))))
    w.text(folder + "Behaviours.xml", xml_document(element("Behaviours", (), element(
        "BehaviourBase", [("Name", "DabbetPlayer")], element("Behaviour", [
            ("ClassName", "DabbetPlayerBehaviour"), ("SpritePath", folder + "Body.ini"),
            ("SceneGraphPath", folder + "Body.xml")])))))
    return element("Definition", [("Name", HUNTER), ("DisplayName", "Hunter"), ("DirPath", folder)])


# ---------------------------------------------------------------------------
# The hunt's levels: see sample_themes.py
# ---------------------------------------------------------------------------


def layer_data(cells):
    data = b"".join(struct.pack("<I", c) for c in cells)
    return "\n   " + base64.b64encode(zlib.compress(data, 9)).decode("ascii") + "\n  "


def map_object(ident, name, x, y, width, height, properties):
    out = ['  <object id="%d" name="%s" x="%d" y="%d" width="%d" height="%d">' % (ident, name, x, y, width, height),
           '   <properties>']
    for key, value in properties:
        out.append('    <property name="%s" value="%s"/>' % (key, value))
    out += ['   </properties>', '  </object>']
    return out


# ---------------------------------------------------------------------------
# Start-up tables
# ---------------------------------------------------------------------------

WEAPONS = [
    # identifier, shown name, category, cost, fire delay, the wait after each shot (the rifle's
    # bolt), cartridge, damage, scoped, the time to change the cartridge
    ("SniperRifle", "Meadow Rifle", "Sniper Rifle", 0, 0.9, 1.6, 5, 100, "true", 0.3),
    ("MachineGun", "Field Gun", "Machine Gun", 1500, 0.1, 0.0, 30, 35, "false", 2.2),
]
# The guns whose empty cartridge waits for the hunter's Load (or Fire): the Field Gun's belt is
# fed by hand; the rifle's clip drops in by itself.
LOADED_BY_HAND = {"MachineGun"}


# Each weapon's upgrade ladders, bought level by level in the shop: per stat (the weapon
# definition's element), the levels' coin prices, the stat's new value and the level's name.
# Each gun changes its clip or belt in a while that its reload levels shorten.
WEAPON_UPGRADES = {
    "SniperRifle": [("DamageAmt", [(200, 120, "Soft point"), (400, 140, "Hollow point"), (800, 165, "Match grade")]),
                    ("CartridgeSize", [(150, 6, "Six-round clip"), (300, 8, "Long clip")]),
                    ("FireDelay", [(250, 0.8, "Smooth bolt"), (500, 0.7, "Fast bolt")]),
                    ("CartridgeChangeTime", [(200, 0.2, "Quick clip"), (400, 0.1, "Stripper clip")])],
    "MachineGun": [("DamageAmt", [(300, 40, "Heavy rounds"), (600, 46, "Magnum rounds"), (1200, 52, "Hunter rounds")]),
                   ("CartridgeSize", [(250, 36, "Long belt"), (500, 45, "Drum")]),
                   ("FireDelay", [(400, 0.09, "Oiled action"), (800, 0.08, "Match action")]),
                   ("CartridgeChangeTime", [(350, 1.8, "Belt loader"), (700, 1.5, "Quick-change belt")])],
}


def weapon_upgrade_ladders(ident):
    """The "WeaponInfo" children holding the weapon's upgrade levels."""
    return "".join(element(stat, (), "".join(
        element("Upgrade", [("Cost", cost), ("DisplayName", shown), (stat, value)]) for cost, value, shown in levels))
        for stat, levels in WEAPON_UPGRADES.get(ident, []))


# The rifles' shot: made where the crosshair points and striking what shows there at once.
BULLET = "Projectiles//Bullet//Definition.xml"


def write_weapons(w):
    w.text(BULLET, xml_document(element("Definition", (), element(
        "ProjectileInfo", [("Name", "Bullet"), ("CreateAtTargetPos", "true"), ("PerformAabbImpactTest", "true")]))))
    for ident, shown, category, cost, delay, reload, cartridge, damage, scoped, change in WEAPONS:
        folder = "Weapons//%s//" % ident
        picture = Image.new("RGBA", (96, 32), (0, 0, 0, 0))
        draw = ImageDraw.Draw(picture)
        draw.rectangle((4, 12, 90, 17), fill=(60, 60, 64, 255))                  # barrel
        draw.polygon([(4, 12), (36, 12), (40, 26), (8, 30)], fill=(120, 80, 40, 255))  # stock
        if scoped == "true":
            draw.rectangle((40, 5, 70, 10), fill=(30, 30, 34, 255))             # scope
        else:
            draw.rectangle((44, 18, 52, 30), fill=(40, 40, 44, 255))            # magazine
        w.image(folder + "Icon.png", picture)
        w.text(folder + "Icon.xml", node_file(sprite("icon", folder + "Icon.png")))
        w.text(folder + "Definition.xml", xml_document(element("Definition", (),
            element("ComponentInfo", (), element("Params")) +
            element("WeaponInfo", [("Name", shown), ("Identifier", ident), ("Category", category),
                                   ("IconSceneGraphPath", folder + "Icon.xml"),
                                   ("Description", "A %s for the meadow." % category.lower()), ("Cost", cost)],
                    weapon_upgrade_ladders(ident)) +
            element("Projectile", [("Path", BULLET), ("DamageAmt", damage)]) +
            element("FireParams", [("FireDelay", delay), ("ReloadTime", reload), ("CartridgeSize", cartridge),
                                   ("CartridgeChangeAutomatic", "false" if ident in LOADED_BY_HAND else "true"),
                                   ("CartridgeChangeTime", change),
                                   ("IsScoped", scoped)]))))


# The particles the hunt spawns by their definition's path: each shows a scene for a while.
PARTICLES = [
    # folder, life in seconds, the scene's content
    ("Score", 1.0, "text"), ("NegativeScore", 1.0, "text"), ("Damage", 0.8, "text"),
    ("Blood/CharacterHit", 0.6, "splat"), ("Blood/ScreenHit", 1.2, "splat"), ("CrossHair/ShotMarker", 0.4, "mark"),
]


def write_effects(w):
    blood = Image.new("RGBA", (24, 24), (0, 0, 0, 0))
    draw = ImageDraw.Draw(blood)
    for x0, y0, r in ((12, 12, 7), (5, 8, 3), (19, 17, 3), (16, 4, 2)):
        draw.ellipse((x0 - r, y0 - r, x0 + r, y0 + r), fill=(150, 10, 10, 230))
    w.image("Particles//Blood//Splat.png", blood)
    mark = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    ImageDraw.Draw(mark).ellipse((4, 4, 11, 11), outline=(255, 255, 200, 255), width=2)
    w.image("Particles//CrossHair//Mark.png", mark)
    list_entries = ""
    for folder, life, content in PARTICLES:
        base = "Particles//%s//" % folder
        # A particle shows what its scene's 'main' holds: the sprite 'body' it tints and the
        # text 'text' the game prints into (the points, the damage). The points, the damage and
        # a creature's blood rise where it was hit, in the world (layer 0); the screen's blood
        # and the shot's mark where the screen was struck or the sights fired, over it (layer 1).
        if content == "text":
            shown = label("text", "", layer=0, scale=0.4,
                          colour=(1.0, 0.3, 0.2) if folder != "Score" else (1.0, 1.0, 0.4))
        elif content == "splat":
            shown = sprite("body", "Particles//Blood//Splat.png", layer=0 if folder.endswith("CharacterHit") else 1)
        else:
            shown = sprite("body", "Particles//CrossHair//Mark.png", layer=1)
        scene_path = base + ("Score.xml" if folder == "Score" else "Scene.xml")
        w.text(scene_path, node_file(node("scnn", "main", [shown])))
        w.text(base + "Definition.xml", xml_document(element("Definition", (),
            element("ComponentInfo", (), element("Params", [("SceneGraphPath", scene_path.replace("//", "/"))])) +
            element("ParticleInfo", (), element("Life", [("Time", life)])))))
        list_entries += element("ParticleDefinition", [("Path", (base + "Definition.xml").replace("//", "/"))])
    list_entries += sample_enemies.particle_entries(sys.modules[__name__])
    w.text("Particles//Particles.xml", xml_document(element("ParticleList", (), list_entries)))
    # A shot into the ground: a puff of earth.
    puff = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    ImageDraw.Draw(puff).ellipse((4, 8, 27, 27), fill=(120, 90, 60, 200))
    w.image("Explosions//Medium//Terrain//Puff.png", puff)
    w.text("Explosions//Medium//Terrain//Scene.xml", node_file(sprite("puff", "Explosions//Medium//Terrain//Puff.png",
                                                                     layer=0)))
    w.text("Explosions//Medium//Terrain//Definition.xml", xml_document(element("Definition", (),
        element("ComponentInfo", (), element("Params", [("SceneGraphPath", "Explosions/Medium/Terrain/Scene.xml")])) +
        element("ExplosionInfo"))))
    w.text("Explosions//Explosions.xml", xml_document(element("ExplosionList", (), element(
        "ExplosionDefinition", [("Path", "Explosions/Medium/Terrain/Definition.xml")]))))
    # The picture the screen closes with at a hunt's end: a dark ring closing in.
    mask = Image.new("RGBA", (64, 64), (0, 0, 0, 255))
    ImageDraw.Draw(mask).ellipse((8, 8, 55, 55), fill=(0, 0, 0, 0))
    write_animation(w, "UI//ScreenMask//Player1.ini", mask)
    # The achievement and mission icons: a coloured disc each, with as many white dots as
    # its place in the list (no font is drawn into them).
    icons = ["Ammo", "Damage", "FireRate", "Reload", "MachineGun", "Projectile", "SniperRifle", "Shotgun",
             "Explosive"]
    for index, name in enumerate(icons):
        picture = Image.new("RGBA", (40, 40), (0, 0, 0, 0))
        draw = ImageDraw.Draw(picture)
        hue = (60 + index * 20, 160 - index * 10, 90 + index * 15, 255)
        draw.ellipse((2, 2, 37, 37), fill=hue, outline=(255, 255, 255, 255), width=2)
        for dot in range(index + 1):
            x0, y0 = 9 + (dot % 3) * 9, 9 + (dot // 3) * 9
            draw.ellipse((x0, y0, x0 + 4, y0 + 4), fill=(255, 255, 255, 255))
        w.image("UI//Achievement//Icons//%s.png" % name, picture)
        w.text("UI//Achievement//Icons//%s.xml" % name, node_file(sprite("icon", "UI//Achievement//Icons//%s.png" % name)))


def write_tables(w):
    w.text("AppConfig.xml", xml_document(element("AppConfig", (), element("iTunesId", [("value", "0")]))))
    # The level catalogue and the game's first level: see sample_themes.py.
    w.text("Weapons//Weapons.xml", xml_document(element("WeaponList", (), "".join(
        element("WeaponDefinition", [("Path", "Weapons//%s//Definition.xml" % ident)]) for ident, *_ in WEAPONS))))
    # The shop sells the weapons of the catalogue (generated from it) and packs of coins; its
    # energy refills are held ten at most, and one comes back every ten minutes.
    w.text("Shop//Shop.xml", descriptive(element("Shop", (), element("eref", [("Name", "eref"), ("Type", "ShopItem")],
        element("ShopItem", [("ItemName", "EnergyRefill"), ("PlayerHoldCount", "10"), ("DisplayInShop", "false"),
                             ("AutoIncrementsAfterPurchase", "true"), ("AutoIncrementTime", "600")])) +
        element(
        "weap", [("Name", "weap"), ("Type", "ShopItemWeapon")]))))
    # A new player is the hunter, owns the rifle (in the right hand), ten energy refills (one a
    # hunt) and some cash.
    w.text("Inventory//Inventory.xml", descriptive(element(
        "Inventory", [("Version", "2"), ("PlayerName", HUNTER), ("StartingLives", "3"),
                      ("InitialisedInventory", "true")],
        element("coin", [("Name", "coin")], element("x0", [("ItemName", "Coin"), ("ItemCount", "500")])) +
        element("eref", [("Name", "eref")], element("x0", [("ItemName", "EnergyRefill"), ("ItemCount", "10")])) +
        element("weap", [("Name", "weap")], element("x0", [("ItemName", "SniperRifle"), ("ItemCount", "1"),
                                                                  ("Equipped", "RightPrimary")])))))
    w.text("Projectiles//Projectiles.xml", xml_document(element("ProjectileList", (), element(
        "Definition", [("Path", BULLET)]) + sample_enemies.projectile_entries(sys.modules[__name__]))))
    w.text("CameraShakes//CameraShakes.xml", xml_document(element("CameraShakeList")))
    w.text("Particles//Emitters//Emitters.xml", xml_document(element(
        "EmitterList", (), sample_enemies.emitter_entries(sys.modules[__name__]))))
    write_effects(w)
    w.text("resolution_list.txt", "480x320\n960x640\n")
    w.text("UI//LoadingScreens//Screens.xml", xml_document(element("LoadingScreens", (), "".join(
        element("Screen", [("Name", screen), ("File", "UI//LoadingScreens//LoadingScreen%s.xml" % screen)])
        for screen in ("Splash", "Frontend", "Default")))))
    for group in ("ResidentAssets.xml", "FrontendAssets.xml", "PlayAssets.xml"):
        w.text(group, node_file(""))


# ---------------------------------------------------------------------------
# Layouts
# ---------------------------------------------------------------------------

def write_hud(w):
    """The hunt's HUD: corner panels that slide in, the fire, reload and switch buttons, the
    score and the time; the crosshair."""
    # The sights: a cross inside a ring of 36 segments that shows the rounds left in the
    # cartridge ('segm' is the segment at the top; the HUD turns copies of it around).
    cross = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    draw = ImageDraw.Draw(cross)
    for x0, y0, x1, y1 in ((31, 0, 32, 22), (31, 41, 32, 63), (0, 31, 22, 32), (41, 31, 63, 32)):
        draw.rectangle((x0 - 1, y0, x1 + 1, y1) if x1 - x0 < 3 else (x0, y0 - 1, x1, y1 + 1), fill=(20, 20, 20, 200))
        draw.rectangle((x0, y0, x1, y1), fill=(255, 60, 40, 255))
    w.image("UI//HUD//CrossHair.png", cross)
    segment = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    ImageDraw.Draw(segment).arc((3, 3, 60, 60), 265, 275, fill=(255, 60, 40, 255), width=4)
    w.image("UI//HUD//CrossHairSegment.png", segment)
    dot = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    ImageDraw.Draw(dot).ellipse((26, 26, 37, 37), fill=(255, 255, 160, 200))
    w.image("UI//HUD//CrossHairNight.png", dot)
    # The scope's view when the rifle zooms: a wide ring with fine cross hairs ('zoom'), and the
    # same lit for the dark ('ztor').
    for picture, colour in (("Scope", (20, 20, 20, 255)), ("ScopeTorch", (200, 255, 160, 255))):
        scope = Image.new("RGBA", (160, 160), (0, 0, 0, 0))
        draw = ImageDraw.Draw(scope)
        draw.ellipse((2, 2, 157, 157), outline=colour, width=5)
        draw.rectangle((79, 8, 80, 151), fill=colour)
        draw.rectangle((8, 79, 151, 80), fill=colour)
        draw.ellipse((74, 74, 85, 85), outline=(255, 60, 40, 255), width=2)
        w.image("UI//HUD//%s.png" % picture, scope)
    w.text("UI//HUD//CrossHair.xml", node_file(
        node("scnn", "norm", [sprite("norm", "UI//HUD//CrossHair.png", layer=1),
                              sprite("torc", "UI//HUD//CrossHairNight.png", layer=1),
                              sprite("segm", "UI//HUD//CrossHairSegment.png", layer=1)]) +
        node("scnn", "zoom", [sprite("spri", "UI//HUD//Scope.png", layer=1)]) +
        node("scnn", "ztor", [sprite("spri", "UI//HUD//ScopeTorch.png", layer=1)])))
    w.image("UI//HUD//Round.png", rounded_button(64, 64, (150, 40, 30, 255), (240, 230, 200, 255)))
    w.image("UI//HUD//RoundDown.png", rounded_button(64, 64, (90, 20, 15, 255), (255, 255, 255, 255)))
    w.image("UI//HUD//Box.png", rounded_button(120, 36, (20, 30, 20, 255), (230, 220, 160, 255)))
    # The gun boxes: the gun in use on a taller box (its name over its picture and rounds), the
    # other one on a paler box.
    w.image("UI//HUD//GunBox.png", rounded_button(120, 36, (20, 30, 20, 255), (230, 220, 160, 255)))
    w.image("UI//HUD//GunBoxOther.png", rounded_button(120, 24, (55, 62, 55, 255), (180, 175, 140, 255)))

    def round_button(name, text, x, y, size=1.0):
        # The face comes back as the finger lifts ('rel '): a released button keeps its face. A
        # smaller button is the whole button scaled (the place it answers a touch with too); its
        # label shrinks less.
        scaled = {"sclx": size, "scly": size} if size != 1.0 else {}
        return node("butt", name, [sprite("idle", "UI//HUD//Round.png", sort=HUD_ORDER),
                                   sprite("down", "UI//HUD//RoundDown.png", sort=HUD_ORDER),
                                   sprite("rel ", "UI//HUD//Round.png", sort=HUD_ORDER),
                                   label("text", text, scale=0.45 * max(size, 0.8) / size, sort=HUD_TOP_ORDER)],
                    posx=float(x), posy=float(y), **scaled)

    def box(name, title, x, y, height=36):
        return node("scnn", name, [sprite("box ", "UI//HUD//Box.png", sort=HUD_ORDER,
                                          **({"scly": height / 36.0} if height != 36 else {})),
                                   label("text", title, -30, 0, scale=0.35, sort=HUD_TOP_ORDER),
                                   label("coun", "0", 30, 0, scale=0.45, sort=HUD_TOP_ORDER)], posx=float(x), posy=float(y))

    # The middle of the screen stays clear for the hunt.
    w.text("UI//HUD//HUD.xml", node_file(""))
    # A gun box: a button (it only shows) with the box, the holder of the gun's picture, the
    # gun's name and its rounds (or "SELECT" on the gun not in use). On the other gun's one-line
    # box both texts are a little smaller, the name's middle far enough left that the longest
    # name of the catalogue keeps clear of "SELECT". On the gun in use's box the rounds are a
    # little smaller than the name, their middle between the gun's picture and the box's right
    # edge: the longest they read, "RELOADING", keeps a few pixels clear of the box's border.
    def gun_box(name, image, y, name_at, ammo_at, icon_y, scale=0.3, ammo_scale=None):
        return node("butt", name, [sprite("box ", image, sort=HUD_ORDER),
                                   node("scnn", "gsce", posx=-30.0, posy=float(icon_y), sclx=0.5, scly=0.5),
                                   label("name", "", name_at[0], name_at[1], scale=scale, sort=HUD_TOP_ORDER),
                                   label("ammo", "", ammo_at[0], ammo_at[1], scale=ammo_scale or scale,
                                         sort=HUD_TOP_ORDER)],
                    posx=-70.0, posy=float(y))

    # A counter: its box, the creature's (or target's) icon at the left end, the count on the
    # right. The contract's counters stand side by side under the pause button, three to a row (a
    # creature kind the level spawns: its icon, its kills, its name; the score and the accuracy
    # asked for), the hidden templates copied into the grid as the hunt starts. The first row
    # keeps above the sights' place at the hunt's start (a fifth of the way in from the left,
    # under the pause button), under the time and the status box, and left of the gun boxes.
    def counter(name):
        return node("scnn", name, [sprite("box ", "UI//HUD//Box.png", sclx=0.75, scly=0.75),
                                   node("scnn", "icon", posx=-29.0, sclx=0.4, scly=0.4),
                                   label("titl", "", -4, 0, scale=0.3), label("coun", "0", 20, 0, scale=0.35)])
    # The top panels slide up off the screen, the bottom ones down (sdir 1 and 0).
    w.text("UI//HUD//HUDTopLeft.xml", node_file(node("sion", "slid", [
        # The pause button's bottom edge is the lowest of the boxes along the top (76 px under
        # the screen's top edge): the open sky that flyers keep to ends there.
        node("sion", "paus", [round_button("paus", "II", 0, 0)], posx=40.0, posy=-44.0, sdir=1),
        element("grid", [("Name", "coun"), ("spax", 95.0), ("spay", -30.0), ("grdx", 3), ("grdy", 2), ("posx", 55.0),
                         ("posy", -96.0), ("posz", float(TALLY_DEPTH)), ("numc", 4)],
                "".join(counter(name) for name in ("item", "scor", "accu", "targ")))],
        sdir=1)))
    # The score under the player's stats in the top-right corner, the time left of them; the
    # time's count is a text that can bounce ('rfnt'). Under the score the gun in use ('gbac'),
    # under that the other gun ('gbin'): the three boxes low enough to keep clear of the coins
    # above them and high enough that the other gun's box, its bottom edge 187 px over the
    # screen's bottom, stands over the tallest thing on the ground (the tank's gunner out of its
    # hatch, 117 px over the ground's top at 60). A gun box answers for its texts' whole lines,
    # a few pixels past its picture, so the boxes keep that room between them.
    w.text("UI//HUD//HUDTopRight.xml", node_file(node("sion", "slid", [
        box("sbox", "Score", -70, -45, height=32), gun_box("gbac", "UI//HUD//GunBox.png", -85, (0, 7), (26, -6), -6, ammo_scale=0.27),
        gun_box("gbin", "UI//HUD//GunBoxOther.png", -121, (-22, 0), (36, 0), 0, scale=0.27)],
        sdir=1)))
    # The time's count pops as the last seconds go and settles at 0.235: the box is drawn at the
    # scale that makes 0.235 the count's size at rest (the score's 0.45), its box and title at
    # the inverse, so the count looks the same before, during and after the countdown.
    grow = 0.45 / 0.235
    # Under the time, the status ('site'), one message at a time on a box of its own, the whole
    # pulsing gently ('blin'): the gun is empty ('ooam'), a reload's pips filling ('relo'), the
    # contract's quota met with the coins it pays ('bloo': its two lines slide in from either
    # side). A shot that hits nothing flashes "Miss" right of the time ('stex'). The box ends
    # over the top band's foot (76 px under the screen's top edge), where the flyers' sky starts.
    w.image("UI//HUD//StatusBox.png", rounded_button(140, 26, (60, 25, 15, 225), (230, 220, 160, 255)))
    pip = Image.new("RGBA", (10, 10), (0, 0, 0, 0))
    ImageDraw.Draw(pip).ellipse((0, 0, 9, 9), fill=(250, 210, 70, 255), outline=(120, 80, 10, 255))
    w.image("UI//HUD//ReloadPip.png", pip)
    slots = Image.new("RGBA", (98, 10), (0, 0, 0, 0))
    for i in range(9):
        ImageDraw.Draw(slots).ellipse((i * 11, 0, i * 11 + 9, 9), outline=(200, 190, 150, 255))
    w.image("UI//HUD//ReloadSlots.png", slots)

    def status_box(name, children, kind="sudn"):
        return node(kind, name, [sprite("box ", "UI//HUD//StatusBox.png", sort=HUD_ORDER)] + children)

    pips = [node("scnn", "it%02d" % i, [sprite("spri", "UI//HUD//ReloadPip.png", sort=HUD_TOP_ORDER)]) for i in range(9)]
    site = node("scnn", "site", [
        node("bnod", "blin", [
            label("text", "", scale=0.35, sort=HUD_TOP_ORDER),
            status_box("ooam", [label("text", "Out of ammo", scale=0.4, sort=HUD_TOP_ORDER)]),
            status_box("relo", [sprite("slot", "UI//HUD//ReloadSlots.png", 16, 0, sort=HUD_ORDER),
                                label("text", "Load", -46, 0, scale=0.3, sort=HUD_TOP_ORDER),
                                element("grid", [("Name", "grid"), ("spax", 11.0), ("spay", 0.0), ("grdx", 9),
                                                 ("grdy", 1), ("posx", -28.0), ("numc", 9)], "".join(pips))],
                       kind="scnn"),
            # The quota's line and the coins slide in over the bonus box from either side.
            status_box("bloo", []),
            node("sion", "quot", [label("text", "Quota met", scale=0.32, sort=HUD_TOP_ORDER)],
                 posx=-32.0, sldo=24.0, sldd=0.3, sdir=2),
            node("sion", "rewa", [label("text", "", 0, 0, scale=0.4, sort=HUD_TOP_ORDER),
                                  sprite("coin", "UI//HUD//ReloadPip.png", 28, 0, sort=HUD_TOP_ORDER, sclx=1.4, scly=1.4)],
                 posx=28.0, sldo=24.0, sldd=0.3, sdir=3)],
            fudu=0.15, hudu=1.4, fddu=0.3, hddu=0.05),
        label("tute", "", scale=0.35, sort=HUD_TOP_ORDER)], posx=-40.0, posy=-61.0)
    w.text("UI//HUD//HUDTopCenter.xml", node_file(node("sion", "slid", [
        node("scnn", "time", [sprite("box ", "UI//HUD//Box.png", sclx=1.0 / grow, scly=1.0 / grow, sort=HUD_ORDER),
                              label("text", "Time", -30 / grow, 0, scale=0.35 / grow, sort=HUD_TOP_ORDER),
                              label("coun", "0", 30 / grow, 0, scale=0.235,
                                    sort=HUD_TOP_ORDER).replace("<font ", "<rfnt ", 1)],
             posx=-40.0, posy=-24.0, sclx=grow, scly=grow),
        label("stex", "", 66, -24, scale=0.45, sort=HUD_TOP_ORDER),
        site])))
    # Fire, Load and Gun in a row in the corner, on the ground's strip under its top (the ground's
    # top is 60 px over the screen's bottom edge): whatever walks or stands on the ground, the
    # range's targets on their posts too, is drawn above them, and the right column's boxes
    # stand higher than the tallest of them. Fire is at the thumb's place, right.
    button = HUD_BUTTON_SIZE * 64
    w.text("UI//HUD//HUDBottomRight.xml", node_file(node("sion", "slid", [
        round_button(name, text, -(8 + button / 2 + i * (button + 6)), 6 + button / 2, HUD_BUTTON_SIZE)
        for i, (name, text) in enumerate((("fire", "Fire"), ("relo", "Load"), ("swit", "Gun")))])))


def write_contract_marks(w):
    """The marks a contract row shows when its objective is met (a tick) or failed (a cross)."""
    tick = Image.new("RGBA", (18, 18), (0, 0, 0, 0))
    draw = ImageDraw.Draw(tick)
    draw.ellipse((0, 0, 17, 17), fill=(40, 150, 50, 255), outline=(240, 240, 220, 255))
    draw.line(((4, 9), (8, 13), (14, 4)), fill=(255, 255, 255, 255), width=3)
    w.image("UI//Icons//Pass.png", tick)
    cross = Image.new("RGBA", (18, 18), (0, 0, 0, 0))
    draw = ImageDraw.Draw(cross)
    draw.ellipse((0, 0, 17, 17), fill=(190, 40, 30, 255), outline=(240, 240, 220, 255))
    draw.line((5, 5, 12, 12), fill=(255, 255, 255, 255), width=3)
    draw.line((5, 12, 12, 5), fill=(255, 255, 255, 255), width=3)
    w.image("UI//Icons//Fail.png", cross)
    # Pictures the contract pane and the mission board show.
    for icon, colour in (("Accuracy", (60, 120, 220)), ("Score", (230, 190, 40)), ("Coin", (240, 200, 60)),
                         ("Bullseye", (220, 50, 40)), ("ContractFailed", (120, 120, 120))):
        picture = Image.new("RGBA", (40, 40), (0, 0, 0, 0))
        draw = ImageDraw.Draw(picture)
        draw.ellipse((2, 2, 37, 37), fill=colour + (255,), outline=(255, 255, 255, 255), width=2)
        if icon == "Bullseye":
            draw.ellipse((12, 12, 27, 27), outline=(255, 255, 255, 255), width=2)
        if icon == "ContractFailed":
            draw.line((10, 10, 29, 29), fill=(255, 255, 255, 255), width=4)
            draw.line((10, 29, 29, 10), fill=(255, 255, 255, 255), width=4)
        w.image("UI//Icons//%sContractIcon.png" % icon, picture)
        w.text("UI//Icons//%sContractIcon.xml" % icon, node_file(sprite("icon", "UI//Icons//%sContractIcon.png" % icon)))


def contract_rows(count):
    # The contract pane's objective rows: each opens from its closed view into its title,
    # icon, value and end marks.
    # The name starts right of the icon and the value ends left of the marks, so that a long
    # name ("Four-Horned Goat") and a count share the row.
    def aligned(name, x, scale, align):
        return node("font", name, resr="Fonts//AgentOrange.fnt", posx=float(x), posy=0.0, sclx=scale, scly=scale,
                    layr=1, ntxt=1, txt1="", clr1=1.0, clg1=1.0, clb1=1.0, cla1=1.0, ali1=align, alv1=1)

    rows = []
    for i in range(count):
        rows.append(node("scnn", "it%02d" % i, [
            node("scnn", "open", [
                aligned("titl", -86, 0.33, 0), node("scnn", "icon", posx=-100.0, sclx=0.4, scly=0.4),
                aligned("text", 104, 0.38, 2),
                node("scnn", "pass", [sprite("mark", "UI//Icons//Pass.png", sort=200001)], posx=118.0),
                node("scnn", "fail", [sprite("mark", "UI//Icons//Fail.png", sort=200001)], posx=118.0),
                node("scnn", "prog"), label("htex", "", 0, -14, scale=0.3), label("ttex", "", 60, -14, scale=0.3),
                label("tsco", "", 90, 0, scale=0.35)]),
            node("scnn", "clos")]))
    # One row under the other: a grid left without its spacing lays them side by side.
    return element("grid", [("Name", "cite"), ("spax", 0.0), ("spay", -30.0), ("grdx", 1), ("grdy", count),
                            ("posy", 40.0), ("numc", len(rows))], "".join(rows))


def briefing_rows(count):
    # The briefing's rows, one under the other: the caption on the left, the icon in the middle
    # and the number on its right. The first row holds the time when the level has a limit (every
    # level of the sample has one), the others what the contract asks for.
    captions = ["Time"] + ["Goal"] * (count - 1)
    rows = [node("scnn", "it%02d" % i, [
        node("scnn", "icon", posx=-15.0, sclx=0.6, scly=0.6),
        label("text", "", 40, 0, scale=0.4, sort=BRIEFING_ORDER + 1),
        label("titl", captions[i], -70, 0, scale=0.35, sort=BRIEFING_ORDER + 1)])
            for i in range(count)]
    return element("grid", [("Name", "cite"), ("spax", 0.0), ("spay", -21.0), ("grdx", 1), ("grdy", count),
                            ("numc", len(rows))], "".join(rows))


def board_contract_rows(count):
    # The theme select's contract rows, one under the other in the narrow column on the right:
    # the creature's (or score's) icon on the left, its name over what is asked on the right of
    # it, both starting at the same edge, so that a long name never runs into the count.
    def left(name, y, scale):
        return node("font", name, resr="Fonts//AgentOrange.fnt", posx=-50.0, posy=float(y), sclx=scale, scly=scale,
                    layr=1, ntxt=1, txt1="", clr1=1.0, clg1=1.0, clb1=1.0, cla1=1.0, ali1=0, alv1=1)

    rows = [node("scnn", "it%02d" % i, [
        node("scnn", "open", [
            node("scnn", "icon", posx=-72.0, sclx=0.5, scly=0.5), left("titl", 6, 0.3), left("text", -9, 0.35),
            node("scnn", "pass", [sprite("mark", "UI//Icons//Pass.png", sort=200001)], posx=84.0),
            node("scnn", "fail", [sprite("mark", "UI//Icons//Fail.png", sort=200001)], posx=84.0),
            node("scnn", "prog")]),
        node("scnn", "clos")]) for i in range(count)]
    return element("grid", [("Name", "cite"), ("spax", 0.0), ("spay", -30.0), ("grdx", 1), ("grdy", count),
                            ("posy", 29.0), ("numc", len(rows))], "".join(rows))


def contract_pane(count, narrow=False):
    # The whole pane: title, subtitle, the rows, the information items (copied from 'item'
    # for each fact about the hunt) and the reward with its pop-up. A narrow pane (the theme
    # select's right-hand column) has its own rows, and smaller information items and reward
    # that stay inside the column.
    # A fact's pop-up and the reward's: a small panel with the words and a Close, drawn over
    # the page (a tap on the item opens it; the page takes no other press while it is open).
    def pop_up(words, x, y):
        return node("scnn", "pup ", [top_sprite("pane", "UI//Panels//PanelSolid.png", sclx=0.5, scly=0.55)] + words +
                    [top_button("clos", "Close", 0, -36, 0.6)], posx=float(x), posy=float(y))

    def info_popup(x, y):
        return pop_up([top_label("ite%d" % i, "", 0, 34 - 18 * i, scale=0.3) for i in range(3)], x, y)

    def reward_popup(x, y):
        return pop_up([top_label("text", "Your reward", 0, 16, scale=0.35)], x, y)

    # The items' and the reward's hit areas are their own pictures, not their pop-ups' panels;
    # an empty idle face lets each take a touch while its picture stays as it is.
    def own_area(left, bottom, right, top):
        return dict(cbnd=0, minx=float(left), miny=float(bottom), maxx=float(right), maxy=float(top))
    fact_area = own_area(-18, -21, 18, 12)
    reward_area = own_area(-12, -12, 40, 12)
    if not narrow:
        return [label("titl", "", 0, 70, scale=0.45), label("stit", "", 0, 52, scale=0.35), contract_rows(count),
                # The facts side by side, each word under its picture, left of the reward.
                element("grid", [("Name", "aigr"), ("spax", 44.0), ("spay", 0.0), ("grdx", 4), ("grdy", 1),
                                 ("posx", -90.0), ("posy", -46.0), ("numc", 1)],
                        node("butt", "item", [node("scnn", "idle"), node("scnn", "icon", sclx=0.5, scly=0.5), info_popup(0, 70)], **fact_area)),
                # The reward's amount starts right of its coin.
                node("butt", "rewa", [node("scnn", "idle"), node("scnn", "icon", sclx=0.5, scly=0.5),
                                      node("font", "text", resr="Fonts//AgentOrange.fnt", posx=13.0, sclx=0.35, scly=0.35,
                                           layr=1, ntxt=1, txt1="", clr1=1.0, clg1=1.0, clb1=1.0, cla1=1.0, ali1=0, alv1=1),
                                      reward_popup(0, 70)],
                     posx=70.0, posy=-56.0, **reward_area)]
    # From the top: title, subtitle, the facts about the hunt with the reward on their right
    # (the facts' pictures a few pixels clear of the subtitle), then the objectives, all above
    # the page's shop button.
    item = node("butt", "item", [node("scnn", "idle"), node("scnn", "icon", sclx=0.5, scly=0.5), info_popup(0, -70)], **fact_area)
    return [label("titl", "", 0, 105, scale=0.45), label("stit", "", 0, 88, scale=0.35), board_contract_rows(count),
            element("grid", [("Name", "aigr"), ("spax", 38.0), ("spay", 0.0), ("grdx", 4), ("grdy", 1),
                             ("posx", -72.0), ("posy", 68.0), ("numc", 1)], item),
            # The reward's amount starts right of its coin and runs towards the screen's edge.
            node("butt", "rewa", [node("scnn", "idle"), node("scnn", "icon", sclx=0.5, scly=0.5),
                                  node("font", "text", resr="Fonts//AgentOrange.fnt", posx=13.0, sclx=0.35, scly=0.35,
                                       layr=1, ntxt=1, txt1="", clr1=1.0, clg1=1.0, clb1=1.0, cla1=1.0, ali1=0, alv1=1),
                                  reward_popup(-50, -70)],
                 posx=40.0, posy=66.0, **reward_area)]


def write_hunt_screens(w):
    """The screens around a hunt, laid out with the node names their states look up."""
    def texts(names, top, step=22, scale=0.4):
        return [label(name, "", 0, top - i * step, scale=scale) for i, name in enumerate(names)]

    def wide_button(name, text, x, y=0):
        # The states find these as panels holding a button of the same name.
        return node("sudn", name, [button(name, text, 0, 0)], posx=float(x), posy=float(y))

    def continue_bar():
        return node_file(node("sion", "slid", [button("cont", "Go on", 0, 40)]))

    # Before the hunt: the contract's objectives and the way on.
    # An opaque panel in the middle of the hunt, clear of the time above and the score and gun
    # boxes on the right: the title, the contract's words, then the time and each objective with
    # its caption. The state moves the rows down as they fill, so the words stand above where the
    # first row can reach. The row of tallies runs under its top: the panel and its words draw
    # over the HUD, the objectives' icons over the panel.
    w.text("UI//PreHuntState//MiddleCenter.xml", node_file(node("sudn", "page", [node("sion", "pane", [
        sprite("back", "UI//Panels//PanelSolid.png", 0, 14, sclx=0.58, scly=0.9, sort=BRIEFING_ORDER),
        label("titl", "The Hunt", 0, 100, scale=0.45, sort=BRIEFING_ORDER + 1),
        node("scnn", "coll", [briefing_rows(4)], posy=38.0),
        node("scnn", "colr", [node("scnn", "desc", [
            label(name, "", 0, 84 - i * 10, scale=0.28, sort=BRIEFING_ORDER + 1)
            for i, name in enumerate(["des0", "des1", "des2", "des3"])])])])])))
    w.text("UI//PreHuntState//BottomCenter.xml", continue_bar())
    # After the hunt: the results, each number beside its caption, and the ways home, again and
    # on, small enough for three side by side on the narrowest screen and clear of the panel.
    def result(name, caption, x, y):
        return [label("l" + name[1:], caption, x - 40, y, colour=(0.9, 0.86, 0.63), scale=0.35),
                label(name, "0", x + 45, y, scale=0.4)]

    def results_way(name, text, x, y):
        # The text sorts after the button's faces, which come back into the draw list each time
        # the button slides in or is touched.
        words = node("font", "text", resr="Fonts//AgentOrange.fnt", sclx=0.6, scly=0.6, layr=1, sort=200000, ntxt=1,
                     txt1=text, clr1=1.0, clg1=1.0, clb1=1.0, cla1=1.0, ali1=1, alv1=1)
        return node("sudn", name, [node("butt", name, [
            sprite("idle", "UI//Buttons//Button.png"), sprite("down", "UI//Buttons//ButtonDown.png"), words],
            sclx=0.8, scly=0.8)], posx=float(x), posy=float(y))

    w.text("UI//PostHuntState//MiddleCenter.xml", node_file(node("sudn", "page", [node("sion", "pane", [
        # The panel leaves room under it, above the ways on, for the first results' tip.
        sprite("back", "UI//Panels//Panel.png", 0, 32, scly=0.86), label("titl", "Results", 0, 108, scale=0.5),
        # The verdict of a done contract, in up to four lines under the title.
        node("scnn", "desc", texts(["des0", "des1", "des2", "des3"], 88, step=11, scale=0.3))] +
        result("scor", "Score", -85, 38) + result("accu", "Hits", 85, 38) + result("time", "Time", -85, 8) +
        result("cash", "Cash", 85, 8) + result("gold", "Gold", -85, -22) + result("xper", "XP", 85, -22))])))
    w.text("UI//PostHuntState//BottomCenter.xml", node_file(
        node("sion", "slid", [results_way("home", "Home", -150, 26), results_way("retr", "Again", 0, 26),
                              results_way("play", "On", 150, 26)]) +
        node("sion", "csli", [results_way("cont", "Go on", 0, 26)])))
    # The pause menu: the hunt shaded, a panel with the contract (its banner and its rows) on the
    # left and the sound and music switches (labelled by the menu) on the right; the ways out
    # below.
    w.text("UI//PauseScreen//PauseMenuMiddleCenter.xml", node_file(
        sprite("shad", "UI//Panels//Shade.png", sclx=120.0, scly=80.0) + node("sudn", "scnn", [
            sprite("back", "UI//Panels//Panel.png", 0, 14, sclx=1.25, scly=1.03), label("titl", "Paused", 0, 114, scale=0.5),
            node("scnn", "audi", [node("scnn", "butt", [switch("sfx ", "sena", "sdis", "SFX ON", 136, 60),
                                                        switch("musi", "mena", "mdis", "MUSIC ON", 136, 4)])]),
            node("sion", "mdet", [node("scnn", "unac"), node("scnn", "achi"), sprite("icon", "UI//Buttons//SwitchOn.png", -110, 0),
                                  label("titl", "", 0, 0, scale=0.4), label("targ", "", 60, 0, scale=0.4),
                                  label("des0", "", 0, -16, scale=0.3), label("des1", "", 0, -30, scale=0.3)],
                 posx=-76.0, posy=92.0),
            # The rows' marks keep clear of the switches on their right.
            node("scnn", "kill", contract_pane(3), posx=-76.0, posy=-26.0)])))
    def way(name, text, x):
        # A container the menu opens holding its button, a little smaller than the others so
        # that three fit side by side.
        return node("sudn", name, [node("butt", name, [
            sprite("idle", "UI//Buttons//Button.png"), sprite("down", "UI//Buttons//ButtonDown.png"), label("text", text)],
            sclx=0.85, scly=0.85)], posx=float(x), posy=32.0)

    w.text("UI//PauseScreen//PauseMenuBottomCenter.xml", node_file(node("scnn", "scnn", [node("sion", "slid", [
        way("home", "Home", -150), way("play", "Resume", 0), way("retr", "Again", 150)])])))
    # The pop-ups over the hunt.
    def top_continue_bar():
        return node_file(node("sion", "slid", [top_button("cont", "Go on", 0, 40)]))

    w.text("UI//KilledADoeState//MiddleCenter.xml", node_file(node("sudn", "page", [
        top_sprite("back", "UI//Panels//PanelSolid.png", 0, 24, scly=0.6), top_label("titl", "You shot a doe!", 0, 44, 0.5),
        top_label("text", "Does are not to be hunted.", 0, 16, 0.4), top_label("tex2", "The hunt is over.", 0, -6, 0.4)])))
    w.text("UI//KilledADoeState//BottomCenter.xml", top_continue_bar())
    # The predator's pop-up: its panel clear of the way on under it, the predator's picture just
    # under the words that name it.
    w.text("UI//KilledByAPredatorState//MiddleCenter.xml", node_file(node("sudn", "page", [
        top_sprite("back", "UI//Panels//PanelSolid.png", 0, 12, scly=0.85), node("sion", "fail", [node("scnn", "titl", [
            top_label("text", "", 0, 44, 0.4), node("scnn", "icon", posy=14.0)])])])))
    w.text("UI//KilledByAPredatorState//BottomCenter.xml", top_continue_bar())
    w.text("UI//CurrentAchievementState//MiddleCenter.xml", node_file(node("sudn", "page", [
        sprite("back", "UI//Panels//Panel.png"), label("titl", "Contract", 0, 90, scale=0.5),
        node("scnn", "kill", contract_pane(6))])))
    w.text("UI//CurrentAchievementState//BottomCenter.xml", continue_bar())
    # One icon for each fact the contract pane can tell about a hunt, named as the pane asks for
    # it: a picture of the hour (the sun, the sun going down, the moon, the moon with a lamp's
    # beam) or of the hunt, and the fact's word under it, so that none reads as a coin.
    def fact_picture(name, draw_it):
        picture = Image.new("RGBA", (40, 40), (0, 0, 0, 0))
        draw_it(ImageDraw.Draw(picture))
        w.image("UI//Icons//Fact%s.png" % name, picture)
        return "UI//Icons//Fact%s.png" % name

    def sun(draw):
        for k in range(8):
            a = k * math.pi / 4.0
            draw.line((20 + 11 * math.cos(a), 20 + 11 * math.sin(a), 20 + 18 * math.cos(a), 20 + 18 * math.sin(a)),
                      fill=(255, 210, 60, 255), width=3)
        draw.ellipse((11, 11, 29, 29), fill=(255, 210, 60, 255), outline=(255, 255, 255, 255), width=1)

    def dusk(draw):
        draw.pieslice((6, 12, 34, 40), 180, 360, fill=(240, 130, 50, 255), outline=(255, 255, 255, 255))
        draw.line((2, 26, 38, 26), fill=(255, 255, 255, 255), width=2)

    def moon(draw):
        draw.ellipse((6, 6, 34, 34), fill=(220, 225, 255, 255))
        draw.ellipse((14, 2, 40, 28), fill=(0, 0, 0, 0))

    def lamp(draw):
        draw.polygon([(4, 36), (16, 4), (26, 4), (38, 36)], fill=(255, 236, 170, 160))
        draw.ellipse((13, 1, 29, 11), fill=(255, 250, 220, 255), outline=(90, 70, 20, 255))

    pictures = {"Sun": fact_picture("Sun", sun), "Dusk": fact_picture("Dusk", dusk),
                "Moon": fact_picture("Moon", moon), "Lamp": fact_picture("Lamp", lamp)}
    facts = {"day ": ("Sun", "Day"), "even": ("Dusk", "Dusk"), "nigh": ("Moon", "Night"), "spot": ("Lamp", "Spotter"),
             "sgde": ("Bullseye", "Range"), "sgto": ("Bullseye", "Targets"), "stam": ("Accuracy", "Stampede"),
             "floc": ("Accuracy", "Flock"), "pred": ("ContractFailed", "Predator"), "mgun": ("Accuracy", "MG only"),
             "proj": ("Accuracy", "Launcher"), "snip": ("Accuracy", "Rifle only"), "shot": ("Accuracy", "Shotgun"),
             "expl": ("Accuracy", "Bombs")}
    # The contract pane shows each fact at half size, the facts 38 apart on the theme select:
    # each word is drawn 0.62 high, a capital seven pixels or more on the smallest screen (as
    # tall as the HUD's smallest words), just under its picture, and at most 0.48 wide, so that
    # the facts keep their room beside each other; a word longer than the room beside its
    # neighbours is narrowed further to fit it.
    def fact_word(word):
        height = 0.62
        width = min(0.48, FACT_WORD_ROOM / font_advance(word)) if word else 0.48
        return node("font", "name", resr="Fonts//AgentOrange.fnt", posx=0.0, posy=-32.0, sclx=round(width, 3),
                    scly=height, layr=1, ntxt=1, txt1=word, clr1=1.0, clg1=1.0, clb1=1.0, cla1=1.0, ali1=1, alv1=1)

    w.text("UI//Icons//MissionInfoIcons.xml", node_file("".join(
        node("scnn", fact, [sprite("pict", pictures.get(icon, "UI//Icons//%sContractIcon.png" % icon)),
                            fact_word(word)])
        for fact, (icon, word) in facts.items())))
    note = Image.new("RGBA", (32, 16), (0, 0, 0, 0))
    ImageDraw.Draw(note).rectangle((0, 0, 31, 15), fill=(90, 170, 90, 255), outline=(40, 90, 40, 255))
    write_animation(w, "UI//InventoryInfo//CashNote.ini", note)


# The tutorial strip: its width and its middle's place from the top-centre anchor (it lies
# between the HUD's tallies, whose right edge is 130 from the left, and its score and gun
# boxes, 352 from the left), and where its frame's buttons stand on it.
TUTORIAL_STRIP_WIDTH = 208
TUTORIAL_STRIP_X = 1.0
TUTORIAL_BUTTON_X = 74.0
# The pointer's arrow (32 x 20) has its tip 9 below its middle. It is drawn over the HUD (the
# tutorial's arena comes after it).
ARROW_TIP_BELOW_MIDDLE = 9.0


# A tip's strip draws over the screen it teaches (whose own pictures go up to order 200001),
# so that nothing of that screen prints over its words; pop-ups draw over it.
TIP_ORDER = POP_UP_ORDER - 10


def small_button(name, text, x, scale=1.0, face="Small", sort=None):
    """A small button (its idle and down pictures and its text) at x, scaled; with sort, its
    faces drawn at that order and its text over them."""
    faces = {} if sort is None else {"sort": sort}
    words = {} if sort is None else {"sort": sort + 1}
    return node("butt", name, [sprite("idle", "UI//Buttons//%s.png" % face, sclx=scale, scly=scale, **faces),
                               sprite("down", "UI//Buttons//%sDown.png" % face, sclx=scale, scly=scale, **faces),
                               label("text", text, scale=0.5 * scale, **words)], posx=float(x))


def tutorial_text(text, x, scale=1.0, size=0.4):
    """A tutorial page's text in two lines about x: split at the space nearest its middle."""
    words = text.split(" ")
    best = None
    for i in range(1, len(words)):
        first, second = " ".join(words[:i]), " ".join(words[i:])
        if best is None or max(len(first), len(second)) < max(len(best[0]), len(best[1])):
            best = (first, second)
    if best is None:
        return [label("text", text, x, 0, scale=size * scale, sort=TIP_ORDER + 2)]
    return [label("text", best[0], x, 9 * scale, scale=size * scale, sort=TIP_ORDER + 2),
            label("tex2", best[1], x, -9 * scale, scale=size * scale, sort=TIP_ORDER + 2)]


# Where a tutorial's strip (its frame and its pages) stands, from the middle of the screen, and
# its size, by the screen it teaches; a tutorial not named here uses the default frame, near
# the top between the hunt's tallies and its score. Each sits where it covers nothing a player
# must read and no button on its screen: the results' under their rows, above their buttons;
# the theme select's over the theme's picture (under the theme's name, between its arrows),
# clear of the contract pane however many kinds its contract asks for.
TUTORIAL_PLACES = {
    # The first hunt's: along the bottom edge, left of Fire and Load. Zoomed in, the scope's ring
    # stands about the sights in the middle, reaching up toward the top boxes, and the arrow over
    # the buck; down here the strip leaves both clear.
    "DragControls": (TUTORIAL_STRIP_X, -132.0, 1.0),
    # The first results': in the band between the results' panel and their ways on, on neither.
    "FirstTimeOnShotReport": (0.0, -89.0, 0.8),
    "FirstContractOnThemeSelect": (-101.0, 53.0, 0.7),
    "BountyBoard": (-101.0, 53.0, 0.7),
    # The contracts' (their pane runs longer, with up to three kinds): over Hunt!.
    "BountyBoardSelectContract": (120.0, -68.0, 0.85),
    # The shop's: under the category cards; on a category's guns between the gun's card and
    # the purchase panel.
    "MachineGunPurchaseHint": (0.0, -100.0, 1.0),
    "FirstWeaponPurchase": (-28.0, -100.0, 0.68),
}


def strip_slide(y):
    """A strip lower than the default one slides the whole way up out of the screen (the
    default slide, 195 up, leaves it in view)."""
    return {"sldo": -320.0} if y < 52.0 else {}


def write_tutorials(w):
    """The tutorial frames and libraries: a library is a list of pages, each page a layout
    whose 'main' panel slides in; the frame's 'next' and 'okay' buttons move through them.
    Frame and page make one strip, by default near the top of the screen, between the hunt's
    tallies on the left and its score and gun boxes on the right, so that it covers none of
    them; both slide up off the screen (sdir 1)."""
    # Solid, as a panel is: its words read over whatever lies behind the strip. A shade lighter
    # than the panels, so that a tip passing over one (as it slides in) stands apart from it.
    strip = Image.new("RGBA", (TUTORIAL_STRIP_WIDTH, 56), (0, 0, 0, 0))
    ImageDraw.Draw(strip).rounded_rectangle((0, 0, TUTORIAL_STRIP_WIDTH - 1, 55), radius=14, fill=(52, 66, 42, 255),
                                            outline=(230, 220, 160, 255), width=3)
    w.image("Tutorials//Strip.png", strip)
    # The pointer a page puts over the spawn point it names: an arrow pointing down at it.
    arrow = Image.new("RGBA", (32, 20), (0, 0, 0, 0))
    ImageDraw.Draw(arrow).polygon([(10, 1), (21, 1), (21, 8), (30, 8), (15, 18), (1, 8), (10, 8)],
                                  fill=(255, 220, 40, 255), outline=(60, 40, 0, 255))
    w.image("Tutorials//Arrow.png", arrow)
    # The doe the doe's page shows, standing (its feet on the picture's second row from the bottom).
    doe = sample_creatures.side_frame(next(c for c in sample_creatures.ROSTER if c.name == "DabbetDoe"), "Stand", 0)
    w.image("Tutorials//Doe.png", doe)

    def frame(base, scale, x=TUTORIAL_STRIP_X, y=52.0):
        def frame_button(name, text):
            return small_button(name, text, TUTORIAL_BUTTON_X * scale, scale=0.75 * scale, sort=TIP_ORDER + 1)
        w.text(base + ".xml", node_file(node("sion", "main", [
            sprite("pane", "Tutorials//Strip.png", sclx=scale, scly=scale, sort=TIP_ORDER), frame_button("next", ">"),
            frame_button("okay", "OK")], posx=x, posy=y, sdir=1, **strip_slide(y))))
    frame("Tutorials//DefaultFrame", 1.0)
    frame("Tutorials//DefaultFrameMini", 0.8)
    for library, (x, y, scale) in TUTORIAL_PLACES.items():
        frame("Tutorials//%s//Frame" % library, scale, x, y)
    # The hunt's first tutorial: each step waits for the player to do one thing (or for the
    # frame's button), and the last ends the hunt 2 s after the second buck falls.
    steps = [("Drag", "DabbetHunterTutorialDragControls", "Drag the sights to the arrow."),
             ("ZoomIn", "DabbetHunterDoubleTapZoomIn", "Tap twice to look closer."),
             ("Fire", "DabbetHunterPressFireToShoot", "Sights on a buck: press Fire!"),
             ("FireAgain", "DabbetHunterPressFireAgainToKill", "Fire until the buck falls."),
             ("ZoomOut", "DabbetHunterDoubleTapZoomOut", "Tap twice to look wider."),
             ("Reload", "DabbetHunterPressReload", "Press Load to fill the gun."),
             ("Switch", "DabbetHunterSwitchWeapon", "More guns wait in the shop."),
             ("Doe", "DabbetHunterDoeWarning", "Never shoot a doe!"),
             ("FinalBuck", "DabbetHunterKillFinalBuck", "One more buck ends the hunt.")]
    # The last page's words while both its bucks are still to come.
    two_bucks_text = "Two more bucks end the hunt."
    # The pages that point at a spawn point of the meadow, and which.
    pointers = {"Drag": "BuckSpawn01", "ZoomIn": "BuckSpawn01", "Fire": "BuckSpawn01", "FireAgain": "BuckSpawn01",
                "Doe": "DoeSpawn01"}
    libraries = {
        "DragControls": steps,
        "Controls": [("Aim", "", "Drag anywhere to aim."), ("Shoot", "", "Fire shoots, Load reloads.")],
        "FirstTimeOnShotReport": [("Report", "", "Every shot is scored here.")],
        "FirstMissionComplete": [("Done", "", "Mission done! Pick the next.")],
        "BountyBoard": [("Board", "", "Contracts pay extra cash.")],
        "BountyBoardSelectContract": [("Pick", "", "Pick a contract to take it.")],
        "FirstContractOnThemeSelect": [("Contract", "", "A contract waits here.")],
        "FirstWeaponPurchase": [("Buy", "", "Pick a gun, then pay its price.")],
        "MachineGunPurchaseHint": [("Hint", "", "Machine guns wait in the shop.")],
    }
    for library in sorted(libraries):
        folder = "Tutorials//%s//" % library
        entries = ""
        for name, cls, text in libraries[library]:
            pairs = [("Name", name)] + ([("ClassName", cls)] if cls else []) + [("BlockLowerLayers", "false")]
            entries += element("Tutorial", pairs)
            # The text in two lines left of the frame's button. The last buck's page holds the
            # hunt until its own Go (between the text and the frame's OK) or the OK puts it
            # away; either way the clock runs on and the next buck ends the hunt. Go only hides
            # the page while OK ends the tutorial, so Go wears the blue face, OK the green.
            x, y, scale = TUTORIAL_PLACES.get(library, (TUTORIAL_STRIP_X, 52.0, 1.0))
            if cls == "DabbetHunterKillFinalBuck":
                # Its words for one buck more ('one ') and for two ('two ', shown while no buck
                # has fallen yet: pages passed by their buttons come here with none). Two buttons
                # leave the words the strip's left half: smaller print, between the strip's left
                # edge and Go.
                page = [node("scnn", "one ", tutorial_text(text, -57.0 * scale, scale, size=0.3)),
                        node("scnn", "two ", tutorial_text(two_bucks_text, -57.0 * scale, scale, size=0.3),
                             visi=0),
                        small_button("hide", "Go", 20.0 * scale, scale=0.75 * scale, face="SmallBlue",
                                     sort=TIP_ORDER + 1)]
            else:
                page = tutorial_text(text, -30.0 * scale, scale)
            w.text(folder + name + ".xml", node_file(node("sion", "main", page, posx=x, posy=y, sdir=1,
                                                          **strip_slide(y))))
            # What the page adds to the world while it shows: the pointer of a pointing page,
            # moved onto the spawn point's place, the arrow's tip there. The doe's page also
            # shows a doe standing there (a new player's hunts have no does of their own).
            arena = ""
            if library == "DragControls" and name in pointers:
                marks = [sprite("arro", "Tutorials//Arrow.png", 0, ARROW_TIP_BELOW_MIDDLE, layer=0)]
                if name == "Doe":
                    feet = -sample_themes.POINTED_SPAWN_RISE
                    marks.insert(0, sprite("doe ", "Tutorials//Doe.png", 0, feet + doe.size[1] / 2.0 - 2, layer=0))
                arena = node("scnn", "scnn", marks)
            w.text(folder + name + "PlayingArena.xml", node_file(arena))
        w.text(folder + "Tutorials.xml", descriptive(element("Tutorials", [("Name", "Tutorials")], entries)))


def write_switch_art(w):
    """The sound and music switches' lamps, and the plates that cover what lies below a screen."""
    lamp = Image.new("RGBA", (22, 22), (0, 0, 0, 0))
    ImageDraw.Draw(lamp).ellipse((1, 1, 20, 20), fill=(90, 220, 70, 255), outline=(255, 255, 255, 255), width=2)
    w.image("UI//Buttons//SwitchOn.png", lamp)
    lamp = Image.new("RGBA", (22, 22), (0, 0, 0, 0))
    draw = ImageDraw.Draw(lamp)
    draw.ellipse((1, 1, 20, 20), fill=(90, 90, 90, 255), outline=(255, 255, 255, 255), width=2)
    draw.line((5, 16, 16, 5), fill=(230, 50, 40, 255), width=3)
    w.image("UI//Buttons//SwitchOff.png", lamp)
    w.image("UI//Panels//Shade.png", Image.new("RGBA", (8, 8), (0, 0, 0, 190)))
    w.image("UI//Panels//Plate.png", Image.new("RGBA", (8, 8), (25, 35, 20, 255)))
    # The dark cover a pop-up lays over the whole window, and its panel, which nothing under
    # it may show through.
    w.image("UI//Panels//Cover.png", Image.new("RGBA", (8, 8), (8, 10, 8, 255)))
    panel = Image.new("RGBA", (360, 220), (0, 0, 0, 0))
    ImageDraw.Draw(panel).rounded_rectangle((0, 0, 359, 219), radius=18, fill=(30, 40, 25, 255),
                                            outline=(230, 220, 160, 255), width=3)
    w.image("UI//Panels//PanelSolid.png", panel)


def switch(name, on, off, text, x, y):
    """A sound or music switch: a button with its lamp lit ('on' sprite) or crossed ('off') and its name.
    The lamps sort after the button's faces, which the button plays again at every touch."""
    return node("butt", name, [sprite("idle", "UI//Buttons//Button.png"), sprite("down", "UI//Buttons//ButtonDown.png"),
                               sprite("rel ", "UI//Buttons//Button.png"),
                               sprite(on, "UI//Buttons//SwitchOn.png", -56, 0, sort=200000),
                               sprite(off, "UI//Buttons//SwitchOff.png", -56, 0, sort=200000),
                               label("text", text, 12, 0, scale=0.45)], posx=float(x), posy=float(y))


def cover():
    """What a screen that fills the window lays under its panel: the backdrop on a plain plate
    wide enough for any window's shape."""
    return (sprite("plat", "UI//Panels//Plate.png", sclx=120.0, scly=80.0) +
            sprite("cove", "UI//FrontEnd//Backdrop.png"))


def mission_card(w, name="larg", bounty=False):
    """The theme select's mission card ('larg'): a pinned note the player taps to hunt, showing
    what the mission asks for (a buck, a score or targets), its weapon, its cash reward and the
    level it needs. The board fills it in for each mission. A bounty board card ('mas0' to
    'mas2') keeps its theme pictures one level deeper and takes a contract body (see
    contract_bodies)."""
    card = Image.new("RGBA", (64, 56), (0, 0, 0, 0))
    draw = ImageDraw.Draw(card)
    draw.rounded_rectangle((0, 0, 63, 55), radius=5, fill=(240, 228, 190, 255), outline=(120, 80, 45, 255), width=2)
    w.image("UI//FrontEnd//Themes//Card.png", card)
    draw.rounded_rectangle((0, 0, 63, 55), radius=5, fill=(205, 190, 140, 255), outline=(255, 255, 255, 255), width=2)
    w.image("UI//FrontEnd//Themes//CardDown.png", card)
    coin = Image.new("RGBA", (20, 20), (0, 0, 0, 0))
    ImageDraw.Draw(coin).ellipse((1, 1, 18, 18), fill=(240, 200, 60, 255), outline=(150, 110, 20, 255), width=2)
    w.image("UI//FrontEnd//Themes//Coin.png", coin)

    def mark(name, colour, shape):
        picture = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
        draw = ImageDraw.Draw(picture)
        if shape == "pin":
            draw.ellipse((3, 1, 12, 10), fill=colour + (255,), outline=(40, 40, 40, 255))
            draw.line((8, 10, 8, 15), fill=(60, 60, 60, 255), width=2)
        elif shape == "buck":
            draw.ellipse((2, 6, 13, 13), fill=colour + (255,))
            draw.line((4, 6, 2, 1), fill=colour + (255,), width=2)
            draw.line((11, 6, 13, 1), fill=colour + (255,), width=2)
        elif shape == "ring":
            draw.ellipse((1, 1, 14, 14), outline=colour + (255,), width=2)
            draw.ellipse((6, 6, 9, 9), fill=colour + (255,))
        else:
            draw.rectangle((1, 5, 14, 10), fill=colour + (255,))
        w.image("UI//FrontEnd//Themes//%s.png" % name, picture)
        return "UI//FrontEnd//Themes//%s.png" % name

    pins = [sprite(n, mark("Pin" + n.strip(), c, "pin"), 0, 27, sort=200001)
            for n, c in (("yell", (240, 210, 40)), ("red ", (220, 50, 40)), ("gree", (60, 180, 60)),
                         ("blue", (60, 110, 220)))]
    kinds = [sprite("dabb", mark("KindBuck", (120, 70, 30), "buck"), -20, 14, sort=200001),
             sprite("scor", mark("KindScore", (200, 150, 20), "ring"), -20, 14, sort=200001),
             sprite("targ", mark("KindTarget", (200, 40, 30), "ring"), -20, 14, sort=200001)]
    guns = [sprite(n, mark("Gun" + n.strip(), (70, 70, 70), "gun"), 20, 14, sort=200001)
            for n in ("mgun", "proj", "snip", "shot", "expl")]
    def ink(name, text, x, y, scale):
        # Dark print drawn over the card's picture.
        return node("font", name, resr="Fonts//AgentOrange.fnt", posx=float(x), posy=float(y), sclx=scale, scly=scale, layr=1,
                    sort=200001, ntxt=1, txt1=text, clr1=0.25, clg1=0.15, clb1=0.05, cla1=1.0, ali1=1, alv1=1)

    pictures = sample_themes.card_pictures()
    if bounty:
        return contract_card(w, name, pictures, kinds, guns, ink)
    return node("scnn", name, [node("scnn", "rotz", [
        button("butt", "", 0, 0, image="UI//FrontEnd//Themes//Card.png"),
        node("scnn", "pict", pictures),
        node("scnn", "icon", kinds), node("scnn", "gun ", guns), node("scnn", "pin ", pins),
        ink("gtex", "", 0, -4, 0.25), node("scnn", "llev", [ink("text", "", 0, -23, 0.25)])]),
        # The reward is read straight under the card: it stays upright.
        node("scnn", "rewa", [sprite("coin", "UI//FrontEnd//Themes//Coin.png", -14, -14, sclx=0.6, scly=0.6,
                                     sort=200001),
                              ink("text", "0", 6, -14, 0.35)])])


# The bounty board's contract card: a wide strip, one under the other down the left column, so
# that the largest contract (three kinds of creature with long names) reads on three lines
# between the theme's picture and the reward. From the left: the pin, the theme's small picture
# with the kind of hunt and the gun under it, the body (the creatures' icons in a column and
# what is asked beside them), the reward. Its middle is the card's origin. It is wide enough for
# the body's lines at their own size, which reads at 480x320.
CONTRACT_CARD_SIZE = (260, 36)


def contract_card(w, name, pictures, kinds, guns, ink):
    width, height = CONTRACT_CARD_SIZE
    for suffix, fill, edge in (("", (240, 228, 190, 255), (120, 80, 45, 255)),
                               ("Down", (205, 190, 140, 255), (255, 255, 255, 255))):
        card = Image.new("RGBA", (width, height), (0, 0, 0, 0))
        ImageDraw.Draw(card).rounded_rectangle((0, 0, width - 1, height - 1), radius=5, fill=fill, outline=edge, width=2)
        w.image("UI//FrontEnd//Themes//ContractCard%s.png" % suffix, card)

    def moved(element, x, y):
        # A card's mark moved into the strip's own place.
        return node("scnn", element[0], element[1], posx=float(x), posy=float(y))

    pins = [sprite(n, "UI//FrontEnd//Themes//Pin%s.png" % n.strip(), -124, 12, sort=200001)
            for n in ("yell", "red ", "gree", "blue")]
    # The kind marks and gun marks stand at (-20, 14) and (20, 14) in their nodes: moved beside
    # the picture, the kind above the gun.
    return node("scnn", name, [node("scnn", "rotz", [
        button("butt", "", 0, 0, image="UI//FrontEnd//Themes//ContractCard.png"),
        # The theme's small picture (drawn 12 above its node) at the left end.
        node("scnn", "pict", [node("scnn", "pict", pictures)], posx=-106.0, posy=-10.0),
        moved(("icon", kinds), -58, -6), moved(("gun ", guns), -98, -22), node("scnn", "pin ", pins),
        # A lent gun's word stands under the reward, clear of the card's edges.
        ink("gtex", "", 98, -11, 0.16), node("scnn", "llev", [ink("text", "", 112, -11, 0.2)])]),
        node("scnn", "rewa", [sprite("coin", "UI//FrontEnd//Themes//Coin.png", 90, 4, sclx=0.6, scly=0.6,
                                     sort=200001),
                              ink("text", "0", 112, 4, 0.3)])])


def card_ink(name, text, x, y, scale):
    """Dark print on a mission card."""
    return node("font", name, resr="Fonts//AgentOrange.fnt", posx=float(x), posy=float(y), sclx=scale, scly=scale, layr=1,
                sort=200002, ntxt=1, txt1=text, clr1=0.25, clg1=0.15, clb1=0.05, cla1=1.0, ali1=1, alv1=1)


def contract_bodies():
    """What the bounty board lays on a contract card under its picture: for a contract on one,
    two or three kinds of creature ('mck1' to 'mck3') the creatures' icons and what is asked of
    each ("3 BUCK"); for a score contract ('mcsc') the score asked for in four digits; for a
    contract on the range's targets ('mcta') the target's picture and how many are asked for
    ("12 TARGETS")."""
    # The body lies on the wide contract card (see contract_card), between the theme's picture
    # and the reward: the creatures' icons in a column, what is asked beside them. The lines
    # are drawn at their own scale, tall enough to read at 480x320: the board fits them to 120
    # pixels of the card, which hold "12 FOUR-HORNED GOAT," on a line, and lays the lines a
    # text takes evenly about the middle of the card.
    kill = node("scnn", "mck1", [
        node("scnn", "rotz", [node("scnn", "dab0", [node("scnn", "icon", posx=-56.0, posy=0.0, sclx=0.35, scly=0.35)])]),
        node("scnn", "ecou", [card_ink("tex0", "", 0, 0, 0.27)], posx=16.0),
        node("scnn", "btex"), node("scnn", "titl")])
    bodies = [kill]
    # Three creatures' icons stand a little closer than their lines and a little smaller, so that
    # each lies beside a line whether the text takes two lines or three.
    for count in (2, 3):
        step = 11.0 if count == 3 else 14.0
        top = step * (count - 1) / 2.0
        icon_step, icon_scale = (9.0, 0.18) if count == 3 else (step, 0.22)
        icon_top = icon_step * (count - 1) / 2.0
        icons = [node("scnn", "dab%d" % i, [node("scnn", "icon", posx=-56.0, posy=icon_top - icon_step * i,
                                                 sclx=icon_scale, scly=icon_scale)]) for i in range(count)]
        lines = [card_ink("tex%d" % i, "", 0, top - step * i, 0.27) for i in range(count)]
        bodies.append(node("scnn", "mck%d" % count, [node("scnn", "rotz", icons),
                                                     node("scnn", "ecou", lines, posx=16.0),
                                                     node("scnn", "btex"), node("scnn", "titl")]))
    bodies.append(node("scnn", "mcsc", [
        node("scnn", "rotz", [node("scnn", "scor", [card_ink("ite%d" % i, "", -6 + 8 * i, 0, 0.35) for i in range(4)])]),
        node("scnn", "btex"), node("scnn", "titl")]))
    # A target contract's picture stands where a kill contract's creature does, what is asked
    # beside it ("12 TARGETS"). The pictures are the ones its rows show in the contract pane and
    # the briefing: the plain target, the bullseye, or a named target's own picture, which the
    # board lays over the plain one.
    target = "Components//Common//Target//Target//Icon.png"
    bodies.append(node("scnn", "mcta", [
        node("scnn", "rotz", [node("scnn", "targ", [
            sprite("bgnb", target, 0, 0, sclx=0.35, scly=0.35),
            sprite("bgbu", "UI//Icons//BullseyeContractIcon.png", 0, 0, sclx=0.35, scly=0.35),
            node("scnn", "icon", posx=0.0, posy=0.0, sclx=0.35, scly=0.35)], posx=-56.0)]),
        node("scnn", "ecou", [card_ink("tex0", "", 0, 0, 0.27)], posx=16.0),
        node("scnn", "btex"), node("scnn", "titl")]))
    return bodies


def write_layouts(w):
    write_contract_marks(w)
    write_switch_art(w)
    for screen in ("Splash", "Frontend", "Default"):
        w.text("UI//LoadingScreens//LoadingScreen%s.xml" % screen,
               node_file(label("titl", "Loading", 420, 20, scale=0.4)))
    w.text("UI//DisclaimerState//MiddleCenter.xml", node_file(anchor([
        sprite("pane", "UI//Panels//Panel.png"),
        label("titl", "A game of make-believe", 0, 60),
        label("text", "No real animal was harmed.", 0, 20),
        button("okay", "OK", 0, -60)])))
    # The offer of more time when a hunt's time runs out with its contract open: a gold buys
    # more, 'back' lets the hunt end; the confirmation names what was bought and its 'back'
    # goes on with the hunt.
    # An opaque panel over the hunt, which stays in sight around it.
    w.text("UI//ExtendLevelTimeState//ExtendLevelTimeState.xml", node_file(anchor([
        node("sudn", "page", [top_sprite("pane", "UI//Panels//PanelSolid.png"), top_label("titl", "Time is up", 0, 80),
                              top_label("text", "More time for the contract?", 0, 40),
                              # The gold the player holds (the state writes it), over the price,
                              # beside the gem that stands for gold wherever a balance shows.
                              top_sprite("hgem", "UI//Shop//Gem.png", -70, 14, depth=2, sclx=0.7, scly=0.7),
                              top_label("hgol", "", 8, 14, 0.35),
                              top_button("ugol", "1 Gold", 0, -20), top_button("back", "No thanks", 0, -80)]),
        node("sudn", "vcom", [top_sprite("pane", "UI//Panels//PanelSolid.png"),
                              node("scnn", "desc", [top_label("txt2", "", 0, 20)]),
                              top_button("back", "Hunt on", 0, -50)])])))
    w.text("UI//FrontEnd//Pages//MainMenu.xml", node_file(anchor([
        sprite("back", "UI//FrontEnd//Backdrop.png"),
        label("titl", "Dabbet Hunter", 0, 100),
        button("play", "Play", 0, 20),
        button("sett", "Settings", 0, -40),
        button("extr", "Extras", 0, -100)])))
    # The settings page covers the title menu: its own backdrop, a panel ('scnn') with the sound
    # and music switches and the way back.
    w.text("UI//FrontEnd//Pages//Settings.xml", node_file(cover() + node("sudn", "scnn", [
        sprite("pane", "UI//Panels//Panel.png"),
        label("titl", "Settings", 0, 80),
        node("scnn", "audi", [node("scnn", "butt", [switch("sfx ", "sena", "sdis", "Sound", 0, 30),
                                                    switch("musi", "mena", "mdis", "Music", 0, -24)])]),
        button("done", "Done", 0, -78)])))
    # The extras page likewise: the switches again, a word about the game for a player without
    # an online account ('enon'; 'eios' would hold the achievements), and the way back.
    w.text("UI//FrontEnd//Pages//Extras.xml", node_file(cover() + node("sudn", "scnn", [
        sprite("pane", "UI//Panels//Panel.png"), label("titl", "Extras", 0, 80),
        node("scnn", "audi", [node("scnn", "butt", [switch("sfx ", "sena", "sdis", "Sound", -84, 30),
                                                    switch("musi", "mena", "mdis", "Music", 84, 30)])]),
        # The grid lays its child at its own origin: the grid stands where the line goes, half
        # way between the switches and the way back.
        node("grid", "enon", [label("text", "A KestEngine sample game", 0, 0, scale=0.4)], posy=-24.0),
        node("scnn", "clos", [button("wclo", "Close", 0, -78)])])))
    # The theme select page: on the left the theme's name over its picture, browsed with the
    # arrows on either side or by swiping, its markers and its series progress under it; the
    # contract pane on the right, the way to the hunt and the shop bottom right, the mode
    # switch bottom left.
    pages = "UI//FrontEnd//Pages//ThemeSelect"
    theme_w, theme_h = 140, 70

    sample_themes.write_theme_pictures(w)
    # One page per theme and the bounty board's page after them: the pages lie a screen apart,
    # the drag plane steps a page at a time.
    # The theme's picture sits high enough to leave the mission cards under it clear.
    px, py = -100, -107
    theme_pages = sample_themes.theme_pages(px, py)
    theme_grid = element("grid", [("Name", "tgri"), ("spax", 480.0), ("spay", 0.0), ("grdx", len(theme_pages)),
                                  ("grdy", 1), ("numc", len(theme_pages))], "".join(theme_pages))
    theme_drag = element("drag", [("Name", "tdra"), ("losx", 480.0), ("axis", 0), ("numc", 1)], theme_grid)
    # The bounty board's cards, one per slot, and the contract bodies they take (each counted:
    # a child past the grid's count is never read).
    bounty_children = [mission_card(w, "mas%d" % slot, True) for slot in range(3)] + contract_bodies()
    w.text(pages + "TopCenter.xml", node_file(node("scnn", "page", [
        # The theme's name over its series, the board's own title over the contracts.
        node("scnn", "tnam", [label("name", "", -100, -50, scale=0.5), label("boun", "Contracts", -100, -50, scale=0.5)]),
        sample_themes.page_indicator(-100, -64),
        sample_themes.lock_marker(px, py),
        node("scnn", "comp", [label("text", "Series complete", -100, -165, scale=0.35)]),
        # The series cards side by side, a few pixels apart so that each reads as a card of its own.
        element("grid", [("Name", "mthe"), ("spax", 74.0), ("spay", 0.0), ("grdx", 3), ("grdy", 1),
                         ("posx", -198.0), ("posy", -213.0), ("numc", 2)], mission_card(w) + node("scnn", "smal")),
        # The contract cards one under the other down the left column, between the theme's name
        # and the mode switch; each card may stand up to 15 higher (the board's offset), so they
        # lie 52 apart.
        element("grid", [("Name", "mbou"), ("spax", 0.0), ("spay", -52.0), ("grdx", 1), ("grdy", 3),
                         ("posx", -105.0), ("posy", -105.0), ("numc", len(bounty_children))], "".join(bounty_children)),
        theme_drag])))
    # The page's backdrop draws first (the lowest order), the stats bar over it.
    w.text(pages + "MiddleCenter.xml", node_file(
        sprite("plat", "UI//Panels//Plate.png", sclx=120.0, scly=80.0, sort=1) +
        sprite("back", "UI//FrontEnd//Backdrop.png", sclx=1.0, scly=1.0, sort=2) + node("psba", "psba")))
    w.text(pages + "MiddleRightColCenter.xml", node_file(
        node("sion", "slid", [node("scnn", "kill", contract_pane(6, narrow=True))]) +
        node("scnn", "entr", [node("grid", "grid")])))
    w.text(pages + "BottomCenter.xml", node_file(node("sion", "slid", [
        node("drag", "tdra"), button("left", "<", -205, 205, image="UI//Buttons//Small.png"),
        button("righ", ">", 5, 205, image="UI//Buttons//Small.png"),
        node("scnn", "ppan", [label("text", "", 5, 160, scale=0.35)])])))
    # The mode switch: in the hunting series the way to the contracts shows, on the bounty
    # board the way back to the hunts.
    # Under it, in both modes, the way back to the title menu.
    w.text(pages + "BottomLeft.xml", node_file(node("sion", "slid", [
        node("scnn", "them", [button("bboa", "Contracts", 90, 64)]),
        node("scnn", "bboa", [button("them", "Hunts", 90, 64)])]) + shop_button("back", "Back", 90, 20, 0.55)))
    w.text(pages + "BottomRight.xml", node_file(node("sion", "slid", [
        button("play", "Hunt!", -90, 36), button("shop", "Shop", -90, 90)])))
    # The player's rank and energy over the front end.
    # The level over a slim gold bar on a dark track; the energy cells in a row.
    xp_bar = element("hbar", [("Name", "prog"), ("posy", -30.0), ("layr", 1), ("dimx", 84.0), ("dimy", 7.0),
                              ("fbor", 1), ("frcr", 0.9), ("frcg", 0.86), ("frcb", 0.63), ("frca", 1.0),
                              ("fucr", 0.95), ("fucg", 0.78), ("fucb", 0.2), ("fuca", 1.0),
                              ("emcr", 0.12), ("emcg", 0.16), ("emcb", 0.1), ("emca", 1.0), ("leve", 0.0)])
    w.text("UI//PlayerStatsBarState//TopCenter.xml", node_file(node("scnn", "page", [node("scnn", "rank", [
        label("name", "Rank 1", 0, -14, scale=0.4), xp_bar])])))
    cell = Image.new("RGBA", (12, 18), (0, 0, 0, 0))
    draw = ImageDraw.Draw(cell)
    draw.rounded_rectangle((0, 2, 11, 17), radius=2, fill=(80, 200, 70, 255), outline=(230, 240, 200, 255), width=1)
    draw.rectangle((4, 0, 7, 2), fill=(230, 240, 200, 255))
    draw.polygon(((7, 4), (3, 10), (6, 10), (4, 15), (9, 8), (6, 8)), fill=(250, 240, 120, 255))
    w.image("UI//FrontEnd//EnergyCell.png", cell)
    w.text("UI//PlayerStatsBarState//TopLeft.xml", node_file(node("scnn", "page", [node("scnn", "ener", [
        # Under the cells, the time to the next refill (or FULL): energy comes back over time.
        label("use ", "Energy", 60, -16, scale=0.4), label("time", "", 26, -34, scale=0.35),
        node("scnn", "flas", [element("grid", [("Name", "grid"), ("spax", 15.0), ("spay", 0.0), ("grdx", 10),
                                               ("grdy", 1), ("posx", 30.0), ("posy", -15.0), ("numc", 1)],
                                      node("scnn", "item", [sprite("cell", "UI//FrontEnd//EnergyCell.png")]))])])])))
    write_gun_shop(w)
    # The gold held, left of the profile's cash along the top edge (the cash is the profile
    # HUD's; under it the screens put their own buttons): the shop's gem and the count the bar
    # writes.
    w.text("UI//PlayerStatsBarState//TopRight.xml", node_file(node("scnn", "bar ", [node("scnn", "gold", [
        sprite("icon", "UI//Shop//Gem.png", -150, -16), label("text", "0", -115, -16, scale=0.35)])])))
    # The level-up and out-of-energy pop-ups.
    # It comes over the results, which stay in sight around it: the panel holds the title, what
    # was awarded (the state writes the gold; a new rank also fills the energy) and the gold
    # beside its gem.
    w.text("UI//LevelUpState//LevelUpState.xml", node_file(node("scnn", "main", [
        node("sion", "slid", [
            top_sprite("back", "UI//Panels//PanelSolid.png", sclx=0.8, scly=0.85), top_label("txt0", "Rank up!", 0, 64, 0.5),
            top_label("txt1", "", 0, 34, 0.4), top_label("txt2", "a full tank of energy.", 0, 14, 0.4),
            node("scnn", "icon", [top_sprite("gem ", "UI//Shop//Gem.png", -14, -16), top_label("text", "", 14, -16, 0.45)]),
            top_button("okay", "OK", 0, -58, 0.8)])])))
    # Out of energy: the time to the next refill (or that energy is full), ten refills for five
    # gold ('ugol') and the way back ('back'). The sample has no rewarded videos, so no 'wvid'.
    w.text("UI//OutOfEnergyState//OutOfEnergyState.xml", node_file(node("scnn", "main", [node("sion", "page", [
        top_sprite("back", "UI//Panels//PanelSolid.png"), top_label("titl", "Out of energy", 0, 80, 0.5),
        node("scnn", "eful", [top_label("text", "Energy is full.", 0, 30, 0.4)]),
        node("scnn", "enfu", [top_label("nre0", "More energy in", 0, 44, 0.4), top_label("nre1", "", -30, 16, 0.5),
                              top_label("nre2", "", 30, 16, 0.4)]),
        top_label("offe", "Or fill up now: 10 for 5 gold", 0, -16, 0.35),
        # The gold the player holds (the state writes it), beside the gem that stands for gold
        # wherever a balance shows (the coin is cash).
        top_sprite("hgem", "UI//Shop//Gem.png", -62, -34, depth=2, sclx=0.6, scly=0.6),
        top_label("hgol", "", 8, -34, 0.3),
        top_button("ugol", "5 Gold", -85, -66), top_button("back", "Not now", 85, -66)])])))
    # The request to send notices (when energy has come back): the reason fills the two lines,
    # 'okay' allows them, 'canc' declines. The state fits the reason to lines of 120 units of
    # the lines' own scale, so the panel is drawn at twice its size with everything on it at
    # half theirs: the lines measure short and read at a good size.
    w.text("UI//PushNotificationRequestState//PushNotificationRequestState.xml", node_file(node("scnn", "main", [
        node("sion", "slid", [
            top_sprite("back", "UI//Panels//PanelSolid.png", sclx=0.5, scly=0.5),
            top_label("titl", "Notifications", 0, 39, 0.25), top_label("text", "May we send you a notice", 0, 22, 0.2),
            top_label("txt2", "", 0, 8, 0.17), top_label("txt3", "", 0, -1, 0.17),
            top_button("okay", "Yes", -42.5, -31, 0.5), top_button("canc", "No", 42.5, -31, 0.5)],
            sclx=2.0, scly=2.0)])))
    # A reward granted: what and how much, and OK.
    w.text("UI//CoinsAwarded//CoinsAwarded.xml", node_file(node("scnn", "main", [node("sion", "slid", [
        top_sprite("back", "UI//Panels//PanelSolid.png", scly=0.8), top_label("titl", "You got", 0, 50, 0.5),
        top_label("txt2", "", 0, 10, 0.5), top_button("okay", "OK", 0, -50)])])))
    # The character test screen: characters and their behaviours to pick from.
    w.text("UI//CharacterTestState//TopCenter.xml", node_file(
        node("drag", "drag", [node("grid", "grid", [node("scnn", "item", [
            button("butt", "", 0, 0, image="UI//Buttons//Small.png"), label("name", "", 0, -30, scale=0.35),
            node("scnn", "icon")])])], posy=-40.0) +
        node("drag", "bdra", [node("grid", "bgri", [node("scnn", "item", [
            button("butt", "", 0, 0, image="UI//Buttons//Small.png"), label("name", "", 0, -30, scale=0.35)])])],
             posy=-110.0) +
        node("drag", "cdra", [node("grid", "grid", [node("scnn", "item", [
            button("butt", "", 0, 0, image="UI//Buttons//Small.png"), label("name", "", 0, -30, scale=0.35)])])],
             posy=-180.0)))
    w.text("UI//FrontEnd//Pages//ChallengingMissionWarning.xml", node_file(anchor([
        sprite("pane", "UI//Panels//Panel.png"),
        label("text", "This one is hard. Go on?", 0, 40),
        button("okay", "Yes", -80, -60),
        button("canc", "No", 80, -60)])))
    # The profile HUD: experience and cash in the top-right corner (the middle stays clear).
    coin = Image.new("RGBA", (20, 20), (0, 0, 0, 0))
    ImageDraw.Draw(coin).ellipse((1, 1, 18, 18), fill=(240, 200, 60, 255), outline=(150, 110, 20, 255), width=2)
    w.image("UI//ProfileHUD//Coin.png", coin)
    w.text("UI//ProfileHUD//ProfileHUD.xml", node_file(""))
    w.text("UI//ProfileHUD//ProfileHUDTopRight.xml", node_file(node("sion", "xpcn", [
        # The level shows on the front end's stats bar, not here as well.
        # Drawn after the screens' own pictures (a higher order draws later), so that the title
        # menu's backdrop, loaded after it, does not paint over it.
        # The cash sits on a dark box of its own: over the hunts' pale skies and snow the bare
        # figures would not stand out. (The HUD's pictures are made later: its box's middle given.)
        node("spri", "back", resr="UI//HUD//GunBoxOther.png", posx=-50.0, posy=-16.0, sclx=0.75, layr=1,
             sort=199998, pivx=60.0, pivy=12.0),
        sprite("coin", "UI//ProfileHUD//Coin.png", -70, -16, sort=200000),
        label("cttx", "0", -35, -16, scale=0.35, sort=200001)])))
    # The title menu slides its bottom row in and out. Its caption is no button: small and grey,
    # not lettered as the buttons are.
    w.text("UI//FrontEnd//Pages//MainMenuBottomCenter.xml", node_file(node("sion", "slid", [
        label("vers", "Sample game", 0, 14, colour=(0.8, 0.8, 0.8), scale=0.34)])))


# ---------------------------------------------------------------------------
# The gun shop
# ---------------------------------------------------------------------------

def shop_text(name, text, x=0.0, y=0.0, scale=0.4, align=1, colour=(1.0, 1.0, 1.0), **props):
    """A text of the gun shop's screens; align 0 left, 1 centred, 2 right of its x."""
    return node("font", name, resr="Fonts//AgentOrange.fnt", posx=float(x), posy=float(y), sclx=scale, scly=scale,
                layr=1, ntxt=1, txt1=text, clr1=colour[0], clg1=colour[1], clb1=colour[2], cla1=1.0, ali1=align,
                alv1=1, **props)


def shop_button(name, text, x, y, scale=1.0, image="UI//Buttons//Button.png", extra=()):
    """A button of the gun shop, drawn at the given scale with its words."""
    return node("butt", name, [sprite("idle", image), sprite("down", image.replace(".png", "Down.png")),
                               sprite("rel ", image), shop_text("text", text, scale=0.6)] + list(extra),
                posx=float(x), posy=float(y), sclx=scale, scly=scale)


def shop_cover():
    """The backdrop every gun shop screen lies on: drawn before everything else, so that the
    screen's own pictures and the stats bar and cash over the front end show on it."""
    return (sprite("plat", "UI//Panels//Plate.png", sclx=120.0, scly=80.0, sort=1) +
            sprite("cove", "UI//FrontEnd//Backdrop.png", sort=2))


def shop_top_buttons(w, base, right_name, right_text):
    """The way back in the top-left corner and the way to the other gun screen in the top-right
    one, both under the stats bar and the cash, clear of the time to the next energy."""
    w.text(base + "TopLeft.xml", node_file(shop_button("back", "Back", 45, -53, 0.55)))
    w.text(base + "TopRight.xml", node_file(shop_button(right_name, right_text, -55, -53, 0.55)))


GOLD = (1.0, 0.85, 0.35)
# Draw orders: a picture's nodes draw at 100000 unless told; the cover and the panels lie under
# them (lower orders draw first), the marks on a button's faces over them.
OVER = 100010
DIM = (0.75, 0.75, 0.7)


def weapon_slot_panel(actions):
    """The weapon's box ('wbno'): its name, its picture and the action the screen offers for it
    (one of the action children plays). A gun is equipped in one hand slot: the box shows no hand."""
    children = [sprite("back", "UI//Panels//Panel.png", sclx=0.75, scly=0.6, sort=3),
                shop_text("name", "", 0, 48, 0.45),
                node("scnn", "grap", posy=10.0, sclx=1.5, scly=1.5),
                node("scnn", "equi", [shop_text("text", "In use", 0, 0, 0.3, colour=(0.6, 1.0, 0.5))],
                     posx=100.0, posy=48.0)]
    return node("wbno", "item", children + actions)


def shop_actions():
    """The weapon list's actions: the price of a weapon to buy, the ways to carry an owned one
    and the way to its upgrades."""
    y, s = -40, 0.72

    def pair(name, left, right):
        return node("scnn", name, [shop_button(left[0], left[1], -62, 0, s), shop_button(right[0], right[1], 62, 0, s)],
                    posy=float(y))
    return [node("scnn", "purc", [node("scnn", "purc", [
                sprite("coin", "UI//Shop//Coin.png", -30, 0), shop_text("cost", "", -14, 0, 0.45, align=0)])],
                 posy=float(y)),
            pair("epup", ("epri", "Use it"), ("upgr", "Upgrade")),
            shop_button("epri", "Equip", 0, y, s),
            shop_button("esec", "Equip", 0, y, s),
            pair("eeit", ("epri", "1st gun"), ("esec", "2nd gun")),
            pair("stpr", ("stpr", "Use 1st"), ("upgr", "Upgrade")),
            pair("stse", ("stse", "Use 2nd"), ("upgr", "Upgrade")),
            shop_button("upgr", "Upgrade", 0, y, s)]


def price_panel():
    """The price panel ('purc'): what the weapon or upgrade costs, with a pay button per currency."""
    def offer(name, icon, x=0.0, scale=0.8):
        return node("butt", name, [sprite("idle", "UI//Buttons//Button.png"),
                                   sprite("down", "UI//Buttons//ButtonDown.png"),
                                   sprite("rel ", "UI//Buttons//Button.png"),
                                   sprite("icon", icon, sort=OVER), shop_text("amou", "", 0, 0, 0.55, sort=OVER)],
                    posx=float(x), posy=-12.0, sclx=scale, scly=scale)
    return node("scnn", "purc", [
        sprite("back", "UI//Panels//Panel.png", sclx=0.52, scly=0.45, sort=3),
        shop_text("titl", "", 0, 36, 0.35, colour=GOLD),
        node("scnn", "cash", [shop_text("titl", "", 0, 14, 0.3), offer("cash", "UI//Shop//Coin.png")]),
        node("scnn", "gold", [shop_text("titl", "", 0, 14, 0.3), offer("gold", "UI//Shop//Gem.png")]),
        node("scnn", "both", [shop_text("titl", "", 0, 14, 0.3), offer("cash", "UI//Shop//Coin.png", -46, 0.55),
                              offer("gold", "UI//Shop//Gem.png", 46, 0.55)]),
        node("scnn", "impo", [shop_text("tim1", "", 0, -34, 0.25), shop_text("tim2", "", 0, -44, 0.25)])],
        posy=-115.0)


def weapon_stats_panel():
    """The weapon's stats ('wbsn'): a line per upgradable stat with its value against the best
    it reaches and a bar of the levels bought, and the price panel under them."""
    lines = []
    for i, (line, caption) in enumerate((("dama", "Damage"), ("ammo", "Ammo"), ("rate", "Fire rate"),
                                         ("relo", "Reload"))):
        pips = [sprite("ico%d" % k, "UI//Shop//Pip.png", -75 + 12 * k, 0) for k in range(6)]
        # The bar counts the upgrade levels bought, not the stat: its six places show on the
        # track as sockets, and its caption says what it counts, so that a gun without upgrades
        # reads as one with none bought (an empty gauge beside its numbers would read as broken).
        sockets = [sprite("soc%d" % k, "UI//Shop//PipSocket.png", -75 + 12 * k, -7, sort=5) for k in range(6)]
        lines.append(node("scnn", line, [
            sprite("fsel", "UI//Shop//LineSelected.png", 0, 0, sort=4),
            shop_text("capt", caption, -86, 6, 0.3, align=0),
            shop_text("mval", "", 86, 6, 0.28, align=2),
            shop_text("upgr", "", 86, 6, 0.28, align=2, colour=(0.5, 1.0, 0.4)),
            shop_text("valu", "", 86, 6, 0.28, align=2),
            sprite("trak", "UI//Shop//PipTrack.png", -45, -7, sort=4)] + sockets + [
            shop_text("ucap", "UPGRADES", -2, -7, 0.28, align=0, colour=(0.75, 0.75, 0.65)),
            node("scnn", "ubar", pips, posy=-7.0)], posy=float(45 - 30 * i)))
    return node("wbsn", "item", [sprite("back", "UI//Panels//Panel.png", sclx=0.52, scly=0.6, sort=3),
                                 node("scnn", "uinf", lines), price_panel()])


def paged_grid(item):
    """A weapon box's grid in its slide node. A gun is equipped in one hand slot, so the current-weapons
    screen has one page: its slide does not travel and stays drawn (slid on or off)."""
    return node("sion", "wsli", [element("grid", [("Name", "wgri"), ("spax", 0.0), ("spay", 0.0), ("grdx", 1),
                                                  ("grdy", 1), ("posy", 25.0), ("numc", 1)], item)],
                sldo=0.0, sldi="false")


def write_gun_shop(w):
    """The gun shop, opened by the theme select's shop: the categories of the catalogue, each
    category's guns with their boxes, stats and prices, and the player's guns with their
    upgrades. Every screen fills the window over its own cover."""
    def picture(name, size, fill, edge, width=3, radius=12):
        image = Image.new("RGBA", size, (0, 0, 0, 0))
        ImageDraw.Draw(image).rounded_rectangle((0, 0, size[0] - 1, size[1] - 1), radius=radius, fill=fill,
                                                outline=edge, width=width)
        w.image("UI//Shop//%s.png" % name, image)
    picture("Category", (150, 100), (60, 90, 45, 235), (230, 220, 160, 255))
    picture("CategoryDown", (150, 100), (35, 60, 25, 235), (255, 255, 255, 255))
    picture("Card", (120, 80), (60, 90, 45, 235), (230, 220, 160, 255))
    picture("CardDown", (120, 80), (35, 60, 25, 235), (255, 255, 255, 255))
    picture("CardIdle", (126, 86), (0, 0, 0, 0), (120, 120, 110, 255), width=2)
    picture("CardSelected", (126, 86), (0, 0, 0, 0), (255, 210, 60, 255), width=4)
    picture("RowIdle", (60, 46), (0, 0, 0, 0), (120, 120, 110, 255), width=2, radius=8)
    picture("RowSelected", (60, 46), (0, 0, 0, 0), (255, 210, 60, 255), width=4, radius=8)
    picture("LineSelected", (184, 28), (0, 0, 0, 0), (255, 210, 60, 255), width=2, radius=6)
    picture("Pip", (10, 5), (250, 200, 50, 255), (250, 200, 50, 255), width=1, radius=1)
    picture("PipTrack", (74, 7), (20, 25, 15, 255), (110, 110, 100, 255), width=1, radius=2)
    picture("PipSocket", (10, 5), (70, 70, 55, 255), (140, 130, 90, 255), width=1, radius=1)
    coin = Image.new("RGBA", (20, 20), (0, 0, 0, 0))
    ImageDraw.Draw(coin).ellipse((1, 1, 18, 18), fill=(240, 200, 60, 255), outline=(150, 110, 20, 255), width=2)
    w.image("UI//Shop//Coin.png", coin)
    # The icons the screens read by name: a category shows its first gun, an upgrade its mark.
    first_of_category = {}
    for ident, _, category, *_ in WEAPONS:
        first_of_category.setdefault(category, ident)
    for category, ident in first_of_category.items():
        w.text("UI//Icons//%s.xml" % category.replace(" ", ""),
               node_file(sprite("icon", "Weapons//%s//Icon.png" % ident)))
    for name in ("Damage", "Ammo", "FireRate", "Reload"):
        w.text("UI//Icons//%s.xml" % name, node_file(sprite("icon", "UI//Achievement//Icons//%s.png" % name)))

    # The categories: a card per category of the catalogue, built in the middle of the screen.
    base = "UI//WeaponShopSelectCategoryState//"
    w.text(base + "MiddleCenter.xml", node_file(shop_cover() + node("scnn", "page", [
        shop_text("titl", "Gun Shop", 0, 112, 0.5), shop_text("text", "Pick a kind of gun", 0, 78, 0.35, colour=DIM)])))
    category = node("scnn", "item", [
        node("butt", "butt", [sprite("idle", "UI//Shop//Category.png"), sprite("down", "UI//Shop//CategoryDown.png"),
                              sprite("rel ", "UI//Shop//Category.png")]),
        node("scnn", "icon", posy=12.0, sclx=1.2, scly=1.2), shop_text("titl", "", 0, -30, 0.4)])
    w.text(base + "BottomCenter.xml", node_file(node("sion", "slid", [element(
        "grid", [("Name", "wcat"), ("spax", 170.0), ("spay", 0.0), ("grdx", 5), ("grdy", 1), ("posy", 150.0),
                 ("numc", 1)], category)])))
    shop_top_buttons(w, base, "mwea", "My guns")

    # A category's guns: the chosen gun's box on the left, its stats and price on the right,
    # the category's guns in a row under the box.
    base = "UI//WeaponShopState//"
    w.text(base + "MiddleCenter.xml", node_file(shop_cover() + shop_text("titl", "Gun Shop", 0, 112, 0.5)))
    w.text(base + "MiddleLeftColCenter.xml", node_file(node("scnn", "page", [
        node("sion", "nsli", [shop_button("npag", ">", 120, 25, 0.5, image="UI//Buttons//Small.png")], sldo=-320.0),
        node("sion", "psli", [shop_button("ppag", "<", -120, 25, 0.5, image="UI//Buttons//Small.png")], sldo=-320.0),
        paged_grid(weapon_slot_panel(shop_actions()))])))
    w.text(base + "MiddleRightColCenter.xml", node_file(node("scnn", "page", [
        paged_grid(weapon_stats_panel())])))
    entry = node("scnn", "item", [
        node("butt", "butt", [sprite("idle", "UI//Shop//Card.png"), sprite("down", "UI//Shop//CardDown.png"),
                              sprite("rel ", "UI//Shop//Card.png")]),
        sprite("sidl", "UI//Shop//CardIdle.png", sort=OVER), sprite("ssel", "UI//Shop//CardSelected.png", sort=OVER),
        shop_text("tex0", "", 0, 6, 0.38), shop_text("tex1", "", 0, 14, 0.38), shop_text("tex2", "", 0, -2, 0.38),
        shop_text("owne", "Owned", 0, -26, 0.3, colour=(0.6, 1.0, 0.5)),
        shop_text("impo", "Arriving", 0, -26, 0.3, colour=GOLD)])
    grid = element("grid", [("Name", "wgri"), ("spax", 130.0), ("spay", 0.0), ("grdx", 50), ("grdy", 1),
                            ("posx", 75.0), ("posy", 58.0), ("numc", 1)], entry)
    w.text(base + "BottomLeft.xml", node_file(node("sion", "slid", [
        element("drag", [("Name", "wdra"), ("axis", 0), ("numc", 1)], grid)])))
    shop_top_buttons(w, base, "mwea", "My guns")

    # The player's gun: its box, the upgrade rows under it and the next level's price on the right.
    base = "UI//CurrentWeaponsWithUpgradeState//"
    w.text(base + "MiddleCenter.xml", node_file(shop_cover() + shop_text("titl", "My Guns", 0, 112, 0.5)))
    swap = shop_button("swap", "Collection", 0, -40, 0.72)
    w.text(base + "MiddleLeftColCenter.xml", node_file(node("scnn", "page", [paged_grid(weapon_slot_panel(
        [swap, node("scnn", "supg", [shop_button("swap", "Collection", 0, -40, 0.72)])]))])))
    w.text(base + "MiddleRightColCenter.xml", node_file(node("scnn", "page", [
        paged_grid(weapon_stats_panel())])))
    row = node("scnn", "item", [node("butt", "butt", [
        sprite("idle", "UI//Buttons//Small.png"), sprite("down", "UI//Buttons//SmallDown.png"),
        sprite("rel ", "UI//Buttons//Small.png"), sprite("sidl", "UI//Shop//RowIdle.png", sort=OVER),
        sprite("ssel", "UI//Shop//RowSelected.png", sort=OVER),
        # The stat's icon stands a step nearer than the button's pictures, so that it draws over
        # them whichever of them was shown last (equal depths draw in the order shown).
        node("scnn", "icon", posy=2.0, posz=-1.0, sclx=0.8, scly=0.8),
        shop_text("titl", "", 0, -34, 0.32), shop_text("impo", "", 0, 30, 0.28, colour=GOLD)],
        sclx=0.85, scly=0.85)])
    w.text(base + "BottomCenter.xml", node_file(node("sion", "slid", [element(
        "grid", [("Name", "ucat"), ("spax", 64.0), ("spay", 0.0), ("grdx", 4), ("grdy", 1), ("posy", 62.0),
                 ("numc", 1)], row)], posx=-100.0)))
    shop_top_buttons(w, base, "shop", "Shop")


# ---------------------------------------------------------------------------
# The virtual pad and the weapon handle managers
# ---------------------------------------------------------------------------

def write_virtual_controls(w):
    """The "VirtualPad" controls: the stick on the left, the 'A', 'X' and 'B' buttons on the
    right with the gauge inside 'B', each group in its slide node, and the stick's own look."""
    ring = Image.new("RGBA", (96, 96), (0, 0, 0, 0))
    ImageDraw.Draw(ring).ellipse((2, 2, 93, 93), fill=(20, 30, 20, 90), outline=(230, 220, 160, 200), width=3)
    w.image("UI//HUD//AnalogueStick//Base.png", ring)
    knob = Image.new("RGBA", (40, 40), (0, 0, 0, 0))
    ImageDraw.Draw(knob).ellipse((1, 1, 38, 38), fill=(150, 40, 30, 230), outline=(240, 230, 200, 255), width=2)
    w.image("UI//HUD//AnalogueStick//Knob.png", knob)
    # The stick's group 'stic': the ring it travels in ('base', whose half width is the
    # travel) and the knob under the finger.
    w.text("UI//HUD//AnalogueStick//AnalogueStick.xml", node_file(node("scnn", "stic", [
        sprite("base", "UI//HUD//AnalogueStick//Base.png"), sprite("stic", "UI//HUD//AnalogueStick//Knob.png")])))

    def stick(name, x0, x1):
        # Written here rather than by node(): the stick's own properties follow the scene
        # node's, in its reader's order (input bounds in a 480 x 320 frame, then dead zone).
        return element("vast", [("Name", name), ("imix", float(x0)), ("imiy", 0.0), ("imax", float(x1)),
                                ("imay", 200.0), ("dzon", 0.15)])

    def pad_button(name, text, x, y, extra=()):
        return node("butt", name, [sprite("idle", "UI//HUD//Round.png"), sprite("down", "UI//HUD//RoundDown.png"),
                                   label("text", text, scale=0.4)] + list(extra), posx=float(x), posy=float(y))

    # The gauge: one rectangle spanning -0.1..0.1 across and -1..0 up, so that its ScaleX
    # (the full size) is its full height and a smaller ScaleY shrinks it onto its bottom edge.
    shape = [("typ0", 2), ("psx0", 0.0), ("psy0", -0.5), ("psz0", 0.0), ("six0", 0.1), ("siy0", 0.0),
             ("siz0", 0.0), ("upx0", 0.0), ("upy0", 0.5), ("upz0", 0.0), ("dix0", 0.0), ("diy0", 0.0),
             ("diz0", 1.0), ("fil0", "true"), ("fir0", 1.0), ("fig0", 1.0), ("fib0", 1.0), ("fia0", 1.0)]
    gauge = element("prim", [("Name", "swuc"), ("posx", 22.0), ("posy", 20.0), ("sclx", 40.0), ("scly", 40.0),
                             ("tntr", 0.0), ("tntg", 1.0), ("tntb", 0.0), ("tnta", 0.5), ("layr", 1), ("npri", 1)]
                    + shape)
    base = "UI//HUD//VirtualControlSystem//"
    w.text(base + "BottomLeft.xml", node_file(
        node("sion", "slid", [sprite("hint", "UI//HUD//AnalogueStick//Base.png", 70, 70)]) +
        stick("lsti", 0, 240)))
    w.text(base + "BottomRight.xml", node_file(node("sion", "slid", [
        pad_button("A   ", "A", -188, 40), pad_button("X   ", "X", -256, 40),
        pad_button("B   ", "B", -188, 112, [gauge])])))


# A manager fires its weapon on its own: the bursts of a mounted gun, for a level's meshes.
WEAPON_MANAGERS = [
    # name, weapon, fire nodes (delay in seconds, fires), loops, fired by its carrier
    ("MountedGunBurst", "MachineGun", [(1.5, False), (0.1, True), (0.1, True), (0.1, True)], "true", "false"),
    ("MountedRifle", "SniperRifle", [(2.0, True)], "true", "true"),
]


def write_weapon_managers(w):
    entries = ""
    for name, weapon, nodes, loops, manual in WEAPON_MANAGERS:
        path = "Weapons//Managers//%s//Definition.xml" % name
        fire_nodes = "".join(element("Node", [("FireDelay", delay), ("CanFire", "true" if fires else "false")])
                             for delay, fires in nodes)
        w.text(path, xml_document(element("Definition", (), element(
            "WeaponHandleManagerInfo", [("WeaponHandleDefinitionPath", "Weapons//%s//Definition.xml" % weapon),
                                        ("LoopFireNodesEnabled", loops), ("FiringIsManuallyControlled", manual)],
            element("FireNodes", (), fire_nodes)))))
        entries += element("WeaponManagerDefinition", [("Path", path)])
    w.text("Weapons//WeaponManagers.xml", xml_document(element("WeaponManagerList", (), entries)))


CREDITS = """Where the files of data/ come from

Everything in data/ is made by the project's own scripts; nothing is copied from a game,
an art package or the web.

- data/Fonts/: glyphs rendered by tools/make_fonts.py from Debian's fonts-dejavu-core
  (DejaVu Sans and DejaVu Sans Bold; the Bitstream Vera font licence with the DejaVu
  changes in the public domain, which allow distributing renderings of the glyphs).
- Everything else: drawn, synthesised and written by tools/make_sample_game.py (pictures
  with python3-pil, sounds as Ogg Vorbis through libsndfile1, texts and tables as the
  project's own); the project's own work under the project's terms.
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=DEFAULT_OUT, help="output folder (default: the project's data/)")
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    for name in OWNED:
        path = os.path.join(out, name)
        if os.path.isdir(path):
            shutil.rmtree(path)
        elif os.path.exists(path):
            os.remove(path)
    w = Writer(out)
    write_art(w)
    write_tables(w)
    write_creatures(w)
    write_weapons(w)
    sample_enemies.add_levels(sample_themes)
    sample_shop.add_missions(sample_themes)
    sample_themes.write_themes(w)
    sample_enemies.write_level_definitions(w, sample_themes)
    write_sounds(w)
    write_layouts(w)
    write_hud(w)
    write_virtual_controls(w)
    write_weapon_managers(w)
    write_tutorials(w)
    write_hunt_screens(w)
    # Over the theme select, on the solid panel the pop-ups share.
    sample_themes.write_rate_offer(w)
    w.text("CREDITS", CREDITS)
    print("wrote %d files into %s" % (len(w.written), out))


if __name__ == "__main__":
    main()
