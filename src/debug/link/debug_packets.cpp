// Packet dispatch, the replies to data commands, and the status reply.
#include "debug/debug_request.h"
#include "debug/debug_wire.h"
#include "debug/link/debug_link_state.h"
#include "debug/query/debug_queries.h"
#include "debug/profiler.h"

#include "base/console/console.h"
#include "base/numbers/math_util.h"
#include "io/buffer/buffer.h"
#include "io/net/net_packet.h"
#include "io/net/net_server.h"
#include "io/net/net_socket.h"
#include "runtime/state/debug_event_log.h"
#include "runtime/state/loaded_game.h"

#include <cstring>

namespace {

// Four 32-bit words: magic at 0, header word at 4, packet size at 8 and command at 12. The
// request's data starts at 16.
constexpr int32_t kRequestHeaderSize = 16;

// The request wrapped in a buffer of the network layer, positioned past its header.
struct Request {
    Buffer_Standard buffer;
    Request(const uint8_t* packet, int32_t size)
        : buffer(const_cast<uint8_t*>(packet), size, buffer_fixed, 1, false) {
        buffer.position = kRequestHeaderSize;
    }
};

// Only writes the line: the caller must return by itself, and the client stays connected, unlike
// after a bad header.
void DropMalformed(int32_t command) {
    DebugConsole().Output("Debugger request %d dropped: its data runs past the packet\n", command);
}

} // namespace

void Debug_SendReply(qxSocket* client, IBuffer* reply) {
    // The buffer's position is the reply's length, so it must stand at the end of the data when
    // this is called.
    if (client == nullptr || client->handle == kInvalidSocket || reply->position <= 0) return;
    // A short write is reported and not retried; the rest of the reply is lost.
    if (client->Write(reply->data, reply->position) < reply->position)
        DebugConsole().Output("Debugger reply of %d bytes not sent whole\n", reply->position);
}

void ProcessDebugPacket(qxSocket* client, IBuffer* reply, const uint8_t* packet, int32_t size) {
    if (g_DebugLink.server == nullptr || packet == nullptr || reply == nullptr) return;
    // Read only if the packet reaches that far, so a 10-byte packet is refused with size word 0 in
    // the console line.
    const uint32_t sizeWord = size >= 12 ? NetPacket_ReadWord(packet + 8) : 0;
    // The size test comes first and keeps the word reads after it inside the packet. A 20-byte
    // packet whose size word says 24 fails at the last test.
    if (size < kRequestHeaderSize || NetPacket_ReadWord(packet) != kDebugPacketMagic ||
        NetPacket_ReadWord(packet + 4) != kDebugPacketHeaderWord || sizeWord < kRequestHeaderSize ||
        sizeWord > static_cast<uint32_t>(kServerDebugPacketLimit) ||
        sizeWord != static_cast<uint32_t>(size)) {
        ReleaseConsole().Output("Debugger packet of %d bytes with size word %u refused: client closed\n",
                                size, sizeWord);
        // The client is only marked here, not deleted, as its packet is still being handled.
        if (client != nullptr) client->dropPending = true;
        return;
    }
    const auto command = static_cast<int32_t>(NetPacket_ReadWord(packet + 12));
    reply->Seek(0, 0);
    switch (command) {
    case 2:
        Debug_SendGameData(client, reply);
        return;
    case 21:
        Debug_SendSymbolFile(client, reply);
        return;
    // The length is known beforehand: four words make 16 bytes, so no size has to be filled in
    // later. With nothing picked the last word is -1 as unsigned, 0xFFFFFFFF. Inside a batch the
    // id comes from Debug_ReadCommand instead.
    case 15:
        Debug_WriteU32(reply, kDebugPacketMagic);
        Debug_WriteU32(reply, 16);
        Debug_WriteU32(reply, 15);
        Debug_WriteU32(reply, static_cast<uint32_t>(g_DebugLink.pickedId));
        Debug_SendReply(client, reply);
        return;
    case 3:
        Debug_Pause();
        return;
    case 4:
        Debug_Resume();
        return;
    case 6: {
        Request request(packet, size);
        uint32_t mode = 0;
        // Read as unsigned, so a -1 on the wire arrives as 4294967295 and is dropped. It can never
        // reach VM_SetStepRequest, where -1 means no step.
        if (!DebugRequest(&request.buffer).U32(&mode) || mode > 2) {
            DropMalformed(command);
            return;
        }
        Debug_Step(static_cast<int32_t>(mode));
        return;
    }
    case 9: {
        Request request(packet, size);
        if (!Debug_SetBreakpoints(&request.buffer)) DropMalformed(command);
        return;
    }
    case 14:
        Debug_Restart();
        return;
    case 20:
        Debug_Quit();
        return;
    default:
        break;
    }
    // The commands answered or carried out above have returned by now, which leaves 1, 7, 8, 10 to
    // 13 and 16 to 19 to pass. Anything else gets a console line and no reply.
    if (command < 1 || command > 21 || command == 5) {
        ReleaseConsole().Output("ProcessDebugPacket called with unknown command %d\n", command);
        return;
    }
    Debug_ReplyToCommand(command, client, reply, packet, size);
}

void Debug_ReplyToCommand(int32_t command, qxSocket* client, IBuffer* reply, const uint8_t* packet,
                          int32_t size) {
    Request request(packet, size);
    IBuffer* in = &request.buffer;
    reply->Seek(0, 0);
    Debug_WriteU32(reply, kDebugPacketMagic);
    // Holds the place of the size word, which is written once the data is complete.
    Debug_WriteU32(reply, 0);
    Debug_WriteU32(reply, static_cast<uint32_t>(command));
    bool whole = true;
    if (command == 19) {
        DebugRequest read(in);
        int32_t count = 0;
        // Every sub-request takes at least its command word.
        whole = read.S32(&count) && count >= 0 && read.Fits(static_cast<uint32_t>(count), 4);
        if (whole) Debug_WriteU32(reply, static_cast<uint32_t>(count));
        // Sub-requests carry no size of their own. Both readers advance the same buffer, so each
        // one starts where the previous one stopped, and a malformed one ends the batch.
        for (int32_t i = 0; whole && i < count; ++i) {
            int32_t sub = 0;
            whole = read.S32(&sub);
            if (!whole) break;
            Debug_WriteU32(reply, static_cast<uint32_t>(sub));
            whole = Debug_ReadCommand(sub, in, reply);
        }
    } else {
        whole = Debug_ReadCommand(command, in, reply);
    }
    // Nothing of a partly built reply is sent: one bad sub-request costs the whole batch its
    // answer.
    if (!whole) {
        DropMalformed(command);
        reply->Seek(0, 0);
        return;
    }
    const uint32_t total = static_cast<uint32_t>(reply->position);
    // Copied straight into place so that the position, which is the length to send, does not move.
    // The total counts the 12 header bytes: 20 bytes of data give 32.
    std::memcpy(reply->data + 4, &total, sizeof total);
    Debug_SendReply(client, reply);
}

bool Debug_ReadCommand(int32_t command, IBuffer* in, IBuffer* out) {
    switch (command) {
    case 1:
        return Debug_WriteStatus(in, out);
    case 15:
        Debug_WriteU32(out, static_cast<uint32_t>(g_DebugLink.pickedId));
        return true;
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
    case 16:
    case 17:
    case 18: {
        // The console queue is passed as a function, so it is emptied only if a query calls it.
        // The two zeros are filled in by the next call.
        DebugLinkView view{g_DebuggerPaused, 0, 0, Debug_FirstLocalVariableId(), Debug_TakeConsoleText,
                           &Debug_LastErrorText()};
        Debug_MemoryFigures(&view.otherMemory, &view.poolMemory);
        Debug_WriteQuery(command, in, out, view);
        return true;
    }
    default:
        DebugConsole().Output("Debug_ReadCommand: unknown command %d\n", command);
        // Still true, so an unknown command in a batch does not drop the others; its part of the
        // reply is the command word alone. A batch inside a batch ends here too.
        return true;
    }
}

bool Debug_WriteStatus(IBuffer* in, IBuffer* out) {
    uint32_t echo = 0;
    int32_t flags = 0;
    DebugRequest read(in);
    // Both words are read before anything is written or taken, so a malformed request loses no
    // samples, events or console text.
    if (!read.U32(&echo) || !read.S32(&flags)) return false;
    DebugLinkState& link = g_DebugLink;
    Debug_WriteU32(out, g_DebuggerPaused ? 1 : 0);
    Debug_WriteU32(out, echo);
    const DebugLinkHooks& hooks = Debug_LinkHooks();
    if (g_LoadedGame.newerLayout) {
        Debug_WriteU32(out, static_cast<uint32_t>(link.samples.size()));
        for (const float sample : link.samples)
            Debug_WriteF32(out, sample);
        Debug_WriteS32(out, hooks.fps != nullptr ? hooks.fps() : 0);
        // Each sample is reported once, and the list has room for 128 new ones.
        link.samples.clear();
    } else {
        // A rate out of the int32 range (or not a number) is held at its end (0 for not a number).
        Debug_WriteS32(out, link.fpsCount > 0 ? Math_DoubleToInt32(link.fpsSum / link.fpsCount) : 0);
        // The next average covers only frames after this reply. Two frames at 59 and 61 give 120 /
        // 2 = 60, then counting starts again from zero.
        link.fpsSum = 0;
        link.fpsCount = 0;
    }
    uint32_t other = 0;
    uint64_t pool = 0;
    Debug_MemoryFigures(&other, &pool);
    Debug_WriteU32(out, other);
    Debug_WriteU64(out, pool);
    if (g_LoadedGame.newerLayout) {
        const std::vector<DebugEvent> events = Debug_TakeEvents();
        Debug_WriteU16(out, static_cast<uint16_t>(events.size()));
        for (const DebugEvent& event : events) {
            Debug_WriteU16(out, static_cast<uint16_t>(event.category));
            Debug_WriteCountedString(out, event.text.c_str());
        }
    }
    std::string text;
    Debug_TakeConsoleText(&text);
    // Written even when there is no text, so the profiler's data keeps its place after it.
    Debug_WriteCountedString(out, text.c_str());
    // Bit 0 turns the profiler on and bit 1 turns the frame pacing off: flags 3 does both, flags 0
    // undoes both. Every status request sets them anew, so the debugger has to repeat them each
    // time.
    g_Profiler.Enable((flags & 1) != 0);
    if (hooks.setFrameLimiting != nullptr) hooks.setFrameLimiting((flags & 2) == 0);
    g_Profiler.WriteToBuffer(out);
    return true;
}
