/*
 * Checks the error dialog's text layout and buttons, then the path from a shown error to the
 * game's end. ScriptedBox takes the place of the real message box: it plays back prepared answers
 * and records each text and button count. The dialog tests pass it in directly, while the
 * ErrorShow fixture installs it in the global box pointer. Its record and the error state are
 * shared between tests, so both must be reset before each scenario.
 */
#include "runner/errors/error_dialog.h"
#include "runner/errors/error_show.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/threads/thread.h"
#include "input/input_access.h"
#include "instance/instances/run_pending.h"
#include "loader/game_options.h"
#include "platform/window/window.h"
#include "runner/window/message_pump.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/ref_string.h"

namespace {

const std::string kHeader = "\r\n" + std::string(43, '_') + "\r\n";

// A message box that answers from a script and records what it was shown.
struct ScriptedBox {
    // The state is static because Show is passed as a plain function pointer and has no object to
    // keep it in.
    static inline std::vector<int> answers;
    static inline std::vector<std::string> texts;
    static inline std::vector<int> buttonCounts;
    static inline std::string title;

    static void Reset(std::vector<int> script) {
        answers = std::move(script);
        texts.clear();
        buttonCounts.clear();
    }
    static int Show(const char* boxTitle, const char* text, const char* const* buttons, int count) {
        title = boxTitle;
        texts.emplace_back(text);
        buttonCounts.push_back(count);
        EXPECT_STREQ(buttons[0], "Copy");
        EXPECT_STREQ(buttons[2], "Abort");
        // With the script used up the box reports itself closed (-1), so a dialog that asks more
        // often than planned still ends and the extra text is on record.
        if (answers.empty()) return -1;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

// The first four values are button positions, which Show confirms for Copy (0) and Abort (2).
// Ignore is last, so a box that cannot be ignored drops it and has three buttons.
enum { COPY, CLEAR, ABORT, IGNORE, CLOSED = -1, NO_BOX = -2 };

} // namespace

TEST(ErrorDialog, LaysOutLinesAndTabs) {
    // A tab becomes seven spaces whatever its column. A lone \r or \n becomes \r\n, and \n\n gives
    // one line end, whereas \r\n\r\n keeps both.
    const std::pair<const char*, std::string> cases[] = {
        {"", ""},
        {"a\tb", "a       b"},
        {"one\r\ntwo", "one\r\ntwo"},
        {"one\n\ntwo", "one\r\ntwo"}, // two line ends in a row make one
        {"one\rtwo\n", "one\r\ntwo\r\n"},
        {"a\r\n\r\nb", "a\r\n\r\nb"},
    };
    for (const auto& [text, body] : cases)
        EXPECT_EQ(ErrorDialog_LayOut(text), kHeader + body) << text;
    // A text of tabs grows sevenfold, past twice its length.
    EXPECT_EQ(ErrorDialog_LayOut(std::string(1000, '\t').c_str()), kHeader + std::string(7000, ' '));
}

TEST(ErrorDialog, ButtonsDecideTheAnswer) {
    // Only Abort gives 1; Ignore, a closed box and a box that could not be shown all give 0. Copy
    // and Clear do not end the dialog: it is shown again, after Clear with a single space as its
    // text. So Copy, Clear, Abort shows "text", "text" and " ".
    struct Case {
        bool ignorable;
        std::vector<int> script;
        int result;
        std::vector<std::string> shown;
    } cases[] = {
        {true, {ABORT}, 1, {"text"}},
        {true, {IGNORE}, 0, {"text"}},
        {false, {CLOSED}, 0, {"text"}},
        {false, {NO_BOX}, 0, {"text"}},
        {true, {COPY, CLEAR, ABORT}, 1, {"text", "text", " "}},
        {true, {CLEAR, COPY, IGNORE}, 0, {"text", " ", " "}},
    };
    for (const Case& c : cases) {
        ScriptedBox::Reset(c.script);
        ErrorForm form{"text", c.ignorable};
        EXPECT_EQ(ErrorDialog_Run(&form, ScriptedBox::Show), c.result);
        EXPECT_EQ(ScriptedBox::texts, c.shown);
        for (int count : ScriptedBox::buttonCounts)
            EXPECT_EQ(count, c.ignorable ? 4 : 3);
        EXPECT_EQ(ScriptedBox::title, "Code Error");
    }
}

TEST(ErrorDialog, CopyPutsTheTextOnTheClipboard) {
    std::string error;
    // SDL's clipboard needs its video subsystem, so a window is open for the length of the test.
    PlatformWindow* window = PlatformWindow_Open("clipboard", 64, 64, &error);
    ASSERT_NE(window, nullptr) << error;
    // A known other text goes in first, so the check below cannot pass on what the clipboard
    // already held.
    SDL_SetClipboardText("before");
    ScriptedBox::Reset({COPY, IGNORE});
    ErrorForm form{"line one\r\nline two", true};
    EXPECT_EQ(ErrorDialog_Run(&form, ScriptedBox::Show), 0);
    char* held = SDL_GetClipboardText();
    EXPECT_STREQ(held, "line one\r\nline two");
    // SDL hands the clipboard text over as a copy that the caller must release with SDL_free.
    SDL_free(held);
    PlatformWindow_Close(window);
}

namespace {

class ErrorShow : public ::testing::Test {
  protected:
    void SetUp() override {
        Thread_RecordMainThread();
        saved_ = g_RunnerSettings;
        savedBox_ = g_ErrorDialogBox;
        g_ErrorDialogBox = ScriptedBox::Show;
        g_Options.bits = 0;
        Reset();
    }
    void TearDown() override {
        Reset();
        g_RunnerSettings = saved_;
        g_ErrorDialogBox = savedBox_;
        // The last error holds a counted reference. It is released and then cleared, so the next
        // test does not find a pointer to a string already given up.
        RefCountedString_Release(g_ErrorLast);
        g_ErrorLast = nullptr;
    }
    static void Reset() {
        g_ErrorIgnore = false;
        g_ErrorInsideHandler = false;
        g_ErrorOccurred = false;
        Run_PendingRoomAction = -1;
        Runner_ProcessMessages(); // takes a quit left posted
    }
    // Shows the text and answers what the release console got.
    static std::string Show(const char* text, bool abort) {
        testing::internal::CaptureStdout();
        Error_ShowText(text, abort);
        return testing::internal::GetCapturedStdout();
    }
    // Asking also takes the quit out of the queue, so a second call for the same error would
    // answer false.
    static bool QuitPosted() { return Runner_ProcessMessages(); }

    RunnerSettings saved_;
    ErrorDialogBox savedBox_ = nullptr;
};

} // namespace

TEST_F(ErrorShow, DialogAnswerOrSettingsDecideWhetherTheGameEnds) {
    // A requested abort or the abort option removes Ignore, leaving three buttons, and ends the
    // game even when the script answers 3. With noErrors or headless no dialog appears, so the
    // scripted Abort goes unused and only a requested abort ends the game.
    struct Case {
        const char* name;
        bool headless, noErrors, abort, optionAbort;
        std::vector<int> script;
        int dialogs, buttons;
        bool ends;
    } cases[] = {
        {"ignored", false, false, false, false, {IGNORE}, 1, 4, false},
        {"aborted", false, false, false, false, {ABORT}, 1, 4, true},
        {"abort asked", false, false, true, false, {IGNORE}, 1, 3, true},
        {"abort option", false, false, false, true, {IGNORE}, 1, 3, true},
        {"noerrors", false, true, false, false, {ABORT}, 0, 0, false},
        {"noerrors abort", false, true, true, false, {}, 0, 0, true},
        {"headless", true, false, false, false, {ABORT}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A row that ends the game leaves g_ErrorIgnore set, which would silence the error of the
        // next row.
        Reset();
        g_RunnerSettings.headless = c.headless;
        g_RunnerSettings.noErrors = c.noErrors;
        g_Options.bits = c.optionAbort ? uint32_t{OPTION_ABORT_ON_ERROR} : 0u;
        ScriptedBox::Reset(c.script);
        // A key is set beforehand so that the zero read after the error proves the input was
        // cleared.
        IO_SetKey(65);
        // The console and g_ErrorLast keep the raw tab; only the dialog gets the laid-out text.
        EXPECT_EQ(Show("bad\tthing", c.abort), "ERROR!!! :: bad\tthing\n");
        EXPECT_EQ(IO_GetKey(), 0); // the input state is cleared, dialog or none
        ASSERT_EQ(ScriptedBox::texts.size(), static_cast<size_t>(c.dialogs));
        if (c.dialogs > 0) {
            EXPECT_EQ(ScriptedBox::texts[0], kHeader + "bad       thing");
            EXPECT_EQ(ScriptedBox::buttonCounts[0], c.buttons);
        }
        EXPECT_TRUE(g_ErrorOccurred);
        ASSERT_NE(g_ErrorLast, nullptr);
        EXPECT_STREQ(g_ErrorLast->text, "bad\tthing");
        EXPECT_EQ(g_ErrorIgnore, c.ends);
        // An ending game shows in three places: the ignore flag, a pending room action of -400 in
        // place of the idle -1, and a posted quit.
        EXPECT_EQ(Run_PendingRoomAction, c.ends ? -400 : -1);
        EXPECT_EQ(QuitPosted(), c.ends);
    }
    g_Options.bits = 0;
}

TEST_F(ErrorShow, AfterAbortNothingIsShownOrLogged) {
    ScriptedBox::Reset({ABORT});
    Show("first", false);
    ASSERT_TRUE(g_ErrorIgnore);
    // This clears the record of the first dialog, so an empty list below means that the second
    // error opened none.
    ScriptedBox::Reset({ABORT});
    EXPECT_EQ(Show("second", false), "");
    EXPECT_TRUE(ScriptedBox::texts.empty());
    EXPECT_STREQ(g_ErrorLast->text, "first");
}

TEST_F(ErrorShow, InsideTheGamesHandlerTheConsoleLineIsLeftOut) {
    // noErrors keeps the dialog away, which leaves the console line as the only output the handler
    // flag can suppress. The text is still stored as the last error.
    g_RunnerSettings.noErrors = true;
    g_ErrorInsideHandler = true;
    EXPECT_EQ(Show("quiet", false), "");
    EXPECT_STREQ(g_ErrorLast->text, "quiet");
}
