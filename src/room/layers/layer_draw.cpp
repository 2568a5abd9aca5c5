/*
 * Draws the visible layers of the current room, element by element, into the vertex batch.
 * Layer_DrawElements leads: it walks the layers, opens and closes each visible layer's contents,
 * and hands the elements to DrawElement, which picks a drawing function by kind. Sprites, tiles
 * and backgrounds go to the sprite code, particle systems and sequences go through hooks that may
 * be unset, and instances run their draw event or draw their sprite. Elements share the world
 * matrix and render states, and a background briefly changes its sprite's origin, so code that
 * changes one of these puts it back before the next element is drawn.
 */
#include "room/layers/layer_draw.h"

#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/draw/vertices.h"
#include "gfx/matrix_state.h"
#include "gfx/shader/shader_table.h"
#include "gfx/vertex/vertex_batch.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_draw.h"
#include "instance/instances/object.h"
#include "room/layers/layer.h"
#include "room/layers/layer_element_hooks.h"
#include "room/layers/layer_scripts.h"
#include "room/layers/layer_walk.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/values/code_error.h"
#include "sprite/sprite.h"

#include <algorithm>

namespace {

// Masking with both bits and comparing with INSTANCE_VISIBLE alone makes two tests in one: the
// visible bit must be set and the not-live bit clear.
constexpr uint32_t kDrawnMask = INSTANCE_NOT_LIVE | INSTANCE_VISIBLE;
// Both bits must be set for the layer to leave the instance out; an instance with only one of them
// is still drawn here.
constexpr uint32_t kSequenceDrawn = INSTANCE_SEQUENCE_DRIVEN | INSTANCE_DRAWN_BY_SEQUENCE;
constexpr int32_t kRenderStateCull = 8, kRenderStateFog = 13;

// An instance element; false when its instance is deactivated, which ends the layer's elements.
bool DrawInstanceElement(const CInstanceLayerElement* element) {
    CInstance* instance = element->instance;
    // CopyElement copies the instance id but not the pointer, so an element can be unbound. It is
    // passed over, and true lets the rest of the layer draw.
    if (!instance) return true;
    if (instance->flags & INSTANCE_DEACTIVATED) return false;
    // The object test belongs here because Layer_DrawInstance uses the object without a check of
    // its own.
    if ((instance->flags & kDrawnMask) != INSTANCE_VISIBLE ||
        (instance->flags & kSequenceDrawn) == kSequenceDrawn || !instance->object)
        return true;
    Layer_DrawInstance(instance);
    return true;
}

void DrawSpriteElement(const CLayer* layer, const CSpriteLayerElement* element) {
    const CSprite* sprite = Sprite_Get(element->spriteIndex);
    if (!sprite) return;
    sprite->Draw(element->imageIndex, layer->xOffset + element->x, layer->yOffset + element->y,
                 element->xscale, element->yscale, element->angle, element->blend, element->alpha);
}

// A tile (its own position, without the layer offset) touches the cull rectangle.
bool TileVisible(const CullRect& rect, float x, float y, float x2, float y2) {
    // A negative scale puts the far corner before the near one, hence the min and max: x 100,
    // width 32 and xscale -1 give x2 68, so the tile spans 68 to 100. The comparisons are
    // inclusive, so a tile that only meets the edge counts as visible.
    return std::min(x, x2) <= rect.right && std::min(y, y2) <= rect.bottom && std::max(x, x2) >= rect.left &&
           std::max(y, y2) >= rect.top;
}

// Shared by tile elements and legacy tiles. Left, top, width and height select a part of the
// sprite's frame 0 in unscaled units; the scale only affects the size drawn. With x 10, width 16
// and xscale 2 the far edge used for culling is 42.
void DrawTile(const CullRect& rect, const CLayer* layer, int32_t spriteIndex, float x, float y, int32_t left,
              int32_t top, int32_t width, int32_t height, float xscale, float yscale, uint32_t blend,
              float alpha) {
    const CSprite* sprite = Sprite_Get(spriteIndex);
    if (!sprite) return;
    const float x2 = x + static_cast<float>(width) * xscale, y2 = y + static_cast<float>(height) * yscale;
    if (!TileVisible(rect, x, y, x2, y2)) return;
    sprite->DrawPart(0, static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                     static_cast<float>(height), layer->xOffset + x, layer->yOffset + y, xscale, yscale,
                     blend, alpha);
}

void DrawTileElement(const CullRect& rect, const CLayer* layer, const CTileLayerElement* tile) {
    if (!tile->visible) return;
    DrawTile(rect, layer, tile->spriteIndex, tile->x, tile->y, tile->left, tile->top, tile->width,
             tile->height, tile->xscale, tile->yscale, tile->blend, tile->alpha);
}

void DrawTileBlockElement(const CullRect& rect, const CLayer* layer, const CTileBlockLayerElement* element) {
    // Slots from used upwards hold no tile, so with used at 5 only slots 0 to 4 are read. Blocks
    // are taken from head to tail, which fixes the order in which overlapping tiles cover each
    // other.
    for (const CTileBlock* block = element->blockHead; block; block = block->next)
        for (int32_t i = 0; i < block->used; ++i) {
            const CLegacyTile& tile = block->tiles[i];
            if (!tile.visible) continue;
            DrawTile(rect, layer, tile.index, tile.x, tile.y, tile.left, tile.top, tile.width, tile.height,
                     tile.xscale, tile.yscale, tile.blend, tile.alpha);
        }
}

// scale(xscale, yscale) x rotation about z by angle degrees, translated to (x, y, 0).
Matrix4 ElementTransform(float xscale, float yscale, float angle, float x, float y) {
    Matrix4 rotation;
    Matrix_BuildRotationZ(&rotation, angle);
    Matrix4 scale = Matrix_Identity();
    scale.m[0] = xscale;
    scale.m[5] = yscale;
    Matrix4 transform;
    Matrix_Multiply(&transform, scale, rotation);
    // The translation is written after the multiplication, so the position is neither scaled nor
    // rotated: with xscale 2, angle 0 and x 50, a point at 10 lands on 70.
    transform.m[12] = x;
    transform.m[13] = y;
    transform.m[14] = 0;
    return transform;
}

// Puts the world matrix back at the end of the scope.
class WorldMatrixScope {
  public:
    WorldMatrixScope() { GR_Matrix_Get(MATRIX_WORLD, &m_saved); }
    // Runs on an early return or an exception too, so a hook that throws does not leave its
    // element's matrix to later drawing.
    ~WorldMatrixScope() { GR_Matrix_Set(MATRIX_WORLD, m_saved); }
    WorldMatrixScope(const WorldMatrixScope&) = delete;
    WorldMatrixScope& operator=(const WorldMatrixScope&) = delete;
    const Matrix4& Saved() const { return m_saved; }

  private:
    Matrix4 m_saved;
};

void DrawParticleElement(const CParticleLayerElement* element) {
    const LayerElementHooks& hooks = Layer_ElementHooks();
    // The order matters: both hooks are tested for null before the first is called, and a system
    // that does not draw automatically is left alone.
    if (!hooks.particleSystemAutoDraws || !hooks.drawParticleSystem ||
        !hooks.particleSystemAutoDraws(element->systemId))
        return;
    WorldMatrixScope world;
    // Replaces the world matrix instead of combining with it, unlike Layer_DrawSequenceElement,
    // which multiplies by the saved one.
    GR_Matrix_Set(MATRIX_WORLD,
                  ElementTransform(element->xscale, element->yscale, element->angle, element->x, element->y));
    hooks.drawParticleSystem(element->systemId, element->blend, element->alpha);
}

// Fills the whole target with the colour word: every matrix the identity, no culling, no fog.
void FillTarget(uint32_t colour) {
    Matrix4 world, view, projection;
    GR_Matrix_Get(MATRIX_WORLD, &world);
    GR_Matrix_Get(MATRIX_VIEW, &view);
    GR_Matrix_Get(MATRIX_PROJECTION, &projection);
    const Matrix4 identity = Matrix_Identity();
    // With all three matrices the identity, positions from -1 to 1 span the whole target, whatever
    // view or projection was set.
    GR_Matrix_SetAll(&identity, &identity, &identity);
    RenderStateManager::PushStates();
    RenderStateManager::SetRenderState(kRenderStateCull, 0);
    RenderStateManager::SetRenderState(kRenderStateFog, 0);
    static constexpr float kCorners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    DeviceTexture* white = GR_Draw_WhiteDeviceTexture();
    // A current shader gets vertices with texture coordinates and a white texture, so a shader
    // that multiplies texture by colour yields the plain colour. Without a shader, or without the
    // white texture, position and colour are enough. The sizes 24 and 16 are the bytes of one
    // vertex and must match the structure written.
    if (Shader_Current() && white) {
        static constexpr float kUV[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        // Null when the batch cannot grow: nothing is filled.
        if (auto* out = static_cast<TexturedVertex*>(GR_Batch_AllocVertices(PR_TRIANGLESTRIP, white, 24, 4)))
            for (int i = 0; i < 4; ++i)
                out[i] = {kUV[i][0], kUV[i][1], colour, kCorners[i][0], kCorners[i][1], 1};
    } else if (auto* out =
                   static_cast<ColourVertex*>(GR_Batch_AllocVertices(PR_TRIANGLESTRIP, white, 16, 4))) {
        for (int i = 0; i < 4; ++i)
            out[i] = {kCorners[i][0], kCorners[i][1], 1, colour};
    }
    // The flush comes before the matrices and states are put back, so the quad is drawn with the
    // identity matrices and with culling and fog off.
    GR_Batch_Flush();
    GR_Matrix_SetAll(&world, &view, &projection);
    RenderStateManager::PopStates();
}

// Sets the sprite's origin to (0, 0) for the life of the scope.
class ZeroOriginScope {
  public:
    // Changes the sprite itself, not a copy, so other users of the sprite see a zero origin until
    // the scope ends. The old values are saved by the initialisers before the body clears them;
    // the sprite must not be null.
    explicit ZeroOriginScope(CSprite* sprite) : m_sprite(sprite), m_x(sprite->xOrigin), m_y(sprite->yOrigin) {
        sprite->xOrigin = sprite->yOrigin = 0;
    }
    ~ZeroOriginScope() {
        m_sprite->xOrigin = m_x;
        m_sprite->yOrigin = m_y;
    }
    ZeroOriginScope(const ZeroOriginScope&) = delete;
    ZeroOriginScope& operator=(const ZeroOriginScope&) = delete;

  private:
    CSprite* m_sprite;
    int32_t m_x, m_y;
};

// The casts rely on kind matching the real type, which the element constructors ensure. Only the
// instance case writes stop, so the caller must set it to false first; an unknown kind draws
// nothing.
void DrawElement(const CullRect& rect, const CLayer* layer, const CLayerElement* element, bool* stop) {
    switch (element->kind) {
    case LAYER_ELEMENT_BACKGROUND:
        Layer_DrawBackgroundElement(rect, layer, static_cast<const CBackgroundLayerElement*>(element));
        break;
    case LAYER_ELEMENT_INSTANCE:
        *stop = !DrawInstanceElement(static_cast<const CInstanceLayerElement*>(element));
        break;
    case LAYER_ELEMENT_TILE_BLOCK:
        DrawTileBlockElement(rect, layer, static_cast<const CTileBlockLayerElement*>(element));
        break;
    case LAYER_ELEMENT_SPRITE:
        DrawSpriteElement(layer, static_cast<const CSpriteLayerElement*>(element));
        break;
    case LAYER_ELEMENT_TILEMAP:
        Layer_DrawTilemapElement(rect, layer, static_cast<const CTilemapLayerElement*>(element), 0, 0, 0);
        break;
    case LAYER_ELEMENT_PARTICLE:
        DrawParticleElement(static_cast<const CParticleLayerElement*>(element));
        break;
    case LAYER_ELEMENT_TILE:
        DrawTileElement(rect, layer, static_cast<const CTileLayerElement*>(element));
        break;
    case LAYER_ELEMENT_SEQUENCE:
        Layer_DrawSequenceElement(rect, layer, static_cast<const CSequenceLayerElement*>(element));
        break;
    default:
        break;
    }
}

// A background's frame: its image index truncated; NaN or a value past the 32-bit range shows frame 0.
int32_t BackgroundFrame(float index) {
    // NaN fails both comparisons. The upper bound is strict because 2147483648 does not fit an
    // int32_t and converting it would be undefined. An index of 2.9 gives frame 2.
    return index > -2147483648.0f && index < 2147483648.0f ? static_cast<int32_t>(index) : 0;
}

} // namespace

void Layer_DrawElements(const CullRect& rect) {
    CRoom* room = Run_GetCurrentRoom();
    if (!room) return;
    for (CLayerWalk walk(room); walk.Layer(); walk.NextLayer()) {
        CLayer* layer = walk.Layer();
        // Skipped before BeginContents, so a hidden layer has neither its begin nor its end step
        // run.
        if (!layer->visible) continue;
        Layer_SetDrawDepth(layer);
        // Must be matched by one EndContents, which is why both the normal path and the catch
        // block call it.
        walk.BeginContents(EVENT_DRAW, 0);
        // Fresh for each layer: a deactivated instance ends only its own layer's elements, and the
        // next layer starts normally.
        bool stop = false;
        try {
            for (CLayerElement* element = walk.FirstElement(); element && !stop; element = walk.Next()) {
                // Comes before the draw because an instance's draw event can run game code while
                // the walk still stands on this element.
                walk.Hold(element);
                DrawElement(rect, layer, element, &stop);
            }
        } catch (...) {
            // An error raised by an element's draw (a background's nine-slice sprite) still ends the
            // layer: its end script, the shader reset and the effect's end run before the error goes on.
            walk.EndContents(EVENT_DRAW, 0);
            // The remaining layers are not drawn and the final flush is not reached.
            throw;
        }
        walk.EndContents(EVENT_DRAW, 0);
    }
    GR_Batch_Flush();
}

void Layer_DrawBackgroundElement(const CullRect& rect, const CLayer* layer,
                                 const CBackgroundLayerElement* element) {
    const CBackgroundElementData* data = element->settings.get();
    if (!data || !data->visible) return;
    CSprite* sprite = Sprite_Get(data->spriteIndex);
    // Without a sprite the background is a plain colour made from blend and alpha; offset, scale,
    // tiling and the cull rectangle play no part.
    if (!sprite) {
        FillTarget(Colour_WithAlpha(data->blend, Colour_AlphaToByte(data->alpha)));
        return;
    }
    if (sprite->NineSliceEnabled()) {
        Code_RaiseError("Background can't draw sprites that have nine-slice drawing enabled\n");
        return;
    }
    float xscale = data->xscale, yscale = data->yscale;
    const CRoom* room = Run_GetCurrentRoom();
    // Stretching overrides the stored scales so that one copy covers the room: a room 1280 wide
    // and a sprite 320 wide give 4. With no current room the stored scales stay.
    if (data->stretch && room) {
        xscale = static_cast<float>(room->width) / static_cast<float>(sprite->width);
        yscale = static_cast<float>(room->height) / static_cast<float>(sprite->height);
    }
    // Tiling then starts from the layer offset whatever the sprite's origin. The scope needs its
    // name: an unnamed temporary would restore the origin before DrawTiled ran.
    ZeroOriginScope origin(sprite);
    sprite->DrawTiled(BackgroundFrame(data->imageIndex), layer->xOffset, layer->yOffset, xscale, yscale,
                      data->htiled != 0, data->vtiled != 0, rect.left, rect.top, rect.right - rect.left,
                      rect.bottom - rect.top, data->blend, data->alpha);
}

void Layer_DrawSequenceElement(const CullRect&, const CLayer*, const CSequenceLayerElement* element) {
    const LayerElementHooks& hooks = Layer_ElementHooks();
    // The prepare hook is called last, once both hooks are known to be set, and its false result
    // means there is nothing to draw.
    if (!hooks.prepareSequenceDraw || !hooks.drawSequenceTracks || !hooks.prepareSequenceDraw(element))
        return;
    // Compared exactly with the defaults of the element; an untouched element draws under the
    // current world matrix with no matrix work.
    const bool transformed = element->x != 0 || element->y != 0 || element->angle != 0 ||
                             element->xscale != 1 || element->yscale != 1;
    if (!transformed) {
        hooks.drawSequenceTracks(element->instanceIndex);
        return;
    }
    WorldMatrixScope world;
    Matrix4 combined;
    // The element's transform applies first and the world matrix in force after it, so x 50 under
    // a world matrix that moves by 100 ends at 150.
    Matrix_Multiply(
        &combined, ElementTransform(element->xscale, element->yscale, element->angle, element->x, element->y),
        world.Saved());
    GR_Matrix_Set(MATRIX_WORLD, combined);
    hooks.drawSequenceTracks(element->instanceIndex);
}

void Layer_DrawInstance(CInstance* instance) {
    // A draw event replaces the default drawing entirely, so the sprite appears only if the event
    // draws it.
    if (Object_HasEvent(instance->object, EVENT_DRAW, 0)) {
        DrawingInstanceScope drawing(instance);
        Event_Perform(instance, instance, EVENT_DRAW, 0);
        return;
    }
    const CSprite* sprite = Sprite_Get(instance->sprite_index);
    if (!sprite) return;
    const SpriteInstanceView view = Instance_SpriteView(instance);
    if (instance->flags & INSTANCE_SIMPLE_DRAW)
        sprite->DrawForInstanceSimple(view);
    else
        sprite->DrawForInstance(view);
}
