/*
 * Turns touches into key and button flags by comparing two hit arrays, one for the current step
 * and one for the step before. The snapshot must be filled before IO_UpdateVirtualKeys, which
 * hit-tests the table, works out the edges and then keeps the hits for the next step. Drawing
 * reads the same table and reaches the renderer through installed callbacks. Saving and loading
 * carry the count and the records but not the hit arrays.
 */
#include "input/virtual_keys.h"

#include "input/input_hooks.h"
#include "input/input_state.h"
#include "input/touch_points.h"

#include <cstring>
#include <initializer_list>
#include <limits>

namespace {

IOVirtualKey g_keys[IO_VIRTUAL_KEY_COUNT];
// Bounds searching, hit testing, drawing and saving. A loaded block can lower it, and records past
// it then stay in the array but are ignored until IO_VirtualKeys_Init restores 128.
int32_t g_count = IO_VIRTUAL_KEY_COUNT;
bool g_hitNow[IO_VIRTUAL_KEY_COUNT];
bool g_hitBefore[IO_VIRTUAL_KEY_COUNT];
IOVirtualKeyDrawLink g_drawLink;

// Sets one flag of the key's target: its key code, else its mouse button of device 0.
enum class Edge { Pressed, Held, Released };
void SetFlag(const IOVirtualKey& key, Edge edge) {
    uint8_t* flags;
    int32_t slot;
    if (key.key != 0) {
        // The code indexes the flag array directly, and loading does not check it, so an invalid
        // one has to stop here.
        if (!IO_ValidKey(key.key)) return;
        IOKeyFlags& keys = g_IOState.keys;
        flags = edge == Edge::Pressed ? keys.pressed : edge == Edge::Held ? keys.held : keys.released;
        slot = key.key;
    } else {
        if (!IO_ValidButton(key.button)) return;
        IOButtonFlags& buttons = g_IOState.buttons[0];
        flags = edge == Edge::Pressed ? buttons.pressed : edge == Edge::Held ? buttons.held : buttons.released;
        // Buttons count from 1 and the array from 0: button 5 writes slot 4.
        slot = key.button - 1;
    }
    flags[slot] = 1;
}

// A GUI coordinate truncated towards zero; one beyond the 32-bit range saturates (NaN gives 0).
int32_t GuiCoordinate(float value) {
    // NaN is the one value unequal to itself. It would pass both range tests below and reach the
    // cast, which is undefined for it.
    if (!(value == value)) return 0;
    // As a float this limit is 2147483648, so the largest value that reaches the cast is
    // 2147483520, which fits.
    if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

void MarkHits(int32_t gx, int32_t gy) {
    for (int32_t i = 0; i < g_count; ++i) {
        const IOVirtualKey& key = g_keys[i];
        // With x1 = 10 and x2 = 20, x hits from 10 to 19, so adjoining keys share no pixel. The
        // loop goes on after a hit: overlapping keys are all marked.
        if ((key.flags & IO_VK_ACTIVE) && gx >= key.x1 && gx < key.x2 && gy >= key.y1 && gy < key.y2)
            g_hitNow[i] = true;
    }
}

} // namespace

IOVirtualKey* IO_VirtualKeys() {
    return g_keys;
}
int32_t IO_VirtualKeyCount() {
    return g_count;
}

void IO_VirtualKeys_Init() {
    std::memset(g_keys, 0, sizeof g_keys);
    for (int32_t i = 0; i < IO_VIRTUAL_KEY_COUNT; ++i)
        g_keys[i].index = static_cast<int16_t>(i);
    g_count = IO_VIRTUAL_KEY_COUNT;
    std::memset(g_hitNow, 0, sizeof g_hitNow);
    std::memset(g_hitBefore, 0, sizeof g_hitBefore);
}

// A record counts as free until its flags are set, so a second call before that returns the same
// one.
IOVirtualKey* IO_VirtualKey_FindFree() {
    for (int32_t i = 0; i < g_count; ++i)
        if (g_keys[i].flags == 0) return &g_keys[i];
    return nullptr;
}

void IO_VirtualKey_Delete(int32_t index) {
    if (index >= 0 && index < IO_VIRTUAL_KEY_COUNT) g_keys[index].flags = 0;
}

void IO_VirtualKey_DeleteAll() {
    for (IOVirtualKey& key : g_keys)
        key.flags = 0;
}

void IO_UpdateVirtualKeys() {
    std::memset(g_hitNow, 0, sizeof g_hitNow);
    for (IOTouchPoint& point : g_IOTouchSnapshot) {
        if ((point.state & 0x80000000u) == 0) continue;
        float gx, gy;
        Display_WindowToGui(static_cast<float>(point.x), static_cast<float>(point.y), &gx, &gy);
        MarkHits(GuiCoordinate(gx), GuiCoordinate(gy));
        // The snapshot is used up here, so a further step before the next copy sees no touch. The
        // live table is untouched, and a finger still down returns with that copy.
        point.state = 0;
    }
    for (int32_t i = 0; i < g_count; ++i) {
        // Inactive records set no flag, not even released when they were hit the step before.
        if ((g_keys[i].flags & IO_VK_ACTIVE) == 0) continue;
        // A key touched for three steps and then left gives pressed, held, held, released; the
        // first step sets pressed alone.
        if (g_hitNow[i])
            SetFlag(g_keys[i], g_hitBefore[i] ? Edge::Held : Edge::Pressed);
        else if (g_hitBefore[i])
            SetFlag(g_keys[i], Edge::Released);
    }
    std::memcpy(g_hitBefore, g_hitNow, sizeof g_hitBefore);
}

void IO_SetVirtualKeyDrawLink(const IOVirtualKeyDrawLink& link) {
    g_drawLink = link;
}

void IO_DrawVirtualKeys() {
    const IOVirtualKeyDrawLink& link = g_drawLink;
    // The rectangle callback is the one that drawing requires; each of the others is tested before
    // use.
    if (link.fillRect == nullptr) return;
    bool anyVisible = false;
    for (int32_t i = 0; i < g_count && !anyVisible; ++i)
        anyVisible = (g_keys[i].flags & IO_VK_VISIBLE) != 0;
    if (!anyVisible) return;

    int32_t backWidth, backHeight;
    IO_GetBackBufferSize(&backWidth, &backHeight);
    int32_t guiWidth = -1, guiHeight = -1;
    if (link.guiSize != nullptr) link.guiSize(&guiWidth, &guiHeight);
    if (guiWidth < 0) guiWidth = backWidth;
    if (guiHeight < 0) guiHeight = backHeight;
    // Either size would be a divisor below.
    if (guiWidth == 0 || guiHeight == 0) return;
    int32_t left = 0, top = 0;
    if (link.letterboxOffset != nullptr) link.letterboxOffset(&left, &top);
    // The offset is taken off both sides: a back buffer 1920 wide with left 240 and a GUI width of
    // 720 gives (1920 - 480) / 720 = 2, so x1 = 10 is drawn at 10 * 2 + 240 = 260.
    const float xScale = static_cast<float>(backWidth - 2 * left) / static_cast<float>(guiWidth);
    const float yScale = static_cast<float>(backHeight - 2 * top) / static_cast<float>(guiHeight);

    if (link.begin != nullptr) link.begin();
    for (int32_t i = 0; i < g_count; ++i) {
        const IOVirtualKey& key = g_keys[i];
        if ((key.flags & IO_VK_VISIBLE) == 0) continue;
        link.fillRect(static_cast<float>(key.x1) * xScale + static_cast<float>(left),
                      static_cast<float>(key.y1) * yScale + static_cast<float>(top),
                      static_cast<float>(key.x2) * xScale + static_cast<float>(left),
                      static_cast<float>(key.y2) * yScale + static_cast<float>(top));
    }
    if (link.end != nullptr) link.end();
}

// The order and width of these writes must match IO_ReadVirtualKeys field for field.
void IO_SaveVirtualKeys(const IOStateWriter& writer) {
    writer.s32(writer.user, IO_VIRTUAL_KEY_VERSION);
    writer.s32(writer.user, g_count);
    for (int32_t i = 0; i < g_count; ++i) {
        const IOVirtualKey& key = g_keys[i];
        writer.s16(writer.user, static_cast<int16_t>(key.flags));
        writer.s16(writer.user, key.index);
        for (const int32_t value : {key.x1, key.y1, key.x2, key.y2, key.width, key.height, key.reserved1,
                                    key.reserved2, key.key, key.button})
            writer.s32(writer.user, value);
    }
}

bool IO_ReadVirtualKeys(const IOStateReader& reader, IOVirtualKeyState* out) {
    int32_t version = 0, count = 0;
    if (!reader.s32(reader.user, &version) || version != IO_VIRTUAL_KEY_VERSION) return false;
    // This bound keeps the reads below inside out->keys and the later copy inside g_keys.
    if (!reader.s32(reader.user, &count) || count < 0 || count > IO_VIRTUAL_KEY_COUNT) return false;
    for (int32_t i = 0; i < count; ++i) {
        IOVirtualKey& key = out->keys[i];
        int16_t flags;
        if (!reader.s16(reader.user, &flags) || !reader.s16(reader.user, &key.index)) return false;
        key.flags = static_cast<uint16_t>(flags);
        for (int32_t* field : {&key.x1, &key.y1, &key.x2, &key.y2, &key.width, &key.height, &key.reserved1,
                               &key.reserved2, &key.key, &key.button})
            if (!reader.s32(reader.user, field)) return false;
    }
    // Set last, so after a failed read the records may be partly overwritten while the count is
    // still the caller's.
    out->count = count;
    return true;
}

// The count must lie in 0..128, as a successful IO_ReadVirtualKeys leaves it, because the copy
// size comes straight from it.
void IO_ApplyVirtualKeys(const IOVirtualKeyState& state) {
    std::memcpy(g_keys, state.keys, sizeof(IOVirtualKey) * static_cast<size_t>(state.count));
    g_count = state.count;
}

bool IO_LoadVirtualKeys(const IOStateReader& reader) {
    // Parsing into a local copy keeps a block that ends early from leaving the table half
    // replaced.
    IOVirtualKeyState loaded;
    if (!IO_ReadVirtualKeys(reader, &loaded)) return false;
    IO_ApplyVirtualKeys(loaded);
    return true;
}
