// The interpreter frame the sweep calls some built-ins from. The sweep's game is compiled: no byte code
// runs while the sweep calls a built-in, so the built-ins that read the running frame (a try block's
// hooks, a script throw, the call stack) and the built-in variables that read the running script's
// arguments would find none. For those, the call is made from inside a byte-code invocation: a code
// record of byte code calls a native function object (as byte code calls any callable value), and that
// function makes the sweep's call while the invocation's frame is current, the call's end recorded as
// the byte-code call records it, and kSweepFrameArguments arguments given. A throw and a try's unhook
// run in a frame whose try block has a catch that ends the run, as a script's try does. An error the
// call raises is taken in the function and raised again once the invocation has ended, so that the
// sweep sees it whatever try block is there. Main thread only.
#pragma once

#include "datawin/assembler.h"
#include "game/hostile_sweep_resources.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/script_ref.h"
#include "script/code/code.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_exec.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

// The arguments of the frame's invocation: every numbered argument variable names one.
inline constexpr int32_t kSweepFrameArguments = 16;

// The built-ins and built-in variables called from inside the frame; withTry: its try block is there.
struct SweepFrameUse {
    const char* name;
    bool withTry;
};
inline constexpr SweepFrameUse kSweepFrameUses[] = {
    {"@@try_hook@@", false},  {"@@try_unhook@@", true}, {"@@throw@@", true},
    {"debug_get_callstack", false}, {"argument", false},  {"argument_count", false},
};

class SweepFrame {
  public:
    SweepFrame() = default;
    SweepFrame(const SweepFrame&) = delete;
    SweepFrame& operator=(const SweepFrame&) = delete;
    ~SweepFrame() { Free(); }

    // Whether the built-in or variable is called from inside the frame; *withTry: with the try block.
    static bool Uses(const char* name, bool* withTry) {
        for (const SweepFrameUse& use : kSweepFrameUses)
            if (std::strcmp(use.name, name) == 0) {
                *withTry = use.withTry;
                return true;
            }
        // argument0 .. argument15
        *withTry = false;
        return std::strncmp(name, "argument", 8) == 0 && name[8] >= '0' && name[8] <= '9';
    }

    // Makes the code records, the function object and the locals, and runs each code once, so that
    // the calls find the code prepared and a stack block in the pool. After the game has started.
    void Make() {
        m_plain = MakeCode("hostile_sweep_frame", "");
        const std::string hook = "push.i -1\n conv.i.v\n push.i CATCH\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n";
        std::string probe = hook;
        probe.replace(probe.find("CATCH"), 5, "0");
        const int32_t catchAt = DataWin_Assemble(probe + Body()).labels.at("catch");
        std::string tried = hook;
        tried.replace(tried.find("CATCH"), 5, std::to_string(catchAt));
        m_tried = MakeCode("hostile_sweep_frame_try", tried);
        CScriptRef* function = Script_NewFunctionObject(Enter, 0, false);
        function->functionName = "hostile_sweep_frame_call";
        m_function = testvalues::Make(RVK_OBJECT);
        m_function.obj = function;
        RValue locals = testvalues::Make(RVK_OBJECT);
        locals.obj = VM_CreateLocalsObject(1);
        m_locals = locals.obj;
        // Held by global variables, so that the collector sees them live.
        std::vector<testvalues::Held> keep;
        SweepScript::Use("variable_global_set", {SweepScript::Text("hostile_sweep_frame_call", keep), m_function});
        SweepScript::Use("variable_global_set", {SweepScript::Text("hostile_sweep_frame_locals", keep), locals});
        auto nothing = [] {};
        for (bool withTry : {false, true})
            Run(withTry, nothing);
    }
    // Lets the code records go (before the game ends).
    void Free() {
        m_plain.reset();
        m_tried.reset();
        m_words.clear();
    }

    // Runs f: from inside the frame when the built-in or variable named reads it, else as it is.
    template <typename F> void Call(const char* name, F&& f) {
        bool withTry = false;
        if (m_plain == nullptr || !Uses(name, &withTry)) {
            f();
            return;
        }
        Run(withTry, f);
    }

  private:
    // The function object's call, then the end of the run; a catch (the try block's) ends it too.
    static std::string Body() {
        return "push.i -1\n conv.i.v\n push.v arg." + std::to_string(kSweepFrameArguments) +
               "\n call.v 0\n popz.v\n exit.i\n catch:\n popz.v\n call @@finish_catch@@ 0\n popz.v\n exit.i\n";
    }
    std::unique_ptr<CCode> MakeCode(const char* name, const std::string& before) {
        m_words.push_back(DataWin_Assemble(before + Body()).words);
        const std::vector<uint32_t>& words = m_words.back();
        auto code = std::make_unique<CCode>(INT32_MAX);
        code->name = name;
        code->byteCode = new VMBuffer();
        code->byteCode->code = reinterpret_cast<const uint8_t*>(words.data());
        code->byteCode->size = static_cast<int32_t>(words.size() * sizeof(uint32_t));
        return code;
    }

    // The function object's entry: runs the call under way, keeping what it raised for after the run.
    static void Enter(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
        g_pCurrentBuiltinName = s_name;
        try {
            s_call(s_callee);
        } catch (...) {
            s_raised = std::current_exception();
        }
    }

    template <typename F> void Run(bool withTry, F& f) {
        s_callee = &f;
        s_call = [](void* callee) { (*static_cast<F*>(callee))(); };
        s_name = g_pCurrentBuiltinName;
        s_raised = nullptr;
        RValue arguments[kSweepFrameArguments + 1];
        for (int32_t i = 0; i < kSweepFrameArguments; ++i)
            arguments[i] = testvalues::Real(i);
        arguments[kSweepFrameArguments] = m_function;
        VM_ExecCode(withTry ? m_tried.get() : m_plain.get(), SweepScript::self, SweepScript::other, nullptr,
                    m_locals, kSweepFrameArguments + 1, arguments);
        // What the calls stored in the arguments goes with them.
        for (RValue& argument : arguments)
            RValue_FreeAndSetUndefined(&argument);
        g_pCurrentBuiltinName = s_name;
        std::exception_ptr raised = s_raised;
        s_raised = nullptr;
        if (raised != nullptr) std::rethrow_exception(raised);
    }

    inline static void (*s_call)(void*) = nullptr;
    inline static void* s_callee = nullptr;
    inline static const char* s_name = nullptr;
    inline static std::exception_ptr s_raised;

    std::vector<std::vector<uint32_t>> m_words;
    std::unique_ptr<CCode> m_plain, m_tried;
    RValue m_function = testvalues::Make(RVK_UNDEFINED);
    QXObjectBase* m_locals = nullptr;
};
