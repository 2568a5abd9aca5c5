/*
 * Answers how many channels a format has, how many bytes one sample takes and whether it may be
 * uploaded, all from one constant table. The three queries share a linear lookup, and a value with
 * no row gives 0, 0 and false.
 */
#include "audio/device/al_formats.h"

#include "audio/device/al.h"

namespace {

struct FormatRow {
    int32_t format;
    int32_t channels;
    int32_t bytes;
    bool uploadable;
};

// Bytes are per sample of one channel, so a frame is channels * bytes: 51CHN16 gives 6 * 2 = 12.
// The rows above two channels are described but not uploadable, so alBufferData refuses them.
constexpr FormatRow kFormats[] = {
    {AL_FORMAT_MONO8, 1, 1, true},           {AL_FORMAT_MONO16, 1, 2, true},
    {AL_FORMAT_STEREO8, 2, 1, true},         {AL_FORMAT_STEREO16, 2, 2, true},
    {AL_FORMAT_QUAD8, 4, 1, false},          {AL_FORMAT_QUAD16, 4, 2, false},
    {AL_FORMAT_QUAD32, 4, 4, false},         {AL_FORMAT_51CHN8, 6, 1, false},
    {AL_FORMAT_51CHN16, 6, 2, false},        {AL_FORMAT_51CHN32, 6, 4, false},
    {AL_FORMAT_61CHN8, 7, 1, false},         {AL_FORMAT_61CHN16, 7, 2, false},
    {AL_FORMAT_61CHN32, 7, 4, false},        {AL_FORMAT_71CHN8, 8, 1, false},
    {AL_FORMAT_71CHN16, 8, 2, false},        {AL_FORMAT_71CHN32, 8, 4, false},
    {AL_FORMAT_QUAD8_LOKI, 4, 1, false},     {AL_FORMAT_QUAD16_LOKI, 4, 2, false},
    {AL_FORMAT_MONO_FLOAT32, 1, 4, true},    {AL_FORMAT_STEREO_FLOAT32, 2, 4, true},
    {AL_FORMAT_MONO_DOUBLE_EXT, 1, 8, true}, {AL_FORMAT_STEREO_DOUBLE_EXT, 2, 8, true},
};

const FormatRow* Find(int32_t format) {
    for (const FormatRow& row : kFormats)
        if (row.format == format) return &row;
    return nullptr;
}

} // namespace

int32_t FormatChannelCount(int32_t format) {
    const FormatRow* row = Find(format);
    return row != nullptr ? row->channels : 0;
}

int32_t FormatBytesPerSample(int32_t format) {
    const FormatRow* row = Find(format);
    return row != nullptr ? row->bytes : 0;
}

bool FormatIsUploadable(int32_t format) {
    const FormatRow* row = Find(format);
    return row != nullptr && row->uploadable;
}
