// The point cache of real and colour tracks: building a channel's points from the keys, looking a
// time up in them, and integrating an image-speed channel over a stretch of time.
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence_parameters.h"
#include "sequence/tracks/sequence_track.h"

#include <algorithm>
#include <cmath>

namespace {

// The bit position of colour channel c (0 alpha, 1 red, 2 green, 3 blue) in a colour word.
int32_t ColourShift(int32_t channel) {
    // Each channel is one byte of the word, so a reader shifts right by this amount and masks with
    // 0xFF. Channel 1 of 0xFF336699 is 0x99.
    switch (channel) {
    case 0:
        return 24;
    case 1:
        return 0;
    case 2:
        return 8;
    default:
        return 16;
    }
}

// The curve a key names: the one it carries, else the curve table's entry of its index; null when the
// key names none (found false when it names one that does not exist).
CAnimCurve* KeyCurve(const CCurveTrackKey* key, bool* named) {
    *named = key->curve != nullptr || key->curveIndex != -1;
    // A carried curve wins even when the key has an index as well; the table is asked only for an
    // index other than -1.
    if (key->curve != nullptr) return key->curve;
    return key->curveIndex != -1 ? AnimCurve_Get(key->curveIndex) : nullptr;
}

// The cast is unchecked, so a caller compares the key's type with the track's type first.
bool HasCurve(const CTrackKeyBase* key) {
    const auto* curveKey = static_cast<const CCurveTrackKey*>(key);
    return curveKey->curve != nullptr || curveKey->curveIndex != -1;
}

// Grows the per-channel arrays to hold channel count channels; new channels are never built (-1). False,
// with the channel count unchanged, when an array cannot grow (each keeps what it held).
bool GrowChannels(CSequenceParameterTrack* track, int32_t count) {
    // The arrays never shrink, so points built for higher channels survive a request for a lower
    // one.
    if (count <= track->cacheChannelCount) return true;
    const auto grow = [count](auto** array) {
        const size_t bytes = sizeof(**array) * static_cast<size_t>(count);
        return MemoryManager_ReallocInPlace(reinterpret_cast<void**>(array), bytes, __FILE__, __LINE__) !=
               nullptr;
    };
    // When a later array fails, the earlier ones are already larger, but the unchanged channel
    // count makes the next call ask for all three again.
    if (!grow(&track->cacheSampleCounts) || !grow(&track->cacheCapacities) || !grow(&track->cacheSamples))
        return false;
    // The new entries are filled in before the count is raised, because LookupPoint trusts every
    // entry below it. The value -1 also keeps a channel nobody asked for out of later rebuilds,
    // which 0 would not.
    for (int32_t c = track->cacheChannelCount; c < count; ++c) {
        track->cacheSampleCounts[c] = -1;
        track->cacheCapacities[c] = 0;
        track->cacheSamples[c] = nullptr;
    }
    track->cacheChannelCount = count;
    return true;
}

// Points are stored as time and value pairs in one float array. GrowChannels must have covered the
// channel, since both references point into its arrays.
void AppendPoint(CSequenceParameterTrack* track, int32_t channel, float time, float value) {
    int32_t& count = track->cacheSampleCounts[channel];
    int32_t& capacity = track->cacheCapacities[channel];
    if (count == capacity) {
        // Out of memory the point list stops short.
        if (capacity > INT32_MAX / 2) return;
        // Doubling from 1 gives capacities 1, 2, 4, 8, so a fifth point moves the list from 4 to 8
        // pairs.
        const int32_t grown = capacity == 0 ? 1 : capacity * 2;
        void* block = MemoryManager_Realloc(track->cacheSamples[channel],
                                            sizeof(float) * 2 * static_cast<size_t>(grown), __FILE__, __LINE__);
        if (block == nullptr) return;
        track->cacheSamples[channel] = static_cast<float*>(block);
        capacity = grown;
    }
    track->cacheSamples[channel][2 * count] = time;
    track->cacheSamples[channel][2 * count + 1] = value;
    ++count;
}

} // namespace

// Rebuilds one channel by walking the keyframes in store order and appending the points of each:
// all samples of a curve, or a start point and perhaps a hold point for a plain value.
// LookupPoint's binary search depends on the times not falling from point to point.
void CSequenceParameterTrack::EvaluateCurve(int32_t channel, float sequenceLength) {
    if (channel < 0 || !GrowChannels(this, channel + 1)) return;
    // Zero empties the list but keeps its block for reuse, and marks the channel as asked for even
    // if no point follows.
    cacheSampleCounts[channel] = 0;
    if (store == nullptr) return;
    const bool colour = type == TRACK_COLOUR;
    // A stretched last keyframe runs one frame past the length: with length 60 and position 50 its
    // curve spans 11 frames.
    const float end = sequenceLength + 1;
    for (int32_t i = 0; i < store->count; ++i) {
        const Keyframe* keyframe = store->keys[i];
        const auto* entry = keyframe->channels->Find(channel);
        CTrackKeyBase* data = entry != nullptr ? entry->value : nullptr;
        if (data == nullptr) {
            // Without a key for this channel the keyframe's first key stands in. A colour key
            // serves all four channels, while a real key does so only with a curve, because a
            // plain number belongs to its own channel.
            CTrackKeyBase* first = keyframe->FirstKey();
            if (first != nullptr && first->keyType == type && (colour || HasCurve(first))) data = first;
        }
        // A script may put a key of another kind into the channel map: it gives no points.
        if (data == nullptr || data->keyType != type) continue;
        const auto* key = static_cast<const CCurveTrackKey*>(data);
        const float frame = keyframe->position;
        const bool last = i + 1 == store->count;
        const float next = last ? 0 : store->keys[i + 1]->position;
        if (HasCurve(key)) {
            float span = keyframe->length;
            if (keyframe->stretch && last) {
                if (end <= 0) continue;
                span = end - frame;
            } else if (keyframe->stretch && frame < next) {
                span = next - frame;
            }
            // Curves are laid over whole frames: from position 10 to a next keyframe at 20.5 the
            // span is 10, so a sample at x 0.5 lands on frame 15.
            span = std::trunc(span);
            bool named = false;
            CAnimCurve* curve = KeyCurve(key, &named);
            if (curve == nullptr) {
                DebugConsole().Output("Could not find anim curve.\n");
                continue;
            }
            if (curve->channelCount == 0) continue;
            // Channels beyond the curve's last one share that last one, so a curve with a single
            // channel drives all four colour channels. The test for no channels above keeps this
            // index from becoming -1.
            CAnimCurveChannel* source = curve->channels[std::min(channel, curve->channelCount - 1)];
            if (source == nullptr) continue;
            source->EnsureSamples();
            // Colour points are kept as 0 to 1, and EvaluateAt multiplies by 255 again.
            const float scale = colour ? 1.0f / 255.0f : 1.0f;
            for (int32_t s = 0; s < source->sampleCount; ++s)
                AppendPoint(this, channel, frame + span * source->samples[s].x, scale * source->samples[s].y);
            continue;
        }
        // For colour 0xFF336699 and channel 1 the byte is 0x99, or 153, which gives 0.6.
        const float value =
            colour ? static_cast<float>(
                         (static_cast<const CColorTrackKey*>(key)->colour >> ColourShift(channel)) & 0xFFu) /
                         255.0f
                   : static_cast<const CRealTrackKey*>(key)->value;
        AppendPoint(this, channel, frame, value);
        // The hold point: colours end one frame before the reals do.
        const float early = colour ? 1.0f : 0.0f;
        // The hold point keeps the value flat under interpolation. With keyframes at 10 and 20 a
        // colour holds until 19 and then blends for one frame; a real holds until 20, where the
        // next keyframe's point shares its time and makes a jump.
        if (keyframe->stretch && !last) {
            if (next > frame + 1) AppendPoint(this, channel, next - early, value);
        } else if (keyframe->stretch) {
            if (end - frame > 1) AppendPoint(this, channel, end, value);
        } else if (keyframe->length > 1) {
            AppendPoint(this, channel, frame + keyframe->length - early, value);
        }
    }
}

// Answers from the cached points, rebuilding them first when the channel has none or the store has
// changed. The output is written only when the answer is true.
bool CSequenceParameterTrack::LookupPoint(int32_t channel, float time, float sequenceLength, float* out) {
    if (channel < 0) return false;
    bool rebuild = channel >= cacheChannelCount || cacheSampleCounts[channel] <= 0;
    const int32_t counter = Sequence_GetChangeCounter();
    // The global counter is a cheap first test: the store itself is asked only when something has
    // changed since the last check.
    if (!rebuild && Stamp32_IsAfter(counter, cacheCheckedAt)) {
        cacheCheckedAt = counter;
        rebuild = store != nullptr && store->IsChangedSince(cacheStoreStamp);
    }
    if (rebuild) {
        // The stamps are shared by the whole track, so every channel in use is rebuilt together;
        // otherwise the others would keep old points under a new stamp. Going upwards lets
        // EvaluateCurve grow the arrays on the way.
        const int32_t top = std::max(channel, cacheChannelCount - 1);
        for (int32_t c = 0; c <= top; ++c)
            if (c >= cacheChannelCount || cacheSampleCounts[c] != -1 || c == channel)
                EvaluateCurve(c, sequenceLength);
        if (store != nullptr) {
            store->IsChangedSince(cacheStoreStamp);
            cacheStoreStamp = Stamp32_Later(cacheStoreStamp, store->changeStamp);
        }
        cacheCheckedAt = counter;
    }
    if (channel >= cacheChannelCount) return false; // no memory for the channel's points
    const int32_t n = cacheSampleCounts[channel];
    if (n <= 0) return false;
    const float* points = cacheSamples[channel];
    if (time < points[0]) {
        *out = points[1];
        return true;
    }
    if (time > points[2 * (n - 1)]) {
        *out = points[2 * (n - 1) + 1];
        return true;
    }
    // The search keeps the time at or after point lo and before point hi, with n standing for past
    // the end. Among equal times it finds the later: for times 0, 10, 10, 20 and time 10 it stops
    // at index 2.
    int32_t lo = 0, hi = n, mid = n / 2;
    while (lo != mid) {
        if (time >= points[2 * mid])
            lo = mid;
        else
            hi = mid;
        mid = (lo + hi) >> 1;
    }
    // Between 10 (value 0) and 20 (value 1), time 12.5 gives h 0.25 and value 0.25. The last point
    // has no successor and gives its own value.
    if (interpolation != 0 && mid + 1 < n) {
        const float span = points[2 * (mid + 1)] - points[2 * mid];
        const float h = span > 0 ? (time - points[2 * mid]) / span : 0.0f;
        *out = (1 - h) * points[2 * mid + 1] + h * points[2 * (mid + 1) + 1];
    } else {
        *out = points[2 * mid + 1];
    }
    return true;
}

// A colour needs all four channels; the word is built locally, so a missing channel leaves the
// caller's colour untouched.
bool CSequenceParameterTrack::EvaluateAt(int32_t channel, float time, float sequenceLength, float* real,
                                         uint32_t* colour) {
    if (!IsEnabled() || store == nullptr || store->count == 0) return false;
    if (type != TRACK_COLOUR) return real != nullptr && LookupPoint(channel, time, sequenceLength, real);
    if (colour == nullptr) return false;
    uint32_t word = 0;
    for (int32_t c = 0; c < 4; ++c) {
        float value = 0;
        if (!LookupPoint(c, time, sequenceLength, &value)) return false;
        // Clamped while still a float: a curve far outside 0..1 must not reach the integer conversion.
        const float scaled = std::clamp(value * 255.0f, 0.0f, 255.0f);
        // The fraction is cut off, so 0.5 becomes 127. Clamping lets NaN through, and converting
        // that to an integer is undefined, hence the separate test.
        word |= (static_cast<uint32_t>(std::isnan(scaled) ? 0.0f : scaled) & 0xFFu) << ColourShift(c);
    }
    *colour = word;
    return true;
}

// The enabled test and the keyframes are those of the track at the end of the links, not of the
// track passed in.
bool Sequence_EvaluateAtLinked(CSequenceBaseTrack* track, int32_t channel, float time, float sequenceLength,
                               float* real, uint32_t* colour) {
    CSequenceBaseTrack* end = track->GetLinkEnd();
    if (end->type != TRACK_REAL && end->type != TRACK_COLOUR) return false;
    return static_cast<CSequenceParameterTrack*>(end)->EvaluateAt(channel, time, sequenceLength, real,
                                                                  colour);
}

// Works only on points already in the cache, so a lookup of the channel must have come first;
// without points it answers false. It adds up the area under the values before, between and after
// the points.
bool Sequence_IntegrateImageSpeed(CSequenceParameterTrack* track, int32_t channel, float from, float to,
                                  float* out) {
    if (!track->IsEnabled() || track->store == nullptr || track->store->count == 0) return false;
    if (channel < 0 || channel >= track->cacheChannelCount || track->cacheSampleCounts[channel] <= 0)
        return false;
    const float d = to - from;
    if (d <= 0) {
        *out = 0;
        return true;
    }
    const int32_t n = track->cacheSampleCounts[channel];
    const float* points = track->cacheSamples[channel];
    if (n == 1) {
        *out = d * points[1];
        return true;
    }
    // Constant value over [a, b] clipped to [from, to].
    const auto flat = [from, to](float a, float b, float value) {
        const float l = std::min(b, to) - std::max(a, from);
        return l > 0 ? l * value : 0.0f;
    };
    // Before the first point its value holds: from 5 to 8 with the first point at 10 adds 3 times
    // that value.
    float sum = flat(-INFINITY, points[0], points[1]);
    for (int32_t i = 0; i + 1 < n; ++i) {
        const float p = points[2 * i], w = points[2 * i + 1];
        const float q = points[2 * (i + 1)], v = points[2 * (i + 1) + 1];
        if (track->interpolation == 0) {
            sum += flat(p, q, w);
            continue;
        }
        const float s = std::max(p, from);
        const float l = std::min(q, to) - s;
        if (l <= 0) continue;
        const float g = q > p ? (v - w) / (q - p) : 0.0f;
        // Area under a sloped piece: for points (0, 1) and (10, 3) from 2 to 6, g is 0.2 and l is
        // 4, giving 5.6 + 1.6 = 7.2.
        sum += l * (w + g * std::max(0.0f, s - p)) + g / 2 * l * l;
    }
    sum += flat(points[2 * (n - 1)], INFINITY, points[2 * (n - 1) + 1]);
    *out = std::max(sum, 0.0f);
    return true;
}
