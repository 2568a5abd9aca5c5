/*
 * Parses the text form of a texture atlas into pages and regions, finds regions by name and frees
 * the result. Parsing is a single pass that holds a current page, a flag for its header and a
 * current region; a blank line or the next region's name closes the open region, and its texture
 * coordinates are worked out then. The texture hooks are shared by all atlases, so they have to be
 * set before reading and still be set at disposal. Regions point at their page, so both stay valid
 * only until SkAtlas_Dispose.
 */
#include "platform/skeleton/skeleton_atlas.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// A null member means that the hook is skipped.
SkAtlasTextureHooks g_textureHooks;

struct Line {
    std::string_view text;
    bool indented = false;
};

std::string_view Trim(std::string_view s) {
    // The cast is needed because isspace is undefined for negative char values, which bytes above
    // 127 can be.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Splits "key: a, b, ..." into the key and up to four values; false for a line without a colon.
bool KeyValues(std::string_view line, std::string_view* key, std::string_view values[4], int* count) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    *key = Trim(line.substr(0, colon));
    std::string_view rest = line.substr(colon + 1);
    *count = 0;
    while (*count < 4) {
        const size_t comma = rest.find(',');
        // Without a comma, substr takes the whole rest, so count is at least 1 even for "split:",
        // whose one value is empty. A fifth value is dropped.
        values[(*count)++] = Trim(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return true;
}

// Accepts a decimal number only when it fills the whole text: "12" passes, while "12px" stops
// strtol at the p and fails. Eleven characters are enough for "-2147483648". The copy exists
// because strtol needs a terminated string and a view has none.
bool ToInt(std::string_view text, int32_t* out) {
    if (text.empty() || text.size() > 11) return false;
    char buffer[16];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    char* end = nullptr;
    const long value = std::strtol(buffer, &end, 10);
    if (*end != '\0') return false;
    *out = static_cast<int32_t>(value);
    return true;
}

void Fail(SkString* error, const char* text, std::string_view detail = {}) {
    if (error == nullptr) return;
    *error = text;
    error->append(detail.data(), detail.size());
}

// The next line of the text (without its end), or false at the end.
bool NextLine(std::string_view& text, Line* line) {
    if (text.empty()) return false;
    const size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // Emptying the text after its last line makes the next call return false. "a\n" therefore
    // gives one line, with no empty line after it.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // The indent has to be noted here, before Trim removes it.
    line->indented = !raw.empty() && (raw.front() == ' ' || raw.front() == '\t');
    line->text = Trim(raw);
    return true;
}

// Stores one field line in the region; false ends the whole parse with the reason in error.
bool ReadRegionField(SkAtlasRegion* region, std::string_view key, std::string_view* values, int count,
                     SkString* error) {
    int32_t a = 0, b = 0;
    if (key == "rotate") {
        // Any other value, such as "true" or "90", is refused, since the texture coordinates are
        // worked out for upright regions only.
        if (values[0] == "false" || values[0] == "0") return true;
        Fail(error, "Rotated atlas regions are not supported: ", region->name);
        return false;
    }
    if (key == "index") {
        if (!ToInt(values[0], &region->index)) return Fail(error, "Bad atlas region index: ", region->name), false;
        return true;
    }
    if (key != "xy" && key != "size" && key != "orig" && key != "offset" && key != "bounds" && key != "offsets")
        return true; // split, pad and other settings are not used
    // Both numbers are converted before either is stored, so a bad second value leaves the region
    // unchanged.
    if (count < 2 || !ToInt(values[0], &a) || !ToInt(values[1], &b)) {
        Fail(error, "Bad atlas region field: ", key);
        return false;
    }
    if (key == "xy") region->x = a, region->y = b;
    else if (key == "size") region->width = a, region->height = b;
    else if (key == "orig") region->originalWidth = a, region->originalHeight = b;
    else if (key == "offset") region->offsetX = static_cast<float>(a), region->offsetY = static_cast<float>(b);
    else if (count >= 4) {
        // The four-value keys pack two pairs: "bounds: 2, 4, 30, 40" sets x 2, y 4, width 30 and
        // height 40.
        int32_t c = 0, d = 0;
        if (!ToInt(values[2], &c) || !ToInt(values[3], &d)) return Fail(error, "Bad atlas region field: ", key), false;
        if (key == "bounds") region->x = a, region->y = b, region->width = c, region->height = d;
        else region->offsetX = static_cast<float>(a), region->offsetY = static_cast<float>(b),
             region->originalWidth = c, region->originalHeight = d;
    }
    return true;
}

// Needs the region's fields and the page size to be final. A region without an original size was
// not trimmed, so its packed size stands in for it.
void FinishRegion(SkAtlasRegion* region) {
    if (region->originalWidth == 0 && region->originalHeight == 0)
        region->originalWidth = region->width, region->originalHeight = region->height;
    const SkAtlasPage* page = region->page;
    // A page without a size divides by 1, which avoids a division by zero and leaves the
    // coordinates in pixels.
    const float w = page->width > 0 ? static_cast<float>(page->width) : 1.0f;
    const float h = page->height > 0 ? static_cast<float>(page->height) : 1.0f;
    // The file's coordinates may lie at the ends of the integers: their sums are taken in doubles.
    region->u = static_cast<float>(region->x / double{w});
    region->v = static_cast<float>(region->y / double{h});
    // On a page 256 wide, x 64 and width 32 give u 0.25 and u2 0.375.
    region->u2 = static_cast<float>((static_cast<double>(region->x) + region->width) / w);
    region->v2 = static_cast<float>((static_cast<double>(region->y) + region->height) / h);
}

} // namespace

void SkAtlas_SetTextureHooks(const SkAtlasTextureHooks& hooks) {
    g_textureHooks = hooks;
}

SkAtlas* SkAtlas_Create(const char* text, int32_t length, const char* folder, SkString* error) {
    if (text == nullptr || length < 0) {
        Fail(error, "No atlas text");
        return nullptr;
    }
    // Pages and regions belong to the atlas from the moment they are made: a refused request disposes
    // what was read.
    SkOwned<SkAtlas, &SkAtlas_Dispose> atlas(SkNew<SkAtlas>());
    std::string_view rest(text, static_cast<size_t>(length));
    Line line;
    SkAtlasPage* page = nullptr;   // the page being read
    bool pageHeader = false;       // its header lines are still coming
    SkAtlasRegion* region = nullptr;
    // Runs the create hook for the current page. It is called at the first region, at a blank line
    // and at the end of the text; clearing pageHeader keeps it to one run per page. No separator
    // is put between folder and name.
    auto openPage = [&]() {
        if (page != nullptr && pageHeader && g_textureHooks.createTexture != nullptr) {
            SkString path(folder != nullptr ? folder : "");
            path += page->name;
            g_textureHooks.createTexture(page, path.c_str());
        }
        pageHeader = false;
    };
    bool ok = true;
    while (ok && NextLine(rest, &line)) {
        if (line.text.empty()) {
            // Further blank lines change nothing, as region and page are already null.
            if (region != nullptr) FinishRegion(region), region = nullptr;
            openPage();
            page = nullptr;
            continue;
        }
        std::string_view key, values[4];
        int count = 0;
        const bool field = KeyValues(line.text, &key, values, &count);
        // This test comes before those for fields, so a page name may contain a colon.
        if (page == nullptr) {
            SkOwned<SkAtlasPage> made(SkNew<SkAtlasPage>());
            // The page stays with made until the list holds it, so a refused push_back still frees
            // it.
            atlas->pages.push_back(made.get());
            page = made.release();
            page->name.assign(line.text.data(), line.text.size());
            pageHeader = true;
            continue;
        }
        if (field && pageHeader && region == nullptr) {
            if (key == "size") {
                if (count < 2 || !ToInt(values[0], &page->width) || !ToInt(values[1], &page->height) ||
                    page->width < 0 || page->height < 0) {
                    Fail(error, "Bad atlas page size: ", page->name);
                    ok = false;
                }
            }
            continue; // format, filter, repeat, pma
        }
        if (field && region != nullptr && (line.indented || key != line.text)) {
            ok = ReadRegionField(region, key, values, count, error);
            continue;
        }
        if (field && region == nullptr) {
            Fail(error, "Atlas field outside a region: ", key);
            ok = false;
            continue;
        }
        // The hook may set the page's size, so it runs before any region of the page is finished.
        // For later regions this call does nothing.
        openPage();
        if (region != nullptr) FinishRegion(region);
        SkOwned<SkAtlasRegion> made(SkNew<SkAtlasRegion>());
        atlas->regions.push_back(made.get());
        region = made.release();
        region->name.assign(line.text.data(), line.text.size());
        region->page = page;
    }
    // Text need not end in a blank line, so the last region and page are closed here.
    if (ok) {
        if (region != nullptr) FinishRegion(region);
        openPage();
    }
    if (!ok || atlas->pages.empty()) {
        if (ok) Fail(error, "The atlas has no page");
        return nullptr;
    }
    return atlas.release();
}

// Neither the create hook nor FinishRegion runs here, so the caller fills in the texture
// coordinates.
SkAtlas* SkAtlas_CreateSingle(SkAtlasPage* page, SkAtlasRegion* region) {
    SkOwned<SkAtlas> atlas(SkNew<SkAtlas>());
    atlas->pages.push_back(page);
    atlas->regions.push_back(region);
    region->page = page;
    return atlas.release();
}

// A linear search; when names repeat, the region read first is returned.
SkAtlasRegion* SkAtlas_FindRegion(const SkAtlas* atlas, const char* name) {
    if (atlas == nullptr || name == nullptr) return nullptr;
    for (SkAtlasRegion* region : atlas->regions)
        if (region->name == name) return region;
    return nullptr;
}

void SkAtlas_Dispose(SkAtlas* atlas) {
    if (atlas == nullptr) return;
    for (SkAtlasPage* page : atlas->pages) {
        // This hook can get a page that createTexture never saw, for example after a bad page size
        // or from SkAtlas_CreateSingle.
        if (g_textureHooks.disposeTexture != nullptr) g_textureHooks.disposeTexture(page);
        SkDelete(page);
    }
    for (SkAtlasRegion* region : atlas->regions)
        SkDelete(region);
    SkDelete(atlas);
}
