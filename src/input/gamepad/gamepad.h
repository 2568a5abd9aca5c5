// The record behind one gamepad slot: button, axis and hat values of the current and the previous
// step, thresholds, vibration, the controller mapping and the connection state. Button and axis codes
// as the record reads them (after the slot's code translation, gamepad_slots.h):
//   - a plain index n below 0x1000 addresses button n or axis n;
//   - an axis code with 0x8000 reads the axis inverted;
//   - a button code with 0x1000 reads half of an axis as a button: the axis is the code without
//     0x1000, 0x2000 and 0x4000; 0x2000 selects the negative half, else the positive one;
//   - an axis code with 0x1000 reads button (code without 0x1000) as an axis value.
// A disconnected pad reads as empty: counts 0, values 0. Main thread only.
#pragma once

#include "runtime/values/rvalue.h"

#include <cstdint>
#include <string>
#include <vector>

struct GamepadMapping;

struct GamepadOption {
    std::string name;
    RValue value;
    bool changed;
};

class CGamepad {
  public:
    CGamepad(int32_t buttons, int32_t axes);
    ~CGamepad();
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    int32_t GetButtonCount() const { return connected ? buttonCount : 0; }
    int32_t GetAxisCount() const { return connected ? axisCount : 0; }
    int32_t GetHatCount() const { return connected ? hatCount : 0; }
    int32_t GetHatValue(int32_t n) const;

    float GetAxisValue(int32_t code) const;
    float GetButtonValue(int32_t code) const;
    bool IsButtonDown(int32_t code) const;
    bool IsButtonPressed(int32_t code) const;
    bool IsButtonReleased(int32_t code) const;

    // Current values become the previous ones, then the new ones are copied in (null: kept).
    void Update(const float* buttons, const float* axes);
    void UpdateWithHats(const float* buttons, const float* axes, const int32_t* hats);
    // New counts; each array whose count changed is reallocated cleared. Memory refused for one kind
    // (buttons, axes, hats) leaves that kind's count and both its readings as they were.
    void Resize(int32_t buttons, int32_t axes);
    void ResizeWithHats(int32_t buttons, int32_t axes, int32_t hats);

    void SetDescription(const char* text);
    void SetVibration(float left, float right);
    // Stores the GUID text of the 16 bytes and looks its mapping up in the mapping list (a private
    // mapping is freed first); logs "No gamepad mapping found for GUID %s\n" when there is none.
    void SetGUID(const uint8_t guid[16]);
    // The mapping parsed from the line becomes the pad's private one (none when it does not parse);
    // memory refused for it keeps the pad's mapping.
    void SetTestMapping(const char* line);
    void RemoveMapping();
    const char* GetGUID() const { return guid.empty() ? nullptr : guid.c_str(); }
    // The mapping as a line, empty without one.
    std::string GetMappingText() const;
    GamepadOption* FindOption(const char* name);
    bool SetOption(const char* name, const RValue* value);

    // Sets the connection state, posting "gamepad discovered" or "gamepad lost" on a change; a
    // disconnected pad's values and options are cleared.
    void SetConnected(bool now);
    // Frees the arrays, a private mapping, the GUID text and the options.
    void FreeArrays();

    bool connected = false;
    int32_t buttonCount = 0, axisCount = 0, hatCount = 0;
    std::vector<float> previousButtons, currentButtons;
    std::vector<float> currentAxes, previousAxes;
    std::vector<int32_t> currentHats, previousHats;
    GamepadMapping* mapping = nullptr;
    std::string guid;
    float buttonThreshold = 0.5f;
    float axisDeadzone = 0.0f;
    float vibrationLeft = 0.0f, vibrationRight = 0.0f;
    std::string description;
    std::vector<GamepadOption> options;

  private:
    // The button or half-axis value of a button code, from the current or the previous values; false
    // when the code addresses nothing.
    bool ButtonReading(int32_t code, bool previous, float* value) const;
    void FreePrivateMapping();
};

// What the pads hand to the layers above: the connection events ("gamepad discovered" or "gamepad
// lost" with the slot, -1 for a pad in no slot), posted as asynchronous events. Installed by io; null:
// not posted.
using GamepadEventPoster = void (*)(const char* eventType, int32_t slot);
void Gamepad_SetEventPoster(GamepadEventPoster poster);
// Gamepad_PostEvent: SetConnected under its engine name.
void Gamepad_PostEvent(CGamepad* pad, bool connected);
