/*
 * Lets scripts create effect objects and read or change their parameters. CountIs and
 * EffectArgument guard the entry of the functions: each raises the script error itself and tells
 * the caller to stop, which leaves the default result in place. After that the work is done by the
 * EffectInstance, and SetObject or an RValue_ call replaces the default with the answer.
 * Effect_InitFunctions registers the functions.
 */
#include "gfx/builtins/effect_builtins.h"

#include "gfx/effects/effect_instance.h"
#include "gfx/effects/effects_manager.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/held_value.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

namespace {

// Makes the result an object value. The old content is freed first, while kind and the fields
// still describe it; overwriting them before that would lose what has to be released. Callers pass
// a non-null object.
void SetObject(RValue* result, QXObjectBase* object) {
    RValue_Free(result);
    result->obj = object;
    result->flags = 0;
    result->kind = RVK_OBJECT;
}

// The effect object of args[0]; null after raising "<name>() - <what> should be an FX object".
EffectInstance* EffectArgument(const char* name, const char* what, const RValue* args) {
    EffectInstance* effect = nullptr;
    // Both tests are needed: the value may not convert to an effect at all, or it may convert and
    // still yield a null pointer.
    if (!Effect_FromValue(&args[0], &effect) || effect == nullptr) {
        Code_RaiseError("%s() - %s should be an FX object", name, what);
        return nullptr;
    }
    return effect;
}

bool CountIs(const char* name, int32_t argc, int32_t expected) {
    if (argc == expected) return true;
    Code_RaiseError("%s() - wrong number of arguments", name);
    return false;
}

void F_FxCreate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (!CountIs("fx_create", argc, 1)) return;
    // With no instance for that name, the script gets the -1 set above and no error is raised
    // here.
    if (EffectInstance* effect = EffectsManager::CreateEffectInstance(Arg_GetString(args, 0)))
        SetObject(result, effect);
}

void F_FxGetName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (!CountIs("fx_get_name", argc, 1)) return;
    if (EffectInstance* effect = EffectArgument("fx_get_name", "parameter", args))
        RValue_SetString(result, effect->info->name.c_str());
}

void F_FxGetParameter(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (!CountIs("fx_get_parameter", argc, 2)) return;
    EffectInstance* effect = EffectArgument("fx_get_parameter", "first parameter", args);
    if (effect == nullptr) return;
    // A null answer from GetParameter leaves the -1 in place without an error.
    if (const RValue* value = effect->GetParameter(Arg_GetString(args, 1))) RValue_Copy(result, value);
}

void F_FxGetParameterNames(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (!CountIs("fx_get_parameter_names", argc, 1)) return;
    if (EffectInstance* effect = EffectArgument("fx_get_parameter_names", "parameter", args))
        effect->GetParameterNames(result);
}

void F_FxGetParameters(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (!CountIs("fx_get_parameters", argc, 1)) return;
    EffectInstance* effect = EffectArgument("fx_get_parameters", "parameter", args);
    if (effect == nullptr) return;
    if (QXObjectBase* parameters = effect->GetParameters()) SetObject(result, parameters);
}

void F_FxSetParameter(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    // This function is registered with a variable count, so the minimum of effect, name and one
    // value is enforced here.
    if (argc < 3) {
        Code_RaiseErrorText("fx_set_parameter() - wrong number of arguments");
        return;
    }
    EffectInstance* effect = EffectArgument("fx_set_parameter", "first parameter", args);
    if (effect == nullptr) return;
    const char* name = Arg_GetString(args, 1);
    if (argc == 3) {
        // A single value is passed on as it is, so an array given as the third argument is not
        // wrapped in another one.
        effect->SetParameter(name, &args[2]);
        return;
    }
    // The values' array is set only when whole: a write refused its memory leaves the parameter as it was.
    HeldValue values;
    // Runs from the last argument down, so the highest index is written first. With argc 5,
    // args[4] goes to index 2, args[3] to 1 and args[2] to 0.
    for (int32_t i = argc - 1; i >= 2; --i)
        if (!RValue_ArraySetValue(&values.value, &args[i], nullptr, i - 2)) return;
    effect->SetParameter(name, &values.value);
}

void F_FxSetParameters(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (!CountIs("fx_set_parameters", argc, 2)) return;
    EffectInstance* effect = EffectArgument("fx_set_parameters", "first parameter", args);
    if (effect == nullptr) return;
    // The kind is tested before obj is read, because that field has a meaning only for an object
    // value.
    if (RValue_GetKind(&args[1]) != RVK_OBJECT || args[1].obj == nullptr) {
        Code_RaiseErrorText("fx_set_parameters() - second parameter should be a parameter struct");
        return;
    }
    effect->SetParameters(args[1].obj);
}

void F_FxGetSingleLayer(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // The default is 0 here, so a failed call reads like a flag that is off.
    RValue_SetReal(result, 0);
    if (!CountIs("fx_get_single_layer", argc, 1)) return;
    EffectInstance* effect = EffectArgument("fx_get_single_layer", "parameter", args);
    if (effect == nullptr) return;
    // The flag is itself a script value, so it is read as a one-element argument list at index 0
    // and reduced to 1 or 0. A null flag leaves the 0.
    if (const RValue* flag = effect->GetSingleLayer()) RValue_SetReal(result, Arg_GetBool(flag, 0) ? 1 : 0);
}

void F_FxSetSingleLayer(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (!CountIs("fx_set_single_layer", argc, 2)) return;
    EffectInstance* effect = EffectArgument("fx_set_single_layer", "first parameter", args);
    if (effect != nullptr) effect->SetSingleLayer(Arg_GetBool(args, 1));
}

} // namespace

// fx_set_parameter takes -1, a variable count, since values may follow the name in any number. The
// fixed counts repeat what the functions check with CountIs, so change both together.
void Effect_InitFunctions() {
    Function_Add("fx_create", F_FxCreate, 1);
    Function_Add("fx_get_name", F_FxGetName, 1);
    Function_Add("fx_get_parameter_names", F_FxGetParameterNames, 1);
    Function_Add("fx_get_parameter", F_FxGetParameter, 2);
    Function_Add("fx_get_parameters", F_FxGetParameters, 1);
    Function_Add("fx_get_single_layer", F_FxGetSingleLayer, 1);
    Function_Add("fx_set_parameter", F_FxSetParameter, -1);
    Function_Add("fx_set_parameters", F_FxSetParameters, 2);
    Function_Add("fx_set_single_layer", F_FxSetSingleLayer, 2);
}
