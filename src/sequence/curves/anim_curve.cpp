/*
 * Keeps the animation curves in an index table and evaluates their channels. A channel's points
 * are turned into a polyline of samples, straight, Catmull-Rom or Bezier, and Evaluate searches
 * that line and interpolates between two neighbours. The samples are a cache: change stamps on the
 * points, compared with those of the channel, decide when Rebuild must run, and replacing the
 * points empties it. Curves, channels and points are collected objects, so the lists only refer to
 * them, and Mark and the write barrier keep the collector informed. The curve table and the
 * spline's scratch buffer are shared by all channels.
 */
#include "sequence/curves/anim_curve.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "runtime/gc/gc.h"
#include "sequence/curves/anim_curve_properties.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/objects/sequence_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

SequenceTable<CAnimCurve> g_curves;

// The Catmull-Rom sampler's working points, shared by every channel; it only grows.
struct Scratch {
    CurveSample* points = nullptr;
    int32_t capacity = 0;
    ~Scratch() { MemoryManager_Free(points); }
} g_scratch;

void ForgetCurves() {
    g_curves.Forget();
}

// Knot spacing of the centripetal spline: the square root of the distance, an exact 0 read as 1e-4
// squared.
double KnotStep(const CurveSample& a, const CurveSample& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    double squared = static_cast<double>(dx * dx + dy * dy);
    // Neighbouring knots must differ, since the sampler divides by their spacing. The repeated end
    // points have distance 0, and the replacement gives them a spacing of 0.1; a distance of 0.25
    // gives 0.5.
    if (squared == 0) squared = 1e-4;
    return std::pow(std::sqrt(squared), 0.5);
}

// The most samples one polyline holds.
constexpr int64_t kMaxSamples = int64_t{1} << 20;

// The iterations a sampler uses: the channel's, 0 below 1, and lowered so that spans x iterations x
// samples per iteration + 1 stays within kMaxSamples.
int32_t FitIterations(int32_t iterations, int32_t spans, int32_t perIteration) {
    if (iterations < 1) return 0;
    const int64_t fit = (kMaxSamples - 1) / (static_cast<int64_t>(spans) * perIteration);
    return iterations <= fit ? iterations : static_cast<int32_t>(fit);
}

// FitIterations, with a console line when it lowers them.
int32_t SamplingIterations(int32_t iterations, int32_t spans, int32_t perIteration) {
    const int32_t fit = FitIterations(iterations, spans, perIteration);
    if (iterations >= 1 && fit < iterations)
        DebugConsole().Output("Animation curve channel iterations %d give too many samples, sampling with %d\n",
                              iterations, fit);
    return fit;
}

// The points of a channel that are there (null entries passed over).
int32_t PresentPoints(const CAnimCurveChannel& channel) {
    int32_t n = 0;
    for (int32_t i = 0; i < channel.pointCount; ++i)
        if (channel.points[i] != nullptr) ++n;
    return n;
}

CurveSample Blend(double wa, const CurveSample& a, double wb, const CurveSample& b) {
    return {static_cast<float>(wa * a.x + wb * b.x), static_cast<float>(wa * a.y + wb * b.y)};
}

} // namespace

CCurvePoint::CCurvePoint() {
    objectKind = OBJECT_KIND_ANIMCURVE_POINT;
    CurvePoint_InitProperties(this);
}

CAnimCurveChannel::CAnimCurveChannel() {
    objectKind = OBJECT_KIND_ANIMCURVE_CHANNEL;
    AnimCurveChannel_InitProperties(this);
}

// The points are not freed, only the array that lists them: they belong to the collector and may
// be used elsewhere.
CAnimCurveChannel::~CAnimCurveChannel() {
    MemoryManager_Free(name);
    MemoryManager_Free(points);
    MemoryManager_Free(samples);
}

bool CAnimCurveChannel::Mark(uint32_t* bitmap, uint32_t bitCount) {
    // When the base class answers false, the points are not queued. Otherwise each must be,
    // because the collector cannot see them through the plain array.
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < pointCount; ++i)
        if (points[i] != nullptr) GC_QueueForMark(points[i], false);
    return true;
}

// One changed point is enough to resample the whole channel, so the loop stops at the first;
// Rebuild then brings changeStamp up to the newest point.
void CAnimCurveChannel::RebuildCache() {
    for (int32_t i = 0; i < pointCount; ++i)
        if (points[i] != nullptr && points[i]->IsChangedSince(changeStamp)) {
            Rebuild();
            return;
        }
}

bool CAnimCurveChannel::NeedsRebuild() {
    if (sampleCount == 0) return true;
    const int32_t counter = Sequence_GetChangeCounter();
    // The cheap test comes first: if nothing at all has changed since the last look, the points
    // need not be read. Moving cacheStamp on both paths below makes the next call with the same
    // counter end here.
    if (!Stamp32_IsAfter(counter, cacheStamp)) return false;
    for (int32_t i = 0; i < pointCount; ++i)
        if (points[i] != nullptr && points[i]->IsChangedSince(changeStamp)) {
            cacheStamp = counter;
            return true;
        }
    cacheStamp = counter;
    return false;
}

// Must give exactly the number of samples that Rebuild will write. For 4 points and 10 iterations,
// Catmull-Rom (1) needs 3 x 10 + 1 = 31, Bezier (2) needs 3 x 2 x 10 + 1 = 61, and any other type
// just 4.
int32_t CAnimCurveChannel::PolylineLength() const {
    const int32_t n = PresentPoints(*this);
    if (type != 1 && type != 2) return n;
    if (n < 2) return 0;
    const int32_t perIteration = type == 2 ? 2 : 1;
    return (n - 1) * perIteration * FitIterations(iterations, n - 1, perIteration) + 1;
}

void CAnimCurveChannel::Rebuild() {
    // Emptied before anything can fail: if memory runs out, the old buffer and capacity stay,
    // Evaluate gives 0, and NeedsRebuild asks for another try on the next call.
    sampleCount = 0;
    const int32_t length = PolylineLength();
    if (length > sampleCapacity) {
        void* block = MemoryManager_Realloc(samples, sizeof(CurveSample) * static_cast<size_t>(length), __FILE__,
                                            __LINE__);
        if (block == nullptr) return;
        samples = static_cast<CurveSample*>(block);
        sampleCapacity = length;
    }
    if (type == 1) {
        SampleCatmullRom();
    } else if (type == 2) {
        SampleBezier();
    } else {
        for (int32_t i = 0; i < pointCount; ++i)
            if (points[i] != nullptr) AppendSample(points[i]->posx, points[i]->value);
    }
    for (int32_t i = 0; i < pointCount; ++i)
        if (points[i] != nullptr) changeStamp = Stamp32_Later(changeStamp, points[i]->changeStamp);
}

void CAnimCurveChannel::AppendSample(float x, float y) {
    // The buffer was sized by PolylineLength beforehand, so the test does not normally drop
    // anything; it keeps a mismatch between the two from writing past the end.
    if (sampleCount < sampleCapacity) samples[sampleCount++] = {x, y};
}

void CAnimCurveChannel::SampleBezier() {
    const int32_t n = PresentPoints(*this);
    if (n < 2) {
        DebugConsole().Output("Cannot evaluate bezier animation curve, a minimum of 2 points is required\n");
        return;
    }
    // With 0 iterations there are 0 steps, and the loop that would use the step size does not run.
    // The polyline is then just the last point, matching the length of 1 computed earlier.
    const int32_t steps = 2 * SamplingIterations(iterations, n - 1, 2);
    const float step = 1.0f / static_cast<float>(steps);
    const CCurvePoint* previous = nullptr;
    for (int32_t k = 0; k < pointCount; ++k) {
        const CCurvePoint* next = points[k];
        if (next == nullptr) continue;
        if (previous != nullptr) {
            const CCurvePoint& p0 = *previous;
            const CCurvePoint& p3 = *next;
            // Handles are offsets from their own point, so the control point is their sum. The
            // factor 3 of the cubic's two middle weights is multiplied in once here instead of for
            // every sample.
            const float ax = 3.0f * (p0.posx + p0.outHandleX), ay = 3.0f * (p0.value + p0.outHandleY);
            const float bx = 3.0f * (p3.posx + p3.inHandleX), by = 3.0f * (p3.value + p3.inHandleY);
            // Stops short of t = 1, because that point is also t = 0 of the next span; the very
            // last point is appended after the loops. With flat handles and values 0 and 1, t =
            // 0.5 gives 0.375 + 0.125 = 0.5.
            for (int32_t j = 0; j < steps; ++j) {
                const float t = static_cast<float>(j) * step;
                const float u = 1.0f - t;
                const float x = ax * u * u * t + u * u * u * p0.posx + bx * u * t * t + t * t * t * p3.posx;
                const float y = ay * u * u * t + u * u * u * p0.value + by * u * t * t + t * t * t * p3.value;
                AppendSample(x, y);
            }
        }
        previous = next;
    }
    // At least two points were found above, so previous cannot be null here.
    AppendSample(previous->posx, previous->value);
}

// A centripetal Catmull-Rom spline through the points (values normalised to their range), evaluated
// with the pyramid of linear interpolations; the end points are repeated to give the outer spans their
// neighbours. The samples' x never falls back and never passes the span's end point.
void CAnimCurveChannel::SampleCatmullRom() {
    const int32_t n = PresentPoints(*this);
    if (n < 2) {
        DebugConsole().Output(
            "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
        return;
    }
    float hi = 1.1754944e-38f, lo = 3.4028235e38f;
    for (int32_t i = 0; i < pointCount; ++i) {
        if (points[i] == nullptr) continue;
        hi = std::max(hi, points[i]->value);
        lo = std::min(lo, points[i]->value);
    }
    float range = hi - lo;
    // Values spread over more than 1 are scaled down so that they do not swamp x in the knot
    // distances: for 0 to 50, a value of 25 becomes 0.5. Narrower ranges are only shifted, which
    // also keeps a flat curve from dividing by 0.
    if (range <= 1.0f) range = 1.0f;
    if (g_scratch.capacity < n + 2) {
        void* block = MemoryManager_Realloc(g_scratch.points, sizeof(CurveSample) * (static_cast<size_t>(n) + 2),
                                            __FILE__, __LINE__);
        if (block == nullptr) return;
        g_scratch.points = static_cast<CurveSample*>(block);
        g_scratch.capacity = n + 2;
    }
    const int32_t rounds = SamplingIterations(iterations, n - 1, 1);
    CurveSample* w = g_scratch.points;
    const float scale = 1.0f / range;
    int32_t filled = 0;
    const CCurvePoint* last = nullptr;
    for (int32_t i = 0; i < pointCount; ++i)
        if (points[i] != nullptr) {
            last = points[i];
            w[++filled] = {last->posx, (last->value - lo) * scale};
        }
    w[0] = w[1];
    w[n + 1] = w[n];
    // Each round draws the span from w[s + 1] to w[s + 2]; the outer two only shape it. Three
    // points give the rounds s = 0 and s = 1, reading up to w[4], the repeated end.
    for (int32_t s = 0; s + 2 <= n; ++s) {
        const CurveSample q0 = w[s], q1 = w[s + 1], q2 = w[s + 2], q3 = w[s + 3];
        const double t1 = KnotStep(q0, q1);
        const double t2 = t1 + KnotStep(q1, q2);
        const double t3 = t2 + KnotStep(q2, q3);
        float limit = q1.x;
        for (int32_t j = 0; j < rounds; ++j) {
            // Runs from t1 up to but not including t2, leaving the end point to the next span. At
            // j = 0 the weights reduce a1, a2, b1 and r to q1, so the span starts exactly on its
            // point.
            const double l = t1 + j * (t2 - t1) / rounds;
            const CurveSample a1 = Blend((t1 - l) / t1, q0, l / t1, q1);
            const CurveSample a2 = Blend((t2 - l) / (t2 - t1), q1, (l - t1) / (t2 - t1), q2);
            const CurveSample a3 = Blend((t3 - l) / (t3 - t2), q2, (l - t2) / (t3 - t2), q3);
            const CurveSample b1 = Blend((t2 - l) / t2, a1, l / t2, a2);
            const CurveSample b2 = Blend((t3 - l) / (t3 - t1), a2, (l - t1) / (t3 - t1), a3);
            const CurveSample r = Blend((t2 - l) / (t2 - t1), b1, (l - t1) / (t2 - t1), b2);
            // Evaluate's binary search needs x in rising order, and rounding or the spline's own
            // shape could break it. Once a sample reaches the end of the span, later ones stay
            // there.
            float x = r.x > limit ? r.x : limit;
            if (x < q2.x) {
                limit = x;
            } else {
                x = q2.x;
                limit = q2.x;
            }
            AppendSample(x, r.y * range + lo);
        }
    }
    AppendSample(last->posx, last->value);
}

void CAnimCurveChannel::EnsureSamples() {
    if (!NeedsRebuild()) return;
    Rebuild();
    // Up to date with every change so far: the newest stamp handed out. (The counter itself is the
    // stamp of the next change, which must still show.)
    changeStamp = Stamp32_Before(Sequence_GetChangeCounter());
}

float CAnimCurveChannel::Evaluate(float x) {
    EnsureSamples();
    x = std::clamp(x, 0.0f, 1.0f);
    // Fewer than two samples make no span: nothing gives 0, one sample its value.
    if (sampleCount == 0) return 0;
    if (sampleCount == 1) return samples[0].y;
    // Halves the range until lo and hi are neighbours, so mid + 1 is a valid index. For samples at
    // 0, 0.25, 0.5, 0.75 and 1 and x = 0.6, lo becomes 2, hi becomes 3, and the answer lies 0.4 of
    // the way between them. Outside the samples' x range, the line of the end span is continued.
    int32_t hi = sampleCount - 1, lo = 0;
    int32_t mid = hi >> 1;
    while (mid != lo) {
        if (samples[mid].x <= x)
            lo = mid;
        else
            hi = mid;
        mid = (lo + hi) >> 1;
    }
    const CurveSample& a = samples[mid];
    const CurveSample& b = samples[mid + 1];
    // Two samples at the same x would make the division below 0 / 0 or infinite.
    if (a.x == b.x) return a.y;
    return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
}

namespace {

// Replaces holder's list (entries, count) with a copy of the count items (null: empty entries), the
// holder's write barrier applied to each; false, the list kept, when memory refuses the copy.
template <typename T>
bool ReplaceEntries(QXObjectBase* holder, T**& entries, int32_t& count, T* const* items, int32_t newCount) {
    T** copy = nullptr;
    // The copy is complete before the old array is freed, so items may point into the list being
    // replaced. A count of 0 or less leaves a null list.
    if (newCount > 0) {
        copy = static_cast<T**>(
            MemoryManager_Alloc(sizeof(T*) * static_cast<size_t>(newCount), __FILE__, __LINE__, true));
        if (copy == nullptr) return false;
        for (int32_t i = 0; i < newCount; ++i)
            copy[i] = items != nullptr ? items[i] : nullptr;
    }
    MemoryManager_Free(entries);
    entries = copy;
    count = copy != nullptr ? newCount : 0;
    for (int32_t i = 0; i < count; ++i)
        GC_WriteBarrier(holder, entries[i]);
    return true;
}

} // namespace

bool CAnimCurveChannel::SetPoints(CCurvePoint* const* newPoints, int32_t newCount) {
    if (!ReplaceEntries(this, points, pointCount, newPoints, newCount)) return false;
    // Emptying the cache forces a rebuild whatever the stamps say, since the new points may all be
    // older than changeStamp. On failure the old points and their samples stay.
    sampleCount = 0;
    return true;
}

CAnimCurve::CAnimCurve() {
    objectKind = OBJECT_KIND_ANIMCURVE;
    AnimCurve_InitProperties(this);
}

CAnimCurve::~CAnimCurve() {
    MemoryManager_Free(name);
    MemoryManager_Free(channels);
}

bool CAnimCurve::Mark(uint32_t* bitmap, uint32_t bitCount) {
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < channelCount; ++i)
        if (channels[i] != nullptr) GC_QueueForMark(channels[i], false);
    return true;
}

void CAnimCurve::PreFree() {
    // The table holds a plain pointer, so the curve has to leave it before it is freed; otherwise
    // lookups by index would return a dead object.
    AnimCurve_Remove(this);
    QXObjectBase::PreFree();
}

void CAnimCurve::RebuildCache() {
    // The old stamp is kept aside because changeStamp moves during the loop, and each channel must
    // be compared with the value from before it.
    const int32_t since = changeStamp;
    for (int32_t i = 0; i < channelCount; ++i)
        if (channels[i] != nullptr && channels[i]->IsChangedSince(since))
            changeStamp = Stamp32_Later(changeStamp, channels[i]->changeStamp);
}

bool CAnimCurve::SetChannels(CAnimCurveChannel* const* newChannels, int32_t newCount) {
    return ReplaceEntries(this, channels, channelCount, newChannels, newCount);
}

CAnimCurve* AnimCurve_Create() {
    // The listener is registered before the first curve goes into the table, so the collector
    // knows of ForgetCurves by the time there is anything to forget.
    GC_AddRootContainerListener(ForgetCurves);
    auto* curve = new CAnimCurve();
    const int32_t slot = g_curves.Insert(curve);
    if (slot < 0) return nullptr; // the collector frees the unreferenced curve
    curve->index = slot;
    return curve;
}

CAnimCurve* AnimCurve_Get(int32_t index) {
    return g_curves.Get(index);
}

bool AnimCurve_Exists(int32_t index) {
    return g_curves.Get(index) != nullptr;
}

bool AnimCurve_Contains(const CAnimCurve* curve) {
    return g_curves.Contains(curve);
}

void AnimCurve_Remove(CAnimCurve* curve) {
    g_curves.Remove(curve);
}

int32_t AnimCurve_FindByName(const char* text) {
    // Runs over the capacity, not the count, because removed curves leave gaps. On duplicate names
    // the lowest slot wins.
    for (int32_t i = 0; text != nullptr && i < g_curves.capacity; ++i) {
        const CAnimCurve* curve = g_curves.entries[i];
        if (curve != nullptr && curve->name != nullptr && std::strcmp(curve->name, text) == 0)
            return curve->index;
    }
    return -1;
}

// Null means either no such curve or a curve without a name. The text is the curve's own, not a
// copy, so it must not be freed or kept beyond the curve.
const char* AnimCurve_GetName(int32_t index) {
    const CAnimCurve* curve = g_curves.Get(index);
    return curve != nullptr ? curve->name : nullptr;
}

int32_t AnimCurve_Count() {
    return g_curves.count;
}

int32_t AnimCurve_Capacity() {
    return g_curves.capacity;
}

void AnimCurve_FreeAll() {
    // Sequences go first, as their tracks can still refer to curves.
    CSequenceManager::FreeAll();
    g_curves.FreeAll();
}
