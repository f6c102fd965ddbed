#pragma once
// 2D-skeleton fixtures written in code, and doubles for tests of the skeleton handle.
//
// The "hero" fixture: an atlas of two pages ("hero.png" 64 x 16 with the regions red,
// green (16 x 4) and white; "hero2.png" 16 x 16 with blue), and a skeleton whose slots, in
// draw order, show red on bone "left" (16, 16), green on bone "right" (48, 40, turned 90
// degrees), a bounding box on the root, white on "tail" (32, 32), a white mesh triangle on
// "cape" (4, 56), white at half alpha with additive blending on "glow" (48, 16), and blue
// from the second page on "shield" (16, 48). Bones for the bone-name table follow. Four
// animations: "walk" (1 s, event "step" at 0.25), "idle" (0.5 s, events "blink" and "step"),
// "attack" (attachment keys on "right" and "tail") and "walk_fast".
//
// Header only, so benchmarks can use it too.

#include "KestEngine/Base/Graphics/KestMesh2D.h"
#include "KestTestImages.h"  // beside this header, for benchmarks too

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Fixture files
// ---------------------------------------------------------------------------

/// The atlas text of the hero fixture.
inline std::string KestHeroAtlasText(const std::string& name = "hero")
{
    auto region = [](const char* regionName, int x, int y, int w, int h) {
        return std::string(regionName) + "\n  rotate: false\n  xy: " + std::to_string(x) + ", " + std::to_string(y) +
               "\n  size: " + std::to_string(w) + ", " + std::to_string(h) + "\n  orig: " + std::to_string(w) + ", " +
               std::to_string(h) + "\n  offset: 0, 0\n  index: -1\n";
    };
    const std::string header = "size: %W,%H\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n";
    auto page = [&](const std::string& image, int w, int h) {
        std::string text = "\n" + image + "\n" + header;
        text.replace(text.find("%W"), 2, std::to_string(w));
        text.replace(text.find("%H"), 2, std::to_string(h));
        return text;
    };
    return page(name + ".png", 64, 16) + region("red", 0, 0, 8, 8) + region("green", 16, 0, 16, 4) +
           region("white", 40, 0, 8, 8) + page(name + "2.png", 16, 16) + region("blue", 0, 0, 8, 8);
}

/// The skeleton JSON of the hero fixture (Spine 2.1).
inline std::string KestHeroSkeletonJson()
{
    return R"({
"skeleton": {"hash": "hero", "spine": "2.1.27", "width": 64, "height": 64},
"bones": [
  {"name": "root"},
  {"name": "left", "parent": "root", "x": 16, "y": 16, "length": 12},
  {"name": "right", "parent": "root", "x": 48, "y": 40, "rotation": 90, "length": 20},
  {"name": "tail", "parent": "root", "x": 32, "y": 32},
  {"name": "cape", "parent": "root", "x": 4, "y": 56},
  {"name": "glow", "parent": "root", "x": 48, "y": 16},
  {"name": "shield", "parent": "root", "x": 16, "y": 48},
  {"name": "Weapon_Gun_2-Left-Muzzle", "parent": "right", "x": 10, "length": 3},
  {"name": "Weapon_Gun-Muzzle", "parent": "root", "x": 1, "y": 2},
  {"name": "Weapon_Gun", "parent": "root"},
  {"name": "Weapon_Gun-A-B-C", "parent": "root"},
  {"name": "Weapon_-Muzzle", "parent": "root"},
  {"name": "Weapon_Knife_1", "parent": "root"}
],
"ik": [
  {"name": "reach", "bones": ["left"], "target": "shield", "mix": 0}
],
"slots": [
  {"name": "left", "bone": "left", "attachment": "red"},
  {"name": "right", "bone": "right", "attachment": "green"},
  {"name": "hit", "bone": "root", "attachment": "hitbox"},
  {"name": "tail", "bone": "tail", "attachment": "white"},
  {"name": "cape", "bone": "cape", "attachment": "capemesh"},
  {"name": "glow", "bone": "glow", "attachment": "white", "color": "ffffff80", "additive": true},
  {"name": "shield", "bone": "shield", "attachment": "blue"}
],
"skins": {
  "default": {
    "left": {"red": {"width": 8, "height": 8}},
    "right": {"green": {"width": 16, "height": 4}},
    "hit": {"hitbox": {"type": "boundingbox", "vertices": [-30, -20, 30, -20, 30, 25, -30, 25]}},
    "tail": {"white": {"width": 8, "height": 8}},
    "cape": {"capemesh": {"type": "mesh", "path": "white", "uvs": [0, 1, 1, 1, 0, 0],
                          "triangles": [0, 1, 2], "vertices": [0, 0, 8, 0, 0, 8], "hull": 3}},
    "glow": {"white": {"width": 8, "height": 8}},
    "shield": {"blue": {"width": 8, "height": 8}}
  }
},
"events": {
  "step": {"int": 7, "float": 0.5, "string": "foot"},
  "blink": {}
},
"animations": {
  "walk": {
    "bones": {"right": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 0}]}},
    "events": [{"time": 0.25, "name": "step"}]
  },
  "idle": {
    "bones": {"left": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 0}]}},
    "events": [{"time": 0.1, "name": "blink"}, {"time": 0.2, "name": "step", "int": 9}]
  },
  "attack": {
    "slots": {
      "right": {"attachment": [{"time": 0, "name": "green"}, {"time": 0.2, "name": null}]},
      "tail": {"attachment": [{"time": 0, "name": "white"}]}
    }
  },
  "walk_fast": {
    "bones": {"right": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 0}]}}
  }
}
})";
}

/// The page images: regions filled with their colours (opaque), everything else clear.
inline std::string KestHeroPagePng()
{
    return KestTestImages::MakePng(64, 16, 4, [](uint32_t x, uint32_t y, uint8_t* out) {
        out[0] = out[1] = out[2] = out[3] = 0;
        if (x < 8 && y < 8)
            out[0] = 255, out[3] = 255;
        else if (x >= 16 && x < 32 && y < 4)
            out[1] = 255, out[3] = 255;
        else if (x >= 40 && x < 48 && y < 8)
            out[0] = out[1] = out[2] = out[3] = 255;
    });
}

inline std::string KestHeroPage2Png()
{
    return KestTestImages::MakePng(16, 16, 4, [](uint32_t x, uint32_t y, uint8_t* out) {
        out[0] = out[1] = out[2] = out[3] = 0;
        if (x < 8 && y < 8)
            out[2] = 255, out[3] = 255;
    });
}

inline bool KestWriteTextFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

/// Writes "<name>.atlas", "<name>.json", "<name>.png" and "<name>2.png" into the folder.
inline bool KestWriteHeroSkeleton(const std::string& dir, const std::string& name = "hero")
{
    const std::string base = dir + "/" + name;
    return KestWriteTextFile(base + ".atlas", KestHeroAtlasText(name)) &&
           KestWriteTextFile(base + ".json", KestHeroSkeletonJson()) &&
           KestWriteTextFile(base + ".png", KestHeroPagePng()) && KestWriteTextFile(base + "2.png", KestHeroPage2Png());
}

/// A chain of boneCount bones (each 10 long, turned a little from its parent), one region
/// slot per bone alternating over two pages, and a looping animation "wave" that turns every
/// bone. The atlas text that goes with it is KestChainAtlasText.
inline std::string KestChainSkeletonJson(int boneCount)
{
    std::string bones = "{\"name\": \"b0\"}";
    std::string slots;
    std::string skin;
    std::string timelines;
    for (int i = 0; i < boneCount; ++i)
    {
        const std::string b = "b" + std::to_string(i);
        if (i > 0)
            bones += ",\n{\"name\": \"" + b + "\", \"parent\": \"b" + std::to_string(i - 1) +
                     "\", \"x\": 10, \"rotation\": 5, \"length\": 10}";
        const std::string region = (i % 2) ? "p1" : "p0";
        slots += std::string(i ? ",\n" : "") + "{\"name\": \"s" + std::to_string(i) + "\", \"bone\": \"" + b +
                 "\", \"attachment\": \"" + region + "\"}";
        skin += std::string(i ? ",\n" : "") + "\"s" + std::to_string(i) + "\": {\"" + region +
                "\": {\"width\": 12, \"height\": 6}}";
        timelines += std::string(i ? ",\n" : "") + "\"" + b +
                     "\": {\"rotate\": [{\"time\": 0, \"angle\": 0}, {\"time\": 0.5, \"angle\": 10}, "
                     "{\"time\": 1, \"angle\": 0}]}";
    }
    return "{\"skeleton\": {\"spine\": \"2.1.27\"},\n\"bones\": [" + bones + "],\n\"slots\": [" + slots +
           "],\n\"skins\": {\"default\": {" + skin + "}},\n\"animations\": {\"wave\": {\"bones\": {" + timelines +
           "}}}}";
}

inline std::string KestChainAtlasText()
{
    return "\nchain0.png\nsize: 16,16\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
           "p0\n  rotate: false\n  xy: 0, 0\n  size: 12, 6\n  orig: 12, 6\n  offset: 0, 0\n  index: -1\n"
           "\nchain1.png\nsize: 16,16\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
           "p1\n  rotate: false\n  xy: 0, 0\n  size: 12, 6\n  orig: 12, 6\n  offset: 0, 0\n  index: -1\n";
}

// ---------------------------------------------------------------------------
// Doubles
// ---------------------------------------------------------------------------

/// A skeleton resource whose renderer half makes plain instances and records its draws.
class KestTestMesh2DResource : public KestMesh2DResource
{
public:
    uint64_t* GetMemoryUsage() override { return &m_Memory; }
    KestMesh2DInstance* CreateInstance(KestMesh2DHandle* handle) override
    {
        ++m_InstancesMade;
        return new KestMesh2DInstance(handle);
    }
    int FinishLoad(int reload) override
    {
        m_FinishLoads.push_back(reload);
        return 1;
    }
    void Draw(RenderNode* node, const Matrix4&, const Matrix4&) override { m_Drawn.push_back(node); }

    uint64_t m_Memory = 1024;
    int m_InstancesMade = 0;
    std::vector<int> m_FinishLoads;
    std::vector<RenderNode*> m_Drawn;
};
