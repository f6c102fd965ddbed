<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" tiledversion="1.10.2" name="TiledSample" tilewidth="16" tileheight="16" spacing="4" margin="2" tilecount="2" columns="2">
 <image source="TiledSample.png" width="40" height="20"/>
 <tile id="1">
  <properties>
   <property name="Solid" value="true"/>
  </properties>
 </tile>
</tileset>
