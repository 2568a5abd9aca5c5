/*
 * Calls the fx_ script built-ins on one effect instance and checks what they store, return and
 * raise. The fixture registers an effect type with a four-float tint and an integer count, builds
 * the instance on a script struct, and keeps the records that Effect_InitFunctions supplies so
 * that a built-in can be found by name. Tests pass the instance as the first argument and mostly
 * judge a write by reading it back through another built-in. Two tests go below that level: one
 * follows an array's reference count, the other refuses the setter's memory requests in turn.
 */
#include "gfx/builtins/effect_builtins.h"
#include "gfx/effects/effect_instance.h"
#include "gfx/effects/effects_manager.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/gc/gc.h"
#include "runtime/registries/builtin_block.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/ref_array.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

class EffectBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_records = Function_CollectFamilies({Effect_InitFunctions});
        auto info = std::make_shared<EffectInfo>();
        info->name = "fx_test";
        info->type = EFFECT_KIND_SCRIPT;
        EffectParam tint;
        tint.name = "g_Tint";
        tint.type = EFFECT_PARAM_FLOAT;
        tint.elements = 4;
        tint.defaults.present = true;
        tint.defaults.floats = {0.25f, 0.5f, 0, 0};
        EffectParam count;
        count.name = "g_Count";
        count.type = EFFECT_PARAM_INT;
        count.elements = 1;
        count.defaults.present = true;
        count.defaults.ints = {3};
        info->params = {tint, count};
        // The type has to be inserted before the instance is built, because the constructor below
        // gets its info from a lookup by this name.
        EffectsManager::InsertEffectInfo(info);
        JS_NewObject(&m_struct);
        m_effect = new EffectInstance(m_struct.obj, EffectsManager::FindEffectInfo("fx_test"));
        // Gives g_Count the 3 that the first test reads before it has set anything.
        m_effect->ApplyDefaults();
        m_value.obj = m_effect;
        m_value.kind = RVK_OBJECT;
    }
    void TearDown() override {
        RValue_Free(&m_struct);
        EffectsManager::FreeEffectInfo();
    }

    // Calls the built-in with the arguments; the result is the caller's.
    testvalues::Held Call(const char* name, std::vector<RValue> args) {
        testvalues::Held result;
        // A name that matches no record calls nothing and hands back the fresh Held, so a misspelt
        // name shows up as a wrong result and not as a failed lookup.
        for (const BuiltinFunction& record : m_records)
            if (std::strcmp(record.name, name) == 0)
                record.function(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        return result;
    }

    // A string value held by the fixture.
    RValue Text(const char* text) {
        // The returned RValue is a plain copy that shares its string with the Held stored here, so
        // it can be used for as long as the fixture lives.
        m_texts.push_back(testvalues::Held::Text(text));
        return *m_texts.back().get();
    }

    std::vector<BuiltinFunction> m_records;
    std::deque<testvalues::Held> m_texts;
    RValue m_struct{};
    RValue m_value{};
    EffectInstance* m_effect = nullptr;
};

using testvalues::ErrorOf;
using testvalues::Real;

TEST_F(EffectBuiltinsTest, ParametersAreReadAndWrittenByName) {
    EXPECT_EQ(std::string(RValue_StringOrEmpty(Call("fx_get_name", {m_value}).get())), "fx_test");
    EXPECT_EQ(Arg_GetReal(Call("fx_get_parameter", {m_value, Text("g_Count")}).get(), 0), 3); // stored as an int32

    Call("fx_set_parameter", {m_value, Text("g_Tint"), Real(1), Real(2), Real(3), Real(4)});
    testvalues::Held tint = Call("fx_get_parameter", {m_value, Text("g_Tint")});
    ASSERT_EQ(RValue_GetKind(tint.get()), RVK_ARRAY);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(RValue_ArrayGetItem(tint.get(), i)->val, i + 1);
    Call("fx_set_parameter", {m_value, Text("g_Count"), Real(7)});
    EXPECT_EQ(Arg_GetReal(Call("fx_get_parameter", {m_value, Text("g_Count")}).get(), 0), 7);

    // Parameter names are case-sensitive: g_count is not g_Count, and an unknown name answers the
    // number -1 without raising an error.
    testvalues::Held unknown = Call("fx_get_parameter", {m_value, Text("g_count")});
    EXPECT_EQ(RValue_GetKind(unknown.get()), RVK_NUMBER);
    EXPECT_EQ(unknown.get()->val, -1);
    testvalues::Held names = Call("fx_get_parameter_names", {m_value});
    ASSERT_EQ(RValue_GetKind(names.get()), RVK_ARRAY);
    // Names come back in the order of info->params, so index 0 is g_Tint and index 1 is g_Count.
    EXPECT_EQ(std::string(RValue_StringOrEmpty(RValue_ArrayGetItem(names.get(), 1))), "g_Count");

    EXPECT_EQ(Call("fx_get_single_layer", {m_value}).get()->val, 0);
    // The setter answers -1 although it succeeds; the read on the next line is what shows that the
    // value changed from 0 to 1.
    EXPECT_EQ(Call("fx_set_single_layer", {m_value, Real(1)}).get()->val, -1);
    EXPECT_EQ(Call("fx_get_single_layer", {m_value}).get()->val, 1);
    EXPECT_EQ(Call("fx_create", {Text("_filter_missing")}).get()->val, -1);
}

// Setting a parameter to the array it already holds, step after step, keeps one count for the
// parameter and one for the script's variable: the array stays shared, so a write through the
// variable copies it.
TEST_F(EffectBuiltinsTest, SettingAnArrayParameterAgainKeepsItsCounts) {
    testvalues::Held tint = testvalues::Numbers({1, 2, 3, 4});
    RefDynamicArrayOfRValue* const array = tint.get()->arr;
    for (int step = 0; step < 3; ++step)
        Call("fx_set_parameter", {m_value, Text("g_Tint"), *tint.get()});
    // One count is tint's and one the parameter's. If a set added a count without releasing the
    // value it replaces, three steps would leave 1 + 3 = 4.
    EXPECT_EQ(array->refCount, 2);
    testvalues::Held held = Call("fx_get_parameter", {m_value, Text("g_Tint")});
    EXPECT_EQ(held.get()->arr, array);
    // The third count belongs to held: reading the parameter shares the array and does not copy
    // it.
    EXPECT_EQ(array->refCount, 3);
}

// An array parameter set from four numbers, its memory refused at each request in turn, with null and
// with the script error: the parameter holds the new values whole, or still the old ones.
TEST_F(EffectBuiltinsTest, AnArrayParameterRefusedMemoryIsWholeOrAsItWas) {
    const RValue name = Text("g_Tint");
    const auto set = [&](double first) {
        return Call("fx_set_parameter", {m_value, name, Real(first), Real(first + 1), Real(first + 2), Real(first + 3)});
    };
    // The function is looked up and its arguments are built beforehand, so the refused run does
    // not include the vector that Call needs.
    BuiltinFunctionPtr setParameter = nullptr;
    for (const BuiltinFunction& record : m_records)
        if (std::strcmp(record.name, "fx_set_parameter") == 0) setParameter = record.function;
    ASSERT_NE(setParameter, nullptr);
    RValue args[] = {m_value, name, Real(1), Real(2), Real(3), Real(4)};
    // A free entry in the collector's table before each run: the new array's entry takes it, so that no
    // refusal makes an array the collector does not know (one nothing frees when the call drops it).
    const auto freeEntry = [] {
        RefDynamicArrayOfRValue* spare = RefArray_New();
        // Unregistering has to come before the delete, or the collector's table would keep a
        // pointer to freed memory.
        GC_UnregisterObject(spare);
        delete spare;
    };
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        set(10);
        freeEntry();
        testvalues::Held result;
        const bool ended = heapcountdown::EachRefusalUncounted(
            [&] { setParameter(result.get(), nullptr, nullptr, 6, args); },
            [&](bool) {
                testvalues::Held tint = Call("fx_get_parameter", {m_value, name});
                ASSERT_EQ(RValue_GetKind(tint.get()), RVK_ARRAY);
                ASSERT_EQ(tint.get()->arr->length, 4);
                const double first = RValue_ArrayGetItem(tint.get(), 0)->val;
                EXPECT_TRUE(first == 1 || first == 10) << first;
                // The old values are 10 to 13 and the new ones 1 to 4, so the first element tells
                // which set is held. Comparing the rest with first + i catches a mixture such as
                // 1, 2, 12, 13.
                for (int32_t i = 1; i < 4; ++i)
                    EXPECT_EQ(RValue_ArrayGetItem(tint.get(), i)->val, first + i);
                set(10);
                // The set(10) just before makes an array that can take the free entry, so another
                // is freed for the next run.
                freeEntry();
            },
            answer);
        EXPECT_TRUE(ended);
    }
}

TEST_F(EffectBuiltinsTest, MisuseRaisesTheBuiltinsErrors) {
    // Several rows break more than one rule, which fixes the order of the checks. fx_set_parameter
    // gets two arguments with a number where the name belongs, and it is the count that is
    // reported; fx_get_parameter gets two numbers and complains of the first.
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    } cases[] = {
        {"fx_create", {}, "fx_create() - wrong number of arguments"},
        {"fx_get_name", {Real(4)}, "fx_get_name() - parameter should be an FX object"},
        {"fx_get_parameter", {Real(4), Real(1)}, "fx_get_parameter() - first parameter should be an FX object"},
        {"fx_get_parameters", {m_value, m_value}, "fx_get_parameters() - wrong number of arguments"},
        {"fx_set_parameter", {m_value, Real(1)}, "fx_set_parameter() - wrong number of arguments"},
        {"fx_set_parameters", {m_value, Real(3)},
         "fx_set_parameters() - second parameter should be a parameter struct"},
        {"fx_get_single_layer", {Real(0)}, "fx_get_single_layer() - parameter should be an FX object"},
        {"fx_set_single_layer", {Real(0), Real(1)}, "fx_set_single_layer() - first parameter should be an FX object"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { Call(c.name, c.args); }), c.error) << c.name;
}

} // namespace
