// Parsing a saved game state into its records: nothing of the game changes here. Every count is
// checked against the bytes left before anything is allocated for it.
#include "room/game_state/game_state_records.h"
#include "room/room_commands.h"
#include "room/room_table.h"
#include "runtime/saving/saved_values.h"

#include <algorithm>
#include <unordered_set>

namespace {

// The smallest sizes the blocks can have in a state.
constexpr uint64_t kCameraBytes = 4 + 6 * 16 * 4 + 9 * 4 + 6 * 4;
// Fourteen 4-byte values, the fields ReadTile takes: 56 bytes a tile, so 560 bytes left admit a
// count of 10 and refuse 11.
constexpr uint64_t kTileBytes = 14 * 4;
constexpr uint64_t kLayerBytes = 13 * 4 + 1 + 4 * 4;
constexpr uint64_t kInstanceBytes = 184;
// Instance ids start here; smaller numbers name objects.
constexpr int32_t kLowestInstanceId = 100000;

// Accepts a count only if that many entries of the smallest size could still follow, so a damaged
// number fails here and not in a huge allocation. The product is taken in 64 bits, where a 32-bit
// count times these sizes cannot overflow. Zero is accepted; on failure count is left alone.
bool ReadCount(SavedValueReader& in, uint64_t entrySize, int32_t* count) {
    const int32_t value = in.I32();
    if (in.Failed() || value < 0 || static_cast<uint64_t>(value) * entrySize > in.Remaining()) return false;
    *count = value;
    return true;
}

bool ReadText(SavedValueReader& in, std::string* out) {
    std::optional<std::string> text = in.Text();
    if (!text) return false;
    *out = std::move(*text);
    return true;
}

// Takes the fields in the order WriteCamera puts them. Failure is asked for once at the end, since
// the caller drops a camera that ran out of data.
bool ReadCamera(SavedValueReader& in, SavedCamera* camera) {
    camera->id = in.I32();
    for (float& value : camera->matrices)
        value = in.F32();
    for (float& value : camera->view)
        value = in.F32();
    camera->target = in.I32();
    for (int32_t& script : camera->scripts)
        script = in.I32();
    camera->simple2D = in.I32();
    camera->dirty = in.I32();
    return !in.Failed();
}

// Reports no failure itself: CRoom_ReadSaved asks the reader once after the backgrounds and views.
void ReadBackground(SavedValueReader& in, RoomBackground* slot) {
    slot->visible = in.I32() != 0;
    slot->foreground = in.I32() != 0;
    slot->index = in.I32();
    slot->x = in.F32();
    slot->y = in.F32();
    slot->tileHorizontally = in.I32() != 0;
    slot->tileVertically = in.I32() != 0;
    slot->hspeed = in.F32();
    slot->vspeed = in.F32();
    slot->xscale = in.F32();
    slot->yscale = in.F32();
    // The bits travel as a signed number: 0xFFFFFFFF is saved as -1 and the cast gives it back.
    slot->blend = static_cast<uint32_t>(in.I32());
    slot->alpha = in.F32();
}

void ReadView(SavedValueReader& in, RoomView* view) {
    view->visible = in.I32() != 0;
    // These four are floats in the room but whole numbers in the saved form, so they must be read
    // with I32 as WriteView writes them.
    for (float* value : {&view->xview, &view->yview, &view->wview, &view->hview})
        *value = static_cast<float>(in.I32());
    for (int32_t* value : {&view->xport, &view->yport, &view->wport, &view->hport})
        *value = in.I32();
    view->angle = in.F32();
    for (int32_t* value : {&view->hborder, &view->vborder, &view->hspeed, &view->vspeed, &view->followObject,
                           &view->surfaceId, &view->cameraId})
        *value = in.I32();
}

void ReadTile(SavedValueReader& in, RoomTile* tile) {
    tile->x = in.F32();
    tile->y = in.F32();
    tile->background = in.I32();
    tile->left = in.I32();
    tile->top = in.I32();
    tile->width = in.I32();
    tile->height = in.I32();
    tile->depth = in.F32();
    tile->id = in.I32();
    tile->xscale = in.F32();
    tile->yscale = in.F32();
    tile->blend = static_cast<uint32_t>(in.I32());
    tile->alpha = in.F32();
    tile->visible = in.I32() != 0;
}

// Each block is parsed in place at the vector's end. The count check bounds the reserve: 1840
// bytes left allow at most 10 blocks.
bool ReadInstances(SavedValueReader& in, std::vector<InstanceBlock>* out) {
    int32_t count = 0;
    if (!ReadCount(in, kInstanceBytes, &count)) return false;
    out->reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        out->emplace_back();
        if (!Instance_ReadBlock(in, &out->back())) return false;
    }
    return true;
}

// The pending room action a state may hold: nothing, an end, a restart, or a room of this game.
bool KnownRoomAction(int32_t action) {
    switch (action) {
    case RUN_ACTION_NONE:
    case RUN_ACTION_END:
    case RUN_ACTION_RESTART:
    case RUN_ACTION_END_AFTER_ERROR:
        return true;
    default:
        return Room_Exists(action);
    }
}

} // namespace

bool GameState_ReadHeader(SavedValueReader& in, SavedHeader* out) {
    // No other version is converted: a different first number ends the parse before any field is
    // read.
    if (in.I32() != kGameStateVersion || in.Failed()) return false;
    out->gameId = in.I32();
    out->room = in.I32();
    out->pendingRoomAction = in.I32();
    out->transitionKind = in.I32();
    out->score = in.I32();
    out->showScore = in.I32();
    out->scoreSet = in.I32();
    if (!ReadText(in, &out->scoreCaption)) return false;
    out->lives = in.I32();
    out->showLives = in.I32();
    if (!ReadText(in, &out->livesCaption)) return false;
    out->health = in.F64();
    out->showHealth = in.I32();
    if (!ReadText(in, &out->healthCaption)) return false;
    out->cursorSprite = in.I32();
    out->frameCounter = in.I32();
    out->drawEvents = in.I32();
    return !in.Failed();
}

bool CCameraManager_ReadSaved(SavedValueReader& in, std::vector<std::optional<SavedCamera>>* out) {
    int32_t slots = 0;
    // An empty slot takes just its 4-byte present flag, so that is the smallest entry to check the
    // count against.
    if (!ReadCount(in, 4, &slots)) return false;
    out->assign(static_cast<size_t>(slots), std::nullopt);
    std::vector<bool> used(static_cast<size_t>(slots), false);
    for (int32_t slot = 0; slot < slots; ++slot) {
        const int32_t present = in.I32();
        if (in.Failed()) return false;
        if (!present) continue;
        if (in.Remaining() < kCameraBytes) return false;
        SavedCamera camera;
        if (!ReadCamera(in, &camera)) return false;
        // A camera goes to the slot of its id: one inside the table, and only one per slot.
        if (camera.id < 0 || camera.id >= slots || used[static_cast<size_t>(camera.id)]) return false;
        // Placing goes by id, not by the order met: with 3 slots, a camera of id 2 read first
        // lands in slot 2, and a second one of id 2, or one of id 3, fails the test above.
        used[static_cast<size_t>(camera.id)] = true;
        (*out)[static_cast<size_t>(camera.id)] = camera;
    }
    return true;
}

bool CRoom_ReadSaved(SavedValueReader& in, SavedRoom* out) {
    if (!ReadText(in, &out->caption)) return false;
    out->width = in.I32();
    out->height = in.I32();
    out->speed = in.I32();
    out->persistent = in.I32();
    out->backgroundColour = in.U32();
    out->showBackgroundColour = in.I32();
    if (!ReadText(in, &out->creationCodeName)) return false;
    for (RoomBackground& slot : out->backgrounds)
        ReadBackground(in, &slot);
    out->viewsEnabled = in.I32();
    for (RoomView& view : out->views)
        ReadView(in, &view);
    int32_t count = 0;
    // The backgrounds and views were read without a check, so a failure among them is caught here;
    // the layer count below does the same for the tiles.
    if (in.Failed() || !ReadCount(in, kTileBytes, &count)) return false;
    out->tiles.resize(static_cast<size_t>(count));
    for (RoomTile& tile : out->tiles)
        ReadTile(in, &tile);
    if (in.Failed() || !ReadCount(in, kLayerBytes, &count)) return false;
    out->layers.resize(static_cast<size_t>(count));
    // The set starts anew for each room, so layer ids must differ within a room but may repeat
    // between rooms.
    std::unordered_set<int32_t> layerIds;
    for (SavedLayer& layer : out->layers)
        if (!Layer_ReadSaved(in, &layer) || !layerIds.insert(layer.id).second) return false;
    return ReadInstances(in, &out->active) && ReadInstances(in, &out->deactivated);
}

// Takes the blocks in the order GameState_Write puts them, each starting where the last one ended,
// so a block moved or added on one side must be on the other too. After a false return out may be
// partly filled and is not to be applied.
bool GameState_Parse(SavedValueReader& in, SavedGameState* out) {
    if (!GameState_ReadHeader(in, &out->header)) return false;
    if (!KnownRoomAction(out->header.pendingRoomAction)) return false;
    if (!Variable_Global_Read(in, &out->globals)) return false;
    if (!CCameraManager_ReadSaved(in, &out->cameras)) return false;
    int32_t slots = 0;
    if (!ReadCount(in, 4, &slots)) return false;
    out->lastInstanceId = in.I32();
    out->lastTileId = in.I32();
    if (in.Failed()) return false;
    out->rooms.resize(static_cast<size_t>(slots));
    // Each instance id is an instance's (not an object index) and taken once, and the last id handed out
    // is not below any of them, so that a new instance never takes a saved one's.
    std::unordered_set<int32_t> instanceIds;
    // Stays 0 when no room holds an instance, so the last id then only has to be non-negative.
    int32_t highestId = 0;
    for (std::unique_ptr<SavedRoom>& room : out->rooms) {
        const int32_t present = in.I32();
        if (in.Failed()) return false;
        if (!present) continue;
        room = std::make_unique<SavedRoom>();
        if (!CRoom_ReadSaved(in, room.get())) return false;
        for (const auto* list : {&room->active, &room->deactivated})
            for (const InstanceBlock& block : *list) {
                const int32_t id = block.Id();
                // The set spans both lists of all the rooms, so an id repeated between two rooms
                // fails as well.
                if (id < kLowestInstanceId || !instanceIds.insert(id).second) return false;
                highestId = std::max(highestId, id);
            }
    }
    // With saved ids 100003 and 100010, a last id of 100010 passes and 100009 fails.
    if (out->lastInstanceId < highestId) return false;
    return GameState_ReadVirtualKeys(in, &out->keys);
}
