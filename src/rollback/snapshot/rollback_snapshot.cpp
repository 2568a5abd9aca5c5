/*
 * Saves a frame into one byte block and brings the room back to it. The stream is frame, room,
 * instance count and records, applied inputs, random state, and the loader must read it in exactly
 * that order because only the count tells how long a part is. The separate id list ties record i
 * to the instance with id i of the list: listed instances are overwritten in place, the others are
 * destroyed or made. References between instances are settled last, once the records have been
 * read. Two helpers at the end pack and unpack such a block.
 */
#include "rollback/snapshot/rollback_snapshot.h"

#include "rollback/rollback_context.h"
#include "rollback/rollback_input.h"
#include "rollback/rollback_run_link.h"
#include "rollback/snapshot/rollback_instance_record.h"
#include "rollback/snapshot/rollback_value_reader.h"
#include "rollback/snapshot/rollback_value_writer.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "base/numbers/random.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/object.h"
#include "instance/instances/room_instances.h"
#include "instance/instances/run_pending.h"
#include "io/buffer/buffer.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/values/code_error.h"

#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace {

// A new block holding a copy of the bytes (at least one byte long); null when memory refuses it.
uint8_t* CopyBlock(const uint8_t* bytes, int32_t length) {
    // An empty block still asks for one byte, so null can only mean that memory was refused.
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(length > 0 ? length : 1), __FILE__,
                                                            __LINE__, false));
    if (block != nullptr && length > 0) std::memcpy(block, bytes, static_cast<size_t>(length));
    return block;
}

// A new instance of the room at (0, 0) with the internal object, until its record gives its own: made
// with a game object, it would receive that object's settings (its physics body among them).
CInstance* MakeInstance() {
    // Without a room the answer is null, which ReadInto turns into an error.
    if (Room_Current == nullptr) return nullptr;
    return Room_Current->CreateInstance(0, 0, Object_InternalIndex());
}

// Moves a loaded instance onto the layer its layer field names when another layer holds it.
void RepairLayer(CInstance* instance) {
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr || instance->layerId == -1) return;
    const int32_t holding = CLayerManager::GetInstanceLayerID(room, instance->id);
    // Nothing to move when the layer holding the instance is the one its field names.
    if (holding == instance->layerId) return;
    CLayer* named = CLayerManager::GetLayerFromID(room, instance->layerId);
    // The field is first set back to the layer that really holds the instance. If the named layer
    // does not exist, field and holder then still agree.
    instance->layerId = holding;
    if (named != nullptr) CLayerManager::AddInstanceToLayer(room, named, instance);
}

bool ReadInto(RollbackReadContext& context, RollbackByteReader& in, CInstance* instance, bool isNew) {
    if (instance == nullptr) {
        Code_RaiseErrorText("Rollback data names instances, but there is no room to hold them.");
        return false;
    }
    // Only a new instance takes the object index from its record; a kept one goes by its id and
    // keeps the object it has.
    if (!Rollback_ReadInstance(context, in, instance, isNew)) return false;
    // The record may have given a kept instance another layer id while its old layer still holds
    // it, since a load leaves the layer membership alone.
    if (!isNew) RepairLayer(instance);
    return true;
}

// The snapshot of the frame: the frame, the room, the managed instances, the applied input and the random
// state, with the list of the instances' ids.
bool SaveGameState(uint8_t** state, int32_t* length, int32_t** list, int32_t* listLength) {
    // The header takes 12 bytes (8 for the frame, 4 for the room), so the instance count starts at
    // offset 12 and, with no instances, the inputs at offset 16.
    Buffer_Standard buffer(128, buffer_grow, 1);
    RollbackByteWriter out(&buffer);
    out.Put<uint64_t>(Rollback_Context().currentFrame);
    out.Put<int32_t>(Run_GetCurrentRoomIndex());
    std::vector<int32_t> ids;
    const int32_t instancesAt = buffer.position;
    Rollback_SerializeInstances(out, &ids);
    if (RollbackSession* session = Rollback_Context().session.get()) {
        // The measured bytes include the 4 of the instance count.
        session->savedBytes = buffer.position - instancesAt;
        session->savedInstances = static_cast<int32_t>(ids.size());
    }
    const std::vector<uint8_t>& applied = Rollback_AppliedBlock();
    // The block is written without its length: the loader takes as many bytes as its own applied
    // block has.
    out.PutBytes(applied.data(), static_cast<int32_t>(applied.size()));
    RandomState random{};
    Random_SaveState(&random);
    out.PutBytes(&random, sizeof random);

    // A snapshot the buffer could not hold whole, or whose blocks memory refuses, is not handed out.
    if (out.Failed()) return false;
    // One count and the ids, 4 bytes each: 3 instances make a list of 16 bytes.
    const int32_t idsLength = static_cast<int32_t>(4 + 4 * ids.size());
    // Both blocks are owned by these pointers until the end, so when one is refused the other is
    // freed. The outputs are assigned only after both exist.
    MemoryManagerPtr<uint8_t> snapshot(CopyBlock(buffer.data, buffer.position));
    MemoryManagerPtr<int32_t> idList(
        static_cast<int32_t*>(MemoryManager_Alloc(static_cast<size_t>(idsLength), __FILE__, __LINE__, false)));
    if (snapshot == nullptr || idList == nullptr) return false;
    idList.get()[0] = static_cast<int32_t>(ids.size());
    if (!ids.empty()) std::memcpy(idList.get() + 1, ids.data(), ids.size() * sizeof(int32_t));
    *length = buffer.position;
    *listLength = idsLength;
    *state = snapshot.release();
    *list = idList.release();
    return true;
}

} // namespace

std::vector<CInstance*> Rollback_ManagedInstances() {
    std::vector<CInstance*> instances;
    if (Room_Current == nullptr) return instances;
    // Deserializing filters differently: it also considers marked instances, which may have to
    // come back.
    for (CInstance* instance = Room_Current->active.head; instance != nullptr; instance = instance->roomNext)
        if ((instance->flags & INSTANCE_MANAGED) && !(instance->flags & (INSTANCE_DEAD | INSTANCE_MARKED)))
            instances.push_back(instance);
    return instances;
}

void Rollback_SerializeInstances(RollbackByteWriter& out, std::vector<int32_t>* ids) {
    const std::vector<CInstance*> instances = Rollback_ManagedInstances();
    RollbackWriteContext context;
    ids->clear();
    for (CInstance* instance : instances) {
        // The positions of the whole list are known before the first record is written, so an
        // instance can refer to one that comes later. The position is the size before the id is
        // added: 0 for the first, 1 for the second.
        context.instancePositions.emplace(instance->id, static_cast<int32_t>(ids->size()));
        ids->push_back(instance->id);
    }
    out.Put<int32_t>(static_cast<int32_t>(instances.size()));
    for (CInstance* instance : instances) Rollback_WriteInstance(context, out, instance);
}

bool Rollback_DeserializeInstances(RollbackByteReader& in, const std::vector<int32_t>* ids) {
    // Without a list nothing counts as listed: no instance is kept, and each record makes a new
    // one.
    const std::unordered_set<int32_t> listed = ids != nullptr ? std::unordered_set<int32_t>(ids->begin(), ids->end())
                                                              : std::unordered_set<int32_t>();
    std::unordered_map<int32_t, CInstance*> kept;
    std::vector<CInstance*> doomed;
    if (Room_Current != nullptr) {
        for (CInstance* instance = Room_Current->active.head; instance != nullptr; instance = instance->roomNext) {
            if (!(instance->flags & INSTANCE_MANAGED) || (instance->flags & INSTANCE_DEAD)) continue;
            // A marked instance is kept too when its id is listed. Its record was written while it
            // was unmarked, and the record's flags replace its own.
            if (listed.count(instance->id) != 0)
                kept.emplace(instance->id, instance);
            else if (!(instance->flags & INSTANCE_MARKED) || instance->destroyFrame > Run_FrameNumber)
                doomed.push_back(instance);
        }
    }
    // Destroyed only after the walk, which follows the active list's links and must not have them
    // changed under it. With the current frame at 100, an unlisted instance marked for frame 103
    // is destroyed here, while one marked for 98 is left alone.
    for (CInstance* instance : doomed) Instance_DestroyTarget(instance, instance, instance->id, false, true);

    RollbackReadContext context;
    // Lets the value reader turn the positions written for instance references back into ids.
    if (ids != nullptr) context.instanceIds = *ids;
    int32_t count = 0;
    if (!in.Get(&count)) {
        Code_RaiseErrorText("Rollback data ends before its instance count.");
        return false;
    }
    // Each record takes at least 4 bytes, so a count of 1000 with 100 bytes left is refused before
    // any instance is made. The product is taken in 64 bits because a large count times 4 would
    // overflow 32.
    if (count < 0 || (ids != nullptr && count != static_cast<int32_t>(ids->size())) ||
        static_cast<int64_t>(count) * 4 > in.Remaining()) {
        Code_RaiseError("Rollback data holds %d instances, which does not match its instance list.", count);
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const auto found = ids != nullptr ? kept.find((*ids)[static_cast<size_t>(i)]) : kept.end();
        const bool isNew = found == kept.end();
        if (!ReadInto(context, in, isNew ? MakeInstance() : found->second, isNew)) return false;
    }
    // Has to wait for the last record: a reference may name an instance that is made later in the
    // loop.
    return Rollback_ResolvePendingInstances(context);
}

bool Rollback_SaveGameState(uint8_t** state, int32_t* length, int32_t** list, int32_t* listLength) {
    try {
        return SaveGameState(state, length, list, listLength);
    } catch (const std::bad_alloc&) {
        // Refused muted while the snapshot was made: nothing is handed out.
        return false;
    }
}

bool Rollback_LoadGameState(const uint8_t* state, int32_t length, const int32_t* list, int32_t listLength) {
    // A null state becomes an empty one, which then fails at the frame with an error raised.
    if (state == nullptr || length < 0) length = 0;
    // The load reads from its own copy, so nothing it sets off, such as a room switch or a
    // destroyed instance, can change the bytes under the reader.
    std::vector<uint8_t> copy(state, state + length);
    RollbackByteReader in(copy.data(), static_cast<int64_t>(copy.size()));
    uint64_t frame = 0;
    int32_t room = 0;
    if (!in.Get(&frame) || !in.Get(&room)) {
        Code_RaiseErrorText("Rollback data ends before its frame and room.");
        return false;
    }
    std::vector<int32_t> ids;
    if (list != nullptr) {
        // A list of 16 bytes has room for 3 ids after its count. The length is tested first, so
        // list[0] is not read from a list shorter than 4 bytes; a count below the room available
        // is accepted.
        const int32_t available = listLength / 4 - 1;
        if (listLength < 4 || list[0] < 0 || list[0] > available) {
            Code_RaiseErrorText("Rollback instance list does not match its length.");
            return false;
        }
        ids.assign(list + 1, list + 1 + list[0]);
    }
    RollbackContext& rollback = Rollback_Context();
    // Header and list have been checked by now, and the running game changes from here on: a later
    // failure returns false with the frame already set.
    rollback.currentFrame = frame;
    // Must be set before the instances are read, because the choice of marked instances to destroy
    // compares against it.
    Run_FrameNumber = static_cast<int64_t>(frame);
    if (list == nullptr) {
        // Without a list the local player is noted as needing objects, and the snapshot's room is
        // entered first so that the instances are made in it.
        rollback.playersNeedingObjects.insert(rollback.localPlayer);
        if (room != Run_GetCurrentRoomIndex() && Rollback_GetRunLink().switchRoom != nullptr)
            Rollback_GetRunLink().switchRoom(room);
        // Room_Current is looked up after the switch, which may have changed it.
        if (Room_Current != nullptr) Room_Current->UnmapManagedInstances();
    }
    if (!Rollback_DeserializeInstances(in, list != nullptr ? &ids : nullptr)) return false;
    std::vector<uint8_t>& applied = Rollback_AppliedBlock();
    RandomState random{};
    if (!in.GetBytes(applied.data(), static_cast<int64_t>(applied.size())) || !in.GetBytes(&random, sizeof random)) {
        Code_RaiseErrorText("Rollback data ends before its inputs and random state.");
        return false;
    }
    // The index comes from the bytes, so it is checked against the number of state words before
    // the generator receives it.
    if (random.index >= kRandomStateWords) {
        Code_RaiseError("Rollback data holds a random state index of %u, outside 0..%u.", random.index,
                        kRandomStateWords - 1);
        return false;
    }
    Random_RestoreState(&random);
    return true;
}

bool Rollback_CompressState(const uint8_t* state, int32_t length, uint8_t** out, int32_t* outLength) {
    *out = nullptr;
    *outLength = 0;
    if (state == nullptr || length <= 0) return false;
    Buffer_Standard buffer(length, buffer_fixed, 1);
    std::memcpy(buffer.data, state, static_cast<size_t>(length));
    // The bytes were copied straight into the buffer's memory, past its write calls, so its used
    // size is set by hand.
    buffer.usedSize = length;
    int32_t made = 0;
    uint8_t* compressed = buffer.Compress(0, length, &made);
    if (compressed == nullptr || made <= 0) {
        // A block of no length is given back here; on false the caller has nothing to free.
        MemoryManager_Free(compressed);
        return false;
    }
    *out = compressed;
    *outLength = made;
    return true;
}

bool Rollback_DecompressState(const uint8_t* block, int32_t length, uint8_t** out, int32_t* outLength) {
    *out = nullptr;
    *outLength = 0;
    if (block == nullptr || length <= 0) return false;
    Buffer_Standard buffer(length, buffer_fixed, 1);
    std::memcpy(buffer.data, block, static_cast<size_t>(length));
    buffer.usedSize = length;
    int32_t made = 0;
    // The unpacked size is not known beforehand: the call reports it through made, and length is
    // that of the packed block.
    uint8_t* inflated = buffer.Decompress(&made);
    if (inflated == nullptr || made <= 0) {
        MemoryManager_Free(inflated);
        return false;
    }
    *out = inflated;
    *outLength = made;
    return true;
}
