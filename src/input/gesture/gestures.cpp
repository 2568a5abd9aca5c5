/*
 * Recognises gestures as small state machines, each advanced by one Update per step. A new finger
 * starts as undecided and turns into a tap or a drag; a tap may go on to a double tap or a drag.
 * Pinch and rotate are started by the two detection functions, which compare the histories of
 * finger pairs, and they run beside the single-finger gestures. Each Update builds its list of map
 * entries with SendEvent, gathers instances through the link and hands both to Gesture_QueueEvent.
 * A gesture leaves by setting GS_FINISHED; the step code removes it after delivery.
 */
#include "input/gesture/gestures.h"

#include "input/gesture/gesture_settings.h"
#include "input/input_access.h"
#include "input/input_hooks.h"

#include "base/numbers/math_util.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
// Degrees in one radian: multiplying turns radians into degrees, dividing does the reverse, so 45
// / kDegrees is about 0.785.
constexpr float kDegrees = 57.295776f;

// Window positions are any 32-bit integers (a played recording holds what it holds): a position carried
// as a float is brought back into that range, and two positions are compared in 64 bits.
void RoomPosition(int32_t view, float x, float y, int32_t* roomX, int32_t* roomY) {
    const int32_t wx = Math_DoubleToInt32(x), wy = Math_DoubleToInt32(y);
    // Without a view, or without the runner's function for it, the point goes through the input
    // layer's window mapping.
    if (view >= 0 && Gesture_ViewLink().viewToRoom != nullptr)
        Gesture_ViewLink().viewToRoom(view, wx, wy, roomX, roomY);
    else
        IO_WindowToRoom(wx, wy, roomX, roomY);
}

int32_t ViewAt(int32_t x, int32_t y) {
    return Gesture_ViewLink().findViewAt != nullptr ? Gesture_ViewLink().findViewAt(x, y) : -1;
}

// An angle difference brought into -pi..pi.
float Wrap(float change) {
    // A turn from 350 to 10 degrees arrives as -340 and leaves as 20, the short way round.
    while (change > kPi)
        change -= 2 * kPi;
    while (change < -kPi)
        change += 2 * kPi;
    return change;
}

float Length(float x, float y) {
    return std::sqrt(x * x + y * y);
}

// How far a position moved from one to the other.
int64_t Between(int32_t from, int32_t to) {
    return static_cast<int64_t>(to) - from;
}
float FloatBetween(int32_t from, int32_t to) {
    return static_cast<float>(Between(from, to));
}

// The point halfway between two positions.
float Midpoint(int32_t a, int32_t b) {
    // Added in 64 bits, as two large positions would overflow 32. Halving the float keeps the half
    // pixel: 10 and 13 give 11.5.
    return static_cast<float>(static_cast<int64_t>(a) + b) / 2;
}

} // namespace

// Measured from the positive y direction towards positive x, in 0..2 pi: (0, 1) gives 0, (1, 0) a
// quarter turn, (0, -1) a half and (-1, 0) three quarters. A zero vector also gives 0, the same as
// (0, 1), so callers for whom that matters test for it first.
float Gesture_Angle(float dx, float dy) {
    const float length = Length(dx, dy);
    if (length == 0) return 0;
    // Rounding can push the ratio a little past 1, where acos answers NaN; hence the clamp.
    float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, dy / length)));
    // acos covers only the half with dx >= 0, so the other half is mirrored.
    if (dx < 0) angle = 2 * kPi - angle;
    return angle;
}

CGesture::CGesture(int32_t gestureType, int64_t now)
    : id(Gesture_NextId()), type(gestureType), startTime(now), lastUpdate(now) {}

// Takes ownership. When called from an Update, the new gesture lands behind the running one and
// still gets its own Update in that step.
void Gesture_Add(std::unique_ptr<CGesture> gesture) {
    Gesture_List().push_back(std::move(gesture));
}

// Previous equals current at first, so the first difference reported is zero.
CSingleFingerGesture::CSingleFingerGesture(int32_t gestureType, int64_t now, int32_t d, int32_t x, int32_t y,
                                           int32_t sx, int32_t sy)
    : CGesture(gestureType, now), device(d), currentX(x), currentY(y), previousX(x), previousY(y), startX(sx),
      startY(sy) {}

bool CSingleFingerGesture::Held() const {
    return IO_Button_Down(1, device);
}

// Moves current to previous and reads the new position. Once the finger is up nothing changes:
// both positions keep the last held move, which the drag needs for its release speed.
void CSingleFingerGesture::TrackMotion(int64_t now) {
    if (!Held()) return;
    previousX = currentX;
    previousY = currentY;
    currentX = IO_GetDeviceX(device);
    currentY = IO_GetDeviceY(device);
    moveX = Between(previousX, currentX);
    moveY = Between(previousY, currentY);
    // lastUpdate still holds the previous step's time here. With no time passed the old speed
    // stays, which avoids dividing by zero.
    if (now > lastUpdate)
        speed = Gesture_Distance(static_cast<float>(moveX), static_cast<float>(moveY)) /
                (static_cast<float>(now - lastUpdate) / 1e6f);
    // The first view found is kept for the life of the gesture, even when the finger leaves it; -1
    // is tried again at each step.
    if (view == -1) view = ViewAt(currentX, currentY);
}

// True while the press may still become a tap. The distance is that of the latest step's move, not
// the way from the start: at 96 DPI the default 0.1 inch is 9.6 pixels in one step. Exactly
// dragTime after the reference is still undecided.
bool CSingleFingerGesture::Undecided(int64_t now, int64_t reference) const {
    const GestureSettings& s = Gesture_Settings();
    return now - reference <= s.dragTime &&
           Gesture_Distance(static_cast<float>(moveX), static_cast<float>(moveY)) <= s.dragDistance;
}

// The list is passed by value, so the caller's own list stays as it was and the extended one is
// the result.
std::vector<int32_t> CSingleFingerGesture::InstancesAt(int32_t kind, int32_t x, int32_t y, std::vector<int32_t> list,
                                                       bool append) const {
    if (Gesture_Link().collect != nullptr) Gesture_Link().collect(Gesture_EventSubtype(kind, false), x, y, &list, append);
    return list;
}

// Only builds the map entries; queuing them is up to the caller. The point, the previous point and
// the start are each given as raw window, room and GUI positions.
std::vector<GesturePair> CSingleFingerGesture::SendEvent(int32_t x, int32_t y, int32_t px, int32_t py,
                                                         std::vector<GesturePair> extra) const {
    int32_t rx, ry, rpx, rpy, rsx, rsy;
    RoomPosition(view, static_cast<float>(x), static_cast<float>(y), &rx, &ry);
    RoomPosition(view, static_cast<float>(px), static_cast<float>(py), &rpx, &rpy);
    RoomPosition(view, static_cast<float>(startX), static_cast<float>(startY), &rsx, &rsy);
    float gx, gy, gpx, gpy, gsx, gsy;
    Display_WindowToGui(static_cast<float>(x), static_cast<float>(y), &gx, &gy);
    Display_WindowToGui(static_cast<float>(px), static_cast<float>(py), &gpx, &gpy);
    Display_WindowToGui(static_cast<float>(startX), static_cast<float>(startY), &gsx, &gsy);
    // "touch" is the device number, not the id of a touch history. The viewstartpos entries are
    // room positions, mapped through the gesture's view.
    std::vector<GesturePair> pairs = {
        {"gesture", id},         {"touch", device},         {"posX", rx},           {"posY", ry},
        {"rawposX", x},          {"rawposY", y},            {"guiposX", gx},        {"guiposY", gy},
        {"diffX", Between(rpx, rx)}, {"diffY", Between(rpy, ry)}, {"rawdiffX", Between(px, x)},
        {"rawdiffY", Between(py, y)},
        {"guidiffX", gx - gpx},  {"guidiffY", gy - gpy},    {"rawstartposX", startX}, {"rawstartposY", startY},
        {"guistartposX", gsx},   {"guistartposY", gsy},     {"viewstartposX", rsx}, {"viewstartposY", rsy},
    };
    pairs.insert(pairs.end(), extra.begin(), extra.end());
    return pairs;
}

// Decides what a press is. With the default settings a still finger lifted after 50 ms becomes a
// tap, while one held for 170 ms becomes a drag from the place of the press.
void CGestureUnknown::Update(int64_t now) {
    TrackMotion(now);
    if (Held()) {
        if (Undecided(now, startTime)) return;
        Gesture_Add(std::make_unique<CGestureDrag>(now, device, startX, startY));
    } else {
        auto tap = std::make_unique<CGestureTap>(now, device, currentX, currentY, startX, startY);
        Gesture_Add(std::move(tap));
    }
    state = GS_FINISHED;
}

void CGestureTap::Update(int64_t now) {
    TrackMotion(now);
    if (Gesture_Settings().tapCount)
        UpdateCounting(now);
    else
        UpdateSingle(now);
}

// Reports each tap at once with a running count. Three quick taps in one place give tap events
// with tapcount 1, 2 and 3, plus a single double tap event from the gesture started at the second
// press.
void CGestureTap::UpdateCounting(int64_t now) {
    const GestureSettings& s = Gesture_Settings();
    switch (state) {
    case GS_NEW:
        tapCount = 1;
        Gesture_QueueEvent(GESTURE_TAP, SendEvent(currentX, currentY, previousX, previousY, {{"tapcount", 1}}),
                           InstancesAt(GESTURE_TAP, currentX, currentY));
        // While running, the reference is the time of the last counted tap; in the second press
        // state it is the time of that press.
        m_reference = now;
        state = GS_RUNNING;
        break;
    case GS_RUNNING:
        if (now - m_reference > s.doubleTapTime) {
            state = GS_FINISHED;
        } else if (Held()) {
            // Measured from the tap's start position. At 96 DPI and the default 0.1 inch, a press
            // 9 pixels away continues the series and one 10 pixels away ends it.
            if (Gesture_Distance(FloatBetween(startX, currentX), FloatBetween(startY, currentY)) <
                s.doubleTapDistance) {
                state = GS_SECOND_PRESS;
                m_reference = now;
                // Only the second press starts a double tap; without the test a third press would
                // start another.
                if (tapCount == 1) Gesture_Add(std::make_unique<CGestureDoubleTap>(now, device, currentX, currentY));
            } else {
                // The finger is still held, so once this tap is removed the step code can give it
                // a new undecided gesture.
                state = GS_FINISHED;
            }
        }
        break;
    case GS_SECOND_PRESS:
        if (Held()) {
            // Holding or moving too long makes the press a drag, and it is not counted as a tap.
            if (Undecided(now, m_reference)) return;
            Gesture_Add(std::make_unique<CGestureDrag>(now, device, startX, startY));
            state = GS_FINISHED;
        } else {
            ++tapCount;
            Gesture_QueueEvent(GESTURE_TAP,
                               SendEvent(currentX, currentY, previousX, previousY, {{"tapcount", tapCount}}),
                               InstancesAt(GESTURE_TAP, currentX, currentY));
            m_reference = now;
            state = GS_RUNNING;
        }
        break;
    default:
        break;
    }
}

// Holds the tap event back until no second press can follow, so a quick pair reports a double tap
// and no tap before it. The price is that a single tap arrives only after doubleTapTime.
void CGestureTap::UpdateSingle(int64_t now) {
    const GestureSettings& s = Gesture_Settings();
    auto queueTap = [this] {
        Gesture_QueueEvent(GESTURE_TAP, SendEvent(currentX, currentY, previousX, previousY, {{"tapcount", 1}}),
                           InstancesAt(GESTURE_TAP, currentX, currentY));
        state = GS_FINISHED;
    };
    // startTime is when the first press was released, as that is when the tap gesture is made.
    if (now - startTime > s.doubleTapTime) return queueTap();
    if (!Held()) return;
    if (Gesture_Distance(FloatBetween(startX, currentX), FloatBetween(startY, currentY)) <
        s.doubleTapDistance) {
        // No tap is queued here. The double tap gesture takes over and queues it later if the
        // second press turns into a drag.
        Gesture_Add(std::make_unique<CGestureDoubleTap>(now, device, currentX, currentY));
        state = GS_FINISHED;
    } else {
        // A press elsewhere cannot make a double tap, so the waiting tap is reported now.
        queueTap();
    }
}

// Waits for the second press to end. A release in time is a double tap; a long hold or a fast move
// is not.
void CGestureDoubleTap::Update(int64_t now) {
    TrackMotion(now);
    if (Held()) {
        if (Undecided(now, startTime)) return;
        // In counting mode the tap gesture has reported its tap and starts the drag itself. In
        // single mode both are still owed, so they are made here.
        if (!Gesture_Settings().tapCount) {
            Gesture_Add(std::make_unique<CGestureDrag>(now, device, startX, startY));
            Gesture_QueueEvent(GESTURE_TAP, SendEvent(startX, startY, previousX, previousY, {{"tapcount", 1}}),
                               InstancesAt(GESTURE_TAP, startX, startY));
        }
    } else {
        Gesture_QueueEvent(GESTURE_DOUBLE_TAP, SendEvent(currentX, currentY, previousX, previousY),
                           InstancesAt(GESTURE_DOUBLE_TAP, currentX, currentY));
    }
    state = GS_FINISHED;
}

void CGestureDrag::Update(int64_t now) {
    TrackMotion(now);
    // The instances are picked once, under the start point, for the drag and flick kinds together.
    // Later drag events go to this same list wherever the finger moves.
    if (state == GS_NEW) {
        instances = InstancesAt(GESTURE_DRAG_START, startX, startY);
        for (const int32_t kind : {GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK})
            instances = InstancesAt(kind, startX, startY, instances, true);
        // The start is passed as its own previous point, so the start event reports no difference.
        Gesture_QueueEvent(GESTURE_DRAG_START, SendEvent(startX, startY, startX, startY), instances);
        state = GS_RUNNING;
        return;
    }
    if (state != GS_RUNNING) return;
    if (Held()) {
        // A resting finger queues nothing.
        if (currentX != previousX || currentY != previousY)
            Gesture_QueueEvent(GESTURE_DRAGGING, SendEvent(currentX, currentY, previousX, previousY), instances);
        return;
    }
    // The finger is up, so previous and current still hold its last held move, here divided by the
    // time since the last step. At 96 DPI, 10 pixels in 20 ms are 500 pixels or about 5.2 inches
    // per second, a flick at the default 2; 3 pixels, about 1.6, are not.
    const float seconds = static_cast<float>(now - lastUpdate) / 1e6f;
    float vx = 0, vy = 0;
    if (seconds != 0) {
        vx = FloatBetween(previousX, currentX) / seconds;
        vy = FloatBetween(previousY, currentY) / seconds;
    }
    // Fed with pixels per second, the distance function answers inches per second.
    const bool flick = Gesture_Distance(vx, vy) > Gesture_Settings().flickSpeed;
    Gesture_QueueEvent(GESTURE_DRAG_END,
                       SendEvent(currentX, currentY, previousX, previousY, {{"isflick", flick ? 1 : 0}}), instances);
    // Queued after the drag end. The flick also reaches the instances under the release point,
    // added to a copy of the drag's list.
    if (flick)
        Gesture_QueueEvent(GESTURE_FLICK, SendEvent(currentX, currentY, previousX, previousY),
                           InstancesAt(GESTURE_FLICK, currentX, currentY, instances, true));
    state = GS_FINISHED;
}

// Takes ids of touch histories, not device numbers, so a finger lifted and pressed again is a
// different finger to the gesture.
CTwoFingerGesture::CTwoFingerGesture(int32_t gestureType, int64_t now, int32_t t1, int32_t t2)
    : CGesture(gestureType, now), touch1(t1), touch2(t2) {}

// Goes from touch id to device through the histories; a touch already erased uses no device.
bool CTwoFingerGesture::UsesDevice(int32_t device) const {
    const GestureTouch* a = Gesture_FindTouch(touch1);
    const GestureTouch* b = Gesture_FindTouch(touch2);
    return (a != nullptr && a->device == device) || (b != nullptr && b->device == device);
}

bool CTwoFingerGesture::Fingers(const GestureSample** a, const GestureSample** b, const GestureTouch** ta,
                                const GestureTouch** tb) const {
    *ta = Gesture_FindTouch(touch1);
    *tb = Gesture_FindTouch(touch2);
    // On this path the sample pointers are left unset and the touch pointers may be null, so
    // callers have to test the answer before using them.
    if (*ta == nullptr || *tb == nullptr || (*ta)->ended || (*tb)->ended) return false;
    *a = (*ta)->Newest();
    *b = (*tb)->Newest();
    return *a != nullptr && *b != nullptr;
}

// Works after a finger has been lifted too: its ended touch is still listed in that step, with its
// last position. A touch no longer found gives device -1 and position 0, 0.
std::vector<GesturePair> CTwoFingerGesture::SendEvent(const char* centre, std::vector<GesturePair> extra) const {
    const GestureTouch* touches[2] = {Gesture_FindTouch(touch1), Gesture_FindTouch(touch2)};
    static const char* const kKeys[2][6] = {{"posX1", "posY1", "rawposX1", "rawposY1", "guiposX1", "guiposY1"},
                                            {"posX2", "posY2", "rawposX2", "rawposY2", "guiposX2", "guiposY2"}};
    std::vector<GesturePair> pairs = {{"gesture", id},
                                      {"touch1", touches[0] != nullptr ? touches[0]->device : -1},
                                      {"touch2", touches[1] != nullptr ? touches[1]->device : -1}};
    for (int32_t f = 0; f < 2; ++f) {
        const GestureSample* sample = touches[f] != nullptr ? touches[f]->Newest() : nullptr;
        const float x = sample != nullptr ? static_cast<float>(sample->x) : 0;
        const float y = sample != nullptr ? static_cast<float>(sample->y) : 0;
        int32_t rx, ry;
        float gx, gy;
        RoomPosition(view, x, y, &rx, &ry);
        Display_WindowToGui(x, y, &gx, &gy);
        const double values[6] = {double(rx), double(ry), x, y, gx, gy};
        for (int32_t k = 0; k < 6; ++k)
            pairs.push_back({kKeys[f][k], values[k]});
    }
    // The first letter alone chooses the key names: "pivot" for rotate, anything not starting with
    // p for the midpoint names.
    const bool pivot = centre[0] == 'p';
    int32_t rx, ry;
    float gx, gy;
    // The centre is the one stored when the gesture began, so it stays put while the fingers move.
    RoomPosition(view, centreX, centreY, &rx, &ry);
    Display_WindowToGui(centreX, centreY, &gx, &gy);
    pairs.push_back({pivot ? "pivotX" : "midpointX", rx});
    pairs.push_back({pivot ? "pivotY" : "midpointY", ry});
    pairs.push_back({pivot ? "rawpivotX" : "rawmidpointX", centreX});
    pairs.push_back({pivot ? "rawpivotY" : "rawmidpointY", centreY});
    pairs.push_back({pivot ? "guipivotX" : "guimidpointX", gx});
    pairs.push_back({pivot ? "guipivotY" : "guimidpointY", gy});
    pairs.insert(pairs.end(), extra.begin(), extra.end());
    return pairs;
}

namespace {

// The instances under the centre with the first kind, then the others appended.
std::vector<int32_t> CentreInstances(float x, float y, std::initializer_list<int32_t> kinds) {
    std::vector<int32_t> list;
    bool append = false;
    for (const int32_t kind : kinds) {
        if (Gesture_Link().collect != nullptr)
            Gesture_Link().collect(Gesture_EventSubtype(kind, false), Math_DoubleToInt32(x), Math_DoubleToInt32(y),
                                   &list, append);
        // The first collect call empties the list and the later ones add to it; passing false
        // again would lose the earlier kinds.
        append = true;
    }
    return list;
}

float InchDistance(const GestureSample& a, const GestureSample& b) {
    return Gesture_Distance(FloatBetween(a.x, b.x), FloatBetween(a.y, b.y));
}

// Each axis is turned into inches first, since unequal DPI would otherwise skew the angle.
float InchAngle(const GestureSample& a, const GestureSample& b) {
    return Gesture_Angle(FloatBetween(a.x, b.x) / Gesture_DpiX(), FloatBetween(a.y, b.y) / Gesture_DpiY());
}

// Compares the two newest samples only, so a touch with a single sample has not moved.
bool Moved(const GestureTouch& touch) {
    const GestureSample* newest = touch.Newest();
    const GestureSample* before = touch.BeforeNewest();
    return newest != nullptr && before != nullptr && (newest->x != before->x || newest->y != before->y);
}

} // namespace

void CGesturePinch::Update(int64_t) {
    const GestureSample *a, *b;
    const GestureTouch *ta, *tb;
    const bool live = Fingers(&a, &b, &ta, &tb);
    // The first update fixes the centre, instances and view for the whole gesture and sets both
    // reference distances. The scales therefore start at 1.
    if (state == GS_NEW) {
        if (!live) {
            state = GS_FINISHED;
            return;
        }
        centreX = Midpoint(a->x, b->x);
        centreY = Midpoint(a->y, b->y);
        instances = CentreInstances(centreX, centreY,
                                    {GESTURE_PINCH_IN, GESTURE_PINCH_OUT, GESTURE_PINCH_START, GESTURE_PINCH_END});
        initial = previous = InchDistance(*a, *b);
        view = ViewAt(Math_DoubleToInt32(centreX), Math_DoubleToInt32(centreY));
        Gesture_QueueEvent(GESTURE_PINCH_START, SendEvent("midpoint", {{"relativescale", 1}, {"absolutescale", 1}}),
                           instances);
        state = GS_RUNNING;
        return;
    }
    if (state != GS_RUNNING) return;
    // Either finger lifting ends the pinch. Fingers gave no samples, so no last ratio is worked
    // out and both scales are reported as 1.
    if (!live) {
        Gesture_QueueEvent(GESTURE_PINCH_END, SendEvent("midpoint", {{"relativescale", 1}, {"absolutescale", 1}}),
                           instances);
        state = GS_FINISHED;
        return;
    }
    if (!Moved(*ta) && !Moved(*tb)) return;
    const float distance = InchDistance(*a, *b);
    // No ratio can be formed from a zero distance.
    if (!(previous > 0)) return;
    // Relative is against the last measured distance, absolute against the first. Starting 2
    // inches apart, then 2.5, now 3 gives 1.2 and 1.5, a pinch out.
    const float relative = distance / previous;
    const float absolute = initial != 0 ? distance / initial : 1;
    previous = distance;
    if (relative == 1) return;
    Gesture_QueueEvent(relative > 1 ? GESTURE_PINCH_OUT : GESTURE_PINCH_IN,
                       SendEvent("midpoint", {{"relativescale", relative}, {"absolutescale", absolute}}), instances);
}

void CGestureRotate::Update(int64_t) {
    const GestureSample *a, *b;
    const GestureTouch *ta, *tb;
    const bool live = Fingers(&a, &b, &ta, &tb);
    if (state == GS_NEW) {
        if (!live) {
            state = GS_FINISHED;
            return;
        }
        centreX = Midpoint(a->x, b->x);
        centreY = Midpoint(a->y, b->y);
        instances = CentreInstances(centreX, centreY, {GESTURE_ROTATING, GESTURE_ROTATE_START, GESTURE_ROTATE_END});
        initial = previous = InchAngle(*a, *b);
        accumulated = 0;
        view = ViewAt(Math_DoubleToInt32(centreX), Math_DoubleToInt32(centreY));
        Gesture_QueueEvent(GESTURE_ROTATE_START, SendEvent("pivot", {{"relativeangle", 0}, {"absoluteangle", 0}}),
                           instances);
        state = GS_RUNNING;
        return;
    }
    if (state != GS_RUNNING) return;
    if (!live) {
        // The end event carries the total turn, with no change of its own.
        Gesture_QueueEvent(GESTURE_ROTATE_END,
                           SendEvent("pivot", {{"relativeangle", 0}, {"absoluteangle", accumulated * kDegrees}}),
                           instances);
        state = GS_FINISHED;
        return;
    }
    // Fingers on the same point have no direction; the previous angle stays for the next
    // comparison.
    if (a->x == b->x && a->y == b->y) return;
    const float angle = InchAngle(*a, *b);
    if (angle == previous) return;
    // Wrapped so that passing the 0 mark counts as a small step and not as nearly a full turn
    // back.
    const float change = Wrap(angle - previous);
    // The sum itself is not wrapped: two full turns one way report 720 degrees. With y growing
    // downwards, a positive turn is counter-clockwise on the screen.
    accumulated += change;
    previous = angle;
    Gesture_QueueEvent(GESTURE_ROTATING,
                       SendEvent("pivot", {{"relativeangle", change * kDegrees}, {"absoluteangle", accumulated * kDegrees}}),
                       instances);
}

namespace {

// Whether a two-finger gesture of the type has both touches, or any uses exactly one of them.
bool PairTaken(int32_t type, int32_t a, int32_t b) {
    // With a pinch on touches 3 and 4, a rotate on 3 and 4 may still start, but a pinch or rotate
    // on 3 and 5 may not. Single-finger gestures block nothing.
    for (const auto& gesture : Gesture_List()) {
        if (gesture->GetFingerCount() != 2) continue;
        const bool usesA = gesture->UsesDeviceDirect(a), usesB = gesture->UsesDeviceDirect(b);
        if (usesA != usesB) return true;
        if (usesA && usesB && gesture->type == type) return true;
    }
    return false;
}

// The touches, live and not ended, in list order, as pairs (A before B).
template <typename Visit> void ForPairs(Visit&& visit) {
    // The visitor may add gestures, but it must leave the touch list alone, as it holds references
    // into it.
    auto& touches = Gesture_Touches();
    for (size_t i = 0; i < touches.size(); ++i)
        for (size_t j = i + 1; j < touches.size(); ++j)
            if (!touches[i]->ended && !touches[j]->ended) visit(*touches[i], *touches[j]);
}

} // namespace

// Starts a pinch when at least one finger has moved far enough from its start and the movement
// runs along the line between the two, either way. If both moved, their directions must also be
// opposed.
void Gesture_DetectPinch(int64_t now) {
    const GestureSettings& s = Gesture_Settings();
    ForPairs([&](const GestureTouch& A, const GestureTouch& B) {
        if (PairTaken(GT_PINCH, A.id, B.id)) return;
        const GestureSample* na = A.Newest();
        const GestureSample* nb = B.Newest();
        const float maX = na != nullptr ? na->inchX - A.start.inchX : 0, maY = na != nullptr ? na->inchY - A.start.inchY : 0;
        const float mbX = nb != nullptr ? nb->inchX - B.start.inchX : 0, mbY = nb != nullptr ? nb->inchY - B.start.inchY : 0;
        const float lengthA = Length(maX, maY), lengthB = Length(mbX, mbY);
        if (!(lengthA > s.pinchDistance || lengthB > s.pinchDistance)) return;
        // The unit vector from A to B. Fingers on the same point leave it zero, which makes both
        // dot products 0, so neither finger counts as moving towards or away.
        float ux = 0, uy = 0;
        if (na != nullptr && nb != nullptr) {
            ux = nb->inchX - na->inchX;
            uy = nb->inchY - na->inchY;
            const float length = Length(ux, uy);
            if (length > 0) {
                ux /= length;
                uy /= length;
            } else {
                ux = uy = 0;
            }
        }
        // The angles become cosines so that they compare directly with dot products of unit
        // vectors; 45 degrees gives about 0.707.
        const float cT = std::cos(s.pinchAngleTowards / kDegrees), cA = std::cos(s.pinchAngleAway / kDegrees);
        const float cO = std::cos(s.pinchOppositionAngle / kDegrees);
        // The cosine between A's movement and the direction to B. B's is negated, so for both
        // fingers positive means towards the other: A moving right with B to its right gives 1.
        const float dotA = lengthA > 0 ? (ux * maX + uy * maY) / lengthA : 0;
        const float dotB = lengthB > 0 ? -(ux * mbX + uy * mbY) / lengthB : 0;
        const bool aTowards = dotA > cT, aAway = dotA < -cA, bTowards = dotB > cT, bAway = dotB < -cA;
        bool start;
        // A finger within 0.001 inch of its start counts as still, and the other's direction alone
        // decides. With both moving, the cosine between them has to be below -0.707, over 135
        // degrees apart, so two fingers sliding side by side (cosine 1) start no pinch. The
        // division there has no near-zero length.
        if (lengthA < 0.001f && lengthB >= 0.001f)
            start = bTowards || bAway;
        else if (lengthB < 0.001f)
            start = aTowards || aAway;
        else
            start = (maX * mbX + maY * mbY) / (lengthA * lengthB) < -cO && (aTowards || aAway || bTowards || bAway);
        if (start) Gesture_Add(std::make_unique<CGesturePinch>(now, A.id, B.id));
    });
}

// Walks both histories backwards from the newest samples and adds up the turn of the line between
// the fingers. A rotate starts when the turn exceeds rotateAngle and the walk reached back at
// least rotateTime.
void Gesture_DetectRotate(int64_t now) {
    const GestureSettings& s = Gesture_Settings();
    // Saturated because a very long rotateTime would otherwise overflow the subtraction.
    const int64_t limit = Math_SubSaturated(now, s.rotateTime);
    ForPairs([&](const GestureTouch& A, const GestureTouch& B) {
        if (PairTaken(GT_ROTATE, A.id, B.id)) return;
        if (A.head == A.tail || B.head == B.tail) return;
        int32_t ia = (A.head + GESTURE_SAMPLES - 1) % GESTURE_SAMPLES;
        int32_t ib = (B.head + GESTURE_SAMPLES - 1) % GESTURE_SAMPLES;
        float turn = 0, before = 0;
        bool haveAngle = false;
        int64_t oldest = now;
        for (;;) {
            const GestureSample& sa = A.samples[ia];
            const GestureSample& sb = B.samples[ib];
            oldest = std::min(sa.time, sb.time);
            // Leaves once both samples lie before the window; oldest is already set, so the time
            // test at the end passes.
            if (sa.time < limit && sb.time < limit) break;
            const float dx = sb.inchX - sa.inchX, dy = sb.inchY - sa.inchY;
            // Samples on the same point have no angle and are skipped, leaving the last valid one
            // for comparison.
            if (Length(dx, dy) > 0) {
                const float angle = Gesture_Angle(dx, dy);
                if (haveAngle) {
                    // Walking backwards: the turn towards the newer sample is the earlier angle's change.
                    const float change = Wrap(before - angle);
                    const float next = turn + change;
                    // A change of direction ends the walk. If it lies inside the window, oldest is
                    // still later than the limit and no rotate starts, so a wobble does not count.
                    if ((turn > 0 && next < 0) || (turn < 0 && next > 0)) break;
                    turn = next;
                }
                before = angle;
                haveAngle = true;
            }
            // The end of either history stops the walk too; fingers down for too short a time then
            // fail the time test.
            if (ia == A.tail || ib == B.tail) break;
            // Steps back whichever sample is newer, or both when equal, to keep the pair close in
            // time: with A at 300 and B at 250 only A moves.
            const bool stepA = sa.time >= sb.time, stepB = sb.time >= sa.time;
            if (stepA) ia = (ia + GESTURE_SAMPLES - 1) % GESTURE_SAMPLES;
            if (stepB) ib = (ib + GESTURE_SAMPLES - 1) % GESTURE_SAMPLES;
        }
        // The default 5 degrees are about 0.087 radians, and the sign is ignored, so either
        // direction starts a rotate.
        if (oldest <= limit && std::fabs(turn) > s.rotateAngle / kDegrees)
            Gesture_Add(std::make_unique<CGestureRotate>(now, A.id, B.id));
    });
}
