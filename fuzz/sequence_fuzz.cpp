// The readers of sequence and curve records (ACRV, SEQN and the sequences that sprite records embed)
// over any bytes, read as a game data file whose chunks go to those readers: every input must load or
// stop with a fault, without a crash, a hang, or a read or write outside the file; whatever a load
// made is handed back to the collector afterwards.
#include "base/console/console.h"
#include "base/data/data_chunks.h"
#include "base/memory/memory_manager.h"
#include "runtime/state/loaded_game.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/object_container.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_data.h"
#include "sprite/sprite_hooks.h"
#include "sprite/sprite_load.h"
#include "sprite/sprite_table.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReleaseConsole().SetAvailable(false);
    DebugConsole().SetAvailable(false);
    GC_SetThreadSetting(false);
    g_SpriteKindHooks.sequenceRead = Sequence_ReadSpriteRecord;
    g_LoadedGame.newerLayout = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size >= UINT32_MAX) return 0;
    QXObjectBase* global = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    auto* container = new GCObjectContainer();
    GC_PushOwner(global);
    RValue* slot = global->GetOrCreateSlot(0);
    slot->obj = container;
    slot->kind = RVK_OBJECT;
    GC_WriteBarrier(global, container);
    GC_PopOwner();
    GC_SetRootContainer(container);
    GC_SetGlobalObject(global);

    auto* bytes = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    std::memcpy(bytes, data, size);
    CDataImage image(bytes, static_cast<uint32_t>(size));
    Chunk_Walk(image, [](uint32_t tag, uint32_t, CDataReader& body) {
        if (tag == ChunkTag("ACRV")) AnimCurve_LoadChunk(body);
        if (tag == ChunkTag("SEQN")) Sequence_LoadChunk(body);
        // As the runner's reader: a second sprite chunk replaces the first's sprites.
        if (tag == ChunkTag("SPRT")) {
            Sprite_Free();
            Sprite_Load(body);
        }
    });
    if (!image.Failed()) Sequence_PrepareAll();

    Sprite_Free();
    AnimCurve_FreeAll();
    GC_SetGlobalObject(nullptr);
    GC_SetRootContainer(nullptr);
    GC_FullCollect();
    GC_ResetGenerations();
    return 0;
}
