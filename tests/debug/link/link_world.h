// A byte-code game for the debugger link's tests, made with the data file writer: one object "obj_a"
// whose Step and End Step events run three-line code with a line table, a room "rm_main" with a
// creation code and one placed instance with creation code, and a long code record for breakpoint
// counts. The link listens on a free port; a frame runs both events unless the debugger holds the game,
// then polls the link.
#pragma once

#include "base/console/console.h"
#include "datawin/assembler.h"
#include "datawin/code_chunk.h"
#include "datawin/debug_info.h"
#include "datawin/image.h"
#include "debug/link/debug_client.h"
#include "debug/link/debug_link.h"
#include "debug/link/debug_link_state.h"
#include "instance/instances/event.h"
#include "instance/instances/object_load.h"
#include "loader/game_data.h"
#include "room/room_table.h"
#include "room/room_world.h"
#include "runtime/gc/gc.h"
#include "script/code/debug_info.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_debugger.h"
#include "script/vm/vm_frame.h"
#include "script/code/vm_source_lines.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace debugtest {

// Three statements on three lines; each line is three instructions (12 bytes).
constexpr char kThreeLines[] =
    ".pos 0\n push.i 1\n conv.i.v\n popz.v\n .pos 7\n push.i 2\n conv.i.v\n popz.v\n"
    " .pos 14\n push.i 3\n conv.i.v\n popz.v\n";
constexpr char kThreeLinesText[] = "a = 1;\nb = 2;\nc = 3;\n";
constexpr int32_t kLongCodeInstructions = 300;

class LinkWorld : public RoomWorld {
  protected:
    // The game holds objects and a room besides the chunks the loader reads itself.
    LinkWorld()
        : RoomWorld([] {
              GameData_SetChunkReader("OBJT", Object_Load);
              GameData_SetChunkReader("ROOM", Room_Load);
          }) {}

    void SetUp() override {
        RoomWorld::SetUp();
        DebugInfo_Free();
        DebugConsole().SetAvailable(false);
        ReleaseConsole().SetAvailable(false);
        Pump() = nullptr;
        DebugLinkHooks hooks{};
        hooks.pumpMessages = [] {
            if (Pump()) Pump()();
            return false;
        };
        hooks.fpsReal = [] { return 30.0; };
        hooks.fps = [] { return 30; };
        hooks.setFrameLimiting = [](bool on) { FrameLimiting() = on; };
        Debug_SetLinkHooks(hooks);
        frames = 0;
    }
    void TearDown() override {
        Debug_Shutdown();
        Debug_Options() = DebugLinkOptions{};
        Debug_SetLinkHooks({});
        DebugInfo_Free();
        ReleaseConsole().SetAvailable(true);
        RoomWorld::TearDown();
    }

    // What the paused loop runs on each turn, in place of the window's messages.
    static std::function<void()>& Pump() {
        static std::function<void()> pump;
        return pump;
    }
    static bool& FrameLimiting() {
        static bool on = true;
        return on;
    }

    // Loads the game (with its debug information) and starts the link; the port it listens on.
    int LoadAndStart(const DebugLinkOptions& options = {true, 0, false, -1}) {
        std::vector<CodeEntryInfo> codes;
        std::vector<std::vector<uint8_t>> entries;
        auto add = [&](const char* name, const std::string& source, const std::string& text) {
            const AssembledCode assembled = DataWin_Assemble(source);
            CodeEntryInfo info;
            info.name = name;
            info.words = assembled.words;
            codes.push_back(info);
            entries.push_back(DataWin_DebugEntry(assembled.lines, text));
        };
        add("obj_a_Step", kThreeLines, kThreeLinesText);
        add("obj_a_EndStep", kThreeLines, kThreeLinesText);
        add("rm_main_Create", ".pos 0\n push.i 1\n conv.i.v\n popz.v\n", "a = 1;\n");
        std::string longSource;
        for (int32_t i = 0; i < kLongCodeInstructions; ++i)
            longSource += " push.i 0\n";
        add("long", longSource, "");

        CDataWinWriter debugInfo;
        DataWin_WriteDebugInfo(debugInfo, {0, 1, 2, 3}, entries);
        DebugInfo_Read(DataWin_ToImage(debugInfo.Finish()).release(), "game.qxdebug");

        GameInfo game;
        game.objects = {world::Object("obj_a", -1, {world::Event(3, 0, 0), world::Event(3, 2, 1)})};
        RoomInfo room;
        room.name = "rm_main";
        room.creationCode = 2;
        RoomInstanceInfo placed = Placed(0, 100001, 10, 10);
        placed.creationCode = 2;
        room.instances = {placed};
        game.rooms = {room};
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, game.header);
        DataWin_WriteCode(w, codes, game.header.bytecodeVersion);
        DataWin_WriteObjects(w, game.objects, game.header.bytecodeVersion);
        DataWin_WriteRooms(w, game.rooms, game.header.bytecodeVersion);
        const std::vector<uint8_t> bytes = w.Finish();
        EXPECT_TRUE(DataWin_RunLoader(bytes.data(), bytes.size(), Room_PrepareGameData));
        Debug_Options() = options;
        EXPECT_TRUE(Debug_Start());
        return Debug_Port();
    }

    static CCode* EventCode(int32_t subtype) {
        CEvent* event = Object_Get(0)->GetEvent(3, subtype);
        return event != nullptr ? event->code : nullptr;
    }
    static const uint8_t* CodeStart(int32_t subtype) { return EventCode(subtype)->byteCode->code; }

    // One frame: both events unless the debugger holds the game, then the poll.
    void Frame() {
        if (!g_DebuggerPaused) {
            ++frames;
            for (int32_t subtype : {0, 2}) {
                RValue result{};
                result.kind = RVK_UNDEFINED;
                QXObjectBase* global = GC_GetGlobalObject();
                Code_Execute(global, global, EventCode(subtype), &result, 0);
            }
        }
        Debug_Poll();
    }
    DebugClient::Pump Frames() {
        return [this] { Frame(); };
    }

    // Where the interpreter stands: its code's name and the source line.
    static std::pair<std::string, int32_t> Position() {
        const VMExecContext* context = g_pCurrentExecContext;
        if (context == nullptr) return {"", -1};
        return {context->name != nullptr ? context->name : "",
                VMDebugInfo_GetLine(VMDebugInfo_FindEntry(context->lineTable, context->currentPosition),
                                    context->sourceText, nullptr)};
    }

    // The console lines written since the last call.
    static std::string ConsoleLines() {
        std::string text;
        Debug_TakeConsoleText(&text);
        return text;
    }

    int frames = 0;
};

} // namespace debugtest
