// The zenity command lines and answers of the dialog back end, and the save chooser's default
// extension.
#include "platform/window/dialog.h"

#include "support/scoped_variable.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Arguments = std::vector<std::string>;

// Prompts show as written: the entry dialog's prompt has its mnemonic underscores and backslash escapes
// doubled, the others are passed with --no-markup. A login's user-name step shows the default name; no
// step carries the password.
TEST(DialogZenity, EveryTextIsOneOptionArgumentAndNoPasswordIsPassed) {
    // The prompt begins with dashes and holds shell characters. Joined to --text= in one element,
    // it cannot be taken for an option of its own.
    DialogRequest input{DIALOG_INPUT, "Game", "--help; rm -rf ~", "<b>default</b>", ""};
    EXPECT_EQ(PlatformDialog_ZenityArguments(input),
              (Arguments{"zenity", "--entry", "--title=Game", "--text=--help; rm -rf ~",
                         "--entry-text=<b>default</b>"}));
    // Index 3 is the prompt and index 4 the default text. In the prompt player_name becomes
    // player__name and each single backslash becomes two, while the default a_b\c goes into the
    // entry field as it is.
    DialogRequest named{DIALOG_INPUT, "Game", "player_name in C:\\saves\\n", "a_b\\c", ""};
    EXPECT_EQ(PlatformDialog_ZenityArguments(named)[3], "--text=player__name in C:\\\\saves\\\\n");
    EXPECT_EQ(PlatformDialog_ZenityArguments(named)[4], "--entry-text=a_b\\c");
    DialogRequest question{DIALOG_QUESTION, "Game", "Quit <now>? a_b", "", ""};
    EXPECT_EQ(PlatformDialog_ZenityArguments(question),
              (Arguments{"zenity", "--question", "--no-markup", "--title=Game", "--text=Quit <now>? a_b"}));
    DialogRequest message{DIALOG_MESSAGE, "Game", "Saved", "", ""};
    EXPECT_EQ(PlatformDialog_ZenityArguments(message),
              (Arguments{"zenity", "--info", "--no-markup", "--title=Game", "--text=Saved"}));
    // An empty prompt becomes Username at the login's first step. The request does hold a
    // password, and the full comparison of both argument lists shows that it reaches neither.
    DialogRequest login{DIALOG_LOGIN, "Login", "", "ann", "secret"};
    EXPECT_EQ(PlatformDialog_ZenityArguments(login),
              (Arguments{"zenity", "--entry", "--title=Login", "--text=Username", "--entry-text=ann"}));
    EXPECT_EQ(PlatformDialog_ZenityPasswordArguments(login),
              (Arguments{"zenity", "--password", "--title=Login"}));
}

TEST(DialogZenity, AnswersFollowTheExitStatusAndOutput) {
    // Each row pairs an exit status and output with the expected answer. Status 0 accepts and the
    // output loses its final newline; any other status gives a refused answer with empty text,
    // except for a message, which has nothing to refuse.
    const struct {
        DialogKind kind;
        int status;
        const char* output;
        bool ok;
        const char* text;
        const char* password;
    } cases[] = {
        {DIALOG_INPUT, 0, "typed text\n", true, "typed text", ""},
        {DIALOG_INPUT, 1, "", false, "", ""},
        {DIALOG_QUESTION, 0, "", true, "", ""},
        {DIALOG_QUESTION, 1, "", false, "", ""},
        {DIALOG_MESSAGE, 1, "", true, "", ""},           // closed any way: OK
        {DIALOG_LOGIN, 0, "ann|x\n", true, "ann|x", ""}, // the user-name step
        {DIALOG_LOGIN, 1, "", false, "", ""},
        {DIALOG_INPUT, -1, "", false, "", ""}, // killed
    };
    for (const auto& c : cases) {
        const DialogAnswer answer = PlatformDialog_ZenityAnswer(c.kind, c.status, c.output);
        EXPECT_EQ(answer.ok, c.ok) << c.kind << " " << c.status;
        EXPECT_EQ(answer.text, c.text) << c.kind << " " << c.status;
        EXPECT_EQ(answer.password, c.password) << c.kind << " " << c.status;
    }
    // The second login step takes the first step's answer and adds the password to it. As each
    // value comes from its own run, a bar is an ordinary character: "p|w" stays whole. Status 0 at
    // the password does not rescue a name step that was not ok.
    const DialogAnswer name{true, "ann", ""};
    const DialogAnswer login = PlatformDialog_ZenityLoginAnswer(name, 0, "p|w\n");
    EXPECT_TRUE(login.ok);
    EXPECT_EQ(login.text, "ann");
    EXPECT_EQ(login.password, "p|w");
    EXPECT_FALSE(PlatformDialog_ZenityLoginAnswer(name, 1, "").ok) << "Cancel at the password";
    EXPECT_FALSE(PlatformDialog_ZenityLoginAnswer(DialogAnswer{}, 0, "pw\n").ok) << "Cancel at the name";
}

TEST(DialogZenity, FileChoosersCarryFiltersFolderAndTitle) {
    // The filter alternates labels and pattern lists between bars, so four parts give two
    // --file-filter options, and the semicolon in *.png;*.jpg becomes a space. Folder and default
    // name are joined into one --filename.
    FileDialogRequest save;
    save.save = true;
    save.filter = "Text files|*.txt|Images|*.png;*.jpg";
    save.defaultName = "report";
    save.folder = "/home/ann/docs";
    save.title = "Save as";
    EXPECT_EQ(PlatformDialog_ZenityFileArguments(save),
              (Arguments{"zenity", "--file-selection", "--save", "--title=Save as",
                         "--filename=/home/ann/docs/report", "--file-filter=Text files | *.txt",
                         "--file-filter=Images | *.png *.jpg"}));
    // Fields left empty add no option: there is no --save, --title or --filename here.
    FileDialogRequest open;
    open.filter = "All|*";
    EXPECT_EQ(PlatformDialog_ZenityFileArguments(open),
              (Arguments{"zenity", "--file-selection", "--file-filter=All | *"}));
}

TEST(DialogZenity, TheOverwriteQuestionNamesTheFile) {
    // The question shows just the last part of the path, and its line break travels inside the one
    // --text argument.
    EXPECT_EQ(PlatformDialog_ZenityOverwriteArguments("/home/ann/docs/report.txt"),
              (Arguments{"zenity", "--question", "--no-markup", "--title=Confirm Save As",
                         "--text=report.txt already exists.\nDo you want to replace it?"}));
}

TEST(DialogZenity, TheDefaultExtensionIsTheFirstPatternsAfterItsDot) {
    // The first pattern of the first label counts, cut after its first dot: save.dat.bak gives
    // dat.bak, not bak. A filter without a bar has no pattern, and * has no dot, so both give an
    // empty extension.
    const std::pair<const char*, const char*> cases[] = {
        {"Text files|*.txt", "txt"},
        {"Text|*.txt;*.log|Images|*.png", "txt"},
        {"Saves|save.dat.bak|x", "dat.bak"},
        {"No bar *.txt", ""},
        {"Anything|*", ""},
        {"", ""},
    };
    for (const auto& [filter, extension] : cases)
        EXPECT_EQ(PlatformDialog_DefaultExtension(filter), extension) << filter;
}

// A stand-in zenity on the search path: it writes its arguments to a file and answers as the script
// says.
class DesktopDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps the folder apart from that of a fresh run of this program, which
        // goes through the same set-up while the first one still exists.
        m_folder = std::filesystem::temp_directory_path() / ("hc_zenity_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        // The folder comes first, so its zenity wins over an installed one; /usr/bin and /bin stay
        // for the tools the scripts call, such as sed and sleep.
        m_path = std::make_unique<ScopedVariable>("PATH", (m_folder.string() + ":/usr/bin:/bin").c_str());
        m_display = std::make_unique<ScopedVariable>("DISPLAY", ":77");
        m_driver = std::make_unique<ScopedVariable>("SDL_VIDEODRIVER", nullptr);
    }
    void TearDown() override {
        // The variables are dropped in the reverse order of their making, and before the folder
        // that PATH names is removed.
        m_driver.reset();
        m_display.reset();
        m_path.reset();
        std::filesystem::remove_all(m_folder);
    }
    // The body is shell code that runs after the arguments are saved, and its exit status is the
    // dialog's. Each run overwrites the arguments file, so it shows the latest run only. The
    // stream is a temporary, closed at the end of its statement, so the script is complete before
    // anything runs it.
    void Zenity(const std::string& body) {
        const auto program = m_folder / "zenity";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (m_folder / "arguments").string()
                               << "'\n"
                               << body << "\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    // Inside the fixture this name hides the Arguments alias for the vector of strings.
    std::string Arguments() const {
        std::ifstream in(m_folder / "arguments");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Video stays up for the rest of the process once a test has started it, and on the offscreen driver
    // it rightly hides the desktop. Then the test runs alone in a fresh run of this program, where it
    // starts no video; true when it ran there (its result checked here).
    static bool RanInFreshProcess() {
        // In the fresh run the filter selects this one test, so video is not up, this returns
        // false and the body runs there instead of starting yet another process.
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The link is resolved here because popen runs the command through a shell, where
        // /proc/self/exe would name another program.
        const std::string command = std::filesystem::read_symlink("/proc/self/exe").string() + " --gtest_filter=" + test->test_suite_name() +
                                    "." + test->name() + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            // Returning true makes the caller skip its body; the failure is already recorded.
            ADD_FAILURE() << "cannot run " << command;
            return true;
        }
        std::string output;
        char buffer[4096];
        // Reading to the end before pclose keeps the child from blocking on a full pipe, and its
        // output is at hand if it fails.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0) << output;
        return true;
    }

    std::filesystem::path m_folder;
    // Held by pointer so that TearDown can end each at a chosen moment.
    std::unique_ptr<ScopedVariable> m_path, m_display, m_driver;
};

TEST_F(DesktopDialogs, ModalAndModelessDialogsRunTheProgramAndReadItsAnswer) {
    if (RanInFreshProcess()) return;
    Zenity("echo 'typed text'; exit 0");
    DialogAnswer answer;
    ASSERT_EQ(PlatformDialog_BackEnd().RunModal({DIALOG_INPUT, "T", "M", "D", ""}, &answer), DIALOG_ANSWERED);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, "typed text");
    // The script prints "$@" one to a line, which leaves out the program's own name.
    EXPECT_EQ(Arguments(), "--entry\n--title=T\n--text=M\n--entry-text=D\n");

    // A login runs its user-name step, then its password step, each answering after a while.
    Zenity("echo \"$*\" >> '" + (m_folder / "steps").string() +
           "'\nsleep 0.2; if [ \"$1\" = --entry ]; then echo bob; else echo 'p|w'; fi");
    // Runs one modeless login to its end and returns the log of its steps, one line per run; the
    // result lands in the captured answer. Polling lasts at least 5 seconds (500 waits of 10 ms),
    // against about 0.4 for two steps of 0.2.
    auto login = [&](const DialogRequest& request) {
        // The script appends to this log, so an earlier login's lines have to go first.
        std::filesystem::remove(m_folder / "steps");
        EXPECT_EQ(PlatformDialog_BackEnd().StartModeless(request), DIALOG_ANSWERED);
        EXPECT_FALSE(PlatformDialog_BackEnd().PollModeless(&answer)); // the game goes on meanwhile
        bool ended = false;
        for (int tries = 0; tries < 500 && !ended; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ended = PlatformDialog_BackEnd().PollModeless(&answer);
        }
        EXPECT_TRUE(ended);
        std::ifstream in(m_folder / "steps");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(login({DIALOG_LOGIN, "Login", "", "ann", "secret"}),
              "--entry --title=Login --text=Username --entry-text=ann\n--password --title=Login\n");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, "bob");
    EXPECT_EQ(answer.password, "p|w");
    // The modal call goes through both steps before it returns, with the same script and so the
    // same answers.
    ASSERT_EQ(PlatformDialog_BackEnd().RunModal({DIALOG_LOGIN, "Login", "", "ann", ""}, &answer),
              DIALOG_ANSWERED);
    EXPECT_EQ(answer.text, "bob");
    EXPECT_EQ(answer.password, "p|w");

    Zenity("echo \"$*\" >> '" + (m_folder / "steps").string() + "'\nsleep 0.2; exit 1");
    // This script logs every run whatever its arguments, so a password step would show as a second
    // line.
    EXPECT_EQ(login({DIALOG_LOGIN, "Login", "", "ann", ""}),
              "--entry --title=Login --text=Username --entry-text=ann\n")
        << "Cancel at the user name asks for no password";
    EXPECT_FALSE(answer.ok);

    Zenity("echo \"$PWD/report\"");
    FileDialogRequest save;
    save.save = true;
    save.filter = "Text|*.txt";
    std::optional<std::string> path;
    ASSERT_EQ(PlatformDialog_BackEnd().ChooseFile(save, &path), DIALOG_ANSWERED);
    ASSERT_TRUE(path.has_value());
    // The script answers with its working directory, which the test does not fix, so just the last
    // 11 characters are compared: the name with the filter's extension added.
    EXPECT_EQ(path->substr(path->size() - 11), "/report.txt");

    Zenity("exit 1");
    // path still holds the earlier choice, so this also shows that a cancel empties it. A cancel
    // counts as answered, unlike a dialog that could not be shown.
    ASSERT_EQ(PlatformDialog_BackEnd().ChooseFile(save, &path), DIALOG_ANSWERED);
    EXPECT_FALSE(path.has_value());
}

// The save chooser asks about the name as it will be written: "report" where report.txt exists asks,
// and No opens the chooser again on that name.
TEST_F(DesktopDialogs, TheSaveChooserAsksAboutTheNameWithItsExtension) {
    if (RanInFreshProcess()) return;
    const std::string folder = m_folder.string();
    std::ofstream(m_folder / "report.txt") << "kept";
    // Each call is logged by its first argument; the chooser answers "report", the question as the
    // answers file says (its first line, which is then dropped).
    Zenity("if [ \"$1\" = --question ]; then echo \"$1 $(printf '%s' \"$4\" | tr '\\n' ' ')\" >> '" + folder +
           "/calls'; a=$(head -n1 '" + folder + "/answers'); sed -i 1d '" + folder + "/answers'; exit $a; fi\n"
           "echo \"$1 $3\" >> '" + folder + "/calls'\n"
           "echo '" + folder + "/report'");
    // answers holds one exit status per line for the successive questions, 0 for Yes and 1 for No;
    // calls lists the expected first arguments in order.
    struct Case {
        const char* name;
        std::string answers;
        std::vector<std::string> calls;
        bool chosen;
    } cases[] = {
        {"yes", "0\n", {"--file-selection", "--question"}, true},
        {"no, then yes", "1\n0\n", {"--file-selection", "--question", "--file-selection", "--question"}, true},
    };
    FileDialogRequest save;
    save.save = true;
    save.filter = "Text|*.txt";
    // Different from the "report" the chooser answers, so a reopened chooser shows whether it
    // starts from the picked name or from this default.
    save.defaultName = "draft";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script appends to calls, so each case starts without the previous one's lines.
        std::filesystem::remove(m_folder / "calls");
        std::ofstream(m_folder / "answers") << c.answers;
        std::optional<std::string> path;
        ASSERT_EQ(PlatformDialog_BackEnd().ChooseFile(save, &path), DIALOG_ANSWERED);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, folder + "/report.txt");
        std::ifstream in(m_folder / "calls");
        std::vector<std::string> calls;
        for (std::string line; std::getline(in, line);) {
            calls.push_back(line.substr(0, line.find(' ')));
            if (calls.back() == "--question") {
                // The question's line break was turned into a space by the script's tr, which
                // keeps each call on one line of the log.
                EXPECT_EQ(line, "--question --text=report.txt already exists. Do you want to replace it?");
            } else if (calls.size() == 3) {
                // Just the case that first says No gets to a third call. The script logs the third
                // argument, which is --filename here because --save comes second and no title is
                // set.
                EXPECT_EQ(line, "--file-selection --filename=" + folder + "/report.txt");
            }
        }
        EXPECT_EQ(calls, c.calls);
    }
    // With the file gone the name is free, so the same answer must now be accepted at once.
    std::filesystem::remove(m_folder / "report.txt");
    std::filesystem::remove(m_folder / "calls");
    std::optional<std::string> path;
    ASSERT_EQ(PlatformDialog_BackEnd().ChooseFile(save, &path), DIALOG_ANSWERED);
    EXPECT_EQ(path, folder + "/report.txt");
    std::ifstream in(m_folder / "calls");
    std::string line;
    // The first line is the chooser's own call; a second one would be a question.
    std::getline(in, line);
    EXPECT_FALSE(std::getline(in, line)) << "no question for a new file";
}

// No fresh process is needed: video left up on the offscreen driver hides the desktop too, and
// every call here expects DIALOG_UNAVAILABLE.
TEST_F(DesktopDialogs, NothingIsShownWithoutADisplayOrWithoutTheProgram) {
    DialogAnswer answer;
    std::optional<std::string> path;
    {
        ScopedVariable offscreen("SDL_VIDEODRIVER", "offscreen");
        // A working program is in place, so the refusals below come from the driver and not from a
        // missing zenity.
        Zenity("exit 0");
        EXPECT_EQ(PlatformDialog_BackEnd().ShowMessage("T", "M"), DIALOG_UNAVAILABLE);
        EXPECT_EQ(PlatformDialog_BackEnd().RunModal({DIALOG_QUESTION, "T", "M", "", ""}, &answer),
                  DIALOG_UNAVAILABLE);
        EXPECT_EQ(PlatformDialog_BackEnd().StartModeless({DIALOG_INPUT, "T", "M", "", ""}),
                  DIALOG_UNAVAILABLE);
    }
    std::filesystem::remove(m_folder / "zenity");
    // PATH is now the emptied folder alone, so a zenity installed in /usr/bin cannot be found
    // either.
    ScopedVariable path_("PATH", m_folder.c_str());
    EXPECT_EQ(PlatformDialog_BackEnd().RunModal({DIALOG_INPUT, "T", "M", "", ""}, &answer),
              DIALOG_UNAVAILABLE);
    EXPECT_EQ(PlatformDialog_BackEnd().ChooseFile(FileDialogRequest{}, &path), DIALOG_UNAVAILABLE);
}

} // namespace
