/*
 * Fills g_Options from the options chunk and applies the keys of options.ini to the runner's
 * settings. Options_SetDefaults comes first, since the older layout keeps some default bits;
 * Options_LoadChunk then picks a layout by the sign of the first word, publishes the bits that
 * lower layers follow, and reads the constants that come after either layout. The constants can
 * also set the sleep margin and the draw colour directly. The ini functions work apart from the
 * chunk and leave g_Options alone.
 */
#include "loader/options_chunk.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "base/time/timing.h"
#include "debug/debug_overlay.h"
#include "gfx/draw/draw_state.h"
#include "runtime/state/loaded_game.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/ref_array.h"
#include "script/extensions/dll_function.h"
#include "storage/ini_file.h"

#include <cstdlib>
#include <cstring>

OptionsIniOrientation g_OptionsIniOrientation;

namespace {

// Bits set before the chunk is read: cursor shown, Alt+Enter, 10 to 14, 16 and 18.
constexpr uint32_t kDefaultBits = (1u << 4) | (1u << 9) | (0x1Fu << 10) | (1u << 16) | (1u << 18);
constexpr uint32_t kNewerLayoutVersion = 2;

// atol with the result held to 32 bits, as the option values are.
int32_t TextToInt(const char* text) {
    // Text that starts with no number gives 0 and trailing text is ignored: "12abc" gives 12, and
    // "3000000000" is held to INT32_MAX.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The caller owns the copy and must release it through the memory manager; null means that memory
// was refused.
char* CopyText(const char* text) {
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, true));
    if (copy != nullptr) std::memcpy(copy, text, length);
    return copy;
}

// Goes by tableCount, not constantCount, because only listed entries own copies. Resetting both
// the pointer and the count lets ReadConstants start again from entry 0.
void FreeTable() {
    for (uint32_t i = 0; i < g_Options.tableCount; ++i) {
        MemoryManager_Free(g_Options.table[i].name);
        MemoryManager_Free(g_Options.table[i].value);
    }
    MemoryManager_Free(g_Options.table);
    g_Options.table = nullptr;
    g_Options.tableCount = 0;
}

// The older layout keeps each setting in a word of its own: (word offset, option bit).
struct OldBitWord {
    uint32_t offset;
    // A bit index, not a mask: 4 means 1u << 4.
    uint32_t bit;
};
// The offsets left out include 20, 32, 56, 84, 104 and 112, which ReadOlderLayout takes as values
// of their own. A non-zero word at 24, for example, sets bit 5.
constexpr OldBitWord kOldBitWords[] = {
    {0, 0},   {4, 1},   {8, 2},    {12, 3},   {16, 4},   {24, 5},   {28, 6},
    {52, 8},  {60, 9},  {64, 10},  {68, 11},  {72, 12},  {76, 13},  {80, 14},
    {88, 15}, {92, 16}, {108, 17}, {116, 18}, {124, 20}, {128, 21}, {132, 22},
};

void ReadOlderLayout(CDataReader& body, uint8_t bytecodeVersion) {
    const uint32_t begin = body.Begin();
    // Seeks from the chunk's start on each call, so the reads below may come in any order.
    auto wordAt = [&](uint32_t offset) {
        body.Seek(begin + offset);
        return body.U32();
    };
    // Bits 27 to 29 keep their defaults; 24 and 25 become 0 with every bit this layout does not hold.
    uint32_t bits =
        g_Options.bits & (OPTION_COLLISION_TEST_MODE | OPTION_FILE_SANDBOX_OFF | OPTION_ARRAY_COPY_ON_WRITE);
    for (const OldBitWord& entry : kOldBitWords)
        if (wordAt(entry.offset) != 0) bits |= 1u << entry.bit;
    // The version is tested first, so the word at 136 is not read below version 5.
    if (bytecodeVersion >= 5 && wordAt(136) != 0) bits |= 1u << 23;
    g_Options.bits = bits;
    g_Options.scale = static_cast<int32_t>(wordAt(20));
    g_Options.windowColour = wordAt(32);
    g_Options.stored36 = wordAt(56);
    g_Options.stored40 = wordAt(84);
    body.Seek(begin + 104);
    g_Options.stored52 = body.String();
    // Becomes 0 or 1 in both layouts, so the default of 255 means that no chunk has set it.
    g_Options.flag56 = wordAt(112) != 0 ? 1 : 0;
    // The constants start here, and ReadConstants carries on from wherever the layout leaves the
    // reader.
    body.Seek(begin + 140);
}

void ReadNewerLayout(CDataReader& body) {
    const uint32_t begin = body.Begin();
    body.Seek(begin + 8);
    // The option word takes 8 bytes and its upper half is dropped; reading all of it puts the
    // scale at 16 and the colour at 20.
    g_Options.bits = static_cast<uint32_t>(body.U64());
    g_Options.scale = body.I32();
    g_Options.windowColour = body.U32();
    body.Seek(begin + 36);
    g_Options.stored36 = body.U32();
    g_Options.stored40 = body.U32();
    body.Seek(begin + 52);
    g_Options.stored52 = body.String();
    g_Options.flag56 = body.U32() != 0 ? 1 : 0;
}

void ReadConstants(CDataReader& body) {
    const uint32_t count = body.Count(8);
    g_Options.constantCount = count;
    if (count == 0) return;
    // Has room for every constant, although the two special names are not listed, so tableCount
    // can end below constantCount.
    g_Options.table = static_cast<OptionConstant*>(
        MemoryManager_Alloc(sizeof(OptionConstant) * count, __FILE__, __LINE__, true));
    if (g_Options.table == nullptr) {
        body.Image().SetFault("no memory for the %u option constants", count);
        return;
    }
    for (uint32_t i = 0; i < count && !body.Failed(); ++i) {
        const char* name = body.String();
        const char* value = body.String();
        if (name == nullptr) name = "";
        if (value == nullptr) value = "";
        if (std::strcmp(name, "@@SleepMargin") == 0) {
            g_SleepMargin = TextToInt(value);
        } else if (std::strcmp(name, "@@DrawColour") == 0) {
            // Base 0 lets the text choose its notation: "0x10" gives 16, "16" gives 16 and "010"
            // gives 8.
            g_LoadedGame.drawColour = static_cast<uint32_t>(std::strtoul(value, nullptr, 0));
            g_LoadedGame.drawColourSet = true;
            GR_Draw_SetColour(g_LoadedGame.drawColour);
        } else {
            // An entry is listed only with both its copies.
            MemoryManagerPtr<char> nameCopy(CopyText(name));
            MemoryManagerPtr<char> valueCopy(CopyText(value));
            // If only one copy was made, its holder frees it on return; entries listed earlier
            // stay in the table for FreeTable.
            if (nameCopy == nullptr || valueCopy == nullptr) {
                body.Image().SetFault("no memory for the option constant %s", name);
                return;
            }
            // The count rises only when both copies exist, so FreeTable never meets a half-filled
            // entry. From the releases below on, the table owns them.
            OptionConstant& entry = g_Options.table[g_Options.tableCount++];
            entry.name = nameCopy.release();
            entry.value = valueCopy.release();
            // Both version constants are kept in the table as well as in their own fields.
            if (std::strcmp(name, "VersionMajor") == 0) g_Options.versionMajor = TextToInt(value);
            if (std::strcmp(name, "VersionMinor") == 0) g_Options.versionMinor = TextToInt(value);
        }
    }
}

// The option bits that the layers below the loader follow, as they stand now.
void PublishBits() {
    // These are copies, so a later change of g_Options.bits reaches the lower layers only through
    // another call.
    g_LoadedGame.audio = (g_Options.bits & OPTION_AUDIO) != 0;
    g_LoadedGame.integerBounds = (g_Options.bits & OPTION_COLLISION_TEST_MODE) != 0;
    g_LoadedGame.fileSandboxOff = (g_Options.bits & OPTION_FILE_SANDBOX_OFF) != 0;
}

// "True" 1, "False" 0, else atol of the text != 0.
int32_t OrientationValue(const char* text) {
    // The match is case-sensitive: "true" falls through to the number reading and gives 0, while
    // "2" gives 1.
    if (std::strcmp(text, "True") == 0) return 1;
    if (std::strcmp(text, "False") == 0) return 0;
    return TextToInt(text) != 0 ? 1 : 0;
}

void ReadOrientation(const IniFile& ini, const char* key, int32_t& setting) {
    // A missing key leaves the setting as it was.
    if (const IniKey* entry = ini.FindKey("DEFAULT", key)) setting = OrientationValue(entry->value);
}

} // namespace

void Options_SetDefaults() {
    // Must come before the assignment below, which would overwrite the only pointer to the old
    // table.
    FreeTable();
    GameOptions defaults;
    g_Options = defaults;
    // Replaces the record's own default of 0. Audio and bits 27 to 29 are not among these, so
    // PublishBits turns its three switches off.
    g_Options.bits = kDefaultBits;
    g_LoadedGame.drawColourSet = false;
    g_LoadedGame.drawColour = 0;
    PublishBits();
}

bool Options_LoadChunk(CDataReader& body, uint8_t bytecodeVersion) {
    const int32_t marker = body.I32();
    if (body.Failed()) return false;
    // A negative first word marks the newer layout, with its version in the next word. Otherwise
    // that word is already the older layout's setting for bit 0, which ReadOlderLayout reads again
    // from the start.
    if (marker < 0) {
        if (body.U32() != kNewerLayoutVersion) return false;
        ReadNewerLayout(body);
        body.Seek(body.Begin() + 60);
    } else {
        ReadOlderLayout(body, bytecodeVersion);
    }
    if (g_RunnerSettings.inAWindow) g_Options.bits &= ~OPTION_FULLSCREEN;
    // Has to follow the layout reading, or the lower layers would keep the switches of the
    // defaults.
    PublishBits();
    g_ArrayCopyOnWrite = (g_Options.bits & OPTION_ARRAY_COPY_ON_WRITE) != 0;
    FreeTable();
    ReadConstants(body);
    // True even if ReadConstants faulted: callers learn of that from the image.
    return true;
}

namespace {

// Every section with a "PreGraphicsInitFile" list runs its library's entry before graphics start.
void RunPreGraphicsInitialisation(const IniFile& ini) {
    for (const IniSection* section = ini.FirstSection(); section != nullptr; section = section->next) {
        const IniKey* file = ini.FindKey(section->name, "PreGraphicsInitFile");
        if (file == nullptr) continue;
        const IniKey* argument = ini.FindKey(section->name, "PreGraphicsInitArg");
        // A missing argument is passed as an empty string, so the library's entry still runs.
        Extension_PreGraphicsInit(file->value, "PreGraphicsInitialisation",
                                  argument != nullptr ? argument->value : "");
    }
}

} // namespace

void Options_ApplyWindowsIni(const IniFile& ini) {
    // Runs on each call and before any "Windows" key is looked at, whatever the command line
    // fixed.
    RunPreGraphicsInitialisation(ini);
    if (!g_RunnerSettings.vertexBufferMethodFromCommandLine) {
        if (const IniKey* entry = ini.FindKey("Windows", "VertexBufferMethod")) {
            const int32_t method = TextToInt(entry->value);
            // A method outside 0 to 2 is ignored and the earlier setting stays.
            if (method >= 0 && method <= 2) g_RunnerSettings.vertexBufferMethod = method;
        }
    }
    if (!g_RunnerSettings.manualVsyncFromCommandLine) {
        if (const IniKey* entry = ini.FindKey("Windows", "AlternateSyncMethod"))
            g_RunnerSettings.manualVsync = TextToInt(entry->value) != 0;
    }
    if (!g_RunnerSettings.sleepMarginFromCommandLine) {
        if (const IniKey* entry = ini.FindKey("Windows", "SleepMargin")) {
            const int32_t margin = TextToInt(entry->value);
            // Negative margins become 0: "-5" gives 0 and "10" stays 10.
            g_SleepMargin = margin < 1 ? 0 : margin;
        }
    }
}

void RunnerLoadGame_ReadOptionsIni(const IniFile& ini) {
    Options_ApplyWindowsIni(ini);
    ReadOrientation(ini, "OrientLandscape", g_OptionsIniOrientation.landscape);
    ReadOrientation(ini, "OrientLandscapeFlipped", g_OptionsIniOrientation.landscapeFlipped);
    ReadOrientation(ini, "OrientPortrait", g_OptionsIniOrientation.portrait);
    ReadOrientation(ini, "OrientPortraitFlipped", g_OptionsIniOrientation.portraitFlipped);
    if (const IniKey* entry = ini.FindKey("DEFAULT", "Debug")) {
        g_RunnerSettings.debugMark = TextToInt(entry->value) != 0;
        // Debug only switches the overlay on; a value of 0 clears debugMark but leaves the overlay
        // flags as they are.
        if (g_RunnerSettings.debugMark) g_DebugOverlayFlags = DEBUG_OVERLAY_ON;
    }
    if (const IniKey* entry = ini.FindKey("DEFAULT", "Trace"))
        g_RunnerSettings.trace = TextToInt(entry->value) != 0;
}
