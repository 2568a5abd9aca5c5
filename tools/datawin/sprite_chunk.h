// Writer of the sprite chunk ("SPRT"): a list of sprite records, each followed by its sequence and
// nine-slice records when it has them.
#pragma once

#include "datawin/writer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct SpriteRecordInfo {
    bool absent = false; // an empty slot (offset 0)
    std::string name;
    int32_t width = 1, height = 1;
    int32_t bboxLeft = 0, bboxRight = 0, bboxBottom = 0, bboxTop = 0;
    uint32_t transparent = 1, smooth = 0, preload = 1;
    int32_t bboxMode = 0;
    int32_t collisionKind = 1; // 1 precise, 2 rotated rectangle
    int32_t xOrigin = 0, yOrigin = 0;

    // Versioned layout (-1 in the frame-count word) with its version and kind; else the plain layout.
    bool versioned = false;
    uint32_t version = 1;
    int32_t kind = 0; // 0 bitmap, 1 vector, 2 skeleton
    // Written only in the newer layout (newerLayout argument of the writer).
    float speed = 30.0f;
    int32_t speedType = 0;
    std::vector<uint8_t> sequence; // version 2+: the sequence after its unread word
    // Version 2+: writes the sequence record after its unread word (in place of the bytes above), for
    // records whose offsets and alignment depend on where they land.
    std::function<void(CDataWinWriter&)> writeSequence;
    std::optional<std::array<int32_t, 10>> nineSlice; // version 3+: left, top, right, bottom, enabled, modes

    // Bitmap and skeleton bodies (and vector bodies of version 8 and higher): entry offsets (0 for none).
    std::vector<uint32_t> frames;
    std::vector<std::vector<uint8_t>> masks; // bitmap bodies, each height x ((width + 7) / 8) bytes
    // Plain layout in the newer layout: write a frame-count word of 0 and the count at 60.
    bool countAtBody = false;

    // Vector body: its version and the data after the entry list, as given.
    uint32_t vectorVersion = 8;
    // Skeleton body: the version, the further words (as many as the version takes) and the two texts.
    uint32_t skeletonVersion = 3;
    std::vector<uint32_t> skeletonWords;
    std::vector<uint8_t> bodyData; // vector data, or the skeleton text followed by the atlas text
    uint32_t skeletonTextLength = 0;
    std::vector<uint8_t> skeletonPages; // after the texts: the page records (skeleton_block.h)
};

// "SPRT": the list of records as the reader takes them for the given layout setting; answers the
// offset of each record (0 for an absent one).
std::vector<uint32_t> DataWin_WriteSprites(CDataWinWriter& w, const std::vector<SpriteRecordInfo>& sprites,
                                           bool newerLayout);

// A mask of a w x h frame whose pixel (x, y) is set where set(x, y) holds.
template <typename Set> std::vector<uint8_t> DataWin_Mask(int32_t w, int32_t h, Set set) {
    const int32_t stride = (w + 7) / 8;
    std::vector<uint8_t> mask(static_cast<size_t>(stride) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (set(x, y))
                mask[static_cast<size_t>(y * stride + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return mask;
}

// A square bitmap sprite of one frame (the page entry at entryOffset) whose mask covers it whole.
SpriteRecordInfo DataWin_SquareSprite(const char* name, int32_t size, uint32_t entryOffset);
