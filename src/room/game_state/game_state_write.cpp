// Writing a saved game state: the header, the cameras and the room blocks.
#include "gfx/draw/draw_switches.h"
#include "instance/instances/instance.h"
#include "instance/instances/run_pending.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "room/game_state/game_state.h"
#include "room/game_state/game_state_hooks.h"
#include "room/game_state/game_state_records.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "room/run_globals.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/saving/saved_values.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_string.h"

#include <cstdint>

namespace {

// A missing caption falls back to the literal here, so the header has a string in each caption's
// place, as GameState_ReadHeader expects. The pointer still belongs to the caption.
const char* CaptionText(const RefCountedString* caption) {
    return caption && caption->text ? caption->text : "";
}

// A script value as saved: its index, or -1 for a method.
int32_t ScriptIndex(const RValue& value) {
    // hazards: no-script: an object is not converted; the other kinds convert without script code.
    return RValue_GetKind(&value) == RVK_OBJECT ? -1 : RValue_ToInt32(&value);
}

void WriteMatrix(SavedValueWriter& out, const Matrix4& matrix) {
    for (float value : matrix.m)
        out.F32(value);
}

// Has to match ReadCamera value for value, since nothing in the saved form names a field. The six
// matrices are read back as one run of 96 floats and the nine view values as one array, so their
// order here fixes their index there.
void WriteCamera(const CCamera& camera, SavedValueWriter& out) {
    out.I32(camera.id);
    for (const Matrix4* matrix :
         {&camera.projection, &camera.view, &camera.viewProjection, &camera.inverseProjection,
          &camera.inverseView, &camera.inverseViewProjection})
        WriteMatrix(out, *matrix);
    for (float value : {camera.viewX, camera.viewY, camera.viewWidth, camera.viewHeight, camera.speedX,
                        camera.speedY, camera.borderX, camera.borderY, camera.angle})
        out.F32(value);
    out.I32(camera.target);
    out.I32(ScriptIndex(camera.beginScript));
    out.I32(ScriptIndex(camera.endScript));
    out.I32(ScriptIndex(camera.updateScript));
    out.I32(camera.simple2D);
    out.I32(camera.dirty);
}

void WriteBackground(const RoomBackground& slot, SavedValueWriter& out) {
    out.I32(slot.visible);
    out.I32(slot.foreground);
    out.I32(slot.index);
    out.F32(slot.x);
    out.F32(slot.y);
    out.I32(slot.tileHorizontally);
    out.I32(slot.tileVertically);
    out.F32(slot.hspeed);
    out.F32(slot.vspeed);
    out.F32(slot.xscale);
    out.F32(slot.yscale);
    out.I32(static_cast<int32_t>(slot.blend));
    out.F32(slot.alpha);
}

// A view's position and size lose their fraction in a save: an xview of 10.75 is written as 10 and
// read back as 10.0. The angle stays a float.
void WriteView(const RoomView& view, SavedValueWriter& out) {
    out.I32(view.visible);
    // Truncated and held to the 32-bit range; NaN as 0.
    for (float value : {view.xview, view.yview, view.wview, view.hview})
        out.I32(Double_ToInt32(value));
    for (int32_t value : {view.xport, view.yport, view.wport, view.hport})
        out.I32(value);
    out.F32(view.angle);
    for (int32_t value : {view.hborder, view.vborder, view.hspeed, view.vspeed, view.followObject,
                          view.surfaceId, view.cameraId})
        out.I32(value);
}

// These 14 values are what kTileBytes counts in the parser: a field added here must be added to
// ReadTile and to that constant.
void WriteTile(const RoomTile& tile, SavedValueWriter& out) {
    out.F32(tile.x);
    out.F32(tile.y);
    out.I32(tile.background);
    out.I32(tile.left);
    out.I32(tile.top);
    out.I32(tile.width);
    out.I32(tile.height);
    out.F32(tile.depth);
    out.I32(tile.id);
    out.F32(tile.xscale);
    out.F32(tile.yscale);
    out.I32(static_cast<int32_t>(tile.blend));
    out.F32(tile.alpha);
    out.I32(tile.visible);
}

// The reader takes exactly as many blocks as the count says, so list.count must equal the number
// of instances on the roomNext chain; a difference would shift everything read after it.
void WriteInstances(const CRoomInstanceList& list, SavedValueWriter& out) {
    out.I32(list.count);
    for (CInstance* instance = list.head; instance; instance = instance->roomNext)
        Instance_Serialise(instance, out);
}

} // namespace

void GameState_WriteHeader(SavedValueWriter& out) {
    const RunGlobals& g = g_RunGlobals;
    // Goes first so that GameState_ReadHeader can refuse another format before reading further.
    out.I32(kGameStateVersion);
    out.I32(g.gameId);
    out.I32(Run_GetCurrentRoomIndex());
    out.I32(Run_PendingRoomAction);
    out.I32(g.transitionKind);
    // Score and lives are any script numbers, kept as 32-bit integers: truncated, held to the range,
    // NaN as 0.
    out.I32(Double_ToInt32(g.score));
    out.I32(g.showScore);
    out.I32(g.showScoreSecond);
    out.Text(CaptionText(g.scoreCaption));
    out.I32(Double_ToInt32(g.lives));
    out.I32(g.showLives);
    out.Text(CaptionText(g.livesCaption));
    // Unlike score and lives, health keeps its fraction.
    out.F64(g.health);
    out.I32(g.showHealth);
    out.Text(CaptionText(g.healthCaption));
    out.I32(g.cursorSprite);
    // The hook may be unset; a 0 then keeps the field in its place.
    out.I32(GameState_Hooks().getFrameCounter ? GameState_Hooks().getFrameCounter() : 0);
    out.I32(g_DrawEventsEnabled ? 1 : 0);
}

void CCameraManager_Serialise(SavedValueWriter& out) {
    const int32_t slots = CCameraManager::SlotCount();
    // Empty slots are counted too and take only a 0 flag: 3 slots with a camera in the second give
    // 3, 0, 1, the camera's values, 0.
    out.I32(slots);
    for (int32_t slot = 0; slot < slots; ++slot) {
        // Read from the slot itself: a look-up by id scans the table for each empty slot.
        const CCamera* camera = CCameraManager::SlotCamera(slot);
        out.I32(camera ? 1 : 0);
        if (camera) WriteCamera(*camera, out);
    }
}

// Needs a room: the caller writes the present flag and skips empty slots.
void CRoom_Serialise(CRoom* room, SavedValueWriter& out) {
    out.Text(room->caption.c_str());
    out.I32(room->width);
    out.I32(room->height);
    out.I32(room->speed);
    out.I32(room->persistent);
    out.U32(room->backgroundColour);
    out.I32(room->showBackgroundColour);
    out.Text(room->creationCodeName.c_str());
    // No count precedes the backgrounds or the views: the parser reads 8 of each, so the room's
    // arrays must have that length.
    for (const RoomBackground& slot : room->backgrounds)
        WriteBackground(slot, out);
    out.I32(room->viewsEnabled);
    for (const RoomView& view : room->views)
        WriteView(view, out);
    out.I32(static_cast<int32_t>(room->tiles.size()));
    for (const RoomTile& tile : room->tiles)
        WriteTile(tile, out);
    // The count is kept apart from the chain walked below, and both have to agree for the parser
    // to find the instance lists.
    out.I32(room->layers.count);
    for (const CLayer* layer = room->layers.head; layer; layer = layer->next)
        CLayer_Serialise(layer, out);
    WriteInstances(room->active, out);
    WriteInstances(room->deactivated, out);
}

// All room states are tested before the first write, so a physics room in the last slot still
// leaves out untouched. True does not cover a failure inside the writer; the callers ask it with
// Failed as well.
bool GameState_Write(SavedValueWriter& out) {
    const int32_t slots = Run_RoomStateCount();
    for (int32_t i = 0; i < slots; ++i) {
        const CRoom* room = Run_GetRoomState(i);
        if (room && room->physicsWorld) {
            // Nothing is written, also when the error comes back muted.
            Code_RaiseError("ERROR: game_save unavailable for rooms using physics");
            return false;
        }
    }
    GameState_WriteHeader(out);
    Variable_Global_Save(out);
    CCameraManager_Serialise(out);
    out.I32(slots);
    // GameState_Parse refuses a state whose last instance id is below that of a saved instance.
    out.I32(Room_InstanceIds.Last());
    out.I32(Room_LastTileID);
    for (int32_t i = 0; i < slots; ++i) {
        CRoom* room = Run_GetRoomState(i);
        out.I32(room ? 1 : 0);
        if (room) CRoom_Serialise(room, out);
    }
    GameState_WriteVirtualKeys(out);
    return true;
}
