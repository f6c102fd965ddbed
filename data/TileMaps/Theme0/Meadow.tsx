<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" tiledversion="1.10.2" name="Meadow" tilewidth="32" tileheight="32" spacing="4" margin="2" tilecount="4" columns="4">
 <image source="Meadow.png" width="144" height="36"/>
 <tile id="0">
  <properties>
   <property name="TopSurfaceCollision" value="1"/>
  </properties>
 </tile>
 <tile id="2">
  <properties>
   <property name="NoCollision" value="1"/>
  </properties>
 </tile>
 <tile id="3">
  <properties>
   <property name="NoCollision" value="1"/>
  </properties>
 </tile>
</tileset>
