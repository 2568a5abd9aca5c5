// Runs the game from a data file in this process, as the executable does, with an offscreen window,
// no audio (or, when asked, audio on the null output device), a fixed random seed and a virtual clock
// (frames do not wait). The integrity check of every record family runs at the start-up, at each
// frame's end and at the shut-down, and ends the process on a broken rule. The test scripts the mouse,
// runs frames and reads the game's globals and instances between frames. One driver at a time.
#pragma once

#include "game/game_symbols.h"
#include "runtime/values/rvalue.h"

#include <cstdint>
#include <string>
#include <vector>

class CInstance;
struct GameLinkRecord;

// Off: the game runs under -noaudio. NullDevice: audio is on, mixed into SDL's dummy output, so voices
// play, loop and stop as in a real run, and nothing is heard.
enum class DriverAudio { Off, NullDevice };

class GameDriver {
  public:
    // Starts the game file with the given extra options (after -game <path>); true once it runs.
    bool Start(const std::string& dataPath, uint32_t seed = 1, const std::vector<std::string>& options = {},
               DriverAudio audio = DriverAudio::Off);
    // The compiled code the next start binds: the game's own link record unless a test gives another
    // filler (one whose function table holds the test's event bodies).
    void SetLinkRecord(bool (*init)(GameLinkRecord* record)) { m_linkInit = init; }
    // Ends the run (game end, shut-down) when one is going.
    void Stop();
    ~GameDriver() { Stop(); }

    // Runs n frames (stops early when the game stops running); answers the frames run.
    int32_t Frames(int32_t n);

    // The scripted mouse. MoveMouse takes a point of the room (the game's base size) and puts the cursor
    // on the window's pixel that shows it (the offscreen window may be smaller than the room, and the
    // picture is stretched to it), so the game reads it back within a window pixel.
    void MoveMouse(int32_t x, int32_t y);
    void Press(int32_t button = 1);
    void Release(int32_t button = 1);
    // A key (virtual key number) going down and coming up.
    void PressKey(int32_t key);
    void ReleaseKey(int32_t key);

    // Global v as a number (NaN when it holds no number).
    static double GlobalNumber(GameVariable v);
    // The first live instance of an object in the current room, or null; how many there are.
    static CInstance* First(int32_t object);
    static int32_t Count(int32_t object);
    static std::vector<CInstance*> All(int32_t object);
    // Instance variable v of an instance as a number (NaN when unset).
    static double InstanceNumber(CInstance* instance, GameVariable v);
    // Built-in variable v (mouse_x, room_speed ...) read for self, as a number.
    static double BuiltinNumber(GameVariable v, CInstance* self = nullptr);

  private:
    bool m_running = false;
    bool (*m_linkInit)(GameLinkRecord* record) = nullptr;
    int32_t m_mouseX = 0, m_mouseY = 0;
};
