/*
 * Turns a command line into settings in two stages. The text is first split into tokens, or taken
 * ready split from argv, and the accepted ones are stored as the parameters that Args_GetCount and
 * Args_GetString answer from; then ApplyOptions walks the tokens and runs the matching entries of
 * the option table. Results go into the global runner settings, options and debug state. A default
 * game file has to be set before the parse so that -game can replace it, and the path is made
 * absolute after it.
 */
#include "runner/run/command_line.h"

#include "base/console/console.h"
#include "base/console/loader_console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "base/time/timing.h"
#include "debug/debug_overlay.h"
#include "debug/link/debug_link.h"
#include "runner/state/runner_options.h"
#include "runtime/state/runner_settings.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "script/code/code.h"
#include "storage/file_system.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Holds the token of the latest Runner_NextToken call and is overwritten by the next one, so a
// caller that needs the text for longer must copy it. The extra byte is for the terminator.
char s_token[RUNNER_TOKEN_MAX + 1];
// Accepted tokens in order, options and their arguments alike. Each parse clears the list, which
// ends the life of pointers obtained from Args_GetString.
std::vector<std::string> s_parameters;
std::string s_commandLine;
std::string s_originalCommandLine;
// Separate from the text because an empty first command line also counts as the original one.
bool s_originalSet = false;

// Blanks of the tokenizer: every byte below '!' taken as a signed value, so 0x80 and above too.
bool IsBlank(char c) {
    return static_cast<signed char>(c) < '!';
}

char* CopyText(const char* text) {
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, true));
    // The terminator is not copied, so the last byte has to come zeroed from the allocation.
    if (copy != nullptr) std::memcpy(copy, text, length);
    return copy;
}

// A copy that memory refuses (answered null) leaves the slot as it was and fails the parse as any refusal
// there does: the entry's boundary reports the out-of-memory error.
void ReplacePath(char*& slot, const char* text) {
    char* copy = CopyText(text);
    if (copy == nullptr) throw std::bad_alloc();
    // The old text is released only after the copy exists, so text may point into the slot's own
    // string.
    MemoryManager_Free(slot);
    slot = copy;
}

// atol with the result held to 32 bits.
int32_t TextToInt(const char* text) {
    // Text without leading digits gives 0, and "12ab" gives 12. "3000000000" ends as 2147483647
    // whether long has 32 or 64 bits, since strtol itself stops at the limits of long.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

RunnerSettings& Settings() {
    return g_RunnerSettings;
}

RunnerOptions& Options() {
    return g_RunnerOptions;
}

struct CommandLineOption {
    const char* name;
    // At most 2, the size of the pointer array in ApplyOptions; an option with more arguments
    // needs that array enlarged.
    int arguments;
    // The argument pointers belong to the token list of the running parse, so a body that keeps a
    // text must copy it, as ReplacePath does.
    void (*apply)(const char* const* arguments);
};

// Names are compared exactly, including case, so "-runtest" does not select "-runTest".
constexpr CommandLineOption kOptions[] = {
    {"-game", 1, [](const char* const* a) { ReplacePath(Settings().gameFilePath, a[0]); }},
    {"-debug", 0,
     [](const char* const*) {
         // A game file known at this point (given earlier or beside the program) leaves -debug off.
         if (Settings().gameFilePath != nullptr) return;
         Settings().debugMark = true;
         g_DebugOverlayFlags = DEBUG_OVERLAY_ON;
     }},
    {"-trace", 0, [](const char* const*) { Settings().trace = true; }},
    {"-vmtrace", 0, [](const char* const*) { Options().byteCodeTrace = true; }},
    {"-ext", 0, [](const char* const*) { Settings().extensionsOff = true; }},
    {"-noerrors", 0, [](const char* const*) { Settings().noErrors = true; }},
    {"-oldexec", 0, [](const char* const*) { g_EventExecutionOff = true; }},
    {"-noaudio", 0, [](const char* const*) { Settings().noAudio = true; }},
    {"-inawindow", 0, [](const char* const*) { Settings().inAWindow = true; }},
    {"-minidump", 0, [](const char* const*) { Options().minidump = true; }},
    {"-fullminidump", 0, [](const char* const*) { Options().fullMinidump = true; }},
    {"-outputdebugstring", 0, [](const char* const*) { Console_SetSystemLog(true); }},
    {"-minidumpdir", 1, [](const char* const* a) { ReplacePath(Options().minidumpFolder, a[0]); }},
    {"-exit", 1, [](const char* const* a) { ReplacePath(Options().exitFilePath, a[0]); }},
    {"-dir", 1, [](const char* const* a) { ReplacePath(Options().folder, a[0]); }},
    {"-qxdebugpath", 1, [](const char* const* a) { ReplacePath(Options().debugPath, a[0]); }},
    {"-record", 1, [](const char* const* a) { ReplacePath(Options().recordPath, a[0]); }},
    {"-steam", 0, [](const char* const*) { Settings().storePlatform = true; }},
    {"-software", 0, [](const char* const*) { Options().softwareRenderer = true; }},
    {"-intel", 0,
     [](const char* const*) {
         Options().intelAdapter = true;
         Options().intelAdapterChosen = true;
     }},
    {"-audiodebug", 0, [](const char* const*) { g_DebugOverlayFlags |= DEBUG_OVERLAY_AUDIO; }},
    {"-networkdebug", 0, [](const char* const*) { Settings().networkDebug = true; }},
    {"-vanillaGFX", 0, [](const char* const*) { Options().vanillaGraphics = true; }},
    {"-playback", 1, [](const char* const* a) { ReplacePath(Options().playbackPath, a[0]); }},
    {"-output", 1, [](const char* const* a) { Console_SetLogFile(false, a[0]); }},
    {"-debugoutput", 1,
     [](const char* const* a) {
         Console_SetLogFile(true, a[0]);
         LoaderConsole_SetVisible(true);
     }},
    {"-headless", 0,
     [](const char* const*) {
         Settings().headless = true;
         GC_SetHeadless(true);
         GC_SetFrameWorkEnabled(false);
     }},
    {"-profiledump", 2,
     [](const char* const* a) {
         // "-profiledump out.txt 30" arrives as a[0] = "out.txt" and a[1] = "30", giving the path
         // and 30 seconds.
         ReplacePath(Options().profileDumpPath, a[0]);
         Options().profileDumpSeconds = TextToInt(a[1]);
     }},
    {"-sleepmargin", 1,
     [](const char* const* a) {
         g_SleepMargin = TextToInt(a[0]);
         Settings().sleepMarginFromCommandLine = true;
     }},
    {"-multivb", 0,
     [](const char* const*) {
         // Writes the same setting as -novb, so the later of the two on the line decides.
         Settings().vertexBufferMethod = 1;
         Settings().vertexBufferMethodFromCommandLine = true;
     }},
    {"-novb", 0,
     [](const char* const*) {
         Settings().vertexBufferMethod = 2;
         Settings().vertexBufferMethodFromCommandLine = true;
     }},
    {"-compresstextures", 0, [](const char* const*) { Options().compressTextures = true; }},
    {"-manualvsync", 0,
     [](const char* const*) {
         Settings().manualVsync = true;
         Settings().manualVsyncFromCommandLine = true;
     }},
    {"-nodirectinput", 0, [](const char* const*) { Options().noDirectInput = true; }},
    {"-runTest", 0, [](const char* const*) { Options().runTest = true; }},
    {"-wallpaper", 0, [](const char* const*) { Options().wallpaper = true; }},
    {"-debugger", 1,
     [](const char* const* a) {
         const int32_t port = TextToInt(a[0]);
         // A port such as 70000 is reported and leaves the debugger options as they were,
         // including the enabled flag.
         if (port < 0 || port > 65535) {
             ReleaseConsole().Output("-debugger: port %s out of range\n", a[0]);
             return;
         }
         Debug_Options().enabled = true;
         Debug_Options().port = port;
     }},
    {"-debuggerwait", 0, [](const char* const*) { Debug_Options().waitForDebugger = true; }},
    {"-debuggerping", 1,
     [](const char* const* a) {
         const int32_t port = TextToInt(a[0]);
         // The range starts at 1 here, so text without digits, which converts to 0, is refused
         // too.
         if (port < 1 || port > 65535) {
             ReleaseConsole().Output("-debuggerping: port %s out of range\n", a[0]);
             return;
         }
         Debug_Options().pingPort = port;
     }},
};

const CommandLineOption* FindOption(const char* token) {
    for (const CommandLineOption& option : kOptions)
        if (std::strcmp(option.name, token) == 0) return &option;
    return nullptr;
}

// Whether a token of length characters fits the token buffer; one that does not is named on the
// release console.
bool KeepParameter(size_t length) {
    // The length excludes the terminator, so a token of exactly RUNNER_TOKEN_MAX characters still
    // fits.
    if (length <= RUNNER_TOKEN_MAX) return true;
    ReleaseConsole().Output("Command-line argument of %zu characters ignored: the limit is %zu\n", length,
                            RUNNER_TOKEN_MAX);
    return false;
}

// A token of the line being parsed; a refused one (too long) is no option and no option's argument.
struct ParsedToken {
    // Empty for a refused token. The entry stays in the list all the same, so that the tokens
    // after it keep their positions relative to the option before them.
    std::string text;
    bool refused;
};

// Resets what every parse starts from and empties the parameter list.
void ResetForParse() {
    // The game file path is not among the values reset, so a default set before the parse survives
    // unless -game replaces it.
    RunnerSettings& settings = g_RunnerSettings;
    g_EventExecutionOff = false;
    g_DebugOverlayFlags = 0;
    settings.debugMark = false;
    settings.extensionsOff = false;
    RunnerOptions& options = g_RunnerOptions;
    MemoryManager_Free(options.recordPath);
    options.recordPath = nullptr;
    MemoryManager_Free(options.playbackPath);
    options.playbackPath = nullptr;
    settings.noAudio = false;
    settings.inAWindow = false;
    s_parameters.clear();
}

// Applies the options of the tokens in order; an option takes the tokens after it as its arguments,
// and an option whose argument was refused has no effect.
void ApplyOptions(const std::vector<ParsedToken>& tokens) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        const CommandLineOption* option = tokens[i].refused ? nullptr : FindOption(tokens[i].text.c_str());
        if (option == nullptr) continue;
        const auto count = static_cast<size_t>(option->arguments);
        // An option short of arguments ends the walk. With "-game" as the last of 3 tokens, i is 2
        // and 3 - 1 - 2 = 0 tokens remain where 1 is needed. The subtraction cannot wrap, because
        // i is below the size.
        if (tokens.size() - 1 - i < count) break;
        const char* arguments[2] = {};
        bool refused = false;
        for (size_t k = 0; k < count; ++k) {
            arguments[k] = tokens[i + 1 + k].text.c_str();
            refused = refused || tokens[i + 1 + k].refused;
        }
        if (!refused) option->apply(arguments);
        // Arguments are stepped over even when one was refused, so they are never taken for
        // options: in "-game -headless" the second token is the file name.
        i += count;
    }
}

bool NeedsQuotes(const char* argument) {
    // Without quotes an empty argument would vanish between two blanks; Runner_NextToken reads a
    // pair of quotes back as an empty token.
    if (*argument == '\0') return true;
    for (const char* c = argument; *c != '\0'; ++c)
        if (IsBlank(*c)) return true;
    return false;
}

} // namespace

// Uses the same blank test as the tokenizer, so an argument that would be split there is quoted
// here: "run" and "my game" become run "my game".
std::string Runner_JoinArguments(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) line += ' ';
        const bool quoted = NeedsQuotes(argv[i]);
        if (quoted) line += '"';
        line += argv[i];
        if (quoted) line += '"';
    }
    return line;
}

void Runner_SetCommandLine(const char* commandLine) {
    s_commandLine = commandLine != nullptr ? commandLine : "";
    // The first call alone sets the original text; later calls change just the current one.
    if (s_originalSet) return;
    s_originalCommandLine = s_commandLine;
    s_originalSet = true;
}

const char* Runner_GetCommandLine() {
    return s_commandLine.c_str();
}

const char* Runner_GetOriginalCommandLine() {
    return s_originalCommandLine.c_str();
}

// Answers the position after the token, or the position it was given when only blanks or nothing
// remain, which is how callers detect the end. For -game "my file" the calls from 0, 5 and 15
// answer 5, 15 and 15. The position must not lie beyond the end of the text.
size_t Runner_NextToken(size_t position, const char* commandLine) {
    s_token[0] = '\0';
    const char* c = commandLine + position;
    while (*c != '\0' && IsBlank(*c))
        ++c;
    if (*c == '\0') return position;
    size_t length = 0;
    bool quoted = false;
    // Quotes switch blank splitting off and on and are dropped, even inside a token: ab"c d"e is
    // the single token abc de. An unclosed quote runs to the end of the line.
    for (; *c != '\0' && (quoted || !IsBlank(*c)); ++c) {
        if (*c == '"') {
            quoted = !quoted;
            continue;
        }
        // Writing stops at the buffer's limit but counting goes on, so the refusal message can
        // give the full length.
        if (length < RUNNER_TOKEN_MAX) s_token[length] = *c;
        ++length;
    }
    const size_t after = static_cast<size_t>(c - commandLine);
    if (!KeepParameter(length)) {
        s_token[0] = '\0';
        // The position still moves past a refused token; answering the old one would look like the
        // end of the line.
        return after;
    }
    s_token[length] = '\0';
    s_parameters.emplace_back(s_token);
    return after;
}

const char* Runner_Token() {
    return s_token;
}

int32_t Args_GetCount() {
    return static_cast<int32_t>(s_parameters.size());
}

const char* Args_GetString(int32_t index) {
    // An index outside the list answers an empty string, never null.
    if (index < 0 || index >= Args_GetCount()) return "";
    return s_parameters[static_cast<size_t>(index)].c_str();
}

void Runner_SetDefaultGameFile(const char* programFolder) {
    if (programFolder == nullptr || *programFolder == '\0') return;
    // The name is appended directly, so the folder must end in a separator: "/games/" gives
    // "/games/data.win".
    const std::string path = std::string(programFolder) + "data.win";
    if (!Platform_FileExists(path.c_str())) return;
    ReplacePath(g_RunnerSettings.gameFilePath, path.c_str());
}

void Runner_ParseCommandLine(const char* commandLine) {
    ResetForParse();
    if (commandLine == nullptr) return;
    std::vector<ParsedToken> tokens;
    size_t position = 0;
    for (;;) {
        const size_t kept = s_parameters.size();
        const size_t next = Runner_NextToken(position, commandLine);
        if (next == position) break;
        position = next;
        // The token text is empty both for a refused token and for an accepted pair of quotes.
        // Whether the parameter list grew tells them apart.
        tokens.push_back({Runner_Token(), s_parameters.size() == kept});
    }
    ApplyOptions(tokens);
}

void Runner_ParseArguments(int argc, const char* const* argv) {
    ResetForParse();
    std::vector<ParsedToken> tokens;
    for (int i = 0; i < argc; ++i) {
        // The arguments are already split, so quotes and blanks inside them are kept as they are;
        // only the length limit applies.
        const bool kept = KeepParameter(std::strlen(argv[i]));
        if (kept) s_parameters.emplace_back(argv[i]);
        tokens.push_back({kept ? argv[i] : "", !kept});
    }
    ApplyOptions(tokens);
}

void Runner_MakeGameFileAbsolute() {
    char*& path = g_RunnerSettings.gameFilePath;
    if (path == nullptr || path[0] == '/' || path[0] == '\\') return;
    const MemoryManagerPtr<char> folder(Platform_GetCurrentDirectory());
    if (folder != nullptr && *folder.get() != '\0') {
        std::string absolute(folder.get());
        // The separator is added only if missing: "/home" and "data.win" give "/home/data.win",
        // while "/" gives "/data.win".
        if (absolute.back() != '/') absolute += '/';
        absolute += path;
        ReplacePath(path, absolute.c_str());
    }
}
