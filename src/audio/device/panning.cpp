/*
 * Turns a source's place, motion and gain settings into one gain per output position and a pitch
 * factor. BuildPanningTable runs first for a device: it picks the speaker layout of the format and
 * fills a row of speaker weights for each of the table's directions. ComputeSourceGains then
 * brings the source into listener space, multiplies distance, cone and source gain, limits the
 * product, works out the doppler shift and looks up the row of the direction. The table is indexed
 * by speaker id, and speakerOrder translates output positions into those ids.
 */
#include "audio/device/panning.h"

#include "audio/device/al_formats.h"
#include "audio/device/al_records.h"
#include "audio/device/alc_device.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The angles must ascend, because FillRow searches neighbouring pairs. A low-frequency speaker
// appears in order but not in speakers, so channels can be one more than panned.
struct Layout {
    int32_t channels;
    int32_t panned;      // speakers in the angle table
    int32_t speakers[8]; // panned speaker ids, ascending angle
    double degrees[8];   // their angles, negative to the left
    int32_t order[8];    // speaker id of each output position
};

constexpr Layout kMono = {1, 1, {SPEAKER_FRONT_CENTRE}, {0.0}, {SPEAKER_FRONT_CENTRE}};
// With the speakers at -90 and 90 degrees, a source straight behind gets the same weights as one
// straight ahead, about 0.707 on both sides.
constexpr Layout kStereo = {2,
                            2,
                            {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT},
                            {-90.0, 90.0},
                            {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT}};
constexpr Layout kQuad = {4,
                          4,
                          {SPEAKER_BACK_LEFT, SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_BACK_RIGHT},
                          {-135.0, -45.0, 45.0, 135.0},
                          {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_BACK_LEFT, SPEAKER_BACK_RIGHT}};
constexpr Layout k51 = {
    6,
    5,
    {SPEAKER_BACK_LEFT, SPEAKER_FRONT_LEFT, SPEAKER_FRONT_CENTRE, SPEAKER_FRONT_RIGHT, SPEAKER_BACK_RIGHT},
    {-110.0, -30.0, 0.0, 30.0, 110.0},
    {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_FRONT_CENTRE, SPEAKER_LFE, SPEAKER_BACK_LEFT,
     SPEAKER_BACK_RIGHT}};
// The back centre is the last angle, 180. Row 256 has the angle -180, which FillRow wraps to 180,
// so a source straight behind goes wholly to that speaker.
constexpr Layout k61 = {7,
                        6,
                        {SPEAKER_SIDE_LEFT, SPEAKER_FRONT_LEFT, SPEAKER_FRONT_CENTRE, SPEAKER_FRONT_RIGHT,
                         SPEAKER_SIDE_RIGHT, SPEAKER_BACK_CENTRE},
                        {-90.0, -30.0, 0.0, 30.0, 90.0, 180.0},
                        {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_FRONT_CENTRE, SPEAKER_LFE,
                         SPEAKER_SIDE_LEFT, SPEAKER_SIDE_RIGHT, SPEAKER_BACK_CENTRE}};
constexpr Layout k71 = {8,
                        7,
                        {SPEAKER_BACK_LEFT, SPEAKER_SIDE_LEFT, SPEAKER_FRONT_LEFT, SPEAKER_FRONT_CENTRE,
                         SPEAKER_FRONT_RIGHT, SPEAKER_SIDE_RIGHT, SPEAKER_BACK_RIGHT},
                        {-150.0, -90.0, -30.0, 0.0, 30.0, 90.0, 150.0},
                        {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_FRONT_CENTRE, SPEAKER_LFE,
                         SPEAKER_SIDE_LEFT, SPEAKER_SIDE_RIGHT, SPEAKER_BACK_LEFT, SPEAKER_BACK_RIGHT}};

// A channel count without a layout of its own falls back to stereo, and the device's
// outputChannels then becomes 2.
const Layout& LayoutOf(int32_t format) {
    switch (FormatChannelCount(format)) {
    case 1:
        return kMono;
    case 4:
        return kQuad;
    case 6:
        return k51;
    case 7:
        return k61;
    case 8:
        return k71;
    default:
        return kStereo;
    }
}

// The direction of a table row in radians, the inverse of PanningTableIndex.
double RowAngle(int32_t row) {
    const int32_t quarter = row / 128;
    const double j = row - quarter * 128;
    const double offsets[4] = {0.0, kPi / 2, -kPi, -kPi / 2};
    // Rows are evenly spaced in |right| / (|front| + |right|), not in angle: row 64 is 45 degrees,
    // but row 32 is atan(32 / 96), about 18.4. j is at most 127 here, so the divisor stays above
    // 0.
    return std::atan(j / (128.0 - j)) + offsets[quarter];
}

// Sets the weights for direction theta. The two speakers around it get the cosine and sine of its
// place between them, so the squares of the weights add up to 1; halfway, both get about 0.707.
void FillRow(float* row, const Layout& layout, double theta) {
    std::fill(row, row + kSpeakerCount, 0.0f);
    // A single speaker has no neighbour to share with and takes every direction in full.
    if (layout.panned == 1) {
        row[layout.speakers[0]] = 1.0f;
        return;
    }
    double angles[8];
    for (int32_t i = 0; i < layout.panned; ++i)
        angles[i] = layout.degrees[i] * kPi / 180.0;
    for (int32_t i = 0; i + 1 < layout.panned; ++i) {
        if (angles[i] <= theta && theta < angles[i + 1]) {
            const double t = (theta - angles[i]) * (kPi / 2) / (angles[i + 1] - angles[i]);
            row[layout.speakers[i]] = static_cast<float>(std::cos(t));
            row[layout.speakers[i + 1]] = static_cast<float>(std::sin(t));
            return;
        }
    }
    // No pair enclosed the direction, so it lies in the arc behind, from the last speaker round to
    // the first. For angles of 110 and -110 that arc is 140 degrees wide, and a theta of -180
    // becomes 180, 70 degrees into it, which is the middle.
    const int32_t last = layout.panned - 1;
    const double wrapped = theta < angles[0] ? theta + 2 * kPi : theta;
    const double t = (wrapped - angles[last]) * (kPi / 2) / (angles[0] + 2 * kPi - angles[last]);
    row[layout.speakers[last]] = static_cast<float>(std::cos(t));
    row[layout.speakers[0]] = static_cast<float>(std::sin(t));
}

float Dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The distance gain of the source's model at distance d.
float DistanceGain(const ALsource_struct* source, float d) {
    const float ref = source->referenceDistance;
    const float max = source->maxDistance;
    const float rolloff = source->rolloffFactor;
    const float clamped = std::min(std::max(d, ref), max);
    // With ref 1 and rolloff 1, distance 4 gives 1 / (3 + 1) = 0.25. The unclamped model also
    // comes here with distances below ref, where a positive rolloff gives more than 1.
    const auto inverse = [&](float at) {
        const float denominator = (at - ref) * rolloff + ref;
        return ref > 0.0f && denominator > 0.0f ? ref / denominator : 1.0f;
    };
    // With ref 1, max 11 and rolloff 1, distance 6 gives 1 - 5 / 10 = 0.5. Equal limits would
    // divide by zero and give 1 instead.
    const auto linear = [&](float at) {
        return max != ref ? 1.0f - (std::min(at, max) - ref) * rolloff / (max - ref) : 1.0f;
    };
    const auto exponent = [&](float at) {
        return at > 0.0f && ref > 0.0f ? static_cast<float>(std::pow(static_cast<double>(at) / ref, -rolloff))
                                       : 1.0f;
    };
    // Falls from 1 at ref to 0 at max. It divides by max - ref and by max, so the faded models
    // call it only after checking that ref is above 0 and below max.
    const auto fade = [&] { return std::pow((max - clamped) / (max - ref), clamped / max); };
    switch (source->distanceModel) {
    case AL_INVERSE_DISTANCE:
        return inverse(d);
    case AL_INVERSE_DISTANCE_CLAMPED:
        return max < ref ? 1.0f : inverse(clamped);
    case AL_LINEAR_DISTANCE:
        return linear(d);
    case AL_LINEAR_DISTANCE_CLAMPED:
        return max < ref ? 1.0f : linear(clamped);
    case AL_EXPONENT_DISTANCE:
        return exponent(d);
    case AL_EXPONENT_DISTANCE_CLAMPED:
        return max < ref ? 1.0f : exponent(clamped);
    case AL_INVERSE_DISTANCE_FADED: {
        const float denominator = (clamped - ref) * rolloff + ref;
        return ref < max && ref > 0.0f && denominator > 0.0f ? fade() * (ref / denominator) : 1.0f;
    }
    case AL_EXPONENT_DISTANCE_FADED:
        return ref < max && ref > 0.0f
                   ? fade() * static_cast<float>(std::pow(static_cast<double>(clamped) / ref, -rolloff))
                   : 1.0f;
    default:
        return 1.0f;
    }
}

// Compares the angle between the source's direction and the line to the listener with the cone.
// Inner 60, outer 120 and outer gain 0.2 give 1 + 0.5 x (0.2 - 1) = 0.6 at 90 degrees. A source
// with a zero direction also counts as 90 degrees, since its dot product is 0.
float ConeGain(const ALsource_struct* source, const float* toListener, const float* direction) {
    // The dot product of two unit vectors can stray past 1 by rounding; acos needs -1..1.
    const float cosine = std::clamp(Dot(toListener, direction), -1.0f, 1.0f);
    const float angle = std::acos(cosine) * 180.0f / 3.1415927f;
    const float inner = source->coneInnerAngle;
    const float outer = source->coneOuterAngle;
    const float outerGain = source->coneOuterGain;
    if (angle < inner) return angle <= outer ? 1.0f : outerGain;
    // With equal angles there is no slope to divide by, and the edge itself keeps the full gain.
    if (angle <= outer)
        return outer > inner ? 1.0f + (angle - inner) / (outer - inner) * (outerGain - 1.0f) : 1.0f;
    return outerGain;
}

} // namespace

void NormalizeVector(float* vector) {
    const float length = std::sqrt(Dot(vector, vector));
    if (length <= 0.0f) return;
    for (int i = 0; i < 3; ++i)
        vector[i] /= length;
}

int32_t PanningTableIndex(float front, float right) {
    if (!std::isfinite(front) || !std::isfinite(right)) return 0;
    const float sum = std::fabs(front) + std::fabs(right);
    // Two finite components can still add up to infinity.
    if (!std::isfinite(sum)) return 0;
    // Front 1 and right 1 give 64. The next two lines mirror that to 192 behind on the right, 320
    // behind on the left and 448 ahead on the left.
    int32_t row = sum == 0.0f ? 0 : static_cast<int32_t>(128.0f * std::fabs(right) / sum + 0.5f);
    if (front < 0.0f) row = 256 - row;
    if (right < 0.0f) row = 512 - row;
    // A direction barely left of straight ahead rounds to 0 and is mirrored to 512, one past the
    // table; the remainder brings it back to row 0.
    return row % kPanningRows;
}

void BuildPanningTable(ALCdevice_struct* device) {
    const Layout& layout = LayoutOf(device->format);
    device->outputChannels = layout.channels;
    std::fill(device->speakerOrder, device->speakerOrder + kSpeakerCount, 0);
    std::copy(layout.order, layout.order + layout.channels, device->speakerOrder);
    for (int32_t row = 0; row < kPanningRows; ++row)
        FillRow(device->panningTable[row], layout, RowAngle(row));
}

void ComputeSourceGains(const ALsource_struct* source, const ALCcontext_struct* context,
                        const ALCdevice_struct* device, float gain, bool spatial, SourceGains* out) {
    // Listener space: x right, y up, z backward.
    float position[3], velocity[3], direction[3], listenerVelocity[3] = {0.0f, 0.0f, 0.0f};
    // A relative source is taken as already in listener space, and the listener's velocity stays
    // zero, so only the source's own motion shifts its pitch.
    if (source->sourceRelative) {
        std::copy(source->position, source->position + 3, position);
        std::copy(source->velocity, source->velocity + 3, velocity);
        std::copy(source->direction, source->direction + 3, direction);
    } else {
        float at[3], up[3], right[3], back[3];
        std::copy(context->listenerAt, context->listenerAt + 3, at);
        std::copy(context->listenerUp, context->listenerUp + 3, up);
        NormalizeVector(at);
        NormalizeVector(up);
        // Cross product of at and up: at (0, 0, -1) and up (0, 1, 0) give right (1, 0, 0). It is
        // normalized again because the two need not be perpendicular.
        right[0] = at[1] * up[2] - at[2] * up[1];
        right[1] = at[2] * up[0] - at[0] * up[2];
        right[2] = at[0] * up[1] - at[1] * up[0];
        NormalizeVector(right);
        for (int i = 0; i < 3; ++i)
            back[i] = -at[i];
        const auto toListenerSpace = [&](const float* v, float* out) {
            out[0] = Dot(v, right);
            out[1] = Dot(v, up);
            out[2] = Dot(v, back);
        };
        // Only the position is taken relative to the listener; velocities and the direction are
        // just rotated.
        float relative[3];
        for (int i = 0; i < 3; ++i)
            relative[i] = source->position[i] - context->listenerPosition[i];
        toListenerSpace(relative, position);
        toListenerSpace(source->velocity, velocity);
        toListenerSpace(source->direction, direction);
        toListenerSpace(context->listenerVelocity, listenerVelocity);
    }
    float x = position[0], y = position[1], z = position[2];
    float toListener[3] = {-x, -y, -z};
    NormalizeVector(toListener);
    NormalizeVector(direction);
    // Summed in double, where the squares of large float coordinates do not overflow.
    const float distance = static_cast<float>(
        std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z));

    const float distanceGain = DistanceGain(source, distance);
    const float coneGain = ConeGain(source, toListener, direction);
    float total = coneGain * distanceGain * gain;
    // The source's limits apply before the listener gain: a product of 2 with maxGain 1 and
    // listenerGain 0.5 ends at 0.5. If the limits cross, minGain wins because it comes last.
    total = std::min(total, source->maxGain);
    total = std::max(total, source->minGain);
    total *= context->listenerGain;
    // Positions near the float range can overflow listener space; such a source is silent.
    if (!std::isfinite(total)) total = 0.0f;

    std::fill(out->gains, out->gains + 9, 0.0f);
    const int32_t channels = device->outputChannels;
    // An unpanned source still has its distance, cone and limits, but no direction and no doppler.
    if (source->unpanned) {
        out->pitchFactor = 1.0f;
        std::fill(out->gains, out->gains + channels, total);
        return;
    }

    const float doppler = source->dopplerFactor * context->dopplerFactor;
    if (doppler == 0.0f) {
        out->pitchFactor = 1.0f;
    } else {
        const float speed = context->speedOfSound * context->dopplerVelocity;
        const float limit = speed / doppler;
        // Keeps speeds along the line below the limit, where the divisor further down would reach
        // zero.
        const auto limited = [limit](float v) {
            if (v >= limit) return limit - 1.0f;
            if (v <= -limit) return 1.0f - limit;
            return v;
        };
        const float sourceSpeed = limited(Dot(toListener, velocity));
        const float listenerSpeed = limited(Dot(toListener, listenerVelocity));
        // Speeds count as positive from source towards listener. With speed 343 and doppler 1, a
        // source approaching at 34.3 gives 343 / 308.7, about 1.11; a listener moving away lowers
        // the factor.
        out->pitchFactor = (speed - listenerSpeed * doppler) / (speed - sourceSpeed * doppler);
        if (!std::isfinite(out->pitchFactor)) out->pitchFactor = 1.0f;
    }

    // Inside the reference distance the vector is divided by that distance and stays short, so the
    // sound spreads out as it comes near instead of jumping between speakers.
    const float reach = std::max(distance, source->referenceDistance);
    if (reach > 0.0f) {
        x /= reach;
        z /= reach;
    }
    const int32_t row = PanningTableIndex(-z, x);
    float directional = std::sqrt(x * x + z * z);
    if (!std::isfinite(directional)) directional = 0.0f;
    // What is not directional goes evenly to the outputs. On stereo, a source 1 to the right with
    // reference distance 4 has 0.25 directional and 0.75 / 1.414 = 0.53 ambient: about 0.78 right
    // and 0.53 left, times total.
    const float ambient = (1.0f - directional) / std::sqrt(static_cast<float>(channels));
    for (int32_t i = 0; i < channels; ++i) {
        const int32_t speaker = device->speakerOrder[i];
        // The low-frequency speaker has no angle, so its table weight is 0 and it takes the total
        // directly.
        out->gains[i] = speaker == SPEAKER_LFE || !spatial
                            ? total
                            : (directional * device->panningTable[row][speaker] + ambient) * total;
    }
}
