// The input keys block of a saved game state: the input subsystem's own form, written and parsed
// through the state's typed values.
#include "input/virtual_keys.h"
#include "room/game_state/game_state_records.h"
#include "runtime/saving/saved_values.h"

void GameState_WriteVirtualKeys(SavedValueWriter& out) {
    const IOStateWriter writer{
        &out,
        [](void* user, int16_t value) { static_cast<SavedValueWriter*>(user)->I16(value); },
        [](void* user, int32_t value) { static_cast<SavedValueWriter*>(user)->I32(value); },
    };
    IO_SaveVirtualKeys(writer);
}

bool GameState_ReadVirtualKeys(SavedValueReader& in, IOVirtualKeyState* out) {
    const IOStateReader reader{
        &in,
        [](void* user, int16_t* value) {
            auto* values = static_cast<SavedValueReader*>(user);
            *value = values->I16();
            return !values->Failed();
        },
        [](void* user, int32_t* value) {
            auto* values = static_cast<SavedValueReader*>(user);
            *value = values->I32();
            return !values->Failed();
        },
    };
    return IO_ReadVirtualKeys(reader, out);
}
