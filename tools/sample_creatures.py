"""The sample game's creatures: every character definition the hunt's creature tables name,
the doe and the hunter, written into Character/ by tools/make_sample_game.py.

The roster is one table (ROSTER): each creature's shape, colours and markings, its size,
speeds, score and health, and the family whose behaviour set it has. The art is drawn here
with python3-pil, frame by frame: the four-legged creatures seen from the side (east, and
mirrored for west), from the front (south) and from behind (north); the dog, the bird and the
three vegetables from the side only, as their behaviours move them only east and west.
"""
import math

from PIL import Image, ImageDraw

# Compass direction nodes of a behaviour's scene graph, by the side of the art they show.
EAST_SIDE = ("neas", "east", "seas")
WEST_SIDE = ("nwes", "west", "swes")


class Creature:
    """One row of the roster."""

    def __init__(self, name, display, family, coat, size=1.0, score=100, health=1, walk=30, run=85, sprint=120,
                 **looks):
        self.name = name
        self.display = display
        self.family = family          # quadruped, cat, dog, bird, carrot, bean, eggplant
        self.coat = coat
        self.size = size
        self.score = score
        self.health = health
        self.speeds = (walk, run, sprint)
        self.looks = looks            # horns, pattern, mark colours, tail, mane

    @property
    def predator(self):
        return self.family == "cat"

    @property
    def folder(self):
        return "Character//Dabbets//%s//" % self.name


ROSTER = [
    # The deer of the first meadow.
    Creature("DabbetDoe", "Doe", "quadruped", (196, 148, 98), size=0.95, score=-50, walk=30, run=75, sprint=110),
    Creature("DabbetBuck", "Buck", "quadruped", (140, 92, 50), score=100, walk=32, run=85, sprint=120,
             horns="antlers"),
    Creature("DabbetGolden", "Golden Dabbet", "quadruped", (228, 182, 40), score=500, health=2, walk=36, run=100,
             sprint=135, horns="antlers", pattern="sparkle", mark=(255, 250, 190)),
    Creature("DabbetOryx", "Oryx", "quadruped", (214, 200, 170), size=1.05, score=150, walk=34, run=95, sprint=125,
             horns="long", pattern="mask", mark=(40, 36, 34)),
    Creature("DabbetDisguise", "Disguised Dabbet", "quadruped", (122, 104, 70), score=200, walk=24, run=80,
             sprint=115, horns="antlers", pattern="leaves", mark=(60, 130, 40)),
    Creature("DabbetUnicorn", "Unicorn", "quadruped", (236, 234, 244), size=1.05, score=300, health=2, walk=34,
             run=95, sprint=130, horns="unicorn", mane=(230, 120, 200)),
    Creature("DabbetBuffalo", "Buffalo", "quadruped", (58, 44, 36), size=1.3, score=200, health=3, walk=24, run=70,
             sprint=110, horns="buffalo", mane=(120, 88, 60)),
    Creature("DabbetFourHornedGoat", "Four-Horned Goat", "quadruped", (176, 164, 140), size=0.9, score=180,
             health=2, walk=30, run=90, sprint=120, horns="four", beard=True),
    Creature("DabbetZebra", "Zebra", "quadruped", (242, 242, 238), size=1.1, score=160, health=2, walk=34, run=100,
             sprint=135, pattern="stripes", mark=(24, 24, 24), mane=(24, 24, 24)),
    Creature("DabbetBoar", "Boar", "quadruped", (96, 84, 90), size=0.9, score=140, health=2, walk=28, run=85,
             sprint=115, horns="tusks", mane=(40, 34, 36), snout=True),
    Creature("DabbetRhino", "Rhino", "quadruped", (108, 116, 132), size=1.35, score=250, health=4, walk=22, run=70,
             sprint=105, horns="rhino", snout=True),
    # The predators: they charge the hunter and leap at him.
    Creature("DabbetLeopard", "Leopard", "cat", (224, 176, 70), size=1.0, score=400, health=2, walk=34, run=110,
             sprint=140, pattern="spots", mark=(60, 40, 20)),
    Creature("DabbetTiger", "Tiger", "cat", (232, 128, 36), size=1.2, score=600, health=3, walk=32, run=105,
             sprint=135, pattern="stripes", mark=(30, 20, 16)),
    # The small creatures and the bird.
    Creature("DabbetDog", "Dog", "dog", (196, 150, 96), size=0.55, score=60, walk=40, run=110, sprint=140,
             mark=(110, 70, 40)),
    Creature("SeitanBird", "Seitan Bird", "bird", (186, 150, 110), size=0.6, score=80, walk=60, run=120,
             sprint=150, mark=(120, 84, 50)),
    Creature("BeanBurger", "Bean Burger", "burger", (150, 96, 50), size=0.5, score=90, walk=36, run=100, sprint=130,
             mark=(236, 196, 110)),
    Creature("Carrot", "Carrot", "carrot", (240, 130, 30), size=0.5, score=120, walk=36, run=100, sprint=130,
             mark=(60, 160, 50)),
    Creature("RunnerBean", "Runner Bean", "bean", (70, 170, 60), size=0.5, score=120, walk=44, run=120, sprint=150,
             mark=(40, 110, 36)),
    Creature("EggPlant", "Egg Plant", "eggplant", (110, 50, 140), size=0.5, score=120, walk=30, run=90, sprint=120,
             mark=(60, 140, 50)),
]

# The behaviour set of each family: kind -> (class, animation). Every creature dies: a shot
# one falls over ("DeathEnter", its kill counted as the fall begins), then lies still a moment
# while it sinks into the ground ("Death"); a bird tumbles out of the sky. The four-legged
# ones rest by idling and breathing; the predators charge, leap and fall.
DIES = [("DeathEnter", "DabbetDeathEnter", "DeathEnter"), ("Death", "DabbetDeath", "Death")]
QUADRUPED = [("Run", "DabbetRun", "Run"), ("RunPanic", "DabbetRunPanic", "Run"),
             ("Stampede", "DabbetStampede", "Run"), ("Idle", "DabbetIdle", "Idle"),
             ("Breathe", "DabbetBreathe", "Stand")] + DIES
# A creature a spawn point makes standing (the first hunt's buck, under the tutorial's arrow)
# breathes there until it is shot.
QUADRUPED += [("BreatheNoExit", "DabbetBreatheNoExit", "Stand")]
CAT = QUADRUPED + [("ChargePlayer", "DabbetChargePlayer", "Run"), ("JumpAtPlayer", "DabbetJumpAtPlayer", "Leap"),
                   ("FallOffScreenDeath", "DabbetFallOffScreenDeath", "Death")]
DOG = [("Run", "DabbetDogRun", "Run"), ("RunPanic", "DabbetRunPanic", "Run"), ("Stampede", "DabbetStampede", "Run"),
       ("IdleEnter", "DabbetDogIdleEnter", "IdleEnter"), ("Idle", "DabbetDogIdle", "Idle"),
       ("IdleExit", "DabbetDogIdleExit", "IdleExit"), ("Breathe", "DabbetDogBreathe", "Stand"),
       ("DeathEnter", "DabbetDogDeathEnter", "DeathEnter"), ("Death", "DabbetDogDeath", "Death")]
BIRD = [("Run", "SeitanBirdFly", "Fly"), ("RunPanic", "SeitanBirdFlyPanic", "Fly"),
        ("Stampede", "SeitanBirdStampede", "Fly"), ("DeathFallEnter", "SeitanBirdDeathFallEnter", "Hit"),
        ("DeathFall", "SeitanBirdDeathFall", "Tumble"), ("Death", "SeitanBirdDeath", "Death")]
BURGER = [("Run", "DabbetRun", "Run"), ("RunPanic", "DabbetRunPanic", "Run"), ("Stampede", "DabbetStampede", "Run"),
          ("Breathe", "DabbetBreathe", "Stand")] + DIES
CARROT = [("Run", "CarrotRun", "Run"), ("RunPanic", "DabbetRunPanic", "Run"), ("Stampede", "CarrotStampede", "Run"),
          ("PreJump", "CarrotPreJump", "PreJump"), ("Jump", "CarrotJump", "Jump"), ("Fall", "CarrotFall", "Jump"),
          ("Plant", "CarrotPlant", "Plant"), ("JumpOutOfGround", "CarrotJumpOutOfGround", "JumpOut")] + DIES
BEAN = [("Run", "RunnerBeanRun", "Run"), ("RunPanic", "RunnerBeanRunPanic", "Run"),
        ("Stampede", "RunnerBeanStampede", "Run"), ("Pause", "RunnerBeanPause", "Pause")] + DIES
EGGPLANT = [("Run", "EggPlantRun", "Run"), ("RunPanic", "EggPlantRunPanic", "Run"),
            ("Stampede", "DabbetStampede", "Run"), ("Peek", "EggPlantPeek", "Peek"), ("Hide", "EggPlantHide", "Hide"),
            ("Look", "EggPlantLook", "Look")] + DIES
# Every family answers the standing spawn: the ones that never stand still run instead.
DOG += [("BreatheNoExit", "DabbetBreatheNoExit", "Stand")]
BURGER += [("BreatheNoExit", "DabbetBreatheNoExit", "Stand")]
for _family in (BIRD, CARROT, BEAN, EGGPLANT):
    _family += [("BreatheNoExit",) + _family[0][1:]]
BEHAVIOURS = {"quadruped": QUADRUPED, "cat": CAT, "dog": DOG, "bird": BIRD, "burger": BURGER, "carrot": CARROT,
              "bean": BEAN, "eggplant": EGGPLANT}

# Frames of each animation: (count, frames a second, looping, hit-tested); the sprite's
# description gives the time one frame stays.
ANIMATIONS = {
    "Run": (4, 10, 1, True), "Idle": (6, 6, 0, True), "Stand": (1, 0, 1, True), "Death": (3, 8, 0, False),
    "Leap": (2, 6, 1, True), "IdleEnter": (3, 8, 0, True), "IdleExit": (3, 8, 0, True),
    "DeathEnter": (5, 10, 0, False), "Fly": (4, 12, 1, True), "Hit": (3, 10, 0, False), "Tumble": (2, 8, 1, False),
    "PreJump": (2, 12, 0, True), "Jump": (1, 0, 1, True), "Plant": (4, 8, 0, True), "JumpOut": (4, 8, 0, True),
    "Pause": (2, 4, 1, True), "Peek": (3, 8, 0, True), "Hide": (4, 8, 0, True), "Look": (2, 0, 0, True),
}

BASE_W, BASE_H = 64, 48

# How far (in pixels of its pictures) a creature's collision mask reaches beyond its solid
# pixels: a shot on any pixel of it the screen shows counts, its soft edge too, while it
# breathes (its picture stretched a little) and as the engine rounds a shot to a mask pixel.
MASK_GROW = 1


# The part of the 64 x 48 design space each family's art fills, and its scale on the frame:
# the small creatures are drawn smaller than the deer, none of them squashed.
DESIGN = {"dog": (0, 64, 0, 48, 0.7), "bird": (0, 64, 0, 48, 0.75), "burger": (6, 58, 4, 48, 0.65),
          "carrot": (12, 52, 0, 48, 0.75), "bean": (12, 52, 0, 48, 0.75), "eggplant": (12, 52, 0, 48, 0.75)}


def design_of(creature):
    if creature.family in ("quadruped", "cat"):
        return (0, BASE_W, 0, BASE_H, creature.size)
    return DESIGN[creature.family]


def frame_size(creature):
    x0, x1, y0, y1, scale = design_of(creature)
    return int(round((x1 - x0) * scale / 2.0)) * 2, int(round((y1 - y0) * scale / 2.0)) * 2


def darker(colour, amount=50):
    return tuple(max(0, c - amount) for c in colour)


def lighter(colour, amount=50):
    return tuple(min(255, c + amount) for c in colour)


# ---------------------------------------------------------------------------
# Drawing, one frame at a time; every shape faces right (east) and stands on the frame's
# bottom; the west frames are these mirrored.
# ---------------------------------------------------------------------------

class Pen:
    """Draws in a 64 x 48 design space scaled onto the frame."""

    def __init__(self, image, design):
        self.draw = ImageDraw.Draw(image)
        self.x0, _, self.y0, _, scale = design
        w, h = image.size
        # The design's bottom stays on the frame's bottom.
        self.y0 = design[3] - h / scale
        self.sx = scale
        self.sy = scale

    def p(self, x, y):
        return ((x - self.x0) * self.sx, (y - self.y0) * self.sy)

    def box(self, x0, y0, x1, y1):
        a = self.p(x0, y0)
        b = self.p(x1, y1)
        return (min(a[0], b[0]), min(a[1], b[1]), max(a[0], b[0]), max(a[1], b[1]))

    def ellipse(self, x0, y0, x1, y1, fill):
        self.draw.ellipse(self.box(x0, y0, x1, y1), fill=fill)

    def rect(self, x0, y0, x1, y1, fill):
        self.draw.rectangle(self.box(x0, y0, x1, y1), fill=fill)

    def polygon(self, points, fill):
        self.draw.polygon([self.p(x, y) for x, y in points], fill=fill)

    def line(self, points, fill, width):
        self.draw.line([self.p(x, y) for x, y in points], fill=fill, width=max(1, int(round(width * self.sx))))


def new_frame(creature):
    w, h = frame_size(creature)
    return Image.new("RGBA", (w, h), (0, 0, 0, 0))


def leg_swing(phase):
    return [(-6, 6), (-2, 2), (6, -6), (2, -2)][phase % 4]


def draw_horns(pen, kind, hx, hy, colour=(230, 215, 170)):
    """Horns on a side view's head whose top middle is (hx, hy)."""
    if kind == "antlers":
        pen.line([(hx - 2, hy), (hx - 6, hy - 8), (hx - 9, hy - 10)], colour, 2)
        pen.line([(hx - 5, hy - 6), (hx - 3, hy - 10)], colour, 2)
        pen.line([(hx + 2, hy), (hx + 5, hy - 8), (hx + 8, hy - 9)], colour, 2)
    elif kind == "long":
        pen.line([(hx - 1, hy), (hx - 12, hy - 12)], (40, 36, 34), 2)
        pen.line([(hx + 1, hy), (hx - 9, hy - 13)], (60, 54, 50), 2)
    elif kind == "unicorn":
        pen.polygon([(hx + 3, hy + 1), (hx + 9, hy - 12), (hx + 6, hy + 2)], (250, 214, 90))
    elif kind == "buffalo":
        pen.line([(hx - 4, hy + 2), (hx - 9, hy - 1), (hx - 8, hy - 6)], (220, 214, 196), 3)
        pen.line([(hx + 2, hy + 2), (hx + 6, hy - 2), (hx + 4, hy - 6)], (220, 214, 196), 3)
    elif kind == "four":
        for dx, tip in ((-4, -9), (-1, -11), (2, -10), (5, -8)):
            pen.line([(hx + dx, hy + 1), (hx + dx - 3, hy + tip)], (200, 190, 160), 2)
    elif kind == "tusks":
        pen.line([(hx + 8, hy + 9), (hx + 11, hy + 5)], (250, 248, 236), 2)
    elif kind == "rhino":
        pen.polygon([(hx + 6, hy + 4), (hx + 12, hy - 6), (hx + 10, hy + 4)], (220, 214, 196))
        pen.polygon([(hx + 2, hy + 2), (hx + 5, hy - 2), (hx + 5, hy + 2)], (220, 214, 196))


def draw_quadruped_side(pen, creature, phase, head_dip=0, crouch=0):
    looks = creature.looks
    coat = creature.coat
    dark = darker(coat)
    cat = creature.family == "cat"
    heavy = creature.size >= 1.25
    swing = leg_swing(phase)
    body_top, body_bottom = (20, 34) if cat else (16, 34)
    if heavy:
        body_top -= 2
    body_top += crouch
    body_bottom += crouch // 2
    leg_width = 4 if heavy else 3
    for hip, offset in ((16, swing[0]), (22, swing[1]), (42, swing[1]), (48, swing[0])):
        pen.line([(hip, body_bottom - 4), (hip + offset, 46)], dark, leg_width)
        pen.rect(hip + offset - 1.5, 45, hip + offset + 1.5, 47, darker(coat, 90))       # hoof or paw
    # The tail: a cat's is long and curled, a zebra's and a buffalo's tufted, a deer's a scut.
    if cat:
        pen.line([(12, body_top + 4), (5, body_top + 8), (2, body_top + 2), (4, body_top - 4)], coat, 3)
    elif looks.get("mane"):
        pen.line([(12, body_top + 3), (8, body_top + 14)], dark, 2)
        pen.ellipse(6, body_top + 12, 10, body_top + 18, looks["mane"])
    else:
        pen.ellipse(8, body_top + 2, 16, body_top + 8, (240, 235, 225))
    pen.ellipse(10, body_top, 54, body_bottom, coat)                                  # body
    pattern = looks.get("pattern")
    mark = looks.get("mark", dark)
    if pattern == "stripes":
        for x in range(16, 52, 6):
            pen.line([(x, body_top + 1), (x + 3, body_top + 8), (x + 1, body_bottom - 2)], mark, 2)
    elif pattern == "spots":
        for x, y in ((18, 4), (26, 2), (34, 5), (42, 3), (22, 9), (31, 10), (40, 9), (48, 6)):
            pen.ellipse(x - 1.5, body_top + y - 1.5, x + 1.5, body_top + y + 1.5, mark)
    elif pattern == "sparkle":
        for x, y in ((20, 4), (34, 3), (46, 7), (28, 10)):
            pen.polygon([(x, body_top + y - 3), (x + 1, body_top + y), (x, body_top + y + 3), (x - 1, body_top + y)],
                        mark)
    elif pattern == "leaves":
        for x, y in ((14, -2), (22, -4), (30, -5), (38, -4), (46, -2), (26, 2), (40, 2)):
            pen.ellipse(x - 5, body_top + y - 3, x + 5, body_top + y + 4, mark)
            pen.ellipse(x - 2, body_top + y - 2, x + 2, body_top + y + 1, lighter(mark, 40))
    if looks.get("mane") and not cat:
        pen.polygon([(44, body_top + 2), (52, body_top - 10 + head_dip), (56, body_top - 6 + head_dip),
                     (50, body_top + 6)], looks["mane"])
    # Neck and head: a cat's head sits low on its shoulders.
    if cat:
        hx, hy = 54, body_top - 2 + head_dip
        pen.ellipse(hx - 6, hy, hx + 8, hy + 12, coat)
        pen.polygon([(hx - 5, hy + 2), (hx - 4, hy - 4), (hx, hy + 1)], coat)           # ears
        pen.polygon([(hx + 1, hy + 1), (hx + 3, hy - 4), (hx + 5, hy + 1)], coat)
        pen.ellipse(hx + 2, hy + 3, hx + 5, hy + 6, (250, 220, 60))
        pen.ellipse(hx + 3, hy + 4, hx + 4.5, hy + 5.5, (10, 10, 10))
        pen.ellipse(hx + 6, hy + 7, hx + 9, hy + 9, (40, 20, 20))                        # nose
        if pattern == "stripes":
            pen.line([(hx - 2, hy + 2), (hx, hy + 6)], mark, 1)
        return
    neck_top = body_top - 12 + head_dip
    pen.polygon([(44, body_top + 4), (52, neck_top + 2), (58, neck_top + 6), (54, body_top + 10)], coat)
    snout = looks.get("snout")
    hx, hy = 56, neck_top - 2
    pen.ellipse(hx - 6, hy, hx + 6, hy + 10, coat)                                       # head
    if snout:
        pen.ellipse(hx + 2, hy + 3, hx + 11, hy + 10, coat)
        pen.ellipse(hx + 8, hy + 5, hx + 11, hy + 8, darker(coat, 80))
    else:
        pen.ellipse(hx + 2, hy + 4, hx + 9, hy + 9, coat)                                # muzzle
        pen.ellipse(hx + 7, hy + 5, hx + 9, hy + 7, (30, 24, 22))
    if pattern == "mask":
        pen.line([(hx - 2, hy + 3), (hx + 7, hy + 7)], mark, 2)
    if pattern == "stripes":
        pen.line([(hx - 3, hy + 2), (hx - 1, hy + 8)], mark, 1)
    pen.ellipse(hx + 1, hy + 2, hx + 3, hy + 4, (20, 20, 20))                            # eye
    pen.polygon([(hx - 5, hy + 2), (hx - 9, hy - 3), (hx - 2, hy + 1)], dark)             # ear
    if looks.get("beard"):
        pen.polygon([(hx + 4, hy + 9), (hx + 6, hy + 15), (hx + 8, hy + 9)], (230, 230, 224))
    draw_horns(pen, looks.get("horns"), hx, hy)


def draw_quadruped_front(pen, creature, phase, back=False, head_dip=0):
    """Seen head on (south) or from behind (north)."""
    looks = creature.looks
    coat = creature.coat
    dark = darker(coat)
    cat = creature.family == "cat"
    swing = leg_swing(phase)
    for hip, offset in ((24, swing[0] // 3), (40, swing[1] // 3)):
        pen.line([(hip, 30), (hip, 46 + offset)], dark, 4)
        pen.rect(hip - 2, 45 + offset, hip + 2, 47 + offset, darker(coat, 90))
    pen.ellipse(18, 14, 46, 36, coat)                                                   # body
    mark = looks.get("mark", dark)
    pattern = looks.get("pattern")
    if pattern == "stripes":
        for x in (22, 28, 34, 40):
            pen.line([(x, 16), (x + 1, 34)], mark, 2)
    elif pattern == "spots":
        for x, y in ((24, 20), (32, 18), (40, 22), (28, 28), (37, 29)):
            pen.ellipse(x - 1.5, y - 1.5, x + 1.5, y + 1.5, mark)
    elif pattern == "leaves":
        for x in (20, 28, 36, 44):
            pen.ellipse(x - 5, 10, x + 5, 18, mark)
    elif pattern == "sparkle":
        for x, y in ((26, 20), (38, 24)):
            pen.polygon([(x, y - 3), (x + 1, y), (x, y + 3), (x - 1, y)], mark)
    if back:
        if cat:
            pen.line([(32, 20), (30, 10), (34, 4)], coat, 3)
        else:
            pen.ellipse(28, 16, 36, 24, looks.get("mane") or (240, 235, 225))           # tail or scut
        hy = 4 + head_dip
        pen.ellipse(25, hy, 39, hy + 12, darker(coat, 20))                             # back of the head
        draw_horns_front(pen, looks.get("horns"), hy)
        return
    hy = 6 + head_dip
    pen.ellipse(24, hy, 40, hy + 16, coat)                                             # face
    pen.ellipse(27, hy + 5, 30, hy + 8, (20, 20, 20))
    pen.ellipse(34, hy + 5, 37, hy + 8, (20, 20, 20))
    pen.ellipse(29, hy + 10, 35, hy + 15, darker(coat, 70) if looks.get("snout") else lighter(coat, 30))
    if cat:
        pen.polygon([(24, hy + 4), (25, hy - 3), (30, hy + 2)], coat)
        pen.polygon([(40, hy + 4), (39, hy - 3), (34, hy + 2)], coat)
        pen.ellipse(30, hy + 10, 34, hy + 12, (40, 20, 20))
    else:
        pen.polygon([(24, hy + 4), (18, hy + 1), (25, hy + 7)], dark)
        pen.polygon([(40, hy + 4), (46, hy + 1), (39, hy + 7)], dark)
    if pattern == "mask":
        pen.line([(28, hy + 4), (28, hy + 12)], mark, 2)
        pen.line([(36, hy + 4), (36, hy + 12)], mark, 2)
    if looks.get("beard"):
        pen.polygon([(30, hy + 15), (32, hy + 22), (34, hy + 15)], (230, 230, 224))
    if looks.get("horns") == "tusks":
        pen.line([(29, hy + 13), (27, hy + 9)], (250, 248, 236), 2)
        pen.line([(35, hy + 13), (37, hy + 9)], (250, 248, 236), 2)
    elif looks.get("horns") == "rhino":
        pen.polygon([(30, hy + 11), (32, hy + 1), (34, hy + 11)], (220, 214, 196))
    else:
        draw_horns_front(pen, looks.get("horns"), hy)


def draw_horns_front(pen, kind, hy):
    colour = (230, 215, 170)
    if kind == "antlers":
        for side in (-1, 1):
            pen.line([(32 + 4 * side, hy + 1), (32 + 10 * side, hy - 8), (32 + 14 * side, hy - 9)], colour, 2)
            pen.line([(32 + 8 * side, hy - 5), (32 + 7 * side, hy - 10)], colour, 2)
    elif kind == "long":
        for side in (-1, 1):
            pen.line([(32 + 3 * side, hy + 1), (32 + 6 * side, hy - 14)], (40, 36, 34), 2)
    elif kind == "unicorn":
        pen.polygon([(30, hy + 2), (32, hy - 14), (34, hy + 2)], (250, 214, 90))
    elif kind == "buffalo":
        for side in (-1, 1):
            pen.line([(32 + 5 * side, hy + 3), (32 + 14 * side, hy + 2), (32 + 15 * side, hy - 4)], (220, 214, 196), 3)
    elif kind == "four":
        for dx in (-7, -3, 3, 7):
            pen.line([(32 + dx, hy + 1), (32 + dx * 1.8, hy - 9)], (200, 190, 160), 2)


def draw_dog(pen, creature, phase, sit=0.0, lying=False):
    coat = creature.coat
    mark = creature.looks["mark"]
    swing = leg_swing(phase)
    if lying:
        pen.ellipse(8, 34, 50, 46, coat)
        pen.ellipse(46, 32, 60, 44, coat)
        pen.ellipse(50, 36, 53, 39, (20, 20, 20))
        pen.ellipse(42, 32, 48, 42, mark)
        return
    rear = 26 + 12 * sit
    for hip, offset in ((16, swing[0]), (44, swing[1])):
        top = rear if hip < 30 else 26
        pen.line([(hip, top), (hip + (offset if sit < 0.5 else 0), 46)], darker(coat, 40), 4)
    pen.line([(10, 20 + 10 * sit), (4, 12 + 10 * sit + (phase % 2) * 3)], coat, 3)       # tail
    pen.polygon([(10, 18 + 10 * sit), (46, 18), (48, 30), (12, 30 + 12 * sit)], coat)   # body
    pen.ellipse(10, 16 + 10 * sit, 22, 30 + 12 * sit, coat)
    pen.ellipse(40, 6, 56, 22, coat)                                                   # head
    pen.rect(50, 13, 62, 20, coat)                                                     # snout
    pen.ellipse(59, 12, 63, 16, (20, 20, 20))
    pen.ellipse(48, 10, 51, 13, (20, 20, 20))
    pen.polygon([(42, 8), (38, 22), (46, 14)], mark)                                   # floppy ear
    pen.rect(36, 18, 44, 22, (200, 40, 40))                                            # collar


def draw_bird(pen, creature, phase, fold=0.0, lying=False):
    coat = creature.coat
    mark = creature.looks["mark"]
    if lying:
        pen.ellipse(12, 34, 50, 46, coat)
        pen.polygon([(20, 38), (34, 30), (44, 40)], mark)
        pen.polygon([(50, 40), (58, 42), (50, 44)], (240, 180, 40))
        return
    wing = [-14, -4, 8, -4][phase % 4] * (1.0 - fold)
    pen.polygon([(8, 22), (2, 16), (2, 28)], mark)                                     # tail
    pen.ellipse(8, 16, 46, 32, coat)                                                   # body
    pen.ellipse(38, 10, 54, 24, coat)                                                  # head
    pen.polygon([(53, 15), (62, 18), (53, 20)], (240, 180, 40))                       # beak
    pen.ellipse(46, 14, 49, 17, (20, 20, 20))
    pen.polygon([(18, 22), (36, 22), (26 - 4 * fold, 22 + wing)], mark)                # wing
    pen.line([(24, 32), (24, 36)], (240, 180, 40), 1)
    pen.line([(32, 32), (32, 36)], (240, 180, 40), 1)


def draw_carrot(pen, creature, phase, sink=0.0, squash=0.0, lying=False):
    coat = creature.coat
    leaf = creature.looks["mark"]
    if lying:
        pen.polygon([(4, 40), (52, 34), (52, 46)], coat)
        pen.polygon([(52, 36), (62, 32), (58, 40), (62, 46), (52, 44)], leaf)
        return
    swing = leg_swing(phase)
    top = 4 + 38 * sink + 8 * squash
    if sink < 0.9:
        for hip, offset in ((26, swing[0]), (38, swing[1])):
            pen.line([(hip, 38), (hip + offset, 46)], darker(coat, 60), 3)
    pen.polygon([(32, top + 2), (22, top - 6), (26, top + 2)], leaf)
    pen.polygon([(32, top + 2), (32, top - 8), (36, top + 2)], leaf)
    pen.polygon([(32, top + 2), (42, top - 6), (38, top + 2)], leaf)
    pen.polygon([(20 - 4 * squash, top + 2), (44 + 4 * squash, top + 2), (32, 44 - 2 * squash)], coat)
    for y in (10, 18, 26):
        if top + y < 40:
            pen.line([(26, top + y), (30, top + y + 1)], darker(coat, 60), 1)
    if top + 8 < 44:
        pen.ellipse(33, top + 6, 37, top + 10, (20, 20, 20))
    if sink > 0.0:
        pen.ellipse(10, 40, 54, 48, (90, 60, 30))                                      # the hole's earth


def draw_bean(pen, creature, phase, look=0, lying=False):
    coat = creature.coat
    mark = creature.looks["mark"]
    if lying:
        pen.ellipse(4, 36, 60, 46, coat)
        for x in (16, 28, 40):
            pen.ellipse(x - 4, 38, x + 4, 44, mark)
        return
    swing = leg_swing(phase)
    for hip, offset in ((26, swing[0]), (38, swing[1])):
        pen.line([(hip, 36), (hip + offset, 46)], mark, 3)
    pen.polygon([(22, 38), (18, 20), (24, 4), (34, 2), (38, 8), (32, 22), (42, 38)], coat)   # the pod, bent
    for y in (10, 20, 30):
        pen.ellipse(26 - 4, y - 3, 26 + 4, y + 3, mark)
    eye = 36 if look == 0 else 24
    pen.ellipse(eye - 2, 6, eye + 2, 10, (250, 250, 250))
    pen.ellipse(eye - 1, 7, eye + 1, 9, (20, 20, 20))


def draw_burger(pen, creature, phase, lying=False):
    bun = creature.looks["mark"]
    patty = creature.coat
    if lying:
        pen.ellipse(8, 32, 56, 46, bun)
        pen.rect(8, 38, 56, 42, patty)
        return
    swing = leg_swing(phase)
    for hip, offset in ((22, swing[0]), (42, swing[1])):
        pen.line([(hip, 36), (hip + offset, 46)], darker(patty, 40), 3)
    pen.ellipse(10, 28, 54, 40, bun)                                                   # lower bun
    pen.rect(8, 24, 56, 31, patty)                                                     # the bean patty
    pen.rect(10, 22, 54, 25, (80, 170, 60))                                            # lettuce
    pen.ellipse(10, 6, 54, 30, bun)                                                    # upper bun
    for x, y in ((20, 12), (30, 9), (40, 12), (26, 16), (36, 16)):
        pen.ellipse(x - 1, y - 1, x + 1, y + 1, (250, 240, 210))                       # seeds
    pen.ellipse(40, 16, 44, 20, (20, 20, 20))


def draw_eggplant(pen, creature, phase, sink=0.0, look=0, lying=False):
    coat = creature.coat
    cap = creature.looks["mark"]
    if lying:
        pen.ellipse(6, 32, 54, 46, coat)
        pen.polygon([(54, 36), (62, 34), (62, 44), (54, 42)], cap)
        return
    swing = leg_swing(phase)
    top = 4 + 36 * sink
    if sink < 0.9:
        for hip, offset in ((26, swing[0]), (38, swing[1])):
            pen.line([(hip, 38), (hip + offset, 46)], cap, 3)
    pen.ellipse(18, top + 6, 46, min(44, top + 42), coat)
    pen.polygon([(24, top + 8), (32, top), (40, top + 8), (32, top + 12)], cap)
    pen.rect(31, top - 4, 33, top + 1, cap)
    if top + 16 < 44:
        eye = 38 if look == 0 else 26
        pen.ellipse(eye - 3, top + 12, eye + 3, top + 18, (250, 250, 250))
        pen.ellipse(eye - 1, top + 14, eye + 1, top + 16, (20, 20, 20))
    if sink > 0.0:
        pen.ellipse(8, 40, 56, 48, (90, 60, 30))


# ---------------------------------------------------------------------------
# Frames of each animation
# ---------------------------------------------------------------------------

def pen_for(image, creature):
    return Pen(image, design_of(creature))


def side_frame(creature, animation, index):
    """Frame index of the animation, facing east."""
    image = new_frame(creature)
    pen = pen_for(image, creature)
    family = creature.family
    if family in ("quadruped", "cat"):
        if animation == "Run":
            draw_quadruped_side(pen, creature, index)
        elif animation == "Idle":
            draw_quadruped_side(pen, creature, 1, head_dip=(0, 2, 4, 4, 2, 0)[index] * (0 if family == "cat" else 1),
                                crouch=(0, 1, 2, 2, 1, 0)[index] if family == "cat" else 0)
        elif animation == "Stand":
            draw_quadruped_side(pen, creature, 1)
        elif animation in ("DeathEnter", "Death"):
            # Struck, the head goes down (the fall itself is the frames' turn, see death_sheet).
            draw_quadruped_side(pen, creature, 1, head_dip=4 if animation == "Death" else min(index, 2) * 2)
        elif animation == "Leap":
            draw_quadruped_side(pen, creature, 0 if index == 0 else 2, crouch=-2)
    elif family == "dog":
        if animation == "Run":
            draw_dog(pen, creature, index)
        elif animation in ("IdleEnter", "IdleExit"):
            step = index if animation == "IdleEnter" else 2 - index
            draw_dog(pen, creature, 1, sit=step / 2.0)
        elif animation == "Idle":
            draw_dog(pen, creature, index, sit=1.0)
        elif animation == "Stand":
            draw_dog(pen, creature, 1)
        elif animation in ("DeathEnter", "Death"):
            draw_dog(pen, creature, 1)
    elif family == "bird":
        if animation == "Fly":
            draw_bird(pen, creature, index)
        elif animation == "Hit":
            draw_bird(pen, creature, index, fold=index / 2.0)
        elif animation == "Tumble":
            draw_bird(pen, creature, 1, fold=1.0)
            image = image.rotate(-90 * (index + 1), resample=Image.NEAREST)
        elif animation == "Death":
            draw_bird(pen, creature, 0, lying=True)
    elif family in ("carrot", "bean", "burger", "eggplant") and animation == "DeathEnter":
        # Struck, it stands a moment (the fall itself is the frames' turn, see death_sheet).
        {"carrot": draw_carrot, "bean": draw_bean, "burger": draw_burger, "eggplant": draw_eggplant}[family](
            pen, creature, 1)
    elif family == "carrot":
        if animation == "Run":
            draw_carrot(pen, creature, index)
        elif animation == "Stand":
            draw_carrot(pen, creature, 1)
        elif animation == "PreJump":
            draw_carrot(pen, creature, 1, squash=(0.5, 1.0)[index])
        elif animation == "Jump":
            draw_carrot(pen, creature, 0, squash=-0.6)
        elif animation == "Plant":
            draw_carrot(pen, creature, 1, sink=(index + 1) / 4.0)
        elif animation == "JumpOut":
            draw_carrot(pen, creature, 1, sink=(3 - index) / 4.0)
        elif animation == "Death":
            draw_carrot(pen, creature, 1, lying=True)
    elif family == "bean":
        if animation == "Run":
            draw_bean(pen, creature, index)
        elif animation == "Pause":
            draw_bean(pen, creature, 1, look=index)
        elif animation == "Stand":
            draw_bean(pen, creature, 1)
        elif animation == "Death":
            draw_bean(pen, creature, 1, lying=True)
    elif family == "burger":
        if animation == "Run":
            draw_burger(pen, creature, index)
        elif animation == "Stand":
            draw_burger(pen, creature, 1)
        elif animation == "Death":
            draw_burger(pen, creature, 1, lying=True)
    elif family == "eggplant":
        if animation == "Run":
            draw_eggplant(pen, creature, index)
        elif animation == "Stand":
            draw_eggplant(pen, creature, 1)
        elif animation == "Peek":
            draw_eggplant(pen, creature, 1, sink=(2 - index) / 3.0)
        elif animation == "Hide":
            draw_eggplant(pen, creature, 1, sink=(index + 1) / 4.0)
        elif animation == "Look":
            draw_eggplant(pen, creature, 1, look=index)
        elif animation == "Death":
            draw_eggplant(pen, creature, 1, lying=True)
    return image


def view_frame(creature, animation, index, view):
    """A four-legged creature's frame seen from the front (south) or from behind (north)."""
    image = new_frame(creature)
    pen = pen_for(image, creature)
    back = view == "north"
    if animation == "Run":
        draw_quadruped_front(pen, creature, index, back)
    elif animation == "Idle":
        draw_quadruped_front(pen, creature, 1, back, head_dip=(0, 2, 4, 4, 2, 0)[index])
    elif animation == "Leap":
        draw_quadruped_front(pen, creature, index * 2, back, head_dip=-2)
    else:
        draw_quadruped_front(pen, creature, 1, back)
    return image


def mirrored(image):
    return image.transpose(Image.FLIP_LEFT_RIGHT)


def views_of(creature):
    """The art's views and the direction nodes each serves."""
    if creature.family in ("quadruped", "cat"):
        return [("East", ("neas", "east", "seas")), ("West", ("nwes", "west", "swes")), ("North", ("nort",)),
                ("South", ("sout",))]
    if creature.family == "burger":
        # Round from every side: it rests (breathing) facing any way.
        return [("East", ("nort", "neas", "east", "seas", "sout")), ("West", ("nwes", "west", "swes"))]
    # The others move east and west only; they die facing south-east.
    return [("East", ("east", "seas")), ("West", ("west",))]


# How far a shot creature has turned over at each frame of its fall ("DeathEnter", degrees,
# forward): the animals roll onto their backs, the vegetables topple onto their sides; dead
# ("Death") they lie as the fall ended.
ROLL = (0, 45, 90, 135, 180)
TOPPLE = (0, 25, 50, 75, 90)


def rolls_over(creature):
    return creature.family in ("quadruped", "cat", "dog")


def death_frame_size(creature):
    """The frame of the death's pictures: square, wide and high enough for the creature at
    any turn."""
    fw, fh = frame_size(creature)
    return int((fw * fw + fh * fh) ** 0.5 / 2.0 + 2) * 2


def turned(image, angle, size):
    """The picture turned forward by angle degrees, resting on the bottom of a size x size
    frame, in its middle."""
    picture = image.rotate(-angle, resample=Image.NEAREST, expand=True)
    box = picture.getbbox()
    frame = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    if box:
        picture = picture.crop(box)
        frame.paste(picture, ((size - picture.width) // 2, size - 2 - picture.height), picture)
    return frame


def death_sheet(creature, animation, view):
    """The fall ("DeathEnter") frame by frame, or the creature lying dead ("Death")."""
    frames = ANIMATIONS[animation][0]
    size = death_frame_size(creature)
    sheet = Image.new("RGBA", (size * frames, size), (0, 0, 0, 0))
    angles = ROLL if rolls_over(creature) else TOPPLE
    # A vegetable lies dead as it fell.
    drawn = animation if rolls_over(creature) else "DeathEnter"
    for index in range(frames):
        if view in ("East", "West"):
            pose = side_frame(creature, drawn, index)
        else:
            pose = view_frame(creature, drawn, index, view.lower())
        angle = angles[min(index, len(angles) - 1)] if animation == "DeathEnter" else angles[-1]
        image = turned(pose, angle, size)
        sheet.paste(mirrored(image) if view == "West" else image, (index * size, 0))
    return sheet


def sheet_of(creature, animation, view):
    """The animation's frames side by side. A hit-tested one's frames have MASK_GROW clear
    pixels above and on either side of the picture, room for its mask to reach past it; their
    bottoms (the pivot's side) stay where they are."""
    if animation in ("DeathEnter", "Death") and creature.family != "bird":
        return death_sheet(creature, animation, view)
    frames, _, _, masked = ANIMATIONS[animation]
    w, h = frame_size(creature)
    room = MASK_GROW if masked else 0
    cell = w + 2 * room
    sheet = Image.new("RGBA", (cell * frames, h + room), (0, 0, 0, 0))
    for index in range(frames):
        if view in ("East", "West"):
            image = side_frame(creature, animation, index)
            if view == "West":
                image = mirrored(image)
        else:
            image = view_frame(creature, animation, index, view.lower())
        sheet.paste(image, (index * cell + room, room))
    return sheet


def shadow_sheet(creature):
    w, h = frame_size(creature)
    image = Image.new("RGBA", (w, 12), (0, 0, 0, 0))
    ImageDraw.Draw(image).ellipse((w * 0.2, 2, w * 0.8, 10), fill=(20, 30, 10, 110))
    return image


def icon_of(creature, size):
    """The creature standing, facing east, fitted into a square."""
    animation = "Fly" if creature.family == "bird" else "Stand"
    pose = side_frame(creature, animation, 1 if animation == "Fly" else 0)
    w, h = pose.size
    scale = min(size * 0.94 / w, size * 0.94 / h)
    pose = pose.resize((max(1, int(w * scale)), max(1, int(h * scale))), Image.NEAREST)
    picture = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    picture.paste(pose, ((size - pose.size[0]) // 2, (size - pose.size[1]) // 2), pose)
    return picture


def hit_box_size(creature):
    """The width and height of the box around every picture a shot is tested against: centred
    on the frames' middle (the pivot), as the box does not turn with the creature, from the
    pivot (two pixels above the frame's bottom) up to the highest drawn pixel, and as far
    beyond the picture as its mask reaches (MASK_GROW)."""
    reach, height = 1.0, 0
    for animation in sorted(set(animation for _, _, animation in BEHAVIOURS[creature.family])):
        frames, _, _, masked = ANIMATIONS[animation]
        if not masked:
            continue
        for view, _ in views_of(creature):
            sheet = sheet_of(creature, animation, view)
            w = sheet.size[0] // frames
            for index in range(frames):
                box = sheet.crop((index * w, 0, (index + 1) * w, sheet.size[1])).getbbox()
                if not box:
                    continue
                reach = max(reach, w / 2.0 - box[0], box[2] - w / 2.0)
                height = max(height, sheet.size[1] - 2 - box[1])
    return int(math.ceil(reach + MASK_GROW)) * 2, int(math.ceil(height + MASK_GROW))


# ---------------------------------------------------------------------------
# Sounds: each creature's own call, made from its family's voice, its size and its name
# ---------------------------------------------------------------------------

def call_of(base, creature):
    """The creature's call as 16-bit samples: a family's voice (hooves and a low call for the
    four-legged, a growl for the cats, a bark, a chirp, a sizzle, a crunch, a boing, a squelch)
    pitched by its size and by its name, so that no two creatures sound alike."""
    seed = sum((i + 1) * ord(c) for i, c in enumerate(creature.name))
    noise = base.Noise(seed)
    # A pitch factor of its own between 0.8 and 1.2, smaller creatures higher.
    own = 0.8 + (seed % 41) / 100.0
    pitch = own / max(0.4, creature.size)
    family = creature.family

    def voice(t, d):
        fade = min(1.0, 40.0 * (d - t))
        if family == "quadruped":
            # Two hoof beats and a short low call under them.
            beat = (noise.next() * 1.2 + math.sin(2 * math.pi * 55 * pitch * t)) * (
                math.exp(-30.0 * t) + math.exp(-30.0 * max(0.0, t - 0.12)) * (t >= 0.12))
            call = 0.5 * math.sin(2 * math.pi * (140 * pitch - 60 * t) * t) * math.exp(-5.0 * t)
            return (beat + call) * fade
        if family == "cat":
            rumble = 0.5 + 0.5 * math.sin(2 * math.pi * 22 * own * t)
            return (0.6 * math.sin(2 * math.pi * 70 * pitch * t) + 0.4 * noise.next()) * rumble * fade
        if family == "dog":
            bark = t % 0.16
            return math.sin(2 * math.pi * (420 * pitch - 900 * bark) * bark) * math.exp(-25.0 * bark) * fade
        if family == "bird":
            chirp = t % 0.1
            return 0.8 * math.sin(2 * math.pi * (1800 * own + 9000 * chirp) * chirp) * math.exp(-20.0 * chirp) * fade
        if family == "burger":
            return 0.7 * noise.next() * (0.6 + 0.4 * math.sin(2 * math.pi * 9 * t)) * fade
        if family == "carrot":
            return noise.next() * math.exp(-40.0 * (t % 0.07)) * fade
        if family == "bean":
            return 0.8 * math.sin(2 * math.pi * (300 * own + 80 * math.sin(2 * math.pi * 12 * t)) * t) * \
                math.exp(-4.0 * t) * fade
        # The egg plant: a squelch sliding down.
        return (0.6 * math.sin(2 * math.pi * (260 * own - 380 * t) * t) + 0.3 * noise.next()) * \
            math.exp(-6.0 * t) * fade

    seconds = {"quadruped": 0.3, "cat": 0.4, "dog": 0.32, "bird": 0.3}.get(family, 0.25)
    return base.clip(seconds, voice)


# ---------------------------------------------------------------------------
# Files
# ---------------------------------------------------------------------------

def write_creature(w, base, creature):
    folder = creature.folder
    fw, fh = frame_size(creature)
    behaviours = BEHAVIOURS[creature.family]
    animations = sorted(set(animation for _, _, animation in behaviours))
    bird = creature.family == "bird"
    if bird:
        base.write_animation(w, folder + "Shadow.ini", shadow_sheet(creature), 1, 0, (fw // 2, 6))
    for animation in animations:
        frames, speed, looping, masked = ANIMATIONS[animation]
        nodes = []
        for view, directions in views_of(creature):
            path = folder + "%s%s.ini" % (animation, view)
            frame_time = round(1.0 / speed, 4) if speed else 0
            sheet = sheet_of(creature, animation, view)
            base.write_animation(w, path, sheet, frames, frame_time, (sheet.size[0] // frames // 2, 2),
                                 looping=looping, masked=masked, mask_grow=MASK_GROW if masked else 0)
            for direction in directions:
                children = [base.node("spri", "body", resr=path, layr=0, aani="true")]
                if bird:
                    children.insert(0, base.node("spri", "shad", resr=folder + "Shadow.ini", layr=0))
                nodes.append(base.node("scnn", direction, children))
        w.text(folder + animation + ".xml", base.node_file("".join(nodes)))
    w.bytes(folder + "Call.ogg", base.encode_ogg(call_of(base, creature)))
    w.text(folder + "Sfx.xml", base.descriptive(base.element("Sfx", [
        ("Filename", folder + "Call.ogg"), ("MaxDistance", "600"), ("ReferenceDistance", "60"),
        ("Looping", "0")])))
    # Icons: the contract pane's and the full-scale one of the creature pages and pop-ups (drawn
    # over a pop-up's panel, as the pop-ups' own pictures are).
    for icon, size in (("ContractIcon", 48), ("FullScaleIcon", 128)):
        w.image(folder + icon + ".png", icon_of(creature, size))
        picture = (base.top_sprite("icon", folder + icon + ".png", depth=2) if icon == "FullScaleIcon"
                   else base.sprite("icon", folder + icon + ".png"))
        w.text(folder + icon + "Resource.xml", base.node_file(picture))
    # The body: one box named as the hunt looks it up, a character that only the ground (the
    # terrain) stops and the rifle's shot finds; it stays upright. It covers the whole drawn
    # creature, head and neck as well as the torso and legs: a shot finds the box first and
    # then the picture's solid pixels, so a shot on any part of the drawn animal counts.
    body_w, body_h = hit_box_size(creature)
    # A bird flies above the band: its body meets no terrain, so nothing holds it in the band.
    meets = "" if bird else base.element("Bit", [("Type", "Terrain")])
    body = base.element("Physics", (), base.element("Body", [("GravityScale", "1"), ("FixedRotation", "true")],
                                                    base.element(
        "Entity", [("Type", "Box"), ("Name", "BodyBox"), ("Width", body_w), ("Height", body_h),
                   ("OffsetY", body_h // 2), ("Friction", "0"), ("Density", "1")],
        base.element("CategoryBits", (), base.element("Bit", [("Type", "Character")])) +
        base.element("MaskBits", (), meets + base.element("Bit", [("Type", "Projectile")])))))
    walk, run, sprint = creature.speeds
    w.text(folder + "Definition.xml", base.xml_document(base.element("Definition", (), base.element(
        "Params", [("DefaultScore", creature.score), ("DefaultHealth", creature.health), ("WalkSpeed", walk),
                   ("RunSpeed", run), ("SprintSpeed", sprint), ("CanSwitchDirection", "true"),
                   ("DeactivateOnWorldBoundExit", "true"), ("InformSpawnPointOnDeactivate", "true"),
                   ("CanDisplayPointsTextOnDeath", "true"), ("IconPath", folder + "ContractIconResource.xml"),
                   ("SpawnBehaviourBaseType", "Run")], body))))
    w.text(folder + "Behaviours.xml", base.xml_document(base.element("Behaviours", (), "".join(
        base.element("BehaviourBase", [("Name", key)], base.element("Behaviour", [
            ("ClassName", cls), ("SpritePath", folder + "%sEast.ini" % animation), ("SfxPath", folder + "Sfx.xml"),
            ("SceneGraphPath", folder + animation + ".xml")]))
        for key, cls, animation in behaviours))))
    return base.element("Definition", [("Name", creature.name), ("DisplayName", creature.display),
                                       ("DirPath", folder)])


def write_creatures(w, base):
    """Every creature of the roster, the hunter and the catalogue that names them all."""
    definitions = "".join(write_creature(w, base, creature) for creature in ROSTER)
    definitions += base.write_hunter(w)
    w.text("Character//CharacterDefinitions.xml", base.xml_document(base.element("CharacterDefinitions", (),
                                                                                  definitions)))
    # The warning shown over a doe in the crosshair and over a charging predator.
    warning = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
    draw = ImageDraw.Draw(warning)
    draw.polygon([(24, 2), (46, 44), (2, 44)], fill=(230, 50, 40, 255), outline=(255, 255, 255, 255))
    draw.rectangle((22, 16, 26, 32), fill=(255, 255, 255, 255))
    draw.rectangle((22, 36, 26, 40), fill=(255, 255, 255, 255))
    w.image("Character//Dabbets//WarningIcon.png", warning)
    w.text("Character//Dabbets//WarningIconScreen.xml",
           base.node_file(base.sprite("warn", "Character//Dabbets//WarningIcon.png")))
