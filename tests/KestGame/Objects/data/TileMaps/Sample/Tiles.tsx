<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" tiledversion="1.10.2" name="Tiles" tilewidth="32" tileheight="32" spacing="4" margin="2" tilecount="8" columns="8">
 <image source="tiles.png" width="288" height="36"/>
 <tile id="1">
  <properties>
   <property name="TopSurfaceCollision" value="1"/>
  </properties>
 </tile>
 <tile id="2">
  <properties>
   <property name="CollisionLeftBottom" value="1"/>
   <property name="CollisionRightBottom" value="1"/>
  </properties>
 </tile>
 <tile id="3">
  <properties>
   <property name="NoCollision" value="1"/>
   <property name="TopSurfaceCollision" value="1"/>
  </properties>
 </tile>
 <tile id="4">
  <properties>
   <property name="ClassName" value="Crate"/>
   <property name="ContinuousX" value="true"/>
  </properties>
 </tile>
 <tile id="5">
  <properties>
   <property name="QuickSpawn" value="1"/>
  </properties>
 </tile>
 <tile id="6">
  <properties>
   <property name="ClassName4CC" value="tcr"/>
  </properties>
 </tile>
 <tile id="7">
  <properties>
   <property name="ClassName4CC" value="spoiExtra"/>
   <property name="Dimensions" value="64,96"/>
  </properties>
 </tile>
</tileset>
