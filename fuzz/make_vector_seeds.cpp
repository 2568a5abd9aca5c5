// Writes the seed inputs of fuzz_vector into the folder given: vector blocks of each header form with
// shapes (solid, gradient and bitmap fills, lines, fringes), bitmaps of the palette and 32-bit forms,
// masks and several frames; and a bomb: a JPEG bitmap of 8 x 8 pixels whose alpha plane inflates to
// 270 MB.
#include "datawin/vector_block.h"
#include "gfx/image_fixtures.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

VectorItemInfo Shape(int32_t id, int32_t fillKind) {
    VectorItemInfo item;
    item.id = id;
    VectorSubshapeInfo sub;
    VectorFillInfo fill;
    fill.kind = fillKind;
    fill.colour = 0xFF3366CC;
    fill.stops = {{0, 0xFF0000FF}, {128, 0x80FFFFFF}, {255, 0xFFFF0000}};
    fill.gradientType = id % 2;
    fill.bitmapId = 9;
    sub.fills.push_back(fill);
    sub.lineColours.push_back(0xFF00FF00);
    VectorMeshInfo mesh;
    mesh.lineStyle = 0;
    mesh.vertices = {0, 0, 400, 0, 400, 300, 0, 300};
    mesh.edges = {0, 1, 1, 2};
    mesh.triangles = {0, 1, 2, 0, 2, 3};
    mesh.lineVertices = {0, 0, 20, 0, 20, 20};
    mesh.lineTriangles = {0, 1, 2};
    mesh.fillFringeEdges = {0, 1, 1, 2, 2, 3, 3, 0};
    mesh.fillFringeVectors = {-1, -1, 1, -1, 1, 1, -1, 1};
    mesh.lineFringeEdges = {0, 1};
    mesh.lineFringeVectors = {0, -1, 0, -1, 1, 0};
    sub.meshes.push_back(mesh);
    item.subshapes.push_back(sub);
    return item;
}

VectorBlockInfo Block(bool versioned, uint32_t version) {
    VectorBlockInfo block;
    block.versioned = versioned;
    block.version = version;
    VectorItemInfo bitmap;
    bitmap.kind = 2, bitmap.id = 9, bitmap.format = version >= 8 ? 6 : 5;
    bitmap.width = 2, bitmap.height = 2, bitmap.entryIndex = 0;
    bitmap.parts[0] = {0, 1, 0, 0, 1, 0, 0, 0};
    bitmap.parts[2] = {0, 0, 255, 255, 255, 0, 0, 128};
    block.items = {bitmap, Shape(1, 1), Shape(2, 2), Shape(3, 3)};
    block.bounds = {0, 640, 0, 480};
    VectorFrameInfo frame;
    frame.bounds = block.bounds;
    for (int i = 0; i < 4; ++i) {
        VectorPlacementInfo p;
        p.item = i;
        p.depth = i + 1;
        p.clipDepth = i == 1 ? 3 : 0;
        p.matrix = {1, 0, 20.0f * i, 0, 1, 10, 0, 0, 1};
        frame.placements.push_back(p);
    }
    block.frames = {frame, frame};
    block.maskWidth = 32, block.maskHeight = 24;
    block.masks = {DataWin_VectorMaskRuns(32, 24, [](int x, int y) { return (x + y) % 5 < 2; })};
    return block;
}

// A zlib stream of `size` zeros, made a megabyte at a time.
std::vector<uint8_t> DeflatedZeros(size_t size) {
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::vector<uint8_t> zeros(1 << 20), out;
    uint8_t chunk[1 << 16];
    for (size_t left = size;;) {
        const size_t step = std::min(left, zeros.size());
        left -= step;
        stream.next_in = zeros.data();
        stream.avail_in = static_cast<uInt>(step);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            stream.next_out = chunk;
            stream.avail_out = sizeof chunk;
            result = deflate(&stream, flush);
            out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
        } while (stream.avail_out == 0);
        if (result == Z_STREAM_END) break;
    }
    deflateEnd(&stream);
    return out;
}

// The seed blocks' first bitmap as a JPEG with an alpha plane that inflates far past its 64 pixels:
// inflated whole, 270 MB grow a stream to a block of 512 MB.
VectorBlockInfo AlphaBomb() {
    VectorBlockInfo block = Block(true, 6);
    std::vector<uint8_t> grey(64);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>(i * 4);
    VectorItemInfo& bitmap = block.items[0];
    bitmap.format = 2;
    bitmap.width = bitmap.height = 8;
    bitmap.parts[0] = EncodeJpeg(8, 8, 1, grey.data());
    bitmap.parts[1] = DeflatedZeros(size_t{270} << 20);
    bitmap.parts[2].clear();
    return block;
}

bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const struct {
        const char* name;
        bool versioned;
        uint32_t version;
    } seeds[] = {{"v4", false, 4}, {"v5", true, 5}, {"v6", true, 6}, {"v8", true, 8}};
    for (const auto& seed : seeds)
        if (!Save(std::string(argv[1]) + "/" + seed.name,
                  DataWin_VectorBlock(Block(seed.versioned, seed.version))))
            return 1;
    return Save(std::string(argv[1]) + "/alpha-bomb", DataWin_VectorBlock(AlphaBomb())) ? 0 : 1;
}
