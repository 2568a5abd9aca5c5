// Small skeletons for the kit's tests: an atlas of one 64 x 64 page and a JSON skeleton with a bone
// chain, a region, a mesh, a bounding box, a clip, a point and a path, events and animations.
#pragma once

#include "platform/skeleton/skeleton_animation.h"
#include "platform/skeleton/skeleton_json.h"

#include <gtest/gtest.h>

#include <string>

// The numbers are relied on by the tests: "head" covers 32 x 16 of the 64 x 64 page from its
// corner, so its texture coordinates run to 0.5 across and 0.25 down. The names have to match the
// attachments of the skeleton below, where the mesh takes "body" by its path.
inline const char* KitAtlasText() {
    return "\nhero.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
           "head\n  rotate: false\n  xy: 0, 0\n  size: 32, 16\n  orig: 32, 16\n  offset: 0, 0\n  index: -1\n"
           "body\n  rotate: false\n  xy: 32, 0\n  size: 32, 32\n  orig: 32, 32\n  offset: 0, 0\n  index: -1\n";
}

// bones: root (10, 20), arm (child of root at x 5, rotation 90), hand (child of arm at x 4, x scale 2).
inline std::string KitSkeletonJson(const std::string& extraAnimations = "") {
    // The order of the slots matters, as tests look attachments up by slot index: "head" is 1 and
    // "clip" is 4. Translation keys add to the setup pose, so "walk" puts the root at x = 10 + 10
    // = 20. The extra animations are spliced in right behind "hold", so a text that is not empty
    // must begin with a comma.
    return R"({
  "skeleton": {"width": 64, "height": 64},
  "bones": [
    {"name": "root", "x": 10, "y": 20},
    {"name": "arm", "parent": "root", "x": 5, "rotation": 90, "length": 4},
    {"name": "hand", "parent": "arm", "x": 4, "scaleX": 2}
  ],
  "slots": [
    {"name": "body", "bone": "root", "attachment": "body"},
    {"name": "head", "bone": "arm", "attachment": "head", "color": "ff8000c0", "dark": "102030", "blend": "additive"},
    {"name": "box", "bone": "root", "attachment": "box"},
    {"name": "mesh", "bone": "hand", "attachment": "mesh"},
    {"name": "clip", "bone": "root", "attachment": "clip"},
    {"name": "tip", "bone": "hand", "attachment": "tip"},
    {"name": "rail", "bone": "root", "attachment": "rail"}
  ],
  "skins": [
    {"name": "default", "attachments": {
      "body": {"body": {"width": 32, "height": 32}},
      "head": {"head": {"width": 32, "height": 16, "x": 2}},
      "box": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-5, -5, 5, -5, 5, 5, -5, 5]}},
      "mesh": {"mesh": {"type": "mesh", "path": "body", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                         "vertices": [0, 0, 8, 0, 8, 8], "hull": 3}},
      "clip": {"clip": {"type": "clipping", "end": "mesh", "vertexCount": 4,
                        "vertices": [-100, -100, 100, -100, 100, 100, -100, 100]}},
      "tip": {"tip": {"type": "point", "x": 1, "y": 2}},
      "rail": {"rail": {"type": "path", "vertexCount": 2, "vertices": [0, 0, 10, 0], "lengths": [10]}}
    }},
    {"name": "red", "attachments": {"head": {"head": {"width": 16, "height": 8}}}}
  ],
  "events": {"step": {"int": 3, "float": 0.5, "string": "thud"}, "shout": {}},
  "animations": {
    "turn": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}},
    "walk": {
      "bones": {"root": {"translate": [{"time": 0, "x": 10, "y": 0}, {"time": 1, "x": 10, "y": 0}]}},
      "events": [{"time": 0.9, "name": "step"}, {"time": 0.95, "name": "shout", "string": "hey"}]
    },
    "hold": {"bones": {"root": {"rotate": [{"time": 0, "angle": 90}, {"time": 1, "angle": 90}]}},
             "slots": {"head": {"attachment": [{"time": 0, "name": null}],
                                "color": [{"time": 0, "color": "00000000", "curve": "stepped"}, {"time": 1, "color": "ffffffff"}]}}}
)" + extraAnimations + R"(
  }
})";
}

// An atlas and skeleton data read from the fixture texts; both freed with the fixture.
struct KitFixture {
    SkAtlas* atlas = nullptr;
    // Kept as long as the data, because the error text of a refused skeleton is read from it.
    SkSkeletonJson* json = nullptr;
    SkSkeletonData* data = nullptr;

    // Does not check the results itself: a refused skeleton leaves data null and the reason in
    // json->error, which the refusal tests look at.
    explicit KitFixture(const std::string& skeleton = KitSkeletonJson()) {
        const char* atlasText = KitAtlasText();
        atlas = SkAtlas_Create(atlasText, static_cast<int32_t>(std::char_traits<char>::length(atlasText)), "", nullptr);
        json = SkSkeletonJson_Create(atlas);
        data = SkSkeletonJson_ReadData(json, skeleton.data(), skeleton.size());
    }
    ~KitFixture() {
        // Goes against the order of creation, so the atlas outlives the reader made from it. After
        // a refused skeleton this call gets null. The pointers are owned here, so a fixture must
        // not be copied: both copies would free the same objects.
        SkSkeletonData_Dispose(data);
        SkSkeletonJson_Dispose(json);
        SkAtlas_Dispose(atlas);
    }
};
