// The instance's saved fields: one table of the built-in fields that saved game states and rollback
// snapshots store, in the order both store them. A row says which of the two carries the field, whether
// it is stored only with a path state, its type and how it is read from and written to an instance;
// each format walks the table with its own reader and writer (saved_values.h, rollback_bytes.h), so
// the bytes of both stay what they are. Rows without a setter (the id, the flags, the object, whether
// there is a path) are applied by each format itself, since the two differ there. Main thread only.
#pragma once

#include <bit>
#include <cstdint>
#include <span>

class CInstance;

// The bit of each format in a row's formats.
constexpr uint8_t kInstanceFieldInSavedGames = 1;
constexpr uint8_t kInstanceFieldInSnapshots = 2;

// How a value is stored: 4 bytes, except the mouse-over state that snapshots keep in 2.
enum class InstanceFieldType : uint8_t { I32, U32, F32, I16 };

// The value slots, in table order; a row of several values (the alarms) takes consecutive slots.
enum InstanceField : uint8_t {
    IF_ID,
    IF_FLAGS,
    IF_OBJECT_INDEX,
    IF_SPRITE_INDEX,
    IF_SEQUENCE_POSITION,
    IF_SEQUENCE_POSITION_PREVIOUS,
    IF_SEQUENCE_SPEED_SCALE,
    IF_IMAGE_INDEX,
    IF_IMAGE_SPEED,
    IF_IMAGE_XSCALE,
    IF_IMAGE_YSCALE,
    IF_IMAGE_ANGLE,
    IF_IMAGE_ALPHA,
    IF_IMAGE_BLEND,
    IF_MASK_INDEX,
    IF_DEPTH,
    IF_X,
    IF_Y,
    IF_XSTART,
    IF_YSTART,
    IF_XPREVIOUS,
    IF_YPREVIOUS,
    IF_DIRECTION,
    IF_SPEED,
    IF_FRICTION,
    IF_GRAVITY_DIRECTION,
    IF_GRAVITY,
    IF_HSPEED,
    IF_VSPEED,
    IF_BBOX_LEFT,
    IF_BBOX_RIGHT,
    IF_BBOX_TOP,
    IF_BBOX_BOTTOM,
    IF_PERSISTENT,
    IF_ALARMS,
    IF_HAS_PATH = IF_ALARMS + 12,
    IF_PATH_INDEX,
    IF_PATH_POSITION,
    IF_PATH_POSITION_PREVIOUS,
    IF_PATH_SPEED,
    IF_PATH_SCALE,
    IF_PATH_ORIENTATION,
    IF_PATH_END_ACTION,
    IF_PATH_START_X,
    IF_PATH_START_Y,
    IF_TIMELINE_INDEX,
    IF_TIMELINE_POSITION_PREVIOUS,
    IF_TIMELINE_POSITION,
    IF_TIMELINE_SPEED,
    IF_LAYER_ID,
    IF_MOUSE_OVER,
    IF_LAST_IMAGE_NUMBER,
    IF_SLOT_COUNT
};

struct InstanceSavedField {
    InstanceField slot; // the first slot of the row
    uint8_t count;      // values in the row
    InstanceFieldType type;
    uint8_t formats;   // kInstanceFieldIn... bits
    bool withPath;     // stored only when the instance has a path state
    const char* label; // how the rollback state comparison names the field
    // The value at index i of the row, as its 4 bits (an I16 sign-extended). Path rows need a path state.
    uint32_t (*get)(const CInstance& instance, int i);
    // Sets the value at index i; null for the rows each format applies itself.
    void (*set)(CInstance& instance, int i, uint32_t bits);
};

// The rows in slot order.
std::span<const InstanceSavedField> InstanceFields_Table();

// One value per slot, each as its 4 bits.
struct InstanceFieldValues {
    uint32_t bits[IF_SLOT_COUNT] = {};

    int32_t I32(InstanceField slot) const { return static_cast<int32_t>(bits[slot]); }
    uint32_t U32(InstanceField slot) const { return bits[slot]; }
    float F32(InstanceField slot) const { return std::bit_cast<float>(bits[slot]); }
};

// The instance's values of the rows of the formats given (its box recomputed first when it is dirty);
// path rows only when it has a path state. Slots of other rows stay 0.
void InstanceFields_Gather(CInstance* instance, uint8_t formats, InstanceFieldValues* out);
// Sets every row of the formats given that has a setter, in table order; path rows only when withPath
// is set (the first of them makes the path state).
void InstanceFields_Apply(CInstance* instance, uint8_t formats, const InstanceFieldValues& values,
                          bool withPath);
