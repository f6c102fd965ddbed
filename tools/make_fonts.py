#!/usr/bin/python3
"""Makes the engine's two built-in bitmap fonts and two text layers derived from AgentOrange,
in BMFont's XML ".fnt" form, into data/Fonts/:

  Tahoma14.fnt              face "Tahoma" 14, line height 14, base 12, one 128 x 64 page,
                            95 glyphs (codes 32 to 126), padding 0,1,1,0, 90 kerning pairs
  Arial_00.png              its page
  AgentOrange.fnt           face "04b_19" 32, line height 32, base 27, one 256 x 256 page,
                            96 glyphs (codes 32 to 126 and 160), spacing 3,3, outline 2
  AgentOrange_00.png        its page
  AgentOrange_00_Outline.png  the outline drawn under the text, glyph for glyph in the same
                            rectangles as the page
  AgentOrangeInnerOnly.fnt  AgentOrange's glyphs over AgentOrange_00.png alone (outline 0)
  AgentOrangeOutlineOnly.fnt  AgentOrange's glyphs over AgentOrange_00_Outline.png alone
  ShowcardGothic87.fnt      face "Showcard Gothic" 87, line height 87, base 70, one 512 x 128
                            page, 12 glyphs (blank, minus, digits): the collectable counters
  ShowcardGothic87_00.png   its page

The original faces are not free, so the glyphs are rendered from DejaVu Sans (Tahoma14) and
DejaVu Sans Bold (AgentOrange) of Debian's fonts-dejavu-core, at the pixel size whose ascent
and descent fill the line; the descriptions keep the face names, sizes and line metrics the
engine expects of these fonts. Pages are 8-bit greyscale PNG: the grey level is the glyph's
coverage (white glyphs), which the engine loads as an alpha texture.

Kerning comes from the face's own kerning (read through Pillow's raqm layout at one pixel per
font unit and scaled to the font's size); DejaVu Sans does not kern the ASCII apostrophe, so
the usual pair "'A" is added by hand.

Usage (Debian's python3 with python3-pil and fonts-dejavu-core):
  /usr/bin/python3 tools/make_fonts.py            remake the files
  /usr/bin/python3 tools/make_fonts.py --check    check the files that are there
The output is committed; run this only to change the fonts. The same Pillow and FreeType
versions give the same bytes.
"""
import math
import os
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.join(ROOT, "data", "Fonts")
TTF_DIR = "/usr/share/fonts/truetype/dejavu"

# Ligatures would change a pair's measured length by more than its kerning.
LAYOUT_FEATURES = ["kern", "-liga", "-clig", "-dlig", "-calt"]

FONTS = [
    {
        "fnt": "Tahoma14.fnt",
        "page": "Arial_00.png",
        "outline_page": None,
        "ttf": "DejaVuSans.ttf",
        "pixel_size": 12,
        "face": "Tahoma", "size": 14, "bold": 0,
        "line_height": 14, "base": 12,
        "scale_w": 128, "scale_h": 64,
        "codes": list(range(32, 127)),
        "padding": (0, 1, 1, 0),  # up, right, down, left
        "spacing": (0, 0),
        "outline": 0,
        "kerning_pairs": 90,
        # (first, second, amount) added to the face's own pairs.
        "extra_kerning": [(ord("'"), ord("A"), -1)],
    },
    {
        "fnt": "AgentOrange.fnt",
        "page": "AgentOrange_00.png",
        "outline_page": "AgentOrange_00_Outline.png",
        "ttf": "DejaVuSans-Bold.ttf",
        "pixel_size": 27,
        "face": "04b_19", "size": 32, "bold": 1,
        "line_height": 32, "base": 27,
        "scale_w": 256, "scale_h": 256,
        "codes": list(range(32, 127)) + [160],
        "padding": (0, 0, 0, 0),
        "spacing": (3, 3),
        "outline": 2,
        "kerning_pairs": 0,
        "extra_kerning": [],
    },
    # The level exit's two text layers: AgentOrange's glyph rectangles over one of its pages
    # each, the glyphs alone or their outline alone (no outline page of their own).
    {
        "fnt": "AgentOrangeInnerOnly.fnt",
        "derived_from": "AgentOrange.fnt",
        "page": "AgentOrange_00.png",
        "outline_page": None,
        "face": "04b_19", "size": 32,
        "line_height": 32, "base": 27,
        "codes": list(range(32, 127)) + [160],
        "outline": 0,
        "kerning_pairs": 0,
    },
    {
        "fnt": "AgentOrangeOutlineOnly.fnt",
        "derived_from": "AgentOrange.fnt",
        "page": "AgentOrange_00_Outline.png",
        "outline_page": None,
        "face": "04b_19", "size": 32,
        "line_height": 32, "base": 27,
        "codes": list(range(32, 127)) + [160],
        "outline": 0,
        "kerning_pairs": 0,
    },
    {
        # The hunt's target hints above the shooting-range targets and the first roaming
        # soldier ("Tap To Target", printed outlined).
        "fnt": "MicrosoftSansSerif79.fnt",
        "page": "MicrosoftSansSerif79_00.png",
        "outline_page": "MicrosoftSansSerif79_00_Outline.png",
        "ttf": "DejaVuSans.ttf",
        "pixel_size": 40,
        "face": "Microsoft Sans Serif", "size": 79, "bold": 0,
        "line_height": 48, "base": 38,
        "scale_w": 512, "scale_h": 256,
        "codes": list(range(32, 127)),
        "padding": (0, 0, 0, 0),
        "spacing": (2, 2),
        "outline": 2,
        "kerning_pairs": 0,
        "extra_kerning": [],
    },
    {
        # The counters of collectable generators and banks: the digits, the minus and the blank.
        "fnt": "ShowcardGothic87.fnt",
        "page": "ShowcardGothic87_00.png",
        "outline_page": None,
        "ttf": "DejaVuSans-Bold.ttf",
        "pixel_size": 72,
        "face": "Showcard Gothic", "size": 87, "bold": 1,
        "line_height": 87, "base": 70,
        "scale_w": 512, "scale_h": 128,
        "codes": [32, 45] + list(range(48, 58)),
        "padding": (0, 0, 0, 0),
        "spacing": (2, 2),
        "outline": 0,
        "kerning_pairs": 0,
        "extra_kerning": [],
    },
]


def fail(text):
    sys.stderr.write("make_fonts: " + text + "\n")
    sys.exit(1)


def round_half_away(value):
    return int(math.copysign(math.floor(abs(value) + 0.5), value))


class Glyph:
    def __init__(self, code):
        self.code = code
        self.page_image = None      # ink, cropped to the rectangle less its padding
        self.outline_image = None
        self.width = 0              # rectangle on the page, padding included
        self.height = 0
        self.xoffset = 0
        self.yoffset = 0
        self.xadvance = 0
        self.x = 0
        self.y = 0


def render_glyphs(desc, font):
    from PIL import Image, ImageDraw
    up, right, down, left = desc["padding"]
    stroke = desc["outline"]
    em = desc["pixel_size"]
    canvas = 4 * em
    pen_x, pen_y = em, 2 * em
    glyphs = []
    for code in desc["codes"]:
        ch = chr(code)
        g = Glyph(code)
        g.xadvance = round_half_away(font.getlength(ch, features=LAYOUT_FEATURES))

        ink = Image.new("L", (canvas, canvas), 0)
        ImageDraw.Draw(ink).text((pen_x, pen_y), ch, font=font, fill=255, anchor="ls",
                                 features=LAYOUT_FEATURES)
        shape = ink
        if stroke:
            shape = Image.new("L", (canvas, canvas), 0)
            ImageDraw.Draw(shape).text((pen_x, pen_y), ch, font=font, fill=255, anchor="ls",
                                       stroke_width=stroke, stroke_fill=255,
                                       features=LAYOUT_FEATURES)
        box = shape.getbbox()
        if box is None:
            # Nothing to draw: a rectangle of padding only, so the drawn part is empty.
            g.width, g.height = left + right, up + down
            glyphs.append(g)
            continue
        if box[0] == 0 or box[1] == 0 or box[2] == canvas or box[3] == canvas:
            fail("glyph %d of %s touches the edge of its canvas" % (code, desc["fnt"]))
        g.page_image = ink.crop(box)
        if stroke:
            g.outline_image = shape.crop(box)
        ink_w, ink_h = box[2] - box[0], box[3] - box[1]
        g.width = ink_w + left + right
        g.height = ink_h + up + down
        g.xoffset = box[0] - pen_x - left
        g.yoffset = desc["base"] - (pen_y - box[1]) - up
        glyphs.append(g)
    return glyphs


def pack(desc, glyphs):
    """Shelf packing, tallest first; rectangles `spacing` apart."""
    sw, sh = desc["scale_w"], desc["scale_h"]
    gap_x, gap_y = desc["spacing"]
    order = sorted(glyphs, key=lambda g: (-g.height, -g.width, g.code))
    x = y = shelf_h = 0
    for g in order:
        if g.width == 0 and g.height == 0:
            g.x = g.y = 0
            continue
        if x + g.width > sw:
            x = 0
            y += shelf_h + gap_y
            shelf_h = 0
        if y + g.height > sh:
            fail("%s: glyphs do not fit a %d x %d page" % (desc["fnt"], sw, sh))
        g.x, g.y = x, y
        x += g.width + gap_x
        shelf_h = max(shelf_h, g.height)


def kerning_pairs(desc):
    """The face's pairs among the font's codes at the font's size, strongest first, cut to the
    wanted count with the hand-added pairs; sorted by first then second code as the reader needs."""
    from PIL import ImageFont
    wanted = desc["kerning_pairs"]
    if wanted == 0:
        return []
    path = os.path.join(TTF_DIR, desc["ttf"])
    units = ImageFont.truetype(path, 2048, layout_engine=ImageFont.Layout.RAQM)
    upem = 2048  # DejaVu's units per em: at this size one pixel is one font unit
    codes = [c for c in desc["codes"] if c < 128]
    advance = {c: units.getlength(chr(c), features=LAYOUT_FEATURES) for c in codes}
    found = []
    for a in codes:
        for b in codes:
            delta = units.getlength(chr(a) + chr(b), features=LAYOUT_FEATURES) - advance[a] - advance[b]
            amount = round_half_away(delta * desc["pixel_size"] / upem)
            if amount:
                found.append((a, b, amount))
    extra = desc["extra_kerning"]
    taken = {(a, b) for a, b, _ in extra}
    found = [p for p in found if (p[0], p[1]) not in taken]
    found.sort(key=lambda p: (-abs(p[2]), p[0], p[1]))
    room = wanted - len(extra)
    chosen = found[:room]
    # Keep the face's pair of the highest first code, so the table spans the same range.
    if found and max(p[0] for p in found) not in {p[0] for p in chosen}:
        top = max(p[0] for p in found)
        chosen[-1] = next(p for p in found if p[0] == top)
    pairs = sorted(chosen + list(extra), key=lambda p: (p[0], p[1]))
    if len(pairs) != wanted:
        fail("%s: %d kerning pairs, %d wanted" % (desc["fnt"], len(pairs), wanted))
    return pairs


def fnt_text(desc, glyphs, pairs):
    def attrs(items):
        return " ".join('%s="%s"' % (k, v) for k, v in items)

    lines = ['<?xml version="1.0"?>', "<font>"]
    lines.append("  <info %s/>" % attrs([
        ("face", desc["face"]), ("size", desc["size"]), ("bold", desc["bold"]), ("italic", 0),
        ("charset", ""), ("unicode", 1), ("stretchH", 100), ("smooth", 1), ("aa", 1),
        ("padding", ",".join(str(v) for v in desc["padding"])),
        ("spacing", ",".join(str(v) for v in desc["spacing"])),
        ("outline", desc["outline"])]))
    # One greyscale page: every channel holds the glyphs (BMFont's channel value 0).
    lines.append("  <common %s/>" % attrs([
        ("lineHeight", desc["line_height"]), ("base", desc["base"]),
        ("scaleW", desc["scale_w"]), ("scaleH", desc["scale_h"]), ("pages", 1), ("packed", 0),
        ("alphaChnl", 0), ("redChnl", 0), ("greenChnl", 0), ("blueChnl", 0)]))
    lines.append("  <pages>")
    lines.append('    <page id="0" file="%s" />' % desc["page"])
    lines.append("  </pages>")
    lines.append('  <chars count="%d">' % len(glyphs))
    for g in glyphs:
        lines.append("    <char %s />" % attrs([
            ("id", g.code), ("x", g.x), ("y", g.y), ("width", g.width), ("height", g.height),
            ("xoffset", g.xoffset), ("yoffset", g.yoffset), ("xadvance", g.xadvance),
            ("page", 0), ("chnl", 15)]))
    lines.append("  </chars>")
    if pairs:
        lines.append('  <kernings count="%d">' % len(pairs))
        for a, b, amount in pairs:
            lines.append('    <kerning first="%d" second="%d" amount="%d" />' % (a, b, amount))
        lines.append("  </kernings>")
    lines.append("</font>")
    return "\n".join(lines) + "\n"


def make_font(desc):
    from PIL import Image, ImageFont, features
    if not features.check("raqm"):
        fail("Pillow without raqm layout: install Debian's python3-pil (it brings libraqm0)")
    path = os.path.join(TTF_DIR, desc["ttf"])
    if not os.path.exists(path):
        fail("%s missing: install fonts-dejavu-core" % path)
    font = ImageFont.truetype(path, desc["pixel_size"], layout_engine=ImageFont.Layout.RAQM)
    glyphs = render_glyphs(desc, font)
    pack(desc, glyphs)
    pairs = kerning_pairs(desc)

    up, _, _, left = desc["padding"]
    page = Image.new("L", (desc["scale_w"], desc["scale_h"]), 0)
    outline = Image.new("L", page.size, 0) if desc["outline_page"] else None
    for g in glyphs:
        if g.page_image is not None:
            page.paste(g.page_image, (g.x + left, g.y + up))
            if outline is not None:
                outline.paste(g.outline_image, (g.x + left, g.y + up))
    os.makedirs(OUT, exist_ok=True)
    page.save(os.path.join(OUT, desc["page"]), optimize=True)
    if outline is not None:
        outline.save(os.path.join(OUT, desc["outline_page"]), optimize=True)
    with open(os.path.join(OUT, desc["fnt"]), "w", encoding="utf-8", newline="\n") as f:
        f.write(fnt_text(desc, glyphs, pairs))
    print("wrote %s (%d glyphs, %d kerning pairs)" % (desc["fnt"], len(glyphs), len(pairs)))


def make_derived(desc):
    """Writes a font that reuses another font's glyph rectangles over one of its pages."""
    source = os.path.join(OUT, desc["derived_from"])
    with open(source, encoding="utf-8") as f:
        text = f.read()
    root = ET.fromstring(text)
    old_page = root.find("pages").find("page").get("file")
    old_outline = root.find("info").get("outline")
    for old, new in (('file="%s"' % old_page, 'file="%s"' % desc["page"]),
                     ('outline="%s"' % old_outline, 'outline="%d"' % desc["outline"])):
        if text.count(old) != 1:
            fail("%s: cannot derive %s (%s)" % (desc["derived_from"], desc["fnt"], old))
        text = text.replace(old, new)
    with open(os.path.join(OUT, desc["fnt"]), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    print("wrote %s (from %s, page %s)" % (desc["fnt"], desc["derived_from"], desc["page"]))


def check_font(desc):
    """Reads a written .fnt back the way the engine does and checks it against its pages."""
    from PIL import Image
    problems = []
    name = desc["fnt"]
    try:
        font = ET.parse(os.path.join(OUT, name)).getroot()
    except (OSError, ET.ParseError) as e:
        return ["%s: %s" % (name, e)]
    info, common = font.find("info"), font.find("common")
    sw, sh = int(common.get("scaleW")), int(common.get("scaleH"))
    if int(common.get("pages")) != 1:
        problems.append("%s: pages is not 1" % name)
    for key, want in (("face", desc["face"]), ("size", desc["size"]),
                      ("outline", desc["outline"])):
        if info.get(key) != str(want):
            problems.append("%s: info %s is %s" % (name, key, info.get(key)))
    for key, want in (("lineHeight", desc["line_height"]), ("base", desc["base"])):
        if common.get(key) != str(want):
            problems.append("%s: common %s is %s" % (name, key, common.get(key)))

    page_files = [p.get("file") for p in font.find("pages").findall("page")]
    if desc["outline_page"]:
        root, _ = os.path.splitext(page_files[0])
        page_files.append(root + "_Outline.png")
    for file in page_files:
        path = os.path.join(OUT, file)
        if not os.path.exists(path):
            problems.append("%s: page %s missing" % (name, file))
            continue
        with Image.open(path) as image:
            w, h = image.size
            if image.mode != "L":
                problems.append("%s: %s is %s, not 8-bit greyscale" % (name, file, image.mode))
        if (w, h) != (sw, sh):
            problems.append("%s: %s is %d x %d, not scaleW x scaleH" % (name, file, w, h))
        if w & (w - 1) or h & (h - 1):
            problems.append("%s: %s is not a power of two in size" % (name, file))

    chars = font.find("chars")
    glyphs = chars.findall("char")
    if int(chars.get("count")) != len(glyphs):
        problems.append("%s: chars count %s, %d given" % (name, chars.get("count"), len(glyphs)))
    ids = sorted(int(c.get("id")) for c in glyphs)
    if ids != sorted(desc["codes"]):
        problems.append("%s: glyph codes differ from %s" % (name, desc["codes"]))
    up, right, down, left = (int(v) for v in info.get("padding").split(","))
    rects = []
    for c in glyphs:
        x, y, w, h = (int(c.get(k)) for k in ("x", "y", "width", "height"))
        if x < 0 or y < 0 or x + w > sw or y + h > sh:
            problems.append("%s: char %s rectangle %d,%d %dx%d leaves the page" % (name, c.get("id"), x, y, w, h))
        if w - left - right < 0 or h - up - down < 0:
            problems.append("%s: char %s is smaller than its padding" % (name, c.get("id")))
        for other, (ox, oy, ow, oh) in rects:
            if x < ox + ow and ox < x + w and y < oy + oh and oy < y + h:
                problems.append("%s: chars %s and %s overlap" % (name, other, c.get("id")))
        rects.append((c.get("id"), (x, y, w, h)))

    kernings = font.find("kernings")
    firsts = [int(k.get("first")) for k in kernings] if kernings is not None else []
    if len(firsts) != desc["kerning_pairs"]:
        problems.append("%s: %d kerning pairs, %d wanted" % (name, len(firsts), desc["kerning_pairs"]))
    if firsts != sorted(firsts):
        problems.append("%s: kerning pairs not in ascending first order" % name)
    return problems


def main(argv):
    if argv[1:] == ["--check"]:
        problems = []
        for desc in FONTS:
            problems += check_font(desc)
        for p in problems:
            print("FAIL " + p)
        if problems:
            return 1
        print("fonts OK: " + ", ".join(s["fnt"] for s in FONTS))
        return 0
    if argv[1:]:
        sys.stderr.write("usage: make_fonts.py [--check]\n")
        return 2
    for desc in FONTS:
        if "derived_from" in desc:
            make_derived(desc)
        else:
            make_font(desc)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
