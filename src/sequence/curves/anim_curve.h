// Animation curves (object kind 11): named channels (kind 12) of points (kind 13) that map a
// position in 0..1 to a value, and the curve table.
//
// A channel samples its points into a polyline by its type (0 linear, 1 Catmull-Rom, 2 Bezier; any
// other type samples like 0) and iterations, and evaluates by searching that polyline. The polyline is
// built lazily: a sample count of 0 means it must be built, and it is built again when a point's change
// stamp shows a change (sequence_object.h). Points are taken in their stored order, not sorted.
//
// The curve table: curves made by script, by the ACRV chunk and the curves that tracks own; a curve's
// index is its slot. It inserts into the first free slot, doubles from 1 when full, never shrinks and
// keeps its entries alive through the collector's root container until they leave. Main thread only.
#pragma once

#include "sequence/objects/sequence_object.h"

#include <cstdint>

class CCurvePoint : public CSequenceBaseClass {
  public:
    CCurvePoint();

    float posx = 0;
    float value = 0;
    float inHandleX = 0, inHandleY = 0;   // offset of the control point towards the previous point
    float outHandleX = 0, outHandleY = 0; // offset of the control point towards the next point
};

struct CurveSample {
    float x, y;
};

class CAnimCurveChannel : public CSequenceBaseClass {
  public:
    CAnimCurveChannel();
    ~CAnimCurveChannel() override;

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    // Rebuilds the polyline when a point changed since the channel's stamp.
    void RebuildCache() override;

    // True when the polyline is empty or a point changed since the channel's stamp (checked once per
    // counter value).
    bool NeedsRebuild();
    // Samples the points into the polyline by type; the change stamp becomes the newest of its own
    // and the points'. The room for the whole polyline is made first: when memory refuses it the
    // polyline stays empty, to be built at the next need.
    void Rebuild();
    // Rebuilds the polyline when needed (NeedsRebuild), then leaves it in samples.
    void EnsureSamples();
    // The value at x (clamped to 0..1), rebuilding first when needed. Between samples the value is
    // interpolated linearly; no samples give 0, one sample its value.
    float Evaluate(float x);
    // The samples a whole polyline of the channel holds, by its type, iterations and points (null
    // entries are passed over): linear n, Catmull-Rom (n - 1) x iterations + 1, Bezier
    // (n - 1) x 2 x iterations + 1 (0 below two points), the iterations lowered so that no polyline
    // passes 2^20 samples.
    int32_t PolylineLength() const;
    // Replaces the points with count new ones (null newPoints: count empty entries; their array owned by
    // the channel), emptying the polyline. False, with the points and the polyline as they were, when
    // memory refuses the array.
    [[nodiscard]] bool SetPoints(CCurvePoint* const* newPoints, int32_t newCount);

    char* name = nullptr;
    int32_t type = 0;
    int32_t iterations = 16;
    int32_t pointCount = 0;
    CCurvePoint** points = nullptr;
    int32_t sampleCount = 0;
    int32_t sampleCapacity = 0;
    CurveSample* samples = nullptr;

  private:
    // The samplers append into the room Rebuild made for the whole polyline.
    void SampleCatmullRom();
    void SampleBezier();
    void AppendSample(float x, float y);
};

class CAnimCurve : public CSequenceBaseClass {
  public:
    CAnimCurve();
    ~CAnimCurve() override;

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    // A curve leaving the collector leaves the curve table first.
    void PreFree() override;
    void RebuildCache() override;
    // Replaces the channels with count new ones (null newChannels: count empty entries). False, with
    // the channels as they were, when memory refuses the array.
    [[nodiscard]] bool SetChannels(CAnimCurveChannel* const* newChannels, int32_t newCount);

    int32_t index = -1;
    char* name = nullptr;
    int32_t channelCount = 0;
    CAnimCurveChannel** channels = nullptr;
    uint8_t loadedFromFile = 0;
};

// A new empty curve in the first free slot of the table, its index set; null when it cannot be made.
[[nodiscard]] CAnimCurve* AnimCurve_Create();
// The entry at index, or null (negative, past the capacity, or an empty slot).
CAnimCurve* AnimCurve_Get(int32_t index);
bool AnimCurve_Exists(int32_t index);
// Whether the curve is an entry of the table.
bool AnimCurve_Contains(const CAnimCurve* curve);
// Takes an entry out of the table (slot cleared, count lowered, root container left); nothing for a
// curve that is not an entry.
void AnimCurve_Remove(CAnimCurve* curve);
// The index of the first curve (in table order) whose name equals the text byte for byte; -1 when none.
int32_t AnimCurve_FindByName(const char* text);
// The curve's name, or null.
const char* AnimCurve_GetName(int32_t index);
// The live count and capacity of the table.
int32_t AnimCurve_Count();
int32_t AnimCurve_Capacity();
// Shut-down: empties the sequence tables (CSequenceManager::FreeAll), then the curve table.
void AnimCurve_FreeAll();
