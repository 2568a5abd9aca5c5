// Writes the runner's embedded image table as a C++ source file (run by the build): 17 texture blobs
// behind a directory of {u32 size, u32 offset} pairs after a u32 count, each blob on a 128-byte boundary,
// the first at 256. Entries: a 64 x 64 opaque white image; the fourteen particle shapes (64 x 64, white,
// the shape in alpha); the debug font's 256 x 128 image (decoded from the built-in font data); a 64 x 64
// RGBA PNG. Raw entries are "RAW ", u32 width, u32 height, u32 kind 0, then RGBA texels.
//
// Usage: make_particle_images <output.cpp>
#include "sprite/font/builtin_font_data.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kSide = 64;
constexpr double kCentre = 31.5;

using Alpha = std::vector<uint8_t>; // 64 x 64

uint8_t Clamp(double value) {
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

// A fixed pseudo-random value in [0, 1) for a lattice point.
double Hash(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2147483647u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>((h ^ (h >> 16)) & 0xFFFF) / 65536.0;
}

// Smooth value noise over a lattice of the given cell size.
double Noise(double x, double y, double cell, int seed) {
    const double fx = x / cell, fy = y / cell;
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const double tx = fx - ix, ty = fy - iy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed), c = Hash(ix, iy + 1, seed),
                 d = Hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

template <typename F> Alpha Shape(F alphaAt) {
    Alpha alpha(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double dx = x - kCentre, dy = y - kCentre;
            alpha[static_cast<size_t>(y * kSide + x)] = Clamp(alphaAt(x, y, dx, dy, std::sqrt(dx * dx + dy * dy)));
        }
    return alpha;
}

// Coverage of an edge at distance d from the boundary (positive inside), one pixel wide.
double Edge(double d) {
    return std::clamp(d + 0.5, 0.0, 1.0) * 255;
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double vx = bx - ax, vy = by - ay;
    const double t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    const double ex = px - ax - t * vx, ey = py - ay - t * vy;
    return std::sqrt(ex * ex + ey * ey);
}

bool InStar(double dx, double dy) {
    // Five points at radius 30, inner corners at radius 12, first point straight up.
    double xs[10], ys[10];
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? 30 : 12;
        const double a = -3.14159265358979 / 2 + i * 3.14159265358979 / 5;
        xs[i] = r * std::cos(a);
        ys[i] = r * std::sin(a);
    }
    bool inside = false;
    for (int i = 0, j = 9; i < 10; j = i++)
        if ((ys[i] > dy) != (ys[j] > dy) && dx < (xs[j] - xs[i]) * (dy - ys[i]) / (ys[j] - ys[i]) + xs[i])
            inside = !inside;
    return inside;
}

std::vector<Alpha> Shapes() {
    std::vector<Alpha> shapes;
    shapes.push_back(Shape([](int, int, double, double, double d) { return Edge(2.5 - d); }));      // pixel
    shapes.push_back(Shape([](int, int, double, double, double d) { return Edge(30 - d); }));       // disk
    shapes.push_back(Shape([](int x, int y, double, double, double) {                              // square
        return x >= 3 && x < 61 && y >= 3 && y < 61 ? 255.0 : 0.0;
    }));
    shapes.push_back(Shape([](int, int y, double, double, double) { return y >= 27 && y < 37 ? 255.0 : 0.0; }));
    shapes.push_back(Shape([](int, int, double dx, double dy, double) {                            // star
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx)
                hits += InStar(dx - 0.375 + sx * 0.25, dy - 0.375 + sy * 0.25) ? 1 : 0;
        return hits * 255.0 / 16;
    }));
    shapes.push_back(Shape([](int, int, double, double, double d) { return Edge(1.5 - std::fabs(d - 29)); }));
    shapes.push_back(Shape([](int, int, double, double, double d) {                                // ring
        if (d > 31) return 0.0;
        return d < 14 ? 0.0 : std::pow((d - 14) / 17, 2) * 255 * std::min(1.0, 31 - d + 0.5);
    }));
    shapes.push_back(Shape([](int, int, double, double, double d) { return std::max(0.0, 1 - d / 31) * 255; }));
    shapes.push_back(Shape([](int, int, double, double, double d) {                                // flare
        const double core = Edge(4 - d);
        const double halo = d < 31 ? std::exp(-d / 7) * 200 * (1 - d / 31) : 0;
        return std::max(core, halo);
    }));
    shapes.push_back(Shape([](int, int, double dx, double dy, double d) {                          // spark
        const double reach = 4 + 5 * Noise(std::atan2(dy, dx) * 6 + 20, 0, 1, 9);
        return d < reach ? 255 * (1 - d / (reach + 1)) + 60 : 0.0;
    }));
    shapes.push_back(Shape([](int x, int y, double dx, double dy, double d) {                      // explosion
        const double reach = 22 + 8 * Noise(std::atan2(dy, dx) * 5 + 40, 3, 1, 4);
        if (d >= reach) return 0.0;
        return (0.55 + 0.45 * Noise(x, y, 5, 7)) * 255 * std::min(1.0, (reach - d) / 3);
    }));
    shapes.push_back(Shape([](int x, int y, double, double, double d) {                            // cloud
        if (d >= 31) return 0.0;
        return std::min(92.0, 92 * Noise(x, y, 9, 11) * (1 - d / 31) * 1.6);
    }));
    shapes.push_back(Shape([](int, int, double, double, double d) {                                // smoke
        return d < 30 ? (1 - (d / 30) * (d / 30)) * 200 : 0.0;
    }));
    shapes.push_back(Shape([](int, int, double dx, double dy, double) {                            // snow
        double nearest = 1e9;
        for (int arm = 0; arm < 4; ++arm) {
            const double a = arm * 3.14159265358979 / 4;
            const double ex = 26 * std::cos(a), ey = 26 * std::sin(a);
            nearest = std::min(nearest, SegmentDistance(dx, dy, -ex, -ey, ex, ey));
        }
        return Edge(3 - nearest);
    }));
    return shapes;
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> RawBlob(int width, int height, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> blob = {'R', 'A', 'W', ' '};
    PutU32(blob, static_cast<uint32_t>(width));
    PutU32(blob, static_cast<uint32_t>(height));
    PutU32(blob, 0);
    blob.insert(blob.end(), rgba.begin(), rgba.end());
    return blob;
}

std::vector<uint8_t> WhiteWithAlpha(const Alpha& alpha) {
    std::vector<uint8_t> rgba(alpha.size() * 4, 255);
    for (size_t i = 0; i < alpha.size(); ++i)
        rgba[i * 4 + 3] = alpha[i];
    return rgba;
}

std::vector<uint8_t> DebugFontTexels() {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, g_DebugFontPng, g_DebugFontPngSize))
        throw std::runtime_error("cannot read the debug font image");
    image.format = PNG_FORMAT_RGBA;
    if (image.width != 256 || image.height != 128) throw std::runtime_error("the debug font image is not 256 x 128");
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        throw std::runtime_error("cannot decode the debug font image");
    return rgba;
}

std::vector<uint8_t> PngBlob(const std::vector<uint8_t>& rgba) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error("cannot size the PNG entry");
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error("cannot encode the PNG entry");
    png.resize(size);
    return png;
}

std::vector<uint8_t> Table() {
    std::vector<std::vector<uint8_t>> blobs;
    blobs.push_back(RawBlob(kSide, kSide, std::vector<uint8_t>(kSide * kSide * 4, 255)));
    const std::vector<Alpha> shapes = Shapes();
    for (const Alpha& shape : shapes)
        blobs.push_back(RawBlob(kSide, kSide, WhiteWithAlpha(shape)));
    blobs.push_back(RawBlob(256, 128, DebugFontTexels()));
    blobs.push_back(PngBlob(WhiteWithAlpha(shapes[7])));

    std::vector<uint8_t> table;
    PutU32(table, static_cast<uint32_t>(blobs.size()));
    std::vector<uint32_t> offsets;
    uint32_t next = 256;
    for (const std::vector<uint8_t>& blob : blobs) {
        offsets.push_back(next);
        next = (next + static_cast<uint32_t>(blob.size()) + 127) / 128 * 128;
    }
    for (size_t k = 0; k < blobs.size(); ++k) {
        PutU32(table, static_cast<uint32_t>(blobs[k].size()));
        PutU32(table, offsets[k]);
    }
    for (size_t k = 0; k < blobs.size(); ++k) {
        table.resize(offsets[k], 0);
        table.insert(table.end(), blobs[k].begin(), blobs[k].end());
    }
    return table;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    try {
        const std::vector<uint8_t> table = Table();
        FILE* out = std::fopen(argv[1], "w");
        if (out == nullptr) throw std::runtime_error("cannot write the output file");
        std::fprintf(out, "// Made by tools/particlegen/make_particle_images.cpp at build time; do not edit.\n"
                          "#include <cstdint>\n\nextern const uint8_t g_ParticleImageTable[];\n"
                          "alignas(16) const uint8_t g_ParticleImageTable[%zu] = {\n",
                     table.size());
        for (size_t i = 0; i < table.size(); ++i)
            std::fprintf(out, "%u,%s", table[i], i % 32 == 31 ? "\n" : "");
        std::fprintf(out, "};\n");
        return std::fclose(out) == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_particle_images: %s\n", error.what());
        return 1;
    }
}
