// The hostile-values sweep's calls of a built-in through the paths other than a direct call, each
// with every count of arguments below the built-in's registered one: byte code that calls a number
// naming the built-in, and a method over it (call.v); byte code's call by the id in its first argument
// (call 499999); and a callback run through Script_CallFunctionObject, as the array walks run theirs.
// Where the built-in would find its missing arguments (the caller's stack, the rest of the callback's
// block) lie sentinels: structs whose conversion notes that it ran, so that a built-in that reads
// values it was not given as its own is named ("sweep-finding" lines). The calls run with errors muted,
// each followed by the integrity check (hostile_sweep_integrity.h). Main thread only.
#pragma once

#include "datawin/assembler.h"
#include "game/hostile_sweep_integrity.h"
#include "game/hostile_sweep_resources.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"
#include "script/vm/vm_exec.h"

#include <cstdio>
#include <string>
#include <vector>

class SweepCallPaths {
  public:
    // Makes the sentinel and the global the method values are read from.
    void Make() {
        testvalues::Held sentinel;
        JS_NewObject(sentinel.get());
        for (const char* name : {"valueOf", "toString"})
            sentinel->obj->AddObject(name, Script_NewFunctionObject(Note, 0, false), 6);
        Global("hostile_sweep_sentinel", *sentinel.get());
        Global("hostile_sweep_callee", testvalues::Real(0));
        m_sentinel = Code_Variable_FindGlobal("hostile_sweep_sentinel");
        m_callee = Code_Variable_FindGlobal("hostile_sweep_callee");
        m_sentinelValue = std::move(sentinel);
    }

    // Calls the built-in through every path with every count below its registered one.
    void Sweep(int32_t id) {
        const BuiltinFunction& record = g_BuiltinFunctions.records[id];
        if (record.argumentCount <= 0) return;
        testvalues::Held method =
            SweepScript::Use("method", {testvalues::Make(RVK_UNDEFINED), testvalues::Real(id)});
        Global("hostile_sweep_callee", *method.get());
        for (int32_t count = 0; count < record.argumentCount; ++count) {
            const std::string below = Sentinels(record.argumentCount - count) + Zeros(count);
            const std::string number = "push.i " + std::to_string(id) + "\nconv.i.v\n";
            const std::string self = "push.i -1\nconv.i.v\n";
            Path("a number naming it, called (call.v)", record, count,
                 below + self + number + "call.v " + std::to_string(count) + "\n");
            Path("a method over it, called (call.v)", record, count,
                 below + self + "push.v global." + std::to_string(m_callee) + "\ncall.v " +
                     std::to_string(count) + "\n");
            Path("call 499999 with its id", record, count,
                 below + number + "call 499999 " + std::to_string(count + 1) + "\n");
            Callback(record, count, *method.get());
        }
        Global("hostile_sweep_callee", testvalues::Real(0));
    }

  private:
    static void Note(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
        s_noted = true;
        RValue_ReplaceWithReal(result, 0);
    }
    static void Global(const char* name, const RValue& value) {
        std::vector<testvalues::Held> keep;
        SweepScript::Use("variable_global_set", {SweepScript::Text(name, keep), value});
    }
    std::string Sentinels(int32_t n) const {
        std::string pushes;
        for (int32_t i = 0; i < n; ++i)
            pushes += "push.v global." + std::to_string(m_sentinel) + "\n";
        return pushes;
    }
    static std::string Zeros(int32_t n) {
        std::string pushes;
        for (int32_t i = 0; i < n; ++i)
            pushes += "push.i 0\nconv.i.v\n";
        return pushes;
    }
    static void Report(const char* path, const BuiltinFunction& record, int32_t count) {
        if (!s_noted) return;
        s_noted = false;
        std::printf(
            "sweep-finding %s: %s() given %d of its %d arguments reads the caller's values as its own\n",
            path, record.name, count, record.argumentCount);
        std::fflush(stdout);
    }

    // Runs the call as byte code with the sweep's self, then drops its result and the sentinels.
    void Path(const char* path, const BuiltinFunction& record, int32_t count, std::string source) {
        source += "popz.v\n";
        for (int32_t i = count; i < record.argumentCount; ++i)
            source += "popz.v\n";
        source += "push.i 0\nconv.i.v\nret.v\n";
        const std::vector<uint32_t> words = DataWin_Assemble(source).words;
        testvalues::Held result;
        SweepMuted muted;
        g_pCurrentBuiltinName = record.name;
        VM_EvaluateExpression(reinterpret_cast<const uint8_t*>(words.data()),
                              static_cast<int32_t>(words.size() * 4), SweepScript::self, SweepScript::other,
                              result.get());
        g_pCurrentBuiltinName = nullptr;
        Report(path, record, count);
        SweepIntegrity::After(std::string(record.name) + "() given " + std::to_string(count) + " arguments through " +
                              path);
    }

    // Runs the method over the built-in as a callback of count values, the rest of its block sentinels.
    void Callback(const BuiltinFunction& record, int32_t count, const RValue& method) {
        std::vector<RValue> block(static_cast<size_t>(record.argumentCount), testvalues::Real(0));
        for (int32_t i = count; i < record.argumentCount; ++i)
            block[static_cast<size_t>(i)] = *m_sentinelValue.get();
        testvalues::Held result;
        SweepMuted muted;
        g_pCurrentBuiltinName = record.name;
        try {
            Script_CallFunctionObject(SweepScript::self, SweepScript::other, result.get(),
                                      static_cast<CScriptRef*>(method.obj), count, block.data());
        } catch (const QXKVLException&) {
        }
        g_pCurrentBuiltinName = nullptr;
        Report("a callback run through Script_CallFunctionObject", record, count);
        SweepIntegrity::After(std::string(record.name) + "() given " + std::to_string(count) +
                              " arguments through a callback run through Script_CallFunctionObject");
    }

    // Errors muted for the scope, the error state put back after.
    struct SweepMuted {
        bool muted = g_CodeErrorsMuted, seen = g_CodeErrorSeen;
        SweepMuted() { g_CodeErrorsMuted = true; }
        ~SweepMuted() {
            g_CodeErrorsMuted = muted;
            g_CodeErrorSeen = seen;
        }
        SweepMuted(const SweepMuted&) = delete;
        SweepMuted& operator=(const SweepMuted&) = delete;
    };

    static inline bool s_noted = false;
    testvalues::Held m_sentinelValue;
    int32_t m_sentinel = -1, m_callee = -1;
};
