/*
 * Holds the levels as constant data: what each one spawns, which objects keep it running and how
 * its timer behaves. Three lookups return views or pointers into these tables; the table rows are
 * not copied and last for the whole program, so a caller may keep the result. Levels are numbered
 * from 1. A level with no spawns or no timer is a normal case and yields an empty span or a null
 * pointer.
 */
#include "game/levels/level_table.h"

#include <algorithm>
#include <iterator>

namespace {

// The enemy objects by index.
constexpr int32_t PUGALO_PRO = 11, PUGALO = 12, MINI_PRO = 13, PRO = 14, BOSS = 15, INVISABLE = 16,
                  ROBOT = 17, FLY = 18, MINI = 19;

// A fixed room position, the same wherever the level object stands.
constexpr LevelCoord At(int32_t value) {
    return {false, value};
}
// A distance from the level object's own coordinate. Off(0) is therefore the level's own x or y,
// while At(0) would be the room's edge.
constexpr LevelCoord Off(int32_t offset) {
    return {true, offset};
}

// Every spawn of every level, level by level, each in its level's order.
constexpr LevelSpawn kSpawns[] = {
    {1, PUGALO, At(600), At(400)},         {1, PUGALO, At(1000), At(900)},
    {1, PUGALO, At(1400), At(500)},        {2, MINI, Off(-1200), Off(0)},
    {2, MINI, Off(1200), Off(0)},          {2, MINI, Off(0), Off(-800)},
    {3, ROBOT, Off(-1200), Off(0)},        {3, ROBOT, Off(1200), Off(0)},
    {3, ROBOT, Off(0), Off(-800)},         {5, FLY, Off(-1200), Off(0)},
    {5, FLY, Off(1200), Off(0)},           {5, FLY, Off(0), Off(-800)},
    {7, MINI, Off(-1200), Off(0)},         {7, MINI, Off(1200), Off(0)},
    {7, MINI, Off(0), Off(-800)},          {7, MINI, Off(0), Off(800)},
    {7, MINI, Off(-1200), Off(-800)},      {7, MINI, Off(1200), Off(-800)},
    {7, MINI, Off(-1200), Off(800)},       {7, MINI, Off(1200), Off(800)},
    {7, ROBOT, Off(-1400), Off(0)},        {7, ROBOT, Off(1400), Off(0)},
    {7, ROBOT, Off(0), Off(-1000)},        {7, ROBOT, Off(0), Off(1000)},
    {8, MINI, Off(-1200), Off(0)},         {8, MINI, Off(1200), Off(0)},
    {8, MINI, Off(0), Off(-800)},          {8, MINI, Off(0), Off(800)},
    {8, ROBOT, Off(-1200), Off(-800)},     {8, ROBOT, Off(1200), Off(-800)},
    {8, ROBOT, Off(-1200), Off(800)},      {8, ROBOT, Off(1200), Off(800)},
    {8, FLY, Off(-1400), Off(0)},          {8, FLY, Off(1400), Off(0)},
    {8, FLY, Off(0), Off(-1000)},          {9, BOSS, At(608), At(32)},
    {10, MINI, At(608), At(32)},           {10, MINI, At(768), At(32)},
    {10, MINI, At(928), At(32)},           {10, MINI, At(1088), At(32)},
    {10, MINI, At(1248), At(32)},          {10, MINI, At(96), At(320)},
    {10, MINI, At(96), At(480)},           {10, MINI, At(96), At(640)},
    {10, MINI, At(96), At(800)},           {10, MINI, At(576), At(1152)},
    {10, MINI, At(736), At(1152)},         {10, MINI, At(896), At(1152)},
    {10, MINI, At(1056), At(1152)},        {10, MINI, At(1216), At(1152)},
    {10, MINI, At(1856), At(800)},         {10, MINI, At(1856), At(640)},
    {10, MINI, At(1856), At(480)},         {10, MINI, At(1856), At(320)},
    {11, PRO, Off(-1200), Off(0)},         {11, PRO, Off(1200), Off(0)},
    {11, PRO, Off(0), Off(-800)},          {11, FLY, Off(0), Off(-1100)},
    {11, FLY, Off(0), Off(-1100)},         {12, MINI_PRO, Off(-1200), Off(0)},
    {12, PRO, Off(-1200), Off(0)},         {12, PRO, Off(1200), Off(0)},
    {12, MINI_PRO, Off(1200), Off(0)},     {12, MINI_PRO, Off(0), Off(-800)},
    {12, FLY, Off(0), Off(800)},           {12, FLY, Off(0), Off(-800)},
    {13, MINI_PRO, Off(-1200), Off(0)},    {13, MINI_PRO, Off(1200), Off(0)},
    {13, MINI_PRO, Off(0), Off(-800)},     {13, MINI_PRO, Off(0), Off(800)},
    {13, PRO, Off(-1200), Off(-800)},      {13, PRO, Off(1200), Off(800)},
    {13, PRO, Off(-750), Off(-750)},       {13, PRO, Off(750), Off(750)},
    {14, BOSS, At(608), At(32)},           {14, BOSS, At(-500), At(502)},
    {15, MINI_PRO, Off(-1200), Off(0)},    {15, MINI_PRO, Off(1200), Off(0)},
    {15, MINI_PRO, Off(-600), Off(0)},     {15, MINI_PRO, Off(0), Off(-800)},
    {15, PRO, Off(-1200), Off(-800)},      {15, PRO, Off(1200), Off(-800)},
    {15, PRO, Off(-600), Off(-800)},       {15, PRO, Off(600), Off(-800)},
    {15, BOSS, Off(-1400), Off(0)},        {15, BOSS, Off(-700), Off(0)},
    {15, BOSS, Off(-700), Off(0)},         {16, PRO, Off(-1200), Off(0)},
    {16, PRO, Off(1200), Off(0)},          {16, PRO, Off(0), Off(-800)},
    {17, INVISABLE, At(608), At(32)},      {18, PUGALO_PRO, At(608), At(32)},
    {18, PUGALO_PRO, At(768), At(32)},     {18, PUGALO_PRO, At(928), At(32)},
    {18, PUGALO_PRO, At(96), At(480)},     {18, PUGALO_PRO, At(96), At(640)},
    {18, PUGALO_PRO, At(96), At(800)},     {18, PUGALO_PRO, At(576), At(1152)},
    {18, PUGALO_PRO, At(736), At(1152)},   {18, PUGALO_PRO, At(1856), At(800)},
    {18, PUGALO_PRO, At(1856), At(640)},   {18, PRO, Off(-1200), Off(0)},
    {18, PRO, Off(1200), Off(0)},          {18, PRO, Off(0), Off(-800)},
    {19, INVISABLE, At(608), At(702)},     {19, INVISABLE, At(-500), At(232)},
    {20, MINI_PRO, Off(-1200), Off(0)},    {20, MINI_PRO, Off(1200), Off(0)},
    {20, MINI_PRO, Off(0), Off(-800)},     {20, MINI_PRO, Off(0), Off(800)},
    {20, MINI_PRO, Off(-1200), Off(-800)}, {20, MINI_PRO, Off(1200), Off(-800)},
    {20, MINI_PRO, Off(-1200), Off(800)},  {20, MINI_PRO, Off(1200), Off(800)},
    {20, PRO, Off(-1400), Off(0)},         {20, PRO, Off(1400), Off(0)},
    {20, PRO, Off(0), Off(-1000)},         {20, PRO, Off(0), Off(1000)},
    {21, PRO, Off(-1200), Off(0)},         {21, PRO, Off(1200), Off(0)},
    {21, PRO, Off(0), Off(-800)},          {21, INVISABLE, Off(0), Off(-800)},
    {22, BOSS, Off(-1200), Off(0)},        {22, BOSS, Off(1200), Off(0)},
    {22, BOSS, Off(0), Off(-800)},
};

// The objects each level's Step tests, in its order (levels 4 and 6 have no Step event).
struct EndTest {
    // The number of entries in use. Unused entries are zero, which would read as object index 0,
    // so a reader must stop at this count.
    int32_t count;
    // Sized for the longest list, three kinds as in level 8; a fourth kind needs a larger array.
    int32_t objects[3];
};
// Indexed by level - 1, so the rows must stay in level order, and levels 4 and 6 keep an empty row
// to hold their place. Each kind that a level spawns also stands in its row; a kind added to
// kSpawns alone would not keep the level open once the listed ones are gone.
constexpr EndTest kEndTests[kLevelCount] = {
    {1, {PUGALO}},
    {1, {MINI}},
    {1, {ROBOT}},
    {0, {}},
    {1, {FLY}},
    {0, {}},
    {2, {MINI, ROBOT}},
    {3, {MINI, ROBOT, FLY}},
    {1, {BOSS}},
    {1, {MINI}},
    {2, {PRO, FLY}},
    {3, {MINI_PRO, PRO, FLY}},
    {2, {PRO, MINI_PRO}},
    {1, {BOSS}},
    {3, {MINI_PRO, PRO, BOSS}},
    {1, {PRO}},
    {1, {INVISABLE}},
    {2, {PUGALO_PRO, PRO}},
    {1, {INVISABLE}},
    {2, {MINI_PRO, PRO}},
    {2, {PRO, INVISABLE}},
    {1, {BOSS}},
};

// Levels 16 and 21 arm alarm 0 without an Alarm 0 event; level 20 has the event but never arms it.
constexpr LevelTimer kTimers[] = {
    {4, 60, 60, 20, LevelHazard::RocketPair, true},     {6, 30, 30, 40, LevelHazard::Laser, true},
    {10, 150, 30, 40, LevelHazard::Laser, false},       {14, 60, 60, 20, LevelHazard::RocketPair, false},
    {16, 150, 0, 0, LevelHazard::None, false},          {18, 150, 120, 40, LevelHazard::Laser, false},
    {19, 300, 300, 20, LevelHazard::RocketPair, false}, {20, 0, 120, 40, LevelHazard::Laser, false},
    {21, 300, 0, 0, LevelHazard::None, false},
};

} // namespace

// Finds the level's first row and then the next row of a different level, and returns what lies
// between. This relies on the rows of a level standing together: one placed after another level's
// rows would not be found. Level 2, for example, gets the rows at indices 3 to 5.
std::span<const LevelSpawn> Level_Spawns(int32_t level) {
    const auto first = std::find_if(std::begin(kSpawns), std::end(kSpawns),
                                    [level](const LevelSpawn& s) { return s.level == level; });
    // The search starts from first, so for a level without rows, such as 4 or 6, both iterators
    // are at the end of the table and the span is empty.
    const auto last =
        std::find_if(first, std::end(kSpawns), [level](const LevelSpawn& s) { return s.level != level; });
    return {first, last};
}

std::span<const int32_t> Level_EndTest(int32_t level) {
    // Checked before the subtraction, since level 0 would otherwise index the row before the
    // table. LevelStep takes an empty list to mean that nothing is left alive, so a caller must
    // not read it as "no test, keep going".
    if (level < 1 || level > kLevelCount) return {};
    const EndTest& test = kEndTests[level - 1];
    // Only the used part of the array is exposed: level 7 gives MINI and ROBOT and leaves the
    // third entry out.
    return {test.objects, static_cast<size_t>(test.count)};
}

// Searches by level number because only some levels have a row, so the order of the rows does not
// matter here. A row does not by itself mean a running timer: the one for level 20 has a first
// delay of 0, and LevelCreate then leaves both the alarm and D alone.
const LevelTimer* Level_Timer(int32_t level) {
    for (const LevelTimer& timer : kTimers)
        if (timer.level == level) return &timer;
    // Level 1, for example, ends here, and LevelCreate goes straight on to its spawns.
    return nullptr;
}
