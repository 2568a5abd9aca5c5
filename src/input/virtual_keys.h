// Virtual keys: up to 128 rectangles in GUI coordinates that turn touches (and the mouse, which is
// touch point 0) inside them into a keyboard key, or into a button of mouse device 0. Each step the
// touch-point snapshot is hit-tested against the active keys and the key flags of the current state
// are set (never cleared) on top of what the window messages gave; each frame the visible keys are drawn
// as white rectangles. The handle of a key is its index + 1. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t IO_VIRTUAL_KEY_COUNT = 128;
constexpr uint16_t IO_VK_ACTIVE = 1;  // hit-tested
constexpr uint16_t IO_VK_VISIBLE = 2; // drawn
// The version word of the saved form.
constexpr int32_t IO_VIRTUAL_KEY_VERSION = 852;

struct IOVirtualKey {
    uint16_t flags; // 0: free
    int16_t index;
    int32_t x1, y1, x2, y2; // x2 = x1 + width, y2 = y1 + height, both exclusive
    int32_t width, height;
    int32_t reserved1, reserved2;
    int32_t key;    // key code 1..255; 0 drives the mouse button instead
    int32_t button; // mouse button 1..5 of device 0, read when key is 0
};

// The table (records in index order) and its record count.
IOVirtualKey* IO_VirtualKeys();
int32_t IO_VirtualKeyCount();

// Every record free, indices set, hit flags clear; the count 128.
void IO_VirtualKeys_Init();

// The first free record, or null.
IOVirtualKey* IO_VirtualKey_FindFree();
// The record freed, for an index inside the table.
void IO_VirtualKey_Delete(int32_t index);
// Every record freed (at each room end).
void IO_VirtualKey_DeleteAll();

// The hit test of one step, after the pending state was copied: every touch point of the snapshot that
// is down is mapped to GUI coordinates, marks the active keys it lies in and is then cleared from the
// snapshot; each active key then sets its pressed flag on its first step under a touch, its held flag
// on the later ones and its released flag on the step after the last touch left it.
void IO_UpdateVirtualKeys();

// What drawing the visible keys needs from the graphics and the window; installed by the runner.
struct IOVirtualKeyDrawLink {
    // The GUI size as set, -1 where unset (then the back buffer's size counts).
    void (*guiSize)(int32_t* width, int32_t* height) = nullptr;
    // The letterbox offset of the window's picture (left, top).
    void (*letterboxOffset)(int32_t* left, int32_t* top) = nullptr;
    // Called once before and once after the rectangles of a frame.
    void (*begin)() = nullptr;
    void (*end)() = nullptr;
    // One opaque white rectangle in window pixels (two triangles).
    void (*fillRect)(float x1, float y1, float x2, float y2) = nullptr;
};
void IO_SetVirtualKeyDrawLink(const IOVirtualKeyDrawLink& link);

// Draws the visible keys over the finished frame; nothing when none is visible or no link is set.
void IO_DrawVirtualKeys();

// The keys as part of a saved game state, as typed 16- and 32-bit writes through the caller's writer.
struct IOStateWriter {
    void* user;
    void (*s16)(void* user, int16_t value);
    void (*s32)(void* user, int32_t value);
};
// Reads answer false when no value was there.
struct IOStateReader {
    void* user;
    bool (*s16)(void* user, int16_t* value);
    bool (*s32)(void* user, int32_t* value);
};
void IO_SaveVirtualKeys(const IOStateWriter& writer);
// A loaded block, not yet in force: the record count and that many records.
struct IOVirtualKeyState {
    int32_t count = 0;
    IOVirtualKey keys[IO_VIRTUAL_KEY_COUNT] = {};
};
// Parses a block into *out. False for another version, a record count outside 0..128 or a state that
// ends early.
[[nodiscard]] bool IO_ReadVirtualKeys(const IOStateReader& reader, IOVirtualKeyState* out);
// The loaded records replace the table from the start and the count becomes the loaded one.
void IO_ApplyVirtualKeys(const IOVirtualKeyState& state);
// Read, then apply when the read succeeded: false, with the keys unchanged, for a block that does not
// parse.
[[nodiscard]] bool IO_LoadVirtualKeys(const IOStateReader& reader);
