"""The sample's gun shop missions: the hunts that are played with a gun bought in the shop.

A mission names the weapon category the hunter must carry; starting it puts the player's first
choice of that category in his hands (the shop makes a newly bought gun that choice when it is
the only one of its category). make_sample_game.py calls add_missions() before the themes are
written, after the other generators have added theirs.
"""

# The Field Gun's hunt: the first theme's series ends with bucks shot with a machine gun.
FIELD_GUN_MISSION = "Bucks with the Field Gun"


def add_missions(themes):
    themes.add_series_mission(0, themes.Mission(FIELD_GUN_MISSION, [themes.kills(3)], coins=300,
                                                weapon="Machine Gun"))
