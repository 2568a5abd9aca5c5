// What runs around the drawing of a layer: the depth its contents are drawn at (the forced draw depth
// when one is forced), its begin and end scripts, its shader, and the calls into its effect, which the
// effects subsystem answers through a hook. Main thread only.
#pragma once

#include <cstdint>

class CLayer;
class CRoom;
class QXObjectBase;
struct RValue;

// The forced draw depth: while forced, every layer draws at that depth instead of its own. It lives
// for the whole process.
struct LayerForcedDepth {
    bool forced = false;
    float depth = 0; // held to -16000..16000 by whoever stores it
};
extern LayerForcedDepth g_LayerForcedDepth;

// g_DrawDepth for the layer's contents: the forced depth when one is forced, else the layer's depth
// held to -16000..16000.
void Layer_SetDrawDepth(const CLayer* layer);

// Runs a begin or end script with the current event triple set to (layer id, type, subtype), restored
// afterwards however the script ends. An object value is called as a method with the camera script
// instance as self and other; otherwise the value is a script index (-1 runs nothing), run on the
// shared layer-script instance (made when missing), which sits on the layer for the call.
void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t subtype);

// Calls the method of that name of the layer's filter host (the effect its effect value stands for) with
// the layer id (an int32 value), the event triple set to (layer id, type, subtype) for the call. Nothing
// without a host.
void Layer_CallEffectMethod(const CLayer* layer, const char* name, int32_t type, int32_t subtype);

// Around a layer of the room's drawn contents: the effect's "layer_begin" (with the effect-hooks flag),
// the layer's shader and its begin script; then its end script, the shader reset (when it has a
// shader) and the effect's "layer_end". Each script may destroy the layer: what follows it is done only
// while the layer is still the room's, except that a shader the layer had is reset.
void Layer_BeginContents(CRoom* room, const CLayer* layer, int32_t type, int32_t subtype);
void Layer_EndContents(CRoom* room, const CLayer* layer, int32_t type, int32_t subtype);
