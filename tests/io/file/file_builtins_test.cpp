/*
 * Runs the script file built-ins by name against a game folder and a save area, then compares
 * their answers, their errors and the bytes left on disk. Text and binary files have separate sets
 * of handles, both starting at 1, so a test that has closed its files can count on the next open
 * answering 1. Written bytes reach the disk at close, rewrite or shut-down, so the tests do one of
 * these before reading a file back. The tests with refused memory repeat one step many times, and
 * their callbacks must put handles, files and variables back as they were before the next run.
 */
#include "io/builtins/file_builtins.h"
#include "io/builtins/file_family.h"

#include "runtime/registries/code_function.h"
#include "storage/load_save.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/save_area_world.h"
#include "support/scoped_variable.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using testvalues::Held;

namespace {

// Registers the file built-ins for each test and closes whatever the test left open. Open files
// outlive the function table, so a slot left open here would shift the handle numbers the next
// test expects.
class FileBuiltins : public SaveAreaWorld {
  protected:
    void SetUp() override {
        SaveAreaWorld::SetUp();
        Function_File_Init();
    }
    // The order matters: the closes by name need the function table, and closing a written file
    // saves it, which needs the save area. The table is therefore freed after the closes, and the
    // base class goes last.
    void TearDown() override {
        LoadSave_CloseAllFiles();
        // Handles 1 to 31 are the full range. Closing a text slot that is already closed raises
        // nothing, so the loop need not know which are in use; 32 would raise.
        for (int handle = 1; handle < 32; ++handle)
            CallBuiltin("file_text_close", {Real(handle)});
        // A test may end in the middle of a search, which must not go on into the next one.
        CallBuiltin("file_find_close");
        Function_FreeTable();
        SaveAreaWorld::TearDown();
    }

    static RValue Real(double x) { return testvalues::Real(x); }
    // Makes a string argument whose text is held by the fixture, so the value can be kept in
    // tables and passed to many calls without the test freeing it. Tests with refused memory call
    // this before the refusals begin, so that making the argument is not itself refused.
    RValue Text(const std::string& text) {
        m_texts.push_back(Held::Text(text.c_str()));
        return *m_texts.back().get();
    }
    // For built-ins that answer a number. A call that raises leaves the variable being assigned
    // untouched, which is why the refusal tests set theirs to -1 beforehand.
    static double Call(const char* name, std::vector<RValue> args = {}) {
        return CallBuiltinNumber(name, std::move(args));
    }
    // Takes the text out while the temporary result is still alive. An undefined answer comes out
    // as the word "undefined", which the rename test relies on.
    static std::string CallText(const char* name, std::vector<RValue> args = {}) {
        return testvalues::TextOf(*CallBuiltin(name, std::move(args)).get());
    }
    // Gives the text of the script error the call raised, or an empty string when it raised none,
    // so comparing with "" checks that a call is accepted.
    static std::string ErrorOf(const char* name, std::vector<RValue> args = {}) {
        return testvalues::ErrorOf([&] { CallBuiltin(name, std::move(args)); });
    }

  private:
    // Only grows during a test and is released with the fixture, after TearDown has made its last
    // calls.
    std::vector<Held> m_texts;
};

} // namespace

// Fills both sets of slots to their limit. A failed open for want of a slot raises, unlike a
// missing file, which answers -1.
TEST_F(FileBuiltins, ThirtyOneBinaryFilesFromHandleOneAndNoMore) {
    for (int handle = 1; handle <= 31; ++handle)
        ASSERT_EQ(Call("file_bin_open", {Text("f" + std::to_string(handle)), Real(1)}), handle);
    EXPECT_EQ(ErrorOf("file_bin_open", {Text("one.more"), Real(1)}),
              "Cannot open another file (maximum exceeded).");
    // The lowest free slot is reused: with 1 to 31 taken and 4 closed, the next open answers 4.
    CallBuiltin("file_bin_close", {Real(4)});
    EXPECT_EQ(Call("file_bin_open", {Text("again"), Real(1)}), 4);
    // 0 and 32 lie just outside the range at either end, and both raise instead of reaching a
    // slot.
    EXPECT_EQ(ErrorOf("file_bin_close", {Real(0)}), "Trying to close unopened file.");
    EXPECT_EQ(ErrorOf("file_bin_position", {Real(32)}), "File is not opened.");
    // The 31 binary files are still open here, so these opens succeed only because text files are
    // counted apart.
    for (int handle = 1; handle <= 31; ++handle)
        ASSERT_EQ(Call("file_text_open_write", {Text("t" + std::to_string(handle))}), handle);
    EXPECT_EQ(ErrorOf("file_text_open_write", {Text("one.more")}),
              "Cannot open another file (maximum exceeded).");
}

// Goes through the three open modes: 0 reads, 1 starts a new file for writing, and 2 reads and
// writes a file that exists.
TEST_F(FileBuiltins, BinaryFilesReadWriteAndRewrite) {
    std::string printed = DebugConsoleOutput([&] {
        EXPECT_EQ(Call("file_bin_open", {Text("missing.bin"), Real(0)}), -1);
    });
    EXPECT_EQ(printed, "Error opening binary file missing.bin\n");

    Write(Prefix() / "ten.bin", "0123456789");
    double handle = Call("file_bin_open", {Text("ten.bin"), Real(2)});
    EXPECT_EQ(Call("file_bin_size", {Real(handle)}), 10);
    // Each read moves the position on by one, so the loop ends after ten reads and the eleventh
    // has no byte left to give.
    while (Call("file_bin_position", {Real(handle)}) < 10)
        Call("file_bin_read_byte", {Real(handle)});
    EXPECT_EQ(ErrorOf("file_bin_read_byte", {Real(handle)}), "Error reading byte.");
    CallBuiltin("file_bin_close", {Real(handle)});
    EXPECT_EQ(Read(Prefix() / "ten.bin"), "0123456789") << "read through, never written: kept";

    // Once a byte has been written, the file ends after the furthest one. Writing at position 5
    // keeps bytes 0 to 4, puts x at 5 and drops "6789", leaving six bytes.
    handle = Call("file_bin_open", {Text("ten.bin"), Real(2)});
    CallBuiltin("file_bin_seek", {Real(handle), Real(5)});
    // Only the low eight bits are stored: 'x' + 256 is 376, and 376 modulo 256 is 120, which is
    // 'x' again.
    CallBuiltin("file_bin_write_byte", {Real(handle), Real('x' + 256)});
    CallBuiltin("file_bin_close", {Real(handle)});
    EXPECT_EQ(Read(Prefix() / "ten.bin"), "01234x") << "up to the furthest byte written";

    // The folder "sub" does not exist yet; saving the file makes it.
    handle = Call("file_bin_open", {Text("sub/new.bin"), Real(1)});
    CallBuiltin("file_bin_write_byte", {Real(handle), Real('a')});
    EXPECT_EQ(ErrorOf("file_bin_read_byte", {Real(handle)}), "Error reading byte.");
    EXPECT_FALSE(std::filesystem::exists(Prefix() / "sub" / "new.bin")) << "written at close";
    // A rewrite saves what was written so far and opens the same file again, empty, under the same
    // handle. The "a" is therefore on disk for a moment, and the later close replaces it with "b"
    // instead of adding to it.
    CallBuiltin("file_bin_rewrite", {Real(handle)});
    EXPECT_EQ(Read(Prefix() / "sub" / "new.bin"), "a") << "the rewrite closed it first";
    CallBuiltin("file_bin_write_byte", {Real(handle), Real('b')});
    CallBuiltin("file_bin_close", {Real(handle)});
    EXPECT_EQ(Read(Prefix() / "sub" / "new.bin"), "b");
    EXPECT_EQ(ErrorOf("file_bin_rewrite", {Real(handle)}), "Trying to rewrite unopened file.");

    // The write raises nothing in this mode; its byte is simply not saved at close.
    handle = Call("file_bin_open", {Text("ten.bin"), Real(0)});
    CallBuiltin("file_bin_write_byte", {Real(handle), Real('z')});
    CallBuiltin("file_bin_close", {Real(handle)});
    EXPECT_EQ(Read(Prefix() / "ten.bin"), "01234x") << "mode 0 writes nothing";
}

// Memory refused at any request of an open or a rewrite leaves the handle open with a file, or closed:
// never a slot whose file is gone or missing, and no block kept.
TEST_F(FileBuiltins, ARefusedBinaryOpenOrRewriteLeavesNoHandleWithoutItsFile) {
    // One open, rewrite and close before the refusals makes whatever is kept after first use, so
    // it is not taken for a block left behind by a refused run. It also shows that handle 1 is
    // free.
    ASSERT_EQ(Call("file_bin_open", {Text("warm.bin"), Real(1)}), 1);
    CallBuiltin("file_bin_rewrite", {Real(1)});
    CallBuiltin("file_bin_close", {Real(1)});
    // The handle works as a file, or raises as one not opened; then it is closed.
    const auto checkAndClose = [&](const heapcountdown::Run& run, const char* what) {
        // Asking for the position is a harmless probe: it raises when the slot is closed and needs
        // the file when it is open. A run without refusals must leave it open; a refused one may
        // end either way, but with no other error.
        const std::string error = ErrorOf("file_bin_position", {Real(1)});
        if (!run.refused) {
            EXPECT_EQ(error, "") << what << run.allowed;
        } else if (!error.empty()) {
            EXPECT_EQ(error, "File is not opened.") << what << run.allowed;
        }
        // The refusal may already have closed the handle, and closing it again may raise, so
        // errors are muted. The slot must be free for the next run, which uses handle 1 again.
        testvalues::MutedErrors muted;
        CallBuiltin("file_bin_close", {Real(1)});
    };
    // Made before the sweeps, so that the refusals fall on the built-in's own requests.
    const RValue opened = Text("opened.bin"), rewritten = Text("rewritten.bin");
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        heapcountdown::EachRefusalFrom(
            [] {}, [&] { CallBuiltin("file_bin_open", {opened, Real(1)}); },
            [&](const heapcountdown::Run& run) { checkAndClose(run, "open, refused from "); }, answer);
        // The byte written during preparation gives the rewrite something to save, so refusals can
        // fall on the save as well as on opening the file again.
        heapcountdown::EachRefusalFrom(
            [&] {
                Call("file_bin_open", {rewritten, Real(1)});
                CallBuiltin("file_bin_write_byte", {Real(1), Real('a')});
            },
            [&] { CallBuiltin("file_bin_rewrite", {Real(1)}); },
            [&](const heapcountdown::Run& run) { checkAndClose(run, "rewrite, refused from "); }, answer);
    }
}

// Files opened for writing with one request refused at a time: the open answers -1 and makes no file, or
// its handle writes the file, also after a rewrite (which opens the file again by the handle's name).
TEST_F(FileBuiltins, AWritingOpenMeetingARefusalAnswersNoHandleOrOneThatSaves) {
    const RValue name = Text("written.txt"), x = Text("x");
    // Each row must end with a file holding just "x". In the binary row the rewrite has to drop
    // the first byte: had it not emptied the file, "ax" would be found.
    const struct {
        const char* open;
        std::vector<RValue> args;
        std::vector<std::pair<const char*, std::vector<RValue>>> writes;
        const char* close;
    } rows[] = {
        {"file_text_open_write", {name}, {{"file_text_write_string", {Real(1), x}}}, "file_text_close"},
        {"file_text_open_append", {name}, {{"file_text_write_string", {Real(1), x}}}, "file_text_close"},
        {"file_bin_open",
         {name, Real(1)},
         {{"file_bin_write_byte", {Real(1), Real('a')}},
          {"file_bin_rewrite", {Real(1)}},
          {"file_bin_write_byte", {Real(1), Real('x')}}},
         "file_bin_close"},
    };
    const std::filesystem::path written = Prefix() / "written.txt";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.open);
        // The open is called without a request of the test's own around it.
        const BuiltinFunctionPtr open = BuiltinByName(row.open);
        // Copied because the row is const and the built-in takes a pointer to arguments it could
        // change.
        std::vector<RValue> args = row.args;
        // Starts at -1, and is set back to it after each run, so an open that ends before storing
        // an answer counts as refused and an old handle is never taken for a new one.
        Held handle(Real(-1));
        heapcountdown::EachSingleRefusal(
            [&] { open(handle.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data()); },
            [&](bool) {
                // Each successful run closes its own file, so a successful open can only answer 1.
                // The writes run after the refusal is over and must work in full.
                if (handle.get()->val == 1) {
                    for (const auto& [write, writeArgs] : row.writes)
                        CallBuiltin(write, writeArgs);
                    CallBuiltin(row.close, {Real(1)});
                    EXPECT_EQ(Read(written), "x");
                } else {
                    EXPECT_EQ(handle.get()->val, -1);
                    EXPECT_FALSE(std::filesystem::exists(written));
                }
                // The append row needs this: with the file of the last run still there, the next
                // append would give "xx".
                std::filesystem::remove(written);
                RValue_SetReal(handle.get(), -1);
            });
    }
}

// Text files opened with the heap refused at each request, muted and raising: the call answers -1 or
// raises with no handle open and no block kept; only a call that met no refusal answers a handle, which
// reads the whole text.
TEST_F(FileBuiltins, ARefusedTextOpenReadsTheWholeTextOrKeepsNothing) {
    Write(Game() / "text.txt", "abc");
    // Both rows end in the same text, one from the argument itself and one from a file of that
    // name in the game folder.
    const struct {
        const char* name;
        RValue arg;
    } rows[] = {
        {"file_text_open_from_string", Text("abc")},
        {"file_text_open_read", Text("text.txt")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The first open is done outside the sweep, so what it makes once and keeps is already
        // there when the refusals start.
        CallBuiltin("file_text_close", {Real(Call(row.name, {row.arg}))});
        double handle = -1;
        for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
            heapcountdown::EachRefusal([&] { handle = Call(row.name, {row.arg}); },
                                       [&](const heapcountdown::Run& run) {
                                           // Checks both directions: a refused request must never
                                           // give a handle, and a run without refusals must give
                                           // one. A handle with a shortened text would fail here
                                           // or at the read below.
                                           EXPECT_EQ(handle > 0, !run.refused) << "refused from " << run.allowed;
                                           if (handle > 0) {
                                               EXPECT_EQ(CallText("file_text_readln", {Real(handle)}), "abc");
                                               CallBuiltin("file_text_close", {Real(handle)});
                                           }
                                           // Handle 1 must be closed on both paths, after the
                                           // close above or after a refused open. A slot taken and
                                           // not given back would read without an error.
                                           EXPECT_EQ(ErrorOf("file_text_readln", {Real(1)}),
                                                     "File is not opened for reading.")
                                               << "refused from " << run.allowed;
                                           // A raising run never reaches the assignment, so
                                           // without this the handle of an earlier run would look
                                           // like an answer.
                                           handle = -1;
                                       },
                                       answer);
    }
}

// Texts the file-name built-ins make for their answers, the heap refused at each request, muted and
// raising: the text is freed also when the string that takes it is refused.
TEST_F(FileBuiltins, AnsweredTextsAreFreedWhenTheirStringIsRefused) {
    // Gives two of the rows a text to build, "name.txt" and ".txt"; the path has no drive, so that
    // row covers an answer with nothing in it.
    const RValue path = Text("folder/name.txt");
    const struct {
        const char* name;
        std::vector<RValue> args;
    } rows[] = {
        {"filename_name", {path}},
        {"filename_ext", {path}},
        {"filename_drive", {path}},
    };
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            // The callback is empty because a refused call may answer anything; only its use of
            // the heap is under test.
            heapcountdown::EachRefusalFrom(
                [] {}, [&] { CallBuiltin(row.name, row.args); }, [](const heapcountdown::Run&) {}, answer);
        }
}

// Written files closed with the heap refused at each request of the close (the save among them), muted
// and raising: a close that completed saved the file; one whose save was refused left the file open with
// what was written, so that the next close saves it. Nothing is kept and nothing freed twice.
TEST_F(FileBuiltins, AFileWhoseSaveIsRefusedStaysOpenForTheNextClose) {
    // These hold their strings for both sweeps, so preparing a run does not have to make them
    // again.
    const RValue text = Text("closed.txt"), binary = Text("closed.bin"), line = Text("line");
    // The close is called without a request of the test's own before it.
    const auto closeHandleOne = [](const char* name) {
        RValue handle = Real(1);
        testvalues::Held result;
        BuiltinByName(name)(result.get(), nullptr, nullptr, 1, &handle);
    };
    // Saving once first makes what the save area keeps for later saves.
    CallBuiltin("file_text_close", {Real(Call("file_text_open_write", {Text("warm.txt")}))});
    CallBuiltin("file_bin_close", {Real(Call("file_bin_open", {Text("warm.bin"), Real(1)}))});
    // Each row gives the open, one write and the close, then the exact bytes the file must hold.
    // The binary row writes the number 9 and expects a single byte of that value.
    const struct {
        const char* open;
        RValue name;
        const char* write;
        RValue written;
        const char* close;
        const char* file;
        std::string content;
    } rows[] = {
        {"file_text_open_write", text, "file_text_write_string", line, "file_text_close", "closed.txt", "line"},
        {"file_bin_open", binary, "file_bin_write_byte", Real(9), "file_bin_close", "closed.bin", std::string(1, 9)},
    };
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
        for (const auto& row : rows) {
            SCOPED_TRACE(row.close);
            heapcountdown::EachRefusalFrom(
                [&] {
                    // Without this a file saved by an earlier run could pass for the save of this
                    // one.
                    std::filesystem::remove(Prefix() / row.file);
                    std::vector<RValue> args{row.name};
                    // The binary open takes a mode as its second argument; the text open has none.
                    if (std::string(row.open) == "file_bin_open") args.push_back(Real(1));
                    // Handle 1 on each run also shows that the run before gave its slot back.
                    ASSERT_EQ(Call(row.open, args), 1);
                    CallBuiltin(row.write, {Real(1), row.written});
                },
                [&] { closeHandleOne(row.close); },
                [&](const heapcountdown::Run& run) {
                    // The second close is for a run that did not complete. It is muted because the
                    // first one may have saved and freed the slot before the refusal, and the
                    // repeated close may then raise. Either way the file must now hold the whole
                    // content.
                    if (run.ending != heapcountdown::Ending::Completed) {
                        testvalues::MutedErrors muted;
                        CallBuiltin(row.close, {Real(1)});
                    }
                    EXPECT_EQ(Read(Prefix() / row.file), row.content) << "refused from " << run.allowed;
                },
                answer);
        }
}

// Follows one reader through "abc", a line end and "def". A string read stops in front of the line
// end and stays there however often it is repeated; only readln moves past it, and its answer
// includes the line end.
TEST_F(FileBuiltins, TextReadsStopAtLineEnds) {
    Write(Game() / "lines.txt", "abc\r\ndef");
    const double handle = Call("file_text_open_read", {Text("lines.txt")});
    EXPECT_EQ(CallText("file_text_read_string", {Real(handle)}), "abc");
    EXPECT_EQ(Call("file_text_eoln", {Real(handle)}), 1);
    EXPECT_EQ(CallText("file_text_read_string", {Real(handle)}), "") << "still on the line end";
    EXPECT_EQ(CallText("file_text_readln", {Real(handle)}), "\r\n");
    EXPECT_EQ(CallText("file_text_readln", {Real(handle)}), "def");
    EXPECT_EQ(Call("file_text_eof", {Real(handle)}), 1);
    EXPECT_EQ(CallText("file_text_readln", {Real(handle)}), "\xFF") << "the end marker";
    // A handle opened for reading is still a valid slot, so the error is about the direction, and
    // the file stays open for the close below.
    EXPECT_EQ(ErrorOf("file_text_write_string", {Real(handle), Text("x")}), "File not opened for writing.");
    CallBuiltin("file_text_close", {Real(handle)});
    EXPECT_EQ(ErrorOf("file_text_readln", {Real(handle)}), "File is not opened for reading.");
    // Closing an unused slot inside the range is quiet, while a number outside it raises.
    EXPECT_EQ(ErrorOf("file_text_close", {Real(handle)}), "") << "closing a closed slot";
    EXPECT_EQ(ErrorOf("file_text_close", {Real(32)}), "Trying to close text file that has not been opened.");

    // Here the argument is the content, not a name. A whole line is read at once, with its line
    // end.
    const double whole = Call("file_text_open_from_string", {Text("abc\r\ndef")});
    EXPECT_EQ(CallText("file_text_readln", {Real(whole)}), "abc\r\n");
    // Neither a wrong argument type nor a missing file raises: both print a line and answer -1.
    EXPECT_EQ(DebugConsoleOutput([&] { EXPECT_EQ(Call("file_text_open_from_string", {Real(3)}), -1); }),
              "ERROR!!! :: wrong type for filename\n");
    EXPECT_EQ(DebugConsoleOutput([&] { EXPECT_EQ(Call("file_text_open_read", {Text("none.txt")}), -1); }),
              "ERROR!!! :: Failed to open file: none.txt\n");

    // Reading a number skips the blanks and line ends before it, so the third read goes from "34"
    // over the line end to 56.
    const double numbers = Call("file_text_open_from_string", {Text("12 34\r\n56")});
    EXPECT_EQ(Call("file_text_read_real", {Real(numbers)}), 12);
    EXPECT_EQ(Call("file_text_read_real", {Real(numbers)}), 34);
    EXPECT_EQ(Call("file_text_read_real", {Real(numbers)}), 56);
}

// Covers how numbers and line ends are laid out in a written file, and where an appended file is
// stored.
TEST_F(FileBuiltins, WrittenTextAndAppendingToAGameFolderFile) {
    double handle = Call("file_text_open_write", {Text("out/w.txt")});
    // Each number is followed by a space. A whole number has no decimals, so 3 gives "3 ", and
    // 0.1234567 is rounded to six places, giving "0.123457 ".
    CallBuiltin("file_text_write_real", {Real(handle), Real(3)});
    CallBuiltin("file_text_write_real", {Real(handle), Real(0.1234567)});
    CallBuiltin("file_text_writeln", {Real(handle)});
    // The single "\n" inside the string is stored as "\r\n", the same line end that writeln puts.
    CallBuiltin("file_text_write_string", {Real(handle), Text("a\nb")});
    EXPECT_EQ(ErrorOf("file_text_read_string", {Real(handle)}), "File is not opened for reading.");
    CallBuiltin("file_text_close", {Real(handle)});
    EXPECT_EQ(Read(Prefix() / "out" / "w.txt"), "3 0.123457 \r\na\r\nb");

    // The old text exists only in the game folder. The append reads it from there and saves the
    // joined text in the save area, which is then the only copy that changed.
    Write(Game() / "log.txt", "old");
    handle = Call("file_text_open_append", {Text("log.txt")});
    CallBuiltin("file_text_write_string", {Real(handle), Text("+new")});
    CallBuiltin("file_text_close", {Real(handle)});
    EXPECT_EQ(Read(Prefix() / "log.txt"), "old+new");
    EXPECT_EQ(Read(Game() / "log.txt"), "old") << "the game's folder copy is unchanged";
}

// Files a game leaves open are saved at shut-down, and by the next registration (a relaunch) when
// the shut-down did not close them; their handles are free again.
TEST_F(FileBuiltins, FilesLeftOpenAreSavedAtShutDownAndByTheNextRegistration) {
    // The second round writes other contents than the first, "again" and 8 instead of "text" and
    // 7, so files left from the first round cannot pass for its saves. Its handles being 1 again
    // shows that the shut-down freed the slots.
    for (const bool shutDown : {true, false}) {
        const double text = Call("file_text_open_write", {Text("left.txt")});
        const double binary = Call("file_bin_open", {Text("left.bin"), Real(1)});
        ASSERT_EQ(text, 1);
        ASSERT_EQ(binary, 1);
        CallBuiltin("file_text_write_string", {Real(text), Text(shutDown ? "text" : "again")});
        CallBuiltin("file_bin_write_byte", {Real(binary), Real(shutDown ? 7 : 8)});
        if (shutDown) {
            LoadSave_CloseAllFiles();
        } else {
            // Dropping the table does not close files; the registration that follows finds them
            // open and saves them.
            Function_FreeTable();
            Function_File_Init();
        }
        EXPECT_EQ(Read(Prefix() / "left.txt"), shutDown ? "text" : "again") << shutDown;
        EXPECT_EQ(Read(Prefix() / "left.bin"), std::string(1, shutDown ? 7 : 8)) << shutDown;
    }
    EXPECT_EQ(Call("file_text_open_read", {Text("left.txt")}), 1) << "the slots were freed";
}

// A shipped file can be seen and read but not removed or renamed, and what is written goes to the
// save area. The answers differ by function: delete and rename give 1 for success, while copy
// gives 0.
TEST_F(FileBuiltins, FilesAreDeletedRenamedAndCopiedInTheSaveAreaOnly) {
    Write(Game() / "shipped.dat", "shipped");
    EXPECT_EQ(Call("file_exists", {Text("shipped.dat")}), 1);
    EXPECT_EQ(Call("file_delete", {Text("shipped.dat")}), 0);
    EXPECT_TRUE(std::filesystem::exists(Game() / "shipped.dat"));
    // A rename that finds no such file in the save area answers undefined, not 0, so this is read
    // as text.
    EXPECT_EQ(CallText("file_rename", {Text("shipped.dat"), Text("moved.dat")}), "undefined");

    // The source may come from the game folder. The target's folder "copies" is made on the way.
    EXPECT_EQ(Call("file_copy", {Text("shipped.dat"), Text("copies/copy.dat")}), 0);
    EXPECT_EQ(Read(Prefix() / "copies" / "copy.dat"), "shipped");
    EXPECT_EQ(Call("file_rename", {Text("copies/copy.dat"), Text("renamed.dat")}), 1);
    EXPECT_EQ(Read(Prefix() / "renamed.dat"), "shipped");
    EXPECT_EQ(Call("file_exists", {Text("copies/copy.dat")}), 0);
    EXPECT_EQ(Call("file_delete", {Text("renamed.dat")}), 1);
    EXPECT_EQ(DebugConsoleOutput([&] {
                  EXPECT_EQ(Call("file_copy", {Text("none.dat"), Text("x.dat")}), -1);
              }),
              "Unable to open source file none.dat\n");

    // The answer is limited to the bits asked for: 0x20 passes through 0xFF but gives 0 with 0x10.
    // A missing file also gives 0, so 0 does not tell the two apart.
    EXPECT_EQ(Call("file_attributes", {Text("shipped.dat"), Real(0xFF)}), 0x20);
    EXPECT_EQ(Call("file_attributes", {Text("shipped.dat"), Real(0x10)}), 0);
    EXPECT_EQ(Call("file_attributes", {Text("none.dat"), Real(0xFF)}), 0);
}

// The folders are named like files and stand one in each place, so a check that only asks whether
// the path exists would wrongly answer yes.
TEST_F(FileBuiltins, AFolderIsNoFile) {
    std::filesystem::create_directories(Game() / "levels.dat");
    std::filesystem::create_directories(Prefix() / "saves.dat");
    for (const char* name : {"levels.dat", "saves.dat"}) {
        EXPECT_EQ(Call("file_exists", {Text(name)}), 0) << name;
        EXPECT_FALSE(LoadSave_BundleFileExists(name)) << name;
        EXPECT_FALSE(LoadSave_SaveFileExists(name)) << name;
    }
}

// Creating makes the missing parents, and destroying removes a folder with what is in it. Because
// it removes whole trees, it must not follow a link that leads out of the save area.
TEST_F(FileBuiltins, FoldersAreMadeAndDestroyedInTheSaveAreaAndNeverThroughALinkOut) {
    EXPECT_EQ(Call("directory_create", {Text("a/b/c")}), 1);
    EXPECT_TRUE(std::filesystem::is_directory(Prefix() / "a" / "b" / "c"));
    EXPECT_EQ(Call("directory_exists", {Text("a/b")}), 1);
    std::filesystem::create_directories(Game() / "levels");
    EXPECT_EQ(Call("directory_exists", {Text("levels")}), 1) << "the game's folder too";
    CallBuiltin("directory_destroy", {Text("a")});
    EXPECT_FALSE(std::filesystem::exists(Prefix() / "a"));

    const auto outside = Root() / "outside";
    Write(outside / "keep" / "precious.txt", "keep");
    std::filesystem::create_directory_symlink(outside, Prefix() / "link");
    // Tried on the link itself and on a folder reached through it. Only the target's survival is
    // checked, not whether the link remains.
    CallBuiltin("directory_destroy", {Text("link")});
    CallBuiltin("directory_destroy", {Text("link/keep")});
    EXPECT_EQ(Read(outside / "keep" / "precious.txt"), "keep");
    EXPECT_EQ(Call("directory_create", {Text("link/new")}), 0);
    EXPECT_FALSE(std::filesystem::exists(outside / "new"));
}

// The name b.sav is in both places and must be listed once, and d.sav is a folder, listed only
// when the mask asks for folders.
TEST_F(FileBuiltins, FindListsPlainFilesOfBothPlacesOnce) {
    Write(Game() / "a.sav", "");
    Write(Game() / "b.sav", "");
    Write(Prefix() / "b.sav", "");
    Write(Prefix() / "c.sav", "");
    Write(Prefix() / "c.txt", "");
    std::filesystem::create_directories(Prefix() / "d.sav");
    // Collects a whole search, sorted because the order of names is not part of the check. The
    // first answer is kept even when it is empty, so a search without matches gives a list of one
    // empty string, not an empty list.
    auto findAll = [&](const char* pattern, double mask) {
        std::vector<std::string> found = {CallText("file_find_first", {Text(pattern), Real(mask)})};
        for (std::string name; !(name = CallText("file_find_next")).empty();)
            found.push_back(name);
        EXPECT_EQ(CallText("file_find_next"), "") << "and again";
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(findAll("*.sav", 0), (std::vector<std::string>{"a.sav", "b.sav", "c.sav"}));
    EXPECT_EQ(findAll("*.sav", 0x10), (std::vector<std::string>{"a.sav", "b.sav", "c.sav", "d.sav"}))
        << "folders by their bit";
    // A mask that is not a number behaves like 0, so the folder is left out.
    EXPECT_EQ(findAll("*.sav", std::nan("")), (std::vector<std::string>{"a.sav", "b.sav", "c.sav"}));
    EXPECT_EQ(findAll("*.sav", 1e12), (std::vector<std::string>{"a.sav", "b.sav", "c.sav", "d.sav"}))
        << "a mask past 32 bits saturates to every bit";
    EXPECT_EQ(findAll("?.*", 0x02), (std::vector<std::string>{""})) << "no hidden files";
    EXPECT_EQ(CallText("file_find_first", {Text("*.none"), Real(0)}), "");
    EXPECT_EQ(CallText("file_find_next"), "");
}

// A search started with one request refused at a time: either it answers its first name and the next
// calls give the rest, or the search under way goes on as it was (its names were not thrown away).
TEST_F(FileBuiltins, AFindRefusedItsMemoryKeepsTheSearchUnderWay) {
    for (const char* name : {"a.sav", "b.sav", "c.sav", "x.txt", "y.txt"})
        Write(Prefix() / name, "");
    // Takes the names still to come and uses the search up, so a callback that calls it has to
    // start a new one.
    const auto rest = [] {
        std::vector<std::string> names;
        for (std::string name; !(name = CallText("file_find_next")).empty();)
            names.push_back(name);
        return names;
    };
    const BuiltinFunctionPtr findFirst = BuiltinByName("file_find_first");
    RValue args[2] = {Text("*.txt"), Real(0)};
    const RValue oldPattern = Text("*.sav");
    std::vector<std::string> oldRest;
    // Brings the old search to a known point: two of its three names taken, one to come. Since
    // reading the rest uses it up, the search is started twice, first to record what remains and
    // then to leave it at that same point.
    const auto startOld = [&] {
        CallText("file_find_first", {oldPattern, Real(0)});
        CallText("file_find_next");
        oldRest = rest();
        CallText("file_find_first", {oldPattern, Real(0)});
        CallText("file_find_next");
    };
    startOld();
    // Exactly one name must remain; with none, a search that was lost could not be told from one
    // that was kept.
    ASSERT_EQ(oldRest.size(), 1u);
    Held answer;
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [&] {
            // The same holder serves each run, so the last answer is released first, and a call
            // that stores nothing leaves undefined.
            RValue_FreeAndSetUndefined(answer.get());
            findFirst(answer.get(), nullptr, nullptr, 2, args);
        },
        [&](bool) {
            std::vector<std::string> names = rest();
            // Undefined and an empty string both count as a refused start, since the pattern has
            // two matches and a successful start must give a name.
            const std::string first = RValue_GetKind(answer.get()) == RVK_STRING ? testvalues::TextOf(*answer.get()) : "";
            if (first.empty()) {
                EXPECT_EQ(names, oldRest) << "a refused search threw the one under way away";
            } else {
                names.insert(names.begin(), first);
                std::sort(names.begin(), names.end());
                EXPECT_EQ(names, (std::vector<std::string>{"x.txt", "y.txt"}));
            }
            // The names were used up by the check, so the next run needs the old search set up
            // again.
            startOld();
        }));
}

TEST_F(FileBuiltins, FileNamePartsAndTheEnvironment) {
    // Both kinds of slash separate folders for filename_name. filename_ext cuts at the last dot
    // wherever it stands, so "old.dir\file" gives ".dir\file". filename_path keeps the last slash
    // and filename_dir drops it.
    const struct {
        const char* function;
        const char* name;
        const char* expected;
    } cases[] = {
        {"filename_name", "dir/sub\\file.txt", "file.txt"},
        {"filename_name", "bare", "bare"},
        {"filename_ext", "old.dir\\file", ".dir\\file"},
        {"filename_ext", "noext", ""},
        {"filename_drive", "dir/file", ""},
        {"filename_path", "saves/x.txt", "saves/"},
        {"filename_dir", "saves/x.txt", "saves"},
        {"filename_path", "", ""},
        {"filename_dir", "nowhere.txt", ""},
        {"filename_path", "nowhere.txt", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallText(c.function, {Text(c.name)}), c.expected) << c.function << " " << c.name;
    // A bare name has no folder of its own, so the answer depends on the disk: once the file
    // exists in the save area, its folder is given, where "nowhere.txt" above gave an empty text.
    Write(Prefix() / "here.txt", "");
    EXPECT_EQ(CallText("filename_dir", {Text("here.txt")}), Prefix().string());
    EXPECT_EQ(CallText("filename_path", {Text("here.txt")}), Prefix().string() + "/");

    // A name with a dot is cut before it and the extension added as given, so "a.txt" with "dat"
    // becomes "adat". A name without one gets a dot if the extension lacks it, so "a" becomes
    // "a.dat"; an empty extension adds nothing.
    const struct {
        const char* name;
        const char* extension;
        const char* expected;
    } changes[] = {{"a.txt", ".dat", "a.dat"},
                   {"a.txt", "dat", "adat"},
                   {"a", "dat", "a.dat"},
                   {"a", ".dat", "a.dat"},
                   {"a", "", "a"}};
    for (const auto& c : changes)
        EXPECT_EQ(CallText("filename_change_ext", {Text(c.name), Text(c.extension)}), c.expected) << c.name;

    // The variable is set only for this scope. One that is not set answers an empty text and
    // raises nothing.
    ScopedVariable set("HC_FILE_TEST", "value");
    EXPECT_EQ(CallText("environment_get_variable", {Text("HC_FILE_TEST")}), "value");
    EXPECT_EQ(CallText("environment_get_variable", {Text("HC_FILE_TEST_UNSET")}), "");
}
