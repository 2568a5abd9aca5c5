/*
 * Connects the script names for path following and time lines to the instance's own accessors.
 * InstanceVariables_RegisterPath registers the pairs; a read then calls a CInstance reader or
 * tests a flag bit, and a write converts the RValue and calls a CInstance setter. Three
 * conversions are in use, and which one a variable gets decides how fractional input is treated:
 * VarFloat, VarNearest for the end action and time line index, and VarTruthAboveHalf for the two
 * switches.
 */
#include "instance/builtins/instance_variable_values.h"
#include "instance/builtins/instance_variables.h"
#include "instance/instances/instance.h"
#include "runtime/registries/builtin_variables.h"

namespace {

// An unchecked cast, so self must be a CInstance. The unnamed namespace keeps this function apart
// from the one of the same name in the motion variables.
CInstance* Self(QXObjectBase* self) {
    return static_cast<CInstance*>(self);
}

// Getters read through the instance's path readers, which allocate nothing; setters go through its
// path setters, which make the path-and-time-line state on first use.
#define HC_PATH_GETTER(name, reader)                                                                         \
    bool name(QXObjectBase* self, int32_t, RValue* out) {                                                    \
        return VarAnswer(out, Self(self)->reader());                                                         \
    }
// For quantities that may hold fractions, such as a position, speed or scale; the value is passed
// on as a float, unrounded.
#define HC_PATH_SETTER(name, writer)                                                                         \
    bool name(QXObjectBase* self, int32_t, RValue* value) {                                                  \
        Self(self)->writer(VarFloat(value));                                            \
        return true;                                                                                         \
    }
// For values that name a choice or an index rather than an amount: the conversion is VarNearest,
// so a fraction is not handed on as VarFloat would do.
#define HC_PATH_NEAREST_SETTER(name, writer)                                                                 \
    bool name(QXObjectBase* self, int32_t, RValue* value) {                                                  \
        Self(self)->writer(VarNearest(value));                                                               \
        return true;                                                                                         \
    }

// path_index has a getter and no setter in these lists; path_start is the script call that hands a
// path to the instance.
HC_PATH_GETTER(GV_PathIndex, GetPathIndex)
HC_PATH_GETTER(GV_PathPosition, GetPathPosition)
HC_PATH_GETTER(GV_PathPositionPrevious, GetPathPositionPrevious)
HC_PATH_GETTER(GV_PathSpeed, GetPathSpeed)
HC_PATH_GETTER(GV_PathScale, GetPathScale)
HC_PATH_GETTER(GV_PathOrientation, GetPathOrientation)
HC_PATH_GETTER(GV_PathEndAction, GetPathEndAction)
HC_PATH_GETTER(GV_TimelineIndex, GetTimelineIndex)
HC_PATH_GETTER(GV_TimelinePosition, GetTimelinePosition)
HC_PATH_GETTER(GV_TimelineSpeed, GetTimelineSpeed)
HC_PATH_SETTER(SV_PathPosition, SetPathPosition)
HC_PATH_SETTER(SV_PathPositionPrevious, SetPathPositionPrevious)
HC_PATH_SETTER(SV_PathSpeed, SetPathSpeed)
HC_PATH_SETTER(SV_PathScale, SetPathScale)
HC_PATH_SETTER(SV_PathOrientation, SetPathOrientation)
HC_PATH_SETTER(SV_TimelinePosition, SetTimelinePosition)
HC_PATH_SETTER(SV_TimelineSpeed, SetTimelineSpeed)
HC_PATH_NEAREST_SETTER(SV_PathEndAction, SetPathEndAction)
HC_PATH_NEAREST_SETTER(SV_TimelineIndex, SetTimelineIndex)

#undef HC_PATH_GETTER
#undef HC_PATH_SETTER
#undef HC_PATH_NEAREST_SETTER

bool GV_TimelineRunning(QXObjectBase* self, int32_t, RValue* out) {
    // Running and looping are bits in the instance's flags, so reading them does not involve the
    // path readers.
    return VarAnswer(out, (Self(self)->flags & INSTANCE_TIMELINE_RUNNING) != 0);
}
bool SV_TimelineRunning(QXObjectBase* self, int32_t, RValue* value) {
    // The time line switches use a different truth conversion from solid, visible and persistent,
    // which use VarTruthNonZero. Exchanging the two helpers could change how a script's fractional
    // values are taken.
    Self(self)->SetTimelineRunning(VarTruthAboveHalf(value));
    return true;
}
bool GV_TimelineLoop(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, (Self(self)->flags & INSTANCE_TIMELINE_LOOP) != 0);
}
bool SV_TimelineLoop(QXObjectBase* self, int32_t, RValue* value) {
    Self(self)->SetTimelineLoop(VarTruthAboveHalf(value));
    return true;
}

} // namespace

// The strings are the names scripts use, so they must stay as spelled, including
// path_positionprevious without a second underscore.
void InstanceVariables_RegisterPath() {
    Variable_BuiltIn_Add("path_index", GV_PathIndex, nullptr);
    Variable_BuiltIn_Add("path_position", GV_PathPosition, SV_PathPosition);
    Variable_BuiltIn_Add("path_positionprevious", GV_PathPositionPrevious, SV_PathPositionPrevious);
    Variable_BuiltIn_Add("path_speed", GV_PathSpeed, SV_PathSpeed);
    Variable_BuiltIn_Add("path_scale", GV_PathScale, SV_PathScale);
    Variable_BuiltIn_Add("path_orientation", GV_PathOrientation, SV_PathOrientation);
    Variable_BuiltIn_Add("path_endaction", GV_PathEndAction, SV_PathEndAction);
    Variable_BuiltIn_Add("timeline_index", GV_TimelineIndex, SV_TimelineIndex);
    Variable_BuiltIn_Add("timeline_position", GV_TimelinePosition, SV_TimelinePosition);
    Variable_BuiltIn_Add("timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed);
    Variable_BuiltIn_Add("timeline_running", GV_TimelineRunning, SV_TimelineRunning);
    Variable_BuiltIn_Add("timeline_loop", GV_TimelineLoop, SV_TimelineLoop);
}
