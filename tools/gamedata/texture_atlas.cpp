/*
 * Collects frames, finds each a place on a texture page, then writes the table of places and the
 * page images. Frames keep the number they were added under, whatever order they are packed in.
 * WriteEntries does the packing, so it must run after the last frame is added and before
 * WritePages. Only pointers to the canvases are held, so these must stay alive and unmoved until
 * the pages are written.
 */
#include "gamedata/texture_atlas.h"

#include "datawin/list_chunks.h"
#include "datawin/png_image.h"
#include "datawin/texture_chunks.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace {

constexpr int32_t kPageSize = 2048;
constexpr int32_t kGap = 2;

} // namespace

int32_t TextureAtlas::AddFrame(const Canvas* frame) {
    m_frames.push_back({frame, frame->Width(), frame->Height()});
    return static_cast<int32_t>(m_frames.size()) - 1;
}

int32_t TextureAtlas::AddBlank(int32_t w, int32_t h) {
    m_frames.push_back({nullptr, w, h});
    return static_cast<int32_t>(m_frames.size()) - 1;
}

// Fills shelves from left to right, tallest frames first, so the first frame on a shelf sets its
// height. The sort is stable and works on indices, so equal heights keep their adding order and
// m_frames is not rearranged.
void TextureAtlas::Pack() {
    std::vector<size_t> order(m_frames.size());
    std::iota(order.begin(), order.end(), 0);
    auto height = [&](size_t i) { return m_frames[i].frame != nullptr ? m_frames[i].frame->Height() : 1; };
    auto width = [&](size_t i) { return m_frames[i].frame != nullptr ? m_frames[i].frame->Width() : 1; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return height(a) > height(b); });
    int32_t page = 0, x = 0, y = 0, shelf = 0;
    for (size_t i : order) {
        const int32_t w = width(i), h = height(i);
        // Guarantees that a frame moved to the start of an empty page fits there.
        if (w > kPageSize || h > kPageSize)
            throw std::runtime_error("a sprite frame is larger than a texture page");
        // After a frame 1500 wide x is 1502, so a second one starts a new shelf.
        if (x + w > kPageSize) x = 0, y += shelf + kGap, shelf = 0;
        if (y + h > kPageSize) ++page, x = 0, y = 0, shelf = 0;
        m_frames[i].page = page, m_frames[i].x = x, m_frames[i].y = y;
        x += w + kGap;
        shelf = std::max(shelf, h);
    }
    m_pageCount = m_frames.empty() ? 0 : page + 1;
}

std::vector<uint32_t> TextureAtlas::WriteEntries(CDataWinWriter& w) {
    Pack();
    std::vector<TexturePageEntryInfo> entries;
    for (const Placed& p : m_frames) {
        const auto sw = static_cast<uint16_t>(p.frame != nullptr ? p.frame->Width() : 1);
        const auto sh = static_cast<uint16_t>(p.frame != nullptr ? p.frame->Height() : 1);
        // A blank entry is 1 x 1 on the page, but its bounds keep the full box it was added with.
        entries.push_back({static_cast<uint16_t>(p.x), static_cast<uint16_t>(p.y), sw, sh, 0, 0, sw, sh,
                           static_cast<uint16_t>(p.boundW), static_cast<uint16_t>(p.boundH),
                           static_cast<uint16_t>(p.page)});
    }
    return DataWin_WriteTexturePageEntries(w, entries);
}

void TextureAtlas::WritePages(CDataWinWriter& w) const {
    std::vector<TexturePageInfo> pages;
    for (int32_t page = 0; page < m_pageCount; ++page) {
        Canvas canvas(kPageSize, kPageSize);
        for (const Placed& p : m_frames) {
            // Blank entries have no pixels to copy; their place on the page is left as the new
            // canvas has it.
            if (p.page != page || p.frame == nullptr) continue;
            const std::vector<uint8_t>& pixels = p.frame->Pixels();
            for (int32_t y = 0; y < p.frame->Height(); ++y)
                for (int32_t x = 0; x < p.frame->Width(); ++x) {
                    const uint8_t* s =
                        &pixels[(static_cast<size_t>(y) * static_cast<size_t>(p.frame->Width()) +
                                 static_cast<size_t>(x)) *
                                4];
                    canvas.Pixel(p.x + x, p.y + y, {s[0], s[1], s[2], s[3]});
                }
        }
        TexturePageInfo info;
        info.data = DataWin_EncodePngRgba(kPageSize, kPageSize, canvas.Pixels().data());
        pages.push_back(std::move(info));
    }
    DataWin_WriteTexturePages(w, pages);
}
