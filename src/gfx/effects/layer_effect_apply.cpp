// Filters run over a layer's pixels through pooled temporary surfaces: in single-layer mode the layer is
// drawn into a cleared surface and composited through the shader with premultiplied alpha; otherwise the
// whole current target is copied through the shader into a surface and back.
#include "base/memory/memory_manager.h"
#include "gfx/display/device_frame.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/effects/effects_manager.h"
#include "gfx/effects/effects_services.h"
#include "gfx/effects/filter_host.h"
#include "gfx/matrix_state.h"
#include "gfx/shader/shader_table.h"
#include "gfx/surface/camera_link.h"
#include "gfx/surface/surface.h"
#include "gfx/surface/surface_draw.h"
#include "gfx/surface/surface_stack.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_handles.h"
#include "gfx/device/texture_stages.h"
#include "gfx/vertex/vertex_batch.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

#include <vector>

namespace {

// Render states and values in the render-state manager's numbering.
enum : int {
    kZTest = 1,
    kZWrite = 4,
    kSourceBlend = 6,
    kDestBlend = 7,
    kCullMode = 8,
    kBlendEnable = 12,
    kColourWrite = 24,
    kSeparateAlpha = 33,
    kAlphaSourceBlend = 34,
    kAlphaDestBlend = 35,
};
enum : uint32_t { kBlendOne = 2, kBlendSourceAlpha = 5, kBlendInverseSourceAlpha = 6, kBlendInverseDestAlpha = 8 };
enum : int { kSamplerMag = 0, kSamplerMin = 1, kSamplerAddressU = 2, kSamplerAddressV = 3 };

// Resolves the name to a variable id, then reads the dense array when the id lies inside it and
// asks FindSlot otherwise. An unknown name and an unset slot both give null. The result points at
// the object's own slot, not at a copy.
const RValue* Member(QXObjectBase* object, const char* name) {
    const int32_t id = Code_Variable_FindGlobalOrMinus1(name);
    if (id < 0) return nullptr;
    const RValue* slot = object->denseValues != nullptr && id < object->denseCount ? &object->denseValues[id]
                                                                                   : object->FindSlot(id);
    return slot != nullptr && RValue_GetKind(slot) != RVK_UNSET ? slot : nullptr;
}

// A missing flag counts as false, which leaves the filter in whole-target mode.
bool SingleLayer(FilterHost* filter) {
    const RValue* flag = Member(filter, "kvAffectsSingleLayerOnly");
    return flag != nullptr && RValue_ToBool(flag);
}

// A parameter value as a number, read without running script code: layer end holds the targets, the
// states, the shader and an array's items while it reads them, and a struct's valueOf could change any of
// them. A struct reads as 0.
double ParameterReal(const RValue* value) {
    // hazards: no-script: a struct, whose conversion alone runs script code, reads as 0.
    return RValue_GetKind(value) == RVK_OBJECT ? 0.0 : RValue_ToReal(value);
}
int32_t ParameterInt(const RValue* value) {
    // hazards: no-script: a struct, whose conversion alone runs script code, reads as 0.
    return RValue_GetKind(value) == RVK_OBJECT ? 0 : RValue_ToInt32(value);
}

// Sizes below 1 give 0, which keeps an empty sprite or surface from dividing by zero; 256 gives
// 0.00390625.
float Reciprocal(float size) {
    return size < 1.0f ? 0.0f : 1.0f / size;
}

void SetFloats(int handle, float a, float b) {
    const float values[4] = {a, b, 0, 0};
    Shader_SetUniformF(handle, 2, values);
}

// With all three matrices at identity, vertex positions are already clip coordinates, which the
// scaling in DrawCovering depends on.
void SetIdentityMatrices() {
    const Matrix4 identity = Matrix_Identity();
    for (int type : {MATRIX_WORLD, MATRIX_VIEW, MATRIX_PROJECTION})
        GR_Matrix_Set(type, identity);
}

// Binds the sprite's texture to the sampler's stage and sets the stage up, and writes the sprite's sizes.
// A sampler the shader never reads has no stage (stage -1), but the shader may still read the sizes.
void BindSampler(const EffectParam& param, int stage, int dimensions, int texelSize, const RValue* value) {
    EffectSpriteTexture sprite;
    // Without a usable sprite, the stage's texture and the size uniforms stay as they were.
    if (!Effects_SpriteTexture(ParameterInt(value), &sprite)) return;
    if (stage >= 0) {
        // Geometry already batched must be submitted before the stage's texture changes under it.
        GR_Batch_Flush();
        const int id = Texture_ResolveHandle(sprite.texture);
        if (id >= 0) {
            const CTexture* texture = GR_Texture_GetInfo(id);
            GR_D3D_SetTexture(stage, texture != nullptr ? texture->texture : nullptr);
        } else {
            TexturePageEntry* entry = nullptr;
            if (Texture_ClassifyHandle(sprite.texture, &entry) != TextureHandleKind::Entry)
                GR_D3D_SetTexture(stage, nullptr);
        }
    }
    const float width = static_cast<float>(sprite.width), height = static_cast<float>(sprite.height);
    SetFloats(dimensions, width, height);
    SetFloats(texelSize, Reciprocal(width), Reciprocal(height));
    // The sizes are written by now; what remains are states of a stage, so a sampler without one
    // stops here.
    if (stage < 0) return;
    const uint32_t address = param.repeat ? 0 : 1;
    const uint32_t filtering = param.filter ? 1 : 0;
    RenderStateManager::SetSamplerState(stage, kSamplerAddressU, address);
    RenderStateManager::SetSamplerState(stage, kSamplerAddressV, address);
    RenderStateManager::SetSamplerState(stage, kSamplerMag, filtering);
    RenderStateManager::SetSamplerState(stage, kSamplerMin, filtering);
}

void SetParameters(FilterHost* filter) {
    if (filter->info == nullptr) return;
    const std::vector<EffectParam>& params = filter->info->params;
    // The handles were collected at construction while the information is shared, so the second
    // bound keeps i inside the handle vectors whatever happens to the parameter list.
    for (size_t i = 0; i < params.size() && i < filter->paramHandles.size(); ++i) {
        const EffectParam& param = params[i];
        const RValue* value = param.name.empty() ? nullptr : Member(filter, param.name.c_str());
        // An unnamed parameter or an unset member is skipped, so its uniform is not written.
        if (value == nullptr) continue;
        const int handle = filter->paramHandles[i];
        if (param.type == EFFECT_PARAM_SAMPLER) {
            BindSampler(param, handle, filter->dimensionHandles[i], filter->texelSizeHandles[i], value);
        } else if (RValue_GetKind(value) == RVK_ARRAY) {
            RefDynamicArrayOfRValue* array = value->arr;
            // The count sent is the script array's current length, not the parameter's declared
            // one. Items are converted into a contiguous buffer first, since the array holds
            // RValues.
            const int32_t length = RefArray_GetLength(array);
            if (param.type == EFFECT_PARAM_FLOAT) {
                std::vector<float> floats(static_cast<size_t>(length));
                for (int32_t j = 0; j < length; ++j)
                    floats[static_cast<size_t>(j)] = Double_ToFloat(ParameterReal(&array->items[j]));
                Shader_SetUniformFloats(handle, length, floats.data());
            } else {
                std::vector<int32_t> ints(static_cast<size_t>(length));
                for (int32_t j = 0; j < length; ++j)
                    ints[static_cast<size_t>(j)] = ParameterInt(&array->items[j]);
                Shader_SetUniformInts(handle, length, ints.data());
            }
        } else if (param.type == EFFECT_PARAM_FLOAT) {
            const float values[4] = {Double_ToFloat(ParameterReal(value)), 0, 0, 0};
            Shader_SetUniformF(handle, 1, values);
        } else {
            const int32_t values[4] = {ParameterInt(value), 0, 0, 0};
            Shader_SetUniformI(handle, 1, values);
        }
    }
}

// Draws the surface over the whole target (identity matrices) and submits it.
void DrawCovering(int surface, int width, int height) {
    // Starts at the top left of clip space and scales pixels to its 2 by 2 extent, with y pointing
    // down. For 800 by 600, x runs from -1 to -1 + 800 * 2/800 = 1 and y from 1 to 1 - 600 * 2/600
    // = -1. Flushing here lets the caller change the target, shader or states straight afterwards.
    GR_Surface_DrawExt(surface, -1.0f, 1.0f, 2.0f / static_cast<float>(width), -2.0f / static_cast<float>(height),
                       0.0f, 0xFFFFFF, 1.0f);
    GR_Batch_Flush();
}

} // namespace

// Sets up what layer end must undo: a pushed target, pushed render states and the surface in
// tempSurface. That field is set only once the push has succeeded, so it tells layer end whether
// there is anything to take off.
void EffectsManager::ApplyToLayerBegin(FilterHost* filter) {
    if (!Effects_InDrawEvent() || !SingleLayer(filter)) return;
    int width = 0, height = 0;
    const int target = GR_Surface_GetTarget();
    // A negative target means that no surface is bound, so the size comes from the back buffer.
    if (target >= 0) {
        width = GR_Surface_GetWidth(target);
        height = GR_Surface_GetHeight(target);
    } else {
        GR_D3D_GetBackBufferSize(&width, &height);
    }
    const int surface = AcquireTempSurface(width, height);
    ViewArea area;
    Matrix4 view, projection;
    // The camera is saved before the target push and put back after it, so that the layer is drawn
    // with the same view as on the original target.
    const bool hadCamera = GR_Camera_SaveActive(&area, &view, &projection);
    if (surface < 0 || !GR_Surface_PushTarget(0, surface)) {
        // A surface that could not be bound goes back to the pool at once; otherwise it would stay
        // marked in use.
        if (surface >= 0) ReleaseTempSurface(surface);
        return;
    }
    filter->tempSurface = surface;
    // Clearing to zero colour and zero alpha makes pixels the layer never touches add nothing when
    // the surface is composited.
    GR_ClearAlpha(0, 0.0f);
    if (hadCamera) GR_Camera_RestoreActive(area, &view, &projection);
    RenderStateManager::PushStates();
    // Normal alpha blending would square the stored alpha: 0.5 over an empty pixel gives 0.5 * 0.5
    // = 0.25. The separate factors give 0.5 * (1 - 0) + 0 = 0.5, and a second such draw gives 0.5
    // * 0.5 + 0.5 = 0.75, the true coverage. Colour keeps its factors and so ends up
    // premultiplied. Other blend setups are left as they are.
    if (RenderStateManager::GetRenderState(kSeparateAlpha) == 0 &&
        RenderStateManager::GetRenderState(kSourceBlend) == kBlendSourceAlpha &&
        RenderStateManager::GetRenderState(kDestBlend) == kBlendInverseSourceAlpha) {
        RenderStateManager::SetRenderState(kSeparateAlpha, 1);
        RenderStateManager::SetRenderState(kAlphaSourceBlend, kBlendInverseDestAlpha);
        RenderStateManager::SetRenderState(kAlphaDestBlend, kBlendOne);
    }
}

void EffectsManager::ApplyToLayerEnd(FilterHost* filter) {
    if (!Effects_InDrawEvent()) return;
    // The mode follows the surface held, not the script flag, so a flag changed between begin and
    // end cannot unbalance the pushes and pops.
    const bool single = filter->tempSurface != -1;
    int source = GR_Surface_GetTarget();
    // The filter needs a surface to read from, so a whole-target filter does nothing while no
    // surface is bound.
    if (source < 0) {
        // What layer begin pushed comes off even when its target was taken away meanwhile.
        if (single) {
            RenderStateManager::PopStates();
            ReleaseTempSurface(filter->tempSurface);
            filter->tempSurface = -1;
        }
        return;
    }
    const int width = GR_Surface_GetWidth(source), height = GR_Surface_GetHeight(source);
    int result = -1;
    if (single) {
        // Undoes layer begin's two pushes before this function saves states of its own. The
        // temporary surface must stop being the target before the shader can sample it.
        RenderStateManager::PopStates();
        GR_Surface_PopTarget();
        source = filter->tempSurface;
    } else {
        result = AcquireTempSurface(width, height);
        // Nothing has been saved or changed yet, so returning here needs no restoring.
        if (result < 0) return;
    }

    // From here on the shader, render states, matrices and draw depth are borrowed; the end of the
    // function puts them back, so there must be no early return in between.
    CShader* savedShader = Shader_Pending();
    RenderStateManager::PushStates();
    Matrix4 world, view, projection;
    GR_Matrix_Get(MATRIX_WORLD, &world);
    GR_Matrix_Get(MATRIX_VIEW, &view);
    GR_Matrix_Get(MATRIX_PROJECTION, &projection);
    const float savedDepth = g_DrawDepth;
    ViewArea camera;
    Matrix4 cameraView, cameraProjection;
    // Without an active camera a default area stands in; only its x and y are used, for the camera
    // offset uniform.
    if (!GR_Camera_SaveActive(&camera, &cameraView, &cameraProjection)) camera = ViewArea{};

    // Single-layer mode draws straight onto the restored target. Otherwise the target is itself
    // the source, and since a surface cannot be sampled while it is being drawn to, the output
    // goes to a second one.
    const bool pushed = !single && GR_Surface_PushTarget(0, result);
    // The filter's shader is made current before the uniform writes below, because their handles
    // were looked up in it.
    Shader_SetPending(filter->shader);
    Shader_Commit();
    RenderStateManager::SetRenderState(kZTest, 0);
    RenderStateManager::SetRenderState(kZWrite, 0);
    RenderStateManager::SetRenderState(kBlendEnable, 0);
    RenderStateManager::SetRenderState(kColourWrite, 0xFFFFFFFF);
    RenderStateManager::SetRenderState(kCullMode, 0);
    SetIdentityMatrices();

    // Divides in double because a float holds whole numbers exactly only up to 16,777,216, under
    // 17 seconds in microseconds; 2,500,000 gives 2.5.
    const float seconds = static_cast<float>(static_cast<double>(filter->elapsed) / 1000000.0);
    const float time[4] = {seconds, 0, 0, 0};
    Shader_SetUniformF(filter->engineHandles[kFilterTime], 1, time);
    Shader_SetUniformF(filter->engineHandles[kFilterPTime], 1, time);
    SetFloats(filter->engineHandles[kFilterSurfaceDimensions], static_cast<float>(width), static_cast<float>(height));
    SetFloats(filter->engineHandles[kFilterSurfaceTexelSize], Reciprocal(static_cast<float>(width)),
              Reciprocal(static_cast<float>(height)));
    SetFloats(filter->engineHandles[kFilterCamOffset], camera.x, camera.y);
    const float premultiplied[4] = {single ? 1.0f : 0.0f, 0, 0, 0};
    Shader_SetUniformF(filter->engineHandles[kFilterPreMultiplyAlpha], 1, premultiplied);
    SetParameters(filter);

    if (single) {
        // The layer's colours already carry their alpha, so the source factor is one: a white
        // pixel of alpha 0.5 is stored as 0.5 and adds 0.5 to half of the target. Multiplying by
        // source alpha again would add only 0.25.
        RenderStateManager::SetRenderState(kBlendEnable, 1);
        RenderStateManager::SetRenderState(kSeparateAlpha, 0);
        RenderStateManager::SetRenderState(kSourceBlend, kBlendOne);
        RenderStateManager::SetRenderState(kDestBlend, kBlendInverseSourceAlpha);
    }
    GR_Draw_SetDepth(0.0f);
    // If the push failed in whole-target mode nothing is drawn, and the target keeps its pixels.
    if (single || pushed) DrawCovering(source, width, height);

    if (single) {
        // The draw has been flushed, so the surface can be reused. Resetting the field keeps
        // Cleanup from releasing it a second time.
        ReleaseTempSurface(filter->tempSurface);
        filter->tempSurface = -1;
    } else {
        if (pushed) {
            // Copies the filtered pixels back over the original target without the filter's
            // shader. Blending is still off, so they replace the old pixels instead of mixing with
            // them. The identity matrices are set again after the target change, as the covering
            // draw needs them.
            GR_Surface_PopTarget();
            SetIdentityMatrices();
            Shader_SetPending(nullptr);
            Shader_Commit();
            DrawCovering(result, width, height);
        }
        ReleaseTempSurface(result);
    }

    // Restores in the order states, shader, depth, matrices; the matrices come after the target
    // changes, so those cannot disturb them.
    RenderStateManager::PopStates();
    Shader_SetPending(savedShader);
    Shader_Commit();
    GR_Draw_SetDepth(savedDepth);
    GR_Matrix_Set(MATRIX_WORLD, world);
    GR_Matrix_Set(MATRIX_VIEW, view);
    GR_Matrix_Set(MATRIX_PROJECTION, projection);
}
