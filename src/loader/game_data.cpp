#include "loader/game_data.h"

#include "base/console/console.h"
#include "base/console/loader_console.h"
#include "base/memory/memory_manager.h"
#include "builtins/assets/asset_tags.h"
#include "loader/game_link.h"
#include "loader/general_header_chunk.h"
#include "loader/language.h"
#include "loader/name_chunks.h"
#include "loader/options_chunk.h"
#include "runtime/registries/variable_global.h"
#include "runtime/state/loaded_game.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/object_container.h"
#include "runtime/values/qx_object.h"
#include "script/extensions/extension_package.h"
#include "script/extensions/extension_setup.h"
#include "script/code/code.h"
#include "script/code/code_chunks.h"
#include "script/code/debug_info.h"
#include "script/code/script_table.h"
#include "storage/ini_file.h"

#include <cstring>
#include <new>
#include <vector>

GameDataState g_GameData;

namespace {

void SkipChunk(CDataReader&) {}

// STRG: a list of {u32 length, text, zero}. Every entry is checked here, so a string index that the
// code table hands out always names a terminated text inside the file.
void ReadStrings(CDataReader& body) {
    CDataImage& image = body.Image();
    const DataList list = Chunk_ReadList(body);
    for (uint32_t i = 0; i < list.count && !image.Failed(); ++i) {
        const uint32_t entry = image.U32At(list.first + 4 * i);
        if (entry == 0) continue;
        const uint32_t length = image.U32At(entry);
        if (image.Check(entry, uint64_t{5} + length, "a string-table entry") &&
            image.Bytes()[entry + 4 + length] != 0)
            image.SetFault("string-table entry %u at %u is not zero-terminated", i, entry);
    }
    if (!image.Failed()) g_GameData.strings = list;
}

// KVEN: a u32 count, then count 32-bit code ids.
void ReadGameEndScripts(CDataReader& body) {
    g_GameData.gameEndScripts = Chunk_ReadList(body);
}

// TPAG: a list of 22-byte entries (eleven 16-bit fields), each checked to lie inside the file so that
// the sprite, font and texture readers that use them, and the texture-page rewrite, stay inside it.
void ReadTexturePageList(CDataReader& body) {
    CDataImage& image = body.Image();
    const DataList list = Chunk_ReadList(body);
    for (uint32_t i = 0; i < list.count && !image.Failed(); ++i) {
        const uint32_t entry = image.U32At(list.first + 4 * i);
        if (entry != 0) image.Check(entry, 22, "a texture-page entry");
    }
    if (!image.Failed()) g_GameData.texturePageEntries = list;
}

void ReadFeatures(CDataReader& body) {
    MemoryManager_Free(g_GameData.featureNames);
    g_GameData.featureNames = nullptr;
    g_GameData.featureCount = 0;
    const uint32_t count = body.Count(4);
    if (count == 0) return;
    auto* names =
        static_cast<const char**>(MemoryManager_Alloc(sizeof(char*) * count, __FILE__, __LINE__, true));
    if (names == nullptr) {
        body.Image().SetFault("no memory for the %u feature names", count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        names[i] = body.String();
    g_GameData.featureNames = names;
    g_GameData.featureCount = count;
}

void ReadGeneralHeader(CDataReader& body) {
    GEN8_Load(body);
}

void ReadOptions(CDataReader& body) {
    Options_LoadChunk(body, g_LoadedGame.bytecodeVersion);
}

// The script table copies every script's name: the list and the names are charged to the load's budget
// before it is built, since a list may name one record many times.
void ReadScripts(CDataReader& body) {
    CDataImage& image = body.Image();
    CDataReader charged = body;
    const DataList list = Chunk_ReadList(charged);
    for (uint32_t i = 0; i < list.count && !image.Failed(); ++i)
        if (const uint32_t record = image.U32At(list.first + 4 * i); record != 0)
            image.TextAt(image.U32At(record), "a script's name");
    if (image.Failed()) return;
    if (!Script_Load(body.Image().View(), body.Begin(), body.Remaining()))
        body.Image().SetFault("the script list does not lie inside the file");
}

void ReadFunctions(CDataReader& body) {
    FUNC_Load(body);
}

void ReadNineSlice(CDataReader&) {
    DebugConsole().Output("Nine-slice resource type not handled yet\n");
}

struct ChunkEntry {
    uint32_t tag;
    ChunkReader reader; // null: no reader yet
};

// The main walk's table; null readers are set by the modules that own the chunk's records.
ChunkEntry s_chunkTable[] = {
    {ChunkTag("GEN8"), ReadGeneralHeader},
    {ChunkTag("OPTN"), ReadOptions},
    {ChunkTag("LANG"), Language_Load},
    {ChunkTag("EXTN"), SkipChunk}, // read in the header pass
    {ChunkTag("SOND"), nullptr},
    {ChunkTag("AGRP"), nullptr}, // read only while audio is on
    {ChunkTag("SPRT"), nullptr},
    {ChunkTag("BGND"), nullptr},
    {ChunkTag("PATH"), nullptr},
    {ChunkTag("SCPT"), ReadScripts},
    {ChunkTag("GLOB"), Code_LoadGlobalInitChunk},
    {ChunkTag("SHDR"), nullptr},
    {ChunkTag("FONT"), nullptr},
    {ChunkTag("TMLN"), nullptr},
    {ChunkTag("OBJT"), nullptr},
    {ChunkTag("ACRV"), nullptr},
    {ChunkTag("SEQN"), nullptr},
    {ChunkTag("TAGS"), TagManager_LoadChunk},
    {ChunkTag("ROOM"), nullptr},
    {ChunkTag("DAFL"), SkipChunk},
    {ChunkTag("EMBI"), nullptr},
    {ChunkTag("TPAG"), ReadTexturePageList},
    {ChunkTag("TGIN"), nullptr},
    {ChunkTag("CODE"), SkipChunk}, // read in the header pass; older byte code is converted per code record
    {ChunkTag("VARI"), SkipChunk}, // read in the header pass
    {ChunkTag("FUNC"), ReadFunctions},
    {ChunkTag("STRG"), SkipChunk}, // read in the header pass
    {ChunkTag("TXTR"), nullptr},
    {ChunkTag("AUDO"), nullptr},
    {ChunkTag("PSEM"), nullptr},
    {ChunkTag("PSYS"), nullptr},
    {ChunkTag("FEDS"), nullptr},
    {ChunkTag("FEAT"), ReadFeatures},
    {ChunkTag("KVEN"), ReadGameEndScripts},
    {ChunkTag("NINE"), ReadNineSlice},
    {ChunkTag("HELP"), SkipChunk},
    {ChunkTag("RASP"), SkipChunk},
    {ChunkTag("PSPS"), SkipChunk},
    {ChunkTag("STAT"), SkipChunk},
};

// The image of the previous run: records freed after Runner_FreeGameData, and the audio threads until
// audio shuts down, may still point into it, so it is freed only when the next image arrives.
CDataImage* s_retiredImage = nullptr;

// The chunks whose readers make code records (object events, time-line moments, room codes).
bool MakesCodeRecords(uint32_t tag) {
    return tag == ChunkTag("OBJT") || tag == ChunkTag("TMLN") || tag == ChunkTag("ROOM");
}

ChunkEntry* FindEntry(uint32_t tag) {
    for (ChunkEntry& entry : s_chunkTable)
        if (entry.tag == tag) return &entry;
    return nullptr;
}

uint32_t TagFromText(const char* tag) {
    if (tag == nullptr || std::strlen(tag) != 4) return 0;
    char text[5];
    std::memcpy(text, tag, 5);
    return ChunkTag(text);
}

// The container check of both passes: the image is a "FORM" chunk whose size is the file size - 8.
bool ContainerSizeMatches(CDataImage& image, uint32_t& formSize) {
    formSize = image.Size() >= 8 ? image.U32At(4) : 0;
    return image.Size() >= 8 && formSize == image.Size() - 8;
}

// The global object holds the global variables and, under "ObjectContainer", the root container; it
// is made by the first load and kept (with the collector's thread) for the rest of the process. Both are
// made and joined before either is set, and the global is set (the collector's root) before the
// container: a refusal on the way (std::bad_alloc) leaves neither, and the collector takes what was made.
void SetUpGlobalObject() {
    if (GC_GetGlobalObject() != nullptr) return;
    const int32_t instanceNames = static_cast<int32_t>(g_GameData.instanceNameCount);
    const int32_t slots = g_GlobalVariableCount > instanceNames ? g_GlobalVariableCount : instanceNames;
    QXObjectBase* global = GC_AllocObject(slots, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    auto* container = new GCObjectContainer();
    global->AddObject("ObjectContainer", container, 0);
    if (!GC_SetGlobalObject(global)) throw std::bad_alloc();
    GC_SetRootContainer(container);
    if (g_GCEnabled) GC_StartThread();
}

} // namespace

uint32_t GameData_ListEntry(const DataList& list, uint32_t index) {
    if (g_GameData.image == nullptr || index >= list.count) return 0;
    return g_GameData.image->U32At(list.first + 4 * index);
}

const char* GameData_GetString(uint32_t index) {
    if (g_GameData.image == nullptr || index >= g_GameData.strings.count) return nullptr;
    const uint32_t entry = GameData_ListEntry(g_GameData.strings, index);
    // Entries were checked when STRG was read; a look-up is not charged to the load's budget.
    return entry == 0 || entry > UINT32_MAX - 4 ? nullptr : g_GameData.image->View().Text(entry + 4);
}

bool GameData_SetChunkReader(const char* tag, ChunkReader reader) {
    ChunkEntry* entry = FindEntry(TagFromText(tag));
    if (entry == nullptr) return false;
    entry->reader = reader;
    return true;
}

void GameData_SetImage(CDataImage* image) {
    if (g_GameData.image != image) delete g_GameData.image;
    if (image != nullptr) {
        delete s_retiredImage;
        s_retiredImage = nullptr;
    }
    g_GameData.image = image;
}

bool Runner_ReadHeaderChunks(CDataImage& image) {
    uint32_t formSize = 0;
    if (!ContainerSizeMatches(image, formSize)) {
        image.SetFaultText("Error attempting to load wad file with unexpected size %u szFORM %u\n",
                           image.Size(), formSize);
        return false;
    }
    // The general header registers the built-ins: a file holds one, and a second is a fault rather than
    // another registration.
    bool headerRead = false;
    Chunk_Walk(image, [&](uint32_t tag, uint32_t size, CDataReader& body) {
        if (size == 0) return;
        if (tag == ChunkTag("STRG")) {
            LoaderConsole().Output("ID_STRG\n");
            ReadStrings(body);
        } else if (tag == ChunkTag("GEN7") || tag == ChunkTag("GEN8") || tag == ChunkTag("GENL")) {
            if (headerRead) {
                image.SetFault("the game data file holds a second general header (%s)", ChunkTagText(tag).text);
                return;
            }
            headerRead = true;
            LoaderConsole().Output("Get Header Information\n");
            GeneralHeader_ReadHeaderPass(body);
        } else if (tag == ChunkTag("CODE")) {
            LoaderConsole().Output("Code_Load()\n");
            Code_LoadChunk(body);
        } else if (tag == ChunkTag("VARI")) {
            LoaderConsole().Output("VARI_Load()\n");
            g_GameData.variData = body.Begin();
            g_GameData.variWords = size / 4;
            VARI_Load(body);
        } else if (tag == ChunkTag("EXTN")) {
            if (!Extension_LoadPackages(image.View(), body.Begin(), &image))
                image.SetFault("the extension packages do not lie inside the file");
            else
                Extension_Setup();
        }
    });
    return !image.Failed();
}

bool LoadGameData() {
    LoaderConsole().Output("LoadGameData()\n");
    if (g_GameData.image == nullptr) return false;
    return LoadGameData_ProcessChunks(*g_GameData.image);
}

bool LoadGameData_ProcessChunks(CDataImage& image) {
    LoaderConsole().Output("initialise everything! %p, %u\n", static_cast<const void*>(image.Bytes()),
                           image.Size());
    Script_Init();
    Options_SetDefaults();
    // Tables that point into the game data start empty, so none keeps a text of an earlier image.
    TagManager_Reset();
    Language_Free();

    if (!GameLink_PrepareNameTables(image)) return false;

    // Objects made while the game data loads live in the oldest generation, until the load ends, also
    // when a refusal ends it with std::bad_alloc.
    GC_SetLoadingGameData(true);
    struct LoadingEnds {
        ~LoadingEnds() { GC_SetLoadingGameData(false); }
    } loadingEnds;
    SetUpGlobalObject();

    uint32_t formSize = 0;
    if (!ContainerSizeMatches(image, formSize) || image.Size() <= 8) {
        image.SetFault("the game data file holds no chunks");
        return false;
    }

    // Older byte code is copied (and converted) when a code record is made: the chunks whose readers
    // make code records wait until FUNC has patched the image.
    struct Deferred {
        const ChunkEntry* entry;
        CDataReader body;
    };
    std::vector<Deferred> deferred;
    const bool deferCode = g_LoadedGame.bytecodeVersion < 15;

    uint32_t unknownTag = 0; // the first tag outside the table
    Chunk_Walk(image, [&](uint32_t tag, uint32_t size, CDataReader& body) {
        const ChunkTagText text(tag);
        LoaderConsole().Output("Process Chunk: %s   %u  (%4.2fMB)\n", text.text, size,
                               size / (1024.0 * 1024.0));
        if (size == 0) return;
        const ChunkEntry* entry = FindEntry(tag);
        if (entry == nullptr) {
            DebugConsole().Output("unknown Chunk %s:%d\n", text.text, static_cast<int>(tag));
            if (unknownTag == 0) unknownTag = tag;
            return;
        }
        if (tag == ChunkTag("AGRP") && !(g_Options.bits & OPTION_AUDIO)) return;
        if (entry->reader == nullptr) {
            DebugConsole().Output("Chunk %s has no reader, skipped\n", text.text);
            return;
        }
        if (deferCode && MakesCodeRecords(tag)) {
            deferred.push_back({entry, body});
            return;
        }
        entry->reader(body);
    });
    for (Deferred& chunk : deferred) {
        if (image.Failed()) break;
        image.SetContext(ChunkTagText(chunk.entry->tag).text);
        chunk.entry->reader(chunk.body);
    }
    if (!image.Failed()) {
        image.SetContext(nullptr);
        GameLink_Bind(image);
    }
    if (unknownTag != 0) image.SetFault("unknown chunk %s", ChunkTagText(unknownTag).text);
    return !image.Failed();
}

void Runner_FreeGameData() {
    Code_ForgetChunks();
    MemoryManager_Free(g_GameData.featureNames);
    MemoryManager_Free(g_GameData.optionsPath);
    delete g_GameData.optionsIni;
    DebugInfo_Free();
    GameLink_Free();
    delete s_retiredImage;
    s_retiredImage = g_GameData.image;
    g_GameData = GameDataState{};
    // The names point into the image, which is freed with the next game's: none may be read after this.
    g_LoadedGame.gameName = nullptr;
    g_LoadedGame.displayName = nullptr;
}
