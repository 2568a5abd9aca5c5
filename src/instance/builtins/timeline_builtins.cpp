#include "instance/builtins/timeline_builtins.h"

#include "base/console/console.h"
#include "builtins/types/type_builtins.h"
#include "instance/events/timeline.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/script_ref.h"

namespace {

CTimeLine* ArgTimeLine(RValue* args) {
    return TimeLine_Data(Arg_GetInt32(args, 0));
}

// A method value names its function (100000 + a script's index, or a built-in's index; -1 for
// none); anything else is read as an integer id.
int32_t ScriptIdOf(RValue* args, int index) {
    const RValue& value = args[index];
    if (RValue_GetKind(&value) == RVK_OBJECT && value.obj && value.obj->objectKind == OBJECT_KIND_METHOD)
        return Method_GetFunctionIndex(&value);
    return Arg_GetInt32(args, index);
}

void F_TimeLineExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithBool(result, ArgTimeLine(args) != nullptr);
}

void F_TimeLineGetName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetString(result, TimeLine_GetName(Arg_GetInt32(args, 0)));
}

void F_TimeLineAdd(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_ReplaceWithReal(result, TimeLine_Add());
}

void F_TimeLineDelete(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (!TimeLine_Delete(Arg_GetInt32(args, 0))) {
        Code_RaiseError("Trying to delete non-existing timeline.");
        RValue_ReplaceWithBool(result, false);
        return;
    }
    RValue_ReplaceWithBool(result, true);
}

// The arguments first, then the time line: a conversion that runs script code (which may delete it) runs
// before it is found.
void F_TimeLineMomentClear(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0), moment = Arg_GetInt32(args, 1);
    if (CTimeLine* line = TimeLine_Data(index)) line->ClearMoment(moment);
}

void F_TimeLineClear(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CTimeLine* line = ArgTimeLine(args)) line->DeleteMoments();
}

void F_TimeLineMomentAdd(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    DebugConsole().Output("timeline_moment_add :: deprecated function\n");
}

void F_TimeLineMomentAddScript(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t time = Arg_GetInt32(args, 1);
    const int32_t script = ScriptIdOf(args, 2);
    // A negative id names no script: it is refused as a missing time line is, rather than stored as a
    // moment that can never run.
    if (script < 0) return;
    // Found after the arguments are read: reading a struct argument runs script code, which may delete
    // the time line.
    CTimeLine* line = TimeLine_Data(id);
    if (!line) return;
    if (line->FindMoment(time) >= 0)
        line->SetMomentScript(time, script);
    else
        line->AddMomentScript(time, script);
}

void F_TimeLineSize(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CTimeLine* line = ArgTimeLine(args);
    RValue_ReplaceWithReal(result, line ? line->Size() : -1);
}

void F_TimeLineMaxMoment(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CTimeLine* line = ArgTimeLine(args);
    RValue_ReplaceWithReal(result, line ? line->GetMomentTime(line->Size() - 1) : -1);
}

} // namespace

void TimeLine_InitFunctions() {
    Function_Add("timeline_exists", F_TimeLineExists, 1);
    Function_Add("timeline_get_name", F_TimeLineGetName, 1);
    Function_Add("timeline_add", F_TimeLineAdd, 0);
    Function_Add("timeline_delete", F_TimeLineDelete, 1);
    Function_Add("timeline_moment_clear", F_TimeLineMomentClear, 2);
    Function_Add("timeline_clear", F_TimeLineClear, 1);
    Function_Add("timeline_moment_add", F_TimeLineMomentAdd, -1);
    Function_Add("timeline_moment_add_script", F_TimeLineMomentAddScript, 3);
    Function_Add("timeline_size", F_TimeLineSize, 1);
    Function_Add("timeline_max_moment", F_TimeLineMaxMoment, 1);
}
