// The hostile-values sweep's values whose conversion runs script code that destroys: a struct whose
// valueOf, toString and the getter of its member "a" destroy every resource of the sweep
// (SweepResources::DestroyAll) and then answer 0 or "0"; and arrays holding that struct, whose
// conversion also resizes the array that holds it, to 0 or to 100,000 items. The struct's methods are
// native functions run through the engine's own conversion paths (valueOf, toString, a getter), as a
// compiled script's methods are. Main thread only.
#pragma once

#include "game/hostile_sweep_resources.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/qx_object.h"

class SweepConversions {
  public:
    explicit SweepConversions(SweepResources& resources) : m_resources(resources) { s_current = this; }
    ~SweepConversions() { s_current = nullptr; }
    SweepConversions(const SweepConversions&) = delete;
    SweepConversions& operator=(const SweepConversions&) = delete;

    // Makes the struct, held by a global variable so that the collector sees it live.
    void Make() {
        JS_NewObject(m_struct.get());
        QXObjectBase* made = m_struct->obj;
        made->AddObject("valueOf", Script_NewFunctionObject(ValueOf, 0, false), 6);
        made->AddObject("toString", Script_NewFunctionObject(ToString, 0, false), 6);
        made->AddObject("a", RValue_NewPropertyAccessor(made, Getter, nullptr), 7);
        std::vector<testvalues::Held> keep;
        SweepScript::Use("variable_global_set",
                         {SweepScript::Text("hostile_sweep_destroyer", keep), *m_struct.get()});
    }
    const RValue& Struct() const { return *m_struct.get(); }

    // A new array of three of the struct, which its first conversion in the call resizes to resizeTo items.
    const RValue& Array(int32_t resizeTo) {
        m_array = SweepScript::Use("array_create", {testvalues::Real(3), *m_struct.get()});
        m_resizeTo = resizeTo;
        return *m_array.get();
    }
    // Whether a conversion destroyed the resources since the last ask; the array is let go.
    bool TakeRan() {
        const bool ran = m_ran;
        m_ran = false;
        m_resizeTo = -1;
        m_array = testvalues::Held();
        return ran;
    }

  private:
    static void ValueOf(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
        Run();
        RValue_ReplaceWithReal(result, 0);
    }
    static void ToString(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
        Run();
        RValue_FreeAndSetUndefined(result);
        RValue_SetString(result, "0");
    }
    static void Getter(QXObjectBase*, QXObjectBase*, RValue* result, int32_t, RValue*) {
        Run();
        RValue_ReplaceWithReal(result, 0);
    }
    // Destroys everything, and resizes the array that holds the struct at its first conversion.
    static void Run() {
        SweepConversions* self = s_current;
        if (self == nullptr || self->m_running) return;
        self->m_running = true;
        self->m_ran = true;
        self->m_resources.DestroyAll();
        if (self->m_resizeTo >= 0) {
            SweepScript::Quiet("array_resize", {*self->m_array.get(), testvalues::Real(self->m_resizeTo)});
            self->m_resizeTo = -1;
        }
        self->m_running = false;
    }

    static inline SweepConversions* s_current = nullptr;
    SweepResources& m_resources;
    testvalues::Held m_struct, m_array;
    int32_t m_resizeTo = -1;
    bool m_ran = false, m_running = false;
};
