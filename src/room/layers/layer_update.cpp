// The layer animation step: once per step the current room's layers scroll and their backgrounds,
// sprites and tile maps animate.
#include "base/numbers/math_util.h"
#include "base/time/game_clock.h"
#include "instance/instances/instance.h"
#include "room/background.h"
#include "room/layers/layer.h"
#include "room/layers/layer_element_hooks.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "runtime/state/loaded_game.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <cmath>

namespace {

constexpr int32_t kSpeedPerGameFrame = 1;

// One wrap at most: an index at or past n goes back by n, one below 0 forward by n.
float WrapOnce(float index, int32_t n) {
    if (index >= static_cast<float>(n)) return index - static_cast<float>(n);
    if (index < 0) return index + static_cast<float>(n);
    return index;
}

void AnimateBackground(CBackgroundElementData& data, double fps) {
    if (data.speedType == kSpeedPerGameFrame)
        data.imageIndex += data.imageSpeed;
    else if (fps != 0)
        data.imageIndex += static_cast<float>(data.imageSpeed / fps);
    data.imageIndex = WrapOnce(data.imageIndex, Sprite_GetFrameCount(data.spriteIndex));
}

// A skeleton sprite plays its first animation: the frame position runs on, kept within the animation's
// frames (a position that only grew would lose its steps to the float's precision), and the image index
// is the animation frame it lies in (the draw poses the skeleton at it); -1 for an animation without
// frames.
void AnimateSkeleton(CSpriteLayerElement& element, const CSprite& sprite, double fps) {
    const double factor = sprite.playbackSpeedType == kSpeedPerGameFrame ? 1.0 : fps;
    if (factor != 0)
        element.framePosition +=
            static_cast<float>(sprite.playbackSpeed / factor * element.playDirection * element.imageSpeed);
    const int32_t frames = Sprite_GetFrameCount(element.spriteIndex);
    if (frames <= 0) {
        element.imageIndex = -1;
        return;
    }
    element.framePosition = Math_WrapFloat(element.framePosition, static_cast<float>(frames));
    element.imageIndex = std::floor(element.framePosition);
}

void AnimateSprite(CSpriteLayerElement& element, double fps) {
    const CSprite* sprite = Sprite_Get(element.spriteIndex);
    if (!sprite) return;
    if (sprite->kind == SPRITE_SKELETON && sprite->skeleton) {
        AnimateSkeleton(element, *sprite, fps);
        return;
    }
    const auto sequenceSprite = Layer_ElementHooks().animateSequenceSprite;
    if (sequenceSprite && sequenceSprite(&element, fps)) return;
    if (fps != 0) {
        const double factor = sprite->playbackSpeedType == kSpeedPerGameFrame ? 1.0 : fps;
        element.imageIndex += static_cast<float>(sprite->playbackSpeed / factor * element.imageSpeed);
    }
    element.imageIndex = WrapOnce(element.imageIndex, Sprite_GetFrameCount(element.spriteIndex));
}

// A tile set without frames, without a frame length or at a rate of 0 does not animate.
void AnimateTilemap(CTilemapLayerElement& element, double fps) {
    const CBackground* tileSet = Background_Data(element.tileSetIndex);
    if (!tileSet || tileSet->frameLength <= 0 || tileSet->frameCount <= 0 || !(fps > 0)) return;
    const double frame = element.frame + 1000000.0 / static_cast<double>(tileSet->frameLength) / fps;
    const double wrapped = std::fmod(frame, static_cast<double>(tileSet->frameCount));
    if (std::isfinite(wrapped)) element.frame = static_cast<float>(wrapped);
}

} // namespace

void CLayerManager::UpdateLayers(CRoom* room) {
    if (!room || !g_LoadedGame.newerLayout) return;
    for (CLayer* layer = room->layers.head; layer; layer = layer->next) {
        const double fps = GameClock_GetFps();
        layer->xOffset += layer->hspeed;
        layer->yOffset += layer->vspeed;
        for (CLayerElement* element = layer->elementHead; element; element = element->next) {
            if (element->kind == LAYER_ELEMENT_INSTANCE) {
                const CInstance* instance = LayerElement_BoundInstance(element);
                if (instance && (instance->flags & INSTANCE_DEACTIVATED)) break;
            } else if (element->kind == LAYER_ELEMENT_BACKGROUND) {
                auto* background = static_cast<CBackgroundLayerElement*>(element);
                if (background->settings) AnimateBackground(*background->settings, fps);
            } else if (element->kind == LAYER_ELEMENT_SPRITE) {
                AnimateSprite(*static_cast<CSpriteLayerElement*>(element), fps);
            } else if (element->kind == LAYER_ELEMENT_TILEMAP) {
                AnimateTilemap(*static_cast<CTilemapLayerElement*>(element), fps);
            }
        }
    }
}
