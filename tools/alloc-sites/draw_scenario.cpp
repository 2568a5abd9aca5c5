// Scenario "draw": frames of the built game that draw what a game's own drawing meets. Prepared with the
// switch off: a TrueType font with a glyph drawn, two skeletal sprites (a mesh of four vertices, drawn,
// and a mesh of many more, not yet), a sprite with its nine-slice on, a particle system with a type and a
// sequence with a graphic and an instance track. The step bursts particles, puts the sequence on a layer,
// draws text of glyphs not yet cached, the larger skeleton (its buffers grow), the nine-slice stretched,
// and runs frames that play the sequence and step and draw the particles. A refusal ends the step with
// the out-of-memory error (also where a muted refusal meets a new: the runner ends the game with it when
// a std::bad_alloc leaves a frame) or is absorbed (a draw skipped); never a crash, hang or leak. The
// check runs more frames that draw it all again, raising, and finds each thing drawn as it was made.
#include "sites_scenario.h"

#include "game/game_driver.h"
#include "game/game_objects.h"
#include "runner/errors/unhandled_exception.h"
#include "runner/run/run_commands.h"
#include "runner/state/runner_state.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

#include <cstring>
#include <new>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int32_t kStepFrames = 2;
constexpr int32_t kCheckFrames = 3;
constexpr const char* kAtlasPage = "alloc_sites_draw.png";
constexpr const char* kGlyphsPrepared = "a";
constexpr const char* kGlyphsStep = "The quick brown fox jumps over 0123456789 {}[]!?";

// A value the scenario holds: freed with it.
class Value {
  public:
    Value() { m_value.kind = RVK_UNDEFINED; }
    explicit Value(double x) {
        m_value.kind = RVK_NUMBER;
        m_value.val = x;
    }
    explicit Value(const char* text) {
        m_value.kind = RVK_UNDEFINED;
        RValue_SetString(&m_value, text);
    }
    Value(Value&& other) noexcept : m_value(other.m_value) { other.m_value.kind = RVK_UNDEFINED; }
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            Release();
            m_value = other.m_value;
            other.m_value.kind = RVK_UNDEFINED;
        }
        return *this;
    }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    ~Value() { Release(); }
    RValue* get() { return &m_value; }
    const RValue& operator*() const { return m_value; }
    double Number() const { return RValue_GetKind(&m_value) == RVK_NUMBER ? m_value.val : -1; }

  private:
    void Release() {
        if (RValue_NeedsRelease(m_value.kind)) RValue_Free(&m_value);
        m_value.kind = RVK_UNDEFINED;
    }
    RValue m_value;
};

// Calls a built-in by name with no self or other, as compiled code calls it: an error it raises leaves.
Value Call(const char* name, std::vector<RValue> args = {}) {
    Value result;
    const int32_t id = Function_FindBuiltin(name);
    if (id < 0) {
        SitesScenario_Problem("no built-in %s", name);
        return result;
    }
    g_BuiltinFunctions.records[id].function(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()),
                                            args.data());
    return result;
}

RValue Real(double x) {
    RValue value;
    value.kind = RVK_NUMBER;
    value.val = x;
    return value;
}

std::string MessageOf(const QXKVLException& exception) {
    const RValue& value = exception.Value();
    if (RValue_GetKind(&value) == RVK_OBJECT && value.obj != nullptr) {
        const RValue* message = value.obj->FindVariable("message");
        return message != nullptr ? RValue_StringOrEmpty(message) : "";
    }
    return RValue_StringOrEmpty(&value);
}

// A skeleton of one bone and one slot whose attachment is a mesh of side x side vertices over the atlas's
// region; its atlas names the shared page.
std::string SkeletonJson(int32_t side) {
    std::string uvs, vertices, triangles;
    const auto add = [](std::string& list, const std::string& item) { list += (list.empty() ? "" : ",") + item; };
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const double u = static_cast<double>(x) / (side - 1), v = static_cast<double>(y) / (side - 1);
            add(uvs, std::to_string(u) + "," + std::to_string(v));
            add(vertices, std::to_string(u * 32 - 16) + "," + std::to_string(v * 32 - 16));
        }
    for (int32_t y = 0; y + 1 < side; ++y)
        for (int32_t x = 0; x + 1 < side; ++x) {
            const int32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            for (int32_t index : {a, b, c, b, d, c})
                add(triangles, std::to_string(index));
        }
    return R"({"skeleton": {"width": 32, "height": 32}, "bones": [{"name": "root"}],
  "slots": [{"name": "body", "bone": "root", "attachment": "body"}],
  "skins": [{"name": "default", "attachments": {"body": {"body": {"type": "mesh", "path": "page", "uvs": [)" +
           uvs + "], \"vertices\": [" + vertices + "], \"triangles\": [" + triangles + "], \"hull\": 4}}}}],\n" +
           R"(  "animations": {"idle": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}}}})";
}

std::string AtlasText() {
    return std::string("\n") + kAtlasPage +
           "\nsize: 16,16\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
           "page\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n";
}

class DrawScenario : public SitesScenario {
  public:
    bool Prepare() override {
        if (!m_driver.Start(GAME_DATA_PATH, 1, {"-noerrors"}) || m_driver.Frames(1) != 1) {
            SitesScenario_Problem("the game did not start: %s", Code_LastErrorText());
            return false;
        }
        try {
            Make();
            // The small skeleton and the prepared glyph drawn once: the step's draws grow what they made.
            DrawSkeleton(m_smallSkeleton);
            DrawText(kGlyphsPrepared);
            if (m_driver.Frames(1) != 1) SitesScenario_Problem("the game stopped in the prepared frame");
        } catch (const QXKVLException& exception) {
            SitesScenario_Problem("making the drawn things: %s", MessageOf(exception).c_str());
        }
        return true;
    }

    StepResult Step() override {
        // The calls stand where a game's own events make them, inside a frame: a std::bad_alloc out of them
        // gets the answer the frame gives it.
        try {
            Call("part_particles_create", {Real(m_system), Real(64), Real(64), Real(m_particle), Real(40)});
            m_element = Call("layer_sequence_create", {Real(m_layer), Real(96), Real(96), *m_sequence}).Number();
            DrawAll();
        } catch (const std::bad_alloc&) {
            Runner_ReportOutOfMemory();
        }
        if (m_driver.Frames(kStepFrames) != kStepFrames)
            return {StepEnding::Failed, "the game stopped in the step's frames (exit code " +
                                            std::to_string(Run_ExitCode) + "): " + Code_LastErrorText()};
        return {};
    }

    void Check(const StepResult& result, const StepRun& run) override {
        switch (result.ending) {
        case StepEnding::Completed:
            break;
        case StepEnding::Failed:
            SitesScenario_CheckFailure("the frames", result, run);
            break;
        case StepEnding::BadAlloc:
            // The runner ends the game with the out-of-memory error when a std::bad_alloc leaves a frame:
            // one that got past it leaves the frame half run (its targets and matrices as the draw left
            // them), and the frames after it tell nothing.
            SitesScenario_Problem("std::bad_alloc left a draw or a frame past the runner");
            break;
        case StepEnding::ScriptError:
            if (!SitesScenario_IsOutOfMemory(result.detail))
                SitesScenario_Problem("a draw raised another error than the out-of-memory error: %s",
                                      result.detail.c_str());
            break;
        }
        if (Runner_Running) {
            GC_FullCollect();
            try {
                CheckMade();
                for (int32_t frame = 0; result.ending != StepEnding::BadAlloc && frame < kCheckFrames; ++frame) {
                    Call("part_particles_create", {Real(m_system), Real(32), Real(32), Real(m_particle), Real(8)});
                    DrawAll();
                    if (m_driver.Frames(1) != 1) {
                        SitesScenario_Problem("the game stopped in the frames after the step (exit code %d): %s",
                                              Run_ExitCode, Code_LastErrorText());
                        break;
                    }
                }
                SitesScenario_State("text %g x %g", Call("string_width", {*Value(kGlyphsStep)}).Number(),
                                    Call("string_height", {*Value(kGlyphsStep)}).Number());
            } catch (const QXKVLException& exception) {
                SitesScenario_Problem("a draw after the step raised: %s", MessageOf(exception).c_str());
            }
        }
        m_sequence = Value();
        m_driver.Stop();
    }

  private:
    void Make() {
        // The skeletons' files, written where the file built-ins write and sprite_add reads.
        const double page = Call("surface_create", {Real(16), Real(16)}).Number();
        Call("surface_save", {Real(page), *Value(kAtlasPage)});
        Call("surface_free", {Real(page)});
        const auto write = [](const std::string& name, const std::string& text) {
            const double file = Call("file_text_open_write", {*Value(name.c_str())}).Number();
            Call("file_text_write_string", {Real(file), *Value(text.c_str())});
            Call("file_text_close", {Real(file)});
        };
        const auto skeleton = [&](const char* name, int32_t side) {
            write(std::string(name) + ".json", SkeletonJson(side));
            write(std::string(name) + ".atlas", AtlasText());
            const std::string path = std::string("./") + name + ".json";
            return Call("sprite_add", {*Value(path.c_str()), Real(0), Real(0), Real(0), Real(0), Real(0)}).Number();
        };
        m_smallSkeleton = skeleton("alloc_sites_small", 2);
        m_largeSkeleton = skeleton("alloc_sites_large", 12);

        m_font = Call("font_add", {*Value("DejaVuSans.ttf"), Real(12), Real(0), Real(0), Real(32), Real(127)}).Number();

        m_sliced = Call("sprite_duplicate", {Real(0)}).Number();
        Value slice = Call("sprite_nineslice_create");
        for (const char* member : {"enabled", "left", "top", "right", "bottom"})
            Call("variable_struct_set", {*slice, *Value(member), Real(std::strcmp(member, "enabled") == 0 ? 1 : 2)});
        Call("sprite_set_nineslice", {Real(m_sliced), *slice});

        m_system = Call("part_system_create").Number();
        m_particle = Call("part_type_create").Number();
        Call("part_type_shape", {Real(m_particle), Real(0)});
        Call("part_type_life", {Real(m_particle), Real(30), Real(30)});
        Call("part_type_speed", {Real(m_particle), Real(1), Real(2), Real(0), Real(0)});
        Call("part_type_direction", {Real(m_particle), Real(0), Real(360), Real(0), Real(0)});

        m_layer = Call("layer_create", {Real(-100), *Value("alloc_sites_draw")}).Number();
        m_sequence = Call("sequence_create");
        Call("variable_struct_set", {*m_sequence, *Value("length"), Real(60)});
        Value tracks = Call("array_create", {Real(0)});
        for (const auto& [type, member, index] :
             {std::tuple{1, "spriteIndex", 0}, std::tuple{14, "objectIndex", static_cast<int32_t>(OBJ_SCREENSHOT)}}) {
            Value track = Call("sequence_track_new", {Real(type)});
            Value keyframe = Call("sequence_keyframe_new", {Real(type)});
            Value key = Call("sequence_keyframedata_new", {Real(type)});
            Call("variable_struct_set", {*key, *Value(member), Real(index)});
            Value channels = Call("array_create", {Real(0)});
            Call("array_push", {*channels, *key});
            Call("variable_struct_set", {*keyframe, *Value("length"), Real(30)});
            Call("variable_struct_set", {*keyframe, *Value("channels"), *channels});
            Value keyframes = Call("array_create", {Real(0)});
            Call("array_push", {*keyframes, *keyframe});
            Call("variable_struct_set", {*track, *Value("keyframes"), *keyframes});
            Call("array_push", {*tracks, *track});
        }
        Call("variable_struct_set", {*m_sequence, *Value("tracks"), *tracks});
        // Held by a global too, so that the collector keeps it whatever the scenario's value is.
        Call("variable_global_set", {*Value("alloc_sites_draw_sequence"), *m_sequence});
    }

    void DrawSkeleton(double sprite) {
        Call("draw_skeleton", {Real(sprite), *Value("idle"), *Value("default"), Real(0), Real(40), Real(40), Real(1),
                               Real(1), Real(0), Real(0xFFFFFF), Real(1)});
    }
    void DrawText(const char* text) {
        Call("draw_set_font", {Real(m_font)});
        Call("draw_text", {Real(8), Real(8), *Value(text)});
    }
    void DrawAll() {
        DrawText(kGlyphsStep);
        DrawSkeleton(m_largeSkeleton);
        DrawSkeleton(m_smallSkeleton);
        Call("draw_sprite_stretched", {Real(m_sliced), Real(0), Real(100), Real(20), Real(80), Real(40)});
    }

    // What the prepare made is still there, the step's sequence element on its layer when it was made.
    void CheckMade() {
        struct Made {
            const char* what;
            const char* builtin;
            double id;
        };
        for (const Made& made : {Made{"the font", "font_exists", m_font},
                                 Made{"the small skeleton", "sprite_exists", m_smallSkeleton},
                                 Made{"the large skeleton", "sprite_exists", m_largeSkeleton},
                                 Made{"the nine-slice sprite", "sprite_exists", m_sliced},
                                 Made{"the particle system", "part_system_exists", m_system},
                                 Made{"the particle type", "part_type_exists", m_particle}}) {
            Value answer = Call(made.builtin, {Real(made.id)});
            if (!RValue_ToBool(answer.get())) SitesScenario_Problem("%s is gone after the step", made.what);
        }
        Value sequence = Call("sequence_exists", {*m_sequence});
        if (!RValue_ToBool(sequence.get())) SitesScenario_Problem("the sequence is gone after the step");
        if (m_element >= 0) {
            Value element = Call("layer_sequence_exists", {Real(m_layer), Real(m_element)});
            if (!RValue_ToBool(element.get())) SitesScenario_Problem("the step's sequence element is gone");
        }
    }

    GameDriver m_driver;
    double m_smallSkeleton = -1, m_largeSkeleton = -1, m_font = -1, m_sliced = -1;
    double m_system = -1, m_particle = -1, m_layer = -1, m_element = -1;
    Value m_sequence;
};

} // namespace

SITES_SCENARIO("draw", "frames that draw text of a TrueType font, skeletons, particles, nine-slices and sequences",
               DrawScenario);
