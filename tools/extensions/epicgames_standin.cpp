// A stand-in for the store's extension library: the functions the game calls, answering through
// Social asynchronous events (Other 70) as the store does. It answers only from its tick
// (EpicGames_Platform_Tick), never inside the call that caused the answer.
//
// Its mode comes from the environment variable HORNCLASH_STORE_MODE, else from the package option
// "mode", else "offline":
// - "offline": nothing is ever answered; the calls return empty values.
// - "online-simulated": every login, connect and query succeeds; the definitions are ach_1 .. ach_22;
//   unlocks are kept in the save area's file "epicgames_achievements.txt" and reported back by the
//   player-achievements query; an unlock that could not be written there is answered with status 1.
// - "scripted" (tests): every call is recorded, and the answers, definitions and player achievements
//   are those that a test prepared through the StandIn_ functions below.
#include "script/extensions/runner_interface.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <string>
#include <vector>

// The runner's value, as a library declares it (its 16-byte layout is part of the interface); the
// instance is only passed through.
struct RValue {
    union {
        double val;
        void* ptr;
    };
    uint32_t flags;
    uint32_t kind;
};
class CInstance;

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#define STORE_FUNCTION(name)                                                                                 \
    __attribute__((visibility("default"))) void name(RValue& result, CInstance*, CInstance*, int argc,       \
                                                     RValue* args)

namespace {

enum class Mode { Offline, Simulated, Scripted };

constexpr int kSocialEvent = 70;
constexpr int kAchievementCount = 22;
constexpr const char* kUnlockFile = "epicgames_achievements.txt";
// The status of an unlock answer when the unlock could not be kept (0 when it was).
constexpr double kUnlockNotKept = 1;
constexpr const char* kAccountId = "hornclash-account";
constexpr const char* kUserId = "hornclash-user";

// One answer waiting for the tick: its type, status and further text members.
struct Answer {
    std::string type;
    double status = 0;
    std::vector<std::pair<std::string, std::string>> texts;
};

// A struct the store returns: text and number members, or (scripted) no struct at all.
struct Record {
    bool isStruct = true;
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::pair<std::string, double>> numbers;
};

struct StandIn {
    QXRunnerInterface runner{};
    bool initialised = false;
    Mode mode = Mode::Offline;
    std::deque<Answer> pending;
    std::vector<std::string> calls;
    std::vector<Record> definitions;
    std::vector<Record> playerAchievements;
    int nextNotification = 1;
    int tokens = 0;
};

StandIn g_Store;

Mode ReadMode() {
    std::string mode;
    if (const char* variable = std::getenv("HORNCLASH_STORE_MODE"))
        mode = variable;
    else if (g_Store.runner.ExtensionOptionText != nullptr)
        mode = g_Store.runner.ExtensionOptionText("EpicGames", "mode");
    if (mode == "online-simulated") return Mode::Simulated;
    if (mode == "scripted") return Mode::Scripted;
    return Mode::Offline;
}

std::string ArgText(RValue* args, int argc, int i) {
    if (i >= argc || !g_Store.initialised) return "";
    const char* text = g_Store.runner.ArgText(args, i);
    return text != nullptr ? text : "";
}

double ArgNumber(RValue* args, int argc, int i) {
    return i < argc && g_Store.initialised ? g_Store.runner.ArgReal(args, i) : 0;
}

// Scripted mode: "Name(arg, arg)" with texts quoted and numbers in %g.
void Remember(const char* name, RValue* args, int argc) {
    if (g_Store.mode != Mode::Scripted || !g_Store.initialised) return;
    std::string call = std::string(name) + "(";
    for (int i = 0; i < argc; ++i) {
        if (i > 0) call += ", ";
        if (g_Store.runner.ValueKind(&args[i]) == 1) {
            call += "\"" + ArgText(args, argc, i) + "\"";
        } else {
            char number[64];
            std::snprintf(number, sizeof number, "%g", ArgNumber(args, argc, i));
            call += number;
        }
    }
    g_Store.calls.push_back(call + ")");
}

void Reply(const char* type, double status, std::vector<std::pair<std::string, std::string>> texts = {}) {
    if (g_Store.mode == Mode::Simulated) g_Store.pending.push_back({type, status, std::move(texts)});
}

void SetNumber(RValue& result, double number) {
    if (g_Store.initialised) g_Store.runner.ValueRelease(&result);
    result.val = number;
    result.flags = 0;
    result.kind = 0;
}

void SetRecord(RValue& result, const Record& record) {
    if (!g_Store.initialised) return;
    if (!record.isStruct) {
        SetNumber(result, 0);
        return;
    }
    g_Store.runner.StructCreate(&result);
    for (const auto& [key, text] : record.texts)
        g_Store.runner.StructAddText(&result, key.c_str(), text.c_str());
    for (const auto& [key, number] : record.numbers)
        g_Store.runner.StructAddReal(&result, key.c_str(), number);
}

// The unlocks kept in the save area: one "id time" line each, the id escaped so that it holds no line
// end ('\\' as "\\\\", a line feed as "\\n", a carriage return as "\\r"); the time follows the last blank, so
// an id may hold blanks.
std::string UnlockPath() {
    char path[2048] = {};
    if (!g_Store.initialised || g_Store.runner.SaveFilePath == nullptr ||
        !g_Store.runner.SaveFilePath(path, sizeof path, kUnlockFile))
        return "";
    return path;
}

std::string EscapeId(const std::string& id) {
    std::string escaped;
    for (char c : id) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else
            escaped += c;
    }
    return escaped;
}

std::string UnescapeId(const std::string& escaped) {
    std::string id;
    for (size_t i = 0; i < escaped.size(); ++i) {
        const char next = i + 1 < escaped.size() ? escaped[i + 1] : '\0';
        if (escaped[i] == '\\' && (next == '\\' || next == 'n' || next == 'r')) {
            id += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
            ++i;
        } else {
            id += escaped[i];
        }
    }
    return id;
}

// The kept unlocks in file order; a line that is not "id time" is passed over.
std::vector<std::pair<std::string, double>> ReadUnlocks() {
    std::vector<std::pair<std::string, double>> unlocks;
    const std::string path = UnlockPath();
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
    if (file == nullptr) return unlocks;
    std::string text;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, got);
    std::fclose(file);
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t blank = line.rfind(' ');
        if (blank == std::string::npos) continue;
        char* stop = nullptr;
        const double time = std::strtod(line.c_str() + blank + 1, &stop);
        if (stop != line.c_str() + blank + 1 && *stop == '\0')
            unlocks.emplace_back(UnescapeId(line.substr(0, blank)), time);
    }
    return unlocks;
}

// Keeps the unlock unless it is kept already; false when it could not be written.
bool KeepUnlock(const std::string& id) {
    for (const auto& [known, time] : ReadUnlocks())
        if (known == id) return true;
    const std::string path = UnlockPath();
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
    if (file == nullptr) return false;
    const bool written =
        std::fprintf(file, "%s %.0f\n", EscapeId(id).c_str(), static_cast<double>(std::time(nullptr))) > 0;
    return std::fclose(file) == 0 && written;
}

Record Definition(int i) {
    const std::string n = std::to_string(i + 1);
    Record record;
    record.texts = {{"AchievementId", "ach_" + n},
                    {"UnlockedDisplayName", "Level " + n + " cleared"},
                    {"UnlockedDescription", "You cleared level " + n + "."},
                    {"LockedDisplayName", "Level " + n},
                    {"LockedDescription", "Clear level " + n + "."},
                    {"FlavorText", ""},
                    {"UnlockedIconURL", ""},
                    {"LockedIconURL", ""}};
    return record;
}

const std::vector<Record>& Definitions() {
    if (g_Store.mode == Mode::Scripted) return g_Store.definitions;
    static std::vector<Record> simulated;
    simulated.clear();
    if (g_Store.mode == Mode::Simulated)
        for (int i = 0; i < kAchievementCount; ++i)
            simulated.push_back(Definition(i));
    return simulated;
}

std::vector<Record> PlayerAchievements() {
    if (g_Store.mode == Mode::Scripted) return g_Store.playerAchievements;
    std::vector<Record> records;
    if (g_Store.mode != Mode::Simulated) return records;
    for (const auto& [id, time] : ReadUnlocks()) {
        Record record;
        record.texts = {{"AchievementId", id}};
        record.numbers = {{"UnlockTime", time}};
        records.push_back(record);
    }
    return records;
}

// Splits "key=value;key=value" into a record; a value that reads whole as a number is a number.
Record ParseRecord(const char* text) {
    Record record;
    if (text == nullptr) {
        record.isStruct = false;
        return record;
    }
    std::string rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string pair = rest.substr(0, end);
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
        const size_t equals = pair.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = pair.substr(0, equals), value = pair.substr(equals + 1);
        char* stop = nullptr;
        const double number = std::strtod(value.c_str(), &stop);
        if (!value.empty() && *stop == '\0')
            record.numbers.emplace_back(key, number);
        else
            record.texts.emplace_back(key, value);
    }
    return record;
}

void Post(const Answer& answer) {
    const QXRunnerInterface& runner = g_Store.runner;
    const int32_t map = runner.MapFromPairs(1, "type", 0.0, answer.type.c_str());
    runner.MapAddReal(map, "status", answer.status);
    for (const auto& [key, text] : answer.texts)
        runner.MapAddText(map, key.c_str(), text.c_str());
    runner.AsyncPostMap(map, kSocialEvent);
}

} // namespace

__attribute__((visibility("default"))) void QXExtensionInitialise(const QXRunnerInterface* table,
                                                                  unsigned long) {
    g_Store = StandIn{};
    g_Store.runner = *table;
    g_Store.initialised = true;
    g_Store.mode = ReadMode();
}

STORE_FUNCTION(EpicGames_Platform_Tick) {
    Remember("EpicGames_Platform_Tick", args, argc);
    SetNumber(result, 0);
    if (!g_Store.initialised) return;
    while (!g_Store.pending.empty()) {
        const Answer answer = g_Store.pending.front();
        g_Store.pending.pop_front();
        Post(answer);
    }
}

STORE_FUNCTION(EpicGames_Auth_Login) {
    Remember("EpicGames_Auth_Login", args, argc);
    Reply("EpicGames_Auth_Login", 0, {{"AccountID", kAccountId}});
    SetNumber(result, 0);
}

STORE_FUNCTION(EpicGames_Auth_LinkAccount) {
    Remember("EpicGames_Auth_LinkAccount", args, argc);
    Reply("EpicGames_Auth_LinkAccount", 0, {{"AccountID", kAccountId}});
    SetNumber(result, 0);
}

// Always a struct, whatever the mode, so that the controller's member reads find one.
STORE_FUNCTION(EpicGames_Auth_CopyUserAuthToken) {
    Remember("EpicGames_Auth_CopyUserAuthToken", args, argc);
    const std::string n = std::to_string(++g_Store.tokens);
    Record token;
    token.texts = {{"AccessToken", "access-" + n}, {"RefreshToken", "refresh-" + n}};
    SetRecord(result, token);
}

STORE_FUNCTION(EpicGames_Connect_Login) {
    Remember("EpicGames_Connect_Login", args, argc);
    Reply("EpicGames_Connect_Login", 0, {{"LocalUserId", kUserId}});
    SetNumber(result, 0);
}

STORE_FUNCTION(EpicGames_Connect_CreateUser) {
    Remember("EpicGames_Connect_CreateUser", args, argc);
    Reply("EpicGames_Connect_CreateUser", 0, {{"LocalUserId", kUserId}});
    SetNumber(result, 0);
}

#define NOTIFICATION(name)                                                                                   \
    STORE_FUNCTION(name) {                                                                                   \
        Remember(#name, args, argc);                                                                         \
        SetNumber(result, g_Store.nextNotification++);                                                       \
    }
NOTIFICATION(EpicGames_Auth_AddNotifyLoginStatusChanged)
NOTIFICATION(EpicGames_Connect_AddNotifyAuthExpiration)
NOTIFICATION(EpicGames_Connect_AddNotifyLoginStatusChanged)
NOTIFICATION(EpicGames_Friends_AddNotifyFriendsUpdate)
NOTIFICATION(EpicGames_Achievements_AddNotifyAchievementsUnlockedV2)
NOTIFICATION(EpicGames_UI_AddNotifyDisplaySettingsUpdated)
#undef NOTIFICATION

#define REMOVAL(name)                                                                                        \
    STORE_FUNCTION(name) {                                                                                   \
        Remember(#name, args, argc);                                                                         \
        SetNumber(result, 0);                                                                                \
    }
REMOVAL(EpicGames_Auth_RemoveNotifyLoginStatusChanged)
REMOVAL(EpicGames_Connect_RemoveNotifyAuthExpiration)
REMOVAL(EpicGames_Connect_RemoveNotifyLoginStatusChanged)
REMOVAL(EpicGames_Friends_RemoveNotifyFriendsUpdate)
REMOVAL(EpicGames_Achievements_RemoveNotifyAchievementsUnlocked)
REMOVAL(EpicGames_UI_RemoveNotifyDisplaySettingsUpdated)
#undef REMOVAL

STORE_FUNCTION(EpicGames_Achievements_QueryDefinitions) {
    Remember("EpicGames_Achievements_QueryDefinitions", args, argc);
    Reply("EpicGames_Achievements_QueryDefinitions", 0);
    SetNumber(result, 0);
}

STORE_FUNCTION(EpicGames_Achievements_QueryPlayerAchievements) {
    Remember("EpicGames_Achievements_QueryPlayerAchievements", args, argc);
    Reply("EpicGames_Achievements_QueryPlayerAchievements", 0);
    SetNumber(result, 0);
}

STORE_FUNCTION(EpicGames_Achievements_GetAchievementDefinitionCount) {
    Remember("EpicGames_Achievements_GetAchievementDefinitionCount", args, argc);
    SetNumber(result, static_cast<double>(Definitions().size()));
}

STORE_FUNCTION(EpicGames_Achievements_CopyAchievementDefinitionV2ByIndex) {
    Remember("EpicGames_Achievements_CopyAchievementDefinitionV2ByIndex", args, argc);
    const std::vector<Record>& definitions = Definitions();
    const double index = ArgNumber(args, argc, 0);
    if (index >= 0 && index < static_cast<double>(definitions.size()))
        SetRecord(result, definitions[static_cast<size_t>(index)]);
    else
        SetRecord(result, Record{});
}

STORE_FUNCTION(EpicGames_Achievements_GetPlayerAchievementCount) {
    Remember("EpicGames_Achievements_GetPlayerAchievementCount", args, argc);
    SetNumber(result, static_cast<double>(PlayerAchievements().size()));
}

STORE_FUNCTION(EpicGames_Achievements_CopyPlayerAchievementByIndex) {
    Remember("EpicGames_Achievements_CopyPlayerAchievementByIndex", args, argc);
    const std::vector<Record> achievements = PlayerAchievements();
    const double index = ArgNumber(args, argc, 2);
    if (index >= 0 && index < static_cast<double>(achievements.size()))
        SetRecord(result, achievements[static_cast<size_t>(index)]);
    else
        SetRecord(result, Record{});
}

STORE_FUNCTION(EpicGames_Achievements_UnlockAchievement) {
    Remember("EpicGames_Achievements_UnlockAchievement", args, argc);
    if (g_Store.mode == Mode::Simulated) {
        const std::string id = ArgText(args, argc, 1);
        const double status = KeepUnlock(id) ? 0 : kUnlockNotKept;
        Reply("EpicGames_Achievements_UnlockAchievement", status, {{"AchievementId", id}});
    }
    SetNumber(result, 0);
}

// The scripted mode's test interface.

// Queues an answer for the next tick: type, status and up to one further text member (key null: none).
STANDIN_EXPORT void StandIn_PrepareAnswer(const char* type, double status, const char* key,
                                          const char* value) {
    Answer answer{type, status, {}};
    if (key != nullptr) answer.texts.emplace_back(key, value != nullptr ? value : "");
    g_Store.pending.push_back(answer);
}

// Adds a definition or a player achievement, written "key=value;key=value" (numbers as numbers); null
// makes the copy answer something that is not a struct.
STANDIN_EXPORT void StandIn_PrepareDefinition(const char* members) {
    g_Store.definitions.push_back(ParseRecord(members));
}
STANDIN_EXPORT void StandIn_PreparePlayerAchievement(const char* members) {
    g_Store.playerAchievements.push_back(ParseRecord(members));
}

// The calls recorded so far, in order, and forgetting them.
STANDIN_EXPORT int StandIn_CallCount() {
    return static_cast<int>(g_Store.calls.size());
}
STANDIN_EXPORT const char* StandIn_Call(int i) {
    return i >= 0 && i < static_cast<int>(g_Store.calls.size())
               ? g_Store.calls[static_cast<size_t>(i)].c_str()
               : "";
}
STANDIN_EXPORT void StandIn_ForgetCalls() {
    g_Store.calls.clear();
}
