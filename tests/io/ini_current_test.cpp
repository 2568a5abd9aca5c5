/*
 * Exercises the one current ini file: opening it by name or from a text, reading and changing
 * keys, and closing it, which gives back the whole text and saves changes to a file opened by
 * name. Calls go in through the C++ functions and through the ini_* built-ins, and both work on
 * the same global file, so the fixture's teardown closes whatever a test leaves open. Some tests
 * refuse disk space or heap blocks at chosen points and check that changes are not lost and that a
 * half-read file does not become current.
 */
#include "io/ini_current.h"

#include "base/memory/memory_manager.h"
#include "io/builtins/ini_builtins.h"
#include "runtime/registries/code_function.h"
#include "storage/ini_file.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/heap_failure.h"
#include "support/save_area_world.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

using testvalues::Held;

namespace {

class IniCurrent : public SaveAreaWorld {
  protected:
    void SetUp() override {
        SaveAreaWorld::SetUp();
        Ini_InitFunctions();
    }
    // Ini_Close hands its text to the caller, who frees it. It may still write a changed file, so
    // it runs before the base class takes the save area down.
    void TearDown() override {
        MemoryManager_Free(Ini_Close());
        Function_FreeTable();
        SaveAreaWorld::TearDown();
    }

    // Calls an ini_* built-in with text arguments (numbers where a text reads as one) and answers its
    // result's text form.
    static std::string Call(const char* name, std::vector<Held> args = {}) {
        std::vector<RValue> values;
        for (Held& arg : args)
            values.push_back(*arg);
        Held result;
        BuiltinByName(name)(result.get(), nullptr, nullptr, static_cast<int32_t>(values.size()),
                            values.data());
        return testvalues::TextOf(*result);
    }
    static Held Text(const char* text) { return Held::Text(text); }
    static Held Number(double number) { return Held(testvalues::Real(number)); }

    static std::vector<Held> Args(std::initializer_list<const char*> texts) {
        std::vector<Held> args;
        for (const char* text : texts)
            args.push_back(Held::Text(text));
        return args;
    }
};

// Makes a decimal-comma locale in a temporary folder and switches LC_NUMERIC to it for the scope;
// Active() is false when the system cannot make it.
class DecimalCommaLocale {
  public:
    DecimalCommaLocale()
        : m_folder(std::filesystem::temp_directory_path() / ("hc_locale_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(m_folder);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (m_folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        // localedef can end with a non-zero status for mere warnings and still write the locale,
        // so the attempt is given up only when the output is missing too.
        if (std::system(command.c_str()) != 0 && !std::filesystem::exists(m_folder / "de_DE.UTF-8")) return;
        setenv("LOCPATH", m_folder.c_str(), 1);
        // The decimal point itself is checked as well as the answer of setlocale, since without a
        // comma in force the test would prove nothing about decimal-comma locales.
        m_active =
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr && *std::localeconv()->decimal_point == ',';
    }
    // LC_NUMERIC goes back to C because the setting is process-wide, and a comma left in force
    // would reach the tests that follow.
    ~DecimalCommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
        std::filesystem::remove_all(m_folder);
    }
    bool Active() const { return m_active; }

  private:
    std::filesystem::path m_folder;
    bool m_active = false;
};

} // namespace

TEST_F(IniCurrent, TheGamesProgressRoundTripsThroughTheSavePrefix) {
    const std::string expected = "[level]\r\nlevel=\"5.000000\"\r\n";
    for (bool comma : {false, true}) {
        SCOPED_TRACE(comma ? "decimal-comma locale" : "C locale");
        std::unique_ptr<DecimalCommaLocale> locale;
        if (comma) {
            locale = std::make_unique<DecimalCommaLocale>();
            ASSERT_TRUE(locale->Active())
                << "the de_DE locale could not be made with localedef (package locales)";
        }
        // Without this the second round would find the 5 saved by the first, and the check for the
        // default 0 would fail.
        std::filesystem::remove(Prefix() / "Hornclash.sav");
        Ini_Open("Hornclash.sav");
        EXPECT_EQ(Ini_ReadReal("level", "level", 0), 0) << "a missing file gives the default";
        Ini_WriteReal("level", "level", 5);
        EXPECT_EQ(Call("ini_close"), expected);
        EXPECT_EQ(Read(Prefix() / "Hornclash.sav"), expected);
        Ini_Open("Hornclash.sav");
        EXPECT_EQ(Ini_ReadReal("level", "level", 0), 5);
        EXPECT_EQ(Call("ini_close"), expected);
    }
}

TEST_F(IniCurrent, RewritesReverseTheOrderAndCloseWithoutChangesWritesNothing) {
    Write(Prefix() / "order.ini", "[a]\nk=1\nj=2\n[b]\nx=3\n");
    Ini_Open("order.ini");
    // Sections and keys come out newest first: [b] was read after [a], and j after k. The text is
    // given back although nothing changed.
    EXPECT_EQ(Call("ini_close"), "[b]\r\nx=\"3\"\r\n[a]\r\nj=\"2\"\r\nk=\"1\"\r\n");
    EXPECT_EQ(Read(Prefix() / "order.ini"), "[a]\nk=1\nj=2\n[b]\nx=3\n") << "unchanged: not written";
    Ini_Open("order.ini");
    // Changing k leaves it in its place after j, while the section new, added last, goes to the
    // front of the file.
    Call("ini_write_string", Args({"a", "k", "one"}));
    Call("ini_write_string", Args({"new", "n", "v"}));
    Call("ini_close");
    EXPECT_EQ(Read(Prefix() / "order.ini"),
              "[new]\r\nn=\"v\"\r\n[b]\r\nx=\"3\"\r\n[a]\r\nj=\"2\"\r\nk=\"one\"\r\n");
}

TEST_F(IniCurrent, AFailedWriteKeepsTheOldFileAndPrintsOneLine) {
    const std::string old = "[level]\r\nlevel=\"4.000000\"\r\n";
    Write(Prefix() / "Hornclash.sav", old);
    Ini_Open("Hornclash.sav");
    // Six decimals are written, so 1e200 takes 201 digits, a point and six zeros, 208 characters,
    // which alone pass the limit set below.
    Ini_WriteReal("other", "key", 1e200);
    // Writes past 100 bytes fail (the limit holds for every user, and the console's line stays below
    // it), so the new file of more than 200 bytes cannot be made.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit drops. The hard limit stays as it was, since an ordinary process could
    // not raise it again afterwards.
    const rlimit small{100, saved.rlim_max};
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error that the close can report.
    void (*savedSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string printed = DebugConsoleOutput([] { MemoryManager_Free(Ini_Close()); });
    // The limit is lifted before the checks, because it holds for the whole process and would also
    // cut off files written by the test run itself.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    EXPECT_EQ(printed, "Unable to write ini file Hornclash.sav\n");
    EXPECT_EQ(Read(Prefix() / "Hornclash.sav"), old);
    size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Prefix()))
        leftovers += entry.path().filename() != "Hornclash.sav";
    EXPECT_EQ(leftovers, 0u) << "no temporary file stays behind";
}

// A close whose text cannot be built loses nothing: the file stays current with its changes, another
// cannot replace it, and the next close writes them.
TEST_F(IniCurrent, ACloseWithoutMemoryForTheTextKeepsTheChanges) {
    Ini_Open("kept.ini");
    const std::string value(2000, 'v'); // a text past the pools' block sizes, from the heap
    Call("ini_write_string", Args({"s", "k", value.c_str()}));
    {
        ScopedHeapFailure failing;
        EXPECT_EQ(Ini_Close(), nullptr);
    }
    ASSERT_NE(Ini_Current(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(Prefix() / "kept.ini"));
    {
        // Opening another file has to close the current one first. That close fails here, so
        // kept.ini stays current and its unsaved value survives.
        ScopedHeapFailure failing;
        Ini_Open("other.ini");
    }
    ASSERT_NE(Ini_Current(), nullptr);
    EXPECT_STREQ(Ini_Current()->FileName(), "kept.ini");
    EXPECT_EQ(Call("ini_close"), "[s]\r\nk=\"" + value + "\"\r\n");
    EXPECT_EQ(Read(Prefix() / "kept.ini"), "[s]\r\nk=\"" + value + "\"\r\n");
}

// An ini file opened, by name or from a text, with the heap refused at each request, muted and raising:
// no file is current and no block is kept; only an open that met no refusal makes it current, with every
// key (a file opened without some would lose them at its next write).
TEST_F(IniCurrent, AnOpenRefusedMemoryKeepsNothing) {
    // The key k stands in both sections and 3 is the last value, so a parse that stopped early or
    // mixed up the sections would show in the reads below.
    const char* text = "[a]\nk=1\nj=2\n[b]\nk=3\n";
    Write(Prefix() / "refused.ini", text);
    const std::function<void()> opens[] = {[] { Ini_Open("refused.ini"); }, [text] { Ini_OpenFromString(text); }};
    for (const auto& open : opens) {
        open();
        MemoryManager_Free(Ini_Close());
        for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
            heapcountdown::EachRefusal(open,
                                       [](const heapcountdown::Run& run) {
                                           if (!run.refused) {
                                               ASSERT_NE(Ini_Current(), nullptr);
                                               EXPECT_EQ(Ini_ReadReal("a", "j", 0), 2);
                                               EXPECT_EQ(Ini_ReadReal("b", "k", 0), 3);
                                           } else {
                                               EXPECT_EQ(Ini_Current(), nullptr) << "refused from " << run.allowed;
                                           }
                                           MemoryManager_Free(Ini_Close());
                                       },
                                       answer);
    }
}

TEST_F(IniCurrent, TheFlushCommandWritesAtOnce) {
    Ini_Open("flush.ini");
    Ini_WriteReal("s", "k", 1);
    // The value NOW triggers the write; with later the pair is still taken as a command, but no
    // file appears.
    Call("ini_write_string", Args({"SYSTEM_COMMAND", "INI_FILE_FLUSH", "later"}));
    EXPECT_FALSE(std::filesystem::exists(Prefix() / "flush.ini"));
    Call("ini_write_string", Args({"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"}));
    EXPECT_EQ(Read(Prefix() / "flush.ini"), "[s]\r\nk=\"1.000000\"\r\n");
    EXPECT_EQ(Call("ini_section_exists", Args({"SYSTEM_COMMAND"})), "0")
        << "the command section stores nothing";
    Ini_WriteReal("s", "k", 2);
    Call("ini_close");
    EXPECT_EQ(Read(Prefix() / "flush.ini"), "[s]\r\nk=\"2.000000\"\r\n");
}

TEST_F(IniCurrent, TheSaveAreasFileComesBeforeTheGameFoldersAndWritesGoToTheSaveArea) {
    Write(Game() / "shipped.ini", "[s]\nk=game\n");
    Ini_Open("shipped.ini");
    std::vector<Held> args = Args({"s", "k"});
    args.push_back(Number(0));
    EXPECT_EQ(Call("ini_read_string", std::move(args)), "game");
    Call("ini_write_string", Args({"s", "k", "saved"}));
    Call("ini_close");
    EXPECT_EQ(Read(Game() / "shipped.ini"), "[s]\nk=game\n");
    // The first open fell back to the game's folder. The close has since put a copy in the save
    // area, which now wins.
    Ini_Open("shipped.ini");
    EXPECT_EQ(Call("ini_read_string", Args({"s", "k", "none"})), "saved");
}

TEST_F(IniCurrent, LongNumbersAreWrittenWholeAndReadBack) {
    Ini_OpenFromString("");
    // The largest double takes a sign, 309 digits, a point and six decimals, 317 characters in
    // all, so a short fixed buffer would cut it. 1e-7 has to come last, because the check after
    // the loop expects its six zero decimals to be what is left in the key.
    for (double value : {1e300, -1.7976931348623157e308, 0.1, 3.0, 1e-7}) {
        Ini_WriteReal("s", "k", value);
        EXPECT_DOUBLE_EQ(Ini_ReadReal("s", "k", 0), std::stod(Ini_Current()->FindKey("s", "k")->value))
            << value;
        if (std::fabs(value) >= 1) {
            EXPECT_DOUBLE_EQ(Ini_ReadReal("s", "k", 0), value);
        }
    }
    EXPECT_EQ(std::string(Ini_Current()->FindKey("s", "k")->value), "0.000000");
}

// A huge exponent does not decide the result by itself: 0.000e400 stays 0, while 123456e305 is
// 1.23456e310, past the largest double of about 1.8e308, and becomes infinity. At most one sign is
// taken, so +-5 reads as 0.
TEST_F(IniCurrent, TextToRealReadsTheLongestLeadingNumber) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {" \t3.5abc", 3.5},
        {"+2", 2},
        {"-1e3", -1000},
        {".5", 0.5},
        {"5.", 5},
        {"abc", 0},
        {"", 0},
        {"+-5", 0},
        {"1e-999", 0},
        {"0.000e400", 0},
        {"1e999", HUGE_VAL},
        {"-1e999", -HUGE_VAL},
        {"123456e305", HUGE_VAL},
        {"inf", HUGE_VAL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ini_TextToReal(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isnan(Ini_TextToReal("nan")));
}

TEST_F(IniCurrent, BuiltinsWithoutAFileRaiseAndCloseAnswersEmpty) {
    using testvalues::ErrorOf;
    EXPECT_EQ(Call("ini_close"), "");
    EXPECT_EQ(ErrorOf([] {
                  Call("ini_read_string", Args({"s", "k", "d"}));
              }),
              "Trying to read from undefined INI file");
    EXPECT_EQ(ErrorOf([] { Ini_ReadReal("s", "k", 1); }), "Trying to read from undefined INI file");
    EXPECT_EQ(ErrorOf([] {
                  Call("ini_key_exists", Args({"s", "k"}));
              }),
              "Trying to read from undefined INI file");
    EXPECT_EQ(ErrorOf([] { Call("ini_section_exists", Args({"s"})); }),
              "Trying to read from undefined INI file");
    EXPECT_EQ(ErrorOf([] {
                  Call("ini_write_string", Args({"s", "k", "v"}));
              }),
              "Trying to write to undefined INI file");
    EXPECT_EQ(ErrorOf([] { Ini_WriteReal("s", "k", 1); }), "Trying to write to undefined INI file");
    EXPECT_EQ(ErrorOf([] {
                  Call("ini_key_delete", Args({"s", "k"}));
              }),
              "Trying to change undefined INI file");
    EXPECT_EQ(ErrorOf([] { Call("ini_section_delete", Args({"s"})); }),
              "Trying to change undefined INI file");
}

TEST_F(IniCurrent, FromStringIsNeverWrittenAndAnEmptyNameKeepsTheCurrentFile) {
    Call("ini_open_from_string", Args({"[s]\nk = v ; c\n[t]\nx=1\n"}));
    EXPECT_EQ(Call("ini_key_exists", Args({"s", "k"})), "1");
    Call("ini_open", Args({""}));
    EXPECT_EQ(Call("ini_key_exists", Args({"s", "k"})), "1") << "the empty name changes nothing";
    // Deleting the only key leaves its section standing, while deleting a section takes its keys
    // along, so the close gives back [s] alone.
    Call("ini_key_delete", Args({"s", "k"}));
    Call("ini_section_delete", Args({"t"}));
    EXPECT_EQ(Call("ini_key_exists", Args({"s", "k"})), "0");
    std::vector<Held> args = Args({"s", "k"});
    args.push_back(Number(7));
    EXPECT_EQ(Call("ini_read_real", std::move(args)), "7");
    EXPECT_EQ(Call("ini_close"), "[s]\r\n");
    // The deletions are changes, but a file opened from a text has no place on disk, so the close
    // must leave the folder as it was.
    EXPECT_TRUE(std::filesystem::is_empty(Root() / "data"));
}

// A copy that memory refuses with a null answer fails the open (std::bad_alloc, as a raised refusal
// does), never silently: a file left unopened would meet the game's next read as "Trying to read from
// undefined INI file". Each request of the open is refused alone in turn.
TEST_F(IniCurrent, AnOpenWhoseCopyIsRefusedMutedFailsAsARefusal) {
    // A file not there yet opens empty; one from a text holds its keys.
    const struct {
        std::function<void()> open;
        double j;
    } opens[] = {{[] { Ini_Open("fresh.ini"); }, 0}, {[] { Ini_OpenFromString("[a]\nk=1\n[b]\nj=2\n"); }, 2}};
    for (const auto& c : opens)
        EXPECT_TRUE(heapcountdown::EachSingleRefusal(c.open, [&](bool threw) {
            // A refused request may end in a throw, with no file current, or be coped with, and
            // the open must then be complete. In the text case j is the last key, so a lost
            // section would read as the default 0 and not as 2.
            if (threw) {
                EXPECT_EQ(Ini_Current(), nullptr);
            } else {
                ASSERT_NE(Ini_Current(), nullptr) << "the open failed without an answer to the refusal";
                EXPECT_EQ(Ini_ReadReal("b", "j", 0), c.j);
            }
            MemoryManager_Free(Ini_Close());
        }));
}
