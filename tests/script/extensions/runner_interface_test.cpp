// The runner interface that native extensions receive: its layout, and the entries whose limits a
// library relies on (the debug print's cut, Base64's output size, struct keys, array length).
#include "extension_folder.h"

#include "runtime/registries/code_variable.h"
#include "runtime/values/qx_object.h"
#include "script/extensions/runner_interface.h"
#include "script/extensions/runner_interface_fill.h"
#include "script/vm/compiled_calls.h"
#include "support/console_capture.h"
#include "support/gc_test_world.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

// Each test calls the runner's services through the function pointers of a freshly filled table,
// as a native library would. SetUp builds the world, then the variable tables, and fills the
// interface last; TearDown ends the world before it frees the variable tables.
class RunnerInterface : public gctest::World {
  protected:
    void SetUp() override {
        World::SetUp();
        Code_Variable_InitTables(0, 0);
        Extension_FillRunnerInterface(&table);
    }
    void TearDown() override {
        World::TearDown();
        Code_Variable_FreeTables();
    }
    // A member is constructed before SetUp runs, so the services are already installed when the
    // table is filled.
    ExtensionFolder folder; // installs the runner's services
    QXRunnerInterface table{};
};

TEST_F(RunnerInterface, NinetyNineEntriesWithThirtyOneEmpty) {
    // 99 pointers of 8 bytes make 792, so this holds for 64-bit builds only.
    EXPECT_EQ(sizeof(QXRunnerInterface), 792u);
    // A compiled library finds an entry by its offset, so inserting or moving one would make it
    // call the wrong function.
    EXPECT_EQ(offsetof(QXRunnerInterface, Empty31), 8u * 31);
    EXPECT_EQ(offsetof(QXRunnerInterface, ValueArrayLength), 8u * 98);
    EXPECT_EQ(offsetof(QXRunnerInterface, AsyncPostMap), 8u * 45);
    EXPECT_EQ(offsetof(QXRunnerInterface, SavePrefix), 8u * 88);
    // Reading the struct as a pointer array lets a failure name the index of an entry left
    // unfilled.
    const auto* entries = reinterpret_cast<void* const*>(&table);
    for (int i = 0; i < 99; ++i)
        EXPECT_EQ(entries[i] == nullptr, i == 31) << "entry " << i;
}

TEST_F(RunnerInterface, DebugPrintIsCutAtItsBufferAndReleasePrintIsNot) {
    const std::string message(2000, 'm');
    const std::string debug = DebugConsoleOutput([&] { table.PrintDebug("%s", message.c_str()); });
    // With the terminator, 1023 characters fill 1024 bytes.
    EXPECT_EQ(debug, std::string(1023, 'm'));
    testing::internal::CaptureStdout();
    table.PrintRelease("%s", message.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), message);
}

TEST_F(RunnerInterface, Base64NeedsRoomForEveryGroupAndTheTerminatorRule) {
    const uint8_t bytes[3] = {1, 2, 3};
    char out[16] = {};
    // Three bytes encode to one group of four characters. Five bytes would hold "AQID" and its
    // terminator, yet 7 is refused and 8 accepted.
    EXPECT_FALSE(table.Base64Encode(bytes, 3, out, 7));
    EXPECT_TRUE(table.Base64Encode(bytes, 3, out, 8));
    EXPECT_STREQ(out, "AQID");
}

TEST_F(RunnerInterface, StructKeysFillWhatFitsAndAnswerTheMemberCount) {
    RValue value{};
    value.kind = RVK_UNDEFINED;
    table.StructCreate(&value);
    for (const char* name : {"a", "b", "c", "d", "e"})
        table.StructAddReal(&value, name, 1);
    const char* keys[5] = {};
    // On input, count is the capacity of keys: two names are written, keys[2] stays null, and the
    // return value still reports all five members.
    int32_t count = 2;
    EXPECT_EQ(table.StructGetKeys(&value, keys, &count), 5);
    EXPECT_EQ(count, 2);
    EXPECT_NE(keys[0], nullptr);
    EXPECT_NE(keys[1], nullptr);
    EXPECT_EQ(keys[2], nullptr);
    RValue* member = table.StructGetMember(&value, "c");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->val, 1);

    RValue number = testvalues::Real(4);
    // A value that is not an array answers -1, which can't be mistaken for a length.
    EXPECT_EQ(table.ValueArrayLength(&number), -1);
    const double numbers[3] = {1, 2, 3};
    RValue array{};
    array.kind = RVK_UNDEFINED;
    table.ValueSetRealArray(&array, 3, numbers);
    EXPECT_EQ(table.ValueArrayLength(&array), 3);
    table.ValueRelease(&array);
    table.ValueRelease(&value);
    // Releasing also resets the kind, so the value no longer refers to the struct.
    EXPECT_EQ(value.kind, RVK_UNDEFINED);
}

} // namespace
