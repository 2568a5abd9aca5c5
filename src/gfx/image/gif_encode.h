// Animated GIF encoding through giflib: a screen with the fixed 256-colour palette as its global table,
// frames of one palette index per pixel with a colour table of their own, each looping for ever and
// shown for its delay, all written at the end through an output function.
//
// The fixed palette: entry 32r + 4g + b (r, g 0..7, b 0..3) is red floor((r + 0.5) x 255 / 8), green
// floor((g + 0.5) x 255 / 8), blue floor((b + 0.5) x 255 / 4).
#pragma once

#include <cstdint>

struct GifFileType;

// Receives the encoded bytes; answers how many it took.
using GifOutputFunction = int (*)(void* user, const uint8_t* bytes, int length);

class GifEncoder {
  public:
    // An open GIF of the screen size; Valid() is false when giflib could not open it.
    GifEncoder(int width, int height, int backgroundIndex, GifOutputFunction output, void* user);
    // Releases an unfinished GIF without writing it.
    ~GifEncoder();
    GifEncoder(const GifEncoder&) = delete;
    GifEncoder& operator=(const GifEncoder&) = delete;

    bool Valid() const { return gif_ != nullptr; }
    int Width() const;
    int Height() const;
    int BackgroundIndex() const;

    // Appends a frame of width x height indices (copied) with 256 colours of three bytes (red, green,
    // blue) and a delay in hundredths of a second. False when it cannot be made.
    [[nodiscard]] bool AddFrame(const uint8_t* indices, const uint8_t colours[256 * 3], int delay);
    // Writes the whole GIF ("GIF89a" ... 0x3B) through the output function and releases it. False when
    // a write fell short.
    [[nodiscard]] bool Finish();

    // The fixed palette index of a colour, and the palette as 256 red, green, blue triples.
    static int FixedIndex(int red, int green, int blue);
    static const uint8_t* FixedPalette();

  private:
    GifFileType* gif_ = nullptr;
    void* user_ = nullptr;
    GifOutputFunction output_ = nullptr;
};
