"""The sample's themes: their levels (Tiled maps, tile sets, background layers), the level
catalogue, the theme select's theme pages, and every theme's missions (its hunting series, its
trophy hunt, its contract hunts) with the shooting range, the soy-milk pickups and the night and
spotter aids the levels use.

Everything is table-driven: THEMES lists the themes, story_level() builds a theme's hunt level
from the theme's look, SERIES lists each theme's series missions. Other generators add their own
levels and missions through the builder API below before write_themes() runs:

    level = LevelPlan(theme=1, name="Level 01", level_set="Runner", width=80)
    level.objects.append(MapObject("Tank01", 900, 200, 64, 48, [("ClassName4CC", "...")]))
    add_level(level)                       # the catalogue lists it, write_themes() writes it
    add_series_mission(1, Mission("Outrun the tanks", [kills(3, "Soldier")], place=level.place()))
    add_group(1, "Runner Hunts", [Mission(...), ...])   # an extra sub-group of "Theme 1"

Every level is a "DabbetHunterStory" (or the level class the plan names); its map, tile set
and backgrounds are drawn from its theme's palette; its spawn points come from spawn_points()
unless the plan gives its own.
"""
import make_sample_game as base
import sample_creatures

from PIL import Image, ImageDraw



# The generator's helpers, looked up when called (this module is imported before they exist).
def element(*args, **kwargs):
    return base.element(*args, **kwargs)


def node(*args, **kwargs):
    return base.node(*args, **kwargs)


def sprite(*args, **kwargs):
    return base.sprite(*args, **kwargs)


def label(*args, **kwargs):
    return base.label(*args, **kwargs)


def node_file(body):
    return base.node_file(body)


def xml_document(body):
    return base.xml_document(body)


def descriptive(body):
    return base.descriptive(body)


TILE = 32
MAP_H = 10
GROUND_TOP = MAP_H - 2          # the row of the ground's top tiles
SPAWN_DEFINITION = "Components/Common/SpawnPoint/Definition.xml"
TERRAIN_DEFINITION = "Components/Common/Terrain/Definition.xml"
GENERATOR_DEFINITION = "Components/Common/TargetGenerator/Definition.xml"
SOY_MILK_DEFINITION = "Components/Common/SoyMilk/Definition.xml"
HUNTER = "DabbetHunter"


# ---------------------------------------------------------------------------
# The themes
# ---------------------------------------------------------------------------

class Theme:
    def __init__(self, index, display, width, sky, hills, ground, evening, night, style):
        self.index = index
        self.dir = "Theme%d" % index
        self.display = display
        self.width = width            # the story level's width in tiles
        self.sky = sky                # top and bottom colour of the sky
        self.hills = hills            # far and near colour of the skyline
        self.ground = ground          # top and earth colour by day
        self.evening = evening        # the same at dusk
        self.night = night            # the same at night
        self.style = style            # the skyline's shapes: hills, woods, mesas, peaks


THEMES = [
    Theme(0, "Green Meadow", 60, ((120, 170, 230), (210, 220, 200)), ((95, 150, 85), (85, 140, 80)),
          ((70, 140, 50), (110, 78, 46)), ((150, 120, 50), (100, 60, 40)), ((30, 50, 40), (40, 32, 28)), "hills"),
    Theme(1, "Autumn Woods", 64, ((230, 170, 110), (250, 220, 160)), ((150, 70, 30), (120, 50, 25)),
          ((190, 110, 40), (95, 62, 40)), ((170, 80, 40), (80, 45, 30)), ((50, 35, 30), (35, 25, 22)), "woods"),
    Theme(2, "Red Canyon", 68, ((250, 210, 140), (255, 240, 200)), ((200, 90, 60), (170, 70, 45)),
          ((225, 170, 100), (175, 95, 60)), ((200, 110, 70), (150, 70, 50)), ((60, 40, 45), (45, 30, 35)), "mesas"),
    Theme(3, "Snowy Peaks", 72, ((150, 180, 220), (225, 235, 245)), ((170, 180, 200), (130, 140, 165)),
          ((240, 245, 250), (120, 130, 150)), ((220, 200, 210), (100, 95, 120)), ((60, 70, 95), (40, 45, 65)),
          "peaks"),
]

# The hunt's play modes and lighting modes by the names missions give them.
PLAY_MODES = ["Default", "TargetsDefault", "TargetsDabbet", "Stampede", "StampedeEast", "StampedeWest", "SeitanFlock",
              "SeitanFlockEast", "SeitanFlockWest", "SeitanFlockUpper", "SeitanFlockUpperEast", "SeitanFlockUpperWest"]
LIGHTING_MODES = ["Day", "Evening", "Night", "Spotter"]

# The shooting range's targets by the name missions and contracts give them ("DirName"): the
# plain target of "TargetsDefault" hunts and the pictures of "TargetsDabbet" hunts.
RANGE_TARGETS = [
    # name, shown name, colours (face, ring), score of the bullseye, ring 2, ring 3, outside
    ("Target", "Target", ((240, 240, 240), (220, 50, 40)), 100, 50, 25, 10),
    ("Buck", "Buck", ((140, 92, 50), (240, 230, 200)), 120, 60, 30, 10),
    ("Doe", "Doe", ((176, 120, 72), (250, 240, 220)), -50, -50, -50, -50),
    ("Carrot", "Carrot", ((240, 130, 30), (60, 160, 50)), 80, 40, 20, 10),
    ("Granny", "Granny", ((200, 180, 220), (120, 90, 140)), 150, 75, 35, 10),
    ("Woodsman", "Beaver", ((120, 80, 50), (200, 160, 110)), 110, 55, 25, 10),
    ("Rancher", "Rancher", ((70, 110, 170), (230, 200, 120)), 130, 65, 30, 10),
]


# ---------------------------------------------------------------------------
# Builder API: levels
# ---------------------------------------------------------------------------

class MapObject:
    """One object of a map's object layers: its name, its top-left corner in map pixels (y down),
    its size and its properties in order."""
    def __init__(self, name, x, y, width, height, properties, group="Ref_SpawnPoints"):
        self.name = name
        self.x, self.y, self.width, self.height = int(x), int(y), int(width), int(height)
        self.properties = list(properties)
        self.group = group


class LevelPlan:
    """A hunt level of a theme. The map is width tiles wide and MAP_H high, its ground two tiles
    deep; objects defaults to the story level's objects (spawn_points() and the range, the
    pickups and the hunter)."""
    def __init__(self, theme, name="Level 01", level_set="Story", width=None, duration=120, music="Hunt",
                 level_class="DabbetHunterStory", objects=None, set_display="Hunts", hunter_band=False, cast=None):
        self.theme = THEMES[theme]
        # A creature hunt's level leaves the hunter's strip at the bottom of the screen open:
        # only the ground's lowest row is terrain, so that a charging predator comes near
        # enough to leap at the hunter; its creatures start on the ground's top.
        self.hunter_band = hunter_band
        self.name = name
        self.level_set = level_set
        self.width = width or self.theme.width
        self.duration = duration
        self.music = music
        self.level_class = level_class
        self.set_display = set_display
        self.cast = cast
        self.objects = objects if objects is not None else story_objects(self.width, hunter_band, cast)

    def key(self):
        return "%s%s" % (self.level_set, self.name.replace(" ", ""))

    def place(self):
        """The attributes a mission names its level by."""
        return [("LevelListDirName", self.theme.dir), ("LevelSetType", self.level_set), ("LevelName", self.name)]

    def map_path(self):
        return "TileMaps//%s//%s.tmx" % (self.theme.dir, self.key())

    def background_path(self):
        return "Layers//%s//%s.xml" % (self.theme.dir, self.key())

    def definition_folder(self):
        return "Levels//%s//%s//%s//" % (self.theme.dir, self.level_set, self.name.replace(" ", ""))


LEVELS = []


def add_level(plan):
    """Lists the level in the catalogue (after those of its theme and set already added)."""
    LEVELS.append(plan)
    return plan


def ground_y():
    return GROUND_TOP * TILE


def spawn(name, x, creature, direction="East", delay=3.0, active=3, behaviour="Run", height=64, y=None, extra=(),
          pool=None):
    """A hunt spawn point standing on the ground at x (or with its bottom at y above the ground's
    top): it makes up to pool creatures at once (as many as active unless given), and none
    while the level has active creatures about (with active None it never holds back for
    them)."""
    bottom = ground_y() - (y or 0)
    properties = [("CharacterToCreateName", creature), ("ClassName4CC", "dhsp"), ("CompassDirection", direction),
                  ("DefinitionPath", SPAWN_DEFINITION), ("NumCharactersInPool", active if pool is None else pool),
                  ("SpawnBehaviourBaseType", behaviour), ("SpawnDelay", delay)] + list(extra)
    if active is not None:
        properties.append(("MaxActiveInLevel", active))
    return MapObject(name, x, bottom - height, 32, height, sorted(properties))


# Where the first tutorial's spawn points stand (their middles), and how far above a
# creature's feet a point's own place lies: the tutorial's arrow points there, and the sights
# count as on it within the square root of 750 of it. Over the doe the arrow points just over
# its back (a doe is not shot).
TUTORIAL_BUCK_X = 560
TUTORIAL_DOE_X = 700
POINTED_SPAWN_RISE = 48
# The tutorial's buck stands this far up the meadow: through the scope, which shows the lower
# half of the band for sights this low, it stands whole above the Fire button.
TUTORIAL_BUCK_LIFT = 52
# Over the tutorial's buck the arrow points at its back, where the shot a page asks for hits:
# the buck, drawn smaller that far up the meadow, has the top of its back about 21 above its
# feet at its middle; the arrow's tip lies a few pixels inside it.
TUTORIAL_BUCK_BACK = 16


def pointed_spawn(name, x, creature, direction, delay, active, standing=False, pool=None, lift=0,
                  rise=POINTED_SPAWN_RISE):
    """A spawn point a tutorial page points at: its place lies rise above its base, the
    ground's top (or lift above it), and it makes its creatures at its base, on the ground. A
    standing point makes one creature a hunt as the hunt starts, breathing where it stands
    until it is shot."""
    extra = [("CreateAtSpawnPointBase", "true"), ("RaycastOnSpawn", "false")]
    behaviour = "Run"
    if standing:
        # Made in view, just after the hunter (whose point waits for an empty level).
        behaviour = "BreatheNoExit"
        pool = 1
        extra += [("InitialSpawnDelay", 0.3), ("OffScreenCheckRequired", "false"), ("SpawnMax", 1)]
    return spawn(name, x - 16, creature, direction, delay, active, behaviour, height=2 * rise,
                 y=lift or None, extra=extra, pool=pool)


# Where the view of a story hunt opens, in map pixels from the left: its left and right edges.
START_VIEW = (320, 800)


# Seconds a small creature's or a bird's point waits after its last one is gone.
SMALL_DELAY = 2

# Seconds a point of the predator's place waits after its last one is gone. A contract asks for
# up to ten of the creature the hunt gives that place (a predator's count is cut by a third):
# its two points, each bringing one at a time and only while out of view, must bring that many
# within a two-minute hunt with time to spare (ten seconds brought eight only just).
PLACE_DELAY = 6


def spawn_points(width, hunter_band=False, cast=None):
    """The story level's creatures. The level gives each spawn point its creature at the hunt's
    start by the first word of its map creature: does, goldens, bucks (two kinds, alternating),
    a predator's place ("DabbetRhino") and a small creature's ("DabbetDog"); birds keep theirs.
    Stampede herds start at either end and run for the other; bird flocks cross the sky low or
    high. Points at the level's ends stand clear of its bounds. With the hunter's strip open the
    creatures start where their points stand, on the ground's top (the terrain a ray down finds
    lies lower, under the strip)."""
    w = width * TILE
    up = [("RaycastOnSpawn", "false")]
    if hunter_band:
        # A point that would find the ground with a ray stands its creature on its own foot.
        feet = [("AlignTilePosition", "BottomCentre")] + up
        return [p if ("RaycastOnSpawn", "false") in p.properties else
                MapObject(p.name, p.x, p.y, p.width, p.height, sorted(p.properties + feet), p.group)
                for p in spawn_points(width, cast=cast)]
    cast = cast or Cast()
    # Every list the hunt gives a creature to (goldens, the two kinds of buck, the predator's
    # place, the small creature's place, the birds) has two points, one each side of the view
    # the hunt opens on (its left edge about START_VIEW[0], its right edge about START_VIEW[1])
    # and just outside it, heading in: what a mission asks for comes into view early. The two
    # lie further apart than a view is wide: a point makes its creature only while it is out of
    # view, so wherever the view stands, one of them brings the creature in. None of them holds
    # back for the level's other creatures (their pools keep the numbers down), so that
    # whatever a mission or contract asks for keeps coming while it is hunted.
    left, right = START_VIEW[0] - 100, START_VIEW[1] + 110
    points = [
        # The first tutorial points at "BuckSpawn01" and "DoeSpawn01", both in the view the hunt
        # starts with (the sights start left of the middle of the level's first screens). The
        # buck's point makes one buck a hunt, there as the hunt starts, standing until it is
        # shot: the tutorial's arrow stands over it. The does' points hold back only for the does
        # about (the hunt's limit by progress).
        pointed_spawn("DoeSpawn01", TUTORIAL_DOE_X, "DabbetDoe", "East", 6, None, pool=2),
        pointed_spawn("BuckSpawn01", TUTORIAL_BUCK_X, "DabbetBuck", "East", 3, 8, standing=True, lift=TUTORIAL_BUCK_LIFT,
                      rise=TUTORIAL_BUCK_BACK),
        spawn("BuckEast", w - 192, "DabbetBuck", "West", 4, None, pool=1),
        spawn("DoeEast", w - 96, "DabbetDoe", "West", 8, None, pool=2),
        # The bucks' points alternate between the two kinds the hunt gives them.
        spawn("BuckMiddle", right, "DabbetBuck", "West", 5, None, pool=1, extra=[("InitialSpawnDelay", 2)]),
        spawn("BuckMiddle02", left - 10, "DabbetBuck", "East", 5, None, pool=1, extra=[("InitialSpawnDelay", 2)]),
        spawn("BuckMiddle03", left + 10, "DabbetBuck", "East", 5, None, pool=1, extra=[("InitialSpawnDelay", 3)]),
        # One golden and one predator at a time from each of their points (a trophy hunt's
        # creature comes from one of them).
        spawn("GoldenSpawn01", right + 20, "DabbetGolden", "West", 7, None, pool=1,
              extra=[("InitialSpawnDelay", 3)]),
        spawn("GoldenSpawn02", left - 20, "DabbetGolden", "East", 7, None, pool=1,
              extra=[("InitialSpawnDelay", 3)]),
        spawn("PredatorSpawn01", right + 160, "DabbetRhino", "West", PLACE_DELAY, None, pool=1,
              extra=[("InitialSpawnDelay", 4)] + ([("SpawnMax", cast.predators)] if cast.predators else [])),
        spawn("PredatorSpawn02", left - 40, "DabbetRhino", "East", PLACE_DELAY, None, pool=1,
              extra=[("InitialSpawnDelay", 4)]),
        # A small creature or a bird comes soon after the last one of its point is gone: a
        # contract asks for half as many again of them as of a larger creature.
        spawn("SmallSpawn01", left + 20, "DabbetDog", "East", SMALL_DELAY, None, pool=1,
              height=32, extra=[("InitialSpawnDelay", 2)]),
        spawn("SmallSpawn02", right - 10, "DabbetDog", "West", SMALL_DELAY, None, pool=1,
              height=32, extra=[("InitialSpawnDelay", 2)]),
        spawn("BirdSpawn01", right + 10, "SeitanBird", "West", SMALL_DELAY, None, pool=1,
              height=32, extra=[("InitialSpawnDelay", 3)]),
        spawn("BirdSpawn02", left, "SeitanBird", "East", SMALL_DELAY, None, pool=1,
              height=32, extra=[("InitialSpawnDelay", 3)]),
        # And one more of each from the level's far end, more than a screen's width past the
        # opening view (the crowd about it stays as it was), heading for it.
        spawn("SmallSpawn03", w - 240, "DabbetDog", "West", SMALL_DELAY, None, pool=1,
              height=32, extra=[("InitialSpawnDelay", 2)]),
        spawn("BirdSpawn03", w - 220, "SeitanBird", "West", SMALL_DELAY, None, pool=1,
              height=32, extra=[("InitialSpawnDelay", 3)]),
    ]
    # A hunt with no place for the predator's points' creature leaves them out; one that
    # brings a predator its mission names brings it from one point, as many a hunt as the
    # mission asks for (up to two). With one buck point the bucks' second kind never comes.
    if cast.predators is not None:
        points = [p for p in points if p.name != "PredatorSpawn02" and (cast.predators or p.name != "PredatorSpawn01")]
    if cast.one_buck:
        points = [p for p in points if p.name not in ("BuckSpawn01", "BuckEast", "BuckMiddle02", "BuckMiddle03")]
    if cast.burrowing:
        # Two points a third of the way in from either side of the opening view, clear of the
        # sights in its middle: each brings its creatures up out of the ground where it
        # stands, in view or not.
        third = (START_VIEW[1] - START_VIEW[0]) // 3
        points = [p for p in points if not p.name.startswith("SmallSpawn")] + [
            spawn("SmallSpawn%02d" % (i + 1), x, "DabbetDog", direction, 6, None, "Peek", pool=2, height=32,
                  extra=[("InitialSpawnDelay", 2), ("OffScreenCheckRequired", "false")])
            for i, (x, direction) in enumerate(((START_VIEW[0] + third - 16, "East"),
                                                (START_VIEW[1] - third - 16, "West")))]
    # A herd of four from each of three points at each end, and again from further in (a view
    # at the level's end would hold the first three).
    for i in range(3):
        for suffix, east, west in (("", 48 + 40 * i, w - 80 - 40 * i),
                                   ("B", int(w * 0.4) + 40 * i, int(w * 0.6) - 40 * i)):
            herd = [("InitialSpawnDelay", 0.5 + 0.3 * i)]
            points.append(spawn("StampedeEast%s%02d" % (suffix, i + 1), east, "DabbetBuck", "East", 0.6, None,
                                "Stampede", pool=4, extra=herd))
            points.append(spawn("StampedeWest%s%02d" % (suffix, i + 1), west, "DabbetBuck", "West", 0.6, None,
                                "Stampede", pool=4, extra=herd))
    # Flocks of five from two points at each end, and again from further in. A bird takes off
    # to a height above where it starts that shrinks with the distance (the depth scale at its
    # y): the low flocks start on the ground, the upper ones a little above it (further off,
    # smaller, a little higher).
    for prefix, heights in (("SeitanFlock", (0, 0)), ("SeitanFlockUpper", (40, 60))):
        for i in range(2):
            extra = [("InitialSpawnDelay", 0.4 + 0.5 * i)] + (up if heights[i] else [])
            for suffix, east, west in (("", 48 + 40 * i, w - 80 - 40 * i),
                                       ("B", int(w * 0.4) + 40 * i, int(w * 0.6) - 40 * i)):
                points.append(spawn("%sEast%s%02d" % (prefix, suffix, i + 1), east, "SeitanBird", "East", 0.8, None,
                                    "Stampede", height=32, y=heights[i], extra=extra, pool=5))
                points.append(spawn("%sWest%s%02d" % (prefix, suffix, i + 1), west, "SeitanBird", "West", 0.8, None,
                                    "Stampede", height=32, y=heights[i], extra=extra, pool=5))
    return points



def creature_words(name):
    """The creature as a mission's title names it: its roster name in small letters."""
    for creature in sample_creatures.ROSTER:
        if creature.name == name:
            return creature.display.lower()
    return name[6:].lower()

def story_objects(width, hunter_band=False, cast=None):
    w = width * TILE
    # The box the hunt keeps its creatures and camera in: no solid (a creature inside it would
    # meet its faces), nothing a shot or a ray down to the ground finds.
    bounds = [("CategoryType", "InvisibleBlock"), ("ClassName", "CollisionBox"), ("DefinitionPath", TERRAIN_DEFINITION)]
    height = MAP_H * TILE
    if hunter_band:
        # The box is a frame (its four sides about its middle), so that a creature looking
        # ahead inside it finds nothing there: a charging predator's way down to the hunter is
        # open.
        bounds.append(("CollisionMesh", "%d,%d %d,%d %d,%d %d,%d" % (-w // 2, -height // 2, w // 2, -height // 2,
                                                                      w // 2, height // 2, -w // 2, height // 2)))
    objects = [MapObject("WorldBounds", 0, 0, w, height, sorted(bounds), "Ref_Components")]
    objects += spawn_points(width, hunter_band, cast)
    # The hunter, unseen at the level's middle, there from the hunt's start ("PlayerSpawn": the
    # one hunt spawn point a range hunt makes).
    objects.append(MapObject("PlayerSpawn", w // 2, ground_y() - 64, 32, 64, [
        ("CharacterToCreateName", HUNTER), ("ClassName4CC", "dhsp"), ("CompassDirection", "East"),
        ("DefinitionPath", SPAWN_DEFINITION), ("IsPlayer", "true"), ("MaxActiveInLevel", "1"),
        ("NumCharactersInPool", "1"), ("SpawnBehaviourBaseType", "DabbetPlayer"), ("SpawnDelay", "0")]))
    # The shooting range: a target generator every eighth of the way (made only in range hunts).
    for i in range(7):
        x = int(w * (i + 1) / 8.0)
        # A map object stands at its middle: the targets' posts stand on the ground.
        objects.append(MapObject("TargetGenerator%02d" % (i + 1), x - 24, ground_y() - 32, 48, 64, [
            ("ClassName4CC", "stge"), ("DefinitionPath", GENERATOR_DEFINITION), ("DimensionsH", "64"),
            ("DimensionsW", "48")], "Ref_Components"))
    # Soy milk hidden in the ground, brought up now and then for more time. A carton rises from
    # its own height under its place: placed 16 over the ground's top line, it rises clear of
    # the buttons along the screen's bottom edge (Load, Fire and Gun reach 54 over it).
    for i, at in enumerate((0.22, 0.5, 0.78)):
        objects.append(MapObject("SoyMilk%02d" % (i + 1), int(w * at) - 12, ground_y() - 56, 24, 40, [
            ("ClassName4CC", "smlt"), ("DefinitionPath", SOY_MILK_DEFINITION)], "Ref_Components"))
    return objects


def story_level(theme):
    """The theme's first hunt level, the one its contracts and its range, stampede and flock
    missions play: every spawn point the hunt can give a creature to."""
    return LevelPlan(theme, hunter_band=True)


class Cast:
    """What a story level's spawn points leave out for the hunts that play it: predators None
    keeps both of the predator's places, 0 leaves them out, n keeps one that brings n a hunt;
    one_buck keeps one buck point (the bucks' first kind only); burrowing brings the small
    creatures up out of the ground within the view the hunt opens on (egg plants, which turn
    and run from the sights once they have been in view for a moment and hide in the ground a
    little later: coming in from beyond the view's edges they would barely be seen)."""
    def __init__(self, predators=None, one_buck=False, burrowing=False):
        self.predators, self.one_buck, self.burrowing = predators, one_buck, burrowing

    def key(self):
        return (self.predators, self.one_buck, self.burrowing)


# The game's creature table: per theme, the rows of the series bands 0-1, 2-6, 7-15 and 16-30
# (six creatures: goldens' points, the bucks' two kinds, the predator's place, unused, the
# small creature's place), and where the three trophy hunts take their row from.
CREATURE_ROWS = [
    [["DabbetBuck", "DabbetBuck", "DabbetBuck", "DabbetBuck", "SeitanBird", "DabbetDog"],
     ["DabbetGolden", "DabbetBuck", "DabbetBuck", "DabbetBuck", "SeitanBird", "BeanBurger"],
     ["DabbetGolden", "DabbetBuck", "DabbetBuck", "DabbetOryx", "SeitanBird", "DabbetDog"],
     ["DabbetGolden", "DabbetBuck", "DabbetDisguise", "DabbetOryx", "SeitanBird", "DabbetDog"]],
    [["DabbetDisguise", "DabbetGolden", "DabbetDisguise", "DabbetOryx", "SeitanBird", "RunnerBean"],
     ["DabbetDisguise", "DabbetLeopard", "DabbetDisguise", "DabbetOryx", "SeitanBird", "RunnerBean"],
     ["DabbetDisguise", "DabbetLeopard", "DabbetDisguise", "DabbetUnicorn", "SeitanBird", "BeanBurger"],
     ["DabbetDisguise", "DabbetLeopard", "DabbetBuffalo", "DabbetUnicorn", "SeitanBird", "RunnerBean"]],
    [["DabbetBuffalo", "DabbetGolden", "DabbetBuffalo", "DabbetUnicorn", "SeitanBird", "EggPlant"],
     ["DabbetBuffalo", "DabbetFourHornedGoat", "DabbetBuffalo", "DabbetUnicorn", "SeitanBird", "EggPlant"],
     ["DabbetBuffalo", "DabbetFourHornedGoat", "DabbetBuffalo", "DabbetZebra", "SeitanBird", "BeanBurger"],
     ["DabbetBuffalo", "DabbetFourHornedGoat", "DabbetBoar", "DabbetZebra", "SeitanBird", "EggPlant"]],
    [["DabbetBoar", "DabbetGolden", "DabbetBoar", "DabbetZebra", "SeitanBird", "Carrot"],
     ["DabbetBoar", "DabbetRhino", "DabbetFourHornedGoat", "DabbetZebra", "SeitanBird", "Carrot"],
     ["DabbetZebra", "DabbetRhino", "DabbetFourHornedGoat", "DabbetTiger", "SeitanBird", "BeanBurger"],
     ["DabbetZebra", "DabbetRhino", "DabbetTiger", "DabbetTiger", "SeitanBird", "Carrot"]],
]
BAND_ENDS = (1, 6, 15, 30)
TROPHY_POSITIONS = (2, 7, 16)
SMALL_KINDS = ("DabbetDog", "BeanBurger", "Carrot", "RunnerBean", "EggPlant")
BURROWERS = ("EggPlant",)


def predators():
    return set(c.name for c in sample_creatures.ROSTER if c.family == "cat")


def hunt_roster(theme, position, mission):
    """The six creatures the game gives a hunt of the mission at that series position (None
    past the table): the table's row, the mission's creatures placed when one is missing from
    it, a predator moved to the predator's place."""
    if position > BAND_ENDS[-1]:
        return None
    roster = list(CREATURE_ROWS[theme][next(i for i, end in enumerate(BAND_ENDS) if position <= end)])
    wanted = [dict(pairs)["CharacterName"] for kind, pairs in mission.conditions if kind == "CharacterDeathCondition"]
    if any(name not in roster for name in wanted):
        for k, name in enumerate(wanted):
            if name in SMALL_KINDS:
                roster[5] = name
            elif 3 - k >= 0:
                roster[3 - k] = name
    for i in (0, 1, 2, 4, 5):
        if roster[i] in predators():
            roster[i], roster[3] = roster[3], roster[i]
    return roster


def hunt_cast(theme, position, mission):
    """What the story level a series or trophy hunt plays leaves out, so that the hunt brings
    what its mission asks for and a calm background: no predator the mission does not name,
    and no more of one it names than it asks for in a hunt. None: the theme's story level (a
    hunt with no predator about, or one that makes only range targets, herds or flocks)."""
    if mission.play_mode not in (None, "Default"):
        return None
    roster = hunt_roster(theme, position, mission)
    if roster is None:
        return None
    wanted = dict((dict(pairs)["CharacterName"], int(dict(pairs)["Count"]))
                  for kind, pairs in mission.conditions if kind == "CharacterDeathCondition")
    predator = roster[3] in predators()
    burrowing = roster[5] in BURROWERS and roster[5] in wanted
    if not predator and not burrowing:
        return None
    return Cast(min(wanted.get(roster[3], 0), 2) if predator else None, roster[2] in predators(), burrowing)


def hunt_level(theme, cast):
    """The theme's story level for hunts of that cast (the story level itself without one),
    added to the catalogue after the theme's other story levels the first time it is asked for."""
    if cast is None:
        return story_level(theme)
    for plan in LEVELS:
        if plan.theme.index == theme and plan.cast is not None and plan.cast.key() == cast.key():
            return plan
    number = 2 + sum(1 for plan in LEVELS if plan.theme.index == theme and plan.cast is not None)
    return add_level(LevelPlan(theme, name="Level %02d" % number, hunter_band=True, cast=cast))


def series_and_trophies(theme):
    """The theme's series and trophy hunts with the series position whose row each plays."""
    series = default_series(theme) + SERIES.get(theme, [])
    trophies = [Mission(name, [kills(1, who)], coins=500 + 250 * i) for i, (name, who) in enumerate(TROPHIES[theme])]
    return list(enumerate(series)), [(TROPHY_POSITIONS[i], m) for i, m in enumerate(trophies)]


def settle_hunt_levels():
    """Each series and trophy hunt's level, chosen before the catalogue is written."""
    for theme in THEMES:
        series, trophies = series_and_trophies(theme.index)
        for position, m in series + trophies:
            if m.place is None:
                hunt_level(theme.index, hunt_cast(theme.index, position, m))


# ---------------------------------------------------------------------------
# Builder API: missions
# ---------------------------------------------------------------------------

class Mission:
    """An authored mission: its name, its conditions (kills(), score(), range_hits(), ...), its
    play and lighting modes (names of PLAY_MODES and LIGHTING_MODES, None for none), the creature a
    stampede uses, its coin reward, the level it plays (a LevelPlan's place(); the theme's story
    level when None) and the weapon category the hunter must carry (None for his own gun)."""
    def __init__(self, name, conditions, play_mode=None, lighting=None, character=None, coins=100, place=None,
                 weapon=None):
        self.name = name
        self.weapon = weapon
        self.conditions = list(conditions)
        self.play_mode = play_mode
        self.lighting = lighting
        self.character = character
        self.coins = coins
        self.place = place


def kills(count, who="DabbetBuck", accumulative=True):
    return ("CharacterDeathCondition", [("Count", count), ("CountStored", count),
                                        ("Accumulative", "true" if accumulative else "false"), ("CharacterName", who)])


def score(points):
    return ("LevelScoreCondition", [("Count", "1"), ("CountStored", "1"),
                                    ("IconSceneGraphFileName", "UI/Icons/ScoreContractIcon.xml"), ("Score", points)])


def range_hits(count, target="Target", bullseye=False):
    # A range mission is met in one visit to the range: its count starts afresh each hunt, as
    # the HUD's quota box counts this hunt's hits against it (a count carried over from a failed
    # visit would have the briefing ask for fewer than the box shows).
    return ("ShootingGalleryTargetHitCondition", [("Count", count), ("CountStored", count), ("Accumulative", "false"),
                                                  ("BullseyeRequired", "true" if bullseye else "false"),
                                                  ("DirName", target)])


SERIES = {}            # theme -> [Mission] of its "Hunting Series", in order
EXTRA_GROUPS = {}      # theme -> [(group name, [Mission])]


def add_series_mission(theme, mission):
    SERIES.setdefault(theme, []).append(mission)


def add_group(theme, name, missions):
    EXTRA_GROUPS.setdefault(theme, []).append((name, list(missions)))


# The creatures of each theme's table rows, by band (the game's creature table): the series
# missions name them, so that every band's creatures are asked for.
THEME_CREATURES = {
    0: ["DabbetBuck", "DabbetGolden", "DabbetOryx", "DabbetDisguise"],
    1: ["DabbetDisguise", "DabbetLeopard", "DabbetUnicorn", "DabbetBuffalo"],
    2: ["DabbetBuffalo", "DabbetFourHornedGoat", "DabbetZebra", "DabbetBoar"],
    3: ["DabbetBoar", "DabbetRhino", "DabbetZebra", "DabbetTiger"],
}


def default_series(theme):
    """A theme's series of seventeen: enough for the last band of its creature table (sixteen
    done) and for its three trophy hunts (positions 2, 7 and 16); across the four themes every
    play mode and every lighting mode comes up."""
    first, second, third, fourth = THEME_CREATURES[theme]
    if theme == 0:
        return [
            # The first hunt's tutorial asks for two bucks, its last page for "one more": the
            # tally and the briefing count to the same two, afresh in each hunt.
            Mission("Bag your first two bucks", [kills(2, accumulative=False)], coins=100),
            Mission("Score 300 in one hunt", [score(300)], coins=120),
            Mission("Two bucks in one hunt", [kills(2, accumulative=False)], coins=150),
            Mission("Five targets on the range", [range_hits(5)], "TargetsDefault", coins=150),
            Mission("Five bucks in all", [kills(5)], "Default", "Day", coins=200),
            Mission("Stop the eastward stampede", [kills(3)], "StampedeEast", character="DabbetBuck", coins=200),
            Mission("Geese heading east", [kills(3, "SeitanBird")], "SeitanFlockEast", coins=200),
            Mission("Two bucks at dusk", [kills(2)], "Default", "Evening", coins=220),
            Mission("Three bucks by night", [kills(3)], "Default", "Night", coins=250),
            Mission("Follow the spotter", [kills(2)], "Default", "Spotter", coins=250),
            Mission("Bucks on the range", [range_hits(3, "Buck")], "TargetsDabbet", coins=250),
            Mission("The westward stampede", [kills(4)], "StampedeWest", character="DabbetBuck", coins=260),
            Mission("Geese heading west", [kills(4, "SeitanBird")], "SeitanFlockWest", coins=260),
            Mission("Stampede!", [kills(4)], "Stampede", character="DabbetBuck", coins=280),
            Mission("A flock, somewhere", [kills(4, "SeitanBird")], "SeitanFlock", coins=280),
            Mission("High flyers", [kills(3, "SeitanBird")], "SeitanFlockUpper", coins=300),
            Mission("The old %s" % fourth[6:].lower(), [kills(1, fourth)], coins=400),
        ] + small_series(theme)
    flocks = ["SeitanFlockUpperEast", "SeitanFlockUpperWest", "SeitanFlockEast"]
    stampedes = ["StampedeWest", "StampedeEast", "Stampede"]
    lights = [("Evening", "Night"), ("Night", "Spotter"), ("Spotter", "Evening")][theme - 1]
    return [
        Mission("%ss of the %s" % (first[6:], THEMES[theme].display.split()[1].lower()), [kills(2, first)], coins=300),
        Mission("Score 500 in one hunt", [score(500)], coins=320),
        Mission("A %s" % creature_words(second), [kills(1, second)], coins=340),
        Mission("Ten targets on the range", [range_hits(10)], "TargetsDefault", coins=340),
        Mission("Three %ss in all" % first[6:].lower(), [kills(3, first)], coins=360),
        Mission("A herd on the run", [kills(3, first)], stampedes[theme - 1], character=first, coins=380),
        Mission("Birds overhead", [kills(4, "SeitanBird")], flocks[theme - 1], coins=380),
        Mission("A %s at %s" % (creature_words(third), lights[0].lower()), [kills(1, third)], "Default", lights[0],
                coins=400),
        Mission("Bullseyes", [range_hits(3, "Target", bullseye=True)], "TargetsDefault", coins=400),
        Mission("Hunting by %s" % lights[1].lower(), [kills(2, second)], "Default", lights[1], coins=420),
        Mission("Named targets", [range_hits(4, ["Carrot", "Granny", "Rancher"][theme - 1])], "TargetsDabbet",
                coins=420),
        Mission("Score 800 in one hunt", [score(800)], coins=440),
        Mission("A flock from the other side", [kills(5, "SeitanBird")], flocks[theme % 3], coins=440),
        Mission("The herd again", [kills(4, first)], stampedes[theme % 3], character=first, coins=460),
        Mission("Two %ss" % third[6:].lower(), [kills(2, third)], coins=480),
        Mission("Five %ss in all" % creature_words(second), [kills(5, second)], coins=500),
        Mission("The %s of the %s" % (fourth[6:].lower(), THEMES[theme].display.split()[1].lower()),
                [kills(1, fourth)], coins=600),
    ] + small_series(theme)


# The small creatures of each theme's table rows: a series mission after the seventeen asks
# for each, so that a player meets every one of them.
SMALL_CREATURES = {
    0: [("Dogs on the loose", "DabbetDog"), ("Bean burgers in the grass", "BeanBurger")],
    1: [("Runner beans in the leaves", "RunnerBean")],
    2: [("Egg plants in the rocks", "EggPlant")],
    3: [("Carrots in the snow", "Carrot")],
}


def small_series(theme):
    return [Mission(title, [kills(3, who)], "Default", coins=320 + 40 * theme) for title, who in SMALL_CREATURES[theme]]


TROPHIES = {
    # theme -> the three trophy hunts (the creatures of series positions 2, 7 and 16)
    0: [("The old buck of the meadow", "DabbetBuck"), ("The golden one", "DabbetGolden"),
        ("The oryx of the meadow", "DabbetOryx")],
    1: [("The leopard of the woods", "DabbetLeopard"), ("The white unicorn", "DabbetUnicorn"),
        ("The woods' buffalo", "DabbetBuffalo")],
    2: [("The four-horned goat", "DabbetFourHornedGoat"), ("The canyon's zebra", "DabbetZebra"),
        ("The canyon boar", "DabbetBoar")],
    3: [("The rhino of the peaks", "DabbetRhino"), ("The snow tiger", "DabbetTiger"),
        ("The last tiger", "DabbetTiger")],
}


# ---------------------------------------------------------------------------
# Drawing
# ---------------------------------------------------------------------------

# The evening's light over the view above the ground, from the top of the map down: a warm glow
# over the sky and the skyline at the horizon, dimming to a violet dusk over the near land
# (colour, opacity). The tiles hold it premultiplied, as the map's layers are drawn.
DUSK_TOP = ((255, 110, 80), 0.5)
DUSK_HORIZON = ((190, 80, 110), 0.55)
DUSK_NEAR = ((50, 30, 80), 0.6)


def dusk_veil(y):
    """The evening's light at a map pixel row y of the rows above the ground (0 the top)."""
    horizon = MAP_H * TILE - HORIZON
    if y < horizon:
        (a, ka), (b, kb), k = DUSK_TOP, DUSK_HORIZON, y / float(horizon)
    else:
        (a, ka), (b, kb), k = DUSK_HORIZON, DUSK_NEAR, min(1.0, (y - horizon) / float(GROUND_TOP * TILE - horizon))
    alpha = ka + (kb - ka) * k
    return tuple(int(round(c * alpha)) for c in mix(a, b, k)) + (int(round(255 * alpha)),)


def draw_tiles(theme):
    """The theme's tile set: the ground's top and earth by day, at dusk and at night (six tiles,
    opaque), then the evening's light over the rows above the ground (one translucent tile a
    row, GROUND_TOP of them), each 32 x 32 in a cell with a 2-pixel border (margin 2, spacing 4),
    in one row."""
    cell = TILE + 4
    image = Image.new("RGBA", (cell * (6 + GROUND_TOP), cell), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for look, (top, earth) in enumerate((theme.ground, theme.evening, theme.night)):
        for part in (0, 1):
            x0, y0 = 2 + (look * 2 + part) * cell, 2
            draw.rectangle((x0, y0, x0 + TILE - 1, y0 + TILE - 1), fill=earth + (255,))
            speck = tuple(max(0, c - 22) for c in earth) + (255,)
            for i in range(6):
                px, py = x0 + (i * 11 + theme.index * 5) % 29 + 1, y0 + (i * 7 + theme.index * 3) % 27 + 3
                draw.ellipse((px, py, px + 3, py + 2), fill=speck)
            if part == 0:
                draw.rectangle((x0, y0, x0 + TILE - 1, y0 + 9), fill=top + (255,))
                for i in range(8):
                    tip = 14 if theme.style in ("hills", "woods") else 12
                    draw.polygon([(x0 + i * 4, y0 + 10), (x0 + i * 4 + 2, y0 + tip), (x0 + i * 4 + 4, y0 + 10)],
                                 fill=top + (255,))
    for row in range(GROUND_TOP):
        x0 = 2 + (6 + row) * cell
        for y in range(TILE):
            draw.line((x0, 2 + y, x0 + TILE - 1, 2 + y), fill=dusk_veil(row * TILE + y))
    # Each tile's edge pixels are repeated into its border: where the view is scaled, a tile's
    # edge samples its border, and a clear border would let a thin line of what lies behind
    # show between two tiles.
    for local in range(6 + GROUND_TOP):
        x0, y0 = 2 + local * cell, 2
        tile = image.crop((x0, y0, x0 + TILE, y0 + TILE))
        for d in (1, 2):
            image.paste(tile.crop((0, 0, 1, TILE)), (x0 - d, y0))
            image.paste(tile.crop((TILE - 1, 0, TILE, TILE)), (x0 + TILE - 1 + d, y0))
        for d in (1, 2):
            image.paste(image.crop((x0 - 2, y0, x0 + TILE + 2, y0 + 1)), (x0 - 2, y0 - d))
            image.paste(image.crop((x0 - 2, y0 + TILE - 1, x0 + TILE + 2, y0 + TILE)), (x0 - 2, y0 + TILE - 1 + d))
    return image


# Local tile ids: 0 top and 1 earth by day, 2 and 3 at dusk, 4 and 5 at night; 6 onwards the
# evening's light, a tile for each row above the ground.
TOP_PROPERTIES = {0: {"TopSurfaceCollision": "1"}}


def tsx(theme, image):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<tileset version="1.10" tiledversion="1.10.2" name="%s" tilewidth="%d" tileheight="%d" spacing="4" '
           'margin="2" tilecount="%d" columns="%d">' % (theme.display.replace(" ", ""), TILE, TILE, 6 + GROUND_TOP,
                                                6 + GROUND_TOP),
           ' <image source="Ground.png" width="%d" height="%d"/>' % image.size]
    for local, properties in sorted(TOP_PROPERTIES.items()):
        out += [' <tile id="%d">' % local, '  <properties>']
        out += ['   <property name="%s" value="%s"/>' % (k, properties[k]) for k in sorted(properties)]
        out += ['  </properties>', ' </tile>']
    out.append('</tileset>')
    return "\n".join(out) + "\n"


def ground_cells(width, top, earth, floor_only=False):
    cells = [0] * (width * MAP_H)
    for column in range(width):
        if not floor_only:
            cells[GROUND_TOP * width + column] = top + 1      # gid = local id + 1
        cells[(GROUND_TOP + 1) * width + column] = earth + 1
    return cells


def dusk_cells(width):
    """The dusk's layer: its ground, and the evening's light over everything above it."""
    cells = ground_cells(width, 2, 3)
    for row in range(GROUND_TOP):
        cells[row * width:(row + 1) * width] = [6 + row + 1] * width
    return cells


def tmx(plan):
    width = plan.width
    # The ground drawn three times: the night's behind everything (always drawn), the day's and
    # the dusk's in front of it (the level shows the one of its lighting); the dusk's layer also
    # lays the evening's light over the whole view in front of the creatures, the sky and the
    # skyline. The reference layer gives the collision.
    layers = [("Baked_BG", ground_cells(width, 4, 5)), ("Baked_FG", ground_cells(width, 0, 1)),
              ("Baked_FG2", dusk_cells(width)), ("Ref_Terrain", ground_cells(width, 0, 1, plan.hunter_band))]
    groups = []
    for obj in plan.objects:
        if obj.group not in groups:
            groups.append(obj.group)
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<map version="1.10" tiledversion="1.10.2" orientation="orthogonal" renderorder="right-down" '
           'width="%d" height="%d" tilewidth="%d" tileheight="%d" infinite="0" nextlayerid="%d" nextobjectid="%d">'
           % (width, MAP_H, TILE, TILE, len(layers) + len(groups) + 1, len(plan.objects) + 1),
           ' <tileset firstgid="1" source="Ground.tsx"/>']
    for index, (name, cells) in enumerate(layers):
        out.append(' <layer id="%d" name="%s" width="%d" height="%d">' % (index + 1, name, width, MAP_H))
        out.append('  <data encoding="base64" compression="zlib">%s</data>' % base.layer_data(cells))
        out.append(' </layer>')
    ident = 1
    for index, group in enumerate(groups):
        out.append(' <objectgroup id="%d" name="%s">' % (len(layers) + index + 1, group))
        for obj in plan.objects:
            if obj.group != group:
                continue
            out += base.map_object(ident, obj.name, obj.x, obj.y, obj.width, obj.height, obj.properties)
            ident += 1
        out.append(' </objectgroup>')
    out.append('</map>')
    return "\n".join(out) + "\n"


def mix(a, b, k):
    return tuple(int(a[i] + (b[i] - a[i]) * k) for i in range(3))


def draw_sky(theme):
    """The theme's sky, a screen wide (the layer repeats it): a gradient with its own clouds,
    leaves, dust or snow."""
    sky = Image.new("RGB", (480, 320))
    draw = ImageDraw.Draw(sky)
    for y in range(320):
        draw.line((0, y, 479, y), fill=mix(theme.sky[0], theme.sky[1], y / 319.0))
    if theme.style == "hills":
        for x0, y0 in ((60, 60), (260, 40), (380, 90)):
            draw.ellipse((x0, y0, x0 + 70, y0 + 24), fill=(250, 250, 250))
            draw.ellipse((x0 + 20, y0 - 12, x0 + 56, y0 + 16), fill=(250, 250, 250))
    elif theme.style == "woods":
        draw.ellipse((340, 30, 400, 90), fill=(255, 210, 120))
        for x0, y0 in ((40, 70), (200, 50)):
            draw.ellipse((x0, y0, x0 + 90, y0 + 18), fill=(245, 200, 170))
    elif theme.style == "mesas":
        draw.ellipse((60, 40, 120, 100), fill=(255, 250, 220))
    else:
        for i in range(40):
            x, y = (i * 97) % 480, (i * 53) % 300
            draw.ellipse((x, y, x + 3, y + 3), fill=(255, 255, 255))
    return sky


# How high above the level's bottom the land meets the sky. A hunt keeps its creatures between
# the level's bottom and its top (the nearest and the farthest they go, drawn smaller the
# farther they are), so the land a creature walks away on reaches nearly the top of the view.
HORIZON = 304


def draw_field(theme):
    """The level's backdrop, a screen wide (the layer repeats it): a strip of the theme's sky
    over the land that stretches away to the horizon, hazier the farther it lies, with furrows
    closing up with the distance."""
    picture = draw_sky(theme)
    sky = picture.resize((480, MAP_H * TILE - HORIZON), Image.BILINEAR)
    picture.paste(sky, (0, 0))
    draw = ImageDraw.Draw(picture)
    far, near = theme.hills
    haze = mix(far, theme.sky[1], 0.45)
    top = MAP_H * TILE - HORIZON
    for y in range(top, 320):
        draw.line((0, y, 479, y), fill=mix(haze, near, ((y - top) / float(319 - top)) ** 0.7))
    for k in range(1, 12):
        y = top + int((320 - top) * (k / 12.0) ** 2)
        draw.line((0, y, 479, y), fill=mix(mix(haze, near, (y - top) / float(319 - top)), (0, 0, 0), 0.08))
    # Tufts and stones about the land, smaller and fainter the farther off.
    for i in range(24):
        k = ((i * 0.618) % 1.0) ** 1.6
        x, y = (i * 173 + 37) % 480, top + 6 + int((320 - top - 12) * k)
        r = 2 + int(10 * k)
        shade = mix(mix(haze, near, k), (0, 0, 0), 0.25 if i % 3 else 0.12)
        draw.ellipse((x - 2 * r, y - r, x + 2 * r, y + r // 2), fill=shade)
    return picture


def draw_horizon(theme, width):
    """The skyline at the horizon, as wide as the level: the theme's shapes, low and far off,
    faded into the sky."""
    skyline = draw_skyline(theme, width).resize((width, 32), Image.BILINEAR)
    veil = Image.new("RGBA", skyline.size, theme.sky[1] + (255,))
    alpha = skyline.getchannel("A")
    faded = Image.blend(skyline.convert("RGB"), veil.convert("RGB"), 0.35).convert("RGBA")
    faded.putalpha(alpha)
    return faded


def draw_skyline(theme, width):
    """The skyline behind the level, as wide as the level: one picture across it all (its copies
    to either side join without a seam)."""
    picture = Image.new("RGBA", (width, 160), (0, 0, 0, 0))
    draw = ImageDraw.Draw(picture)
    far, near = theme.hills
    step = 480
    for shift in range(-step, width + step, step):
        if theme.style == "hills":
            draw.ellipse((-160 + shift, 40, 280 + shift, 320), fill=far + (255,))
            draw.ellipse((200 + shift, 60, 640 + shift, 340), fill=near + (255,))
        elif theme.style == "woods":
            for i in range(8):
                x = shift + i * 60
                h = 60 + (i * 37) % 50
                draw.rectangle((x + 26, 160 - h // 2, x + 34, 160), fill=(70, 45, 30, 255))
                draw.ellipse((x, 160 - h, x + 60, 160 - h // 3), fill=(far if i % 2 else near) + (255,))
        elif theme.style == "mesas":
            draw.polygon([(shift, 160), (shift + 40, 60), (shift + 200, 60), (shift + 240, 160)], fill=far + (255,))
            draw.polygon([(shift + 260, 160), (shift + 300, 90), (shift + 420, 90), (shift + 470, 160)],
                         fill=near + (255,))
        else:
            for i, (x, h) in enumerate(((0, 140), (150, 110), (300, 150))):
                peak = [(shift + x, 160), (shift + x + 90, 160 - h), (shift + x + 180, 160)]
                draw.polygon(peak, fill=(far if i % 2 else near) + (255,))
                draw.polygon([(shift + x + 70, 160 - h + 30), (shift + x + 90, 160 - h), (shift + x + 110, 160 - h + 30)],
                             fill=(250, 250, 255, 255))
    return picture


# ---------------------------------------------------------------------------
# Writing: levels
# ---------------------------------------------------------------------------

def write_level(w, plan):
    theme = plan.theme
    folder = "TileMaps//%s//" % theme.dir
    if not base.IMAGE_SIZES.get((folder + "Ground.png").replace("//", "/")):
        tiles = draw_tiles(theme)
        w.image(folder + "Ground.png", tiles)
        w.text(folder + "Ground.tsx", tsx(theme, tiles))
        w.image("Layers//%s//Sky.png" % theme.dir, draw_field(theme))
    w.text(plan.map_path(), tmx(plan))
    skyline = "Layers//%s//%sSkyline.png" % (theme.dir, plan.key())
    w.image(skyline, draw_horizon(theme, plan.width * TILE))
    # Two layers behind the level, the sky over the land and the skyline, both repeating sideways (the loop
    # switch is read as "true" or "false"). They are drawn by the world camera, which moves over
    # them: they keep still in the world (distance 0) and the parallax node's bounds span the
    # level, so that their copies cover it all at every camera position.
    # Each layer holds its picture and a plain node that spans it: a layer measures its
    # content when it is read, before the picture has loaded and given its sprite a size.
    def backdrop(name, image, y, depth, order):
        width, height = base.IMAGE_SIZES[image.replace("//", "/")]
        return [node("scnn", "span", minx=0.0, miny=y - height / 2.0, maxx=float(width), maxy=y + height / 2.0),
                sprite(name, image, width / 2.0, y, layer=0, posz=depth, sort=order)]
    w.text(plan.background_path(), node_file(node("scnn", "main", [node("plxb", "plxb", [
        node("plxl", "sky ", backdrop("sky ", "Layers//%s//Sky.png" % theme.dir, 160, 90000.0, 10000),
             **{"dist": 0.0, "lopx": "true"}),
        # The skyline stands on the horizon.
        node("plxl", "hill", backdrop("hill", skyline, HORIZON, 89000.0, 11000), **{"dist": 0.0, "lopx": "true"})],
        minx=0.0, miny=0.0, maxx=float(plan.width * TILE), maxy=float(MAP_H * TILE))])))
    w.text(plan.definition_folder() + "ResidentAssets.xml", node_file(""))
    w.text(plan.definition_folder() + "Definition.xml", xml_document(element("Definition", (), element(
        "LevelParams", [("Mode", "Default")]) + element("TileMapLevelParams", [
            ("TileMapPathOverride", plan.map_path()), ("ParallaxLayerPath", plan.background_path())]))))


def write_catalogue(w):
    """Levels/Levels.xml: a level list a theme, a level set a kind of level in it, and the
    game's first level; each list's and set's resident assets (none beyond the game's)."""
    board = element("LeaderboardInfo")
    lists = ""
    for theme in THEMES:
        sets = []
        for plan in LEVELS:
            if plan.theme is theme and plan.level_set not in [s for s, _ in sets]:
                sets.append((plan.level_set, plan.set_display))
        body = board
        for level_set, display in sets:
            levels = "".join(element("Level", [
                ("Type", plan.level_class), ("Path", plan.definition_folder()), ("LevelName", plan.name),
                ("MusicTrackName", plan.music), ("LevelDuration", plan.duration), ("EntryFee", "0"),
                ("Unlocked", "true")], board) for plan in LEVELS if plan.theme is theme and plan.level_set == level_set)
            body += element("LevelSet", [("Type", level_set), ("DisplayName", display)], board + levels)
            w.text("Levels//%s//%s//ResidentAssets.xml" % (theme.dir, level_set), node_file(""))
        lists += element("LevelList", [("DirectoryName", theme.dir), ("DisplayName", theme.display),
                                       ("LoadingScreenName", "Default")], body)
        w.text("Levels//%s//ResidentAssets.xml" % theme.dir, node_file(""))
    w.text("Levels//Levels.xml", xml_document(element("Levels", (), board + lists)))
    first = LEVELS[0].place()
    w.text("Levels//GameFlow.xml", xml_document(element("GameFlowEntries", (), element("EntryLevel", first) +
                                                        element("FlowEntry", first))))


def write_level_objects(w):
    """The definitions the levels' objects name: spawn points, terrain boxes, the range's
    generator and targets, the soy milk."""
    empty = xml_document(element("Definition", (), element("Params")))
    # The ground and the bounds take no hits: a shell that lands on them leaves them standing.
    w.text(TERRAIN_DEFINITION, xml_document(element("Definition", (), element(
        "ComponentInfo", (), element("Params", [("CanTakeHit", "false")])))))
    w.text(SPAWN_DEFINITION, empty)
    write_range(w)
    write_soy_milk(w)


def target_body(width, height, centre=None):
    # A shot finds it (it is a game object a projectile's test meets); nothing else touches it,
    # and it does not fall.
    return element("Physics", (), element("Body", [("GravityScale", "0"), ("FixedRotation", "true")], element(
        "Entity", [("Type", "Box"), ("Name", "BodyBox"), ("Width", width), ("Height", height),
                   ("OffsetY", centre if centre is not None else height // 2), ("Density", "1")],
        element("CategoryBits", (), element("Bit", [("Type", "GameObjectHandle")])) +
        element("MaskBits", (), element("Bit", [("Type", "Projectile")])))))


def write_range(w):
    """The range's targets (a face on a post that flips up, stays and flips down; three rings and
    a bullseye) and the generator that pops one of them up: the plain target in "TargetsDefault"
    hunts, the pictures in "TargetsDabbet" hunts."""
    entries = ""
    frames = 4
    for name, shown, (face, ring), bull, second, third, outside in RANGE_TARGETS:
        folder = "Components//Common//Target//%s//" % name
        size = 40
        sheet = Image.new("RGBA", (size * frames, size + 16), (0, 0, 0, 0))
        draw = ImageDraw.Draw(sheet)
        for frame in range(1, frames):
            # Turning from edge-on to face-on: the face's width grows frame by frame (the
            # first frame, before it turns up, shows nothing).
            x0 = frame * size
            half = max(2, int((size // 2 - 2) * frame / (frames - 1)))
            cx = x0 + size // 2
            draw.rectangle((cx - 2, size - 4, cx + 1, size + 15), fill=(90, 70, 50, 255))
            draw.ellipse((cx - half, 2, cx + half, size - 3), fill=face + (255,), outline=(30, 30, 30, 255))
            if half > 6:
                inner = half * 2 // 3
                draw.ellipse((cx - inner, size // 2 - 12, cx + inner, size // 2 + 10), outline=ring + (255,), width=3)
                draw.ellipse((cx - max(2, half // 5), size // 2 - 3, cx + max(2, half // 5), size // 2 + 1),
                             fill=ring + (255,))
        base.write_animation(w, folder + "Target.ini", sheet, frames, 12, (size // 2, 0), looping=0)
        w.text(folder + "Scene.xml", node_file(node("scnn", "main", [
            node("scnn", "base", [node("spri", "targ", resr=folder + "Target.ini", layr=0, ansp=0.06)])]) +
            node("scnn", "dest")))
        icon = Image.new("RGBA", (40, 40), (0, 0, 0, 0))
        d = ImageDraw.Draw(icon)
        d.ellipse((2, 2, 37, 37), fill=face + (255,), outline=(30, 30, 30, 255))
        d.ellipse((11, 11, 28, 28), outline=ring + (255,), width=3)
        d.ellipse((17, 17, 22, 22), fill=ring + (255,))
        w.image(folder + "Icon.png", icon)
        for resource in ("ContractIconResource.xml", "HUDIconResource.xml"):
            w.text(folder + resource, node_file(sprite("icon", folder + "Icon.png")))
        w.text(folder + "Definition.xml", xml_document(element("Definition", (),
            element("ComponentInfo", (), element("Params", [("SceneGraphPath", (folder + "Scene.xml").replace("//", "/")),
                                                            ("DefaultScore", outside), ("DefaultHealth", "1"), ("CanTakeHit", "true"),
                                                            ("OnLevelEnterEnable", "false")])) +
            # The body over the face (the post below it is not the target).
            target_body(size - 4, size - 4, size + 16 - size // 2) +
            element("LevelTimerModifierInfo", (), element("Params", [("Time", "0")])) +
            element("DabbetHunterShootingGalleryTargetInfo", (), element("Params", [
                ("DirName", name), ("DisplayName", shown), ("TargetRadius", 18.0), ("TargetSectorCentreOffsetX", 0.0),
                ("TargetSectorCentreOffsetY", float(size + 16 - size // 2)), ("Sector1Ratio", 0.2), ("Sector2Ratio", 0.5),
                ("Sector3Ratio", 0.85), ("Sector1Score", bull), ("Sector2Score", second), ("Sector3Score", third),
                ("DefaultHitScore", outside)])))))
        entries += element("Target", [("ClassName", "DabbetHunterShootingGalleryTarget"), ("Name", name),
                                      ("DefinitionPath", (folder + "Definition.xml").replace("//", "/")),
                                      ("DefaultTarget", "true" if name == "Target" else "false")])
    # The hunt level starts the generators one by one: none plays as the level is entered.
    w.text(GENERATOR_DEFINITION, xml_document(element("Definition", (), element(
        "ComponentInfo", (), element("Params", [("OnLevelEnterEnable", "false")])) + element(
        "DabbetHunterShootingTargetGeneratorInfo", (), element("Params", (), element("TargetList", (), entries))))))


def write_soy_milk(w):
    """The time pickup: a carton of soy milk that rises out of the ground; a shot adds ten
    seconds."""
    folder = "Components//Common//SoyMilk//"
    carton = Image.new("RGBA", (24, 40), (0, 0, 0, 0))
    draw = ImageDraw.Draw(carton)
    draw.polygon([(2, 10), (12, 2), (22, 10)], fill=(220, 220, 230, 255), outline=(60, 60, 80, 255))
    draw.rectangle((2, 10, 21, 39), fill=(245, 245, 250, 255), outline=(60, 60, 80, 255))
    draw.rectangle((4, 18, 19, 30), fill=(90, 170, 90, 255))
    draw.ellipse((8, 20, 15, 28), fill=(240, 230, 160, 255))
    base.write_animation(w, folder + "Carton.ini", carton, 1, 0, (12, 0))
    w.text(folder + "Scene.xml", node_file(node("scnn", "main", [node("spri", "cart", resr=folder + "Carton.ini",
                                                                       layr=0)]) + node("scnn", "dest")))
    w.text(SOY_MILK_DEFINITION, xml_document(element("Definition", (),
        element("ComponentInfo", (), element("Params", [("SceneGraphPath", (folder + "Scene.xml").replace("//", "/")),
                                                        ("DefaultScore", "0"), ("DefaultHealth", "1"), ("CanTakeHit", "true"),
                                                        ("OnLevelEnterEnable", "false")])) +
        target_body(24, 40) + element("LevelTimerModifierInfo", (), element("Params", [("Time", "10")])))))


def premultiplied(colour, alpha):
    """A colour as the HUD's pictures hold it: each channel already multiplied by its alpha
    (their pictures are drawn with premultiplied blending)."""
    return tuple(int(round(c * alpha / 255.0)) for c in colour) + (alpha,)


def lit_circle(size, inner, outer, cover, glow, glow_at, glow_width, glow_strength):
    """A picture of the dark cover with a clear circle in its middle: clear within inner, the
    cover's darkness rising smoothly to full at outer, with a soft glow of light about glow_at."""
    picture = Image.new("RGBA", (size, size))
    pixels = picture.load()
    c = (size - 1) / 2.0
    colour, alpha = cover
    for y in range(size):
        for x in range(size):
            r = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            k = min(1.0, max(0.0, (r - inner) / float(outer - inner)))
            a = int(round(alpha * k * k * (3 - 2 * k)))
            light = glow_strength * pow(2.718281828, -((r - glow_at) / glow_width) ** 2)
            pixels[x, y] = tuple(min(255, int(round(colour[i] * a / 255.0 + glow[i] * light))) for i in range(3)) + (a,)
    return picture


def cover_pieces(hole, reach=2048):
    """A dark cover about a clear circle (the picture hole, drawn at its own size so that its
    edge stays smooth) that reaches reach units past it on every side: four plain dark pieces
    about the circle's picture, edge to edge with it (an overlap would draw a darker line)."""
    half = base.IMAGE_SIZES[hole.replace("//", "/")][0] // 2
    dark = "UI//HUD//Cover.png"
    unit = 8.0       # the plain picture's size
    pieces = [sprite("mask", hole, sort=0)]
    for piece, x0, y0, x1, y1 in (("covt", -reach, half, reach, reach), ("covb", -reach, -reach, reach, -half),
                                  ("covl", -reach, -half, -half, half), ("covr", half, -half, reach, half)):
        pieces.append(sprite(piece, dark, (x0 + x1) / 2.0, (y0 + y1) / 2.0, sort=0, sclx=(x1 - x0) / unit,
                             scly=(y1 - y0) / unit))
    return pieces


def write_aids(w):
    """The HUD's aids for dark hunts, in its bottom-left corner: the night vision ('nvis') that
    follows the sights, and the spotter's lamp ('torc', its ring 'spri') that finds targets by
    itself; each a dark cover over the screen with a clear, softly lit circle. The covers come
    first in the draw order (0): the sights and the rest of the HUD draw over them. The
    off-screen arrows ('indi') sit at the screen's sides."""
    cover = ((0, 8, 16), 235)
    w.image("UI//HUD//Cover.png", Image.new("RGBA", (8, 8), premultiplied(*cover)))
    # Night vision: a clear circle 112 across with a faint green rim; the lamp: 96 across, warm.
    w.image("UI//HUD//NightVision.png", lit_circle(144, 50, 62, cover, (70, 160, 80), 56, 5.0, 0.35))
    w.image("UI//HUD//Spotlight.png", lit_circle(128, 42, 56, cover, (255, 225, 150), 48, 5.0, 0.3))
    light = Image.new("RGBA", (96, 96), (0, 0, 0, 0))
    ImageDraw.Draw(light).ellipse((3, 3, 92, 92), outline=premultiplied((255, 236, 170), 200), width=2)
    w.image("UI//HUD//SpotlightRing.png", light)
    arrow = Image.new("RGBA", (24, 32), (0, 0, 0, 0))
    ImageDraw.Draw(arrow).polygon([(2, 16), (22, 2), (22, 30)], fill=(255, 220, 40, 255), outline=(60, 40, 0, 255))
    w.image("UI//HUD//Indicator.png", arrow)
    w.image("UI//HUD//IndicatorRight.png", arrow.transpose(Image.FLIP_LEFT_RIGHT))
    # The lamp's ring over its cover, under the rest of the HUD.
    w.text("UI//HUD//HUDBottomLeft.xml", node_file(
        node("scnn", "nvis", cover_pieces("UI//HUD//NightVision.png")) +
        node("scnn", "torc", cover_pieces("UI//HUD//Spotlight.png") +
             [sprite("spri", "UI//HUD//SpotlightRing.png", sort=base.HUD_ORDER // 2)], posx=240.0, posy=160.0)))
    w.text("UI//HUD//HUDMiddleLeft.xml", node_file(sprite("indi", "UI//HUD//Indicator.png", 20, 0, sort=base.HUD_ORDER)))
    w.text("UI//HUD//HUDMiddleRight.xml",
           node_file(sprite("indi", "UI//HUD//IndicatorRight.png", -20, 0, sort=base.HUD_ORDER)))


# ---------------------------------------------------------------------------
# Writing: missions
# ---------------------------------------------------------------------------

def write_missions(w):
    """Every theme's missions (its hunting series, its trophy hunt, its two boards of contracts
    and the groups other generators add) and the persistent group that runs over every hunt."""
    guids = iter(range(100, 100000))

    def condition(kind, pairs):
        return element("Condition", [("Name", kind), ("Guid", next(guids))] + pairs)

    def mission_xml(category, m, theme, position=BAND_ENDS[-1] + 1):
        place = m.place or hunt_level(theme, hunt_cast(theme, position, m)).place()
        children = "".join(condition(kind, pairs) for kind, pairs in m.conditions)
        if m.play_mode or m.lighting or m.character:
            info = [("Name", "DabbetHunterLevelAchievementInformation")]
            if m.play_mode:
                info.append(("PlayMode", m.play_mode))
            if m.lighting:
                info.append(("LightingMode", m.lighting))
            if m.character:
                info.append(("CharacterToUse", m.character))
            children += element("AchievementInformation", info)
        children += element("AchievementReward", [("Name", "CoinAchievementReward"), ("ItemCount", m.coins)])
        if m.weapon:
            # The hunt is played with the first choice of the player's guns of that category.
            children += element("AchievementActivation", [
                ("Name", "DabbetHunterWeaponAchievementActivation"), ("Required", "true"),
                ("WeaponCategory", m.weapon), ("PrimaryOnly", "true")])
        return element("Achievement", [("Name", "Achievement"), ("Guid", next(guids)), ("MissionCategory", category),
                                       ("MissionName", m.name)] + place, children)

    def group(name, body):
        return element("AchievementGroup", [("Name", "AchievementGroup"), ("Guid", next(guids)), ("GroupName", name)],
                       body)

    def contract(theme):
        # Drawn afresh each time one is done (Number -1: without end), on the theme's story level.
        return element("Achievement", [("Name", "DabbetHunterGeneratedAchievement"), ("Guid", next(guids)),
                                       ("MissionCategory", "Contract"), ("Number", "-1")] + story_level(theme).place())

    themes = ""
    for theme in THEMES:
        t = theme.index
        hunts, trophies = series_and_trophies(t)
        series = group("Hunting Series", "".join(mission_xml("Hunting Series", m, t, i) for i, m in hunts))
        trophy = group("Trophy Hunt", "".join(mission_xml("Trophy Hunt", m, t, i) for i, m in trophies))
        contracts = (group("Contract Hunt 1/2", contract(t) + contract(t) + contract(t)) +
                     group("Contract Hunt 2/2", contract(t) + contract(t) + contract(t)))
        extra = "".join(group(name, "".join(mission_xml(name, m, t) for m in missions))
                        for name, missions in EXTRA_GROUPS.get(t, []))
        themes += group("Theme %d" % t, series + trophy + contracts + extra)
    persistent = group("Persistent", element(
        "Achievement", [("Name", "Achievement"), ("Guid", next(guids)), ("MissionName", "Twenty bucks")],
        condition(*kills(20))))
    w.text("Missions//Missions.xml", descriptive(element("MissionManager", [("Name", "MissionManager")],
                                                         themes + persistent)))


# ---------------------------------------------------------------------------
# The theme select's pages
# ---------------------------------------------------------------------------

def theme_picture(theme, width=140, height=70):
    """The theme's picture on the theme select: its sky, its skyline and its ground."""
    picture = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    inner = draw_sky(theme).resize((width, height), Image.BILINEAR).convert("RGBA")
    skyline = draw_skyline(theme, 480).resize((width, height // 2), Image.BILINEAR)
    inner.alpha_composite(skyline, (0, height // 2 - 14))
    draw = ImageDraw.Draw(inner)
    draw.rectangle((0, height - 14, width - 1, height - 1), fill=theme.ground[0] + (255,))
    mask = Image.new("L", (width, height), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, width - 1, height - 1), radius=10, fill=255)
    picture.paste(inner, (0, 0), mask)
    ImageDraw.Draw(picture).rounded_rectangle((0, 0, width - 1, height - 1), radius=10, outline=(230, 220, 160, 255),
                                              width=2)
    return picture


def write_theme_pictures(w):
    """The four themes' pictures, their small copies for the mission cards, and the padlock the
    board shows over a locked theme."""
    for theme in THEMES:
        picture = theme_picture(theme)
        w.image("UI//FrontEnd//Themes//%s.png" % theme.dir, picture)
        w.image("UI//FrontEnd//Themes//%sSmall.png" % theme.dir, picture.resize((40, 20), Image.BILINEAR))
    lock = Image.new("RGBA", (40, 44), (0, 0, 0, 0))
    draw = ImageDraw.Draw(lock)
    draw.arc((8, 2, 32, 30), 180, 360, fill=(60, 60, 60, 255), width=5)
    draw.line((9, 16, 9, 22), fill=(60, 60, 60, 255), width=5)
    draw.line((31, 16, 31, 22), fill=(60, 60, 60, 255), width=5)
    draw.rounded_rectangle((2, 18, 37, 43), radius=4, fill=(230, 190, 60, 255), outline=(60, 60, 60, 255), width=2)
    draw.ellipse((17, 26, 22, 31), fill=(60, 60, 60, 255))
    w.image("UI//FrontEnd//Themes//Padlock.png", lock)
    for name, fill in (("DotOn", (250, 240, 200, 255)), ("DotOff", (90, 90, 80, 200))):
        dot = Image.new("RGBA", (10, 10), (0, 0, 0, 0))
        ImageDraw.Draw(dot).ellipse((1, 1, 8, 8), fill=fill, outline=(40, 40, 40, 255))
        w.image("UI//FrontEnd//Themes//%s.png" % name, dot)


def theme_pages(px, py):
    """The theme grid's pages ('tgri'): one a theme, then the bounty board's; the page count less
    two is the last theme's index."""
    pages = [node("scnn", "pag%d" % t.index, [sprite("pict", "UI//FrontEnd//Themes//%s.png" % t.dir, px, py)])
             for t in THEMES]
    # The bounty board's page shows no picture: its contract cards fill the column.
    pages.append(node("scnn", "pag%d" % len(THEMES)))
    return pages


def lock_marker(px, py):
    """'lock': a padlock over the theme's picture and why."""
    # Drawn over the theme's picture (which the drag plane after it draws).
    return node("scnn", "lock", [sprite("padl", "UI//FrontEnd//Themes//Padlock.png", px, py, sort=200001),
                                 label("text", "Finish the last theme first.", px, py - 50, scale=0.3)])


def page_indicator(x, y):
    """'indi': a dot a theme, lit ('pma<t>') for the theme shown and dim ('pmi<t>') for the others."""
    dots = []
    for t in THEMES:
        dx = x + (t.index - (len(THEMES) - 1) / 2.0) * 14
        dots += [sprite("pma%d" % t.index, "UI//FrontEnd//Themes//DotOn.png", dx, y),
                 sprite("pmi%d" % t.index, "UI//FrontEnd//Themes//DotOff.png", dx, y)]
    return node("scnn", "indi", dots)


def card_pictures():
    """The mission card's picture of each theme ('the<t>', one variant '0   ')."""
    return [node("scnn", "the%d" % t.index, [sprite("0   ", "UI//FrontEnd//Themes//%sSmall.png" % t.dir, 0, 12,
                                                    sort=200001)]) for t in THEMES]


def write_rate_offer(w):
    """The pop-up the theme select offers once a theme's series is well on (thirteen missions
    done): rate the game now, never, or later."""
    w.text("UI//RateMyAppState//MiddleCenter.xml", node_file(node("scnn", "main", [node("sion", "slid", [
        base.top_sprite("pane", "UI//Panels//PanelSolid.png"), base.top_label("titl", "Enjoying the hunt?", 0, 70, 0.5),
        base.top_label("text", "Tell others what you think.", 0, 36, 0.4),
        base.top_button("yes ", "Rate it", 0, -10), base.top_button("late", "Later", -90, -70),
        base.top_button("no  ", "No thanks", 90, -70)])])))


# ---------------------------------------------------------------------------
# Everything
# ---------------------------------------------------------------------------

def ensure_story_levels():
    """Each theme's story level first in its theme (other generators' levels come after)."""
    for theme in reversed(THEMES):
        if not any(plan.theme is theme and plan.level_set == "Story" and plan.name == "Level 01" for plan in LEVELS):
            LEVELS.insert(0, story_level(theme.index))
    LEVELS.sort(key=lambda plan: plan.theme.index)


def write_themes(w):
    """The levels, their catalogue, the range, the pickups, the aids and the missions."""
    ensure_story_levels()
    settle_hunt_levels()
    LEVELS.sort(key=lambda plan: plan.theme.index)
    write_level_objects(w)
    for plan in LEVELS:
        write_level(w, plan)
    write_catalogue(w)
    write_aids(w)
    write_missions(w)
