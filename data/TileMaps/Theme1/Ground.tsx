<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" tiledversion="1.10.2" name="AutumnWoods" tilewidth="32" tileheight="32" spacing="4" margin="2" tilecount="14" columns="14">
 <image source="Ground.png" width="504" height="36"/>
 <tile id="0">
  <properties>
   <property name="TopSurfaceCollision" value="1"/>
  </properties>
 </tile>
</tileset>
