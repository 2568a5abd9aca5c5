// The "file handles" family of the integrity check: binary and text files open in every mode report
// nothing, and each rule broken on their slots and handles, one at a time, is reported.
#include "base/integrity/integrity_check.h"
#include "io/buffer/buffer.h"
#include "io/builtins/file_builtins.h"
#include "io/builtins/file_family.h"
#include "io/file/file_slots.h"
#include "io/file/load_save_file.h"
#include "io/io_integrity.h"
#include "runtime/registries/code_function.h"
#include "support/builtin_by_name.h"
#include "support/save_area_world.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Checks the integrity rules against real open files rather than made-up slots. Each test starts
// with two binary and two text files opened through the built-ins, and their handles serve as
// indexes into the slot tables. Rules() runs the check for this one family and returns the text of
// its faults, so an empty list means a sound state. The breaking test changes a field through
// Swap, runs the check while the Swap is alive, and lets the end of the scope put the old value
// back. Every break must be undone before teardown, which closes the same files.
class FileIntegrity : public SaveAreaWorld {
  protected:
    void SetUp() override {
        SaveAreaWorld::SetUp();
        // The built-ins are set up before the first Open, which calls them by name, and the
        // families are added before Rules() asks for one.
        Function_File_Init();
        Io_AddIntegrityFamilies();
        // Has to exist before the opens below: both the binary and the text reading handle use it.
        Write(Game() / "read.txt", "line\n");
        reading = Open("file_bin_open", {Text("read.txt"), testvalues::Real(0)});
        both = Open("file_bin_open", {Text("both.bin"), testvalues::Real(2)});
        textReading = Open("file_text_open_read", {Text("read.txt")});
        textWriting = Open("file_text_open_write", {Text("out.txt")});
    }
    void TearDown() override {
        // Closing comes first, since a writing handle saves its file at close and needs the save
        // area still in place.
        LoadSave_CloseAllFiles();
        Function_FreeTable();
        SaveAreaWorld::TearDown();
    }

    // Returns a copy of the value while its holder stays in m_texts, so the text lasts as long as
    // the fixture and not just for the call.
    RValue Text(const char* text) {
        m_texts.push_back(testvalues::Held::Text(text));
        return *m_texts.back().get();
    }
    // A failed open answers -1 and 0 counts as failure too, so a good handle is above 0. The
    // expectation doesn't stop the test.
    static int32_t Open(const char* name, std::vector<RValue> args) {
        const auto handle = static_cast<int32_t>(CallBuiltinNumber(name, std::move(args)));
        EXPECT_GT(handle, 0) << name;
        return handle;
    }

    static std::vector<std::string> Rules() {
        std::vector<std::string> rules;
        for (const IntegrityFault& fault : Integrity_Check("file handles"))
            rules.push_back(fault.rule);
        return rules;
    }

    // Binary and text handles index separate tables, g_BinaryFileSlots and g_TextFileSlots, so one
    // of each kind may have the same number.
    int32_t reading = 0, both = 0, textReading = 0, textWriting = 0;

  private:
    std::vector<testvalues::Held> m_texts;
};

// Sets a field for the life of the scope.
template <typename T> struct Swap {
    T& field;
    T saved;
    // The old value is copied in the initializer list, before the body overwrites the field
    // through the reference.
    Swap(T& f, T value) : field(f), saved(f) { field = value; }
    ~Swap() { field = saved; }
};

TEST_F(FileIntegrity, FilesOpenInEveryModeReportNothing) {
    EXPECT_EQ(Rules(), std::vector<std::string>{});
    CallBuiltin("file_bin_rewrite", {testvalues::Real(both)});
    CallBuiltin("file_text_close", {testvalues::Real(textReading)});
    EXPECT_EQ(Rules(), std::vector<std::string>{});
}

// A mode other than 0 and 1 opens the file for reading and writing, as mode 2 does, and the slot keeps the
// mode the file is open in.
TEST_F(FileIntegrity, AnyOtherModeOpensForBoth) {
    // The last value doesn't fit in 32 bits, while the slot's mode is an int32_t.
    for (const double mode : {3.0, -1.0, -2147483648.0, 1e12}) {
        SCOPED_TRACE(mode);
        // Written afresh on each pass, because the pass before left only "ax" in it.
        Write(Prefix() / "any.bin", "abc");
        const int32_t handle = Open("file_bin_open", {Text("any.bin"), testvalues::Real(mode)});
        EXPECT_EQ(Rules(), std::vector<std::string>{});
        // Reading 'a' moves the position to 1, so the 'x' below replaces 'b'. The file is saved up
        // to the furthest byte written, which is 2 bytes: "ax", without the 'c'.
        EXPECT_EQ(CallBuiltinNumber("file_bin_read_byte", {testvalues::Real(handle)}), 'a');
        CallBuiltin("file_bin_write_byte", {testvalues::Real(handle), testvalues::Real('x')});
        EXPECT_EQ(Rules(), std::vector<std::string>{});
        CallBuiltin("file_bin_close", {testvalues::Real(handle)});
        EXPECT_EQ(Read(Prefix() / "any.bin"), "ax");
    }
}

TEST_F(FileIntegrity, EachBrokenRuleIsReported) {
    // Opened with mode 0, so its handle's write flag is 0. That is why setting the slot's mode to
    // 1 in the "write flag" case makes the two disagree.
    BinaryFileSlot& binary = g_BinaryFileSlots[reading];
    // The last slot stands for one that is not open; the few files opened by the fixture don't
    // reach it.
    BinaryFileSlot& closed = g_BinaryFileSlots[kFileSlots - 1];
    TextFileSlot& text = g_TextFileSlots[textWriting];
    // Refers to the handle object itself, so it stays good while the "no handle" case sets the
    // slot's pointer to null.
    LoadSaveFile& file = *binary.handle;
    std::vector<std::string> rules;
    // Stores the result outside the lambda, since by the time the loop looks at it the Swap has
    // already mended the field.
    const auto check = [&] { rules = Rules(); };
    // Each case names its Swap, which keeps it alive until after check(). An unnamed one would
    // restore the field at once and the check would see nothing wrong.
    const struct {
        const char* name;
        std::function<void()> breakAndCheck; // breaks one rule, checks, and mends it again
        const char* expected;
    } cases[] = {
        {"slot 0", [&] { Swap<bool> s(g_BinaryFileSlots[0].inUse, true); check(); },
         "binary file slot that is not open holds a name or a handle"},
        {"closed with a name", [&] { Swap<char*> s(closed.name, binary.name); check(); },
         "binary file slot that is not open holds a name or a handle"},
        {"mode", [&] { Swap<int32_t> s(binary.mode, 5); check(); }, "binary file is open in the unknown mode 5"},
        {"no handle", [&] { Swap<LoadSaveFile*> s(binary.handle, nullptr); check(); }, "open binary file has no handle"},
        {"write flag", [&] { Swap<int32_t> s(binary.mode, 1); check(); }, "binary file writes but its handle's write flag is 0"},
        {"saved name", [&] { Swap<char*> s(file.fileName, binary.name); check(); }, "binary file's handle keeps a name to save to"},
        {"no buffer", [&] { Swap<IBuffer*> s(file.buffer, nullptr); check(); }, "binary file's handle has no buffer"},
        {"buffer kind", [&] { Swap<int32_t> s(file.buffer->kind, buffer_fixed); check(); },
         "binary file's buffer is of kind 0 with alignment 1"},
        {"buffer sizes", [&] { Swap<int32_t> s(file.buffer->usedSize, -1); check(); },
         "binary file's used size -1 lies outside its size"},
        {"text state", [&] { Swap<int32_t> s(text.state, 7); check(); }, "text file is in the unknown state 7"},
        {"text reading", [&] { Swap<int32_t> s(text.state, kTextFileReading); check(); },
         "text file only reads but its handle's write flag is 1"},
        {"text name", [&] { Swap<char*> s(text.name, nullptr); check(); }, "open text file has no name"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.breakAndCheck();
        // One broken field may upset several rules, so the expected text only has to be part of
        // one of those reported.
        bool found = false;
        for (const std::string& rule : rules)
            found = found || rule.find(test.expected) != std::string::npos;
        EXPECT_TRUE(found) << "expected \"" << test.expected << "\" among " << testing::PrintToString(rules);
        // Shows that the break left nothing behind, so the next case starts from a sound state and
        // its fault is its own.
        EXPECT_EQ(Rules(), std::vector<std::string>{}) << "mended again";
    }
}

} // namespace
