// The debugger link driven by a debugger over 127.0.0.1 on a writer-made byte-code game.
#include "debug/link/link_world.h"
#include "base/console/console_forwarding.h"
#include "base/memory/memory_manager_control.h"
#include "base/threads/thread.h"
#include "debug/profiler.h"

#include "input/input_state.h"
#include "instance/instances/run_pending.h"
#include "io/buffer/buffer.h"
#include "io/net/net_server.h"
#include "io/net/net_socket.h"
#include "runner/errors/error_show.h"
#include "runner/state/runner_state.h"
#include "runner/window/message_pump.h"
#include "runtime/state/debug_event_log.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/loaded_game.h"
#include "script/extensions/function_lookup.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

using debugtest::DebugClient;
using debugtest::ReplyReader;
using debugtest::Request;
using debugtest::Words;

namespace {

class DebuggerLinkTest : public debugtest::LinkWorld {
  protected:
    // Status with the echo value and flags; the reply's reader past its header.
    std::vector<uint8_t> Status(DebugClient& client, uint32_t echo, uint32_t flags = 0) {
        std::vector<uint8_t> reply;
        EXPECT_TRUE(client.Exchange(1, Words().U32(echo).U32(flags), &reply, Frames()));
        return reply;
    }
    // Runs frames until the condition holds (at most 2,000).
    template <typename F> void FramesUntil(F&& done) {
        for (int i = 0; i < 2000 && !done(); ++i)
            Frame();
    }
};

std::string FourCC(uint32_t tag) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>(tag >> shift);
    return text;
}

} // namespace

// The status reply echoes, carries the samples of the unpaused frames since the last one (at most 128)
// and the pause state; pausing stops the frames, resuming lets them run again.
TEST_F(DebuggerLinkTest, StatusEchoesAndPauseHoldsTheFrames) {
    DebugClient client;
    ASSERT_TRUE(client.Connect(LoadAndStart(), Frames()));
    EXPECT_TRUE(Debug_IsConnected());
    for (int i = 0; i < 200; ++i)
        Frame();
    std::vector<uint8_t> reply = Status(client, 0xC0FFEE, 2);
    ReplyReader status{reply};
    EXPECT_EQ(status.U32(), kDebugPacketMagic);
    EXPECT_EQ(status.U32(), reply.size());
    EXPECT_EQ(status.U32(), 1u);
    EXPECT_EQ(status.U32(), 0u) << "running";
    EXPECT_EQ(status.U32(), 0xC0FFEEu);
    const uint32_t samples = status.U32();
    EXPECT_EQ(samples, 128u) << "a sample per unpaused frame, at most 128";
    for (uint32_t i = 0; i < samples; ++i)
        EXPECT_EQ(status.F32(), 30.0f);
    EXPECT_EQ(status.U32(), 30u) << "fps";
    status.U32();
    status.U64();
    status.U16();
    EXPECT_NE(status.String().find("Debugger connected"), std::string::npos) << "the console queue";
    EXPECT_FALSE(FrameLimiting()) << "flag bit 1 switches the pacing off";

    client.Send(3);
    FramesUntil([] { return g_DebuggerPaused; });
    const int held = frames;
    for (int i = 0; i < 50; ++i)
        Frame();
    EXPECT_EQ(frames, held) << "paused: no game step";
    reply = Status(client, 7);
    ReplyReader paused{reply};
    paused.at = 12;
    EXPECT_EQ(paused.U32(), 1u);
    EXPECT_EQ(paused.U32(), 7u);

    client.Send(4);
    FramesUntil([&] { return frames > held + 10; });
    EXPECT_GT(frames, held + 10);
    client.Close();
    FramesUntil([] { return !Debug_IsConnected(); });
    EXPECT_TRUE(FrameLimiting()) << "a debugger leaving restores the pacing";
}

// Games of the older layout get the average of the frames' rates as one integer, held at the ends of
// its range.
TEST_F(DebuggerLinkTest, TheOlderStatusAveragesTheRatesWithinTheIntegerRange) {
    static double s_rate = 0;
    DebugLinkHooks hooks{};
    hooks.fpsReal = [] { return s_rate; };
    Debug_SetLinkHooks(hooks);
    const bool newer = g_LoadedGame.newerLayout;
    g_LoadedGame.newerLayout = false;
    struct Case {
        std::vector<double> rates;
        int32_t average;
    };
    const Case cases[] = {
        {{}, 0},
        {{30, 31}, 30},
        {{1e300, 1e300}, INT32_MAX},
        {{HUGE_VAL}, INT32_MAX},
        {{-HUGE_VAL}, INT32_MIN},
        {{std::nan("")}, 0},
    };
    for (const Case& c : cases) {
        for (double rate : c.rates) {
            s_rate = rate;
            Debug_AddFrameSample();
        }
        uint32_t words[2] = {5, 0};
        Buffer_Standard in(words, sizeof words, buffer_fixed, 1, false);
        Buffer_Standard out(16, buffer_grow, 1);
        ASSERT_TRUE(Debug_WriteStatus(&in, &out));
        int32_t average = 0;
        std::memcpy(&average, out.data + 8, 4);
        EXPECT_EQ(average, c.average) << c.rates.size() << " rates";
    }
    g_LoadedGame.newerLayout = newer;
}

// The events logged for the debugger go out with the next status reply, which empties the log.
TEST_F(DebuggerLinkTest, StatusCarriesTheLoggedEventsOnce) {
    DebugClient client;
    ASSERT_TRUE(client.Connect(LoadAndStart(), Frames()));
    Debug_TakeEvents();
    Debug_LogEvent(2, "Room switch from %s to %s", "rm_main", "rm_next");
    Debug_LogEvent(1, "%s", "hello");
    const auto events = [&] {
        std::vector<uint8_t> reply = Status(client, 1);
        ReplyReader status{reply};
        status.at = 20;
        const uint32_t samples = status.U32();
        status.at += 4 * samples + 4 + 4 + 8;
        std::vector<std::string> texts;
        for (uint16_t n = status.U16(); n > 0; --n) {
            const uint16_t category = status.U16();
            texts.push_back(std::to_string(category) + " " + status.String());
        }
        return texts;
    };
    EXPECT_EQ(events(), (std::vector<std::string>{"2 Room switch from rm_main to rm_next", "1 hello"}));
    EXPECT_TRUE(events().empty());
}

// The game-data reply describes the fixture: version, code records, the object with its events, the
// room with its creation codes.
TEST_F(DebuggerLinkTest, GameDataDescribesTheGame) {
    DebugClient client;
    ASSERT_TRUE(client.Connect(LoadAndStart(), Frames()));
    std::vector<uint8_t> reply;
    ASSERT_TRUE(client.Exchange(2, {}, &reply, Frames()));
    ReplyReader data{reply};
    data.at = 8;
    EXPECT_EQ(data.U32(), 2u);
    EXPECT_EQ(FourCC(data.U32()), "VER_");
    EXPECT_EQ(data.U32(), 17u);
    EXPECT_EQ(data.U32(), 0u);

    EXPECT_EQ(FourCC(data.U32()), "CODE");
    const uint32_t codes = data.U32();
    std::vector<std::string> names;
    for (uint32_t i = 0; i < codes && data.Has(4); ++i) {
        data.U32();
        names.push_back(data.String());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"obj_a_Step", "obj_a_EndStep", "rm_main_Create"}))
        << "each code record once, by index";

    EXPECT_EQ(FourCC(data.U32()), "OBJ_");
    EXPECT_EQ(data.U32(), 2u) << "obj_a and the engine's internal object";
    EXPECT_EQ(data.U32(), 0u) << "object index";
    for (int i = 0; i < 5; ++i)
        data.U32(); // flags, sprite, mask, depth, parent
    EXPECT_EQ(data.String(), "obj_a");
    for (uint32_t type = 0; type < 15 && data.Has(4); ++type) {
        const uint32_t n = data.U32();
        ASSERT_EQ(n, type == 3 ? 2u : 0u) << "event type " << type;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t subtype = data.U32();
            EXPECT_EQ(data.U32(), subtype == 0 ? 0u : 1u) << "code index";
            EXPECT_EQ(data.U64(), reinterpret_cast<uintptr_t>(CodeStart(static_cast<int32_t>(subtype))));
            EXPECT_EQ(data.String(), subtype == 0 ? "obj_a_Step" : "obj_a_EndStep");
        }
    }
    EXPECT_EQ(data.U32(), 1u);
    for (int i = 0; i < 5; ++i)
        data.U32();
    EXPECT_EQ(data.String().rfind("__QXInternalObject__", 0), 0u);
    for (uint32_t type = 0; type < 15; ++type)
        ASSERT_EQ(data.U32(), 0u);
    EXPECT_EQ(FourCC(data.U32()), "SCRT");
    EXPECT_EQ(data.U32(), 0u);
    EXPECT_EQ(FourCC(data.U32()), "FUNC");
    const uint32_t builtins = data.U32();
    for (uint32_t i = 0; i < builtins && data.Has(4); ++i)
        data.String();
    const uint32_t globals = data.U32();
    for (uint32_t i = 0; i < globals && data.Has(4); ++i) {
        data.U32();
        data.String();
    }
    EXPECT_EQ(FourCC(data.U32()), "CCOD");
    EXPECT_EQ(data.U32(), 1u);
    EXPECT_EQ(data.String(), "rm_main");
    EXPECT_EQ(data.U32(), 2u) << "the room's creation code";
    data.U64();
    EXPECT_EQ(data.U32(), 1u) << "one placed instance with creation code";
    EXPECT_EQ(data.U32(), 2u);
    data.U64();
    data.String();
    EXPECT_EQ(data.U32(), 0u) << "its object";
    EXPECT_EQ(FourCC(data.U32()), "TMLN");
    EXPECT_EQ(data.U32(), 0u);
    EXPECT_EQ(data.at, reply.size()) << "nothing after the last section";
}

// A breakpoint holds the game at its line, the profiler suspended; from there step into goes to the
// next line, step out to the next code record and step over to the next line of that one; resume lets
// the frames run.
TEST_F(DebuggerLinkTest, BreakpointsAndStepsLandWhereTheyShould) {
    DebugClient client;
    ASSERT_TRUE(client.Connect(LoadAndStart(), Frames()));
    const uint64_t line2 = reinterpret_cast<uintptr_t>(CodeStart(0)) + 12;
    client.Send(9, Words().U32(1).U64(line2).U32(1).U32(0));
    FramesUntil([] { return g_DebugLink.breakpointsReceived; });

    std::vector<std::pair<std::string, int32_t>> landings;
    const std::vector<uint32_t> steps = {0, 2, 1};
    bool profiledAtBreak = true;
    Pump() = [&] {
        const auto at = Position();
        if (!landings.empty() && landings.back() == at) return;
        if (landings.empty()) profiledAtBreak = g_ProfilerActive;
        landings.push_back(at);
        if (landings.size() <= steps.size())
            client.Send(6, Words().U32(steps[landings.size() - 1]));
        else
            client.Send(4);
    };
    g_Profiler.Init(nullptr, 0, true);
    g_Profiler.Enable(true);
    g_Profiler.BeginFrame();
    Frame();
    Pump() = nullptr;
    g_Profiler.Shutdown();
    EXPECT_FALSE(profiledAtBreak);
    EXPECT_EQ(landings,
              (std::vector<std::pair<std::string, int32_t>>{
                  {"obj_a_Step", 2}, {"obj_a_Step", 3}, {"obj_a_EndStep", 1}, {"obj_a_EndStep", 2}}));
    EXPECT_FALSE(g_DebuggerPaused);
    uint32_t word = 0;
    std::memcpy(&word, CodeStart(0) + 12, 4);
    EXPECT_EQ(word, VM_BREAKPOINT_WORD) << "the patch is back while the game runs";
}

// A batch echoes each command; a 19 inside it is reported and adds nothing after its word. Commands 5
// and 22 are reported and answered with nothing.
TEST_F(DebuggerLinkTest, BatchesAndUnknownCommands) {
    DebugClient client;
    ASSERT_TRUE(client.Connect(LoadAndStart(), Frames()));
    std::vector<uint8_t> reply;
    ASSERT_TRUE(client.Exchange(19, Words().U32(2).U32(15).U32(19), &reply, Frames()));
    ReplyReader batch{reply};
    batch.at = 8;
    EXPECT_EQ(batch.U32(), 19u);
    EXPECT_EQ(batch.U32(), 2u);
    EXPECT_EQ(batch.U32(), 15u);
    EXPECT_EQ(batch.U32(), 0xFFFFFFFFu) << "no instance picked";
    EXPECT_EQ(batch.U32(), 19u);
    EXPECT_EQ(batch.at, reply.size()) << "no data after the inner 19";
    EXPECT_NE(ConsoleLines().find("Debug_ReadCommand: unknown command 19\n"), std::string::npos);
    for (uint32_t command : {5u, 22u}) {
        client.Send(command);
        EXPECT_TRUE(client.Silent(Frames()));
        const std::string lines = ConsoleLines();
        EXPECT_NE(lines.find("ProcessDebugPacket called with unknown command " + std::to_string(command)),
                  std::string::npos)
            << lines;
    }
}

// The data queries travel through the link inside a batch: an instance and a buffer that do not exist.
TEST_F(DebuggerLinkTest, QueriesAreAnsweredThroughTheLink) {
    DebugClient client;
    ASSERT_TRUE(client.Connect(LoadAndStart(), Frames()));
    std::vector<uint8_t> reply;
    const Words batch = Words().U32(2).U32(7).U32(1).U32(999999).U32(16).U32(1).U32(12345).U32(0);
    ASSERT_TRUE(client.Exchange(19, batch, &reply, Frames()));
    ReplyReader read{reply};
    read.at = 8;
    for (uint32_t word : {19u, 2u, 7u, 1u, 999999u, 0u, 16u, 1u, 12345u, 0xFFFFFFFFu})
        EXPECT_EQ(read.U32(), word);
    EXPECT_EQ(read.at, reply.size());
}

// Quit keeps serving until the debugger leaves; then the server is gone and polls return at once.
TEST_F(DebuggerLinkTest, QuitServesUntilTheDebuggerLeaves) {
    DebugClient client;
    ASSERT_TRUE(client.Connect(LoadAndStart(), Frames()));
    client.Send(20);
    for (int i = 0; i < 20; ++i)
        Frame();
    std::vector<uint8_t> reply;
    EXPECT_TRUE(client.Exchange(15, {}, &reply, Frames())) << "still served";
    EXPECT_TRUE(Debug_IsActive());
    client.Close();
    FramesUntil([] { return !Debug_IsActive(); });
    EXPECT_FALSE(Debug_IsActive());
    const std::string lines = ConsoleLines();
    EXPECT_NE(lines.find("Got Debugger quit command\n"), std::string::npos);
    EXPECT_NE(lines.find("Killing debug server\n"), std::string::npos);
}

// Waiting to connect, the link sends its 20-byte datagram to the ping port.
TEST_F(DebuggerLinkTest, ThePingArrives) {
    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(udp, reinterpret_cast<sockaddr*>(&address), &length);
    LoadAndStart({true, 0, false, ntohs(address.sin_port)});
    Frame();
    uint8_t datagram[64];
    ssize_t got = -1;
    for (int i = 0; i < 1000 && got < 0; ++i) {
        got = recv(udp, datagram, sizeof datagram, MSG_DONTWAIT);
        if (got < 0) Frame();
    }
    close(udp);
    ASSERT_EQ(got, 20);
    EXPECT_EQ(NetPacket_ReadWord(datagram), kPacketMagic);
    EXPECT_EQ(NetPacket_ReadWord(datagram + 4), 12u);
    EXPECT_EQ(NetPacket_ReadWord(datagram + 8), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(datagram + 12), 8), "KVS:Ping");
}

// The same address twice is one entry; 255 entries at most, so the 256th breakpoint is dropped; an
// address that starts no instruction drops the whole request.
TEST_F(DebuggerLinkTest, TheBreakpointTableKeepsItsBounds) {
    LoadAndStart();
    Buffer_Standard reply(256, buffer_grow, 1);
    const CCode longCode(3);
    ASSERT_NE(longCode.byteCode, nullptr);
    const uint8_t* start = longCode.byteCode->code;
    auto send = [&](std::vector<uint64_t> addresses, uint32_t set) {
        Words data;
        data.U32(static_cast<uint32_t>(addresses.size()));
        for (uint64_t address : addresses)
            data.U64(address).U32(set).U32(0);
        const std::vector<uint8_t> packet = Request(9, data);
        ProcessDebugPacket(nullptr, &reply, packet.data(), static_cast<int32_t>(packet.size()));
    };
    auto set = [&](std::vector<uint64_t> addresses) { send(std::move(addresses), 1); };
    auto used = [] {
        int n = 0;
        for (const VMBreakpoint& entry : g_VMBreakpoints)
            n += entry.address != reinterpret_cast<uint32_t*>(~uintptr_t{0}) && entry.address != nullptr;
        return n;
    };
    const auto at = [&](int i) { return reinterpret_cast<uintptr_t>(start) + 4u * static_cast<uint64_t>(i); };
    set({at(0), at(0)});
    EXPECT_EQ(used(), 1);
    set({at(1) + 2});
    EXPECT_EQ(used(), 1) << "inside an instruction word";
    set({reinterpret_cast<uintptr_t>(&reply)});
    EXPECT_EQ(used(), 1) << "outside every code record";
    std::vector<uint64_t> many;
    for (int i = 0; i < 256; ++i)
        many.push_back(at(i));
    set(many);
    EXPECT_EQ(used(), 255);
    // Clearing the free marker's address, or 0, finds no entry (and touches no memory).
    send({~uint64_t{0}, 0}, 0);
    EXPECT_EQ(used(), 255);
    send({at(0)}, 0);
    EXPECT_EQ(used(), 254);
}

// Malformed packets: the game is unchanged and the link serves on. A size word out of range closes the
// client; data running past the packet drops the request; each with one console line.
TEST_F(DebuggerLinkTest, BadPacketsAreDropped) {
    LoadAndStart();
    Buffer_Standard reply(256, buffer_grow, 1);
    qxSocket client(eSocketType_tcp);
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"wrong magic",
         [] {
             auto p = Request(1, Words().U32(1).U32(0));
             p[0] ^= 1;
             return p;
         }(),
         true},
        {"size word below 16", Request(4, {}, 12), true},
        {"size word above the limit", Request(4, {}, kServerDebugPacketLimit + 1), true},
        {"size word not the size", Request(4, Words().U32(0), 16), true},
        {"status without its flags", Request(1, Words().U32(5)), false},
        {"step without its mode", Request(6), false},
        {"step of an unknown mode", Request(6, Words().U32(3)), false},
        {"breakpoint count past the data", Request(9, Words().U32(1000).U64(0).U32(1)), false},
        {"condition length past the data", Request(9, Words().U32(1).U64(0).U32(1).U32(64)), false},
        {"batch count past the data", Request(19, Words().U32(100).U32(1)), false},
        {"batch item cut short", Request(19, Words().U32(1).U32(1).U32(5)), false},
    };
    for (const Case& c : cases) {
        client.dropPending = false;
        ConsoleLines();
        ProcessDebugPacket(&client, &reply, c.packet.data(), static_cast<int32_t>(c.packet.size()));
        EXPECT_EQ(client.dropPending, c.closes) << c.what;
        const std::string lines = ConsoleLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << c.what << ": " << lines;
        EXPECT_FALSE(g_DebuggerPaused) << c.what;
        EXPECT_FALSE(g_DebugLink.breakpointsReceived) << c.what;
        EXPECT_EQ(g_VMDebugState.stepMode, -1) << c.what;
    }
    EXPECT_TRUE(Debug_IsActive());
}

// Over the wire, a header announcing more than a request may hold closes that client at once; the
// link serves the next debugger.
TEST_F(DebuggerLinkTest, AnOversizedHeaderClosesTheClient) {
    const int port = LoadAndStart();
    DebugClient client;
    ASSERT_TRUE(client.Connect(port, Frames()));
    client.SendRaw(Request(1, {}, 0x7FFFFFF0));
    EXPECT_TRUE(client.ClosedByPeer(Frames()));
    FramesUntil([] { return !Debug_IsConnected(); });
    DebugClient next;
    ASSERT_TRUE(next.Connect(port, Frames()));
    std::vector<uint8_t> reply;
    EXPECT_TRUE(next.Exchange(15, {}, &reply, Frames()));
}

// Picking under a click on empty space gives -1; the id stays while the button is held.
TEST_F(DebuggerLinkTest, AClickOnEmptySpacePicksNothing) {
    LoadAndStart();
    g_DebugLink.pickedId = 42;
    g_IOState.deviceX[0] = g_IOState.deviceY[0] = 5000;
    g_IOState.buttons[0].held[0] = 1;
    Debug_Pick();
    EXPECT_EQ(g_DebugLink.pickedId, -1);
    g_DebugLink.pickedId = 7;
    Debug_Pick();
    EXPECT_EQ(g_DebugLink.pickedId, 7) << "held: no new pick";
    g_IOState.buttons[0].held[0] = 0;
}

// -debuggerwait holds the start until a debugger has connected and sent its breakpoints; the main
// loop then starts paused, and the game's frames run once the debugger resumes.
TEST_F(DebuggerLinkTest, TheStartWaitsForTheDebuggerAndBeginsPaused) {
    const int port = LoadAndStart({true, 0, true, -1});
    EXPECT_TRUE(Debug_WaitingForDebugger());
    DebugClient client;
    int turns = 0;
    Pump() = [&] {
        if (++turns != 1) return;
        ASSERT_TRUE(client.Connect(port, [] { Debug_Poll(); }));
        client.Send(9, Words().U32(0));
    };
    Debug_WaitForDebugger();
    Pump() = nullptr;
    EXPECT_FALSE(Debug_WaitingForDebugger());
    EXPECT_TRUE(g_DebugLink.breakpointsReceived);
    EXPECT_FALSE(g_DebuggerPaused);
    EXPECT_EQ(ConsoleLines().rfind("Waiting for debugger to connect...\n", 0), 0u);

    Debug_StartPausedIfWaited();
    EXPECT_TRUE(g_DebuggerPaused);
    EXPECT_EQ(ConsoleLines(), "...Waiting for debugger to connect...\n");
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(frames, 0) << "paused: no game step";
    client.Send(4);
    FramesUntil([&] { return frames > 0; });
    EXPECT_FALSE(g_DebuggerPaused);

    // Without the wait the main loop starts as it is.
    Debug_Options().waitForDebugger = false;
    Debug_StartPausedIfWaited();
    EXPECT_FALSE(g_DebuggerPaused);
    EXPECT_EQ(ConsoleLines(), "");
}

// A script error while a debugger is connected holds the game with the error's text kept instead of
// showing the dialog; after the resume the text is forgotten and nothing was aborted.
TEST_F(DebuggerLinkTest, AScriptErrorHoldsTheGameForTheDebugger) {
    DebugClient client;
    ASSERT_TRUE(client.Connect(LoadAndStart(), Frames()));
    std::string seen;
    Pump() = [&] {
        if (!seen.empty()) return;
        seen = Debug_LastErrorText();
        client.Send(4);
    };
    Error_ShowText("ERROR in action number 1", false);
    Pump() = nullptr;
    EXPECT_EQ(seen, "ERROR in action number 1");
    EXPECT_TRUE(Debug_LastErrorText().empty());
    EXPECT_FALSE(g_DebuggerPaused);
    EXPECT_FALSE(g_ErrorIgnore) << "not aborted";
    EXPECT_EQ(Run_PendingRoomAction, -1);

    // An error that must end the game still ends it once the debugger resumes.
    seen.clear();
    Pump() = [&] {
        if (!seen.empty()) return;
        seen = Debug_LastErrorText();
        client.Send(4);
    };
    Error_ShowText("FATAL", true);
    Pump() = nullptr;
    EXPECT_EQ(seen, "FATAL");
    EXPECT_TRUE(g_ErrorIgnore);
    EXPECT_EQ(Run_PendingRoomAction, -400);
    g_ErrorIgnore = false;
    Run_PendingRoomAction = -1;
    const bool running = Runner_Running;
    Thread_RecordMainThread();
    EXPECT_TRUE(Runner_ProcessMessages()); // takes the quit request that the abort posted
    Runner_Running = running;
    g_ErrorOccurred = false;
}

// A watch whose code polls the link (as a long one does) while its debugger has gone: the poll serves
// nothing inside the watch's own serve, and the next frame's serve lets the debugger go.
TEST_F(DebuggerLinkTest, AWatchThatPollsTheLinkIsNotServedInsideItsServe) {
    static DebugClient* s_leaving = nullptr;
    DebugClient client;
    ASSERT_TRUE(client.Connect(LoadAndStart(), Frames()));
    s_leaving = &client;
    Function_Add("test_poll_link", [](RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
        s_leaving->Close();
        Thread_Sleep(20);
        Debug_Poll();
    }, 0);
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("test_poll_link", &id));
    const std::vector<uint32_t> words =
        DataWin_Assemble("call.i " + std::to_string(id) + " 0\n ret.v\n").words;
    Words watch;
    watch.U32(1).U32(7).Block("watch").U32(static_cast<uint32_t>(words.size() * 4)).Raw(words);
    watch.U32(0).U32(0).U32(0).U32(0);
    client.Send(10, watch);
    FramesUntil([] { return !Debug_IsConnected(); });
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_TRUE(Debug_IsActive());
}

// Taking the console text while memory is refused: the refusal's report, forwarded into the queue by the
// same thread, joins the queue instead of waiting for a lock that thread holds; the queue keeps its
// lines and the taking fails.
TEST(DebugConsoleQueue, ATakeRefusedMemoryKeepsTheQueueAndItsReport) {
    std::string text;
    Debug_QueueConsoleText("made\n");
    Debug_TakeConsoleText(&text);
    Console_SetForwarding(Debug_QueueConsoleText);
    // Any handler makes the report print its totals; it is called on this thread only.
    MemoryManager_SetOutOfMemoryHandler([](const char*, int) {});
    Debug_QueueConsoleText("first\n");
    struct Outcome {
        std::atomic<bool> done{false};
        bool threw = false;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread taker([outcome] {
        std::string taken;
        MemoryManager_SetThreadHeapCountdown(0);
        try {
            Debug_TakeConsoleText(&taken);
        } catch (const std::bad_alloc&) {
            outcome->threw = true;
        }
        MemoryManager_SetThreadHeapCountdown(-1);
        outcome->done = true;
    });
    for (int i = 0; i < 500 && !outcome->done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!outcome->done) {
        // The taker holds the memory manager's lock while it waits: nothing here may allocate.
        std::fputs("the take waits for its own lock\n", stderr);
        std::_Exit(1);
    }
    taker.join();
    MemoryManager_SetOutOfMemoryHandler(nullptr);
    Console_SetForwarding(nullptr);
    EXPECT_TRUE(outcome->threw);
    ASSERT_TRUE(Debug_TakeConsoleText(&text));
    EXPECT_EQ(text.rfind("first\n", 0), 0u) << text;
    EXPECT_NE(text.find("Total memory used = "), std::string::npos) << text;
}
