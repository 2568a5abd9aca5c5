// Scenario "input": the running game's input recordings. The legacy file of -record takes three steps
// while the buffer recorder records them (device 0 and the keyboard) and saves them into the save area;
// then the legacy file is played back as -playback plays it, and the saved recording is loaded and
// played over the live input until its data ends.
//
// A refused save fails with its console line (or the out-of-memory error) and keeps its recording, so
// that a save after it writes the whole recording; a refused load fails with its console line (or the
// error) and leaves the recorder as it was, or loads whole. Whatever the step left, the recording is
// saved, loaded and played again unrefused, and every played step must be the recorded one.
#include "sites_scenario.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "game/game_driver.h"
#include "input/input_state.h"
#include "input/input_step.h"
#include "input/legacy_recording.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/input_recorder.h"
#include "runner/state/runner_state.h"
#include "runtime/values/code_error.h"
#include "storage/load_save.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

constexpr int32_t kSteps = 3;
constexpr int32_t kFlags = IO_RECORD_DEVICE0 | IO_RECORD_KEYBOARD;
constexpr int32_t kMostPlayed = kSteps + 8;
constexpr const char* kSaveName = "scenario.rec";
// The console lines of a save and a load that fail.
constexpr const char* kSaveFailures[] = {"Unable to Compress buffer", "Unable to save recording",
                                         "Unable to find RecordBuffer"};
constexpr const char* kLoadFailures[] = {"Unable to load file", "Unable to load input playback",
                                        "Unable to decompress input playback",
                                        "Version mismatch", "Random state index"};

enum Phase { kRecording, kSaving, kLegacyPlaying, kLoading, kPlaying, kDone };

// Whether two states agree in what the recordings hold of device 0 and the keyboard.
bool SameRecorded(const IOCurrentState& a, const IOCurrentState& b) {
    return a.deviceX[0] == b.deviceX[0] && a.deviceY[0] == b.deviceY[0] &&
           a.mouseButton[0] == b.mouseButton[0] && a.mouseLastButton[0] == b.mouseLastButton[0] &&
           std::memcmp(&a.buttons[0], &b.buttons[0], sizeof a.buttons[0]) == 0 && a.wheelUp[0] == b.wheelUp[0] &&
           a.wheelDown[0] == b.wheelDown[0] && a.key == b.key && a.lastKey == b.lastKey &&
           std::memcmp(&a.keys, &b.keys, sizeof a.keys) == 0;
}

class InputScenario : public SitesScenario {
  public:
    bool Prepare() override {
        m_root = std::filesystem::temp_directory_path() / ("alloc_sites_input_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "data");
        setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        m_legacyPath = (m_root / "legacy.rec").string();
        m_logPath = (m_root / "console.log").string();
        if (!m_driver.Start(GAME_DATA_PATH, 1, {"-noerrors"})) {
            SitesScenario_Problem("the game did not start: %s", Code_LastErrorText());
            return false;
        }
        // The console's lines are read back from its log.
        DebugConsole().SetAvailable(false);
        Console_SetLogFile(true, m_logPath.c_str());
        return true;
    }

    StepResult Step() override {
        IO_Legacy_Open(m_legacyPath.c_str(), nullptr);
        Record();
        m_phase = kSaving;
        IO_Record_Save(kSaveName);
        IO_Legacy_Close();
        m_phase = kLegacyPlaying;
        IO_Legacy_Open(nullptr, m_legacyPath.c_str());
        for (int32_t i = 0; i < kSteps; ++i) {
            Input(100 + i);
            IO_StartStep();
            m_legacyPlayed[m_legacySteps++] = g_IOState;
        }
        IO_Legacy_Close();
        m_phase = kLoading;
        m_logAtLoad = Log().size();
        IO_Playback_Load(kSaveName);
        IO_Playback_Start();
        m_phase = kPlaying;
        Play(m_played, &m_playedSteps);
        m_phase = kDone;
        return {};
    }

    void Check(const StepResult& result, const StepRun& run) override {
        switch (result.ending) {
        case StepEnding::Completed:
            break;
        case StepEnding::ScriptError:
            if (!run.refused || !SitesScenario_IsOutOfMemory(result.detail))
                SitesScenario_Problem("a script error left the recording: %s", result.detail.c_str());
            break;
        case StepEnding::BadAlloc:
            SitesScenario_Problem("std::bad_alloc left the input step or a recorder built-in");
            break;
        case StepEnding::Failed:
            SitesScenario_Problem("%s", result.detail.c_str());
            break;
        }
        IO_Legacy_Close();
        const std::string log = Log();
        CheckRecorder();
        if (m_phase > kSaving) CheckSave(log);
        if (m_phase > kLegacyPlaying) CheckLegacy(run);
        if (m_phase > kLoading) CheckLoad(log.substr(m_logAtLoad));
        if (m_phase == kDone && m_frames == kSteps) CheckPlayed(m_played, m_playedSteps, "the step");
        // Saved, loaded and played again with nothing refused.
        Replay();
        Console_SetLogFile(true, nullptr);
        m_driver.Stop();
        std::filesystem::remove_all(m_root);
    }

  private:
    // Starts a recording and records its steps; m_frames the frames it holds (-1 without a record buffer).
    void Record() {
        m_recordedSteps = 0;
        m_frames = -1;
        IO_Record_Start(kFlags);
        const bool buffered = IO_Recorder().recordBuffer >= 0;
        for (int32_t i = 0; i < kSteps; ++i) {
            Input(i);
            IO_StartStep();
            m_recorded[m_recordedSteps++] = g_IOState;
        }
        if (buffered) m_frames = IO_Recorder().frameCount.Now();
    }

    // Some input of step n through the window's messages: the mouse, a button and a key.
    void Input(int32_t n) {
        m_driver.MoveMouse(10 + 7 * n, 20 + 3 * n);
        if (n % 2 == 0)
            m_driver.Press(1);
        else
            m_driver.Release(1);
        m_driver.PressKey('A' + n % 26);
    }

    // Steps until the playback ends, with other live input than the recorded one. Without a play buffer
    // (a load that failed) the playback plays nothing and never ends.
    void Play(IOCurrentState* played, int32_t* count) {
        const InputRecorder& recorder = IO_Recorder();
        if (Buffer_GetWithSerial(recorder.playBuffer, recorder.playSerial) == nullptr) return;
        for (int32_t i = 0; i < kMostPlayed && recorder.playing; ++i) {
            Input(200 + i);
            IO_StartStep();
            if (IO_Recorder().playing) played[(*count)++] = g_IOState;
        }
        if (IO_Recorder().playing) SitesScenario_Problem("the playback did not end after %d steps", kMostPlayed);
    }

    std::string Log() const {
        std::ifstream in(m_logPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static bool Said(const std::string& log, const char* const* lines, size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (log.find(lines[i]) != std::string::npos) return true;
        return false;
    }

    static bool Saved() {
        uint32_t size = 0;
        uint8_t* bytes = LoadSave_ReadSaveFile(kSaveName, &size);
        MemoryManager_Free(bytes);
        return bytes != nullptr;
    }

    // The recorder's buffers are the buffer table's, and the play length lies inside the play buffer.
    void CheckRecorder() {
        const InputRecorder& recorder = IO_Recorder();
        if (recorder.recordBuffer >= 0 && Buffer_GetWithSerial(recorder.recordBuffer, recorder.recordSerial) == nullptr)
            SitesScenario_Problem("the record buffer %d is gone", recorder.recordBuffer);
        if (recorder.playBuffer >= 0) {
            const IBuffer* buffer = Buffer_GetWithSerial(recorder.playBuffer, recorder.playSerial);
            if (buffer == nullptr)
                SitesScenario_Problem("the play buffer %d is gone", recorder.playBuffer);
            else if (recorder.playLength > buffer->size)
                SitesScenario_Problem("the play length %d passes the play buffer's %d bytes", recorder.playLength,
                                      buffer->size);
        }
    }

    // Saved, the record buffer is gone; not saved, it is kept and the console says why.
    void CheckSave(const std::string& log) {
        const InputRecorder& recorder = IO_Recorder();
        const bool saved = Saved();
        if (saved && recorder.recordBuffer >= 0)
            SitesScenario_Problem("the recording was saved and its buffer kept");
        if (saved || m_frames < 0) return;
        if (!Said(log, kSaveFailures, std::size(kSaveFailures)))
            SitesScenario_Problem("the save wrote nothing and said nothing");
        if (m_frames >= 0 && recorder.recordBuffer < 0) SitesScenario_Problem("the save failed and lost its recording");
    }

    // The legacy file holds every step, and its playback gives them back. A refusal unraised may keep the
    // file from opening: then there is none, as for any file that does not open, and nothing is played.
    void CheckLegacy(const StepRun& run) {
        std::error_code error;
        const auto size = std::filesystem::file_size(m_legacyPath, error);
        if (error && run.refused && run.muted) return;
        if (error || size != static_cast<uintmax_t>(kSteps) * IO_LEGACY_FRAME_SIZE)
            SitesScenario_Problem("the legacy file holds %lld bytes for %d steps",
                                  error ? -1LL : static_cast<long long>(size), kSteps);
        for (int32_t i = 0; i < m_legacySteps; ++i)
            if (!SameRecorded(m_legacyPlayed[i], m_recorded[i]))
                SitesScenario_Problem("legacy playback step %d differs from the recorded step", i);
    }

    // A load that did not load whole said so, and then played nothing of another recording.
    void CheckLoad(const std::string& log) {
        const InputRecorder& recorder = IO_Recorder();
        const bool whole = recorder.playBuffer >= 0 && recorder.frameCount.Now() == m_frames &&
                           recorder.deviceFlags == kFlags && recorder.playLength > 0;
        if (!whole && !Said(log, kLoadFailures, std::size(kLoadFailures)) && Saved())
            SitesScenario_Problem("the load of a saved recording failed without a word (play buffer %d, %d frames, "
                                  "flags %d, length %d)",
                                  recorder.playBuffer, recorder.frameCount.Now(), recorder.deviceFlags,
                                  recorder.playLength);
    }

    void CheckPlayed(const IOCurrentState* played, int32_t count, const char* when) {
        if (count == 0) return;
        if (count < kSteps) SitesScenario_Problem("%s played %d of %d recorded steps", when, count, kSteps);
        for (int32_t i = 0; i < count; ++i) {
            const bool same = i < kSteps ? SameRecorded(played[i], m_recorded[i]) : SameRecorded(played[i], {});
            if (!same) SitesScenario_Problem("%s played step %d unlike the recording", when, i);
        }
    }

    // The recording the step made, saved if it was not; one made afresh when the step left none whole.
    void Replay() {
        IO_Recorder().playing = false;
        if (m_frames != kSteps || (!Saved() && IO_Recorder().recordBuffer < 0)) {
            IO_Recorder_Reset();
            Record();
        }
        if (IO_Recorder().recordBuffer >= 0) IO_Record_Save(kSaveName);
        if (!Saved()) {
            SitesScenario_Problem("the recording could not be saved after the step");
            return;
        }
        IO_Playback_Load(kSaveName);
        IO_Playback_Start();
        int32_t count = 0;
        Play(m_replayed, &count);
        CheckPlayed(m_replayed, count, "the playback after the step");
        SitesScenario_State("recorded %d steps, replayed %d", m_recordedSteps, count);
    }

    GameDriver m_driver;
    std::filesystem::path m_root;
    std::string m_legacyPath, m_logPath;
    Phase m_phase = kRecording;
    size_t m_logAtLoad = 0;
    IOCurrentState m_recorded[kSteps] = {}, m_legacyPlayed[kSteps] = {};
    IOCurrentState m_played[kMostPlayed] = {}, m_replayed[kMostPlayed] = {};
    int32_t m_recordedSteps = 0, m_legacySteps = 0, m_playedSteps = 0;
    int32_t m_frames = -1;
};

} // namespace

SITES_SCENARIO("input", "input recording (legacy file and buffer recorder), its save, load and playback",
               InputScenario);
