"""The hunt's enemies for the sample game: the foot soldiers, the worm and the sheep, the land
vehicles with their crews, the helicopters with their gunner and the boss with its shield.

Each enemy is a character definition under Character/Enemies/<Name>/: its class (ClassType),
its tuning (health, score, speeds, character type), one body box that the ground holds and
the rifle's shot finds, its behaviours by the kinds its class asks for, and its own art: a
sprite sheet a behaviour (drawn facing right; the behaviours mirror it for the other way),
masked for the shots, a death that falls apart, and the effect nodes the helicopters play
(the rotor "HeliBlade01" and the shield "ShieldedHeliShield").

The crews are characters of their own that a vehicle takes from the level's idle characters
of their name: a level holds them through treasure chests (see level_objects).

Called from tools/make_sample_game.py; everything is drawn here, the same on every run.
"""
import math

from PIL import Image, ImageDraw

ROOT = "Character//Enemies//"
BOMB = "Projectiles//Bomb//Definition.xml"

# Behaviour classes by the kind a definition lists them under.
WALK = ("Walk", "EnemyBehaviourWalk", "Move")
IDLE = ("Idle", "EnemyBehaviourIdle", "Idle")
# The framework's death: the kill is reported (score, missions) as it begins, the wreck shows
# a moment and the enemy leaves play.
DEATH = ("Death", "behaviourGenericDeath", "Death")
HOVER = ("Hover", "EnemyBehaviourHover", "Move")
JEEP = [("EnemyJeepDrive", "EnemyBehaviourEnemyJeepDrive", "Move"),
        ("EnemyJeepJump", "EnemyBehaviourEnemyJeepJump", "Move")]
HELI = [("EnemyHeliHover", "EnemyBehaviourEnemyHeliHover", "Move"),
        ("HeliSpinDeath", "EnemyBehaviourEnemyHeliSpinDeath", "Death")]

# The crews' seats. A vehicle sets each crew member down at a fixed offset from its own
# position (its class's), facing left as the sample's vehicles come: the tank's gunner 38 left
# of it and 158 above, the bike's rider 83 above it and its gunner 67 left of the rider. The
# art draws the seats there: the vehicle's position lies this far below its body box (which
# stands on the ground, its picture drawn on the box's floor), so that the seat the art draws
# (the tank's hatch on its turret 66 above its bottom, the bike's saddle and the gunner's pod
# 42 above theirs) comes at the offset's height (the art, drawn facing right, has them mirrored).
SEAT_DROP = {"Tank01": 158 - 66, "Motorbike01": 83 - 42}
# The framework's death shows a character at 0.6 of its size, shrunk about its position. The
# crewed vehicles and their crews keep their size and place in it (the crew dying on their
# seats on the wreck): their death is drawn larger by as much, and stands where they stood.
# How far a helicopter's art is drawn up over its position, on its body box's floor. The
# shielded helicopter keeps its art on its position: its health bar (86 over it, as Heli01's)
# stands just over its rotor, across the top of the raised shield, and the helicopter with its
# shield and bar fits between its lowest hover over the ground and the HUD's top boxes (art
# drawn higher would push the shield and the bar behind them).
HELI_DROP = {"ShieldedHeli01": 0}
# The small tank's bar stands 220 over its position: its position lies this far under its body
# box (which stands on the ground), so that the bar stands just over it.
BAR_DROP = {"MiniTrackTank01": 130}
# How far over its position such a body's floor stands: its spawn points are sunk by as much.
# The big tank's floor stands over its position by its seat drop: unsunk, it would drop in from
# over the ground with its gunner high over the view's top edge.
BODY_LIFT = dict(BAR_DROP, Tank01=SEAT_DROP["Tank01"])
DEATH_SHRINK = 0.6
KEEP_SIZE_IN_DEATH = ("Tank01", "Tank01Gunner", "Motorbike01", "Motorbike01Rider", "Motorbike01Gunner")

# name, class, colour, frame size, body box (w, h, offset y), params, behaviours, start kind,
# effect nodes
ENEMIES = [
    ("SoldierRPG", "DabbetHunterEnemySoldierRPG", (150, 140, 80), (48, 64), (20, 52, 26),
     [("DefaultHealth", 100), ("DefaultScore", 150), ("WalkSpeed", 30)], [WALK, IDLE, DEATH], "Walk", ()),
    ("SoldierFlamethrower", "DabbetHunterEnemySoldierFlamethrower", (200, 110, 40), (48, 64), (20, 52, 26),
     [("DefaultHealth", 100), ("DefaultScore", 150), ("WalkSpeed", 35)], [WALK, IDLE, DEATH], "Walk", ()),
    ("SoldierRoam", "DabbetHunterEnemySoldierRoam", (70, 120, 60), (48, 64), (20, 52, 26),
     [("DefaultHealth", 100), ("DefaultScore", 100), ("WalkSpeed", 45)], [WALK, IDLE, DEATH], "Walk", ()),
    ("Worm", "DabbetHunterWorm", (220, 120, 150), (80, 32), (64, 34, 17),
     [("DefaultHealth", 100), ("DefaultScore", 120), ("WalkSpeed", 20)], [WALK, DEATH], "Walk", ()),
    ("Sheep", "DabbetHunterSheep", (235, 235, 225), (56, 44), (40, 34, 17),
     [("DefaultHealth", 100), ("DefaultScore", 80), ("WalkSpeed", 25)], [WALK, DEATH], "Walk", ()),
    ("SuperSheep", "DabbetHunterSuperSheep", (250, 250, 120), (64, 48), (40, 34, 17),
     [("DefaultHealth", 100), ("DefaultScore", 200), ("HoverTimeout", 100000), ("CharacterType", "Air"),
      ("AlwaysIgnoreGravity", "true")], [HOVER, DEATH], "Hover", ()),
    ("Jeep01", "DabbetHunterEnemyJeep01", (110, 120, 60), (128, 72), (110, 50, 25),
     [("DefaultHealth", 300), ("DefaultScore", 400), ("RunSpeed", 0), ("CharacterType", "LandVehicle")],
     JEEP + [DEATH], "EnemyJeepDrive", ()),
    ("Tank01", "DabbetHunterEnemyTank01", (90, 100, 90), (160, 96), (140, 64, 32 + SEAT_DROP["Tank01"]),
     [("DefaultHealth", 500), ("DefaultScore", 600), ("WalkSpeed", 20), ("CharacterType", "LandVehicle")],
     [WALK, DEATH], "Walk", ()),
    ("Tank01Gunner", "DabbetHunterEnemyTank01Gunner", (120, 130, 110), (40, 48), (18, 36, 18),
     [("DefaultHealth", 100), ("DefaultScore", 200)],
     [("TankGunnerIdleInTank", "EnemyBehaviourTankGunnerIdleInTank", "Hidden"),
      ("TankGunnerExitHatch", "EnemyBehaviourTankGunnerExitHatch", "Rise"),
      ("TankGunnerShoot", "EnemyBehaviourTankGunnerShoot", "Attack"),
      ("TankGunnerEnterHatch", "EnemyBehaviourTankGunnerEnterHatch", "Sink"), DEATH], "TankGunnerIdleInTank", ()),
    ("Motorbike01", "DabbetHunterEnemyMotorbike01", (190, 40, 40), (176, 64), (150, 40, 20 + SEAT_DROP["Motorbike01"]),
     [("DefaultHealth", 200), ("DefaultScore", 300), ("WalkSpeed", 60), ("CharacterType", "LandVehicle")],
     [WALK, ("Motorbike01SpinAndExplode", "EnemyBehaviourMotorbike01SpinAndExplode", "Move"), DEATH], "Walk", ()),
    ("Motorbike01Rider", "DabbetHunterEnemyMotorbike01Rider", (60, 60, 170), (40, 48), (18, 36, 18),
     [("DefaultHealth", 100), ("DefaultScore", 150)],
     [("Motorbike01Ride", "EnemyBehaviourMotorbike01Ride", "Idle"), DEATH], "Motorbike01Ride", ()),
    ("Motorbike01Gunner", "DabbetHunterEnemyMotorbike01Gunner", (170, 60, 170), (40, 48), (18, 36, 18),
     [("DefaultHealth", 100), ("DefaultScore", 150)],
     [("Motorbike01GunnerShoot", "EnemyBehaviourMotorbike01GunnerShoot", "Attack"), DEATH],
     "Motorbike01GunnerShoot", ()),
    ("MiniTrackTank01", "DabbetHunterEnemyMiniTrackTank01", (200, 170, 100), (96, 64), (80, 40, 20 + BAR_DROP["MiniTrackTank01"]),
     [("DefaultHealth", 300), ("DefaultScore", 350), ("WalkSpeed", 15), ("CharacterType", "LandVehicle")],
     [WALK, DEATH], "Walk", ()),
    ("Heli01", "DabbetHunterEnemyHeli01", (60, 110, 190), (144, 72), (120, 48, 12),
     [("DefaultHealth", 400), ("DefaultScore", 500), ("CharacterType", "AirVehicle"),
      ("AlwaysIgnoreGravity", "true")], HELI + [DEATH], "EnemyHeliHover", ("HeliBlade01",)),
    ("Heli01Gunner", "DabbetHunterEnemyHeli01Gunner", (230, 200, 60), (40, 48), (18, 36, 18),
     [("DefaultHealth", 100), ("DefaultScore", 0)],
     [("Heli01GunnerIdle", "EnemyBehaviourHeli01GunnerIdle", "Idle"),
      ("Heli01GunnerPullLever", "EnemyBehaviourHeli01GunnerPullLever", "Sink"),
      ("Heli01GunnerShoot", "EnemyBehaviourHeli01GunnerShoot", "Attack"),
      ("Heli01GunnerFall", "EnemyBehaviourHeli01GunnerFall", "Fall"), DEATH], "Heli01GunnerIdle", ()),
    ("ShieldedHeli01", "DabbetHunterEnemyShieldedHeli01", (120, 60, 150), (144, 72), (120, 48, 12 + HELI_DROP["ShieldedHeli01"]),
     [("DefaultHealth", 400), ("DefaultScore", 700), ("CharacterType", "AirVehicle"),
      ("AlwaysIgnoreGravity", "true")], HELI + [DEATH], "EnemyHeliHover", ("HeliBlade01", "ShieldedHeliShield")),
    ("HeliBoss01", "DabbetHunterEnemyHeliBoss01", (40, 40, 40), (208, 96), (180, 64, 16),
     [("DefaultHealth", 1000), ("DefaultScore", 2000), ("CharacterType", "AirVehicle"),
      ("AlwaysIgnoreGravity", "true")],
     [("EnemyHeliBoss01Hover", "EnemyBehaviourEnemyHeliBoss01Hover", "Move"), HELI[1], DEATH],
     "EnemyHeliBoss01Hover", ("HeliBlade01",)),
]

NAMES = [entry[0] for entry in ENEMIES]
# The vehicles' crews and the pool each needs in a level: one idle character a vehicle.
CREWS = {"Tank01": ["Tank01Gunner"], "Motorbike01": ["Motorbike01Gunner", "Motorbike01Rider"],
         "Heli01": ["Heli01Gunner"]}
# The enemies' weapons: each weapon definition launches its own projectile. A weapon sits in
# the hand of an arm that the body's "RightArmSocket" holds (at the muzzle of the gun drawn in
# the art); the projectiles fly through everything but the hunter.
# name: (projectile, launch force, rounds a shot, spread, damage a round, fire delay,
#        gravity scale, range, picture size, colour)
WEAPONS = {
    "Rocket": ("EnemyRocket", 420, 1, 0, 30, 0.5, 0, 2000, (14, 5), (200, 60, 30)),
    "Flamethrower": ("EnemyFlame", 300, 5, 24, 4, 1.0, 0, 900, (10, 10), (255, 150, 30)),
    "MachineGun": ("EnemyBullet", 900, 1, 0, 3, 0.01, 0, 2000, (6, 3), (250, 230, 90)),
    "Cannon": ("EnemyShell", 650, 1, 0, 25, 0.5, 0, 2000, (10, 6), (60, 60, 50)),
    "Mortar": ("EnemyMortar", 550, 1, 0, 20, 0.5, 1, 3000, (9, 9), (40, 40, 40)),
    "BossGun": ("EnemyBossShell", 700, 2, 8, 15, 0.1, 0, 2000, (12, 6), (220, 30, 30)),
}
WEAPON_ROOT = "Weapons//Enemies//"
PROJECTILE_ROOT = "Projectiles//Enemies//"
# Who carries what, and where its muzzle is in its art (pixels from the frame's top left,
# drawn facing right).
ARMS = {
    "SoldierRPG": ("Rocket", (46, 17)),
    "SoldierFlamethrower": ("Flamethrower", (46, 30)),
    "Jeep01": ("MachineGun", (70, 8)),
    "Tank01": ("Cannon", (158, 38)),
    "Tank01Gunner": ("MachineGun", (38, 24)),
    "Motorbike01Gunner": ("MachineGun", (38, 24)),
    "MiniTrackTank01": ("Mortar", (32, 4)),
    "Heli01Gunner": ("MachineGun", (38, 24)),
    "ShieldedHeli01": ("MachineGun", (138, 42)),
    "HeliBoss01": ("BossGun", (104, 88)),
}
ATTACHMENTS = ROOT + "Arms.xml"


def weapon_path(weapon):
    return WEAPON_ROOT + weapon + "//Definition.xml"


def projectile_path(weapon):
    return PROJECTILE_ROOT + WEAPONS[weapon][0] + "//Definition.xml"


FRAMES = {"Move": 4, "Idle": 2, "Attack": 2, "Rise": 3, "Sink": 3, "Fall": 2, "Death": 4, "Hidden": 1}
LOOPING = {"Move": 1, "Idle": 1, "Attack": 1, "Fall": 1, "Rise": 0, "Sink": 0, "Death": 0, "Hidden": 1}
# The time a frame stays, in seconds.
FRAME_TIME = {"Move": 0.12, "Idle": 0.4, "Attack": 0.1, "Fall": 0.2, "Rise": 0.15, "Sink": 0.15, "Death": 0.15,
              "Hidden": 0.4}


def shade(colour, by):
    return tuple(max(0, min(255, c + by)) for c in colour) + (255,)


# ---------------------------------------------------------------------------
# Silhouettes, each facing right in a w x h frame; phase 0..3 moves the wheels, legs or rotor
# ---------------------------------------------------------------------------

def draw_soldier(d, w, h, colour, phase, kind):
    body, dark, skin = shade(colour, 0), shade(colour, -60), (225, 180, 140, 255)
    swing = [-5, -2, 5, 2][phase % 4]
    cx = w // 2
    d.line((cx - 3, h - 22, cx - 3 + swing, h - 2), fill=dark, width=5)        # legs
    d.line((cx + 3, h - 22, cx + 3 - swing, h - 2), fill=dark, width=5)
    d.rectangle((cx - 8, h - 46, cx + 8, h - 20), fill=body)                  # torso
    d.ellipse((cx - 7, h - 60, cx + 7, h - 46), fill=skin)                     # head
    d.rectangle((cx - 8, h - 62, cx + 8, h - 55), fill=dark)                   # helmet
    if kind == "SoldierRPG":
        d.rectangle((cx - 16, h - 50, cx + 22, h - 44), fill=(60, 70, 50, 255))      # tube on the shoulder
        d.polygon([(cx + 22, h - 52), (cx + 23, h - 42), (cx + 24, h - 47)], fill=(200, 40, 30, 255))
    elif kind == "SoldierFlamethrower":
        d.rectangle((cx - 16, h - 46, cx - 8, h - 24), fill=(230, 60, 30, 255))      # tank on the back
        d.line((cx, h - 34, cx + 22, h - 34), fill=(60, 60, 60, 255), width=3)
        if phase % 2:
            d.ellipse((cx + 18, h - 38, cx + 24, h - 30), fill=(255, 200, 40, 255))
    else:
        d.line((cx - 2, h - 36, cx + 20, h - 38), fill=(40, 40, 40, 255), width=3)   # rifle
        d.polygon([(cx - 9, h - 62), (cx + 9, h - 62), (cx + 12, h - 58), (cx - 9, h - 58)],
                  fill=(170, 30, 30, 255))                                           # beret


def draw_crew(d, w, h, colour, phase, kind):
    """A crew member from the waist up (the vehicle hides the rest)."""
    body, dark, skin = shade(colour, 0), shade(colour, -70), (225, 180, 140, 255)
    cx = w // 2
    d.rectangle((cx - 9, h - 30, cx + 9, h - 2), fill=body)
    d.ellipse((cx - 8, h - 46, cx + 8, h - 30), fill=skin)
    d.rectangle((cx - 9, h - 48, cx + 9, h - 40), fill=dark)
    if kind == "Motorbike01Rider":
        d.ellipse((cx - 10, h - 48, cx + 10, h - 30), outline=dark, width=3)          # full helmet
    else:
        d.line((cx, h - 22, cx + 18, h - 24 - 2 * (phase % 2)), fill=(40, 40, 40, 255), width=4)


def draw_worm(d, w, h, colour, phase):
    for i in range(6):
        x = 6 + i * 11
        y = h - 12 - int(5 * math.sin((i + phase) * 1.3))
        d.ellipse((x, y - 8, x + 16, y + 8), fill=shade(colour, -12 * (i % 2)))
    d.ellipse((w - 18, h - 26, w - 4, h - 12), fill=shade(colour, 20))          # head
    d.ellipse((w - 10, h - 22, w - 7, h - 19), fill=(20, 20, 20, 255))


def draw_sheep(d, w, h, colour, phase, cape=False):
    swing = [-3, -1, 3, 1][phase % 4]
    dark = (60, 60, 60, 255)
    for x in (14, 20, 34, 40):
        d.line((x, h - 14, x + swing, h - 2), fill=dark, width=3)
    for x0, y0 in ((8, 10), (18, 6), (28, 8), (12, 18), (26, 18)):
        d.ellipse((x0, y0 + h - 44, x0 + 18, y0 + h - 28), fill=shade(colour, 0))   # wool
    d.ellipse((w - 22, h - 38, w - 8, h - 24), fill=dark)                            # head
    if cape:
        d.polygon([(10, h - 34), (0, h - 40 + 2 * (phase % 2)), (2, h - 24), (14, h - 26)], fill=(210, 30, 30, 255))


def draw_jeep(d, w, h, colour, phase):
    body, dark = shade(colour, 0), shade(colour, -50)
    d.rectangle((6, h - 46, w - 10, h - 20), fill=body)
    d.polygon([(w - 40, h - 46), (w - 16, h - 46), (w - 10, h - 34), (w - 40, h - 34)], fill=shade(colour, 30))
    # The jeep is one character that fires its own gun: its gunner is part of its picture,
    # standing behind the gun post with his hands on the gun, in every frame.
    d.rectangle((13, h - 60, 27, h - 46), fill=(70, 90, 50, 255))                     # gunner
    d.ellipse((14, h - 72, 26, h - 60), fill=(220, 180, 140, 255))
    d.line((24, h - 56, 34, h - 63), fill=(70, 90, 50, 255), width=4)
    d.rectangle((28, h - 66, 36, h - 46), fill=dark)                                  # gun post
    d.line((32, h - 64, 70, h - 64), fill=(40, 40, 40, 255), width=4)
    for x in (24, w - 34):
        d.ellipse((x - 14, h - 30, x + 14, h - 2), fill=(30, 30, 30, 255))
        a = phase * math.pi / 4
        d.line((x - 8 * math.cos(a), h - 16 - 8 * math.sin(a), x + 8 * math.cos(a), h - 16 + 8 * math.sin(a)),
               fill=(140, 140, 140, 255), width=2)


def draw_tank(d, w, h, colour, phase, mini=False):
    body, dark = shade(colour, 0), shade(colour, -45)
    d.rounded_rectangle((4, h - 26, w - 4, h - 2), radius=12, fill=(40, 40, 40, 255))   # track
    for i in range(6 if not mini else 4):
        x = 14 + i * ((w - 28) // (5 if not mini else 3))
        d.ellipse((x - 7, h - 21, x + 7, h - 7), fill=(100, 100, 100, 255))
        d.point((x + [-4, 0, 4, 0][phase % 4], h - 14), fill=(20, 20, 20, 255))
    d.rectangle((10, h - 44, w - 10, h - 24), fill=body)
    if mini:
        d.rectangle((w // 2 - 10, h - 56, w // 2 + 10, h - 44), fill=dark)
        d.line((w // 2, h - 50, w // 2 - 16, h - 62), fill=(30, 30, 30, 255), width=6)    # mortar, up and left
    else:
        # The turret well forward, its hatch 38 ahead of the middle (where the gunner stands).
        d.rounded_rectangle((w // 2 + 6, h - 66, w // 2 + 62, h - 44), radius=8, fill=dark)   # turret
        d.line((w // 2 + 58, h - 58, w - 2, h - 58), fill=(30, 30, 30, 255), width=7)          # barrel
        d.ellipse((w // 2 + 30, h - 70, w // 2 + 46, h - 62), fill=(50, 50, 50, 255))            # hatch


def draw_bike(d, w, h, colour, phase):
    """The bike (its middle under the rider's saddle) and, at its front, the gunner's pod on a
    wheel of its own, its floor at the saddle's height."""
    cx = w // 2
    d.rounded_rectangle((cx + 50, h - 44, cx + 84, h - 22), radius=6, fill=shade(colour, -40))      # pod
    d.line((cx + 44, h - 30, cx + 54, h - 30), fill=(40, 40, 40, 255), width=4)                      # its arm
    d.ellipse((cx + 58, h - 22, cx + 78, h - 2), outline=(30, 30, 30, 255), width=4)
    for x in (cx - 34, cx + 34):
        d.ellipse((x - 16, h - 34, x + 16, h - 2), outline=(30, 30, 30, 255), width=5)
        a = phase * math.pi / 4
        d.line((x - 10 * math.cos(a), h - 18 - 10 * math.sin(a), x + 10 * math.cos(a), h - 18 + 10 * math.sin(a)),
               fill=(150, 150, 150, 255), width=2)
    d.polygon([(cx - 34, h - 18), (cx - 14, h - 40), (cx + 26, h - 40), (cx + 34, h - 18)], fill=shade(colour, 0))
    d.line((cx + 26, h - 40, cx + 30, h - 56), fill=(40, 40, 40, 255), width=4)        # handlebar
    d.rectangle((cx - 14, h - 46, cx + 14, h - 40), fill=(30, 30, 30, 255))            # saddle


def draw_heli(d, w, h, colour, phase, kind):
    body, dark = shade(colour, 0), shade(colour, -50)
    if kind == "HeliBoss01":
        d.polygon([(10, h - 60), (w - 30, h - 70), (w - 4, h - 40), (w - 40, h - 14), (30, h - 24)], fill=body)
        d.rectangle((w // 2 - 20, h - 18, w // 2 + 20, h - 8), fill=(150, 20, 20, 255))    # gun pods
        d.polygon([(10, h - 60), (0, h - 84), (20, h - 62)], fill=dark)                    # tail fin
        d.ellipse((w - 52, h - 64, w - 20, h - 44), fill=(200, 40, 40, 255))                # red canopy
    else:
        d.line((6, h - 40, w // 2 - 20, h - 40), fill=dark, width=8)                        # tail boom
        d.polygon([(2, h - 54), (12, h - 54), (14, h - 40), (4, h - 40)], fill=dark)
        d.ellipse((w // 2 - 30, h - 58, w - 6, h - 16), fill=body)                          # cabin
        d.ellipse((w - 46, h - 54, w - 12, h - 34), fill=(180, 220, 240, 255))              # window
        d.line((w // 2 - 10, h - 10, w - 20, h - 10), fill=(40, 40, 40, 255), width=3)      # skids
        if kind == "ShieldedHeli01":
            d.polygon([(w // 2 - 10, h - 60), (w // 2 + 30, h - 64), (w // 2 + 30, h - 56)], fill=dark)
    d.line((w // 2 - 2, h - 70, w // 2 - 2, h - 56), fill=(40, 40, 40, 255), width=4)        # rotor mast


def draw_rotor(d, w, h, phase):
    span = [1.0, 0.5, 0.1, 0.5][phase % 4]
    cx = w // 2
    d.line((cx - int(cx * span), h // 2, cx + int(cx * span), h // 2), fill=(30, 30, 30, 255), width=3)


def silhouette(name, colour, size, phase):
    w, h = size
    image = Image.new("RGBA", size, (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    if name.startswith("Soldier"):
        draw_soldier(d, w, h, colour, phase, name)
    elif name in ("Tank01Gunner", "Motorbike01Rider", "Motorbike01Gunner", "Heli01Gunner"):
        draw_crew(d, w, h, colour, phase, name)
    elif name == "Worm":
        draw_worm(d, w, h, colour, phase)
    elif name in ("Sheep", "SuperSheep"):
        draw_sheep(d, w, h, colour, phase, cape=name == "SuperSheep")
    elif name == "Jeep01":
        draw_jeep(d, w, h, colour, phase)
    elif name in ("Tank01", "MiniTrackTank01"):
        draw_tank(d, w, h, colour, phase, mini=name == "MiniTrackTank01")
    elif name == "Motorbike01":
        draw_bike(d, w, h, colour, phase)
    else:
        draw_heli(d, w, h, colour, phase, name)
    return image


def frames_of(name, colour, size, animation):
    """The sheet of one animation: the silhouette in its frames side by side."""
    w, h = size
    count = FRAMES[animation]
    sheet = Image.new("RGBA", (w * count, h), (0, 0, 0, 0))
    for frame in range(count):
        if animation == "Move":
            pose = silhouette(name, colour, size, frame)
        elif animation in ("Idle", "Attack", "Fall"):
            pose = silhouette(name, colour, size, frame * 2)
            if animation == "Attack" and frame == 1:
                ImageDraw.Draw(pose).ellipse((w - 10, h // 2 - 12, w - 2, h // 2 - 4), fill=(255, 220, 60, 255))
        elif animation == "Hidden":
            # Inside the vehicle: nothing shows.
            pose = Image.new("RGBA", size, (0, 0, 0, 0))
        elif animation in ("Rise", "Sink"):
            # Out of the hatch (or down again): the figure shows from the bottom up.
            share = (frame + 1) / count if animation == "Rise" else 1.0 - frame / count
            full = silhouette(name, colour, size, 0)
            pose = Image.new("RGBA", size, (0, 0, 0, 0))
            top = int(h * (1.0 - share))
            pose.paste(full.crop((0, 0, w, h - top)), (0, top))
        else:
            # Death: keels over, blackens and breaks up.
            pose = silhouette(name, colour, size, 1).rotate(-25 * frame, resample=Image.NEAREST,
                                                            center=(w // 2, h - 2))
            if frame:
                dark = Image.new("RGBA", size, (30, 20, 10, 0))
                dark.putalpha(pose.getchannel("A").point(lambda a, f=frame: a * f // (count + 1)))
                pose = Image.alpha_composite(pose, dark)
            if frame == count - 1:
                draw = ImageDraw.Draw(pose)
                for i in range(5):
                    draw.ellipse((w * i // 5, h - 14 - (i % 2) * 6, w * i // 5 + 12, h - 2 - (i % 2) * 6),
                                 fill=(90, 80, 70, 200))
        sheet.paste(pose, (frame * w, 0))
    if animation == "Death":
        # The death shows its first frame held: the wreck comes first, the fall after it.
        frames = [sheet.crop((i * w, 0, (i + 1) * w, h)) for i in range(count)]
        sheet = Image.new("RGBA", (w * count, h), (0, 0, 0, 0))
        for i, pose in enumerate(reversed(frames)):
            sheet.paste(pose, (i * w, 0))
    return sheet


SOUND_FOLDER = "audio//effects//Enemies//"


def sound_of(name):
    """The sound an enemy's behaviours play: the rotor, the engine or the steps."""
    if "Heli" in name and not name.endswith("Gunner"):
        return "Rotor"
    if name in ("Jeep01", "Tank01", "Motorbike01", "MiniTrackTank01"):
        return "Engine"
    return "Steps"


def write_sounds(w, kit):
    sounds = {"Rotor": lambda: kit.clip(0.4, lambda t, d: math.sin(2 * math.pi * 18 * t) * math.sin(2 * math.pi * 90 * t)),
              "Engine": lambda: kit.clip(0.4, lambda t, d: 0.7 * math.sin(2 * math.pi * (55 + 10 * math.sin(30 * t)) * t)),
              "Steps": lambda: kit.shot(23, 0.12, 70)}
    for sound in sorted(sounds):
        w.bytes(SOUND_FOLDER + sound + ".ogg", kit.encode_ogg(sounds[sound]()))
        w.text(SOUND_FOLDER + sound + ".xml", kit.descriptive(kit.element("Sfx", [
            ("Filename", SOUND_FOLDER + sound + ".ogg"), ("MaxDistance", "900"), ("ReferenceDistance", "80"),
            ("Looping", "0")])))


# The vehicles' deaths: each plays its "Explode" emitter (a burst of fireballs over its body box)
# and its "ExplodeSmoke" emitter (dark puffs that rise from it) where it stood; the wreck's
# death frames show under them.
VEHICLES = ("Jeep01", "Tank01", "Motorbike01", "MiniTrackTank01", "Heli01", "ShieldedHeli01", "HeliBoss01")
EXPLOSION_FOLDER = "Particles//Explosion//"
EMITTER_FOLDER = "Particles//Emitters//"
# The fireball's colours: a pale yellow core in an orange ball.
FIRE_CORE = (255, 235, 120)
FIRE_EDGE = (255, 140, 30)
# particle, picture size, life, initial and final scale, the time the fade starts, spin
EXPLOSION_PARTICLES = [("Fire", 48, 0.9, 0.6, 1.6, 0.6, 90), ("Smoke", 40, 1.8, 0.8, 2.0, 0.8, 40)]


def explosion_particle_path(particle):
    return EXPLOSION_FOLDER + particle + "//Definition.xml"


def vehicle_emitter_path(name, emitter):
    return EMITTER_FOLDER + name + "//" + emitter + ".xml"


def write_explosions(w, kit):
    """The fireball and smoke particles and each vehicle's "Explode" and "ExplodeSmoke" emitters."""
    fire = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
    draw = ImageDraw.Draw(fire)
    draw.ellipse((2, 2, 45, 45), fill=FIRE_EDGE + (255,))
    draw.ellipse((12, 12, 35, 35), fill=FIRE_CORE + (255,))
    smoke = Image.new("RGBA", (40, 40), (0, 0, 0, 0))
    draw = ImageDraw.Draw(smoke)
    draw.ellipse((2, 2, 37, 37), fill=(70, 66, 62, 210))
    draw.ellipse((8, 6, 26, 22), fill=(95, 90, 85, 210))
    pictures = {"Fire": fire, "Smoke": smoke}
    for particle, _size, life, first, last, fade, spin in EXPLOSION_PARTICLES:
        folder = EXPLOSION_FOLDER + particle + "//"
        w.image(folder + particle + ".png", pictures[particle])
        w.text(folder + "Scene.xml", kit.node_file(kit.node("scnn", "main", [
            kit.sprite("body", folder + particle + ".png", layer=0)])))
        w.text(folder + "Definition.xml", kit.xml_document(kit.element("Definition", (),
            kit.element("ComponentInfo", (), kit.element("Params", [("SceneGraphPath",
                                                                     (folder + "Scene.xml").replace("//", "/"))])) +
            kit.element("ParticleInfo", (),
                kit.element("Life", [("Time", life)]) +
                kit.element("Rotation", [("RandomizeRotationDelta", "true"), ("RandomizeRotationDeltaDirection", "true"),
                                         ("RotationDeltaMin", spin // 2), ("RotationDeltaMax", spin),
                                         ("Randomize", "true"), ("InitialMin", 0), ("InitialMax", 360)]) +
                kit.element("ScaleInitial", [("X", first), ("Y", first)]) +
                kit.element("ScaleDest", [("X", last), ("Y", last)]) +
                kit.element("TintInitial", [("A", 1.0)]) +
                kit.element("TintDest", [("A", 0.0), ("TintStartTime", fade)])))))
    for name in VEHICLES:
        entry = next(e for e in ENEMIES if e[0] == name)
        bw, bh, oy = entry[4]
        # Over the body box: the fire within it, the smoke from its top.
        bursts = {
            "Explode": ("Fire", 0.1, 3, 15, (-bw * 0.4, oy - bh * 0.5, bw * 0.4, oy + bh * 0.5),
                        (-50, 20, 50, 110)),
            "ExplodeSmoke": ("Smoke", 0.15, 1, 12, (-bw * 0.3, oy, bw * 0.3, oy + bh * 0.5), (-20, 60, 20, 120)),
        }
        for emitter, (particle, rate, burst, count, offset, velocity) in sorted(bursts.items()):
            w.text(vehicle_emitter_path(name, emitter), kit.xml_document(kit.element("Definition", (),
                kit.element("EmitterInfo", (),
                    kit.element("ParticleDefinitionList", [("Mode", "Sequential")], kit.element(
                        "Particle", [("Filename", explosion_particle_path(particle).replace("//", "/"))])) +
                    # The vehicle may die at the screen's edge: its fire burns there all the same.
                    kit.element("Clipping", [("DisableIfOffScreen", "false")]) +
                    kit.element("Life", [("ForceCreationOnFirstUpdate", "true"), ("MaxParticles", count)]) +
                    kit.element("Burst", [("Rate", rate), ("BurstAmt", burst)]) +
                    kit.element("InitialVel", [("Type", "Randomize")], kit.element("Vel", [
                        ("MinX", velocity[0]), ("MinY", velocity[1]), ("MaxX", velocity[2]), ("MaxY", velocity[3])])) +
                    kit.element("OffsetType", [("Type", "Randomize")], kit.element("Offset", [
                        ("MinX", offset[0]), ("MinY", offset[1]), ("MaxX", offset[2]), ("MaxY", offset[3]),
                        ("IgnoreRotation", "true")]))))))


def particle_entries(kit):
    """The explosions' particles for Particles/Particles.xml."""
    return "".join(kit.element("ParticleDefinition", [("Path", explosion_particle_path(p).replace("//", "/"))])
                   for p, *_ in EXPLOSION_PARTICLES)


def emitter_entries(kit):
    """The vehicles' emitters for Particles/Emitters/Emitters.xml."""
    return "".join(kit.element("EmitterDefinition", [("Path", vehicle_emitter_path(name, emitter))])
                   for name in VEHICLES for emitter in ("Explode", "ExplodeSmoke"))


def write_enemy(w, kit, entry):
    name, cls, colour, size, box, params, behaviours, start, effects = entry
    folder = ROOT + name + "//"
    sfx = SOUND_FOLDER + sound_of(name) + ".xml"
    animations = sorted(set(animation for _, _, animation in behaviours))
    for animation in animations:
        sheet = frames_of(name, colour, size, animation)
        # The sheet's locators count up from the frame's bottom edge, as its pivot does.
        socket = [("RightArmSocket", ARMS[name][1][0], size[1] - ARMS[name][1][1])] if name in ARMS else ()
        pivot = (size[0] // 2, 2)
        if animation == "Death" and name in KEEP_SIZE_IN_DEATH:
            # Grown by the shrink; the pivot so far below the picture that, shrunk about the
            # position, it stands on the body box's floor (the seat drop above the position).
            grow = 1.0 / DEATH_SHRINK
            count = FRAMES[animation]
            fw, fh = int(round(size[0] * grow)), int(round(size[1] * grow))
            sheet = sheet.resize((fw * count, fh), Image.NEAREST)
            drop = SEAT_DROP.get(name, 0)
            pivot = (fw // 2, int(round(2 * grow - drop * (grow - 1.0))))
            socket = [(n, int(round(x * grow)), int(round(y * grow))) for n, x, y in socket]
        kit.write_animation(w, folder + animation + ".ini", sheet, FRAMES[animation], FRAME_TIME[animation],
                            pivot,
                            looping=LOOPING[animation], masked=True, locators=socket)
        w.text(folder + animation + ".xml", kit.node_file(kit.node("scnn", "main", [
            kit.node("spri", "body", resr=folder + animation + ".ini", layr=0, aani=1)])))
    resources = ""
    if "HeliBlade01" in effects:
        rotor = Image.new("RGBA", (size[0] * 4, 12), (0, 0, 0, 0))
        d = ImageDraw.Draw(rotor)
        for frame in range(4):
            sub = Image.new("RGBA", (size[0], 12), (0, 0, 0, 0))
            draw_rotor(ImageDraw.Draw(sub), size[0], 12, frame)
            rotor.paste(sub, (frame * size[0], 0))
        del d
        kit.write_animation(w, folder + "Rotor.ini", rotor, 4, 0.04, (size[0] // 2, 6))
        w.text(folder + "Rotor.xml", kit.node_file(kit.node("spri", "body", resr=folder + "Rotor.ini", layr=0,
                                                            posy=float(size[1] - 4 + HELI_DROP.get(name, 0)), aani=1)))
        resources += kit.element("Resource", [("Identifier", "HeliBlade01"), ("Path", folder + "Rotor.xml"),
                                              ("DisableOnBehaviourChange", "false")])
    if "ShieldedHeliShield" in effects:
        # The shield: a bubble that grows over the helicopter (played backwards it closes).
        sw, sh = size[0] + 24, size[1] + 24
        bubble = Image.new("RGBA", (sw * 4, sh), (0, 0, 0, 0))
        for frame in range(4):
            sub = Image.new("RGBA", (sw, sh), (0, 0, 0, 0))
            inset = (3 - frame) * 10
            ImageDraw.Draw(sub).ellipse((inset, inset, sw - 1 - inset, sh - 1 - inset), fill=(120, 200, 255, 90),
                                        outline=(200, 240, 255, 230), width=3)
            bubble.paste(sub, (frame * sw, 0))
        kit.write_animation(w, folder + "Shield.ini", bubble, 4, 0.1, (sw // 2, sh // 2), looping=0)
        w.text(folder + "Shield.xml", kit.node_file(kit.node("spri", "body", resr=folder + "Shield.ini", layr=0,
                                                             posy=float(size[1] // 2 + HELI_DROP.get(name, 0)))))
        resources += kit.element("Resource", [("Identifier", "ShieldedHeliShield"), ("Path", folder + "Shield.xml"),
                                              ("DisableOnBehaviourChange", "false")])
    weapons = ""
    if name in ARMS:
        resources += kit.element("Resource", [("Identifier", "Attachments"), ("Path", ATTACHMENTS)])
        weapons = kit.element("Weapons", (), kit.element("Weapon", [("Slot", "0"),
                                                                    ("Path", weapon_path(ARMS[name][0]))]))
    bw, bh, oy = box
    body = kit.element("Physics", (), kit.element("Body", [("GravityScale", "1"), ("FixedRotation", "true")],
        kit.element("Entity", [("Type", "Box"), ("Name", "BodyBox"), ("Width", bw), ("Height", bh), ("OffsetY", oy),
                               ("Friction", "0"), ("Density", "1")],
                    kit.element("CategoryBits", (), kit.element("Bit", [("Type", "Character")])) +
                    kit.element("MaskBits", (), kit.element("Bit", [("Type", "Terrain")]) +
                                kit.element("Bit", [("Type", "Projectile")])))))
    pairs = [("ClassType", cls)] + list(params) + [("SpawnBehaviourBaseType", start), ("CanSwitchDirection", "true")]
    emitters = ""
    if name in VEHICLES:
        emitters = kit.element("Emitter", (), "".join(
            kit.element("Resource", [("Identifier", emitter), ("Path", vehicle_emitter_path(name, emitter))])
            for emitter in ("Explode", "ExplodeSmoke")))
    children = (kit.element("SceneNode", (), resources) if resources else "") + emitters + weapons + body
    w.text(folder + "Definition.xml", kit.xml_document(kit.element("Definition", (),
                                                                   kit.element("Params", pairs, children))))
    w.text(folder + "Behaviours.xml", kit.xml_document(kit.element("Behaviours", (), "".join(
        kit.element("BehaviourBase", [("Name", key)], kit.element("Behaviour", [
            ("ClassName", behaviour), ("SpritePath", folder + animation + ".ini"), ("SfxPath", sfx),
            ("SceneGraphPath", folder + animation + ".xml")]))
        for key, behaviour, animation in behaviours))))
    return kit.element("Definition", [("Name", name), ("DisplayName", name), ("DirPath", folder)])


def write_bomb(w, kit):
    """The helicopter gunner's bomb: a dark ball dropped straight down from the helicopter
    (at least 60 a second, the helicopter's speed added) that gravity pulls on. Like the
    enemies' shots it strikes the hunter and the ground and passes everything else."""
    picture = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    ImageDraw.Draw(picture).ellipse((2, 2, 13, 13), fill=(30, 30, 30, 255), outline=(200, 60, 40, 255))
    w.image("Projectiles//Bomb//Bomb.png", picture)
    w.text("Projectiles//Bomb//Scene.xml", kit.node_file(kit.node("scnn", "main", [
        kit.sprite("body", "Projectiles//Bomb//Bomb.png", layer=0)])))
    body = kit.element("Physics", (), kit.element(
        "Body", [("GravityScale", "1"), ("FixedRotation", "true")], kit.element(
            "Entity", [("Type", "Circle"), ("Radius", "7"), ("Density", "1")],
            kit.element("CategoryBits", (), kit.element("Bit", [("Type", "Projectile")])) +
            kit.element("MaskBits", (), kit.element("Bit", [("Type", "Character")]) +
                        kit.element("Bit", [("Type", "Terrain")])))))
    w.text(BOMB, kit.xml_document(kit.element("Definition", (),
        kit.element("ComponentInfo", (), kit.element("Params", [("SceneGraphPath", "Projectiles/Bomb/Scene.xml")])) +
        body + kit.element("ProjectileInfo", [("Name", "Bomb")],
                           kit.element("Physics", [("ShouldOnlyCollideWithPlayer", "true")]) +
                           kit.element("Speed", [("Min", "60")]) +
                           kit.element("Range", [("Distance", "2000")]) +
                           kit.element("Rotation", [("InitRotFromLaunchDir", "false")]) +
                           kit.element("Life", [("UseOffScreenRemoval", "true")]) +
                           kit.element("Explosion", [("DamageIssueAmount", "20")])))))


def write_weapons(w, kit):
    """The enemies' weapons, their projectiles and the arm that holds a weapon: an arm set
    'defa' whose right arm 'righ' is the hand itself (the weapons name the arm type "defa")."""
    w.text(ATTACHMENTS, kit.node_file(kit.node("scnn", "defa", [kit.node("scnn", "righ")])))
    for weapon in sorted(WEAPONS):
        projectile, force, rounds, spread, damage, delay, gravity, reach, (pw, ph), colour = WEAPONS[weapon]
        folder = PROJECTILE_ROOT + projectile + "//"
        picture = Image.new("RGBA", (pw, ph), (0, 0, 0, 0))
        ImageDraw.Draw(picture).ellipse((0, 0, pw - 1, ph - 1), fill=colour + (255,),
                                        outline=shade(colour, -70))
        w.image(folder + "Picture.png", picture)
        w.text(folder + "Scene.xml", kit.node_file(kit.node("scnn", "main", [
            kit.sprite("body", folder + "Picture.png", layer=0)])))
        body = kit.element("Physics", (), kit.element(
            "Body", [("GravityScale", gravity), ("FixedRotation", "true")], kit.element(
                "Entity", [("Type", "Circle"), ("Radius", max(pw, ph) // 2), ("Density", "1")],
                kit.element("CategoryBits", (), kit.element("Bit", [("Type", "Projectile")])) +
                kit.element("MaskBits", (), kit.element("Bit", [("Type", "Character")]) +
                            kit.element("Bit", [("Type", "Terrain")])))))
        w.text(folder + "Definition.xml", kit.xml_document(kit.element("Definition", (),
            kit.element("ComponentInfo", (), kit.element("Params", [("SceneGraphPath", folder + "Scene.xml")])) +
            body + kit.element("ProjectileInfo", [("Name", projectile)],
                               kit.element("Physics", [("ShouldOnlyCollideWithPlayer", "true")]) +
                               kit.element("Range", [("Distance", reach)]) +
                               kit.element("Life", [("UseOffScreenRemoval", "true" if gravity else "false")]) +
                               kit.element("Explosion", [("DamageIssueAmount", damage)])))))
        w.text(weapon_path(weapon), kit.xml_document(kit.element("Definition", (),
            kit.element("ComponentInfo", (), kit.element("Params")) +
            kit.element("WeaponInfo", [("Name", weapon), ("Identifier", "Enemy" + weapon)]) +
            kit.element("Projectile", [("Path", projectile_path(weapon)), ("LaunchForce", force),
                                       ("LaunchAmount", rounds), ("SpreadRange", spread), ("DamageAmt", damage)]) +
            kit.element("FireParams", [("FireDelay", delay), ("ArmType", "defa")]))))


CATALOGUE = "Character//CharacterDefinitions.xml"


def write_enemies(w, kit):
    """Writes every enemy and adds their lines to the character catalogue the creatures wrote
    (Character/CharacterDefinitions.xml)."""
    write_bomb(w, kit)
    write_weapons(w, kit)
    write_sounds(w, kit)
    write_explosions(w, kit)
    lines = "".join(write_enemy(w, kit, entry) for entry in ENEMIES)
    with open(w.path(CATALOGUE), encoding="utf-8") as f:
        catalogue = f.read()
    end = "</CharacterDefinitions>"
    if end not in catalogue:
        raise SystemExit("the character catalogue has no end to add the enemies before")
    w.text(CATALOGUE, catalogue.replace(end, lines + end, 1))


def projectile_entries(kit):
    """The enemies' projectiles for Projectiles/Projectiles.xml."""
    return kit.element("Definition", [("Path", BOMB)]) + "".join(
        kit.element("Definition", [("Path", projectile_path(weapon))]) for weapon in sorted(WEAPONS))


# ---------------------------------------------------------------------------
# The levels that hold them: the runner hunt and the timed hunt
# ---------------------------------------------------------------------------

# How high over the ground the flyers (the super sheep, the helicopters) come in: they enter the
# view from either side, and only this low do they come in under the HUD's boxes down the right
# side and the tallies down the left; in the open view they climb as far as it leaves room.
# Heli01, the smallest helicopter, comes in higher: its gunner's bombs fall from there.
FLYER_ENTRY = 30
HELI01_ENTRY = 55
# Each level: its name, its level set, its HUD, the series mission that leads to it and the
# enemies it sends: (spawn point name, enemy, x in tiles from the left, height above the ground
# in pixels, first delay in seconds).
LEVELS = [
    {"name": "Enemy Run", "set": "Runner", "hud": "DabbetHunterRunnerHUD",
     "mission": ("Run the enemy gauntlet", 500),
     "enemies": [("SoldierRoam01", "SoldierRoam", 26, 0, 0.5), ("Worm01", "Worm", 27, 0, 1.5),
                 ("Sheep01", "Sheep", 28, 0, 2.5), ("SoldierFlamethrower01", "SoldierFlamethrower", 29, 0, 2.0),
                 ("SoldierRPG01", "SoldierRPG", 30, 0, 1.0), ("SuperSheep01", "SuperSheep", 31, FLYER_ENTRY, 3.0),
                 ("Jeep01", "Jeep01", 32, 0, 4.0), ("Motorbike01", "Motorbike01", 33, 0, 5.0),
                 ("Heli01", "Heli01", 34, HELI01_ENTRY, 6.0)]},
    {"name": "Against the Clock", "set": "Timed", "hud": "DabbetHunterTimedModeHUD",
     "mission": ("Beat the clock and the boss", 1000),
     "enemies": [("SoldierRoam01", "SoldierRoam", 26, 0, 0.5), ("MiniTrackTank01", "MiniTrackTank01", 28, 0, 2.0),
                 ("Tank01", "Tank01", 30, 0, 1.0), ("ShieldedHeli01", "ShieldedHeli01", 32, FLYER_ENTRY, 3.0),
                 ("HeliBoss01", "HeliBoss01", 34, FLYER_ENTRY, 5.0)]},
]
# The hunt's view opens on the meadow left of the hunter (columns 10 to 24); a spawn point
# makes its enemy only while it is out of view: they come in from beyond the view's right edge
# (around the hunter), or from further right when the view holds those points. The crews wait
# far to the right, out of sight.
THEME = 0
# The hunter waits for the enemies up in a high seat, this many pixels above the ground at the
# column, in the view the hunt opens on: the soldiers meet him on their left as they come in
# from the right, and the vehicles below him and the helicopters hovering over the ground all
# have him in their sights (none of them finds him far below it). His wounds show where he is.
HIGH_SEAT = 160
HIGH_SEAT_COLUMN = 12
# Columns between an enemy's two spawn points: more than a view's width (15 columns) and the
# widest enemy's half-width on either side.
SECOND_POINT_COLUMNS = 20
# Seconds the second point waits beyond the first's first delay.
SECOND_POINT_WAIT = 12
SPAWN_DEFINITION = "Components/Common/SpawnPoint/Definition.xml"
CHEST_DEFINITION = "Components/Common/CrewChest/Definition.xml"
ENEMY_START = {entry[0]: entry[7] for entry in ENEMIES}


def level_objects(themes, level, width):
    """The level's objects: the story level's bounds, hunter and soy-milk pickups (no creatures,
    no range), and its enemies.

    Every enemy comes from a framework spawn point ('spoi'): the hunt enables and fills only
    its own spawn points ('dhsp') by the creatures of the mission. A hunt spawn point that
    names the enemy too, which the hunt leaves disabled, has the level load its definition.
    The crews are made idle as the hunt begins, one a vehicle, by the framework's treasure
    chests (a chest and its seat marker each), and wait there for their vehicle."""
    tile = themes.TILE
    ground = themes.ground_y()
    objects = [o for o in themes.story_objects(width)
               if o.name == "WorldBounds" or o.name.startswith("SoyMilk") or ("IsPlayer", "true") in o.properties]
    for hunter in objects:
        if ("IsPlayer", "true") in hunter.properties:
            hunter.x, hunter.y = HIGH_SEAT_COLUMN * tile, hunter.y - HIGH_SEAT
    enemies = level["enemies"]
    names = [enemy for _, enemy, _, _, _ in enemies]
    crews = [crew for name in names for crew in CREWS.get(name, [])]
    for index, name in enumerate(sorted(set(names))):
        objects.append(themes.MapObject("Load" + name, 8 + index * 4, ground - 64, 4, 64, [
            ("CharacterToCreateName", name), ("ClassName4CC", "dhsp"), ("DefinitionPath", SPAWN_DEFINITION),
            ("MaxActiveInLevel", "0"), ("NumCharactersInPool", "0"), ("SpawnBehaviourBaseType", "Death")]))
    for index, crew in enumerate(crews):
        chest = "CrewChest%02d" % index
        x = (50 + index * 2) * tile
        objects.append(themes.MapObject(chest, x, ground - 64, 32, 64, [
            ("CharacterIdentifierName", crew), ("CharacterTypeName", crew), ("ClassName4CC", "tche"),
            ("DefinitionPath", CHEST_DEFINITION)]))
        objects.append(themes.MapObject("CrewSeat%02d" % index, x, ground - 64, 32, 64, [
            ("ClassName4CC", "tcin"), ("DefinitionPath", CHEST_DEFINITION), ("ListensTo", chest)]))
    # Each enemy has a second point further right, out of any view that holds the first: a
    # point makes its enemy only while out of view, so wherever the view starts one of them
    # brings the enemy in; one of each enemy is about at a time. The second waits longer at
    # first, so that the first point brings the enemy whenever it can (and again after each
    # kill).
    for name, enemy, column, height, delay in enemies:
        # A point places its enemy at its middle: one whose body stands well over its position
        # (the small tank's) has its point sunk so far that the body comes on the ground, not
        # over it to drop in from there.
        lift = BODY_LIFT.get(enemy, 0)
        top = ground - 64 - height if not lift else ground - 32 + lift
        for point, at, first in ((name + "B", column + SECOND_POINT_COLUMNS, delay + SECOND_POINT_WAIT),
                                 (name, column, delay)):
            objects.append(themes.MapObject(point, at * tile, top, 32, 64, [
                ("CharacterToCreateName", enemy), ("ClassName4CC", "spoi"), ("DefinitionPath", SPAWN_DEFINITION),
                ("InitialSpawnDelay", "%.1f" % first), ("MaxOfTypeActiveInLevel", "1"), ("NumCharactersInPool", "1"),
                ("RaycastOnSpawn", "true" if height == 0 and not lift else "false"),
                ("SpawnDelay", "%.1f" % (delay + 6.0)),
                ("SpawnDirection", "-1"), ("SpawnBehaviourBaseType", ENEMY_START[enemy])]))
    return objects


PLANS = []


def add_levels(themes):
    """The enemies' levels and the missions of the first theme's series that lead to them (after
    its own missions), through the themes' builders."""
    del PLANS[:]
    for level in LEVELS:
        plan = themes.LevelPlan(THEME, name=level["name"], level_set=level["set"], duration=90,
                                set_display=level["name"])
        plan.objects = level_objects(themes, level, plan.width)
        themes.add_level(plan)
        PLANS.append((plan, level))
        title, points = level["mission"]
        themes.add_series_mission(THEME, themes.Mission(title, [themes.score(points)], coins=300,
                                                        place=plan.place()))


def write_level_definitions(w, themes):
    """Each enemy level's definition again, naming the HUD it plays with (over the one the
    themes wrote)."""
    w.text(CHEST_DEFINITION, themes.xml_document(themes.element("Definition", (), themes.element("Params"))))
    for plan, level in PLANS:
        w.text(plan.definition_folder() + "Definition.xml", themes.xml_document(themes.element("Definition", (),
            themes.element("LevelParams", [("Mode", "Default"), ("HUDType", level["hud"])]) +
            themes.element("TileMapLevelParams", [("TileMapPathOverride", plan.map_path()),
                                                  ("ParallaxLayerPath", plan.background_path())]))))
