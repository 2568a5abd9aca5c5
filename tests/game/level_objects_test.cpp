// The 22 level objects on a small world with the zone placed at (960, 540): their spawns against a
// golden table, the end of a level, the hazard timers, and the token each leaves. The enemies and
// hazards are inert here (no events), so only the levels' own code runs.
#include "game/levels/level_table.h"
#include "progress_world.h"
#include "runner/run/run_frame.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

using progress::Calls;
using progress::Created;

namespace {

constexpr int32_t kLazer = 4, kRocketLeft = 23, kRocketRight = 24;

class LevelObjects : public ProgressWorld {
  protected:
    // Starts with the zone at (960, 540), the enemies and hazards inert, and creates level n at (x, y).
    CInstance* StartLevel(int32_t n, double x = 960, double y = 540) {
        Unload();
        Start({Placed(OBJ_ZONE, 100001, 960, 540)}, {4, 11, 12, 13, 14, 15, 16, 17, 18, 19, 23, 24});
        zone = InstanceMap_Find(100001);
        Calls().clear();
        Created().clear();
        return Create(Game_LevelObject(n), x, y);
    }

    // The spawns since the start, after the level itself: "object x,y" each, "; " between.
    static std::string Spawns() {
        std::ostringstream text;
        for (size_t i = 1; i < Created().size(); ++i)
            text << (i > 1 ? "; " : "") << Created()[i].object << " " << Created()[i].x << ","
                 << Created()[i].y;
        return text.str();
    }

    static bool Alive(CInstance* instance) { return !(instance->flags & INSTANCE_DEAD); }

    static std::vector<CInstance*> Instances(int32_t object) {
        std::vector<CInstance*> found;
        for (CInstance* i = Run_GetCurrentRoom()->active.head; i; i = i->roomNext)
            if (i->object_index == object && Alive(i)) found.push_back(i);
        return found;
    }

    CInstance* zone = nullptr;
};

// Object indices: 11 PUGALO_PRO, 12 obj_PUGALO, 13 obj_ROBOT_MINI_PRO, 14 obj_ROBOT_PRO,
// 15 obj_ROBOT_FLY_BOSS, 16 obj_ROBOT_FLY_INVISABLE, 17 obj_ROBOT, 18 obj_ROBOT_FLY, 19 obj_ROBOT_MINI.
const char* const kGoldenSpawns[kLevelCount] = {
    "12 600,400; 12 1000,900; 12 1400,500",
    "19 -240,540; 19 2160,540; 19 960,-260",
    "17 -240,540; 17 2160,540; 17 960,-260",
    "",
    "18 -240,540; 18 2160,540; 18 960,-260",
    "",
    "19 -240,540; 19 2160,540; 19 960,-260; 19 960,1340; 19 -240,-260; 19 2160,-260; 19 -240,1340; "
    "19 2160,1340; 17 -440,540; 17 2360,540; 17 960,-460; 17 960,1540",
    "19 -240,540; 19 2160,540; 19 960,-260; 19 960,1340; 17 -240,-260; 17 2160,-260; 17 -240,1340; "
    "17 2160,1340; 18 -440,540; 18 2360,540; 18 960,-460",
    "15 608,32",
    "19 608,32; 19 768,32; 19 928,32; 19 1088,32; 19 1248,32; 19 96,320; 19 96,480; 19 96,640; 19 96,800; "
    "19 576,1152; 19 736,1152; 19 896,1152; 19 1056,1152; 19 1216,1152; 19 1856,800; 19 1856,640; "
    "19 1856,480; 19 1856,320",
    "14 -240,540; 14 2160,540; 14 960,-260; 18 960,-560; 18 960,-560",
    "13 -240,540; 14 -240,540; 14 2160,540; 13 2160,540; 13 960,-260; 18 960,1340; 18 960,-260",
    "13 -240,540; 13 2160,540; 13 960,-260; 13 960,1340; 14 -240,-260; 14 2160,1340; 14 210,-210; "
    "14 1710,1290",
    "15 608,32; 15 -500,502",
    "13 -240,540; 13 2160,540; 13 360,540; 13 960,-260; 14 -240,-260; 14 2160,-260; 14 360,-260; "
    "14 1560,-260; 15 -440,540; 15 260,540; 15 260,540",
    "14 -240,540; 14 2160,540; 14 960,-260",
    "16 608,32",
    "11 608,32; 11 768,32; 11 928,32; 11 96,480; 11 96,640; 11 96,800; 11 576,1152; 11 736,1152; "
    "11 1856,800; 11 1856,640; 14 -240,540; 14 2160,540; 14 960,-260",
    "16 608,702; 16 -500,232",
    "13 -240,540; 13 2160,540; 13 960,-260; 13 960,1340; 13 -240,-260; 13 2160,-260; 13 -240,1340; "
    "13 2160,1340; 14 -440,540; 14 2360,540; 14 960,-460; 14 960,1540",
    "14 -240,540; 14 2160,540; 14 960,-260; 16 960,-260",
    "15 -240,540; 15 2160,540; 15 960,-260",
};

TEST_F(LevelObjects, EachCreateSpawnsItsGoldenTableArmsItsTimerAndPlaysTheStartSound) {
    // alarm 0 as each Create leaves it (-1: not armed); D is 0 exactly where it is armed.
    const std::map<int32_t, double> armed = {{4, 60},   {6, 30},   {10, 150}, {14, 60},
                                             {16, 150}, {18, 150}, {19, 300}, {21, 300}};
    for (int32_t n = 1; n <= kLevelCount; ++n) {
        SCOPED_TRACE("level " + std::to_string(n));
        CInstance* level = StartLevel(n);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(Spawns(), kGoldenSpawns[n - 1]);
        const auto found = armed.find(n);
        EXPECT_EQ(level->alarm[0], found != armed.end() ? found->second : -1);
        RValue d{};
        Variable_GetValue(level, Game_VariableId(GV_D), ARRAY_INDEX_NONE, &d, false, false);
        if (found != armed.end()) {
            EXPECT_EQ(RValue_GetKind(&d), RVK_NUMBER);
            EXPECT_EQ(d.val, 0);
        } else {
            EXPECT_NE(RValue_GetKind(&d), RVK_NUMBER) << "D is never written";
        }
        RValue_Free(&d);
        const std::vector<std::string> sounds = {"audio_play_sound(3)"};
        std::vector<std::string> played;
        std::copy_if(Calls().begin(), Calls().end(), std::back_inserter(played),
                     [](const std::string& call) { return call.rfind("audio_play_sound", 0) == 0; });
        EXPECT_EQ(played, n == 20 ? std::vector<std::string>{} : sounds);
        if (n != 20) {
            EXPECT_EQ(Calls().back(), sounds[0]) << "after the spawns";
        }
    }
}

TEST_F(LevelObjects, OffsetSpawnsFollowTheLevelsOwnPosition) {
    StartLevel(2, 100, 50);
    EXPECT_EQ(Spawns(), "19 -1100,50; 19 1300,50; 19 100,-750");
    StartLevel(1, 100, 50);
    EXPECT_EQ(Spawns(), "12 600,400; 12 1000,900; 12 1400,500") << "room positions stay";
}

// Every level with a Step: it outlives its first step and lives while any of its tested objects has an
// instance (each kind in turn is the last one left), then ends in the first step without one and leaves
// its token (level 22: the ending) where the zone is then.
TEST_F(LevelObjects, ALevelEndsInTheFirstStepWithoutItsEnemiesAndLeavesItsTokenAtTheZone) {
    for (int32_t n = 1; n <= kLevelCount; ++n) {
        if (n == 4 || n == 6) continue;
        for (bool reversed : {false, true}) {
            SCOPED_TRACE("level " + std::to_string(n) + (reversed ? ", kinds last to first" : ""));
            CInstance* level = StartLevel(n);
            std::vector<int32_t> kinds;
            for (const progress::Made& made : Created())
                if (made.object != level->object_index &&
                    std::find(kinds.begin(), kinds.end(), made.object) == kinds.end())
                    kinds.push_back(made.object);
            if (reversed) std::reverse(kinds.begin(), kinds.end());
            Run_Step();
            ASSERT_TRUE(Alive(level)) << "never on its first step";
            for (int32_t kind : kinds) {
                ASSERT_TRUE(Alive(level)) << "while " << kind << " is left";
                for (CInstance* enemy : Instances(kind))
                    Instance_Destroy(enemy);
                if (kind != kinds.back()) Run_Step();
            }
            zone->x = 900, zone->y = 500;
            Created().clear();
            Run_Step();
            EXPECT_FALSE(Alive(level));
            ASSERT_FALSE(Created().empty());
            EXPECT_EQ(Created()[0].object, n == kLevelCount ? OBJ_END : OBJ_ACH_1 + n - 1);
            EXPECT_EQ(Created()[0].x, 900);
            EXPECT_EQ(Created()[0].y, 500);
        }
    }
}

struct TimerCase {
    int32_t level;
    int32_t first, period, limit;
    bool rockets;   // pairs of rockets, else lasers
    bool endsLevel; // the level destroys itself at the limit
};

// The steps (counted from the level's creation) at which hazards were sent, and what they were.
struct Sent {
    int32_t step;
    progress::Made made;
};

TEST_F(LevelObjects, TimersSendTheirHazardsOnScheduleAndStopOrEndTheLevelAtTheLimit) {
    const TimerCase cases[] = {
        {4, 60, 60, 20, true, true},   {6, 30, 30, 40, false, true},     {10, 150, 30, 40, false, false},
        {14, 60, 60, 20, true, false}, {18, 150, 120, 40, false, false}, {19, 300, 300, 20, true, false},
    };
    std::vector<progress::Made> rockets, lasers;
    for (const TimerCase& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        CInstance* level = StartLevel(c.level);
        Created().clear();
        std::vector<Sent> sent;
        int32_t endedAt = -1;
        const int32_t last = c.first + c.period * c.limit + c.period;
        for (int32_t step = 1; step <= last && endedAt < 0; ++step) {
            Run_Step();
            for (const progress::Made& made : Created())
                sent.push_back({step, made});
            Created().clear();
            if (!Alive(level)) endedAt = step;
        }
        const int32_t perRun = c.rockets ? 2 : 1;
        const size_t hazards = static_cast<size_t>(c.limit * perRun);
        ASSERT_GE(sent.size(), hazards);
        for (size_t i = 0; i < hazards; ++i) {
            const int32_t run = static_cast<int32_t>(i) / perRun;
            EXPECT_EQ(sent[i].step, c.first + run * c.period) << "hazard " << i;
            const progress::Made& made = sent[i].made;
            if (!c.rockets) {
                EXPECT_EQ(made.object, kLazer);
                EXPECT_EQ(made.x, 2500);
                lasers.push_back(made);
            } else {
                EXPECT_EQ(made.object, i % 2 == 0 ? kRocketLeft : kRocketRight);
                EXPECT_EQ(made.x, i % 2 == 0 ? 2220 : -300);
                rockets.push_back(made);
            }
        }
        EXPECT_EQ(ProgressWorld::Number(level, GV_D), c.limit);
        if (c.endsLevel) {
            EXPECT_EQ(endedAt, c.first + c.limit * c.period) << "at the run after the last hazard";
            ASSERT_EQ(sent.size(), hazards + 1);
            EXPECT_EQ(sent.back().made.object, OBJ_ACH_1 + c.level - 1);
        } else {
            EXPECT_EQ(endedAt, -1) << "the timer stops, the level goes on";
            EXPECT_EQ(sent.size(), hazards);
        }
    }
    // Each rocket's height is its own draw from the nine offsets about the zone.
    std::set<double> offsets;
    int32_t unequalPairs = 0;
    for (size_t i = 0; i < rockets.size(); ++i) {
        offsets.insert(rockets[i].y - 540);
        if (i % 2 == 1) unequalPairs += rockets[i].y != rockets[i - 1].y;
    }
    EXPECT_EQ(offsets, (std::set<double>{-400, -300, -200, -100, 0, 100, 200, 300, 400}));
    EXPECT_GT(unequalPairs, 0);
    EXPECT_LT(unequalPairs, static_cast<int32_t>(rockets.size() / 2)) << "some pairs share a height";
    double low = 1e9, high = -1e9;
    for (const progress::Made& laser : lasers) {
        EXPECT_EQ(laser.y, static_cast<int32_t>(laser.y)) << "a whole number";
        low = std::min(low, laser.y), high = std::max(high, laser.y);
    }
    EXPECT_GE(low, 40);
    EXPECT_LE(high, 1040);
    EXPECT_LT(low, 200) << "spread over the range";
    EXPECT_GT(high, 880);
}

TEST_F(LevelObjects, TheIdleTimersOfLevels16And21And20NeverRun) {
    for (int32_t n : {16, 20, 21}) {
        SCOPED_TRACE("level " + std::to_string(n));
        CInstance* level = StartLevel(n);
        const double armed = level->alarm[0];
        Created().clear();
        for (int32_t step = 0; step < 400; ++step)
            Run_Step();
        EXPECT_TRUE(Created().empty());
        EXPECT_EQ(level->alarm[0], armed) << "no Alarm 0 event counts it down (20 never arms it)";
        EXPECT_TRUE(Alive(level));
    }
}

// The banner, the 22 levels, the ending and Level run their own code: none of their rows is left on the
// body of the events not built yet.
TEST(LevelRows, EveryRowOfTheBannerLevelsEndingAndLevelIsBuilt) {
    int32_t rows = 0;
    for (int32_t n = 0; n < kGameFunctionCount; ++n) {
        const GameCodeEntry& entry = Game_CodeEntry(n);
        const bool level = entry.object >= OBJ_LEVEL_3
                               ? entry.object <= OBJ_LEVEL_3 + 19
                               : entry.object == OBJ_LEVEL_1 || entry.object == OBJ_LEVEL_2;
        if (!level && entry.object != OBJ_NAME && entry.object != OBJ_END && entry.object != OBJ_LEVEL)
            continue;
        ++rows;
        EXPECT_NE(entry.event, Game_EmptyEvent) << entry.name;
    }
    EXPECT_EQ(rows, 3 + 22 * 2 + 20 + 7 + 3 + 1);
}

} // namespace
