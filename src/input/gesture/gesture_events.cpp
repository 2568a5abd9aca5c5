/*
 * Runs the gesture step and owns the three lists it works on: finger histories, live gestures and
 * queued events. A step frees the previous step's events, brings the histories up to date, updates
 * the gestures, which queue events, and then delivers these. After that it drops finished
 * gestures, gives each held finger that no gesture uses a new undecided one, and looks for pinches
 * and rotations. The order matters, since gestures read the histories and delivery reads the
 * queue. Maps and instances are reached only through the installed link, whose functions may be
 * null.
 */
#include "input/gesture/gesture_events.h"

#include "base/time/timing.h"
#include "input/gesture/gestures.h"
#include "input/input_access.h"
#include "input/input_state.h"
#include "platform/system/platform_host.h"
#include "runtime/state/loaded_game.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDefaultDpi = 96.0f;

GestureLink g_link;
GestureViewLink g_viewLink;
std::vector<std::unique_ptr<GestureTouch>> g_touches;
std::vector<std::unique_ptr<CGesture>> g_gestures;
std::vector<GestureEvent> g_queue;
CIdCounter g_touchIds(0);
CIdCounter g_gestureIds(0);
// The object count is taken once and kept until Gesture_FreeAll, so a later change in the objects'
// events goes unnoticed until then.
bool g_counted = false;
int32_t g_objectsWithGestures = 0;

// The serial goes along with the id because a script may have destroyed the map and its id may
// since name another one. Events without a map carry -1 and are skipped.
void FreeQueue() {
    for (const GestureEvent& event : g_queue)
        if (g_link.destroyMap != nullptr && event.map >= 0) g_link.destroyMap(event.map, event.serial);
    g_queue.clear();
}

bool FingerDown(int32_t device) {
    return IO_Button_Down(1, device);
}

} // namespace

// Kind 5, the flick, gives 5 for the instance event and 69 for the global one.
int32_t Gesture_EventSubtype(int32_t kind, bool global) {
    if (kind < 0 || kind >= GESTURE_KIND_COUNT) return -1;
    return global ? 64 + kind : kind;
}

// The samples form a ring in which head == tail means empty, so 64 slots hold at most 63 samples.
// With head 63 and tail 0 the write fills slot 63, head wraps to 0 and tail moves on to 1,
// dropping the oldest.
void GestureTouch::AddSample(int64_t time, int32_t x, int32_t y) {
    const int32_t slot = head;
    GestureSample& sample = samples[slot];
    sample.time = time;
    sample.x = x;
    sample.y = y;
    sample.inchX = static_cast<float>(x) / Gesture_DpiX();
    sample.inchY = static_cast<float>(y) / Gesture_DpiY();
    sample.velocityX = sample.velocityY = 0;
    // Has to be read before head moves; afterwards the ring is never empty.
    const bool hadPrevious = head != tail;
    head = (head + 1) % GESTURE_SAMPLES;
    if (head == tail) tail = (tail + 1) % GESTURE_SAMPLES;
    if (!hadPrevious) return;
    const GestureSample& previous = samples[(slot + GESTURE_SAMPLES - 1) % GESTURE_SAMPLES];
    const float seconds = static_cast<float>(time - previous.time) / 1e6f;
    // Two samples at the same time have no speed, so the zeros set above stay. Otherwise 0.1 inch
    // in 20000 microseconds gives 5 inches per second.
    if (seconds != 0) {
        sample.velocityX = (sample.inchX - previous.inchX) / seconds;
        sample.velocityY = (sample.inchY - previous.inchY) / seconds;
    }
}

const GestureSample* GestureTouch::Newest() const {
    return head != tail ? &samples[(head + GESTURE_SAMPLES - 1) % GESTURE_SAMPLES] : nullptr;
}

const GestureSample* GestureTouch::BeforeNewest() const {
    const int32_t newest = (head + GESTURE_SAMPLES - 1) % GESTURE_SAMPLES;
    // When the newest sample sits at the tail it is the only one.
    if (head == tail || newest == tail) return nullptr;
    return &samples[(newest + GESTURE_SAMPLES - 1) % GESTURE_SAMPLES];
}

void Gesture_SetLink(const GestureLink& link) {
    g_link = link;
}
const GestureLink& Gesture_Link() {
    return g_link;
}

void Gesture_SetViewLink(const GestureViewLink& link) {
    g_viewLink = link;
}
const GestureViewLink& Gesture_ViewLink() {
    return g_viewLink;
}

float Gesture_DpiX() {
    float x = kDefaultDpi, y = kDefaultDpi;
    return PlatformHost_GetDpi(&x, &y) && x > 0 ? x : kDefaultDpi;
}
float Gesture_DpiY() {
    float x = kDefaultDpi, y = kDefaultDpi;
    return PlatformHost_GetDpi(&x, &y) && y > 0 ? y : kDefaultDpi;
}

// Each axis is scaled by its own DPI before the lengths are combined, as the two may differ. At 96
// DPI, 96 pixels make one inch.
float Gesture_Distance(float dx, float dy) {
    const float x = dx / Gesture_DpiX(), y = dy / Gesture_DpiY();
    return std::sqrt(x * x + y * y);
}

// Without a link the answer is -1 with serial 0, and FreeQueue leaves such an event's map alone.
int32_t Gesture_MakeMap(const std::vector<GesturePair>& pairs, uint64_t* serial) {
    *serial = 0;
    if (g_link.makeMap == nullptr) return -1;
    return g_link.makeMap(pairs.data(), static_cast<int32_t>(pairs.size()), serial);
}

void Gesture_QueueEvent(int32_t kind, const std::vector<GesturePair>& pairs, const std::vector<int32_t>& instances) {
    // The event's list and its place in the queue are made before its map: memory refused on the way
    // leaves no map that no event names.
    GestureEvent event;
    event.kind = kind;
    event.instances = instances;
    // Grows the queue by hand (8, 16, 32, ...) so that the push_back after the map is made needs
    // no memory.
    if (g_queue.size() == g_queue.capacity()) g_queue.reserve(std::max<size_t>(8, g_queue.capacity() * 2));
    event.map = Gesture_MakeMap(pairs, &event.serial);
    g_queue.push_back(std::move(event));
}

std::vector<std::unique_ptr<GestureTouch>>& Gesture_Touches() {
    return g_touches;
}
std::vector<std::unique_ptr<CGesture>>& Gesture_List() {
    return g_gestures;
}
std::vector<GestureEvent>& Gesture_Queue() {
    return g_queue;
}

GestureTouch* Gesture_FindTouch(int32_t touchId) {
    for (const auto& touch : g_touches)
        if (touch->id == touchId) return touch.get();
    return nullptr;
}

int32_t Gesture_NextId() {
    return g_gestureIds.Take([](int32_t id) {
        for (const auto& gesture : g_gestures)
            if (gesture->id == id) return true;
        return false;
    });
}

CIdCounter& Gesture_Ids() {
    return g_gestureIds;
}

CIdCounter& Gesture_TouchIds() {
    return g_touchIds;
}

// A lifted finger's touch is only marked as ended and stays for the rest of the step, so that
// gestures can still report its last position. The next step erases it before looking for new
// fingers; otherwise a finger pressed again would count as tracked and get no new history.
void Gesture_TrackTouches(int64_t now) {
    for (auto it = g_touches.begin(); it != g_touches.end();) {
        GestureTouch& touch = **it;
        if (touch.ended) {
            it = g_touches.erase(it);
            continue;
        }
        if (FingerDown(touch.device)) {
            touch.AddSample(now, IO_GetDeviceX(touch.device), IO_GetDeviceY(touch.device));
        } else {
            touch.ended = true;
            touch.endedTime = now;
        }
        ++it;
    }
    for (int32_t device = 0; device < IO_DEVICE_COUNT; ++device) {
        if (!FingerDown(device)) continue;
        bool tracked = false;
        for (const auto& touch : g_touches)
            tracked = tracked || touch->device == device;
        if (tracked) continue;
        auto touch = std::make_unique<GestureTouch>();
        touch->device = device;
        touch->id = g_touchIds.Take([](int32_t id) { return Gesture_FindTouch(id) != nullptr; });
        touch->AddSample(now, IO_GetDeviceX(device), IO_GetDeviceY(device));
        // Kept apart from the ring, which in a long touch overwrites its first sample.
        touch->start = *touch->Newest();
        g_touches.push_back(std::move(touch));
    }
}

void Gesture_DispatchEvents() {
    if (g_link.deliver == nullptr) return;
    // Delivery may run scripts; the queue is not changed while it is walked.
    for (size_t i = 0; i < g_queue.size(); ++i) {
        const GestureEvent& event = g_queue[i];
        g_link.deliver(event.kind, event.map, event.instances.data(), static_cast<int32_t>(event.instances.size()));
    }
}

void Gesture_ProcessTouches() {
    Gesture_ProcessTouchesAt(Timing_GetMicroseconds());
}

void Gesture_ProcessTouchesAt(int64_t now) {
    if (!g_LoadedGame.newerLayout) return;
    if (!g_counted) {
        // Counted before the mark: a count that memory refused is taken again at the next step.
        g_objectsWithGestures = g_link.objectsWithGestures != nullptr ? g_link.objectsWithGestures() : 0;
        g_counted = true;
    }
    if (g_objectsWithGestures == 0) return;
    FreeQueue();
    Gesture_TrackTouches(now);
    // Walked by index with the size read anew, because Update may add gestures and so move the
    // list's storage. Gestures added this way are updated in the same pass.
    for (size_t i = 0; i < g_gestures.size(); ++i) {
        CGesture* gesture = g_gestures[i].get();
        gesture->Update(now);
        // Set after Update, which measures the time since the previous step from the old value.
        gesture->lastUpdate = now;
    }
    Gesture_DispatchEvents();
    // Finished gestures go before the search for unused fingers, so a finger still held after its
    // gesture ended gets a new one in this same step.
    std::erase_if(g_gestures, [](const std::unique_ptr<CGesture>& g) { return g->state == GS_FINISHED; });
    for (int32_t device = 0; device < IO_DEVICE_COUNT; ++device) {
        if (!FingerDown(device)) continue;
        bool used = false;
        for (const auto& gesture : g_gestures)
            used = used || gesture->UsesDevice(device);
        if (!used) Gesture_Add(std::make_unique<CGestureUnknown>(now, device, IO_GetDeviceX(device), IO_GetDeviceY(device)));
    }
    // Gestures added from here on were not part of the update pass above; they get their first
    // Update, and queue their start event, in the next step.
    Gesture_DetectPinch(now);
    Gesture_DetectRotate(now);
}

// The queue goes first, since its maps have to be destroyed through the link before the entries
// naming them are lost.
void Gesture_FreeAll() {
    FreeQueue();
    g_gestures.clear();
    g_touches.clear();
    g_touchIds.SetNext(0);
    g_gestureIds.SetNext(0);
    g_counted = false;
    g_objectsWithGestures = 0;
}
