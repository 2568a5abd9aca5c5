// The gesture recognisers: state machines updated once per step that turn fingers into taps, double
// taps, drags and flicks (one finger) and pinches and rotations (two), queueing their events with a
// map and the instances that should receive them. A gesture replaced by another finishes in the same
// update; the replacement, appended to the list being walked, gets its first update in the same walk.
// Thresholds are Gesture_Settings(); distances are in inches. Main thread only.
#pragma once

#include "input/gesture/gesture_events.h"

#include <cstdint>
#include <vector>

enum GestureType : int32_t { GT_UNDECIDED, GT_TAP, GT_DOUBLE_TAP, GT_DRAG, GT_PINCH, GT_ROTATE };
enum GestureState : int32_t { GS_NEW = 0, GS_RUNNING = 1, GS_SECOND_PRESS = 2, GS_FINISHED = -1 };

class CGesture {
  public:
    CGesture(int32_t type, int64_t now);
    virtual ~CGesture() = default;
    virtual void Update(int64_t now) = 0;
    virtual bool UsesDevice(int32_t device) const = 0;
    virtual bool UsesDeviceDirect(int32_t touchId) const = 0;
    virtual int32_t GetFingerCount() const = 0;

    int32_t id;
    int32_t type;
    std::vector<int32_t> instances;
    int32_t state = GS_NEW;
    int64_t startTime, lastUpdate;
};

class CSingleFingerGesture : public CGesture {
  public:
    CSingleFingerGesture(int32_t type, int64_t now, int32_t device, int32_t x, int32_t y, int32_t startX, int32_t startY);
    bool UsesDevice(int32_t d) const override { return d == device; }
    bool UsesDeviceDirect(int32_t) const override { return false; }
    int32_t GetFingerCount() const override { return 1; }

    // While the finger is held: the position, the step's movement and speed, the view at the finger.
    void TrackMotion(int64_t now);
    // The 20 keys of a one-finger event at (x, y) after (px, py), then the extra pairs.
    std::vector<GesturePair> SendEvent(int32_t x, int32_t y, int32_t px, int32_t py,
                                       std::vector<GesturePair> extra = {}) const;

    int32_t device;
    int32_t view = -1;
    int32_t currentX, currentY, previousX, previousY, startX, startY;
    int64_t moveX = 0, moveY = 0;
    float speed = 0;

  protected:
    bool Held() const;
    // Still undecided since the reference time: not longer than the drag time and not moved further
    // than the drag distance in the step.
    bool Undecided(int64_t now, int64_t reference) const;
    // The instances under the window point with the kind's instance event.
    std::vector<int32_t> InstancesAt(int32_t kind, int32_t x, int32_t y, std::vector<int32_t> list = {},
                                     bool append = false) const;
};

class CGestureUnknown final : public CSingleFingerGesture {
  public:
    CGestureUnknown(int64_t now, int32_t device, int32_t x, int32_t y)
        : CSingleFingerGesture(GT_UNDECIDED, now, device, x, y, x, y) {}
    void Update(int64_t now) override;
};

class CGestureTap : public CSingleFingerGesture {
  public:
    CGestureTap(int64_t now, int32_t device, int32_t x, int32_t y, int32_t startX, int32_t startY,
                int32_t type = GT_TAP)
        : CSingleFingerGesture(type, now, device, x, y, startX, startY) {}
    void Update(int64_t now) override;
    int32_t tapCount = 0;

  protected:
    int64_t m_reference = 0;

  private:
    void UpdateCounting(int64_t now);
    void UpdateSingle(int64_t now);
};

class CGestureDoubleTap final : public CGestureTap {
  public:
    CGestureDoubleTap(int64_t now, int32_t device, int32_t x, int32_t y)
        : CGestureTap(now, device, x, y, x, y, GT_DOUBLE_TAP) {}
    void Update(int64_t now) override;
};

class CGestureDrag final : public CSingleFingerGesture {
  public:
    CGestureDrag(int64_t now, int32_t device, int32_t x, int32_t y)
        : CSingleFingerGesture(GT_DRAG, now, device, x, y, x, y) {}
    void Update(int64_t now) override;
};

// Pinches and rotations follow two touches by id.
class CTwoFingerGesture : public CGesture {
  public:
    CTwoFingerGesture(int32_t type, int64_t now, int32_t touch1, int32_t touch2);
    bool UsesDevice(int32_t device) const override;
    bool UsesDeviceDirect(int32_t touchId) const override { return touchId == touch1 || touchId == touch2; }
    int32_t GetFingerCount() const override { return 2; }

    int32_t touch1, touch2;
    float centreX = 0, centreY = 0; // the midpoint or pivot, window pixels
    float initial = 0, previous = 0;
    int32_t view = -1;

  protected:
    // Both touches live and not ended: their newest samples.
    bool Fingers(const GestureSample** a, const GestureSample** b, const GestureTouch** ta,
                 const GestureTouch** tb) const;
    // The map of a two-finger event: the fingers, then the centre under the prefix, then the pairs.
    std::vector<GesturePair> SendEvent(const char* centre, std::vector<GesturePair> extra) const;
};

class CGesturePinch final : public CTwoFingerGesture {
  public:
    CGesturePinch(int64_t now, int32_t touch1, int32_t touch2) : CTwoFingerGesture(GT_PINCH, now, touch1, touch2) {}
    void Update(int64_t now) override;
};

class CGestureRotate final : public CTwoFingerGesture {
  public:
    CGestureRotate(int64_t now, int32_t touch1, int32_t touch2) : CTwoFingerGesture(GT_ROTATE, now, touch1, touch2) {}
    void Update(int64_t now) override;
    float accumulated = 0;
};

// Appends a new gesture to the list.
void Gesture_Add(std::unique_ptr<CGesture> gesture);
// The two-finger detectors over every pair of touches.
void Gesture_DetectPinch(int64_t now);
void Gesture_DetectRotate(int64_t now);
// The angle of (dx, dy) in 0..2 pi: acos(dy / length), mirrored for a negative dx.
float Gesture_Angle(float dx, float dy);
