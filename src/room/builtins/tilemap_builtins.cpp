/*
 * Implements the script functions that create, inspect, change and draw tile maps, edit single
 * tile words and describe tile sets. Those that work on an existing map mostly go through Tilemap
 * or ArgTilemap, which check the argument count, find the element in the layer manager's target
 * room and test what the caller declared in an ElementNeeds. A default answer is usually written
 * first and replaced on success, so an early return leaves it in place. The remaining arguments
 * are converted before the element is looked up, and this order must be kept. The functions are
 * registered from one table at the end.
 */
#include "room/builtins/tilemap_builtins.h"

#include "base/console/console.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/view_area.h"
#include "gfx/script_values.h"
#include "gfx/texture/texture_handles.h"
#include "gfx/texture/texture_page_entry.h"
#include "instance/instances/instance.h"
#include "room/background.h"
#include "room/builtins/builtin_results.h"
#include "room/builtins/layer_builtin_args.h"
#include "room/layers/layer.h"
#include "room/layers/layer_draw.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/layers/layer_scripts.h"
#include "room/layers/tilemap.h"
#include "room/layers/tilemap_draw.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"

#include <algorithm>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using Args = RValue*;

// Both limits are needed: two sides of 65535 would make over four billion cells, while the cell
// limit stops at 16777216.
constexpr int32_t kMaxTilemapSide = 65535;
constexpr int64_t kMaxTilemapCells = int64_t{1} << 24;

enum class NotFound { Silent, Message };

// What a built-in over a tile-map element asks of the element besides existing.
struct ElementNeeds {
    // Message writes a debug console line when the id names no element, an element of another kind
    // or, with layer set, one that sits on no layer. Silent writes nothing. Neither raises an
    // error.
    NotFound notFound = NotFound::Silent;
    bool layer = false;   // it must sit on a layer
    bool cells = false;   // it must have its cells
    bool tileSet = false; // its tile set must exist
    const char* elementEnd = ""; // appended to the corrupted-element and missing-tile-set errors
    const char* countEnd = "";   // appended to the argument count error
};

// True when argc is the expected count; else raises the count error with the given end.
bool CountMatches(const char* name, int32_t argc, int32_t expected, const char* end) {
    if (argc == expected) return true;
    Code_RaiseError("%s() - wrong number of arguments%s", name, end);
    return false;
}

// The tile map named by argument 0, after the prologue: the count checked, the element found in the target
// room and what the built-in needs checked. Null when the built-in does nothing more.
CTilemapLayerElement* ArgTilemap(const char* name, int32_t argc, Args args, int32_t expected,
                                 const ElementNeeds& needs) {
    // The count comes first because argument 0 may be read only once it is known to be there.
    if (!CountMatches(name, argc, expected, needs.countEnd)) return nullptr;
    CRoom* room = CLayerManager::GetTargetRoom();
    if (!room) return nullptr;
    CLayer* layer = nullptr;
    // Argument 0 is converted in the same call that finds the element, and nothing after it in
    // this function converts another argument, so the pointer handed back is fresh.
    CLayerElement* element = CLayerManager::GetElementFromID(room, Arg_GetInt32(args, 0), &layer);
    // The kind test must stay ahead of the static_cast below, since an id can name any kind of
    // layer element.
    if (!element || element->kind != LAYER_ELEMENT_TILEMAP || (needs.layer && !element->layer)) {
        if (needs.notFound == NotFound::Message)
            DebugConsole().Output("%s() - couldn't find specified tilemap\n", name);
        return nullptr;
    }
    auto* tilemap = static_cast<CTilemapLayerElement*>(element);
    if (needs.cells && !tilemap->cells) {
        Code_RaiseError("%s() - tilemap element corrupted%s", name, needs.elementEnd);
        return nullptr;
    }
    // Callers that ask for the tile set use Background_Data on the same index without a null test
    // of their own; this check is what they rely on.
    if (needs.tileSet && !Background_Exists(tilemap->tileSetIndex)) {
        Code_RaiseError("%s() - could not find tileset for this map%s", name, needs.elementEnd);
        return nullptr;
    }
    return tilemap;
}

// Writes -1 before any check, so a caller that gets null can simply return. Built-ins that answer
// a bool call ArgTilemap instead, or their false would turn into -1.
CTilemapLayerElement* Tilemap(RValue* result, const char* name, int32_t argc, Args args, int32_t expected,
                              const ElementNeeds& needs) {
    RValue_ReplaceWithReal(result, -1);
    return ArgTilemap(name, argc, args, expected, needs);
}

// The presets are filled by position: notFound, layer, cells, tileSet. A field added in the middle
// of ElementNeeds would shift them and the braced lists in the calls below.
constexpr ElementNeeds kMessage{NotFound::Message};
constexpr ElementNeeds kSilent{NotFound::Silent};
constexpr ElementNeeds kSilentTileSet{NotFound::Silent, false, false, true};
// Finding a cell from a pixel takes the element's layer and its tile set, and the cell itself is
// then read, so all three are demanded.
constexpr ElementNeeds kAtPixel{NotFound::Message, true, true, true};

bool CountIs(const char* name, int32_t argc, int32_t expected) {
    return CountMatches(name, argc, expected, "");
}

// The size a tile map made or resized by script may have.
bool SaneSize(int32_t width, int32_t height) {
    // The product is taken in 64 bits because 65535 * 65535 does not fit an int32_t. A map of 4096
    // by 4096 is exactly at the limit and passes; 4097 by 4096 is refused.
    return width >= 1 && height >= 1 && width <= kMaxTilemapSide && height <= kMaxTilemapSide &&
           static_cast<int64_t>(width) * height <= kMaxTilemapCells;
}

// Cells lie row after row: in a map 10 wide, column 3 of row 2 is cell 23. Nothing is checked
// here, so the caller must have tested the cells pointer and both indices. The reference must not
// be kept across a resize.
uint32_t& Cell(CTilemapLayerElement* tilemap, int32_t column, int32_t row) {
    return tilemap->cells[static_cast<int64_t>(row) * tilemap->width + column];
}

// The cell under (x, y), each index held to the last column and row; false when (x, y) is off the map.
bool CellUnder(CTilemapLayerElement* tilemap, float x, float y, int32_t* column, int32_t* row) {
    // The tile set must exist by now; the callers make sure of it through ElementNeeds. After a
    // false return the two outputs are not to be used.
    if (!Tilemap_CellAt(tilemap, tilemap->layer, Background_Data(tilemap->tileSetIndex), x, y, column, row))
        return false;
    *column = std::min(*column, tilemap->width - 1);
    *row = std::min(*row, tilemap->height - 1);
    return true;
}

// The index bits a word keeps under the element's and the global mask lie inside the tile set.
bool IndexInsideTileSet(const CTilemapLayerElement* tilemap, const CBackground* tileSet, uint32_t word) {
    // Bits that either mask removes do not count against the tile set, though the writers store
    // the word unmasked. With 64 tiles a masked index of 63 passes and 64 does not.
    const uint32_t index = tilemap->mask & g_TilemapGlobalMask & word & kTileIndexMask;
    return static_cast<int64_t>(index) < tileSet->tileCount;
}

// --- the element family ---

// The built-ins below that reach a tile map's cells read their other arguments first: reading a struct
// argument runs script code, which may destroy or resize the tile map.

void F_TilemapGet(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    RValue_ReplaceWithReal(result, -1);
    // The count is tested here as well as inside Tilemap, because arguments 1 and 2 are read
    // before Tilemap gets to run.
    if (!CountIs("tilemap_get", argc, 3)) return;
    const int32_t column = Arg_GetInt32(args, 1), row = Arg_GetInt32(args, 2);
    CTilemapLayerElement* tilemap =
        Tilemap(result, "tilemap_get", argc, args, 3, {NotFound::Message, false, true, false, ""});
    if (!tilemap) return;
    // A cell off the map leaves the -1. Cell words are unsigned, so no stored word can be mistaken
    // for it.
    if (column < 0 || column >= tilemap->width || row < 0 || row >= tilemap->height) return;
    RValue_ReplaceWithReal(result, Cell(tilemap, column, row));
}

void F_TilemapGetAtPixel(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    RValue_ReplaceWithReal(result, -1);
    if (!CountIs("tilemap_get_at_pixel", argc, 3)) return;
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    CTilemapLayerElement* tilemap = Tilemap(result, "tilemap_get_at_pixel", argc, args, 3, kAtPixel);
    int32_t column = 0, row = 0;
    if (tilemap && CellUnder(tilemap, x, y, &column, &row))
        RValue_ReplaceWithReal(result, Cell(tilemap, column, row));
}

// Shared by the column and row built-ins. It asks Tilemap_CellAt directly, so the index it answers
// is not held to the last column or row as CellUnder does it.
void CellAtPixel(RValue* result, const char* name, int32_t argc, Args args, bool wantRow) {
    RValue_ReplaceWithReal(result, -1);
    if (!CountIs(name, argc, 3)) return;
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    CTilemapLayerElement* tilemap = Tilemap(result, name, argc, args, 3, kAtPixel);
    int32_t column = 0, row = 0;
    if (tilemap &&
        Tilemap_CellAt(tilemap, tilemap->layer, Background_Data(tilemap->tileSetIndex), x, y, &column, &row))
        RValue_ReplaceWithReal(result, wantRow ? row : column);
}

void F_TilemapGetCellXAtPixel(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    CellAtPixel(result, "tilemap_get_cell_x_at_pixel", argc, args, false);
}

void F_TilemapGetCellYAtPixel(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    CellAtPixel(result, "tilemap_get_cell_y_at_pixel", argc, args, true);
}

void F_TilemapSet(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    // The answer stays false until the cell has really been written; every refusal below relies on
    // that.
    RValue_ReplaceWithBool(result, false);
    if (!CountMatches("tilemap_set", argc, 4, "\n")) return;
    const uint32_t word = Arg_GetUint32(args, 1);
    const int32_t column = Arg_GetInt32(args, 2), row = Arg_GetInt32(args, 3);
    // Cells are not demanded here, so that a map without any gets the console line below instead
    // of the corrupted-element error that tilemap_set_at_pixel raises.
    CTilemapLayerElement* tilemap =
        ArgTilemap("tilemap_set", argc, args, 4, {NotFound::Message, false, false, false, "", "\n"});
    if (!tilemap) return;
    if (!tilemap->cells) {
        DebugConsole().Output("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    if (column < 0 || column >= tilemap->width || row < 0 || row >= tilemap->height) return;
    const CBackground* tileSet = Background_Data(tilemap->tileSetIndex);
    // Without a tile set there is no tile count to test against, and the word is stored as it is.
    // The pixel version cannot get that far, because it needs the tile set to find the cell.
    if (tileSet && !IndexInsideTileSet(tilemap, tileSet, word)) {
        DebugConsole().Output("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    // The whole word is stored, so the mirror, flip and rotate bits of the old tile are replaced
    // together with its index.
    Cell(tilemap, column, row) = word;
    RValue_ReplaceWithBool(result, true);
}

void F_TilemapSetAtPixel(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    RValue_ReplaceWithBool(result, false);
    if (!CountIs("tilemap_set_at_pixel", argc, 4)) return;
    const uint32_t word = Arg_GetUint32(args, 1);
    const float x = Arg_GetFloat(args, 2), y = Arg_GetFloat(args, 3);
    CTilemapLayerElement* tilemap =
        ArgTilemap("tilemap_set_at_pixel", argc, args, 4, {NotFound::Message, true, true, true, "\n"});
    if (!tilemap) return;
    int32_t column = 0, row = 0;
    // A position off the map answers false without a message.
    if (!CellUnder(tilemap, x, y, &column, &row)) return;
    if (!IndexInsideTileSet(tilemap, Background_Data(tilemap->tileSetIndex), word)) {
        DebugConsole().Output("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    Cell(tilemap, column, row) = word;
    RValue_ReplaceWithBool(result, true);
}

void F_TilemapClear(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    RValue_ReplaceWithReal(result, -1);
    if (!CountIs("tilemap_clear", argc, 2)) return;
    const uint32_t word = Arg_GetUint32(args, 1);
    CTilemapLayerElement* tilemap =
        Tilemap(result, "tilemap_clear", argc, args, 2, {NotFound::Silent, true, true, false, ""});
    if (!tilemap) return;
    // The layer and cells checks have passed, so the pointer is valid for width * height words.
    // The answer stays -1 after a successful fill too.
    std::fill_n(tilemap->cells, static_cast<int64_t>(tilemap->width) * tilemap->height, word);
}

// The getters with one argument leave the count check to Tilemap, since they convert nothing
// before it.
void F_TilemapGetFrame(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    if (CTilemapLayerElement* tilemap = Tilemap(result, "tilemap_get_frame", argc, args, 1, kMessage))
        RValue_ReplaceWithReal(result, tilemap->frame);
}

void F_TilemapGetMask(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    if (CTilemapLayerElement* tilemap = Tilemap(result, "tilemap_get_mask", argc, args, 1, kMessage))
        RValue_ReplaceWithReal(result, tilemap->mask);
}

// The setters read their value before they find the map, as the tile writers do: converting it may run
// script code that destroys the map.
void F_TilemapSetMask(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    // A wrong count returns before result is touched. With the right count Tilemap writes -1, and
    // that remains the answer after the mask has been stored.
    if (!CountIs("tilemap_set_mask", argc, 2)) return;
    const uint32_t mask = Arg_GetUint32(args, 1);
    if (CTilemapLayerElement* tilemap = Tilemap(result, "tilemap_set_mask", argc, args, 2, kMessage))
        tilemap->mask = mask;
}

void F_TilemapGetWidth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    if (CTilemapLayerElement* tilemap = Tilemap(result, "tilemap_get_width", argc, args, 1, kSilent))
        RValue_ReplaceWithReal(result, tilemap->width);
}

void F_TilemapGetHeight(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    if (CTilemapLayerElement* tilemap = Tilemap(result, "tilemap_get_height", argc, args, 1, kSilent))
        RValue_ReplaceWithReal(result, tilemap->height);
}

// Shared by the width and height setters; the height flag picks the side that changes, and the
// other keeps its present length.
void Resize(RValue* result, const char* name, int32_t argc, Args args, bool height) {
    RValue_ReplaceWithReal(result, -1);
    if (!CountIs(name, argc, 2)) return;
    const int32_t size = Arg_GetInt32(args, 1);
    CTilemapLayerElement* tilemap = Tilemap(result, name, argc, args, 2, kSilent);
    if (!tilemap) return;
    const int32_t newWidth = height ? tilemap->width : size, newHeight = height ? size : tilemap->height;
    // A side below 1 counts as 1 for the limit test only, and SetSize gets the real number. So a
    // side of 0 gets through here, while layer_tilemap_create refuses it. A size over the limits
    // changes nothing and says nothing: 4097 columns on a map of 4096 rows would need 16781312
    // cells.
    if (SaneSize(std::max(newWidth, 1), std::max(newHeight, 1))) tilemap->SetSize(newWidth, newHeight);
}

void F_TilemapSetWidth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    Resize(result, "tilemap_set_width", argc, args, false);
}

void F_TilemapSetHeight(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    Resize(result, "tilemap_set_height", argc, args, true);
}

// The tile size belongs to the tile set, not to the map, so this getter and the next demand that
// the tile set exists before they read through it.
void F_TilemapGetTileWidth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    if (CTilemapLayerElement* tilemap =
            Tilemap(result, "tilemap_get_tile_width", argc, args, 1, kSilentTileSet))
        RValue_ReplaceWithReal(result, Background_Data(tilemap->tileSetIndex)->tileWidth);
}

void F_TilemapGetTileHeight(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    if (CTilemapLayerElement* tilemap =
            Tilemap(result, "tilemap_get_tile_height", argc, args, 1, kSilentTileSet))
        RValue_ReplaceWithReal(result, Background_Data(tilemap->tileSetIndex)->tileHeight);
}

void F_TilemapGetTileset(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    if (CTilemapLayerElement* tilemap = Tilemap(result, "tilemap_get_tileset", argc, args, 1, kSilent))
        RValue_ReplaceWithReal(result, tilemap->tileSetIndex);
}

void F_TilemapTileset(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    if (!CountIs("tilemap_tileset", argc, 2)) return;
    const int32_t tileSet = Arg_GetInt32(args, 1);
    // The index is stored without asking whether such a tile set exists. The built-ins that need
    // one test it at their own call, so a bad index shows up there.
    if (CTilemapLayerElement* tilemap = Tilemap(result, "tilemap_tileset", argc, args, 2, kSilent))
        tilemap->tileSetIndex = tileSet;
}

void F_TilemapGetX(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    if (CTilemapLayerElement* tilemap = Tilemap(result, "tilemap_get_x", argc, args, 1, kSilent))
        RValue_ReplaceWithReal(result, tilemap->x);
}

void F_TilemapGetY(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    if (CTilemapLayerElement* tilemap = Tilemap(result, "tilemap_get_y", argc, args, 1, kSilent))
        RValue_ReplaceWithReal(result, tilemap->y);
}

void F_TilemapX(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    // The count is checked first because the new position is read before Tilemap runs; the same
    // holds for tilemap_y.
    if (!CountIs("tilemap_x", argc, 2)) return;
    const float x = Arg_GetFloat(args, 1);
    if (CTilemapLayerElement* tilemap = Tilemap(result, "tilemap_x", argc, args, 2, kSilent)) tilemap->x = x;
}

void F_TilemapY(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    if (!CountIs("tilemap_y", argc, 2)) return;
    const float y = Arg_GetFloat(args, 1);
    if (CTilemapLayerElement* tilemap = Tilemap(result, "tilemap_y", argc, args, 2, kSilent)) tilemap->y = y;
}

// --- the global mask and the tile word ---

void F_TilemapGetGlobalMask(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args) {
    RValue_ReplaceWithReal(result, g_TilemapGlobalMask);
}

void F_TilemapSetGlobalMask(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    RValue_ReplaceWithReal(result, -1);
    // This mask belongs to no single map: IndexInsideTileSet combines it with each map's own mask,
    // so a change affects the index test of all of them. The answer is -1 in any case.
    if (CountIs("tilemap_set_global_mask", argc, 1)) g_TilemapGlobalMask = Arg_GetUint32(args, 0);
}

// A tile-word built-in of one argument: the answer the word gives.
template <uint32_t (*Answer)(uint32_t)>
void TileWordGetter(RValue* result, const char* name, int32_t argc, Args args) {
    // The -1 stays only when the count is wrong. The answers are unsigned, so they cannot collide
    // with it.
    RValue_ReplaceWithReal(result, -1);
    if (CountIs(name, argc, 1)) RValue_ReplaceWithReal(result, Answer(Arg_GetUint32(args, 0)));
}

// Only the index bits decide: a word with index 0 counts as empty even when its mirror, flip or
// rotate bit is set.
uint32_t EmptyOf(uint32_t word) {
    return (word & kTileIndexMask) == 0 ? 1 : 0;
}
uint32_t IndexOf(uint32_t word) {
    return word & kTileIndexMask;
}
// Answers 1 rather than the masked bit, so scripts do not depend on where the bit sits in the
// word.
uint32_t MirrorOf(uint32_t word) {
    return (word & kTileMirror) ? 1 : 0;
}
uint32_t FlipOf(uint32_t word) {
    return (word & kTileFlip) ? 1 : 0;
}
uint32_t RotateOf(uint32_t word) {
    return (word & kTileRotate) ? 1 : 0;
}
// Keeps the bits outside the index, so a mirrored tile that is emptied and then given a new index
// is still mirrored. It serves tile_set_empty and, as a first step, tile_set_index.
uint32_t Emptied(uint32_t word) {
    return word & ~kTileIndexMask;
}

void F_TileGetEmpty(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    TileWordGetter<EmptyOf>(result, "tile_get_empty", argc, args);
}
void F_TileGetIndex(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    TileWordGetter<IndexOf>(result, "tile_get_index", argc, args);
}
void F_TileGetMirror(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    TileWordGetter<MirrorOf>(result, "tile_get_mirror", argc, args);
}
void F_TileGetFlip(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    TileWordGetter<FlipOf>(result, "tile_get_flip", argc, args);
}
void F_TileGetRotate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    TileWordGetter<RotateOf>(result, "tile_get_rotate", argc, args);
}
void F_TileSetEmpty(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    TileWordGetter<Emptied>(result, "tile_set_empty", argc, args);
}

void F_TileSetIndex(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    RValue_ReplaceWithReal(result, -1);
    if (!CountIs("tile_set_index", argc, 2)) return;
    const uint32_t word = Arg_GetUint32(args, 0), index = Arg_GetUint32(args, 1);
    // The old index has to be cleared before the new one is merged in: index 5 merged straight
    // over index 2 would give 7.
    RValue_ReplaceWithReal(result, Emptied(word) | index);
}

// The word with the bit set when the flag (a real) is above 0.5, else cleared.
void SetTileBit(RValue* result, const char* name, int32_t argc, Args args, uint32_t bit) {
    RValue_ReplaceWithReal(result, -1);
    if (!CountIs(name, argc, 2)) return;
    const uint32_t word = Arg_GetUint32(args, 0);
    // A flag of exactly 0.5 clears the bit, and so does NaN, for which the comparison is false.
    // The other bits of the word pass through unchanged.
    RValue_ReplaceWithReal(result, Arg_GetReal(args, 1) > 0.5 ? word | bit : word & ~bit);
}

void F_TileSetMirror(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    SetTileBit(result, "tile_set_mirror", argc, args, kTileMirror);
}
void F_TileSetFlip(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    SetTileBit(result, "tile_set_flip", argc, args, kTileFlip);
}
void F_TileSetRotate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    SetTileBit(result, "tile_set_rotate", argc, args, kTileRotate);
}

// --- the layer family ---

void F_LayerTilemapCreate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    RValue_ReplaceWithReal(result, -1);
    if (!CountIs("layer_tilemap_create", argc, 6)) return;
    CRoom* room = CLayerManager::GetTargetRoom();
    // The layer reference is taken once and put in an array of one, so that LayerArgs_Layer can
    // read it as argument 0 and both look-ups below ask for the same layer.
    const RValue target[1] = {LayerArgs_Target(args)};
    // This first look-up only reports a missing layer before the other arguments are converted.
    // Its pointer is not kept.
    if (!LayerArgs_Layer(room, target, 0)) {
        Code_RaiseError("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    const int32_t width = Arg_GetInt32(args, 4), height = Arg_GetInt32(args, 5);
    const int32_t tileSet = Arg_GetInt32(args, 3);
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    // Found again: converting a struct argument runs script code, which may destroy the layer.
    CLayer* layer = LayerArgs_Layer(room, target, 0);
    if (!layer) return;
    // Tested before an element is taken from the pool, so a refused size needs no clean-up.
    if (!SaneSize(width, height)) {
        DebugConsole().Output(
            "layer_tilemap_create() - a tilemap must be 1 to %d cells a side and hold at most "
            "%lld cells, not %d by %d\n",
            kMaxTilemapSide, static_cast<long long>(kMaxTilemapCells), width, height);
        return;
    }
    // From here until AddNewElement this function alone holds the element, so a way out in between
    // has to give it back to the pool.
    auto* tilemap = static_cast<CTilemapLayerElement*>(Layer_TakeElement(LAYER_ELEMENT_TILEMAP));
    tilemap->tileSetIndex = tileSet;
    tilemap->x = x;
    tilemap->y = y;
    // The exception is passed on, but without this handler the element would be neither in the
    // pool nor on a layer.
    try {
        tilemap->SetSize(width, height);
    } catch (...) {
        // Cells refused: the element goes back to its pool (SetSize made none).
        Layer_ReturnElement(tilemap);
        throw;
    }
    // The element joins the layer only now, with its tile set, position and cells complete. The
    // last argument tells whether the target room is also the current one, as scripts may be
    // working on another.
    RValue_ReplaceWithReal(result,
                           CLayerManager::AddNewElement(room, layer, tilemap, room == Run_GetCurrentRoom()));
}

void F_LayerTilemapDestroy(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    // The answer is -1 whether or not the id named something to remove.
    RValue_ReplaceWithReal(result, -1);
    if (CountIs("layer_tilemap_destroy", argc, 1))
        CLayerManager::RemoveElement(CLayerManager::GetTargetRoom(), Arg_GetInt32(args, 0), true, false);
}

void F_LayerTilemapExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    RValue_ReplaceWithReal(result, 0);
    if (!CountIs("layer_tilemap_exists", argc, 2)) return;
    // The id first: converting it may run script code that destroys the layer.
    const RValue target[1] = {LayerArgs_Target(args)};
    const int32_t id = Arg_GetInt32(args, 1);
    const CLayer* layer = LayerArgs_Layer(CLayerManager::GetTargetRoom(), target, 0);
    if (!layer) {
        DebugConsole().Output("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    // Only the given layer is searched, so a tile map that sits on another layer answers 0. An id
    // that belongs to an element of another kind answers 0 as well.
    for (const CLayerElement* element = layer->elementHead; element; element = element->next)
        if (element->id == id) {
            RValue_ReplaceWithReal(result, element->kind == LAYER_ELEMENT_TILEMAP ? 1 : 0);
            return;
        }
}

void F_LayerTilemapGetId(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, Args args) {
    RValue_ReplaceWithReal(result, -1);
    if (!CountIs("layer_tilemap_get_id", argc, 1)) return;
    const CLayer* layer = LayerArgs_Layer(CLayerManager::GetTargetRoom(), args, 0);
    if (!layer) {
        DebugConsole().Output("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    // The search below compares names, so a layer without a name has nothing to look for and
    // leaves the -1.
    if (!layer->name) return;
    // Finds the element that bears the layer's own name, ignoring case: on a layer "Ground" an
    // element "ground" matches. The first match ends the search, so if that element is not a tile
    // map the answer stays -1 even when one follows.
    for (const CLayerElement* element = layer->elementHead; element; element = element->next)
        if (strcasecmp(element->name.c_str(), layer->name->c_str()) == 0) {
            if (element->kind == LAYER_ELEMENT_TILEMAP) RValue_ReplaceWithReal(result, element->id);
            return;
        }
}

// --- drawing ---

// The depth draw_tilemap and draw_tile draw at: the forced depth, else the depth of self when self is
// an instance and g_DrawDepth otherwise, held to -16000..16000.
float ScriptDrawDepth(QXObjectBase* self) {
    // A forced depth wins over any depth of self, and both ways go through the same clamp.
    if (g_LayerForcedDepth.forced) return GR_Draw_ClampDepth(g_LayerForcedDepth.depth);
    return GR_Draw_ClampDepth(Instance_GetDrawDepth(self));
}

void F_DrawTilemap(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, Args args) {
    RValue_ReplaceWithReal(result, -1);
    if (!CountIs("draw_tilemap", argc, 3)) return;
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    CRoom* room = CLayerManager::GetTargetRoom();
    // This built-in does its own look-up instead of calling Tilemap, so it has to test for a
    // missing target room before asking for the element.
    const CLayerElement* element =
        room ? CLayerManager::GetElementFromID(room, Arg_GetInt32(args, 0)) : nullptr;
    if (!element || element->kind != LAYER_ELEMENT_TILEMAP) {
        DebugConsole().Output("draw_tilemap() - couldn't find specified tilemap\n");
        return;
    }
    const auto* tilemap = static_cast<const CTilemapLayerElement*>(element);
    // The element is there but has no cells to draw, which raises an error, unlike an id that was
    // not found.
    if (!tilemap->cells) {
        Code_RaiseError("draw_tilemap() - tilemap element corrupted");
        return;
    }
    // The position comes from the call's arguments; self matters only for the depth. The answer
    // stays -1 after drawing.
    Layer_DrawTilemapElement(GR_View_GetCullRect(), nullptr, tilemap, x, y, ScriptDrawDepth(self));
}

void F_DrawTile(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, Args args) {
    RValue_ReplaceWithReal(result, -1);
    if (!CountIs("draw_tile", argc, 5)) return;
    // The arguments first to last, then the tile set: a conversion that runs script code runs before it
    // is found.
    const int32_t background = Arg_GetInt32(args, 0);
    const uint32_t word = Arg_GetUint32(args, 1);
    const int32_t frame = Arg_GetInt32(args, 2);
    const float x = Arg_GetFloat(args, 3), y = Arg_GetFloat(args, 4);
    const CBackground* tileSet = Background_Data(background);
    if (!tileSet) {
        DebugConsole().Output("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    // The plain index is tested here, without the element and global masks that IndexInsideTileSet
    // applies, because no tile map is involved.
    if (static_cast<int64_t>(word & kTileIndexMask) >= tileSet->tileCount) {
        DebugConsole().Output("draw_tile() - tile index outside tile set count\n");
        return;
    }
    Tilemap_DrawTile(tileSet, word, frame, x, y, ScriptDrawDepth(self));
}

// --- tile sets ---

// The animated tiles' frames: for each tile whose first entry is not 0 and whose entries before the
// first 0 do not all equal its own index, a member named by the index holding those entries.
void AddAnimatedFrames(QXObjectBase* info, const CBackground* tileSet) {
    RValue frames;
    JS_NewObject(&frames);
    GCOwnerScope owner(frames.obj);
    // The frame table holds this many entries for each tile, one row after another: with 4 frames,
    // tile 3 starts at entry 12. Rows cut short are left out, so 10 entries with 4 frames give 2
    // tiles.
    const int32_t count = tileSet->frameCount;
    // Only the tiles whose rows the frame table holds.
    const int64_t tiles =
        count > 0 ? std::min<int64_t>(tileSet->tileCount, static_cast<int64_t>(tileSet->frames.size() / count)) : 0;
    for (int32_t tile = 0; tile < tiles; ++tile) {
        const uint32_t* entries = tileSet->frames.data() + static_cast<int64_t>(tile) * count;
        int32_t length = 0;
        bool animated = false;
        // For tile 5 the row 5, 6, 7, 0 gives length 3 and counts as animated because of the 6.
        // The row 5, 5, 5, 5 runs to the full length without being animated, and a row that starts
        // with 0 has length 0.
        while (length < count && entries[length] != 0) {
            animated |= entries[length] != static_cast<uint32_t>(tile);
            ++length;
        }
        if (length == 0 || !animated) continue;
        // Copied into doubles because the entries are 32-bit words while the array is built from a
        // run of numbers.
        std::vector<double> numbers(entries, entries + length);
        RValue array{};
        RValue_SetUndefined(&array);
        Room_SetNumberArray(&array, numbers.data(), length);
        frames.obj->AddRValue(std::to_string(tile).c_str(), &array, PROPERTY_ALL);
        RValue_Free(&array);
    }
    // Added even when no tile is animated, so scripts find an empty struct under "frames" rather
    // than no member.
    info->AddRValue("frames", &frames, PROPERTY_ALL);
    RValue_Free(&frames);
}

void F_TilesetGetInfo(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const CBackground* tileSet = Background_Data(Arg_GetInt32(args, 0));
    // With no such tile set, result keeps what the caller put there.
    if (!tileSet) return;
    RValue info;
    JS_NewObject(&info);
    QXObjectBase* object = info.obj;
    GCOwnerScope owner(object);
    object->AddReal("width", tileSet->width, PROPERTY_ALL);
    object->AddReal("height", tileSet->height, PROPERTY_ALL);
    // The texture of the page entry is preferred, and the tile set's own id is used only when it
    // has no page entry.
    object->AddReal("texture", tileSet->pageEntry ? tileSet->pageEntry->texture : tileSet->textureId,
                    PROPERTY_ALL);
    object->AddReal("tile_width", tileSet->tileWidth, PROPERTY_ALL);
    object->AddReal("tile_height", tileSet->tileHeight, PROPERTY_ALL);
    object->AddReal("tile_horizontal_separator", tileSet->tileHSeparator, PROPERTY_ALL);
    object->AddReal("tile_vertical_separator", tileSet->tileVSeparator, PROPERTY_ALL);
    object->AddReal("tile_columns", tileSet->tileColumns, PROPERTY_ALL);
    object->AddReal("tile_count", tileSet->tileCount, PROPERTY_ALL);
    object->AddReal("frame_count", tileSet->frameCount, PROPERTY_ALL);
    // Divided by 1000 to give milliseconds: a stored 33333 is reported as 33.333.
    object->AddReal("frame_length_ms", static_cast<double>(tileSet->frameLength) / 1000.0, PROPERTY_ALL);
    AddAnimatedFrames(object, tileSet);
    // The old value is released before it is overwritten. info is then copied over bit by bit and
    // not freed, since its hold on the object passes to result.
    RValue_Free(result);
    *result = info;
}

// The tile set of argument 0, else null after raising the error the texture built-ins share.
const CBackground* TextureTileSet(Args args) {
    const CBackground* tileSet = Background_Data(Arg_GetInt32(args, 0));
    if (tileSet == nullptr) Code_RaiseError("Trying to get texture from non-existing background.");
    return tileSet;
}

void F_TilesetGetTexture(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const CBackground* tileSet = TextureTileSet(args);
    if (tileSet == nullptr) return;
    // The value is built by hand as a pointer, so the old content must be released before its
    // fields are overwritten.
    RValue_Free(result);
    result->v64 = tileSet->GetTexture();
    result->flags = 0;
    result->kind = RVK_PTR;
}

void F_TilesetGetUvs(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, Args args) {
    const CBackground* tileSet = TextureTileSet(args);
    // The error has already been raised by TextureTileSet, so returning is all that is left to do.
    if (tileSet == nullptr) return;
    double uvs[8];
    Texture_GetUvs(tileSet->GetTexture(), uvs);
    Graphics_ReturnRealArray(result, self, uvs, 8);
}

void F_TilesetGetName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    RValue_SetString(result, Background_GetName(Arg_GetInt32(args, 0)));
}

// The argument count is used for registration only; where a body needs an exact count, it tests
// argc itself.
struct Entry {
    const char* name;
    BuiltinFunctionPtr function;
    int32_t argumentCount;
};

// The registration order of the layer built-ins' table; tilemap_set_width and tilemap_set_height are
// registered with 1 argument although their bodies require 2.
constexpr Entry kEntries[] = {
    {"layer_tilemap_get_id", F_LayerTilemapGetId, 1},
    {"layer_tilemap_exists", F_LayerTilemapExists, 2},
    {"layer_tilemap_create", F_LayerTilemapCreate, 6},
    {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1},
    {"tilemap_tileset", F_TilemapTileset, 2},
    {"tilemap_x", F_TilemapX, 2},
    {"tilemap_y", F_TilemapY, 2},
    {"tilemap_set", F_TilemapSet, 4},
    {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4},
    {"tileset_get_texture", F_TilesetGetTexture, 1},
    {"tileset_get_uvs", F_TilesetGetUvs, 1},
    {"tileset_get_name", F_TilesetGetName, 1},
    {"tileset_get_info", F_TilesetGetInfo, 1},
    {"tilemap_get_tileset", F_TilemapGetTileset, 1},
    {"tilemap_get_tile_width", F_TilemapGetTileWidth, 1},
    {"tilemap_get_tile_height", F_TilemapGetTileHeight, 1},
    {"tilemap_get_width", F_TilemapGetWidth, 1},
    {"tilemap_get_height", F_TilemapGetHeight, 1},
    {"tilemap_set_width", F_TilemapSetWidth, 1},
    {"tilemap_set_height", F_TilemapSetHeight, 1},
    {"tilemap_get_x", F_TilemapGetX, 1},
    {"tilemap_get_y", F_TilemapGetY, 1},
    {"tilemap_get", F_TilemapGet, 3},
    {"tilemap_get_at_pixel", F_TilemapGetAtPixel, 3},
    {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3},
    {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3},
    {"tilemap_clear", F_TilemapClear, 2},
    {"draw_tilemap", F_DrawTilemap, 3},
    {"draw_tile", F_DrawTile, 5},
    {"tilemap_set_global_mask", F_TilemapSetGlobalMask, 1},
    {"tilemap_get_global_mask", F_TilemapGetGlobalMask, 0},
    {"tilemap_set_mask", F_TilemapSetMask, 2},
    {"tilemap_get_mask", F_TilemapGetMask, 1},
    {"tilemap_get_frame", F_TilemapGetFrame, 1},
    {"tile_set_empty", F_TileSetEmpty, 1},
    {"tile_set_index", F_TileSetIndex, 2},
    {"tile_set_flip", F_TileSetFlip, 2},
    {"tile_set_mirror", F_TileSetMirror, 2},
    {"tile_set_rotate", F_TileSetRotate, 2},
    {"tile_get_empty", F_TileGetEmpty, 1},
    {"tile_get_index", F_TileGetIndex, 1},
    {"tile_get_flip", F_TileGetFlip, 1},
    {"tile_get_mirror", F_TileGetMirror, 1},
    {"tile_get_rotate", F_TileGetRotate, 1},
};

} // namespace

void Tilemap_InitFunctions() {
    for (const Entry& entry : kEntries) {
        // A name that is already registered has only its function exchanged. Function_Replace gets
        // no argument count, so the table's count matters just for names that are added here.
        if (Function_FindBuiltin(entry.name) >= 0)
            Function_Replace(entry.name, entry.function);
        else
            Function_Add(entry.name, entry.function, entry.argumentCount);
    }
}
