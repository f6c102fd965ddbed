#!/usr/bin/env python3
"""Writes TiledSample.tmx and TiledSample.tsx exactly as the Tiled editor (1.10) saves an
orthogonal map with its default base64 + zlib layer format and an external tile set:
XML declaration, one-space indentation, the layer data on its own indented line, object
layers without a size and objects with a "class". The tile-set image (TiledSample.png)
is made by the test that loads the map.

Run from this folder: python3 make_tiled_sample.py
"""
import base64
import struct
import zlib

WIDTH, HEIGHT = 4, 3
FLIP_H, FLIP_V, FLIP_D = 0x80000000, 0x40000000, 0x20000000

# Two layers; tile set gids 1 and 2 (red and green tiles).
GROUND = [1, 1, 2, 2,
          1, 2 | FLIP_H, 1 | FLIP_V, 2,
          2, 2, 1 | FLIP_D, 0]
DECOR = [0, 0, 0, 2,
         0, 0, 0, 0,
         1, 0, 0, 0]


def layer_text(cells):
    data = b"".join(struct.pack("<I", c) for c in cells)
    return base64.b64encode(zlib.compress(data, 9)).decode("ascii")


TMX = f"""<?xml version="1.0" encoding="UTF-8"?>
<map version="1.10" tiledversion="1.10.2" orientation="orthogonal" renderorder="right-down" width="{WIDTH}" height="{HEIGHT}" tilewidth="16" tileheight="16" infinite="0" nextlayerid="4" nextobjectid="3">
 <properties>
  <property name="Music" value="Jungle.ogg"/>
 </properties>
 <tileset firstgid="1" source="TiledSample.tsx"/>
 <layer id="1" name="Ground" width="{WIDTH}" height="{HEIGHT}">
  <data encoding="base64" compression="zlib">
   {layer_text(GROUND)}
  </data>
 </layer>
 <layer id="2" name="Decor" width="{WIDTH}" height="{HEIGHT}">
  <data encoding="base64" compression="zlib">
   {layer_text(DECOR)}
  </data>
 </layer>
 <objectgroup id="3" name="Objects">
  <object id="1" name="PlayerStart" class="Spawn" x="8" y="40" width="16" height="8">
   <properties>
    <property name="Facing" value="Left"/>
   </properties>
  </object>
  <object id="2" name="Path" x="0" y="0">
   <polyline points="0,0 16,8 32,0"/>
  </object>
 </objectgroup>
</map>
"""

TSX = """<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" tiledversion="1.10.2" name="TiledSample" tilewidth="16" tileheight="16" spacing="4" margin="2" tilecount="2" columns="2">
 <image source="TiledSample.png" width="40" height="20"/>
 <tile id="1">
  <properties>
   <property name="Solid" value="true"/>
  </properties>
 </tile>
</tileset>
"""

with open("TiledSample.tmx", "w", newline="\n") as f:
    f.write(TMX)
with open("TiledSample.tsx", "w", newline="\n") as f:
    f.write(TSX)
