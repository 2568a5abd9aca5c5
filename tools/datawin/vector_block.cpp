/*
 * Serialises a VectorBlockInfo into one byte vector, going from the block down through items,
 * subshapes, fills and meshes, then through frames and placements to the masks. The helpers append
 * to one shared Bytes buffer, so the order of the calls is the layout. The version is passed down
 * because it decides which fields exist. Everything is written as 32-bit words except raw byte
 * runs, which are padded to keep the words aligned.
 */
#include "datawin/vector_block.h"

#include <cstring>

namespace {

class Bytes {
  public:
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    // Pads by the size of the whole buffer, which equals padding the run itself because the buffer
    // is a multiple of 4 before each call: 5 bytes are followed by 3 zeros. The length is not
    // written here; callers write the unpadded one first.
    void Raw(const std::vector<uint8_t>& bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        while (out.size() % 4 != 0)
            out.push_back(0);
    }
    void Matrix(const VectorMatrix& m) {
        for (float v : m)
            F32(v);
    }
    void Words(const std::vector<uint32_t>& words) {
        for (uint32_t w : words)
            U32(w);
    }
    void Floats(const std::vector<float>& floats) {
        for (float f : floats)
            F32(f);
    }
    std::vector<uint8_t> out;
};

// A kind other than 1 to 3 writes its kind word and nothing more.
void Fill(Bytes& b, const VectorFillInfo& fill, uint32_t version) {
    b.I32(fill.kind);
    if (fill.kind == 1) {
        b.U32(fill.colour);
    } else if (fill.kind == 2) {
        b.I32(fill.gradientType);
        if (version >= 8) b.I32(fill.entryIndex);
        b.Matrix(fill.matrix);
        b.U32(static_cast<uint32_t>(fill.stops.size()));
        for (const auto& [ratio, colour] : fill.stops)
            b.I32(ratio), b.U32(colour);
    } else if (fill.kind == 3) {
        b.I32(fill.bitmapFillType);
        b.I32(fill.bitmapId);
        b.Matrix(fill.matrix);
    }
}

// All counts come first, then the arrays in the same order. Counts are in pairs or triples, so 8
// vertex floats are counted as 4. The arrays are written whole, so each size must be a multiple of
// its group, or the words after it no longer line up with the counts.
void Mesh(Bytes& b, const VectorMeshInfo& m, uint32_t version) {
    b.U32(m.firstWord);
    b.I32(m.fillStyle);
    b.I32(m.lineStyle);
    b.U32(static_cast<uint32_t>(m.vertices.size() / 2));
    b.U32(static_cast<uint32_t>(m.edges.size() / 2));
    b.U32(static_cast<uint32_t>(m.triangles.size() / 3));
    b.U32(static_cast<uint32_t>(m.lineVertices.size() / 2));
    b.U32(static_cast<uint32_t>(m.lineTriangles.size() / 3));
    if (version >= 5) {
        b.U32(static_cast<uint32_t>(m.fillFringeEdges.size() / 2));
        b.U32(static_cast<uint32_t>(m.fillFringeVectors.size() / 2));
    }
    if (version >= 6) {
        b.U32(static_cast<uint32_t>(m.lineFringeEdges.size() / 2));
        b.U32(static_cast<uint32_t>(m.lineFringeVectors.size() / 2));
    }
    b.Floats(m.vertices);
    b.Words(m.edges);
    b.Words(m.triangles);
    b.Floats(m.lineVertices);
    b.Words(m.lineTriangles);
    // These version tests must match the ones in the header above, or counts and arrays would
    // disagree.
    if (version >= 5) {
        b.Words(m.fillFringeEdges);
        b.Floats(m.fillFringeVectors);
    }
    if (version >= 6) {
        b.Words(m.lineFringeEdges);
        b.Floats(m.lineFringeVectors);
    }
}

// A kind other than 1 or 2 ends after the kind and id words.
void Item(Bytes& b, const VectorItemInfo& item, uint32_t version) {
    b.I32(item.kind);
    b.I32(item.id);
    if (item.kind == 1) {
        for (float f : item.bounds)
            b.F32(f);
        b.U32(static_cast<uint32_t>(item.subshapes.size()));
        for (const VectorSubshapeInfo& sub : item.subshapes) {
            b.U32(static_cast<uint32_t>(sub.fills.size()));
            b.U32(static_cast<uint32_t>(sub.lineColours.size()));
            b.U32(static_cast<uint32_t>(sub.meshes.size()));
            for (const VectorFillInfo& fill : sub.fills)
                Fill(b, fill, version);
            b.Words(sub.lineColours);
            for (const VectorMeshInfo& mesh : sub.meshes)
                Mesh(b, mesh, version);
        }
    } else if (item.kind == 2) {
        b.I32(item.format);
        b.I32(item.width);
        b.I32(item.height);
        // From version 8 a bitmap refers to an entry by index, and its parts are not written even
        // when they are filled.
        if (version >= 8) {
            b.I32(item.entryIndex);
            return;
        }
        for (const auto& part : item.parts)
            b.U32(static_cast<uint32_t>(part.size()));
        // The parts are joined before padding so that they sit back to back: sizes 5, 2 and 0 give
        // 7 bytes and a single zero. Padding each part would move the next one away from where the
        // sizes place it.
        std::vector<uint8_t> joined;
        for (const auto& part : item.parts)
            joined.insert(joined.end(), part.begin(), part.end());
        b.Raw(joined);
    }
}

} // namespace

std::vector<uint8_t> DataWin_VectorBlock(const VectorBlockInfo& block) {
    Bytes b;
    // An unversioned block is laid out as version 4 whatever the version field holds, so its
    // meshes have 8 header words and its bitmaps carry their parts.
    const uint32_t version = block.versioned ? block.version : 4;
    const uint32_t tables = static_cast<uint32_t>(block.jpegTables.size());
    if (block.versioned) {
        // The top bit marks a versioned header and the other 31 hold the table length: 100 bytes
        // give 0x80000064. The length must therefore stay below 2^31.
        b.U32(0x80000000u | tables);
        b.U32(block.version);
    } else {
        b.U32(tables);
    }
    b.Raw(block.jpegTables);
    b.U32(static_cast<uint32_t>(block.items.size()));
    for (const VectorItemInfo& item : block.items)
        Item(b, item, version);
    b.U32(block.timelineWord);
    b.U32(static_cast<uint32_t>(block.frames.size()));
    for (float f : block.bounds)
        b.F32(f);
    // The mask count and sides are written ahead of the frames, though the masks themselves come
    // after them. The count is taken from masks, independently of the number of frames.
    b.U32(static_cast<uint32_t>(block.masks.size()));
    b.I32(block.maskWidth);
    b.I32(block.maskHeight);
    for (const VectorFrameInfo& frame : block.frames) {
        b.U32(static_cast<uint32_t>(frame.placements.size()));
        for (float f : frame.bounds)
            b.F32(f);
        for (const VectorPlacementInfo& p : frame.placements) {
            b.I32(p.visible), b.I32(p.item), b.I32(p.depth), b.I32(p.clipDepth);
            for (int32_t v : p.multipliers)
                b.I32(v);
            for (int32_t v : p.addends)
                b.I32(v);
            for (float f : p.extra)
                b.F32(f);
            b.Matrix(p.matrix);
        }
    }
    for (const auto& runs : block.masks) {
        // Holds the number of run bytes without the padding that Raw adds.
        b.U32(static_cast<uint32_t>(runs.size()));
        b.Raw(runs);
    }
    return b.out;
}
