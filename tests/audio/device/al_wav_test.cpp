// WAV images: the chunks the reader takes and skips, the images it refuses, and that no truncation
// of a valid image makes it read outside the bytes it was given.
#include "audio/device/al.h"
#include "audio/device/al_records.h"
#include "support/audio_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using audiotest::AudioWorld;

using Bytes = std::vector<uint8_t>;

// Lowest byte first, as WAV stores its numbers: 22050 is 0x5622 and becomes 22 56 00 00.
void Put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// The size field is written as given and need not match the body, which lets a test build a chunk
// that claims more bytes than it has.
void Chunk(Bytes& out, const char* tag, const Bytes& body, uint32_t size) {
    out.insert(out.end(), tag, tag + 4);
    Put32(out, size);
    out.insert(out.end(), body.begin(), body.end());
    // Chunks start on even offsets. The pad byte is not counted in the size, so a 3-byte body
    // takes 8 + 3 + 1 = 12 bytes.
    if (body.size() % 2 != 0) out.push_back(0);
}
void Chunk(Bytes& out, const char* tag, const Bytes& body) {
    Chunk(out, tag, body, static_cast<uint32_t>(body.size()));
}
// Builds the 16-byte format body; tag 1 is PCM. For 2 channels at 22050 Hz and 16 bits, the
// derived fields are 88200 bytes a second and 4 bytes a frame.
Bytes Format(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits) {
    Bytes body;
    Put16(body, tag);
    Put16(body, channels);
    Put32(body, rate);
    Put32(body, rate * channels * bits / 8);
    Put16(body, channels * bits / 8);
    Put16(body, bits);
    return body;
}

// The tag needs at least four characters, as Chunk copies exactly four.
struct Part {
    const char* tag;
    Bytes body;
};

Bytes Image(const std::vector<Part>& parts) {
    Bytes chunks;
    for (const Part& part : parts)
        Chunk(chunks, part.tag, part.body);
    Bytes image = {'R', 'I', 'F', 'F'};
    // The RIFF size counts the four bytes of WAVE and the chunks, but not the eight bytes before
    // them. The chunks are therefore built first.
    Put32(image, static_cast<uint32_t>(chunks.size() + 4));
    image.insert(image.end(), {'W', 'A', 'V', 'E'});
    image.insert(image.end(), chunks.begin(), chunks.end());
    return image;
}

// Eight bytes make two frames of 16-bit stereo or four of 16-bit mono.
const Bytes kSamples = {1, 2, 3, 4, 5, 6, 7, 8};

class WavImages : public AudioWorld {
  protected:
    // Returns null for a refused image. The buffer points into the image instead of copying it, so
    // the caller has to keep the image alive while it looks at the samples.
    const ALbuffer_struct* Made(const Bytes& image) {
        const uint32_t id = alCreateBufferFromWAVImage(image.data(), static_cast<int32_t>(image.size()));
        return id != 0 ? AL_FindBuffer(context, id) : nullptr;
    }
};

TEST_F(WavImages, APCMImageBecomesABufferOverItsSamples) {
    const Bytes image = Image({{"fmt ", Format(1, 2, 22050, 16)}, {"LIST", {9, 9, 9}}, {"data", kSamples}});
    const ALbuffer_struct* buffer = Made(image);
    ASSERT_NE(buffer, nullptr) << "the odd LIST chunk is skipped with its pad byte";
    EXPECT_EQ(buffer->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(buffer->frequency, 22050);
    // 8 bytes at 4 bytes a frame.
    EXPECT_EQ(buffer->length, 2u);
    EXPECT_EQ(std::memcmp(buffer->data, kSamples.data(), kSamples.size()), 0);
    // The samples lie inside the caller's image.
    EXPECT_GE(buffer->data, image.data());
    EXPECT_LE(buffer->data + buffer->size, image.data() + image.size());
}

TEST_F(WavImages, RefusedImagesGiveNoBuffer) {
    // Appended after Image has written its header, so the chunk claims 9000 bytes where only 8
    // follow.
    Bytes runsPast = Image({{"fmt ", Format(1, 1, 8000, 8)}});
    Chunk(runsPast, "data", kSamples, 9000);
    Bytes shortFormat = Image({});
    // Two bytes short of a full format body, so the field for bits per sample is missing.
    Chunk(shortFormat, "fmt ", Bytes(14, 0));
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"data before fmt", Image({{"data", kSamples}, {"fmt ", Format(1, 1, 8000, 16)}})},
        {"float format tag 3", Image({{"fmt ", Format(3, 1, 8000, 32)}, {"data", kSamples}})},
        {"24-bit samples", Image({{"fmt ", Format(1, 1, 8000, 24)}, {"data", {1, 2, 3, 4, 5, 6}}})},
        {"three channels", Image({{"fmt ", Format(1, 3, 8000, 16)}, {"data", Bytes(12, 0)}})},
        {"rate 0", Image({{"fmt ", Format(1, 1, 0, 16)}, {"data", kSamples}})},
        {"no data chunk", Image({{"fmt ", Format(1, 1, 8000, 16)}})},
        {"data running past the image", runsPast},
        {"format shorter than 16 bytes", shortFormat},
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"not WAVE", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}},
        {"three bytes", Bytes{'R', 'I', 'F'}},
    };
    for (const auto& [name, image] : cases)
        EXPECT_EQ(Made(image), nullptr) << name;
    EXPECT_EQ(alCreateBufferFromWAVImage(nullptr, 100), 0u);
}

TEST_F(WavImages, EveryTruncationGivesNothingOrABufferInsideIt) {
    const Bytes image = Image({{"fmt ", Format(1, 1, 8000, 16)}, {"LIST", {9, 9, 9}}, {"data", kSamples}});
    // Runs from the empty image to the whole one, 64 bytes.
    for (size_t length = 0; length <= image.size(); ++length) {
        // A copy of exactly length bytes, so that the sanitizer sees any read past it.
        std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
        const uint32_t id = alCreateBufferFromWAVImage(cut.data(), static_cast<int32_t>(length));
        if (id == 0) continue;
        const ALbuffer_struct* buffer = AL_FindBuffer(context, id);
        // The data chunk comes last and its even body has no pad byte, so losing a single byte
        // already cuts into the samples.
        EXPECT_EQ(length, image.size()) << "only the whole image holds its data chunk";
        EXPECT_GE(buffer->data, cut.data());
        EXPECT_LE(buffer->data + buffer->size, cut.data() + cut.size());
        // Deleted while cut is still alive, since the buffer points into it.
        alDeleteBuffers(1, &id);
    }
}

} // namespace
