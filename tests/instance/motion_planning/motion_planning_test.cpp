// Motion-planning grids and the stepping planners.
#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_tables.h"
#include "instance/builtins/mp_builtins.h"
#include "instance/collision/collision_queries.h"
#include "instance/instance_world.h"
#include "instance/motion_planning/motion_planner.h"
#include "instance/motion_planning/mp_grid.h"
#include "instance/path/path.h"
#include "instance/path/path_table.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/js_object.h"
#include "support/builtin_by_name.h"
#include "support/collector_root.h"
#include "support/converting_struct.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"

#include <cmath>
#include <limits>

using testvalues::Real;
using world::Object;

namespace {

using Points = std::vector<std::pair<float, float>>;

class MotionPlanningTest : public InstanceWorld {
  protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        MotionPlanning_InitFunctions();
    }
    void TearDown() override {
        MPGrid_FreeAll();
        Path_Free();
        Function_FreeTable();
        InstanceWorld::TearDown();
    }

    // The points of a path as (x, y) pairs.
    static std::vector<std::pair<float, float>> PointsOf(const CPath* path) {
        std::vector<std::pair<float, float>> points;
        for (const PathPoint& point : path->points)
            points.emplace_back(point.x, point.y);
        return points;
    }

    // Every cell of the grid is free or blocked (no distance of a search is left).
    static bool OnlyFreeOrBlocked(int32_t grid) {
        const CGrid* record = MPGrid_Get(grid);
        for (int32_t value : record->cells)
            if (value != 0 && value != -1) return false;
        return true;
    }
};

TEST_F(MotionPlanningTest, GridCreationRefusesBadSizesAndReusesSlots) {
    struct Case {
        int32_t columns, rows, width, height;
    };
    const Case refused[] = {
        {0, 3, 10, 10}, {3, -1, 10, 10}, {70000, 70000, 1, 1}, {3, 3, 0, 10}, {3, 3, 10, 0}};
    for (const Case& c : refused)
        EXPECT_EQ(CallBuiltinNumber("mp_grid_create", Reals({0, 0, double(c.columns), double(c.rows),
                                                             double(c.width), double(c.height)})),
                  -1)
            << c.columns << "x" << c.rows << " cells of " << c.width << "x" << c.height;
    EXPECT_EQ(MPGrid_Create(0, 0, 3, 3, 10, 10), 0);
    EXPECT_EQ(MPGrid_Create(0, 0, 2, 2, 10, 10), 1);
    MPGrid_Destroy(0);
    EXPECT_EQ(MPGrid_GetCell(0, 0, 0), -1);
    EXPECT_EQ(MPGrid_Create(5, 5, 1, 1, 4, 4), 0);
    int32_t highest = 0;
    EXPECT_EQ(MPGrid_CountActive(&highest), 2);
    EXPECT_EQ(highest, 1);
}

TEST_F(MotionPlanningTest, RectanglesBlockTheSameCellsWithCornersInEitherOrder) {
    const int32_t a = MPGrid_Create(10, 10, 5, 5, 10, 10), b = MPGrid_Create(10, 10, 5, 5, 10, 10);
    MPGrid_AddRectangle(a, 15, 25, 34, 44);
    MPGrid_AddRectangle(b, 34, 44, 15, 25);
    EXPECT_EQ(MPGrid_Get(a)->cells, MPGrid_Get(b)->cells);
    EXPECT_EQ(MPGrid_GetCell(a, 0, 1), -1);
    EXPECT_EQ(MPGrid_GetCell(a, 2, 3), -1);
    EXPECT_EQ(MPGrid_GetCell(a, 3, 1), 0);
    EXPECT_EQ(MPGrid_GetCell(a, 9, 9), -1); // outside
    MPGrid_ClearRectangle(a, -100, -100, 1000, 1000);
    EXPECT_TRUE(
        std::all_of(MPGrid_Get(a)->cells.begin(), MPGrid_Get(a)->cells.end(), [](int v) { return v == 0; }));
}

TEST_F(MotionPlanningTest, AGridPathGoesAroundABlockedCentre) {
    const int32_t grid = MPGrid_Create(0, 0, 3, 3, 10, 10);
    MPGrid_SetCellBlocked(grid, 1, 1);
    const int32_t path = Path_Add();
    const Points around = {{2, 3}, {5, 15}, {5, 25}, {15, 25}, {27, 28}};
    for (const bool diagonal : {false, true}) {
        ASSERT_TRUE(MPGrid_Path(grid, Path_Find(path), 2, 3, 27, 28, diagonal)) << diagonal;
        EXPECT_EQ(PointsOf(Path_Find(path)), around) << diagonal;
        EXPECT_FALSE(Path_Find(path)->closed);
        EXPECT_TRUE(OnlyFreeOrBlocked(grid));
    }
    // Without the block, diagonals cut through the centre.
    MPGrid_ClearCell(grid, 1, 1);
    ASSERT_TRUE(MPGrid_Path(grid, Path_Find(path), 2, 3, 27, 28, true));
    EXPECT_EQ(PointsOf(Path_Find(path)), (Points{{2, 3}, {15, 15}, {27, 28}}));
    EXPECT_TRUE(OnlyFreeOrBlocked(grid));
}

// A search refused memory at any request, answered with null or a raised error, leaves the path as it
// was and no distance in the grid; one that completes gives the path around the block.
TEST_F(MotionPlanningTest, ASearchRefusedMemoryLeavesThePathAndTheGridAsTheyWere) {
    const int32_t grid = MPGrid_Create(0, 0, 3, 3, 10, 10);
    MPGrid_SetCellBlocked(grid, 1, 1);
    const int32_t path = Path_Add();
    const auto prepare = [&] { ASSERT_TRUE(MPGrid_Path(grid, Path_Find(path), 12, 3, 17, 8, false)); };
    prepare(); // the search queue is made once for the process
    const Points before = PointsOf(Path_Find(path));
    const float length = Path_Find(path)->length;
    for (auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        const auto check = [&](const heapcountdown::Run& run) {
            EXPECT_TRUE(OnlyFreeOrBlocked(grid)) << run.allowed;
            const CPath* planned = Path_Find(path);
            if (run.refused) {
                EXPECT_EQ(PointsOf(planned), before) << run.allowed;
                EXPECT_EQ(planned->length, length) << run.allowed;
            } else {
                EXPECT_EQ(PointsOf(planned), (Points{{2, 3}, {5, 15}, {5, 25}, {15, 25}, {27, 28}}));
            }
        };
        EXPECT_GT(heapcountdown::EachRefusalFrom(
                      prepare, [&] { MPGrid_Path(grid, Path_Find(path), 2, 3, 27, 28, false); }, check, answer),
                  2);
    }
}

TEST_F(MotionPlanningTest, SameCellBlockedEndsAndOutsidePositions) {
    const int32_t grid = MPGrid_Create(0, 0, 3, 3, 10, 10);
    const int32_t path = Path_Add();
    ASSERT_TRUE(MPGrid_Path(grid, Path_Find(path), 12, 13, 17, 18, false));
    EXPECT_EQ(PointsOf(Path_Find(path)), (Points{{12, 13}, {17, 18}}));

    // A wall across the middle column: no way through, and nothing left of the search.
    MPGrid_AddRectangle(grid, 10, 0, 19, 29);
    EXPECT_FALSE(MPGrid_Path(grid, Path_Find(path), 2, 2, 25, 25, true));
    EXPECT_TRUE(OnlyFreeOrBlocked(grid));
    EXPECT_FALSE(MPGrid_Path(grid, Path_Find(path), 12, 2, 25, 25, false)); // start blocked
    EXPECT_FALSE(MPGrid_Path(grid, Path_Find(path), -1, 2, 2, 25, false));  // start outside
    EXPECT_FALSE(MPGrid_Path(grid, Path_Find(path), 2, 2, 2, 30, false));   // goal outside
}

TEST_F(MotionPlanningTest, GridBuiltinsCheckPathsAndTheDataStructureGrid) {
    const int32_t grid = static_cast<int32_t>(CallBuiltinNumber("mp_grid_create", Reals({0, 0, 2, 3, 8, 8})));
    CallBuiltin("mp_grid_add_cell", Reals({double(grid), 1, 2}));

    testvalues::Held untouched(Real(7));
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  BuiltinByName("mp_grid_path")(untouched.get(), nullptr, nullptr, 7,
                                                Reals({double(grid), 5, 1, 1, 9, 9, 0}).data());
              }),
              "Trying to assign to a non-existing path.");
    EXPECT_EQ(untouched.get()->val, 7);

    int32_t argumentCount = 0;
    ASSERT_TRUE(
        Function_GetById(Function_FindBuiltin("mp_grid_to_ds_grid"), nullptr, nullptr, &argumentCount));
    EXPECT_EQ(argumentCount, 2);
    const int32_t matching = DS_CreateGrid(2, 3), other = DS_CreateGrid(3, 2);
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("mp_grid_to_ds_grid", Reals({double(grid)})); }),
              "mp_grid_to_ds_grid() - wrong number of arguments");
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  CallBuiltin("mp_grid_to_ds_grid", Reals({double(grid), double(other)}));
              }),
              "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  CallBuiltin("mp_grid_to_ds_grid", Reals({9, double(matching)}));
              }),
              "Invalid source or destination grid");
    CallBuiltin("mp_grid_to_ds_grid", Reals({double(grid), double(matching)}));
    int32_t length = 0;
    CDS_Grid* copy = DS_GetGridTable(&length)[matching];
    EXPECT_EQ(copy->Cell(1, 2)->val, -1);
    EXPECT_EQ(copy->Cell(0, 2)->val, 0);
    EXPECT_EQ(RValue_GetKind(copy->Cell(0, 0)), RVK_NUMBER);
    DS_FreeAll();
}

// The planners read every argument, first to last, before they act: also for a struct as self, which
// they then leave alone, and for a path that does not exist (a struct path argument reads as 0, no path).
// The collector runs here, on the main thread, and frees the structs.
TEST_F(MotionPlanningTest, PlannersReadEveryArgumentBeforeTheyAct) {
    const std::pair<const char*, const char*> rows[] = {
        {"mp_linear_step", "nnnb"},     {"mp_linear_step_object", "nnnn"},  {"mp_potential_step", "nnnb"},
        {"mp_potential_step_object", "nnnn"}, {"mp_linear_path", "nnnnb"}, {"mp_linear_path_object", "nnnnn"},
        {"mp_potential_path", "nnnnnb"}, {"mp_potential_path_object", "nnnnnn"}};
    testroots::InstallMainThreadCollector();
    {
        RValue self{};
        JS_NewObject(&self);
        const testvalues::Held text = testvalues::Held::Text("x");
        testvalues::ExpectArgumentsReadInOrder(rows, *text.get(), [&](const char* name, std::vector<RValue>& args) {
            testvalues::Held result;
            BuiltinByName(name)(result.get(), self.obj, self.obj, static_cast<int32_t>(args.size()), args.data());
        });
    }
    testroots::RemoveCollectorRoot();
    GC_StopThread();
    g_GCEnabled = false;
}

// A solid-box world: 10 x 10 boxes with their origin at the top-left corner.
class PlannerTest : public MotionPlanningTest {
  protected:
    void SetUp() override {
        MotionPlanningTest::SetUp();
        ObjectInfo wall = Object("wall");
        wall.solid = true;
        ASSERT_TRUE(LoadObjects({Object("mover"), wall}));
        m_box = BoxSprite(10, 10);
    }
    CInstance* Place(int32_t object, float x, float y) {
        CInstance* instance = Create(object, x, y);
        instance->SetSpriteIndex(m_box);
        return instance;
    }
    int32_t m_box = -1;
};

// An 8 x 8 precise mask with only its top-left and bottom-right pixels set, over four cells of 4 x 4: its box
// covers all four, its pixels two of them.
TEST_F(PlannerTest, InstancesBlockTheCellsOfTheirBoxOrPreciselyThoseTheirMaskMeets) {
    std::vector<std::string> rows(8, std::string(8, '.'));
    rows[0][0] = rows[7][7] = '#';
    const int32_t sprite = world::MaskSprite(rows, 0, 0, SPRITE_COLLISION_PRECISE);
    CInstance* dots = Place(0, 0, 0);
    dots->SetSpriteIndex(sprite);
    Place(1, 8, 8)->SetDeactivated(true); // skipped: it would block cell (2, 2)
    for (bool integer : {false, true}) {
        g_LoadedGame.integerBounds = integer;
        dots->flags |= INSTANCE_BBOX_DIRTY; // the mode is the process's: a box of the other one is stale
        for (bool precise : {false, true}) {
            SCOPED_TRACE(std::to_string(integer) + (precise ? " precise" : " box"));
            const int32_t grid = MPGrid_Create(0, 0, 3, 3, 4, 4);
            CallBuiltin("mp_grid_add_instances", {Real(grid), Real(-3), testvalues::Bool(precise)});
            for (int32_t h = 0; h < 3; ++h)
                for (int32_t v = 0; v < 3; ++v)
                    EXPECT_EQ(MPGrid_GetCell(grid, h, v), h < 2 && v < 2 && (!precise || h == v) ? -1 : 0)
                        << h << "," << v;
            MPGrid_Destroy(grid);
        }
    }
}

// Blocking by an instance whose box refresh raises (here the collision tree it is filed in refused its
// memory) leaves the grid unpinned: a later destroy deletes it at once.
TEST_F(PlannerTest, AnInstanceAddThatRaisesLeavesTheGridUnpinned) {
    CInstance* wall = Place(1, 0, 0);
    const int32_t grid = MPGrid_Create(0, 0, 3, 3, 10, 10);
    const bool finished = heapcountdown::EachRefusalUncounted(
        [&] {
            CollisionTree_Delete(); // the refresh makes the tree anew
            wall->flags |= INSTANCE_BBOX_DIRTY;
            MPGrid_AddInstances(grid, wall, false);
        },
        [&](bool) { EXPECT_EQ(MPGrid_Get(grid)->inUse, 0); });
    EXPECT_TRUE(finished);
    EXPECT_EQ(MPGrid_GetCell(grid, 0, 0), -1);
}

TEST_F(PlannerTest, LinearStepsStopAtObstaclesAndAnswerWhetherTheGoalWasNear) {
    CInstance* mover = Place(0, 0, 0);
    EXPECT_TRUE(Motion_LinearStep(mover, 3, 0, 4, -3, false));
    EXPECT_EQ(mover->x, 3);
    Place(1, 20, 0);
    EXPECT_TRUE(Motion_LinearStep(mover, 12, 0, 10, -3, false)); // goal blocked: stays, still true
    EXPECT_EQ(mover->x, 3);
    EXPECT_FALSE(Motion_LinearStep(mover, 3, 100, 4, -3, false));
    EXPECT_EQ(mover->y, 4);
    EXPECT_EQ(mover->direction, 270);

    const int32_t path = Path_Add();
    mover->SetPosition(0, 50);
    EXPECT_TRUE(Motion_LinearPath(mover, path, 40, 50, 4, -3, false)); // nothing in the way
    EXPECT_EQ(Path_Find(path)->points.size(), 11u);
    EXPECT_EQ(Path_Find(path)->points.back().x, 40);
    // The path stops at the last free position before the wall at (20, 0).
    mover->SetPosition(0, 0);
    EXPECT_FALSE(Motion_LinearPath(mover, path, 40, 0, 4, -3, false));
    EXPECT_EQ(Path_Find(path)->points.back().x, 8);
    EXPECT_EQ(mover->x, 0); // the path form leaves the instance where it was
}

TEST_F(PlannerTest, PotentialStepsTurnAroundAWall) {
    CInstance* mover = Place(0, 0, 0);
    Place(1, 30, -20);
    Place(1, 30, -10);
    Place(1, 30, 0);
    Place(1, 30, 10);
    const int32_t path = Path_Add();
    EXPECT_TRUE(Motion_PotentialPath(mover, path, 80, 0, 4, 4, -3, false));
    const CPath* planned = Path_Find(path);
    EXPECT_EQ(planned->points.back().x, 80);
    EXPECT_EQ(mover->x, 0);
    for (const PathPoint& point : planned->points)
        EXPECT_TRUE(Command_PlaceFree(mover, point.x, point.y)) << point.x << "," << point.y;

    // A goal at no finite distance is refused at once: the path could grow for ever towards it.
    const float infinity = std::numeric_limits<float>::infinity();
    for (auto [x, y] : Points{{infinity, 0}, {0, -infinity}, {std::nanf(""), 0}}) {
        EXPECT_FALSE(Motion_PotentialPath(mover, path, x, y, 4, 2, -3, false)) << x << "," << y;
        EXPECT_FALSE(Motion_LinearPath(mover, path, x, y, 4, -3, false)) << x << "," << y;
    }
}

// Plans of no finite length, or of millions of steps, are refused before any point is built: the
// path keeps what it held.
TEST_F(PlannerTest, PlansBeyondAMillionStepsAreRefusedAtOnce) {
    CInstance* mover = Place(0, 0, 0);
    const int32_t path = Path_Add();
    ASSERT_TRUE(Motion_LinearPath(mover, path, 8, 0, 4, -3, false));
    const auto before = PointsOf(Path_Find(path));
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(Motion_PotentialPath(mover, path, 80, 0, 4, infinity, -3, false));
    EXPECT_FALSE(Motion_PotentialPath(mover, path, 80, 0, 4, 1e30f, -3, false));
    EXPECT_FALSE(Motion_PotentialPath(mover, path, 80, 0, 1e-5f, 1, -3, false));
    EXPECT_FALSE(Motion_LinearPath(mover, path, 2e6f, 0, 0.5f, -3, false));
    EXPECT_EQ(PointsOf(Path_Find(path)), before);
    EXPECT_TRUE(Motion_PotentialPath(mover, path, 80, 0, 4, 1e4f, -3, false));
}

// A plan refused memory at any request, answered with null or a raised error, leaves the path as it was;
// one that completes gives it the whole plan with its samples.
TEST_F(PlannerTest, APlanRefusedMemoryLeavesThePathAsItWas) {
    CInstance* mover = Place(0, 0, 50);
    const int32_t path = Path_Add();
    for (bool potential : {false, true})
        for (auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
            SCOPED_TRACE(std::string(potential ? "potential" : "linear") +
                         (answer == heapcountdown::Answer::Null ? " null" : " raised"));
            const auto prepare = [&] { ASSERT_TRUE(Motion_LinearPath(mover, path, 8, 50, 4, -3, false)); };
            prepare();
            const auto before = PointsOf(Path_Find(path));
            const float length = Path_Find(path)->length;
            const auto plan = [&] {
                if (potential)
                    Motion_PotentialPath(mover, path, 40, 50, 4, 4, -3, false);
                else
                    Motion_LinearPath(mover, path, 40, 50, 4, -3, false);
            };
            const auto check = [&](const heapcountdown::Run& run) {
                const CPath* planned = Path_Find(path);
                if (run.refused) {
                    EXPECT_EQ(PointsOf(planned), before) << run.allowed;
                    EXPECT_EQ(planned->length, length) << run.allowed;
                } else {
                    EXPECT_EQ(planned->points.back().x, 40);
                    EXPECT_EQ(planned->length, 40);
                }
            };
            EXPECT_GT(heapcountdown::EachRefusalFrom(prepare, plan, check, answer), 2);
        }
}

// A rotation step of 0 or NaN is stored as 1, so the step finds a heading a few degrees up that
// clears a block; a NaN maximum rotation is 1 and allows no such turn.
TEST_F(PlannerTest, PotentialSettingsHoldEachValueToAtLeastOne) {
    Place(1, 20, 8);
    CInstance* mover = Place(0, 0, 0);
    const struct {
        float maxRotation, rotationStep;
        bool turns;
    } rows[] = {{30, 0, true}, {30, std::nanf(""), true}, {std::nanf(""), 10, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.maxRotation) + " " + std::to_string(row.rotationStep));
        mover->SetPosition(0, 0);
        mover->SetDirection(0);
        Motion_PotentialSettings(row.maxRotation, row.rotationStep, 3, false);
        EXPECT_FALSE(Motion_PotentialStep(mover, 80, 0, 4, -3, false));
        EXPECT_EQ(mover->y < 0, row.turns);
        EXPECT_EQ(mover->direction > 1 && mover->direction < 30, row.turns) << mover->direction;
    }
    Motion_PotentialSettings(30, 10, 3, true);
}

} // namespace
