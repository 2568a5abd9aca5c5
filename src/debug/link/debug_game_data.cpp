// The game-data reply (the game's code, objects, scripts, built-ins, globals, rooms and time lines) and
// the symbol-file reply.
#include "debug/debug_wire.h"
#include "debug/link/debug_link_state.h"

#include "base/console/console.h"
#include "instance/events/timeline.h"
#include "instance/instances/event.h"
#include "instance/instances/object.h"
#include "instance/instances/object_event_table.h"
#include "io/buffer/buffer.h"
#include "io/net/net_packet.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "script/code/code.h"
#include "script/code/debug_info.h"
#include "script/code/script_table.h"
#include "script/vm/vm_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Stands in for a code index where there is no code.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Each object writes one list for each type from 0 to 14, empty lists included.
constexpr int32_t kEventTypes = 15;

// Answers 0 for a missing record or missing byte code, so callers may pass null.
uint64_t ByteCodeAddress(const CCode* code) {
    return code != nullptr && code->byteCode != nullptr ? reinterpret_cast<uintptr_t>(code->byteCode->code)
                                                        : 0;
}

// A count word written now and filled in once the entries after it are known.
class LaterCount {
  public:
    // Keeps an offset rather than a pointer, since the buffer's data can move when it grows during
    // the later writes. The position is taken before the zero word is written, so it names that
    // word.
    explicit LaterCount(IBuffer* out) : m_out(out), m_at(out->position) { Debug_WriteU32(out, 0); }
    // Patches the word in place without moving the write position, so writing goes on after the
    // entries.
    void Fill(uint32_t count) { std::memcpy(m_out->data + m_at, &count, sizeof count); }

  private:
    IBuffer* m_out;
    int32_t m_at;
};

// The names of instance creation codes in the symbol file, in order: INST holds a count and as many
// offsets of NUL-terminated names inside the file.
class InstanceCodeNames {
  public:
    // Answers the next name and moves on by one slot, even when that slot proves unusable. Null,
    // for a missing file, a used-up list or an offset outside the file, is written as "<null>" by
    // the counted string.
    const char* Next() {
        const CDataImage* image = g_DebugInfo.image;
        if (image == nullptr || m_next >= g_DebugInfo.instanceCount) return nullptr;
        // The 4ull makes the sum 64-bit, so a large offset cannot wrap past the check below. With
        // the first slot at 100, the fourth call reads bytes 112 to 115.
        const uint64_t slot = g_DebugInfo.instanceFirst + 4ull * m_next++;
        if (slot + 4 > image->Size()) return nullptr;
        uint32_t offset = 0;
        std::memcpy(&offset, image->Bytes() + slot, sizeof offset);
        if (offset >= image->Size()) return nullptr;
        const auto* text = reinterpret_cast<const char*>(image->Bytes() + offset);
        // The NUL must lie inside the file, otherwise reading the name would run past its end.
        return std::memchr(text, 0, image->Size() - offset) != nullptr ? text : nullptr;
    }

  private:
    uint32_t m_next = 0;
};

// Writes a tag, the number of codes, then each code's index and name.
void WriteCode(IBuffer* out) {
    Debug_WriteU32(out, 0x434F4445);
    // Every live record, once per code index (events and rooms hold records of their own).
    std::vector<const CCode*> codes;
    for (const CCode* code = g_pFirstCode; code != nullptr; code = code->next)
        codes.push_back(code);
    // Removing duplicates needs equal indices side by side, and the stable order keeps the record
    // that comes first in the live list: 5, 2, 5 becomes 2, 5, 5 and then 2, 5.
    std::stable_sort(codes.begin(), codes.end(),
                     [](const CCode* a, const CCode* b) { return a->index < b->index; });
    codes.erase(std::unique(codes.begin(), codes.end(),
                            [](const CCode* a, const CCode* b) { return a->index == b->index; }),
                codes.end());
    Debug_WriteU32(out, static_cast<uint32_t>(codes.size()));
    for (const CCode* code : codes) {
        Debug_WriteU32(out, static_cast<uint32_t>(code->index));
        Debug_WriteCountedString(out, code->name);
    }
    DebugConsole().Output("%d code buffers added (%d)\n", static_cast<int>(codes.size()), out->position);
}

// Writes each existing object with its properties, name and events. Missing indices are skipped,
// so the count is known only at the end and every entry carries its own index.
void WriteObjects(IBuffer* out) {
    Debug_WriteU32(out, 0x4F424A5F);
    LaterCount count(out);
    uint32_t written = 0;
    for (int32_t index = 0; index < Object_Count(); ++index) {
        CObject* object = Object_Get(index);
        if (object == nullptr) continue;
        ++written;
        Debug_WriteU32(out, static_cast<uint32_t>(index));
        Debug_WriteU32(out, object->flags);
        // Signed values go out as their 32-bit pattern, so -1 arrives as 0xFFFFFFFF.
        Debug_WriteU32(out, static_cast<uint32_t>(object->sprite));
        Debug_WriteU32(out, static_cast<uint32_t>(object->mask));
        Debug_WriteU32(out, static_cast<uint32_t>(object->depth));
        Debug_WriteU32(out, static_cast<uint32_t>(object->parentIndex));
        Debug_WriteCountedString(out, object->name);
        std::vector<std::pair<int64_t, const CCode*>> events;
        object->events.ForEach([&](auto& element) {
            // Events without code are left out here, so the counts below cover only what is
            // written.
            if (element.value != nullptr && element.value->code != nullptr)
                events.emplace_back(element.key, element.value->code);
        });
        // Sorted by key so that one type's events form a single run for the search below.
        std::sort(events.begin(), events.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (int32_t type = 0; type < kEventTypes; ++type) {
            // With events of types 0, 0 and 3, type 0 writes a count of 2, types 1 and 2 write 0
            // and type 3 writes 1. For an absent type both ends are the list's end, which gives 0.
            const auto first = std::find_if(events.begin(), events.end(),
                                            [&](const auto& e) { return Event_KeyType(e.first) == type; });
            const auto last = std::find_if(first, events.end(),
                                           [&](const auto& e) { return Event_KeyType(e.first) != type; });
            Debug_WriteU32(out, static_cast<uint32_t>(last - first));
            for (auto e = first; e != last; ++e) {
                Debug_WriteU32(out, static_cast<uint32_t>(Event_KeySubtype(e->first)));
                Debug_WriteU32(out, static_cast<uint32_t>(e->second->index));
                Debug_WriteU64(out, ByteCodeAddress(e->second));
                Debug_WriteCountedString(out, e->second->name);
            }
        }
    }
    count.Fill(written);
}

// Entries carry no script index, and their length varies: a script without code has only kNone
// before its name, while others have an index and two addresses.
void WriteScripts(IBuffer* out) {
    Debug_WriteU32(out, 0x53435254);
    LaterCount count(out);
    uint32_t written = 0;
    for (int32_t index = 0; index < Script_Count(); ++index) {
        const CScript* script = Script_GetByIndex(index);
        if (script == nullptr) continue;
        ++written;
        const CCode* code = script->GetCode();
        if (code == nullptr) {
            Debug_WriteU32(out, kNone);
        } else {
            // Clearing the top bit also ensures that a real index never equals kNone.
            Debug_WriteU32(out, static_cast<uint32_t>(script->codeIndex) & 0x7FFFFFFFu);
            const uint64_t start = ByteCodeAddress(code);
            Debug_WriteU64(out, start);
            // The end is exclusive, one byte past the code; without byte code both addresses are
            // 0.
            Debug_WriteU64(out, start != 0 ? start + static_cast<uint64_t>(code->byteCode->size) : 0);
        }
        Debug_WriteCountedString(out, script->name);
    }
    count.Fill(written);
}

// Writes the built-in function names, whose position is their number, then the global variables
// with explicit ids, because unnamed slots are skipped.
void WriteFunctionsAndGlobals(IBuffer* out) {
    Debug_WriteU32(out, 0x46554E43);
    Debug_WriteU32(out, static_cast<uint32_t>(g_BuiltinFunctions.count));
    for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i)
        Debug_WriteCountedString(out, g_BuiltinFunctions.records[i].name);
    LaterCount count(out);
    uint32_t written = 0;
    for (int32_t n = 0; n < g_VariableNames.count; ++n) {
        if (g_VariableNames.items[n] == nullptr) continue;
        ++written;
        Debug_WriteS32(out, kVariableIdBase + n);
        Debug_WriteCountedString(out, g_VariableNames.items[n]);
    }
    count.Fill(written);
    // Counts all slots, not just the written ones: with 10 slots, 2 of them unnamed, 8 are written
    // but local ids start at the base + 10. Debug_FirstLocalVariableId answers this value, so it
    // is up to date only after a game-data reply has been built.
    g_DebugLink.firstLocalVariableId = kVariableIdBase + g_VariableNames.count;
}

// A missing code takes 4 bytes with no address after it; a present one takes 12.
void WriteCodeOf(IBuffer* out, const CCode* code) {
    if (code == nullptr) {
        Debug_WriteU32(out, kNone);
        return;
    }
    Debug_WriteU32(out, static_cast<uint32_t>(code->index));
    Debug_WriteU64(out, ByteCodeAddress(code));
}

// Every room index gets an entry so that position gives the room: a missing room is "<null>",
// kNone and a count of 0.
void WriteRooms(IBuffer* out) {
    Debug_WriteU32(out, 0x43434F44);
    const int32_t rooms = std::max(Room_Number(), 0);
    Debug_WriteU32(out, static_cast<uint32_t>(rooms));
    // One reader serves all rooms, as the names form a single list; the rooms and their instances
    // must be walked in order for names to match codes.
    InstanceCodeNames names;
    for (int32_t index = 0; index < rooms; ++index) {
        const CRoom* room = Room_Data(index);
        Debug_WriteCountedString(out, room != nullptr ? room->name.c_str() : nullptr);
        WriteCodeOf(out, room != nullptr ? room->creationCode.get() : nullptr);
        LaterCount count(out);
        uint32_t written = 0;
        if (room != nullptr && room->instanceDefinitions != nullptr) {
            for (const RoomInstanceDefinition& placed : *room->instanceDefinitions) {
                const CCode* code = placed.creationCode >= 0 ? Code_GetByIndex(placed.creationCode) : nullptr;
                // Skipped before names.Next() is called, so an instance without code uses up no
                // name.
                if (placed.objectIndex < 0 || code == nullptr) continue;
                ++written;
                Debug_WriteU32(out, static_cast<uint32_t>(code->index));
                Debug_WriteU64(out, ByteCodeAddress(code));
                Debug_WriteCountedString(out, names.Next());
                Debug_WriteU32(out, static_cast<uint32_t>(placed.objectIndex));
            }
        }
        count.Fill(written);
    }
}

// Missing time lines keep their place as "<null>" with 0 moments, since the count covers every id.
void WriteTimeLines(IBuffer* out) {
    Debug_WriteU32(out, 0x544D4C4E);
    const int32_t timeLines = std::max(TimeLine_Number(), 0);
    Debug_WriteU32(out, static_cast<uint32_t>(timeLines));
    for (int32_t id = 0; id < timeLines; ++id) {
        const CTimeLine* timeLine = TimeLine_Data(id);
        Debug_WriteCountedString(out, timeLine != nullptr ? TimeLine_GetName(id) : nullptr);
        const int32_t moments = timeLine != nullptr ? timeLine->Size() : 0;
        Debug_WriteU32(out, static_cast<uint32_t>(moments));
        for (int32_t n = 0; n < moments; ++n) {
            const TimeLineAction action = timeLine->GetMomentEvent(n);
            const CCode* code = action.event != nullptr ? action.event->code : nullptr;
            Debug_WriteU32(out, static_cast<uint32_t>(timeLine->GetMomentTime(n)));
            // Unlike in WriteCodeOf, the address follows even without code, as 0, so each moment
            // has a fixed 16 bytes.
            Debug_WriteU32(out, code != nullptr ? static_cast<uint32_t>(code->index) : kNone);
            Debug_WriteU64(out, ByteCodeAddress(code));
        }
    }
}

// Fills the packet's second word with its full size, header included; this needs the position
// still at the end of the written data.
void FinishAndSend(qxSocket* client, IBuffer* reply) {
    const uint32_t total = static_cast<uint32_t>(reply->position);
    std::memcpy(reply->data + 4, &total, sizeof total);
    Debug_SendReply(client, reply);
}

} // namespace

// Builds the whole reply from the buffer's start: the header, then the sections in a fixed order,
// each opened by its tag.
void Debug_SendGameData(qxSocket* client, IBuffer* reply) {
    reply->Seek(0, 0);
    Debug_WriteU32(reply, kDebugPacketMagic);
    // Holds the place of the total size, which FinishAndSend writes at byte 4.
    Debug_WriteU32(reply, 0);
    Debug_WriteU32(reply, 2);
    Debug_WriteU32(reply, 0x5645525F);
    Debug_WriteU32(reply, 17);
    Debug_WriteU32(reply, 0);
    WriteCode(reply);
    WriteObjects(reply);
    WriteScripts(reply);
    WriteFunctionsAndGlobals(reply);
    WriteRooms(reply);
    WriteTimeLines(reply);
    FinishAndSend(client, reply);
}

// Sends the symbol file's bytes unchanged after the magic and the size. Without a file, or with an
// empty one, a single zero word follows instead, making a packet of 12 bytes.
void Debug_SendSymbolFile(qxSocket* client, IBuffer* reply) {
    reply->Seek(0, 0);
    Debug_WriteU32(reply, kDebugPacketMagic);
    Debug_WriteU32(reply, 0);
    const CDataImage* image = g_DebugInfo.image;
    if (image != nullptr && image->Size() > 0)
        reply->WriteBlock(buffer_u8, image->Bytes(), static_cast<int32_t>(image->Size()));
    else
        Debug_WriteU32(reply, 0);
    DebugConsole().Output("Debug_SendQXDebug: packet size %d\n", reply->position);
    FinishAndSend(client, reply);
}
