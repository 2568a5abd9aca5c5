#include "sprite/font/font_table.h"

#include "base/data/data_image.h"
#include "base/integrity/integrity_check.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "base/text/code_point.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/compiled_code.h"
#include "sprite/font/font.h"
#include "sprite/font/font_freetype.h"
#include "sprite/sprite.h"
#include "sprite/sprite_integrity.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

int32_t s_count = 0;
int32_t s_capacity = 0;
CFontKV** s_fonts = nullptr;
char** s_names = nullptr;
bool s_addAntialias = true;
// Fonts deleted or replaced while engine code may hold them (a glyph's draw can run an animation event's
// script): freed at the frame's end (Font_ReleaseRetired).
std::vector<CFontKV*> s_retired;

void Retire(CFontKV* font) {
    if (font != nullptr) s_retired.push_back(font);
}

// False, the table as it was, when a list cannot grow.
bool Resize(int32_t capacity) {
    auto* fonts = static_cast<CFontKV**>(
        MemoryManager_Realloc(s_fonts, sizeof(CFontKV*) * static_cast<size_t>(capacity), __FILE__, __LINE__));
    if (fonts == nullptr && capacity > 0) return false;
    s_fonts = fonts;
    auto* names = static_cast<char**>(
        MemoryManager_Realloc(s_names, sizeof(char*) * static_cast<size_t>(capacity), __FILE__, __LINE__));
    if (names == nullptr && capacity > 0) return false;
    s_names = names;
    s_capacity = capacity;
    return true;
}

void DestroyAll() {
    Font_ReleaseRetired();
    for (int32_t i = 0; i < s_count; ++i) {
        delete s_fonts[i];
        MemoryManager_Free(s_names[i]);
    }
    MemoryManager_Free(s_fonts);
    MemoryManager_Free(s_names);
    s_fonts = nullptr;
    s_names = nullptr;
    s_count = s_capacity = 0;
}

// Appends the font made by build; its index, or -1 (and the font destroyed) when it is not valid or the
// table cannot grow. The slot's name, then the font, are made before it takes its slot: memory refused
// while they are made (an exception included) leaves the table as it was, and the font is built last, so
// that a font that was made is never let go again for want of its name.
template <typename Build> int32_t Append(Build build) {
    if (s_count == s_capacity && !Resize(s_count + 5)) return -1;
    char name[256];
    std::snprintf(name, sizeof name, "__newfont%d", s_count);
    MemoryManagerPtr<char> copied(VM_StrDup(name));
    if (copied == nullptr) return -1;
    std::unique_ptr<CFontKV> font(new CFontKV());
    build(font.get());
    if (!font->valid) return -1;
    const int32_t index = s_count++;
    s_fonts[index] = font.release();
    s_names[index] = copied.release();
    return index;
}

template <typename Build> bool Replace(int32_t index, Build build) {
    if (index < 0 || index >= s_count) return false;
    std::unique_ptr<CFontKV> font(new CFontKV());
    build(font.get());
    if (!font->valid) return false;
    Retire(s_fonts[index]);
    s_fonts[index] = font.release();
    return true;
}

// first, first + 1, ... one per frame of the sprite, as UTF-8. A skeleton sprite's frame count stands
// for "any frame", not for frames it holds: its frames are the entries of its list.
std::vector<char> FrameMap(int32_t spriteIndex, int32_t first) {
    const CSprite* sprite = Sprite_Get(spriteIndex);
    const int32_t frames = sprite == nullptr                 ? 0
                           : sprite->kind == SPRITE_SKELETON ? sprite->frameListCount
                                                             : sprite->frameCount;
    std::vector<char> map(4 * static_cast<size_t>(frames > 0 ? frames : 0) + 4, '\0');
    char* out = map.data();
    for (int32_t i = 0; i < frames; ++i)
        out += CodePoint_ToUtf8(static_cast<uint32_t>(static_cast<int64_t>(first) + i), out);
    return map;
}

} // namespace

void Font_InitFreeType() {
    FontFreeType_Init();
    DestroyAll();
}

void Font_Load(CDataReader& body) {
    CDataImage& image = body.Image();
    const uint32_t count = body.Count(4);
    if (image.Failed()) return;
    DestroyAll();
    if (!Resize(static_cast<int32_t>(count))) {
        image.SetFault("no memory for a table of %u fonts", count);
        return;
    }
    s_count = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i)
        s_fonts[i] = nullptr, s_names[i] = nullptr;
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        const uint32_t offset = body.U32();
        if (offset == 0) continue;
        auto* font = new CFontKV();
        s_fonts[i] = font;
        if (!font->LoadFromChunk(body, offset, g_LoadedGame.bytecodeVersion)) return;
        const char* name = image.TextAt(image.U32At(offset), "a font's name");
        s_names[i] = VM_StrDup(name);
        if (s_names[i] == nullptr && name != nullptr) image.SetFault("no memory for the name of font %u", i);
    }
}

void Font_Free() {
    for (int32_t i = 0; i < s_count; ++i)
        if (s_fonts[i] != nullptr) s_fonts[i]->FreeTexture();
    DestroyAll();
}

void Font_ReleaseRetired() {
    for (CFontKV* font : s_retired)
        delete font;
    s_retired.clear();
}

int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last) {
    return Append([&](CFontKV* font) { font->CreateFreeType(fileName, size, bold, italic, first, last); });
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    const std::vector<char> map = FrameMap(sprite, first);
    return Font_AddSpriteExt(sprite, map.data(), proportional, separation);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation) {
    return Append([&](CFontKV* font) { font->CreateFromSprite(sprite, map, proportional, separation); });
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    const std::vector<char> map = FrameMap(sprite, first);
    return Font_ReplaceSpriteExt(index, sprite, map.data(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional,
                           int32_t separation) {
    return Replace(index,
                   [&](CFontKV* font) { font->CreateFromSprite(sprite, map, proportional, separation); });
}

bool Font_Delete(int32_t index) {
    if (Font_Get(index) == nullptr) return false;
    Retire(s_fonts[index]);
    s_fonts[index] = nullptr;
    MemoryManager_Free(s_names[index]);
    s_names[index] = nullptr;
    return true;
}

CFontKV* Font_Get(int32_t index) {
    return index >= 0 && index < s_count ? s_fonts[index] : nullptr;
}

bool Font_Exists(int32_t index) {
    return Font_Get(index) != nullptr;
}

const char* Font_GetName(int32_t index) {
    if (Font_Get(index) == nullptr) return "<undefined>";
    return s_names[index] != nullptr ? s_names[index] : "";
}

int32_t Font_FindByName(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < s_count; ++i)
        if (s_fonts[i] != nullptr && s_names[i] != nullptr && std::strcmp(s_names[i], name) == 0) return i;
    return -1;
}

int32_t Font_Count() {
    return s_count;
}

void Font_SetAddAntialias(bool on) {
    s_addAntialias = on;
}

bool Font_GetAddAntialias() {
    return s_addAntialias;
}

void Font_CheckTable(IntegrityReport& report) {
    if (s_count < 0 || s_count > s_capacity || (s_capacity > 0 && (s_fonts == nullptr || s_names == nullptr))) {
        report.Broken(-1, "the table counts %d slots in room for %d", s_count, s_capacity);
        return;
    }
    // Each font is deleted once: by the one slot that holds it, or as retired.
    std::vector<std::pair<const CFontKV*, int32_t>> held;
    for (int32_t i = 0; i < s_count; ++i) {
        if (s_fonts[i] == nullptr) {
            if (s_names[i] != nullptr) report.Broken(i, "empty slot keeps the name \"%s\"", s_names[i]);
            continue;
        }
        held.emplace_back(s_fonts[i], i);
        Font_CheckRecord(report, i, *s_fonts[i]);
    }
    for (const CFontKV* font : s_retired)
        held.emplace_back(font, -1);
    std::sort(held.begin(), held.end());
    for (size_t i = 1; i < held.size(); ++i) {
        if (held[i].first != held[i - 1].first) continue;
        if (held[i].second < 0)
            report.Broken(-1, "a font is retired twice");
        else if (held[i - 1].second < 0)
            report.Broken(held[i].second, "slot's font is also retired");
        else
            report.Broken(held[i].second, "slot's font is also held by slot %d", held[i - 1].second);
    }
}
