// A skeleton sprite for the instance tests: one root bone at the instance's position and, unless the
// radius is 0, one bounding polygon, a diamond of that radius around it (the corners of its box lie
// outside it). Its one animation moves the root 30 units to the right over a second. The sprite's own
// margins are a 64 x 64 box around its origin (32, 32).
#pragma once

#include "sprite/skeleton/skeleton_source.h"
#include "sprite/sprite.h"

#include <sstream>
#include <string>

namespace world {

inline int32_t SkeletalSprite(float radius, bool precise) {
    std::ostringstream json;
    json << R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "b"}],)";
    if (radius > 0)
        json << R"( "skins": [{"name": "default", "attachments": {"s": {"b": {"type": "boundingbox",
             "vertexCount": 4, "vertices": [0, )"
             << -radius << ", " << radius << ", 0, 0, " << radius << ", " << -radius << R"(, 0]}}}}],)";
    json << R"( "animations": {"slide": {"bones": {"root": {"translate": [{"time": 0, "x": 0, "y": 0},
             {"time": 1, "x": 30, "y": 0}]}}}}})";
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(index);
    sprite->kind = SPRITE_SKELETON;
    sprite->skeleton = KitSkeletonSprite(nullptr, json.str());
    sprite->width = sprite->height = 64;
    sprite->xOrigin = sprite->yOrigin = 32;
    sprite->bboxRight = sprite->bboxBottom = 63;
    sprite->frameCount = 1;
    sprite->playbackSpeed = 30;
    sprite->preciseFlag = precise;
    return index;
}

} // namespace world
