// The colour quantiser of GIF frames: a self-organising network of 256 colours (the NeuQuant method,
// floating-point form) with three reserved entries (0 black, 1 white, 2 the first sampled pixel, taken
// as the background), trained on one pixel in 30, then sorted by green and searched from a green index.
//
// Pixels are four bytes R, G, B, A; the alpha is ignored. One quantiser serves one frame; it holds no
// global state, so frames may be quantised on several threads at once.
#pragma once

#include <cstdint>
#include <vector>

class GifQuantizer {
  public:
    static constexpr int kNetSize = 256;
    // Frames of fewer pixels cannot be sampled: the caller refuses them.
    static constexpr int kMinPixels = 503;

    // Copies count pixels of four bytes.
    GifQuantizer(const uint8_t* pixels, int count);

    // Trains the network on the pixels, builds the rounded colour map and sorts it by green.
    void Run();
    // Trains the network (100 cycles, at least one sampled pixel each).
    void Learn();
    // The winner among the learning entries for a colour: the smallest distance less bias; updates the
    // frequencies and biases.
    int PickEntry(double b, double g, double r);
    // Rounds the network into the colour map, sorts it by green and builds the green index.
    void BuildIndex();
    // The position in the sorted map of the entry nearest to a colour.
    int MapColour(int r, int g, int b) const;

    // Entry i of the sorted map as red, green, blue.
    void Colour(int i, uint8_t rgb[3]) const;

  private:
    void MoveEntry(double alpha, int i, double b, double g, double r);
    void MoveNeighbours(double alpha, int radius, int i, double b, double g, double r);
    int FindReserved(double b, double g, double r) const;

    std::vector<uint8_t> pixels_;
    int count_ = 0;
    double network_[kNetSize][3] = {}; // blue, green, red
    double bias_[kNetSize] = {};
    double frequency_[kNetSize] = {};
    int map_[kNetSize][4] = {}; // blue, green, red, the entry's own index
    int greenIndex_[256] = {};
};
