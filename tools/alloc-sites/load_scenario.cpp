// Scenarios "load" and "load-chunks": the game data loader's two passes over a file in memory, as the
// start-up runs them. "load" loads the file the hostile-values sweep runs in (the built game with its
// extras: a tile set, a texture group, a sprite with its own sequence, a second room, a constructor
// script); "load-chunks" the loader's fuzz seed that holds every chunk the loader and the executable's
// readers read (fonts, paths, time lines, particles, languages, tags, effects, embedded images...).
//
// A refused load either loads whole (the same records, names and counts as an unrefused load) or fails
// with its error (std::bad_alloc, the out-of-memory script error or the load's failure result), leaving
// nothing half made: every text the tables kept is read to its end, the tables are freed as the run's
// end frees them, and an unrefused load after it gives the same tables as in a run without a refusal.
#include "sites_scenario.h"

#include "base/console/console.h"
#include "base/memory/memory_manager_control.h"
#include "base/threads/thread.h"
#include "builtins/assets/asset_tags.h"
#include "datawin/loader_run.h"
#include "game/game_link_record.h"
#include "gamedata/game_data_build.h"
#include "gfx/effects/effects_manager.h"
#include "gfx/particle/particle_assets.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_chunks.h"
#include "gfx/texture/texture_groups.h"
#include "gfx/texture/texture_page_entry.h"
#include "instance/events/timeline.h"
#include "instance/instances/object.h"
#include "instance/path/path_table.h"
#include "loader/game_data.h"
#include "loader/game_link.h"
#include "loader/game_options.h"
#include "loader/general_header.h"
#include "loader/language.h"
#include "room/background.h"
#include "room/layers/layer.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runner/functions/builtin_variable_lists.h"
#include "runner/run/install_order.h"
#include "runner/run/runner_chunks.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/code_error.h"
#include "script/code/code.h"
#include "script/code/script_table.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_manager.h"
#include "sprite/font/font.h"
#include "sprite/font/font_table.h"
#include "sprite/skeleton/skeleton_hooks.h"
#include "sprite/sprite_table.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

void RaiseOutOfMemory(const char* message, int) {
    Code_RaiseErrorText(message);
}

// A table's count and a hash of its names, in a line of the fingerprint.
class Fingerprint {
  public:
    template <typename Name> void Table(const char* table, int32_t count, Name name) {
        uint64_t hash = 0xcbf29ce484222325ULL;
        for (int32_t i = 0; i < count; ++i) {
            const char* text = name(i);
            for (const char* c = text != nullptr ? text : "\x01"; *c != '\0'; ++c)
                hash = (hash ^ static_cast<uint8_t>(*c)) * 0x100000001b3ULL;
            hash = (hash ^ 0xff) * 0x100000001b3ULL;
        }
        char line[128];
        std::snprintf(line, sizeof line, "%s %d/%08llx ", table, count,
                      static_cast<unsigned long long>(hash & 0xffffffffULL));
        m_text += line;
    }
    const std::string& Text() const { return m_text; }

  private:
    std::string m_text;
};

// Reads every text the loader kept to its end, and answers the tables' counts and names.
std::string WalkLoaded() {
    Fingerprint print;
    print.Table("strings", static_cast<int32_t>(g_GameData.strings.count),
                [](int32_t i) { return GameData_GetString(static_cast<uint32_t>(i)); });
    print.Table("features", static_cast<int32_t>(g_GameData.featureCount),
                [](int32_t i) { return g_GameData.featureNames[i]; });
    print.Table("options", static_cast<int32_t>(g_Options.tableCount),
                [](int32_t i) { return g_Options.table[i].name; });
    print.Table("languages", g_Languages.languageCount, [](int32_t i) { return g_Languages.languages[i].name; });
    print.Table("sprites", Sprite_Count(), Sprite_GetName);
    print.Table("backgrounds", Background_Count(), Background_GetName);
    print.Table("fonts", Font_Count(), Font_GetName);
    print.Table("paths", Path_CountUsed(), Path_GetName);
    print.Table("scripts", Script_Count(), Script_GetName);
    print.Table("objects", Object_Count(), Object_GetName);
    print.Table("rooms", Room_CountResources(), Room_GetName);
    print.Table("timelines", TimeLine_Number(), TimeLine_GetName);
    print.Table("particles", ParticleAsset_Count(), ParticleAsset_GetName);
    print.Table("curves", AnimCurve_Count(), AnimCurve_GetName);
    print.Table("texture-groups", TextureGroup_Count(), [](int32_t i) { return TextureGroup_Get(i)->name; });
    std::string text = print.Text();
    // Texts read only to their ends.
    size_t sink = 0;
    const auto touch = [&](const char* t) { sink += t != nullptr ? std::strlen(t) : 0; };
    touch(g_GeneralHeader.configName);
    touch(g_LoadedGame.gameName);
    touch(g_LoadedGame.displayName);
    for (uint32_t i = 0; i < g_Options.tableCount; ++i)
        touch(g_Options.table[i].value);
    for (int32_t l = 0; l < g_Languages.languageCount; ++l)
        for (int32_t e = 0; e < g_Languages.entryCount; ++e)
            touch(g_Languages.languages[l].texts[e]);
    for (int32_t key = 0; key < 16; ++key)
        if (const AssetTagList* list = TagManager_GetTags(key, 0))
            for (int32_t t = 0; t < list->count; ++t)
                touch(list->tags[t]);
    for (int32_t r = 0; r < Room_CountResources(); ++r)
        if (const CRoom* room = Room_Data(r))
            for (const CLayer* layer = room->layers.head; layer != nullptr; layer = layer->next)
                for (const CLayerElement* element = layer->elementHead; element != nullptr; element = element->next)
                    sink += element->name.size();
    text += "texts " + std::to_string(sink);
    return text;
}

// The tables whose entries differ between two walks, as " table got (wanted)".
std::string Differences(const std::string& got, const std::string& wanted) {
    std::istringstream gotWords(got), wantedWords(wanted);
    std::string differences, table, value, wantedTable, wantedValue;
    while (gotWords >> table >> value && wantedWords >> wantedTable >> wantedValue)
        if (value != wantedValue) differences += " " + table + " " + value + " (" + wantedValue + ")";
    return differences;
}

// What the start-up's failure or the shut-down frees of a load, the image last.
void FreeLoaded() {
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
}

class LoadScenario : public SitesScenario {
  public:
    bool Prepare() override {
        ReleaseConsole().SetAvailable(false);
        DebugConsole().SetAvailable(false);
        Thread_RecordMainThread();
        Runner_InstallHooks();
        Runner_RegisterBuiltinVariables();
        MemoryManager_SetOutOfMemoryHandler(RaiseOutOfMemory);
        MemoryManager_Enable();
        Runner_RegisterChunkReaders();
        Skeleton_InstallSpriteHooks();
        m_bytes = File();
        DataWin_ResetLoader();
        return !m_bytes.empty();
    }

    StepResult Step() override {
        if (Load()) return {};
        return {StepEnding::Failed, "the load failed: " + Fault()};
    }

    void Check(const StepResult& result, const StepRun& run) override {
        switch (result.ending) {
        case StepEnding::Completed:
            break;
        case StepEnding::Failed:
            if (!run.refused) SitesScenario_Problem("the load failed with nothing refused: %s", result.detail.c_str());
            break;
        case StepEnding::BadAlloc:
            break;
        case StepEnding::ScriptError:
            if (!SitesScenario_IsOutOfMemory(result.detail))
                SitesScenario_Problem("the load raised another error than the out-of-memory error: %s",
                                      result.detail.c_str());
            break;
        }
        const std::string loaded = WalkLoaded();
        FreeLoaded();
        GC_FullCollect();
        if (!Load()) SitesScenario_Problem("the load after the step failed: %s", Fault().c_str());
        const std::string again = WalkLoaded();
        SitesScenario_State("%s", again.c_str());
        if (result.ending == StepEnding::Completed && loaded != again)
            SitesScenario_Problem("the refused load succeeded with other tables than a load without a refusal:%s",
                                  Differences(loaded, again).c_str());
        FreeLoaded();
        GameLink_SetInit(nullptr);
        GC_FullCollect();
    }

  protected:
    // The file's bytes, made before the step.
    virtual std::vector<uint8_t> File() = 0;
    // Whether the file's names are bound to the compiled game.
    virtual bool Linked() const = 0;

  private:
    bool Load() {
        GameLink_SetInit(Linked() ? Game_InitLinkRecord : nullptr);
        GameLink_Create();
        return DataWin_RunLoader(m_bytes.data(), m_bytes.size(), Room_PrepareGameData);
    }

    static std::string Fault() {
        const char* fault = g_GameData.image != nullptr ? g_GameData.image->Fault() : nullptr;
        return fault != nullptr ? fault : "(no fault given)";
    }

    std::vector<uint8_t> m_bytes;
};

class SweepFileLoad : public LoadScenario {
    std::vector<uint8_t> File() override {
        GameDataCheck check;
        GameDataExtras extras;
        extras.tileSet = true;
        extras.textureGroup = true;
        extras.sequencedSprite = true;
        extras.secondRoom = true;
        extras.constructorScript = true;
        std::vector<uint8_t> bytes = GameData_Build(check, true, extras);
        for (const std::string& problem : check.problems)
            SitesScenario_Problem("the sweep's data file: %s", problem.c_str());
        return check.problems.empty() ? bytes : std::vector<uint8_t>{};
    }
    bool Linked() const override { return true; }
};

class EveryChunkLoad : public LoadScenario {
    std::vector<uint8_t> File() override {
        std::vector<uint8_t> bytes;
        FILE* file = std::fopen(EVERY_CHUNK_PATH, "rb");
        if (file == nullptr) {
            SitesScenario_Problem("no file %s", EVERY_CHUNK_PATH);
            return bytes;
        }
        uint8_t buffer[65536];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(file);
        return bytes;
    }
    bool Linked() const override { return false; }
};

} // namespace

SITES_SCENARIO("load", "the data-file load of the hostile-values sweep's file", SweepFileLoad);
SITES_SCENARIO("load-chunks", "the data-file load of a file of every chunk kind", EveryChunkLoad);
