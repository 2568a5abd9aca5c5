// Timed sections of the profiler, as the layers below it open them. A section key is kind << 28 | id:
// kind 0 a built-in function by registration index, 1 a code record by code index, 6 an engine
// section (ProfilerEngineSection). Every caller tests g_ProfilerActive first, so a profiler that is off
// costs one test; ProfilerScope does so at both ends, closing its section only while the profiler is
// still active (sections open when it stops are dropped at the next frame). Main thread only.
#pragma once

#include <cstdint>

enum ProfilerKind : int32_t {
    PROFILER_BUILTIN = 0,
    PROFILER_CODE = 1,
    PROFILER_ENGINE = 6,
};

// Engine sections, by their row in the report's name table.
enum ProfilerEngineSection : int32_t {
    PROFILE_HANDLE_COLLISION = 0,
    PROFILE_COLLISION_INSTANCE = 1,
    PROFILE_COMPUTE_BOUNDING_BOX = 2,
    PROFILE_PRECISE_COLLISION = 3,
    PROFILE_HANDLE_STEP = 4,
    PROFILE_INSTANCE_MOVEMENT = 5,
    PROFILE_PHYSICS_WORLD_UPDATE = 6,
    PROFILE_UPDATE_ACTIVE_LISTS = 7,
    PROFILE_HANDLE_ALARM = 8,
    PROFILE_HANDLE_MOUSE = 9,
    PROFILE_HANDLE_OTHER = 10,
    PROFILE_PARTICLES_UPDATE = 11,
    PROFILE_DRAW_ROOM = 12,
    PROFILE_DRAW_THE_ROOM = 13,
    PROFILE_SPRITE_DRAW = 15,
    PROFILE_SPRITE_DRAW_SIMPLE = 16,
    PROFILE_ROOM_SPEED_SYNC = 20,
    PROFILE_DO_A_STEP = 21,
    PROFILE_START_FRAME = 25,
    PROFILE_END_FRAME = 26,
};

// True while the current frame is profiled.
extern bool g_ProfilerActive;

// The profiler's own push and pop, installed when it starts.
struct ProfilerSectionHooks {
    void (*push)(int32_t kind, int32_t id);
    void (*pop)();
};
void Profiler_SetSectionHooks(const ProfilerSectionHooks& hooks);

// Opens a section; the caller has tested g_ProfilerActive.
void Profiler_PushSection(int32_t kind, int32_t id);
// Closes the innermost section when the profiler is active.
void Profiler_EndSection();

// A section for the scope: opened when the profiler is active, closed at the end of the scope (also
// when an exception passes) when it was opened and the profiler is still active.
class ProfilerScope {
  public:
    ProfilerScope(int32_t kind, int32_t id) : m_open(g_ProfilerActive) {
        if (m_open) Profiler_PushSection(kind, id);
    }
    ~ProfilerScope() {
        if (m_open) Profiler_EndSection();
    }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;

  private:
    bool m_open;
};
