// The "fioq" encoder: per pixel, a run of the current pixel, the index of an equal table entry, the
// smallest difference opcode that reaches it, or the replacement of the channels that changed. Every
// opcode but runs and indices stores the new pixel in the 64-entry table, as the decoder does.
#include "datawin/texture_page_image.h"

#include <bzlib.h>

#include <cstring>
#include <stdexcept>

namespace {

void PutU16(std::vector<uint8_t>* out, size_t at, uint32_t value) {
    (*out)[at] = static_cast<uint8_t>(value);
    (*out)[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(std::vector<uint8_t>* out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        (*out)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Builds the 12-byte header both opcode forms share: magic, two u16 sides, and a zero word at
// offset 8 that the caller fills in. The range check is needed because a larger side would lose
// its upper bits in 16 bits.
std::vector<uint8_t> Header(const char* magic, int width, int height) {
    if (width < 1 || width > 65535 || height < 1 || height > 65535)
        throw std::runtime_error("texture page sides must be 1 to 65535");
    std::vector<uint8_t> out(12, 0);
    std::memcpy(out.data(), magic, 4);
    PutU16(&out, 4, static_cast<uint32_t>(width));
    PutU16(&out, 6, static_cast<uint32_t>(height));
    return out;
}

// Runs of 1 to 32 take one byte holding run - 1; longer ones take two bytes holding run - 33 in 13
// bits, which is where the limit of 8224 (8191 + 33) comes from. A run of 100 gives 0x60 0x43; a
// run of 8230 gives 0x7f 0xff for 8224 pixels and then 0x45 for the other 6. A run of 0 writes
// nothing.
void PutRun(std::vector<uint8_t>* out, size_t run) {
    while (run > 0) {
        if (run <= 32) {
            out->push_back(static_cast<uint8_t>(0x40 | (run - 1)));
            return;
        }
        const size_t chunk = run < 8224 ? run : 8224;
        const size_t value = chunk - 33;
        out->push_back(static_cast<uint8_t>(0x60 | (value >> 8)));
        out->push_back(static_cast<uint8_t>(value));
        run -= chunk;
    }
}

// The difference wraps modulo 256, so going from 255 to 1 is 2 rather than -254 and still fits a
// short opcode.
int Delta(uint8_t to, uint8_t from) {
    return static_cast<int8_t>(static_cast<uint8_t>(to - from));
}

bool Within(int value, int low, int high) {
    return value >= low && value <= high;
}

// Tries the forms from shortest to longest, so the order of the tests matters. The first two have
// no room for channel 3 and need it unchanged. The caller passes only pixels that differ from the
// current one.
void PutChange(std::vector<uint8_t>* out, const uint8_t* from, const uint8_t* to) {
    const int d0 = Delta(to[0], from[0]), d1 = Delta(to[1], from[1]), d2 = Delta(to[2], from[2]),
              d3 = Delta(to[3], from[3]);
    if (d3 == 0 && Within(d0, -2, 1) && Within(d1, -2, 1) && Within(d2, -2, 1)) {
        // Two bits a channel in two's complement: differences of 1, -2, 0 give 0x80 | 0x10 | 0x08
        // = 0x98.
        out->push_back(static_cast<uint8_t>(0x80 | ((d0 & 3) << 4) | ((d1 & 3) << 2) | (d2 & 3)));
    } else if (d3 == 0 && Within(d0, -16, 15) && Within(d1, -8, 7) && Within(d2, -8, 7)) {
        out->push_back(static_cast<uint8_t>(0xc0 | (d0 & 31)));
        out->push_back(static_cast<uint8_t>(((d1 & 15) << 4) | (d2 & 15)));
    } else if (Within(d0, -16, 15) && Within(d1, -16, 15) && Within(d2, -16, 15) && Within(d3, -16, 15)) {
        // Four 5-bit differences make 20 bits; the top four share the opcode byte and the other 16
        // follow, high byte first.
        const uint32_t v = (static_cast<uint32_t>(d0 & 31) << 15) | (static_cast<uint32_t>(d1 & 31) << 10) |
                           (static_cast<uint32_t>(d2 & 31) << 5) | static_cast<uint32_t>(d3 & 31);
        out->push_back(static_cast<uint8_t>(0xe0 | (v >> 16)));
        out->push_back(static_cast<uint8_t>(v >> 8));
        out->push_back(static_cast<uint8_t>(v));
    } else {
        // The low four bits flag the changed channels, 0x08 for channel 0 down to 0x01 for channel
        // 3, and their new values follow in that order. A large change of channel 3 alone gives
        // 0xf1 and one byte.
        uint8_t op = 0xf0;
        for (int channel = 0; channel < 4; ++channel)
            if (to[channel] != from[channel]) op |= static_cast<uint8_t>(0x08 >> channel);
        out->push_back(op);
        for (int channel = 0; channel < 4; ++channel)
            if (to[channel] != from[channel]) out->push_back(to[channel]);
    }
}

} // namespace

std::vector<uint8_t> DataWin_EncodeRawPage(int width, int height, int kind, const uint8_t* texels) {
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * (kind == 1 ? 2 : 4);
    std::vector<uint8_t> out(16 + bytes, 0);
    std::memcpy(out.data(), "RAW ", 4);
    PutU32(&out, 4, static_cast<uint32_t>(width));
    PutU32(&out, 8, static_cast<uint32_t>(height));
    PutU32(&out, 12, static_cast<uint32_t>(kind));
    // With a side of 0 only the 16-byte header is written and texels is not read.
    if (bytes > 0) std::memcpy(out.data() + 16, texels, bytes);
    return out;
}

std::vector<uint8_t> DataWin_EncodeQoiPage(int width, int height, const uint8_t* pixels) {
    std::vector<uint8_t> out = Header("fioq", width, height);
    uint8_t table[64][4] = {};
    // The starting state is part of the format: a page that opens with 0, 0, 0, 255 begins with a
    // run, and one that opens with four zeros matches the zeroed table and begins with index 0.
    uint8_t current[4] = {0, 0, 0, 255};
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    size_t run = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* pixel = pixels + i * 4;
        if (std::memcmp(pixel, current, 4) == 0) {
            ++run;
            continue;
        }
        // The pending run repeats the previous pixel, so it must go out before the opcode that
        // changes it.
        PutRun(&out, run);
        run = 0;
        // The slot is the XOR of the channels, cut to six bits: 10, 20, 30, 255 lands in slot 63.
        // An index opcode is that number itself, its two top bits clear.
        uint8_t* slot = table[(pixel[0] ^ pixel[1] ^ pixel[2] ^ pixel[3]) & 63];
        if (std::memcmp(slot, pixel, 4) == 0) {
            out.push_back(static_cast<uint8_t>((pixel[0] ^ pixel[1] ^ pixel[2] ^ pixel[3]) & 63));
        } else {
            PutChange(&out, current, pixel);
            std::memcpy(slot, pixel, 4);
        }
        std::memcpy(current, pixel, 4);
    }
    // A run that reaches the last pixel has no later change to write it out.
    PutRun(&out, run);
    PutU32(&out, 8, static_cast<uint32_t>(out.size()));
    return out;
}

std::vector<uint8_t> DataWin_EncodeBz2QoiPage(int width, int height, const uint8_t* pixels) {
    return DataWin_WrapBz2Page(width, height, DataWin_EncodeQoiPage(width, height, pixels));
}

std::vector<uint8_t> DataWin_WrapBz2Page(int width, int height, const std::vector<uint8_t>& inner) {
    std::vector<uint8_t> out = Header("2zoq", width, height);
    PutU32(&out, 8, static_cast<uint32_t>(inner.size()));
    // Leaves bzip2 its worst-case room of 1% plus 600 bytes, so 1000 bytes get 1610. The variable
    // is the capacity going into the call and the compressed length after it, which is why only
    // that many bytes are appended below.
    unsigned int packedSize = static_cast<unsigned int>(inner.size() + inner.size() / 100 + 600);
    std::vector<char> packed(packedSize);
    if (BZ2_bzBuffToBuffCompress(packed.data(), &packedSize,
                                 const_cast<char*>(reinterpret_cast<const char*>(inner.data())),
                                 static_cast<unsigned int>(inner.size()), 9, 0, 0) != BZ_OK)
        throw std::runtime_error("bzip2 compression failed");
    out.insert(out.end(), packed.begin(), packed.begin() + packedSize);
    return out;
}
