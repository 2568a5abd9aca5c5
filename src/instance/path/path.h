// CPath: a polyline or smoothed curve through control points {x, y, speed}, speed being a factor in
// percent (100: the follower's path_speed itself), with the samples it is followed and drawn along.
//
// Every change rebuilds the samples {x, y, speed, l} (l the length of the path from its start to the
// sample) and the total length (ComputeInternal). A straight path's samples are its points; a smooth
// one's come from subdividing the curve pieces between the midpoints of its edges, each piece to at
// most `precision` levels. A closed path runs from its last point back to its first. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct PathPoint {
    float x, y, speed;
};

struct PathSample {
    float x, y, speed, l;
};

class CPath {
  public:
    // Resamples the path and measures its length.
    void ComputeInternal();
    // The point at t (0..1 of the length, clamped): (0, 0, 100) without samples, the first sample for
    // one sample or a length of 0; else interpolated along the sampled segment that holds t.
    PathPoint GetPosition(float t) const;
    // Control point n, or (0, 0, 1) for an index outside the points.
    PathPoint GetPoint(int32_t n) const;
    int32_t PointCount() const { return static_cast<int32_t>(points.size()); }

    // Appends a point and answers its index.
    int32_t AddPoint(float x, float y, float speed);
    // 0 <= n <= count; other indices do nothing.
    void InsertPoint(int32_t n, float x, float y, float speed);
    // 0 <= n < count; other indices do nothing.
    void ChangePoint(int32_t n, float x, float y, float speed);
    void DeletePoint(int32_t n);
    void Clear();
    // Appends the other path's points (nothing for a missing one); kind, closed and precision stay.
    void Append(const CPath* other);
    // Takes kind, closed, precision and the points of the other path.
    void Assign(const CPath& other);
    // The transformations work about the centre of the points' bounding box.
    void Shift(float dx, float dy);
    void Mirror();
    void Flip();
    // Turns by degrees counter-clockwise on screen.
    void Rotate(float degrees);
    void Rescale(float xscale, float yscale);
    void Reverse();
    // 0 or 1 as given; any other value makes the path straight (0).
    void SetKind(int32_t value);
    void SetClosed(bool value);
    // Clamped to 0..8.
    void SetPrecision(int32_t value);

    // One line strip in the draw colour at the drawing depth, of length / 4 (rounded) steps; the path's
    // own coordinates shifted by (x, y) when absolute, else placed so that it starts at (x, y).
    // Nothing when the vertex batch cannot hold the strip.
    void Draw(float x, float y, bool absolute) const;

    int32_t kind = 0; // 1 smooth, anything else straight
    bool closed = true;
    int32_t precision = 4;
    float length = 0;
    std::vector<PathPoint> points;
    std::vector<PathSample> samples;

  private:
    // Makes a change on a copy of the points and settings, sampled aside; the path takes them only when
    // whole, so that a refusal leaves it as it was.
    template <typename Edit> void Change(Edit&& edit);
    void ComputeSmooth();
    void Subdivide(const PathPoint& a, const PathPoint& b, const PathPoint& e, int32_t depth);
    void AddSample(const PathPoint& point);
    // The centre of the points' bounding box ((0, 0) without points).
    void Centre(float* cx, float* cy) const;
};

// The highest curve subdivision depth.
constexpr int32_t kPathMaxPrecision = 8;
