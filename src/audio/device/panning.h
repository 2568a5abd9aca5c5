// Distance attenuation, cones, doppler and amplitude panning: one gain per output position and a
// pitch factor for each source and block. Panning is between the two nearest speakers of the
// device's layout, looked up in a 512-row table of directions that BuildPanningTable fills.
#pragma once

#include <cstdint>

struct ALCcontext_struct;
struct ALCdevice_struct;
struct ALsource_struct;

struct SourceGains {
    float gains[9] = {}; // output positions 0..8
    float pitchFactor = 1.0f;
};

// The gain set of the source with its gain g. With spatial clear every output position gets the
// full gain instead of its panned share.
void ComputeSourceGains(const ALsource_struct* source, const ALCcontext_struct* context,
                        const ALCdevice_struct* device, float gain, bool spatial, SourceGains* out);
// The output channel count, the speaker order and the panning table of the device's format. The
// quad layout drives front left, front right, back left and back right, in that order.
void BuildPanningTable(ALCdevice_struct* device);
// The row of a direction given by its front and right components: 0 ahead, 128 right, 256 behind,
// 384 left; row 0 for a component that is not finite.
int32_t PanningTableIndex(float front, float right);
// Scales the vector to length 1; a zero vector stays zero.
void NormalizeVector(float* vector);
