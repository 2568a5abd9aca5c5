// The executable itself, started as a user starts it, on data files made with the writer.
#include "datawin/asset_chunks.h"
#include "datawin/code_chunk.h"
#include "datawin/extension_chunk.h"
#include "datawin/header_chunks.h"
#include "datawin/list_chunks.h"
#include "datawin/name_chunks.h"
#include "datawin/object_chunk.h"
#include "datawin/path_chunk.h"
#include "datawin/png_image.h"
#include "datawin/room_chunk.h"
#include "datawin/sequence_chunks.h"
#include "datawin/texture_chunks.h"
#include "datawin/writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of this variable to the program; Launch copies the child's
// environment from it.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own for game files and for the captured out.txt and err.txt.
// Start runs the program to its end; Launch returns while it still runs, to be followed by
// WaitForOutput and WaitForExit.
class ExecutableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name together keep test programs running at the same time
        // out of each other's folders.
        m_folder =
            fs::temp_directory_path() / ("executable_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string Write(const char* name, const std::vector<uint8_t>& bytes) const {
        const std::string path = (m_folder / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    // Makes one shell word of any text. Nothing is special inside single quotes except the quote
    // itself, which is written by closing, escaping and reopening: it's becomes 'it'\''s'.
    static std::string Quoted(const std::string& text) {
        std::string quoted = "'";
        for (char c : text)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }

    // Runs the executable with the arguments in the test's folder, headless drivers and leak checks on;
    // its exit code, standard output and standard error.
    int Start(const std::vector<std::string>& arguments, std::string* out, std::string* err) const {
        // The change of folder makes relative arguments and the two output files resolve inside
        // the test's folder.
        std::string command =
            "cd " + Quoted(m_folder.string()) +
            " && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=1 " +
            Quoted(HORNCLASH_PATH);
        for (const std::string& argument : arguments)
            command += " " + Quoted(argument);
        command += " > out.txt 2> err.txt";
        // The call returns only after the command has ended, so both files can be read in full
        // below.
        const int status = std::system(command.c_str());
        std::stringstream outText, errText;
        outText << std::ifstream(m_folder / "out.txt").rdbuf();
        errText << std::ifstream(m_folder / "err.txt").rdbuf();
        *out = outText.str();
        *err = errText.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Starts the executable as Start does, without waiting for it; its process id. Everything the child
    // needs is made before the fork: the test program has threads of its own.
    pid_t Launch(const std::vector<std::string>& arguments) const {
        // These pointers lead into the caller's strings and are not copies, so the arguments must
        // stay alive until the child has called execve, which also needs the null at the end.
        std::vector<char*> argv{const_cast<char*>(HORNCLASH_PATH)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> variables{"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
        // Inherited SDL_ variables are dropped, so that the two drivers set above are the only SDL
        // settings the child sees and none appears twice.
        for (char** variable = environ; *variable != nullptr; ++variable)
            if (std::strncmp(*variable, "SDL_", 4) != 0) variables.emplace_back(*variable);
        // Filled only once the list of variables is complete: growing that vector moves its
        // strings, which could leave pointers taken earlier dangling.
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        const std::string out = (m_folder / "out.txt").string(), err = (m_folder / "err.txt").string();
        // The last run's output must not answer for this one.
        fs::remove(out);
        // The parent leaves here with the child's id. From here on the child makes only plain
        // system calls, since a lock held by another thread at the fork, such as the allocator's,
        // would never be released in it.
        const pid_t pid = fork();
        if (pid != 0) return pid;
        const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(m_folder.c_str()) != 0 || outFile < 0 || errFile < 0 || dup2(outFile, 1) < 0 ||
            dup2(errFile, 2) < 0)
            _exit(127);
        // On success this does not return. If it fails, _exit ends the child without running the
        // test program's exit handlers or flushing its copied buffers a second time.
        execve(HORNCLASH_PATH, argv.data(), envp.data());
        _exit(127);
    }

    // Reads the file afresh on each call. While the child has not created it yet, the result is
    // simply empty, so polling may begin right after Launch.
    std::string Output() const {
        std::stringstream text;
        text << std::ifstream(m_folder / "out.txt").rdbuf();
        return text.str();
    }

    // Waits up to a minute for the text on standard output.
    bool WaitForOutput(const std::string& text) const {
        // 1200 rounds of 50 ms make the 60 seconds.
        for (int i = 0; i < 1200; ++i) {
            if (Output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Waits up to a minute for the process to end (then kills it); its exit code, or -1.
    static int WaitForExit(pid_t pid) {
        for (int i = 0; i < 1200; ++i) {
            int status = 0;
            // With WNOHANG the call gives 0 while the child is still running; getting the id back
            // means it has ended and has been reaped. An end by signal counts as -1.
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        // SIGKILL cannot be caught, so this blocking wait ends soon, and it leaves no zombie
        // behind.
        waitpid(pid, nullptr, 0);
        return -1;
    }

    fs::path m_folder;
};

// A file with every chunk the engine reads so far.
std::vector<uint8_t> EveryChunk() {
    // The parts refer to one another by index, so their order in each list matters: room 0 is
    // rm_first, code entry 0 is gml_Script_tick and texture page 0 is the single page written near
    // the end.
    CDataWinWriter w;
    GeneralHeaderInfo header;
    header.displayName = "Every chunk";
    header.roomOrder = {0};
    DataWin_WriteGeneralHeader(w, header);
    OptionsInfo options;
    options.constants = {{"@@SleepMargin", "2"}, {"colour", "blue"}};
    DataWin_WriteOptions(w, options);
    DataWin_WriteLanguages(w, {"greeting"}, {{"English", "UK", {"Hello"}}});
    ExtensionPackageInfo package;
    package.name = "Store";
    DataWin_WriteExtensions(w, {package});
    // The bytecode version goes to the code, object and room writers alike, so that their layout
    // agrees with the version the header announces.
    DataWin_WriteCode(w, {{"gml_Script_tick", {}}, {"gml_GlobalScript_init", {}}}, header.bytecodeVersion);
    DataWin_WriteVariables(w, 1, 1, 0, {{"score_seen", -1, -1, {}}});
    DataWin_WriteFunctions(w, {}, {});
    DataWin_WriteScripts(w, {{"tick", 0}});
    // The program is the compiled game: code entry 0 is its first global script.
    DataWin_WriteCodeIds(w, "GLOB", {0});
    DataWin_WriteCodeIds(w, "KVEN", {0});
    DataWin_WriteFeatures(w, {"feature"});
    // The returned values are kept because the embedded image "white" below refers to its texture
    // page entry through them.
    const std::vector<uint32_t> entries =
        DataWin_WriteTexturePageEntries(w, {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}});
    // The second key combines two numbers, 1 from bit 24 upwards and 2 below it, which gives
    // 16777218.
    DataWin_WriteTags(w, {"enemy", "boss"}, {{0, {"enemy"}}, {(1 << 24) | 2, {"enemy", "boss"}}});
    ObjectInfo controller;
    controller.name = "obj_controller";
    controller.persistent = true;
    DataWin_WriteObjects(w, {controller}, header.bytecodeVersion);
    RoomInfo room;
    room.name = "rm_first";
    room.speed = 60;
    RoomInstanceInfo placed;
    placed.id = 100001;
    room.instances = {placed};
    DataWin_WriteRooms(w, {room}, header.bytecodeVersion);
    AnimCurveInfo curve;
    curve.name = "ac_fade";
    curve.channels = {{"alpha", 0, 16, {{0, 0}, {1, 1, 0, 0, 0, 0}}}};
    DataWin_WriteAnimCurves(w, {curve});
    SequenceInfo sequence;
    sequence.name = "seq_intro";
    SequenceTrackInfo track;
    track.typeName = "KVRealTrack";
    track.name = "position";
    track.resources = {{"KVAnimCurve", curve}};
    sequence.tracks = {track};
    DataWin_WriteSequences(w, {sequence});
    DataWin_WriteTimeLines(w, {{true, "tl_intro", {{0, 0}, {30, 0}}}});
    DataWin_WritePaths(w, {{true, "pth_patrol", 1, true, 4, {{0, 0, 100}, {64, 0, 100}, {64, 64, 100}}}});
    // Sixteen pixels of four bytes, all opaque white, the same 4 by 4 size as the texture page
    // entry above.
    const std::vector<uint8_t> pixels(4 * 4 * 4, 0xFF);
    TexturePageInfo page;
    page.data = DataWin_EncodePngRgba(4, 4, pixels.data());
    DataWin_WriteTexturePages(w, {page});
    DataWin_WriteEmbeddedImages(w, {{"white", entries[0]}});
    TextureGroupInfo group;
    group.name = "Default";
    group.textures = {0};
    DataWin_WriteTextureGroups(w, {group});
    return w.Finish();
}

} // namespace

// A headless run loads and starts the game, exits with 0 and leaves no leak behind.
TEST_F(ExecutableTest, AHeadlessRunEndsCleanly) {
    const std::string game = Write("data.win", EveryChunk());
    std::string out, err;
    EXPECT_EQ(Start({"-game", game, "-headless"}, &out, &err), 0) << out << err;
    EXPECT_NE(out.find("Entering main loop.\n"), std::string::npos) << out;
    // The sanitizer writes its leak report to standard error. A program built without it ignores
    // ASAN_OPTIONS, and this check then holds trivially.
    EXPECT_EQ(err.find("LeakSanitizer"), std::string::npos) << err;
}

// Every failure says why, on standard output, and ends with 1.
TEST_F(ExecutableTest, FailuresSayWhy) {
    std::string out, err;
    // The name is relative, but the message must show the full path; it lies in the test's folder
    // because Start changes there first.
    EXPECT_EQ(Start({"-game", "nothing.win", "-headless"}, &out, &err), 1);
    EXPECT_NE(out.find("Unable to find game!!: " + (m_folder / "nothing.win").string()), std::string::npos)
        << out;
    EXPECT_EQ(err.find("LeakSanitizer"), std::string::npos) << err;

    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    // The general header before it is valid, so that loading gets as far as the chunk with the
    // unknown name.
    w.RawChunk("QQQQ", {0, 0, 0, 0});
    const std::string odd = Write("odd.win", w.Finish());
    EXPECT_EQ(Start({"-game", odd, "-headless"}, &out, &err), 1);
    EXPECT_NE(out.find("ERROR!!! :: Error on load\nunknown chunk QQQQ"), std::string::npos) << out;
    EXPECT_EQ(err.find("LeakSanitizer"), std::string::npos) << err;

    // A path whose point count runs past its chunk.
    CDataWinWriter paths;
    DataWin_WriteGeneralHeader(paths, GeneralHeaderInfo{});
    // Built by hand, because the point count has to disagree with the data that follows.
    paths.BeginChunk("PATH");
    paths.U32(1);
    // Slot reserves the place of the entry's offset and PatchHere then fills it with the current
    // position, so the one path starts right behind its offset.
    paths.PatchHere(paths.Slot());
    paths.String("pth_broken");
    // The last number is the point count, 1073741824, with no points after it. For any point size
    // that is a multiple of four bytes the total is a multiple of 2^32, so a 32-bit product would
    // wrap to 0 and seem to fit.
    paths.I32(0), paths.U32(0), paths.I32(4), paths.U32(0x40000000);
    paths.EndChunk();
    const std::string broken = Write("broken.win", paths.Finish());
    EXPECT_EQ(Start({"-game", broken, "-headless"}, &out, &err), 1);
    // Only the start of the message is compared: the chunk must be named, while the wording after
    // it is left open.
    EXPECT_NE(out.find("ERROR!!! :: Error on load\nChunk PATH: "), std::string::npos) << out;
    EXPECT_EQ(err.find("LeakSanitizer"), std::string::npos) << err;

    // A sequence track of a type that does not exist.
    CDataWinWriter sequences;
    DataWin_WriteGeneralHeader(sequences, GeneralHeaderInfo{});
    SequenceInfo sequence;
    SequenceTrackInfo unknown;
    // The writer takes the name as it is; the error is expected only when the game loads the file.
    unknown.typeName = "KVNoSuchTrack";
    sequence.tracks = {unknown};
    DataWin_WriteSequences(sequences, {sequence});
    const std::string unknownTrack = Write("unknown_track.win", sequences.Finish());
    EXPECT_EQ(Start({"-game", unknownTrack, "-headless"}, &out, &err), 1);
    EXPECT_NE(out.find("ERROR!!! :: Error on load\nChunk SEQN: "), std::string::npos) << out;
    EXPECT_EQ(err.find("LeakSanitizer"), std::string::npos) << err;
}

// SIGTERM and SIGINT end the game as a closed window does: waiting for its debugger with no window, and
// in its frames with one.
TEST_F(ExecutableTest, StopSignalsEndTheGame) {
    const std::string game = Write("data.win", EveryChunk());
    // Each run comes with the output that proves it has reached the state in which it is to be
    // stopped.
    const struct {
        std::vector<std::string> arguments;
        const char* shown;
    } runs[] = {
        {{"-game", game, "-headless", "-debugger", "0", "-debuggerwait"},
         "Waiting for debugger to connect...\n"},
        {{"-game", game}, "Entering main loop.\n"},
    };
    for (const auto& run : runs) {
        for (const int signal : {SIGTERM, SIGINT}) {
            const pid_t pid = Launch(run.arguments);
            // The signal must wait for this text. Sent too early, it could meet its default
            // action, which kills the process, and WaitForExit would then give -1 instead of 0.
            ASSERT_TRUE(WaitForOutput(run.shown)) << Output();
            kill(pid, signal);
            EXPECT_EQ(WaitForExit(pid), 0) << run.shown << signal << Output();
            // Read after the process has ended, so the closing line can no longer be missing
            // merely because it was not written yet.
            EXPECT_NE(Output().find("###game_end###254\n"), std::string::npos) << Output();
        }
    }
}
