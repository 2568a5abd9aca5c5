// Skeleton drawing: a posed skeleton's region and mesh attachments as textured triangles in the vertex
// batch, clipped where a clipping attachment says, each slot with its colour and (when the switch is
// on) its blend mode; and the collision display of the bounding boxes. Nothing here allocates once the
// scratch buffer and the clipper have reached the size a scene needs.
#include "sprite/skeleton/skeleton_instance.h"

#include "base/memory/memory_manager.h"
#include "base/numbers/math_util.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/draw_switches.h"
#include "gfx/draw/primitives.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/draw/vertices.h"
#include "gfx/shader/shader_table.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/vertex/vertex_batch.h"
#include "platform/skeleton/skeleton_clipper.h"
#include "sprite/skeleton/skeleton_link.h"
#include "sprite/skeleton/skeleton_sprite.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Poses a skeleton record and turns its slots into textured triangles. The entry points differ in
// which record they pose: the current instance's own, a temporary one built from the sprite, or a
// copy of another instance's. Those that show the skeleton end in DrawSkeleton, which walks the
// draw order, computes world positions into a shared scratch buffer, clips them if needed and
// copies them to the vertex batch. The scratch buffer and the tint cache are file-wide state that
// lasts between draws, while the clipper is kept on the sprite's skeleton data. A pose must
// succeed before its skeleton is drawn, because Update can run events that take the record away.
constexpr int kSourceBlend = 6, kDestinationBlend = 7, kAlphaSourceBlend = 34, kAlphaDestinationBlend = 35;

// World x, y pairs of the attachment being drawn.
float* g_scratch = nullptr;
// Capacity in x, y pairs, not in floats or bytes.
int32_t g_scratchPairs = 0;

// Remembers the tint last sent and the shader it went to, so that equal values in a row cost
// neither a flush nor an upload. A handle of -1 means the shader has no such uniform, and force
// makes the next upload go through whatever the values are.
struct TintCache {
    const CShader* shader = nullptr;
    int handle = -1;
    float values[4] = {};
    bool force = true;
};
TintCache g_tint;

// Room for the pairs; null when growing it is refused, the scratch as it was.
float* ScratchFor(int32_t pairs) {
    if (pairs > g_scratchPairs) {
        // Rounding up to a power of two keeps growth rare: 5 pairs reserve 8, which at two floats
        // a pair is 64 bytes.
        const int32_t capacity = static_cast<int32_t>(Math_NextPow2(static_cast<uint32_t>(pairs)));
        auto* grown = static_cast<float*>(
            MemoryManager_AllocAligned(static_cast<size_t>(capacity) * 8, 128, __FILE__, __LINE__, false));
        if (grown == nullptr) return nullptr;
        // The old block is freed only once the new one exists. Its contents are not copied, so a
        // pointer from an earlier call, and the positions behind it, are lost when the buffer
        // grows.
        MemoryManager_Free(g_scratch);
        g_scratch = grown;
        g_scratchPairs = capacity;
    }
    return g_scratch;
}

// A mode without a case of its own gets the default pair, the same one DrawSkeleton starts from.
void BlendFactors(SkBlendMode mode, uint32_t* source, uint32_t* destination) {
    switch (mode) {
    case SkBlendMode::Additive: *source = 5, *destination = 2; break;
    case SkBlendMode::Multiply: *source = 9, *destination = 6; break;
    case SkBlendMode::Screen: *source = 2, *destination = 4; break;
    default: *source = 5, *destination = 6; break;
    }
}

// Truncates and then wraps instead of clamping: 1.0 gives 255 and 0.5 gives 127, but 1.5 gives
// 382, which wraps to 126.
uint32_t ChannelByte(float value) {
    const double scaled = std::trunc(static_cast<double>(value) * 255.0);
    // Infinity and NaN have no defined conversion to an integer, so they are turned into 0 before
    // the cast.
    if (!std::isfinite(scaled)) return 0;
    // The remainder brings huge values into the range of int64_t without changing their low 8
    // bits. It may be negative; the unsigned cast then wraps it, so -127 becomes 129.
    return static_cast<uint32_t>(static_cast<int64_t>(std::fmod(scaled, 4294967296.0))) & 0xFF;
}

void UploadTint(const SkSlot* slot, float r, float g, float b, float a) {
    if (g_tint.shader == nullptr || g_tint.handle == -1) return;
    const SkColor dark = slot->hasDark ? slot->dark : SkColor{0, 0, 0, 0};
    // The slot's dark colour is scaled by the draw colour, and a slot without one sends black. The
    // fourth value is the draw's alpha, not the alpha of the dark colour.
    const float values[4] = {dark.r * r, dark.g * g, dark.b * b, a};
    if (!g_tint.force && std::memcmp(values, g_tint.values, sizeof values) == 0) return;
    // Vertices already batched belong to the previous tint, so they must be drawn before the
    // uniform changes.
    GR_Batch_Flush();
    Shader_SetUniformFloats(g_tint.handle, 4, values);
    std::memcpy(g_tint.values, values, sizeof values);
    g_tint.force = false;
}

// Writes one vertex per index and shares none, so a quad's 6 indices become 6 vertices. The
// positions are copied here, which lets the scratch buffer be reused for the next slot. If the
// batch gives no room, the triangles are dropped.
void EmitTriangles(const CTexture* texture, const float* positions, const float* uvs, const uint16_t* indices,
                   int32_t count, uint32_t colour) {
    auto* out = static_cast<TexturedVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, texture->texture, 24, count));
    if (out == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = indices[i];
        // Both arrays hold pairs, so index 3 reads floats 6 and 7.
        out[i] = {uvs[index * 2], uvs[index * 2 + 1], colour, positions[index * 2], positions[index * 2 + 1],
                  g_DrawDepth};
    }
}

// Poses a temporary record of the sprite's data with the animation on track 0 (the first without a
// name) by the rules of a pose without instance.
void SetTrackZero(CSkeletonInstance* record, const char* animation) {
    record->SetAnimation(animation, true, nullptr);
}

} // namespace

void CSkeletonInstance::DrawForSprite(const CSkeletonSprite* sprite, float frame, float x, float y, float xscale,
                                      float yscale, float angle, uint32_t colour, float alpha) {
    SkSkeleton_SetYDown(true);
    QXObjectBase* instance = Skeleton_CurrentInstance;
    // The current instance's record is used only if it has a skeleton; otherwise the sprite is
    // drawn through a temporary record.
    CSkeletonInstance* record =
        instance != nullptr && g_SkeletonLink.skeletonOf != nullptr ? g_SkeletonLink.skeletonOf(instance) : nullptr;
    if (record != nullptr && record->skeleton != nullptr) {
        SkeletonInstanceUse use(record);
        // The instance's events may release the record or delete the sprite: then nothing is drawn.
        if (!record->Update(frame, x, y, xscale, yscale, angle, instance, nullptr)) return;
        DrawSkeleton(sprite, record->skeleton, colour, alpha);
        // Collision shapes are shown on this path only, since the switch belongs to the instance's
        // record.
        if (record->showCollision && record->bounds != nullptr) DrawBounds(record->bounds);
        return;
    }
    // With no instance, animation or skin passed on, DrawFull builds a temporary record and
    // applies its defaults.
    DrawFull(sprite, nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
}

// Uses the instance's own record when there is one, so an animation or skin set here stays on that
// instance after the draw. Without one, the temporary record takes the changes and is then thrown
// away.
void CSkeletonInstance::DrawFull(const CSkeletonSprite* sprite, const char* animation, const char* skin, float frame,
                                 float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                                 float alpha, QXObjectBase* instance) {
    SkSkeleton_SetYDown(true);
    CSkeletonInstance* own =
        instance != nullptr && g_SkeletonLink.skeletonOf != nullptr ? g_SkeletonLink.skeletonOf(instance) : nullptr;
    // Deleted however the draw ends (a refused request, an animation event's script error).
    const std::unique_ptr<CSkeletonInstance> temporary(own == nullptr ? new CSkeletonInstance(sprite) : nullptr);
    CSkeletonInstance* record = own != nullptr ? own : temporary.get();
    {
        SkeletonInstanceUse use(record);
        const SkAnimation* before = record->currentAnimation;
        // An animation already on track 0 is not set again. A null name has nothing to compare
        // with, so it goes through SetAnimation each time.
        if (animation == nullptr || std::strcmp(animation, record->GetAnimationName(0)) != 0)
            record->SetAnimation(animation, true, nullptr);
        if (skin == nullptr || std::strcmp(skin, record->GetSkinName()) != 0) record->ApplySkin(skin);
        // Compares the animation itself rather than the name asked for, so a request that changed
        // nothing does not mark the record.
        if (record->currentAnimation != before) record->dirty = 1;
        if (record->Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr))
            DrawSkeleton(sprite, record->skeleton, colour, alpha);
    }
}

void CSkeletonInstance::DrawTime(const CSkeletonSprite* sprite, const char* animation, const char* skin, float time,
                                 float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                                 float alpha) {
    SkSkeleton_SetYDown(true);
    CSkeletonInstance record(sprite);
    if (record.skeleton == nullptr) return;
    SetTrackZero(&record, animation);
    record.ReleaseSkin();
    {
        const char* name = skin;
        // A null skin means the data's default skin, if it has one.
        if (name == nullptr && record.data->defaultSkin != nullptr) name = record.data->defaultSkin->name.c_str();
        // Changing the skin does not by itself put the new skin's attachments into the slots; the
        // return to the setup pose does. It is skipped when the skin is already set or the name is
        // not found.
        if (name != nullptr && std::strcmp(name, record.GetSkinName()) != 0 &&
            SkSkeleton_SetSkinByName(record.skeleton, name))
            SkSkeleton_SetSlotsToSetupPose(record.skeleton);
    }
    // Stays at 0 without an animation or with one of no length, which also avoids a division by
    // zero below.
    float frame = 0;
    if (record.currentAnimation != nullptr && record.currentAnimation->duration > 0) {
        // Seconds become a frame number rounded to the nearest: for a 2 second animation at a rate
        // of 30, count is 60, and time 0.5 gives 15.
        const double count = Skeleton_FrameRateNoSprite() * record.currentAnimation->duration;
        frame = static_cast<float>(std::floor(time / record.currentAnimation->duration * count + 0.5));
    }
    if (record.Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr))
        DrawSkeleton(sprite, record.skeleton, colour, alpha);
}

void CSkeletonInstance::DrawInstance(const CSkeletonSprite* sprite, const CSkeletonInstance* source,
                                     const char* animation, const char* skin, float frame, float x, float y,
                                     float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    SkSkeleton_SetYDown(true);
    // An event of the poses below may release the source record (its instance changes sprite).
    SkeletonInstanceUse holdSource(const_cast<CSkeletonInstance*>(source));
    CSkeletonInstance record(nullptr);
    // Works on a copy, so the animation, skin and attachments set below leave the source record
    // unchanged.
    record.CopyFrom(source);
    if (record.skeleton == nullptr) return;
    record.SetAnimation(animation, true, nullptr);
    record.ReleaseSkin();
    const char* name = skin != nullptr ? skin : record.data->defaultSkin != nullptr ? record.data->defaultSkin->name.c_str() : nullptr;
    if (name != nullptr && std::strcmp(name, record.GetSkinName()) != 0 && SkSkeleton_SetSkinByName(record.skeleton, name))
        SkSkeleton_SetSlotsToSetupPose(record.skeleton);
    if (!record.Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr)) return;
    // The source's attachments are copied over after the pose, as the animation may have set
    // attachments of its own. A slot that is empty in the source passes null, so it is emptied in
    // the copy too.
    if (source->skeleton != nullptr)
        for (const SkSlot* from : source->skeleton->slots) {
            const char* slotName = from->data->name.c_str();
            record.SetAttachment(
                slotName, from->attachment != nullptr ? from->attachment->name.c_str() : nullptr, true);
        }
    DrawSkeleton(sprite, record.skeleton, colour, alpha);
}

// The colour argument is unnamed and unused: the lines take the global draw colour. Only the
// bounds are drawn, never the skeleton itself.
void CSkeletonInstance::DrawCollision(const CSkeletonSprite* sprite, const char* animation, float frame, float x,
                                      float y, float xscale, float yscale, float angle, uint32_t,
                                      const CSprite* spriteRecord) {
    SkSkeleton_SetYDown(true);
    CSkeletonInstance record(sprite);
    if (record.skeleton == nullptr) return;
    SetTrackZero(&record, animation);
    if (record.Update(frame, x, y, xscale, yscale, angle, nullptr, spriteRecord) && record.bounds != nullptr)
        DrawBounds(record.bounds);
}

void CSkeletonInstance::DrawSkeleton(const CSkeletonSprite* sprite, SkSkeleton* skeleton, uint32_t colour,
                                     float alpha) {
    const bool blendModes = g_SkeletonBlendModes;
    uint32_t saved[4] = {};
    // The four blend states are read before the loop changes them for each slot, and are put back
    // after it. With the switch off they are neither read nor set.
    if (blendModes) {
        saved[0] = RenderStateManager::GetRenderState(kSourceBlend);
        saved[1] = RenderStateManager::GetRenderState(kDestinationBlend);
        saved[2] = RenderStateManager::GetRenderState(kAlphaSourceBlend);
        saved[3] = RenderStateManager::GetRenderState(kAlphaDestinationBlend);
    }
    const float r = static_cast<float>(colour & 0xFF) / 255.0f, g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    const CShader* shader = Shader_Current();
    // The cached values describe the previous shader's uniform, so a new shader needs its handle
    // looked up and its first tint sent even if the numbers match.
    if (shader != g_tint.shader) {
        g_tint.shader = shader;
        g_tint.force = true;
        g_tint.handle = Shader_GetUniformHandle(shader, "kv_SpineTintBlackColour");
    }
    // The clipper is created on first need and kept on the sprite's data for later draws, which is
    // why the const is cast away.
    auto* data = const_cast<CSkeletonSprite*>(sprite);
    SkClipper* clipper = data->clipper;
    static const uint16_t kQuad[6] = {0, 1, 2, 2, 3, 0};
    // Goes by the draw order, which an animation can change, and not by the order of the slots
    // list.
    for (SkSlot* slot : skeleton->drawOrder) {
        SkAttachment* attachment = slot->attachment;
        if (attachment == nullptr) continue;
        if (blendModes) {
            uint32_t source = 5, destination = 6;
            BlendFactors(slot->data->blendMode, &source, &destination);
            RenderStateManager::SetRenderState(kSourceBlend, source);
            RenderStateManager::SetRenderState(kAlphaSourceBlend, source);
            RenderStateManager::SetRenderState(kDestinationBlend, destination);
            RenderStateManager::SetRenderState(kAlphaDestinationBlend, destination);
        }
        // Every slot that shows an attachment uploads its tint, a clipping slot included.
        UploadTint(slot, r, g, b, alpha);
        SkColor own;
        const SkAtlasRegion* region = nullptr;
        const float* positions = nullptr;
        const float* uvs = nullptr;
        const uint16_t* indices = nullptr;
        int32_t indexCount = 0;
        switch (attachment->type) {
        case SkAttachmentType::Region: {
            auto* quad = static_cast<SkRegionAttachment*>(attachment);
            own = quad->color;
            region = quad->region;
            // A quad has four corners, which kQuad joins into the triangles 0-1-2 and 2-3-0.
            float* scratch = ScratchFor(4);
            if (scratch == nullptr) break; // refused: the attachment is left out
            SkRegion_ComputeWorldVertices(quad, slot->bone, scratch, 0, 2);
            positions = scratch, uvs = quad->uvs, indices = kQuad, indexCount = 6;
            break;
        }
        case SkAttachmentType::Mesh: {
            auto* mesh = static_cast<SkMeshAttachment*>(attachment);
            own = mesh->color;
            region = mesh->region;
            // The length counts floats, so half of it is the number of pairs: 10 floats need room
            // for 5.
            float* scratch = ScratchFor(mesh->worldVerticesLength / 2);
            if (scratch == nullptr) break; // refused: the attachment is left out
            SkVertex_ComputeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, scratch, 0, 2);
            positions = scratch, uvs = mesh->uvs.data(), indices = mesh->triangles.data();
            indexCount = static_cast<int32_t>(mesh->triangles.size());
            break;
        }
        case SkAttachmentType::Clipping:
            if (data->clipper == nullptr) clipper = data->clipper = SkClipper_Create();
            SkClipper_ClipStart(clipper, slot, static_cast<SkClippingAttachment*>(attachment));
            // A clipping slot emits no triangles and skips the clip-end test below. The clip it
            // starts applies to the slots after it.
            continue;
        default:
            break;
        }
        const SkColor& k = skeleton->color;
        const SkColor& s = slot->color;
        // Each channel is the product of the skeleton's, slot's, attachment's and draw's colours,
        // packed with red in the lowest byte and alpha in the highest.
        const uint32_t vertexColour = ChannelByte(k.r * s.r * own.r * r) | ChannelByte(k.g * s.g * own.g * g) << 8 |
                                      ChannelByte(k.b * s.b * own.b * b) << 16 |
                                      ChannelByte(k.a * s.a * own.a * alpha) << 24;
        // Clipping writes new triangles into the clipper's own buffers, so positions, texture
        // coordinates, indices and count must all switch together. A count of 0 means nothing was
        // left, and the slot is not emitted.
        if (indexCount > 0 && clipper != nullptr && SkClipper_IsClipping(clipper)) {
            SkClipper_ClipTriangles(clipper, positions, indices, indexCount, uvs);
            positions = clipper->clippedVertices.data(), uvs = clipper->clippedUVs.data();
            indices = clipper->clippedTriangles.data();
            indexCount = static_cast<int32_t>(clipper->clippedTriangles.size());
        }
        if (indexCount > 0 && region != nullptr) {
            const int32_t id = SkeletonPage_TextureId(region->page);
            const CTexture* texture = id >= 0 ? GR_Texture_Get(id, false, false, false, true) : nullptr;
            if (texture != nullptr) EmitTriangles(texture, positions, uvs, indices, indexCount, vertexColour);
        }
        // Comes after the triangles are emitted, so the slot that ends a clip is still clipped
        // itself. A refused scratch buffer or a missing texture does not skip it.
        if (clipper != nullptr) SkClipper_ClipEndSlot(clipper, slot);
    }
    // Ends a clip whose last slot was not reached; the clipper outlives this draw and would
    // otherwise carry the clip into the next one.
    if (clipper != nullptr) SkClipper_ClipEnd(clipper);
    if (blendModes) {
        RenderStateManager::SetRenderState(kSourceBlend, saved[0]);
        RenderStateManager::SetRenderState(kDestinationBlend, saved[1]);
        RenderStateManager::SetRenderState(kAlphaSourceBlend, saved[2]);
        RenderStateManager::SetRenderState(kAlphaDestinationBlend, saved[3]);
    }
}

void CSkeletonInstance::DrawBounds(const SkBounds* bounds) {
    DrawLine(bounds->minX, bounds->minY, bounds->minX, bounds->maxY);
    DrawLine(bounds->minX, bounds->maxY, bounds->maxX, bounds->maxY);
    DrawLine(bounds->maxX, bounds->maxY, bounds->maxX, bounds->minY);
    DrawLine(bounds->maxX, bounds->minY, bounds->minX, bounds->minY);
    // Goes by count and not by the size of the polygon list.
    for (int32_t i = 0; i < bounds->count; ++i) {
        const SkVector<float>& polygon = bounds->polygons[static_cast<size_t>(i)];
        const size_t n = polygon.size();
        for (size_t k = 0; k + 1 < n; k += 2) {
            // Joins the last point back to the first: with 4 points, or 8 floats, k = 6 gives next
            // = 0.
            const size_t next = (k + 2) % n;
            DrawLine(polygon[k], polygon[k + 1], polygon[next], polygon[next + 1]);
        }
    }
}

// Without a shader the plain line call does the work. With one, the line goes into the batch as
// textured vertices over the white texture, and is left out if that texture or room in the batch
// is not to be had.
void CSkeletonInstance::DrawLine(float x1, float y1, float x2, float y2) {
    if (Shader_Current() == nullptr) {
        GR_Draw_Line(x1, y1, x2, y2);
        return;
    }
    const CTexture* white = g_WhiteTexture >= 0 ? GR_Texture_Get(g_WhiteTexture, false, false, false, true) : nullptr;
    if (white == nullptr) return;
    auto* out = static_cast<TexturedVertex*>(GR_Batch_AllocVertices(PR_LINELIST, white->texture, 24, 2));
    if (out == nullptr) return;
    // Both ends sample the same corner of the white texture, so the line's colour comes from the
    // draw colour alone.
    out[0] = {0, 0, g_DrawColour, x1, y1, g_DrawDepth};
    out[1] = {0, 0, g_DrawColour, x2, y2, g_DrawDepth};
}
