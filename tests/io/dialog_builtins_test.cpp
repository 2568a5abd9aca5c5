// The dialog built-ins over a scripted back end: the asynchronous queue shows one dialog at a time
// and answers through event 63, the modal forms answer directly, and the file choosers admit their
// choice to the sandbox.
#include "io/builtins/dialog_builtins.h"

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/families/dialog_caption.h"
#include "input/input_state.h"
#include "instance/instance_world.h"
#include "io/async_queue.h"
#include "io/builtins/file_builtins.h"
#include "io/builtins/file_dialog_builtins.h"
#include "io/dialog/input_query.h"
#include "platform/window/dialog.h"
#include "runtime/state/async_load.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/save_area_world.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

using world::Event;
using world::Object;

namespace {

using testvalues::Held;

// Shows nothing: records what would be shown and answers as the test scripts it.
class ScriptedDialogs final : public DialogBackEnd {
  public:
    // Messages go into the same list as the other modal dialogs, so tests can find them by order,
    // but they use up no entry of modalAnswers.
    DialogOutcome ShowMessage(const std::string& title, const std::string& text) override {
        modal.push_back({DIALOG_MESSAGE, title, text, "", ""});
        return available ? DIALOG_ANSWERED : DIALOG_UNAVAILABLE;
    }
    // The request is recorded even when no dialog is available. Otherwise the oldest prepared
    // answer is used, so a test must queue one for each modal question or input before the call;
    // the list is not tested for being empty.
    DialogOutcome RunModal(const DialogRequest& request, DialogAnswer* answer) override {
        modal.push_back(request);
        if (!available) return DIALOG_UNAVAILABLE;
        *answer = modalAnswers.front();
        modalAnswers.pop_front();
        return DIALOG_ANSWERED;
    }
    DialogOutcome StartModeless(const DialogRequest& request) override {
        shown.push_back(request);
        return available ? DIALOG_ANSWERED : DIALOG_UNAVAILABLE;
    }
    // Gives an answer once. Without the reset the next dialog in the queue would be answered by
    // the same one at the following poll.
    bool PollModeless(DialogAnswer* answer) override {
        if (!pending) return false;
        *answer = *pending;
        pending.reset();
        return true;
    }
    // An empty path with DIALOG_ANSWERED stands for a cancelled choice, which is what chosen gives
    // until a test sets it.
    DialogOutcome ChooseFile(const FileDialogRequest& request, std::optional<std::string>* path) override {
        files.push_back(request);
        *path = chosen;
        return available ? DIALOG_ANSWERED : DIALOG_UNAVAILABLE;
    }

    bool available = true;
    std::vector<DialogRequest> modal;
    std::deque<DialogAnswer> modalAnswers;
    std::vector<DialogRequest> shown;
    std::optional<DialogAnswer> pending; // the answer of the dialog on screen, given at the next poll
    std::vector<FileDialogRequest> files;
    std::optional<std::string> chosen;
};

// What the listener saw in one event. The number of dialogs started by then shows whether the next
// one was opened before or after the event ran.
struct Delivered {
    std::map<std::string, std::string> entries; // every value as text
    size_t shownWhenDelivered;
};

// Joins an instance world, which receives the asynchronous event, with a save area, which the file
// choosers need for their paths. Tests start a dialog by its built-in name, answer it through
// dialogs and then look at delivered.
class DialogBuiltinsTest : public InstanceWorld, public SaveArea {
  protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        SetUpSaveArea();
        // One instance listens for event 7, 63, and its code is bound to hook 1. The hook copies
        // the map's entries as text while the event runs, so a test can look at them after the
        // phase has ended.
        ASSERT_TRUE(LoadObjects({Object("listener", -1, {Event(7, 63, 1)})}));
        Create(0);
        Hook(1) = [this](CInstance*, CInstance*) {
            delivered.push_back({MapEntries(g_AsyncLoadMap), dialogs.shown.size()});
        };
        // The back end is a member of the fixture, so the platform holds a pointer to it until
        // TearDown sets it back to null.
        PlatformDialog_SetBackEnd(&dialogs);
        Dialog_SetCaption("Ram Game");
        // Starts from an empty function table, so that it holds just the two families registered
        // next.
        Function_FreeTable();
        Dialog_InitFunctions();
        FileDialog_InitFunctions();
    }
    void TearDown() override {
        Function_FreeTable();
        PlatformDialog_SetBackEnd(nullptr);
        DS_FreeAll();
        TearDownSaveArea();
        InstanceWorld::TearDown();
    }

    // Keys that are absent get no entry, so comparing the whole map also proves which of these six
    // were not sent. Other keys are not looked at. With no map the result is empty.
    static std::map<std::string, std::string> MapEntries(int32_t id) {
        std::map<std::string, std::string> entries;
        CDS_Map* map = DS_MapTable.Get(id);
        if (map == nullptr) return entries;
        for (const char* key : {"id", "result", "value", "status", "username", "password"}) {
            Held name = Held::Text(key);
            if (const DsPair* pair = map->Find(name.get())) entries[key] = testvalues::TextOf(pair->value);
        }
        return entries;
    }

    // The arguments refer to strings owned by the Held values, which are kept in a list until the
    // call has returned.
    static double Call(const char* name, const std::vector<std::string>& texts) {
        std::vector<Held> held;
        std::vector<RValue> args;
        for (const std::string& text : texts) {
            held.push_back(Held::Text(text.c_str()));
            args.push_back(*held.back().get());
        }
        return CallBuiltinNumber(name, args);
    }

    // Answers the dialog on screen and runs the asynchronous phase.
    void Answer(bool ok, const std::string& text = "", const std::string& password = "") {
        dialogs.pending = DialogAnswer{ok, text, password};
        HTTP_ProcessAsync();
    }

    ScriptedDialogs dialogs;
    std::vector<Delivered> delivered;
};

TEST_F(DialogBuiltinsTest, InputRequestsShowOneAtATimeAndTheNextOpensBeforeTheEvent) {
    const double first = Call("get_string_async", {"Name?", "Bob"});
    std::vector<Held> held;
    // The second argument is a number, which the request must turn into the default text; it is
    // seen as "5" once that dialog is shown.
    RValue args[2] = {*held.emplace_back(Held::Text("Count?")).get(), testvalues::Real(5)};
    const double second = CallBuiltinNumber("get_integer_async", {args[0], args[1]});
    // Ids are given out at the call and follow each other, although the second dialog is not on
    // screen yet.
    EXPECT_EQ(second, first + 1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Ram Game");
    EXPECT_EQ(dialogs.shown[0].message, "Name?");
    EXPECT_EQ(dialogs.shown[0].text, "Bob");

    HTTP_ProcessAsync(); // nothing answered: nothing delivered, the second still waits
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(dialogs.shown.size(), 1u);

    // The result keeps the typed text whole while the value takes the number at its start:
    // "12.5abc" gives 12.5, printed here as 12.50.
    Answer(true, "12.5abc");
    ASSERT_EQ(delivered.size(), 1u);
    // Two dialogs had been started when the first event ran, so the queue moves on before it
    // delivers.
    EXPECT_EQ(delivered[0].shownWhenDelivered, 2u);
    EXPECT_EQ(dialogs.shown[1].text, "5");
    EXPECT_EQ(delivered[0].entries,
              (std::map<std::string, std::string>{{"id", std::to_string(static_cast<int>(first))},
                                                  {"result", "12.5abc"},
                                                  {"value", "12.50"},
                                                  {"status", "1"}}));

    // Without a number at the start the value is 0, although the dialog was confirmed.
    Answer(true, "abc");
    EXPECT_EQ(delivered[1].entries.at("value"), "0");
    Call("get_string_async", {"Again?", ""});
    // Cancelling discards the text the back end returned: the result is empty and the status 0.
    Answer(false, "ignored");
    EXPECT_EQ(delivered[2].entries,
              (std::map<std::string, std::string>{{"id", std::to_string(static_cast<int>(second) + 1)},
                                                  {"result", ""},
                                                  {"value", "0"},
                                                  {"status", "0"}}));
    EXPECT_EQ(InputQuery_Count(), 0);
}

TEST_F(DialogBuiltinsTest, QuestionMessageAndLoginAnswers) {
    // A key is put in first so that the clearing can be seen; with lastKey already 0 the check
    // would prove nothing.
    g_IOState.lastKey = 65;
    Call("show_question_async", {"Quit?"});
    EXPECT_EQ(g_IOState.lastKey, 0); // the question and message forms clear the input
    Answer(true);
    EXPECT_EQ(delivered[0].entries.at("result"), "1");
    EXPECT_EQ(delivered[0].entries.at("value"), "1");
    EXPECT_EQ(delivered[0].entries.at("status"), "1");

    Call("show_message_async", {"Saved"});
    Answer(true);
    // A message sends two of the six keys looked for, so no result or value comes with it.
    EXPECT_EQ(delivered[1].entries.size(), 2u);
    EXPECT_EQ(delivered[1].entries.at("status"), "1");

    Call("get_login_async", {"ann", "secret"});
    // The login form has its own title and does not use the game's caption.
    EXPECT_EQ(dialogs.shown.back().title, "Login");
    Answer(true, "ann", "p#w");
    EXPECT_EQ(delivered[2].entries.at("username"), "ann");
    EXPECT_EQ(delivered[2].entries.at("password"), "p#w");
    // An answered login reports 4 as its status, where the other forms report 1.
    EXPECT_EQ(delivered[2].entries.at("status"), "4");

    Call("get_login_async", {"", ""});
    // Confirming without a user name gives status 0 as if cancelled, yet the password typed is
    // still delivered.
    Answer(true, "", "pw");
    EXPECT_EQ(delivered[3].entries.at("status"), "0");
    EXPECT_EQ(delivered[3].entries.at("password"), "pw");
}

// A question answered, modal or not, ends with one line on the debug console; one that could not be
// shown was not answered.
TEST_F(DialogBuiltinsTest, AnsweredQuestionsAreLoggedOnTheDebugConsole) {
    // Used in order: the first question is confirmed and the second cancelled.
    dialogs.modalAnswers = {{true, "", ""}, {false, "", ""}};
    EXPECT_EQ(DebugConsoleOutput([] { CallBuiltin("show_question", {testvalues::Real(1)}); }),
              "Finished dialog - IDOK\n");
    EXPECT_EQ(DebugConsoleOutput([] { CallBuiltin("show_question", {testvalues::Real(2)}); }),
              "Finished dialog - IDCANCEL\n");
    EXPECT_EQ(DebugConsoleOutput([&] {
                  Call("show_question_async", {"Quit?"});
                  Answer(false);
              }),
              "Finished dialog - IDCANCEL\n");
    EXPECT_EQ(DebugConsoleOutput([&] {
                  Call("show_question_async", {"Quit?"});
                  Answer(true);
              }),
              "Finished dialog - IDOK\n");
    // The exact comparison shows that the unavailable dialog prints its own line and no "Finished
    // dialog" line after it, even though it counts as cancelled.
    dialogs.available = false;
    EXPECT_EQ(DebugConsoleOutput([&] {
                  Call("show_question_async", {"Quit?"});
                  HTTP_ProcessAsync();
              }),
              "Dialog: no question dialog can be shown here (no display or no zenity); answered Cancel.\n");
}

TEST_F(DialogBuiltinsTest, AModalDialogOverAnAsynchronousOneLeavesItsAnswerToBePosted) {
    Call("show_question_async", {"Continue?"});
    // The modal answer and the answer of the dialog on screen are kept apart, so each must reach
    // its own caller: "typed" goes to get_string, and the later Cancel to the waiting question.
    dialogs.modalAnswers.push_back({true, "typed", ""});
    std::vector<Held> held;
    EXPECT_EQ(testvalues::TextOf(*CallBuiltin("get_string", {*held.emplace_back(Held::Text("Name")).get(),
                                                             *held.emplace_back(Held::Text("")).get()})
                                      .get()),
              "typed");
    Answer(false);
    // One event in total: the modal call neither posted one of its own nor removed the waiting
    // question.
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].entries.at("status"), "0");
    EXPECT_EQ(InputQuery_Count(), 0);
}

TEST_F(DialogBuiltinsTest, ModalFormsAnswerDirectlyAndClearTheInput) {
    // Taken by the calls in this order: a cancelled get_integer, a cancelled get_string, a
    // get_integer with "42.5x" and a confirmed question. The show_message further down needs none.
    dialogs.modalAnswers = {{false, "", ""}, {false, "", ""}, {true, "42.5x", ""}, {true, "", ""}};
    auto modal = [](const char* name, const char* defaultText) {
        std::vector<Held> held;
        return CallBuiltin(name, {*held.emplace_back(Held::Text("Prompt")).get(),
                                  *held.emplace_back(Held::Text(defaultText)).get()});
    };
    g_IOState.lastKey = 65;
    // A cancelled get_integer gives undefined and not its default 7; a cancelled get_string gives
    // an empty text and not "d".
    EXPECT_EQ(RValue_GetKind(modal("get_integer", "7").get()), RVK_UNDEFINED);
    EXPECT_EQ(g_IOState.lastKey, 0);
    EXPECT_EQ(testvalues::TextOf(*modal("get_string", "d").get()), "");
    // The number is read from the start of the text, and its fraction is kept despite the name of
    // the built-in.
    EXPECT_EQ(modal("get_integer", "7").get()->val, 42.5);
    EXPECT_EQ(CallBuiltinNumber("show_question", {testvalues::Real(3)}), 1);
    // The question is the fourth modal request, index 3. Its numeric argument is turned into text,
    // as is the 0.5 below, which becomes "0.50".
    EXPECT_EQ(dialogs.modal[3].message, "3");

    CallBuiltin("show_message", {testvalues::Real(0.5)});
    EXPECT_EQ(dialogs.modal.back().message, "0.50");
    EXPECT_EQ(dialogs.modal.back().title, "Ram Game");

    std::vector<Held> held;
    // The text contains percent signs and must come out unchanged, which would fail if it were
    // used as a format string.
    RValue args[2] = {*held.emplace_back(Held::Text("100% %s")).get(), testvalues::Real(1)};
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("show_error", {args[0], args[1]}); }), "100% %s");
}

TEST_F(DialogBuiltinsTest, LongTextsAreCutAtACharacterBoundary) {
    std::string accents;
    for (int i = 0; i < 5000; ++i)
        accents += "\xC3\xA9"; // two bytes, one UTF-16 unit each
    // 5000 of these characters are 10000 bytes. The cut leaves 8192 bytes, which is 4096 whole
    // characters.
    Call("get_string_async", {"Name?", accents});
    EXPECT_EQ(dialogs.shown[0].text, accents.substr(0, 8192));
    // The answer is cut as well: 5000 one-byte letters also leave 4096, so the limit that applies
    // here is counted in UTF-16 units.
    Answer(true, std::string(5000, 'a'));
    EXPECT_EQ(delivered[0].entries.at("result"), std::string(4096, 'a'));
    // Two letters and the emoji make four units. A limit of 3 would split its pair, so the emoji
    // is dropped whole.
    EXPECT_EQ(Dialog_CutText("ab\xF0\x9F\x98\x80", 3, 100), "ab"); // the emoji takes two units
}

TEST_F(DialogBuiltinsTest, WithoutAnyDialogTheAnswerIsCancelAtTheNextPhase) {
    dialogs.available = false;
    const std::string printed = DebugConsoleOutput([&] {
        Call("get_string_async", {"Name?", "Bob"});
        // The failure is known during the call, but the event waits for the next phase, so a
        // script has its id before the answer arrives.
        EXPECT_TRUE(delivered.empty());
        HTTP_ProcessAsync();
    });
    EXPECT_EQ(printed,
              "Dialog: no input dialog can be shown here (no display or no zenity); answered Cancel.\n");
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].entries.at("status"), "0");
    EXPECT_EQ(delivered[0].entries.at("result"), "");
    std::vector<Held> held;
    // The modal form answers Cancel at once, and the default "x" is not used as a result.
    EXPECT_EQ(testvalues::TextOf(*CallBuiltin("get_string", {*held.emplace_back(Held::Text("Name")).get(),
                                                             *held.emplace_back(Held::Text("x")).get()})
                                      .get()),
              "");
}

TEST_F(DialogBuiltinsTest, FileChoicesAreAdmittedForReadingOrWritingOnly) {
    // The result is turned into a std::string before the held arguments go out of scope.
    auto choose = [](const char* name, const std::vector<std::string>& texts) {
        std::vector<Held> held;
        std::vector<RValue> args;
        for (const std::string& text : texts)
            args.push_back(*held.emplace_back(Held::Text(text.c_str())).get());
        return testvalues::TextOf(*CallBuiltin(name, args).get());
    };
    g_IOState.lastKey = 65;
    // Nothing has been chosen yet, so this is a cancelled dialog: the suggested name is not
    // returned and no path is admitted. The input is cleared all the same.
    EXPECT_EQ(choose("get_open_filename", {"Text|*.txt", "level.txt"}), "");
    EXPECT_EQ(g_IOState.lastKey, 0);
    EXPECT_EQ(g_SandboxReadList.head, nullptr);
    EXPECT_FALSE(dialogs.files[0].save);
    // The short form names no folder; the extended one passes its third and fourth arguments on as
    // folder and title.
    EXPECT_FALSE(dialogs.files[0].folder.has_value());

    // A path longer than the old 260-byte buffer comes back whole.
    const std::string opened = (Root() / "elsewhere" / (std::string(300, 'o') + ".txt")).string();
    dialogs.chosen = opened;
    EXPECT_EQ(choose("get_open_filename_ext", {"Text|*.txt", "", "/start", "Pick"}), opened);
    EXPECT_EQ(dialogs.files[1].folder, "/start");
    EXPECT_EQ(dialogs.files[1].title, "Pick");
    // Opening admits the path for reading only, and saving below admits its path for writing only.
    EXPECT_TRUE(SandboxPath_Match(&g_SandboxReadList, opened.c_str()));
    EXPECT_FALSE(SandboxPath_Match(&g_SandboxWriteList, opened.c_str()));

    const std::string saved = (Root() / "elsewhere" / "out.txt").string();
    dialogs.chosen = saved;
    EXPECT_EQ(choose("get_save_filename", {"Text|*.txt", "out"}), saved);
    EXPECT_TRUE(dialogs.files[2].save);
    EXPECT_TRUE(SandboxPath_Match(&g_SandboxWriteList, saved.c_str()));
    EXPECT_FALSE(SandboxPath_Match(&g_SandboxReadList, saved.c_str()));
    // The choice admits that one file, not its neighbours in the same folder.
    EXPECT_FALSE(SandboxPath_Match(&g_SandboxWriteList, (Root() / "elsewhere" / "other.txt").c_str()));
}

} // namespace

// Dialogs still waiting when a game ends (the asynchronous queue is emptied) are dropped: the next
// game's first dialog is shown at once and answered as usual.
TEST_F(DialogBuiltinsTest, DialogsOfAnEndedGameAreDroppedAndTheNextGamesShowAtOnce) {
    // The first dialog is on screen and the second still waits, so the ending below has to drop
    // one of each.
    Call("get_string_async", {"Old?", ""});
    Call("show_message_async", {"Old too"});
    LoadSave_CloseAllFiles();
    const double fresh = Call("get_string_async", {"New?", ""});
    // The two shown are "Old?" and "New?": the waiting message was never opened, and the old
    // dialog on screen did not hold up the new one.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].message, "New?");
    EXPECT_EQ(InputQuery_Count(), 1);
    Answer(true, "yes");
    // The answer produces a single event, and its id is that of the new request, so nothing is
    // delivered for the dropped dialogs.
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].entries.at("id"), std::to_string(static_cast<int>(fresh)));
    EXPECT_EQ(InputQuery_Count(), 0);
}
