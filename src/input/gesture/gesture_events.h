// Touch input turned into Gesture events (event type 13): once per step, in the mouse phase, the
// fingers (devices 0..9 with button 1 held) are tracked as touch histories, the live gestures are
// updated (gestures.h) and the events they queued are delivered, each with a ds map of positions as
// event_data, to the instances under the gesture (subtype kind) and globally (subtype 64 + kind). The
// maps of a step's events are destroyed at the start of the next step. Nothing is tracked in a game
// whose objects have no Gesture event. Main thread only.
#pragma once

#include "base/numbers/counters.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

enum GestureKind : int32_t {
    GESTURE_TAP, GESTURE_DOUBLE_TAP, GESTURE_DRAG_START, GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK,
    GESTURE_PINCH_START, GESTURE_PINCH_IN, GESTURE_PINCH_OUT, GESTURE_PINCH_END, GESTURE_ROTATE_START,
    GESTURE_ROTATING, GESTURE_ROTATE_END, GESTURE_KIND_COUNT
};

// The event subtype of a kind: the kind for the instance event, 64 + kind for the global one; -1
// outside 0..12.
int32_t Gesture_EventSubtype(int32_t kind, bool global);

constexpr int32_t GESTURE_SAMPLES = 64;

struct GestureSample {
    int64_t time; // microseconds
    int32_t x, y; // window pixels
    float inchX, inchY;
    float velocityX, velocityY; // inches per second
};

// The history of one finger.
struct GestureTouch {
    int32_t device;
    int32_t id;
    GestureSample start;
    GestureSample samples[GESTURE_SAMPLES];
    int32_t head = 0, tail = 0; // head: the next slot; equal when empty
    bool ended = false;
    int64_t endedTime = 0;

    void AddSample(int64_t time, int32_t x, int32_t y);
    // The newest sample and the one before it; null when there is none.
    const GestureSample* Newest() const;
    const GestureSample* BeforeNewest() const;
};

// One map entry: a key and a number.
using GesturePair = std::pair<const char*, double>;

// What gestures need of the instance layer above: installed by it, faked in tests.
struct GestureLink {
    // The number of objects that have any Gesture event (subtypes 0..12 and 64..76).
    int32_t (*objectsWithGestures)() = nullptr;
    // The live instances with the Gesture event subtype whose shape holds the window point, by id;
    // with append, added without duplicates, else the list is emptied first.
    void (*collect)(int32_t subtype, int32_t x, int32_t y, std::vector<int32_t>* ids, bool append) = nullptr;
    // A new ds map of the pairs; its id, and in *serial what tells it apart from a newer map of the id;
    // -1, nothing kept, when memory refused it.
    int32_t (*makeMap)(const GesturePair* pairs, int32_t count, uint64_t* serial) = nullptr;
    // Destroys the map when it is still the one of the serial.
    void (*destroyMap)(int32_t id, uint64_t serial) = nullptr;
    // Delivers one event: the instance event to the listed instances, then the global event.
    void (*deliver)(int32_t kind, int32_t map, const int32_t* ids, int32_t count) = nullptr;
};
void Gesture_SetLink(const GestureLink& link);
const GestureLink& Gesture_Link();

// The window's views, which the runner keeps and installs: the view under a window point (-1 when none)
// and a window point through a view into the room. Without them no view is found, and a point maps into
// the room through the input layer's window mapping (input_hooks.h).
struct GestureViewLink {
    int32_t (*findViewAt)(int32_t x, int32_t y) = nullptr;
    void (*viewToRoom)(int32_t view, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) = nullptr;
};
void Gesture_SetViewLink(const GestureViewLink& link);
const GestureViewLink& Gesture_ViewLink();

// The pixel distance in inches of the screen.
float Gesture_Distance(float dx, float dy);
// The screen's pixels per inch; 96 when the video system cannot tell.
float Gesture_DpiX();
float Gesture_DpiY();

// A queued event: it owns its copy of the instance ids.
struct GestureEvent {
    int32_t kind;
    int32_t map;
    uint64_t serial;
    std::vector<int32_t> instances;
};
void Gesture_QueueEvent(int32_t kind, const std::vector<GesturePair>& pairs, const std::vector<int32_t>& instances);
// The map of a pair list through the link (-1 without one).
int32_t Gesture_MakeMap(const std::vector<GesturePair>& pairs, uint64_t* serial);

class CGesture;
// The three lists: touches, gestures and this step's queued events.
std::vector<std::unique_ptr<GestureTouch>>& Gesture_Touches();
std::vector<std::unique_ptr<CGesture>>& Gesture_List();
std::vector<GestureEvent>& Gesture_Queue();
GestureTouch* Gesture_FindTouch(int32_t touchId);
// The next gesture id. Gesture and touch ids count from 0 and, past INT32_MAX, from 0 again, passing
// over the ids of the gestures and touches still held.
int32_t Gesture_NextId();
// The two counters (tests set them).
CIdCounter& Gesture_Ids();
CIdCounter& Gesture_TouchIds();

// The step's gesture work (from the mouse phase) at the engine clock's time, or at now (microseconds).
// Only games of the newer layout track gestures.
void Gesture_ProcessTouches();
void Gesture_ProcessTouchesAt(int64_t now);
void Gesture_TrackTouches(int64_t now);
void Gesture_DispatchEvents();
// Every gesture, touch and queued event (with its map) freed; the counters and the decision whether
// objects use gestures start again.
void Gesture_FreeAll();
