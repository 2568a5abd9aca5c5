/*
 * Connects the lower layers to the runner by putting functions into their hook slots, so that
 * those layers can call upward without depending on the runner. Runner_InstallHooks does the
 * wiring; the small functions before it adapt signatures, add range or existence tests, or fetch
 * values from g_Window, g_RunFrame and g_GameData. Larger links are built as local structs and
 * handed over complete. Control returns here later, when a lower layer calls a hook, so the
 * adapters read the shared state at that moment and not at installation.
 */
#include "runner/runner_hooks.h"
#include "runner/particle_link.h"

#include "base/timing.h"
#include "builtins/asset_lookup.h"
#include "builtins/ds_map.h"
#include "debug/debug_overlay.h"
#include "debug/debug_overlay_draw.h"
#include "debug/resource_counts.h"
#include "audio/builtins/audio_link.h"
#include "debug/debugger_instance.h"
#include "debug/link/debug_link.h"
#include "gfx/draw/texture_draw.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_type.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/surface_stack.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_format.h"
#include "gfx/video/video_player.h"
#include "input/input_access.h"
#include "input/input_hooks.h"
#include "input/input_state.h"
#include "instance/event_dispatch.h"
#include "input/gesture/gesture_events.h"
#include "input/input_access.h"
#include "input/input_hooks.h"
#include "input/input_state.h"
#include "input/input_step.h"
#include "input/virtual_keys.h"
#include "instance/event_input.h"
#include "instance/instance.h"
#include "instance/builtins/instance_variables.h"
#include "instance/object.h"
#include "instance/target_iterator.h"
#include "instance/variable_target.h"
#include "instance/with_iterator.h"
#include "io/async_queue.h"
#include "io/builtins/file_family.h"
#include "io/net/http_sprite.h"
#include "io/input_recorder.h"
#include "loader/game_data.h"
#include "loader/general_header_chunk.h"
#include "physics/physics_hooks.h"
#include "rollback/rollback_run_link.h"
#include "runner/command_line.h"
#include "runner/debug_overlay_link.h"
#include "runner/frame/run_frame.h"
#include "runner/run_transitions.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "room/camera/camera_view_area.h"
#include "room/frame/frame_link.h"
#include "room/game_state/game_state.h"
#include "room/layers/layer.h"
#include "room/layers/layer_effects.h"
#include "room/layers/layer_manager.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "room/script_instances.h"
#include "runner/error_report.h"
#include "runner/frame/frame_state.h"
#include "runner/extension_link.h"
#include "runner/input_devices.h"
#include "runner/kvl_functions.h"
#include "runner/message_pump.h"
#include "runner/run_commands.h"
#include "runner/runner_state.h"
#include "runner/runner_graphics.h"
#include "runner/skeleton_link.h"
#include "runner/time/time_source.h"
#include "runner/unhandled_exception.h"
#include "runner/virtual_key_draw.h"
#include "runner/unzip_file.h"
#include "runner/window/window_create.h"
#include "runner/window/window_mapping.h"
#include "runner/window/window_state.h"
#include "runtime/code_error.h"
#include "runtime/gc_roots.h"
#include "runtime/js_number.h"
#include "runtime/kvl_exception.h"
#include "runtime/qx_object.h"
#include "runtime/script_call.h"
#include "runtime/value_convert.h"
#include "script/script_method_call.h"
#include "script/target_resolver.h"
#include "script/vm_hooks.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_data.h"
#include "sequence/sequence_events.h"
#include "sequence/sequence_layer_hooks.h"
#include "sequence/sequence_track_draw.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_playback.h"
#include "sprite/font/font_table.h"
#include "sprite/sprite.h"
#include "sprite/sprite_hooks.h"
#include "sprite/vector/vector_sprite.h"

#include <algorithm>
#include <cstdint>
#include "sprite/sprite_table.h"

namespace {

void ReportScriptError(const char* message) {
    Error_ReportScriptError(message, false, false);
}

// The index is unsigned, so the upper bound is the only test needed. With 100 strings, 99 is read
// and 100 answers false, leaving the text pointer as the caller had it.
bool ReadGameString(uint32_t index, const char** text) {
    if (index >= g_GameData.strings.count) return false;
    *text = GameData_GetString(index);
    return true;
}

// The kind test must come before the cast, since only an object of the instance kind has a
// CInstance behind the base pointer. Null and other kinds give -1.
int32_t ObjectIndexOf(const QXObjectBase* object) {
    return object != nullptr && object->objectKind == OBJECT_KIND_INSTANCE
               ? static_cast<const CInstance*>(object)->object_index
               : -1;
}

// The interpreter's `with` collection through compiled code's: the iterator's list is handed over.
int32_t CollectWith(int32_t target, QXObjectBase* self, QXObjectBase* other, QXObjectBase** first,
                    QXObjectBase*** rest) {
    WithIterator iterator;
    RValue value{};
    value.v32 = target;
    value.kind = RVK_INT32;
    // VM_WithBegin takes both by address and can replace them, so it works on copies. The first
    // visited object goes back to the caller through its own output, and what is left in otherOut
    // is dropped.
    QXObjectBase* visited = self;
    QXObjectBase* otherOut = other;
    const int32_t count = VM_WithBegin(&iterator, &visited, &otherOut, &value);
    *first = visited;
    *rest = iterator.list;
    // Cleared because the iterator ends with this function while the caller goes on using the
    // list; from here on the list belongs to the caller.
    iterator.list = nullptr;
    iterator.cursor = nullptr;
    return count;
}

// Looks the function up in the graphics table at each call. Handing over the table's pointer at
// installation would tie IO to whichever function was there then, and a later Runner_SetGraphics
// would not reach it.
void BackBufferSize(int32_t* width, int32_t* height) {
    Runner_Graphics().backBufferSize(width, height);
}

// What the frame drawing reads of the window and its mouse records.
FrameDrawLink FrameDraw() {
    FrameDrawLink link;
    link.recordView = View_RecordForMouse;
    link.clearView = View_ClearRecord;
    link.setPortScale = View_SetPortScale;
    link.windowColour = Window_GetColour;
    link.gameSize = [](int32_t* width, int32_t* height) {
        *width = g_Window.gameWidth;
        *height = g_Window.gameHeight;
    };
    // Writes the game size straight into g_Window, the same fields that gameSize reads, so a new
    // size shows at the next read without another installation.
    link.setGameSize = [](int32_t width, int32_t height) {
        g_Window.gameWidth = width;
        g_Window.gameHeight = height;
    };
    return link;
}

// The asset lookup's name of a font: null for a slot without one.
const char* FontName(int32_t index) {
    return Font_Exists(index) ? Font_GetName(index) : nullptr;
}

// Existence is tested first, so Sprite_Get is asked only for a sprite that exists. A missing
// sprite and a null record both give -1, and otherwise the texture of entry 0 is returned.
int SpriteFirstTexture(int sprite) {
    const CSprite* record = Sprite_Exists(sprite) ? Sprite_Get(sprite) : nullptr;
    return record != nullptr ? record->GetTextureId(0) : -1;
}

void PostVideoEvent(const char* type) {
    // Each map entry is written as key, number, text, and the leading count gives the number of
    // such entries. The number here is an unused 0.0, because the value is the text.
    Async_PostDSMapEvent(DsMap_CreateFromPairs(1, "type", 0.0, type), 70);
}

// What the debugger link reads and drives in the runner.
DebugLinkHooks DebuggerLink() {
    // Value-initialised, so a hook that is not set below stays zero and does not hold garbage.
    DebugLinkHooks hooks{};
    hooks.pumpMessages = Runner_ProcessMessages;
    hooks.bringWindowToFront = [] {
        // Nothing happens without a window or in full screen; only a windowed game is brought to
        // the front.
        if (g_Window.handle != nullptr && !g_Window.fullscreen) Window_BringToFront();
    };
    hooks.setFrameLimiting = [](bool on) { g_RunFrame.frameLimiting = on; };
    hooks.requestRestart = Command_GameRestart;
    hooks.fpsReal = [] { return static_cast<double>(DebugOverlay_FpsReal()); };
    hooks.fps = [] { return g_RunFrame.fps; };
    return hooks;
}

} // namespace

// Forms a pair with SetDrawnFrames: game state reads the counter through this one and writes it
// back through the other, so both must use the same field.
int32_t DrawnFrames() {
    return g_RunFrame.drawnFrames;
}

void SetDrawnFrames(int32_t value) {
    g_RunFrame.drawnFrames = value;
}

// The lambdas capture nothing and read globals when they are called, so the window, the current
// room and the game data need not exist yet when this runs.
void Runner_InstallHooks() {
    // Passed as a function because Runner_Running changes during the run; a copy of the flag taken
    // here would keep its value from installation.
    QXObject_SetRunningTest([] { return Runner_Running; });
    Code_SetErrorReporter(ReportScriptError);
    VM_SetUnhandledExceptionReporter(Runner_ReportUnhandledException);
    Script_SetRecordCall(Script_CallRecordMethod);
    Script_SetTargetResolver(Instance_FirstTarget);
    JS_SetInstanceIdReader(Instance_IdOf);
    // A root source tells the collector which objects its module still holds. Without it, an
    // object reachable only from there could be collected while in use; the debugger, the time
    // sources and the pending sequences add theirs below for the same reason.
    GC_AddRootSource(Room_CollectRoots);
    // Gives rollback the parts of a frame as separate functions, so it can run the input, the
    // step, the drawing and the room change by itself. The struct is a local, so each field must
    // be set before the hand-over.
    RollbackRunLink rollbackRun;
    rollbackRun.setFrameHook = Run_SetFrameHook;
    rollbackRun.framePrologue = Run_FramePrologue;
    rollbackRun.inputStep = Run_InputStep;
    rollbackRun.step = Run_Step;
    rollbackRun.drawAndScroll = Run_DrawAndScroll;
    rollbackRun.garbageCollect = Run_FrameGarbageCollect;
    rollbackRun.handleRoomChange = Run_HandleRoomChange;
    rollbackRun.switchRoom = Run_SwitchRoom;
    rollbackRun.argCount = Args_GetCount;
    rollbackRun.argString = Args_GetString;
    Rollback_SetRunLink(rollbackRun);
    GC_AddRootSource(Debugger_CollectRoots);
    Debug_SetTimeSourceCount(TimeSource_CountBelowRoots);
    Runner_InstallOverlayTiming();
    GC_AddRootSource(TimeSource_CollectRoots);
    // The pump also goes to IO and the debugger link, so each of them can keep window messages
    // moving while the main loop is not turning.
    Timing_SetMessagePump(Runner_ProcessMessages);
    IO_SetMessagePump(Runner_ProcessMessages);
    // Filled by position: the entries must follow the order of the struct's fields, and a field
    // inserted there shifts those after it.
    VM_SetInstanceHooks({Variable_ReadTarget, Variable_SetOnTarget, Variable_TargetName, Object_GetName,
                         ObjectIndexOf, CollectWith});
    VM_SetStringReader(ReadGameString);
    // Visible means only that a window handle exists here; a minimised or covered window still
    // passes.
    Event_SetWindowVisibleTest([] { return g_Window.handle != nullptr; });
    // InitKVLFunctions is handed over and not called, so the built-ins are registered when the
    // general header module asks for it.
    GeneralHeader_SetBuiltinRegistration(InitKVLFunctions);
    IO_SetWindowToRoom(Window_WindowToRoom);
    IO_SetBackBufferSize(BackBufferSize);
    IO_SetRecorderStep(IO_Recorder_Step);
    IO_SetVirtualKeyDrawLink(Runner_VirtualKeyDrawLink());
    Runner_InstallInputDeviceHooks();
    Runner_InstallFrameLink();
    g_TextureLoadManager.link.spriteFirstTexture = SpriteFirstTexture;
    GR_Texture_SetCameraSimpleTest(Camera_ActiveIsSimple2D);
    Camera_InstallGraphicsLink();
    Frame_SetDrawLink(FrameDraw());
    // Each registration pairs a search by name with a name by index. Fonts go through FontName, so
    // that an empty slot gives null and Font_GetName is not asked about it.
    Asset_RegisterType(ASSET_OBJECT, Object_Find, Object_GetName);
    Asset_RegisterType(ASSET_FONT, Font_FindByName, FontName);
    Asset_RegisterType(ASSET_SEQUENCE, Sequence_FindByName, Sequence_GetName);
    Asset_RegisterType(ASSET_ANIMATION_CURVE, AnimCurve_FindByName, AnimCurve_GetName);
    g_SpriteKindHooks.sequenceRead = Sequence_ReadSpriteRecord;
    Sprite_InstallVectorHooks();
    VideoLink video;
    video.postEvent = PostVideoEvent;
    Video_SetLink(video);
    Runner_InstallSkeletonLink();
    Room_SetSequenceListHook(CSequenceManager::AddRoomSequenceElements);
    Sequence_InstallLayerHooks();
    Sequence_InstallTrackDrawing();
    // Gives sequences the measured rate, the frames counted in the last full second, and not the
    // target rate; until a first second has been counted it is still 0.
    Sequence_SetCountedFpsSource([] { return static_cast<double>(g_RunFrame.fps); });
    GC_AddRootSource(Sequence_CollectPendingRoots);
    // The room is looked up when the event arrives, so the event goes to the room that is current
    // then, not to the one at installation.
    Async_SetSystemEventHook(
        [] { CSequenceManager::PerformRoomEvent(Run_GetCurrentRoom(), EVENT_OTHER, 75); });
    Physics_InstallHooks();
    Runner_InstallParticleLinks();
    Runner_InstallExtensionServices();
    LayerEffects_InstallLinks();
    GameStateHooks gameState;
    gameState.getFrameCounter = DrawnFrames;
    gameState.setFrameCounter = SetDrawnFrames;
    GameState_SetHooks(gameState);
    FileFamily_SetLink({Args_GetCount, Args_GetString, Command_UnzipFile});
    Sprite_SetDownloadStart(HttpSprite_StartDownload);
    Debug_SetLinkHooks(DebuggerLink());
    AudioBuiltins_Install();
}
