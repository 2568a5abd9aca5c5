// The script properties of curves (name, channels), channels (name, type, iterations, points) and
// points (posx, value). A member other than an array member read or written with an array index raises
// "trying to index a property which is not an array".
#include "sequence/curves/anim_curve_properties.h"
#include "base/memory/memory_manager.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/code_error.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/rvalue.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_values.h"

#include <vector>

namespace {

// One pointer for each object kind, null at first; the init functions at the end pass its address,
// so all objects of a kind share it.
QXObjectBase* s_curvePrototype = nullptr;
QXObjectBase* s_channelPrototype = nullptr;
QXObjectBase* s_pointPrototype = nullptr;

// The object as a T when its kind matches, else null. The cast is unchecked, so kind and T must
// belong together; the accessors below do nothing on null.
template <typename T> T* Of(QXObjectBase* self, int32_t kind) {
    return self != nullptr && self->objectKind == kind ? static_cast<T*>(self) : nullptr;
}

CAnimCurve* CurveOf(QXObjectBase* self) {
    return Of<CAnimCurve>(self, OBJECT_KIND_ANIMCURVE);
}
CAnimCurveChannel* ChannelOf(QXObjectBase* self) {
    return Of<CAnimCurveChannel>(self, OBJECT_KIND_ANIMCURVE_CHANNEL);
}
CCurvePoint* PointOf(QXObjectBase* self) {
    return Of<CCurvePoint>(self, OBJECT_KIND_ANIMCURVE_POINT);
}

// A name that was never set is null, so it is replaced before it reaches the string value.
void SetName(RValue* result, const char* name) {
    RValue_SetString(result, name != nullptr ? name : "");
}

// An array member's read: the whole list as a new array, or one entry by index.
template <typename T>
void GetList(T* const* items, int32_t count, RValue* result, int32_t argc, const RValue* args) {
    // Reads carry only the index, so any argument means a single entry is wanted. With 3 entries,
    // indices 0 to 2 are valid; 3 and -1 raise the error.
    if (argc > 0) {
        const int32_t index = Sequence_IndexArgument(args, 0);
        if (index < 0 || index >= count) {
            Code_RaiseError("Trying to access entry %d in an array with %d elements", index, count);
            return;
        }
        Sequence_SetObjectResult(result, items[index]);
        return;
    }
    // Each read makes a fresh array, so a script that adds or removes elements in it does not
    // alter the holder's list until it assigns the array back. The entries are the holder's own
    // objects, though, and a change to one of them is seen at once.
    RefDynamicArrayOfRValue* array = Sequence_NewArrayResult(result, count);
    if (array == nullptr) return;
    for (int32_t i = 0; i < count; ++i)
        if (items[i] != nullptr) Sequence_SetArrayObject(array, i, items[i]);
}

// The objects of an array value of the kind, for a list member's write; false (after raising the
// error where one is due) when nothing must change.
template <typename T>
bool ReadList(const RValue* value, int32_t kind, const char* invalidArray, const char* notEntry,
              std::vector<T*>* out) {
    // A value that is not an array is ignored without an error, unlike a bad entry inside an
    // array.
    if (RValue_GetKind(value) != RVK_ARRAY || value->arr == nullptr) return false;
    const RefDynamicArrayOfRValue* array = value->arr;
    if (array->length > 0 && array->items == nullptr) {
        Code_RaiseErrorText(invalidArray);
        return false;
    }
    // Objects are gathered in out before the caller touches its holder, so a wrong entry at
    // position 2 leaves the old list whole even though entries 0 and 1 were fine. An empty array
    // succeeds and clears the list.
    for (int32_t i = 0; i < array->length; ++i) {
        CSequenceBaseClass* object = Sequence_ObjectOfKind(&array->items[i], kind);
        if (object == nullptr) {
            Code_RaiseError(notEntry, i);
            return false;
        }
        out->push_back(static_cast<T*>(object));
    }
    return true;
}

void GetCurveName(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    CAnimCurve* curve = CurveOf(self);
    // A read allows no arguments besides the object itself; a write below allows one, the value,
    // and a second one would be an index.
    if (curve == nullptr || Sequence_RejectIndex(argc, 0)) return;
    SetName(result, curve->name);
}

void SetCurveName(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CAnimCurve* curve = CurveOf(self);
    if (curve == nullptr || argc < 1 || Sequence_RejectIndex(argc, 1)) return;
    Sequence_ReplaceText(&curve->name, Arg_GetString(args, 0));
    curve->IsChangedSince(curve->changeStamp);
    curve->MarkChanged();
}

void GetChannels(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    if (CAnimCurve* curve = CurveOf(self)) GetList(curve->channels, curve->channelCount, result, argc, args);
}

// Replaces the whole list. Single entries can be read by index but not written, so a script has to
// read the array, alter it and assign it back.
void SetChannels(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CAnimCurve* curve = CurveOf(self);
    if (curve == nullptr || argc < 1) return;
    if (argc >= 2) {
        Code_RaiseError("Can't currently set an individual element of the channels property");
        return;
    }
    std::vector<CAnimCurveChannel*> channels;
    if (!ReadList(&args[0], OBJECT_KIND_ANIMCURVE_CHANNEL, "Invalid array passed to channels property",
                  "Entry %d in array passed to channels property is not an animation curve channel",
                  &channels))
        return;
    // On refusal the curve still has its old channels, so its change stamp is left alone too.
    if (!curve->SetChannels(channels.data(), static_cast<int32_t>(channels.size()))) return;
    curve->IsChangedSince(curve->changeStamp);
    curve->MarkChanged();
}

void GetChannelName(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    CAnimCurveChannel* channel = ChannelOf(self);
    if (channel == nullptr || Sequence_RejectIndex(argc, 0)) return;
    SetName(result, channel->name);
}

void SetChannelName(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CAnimCurveChannel* channel = ChannelOf(self);
    if (channel == nullptr || argc < 1 || Sequence_RejectIndex(argc, 1)) return;
    Sequence_ReplaceText(&channel->name, Arg_GetString(args, 0));
    // This must come before MarkChanged. NeedsRebuild looks for points newer than the channel's
    // stamp, and a newer channel stamp would hide them: with the channel at 5 and a point at 7,
    // marking the channel 8 first would keep the old polyline in use. The name itself has no
    // effect on the samples.
    if (channel->NeedsRebuild()) channel->Rebuild();
    channel->MarkChanged();
}

// The field is a template argument, so type and iterations each get a plain function that fits a
// row of the member table. The integer reaches the script as a real.
template <int32_t CAnimCurveChannel::*Field>
void GetChannelNumber(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    CAnimCurveChannel* channel = ChannelOf(self);
    if (channel == nullptr || Sequence_RejectIndex(argc, 0)) return;
    RValue_SetReal(result, channel->*Field);
}

// type and iterations: no range check; the polyline is built again on the next evaluation.
template <int32_t CAnimCurveChannel::*Field>
void SetChannelNumber(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CAnimCurveChannel* channel = ChannelOf(self);
    if (channel == nullptr || argc < 1 || Sequence_RejectIndex(argc, 1)) return;
    channel->*Field = RValue_ToInt32(&args[0]);
    // A count of 0 forces a build whatever the stamps say, so the mark that follows cannot hide an
    // earlier point change as it could in SetChannelName. The sample array and its capacity stay
    // for reuse.
    channel->sampleCount = 0;
    channel->MarkChanged();
}

void GetPoints(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    if (CAnimCurveChannel* channel = ChannelOf(self))
        GetList(channel->points, channel->pointCount, result, argc, args);
}

void SetPoints(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CAnimCurveChannel* channel = ChannelOf(self);
    if (channel == nullptr || argc < 1) return;
    if (argc >= 2) {
        Code_RaiseError("Can't currently set an individual element of the points property");
        return;
    }
    std::vector<CCurvePoint*> points;
    if (!ReadList(&args[0], OBJECT_KIND_ANIMCURVE_POINT, "Invalid array passed to points property",
                  "Entry %d in array passed to points property is not a point", &points))
        return;
    // The channel's own SetPoints empties the polyline, so no reset is needed here. When it fails,
    // points, polyline and stamp all stay as they were.
    if (!channel->SetPoints(points.data(), static_cast<int32_t>(points.size()))) return;
    channel->MarkChanged();
}

template <float CCurvePoint::*Field>
void GetPointNumber(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    CCurvePoint* point = PointOf(self);
    if (point == nullptr || Sequence_RejectIndex(argc, 0)) return;
    RValue_SetReal(result, point->*Field);
}

// Only the point is marked; it does not know its channel. The channel finds the newer stamp when
// it next checks NeedsRebuild. A new posx does not move the point within the channel's list, whose
// order is the one sampled.
template <float CCurvePoint::*Field>
void SetPointNumber(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CCurvePoint* point = PointOf(self);
    if (point == nullptr || argc < 1 || Sequence_RejectIndex(argc, 1)) return;
    point->*Field = Sequence_SetterFloat(&args[0]);
    point->MarkChanged();
}

constexpr PrototypeAccessorRow kCurveMembers[] = {
    {"name", GetCurveName, SetCurveName},
    {"channels", GetChannels, SetChannels},
};

// Each row holds a member's script name, its getter and its setter. Only the list getters, here
// the one for points, accept an index.
constexpr PrototypeAccessorRow kChannelMembers[] = {
    {"name", GetChannelName, SetChannelName},
    {"type", GetChannelNumber<&CAnimCurveChannel::type>, SetChannelNumber<&CAnimCurveChannel::type>},
    {"iterations", GetChannelNumber<&CAnimCurveChannel::iterations>,
     SetChannelNumber<&CAnimCurveChannel::iterations>},
    {"points", GetPoints, SetPoints},
};

// The handle offsets have no row, so these accessors reach a point's position and value but not
// the handles that shape a Bezier channel.
constexpr PrototypeAccessorRow kPointMembers[] = {
    {"posx", GetPointNumber<&CCurvePoint::posx>, SetPointNumber<&CCurvePoint::posx>},
    {"value", GetPointNumber<&CCurvePoint::value>, SetPointNumber<&CCurvePoint::value>},
};

// Takes the row count from the array's type, so a row added to a table is counted without further
// edits: kChannelMembers gives 4.
template <size_t N> constexpr int32_t CountOf(const PrototypeAccessorRow (&)[N]) {
    return static_cast<int32_t>(N);
}

} // namespace

// The three init functions differ only in prototype pointer, names and table. The table must match
// the object's kind, or CurveOf, ChannelOf and PointOf give null and its members do nothing.
void AnimCurve_InitProperties(CAnimCurve* curve) {
    curve->InitPrototypeAccessors(&s_curvePrototype, "AnimationCurve", "AnimationCurvePrototype",
                                  kCurveMembers, CountOf(kCurveMembers));
}

void AnimCurveChannel_InitProperties(CAnimCurveChannel* channel) {
    channel->InitPrototypeAccessors(&s_channelPrototype, "AnimationCurveChannel",
                                    "AnimationCurveChannelPrototype", kChannelMembers,
                                    CountOf(kChannelMembers));
}

void CurvePoint_InitProperties(CCurvePoint* point) {
    point->InitPrototypeAccessors(&s_pointPrototype, "CurvePoint", "CurvePointPrototype", kPointMembers,
                                  CountOf(kPointMembers));
}
