// Resources of the sweep for the script built-ins: the game data's constructor script given byte code;
// a constructor function (a native one with an empty body, as `new` constructs with, whose prototype
// `instanceof` looks for); methods over a built-in and bound to a struct and to self; an accessor pair,
// a weak reference, the global struct and self as a struct value; a struct to be another's statics; a
// script's id and an id that names no function; the game's extension package by name; the target
// numbers of other and global. Each made is held by a global variable too, so that the collector sees it
// live whatever the calls do. Defined with the others (SweepResources::Define); included at the end of
// hostile_sweep_resources.h. Main thread only.
#pragma once

#include "datawin/assembler.h"
#include "runtime/gc/gc.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/script_ref.h"
#include "script/code/code.h"
#include "script/code/script_table.h"
#include "script/vm/vm_buffer.h"

#include <map>
#include <memory>
#include <string>

// The body of the sweep's constructor: the struct it is given stays as made.
inline void SweepConstructorBody(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {}

inline void SweepResources::DefineScriptValues() {
    // Each made once and kept; a value that names self is read when it is used.
    auto made = std::make_shared<std::map<std::string, testvalues::Held>>();
    const auto define = [&](const char* key, std::function<testvalues::Held()> make) {
        m_resources.push_back({key, [=] { return made->count(key) != 0; },
                               [=] {
                                   testvalues::Held value = make();
                                   Keep((std::string("hostile_sweep_script_") + key).c_str(), value);
                                   (*made)[key] = std::move(value);
                               },
                               nullptr});
        m_resources.back().key = key;
        m_resources.back().value = [=] { return *made->at(key).get(); };
    };
    const auto object = [](QXObjectBase* object) {
        RValue value = testvalues::Make(RVK_OBJECT);
        value.obj = object;
        return value;
    };
    define("constructor", [=] {
        CScriptRef* function = Script_NewFunctionObject(SweepConstructorBody, 1, true);
        function->functionName = "hostile_sweep_constructor";
        RValue prototype = testvalues::Make(RVK_UNDEFINED);
        JS_NewObject(&prototype);
        *function->GetOrCreateSlotById(kPrototypeSlot) = prototype;
        GC_WriteBarrier(function, prototype.obj);
        RValue value = object(function);
        testvalues::Held held;
        RValue_Copy(held.get(), &value);
        return held;
    });
    define("builtin_method", [] {
        const double id = Function_FindBuiltin("is_struct");
        return SweepScript::Use("method", {testvalues::Make(RVK_UNDEFINED), Real(id)});
    });
    define("accessor", [=] {
        const testvalues::Held function = SweepScript::Use("method", {testvalues::Make(RVK_UNDEFINED),
                                                                      Real(Function_FindBuiltin("is_struct"))});
        return SweepScript::Use("@@NewProperty@@", {*function.get(), *function.get()});
    });
    define("statics", [] {
        std::vector<testvalues::Held> keep;
        return SweepScript::Use("json_parse", {SweepScript::Text("{\"s\":1}", keep)});
    });
    define("global_struct", [] { return SweepScript::Use("@@Global@@"); });
    define("script_id", [] { return testvalues::Held(Real(Script_FindByName("object_get_depth"))); });
    define("no_function", [] { return testvalues::Held(Real(99999)); });
    define("extension_package", [] { return testvalues::Held::Text("EpicGames"); });
    define("-2", [] { return testvalues::Held(Real(-2)); });
    define("-5", [] { return testvalues::Held(Real(-5)); });
    // A weak reference to a struct of its own, and methods bound to a struct and to self.
    define("weak_ref", [] {
        std::vector<testvalues::Held> keep;
        const testvalues::Held target = SweepScript::Use("json_parse", {SweepScript::Text("{\"a\":1}", keep)});
        Keep("hostile_sweep_script_weak_target", target);
        return SweepScript::Use("weak_ref_create", {*target.get()});
    });
    define("bound_method", [] {
        std::vector<testvalues::Held> keep;
        const testvalues::Held target = SweepScript::Use("json_parse", {SweepScript::Text("{\"a\":1}", keep)});
        Keep("hostile_sweep_script_bound_target", target);
        return SweepScript::Use("method", {*target.get(), Real(Script_FindByName("object_get_depth"))});
    });
    // The constructor script of the game data's extras (GameDataExtras::constructorScript), given byte
    // code of its own, as a byte-code game's constructor has: `new` of its id makes its method and runs
    // it on the struct it makes. The code record belongs to the script. Absent from a game without it.
    m_resources.push_back(
        {"a constructor script of byte code",
         [] {
             const CScript* script = Script_GetByIndexOrId(Script_FindByName("extra_constructor"));
             return script == nullptr || script->code != nullptr;
         },
         [] {
             static const std::vector<uint32_t> words = DataWin_Assemble("exit.i\n").words;
             CScript* script = Script_GetByIndexOrId(Script_FindByName("extra_constructor"));
             auto* code = new CCode(script->codeIndex);
             code->name = script->name;
             code->byteCode = new VMBuffer();
             code->byteCode->code = reinterpret_cast<const uint8_t*>(words.data());
             code->byteCode->size = static_cast<int32_t>(words.size() * sizeof(uint32_t));
             script->code = code;
         },
         nullptr});
    m_resources.back().key = "constructor_script";
    m_resources.back().value = [] { return Real(Script_FindByName("extra_constructor")); };
    // Self as a struct value, and a method bound to self: read when used (self is made again after a
    // destroying conversion).
    m_resources.push_back({"self as a struct value", [] { return true; }, [] {}, nullptr});
    m_resources.back().key = "self_struct";
    m_resources.back().value = [=] { return object(SweepScript::self); };
    m_resources.push_back({"a method bound to self", [] { return true; }, [] {}, nullptr});
    m_resources.back().key = "self_method";
    m_resources.back().value = [this, made] {
        const auto found = made->find("self_method");
        if (found == made->end() ||
            static_cast<CScriptRef*>(found->second.get()->obj)->boundSelf.obj != SweepScript::self) {
            testvalues::Held method =
                SweepScript::Use("method", {Real(m_selfId), Real(Script_FindByName("object_get_depth"))});
            Keep("hostile_sweep_script_self_method", method);
            (*made)["self_method"] = std::move(method);
        }
        return *made->at("self_method").get();
    };
}
