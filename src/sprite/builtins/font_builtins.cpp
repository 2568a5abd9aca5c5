// The font built-ins: adding, replacing, deleting and querying fonts, their textures, glyphs and SDF
// settings. Fonts and sprites are named by index; missing ones raise the errors below or answer neutrally.
#include "sprite/builtins/font_builtins.h"

#include "base/console/console.h"
#include "base/text/code_point.h"
#include "gfx/script_values.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_page_entry.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"
#include "sprite/font/font.h"
#include "sprite/font/font_table.h"
#include "sprite/sprite_table.h"

#include <vector>

namespace {

// Script-facing functions for fonts: the arguments are converted into locals, the font or sprite
// is then looked up by index, and the answer goes into result. Font_Exists, Font_Get or
// Sprite_Exists decides whether an index is usable, and what follows a miss differs from one
// built-in to the next: an error, a neutral value, or a result left as it came in. Templates let
// one body serve pairs of built-ins that differ in a flag or in one argument. The two registration
// functions at the end bind the bodies to their script names. The limits below bound the spread
// that font_sdf_spread accepts.
constexpr int32_t kSpreadMin = 2, kSpreadMax = 32;

using Args = RValue*;

// The built-ins that take several arguments read them first to last into locals before they find the
// font or sprite: the first bad argument is the one reported, and a conversion that runs script code
// runs before anything is found.

CFontKV* FontArg(const RValue* args) {
    // The pointer is null for an index without a font, so callers test it before use. It should
    // not be kept across another argument conversion, since that can run script code which deletes
    // the font.
    return Font_Get(Arg_GetInt32(args, 0));
}

void Real(RValue* result, double value) {
    RValue_ReplaceWithReal(result, value);
}

void F_FontAdd(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    // Separate locals fix the order of the conversions. C++ leaves the evaluation order of call
    // arguments open, so converting inside the Font_Add call could report a later bad argument
    // first.
    const char* name = Arg_GetString(args, 0);
    const float size = Arg_GetFloat(args, 1);
    const bool bold = Arg_GetBool(args, 2), italic = Arg_GetBool(args, 3);
    const int32_t first = Arg_GetInt32(args, 4), last = Arg_GetInt32(args, 5);
    Real(result, Font_Add(name, size, bold, italic, first, last));
}

void F_FontAddEnableAA(RValue*, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    Font_SetAddAntialias(Arg_GetBool(args, 0));
}

void F_FontAddGetEnableAA(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args) {
    Real(result, Font_GetAddAntialias() ? 1 : 0);
}

// One body for font_add_sprite and font_add_sprite_ext. Argument 1 is the first character in the
// plain form and the character map string in the Ext form; the remaining arguments are the same.
template <bool Ext> void F_FontAddSprite(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const int32_t sprite = Arg_GetInt32(args, 0);
    // The conditional converts argument 1 for the Ext form alone, and the next line does so for
    // the plain form alone. A map string is therefore not also read as a number, which would raise
    // an error for a valid call.
    const char* map = Ext ? Arg_GetString(args, 1) : nullptr;
    const int32_t first = Ext ? 0 : Arg_GetInt32(args, 1);
    const bool proportional = Arg_GetBool(args, 2);
    const int32_t separation = Arg_GetInt32(args, 3);
    // The sprite is looked up after the last conversion, because script code run by a conversion
    // could delete it. The result is set to -1 as well as raising, so a script that continues past
    // the error does not hold a usable font index.
    if (!Sprite_Exists(sprite)) {
        Code_RaiseError("Trying to create font from non-existing sprite.");
        Real(result, -1);
        return;
    }
    Real(result, Ext ? Font_AddSpriteExt(sprite, map, proportional, separation)
                     : Font_AddSprite(sprite, first, proportional, separation));
}

// Same split as F_FontAddSprite, with the arguments moved up by one because the font to replace
// comes first: argument 2 is the map or the first character.
template <bool Ext>
void F_FontReplaceSprite(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const int32_t font = Arg_GetInt32(args, 0), sprite = Arg_GetInt32(args, 1);
    const char* map = Ext ? Arg_GetString(args, 2) : nullptr;
    const int32_t first = Ext ? 0 : Arg_GetInt32(args, 2);
    const bool proportional = Arg_GetBool(args, 3);
    const int32_t separation = Arg_GetInt32(args, 4);
    if (!Font_Exists(font)) Code_RaiseError("Trying to replace non-existing font.");
    if (!Sprite_Exists(sprite)) {
        Code_RaiseError("Trying to replace font from non-existing sprite.");
        Real(result, 0);
        return;
    }
    const bool replaced = Ext ? Font_ReplaceSpriteExt(font, sprite, map, proportional, separation)
                              : Font_ReplaceSprite(font, sprite, first, proportional, separation);
    // The outcome of the replacement itself is reported, so 0 can also mean that both indices
    // exist but the font refused the change.
    Real(result, replaced ? 1 : 0);
}

void F_FontDelete(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const int32_t font = Arg_GetInt32(args, 0);
    // Existence is tested first so that the script gets the error below and a result of 0 for a
    // missing font, rather than a silent call.
    if (Font_Exists(font)) {
        Font_Delete(font);
        Real(result, 1);
        return;
    }
    Code_RaiseError("Trying to delete non-existing font.");
    Real(result, 0);
}

void F_FontExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    Real(result, FontArg(args) != nullptr ? 1 : 0);
}

void F_FontGetName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    RValue_SetString(result, Font_GetName(Arg_GetInt32(args, 0)));
}

void F_FontGetFontName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const CFontKV* font = FontArg(args);
    // Two cases end in the empty string: no font at that index, and a font whose name pointer is
    // null. The pointer test keeps a null from reaching RValue_SetString.
    RValue_SetString(result, font != nullptr && font->name != nullptr ? font->name : "");
}

void F_FontGetSize(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const CFontKV* font = FontArg(args);
    Real(result, font != nullptr ? font->GetSize() : 0.0);
}

// The flag getter is a template parameter, so bold and italic share this body. A missing font
// answers 0, which a script cannot tell from a font without the flag.
template <bool (CFontKV::*Flag)() const>
void F_FontGetFlag(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const CFontKV* font = FontArg(args);
    Real(result, font != nullptr && (font->*Flag)() ? 1 : 0);
}

// Reports one end of the font's character range, chosen at compile time by Last. The conditional
// reads as: -1 without a font, otherwise last or first.
template <bool Last> void F_FontGetRange(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const CFontKV* font = FontArg(args);
    Real(result, font == nullptr ? -1 : Last ? font->last : font->first);
}

// The font of a built-in that answers about its texture; the error for a missing one.
CFontKV* TextureFont(const RValue* args) {
    CFontKV* font = FontArg(args);
    // After raising, the null is still returned. Callers must test it and leave, because execution
    // can continue past the error.
    if (font == nullptr) Code_RaiseError("trying to get texture from non-existing font");
    return font;
}

void F_FontGetTexture(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const CFontKV* font = TextureFont(args);
    if (font == nullptr) return;
    // The fields below are written directly, without a setter, so whatever result held before has
    // to be released here first.
    RValue_Free(result);
    // The texture id goes into the 64-bit member and is tagged RVK_PTR, so the script receives a
    // pointer value and not a real number.
    result->v64 = font->GetTextureId();
    result->flags = 0;
    result->kind = RVK_PTR;
}

void F_FontGetUVs(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, Args args) {
    const CFontKV* font = TextureFont(args);
    if (font == nullptr) return;
    // The whole texture is the answer when the font has no page entry or its texture has no
    // record.
    double uvs[4] = {0, 0, 1, 1};
    const TexturePageEntry* entry = font->entry;
    if (const CTexture* record = entry != nullptr ? GR_Texture_GetInfo(entry->texture) : nullptr) {
        // Sizes become float so that the divisions below keep their fractions. An entry at x 64
        // with targetWidth 128 on a texture 512 wide gives 64 / 512 = 0.125 on the left and 192 /
        // 512 = 0.375 on the right.
        const auto w = static_cast<float>(record->width), h = static_cast<float>(record->height);
        uvs[0] = static_cast<float>(entry->x) / w;
        uvs[1] = static_cast<float>(entry->y) / h;
        uvs[2] = static_cast<float>(entry->x + entry->targetWidth) / w;
        uvs[3] = static_cast<float>(entry->y + entry->targetHeight) / h;
    }
    RValue_Free(result);
    Graphics_ReturnRealArray(result, self, uvs, 4);
}

// The glyph's position in the font's texture: plus the entry's source position for fonts on a page.
void GlyphPosition(const CFontKV& font, const FontGlyph& glyph, int32_t* x, int32_t* y) {
    *x = glyph.x + (font.entry != nullptr ? font.entry->x : 0);
    *y = glyph.y + (font.entry != nullptr ? font.entry->y : 0);
}

void F_FontCacheGlyph(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    // The character first: converting it runs script code, which may delete the font.
    const int32_t character = Arg_GetInt32(args, 1);
    CFontKV* font = TextureFont(args);
    if (font == nullptr) return;
    const FontGlyph* glyph = font->FindGlyph(character);
    // A character without a glyph leaves result untouched and raises nothing, unlike a missing
    // font.
    if (glyph == nullptr) return;
    int32_t x, y;
    GlyphPosition(*font, *glyph, &x, &y);
    // JS_NewObject puts a new object into result, so the old content is released before it.
    RValue_Free(result);
    JS_NewObject(result);
    result->obj->AddInt("x", x, 7);
    result->obj->AddInt("y", y, 7);
}

// Builds the struct for one glyph and hangs it into glyphs under the character itself as the
// member name. self is passed on for the creation of the kerning array.
void AddGlyphMember(QXObjectBase* glyphs, CFontKV& font, FontGlyph& glyph, QXObjectBase* self) {
    RValue member{};
    JS_NewObject(&member);
    QXObjectBase* record = member.obj;
    // A font with a sprite index gets a record with the single member char. Position, size, shift,
    // offset and kerning are given for the other fonts, so scripts have to expect both shapes.
    if (font.sprite >= 0) {
        record->AddInt("char", glyph.w, 7);
    } else {
        int32_t x, y;
        GlyphPosition(font, glyph, &x, &y);
        record->AddInt("char", glyph.code, 7);
        record->AddInt("x", x, 7);
        record->AddInt("y", y, 7);
        record->AddInt("w", glyph.w, 7);
        record->AddInt("h", glyph.h, 7);
        record->AddInt("shift", glyph.advance, 7);
        record->AddInt("offset", glyph.offset, 7);
        // Without kerning pairs the member is left out altogether; there is no empty array.
        if (glyph.kerningCount > 0) {
            std::vector<double> pairs;
            for (int32_t i = 0; i < glyph.kerningCount; ++i) {
                // Pairs are flattened into one array, previous character first and then the
                // amount. Two pairs give four numbers: previous, amount, previous, amount.
                pairs.push_back(glyph.Kerning()[i].previous);
                pairs.push_back(glyph.Kerning()[i].amount);
            }
            RValue kerning{};
            Graphics_ReturnRealArray(&kerning, self, pairs.data(), static_cast<int>(pairs.size()));
            record->AddRValue("kerning", &kerning, 7);
            // Ends this function's own hold on the array, once the record has been given it.
            RValue_Free(&kerning);
        }
    }
    // A UTF-8 character takes up to four bytes; the fifth keeps the terminating zero that the
    // initialiser put there.
    char name[5] = {};
    CodePoint_ToUtf8(glyph.code, name);
    glyphs->AddObject(name, record, 7);
    // Released last, because record points into this value and is used up to the AddObject call.
    RValue_Free(&member);
}

void F_FontGetInfo(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, Args args) {
    CFontKV* font = FontArg(args);
    // A missing font raises nothing here and leaves result as it was, in contrast to the texture
    // queries.
    if (font == nullptr) return;
    RValue_Free(result);
    JS_NewObject(result);
    QXObjectBase* info = result->obj;
    info->AddInt("ascenderOffset", font->ascenderOffset, 7);
    info->AddInt("ascender", font->ascender, 7);
    info->AddReal("size", font->GetSize(), 7);
    info->AddInt("spriteIndex", font->sprite, 7);
    info->AddInt("texture", font->ImageTextureId(), 7);
    info->AddString("name", font->name != nullptr ? font->name : "", 7);
    info->AddBool("bold", font->IsBold(), 7);
    info->AddBool("italic", font->IsItalic(), 7);
    // The glyph struct is filled completely before it is attached to info, and the local hold is
    // released after that.
    RValue glyphs{};
    JS_NewObject(&glyphs);
    for (int32_t i = 0; i < font->glyphCount; ++i)
        AddGlyphMember(glyphs.obj, *font, *font->glyphs[i], self);
    info->AddObject("glyphs", glyphs.obj, 7);
    RValue_Free(&glyphs);
}

void F_FontEnableSDF(RValue*, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const bool enable = Arg_GetBool(args, 1);
    // Looked up after both conversions, so a font deleted by script code during them is seen as
    // missing here.
    CFontKV* font = Font_Get(index);
    if (font == nullptr) {
        Code_RaiseError("font_enable_sdf() - font not found");
        return;
    }
    // The font kind is checked before SetSDF, so other fonts keep their state and the script gets
    // an error.
    if (!font->IsFreeType()) {
        Code_RaiseError("font_enable_sdf() - SDF rendering can only be enabled for freetype fonts");
        return;
    }
    font->SetSDF(enable);
}

void F_FontGetSDFEnabled(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const CFontKV* font = FontArg(args);
    if (font == nullptr) {
        Code_RaiseError("font_get_sdf_enabled() - font not found");
        return;
    }
    Real(result, font->IsSDF() ? 1 : 0);
}

void F_FontSDFSpread(RValue*, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const int32_t index = Arg_GetInt32(args, 0), spread = Arg_GetInt32(args, 1);
    CFontKV* font = Font_Get(index);
    if (font == nullptr) {
        Code_RaiseError("font_sdf_spread() - font not found");
        return;
    }
    if (!font->IsFreeType()) {
        Code_RaiseError("font_sdf_spread() - SDF spread value can only be changed for freetype fonts");
        return;
    }
    // Both limits are accepted: 2 and 32 pass, 1 and 33 do not. An out-of-range value is merely
    // printed to the console; the script runs on and the font keeps its former spread.
    if (spread < kSpreadMin || spread > kSpreadMax) {
        DebugConsole().Output(
            "font_sdf_spread() - specified spread value %d out of range (must be between %d and %d)\n",
            spread, kSpreadMin, kSpreadMax);
        return;
    }
    font->SetSDFSpread(spread);
}

void F_FontGetSDFSpread(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const CFontKV* font = FontArg(args);
    if (font == nullptr) {
        Code_RaiseError("font_get_sdf_spread() - font not found");
        return;
    }
    // The spread is read without asking for the font kind, so this query raises no error for fonts
    // that are not FreeType.
    Real(result, font->spread);
}

} // namespace

// The number at the end is the argument count. The bodies index args without looking at the count
// they are passed, so it must cover the highest index a body reads. Template forms are bound here
// to their script names.
void Font_InitFunctions() {
    Function_Add("font_exists", F_FontExists, 1);
    Function_Add("font_get_name", F_FontGetName, 1);
    Function_Add("font_get_fontname", F_FontGetFontName, 1);
    Function_Add("font_get_size", F_FontGetSize, 1);
    Function_Add("font_get_bold", F_FontGetFlag<&CFontKV::IsBold>, 1);
    Function_Add("font_get_italic", F_FontGetFlag<&CFontKV::IsItalic>, 1);
    Function_Add("font_get_first", F_FontGetRange<false>, 1);
    Function_Add("font_get_last", F_FontGetRange<true>, 1);
    Function_Add("font_add_enable_aa", F_FontAddEnableAA, 1);
    Function_Add("font_add_get_enable_aa", F_FontAddGetEnableAA, 0);
    Function_Add("font_add", F_FontAdd, 6);
    Function_Add("font_add_sprite", F_FontAddSprite<false>, 4);
    Function_Add("font_add_sprite_ext", F_FontAddSprite<true>, 4);
    Function_Add("font_replace_sprite", F_FontReplaceSprite<false>, 5);
    Function_Add("font_replace_sprite_ext", F_FontReplaceSprite<true>, 5);
    Function_Add("font_delete", F_FontDelete, 1);
}

// Kept apart from Font_InitFunctions because these names belong to the graphics block. The same
// rule holds for the argument counts.
void FontGraphics_InitFunctions() {
    Function_Add("font_get_uvs", F_FontGetUVs, 1);
    Function_Add("font_get_info", F_FontGetInfo, 1);
    Function_Add("font_cache_glyph", F_FontCacheGlyph, 2);
    Function_Add("font_get_texture", F_FontGetTexture, 1);
    Function_Add("font_enable_sdf", F_FontEnableSDF, 2);
    Function_Add("font_get_sdf_enabled", F_FontGetSDFEnabled, 1);
    Function_Add("font_sdf_spread", F_FontSDFSpread, 2);
    Function_Add("font_get_sdf_spread", F_FontGetSDFSpread, 1);
}
