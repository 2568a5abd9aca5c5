// The soak: the built game played by a scripted mouse for many frames (100,000 unless a count is given)
// through the game tests' driver: offscreen, unpaced (a virtual clock, frames never wait), fixed seed 1,
// every frame ending with the integrity check of every record family (the driver switches it on; a
// broken rule ends the process with the integrity report).
// On the menu the mouse presses Play; in a level it takes a token once it has faded in, or waits by the
// nearest robot and kicks at it. The robots' shots, the rockets, the lasers and the zone's edge kill the
// ram now and then and the game restarts from the menu. After four deaths on one level the next Play
// starts the level after it (as the saved level would), and after four on the last the menu's Restart
// starts the game over from level 1, so that every level is played again and again. Every 1,000 frames
// a line gives the frame, the resident memory and the play so far; the last lines give the totals and
// how much resident memory grew after frame 10,000. Exits 1 when the game stopped before its frames
// were run or memory grew by 5% or more; tools/soak/run-soak runs it under the sanitizers.
#include "game/game_calls.h"
#include "game/game_driver.h"
#include "game/game_objects.h"
#include "instance/instances/instance.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/rvalue.h"
#include "script/calls/compiled_operators.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <unistd.h>

namespace {

constexpr int32_t kDefaultFrames = 100000;
constexpr int32_t kSampleEvery = 1000;
constexpr int32_t kSettledFrame = 10000;
constexpr double kAllowedGrowth = 0.05;
constexpr int32_t kLevels = 22;
constexpr int32_t kDeathsBeforeSkip = 4;
constexpr int32_t kKickEvery = 30;
// Where the data file places the menu's Play and Restart buttons.
constexpr int32_t kPlayX = 960, kPlayY = 560, kRestartY = 680;
constexpr int32_t kRobots[] = {OBJ_PUGALO_PRO, OBJ_PUGALO,     OBJ_ROBOT_MINI_PRO, OBJ_ROBOT_PRO, OBJ_ROBOT_FLY_BOSS,
                               OBJ_ROBOT,      OBJ_ROBOT_FLY, OBJ_ROBOT_MINI};

long ResidentKilobytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double Global(GameVariable v) {
    return GameDriver::GlobalNumber(v);
}

void SetLevel(int32_t level) {
    RValue value{};
    RValue_SetReal(&value, level);
    RValue_Assign(Game_GlobalSlot(GV_LEW), &value);
}

struct Play {
    int64_t plays = 0, deaths = 0, tokens = 0, kicks = 0, endings = 0, skips = 0, restarts = 0;
    std::set<int32_t> levels;
    int32_t deathsHere = 0, lastLevel = 0, reached = 1;
    bool dead = false, ending = false, playing = false;
    int32_t releaseAt = -1, nextKick = 0;
    int32_t mouseX = 960, mouseY = 540;
};

// The play zone's ellipse, where the ram lives, and the part of it the mouse keeps to.
constexpr double kZoneX = 960, kZoneY = 540, kZoneHalfWidth = 750, kZoneHalfHeight = 480, kSafe = 0.8;
constexpr double kStandOff = 120, kKickReach = 260, kKickableRadius = 0.9;

// How far a point is out from the zone's centre, 1 on its edge.
double ZoneRadius(double x, double y) {
    return std::hypot((x - kZoneX) / kZoneHalfWidth, (y - kZoneY) / kZoneHalfHeight);
}

// Moves a point outside the safe part of the zone onto its edge, towards the centre.
void IntoZone(double* x, double* y) {
    const double r = ZoneRadius(*x, *y);
    if (r <= kSafe) return;
    *x = kZoneX + (*x - kZoneX) * kSafe / r;
    *y = kZoneY + (*y - kZoneY) * kSafe / r;
}

// A token that has faded in and is not yet taken, or null.
CInstance* TakeableToken() {
    for (int32_t n = 0; n < kLevels; ++n)
        for (CInstance* token : GameDriver::All(OBJ_ACH_1 + n))
            if (GameDriver::InstanceNumber(token, GV_Z) == 0 && GameDriver::InstanceNumber(token, GV_ZZ) == 0)
                return token;
    return nullptr;
}

// The nearest robot well inside the zone (one further out cannot be kicked without leaving it) and not
// dying, or null.
CInstance* NearestRobot(const CInstance* ram) {
    CInstance* nearest = nullptr;
    double best = 0;
    for (int32_t object : kRobots)
        for (CInstance* robot : GameDriver::All(object)) {
            if (GameDriver::InstanceNumber(robot, GV_dead) == 1 || ZoneRadius(robot->x, robot->y) >= kKickableRadius)
                continue;
            const double d = std::hypot(robot->x - ram->x, robot->y - ram->y);
            if (nearest == nullptr || d < best) nearest = robot, best = d;
        }
    return nearest;
}

// The mouse for frame n: on the menu, a click on Play, or on Restart once the game is won or the last
// level was lost too often; in a level, on the token or by the nearest robot, or circling the centre.
void ScriptMouse(GameDriver& driver, int32_t n, Play& play) {
    const int32_t level = static_cast<int32_t>(Global(GV_LEW));
    if (GameDriver::Count(OBJ_MENU_PLAY) > 0) {
        if (n % 2 == 1) {
            driver.Release();
            return;
        }
        const bool stuck = play.deathsHere >= kDeathsBeforeSkip;
        if ((level > kLevels || (stuck && play.reached == kLevels)) && GameDriver::Count(OBJ_MENU_RESTART) > 0) {
            driver.MoveMouse(kPlayX, kRestartY);
            play.reached = 1, play.deathsHere = 0;
            ++play.restarts;
        } else {
            if (stuck) {
                ++play.reached, ++play.skips;
                play.deathsHere = 0;
            }
            // The game starts again at the saved level: a level skipped is given again.
            if (level < play.reached) SetLevel(play.reached);
            play.lastLevel = play.reached;
            driver.MoveMouse(kPlayX, kPlayY);
        }
        driver.Press();
        return;
    }
    CInstance* ram = GameDriver::First(OBJ_RAM);
    if (ram == nullptr) return;
    if (n == play.releaseAt) driver.Release();
    // The mouse rests on a waiting point: a token that has faded in, or a point 120 px from the nearest
    // robot towards the zone's centre, or else a slow circle about the centre (robots outside the zone
    // come in). From near the point by a robot the ram kicks at it: it hits, rebounds towards the centre
    // and stays in the zone.
    double x = kZoneX + 200 * std::cos(n / 50.0), y = kZoneY + 150 * std::sin(n / 50.0);
    const CInstance* robot = nullptr;
    if (const CInstance* token = TakeableToken()) {
        x = token->x, y = token->y;
    } else if ((robot = NearestRobot(ram)) != nullptr) {
        const double dx = kZoneX - robot->x, dy = kZoneY - robot->y, length = std::max(1.0, std::hypot(dx, dy));
        x = robot->x + dx / length * kStandOff, y = robot->y + dy / length * kStandOff;
    }
    IntoZone(&x, &y);
    const bool ready = GameDriver::InstanceNumber(ram, GV_kick) == 0 &&
                       GameDriver::InstanceNumber(ram, GV_bounce) == 0 &&
                       GameDriver::InstanceNumber(ram, GV_kick_delay) > 30;
    const bool kick = robot != nullptr && ready && n >= play.nextKick && ram->speed < 1 &&
                      std::hypot(robot->x - ram->x, robot->y - ram->y) < kKickReach;
    if (kick) x = robot->x, y = robot->y;
    // The camera leans towards the mouse and shakes: the room point under the window point last given
    // is off by as much as the view moved, which the next window point makes up for.
    const double offsetX = GameDriver::BuiltinNumber(GV_mouse_x, ram) - play.mouseX;
    const double offsetY = GameDriver::BuiltinNumber(GV_mouse_y, ram) - play.mouseY;
    play.mouseX = std::clamp(static_cast<int32_t>(x - offsetX), 0, 1919);
    play.mouseY = std::clamp(static_cast<int32_t>(y - offsetY), 0, 1079);
    driver.MoveMouse(play.mouseX, play.mouseY);
    if (kick) {
        driver.Press();
        ++play.kicks;
        play.releaseAt = n + 1;
        play.nextKick = n + kKickEvery;
    }
}

// Counts what the frame just run did: a ram that died, a token taken (the saved level rose), a level
// entered, the ending.
void Count(Play& play) {
    const int32_t level = static_cast<int32_t>(Global(GV_LEW));
    if (level > play.lastLevel && play.lastLevel > 0) {
        play.tokens += level - play.lastLevel;
        play.deathsHere = 0;
    }
    play.lastLevel = level;
    play.reached = std::max(play.reached, std::min(level, kLevels));
    const bool dead = GameDriver::Count(OBJ_RAM_DEAD) > 0;
    if (dead && !play.dead) ++play.deaths, ++play.deathsHere;
    const bool playing = GameDriver::Count(OBJ_RAM) > 0;
    if (playing && !play.playing) ++play.plays;
    play.playing = playing;
    play.dead = dead;
    const bool ending = GameDriver::Count(OBJ_END) > 0;
    if (ending && !play.ending) ++play.endings;
    play.ending = ending;
    for (int32_t n = 1; n <= kLevels; ++n)
        if (GameDriver::Count(Game_LevelObject(n)) > 0) play.levels.insert(n);
}

void PrintPlay(const char* what, int32_t frame, long resident, const Play& play) {
    std::printf("%s frame %d resident %ld kB level %d levels-played %zu plays %lld deaths %lld tokens %lld "
                "endings %lld kicks %lld skips %lld restarts %lld\n",
                what, frame, resident, play.lastLevel, play.levels.size(), static_cast<long long>(play.plays),
                static_cast<long long>(play.deaths), static_cast<long long>(play.tokens),
                static_cast<long long>(play.endings), static_cast<long long>(play.kicks),
                static_cast<long long>(play.skips), static_cast<long long>(play.restarts));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const int32_t frames = argc > 1 ? std::atoi(argv[1]) : kDefaultFrames;
    if (frames <= 0) {
        std::fprintf(stderr, "usage: game_soak [frames]\n");
        return 2;
    }
    GameDriver driver;
    if (!driver.Start(GAME_DATA_PATH, 1)) {
        std::fprintf(stderr, "game_soak: the game did not start\n");
        return 1;
    }
    Play play;
    long settled = 0, highest = 0;
    int32_t frame = 0;
    while (frame < frames) {
        ScriptMouse(driver, frame, play);
        if (driver.Frames(1) != 1) break;
        ++frame;
        Count(play);
        if (frame % kSampleEvery == 0) {
            const long resident = ResidentKilobytes();
            if (frame == kSettledFrame) settled = resident;
            if (frame > kSettledFrame) highest = std::max(highest, resident);
            PrintPlay("sample", frame, resident, play);
        }
    }
    const bool ran = frame == frames;
    driver.Stop();
    PrintPlay(ran ? "done" : "stopped", frame, ResidentKilobytes(), play);
    if (!ran) return 1;
    if (settled == 0) return 0;
    const double growth = static_cast<double>(highest - settled) / static_cast<double>(settled);
    std::printf("resident after frame %d: %ld kB, highest since: %ld kB, growth %.2f%% (allowed %.0f%%)\n",
                kSettledFrame, settled, highest, growth * 100, kAllowedGrowth * 100);
    return growth < kAllowedGrowth ? 0 : 1;
}
