// The readers of sequence and curve records (ACRV, SEQN and the sequences that sprite records embed)
// over any bytes, read as a game data file whose chunks go to those readers, and what a game then does
// with them: the sequences are prepared, the first few placed as sequence elements on a layer of the
// current room, and played for a few frames (tracks evaluated, resources driven, events collected)
// beside sprite elements of the first few sprites whose own sequence times their frames, with a full
// collector pass between frames that marks every track, key, curve and evaluation node they hold. Every input must load or stop with a fault, and play, without a crash, a hang, or a read
// or write outside the file, the sequences and curves keeping their integrity rules after the load and
// every frame; whatever it made is handed back to the collector afterwards.
#include "base/console/console.h"
#include "base/integrity/integrity_check.h"
#include "base/data/data_chunks.h"
#include "base/memory/memory_manager.h"
#include "base/time/game_clock.h"
#include "instance/instances/instance.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/code_error.h"
#include "runtime/values/object_container.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/curves/anim_curve_integrity.h"
#include "sequence/layers/sequence_layer_hooks.h"
#include "sequence/objects/sequence_data.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/playback/sequence_events.h"
#include "sequence/playback/sequence_playback.h"
#include "sequence/playback/sequence_resources.h"
#include "sequence/playback/sprite_sequence.h"
#include "sequence/sequence_integrity.h"
#include "sequence/tracks/sequence_track.h"
#include "sprite/sprite_hooks.h"
#include "sprite/sprite_load.h"
#include "sprite/sprite_table.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Sequences placed in the room, and frames played.
constexpr int32_t kPlayed = 4;
constexpr int kFrames = 4;

void Play() {
    auto room = std::make_unique<CRoom>();
    Run_SetCurrentRoom(room.get());
    CLayer* layer = CLayerManager::AddLayer(room.get(), 0, "play");
    const int32_t last = std::min(CSequenceManager::SequenceCapacity(), kPlayed);
    for (int32_t index = 0; index < last; ++index) {
        if (CSequenceManager::GetSequence(index) == nullptr) continue;
        CSequenceLayerElement* element = CLayerManager::NewSequenceElement();
        element->sequenceIndex = index;
        CLayerManager::AddNewElement(room.get(), layer, element, true);
    }
    // Sprites whose frames their own sequence times, each shown by a sprite element.
    std::vector<std::unique_ptr<CSpriteLayerElement>> sprites;
    for (int32_t index = 0; index < std::min(Sprite_Count(), kPlayed); ++index)
        if (SpriteSequence_Of(Sprite_Get(index)) != nullptr) {
            sprites.push_back(std::make_unique<CSpriteLayerElement>());
            sprites.back()->spriteIndex = index;
        }
    for (int frame = 0; frame < kFrames; ++frame) {
        CSequenceManager::Update(room.get());
        for (const auto& sprite : sprites)
            SpriteSequence_AdvanceElement(sprite.get(), 30);
        GC_FullCollect();
        Integrity_Enforce("a frame");
    }
    room.reset();
    Run_SetCurrentRoom(nullptr);
    Instance_DeleteAll();
    Sequence_ClearPendingEvents();
    Sequence_ClearSpriteEvents();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReleaseConsole().SetAvailable(false);
    DebugConsole().SetAvailable(false);
    GC_SetThreadSetting(false);
    g_CodeErrorsMuted = true;
    g_SpriteKindHooks.sequenceRead = Sequence_ReadSpriteRecord;
    g_LoadedGame.newerLayout = true;
    g_LoadedGame.bytecodeVersion = 17;
    Sequence_InstallLayerHooks();
    Sequence_ResetResourceServices();
    GameClock_SetFps(30);
    Integrity_AddFamily("sequences", Sequence_CheckIntegrity);
    Integrity_AddFamily("animation curves", AnimCurve_CheckIntegrity);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size >= UINT32_MAX) return 0;
    // As at a game's start, the file's tracks take ids from 0: the ids its links name reach them.
    Track_Ids() = CIdCounter(0);
    QXObjectBase* global = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    auto* container = new GCObjectContainer();
    GC_PushOwner(global);
    RValue* slot = global->GetOrCreateSlot(0);
    slot->obj = container;
    slot->kind = RVK_OBJECT;
    GC_WriteBarrier(global, container);
    GC_PopOwner();
    GC_SetRootContainer(container);
    if (!GC_SetGlobalObject(global)) throw std::bad_alloc();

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
    if (!image.Failed()) {
        Integrity_Enforce("the load");
        Sequence_PrepareAll();
        Play();
    }

    Sprite_Free();
    AnimCurve_FreeAll();
    (void)GC_SetGlobalObject(nullptr);
    GC_SetRootContainer(nullptr);
    GC_FullCollect();
    GC_ResetGenerations();
    g_CodeErrorSeen = false;
    return 0;
}
