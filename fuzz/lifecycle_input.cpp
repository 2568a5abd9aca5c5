/*
 * Turns a flat run of bytes into a Game, and in the other direction turns named calls into bytes
 * of the same layout. Read walks the input once through a Bytes cursor, and what it has read so
 * far decides which bytes come next. Numbers are brought into range by masks and modulo, so no
 * input is rejected. CallBytes and Writer::Code mirror ReadCall and ReadCode, and the two sides
 * must change together.
 */
#include "lifecycle_input.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace lifecycle {

namespace {

// The input, a byte at a time: 0 past its end.
class Bytes {
  public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The argument count isn't in the input but comes from the entry's hints, so reordering the pool
// or changing a hint string shifts how existing inputs read. 0x83 is entry 3, instance_destroy
// with "ib", muted, and two argument bytes follow.
Call ReadCall(Bytes& in) {
    const uint8_t first = in.Byte();
    Call call;
    call.entry = (first & 0x7f) % kPoolSize;
    call.muted = (first & kCallMuted) != 0;
    for (size_t i = 0; i < std::strlen(kPool[call.entry].hints); ++i)
        call.arguments.push_back(in.Byte());
    return call;
}

Calls ReadCode(Bytes& in) {
    const int32_t count = in.Byte() % (kMostCallsInCode + 1);
    Calls calls;
    for (int32_t i = 0; i < count; ++i)
        calls.push_back(ReadCall(in));
    return calls;
}

// Null hints take the first entry of that name; instance_destroy has two, so its "ib" form is
// reached only by giving the hints.
int32_t PoolIndex(const char* name, const char* hints) {
    for (int32_t i = 0; i < kPoolSize; ++i)
        if (std::strcmp(kPool[i].name, name) == 0 && (hints == nullptr || std::strcmp(kPool[i].hints, hints) == 0))
            return i;
    std::abort(); // a seed names a call the pool does not hold
}

} // namespace

Game Read(const uint8_t* data, size_t size) {
    Bytes in(data, size);
    Game game;
    const uint8_t counts = in.Byte(), more = in.Byte();
    // At least one object and one room, which keeps the modulo by objectCount below from dividing
    // by zero. 0xAA gives 3 objects, 2 rooms, 1 sequence and audio on.
    game.objectCount = 1 + (counts & 7);
    game.roomCount = 1 + (counts >> 3 & 3);
    game.audio = (counts & kGameAudio) != 0;
    game.window = (more & kGameWindow) != 0;
    game.objects.resize(static_cast<size_t>(game.objectCount));
    game.rooms.resize(static_cast<size_t>(game.roomCount));
    game.sequences.resize(counts >> 5 & 3);
    game.particleSystems.resize(more & 3);
    for (int32_t i = 0; i < game.objectCount; ++i) {
        Object& object = game.objects[static_cast<size_t>(i)];
        object.flags = in.Byte();
        // A parent has a lower index than its child, so parents can't form a cycle. Object 0 reads
        // no parent byte even with the flag set.
        if ((object.flags & kObjectParent) && i > 0) object.parent = in.Byte() % i;
        // Three bytes, lowest first, cover the 24 event kinds; a 25th would need another byte.
        uint32_t mask = in.Byte();
        mask |= static_cast<uint32_t>(in.Byte()) << 8;
        mask |= static_cast<uint32_t>(in.Byte()) << 16;
        for (int32_t kind = 0; kind < kEventKindCount; ++kind) {
            if (!(mask >> kind & 1)) continue;
            object.has[kind] = true;
            object.code[kind] = ReadCode(in);
        }
    }
    for (Room& room : game.rooms) {
        room.flags = in.Byte();
        const int32_t placed = in.Byte() % (kMostPlaced + 1);
        for (int32_t i = 0; i < placed; ++i) {
            Placed instance;
            instance.object = in.Byte() % game.objectCount;
            const uint8_t at = in.Byte();
            // The low nibble picks the column and the high one the row: 0x53 gives x 56, y 68.
            instance.x = (at & 15) * 16 + 8;
            instance.y = (at >> 4) * 12 + 8;
            room.placed.push_back(instance);
        }
        room.sequences = in.Byte();
        room.particleSystems = in.Byte();
    }
    for (Sequence& sequence : game.sequences) {
        sequence.tracks = in.Byte();
        if (sequence.tracks & kSequenceInstanceTrack) sequence.object = in.Byte() % game.objectCount;
        if (sequence.tracks & kSequenceMethods) sequence.methods = in.Byte();
        sequence.length = 1 + in.Byte() % 60;
    }
    for (ParticleSystem& system : game.particleSystems) {
        const uint8_t settings = in.Byte();
        system.burst = (settings & 1) != 0;
        system.number = settings >> 1 & 7;
        // 0x5B gives burst, number 5 and life 24.
        system.life = ((settings >> 4) + 1) * 4;
    }
    game.moment = ReadCode(in);
    game.method = ReadCode(in);
    // Without the check for remaining input, zeros read past the end would fill the schedule with
    // kFrames steps.
    while (in.More() && static_cast<int32_t>(game.schedule.size()) < kMostSteps) {
        Schedule step;
        step.step = in.Byte();
        if ((step.step & 15) == kCall) step.call = ReadCall(in);
        game.schedule.push_back(step);
    }
    return game;
}

// Surplus arguments are cut, since ReadCall takes exactly one byte per hint.
std::vector<uint8_t> CallBytes(const char* name, std::vector<uint8_t> arguments, bool muted, const char* hints) {
    const int32_t entry = PoolIndex(name, hints);
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(entry | (muted ? kCallMuted : 0))};
    // Missing arguments are left to the call's hints.
    arguments.resize(std::strlen(kPool[entry].hints), Argument(kHinted, 0));
    bytes.insert(bytes.end(), arguments.begin(), arguments.end());
    return bytes;
}

Writer& Writer::CallOf(const char* name, std::vector<uint8_t> arguments, bool muted, const char* hints) {
    const std::vector<uint8_t> bytes = CallBytes(name, std::move(arguments), muted, hints);
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

// ReadCode takes the count modulo 8, so a list must hold at most kMostCallsInCode calls to read
// back whole.
Writer& Writer::Code(const std::vector<std::vector<uint8_t>>& calls) {
    Byte(static_cast<int32_t>(calls.size()));
    for (const std::vector<uint8_t>& call : calls)
        m_bytes.insert(m_bytes.end(), call.begin(), call.end());
    return *this;
}

} // namespace lifecycle
