// The debugger link's packet handling over any bytes, on a fixture game made with the data file
// writer: every packet, batch and breakpoint list must be answered or dropped without a crash, a hang,
// or a read or write outside the packet, and must leave the game's code as it was. After the packets
// the game runs on as the runner would: the fixture's step event runs on an instance with the
// breakpoints the packets left patched in, stepping and pausing as they asked. A break holds the game
// in the debugger's paused loop, which here resumes at once; a breakpoint's condition is read but not
// run (see ReachesAWatch), and counts as true.
//
// The input is a run of records {u16 length, length bytes}. A record whose first byte is even becomes
// a well-formed request (command = second byte, data = the rest); for breakpoint lists, addresses below
// 2^32 are taken as offsets into the fixture's code so that the requests reach real instructions. A
// record whose first byte is odd is handed over as it is, header and all.
#include "base/console/console.h"
#include "datawin/assembler.h"
#include "datawin/code_chunk.h"
#include "datawin/header_chunks.h"
#include "datawin/loader_run.h"
#include "datawin/object_chunk.h"
#include "datawin/room_chunk.h"
#include "datawin/writer.h"
#include "debug/link/debug_link.h"
#include "debug/link/debug_link_state.h"
#include "instance/instances/event.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "io/buffer/buffer.h"
#include "io/net/net_packet.h"
#include "io/net/net_socket.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/values/rvalue.h"
#include "room/room_table.h"
#include "runner/run/runner_chunks.h"
#include "script/code/code.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_debugger.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> s_codeBefore;
const uint8_t* s_code = nullptr;
int32_t s_codeSize = 0;
CCode* s_step = nullptr;
CInstance* s_instance = nullptr;

void LoadFixture() {
    std::string source;
    for (int i = 0; i < 40; ++i)
        source += " push.i 1\n conv.i.v\n popz.v\n";
    CodeEntryInfo code;
    code.name = "obj_Step";
    code.words = DataWin_Assemble(source).words;
    ObjectInfo object;
    object.name = "obj";
    object.events = {{3, 0, 0}};
    RoomInfo room;
    room.name = "rm";
    GeneralHeaderInfo header;
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, header);
    DataWin_WriteCode(w, {code}, header.bytecodeVersion);
    DataWin_WriteObjects(w, {object}, header.bytecodeVersion);
    DataWin_WriteRooms(w, {room}, header.bytecodeVersion);
    const std::vector<uint8_t> bytes = w.Finish();
    if (!DataWin_RunLoader(bytes.data(), bytes.size(), Room_PrepareGameData)) std::abort();
    s_step = Object_Get(0)->GetEvent(3, 0)->code;
    s_code = s_step->byteCode->code;
    s_codeSize = s_step->byteCode->size;
    s_codeBefore.assign(s_code, s_code + s_codeSize);
    s_instance = new CInstance(0, 0, 100000, 0, false);
}

// The link's hooks with a paused loop that resumes at once and conditions that are not run.
void HoldNoPause() {
    VMDebuggerHooks hooks = VM_DebuggerHooks();
    hooks.isConnected = [] { return true; };
    hooks.runPausedLoop = [] {
        Debug_SetPaused(false);
        VM_SetStepRequest(-1);
    };
    hooks.evaluate = [](const uint8_t*, uint32_t, RValue* result) {
        result->kind = RVK_BOOL;
        result->val = 1;
    };
    VM_SetDebuggerHooks(hooks);
}

// The step event, run with the breakpoints the packets set patched in.
void RunStep() {
    VM_ApplyBreakpointPatches();
    RValue result{};
    result.kind = RVK_UNDEFINED;
    try {
        Code_Execute(s_instance, s_instance, s_step, &result, 0);
    } catch (const QXKVLException&) {
    }
    RValue_FreeAndSetUndefined(&result);
}

// Breakpoint addresses below 2^32 become offsets into the fixture's code.
void AimBreakpoints(std::vector<uint8_t>& packet) {
    if (packet.size() < 20) return;
    uint32_t count = NetPacket_ReadWord(packet.data() + 16);
    for (size_t at = 20; count-- > 0 && at + 12 <= packet.size();) {
        uint64_t address = 0;
        std::memcpy(&address, packet.data() + at, 8);
        if (address >> 32 == 0) {
            address = reinterpret_cast<uintptr_t>(s_code) + address % static_cast<uint64_t>(s_codeSize + 8);
            std::memcpy(packet.data() + at, &address, 8);
        }
        at += 16;
        if (at <= packet.size()) at += NetPacket_ReadWord(packet.data() + at - 4);
    }
}

void ResetLink() {
    Debug_ResetFrameTable();
    Debug_SetPaused(false);
    g_DebugLink.restartPending = false;
    g_DebugLink.quitRequested = false;
    g_DebugLink.breakpointsReceived = false;
    std::string dropped;
    Debug_TakeConsoleText(&dropped);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReleaseConsole().SetAvailable(false);
    DebugConsole().SetAvailable(false);
    Runner_RegisterChunkReaders();
    LoadFixture();
    Debug_Options() = DebugLinkOptions{true, 0, false, -1};
    if (!Debug_Start()) std::abort();
    HoldNoPause();
    return 0;
}

namespace {

// Watches (command 10) run byte code the debugger compiled, which the interpreter trusts as it trusts
// the game's own: the queries' own target reads and patches them. Here a packet that could reach one is
// left out: a watch request, or a batch holding the word 10 at any offset.
bool ReachesAWatch(const std::vector<uint8_t>& packet) {
    if (packet.size() < 16) return false;
    const uint32_t command = NetPacket_ReadWord(packet.data() + 12);
    if (command == 10) return true;
    if (command != 19) return false;
    for (size_t at = 16; at + 4 <= packet.size(); ++at)
        if (NetPacket_ReadWord(packet.data() + at) == 10) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Buffer_Standard reply(1024, buffer_grow, 1);
    qxSocket client(eSocketType_tcp);
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = std::min<size_t>(data[at] | data[at + 1] << 8, size - at - 2);
        const uint8_t* record = data + at + 2;
        at += 2 + length;
        std::vector<uint8_t> packet;
        if (length >= 2 && record[0] % 2 == 0) {
            packet.resize(16);
            NetPacket_WriteWord(packet.data(), kDebugPacketMagic);
            NetPacket_WriteWord(packet.data() + 4, kDebugPacketHeaderWord);
            NetPacket_WriteWord(packet.data() + 8, static_cast<uint32_t>(16 + length - 2));
            NetPacket_WriteWord(packet.data() + 12, record[1]);
            packet.insert(packet.end(), record + 2, record + length);
            if (record[1] == 9) AimBreakpoints(packet);
        } else {
            packet.assign(record, record + length);
        }
        if (ReachesAWatch(packet)) continue;
        client.dropPending = false;
        ProcessDebugPacket(&client, &reply, packet.data(), static_cast<int32_t>(packet.size()));
    }
    RunStep();
    ResetLink();
    if (std::memcmp(s_code, s_codeBefore.data(), s_codeBefore.size()) != 0) std::abort();
    return 0;
}
