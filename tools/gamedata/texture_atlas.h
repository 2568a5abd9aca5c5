// Packs sprite frames onto texture pages (shelves, 2048 x 2048, 2 pixels apart) and writes the
// texture-page entries and pages.
#pragma once

#include "datawin/writer.h"
#include "gamedata/canvas.h"

#include <cstdint>
#include <vector>

class TextureAtlas {
  public:
    // Places a frame; answers its number (the order of AddFrame calls).
    int32_t AddFrame(const Canvas* frame);
    // The number of an entry of one transparent pixel stretched over a w x h box (mask-only sprites).
    int32_t AddBlank(int32_t w, int32_t h);

    // Writes "TPAG" with one entry per frame, in order; answers each entry's offset.
    std::vector<uint32_t> WriteEntries(CDataWinWriter& w);
    // Writes "TXTR" with the pages as PNG.
    void WritePages(CDataWinWriter& w) const;

  private:
    struct Placed {
        const Canvas* frame; // null: the blank pixel
        int32_t boundW, boundH;
        int32_t page = 0, x = 0, y = 0;
    };
    void Pack();

    std::vector<Placed> m_frames;
    int32_t m_pageCount = 0;
};
