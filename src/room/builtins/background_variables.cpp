// The legacy backgrounds of the current room: eight slots, element 0 for any other index. Reads give
// -1 and writes do nothing without a room. Writes convert the value first, then find the slot: a
// conversion that runs script code runs before it is found.
#include "room/background.h"
#include "room/builtins/room_variables.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/conversions/game_variable_values.h"
#include "runtime/registries/builtin_variables.h"

namespace {

constexpr int32_t kSlots = 8;

// The pointer leads into the current room, so callers use it at once and do not hold it across a
// conversion.
RoomBackground* Slot(int32_t index) {
    CRoom* room = Run_GetCurrentRoom();
    return room != nullptr ? &room->backgrounds[GameVarSlot(index, kSlots)] : nullptr;
}

// The colour belongs to the room and not to a slot, so the index argument is ignored.
bool GV_Colour(QXObjectBase*, int32_t, RValue* out) {
    const CRoom* room = Run_GetCurrentRoom();
    return GameVarAnswer(out, room != nullptr ? room->backgroundColour : -1);
}
bool SV_Colour(QXObjectBase*, int32_t, RValue* value) {
    const auto colour = static_cast<uint32_t>(GameVarNearest(value));
    if (CRoom* room = Run_GetCurrentRoom()) room->backgroundColour = colour;
    return true;
}
bool GV_ShowColour(QXObjectBase*, int32_t, RValue* out) {
    const CRoom* room = Run_GetCurrentRoom();
    return GameVarAnswer(out, room != nullptr ? room->showBackgroundColour : -1);
}
bool SV_ShowColour(QXObjectBase*, int32_t, RValue* value) {
    const auto given = GameVarTruth(value);
    if (CRoom* room = Run_GetCurrentRoom()) room->showBackgroundColour = given;
    return true;
}

template <typename T, T RoomBackground::*Field> bool GV_Field(QXObjectBase*, int32_t index, RValue* out) {
    // The field is a template argument, so each variable gets a plain function whose address can
    // be registered, with no captured state. The 8-bit, 32-bit and float fields used here all
    // convert to double without loss.
    const RoomBackground* slot = Slot(index);
    return GameVarAnswer(out, slot != nullptr ? static_cast<double>(slot->*Field) : -1);
}
template <uint8_t RoomBackground::*Field> bool SV_Flag(QXObjectBase*, int32_t index, RValue* value) {
    const auto given = GameVarTruth(value);
    if (RoomBackground* slot = Slot(index)) slot->*Field = given;
    return true;
}
template <typename T, T RoomBackground::*Field> bool SV_Nearest(QXObjectBase*, int32_t index, RValue* value) {
    // The cast to T gives the rounded number the field's own type: signed for the index, unsigned
    // for the blend colour.
    const auto given = static_cast<T>(GameVarNearest(value));
    if (RoomBackground* slot = Slot(index)) slot->*Field = given;
    return true;
}
template <float RoomBackground::*Field> bool SV_Float(QXObjectBase*, int32_t index, RValue* value) {
    const auto given = Double_ToFloat(RValue_ToReal(value));
    if (RoomBackground* slot = Slot(index)) slot->*Field = given;
    return true;
}

// The size of the slot's background resource; 0 when it does not exist or there is no room.
template <bool Width> bool GV_Size(QXObjectBase*, int32_t index, RValue* out) {
    const RoomBackground* slot = Slot(index);
    // The slot stores only an index, which may name no background. This test makes the pointer
    // taken below non-null.
    if (slot == nullptr || !Background_Exists(slot->index)) return GameVarAnswer(out, 0);
    const CBackground* background = Background_Data(slot->index);
    // The size is that of the resource itself; the slot's xscale and yscale are not applied.
    return GameVarAnswer(out, Width ? background->GetWidth() : background->GetHeight());
}

// Registers the getter and setter of one 8-bit field under a name. Both are built from the same
// field, so they cannot get out of step, and a field of another type fails to compile.
#define HC_FLAG(name, field)                                                                                 \
    Variable_BuiltIn_Add(name, GV_Field<uint8_t, &RoomBackground::field>, SV_Flag<&RoomBackground::field>)
// The same for a float field.
#define HC_FLOAT(name, field)                                                                                \
    Variable_BuiltIn_Add(name, GV_Field<float, &RoomBackground::field>, SV_Float<&RoomBackground::field>)

} // namespace

void GameVariables_RegisterBackgrounds() {
    // Both spellings are registered with the same functions, so a write through one is seen by a
    // read through the other.
    Variable_BuiltIn_Add("background_color", GV_Colour, SV_Colour);
    Variable_BuiltIn_Add("background_showcolor", GV_ShowColour, SV_ShowColour);
    Variable_BuiltIn_Add("background_colour", GV_Colour, SV_Colour);
    Variable_BuiltIn_Add("background_showcolour", GV_ShowColour, SV_ShowColour);
    HC_FLAG("background_visible", visible);
    HC_FLAG("background_foreground", foreground);
    // Registered by hand, as the blend colour is below, because neither macro fits an integer of
    // 32 bits.
    Variable_BuiltIn_Add("background_index", GV_Field<int32_t, &RoomBackground::index>,
                         SV_Nearest<int32_t, &RoomBackground::index>);
    HC_FLOAT("background_x", x);
    HC_FLOAT("background_y", y);
    // No setter: the size is worked out from the background resource on each read, and the slot
    // has no field to write.
    Variable_BuiltIn_Add("background_width", GV_Size<true>, nullptr);
    Variable_BuiltIn_Add("background_height", GV_Size<false>, nullptr);
    HC_FLAG("background_htiled", tileHorizontally);
    HC_FLAG("background_vtiled", tileVertically);
    HC_FLOAT("background_xscale", xscale);
    HC_FLOAT("background_yscale", yscale);
    HC_FLOAT("background_hspeed", hspeed);
    HC_FLOAT("background_vspeed", vspeed);
    Variable_BuiltIn_Add("background_blend", GV_Field<uint32_t, &RoomBackground::blend>,
                         SV_Nearest<uint32_t, &RoomBackground::blend>);
    HC_FLOAT("background_alpha", alpha);
}

#undef HC_FLAG
#undef HC_FLOAT
