// The matrix, gpu state and light built-ins as scripts call them.
#include "gfx/builtins/graphics3d_builtins.h"

#include "base/memory/memory_manager.h"
#include "builtins/arrays/array_support.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "gfx/builtins/matrix_builtins.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/lights.h"
#include "gfx/script_values.h"
#include "runtime/state/debug_event_log.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/ref_array.h"
#include "support/builtin_by_name.h"
#include "support/converting_struct.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using testvalues::ErrorOf;
using testvalues::Held;

// Builds a script array of plain numbers with the same function the built-ins' results are tested
// through; the returned Held is its one holder.
Held Array(const std::vector<double>& values) {
    Held held;
    Graphics_ReturnRealArray(held.get(), nullptr, values.data(), static_cast<int>(values.size()));
    return held;
}

// Reads val directly, without conversion, so it suits arrays of plain numbers. A value that is not
// an array has length -1, which skips the loop and gives an empty vector, so a built-in that
// returned no array fails the comparison and not the read.
std::vector<double> Numbers(const Held& array) {
    std::vector<double> numbers;
    const int length = Array_GetLengthOfValue(array.get());
    for (int i = 0; i < length; ++i)
        numbers.push_back(RValue_ArrayGetItem(array.get(), i)->val);
    return numbers;
}

std::vector<double> Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Render states, the matrix stack and the lights are global, so SetUp puts them back before each
// test; what a test leaves behind does not reach the next one.
class Graphics3DTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One built-in stands for the whole set here. The lookup fails on the first test, and
        // again after a test has freed the function table.
        if (Function_FindBuiltin("gpu_get_state") < 0) {
            // The flag has to be on while the functions are registered, since with it off the gpu,
            // light and matrix stack built-ins are left out. It is turned off again straight
            // afterwards, so the tests start with it off unless they set it.
            g_LoadedGame.newerLayout = true;
            Graphics3D_InitFunctions();
            g_LoadedGame.newerLayout = false;
        }
        // The stack is emptied before the defaults are set, so that no state brought back by a pop
        // outlasts them.
        while (RenderStateManager::StackDepth() > 0)
            RenderStateManager::PopStates();
        RenderStateManager::SetDefaults();
        MatrixStack_Clear();
        GR_Light_Reset();
    }
};

TEST_F(Graphics3DTest, BlendModesRoundTrip) {
    // Mode 7 comes right after mode 3, so reading 0 shows that the call replaced the mode; had it
    // been ignored, the read would give 3.
    const struct {
        double mode;
        double read;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 0}};
    for (const auto& c : cases) {
        CallBuiltin("gpu_set_blendmode", Reals({c.mode}));
        EXPECT_EQ(CallBuiltinNumber("gpu_get_blendmode"), c.read) << "mode " << c.mode;
    }
    CallBuiltin("gpu_set_blendmode_ext_sepalpha", Reals({5, 6, 5, 6}));
    EXPECT_EQ(RenderStateManager::GetRenderState(33), 1u);
    EXPECT_EQ(CallBuiltinNumber("gpu_get_blendmode"), 0) << "only the four factors count";
    // The colour factors 5, 6 are still those of mode 0, but the alpha pair 2, 6 differs from it,
    // and a set of factors that fits no mode reads as -1.
    CallBuiltin("gpu_set_blendmode_ext_sepalpha", Reals({5, 6, 2, 6}));
    EXPECT_EQ(CallBuiltinNumber("gpu_get_blendmode"), -1);
    // The two factors may come as one array in place of two arguments.
    Held pair = Array({1, 4});
    CallBuiltin("gpu_set_blendmode_ext", {*pair});
    EXPECT_EQ(CallBuiltinNumber("gpu_get_blendmode"), 3);
    EXPECT_EQ(Numbers(CallBuiltin("gpu_get_blendmode_ext")), (std::vector<double>{1, 4}));
    // An array whose first value's conversion empties it: the values were copied out first.
    Held emptied = Array({0, 5});
    // Converting this struct empties the array it sits in, so the built-in loses the array while
    // it is still reading the factors.
    const RValue emptying =
        testvalues::ConvertingStruct([&emptied] { arrays::Array_SetLength(emptied->arr, 0); });
    RValue_Copy(&emptied->arr->items[0], &emptying);
    CallBuiltin("gpu_set_blendmode_ext", {*emptied});
    // A length of 0 proves that the conversion really ran; the next check then shows the 5 was
    // still read, with the struct itself counting as 0.
    EXPECT_EQ(Array_GetLengthOfValue(emptied.get()), 0);
    EXPECT_EQ(Numbers(CallBuiltin("gpu_get_blendmode_ext")), (std::vector<double>{0, 5}));
    // The stored code refers to the local emptied, so it is cleared before that variable goes out
    // of scope.
    testvalues::ConvertingStructCode() = nullptr;
}

TEST_F(Graphics3DTest, FogAndWriteMaskSetters) {
    CallBuiltin("gpu_set_fog", Reals({1, 0x123456, 10, 20}));
    // The colour comes back with its top byte filled: 0x123456 becomes 0xff123456.
    EXPECT_EQ(Numbers(CallBuiltin("gpu_get_fog")), (std::vector<double>{1, double(0xff123456u), 10, 20}));
    CallBuiltin("gpu_set_fog", Reals({0, 0, 1, 2}));
    EXPECT_EQ(Numbers(CallBuiltin("gpu_get_fog")), (std::vector<double>{0, double(0xff123456u), 10, 20}))
        << "fog off leaves its colour and range";
    Held mask = Array({1, 0, 1, 0});
    // Set under one spelling and read under the other, which shows that both names reach the same
    // state.
    CallBuiltin("gpu_set_colourwriteenable", {*mask});
    EXPECT_EQ(Numbers(CallBuiltin("gpu_get_colorwriteenable")), (std::vector<double>{1, 0, 1, 0}));
    Held shortArray = Array({1, 2, 3});
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("gpu_set_fog", {*shortArray}); }),
              "gpu_set_fog() - invalid array (must be 4 values)");
    EXPECT_EQ(ErrorOf([] {
                  CallBuiltin("gpu_set_zfunc", Reals({1, 2}));
              }),
              "gpu_set_zfunc() - should be passed a single parameter");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("gpu_get_zfunc", Reals({1})); }),
              "gpu_get_zfunc() - shouldn't take any arguments");
}

TEST_F(Graphics3DTest, SamplerSettersAndStagesOutOfRange) {
    CallBuiltin("gpu_set_tex_filter_ext", Reals({3, 1}));
    EXPECT_EQ(CallBuiltinNumber("gpu_get_texfilter_ext", Reals({3})), 1);
    // The form without _ext takes no stage and applies to the eight stages at once, hence the loop
    // over them.
    CallBuiltin("gpu_set_texrepeat", Reals({1}));
    for (int stage = 0; stage < 8; ++stage)
        EXPECT_EQ(RenderStateManager::GetSamplerState(stage, 3), 0u) << "repeat wraps v too";
    EXPECT_EQ(CallBuiltinNumber("gpu_get_tex_repeat"), 1);
    CallBuiltin("gpu_set_tex_mip_bias_ext", Reals({2, -1.5}));
    EXPECT_EQ(CallBuiltinNumber("gpu_get_tex_mip_bias_ext", Reals({2})), -1.5);
    CallBuiltin("gpu_set_tex_max_aniso", Reals({17}));
    EXPECT_EQ(CallBuiltinNumber("gpu_get_tex_max_aniso"), 16) << "out of range changes nothing";
    // Stages run from 0 to 7, so this write is dropped. Reads of stage 9 raise no error either,
    // but their answers differ by state: 0 for the filter and -1 for the largest mip.
    CallBuiltin("gpu_set_tex_mip_filter_ext", Reals({9, 2}));
    EXPECT_EQ(CallBuiltinNumber("gpu_get_texfilter_ext", Reals({9})), 0);
    EXPECT_EQ(CallBuiltinNumber("gpu_get_tex_max_mip_ext", Reals({9})), -1);
}

TEST_F(Graphics3DTest, StateMapRestoresEveryState) {
    CallBuiltin("gpu_set_blendmode_ext_sepalpha", Reals({2, 1, 9, 10}));
    // The 3.5 here and the 2.25 below have fractions, so a round trip that cut numbers to integers
    // would change them.
    CallBuiltin("gpu_set_fog", Reals({1, 0xff, 3.5, 99}));
    CallBuiltin("gpu_set_tex_min_mip_ext", Reals({7, 2.25}));
    CallBuiltin("gpu_set_texfilter_ext", Reals({5, 0}));
    CallBuiltin("gpu_set_alphatestref", Reals({40}));
    // Copies of the raw states, taken before the map is made, to compare with after the restore.
    uint32_t render[RenderStateManager::kRenderStates], sampler[8][10];
    for (int i = 0; i < RenderStateManager::kRenderStates; ++i)
        render[i] = RenderStateManager::GetRenderState(i);
    for (int s = 0; s < 8; ++s)
        for (int i = 0; i < 10; ++i)
            sampler[s][i] = RenderStateManager::GetSamplerState(s, i);
    const double map = CallBuiltinNumber("gpu_get_state");
    ASSERT_GE(map, 0);
    // The 80 are 8 stages with 10 sampler states each; the other 18 pairs are render states, 98 in
    // total.
    EXPECT_EQ(DS_GetMap(int32_t(map))->Count(), 18 + 80);
    // Without this reset the comparison below would pass even if gpu_set_state did nothing.
    RenderStateManager::SetDefaults();
    CallBuiltin("gpu_set_state", Reals({map}));
    for (int i = 0; i < RenderStateManager::kRenderStates; ++i)
        EXPECT_EQ(RenderStateManager::GetRenderState(i), render[i]) << "render state " << i;
    for (int s = 0; s < 8; ++s)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(RenderStateManager::GetSamplerState(s, i), sampler[s][i])
                << "stage " << s << " state " << i;
    // The map that gpu_get_state makes belongs to the caller, who has to destroy it.
    DsMap_DeleteIndex(int32_t(map));
}

TEST_F(Graphics3DTest, StateMapKeysThatNameNothingAreSkipped) {
    const int32_t map = DsMap_CreateFromPairs(0);
    CDS_Map* pairs = DS_GetMap(map);
    RValue numberKey{}, value{};
    // Key 12 is also the number of the blendenable state. Were number keys taken as state numbers,
    // the value 0 would switch that state off.
    RValue_SetReal(&numberKey, 12);
    RValue_SetReal(&value, 0);
    pairs->Add(&numberKey, &value);
    // A sampler key is a state name followed by its stage. With no digits it means stage 0, while
    // minfilter12 names a stage past 7 and is skipped.
    pairs->AddPair("magfilter", 0, nullptr);
    pairs->AddPair("minfilter12", 0, nullptr);
    pairs->AddPair("unknown", 5, nullptr);
    CallBuiltin("gpu_set_state", Reals({double(map)}));
    EXPECT_EQ(RenderStateManager::GetSamplerState(0, 0), 0u) << "no number is stage 0";
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(RenderStateManager::GetSamplerState(s, 1), 1u) << "stage 12 changes nothing";
    EXPECT_EQ(RenderStateManager::GetRenderState(12), 1u) << "the number key is not blendenable";
    DsMap_DeleteIndex(map);
    // The index has just been freed, and a map that no longer exists is an error, unlike an
    // unknown key, which is passed over.
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("gpu_set_state", Reals({double(map)})); }),
              "gpu_set_state() - ds_map index is invalid");
}

// Two number keys within the maps' precision of each other are two pairs, which a walk from key to key
// would go round between for ever: the state map is walked pair by pair, once.
TEST_F(Graphics3DTest, StateMapKeysWithinThePrecisionAreWalkedOnce) {
    const int32_t map = DsMap_CreateFromPairs(0);
    const RValue one = testvalues::Real(1), nearOne = testvalues::Real(1 + 1e-12), zero = testvalues::Real(0);
    ASSERT_TRUE(DS_GetMap(map)->Add(&one, &zero));
    ASSERT_TRUE(DS_GetMap(map)->Add(&nearOne, &zero));
    // A real state beside the two near-equal keys shows that the walk gets past them; state 9
    // starts at 1, so the 4 must come from the map.
    DS_GetMap(map)->AddPair("zfunc", 4, nullptr);
    RenderStateManager::SetRenderState(9, 1);
    CallBuiltin("gpu_set_state", Reals({double(map)}));
    EXPECT_EQ(RenderStateManager::GetRenderState(9), 4u);
    DsMap_DeleteIndex(map);
}

// A state value whose conversion destroys the map: the walk reads the pairs under the lock and
// converts them after it, so it never stands on an entry that is gone, and every pair still counts.
TEST_F(Graphics3DTest, StateMapValuesAreConvertedAfterTheWalk) {
    const int32_t map = DsMap_CreateFromPairs(0);
    const RValue destroyer = testvalues::ConvertingStruct([map] { DsMap_DeleteIndex(map); });
    testvalues::Held key = testvalues::Held::Text("alphatestref");
    DS_GetMap(map)->Add(key.get(), &destroyer);
    DS_GetMap(map)->AddPair("zfunc", 3, nullptr);
    // State 10 starts at 9 so that the 0 expected below has to come from the struct's conversion.
    RenderStateManager::SetRenderState(10, 9);
    CallBuiltin("gpu_set_state", Reals({double(map)}));
    // The map being gone proves that the conversion ran during the call. The zfunc pair still
    // takes effect, because its value had been read out by then.
    EXPECT_EQ(DS_GetMap(map), nullptr);
    EXPECT_EQ(RenderStateManager::GetRenderState(10), 0u) << "the struct's number";
    EXPECT_EQ(RenderStateManager::GetRenderState(9), 3u);
    testvalues::ConvertingStructCode() = nullptr;
}

// An integer state takes the low 32 bits of the value's truncation, whatever number the map holds.
TEST_F(Graphics3DTest, StateMapNumbersOfAnySizeBecomeStates) {
    // The large values fit a conversion that stops at the 64-bit limits: 1e30 gives
    // 0x7FFFFFFFFFFFFFFF, whose low half is 0xFFFFFFFF, and -1e30 gives 0x8000000000000000, whose
    // low half is 0. Both rows that expect 0 follow a row that left 0xFFFFFFFF, so a skipped write
    // would be noticed.
    const struct {
        double value;
        uint32_t want;
    } cases[] = {{5.9, 5},           {-1, 0xFFFFFFFF}, {std::nan(""), 0},
                 {1e30, 0xFFFFFFFF}, {-1e30, 0},       {INFINITY, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const int32_t map = DsMap_CreateFromPairs(0);
        DS_GetMap(map)->AddPair("alphatestref", c.value, nullptr);
        CallBuiltin("gpu_set_state", Reals({double(map)}));
        EXPECT_EQ(RenderStateManager::GetRenderState(10), c.want);
        DsMap_DeleteIndex(map);
    }
}

// Only a value that holds an array has a length; anything else, an empty array slot included, answers -1.
TEST(Graphics3DArrayLengthTest, OnlyAHeldArrayHasALength) {
    Held number;
    RValue_SetReal(number.get(), 3);
    RValue arrayWithoutItems{};
    arrayWithoutItems.kind = RVK_ARRAY;
    arrayWithoutItems.arr = nullptr;
    // The temporary Held lives until the end of the full expression, so the pointer is good for
    // the length of the call.
    EXPECT_EQ(Array_GetLengthOfValue(Held().get()), -1);
    EXPECT_EQ(Array_GetLengthOfValue(number.get()), -1);
    EXPECT_EQ(Array_GetLengthOfValue(&arrayWithoutItems), -1);
    EXPECT_EQ(Array_GetLengthOfValue(Array({1, 2, 3}).get()), 3);
}

// A result that held an array releases it when it is made the new one: the old array's other holder is
// left its only one.
TEST(Graphics3DArrayLengthTest, ANewArrayReleasesWhatTheResultHeld) {
    Held shared = Array({1});
    RefDynamicArrayOfRValue* old = shared->arr;
    // The extra count, 2 in all, keeps the old array alive once the result lets go of it;
    // otherwise reading refCount below would touch freed memory. The release at the end gives this
    // count back.
    RefArray_AddRef(old);
    const double values[2] = {4, 5};
    Graphics_ReturnRealArray(shared.get(), nullptr, values, 2);
    EXPECT_EQ(old->refCount, 1);
    EXPECT_EQ(Numbers(shared), (std::vector<double>{4, 5}));
    RefArray_Release(old);
}

TEST_F(Graphics3DTest, MatrixBuildPutsEachScaleInItsColumn) {
    const std::vector<double> m = Numbers(CallBuiltin("matrix_build", Reals({0, 0, 0, 0, 0, 90, 2, 1, 1})));
    ASSERT_EQ(m.size(), 16u);
    // A 90 degree turn about z with an x scale of 2. The scale multiplies column 0, so element 4
    // is 2 and element 1 stays -1; scaling by rows would give -2 and 1 instead. The comparison
    // allows a small error because the cosine of 90 degrees does not come out as exactly 0.
    const double expected[8] = {0, -1, 0, 0, 2, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(m[i], expected[i], 1e-6) << "element " << i;
    const std::vector<double> moved =
        Numbers(CallBuiltin("matrix_build", Reals({5, 6, 7, 0, 0, 0, 1, 1, 1})));
    // The translation sits in elements 12 to 14. With no rotation and unit scales the numbers are
    // exact, so plain equality will do.
    EXPECT_EQ(moved[12], 5);
    EXPECT_EQ(moved[14], 7);
}

TEST_F(Graphics3DTest, MatrixTransformAndMultiply) {
    Held scale = CallBuiltin("matrix_build", Reals({1, 2, 3, 0, 0, 0, 2, 2, 2}));
    // Scale comes before translation: (1, 1, 1) becomes (2, 2, 2), and adding (1, 2, 3) gives (3,
    // 4, 5).
    EXPECT_EQ(Numbers(CallBuiltin("matrix_transform_vertex",
                                  {*scale, testvalues::Real(1), testvalues::Real(1), testvalues::Real(1)})),
              (std::vector<double>{3, 4, 5}));
    Held identity = Array(Identity());
    EXPECT_EQ(Numbers(CallBuiltin("matrix_multiply", {*scale, *identity})), Numbers(scale));
    Held shortMatrix = Array({1, 2, 3});
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("matrix_transform_vertex",
                              {*shortMatrix, testvalues::Real(1), testvalues::Real(1), testvalues::Real(1)});
              }),
              "Illegal matrix");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("matrix_set", Reals({2})); }),
              "Illegal argument type, expecting matrix");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("matrix_get", Reals({-1})); }), "Illegal matrix type");
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("matrix_multiply", {*shortMatrix, *identity});
              }),
              "Illegal matrix expected array with 16 elements");
}

TEST_F(Graphics3DTest, MatrixStackDepthAndOrder) {
    // The stack takes 50 pushes from empty, and the next one raises the error.
    for (int i = 0; i < 50; ++i)
        CallBuiltin("matrix_stack_push");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("matrix_stack_push"); }), "matrix_stack_push() - stack is full");
    CallBuiltin("matrix_stack_clear");
    // A pop on an empty stack does no harm: it stays empty and its top is still the identity.
    CallBuiltin("matrix_stack_pop");
    EXPECT_EQ(CallBuiltinNumber("matrix_stack_is_empty"), 1);
    EXPECT_EQ(Numbers(CallBuiltin("matrix_stack_top")), Identity());
    Held a = CallBuiltin("matrix_build", Reals({1, 0, 0, 0, 0, 0, 1, 1, 1}));
    Held b = CallBuiltin("matrix_build", Reals({0, 0, 0, 0, 0, 0, 2, 2, 2}));
    CallBuiltin("matrix_stack_push", {*a});
    CallBuiltin("matrix_stack_push", {*b});
    const std::vector<double> top = Numbers(CallBuiltin("matrix_stack_top"));
    EXPECT_EQ(top[0], 2);
    // In the other order the point would be moved by 1 and then doubled, and element 12 would be
    // 2.
    EXPECT_EQ(top[12], 1) << "b x a: b applies first, so the translation is not scaled";
    EXPECT_EQ(CallBuiltinNumber("matrix_stack_is_empty"), 0);
}

// A matrix of the numbers 0..15 whose first element is a struct: its valueOf (reading as 0) empties the
// array, then runs then.
Held MatrixEmptiedWhileRead(std::function<void()> then = {}) {
    std::vector<double> numbers;
    for (int i = 0; i < 16; ++i)
        numbers.push_back(i);
    Held matrix = Array(numbers);
    RefDynamicArrayOfRValue* array = matrix->arr;
    // The code holds a bare pointer and adds no count, so it must not run once the matrix is gone;
    // the test that uses it clears the stored code at its end.
    const RValue emptying = testvalues::ConvertingStruct([array, then] {
        for (int32_t i = 0; i < array->length; ++i)
            RValue_Free(&array->items[i]);
        MemoryManager_Free(array->items);
        // With no items and a length of 0, a built-in that went back to the array would read
        // through a null pointer, and the matrix's own release finds nothing left to free twice.
        array->items = nullptr;
        array->length = 0;
        if (then) then();
    });
    // The struct replaces the number 0 and itself reads as 0, so the expected elements are still 0
    // to 15.
    RValue_Copy(&array->items[0], &emptying);
    return matrix;
}

// The matrix built-ins read the 16 elements they checked, also when converting one empties the array.
TEST_F(Graphics3DTest, MatrixElementsAreReadFromCopiesWhenAConversionEmptiesTheArray) {
    std::vector<double> read;
    for (int i = 0; i < 16; ++i)
        read.push_back(i);
    {
        Held matrix = MatrixEmptiedWhileRead();
        CallBuiltin("matrix_stack_set", {*matrix});
        EXPECT_EQ(Numbers(CallBuiltin("matrix_stack_top")), read);
        EXPECT_EQ(Array_GetLengthOfValue(matrix.get()), 0);
    }
    {
        Held matrix = MatrixEmptiedWhileRead();
        Held identity = Array(Identity());
        EXPECT_EQ(Numbers(CallBuiltin("matrix_multiply", {*matrix, *identity})), read);
    }
    {
        // The vertex (1, 0, 0) picks out the first row plus the translation: 0 + 12, 1 + 13 and 2
        // + 14.
        Held matrix = MatrixEmptiedWhileRead();
        EXPECT_EQ(Numbers(CallBuiltin("matrix_transform_vertex",
                                      {*matrix, testvalues::Real(1), testvalues::Real(0), testvalues::Real(0)})),
                  (std::vector<double>{12, 14, 16}));
    }
    {
        // The stack is cleared first because a push multiplies by the matrix below; over the
        // identity the top is the pushed matrix itself.
        CallBuiltin("matrix_stack_clear");
        Held matrix = MatrixEmptiedWhileRead();
        CallBuiltin("matrix_stack_push", {*matrix});
        EXPECT_EQ(Numbers(CallBuiltin("matrix_stack_top")), read);
    }
    {
        // Nothing is read back here; the block checks that the call gets through the emptied
        // array.
        Held matrix = MatrixEmptiedWhileRead();
        CallBuiltin("matrix_set", {testvalues::Real(2), *matrix});
    }
    // A conversion that pops the stack to its bottom leaves nothing for the push to write.
    {
        CallBuiltin("matrix_stack_clear");
        Held matrix = MatrixEmptiedWhileRead([] {
            CallBuiltin("matrix_stack_pop");
            CallBuiltin("matrix_stack_pop");
        });
        CallBuiltin("matrix_stack_push", {*matrix});
        // An empty stack with an identity top shows that 0 to 15 was not written over the bottom
        // entry.
        EXPECT_EQ(CallBuiltinNumber("matrix_stack_is_empty"), 1);
        EXPECT_EQ(Numbers(CallBuiltin("matrix_stack_top")), Identity());
    }
    testvalues::ConvertingStructCode() = nullptr;
}

TEST_F(Graphics3DTest, LightsKeepTheirTableAndGuardZeroDirections) {
    CallBuiltin("draw_light_define_direction", Reals({1, 0, 0, 2, 0xffffff}));
    const LightTable& table = GR_Light_Table();
    // The table holds the direction reversed and at unit length: (0, 0, 2) is stored as (0, 0,
    // -1), with 1 in the fourth place.
    EXPECT_EQ(table.direction[1][2], -1.0f);
    EXPECT_EQ(table.direction[1][3], 1.0f);
    // The last number is the colour with its top byte filled, 0xffffff becoming 0xffffffff. Since
    // -0.0 equals 0.0, the sign of the zeros is not tested.
    EXPECT_EQ(Numbers(CallBuiltin("draw_light_get", Reals({1}))),
              (std::vector<double>{0, 0, -0.0, -0.0, -1, 1, 4294967295.0}));
    // Eight lights with four floats each, so light 1 starts at index 4.
    float colours[32];
    GR_Light_ColourUniform(colours);
    EXPECT_EQ(colours[4], 0.0f) << "defined but not enabled";
    CallBuiltin("draw_light_enable", Reals({1, 1}));
    GR_Light_ColourUniform(colours);
    EXPECT_EQ(colours[4], 1.0f);
    // Dividing a zero vector by its length would be 0/0 and put NaN in the table.
    CallBuiltin("draw_light_define_direction", Reals({2, 0, 0, 0, 0}));
    for (float component : table.direction[2])
        EXPECT_TRUE(std::isfinite(component));
    CallBuiltin("draw_light_define_ambient", Reals({0x00102030}));
    // Unlike fog and light colours, the ambient colour keeps its top byte as given; here it is 0,
    // and so is the fourth component.
    EXPECT_EQ(CallBuiltinNumber("draw_light_get_ambient"), double(0x00102030));
    float ambient[4];
    GR_Light_AmbientUniform(ambient);
    EXPECT_EQ(ambient[3], 0.0f);
    CallBuiltin("draw_set_lighting", Reals({1}));
    EXPECT_EQ(CallBuiltinNumber("draw_get_lighting"), 1);
    EXPECT_EQ(RenderStateManager::GetRenderState(21), 1u);
}

// Directions of any size normalise: huge and tiny components by their ratios, infinite ones along their
// axes; a NaN component leaves the direction zero.
TEST_F(Graphics3DTest, LightDirectionsOfAnySizeNormalise) {
    const float half = std::sqrt(0.5f);
    const struct {
        float dx, dy, dz;
        float want[3];
    } cases[] = {
        {0, 0, 2, {0, 0, 1}},
        {1e30f, 0, 0, {1, 0, 0}},
        {3e38f, -3e38f, 0, {half, -half, 0}},
        {1e-30f, 0, -1e-30f, {half, 0, -half}},
        {INFINITY, 0, 0, {1, 0, 0}},
        {-INFINITY, INFINITY, 5, {-half, half, 0}},
        {NAN, 1, 0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy << ", " << c.dz);
        GR_Light_DefineDirection(3, c.dx, c.dy, c.dz, 0xffffff);
        const float* direction = GR_Light_Table().direction[3];
        // The wanted values are the directions as passed in; the minus sign matches the reversed
        // form in the table.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(direction[i], -c.want[i], 1e-6f) << "component " << i;
        EXPECT_EQ(direction[3], 1.0f);
    }
}

TEST_F(Graphics3DTest, LightNumbersOutOfRange) {
    // The define and enable built-ins share this text, while draw_light_get reports a bad index in
    // words of its own.
    const char* const kIndex = "Light index out of range - must be between 0 and 7 (inclusive)";
    const struct {
        const char* name;
        std::vector<double> args;
        const char* message;
    } cases[] = {
        {"draw_light_define_direction", {9, 0, 0, 1, 0}, kIndex},
        {"draw_light_define_point", {9, 0, 0, 0, 1, 0}, kIndex},
        {"draw_light_enable", {9, 1}, kIndex},
        {"draw_light_get", {9}, "draw_light_get() - light index out of range"},
        {"draw_light_get", {1, 2}, "draw_light_get() - wrong number of arguments - should take light index"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { CallBuiltin(c.name, Reals(c.args)); }), c.message) << c.name;
}

} // namespace

namespace {

// A plain TEST, since the fixture's SetUp would register the newer set that has to be absent here.
TEST(Graphics3DRegistrationTest, OlderGamesHaveOnlyTheMatrixAndFlushBuiltins) {
    // Built-ins left by earlier tests would otherwise still be found, and the checks for missing
    // names would fail.
    Function_FreeTable();
    g_LoadedGame.newerLayout = false;
    Graphics3D_InitFunctions();
    EXPECT_GE(Function_FindBuiltin("matrix_transform_vertex"), 0);
    EXPECT_GE(Function_FindBuiltin("draw_flush"), 0);
    for (const char* name : {"matrix_stack_push", "gpu_set_blendmode", "gpu_get_state", "draw_light_get"})
        EXPECT_LT(Function_FindBuiltin(name), 0) << name;
    Function_FreeTable(); // the tests that follow register what they need again
}

// A texture flush tells the debugger in newer-layout games that leave it on, and only there.
TEST_F(Graphics3DTest, ATextureFlushIsLoggedForTheDebuggerWhenItsEventsAreOn) {
    struct Case {
        bool newerLayout, debuggerOff;
        size_t events;
    };
    for (const Case& c : {Case{true, false, 1}, Case{true, true, 0}, Case{false, false, 0}}) {
        g_LoadedGame.newerLayout = c.newerLayout;
        g_LoadedGame.debuggerOff = c.debuggerOff;
        // Drops events logged earlier, so that the count below is this flush's own.
        Debug_TakeEvents();
        EXPECT_EQ(CallBuiltinNumber("draw_texture_flush"), 0);
        const std::vector<DebugEvent> events = Debug_TakeEvents();
        // ASSERT and not EXPECT, because events[0] is read next and must exist.
        ASSERT_EQ(events.size(), c.events);
        if (c.events) {
            EXPECT_EQ(events[0].category, 4);
            EXPECT_EQ(events[0].text, "Flushed all textures");
        }
    }
    // SetUp touches the layout flag only when it has to register the built-ins, so flags left set
    // here would carry over into later tests.
    g_LoadedGame = {};
}

} // namespace
