// Paths: the PATH chunk, sampling, the path built-ins and following a path step by step.
#include "datawin/path_chunk.h"
#include "gfx/batch_capture.h"
#include "gfx/draw/draw_state.h"
#include "instance/builtins/path_builtins.h"
#include "instance/builtins/path_draw_builtin.h"
#include "instance/instance_world.h"
#include "instance/path/path.h"
#include "instance/path/path_table.h"
#include "runtime/registries/code_function.h"
#include "support/builtin_by_name.h"
#include "support/heap_failure.h"
#include "support/script_error.h"

#include <cmath>

using testvalues::Real;
using world::Object;

namespace {

// Loads paths from chunk bytes or makes them through the built-ins, on top of the instance world.
// The path table and the function table outlive a test, so they are emptied in TearDown.
class PathTest : public InstanceWorld {
  protected:
    // The built-ins must be registered before a test calls them by name.
    void SetUp() override {
        InstanceWorld::SetUp();
        Path_InitFunctions();
        PathDraw_InitFunctions();
    }
    // Undoes SetUp, with the base class last. A test may call this pair itself to start again from
    // an empty world.
    void TearDown() override {
        Path_Free();
        Function_FreeTable();
        InstanceWorld::TearDown();
    }

    // Reads the chunk of the file; false when the reader recorded a fault.
    bool LoadChunk(const std::vector<uint8_t>& bytes) {
        // The image is held by the fixture, so it is still there when its fault flag is read after
        // the load. A second load replaces it.
        m_paths = DataWin_ToImage(bytes);
        CDataReader body = world::ChunkBody(*m_paths, "PATH");
        Path_Load(body);
        return !m_paths->Failed();
    }

    // Sends the paths through the writer and back through the reader, so a test covers both sides
    // of the format.
    bool LoadPaths(const std::vector<PathInfo>& paths) {
        CDataWinWriter writer;
        DataWin_WritePaths(writer, paths);
        return LoadChunk(writer.Finish());
    }

    // A path made by the built-ins from the points, of the kind and closed flag given.
    static int32_t MakePath(const std::vector<PathPoint>& points, int32_t kind, bool closed) {
        // Kind and closed flag are set before the points are added. Precision is left at the value
        // a new path has.
        const int32_t id = static_cast<int32_t>(CallBuiltinNumber("path_add"));
        CallBuiltin("path_set_kind", Reals({double(id), double(kind)}));
        CallBuiltin("path_set_closed", {Real(id), testvalues::Bool(closed)});
        for (const PathPoint& p : points)
            CallBuiltin("path_add_point", Reals({double(id), p.x, p.y, p.speed}));
        return id;
    }

    std::unique_ptr<CDataImage> m_paths;
};

// Runs the built-in and returns the text of the error it raised, for comparison with the exact
// message.
std::string ErrorOfBuiltin(const char* name, std::vector<RValue> args) {
    return testvalues::ErrorOf([&] { CallBuiltin(name, std::move(args)); });
}

TEST_F(PathTest, TheChunkRoundTripsWithEmptySlots) {
    ASSERT_TRUE(LoadPaths({{true, "pth_loop", 1, true, 3, {{0, 0, 100}, {64, 0, 50}, {64, 64, 100}}},
                           {false, "", 0, false, 0, {}},
                           {true, "pth_line", 0, false, 4, {{0, 0, 100}, {30, 40, 25}}}}));
    // The unused slot isn't counted but keeps its index, so the second used path is found at 2,
    // not 1.
    EXPECT_EQ(Path_CountUsed(), 2);
    EXPECT_STREQ(Path_GetName(0), "pth_loop");
    EXPECT_STREQ(Path_GetName(1), "<undefined>");
    EXPECT_EQ(Path_FindByName("pth_line"), 2);
    EXPECT_EQ(Path_FindByName("pth_none"), -1);
    const CPath* loop = Path_Find(0);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->kind, 1);
    EXPECT_TRUE(loop->closed);
    EXPECT_EQ(loop->precision, 3);
    ASSERT_EQ(loop->PointCount(), 3);
    EXPECT_EQ(loop->GetPoint(1).x, 64);
    EXPECT_EQ(loop->GetPoint(1).speed, 50);
    const CPath* line = Path_Find(2);
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->closed);
    // The line from (0, 0) to (30, 40) is 50 long by the 3-4-5 triangle. Halfway along, the speed
    // lies between 100 and 25: 62.5.
    EXPECT_FLOAT_EQ(line->length, 50);
    EXPECT_FLOAT_EQ(line->GetPosition(0.5f).speed, 62.5f);
}

TEST_F(PathTest, TheFilePrecisionIsClampedAndBadEntriesAreLoadFaults) {
    ASSERT_TRUE(LoadPaths({{true, "deep", 1, true, 40, {{0, 0, 100}, {20, 0, 100}, {20, 20, 100}}},
                           {true, "flat", 1, false, -3, {{0, 0, 100}, {10, 0, 100}, {10, 10, 100}}}}));
    // 40 comes down to 8 and -3 goes up to 0. At precision 0 the curve isn't divided, which leaves
    // the first and last point as the two samples.
    EXPECT_EQ(Path_Find(0)->precision, 8);
    EXPECT_EQ(Path_Find(1)->precision, 0);
    EXPECT_EQ(Path_Find(1)->samples.size(), 2u);

    // An entry that points before the chunk, and one whose point count runs past it.
    for (const bool countTooLarge : {false, true}) {
        // Written by hand, because the path writer would give a count that matches its points. The
        // table has one entry, whose offset is filled in below.
        CDataWinWriter w;
        w.BeginChunk("PATH");
        w.U32(1);
        const uint32_t slot = w.Slot();
        if (countTooLarge) {
            w.PatchHere(slot);
            w.String("p");
            w.I32(0), w.U32(0), w.I32(4);
            // Claims 1000 points, but the data for just one follows.
            w.U32(1000);
            w.F32(1), w.F32(2), w.F32(100);
        } else {
            // Offset 4 lies in the file before the chunk's own data.
            w.Patch(slot, 4);
        }
        w.EndChunk();
        EXPECT_FALSE(LoadChunk(w.Finish())) << countTooLarge;
        // A failed load leaves the table empty; the two paths loaded at the start of the test are
        // gone as well.
        EXPECT_EQ(Path_CountUsed(), 0) << countTooLarge;
    }
}

// The samples of a smooth path are charged to the load's budget: points far apart at the highest
// precision make far more than the file pays for.
TEST_F(PathTest, SmoothPathSamplesAreChargedToTheLoad) {
    PathInfo wide{true, "wide", 1, true, 8, {}};
    // x jumps between 0 and 5000 while y grows by 5000, so neighbouring points are more than 7000
    // apart and the curves are long.
    for (int i = 0; i < 2000; ++i)
        wide.points.push_back({float(i % 2) * 5000, float(i) * 5000, 100});
    EXPECT_FALSE(LoadPaths({wide}));
    EXPECT_EQ(Path_CountUsed(), 0);
    // The same points load at precision 0, so the refusal above comes from the number of samples
    // and not from the number of points.
    wide.precision = 0;
    EXPECT_TRUE(LoadPaths({wide}));
}

TEST_F(PathTest, SamplingFollowsKindClosedAndPrecision) {
    // Out to (100, 0) and back makes 200, so position 0.5 is the far end.
    const int32_t loop = MakePath({{0, 0, 100}, {100, 0, 100}}, 0, true);
    EXPECT_DOUBLE_EQ(CallBuiltinNumber("path_get_length", Reals({double(loop)})), 200);
    EXPECT_DOUBLE_EQ(CallBuiltinNumber("path_get_x", Reals({double(loop), 0.5})), 100);
    EXPECT_DOUBLE_EQ(CallBuiltinNumber("path_get_y", Reals({double(loop), 0.5})), 0);

    const int32_t corner = MakePath({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, 0, false);
    EXPECT_DOUBLE_EQ(CallBuiltinNumber("path_get_length", Reals({double(corner)})), 200);
    EXPECT_DOUBLE_EQ(CallBuiltinNumber("path_get_x", Reals({double(corner), 0.75})), 100);
    // 0.75 of 200 is 150: the first 100 reach the corner and the other 50 go down from it, to
    // (100, 50).
    EXPECT_DOUBLE_EQ(CallBuiltinNumber("path_get_y", Reals({double(corner), 0.75})), 50);

    CallBuiltin("path_set_kind", Reals({double(corner), 1}));
    CallBuiltin("path_set_precision", Reals({double(corner), 1}));
    const CPath* smooth = Path_Find(corner);
    ASSERT_EQ(smooth->samples.size(), 3u);
    // The curve runs between the middles of the two segments, (50, 0) and (100, 50), and bends
    // towards the corner (100, 0). Its halfway point is x = 50 / 4 + 100 / 2 + 100 / 4 = 87.5 and
    // y = 50 / 4 = 12.5.
    EXPECT_FLOAT_EQ(smooth->samples[1].x, 87.5f);
    EXPECT_FLOAT_EQ(smooth->samples[1].y, 12.5f);
    EXPECT_FLOAT_EQ(smooth->samples[2].x, 100);
    EXPECT_FLOAT_EQ(smooth->samples[2].y, 100);
    CallBuiltin("path_set_precision", Reals({double(corner), 0}));
    EXPECT_EQ(smooth->samples.size(), 2u);
    CallBuiltin("path_set_precision", Reals({double(corner), 12}));
    EXPECT_DOUBLE_EQ(CallBuiltinNumber("path_get_precision", Reals({double(corner)})), 8);
    // The corner path is smooth at this point, so reading 0 after setting 2 shows that an unknown
    // kind becomes straight and isn't just ignored.
    for (const double kind : {2.0, -1.0}) {
        CallBuiltin("path_set_kind", Reals({double(corner), kind}));
        EXPECT_DOUBLE_EQ(CallBuiltinNumber("path_get_kind", Reals({double(corner)})), 0) << kind;
    }

    const int32_t empty = static_cast<int32_t>(CallBuiltinNumber("path_add"));
    // Without points the speed falls back to 100. An index past the last point of an existing path
    // gives speed 1 and x 0 instead of an error.
    EXPECT_DOUBLE_EQ(CallBuiltinNumber("path_get_speed", Reals({double(empty), 0.3})), 100);
    EXPECT_DOUBLE_EQ(CallBuiltinNumber("path_get_point_speed", Reals({double(loop), 5})), 1);
    EXPECT_DOUBLE_EQ(CallBuiltinNumber("path_get_point_x", Reals({double(loop), 5})), 0);
    EXPECT_STREQ(RValue_StringOrEmpty(CallBuiltin("path_get_name", Reals({double(empty)})).get()),
                 ("__newpath" + std::to_string(empty)).c_str());
}

TEST_F(PathTest, MissingPathsGiveTheirAnswersAndMessages) {
    const int32_t id = MakePath({{0, 0, 100}, {10, 0, 100}}, 0, false);
    // Number queries on a missing path answer -1, while the edits below raise an error with their
    // own text.
    EXPECT_DOUBLE_EQ(CallBuiltinNumber("path_get_length", Reals({99})), -1);
    EXPECT_DOUBLE_EQ(CallBuiltinNumber("path_get_x", Reals({99, 0})), -1);
    EXPECT_EQ(ErrorOfBuiltin("path_duplicate", Reals({99})), "Trying to duplicate non-existing path.");
    EXPECT_EQ(ErrorOfBuiltin("path_delete", Reals({99})), "Trying to delete non-existing path.");
    EXPECT_EQ(ErrorOfBuiltin("path_append", Reals({99, double(id)})), "Appending to non-existing path.");
    EXPECT_EQ(ErrorOfBuiltin("path_append", Reals({double(id), 99})), "Appending a non-existing path.");
    EXPECT_EQ(ErrorOfBuiltin("path_assign", Reals({double(id), double(id)})),
              "ERROR: Can not assign a path to itself!");
    EXPECT_EQ(ErrorOfBuiltin("path_assign", Reals({double(id), 99})), "Error assigning a path.");

    const int32_t copy = static_cast<int32_t>(CallBuiltinNumber("path_duplicate", Reals({double(id)})));
    CallBuiltin("path_append", Reals({double(copy), double(id)}));
    // The copy's own two points and the two appended from the original.
    EXPECT_DOUBLE_EQ(CallBuiltinNumber("path_get_number", Reals({double(copy)})), 4);
    EXPECT_EQ(CallBuiltin("path_delete", Reals({double(copy)})).get()->val, 1);
    EXPECT_EQ(CallBuiltin("path_exists", Reals({double(copy)})).get()->val, 0);
}

// Point edits take indices 0..count (insert) or 0..count - 1 (change, delete); others do nothing.
TEST_F(PathTest, PointEditsKeepToTheirIndexRanges) {
    struct Case {
        const char* name;
        std::vector<double> args; // after the path id
        std::vector<float> xs;    // the points' x afterwards, from x 0, 10, 20
    };
    const Case cases[] = {
        {"path_insert_point", {0, 5, 0, 100}, {5, 0, 10, 20}},
        {"path_insert_point", {3, 5, 0, 100}, {0, 10, 20, 5}},
        {"path_insert_point", {4, 5, 0, 100}, {0, 10, 20}},
        {"path_insert_point", {-1, 5, 0, 100}, {0, 10, 20}},
        {"path_change_point", {2, 7, 0, 100}, {0, 10, 7}},
        {"path_change_point", {3, 7, 0, 100}, {0, 10, 20}},
        {"path_delete_point", {0}, {10, 20}},
        {"path_delete_point", {3}, {0, 10, 20}},
        {"path_delete_point", {-1}, {0, 10, 20}},
        {"path_clear_points", {}, {}},
    };
    for (const Case& c : cases) {
        // The edits change the path, so a row starts with a new one at x 0, 10 and 20.
        const int32_t id = MakePath({{0, 0, 100}, {10, 0, 100}, {20, 0, 100}}, 0, false);
        std::vector<double> args{double(id)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CallBuiltin(c.name, Reals(args));
        const CPath* path = Path_Find(id);
        std::vector<float> xs;
        for (const PathPoint& point : path->points)
            xs.push_back(point.x);
        EXPECT_EQ(xs, c.xs) << c.name << " " << (c.args.empty() ? 0 : c.args[0]);
        // The points all have y 0, so the distances in x add up to the length, steps back
        // included: 5, 0, 10, 20 gives 5 + 10 + 10 = 25. With no points left the loop doesn't run
        // and the length is 0.
        float length = 0; // a straight open path along the x axis
        for (size_t i = 1; i < xs.size(); ++i)
            length += std::fabs(xs[i] - xs[i - 1]);
        EXPECT_FLOAT_EQ(path->length, length) << c.name << ": measured again";
    }
}

// The transformations of the points (0, 0), (10, 0), (10, 20), about the centre (5, 10) of their box.
TEST_F(PathTest, TransformationsWorkAboutTheCentreOfThePoints) {
    struct Case {
        const char* name;
        std::vector<double> arguments;
        std::vector<std::pair<float, float>> points;
    };
    // With offsets dx, dy from the centre, the quarter turn takes (dx, dy) to (dy, -dx): (0, 0)
    // has the offset (-5, -10), which becomes (-10, 5) and so (-5, 15). Shift and reverse don't
    // use the centre.
    const Case cases[] = {
        {"path_mirror", {}, {{10, 0}, {0, 0}, {0, 20}}},
        {"path_flip", {}, {{0, 20}, {10, 20}, {10, 0}}},
        // A quarter turn counter-clockwise on screen: right becomes up.
        {"path_rotate", {90}, {{-5, 15}, {-5, 5}, {15, 5}}},
        {"path_rescale", {2, 0.5}, {{-5, 5}, {15, 5}, {15, 15}}},
        {"path_shift", {3, -4}, {{3, -4}, {13, -4}, {13, 16}}},
        {"path_reverse", {}, {{10, 20}, {10, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t id = MakePath({{0, 0, 100}, {10, 0, 100}, {10, 20, 100}}, 0, false);
        std::vector<double> arguments = {double(id)};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        CallBuiltin(c.name, Reals(arguments));
        const CPath* path = Path_Find(id);
        ASSERT_EQ(path->PointCount(), 3);
        for (int32_t i = 0; i < 3; ++i) {
            // The tolerance is for the rotation, whose sine and cosine don't come out exact in
            // floating point.
            EXPECT_NEAR(path->GetPoint(i).x, c.points[i].first, 1e-4) << i;
            EXPECT_NEAR(path->GetPoint(i).y, c.points[i].second, 1e-4) << i;
        }
        // The last sample of an open path is its last point, so a stale sample list would show
        // here.
        EXPECT_FLOAT_EQ(path->samples.back().x, path->GetPoint(2).x) << "sampled again";
    }
}

TEST_F(PathTest, DrawingStopsOneStepShortOfTheEnd) {
    BatchCapture capture;
    const CPath* loop = Path_Find(MakePath({{0, 0, 100}, {100, 0, 100}}, 0, true));
    loop->Draw(10, 5, true);
    std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].type, PR_LINESTRIP);
    ASSERT_EQ(batches[0].count, 51); // 200 / 4 steps, one more for a closed path
    // Vertex i lies at i / 51 of the length and not at i * 4, so the spacing is 200 / 51, about
    // 3.92. The 10 and 5 are added to the path's own coordinates.
    EXPECT_FLOAT_EQ(batches[0].Colour(1).x, 10 + 200.0f / 51);
    EXPECT_EQ(batches[0].Colour(1).y, 5);
    EXPECT_EQ(batches[0].Colour(1).colour, g_DrawColour);

    const CPath* line = Path_Find(MakePath({{30, 30, 100}, {130, 30, 100}}, 0, false));
    line->Draw(0, 0, false); // placed to start at (0, 0)
    batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].count, 25);
    EXPECT_EQ(batches[0].Colour(0).x, 0);
    // The last of 25 vertices lies at 24 / 25 of 100, so the line ends at 96 and not at 100.
    EXPECT_FLOAT_EQ(batches[0].Colour(24).x, 96);

    // A length of 2 is shorter than one step of 4, so no batch comes out.
    Path_Find(MakePath({{0, 0, 100}, {2, 0, 100}}, 0, false))->Draw(0, 0, true);
    EXPECT_TRUE(capture.Take().empty());

    // A path of 75 million steps asks for more vertices than the batcher gives: nothing is drawn.
    const CPath* far = Path_Find(MakePath({{0, 0, 100}, {3e8, 0, 100}}, 0, false));
    GR_Batch_Flush();
    {
        // The failure is confined to this block, so the flush and the capture after it have a
        // working heap again.
        ScopedHeapFailure failing;
        far->Draw(0, 0, true);
    }
    GR_Batch_Flush();
    EXPECT_TRUE(capture.Take().empty());
}

TEST_F(PathTest, DrawPathDrawsAtItsOwnPlaceWhenAbsoluteElseFromTheGivenPoint) {
    BatchCapture capture;
    const int32_t id = MakePath({{30, 30, 100}, {130, 30, 100}}, 0, false);
    CallBuiltin("draw_path", {Real(id), Real(5), Real(7), testvalues::Bool(true)});
    std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    // The 5 and 7 have no effect in absolute mode: the path starts at its own first point. Draw
    // itself, called directly, does add its offset in that mode.
    EXPECT_EQ(batches[0].Colour(0).x, 30);
    EXPECT_EQ(batches[0].Colour(0).y, 30);
    CallBuiltin("draw_path", {Real(id), Real(5), Real(7), testvalues::Bool(false)});
    batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].Colour(0).x, 5);
    EXPECT_EQ(batches[0].Colour(0).y, 7);
    EXPECT_EQ(ErrorOfBuiltin("draw_path", {Real(99), Real(0), Real(0), testvalues::Bool(false)}),
              "Trying to drawn non-existing path.");
    EXPECT_TRUE(capture.Take().empty());
}

// An instance on a straight path from (0, 0) to (100, 0) at 40 per step, from its start.
class FollowTest : public PathTest {
  protected:
    // Gives null when the objects don't load, so callers must check the result. The instance is
    // created at (7, 7), off the path, so that a move to the path's start can be seen.
    CInstance* Follower(int32_t endAction) {
        if (!LoadObjects({Object("a")})) return nullptr;
        m_path = MakePath({{0, 0, 100}, {100, 0, 100}}, 0, false);
        CInstance* instance = Create(0, 7, 7);
        instance->StartPath(m_path, 40, 1, 0, false, endAction);
        return instance;
    }
    int32_t m_path = -1;
};

TEST_F(FollowTest, EndActionsApplyAtTheEnd) {
    struct Case {
        // The index column only tells -1 from "still on the path", since the real id is known once
        // the path is made.
        int32_t endAction;
        float xAfterEnd, xNext; // after the step that reaches the end, and one step later
        int32_t indexAfterEnd;
        float speedAfterEnd;
    };
    const Case cases[] = {
        {0, 100, 100, -1, 40}, // stop
        {1, 0, 40, 0, 40},     // restart
        {2, 100, 140, 0, 40},  // continue from where the path ended
        {3, 100, 60, 0, -40},  // reverse
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endAction);
        CInstance* instance = Follower(c.endAction);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->x, 0); // absolute: moved to the path's start
        EXPECT_FALSE(instance->FollowPath());
        EXPECT_FLOAT_EQ(instance->x, 40);
        // The steps reach 40 and then 80. The third would reach 120, past the end at 100, so it is
        // the one that returns true and applies the end action.
        EXPECT_FALSE(instance->FollowPath());
        EXPECT_TRUE(instance->FollowPath());
        EXPECT_FLOAT_EQ(instance->x, c.xAfterEnd);
        EXPECT_EQ(instance->GetPathIndex(), c.indexAfterEnd < 0 ? -1 : m_path);
        EXPECT_FLOAT_EQ(instance->GetPathSpeed(), c.speedAfterEnd);
        // Following a path sets the position directly and leaves the instance's own speed at 0.
        EXPECT_EQ(instance->speed, 0);
        // After a stop there is no path to follow and x stays 100. Continue lays the path's start
        // at 100 and gets to 140; reverse goes back from 100 to 60.
        instance->FollowPath();
        EXPECT_FLOAT_EQ(instance->x, c.xNext);
        // Follower loads its objects anew, so the world is rebuilt for the next row. The closing
        // SetUp leaves a world for the framework's own TearDown to take down.
        TearDown();
        SetUp();
    }
}

TEST_F(FollowTest, AScaleOfZeroLeavesThePositionAndEmptyPathsDoNotStart) {
    CInstance* instance = Follower(0);
    ASSERT_NE(instance, nullptr);
    instance->FollowPath();
    instance->SetPathScale(0);
    EXPECT_FALSE(instance->FollowPath());
    EXPECT_FLOAT_EQ(instance->x, 40);
    // One step of 40 on a length of 100 gives 0.4. At scale 0 the path has no length to divide the
    // step by, so the position must stay as it is and the coordinates finite.
    EXPECT_FLOAT_EQ(instance->GetPathPosition(), 0.4f);
    EXPECT_TRUE(std::isfinite(instance->y));

    // An open path of one point has length 0. The instance was still following the earlier path,
    // so -1 shows that the refused start also ended that one.
    const int32_t point = MakePath({{5, 5, 100}}, 0, false);
    instance->StartPath(point, 4, 1, 0, true, 0);
    EXPECT_EQ(instance->GetPathIndex(), -1);
}

TEST_F(FollowTest, ARelativePathStartsWhereTheInstanceStandsAndTurns) {
    CInstance* instance = Follower(0);
    ASSERT_NE(instance, nullptr);
    // Follower has already started the path in absolute mode and moved the instance to (0, 0). The
    // new position is the one the relative start below has to keep as its origin.
    instance->SetPosition(10, 20);
    instance->StartPath(m_path, 50, 2, 90, true, 0);
    instance->FollowPath();
    // Half of 100 at scale 2 is 25% of the way; turned by 90 degrees, +x becomes up.
    EXPECT_NEAR(instance->x, 10, 1e-4);
    // The point 25 along the path is 50 from the start at scale 2, and up means a smaller y: 20 -
    // 50 = -30.
    EXPECT_NEAR(instance->y, -30, 1e-4);
    EXPECT_NEAR(instance->direction, 90, 1e-4);
}

} // namespace
