// The game data loader, with the executable's chunk readers, over any bytes: both passes must load or
// refuse every input without a crash, a hang, or a read or write outside the file. After a load,
// every text the loader kept is read to its end, so a kept pointer that leads outside the file shows up
// too. A file that loads is then run as the executable runs it, headless and without audio: the start-up
// loads it again, enters its first room and plays a few frames on a virtual clock, and the shut-down
// frees it.
#include "base/console/console.h"
#include "base/threads/thread.h"
#include "builtins/assets/asset_tags.h"
#include "datawin/loader_run.h"
#include "gfx/effects/effects_manager.h"
#include "gfx/particle/particle_assets.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_chunks.h"
#include "gfx/texture/texture_groups.h"
#include "gfx/texture/texture_page_entry.h"
#include "instance/events/timeline.h"
#include "instance/instances/object.h"
#include "loader/game_data.h"
#include "loader/game_options.h"
#include "loader/general_header.h"
#include "loader/language.h"
#include "room/layers/layer.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runner/run/command_line.h"
#include "runner/run/install_order.h"
#include "runner/run/run_commands.h"
#include "runner/run/run_frame.h"
#include "runner/run/run_transitions.h"
#include "runner/run/runner_chunks.h"
#include "runner/run/runner_shutdown.h"
#include "runner/run/runner_startup.h"
#include "runner/state/runner_state.h"
#include "runner/time/frame_clock.h"
#include "runner/window/message_pump.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/loaded_game.h"
#include "script/code/code.h"
#include "sprite/font/font.h"
#include "sprite/font/font_table.h"
#include "sprite/skeleton/skeleton_hooks.h"
#include "sprite/sprite_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void NoOp(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {}

size_t s_sink = 0;

void Touch(const char* text) {
    if (text != nullptr) s_sink += std::strlen(text);
}

void TouchLoadedTexts() {
    for (uint32_t i = 0; i < g_GameData.strings.count; ++i)
        Touch(GameData_GetString(i));
    for (uint32_t i = 0; i < g_GameData.featureCount; ++i)
        Touch(g_GameData.featureNames[i]);
    Touch(g_GeneralHeader.configName);
    Touch(g_LoadedGame.gameName);
    Touch(g_LoadedGame.displayName);
    Touch(g_Options.stored52);
    for (uint32_t i = 0; i < g_Options.tableCount; ++i) {
        Touch(g_Options.table[i].name);
        Touch(g_Options.table[i].value);
    }
    for (int32_t l = 0; l < g_Languages.languageCount; ++l) {
        Touch(g_Languages.languages[l].name);
        Touch(g_Languages.languages[l].region);
        for (int32_t e = 0; e < g_Languages.entryCount; ++e)
            Touch(g_Languages.languages[l].texts[e]);
    }
    for (int32_t e = 0; e < g_Languages.entryCount; ++e)
        Touch(g_Languages.entryNames[e]);
    for (int i = 0; i < TextureGroup_Count(); ++i) {
        const TextureGroup* group = TextureGroup_Get(i);
        Touch(group->name);
        Touch(group->directory);
        Touch(group->extension);
        for (uint32_t s = 0; s < group->sprites.count; ++s)
            s_sink += group->sprites.At(s);
    }
    if (const EmbeddedImage* image = Texture_FindEmbeddedImage("", true)) Touch(image->name);
    for (int32_t i = 0; i < Sprite_Count(); ++i)
        Touch(Sprite_GetName(i));
    // Fonts read their glyphs and kerning in the image.
    for (int32_t i = 0; i < Font_Count(); ++i) {
        CFontKV* font = Font_Get(i);
        if (font == nullptr) continue;
        Touch(Font_GetName(i));
        Touch(font->name);
        for (int32_t g = 0; g < font->glyphCount; ++g)
            for (int32_t k = 0; k < font->glyphs[g]->kerningCount; ++k)
                s_sink += static_cast<size_t>(font->glyphs[g]->Kerning()[k].amount);
        if (font->entry != nullptr) s_sink += static_cast<size_t>(font->entry->x);
    }
    if (const TexturePageEntry* fallback = Texture_FallbackEntry())
        s_sink += static_cast<size_t>(fallback->x);
    // Tile maps of room templates read their cells in the image.
    for (int32_t r = 0; r < Room_CountResources(); ++r) {
        const CRoom* room = Room_Data(r);
        if (room == nullptr) continue;
        for (const CLayer* layer = room->layers.head; layer != nullptr; layer = layer->next)
            for (const CLayerElement* element = layer->elementHead; element != nullptr;
                 element = element->next) {
                if (element->kind != LAYER_ELEMENT_TILEMAP) continue;
                const auto* map = static_cast<const CTilemapLayerElement*>(element);
                const int64_t cells = static_cast<int64_t>(map->width) * map->height;
                for (int64_t c = 0; map->cells != nullptr && c < cells; ++c)
                    s_sink += map->cells[c];
            }
    }
    for (int32_t i = 0; i < ParticleAsset_Count(); ++i)
        Touch(ParticleAsset_GetName(i));
    for (int32_t key = 0; key < 16; ++key)
        if (const AssetTagList* list = TagManager_GetTags(key, 0))
            for (int32_t t = 0; t < list->count; ++t)
                Touch(list->tags[t]);
}

constexpr int kFrames = 4;

int64_t s_virtualTime = 0;

int64_t VirtualNow() {
    return s_virtualTime;
}

void VirtualSleep(int64_t microseconds, bool) {
    if (microseconds > 0) s_virtualTime += microseconds;
}

// A folder of this process's own, so that no options.ini of another program sits beside the game.
std::string s_folder;

// The start-up reads the game from a file, as the executable does.
std::string WriteGameFile(const uint8_t* data, size_t size) {
    if (s_folder.empty()) return "";
    const std::string path = s_folder + "/data.win";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return "";
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written ? path : "";
}

// A script exception that nothing catches ends the executable; here it ends the game's run, which the
// shut-down then frees.
struct GameEndedByException {};

void EndRunOnUnhandledException(const QXKVLException&) {
    throw GameEndedByException{};
}

// Starts the game in the file headless, without audio, runs its first frames and shuts it down.
void RunGame(const uint8_t* data, size_t size) {
    const std::string path = WriteGameFile(data, size);
    if (path.empty()) return;
    Run_ExitCode = 0;
    Runner_InstallHooks();
    VM_SetUnhandledExceptionReporter(EndRunOnUnhandledException);
    const std::string line = "fuzz -game \"" + path + "\" -headless -noaudio";
    Runner_SetCommandLine(line.c_str());
    s_virtualTime = 0;
    Run_SetClock({VirtualNow, VirtualSleep});
    Runner_SetDefaultGameFile(s_folder.c_str());
    Runner_ParseCommandLine(Runner_GetCommandLine());
    Runner_MakeGameFileAbsolute();
    try {
        Runner_InitModules();
        Runner_StartUp();
        for (int frame = 0; frame < kFrames && Runner_Running; ++frame) {
            Run_Frame();
            Runner_ProcessMessages();
        }
    } catch (const GameEndedByException&) {
    }
    Runner_Running = false;
    try {
        Run_GameEnd();
    } catch (const GameEndedByException&) {
    }
    Runner_CloseIO();
    Runner_PostQuit();
    Runner_ShutDown();
    Run_FreeGlobals();
    Run_SetClock({});
    std::remove(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReleaseConsole().SetAvailable(false);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Thread_RecordMainThread();
    char folder[] = "/tmp/loader_fuzz_XXXXXX";
    if (mkdtemp(folder) != nullptr) {
        s_folder = folder;
        std::atexit([] { rmdir(s_folder.c_str()); });
    }
    Runner_RegisterChunkReaders();
    Skeleton_InstallSpriteHooks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DataWin_ResetLoader();
    Function_Add("show_message", NoOp, 1);
    Function_Add("point_direction", NoOp, 4);
    const bool loaded = DataWin_RunLoader(data, size);
    if (loaded) TouchLoadedTexts();
    // Sprites, fonts and textures keep pointers into the image: they go before it.
    Font_Free();
    Sprite_Free();
    GR_Texture_FreeAll();
    Texture_FreePages();
    TextureGroup_Free();
    Texture_FreeEmbeddedImages();
    TexturePageEntry_ClearRegistry();
    Room_FreeAll();
    EffectsManager::FreeEffectInfo();
    TimeLine_Free();
    Object_Free();
    Code_FreeTable();
    Particle_Init();
    DataWin_ResetLoader();
    if (loaded) {
        RunGame(data, size);
        DataWin_ResetLoader();
    }
    return 0;
}
