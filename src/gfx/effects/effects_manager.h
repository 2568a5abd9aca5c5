// EffectsManager: the one owner of layer effects and fx objects. It keeps the effect information of every
// known name (effect_info.h), makes EffectInstance objects (a FilterHost for a filter, a struct made by the
// constructor script for a scripted effect) with their parameters, counts the frames its step runs, and
// keeps the pool of temporary surfaces that filters draw through. Walking a room's effect layers belongs
// to the rooms (room/layers/layer_effects.h), which call in here.
//
// The services of higher layers reach the manager through its link, which the rooms install: script and
// sprite lookups, the instance that constructor scripts run on, and whether the current event is a Draw.
// Main thread only.
#pragma once

#include "gfx/effects/effect_info.h"

#include <cstdint>
#include <memory>

class CDataReader;
class EffectInstance;
class FilterHost;
class IntegrityReport;
class QXObjectBase;
struct RValue;

// Frame 0 of a sprite as a sampler parameter binds it.
struct EffectSpriteTexture {
    int64_t texture = -1; // a script texture handle
    int32_t width = 0, height = 0;
};

struct EffectsLink {
    // The id of the script of that name, -1 when none.
    int32_t (*findScript)(const char* name) = nullptr;
    // A new instance (rooted by the manager) that constructor scripts run on.
    QXObjectBase* (*newRootInstance)() = nullptr;
    // The index of the sprite of that name, -1 when none.
    int32_t (*findSprite)(const char* name) = nullptr;
    // Frame 0 of an existing sprite that is neither a vector nor a skeleton sprite; false otherwise.
    bool (*spriteTexture)(int32_t sprite, EffectSpriteTexture* out) = nullptr;
    // Whether the current event is Draw with subtype 0.
    bool (*inDrawEvent)() = nullptr;
};

class EffectsManager {
  public:
    static void SetLink(const EffectsLink& link);

    // FEDS: u32 (not read), u32 count, count offsets of records {name text offset, JSON text offset}, all
    // offsets absolute. A record outside the chunk or a text without its end is a load fault (false). A
    // text that is no JSON logs "JSON parse error in the effect information of %s\n" and keeps the
    // default description of the name.
    static bool LoadChunk(CDataReader& body);
    // The table's entry; else the information parsed from the global variable "<name>_info" (logged with
    // "Info string found for filter/effect \"%s\":\n%s\n"; a text that is no JSON raises "JSON parse
    // error" after the default description is stored); else the default description. Null for no name.
    static std::shared_ptr<EffectInfo> FindEffectInfo(const char* name);
    // Stores info under its name, replacing (and releasing) an older one.
    static void InsertEffectInfo(std::shared_ptr<EffectInfo> info);
    // Empties the table (shut-down and tests).
    static void FreeEffectInfo();
    // The integrity check's rules of the table: every entry is an information whose parameters' value
    // blocks hold, in the vector of the parameter's type alone, as many values as the parameter counts.
    static void CheckIntegrity(IntegrityReport& report);

    // A new effect object for the name with its defaults applied and "kvAffectsSingleLayerOnly" 0; null
    // without a name, a shader (filters) or a constructor script (scripted effects) of the information.
    [[nodiscard]] static EffectInstance* CreateEffectInstance(const char* name);

    // Game start: the root instance is dropped, so that the next constructor call runs on a new one.
    // Then the rooms attach their layers' effects and mark the manager initialised.
    static void ResetRootInstance();
    static void SetInitialised();
    static bool IsInitialised();

    // +1 at the end of every step; 32 bits wide, it wraps, and frames are compared by their difference.
    static int32_t FrameCounter();
    static void SetFrameCounter(int32_t value); // tests
    // The end of a step: pooled surfaces neither in use nor released in the last frame (or whose surface
    // is gone) are freed and leave the pool; the frame counter goes up.
    static void EndStep();
    // Game end: the root instance is dropped, every pooled surface freed and the pool emptied; the
    // manager is no longer initialised.
    static void ReleaseAll();

    // A pooled surface of that size that is not in use (marked in use), else a new RGBA8 one.
    static int AcquireTempSurface(int width, int height);
    // Returns the surface to the pool, stamped with the frame counter; an id not in use logs "Trying to
    // release temp surface %d which isn't in use\n".
    static void ReleaseTempSurface(int id);
    // The number of pooled surfaces.
    static int TempSurfaceCount();

    // A filter's "layer_begin": in single-layer mode during a Draw event, drawing is redirected into a
    // cleared temporary surface of the current target's size, with the active camera's view kept.
    static void ApplyToLayerBegin(FilterHost* filter);
    // A filter's "layer_end": during a Draw event with a surface bound, runs the filter's shader over the
    // layer's surface onto the target (single-layer mode, premultiplied alpha), or over the whole target.
    static void ApplyToLayerEnd(FilterHost* filter);
};

// True (with *out set when out is given) when the value holds an effect object.
bool Effect_FromValue(const RValue* value, EffectInstance** out);
// The struct inside the effect object the value holds; null otherwise.
QXObjectBase* Effect_GetFilterHost(const RValue* value);
// Calls the struct's member of that name with self the struct when it is a method; nothing otherwise.
void Effect_CallMethod(QXObjectBase* effectStruct, const char* name, int32_t argc, RValue* args);
