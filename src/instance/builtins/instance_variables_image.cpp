/*
 * Exposes an instance's sprite, frame, scale, angle, alpha, blend and mask as built-in variables.
 * InstanceVariables_RegisterImage hands getter and setter pairs to the variable registry, which
 * later calls them with the instance as self. Getters write a real through VarAnswer; setters
 * convert the value first and then either call a CInstance method or, for image_speed, store the
 * field directly. The array index parameter is ignored throughout, and every accessor returns
 * true. Image_single has no field of its own: it is derived from image_speed and the frame.
 */
#include "instance/builtins/instance_variable_values.h"
#include "instance/builtins/instance_variables.h"
#include "instance/instances/instance.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/builtin_variables.h"

namespace {

CInstance* Self(QXObjectBase* self) {
    // The cast is unchecked, so these accessors must be called only with an instance, never with a
    // plain struct or null.
    return static_cast<CInstance*>(self);
}

bool GV_SpriteIndex(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, Self(self)->sprite_index);
}
bool SV_SpriteIndex(QXObjectBase* self, int32_t, RValue* value) {
    // Converted with RValue_ToInt32, not with the VarNearest rounding that mask_index uses.
    Self(self)->SetSpriteIndex(RValue_ToInt32(value));
    return true;
}

bool GV_ImageIndex(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, Self(self)->GetImageIndex());
}
bool SV_ImageIndex(QXObjectBase* self, int32_t, RValue* value) {
    // VarFloat keeps the fraction, so a frame position such as 2.5 is passed on as it is.
    Self(self)->SetImageIndex(VarFloat(value));
    return true;
}

// -1 while the image animates; else the frame.
bool GV_ImageSingle(QXObjectBase* self, int32_t, RValue* out) {
    CInstance* instance = Self(self);
    // Any speed other than 0 counts as animating, negative ones included.
    if (instance->image_speed != 0) return VarAnswer(out, -1);
    return VarAnswer(out, instance->GetImageIndex());
}
bool SV_ImageSingle(QXObjectBase* self, int32_t, RValue* value) {
    CInstance* instance = Self(self);
    const double frame = VarNumber(value);
    // A negative value restarts the animation at speed 1 and leaves the frame alone. The earlier
    // speed is not remembered: an instance running at 2 goes on at 1 after -1 is written.
    if (frame < 0) {
        instance->image_speed = 1;
        return true;
    }
    // Writing 3 sets the frame to 3 and the speed to 0, so a later read takes the frame branch of
    // the getter instead of answering -1.
    instance->SetImageIndex(Double_ToFloat(frame));
    instance->image_speed = 0;
    return true;
}

bool GV_ImageNumber(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, Self(self)->GetImageNumber());
}

bool GV_ImageSpeed(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, Self(self)->image_speed);
}
bool SV_ImageSpeed(QXObjectBase* self, int32_t, RValue* value) {
    // Stored straight into the field, while scale, angle, alpha and blend go through CInstance
    // methods; a write to those that bypassed the methods would skip whatever they do besides
    // storing.
    Self(self)->image_speed = VarFloat(value);
    return true;
}

bool GV_ImageXScale(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, Self(self)->image_xscale);
}
bool SV_ImageXScale(QXObjectBase* self, int32_t, RValue* value) {
    Self(self)->SetImageXScale(VarFloat(value));
    return true;
}
bool GV_ImageYScale(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, Self(self)->image_yscale);
}
bool SV_ImageYScale(QXObjectBase* self, int32_t, RValue* value) {
    Self(self)->SetImageYScale(VarFloat(value));
    return true;
}
bool GV_ImageAngle(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, Self(self)->image_angle);
}
bool SV_ImageAngle(QXObjectBase* self, int32_t, RValue* value) {
    Self(self)->SetImageAngle(VarFloat(value));
    return true;
}
bool GV_ImageAlpha(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, Self(self)->image_alpha);
}
bool SV_ImageAlpha(QXObjectBase* self, int32_t, RValue* value) {
    Self(self)->SetImageAlpha(VarFloat(value));
    return true;
}
bool GV_ImageBlend(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, Self(self)->image_blend);
}
bool SV_ImageBlend(QXObjectBase* self, int32_t, RValue* value) {
    // Arg_GetUint32 expects an argument array, so the single value is passed as an array of one
    // and read at index 0. The blend is handled as an unsigned integer and never passes through a
    // float, which could not hold every 32-bit value exactly.
    Self(self)->SetImageBlend(Arg_GetUint32(value, 0));
    return true;
}

// The sprite's size or origin scaled by the instance's scale on that axis; 0 without a sprite.
enum class SpriteMeasure { Width, Height, XOrigin, YOrigin };
template <SpriteMeasure Measure> bool GV_SpriteMeasure(QXObjectBase* self, int32_t, RValue* out) {
    CInstance* instance = Self(self);
    // The index is tested before Sprite_Get because the sprite is dereferenced right after.
    if (!Sprite_Exists(instance->sprite_index)) return VarAnswer(out, 0);
    const CSprite* sprite = Sprite_Get(instance->sprite_index);
    // Measure is a template argument, so each of the four variables gets its own getter with the
    // plain signature the registry takes. The sign of the scale is kept: a width of 32 at an
    // image_xscale of -2 reads as -64.
    switch (Measure) {
    case SpriteMeasure::Width:
        return VarAnswer(out, sprite->width * instance->image_xscale);
    case SpriteMeasure::Height:
        return VarAnswer(out, sprite->height * instance->image_yscale);
    case SpriteMeasure::XOrigin:
        return VarAnswer(out, sprite->xOrigin * instance->image_xscale);
    case SpriteMeasure::YOrigin:
        return VarAnswer(out, sprite->yOrigin * instance->image_yscale);
    }
    // No enumerator gets here; it gives the function a return value on every path.
    return VarAnswer(out, 0);
}

bool GV_MaskIndex(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, Self(self)->mask_index);
}
bool SV_MaskIndex(QXObjectBase* self, int32_t, RValue* value) {
    // Rounds to the nearest integer with ties to even: 2.6 gives 3, while 2.5 gives 2.
    Self(self)->SetMaskIndex(VarNearest(value));
    return true;
}

} // namespace

void InstanceVariables_RegisterImage() {
    Variable_BuiltIn_Add("sprite_index", GV_SpriteIndex, SV_SpriteIndex);
    Variable_BuiltIn_Add("image_index", GV_ImageIndex, SV_ImageIndex);
    Variable_BuiltIn_Add("image_single", GV_ImageSingle, SV_ImageSingle);
    // A null setter registers a variable without a write handler. It is used for image_number and
    // the four sprite measures, which are computed on reading and have no field to store into.
    Variable_BuiltIn_Add("image_number", GV_ImageNumber, nullptr);
    Variable_BuiltIn_Add("sprite_width", GV_SpriteMeasure<SpriteMeasure::Width>, nullptr);
    Variable_BuiltIn_Add("sprite_height", GV_SpriteMeasure<SpriteMeasure::Height>, nullptr);
    Variable_BuiltIn_Add("sprite_xoffset", GV_SpriteMeasure<SpriteMeasure::XOrigin>, nullptr);
    Variable_BuiltIn_Add("sprite_yoffset", GV_SpriteMeasure<SpriteMeasure::YOrigin>, nullptr);
    Variable_BuiltIn_Add("image_xscale", GV_ImageXScale, SV_ImageXScale);
    Variable_BuiltIn_Add("image_yscale", GV_ImageYScale, SV_ImageYScale);
    Variable_BuiltIn_Add("image_angle", GV_ImageAngle, SV_ImageAngle);
    Variable_BuiltIn_Add("image_alpha", GV_ImageAlpha, SV_ImageAlpha);
    Variable_BuiltIn_Add("image_blend", GV_ImageBlend, SV_ImageBlend);
    Variable_BuiltIn_Add("image_speed", GV_ImageSpeed, SV_ImageSpeed);
    Variable_BuiltIn_Add("mask_index", GV_MaskIndex, SV_MaskIndex);
}
