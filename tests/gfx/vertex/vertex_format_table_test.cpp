// The vertex-format table through its built-ins: layouts, semantic indices, limits and ids.
#include "gfx/builtins/vertex_format_builtins.h"
#include "gfx/vertex/vertex_format_table.h"

#include "base/memory/memory_manager_control.h"
#include "support/builtin_by_name.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

namespace {

using testvalues::ErrorOf;

// Each test drives the table through the script built-ins by name, as a script would: begin, then
// the add calls, then end, whose number is the id that VertexFormat_Find turns back into a format
// to inspect. Registration of the built-ins outlives a single test while the formats do not, so
// set-up registers only when the lookup fails and tear-down frees every format.
class VertexFormatTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (Function_FindBuiltin("vertex_format_begin") < 0) VertexFormat_InitFunctions();
    }
    void TearDown() override { VertexFormat_FreeAll(); }

    // Ends the format being built. The built-in returns its id as a script number, so it is cast
    // back to the unsigned form the table takes.
    static uint32_t End() { return static_cast<uint32_t>(CallBuiltinNumber("vertex_format_end")); }
};

TEST_F(VertexFormatTableTest, PositionColourTexcoordLayout) {
    CallBuiltin("vertex_format_begin");
    CallBuiltin("vertex_format_add_position");
    CallBuiltin("vertex_format_add_color");
    CallBuiltin("vertex_format_add_texcoord");
    const uint32_t id = End();
    EXPECT_TRUE(id & kVertexFormatIdBit);
    const VertexFormat* format = VertexFormat_Find(id);
    ASSERT_NE(format, nullptr);
    // Position takes 8 bytes, colour 4 and texture coordinate 8, so the offsets run 0, 8, 12 and
    // the stride is 12 + 8 = 20.
    EXPECT_EQ(format->stride, 20);
    ASSERT_EQ(format->elementCount, 3);
    EXPECT_EQ(format->elements[0].offset, 0);
    EXPECT_EQ(format->elements[1].offset, 8);
    EXPECT_EQ(format->elements[2].offset, 12);
    EXPECT_EQ(format->elementBits, 7);
    // 22 is 2 + 4 + 16, one bit for each usage present; the 16 is 1 << 4, and 4 is the usage the
    // next test reads for a texture coordinate.
    EXPECT_EQ(format->usageMask, 22);
}

TEST_F(VertexFormatTableTest, RepeatedUsagesCountSemanticIndices) {
    CallBuiltin("vertex_format_begin");
    // Both spellings, textcoord and texcoord, are registered and add the same kind of element.
    CallBuiltin("vertex_format_add_textcoord");
    CallBuiltin("vertex_format_add_texcoord");
    CallBuiltin("vertex_format_add_custom", Reals({4, 5})); // a blend weight is kept as a texture coordinate
    const VertexFormat* format = VertexFormat_Find(End());
    ASSERT_NE(format, nullptr);
    ASSERT_NE(format->inputs, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(format->inputs[i].usage, 4);
        EXPECT_EQ(format->inputs[i].semanticIndex, i);
    }
    // The first two elements take 8 bytes each, so the third starts at 16.
    EXPECT_EQ(format->inputs[2].offset, 16);
    EXPECT_STREQ(VertexFormat_UsageName(format->inputs[0].usage), "TEXCOORD");
}

TEST_F(VertexFormatTableTest, TheThirtyThirdElementIsTooMany) {
    CallBuiltin("vertex_format_begin");
    for (int i = 0; i < 32; ++i)
        CallBuiltin("vertex_format_add_position");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("vertex_format_add_position"); }),
              "vertex_format_add_position(): Too many elements");
    // The refused element leaves the format open with its 32 elements, so it can still be ended
    // and found.
    EXPECT_EQ(VertexFormat_Find(End())->elementCount, 32);
}

TEST_F(VertexFormatTableTest, MisuseIsRefused) {
    // No format is open while these run. The custom calls show the order of the checks: {7, 1} and
    // {1, 15} are refused for their arguments, and only the legal {1, 1} gets as far as the
    // complaint about a format not started.
    const struct {
        const char* name;
        std::vector<double> args;
        const char* message;
    } cases[] = {
        {"vertex_format_add_normal", {}, "vertex_format_add_normal(): haven't started a new format."},
        {"vertex_format_add_custom", {1, 1}, "vertex_format_add_custom(): haven't started a new format."},
        {"vertex_format_add_custom", {7, 1}, "vertex_format_add_custom(): illegal types"},
        {"vertex_format_add_custom", {1, 15}, "vertex_format_add_custom(): illegal usage"},
        {"vertex_format_end", {}, "vertex_format_end(): Can't end format, you haven't started one yet."},
        {"vertex_format_begin", {1}, "vertex_format_begin(): Illegal argument count"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { CallBuiltin(c.name, Reals(c.args)); }), c.message) << c.name;
    // This begin succeeds only because the one refused above for its argument count started
    // nothing.
    CallBuiltin("vertex_format_begin");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("vertex_format_begin"); }),
              "vertex_format_begin(): Can't start a new format, still creating another one.");
    // The refused second begin left the first format open, so there is still one to end.
    End();
}

TEST_F(VertexFormatTableTest, IdsAreNeverReusedAndDeletesAreIdempotent) {
    CallBuiltin("vertex_format_begin");
    CallBuiltin("vertex_format_add_position");
    const uint32_t first = End();
    ASSERT_NE(VertexFormat_Find(first), nullptr);
    CallBuiltin("vertex_format_delete", Reals({double(first)}));
    EXPECT_EQ(VertexFormat_Find(first), nullptr) << "found just before, gone after the delete";
    // Deleting an id that is no longer in the table does nothing and raises no error.
    CallBuiltin("vertex_format_delete", Reals({double(first)}));
    CallBuiltin("vertex_format_begin");
    CallBuiltin("vertex_format_add_position");
    const uint32_t second = End();
    EXPECT_GT(second, first);
    EXPECT_NE(VertexFormat_Find(second), nullptr);
    // Tear-down calls this again, so it must also accept a table already emptied.
    VertexFormat_FreeAll();
    EXPECT_EQ(VertexFormat_Find(second), nullptr);
}

TEST_F(VertexFormatTableTest, PastTheLargestNumberIdsStartAgainPassingOverLiveFormats) {
    const auto make = [] {
        CallBuiltin("vertex_format_begin");
        CallBuiltin("vertex_format_add_position");
        return End();
    };
    // The counter is set by hand so that the result does not depend on how many ids earlier tests
    // used. Number 0 gives 0x1000000, the id bit alone.
    VertexFormat_Ids().SetNext(0);
    EXPECT_EQ(make(), 0x1000000u);
    VertexFormat_Ids().SetNext(0xFFFFFF);
    EXPECT_EQ(make(), 0x1FFFFFFu);
    // After 0xFFFFFF the count returns to 0, whose format is still live, so 1 is taken and the id
    // is 0x1000001.
    EXPECT_EQ(make(), 0x1000001u) << "the first is still live";
}

// A format's end refused memory at each request in turn, with null and with the script error: the format
// is listed whole, or it is still being built as it was, holding no block more.
TEST_F(VertexFormatTableTest, AnEndRefusedMemoryLeavesTheFormatBeingBuiltAsItWas) {
    // Looked up beforehand, so the part run under refusal calls the function directly.
    const BuiltinFunctionPtr end = BuiltinByName("vertex_format_end");
    CallBuiltin("vertex_format_begin");
    VertexFormat_Delete(End()); // the table is made here
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        int64_t building = 0;
        testvalues::Held result;
        // The first function prepares a fresh format, the second is the one refused memory, and
        // the third checks the outcome.
        heapcountdown::EachRefusalFrom(
            [&] {
                CallBuiltin("vertex_format_begin");
                CallBuiltin("vertex_format_add_position");
                CallBuiltin("vertex_format_add_color");
                // Taken with both elements added, this is the count a refused end must come back
                // to.
                building = MemoryManager_ThreadBlocksHeld();
            },
            [&] {
                result = testvalues::Held();
                end(result.get(), nullptr, nullptr, 0, nullptr);
            },
            [&](const heapcountdown::Run& run) {
                if (run.refused) {
                    EXPECT_TRUE(VertexFormat_Building()) << "at request " << run.allowed;
                    EXPECT_EQ(MemoryManager_ThreadBlocksHeld(), building) << "at request " << run.allowed;
                }
                // After a refusal the same format is ended again, now with memory, which proves it
                // was left usable; otherwise the id comes from the call itself.
                const uint32_t id = run.refused ? End() : static_cast<uint32_t>(result.get()->val);
                const VertexFormat* format = VertexFormat_Find(id);
                ASSERT_NE(format, nullptr);
                EXPECT_EQ(format->elementCount, 2);
                ASSERT_NE(format->inputs, nullptr);
                EXPECT_EQ(format->inputs[1].offset, 8);
                VertexFormat_Delete(id);
            },
            answer);
    }
}

} // namespace
