// EffectInstance: the script-visible effect object (object kind 22) that fx_create and layer effects
// hand out. It wraps the effect's struct (a FilterHost for a filter, the struct a constructor script made
// for a scripted effect) and the effect's information; parameters are members of that struct, named as
// the information names them. The collector owns it; marking it marks its struct. Main thread only.
#pragma once

#include "gfx/effects/effect_info.h"
#include "runtime/values/qx_object.h"

#include <cstdint>
#include <memory>

struct RValue;

class EffectInstance : public QXObjectBase {
  public:
    // A registered effect object over the struct (stored with the write barrier), with the next serial
    // and no step yet.
    EffectInstance(QXObjectBase* effectStruct, std::shared_ptr<EffectInfo> information);

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    // Drops the struct, then the usual pre-free.
    void PreFree() override;

    // Sets the defaults of every parameter that has a name and defaults (see SetParameterRaw).
    void ApplyDefaults();
    // The struct member of the name becomes the values: with fewer than two values one value (float as
    // a number, int as an int32, bool as the int32 0 or 1, sampler as the int32 index of the sprite of
    // that name, -1 when none), else a new array of them converted alike. The values come from the
    // vector of the type. Memory for the array refused with errors muted leaves the member as it was.
    void SetParameterRaw(const char* name, int32_t type, const EffectValues& values);
    // A copy of the value into the member when the information has that parameter; false otherwise.
    bool SetParameter(const char* name, const RValue* value);
    // Copies each parameter that source has set; false when the effect has no parameters or source is
    // null.
    bool SetParameters(QXObjectBase* source);
    // The member slot of a parameter of that name (created when missing); null for another name.
    RValue* GetParameter(const char* name);
    // A new struct of class "EffectParameterObject" holding a copy of every parameter's member; null
    // without parameters.
    QXObjectBase* GetParameters();
    // out (released first) becomes a new array of the parameter names; nothing without parameters, and
    // nothing when memory for the array is refused with errors muted.
    void GetParameterNames(RValue* out);
    // The struct's "kvAffectsSingleLayerOnly" member when it is set, else null.
    RValue* GetSingleLayer();
    // Sets "kvAffectsSingleLayerOnly" to the int32 on (1 or 0).
    void SetSingleLayer(bool on);

    QXObjectBase* effect = nullptr;
    std::shared_ptr<EffectInfo> info; // shared with the table, so a replaced name leaves it intact
    int32_t serial = 0;
    int32_t lastStepFrame = -1;
};
