// The global-script wrappers, the blend-mode setter and the two global init scripts.
#include "game/compat/compat_scripts.h"

#include "game/compat/compat_support.h"
#include "game/game_calls.h"
#include "game/game_frame.h"
#include "gfx/draw/draw_state.h"
#include "runtime/gc/gc.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/variable_access.h"
#include "script/vm/compiled_calls.h"

namespace {

// A wrapper's work: global v becomes a new method of body bound to self (the global object), self
// staying on the temporary-root stack while the method is made; the result is undefined.
void Publish(const char* name, int32_t line, GameVariable v,
             void (*body)(QXObjectBase*, QXObjectBase*, RValue*, int32_t, RValue**), QXObjectBase* self,
             RValue* result) {
    GameFrame<1> frame(name, self);
    // Releases whatever the caller's result held before it is overwritten; the wrapper itself has
    // nothing to return.
    RValue_FreeAndSetUndefined(result);
    // A line of 0 means that none is reported to the frame.
    if (line > 0) frame.Line(line);
    GCOwnerScope root(self);
    // The cast erases the function's type, so the typed body parameter is what makes the compiler
    // check that each published function has the script call form.
    VM_MakeMethod(frame.Temp(0), reinterpret_cast<const void*>(body), self);
    // The method is stored as a variable of self, so a wrapper has to be called with the global
    // object as self. Running it again replaces the earlier method.
    Variable_SetValue(self, Game_VariableId(v), ARRAY_INDEX_NONE, frame.Temp(0));
}

// A global init script's work: the body runs with the same self and other, a temporary result and
// no arguments.
void RunInit(const char* name, int32_t line,
             void (*body)(QXObjectBase*, QXObjectBase*, RValue*, int32_t, RValue**), QXObjectBase* self,
             QXObjectBase* other, RValue* result) {
    GameFrame<1> frame(name, self);
    RValue_FreeAndSetUndefined(result);
    if (line > 0) frame.Line(line);
    // The body gets a null argument array, so it must not read arguments; both bodies passed here
    // ignore them. Its result stays in the temporary, and the caller sees undefined.
    body(self, other, frame.Temp(0), 0, nullptr);
}

} // namespace

// Publishing does not touch the blend mode; that changes when the stored method is called.
void kvl_GlobalScript_draw_set_blend_mode(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t,
                                          RValue**) {
    Publish("kvl_GlobalScript_draw_set_blend_mode", 3, GV_draw_set_blend_mode, kvl_Script_draw_set_blend_mode,
            self, result);
}

// The published body calls the object_get_depth body directly, so these two wrappers can run in
// either order.
void kvl_GlobalScript_instance_create(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t, RValue**) {
    Publish("kvl_GlobalScript_instance_create", 5, GV_instance_create, kvl_Script_instance_create, self,
            result);
}

// Makes the lookup callable but does not fill the table it reads; the __global_object_depths body
// does that.
void kvl_GlobalScript_object_get_depth(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t, RValue**) {
    Publish("kvl_GlobalScript_object_get_depth", 4, GV_object_get_depth, kvl_Script_object_get_depth, self,
            result);
}

void kvl_GlobalScript___view_get(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t, RValue**) {
    Publish("kvl_GlobalScript___view_get", 1, GV___view_get, kvl_Script___view_get, self, result);
}

void kvl_GlobalScript___view_set(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t, RValue**) {
    Publish("kvl_GlobalScript___view_set", 1, GV___view_set, kvl_Script___view_set, self, result);
}

void kvl_GlobalScript___view_set_internal(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t,
                                          RValue**) {
    Publish("kvl_GlobalScript___view_set_internal", 1, GV___view_set_internal, kvl_Script___view_set_internal,
            self, result);
}

void kvl_GlobalScript___init_view(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t, RValue**) {
    Publish("kvl_GlobalScript___init_view", 0, GV___init_view, kvl_Script___init_view, self, result);
}

void kvl_GlobalScript___init_global(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t, RValue**) {
    Publish("kvl_GlobalScript___init_global", 1, GV___init_global, kvl_Script___init_global, self, result);
}

// The depth tables are not built here but each time the body runs, either through this method or
// through kvl_GlobalScript_1.
void kvl_GlobalScript___global_object_depths(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t,
                                             RValue**) {
    Publish("kvl_GlobalScript___global_object_depths", 1, GV___global_object_depths,
            kvl_Script___global_object_depths, self, result);
}

void kvl_Script_draw_set_blend_mode(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc,
                                    RValue** args) {
    GameFrame<1> frame("kvl_Script_draw_set_blend_mode", self);
    Compat_EnterScript(result, ENTRY_DRAW_SET_BLEND_MODE);
    frame.Line(4);
    // A missing mode is passed on as undefined, leaving its handling to gpu_set_blendmode.
    RValue mode = *Compat_Arg(argc, args, 0);
    RValue* callArgs[] = {&mode};
    // The call's answer goes into a frame temporary and is not handed to the caller.
    Game_Call(self, other, frame.Temp(0), GF_gpu_set_blendmode, 1, callArgs);
}

void kvl_Script___init_view(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t, RValue**) {
    GameFrame<0> frame("kvl_Script___init_view", self);
    // Entering the script is all this body does, so calling it changes no view.
    Compat_EnterScript(result, ENTRY_INIT_VIEW);
}

void kvl_Script___init_global(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t, RValue**) {
    GameFrame<1> frame("kvl_Script___init_global", self);
    Compat_EnterScript(result, ENTRY_INIT_GLOBAL);
    frame.Line(5);
    // Game_Call takes its arguments as pointers to script values, so both constants are wrapped in
    // locals that outlive the call.
    RValue on{}, zero{};
    RValue_SetBool(&on, true);
    RValue_SetReal(&zero, 0);
    RValue* callArgs[] = {&on, &zero};
    Game_Call(self, other, frame.Temp(0), GF_layer_force_draw_depth, 2, callArgs);
    frame.Line(6);
    // The colour is set by a direct engine call, without script values or a temporary.
    GR_Draw_SetColour(0);
}

// Runs the body itself, so it works whether or not the wrapper has already published
// __init_global.
void kvl_GlobalScript_0(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t, RValue**) {
    RunInit("kvl_GlobalScript_0", 1, kvl_Script___init_global, self, other, result);
}

// This has to run before instance_create can give table depths, since object_get_depth reads the
// __objectID2Depth array that is filled here. It passes 0 as the line because the body reports its
// own.
void kvl_GlobalScript_1(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t, RValue**) {
    RunInit("kvl_GlobalScript_1", 0, kvl_Script___global_object_depths, self, other, result);
}
