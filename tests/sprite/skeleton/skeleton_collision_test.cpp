// Skeleton bounds and collisions: random poses and polygons against a brute-force oracle in double
// precision, and the edge cases of the rectangle, ellipse and slot tests.
#include "skeleton_source.h"

#include "sprite/skeleton/skeleton_instance.h"
#include "support/heap_countdown.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Polygon {
    std::vector<double> xy;
};

// A skeleton whose root at (rx, ry), turned by r, carries one bounding box of the points.
std::string BoxSkeleton(double rx, double ry, double r, const std::vector<double>& points) {
    std::ostringstream json;
    json << R"({"bones": [{"name": "root", "x": )" << rx << R"(, "y": )" << ry << R"(, "rotation": )" << r
         << R"(}], "slots": [{"name": "s", "bone": "root", "attachment": "b"}], "skins": [{"name": "default",
         "attachments": {"s": {"b": {"type": "boundingbox", "vertexCount": )" << points.size() / 2
         << R"(, "vertices": [)";
    for (size_t i = 0; i < points.size(); ++i) json << (i ? ", " : "") << points[i];
    json << "]}}}}]}";
    return json.str();
}

// The world polygon by the pose rules, composed directly: the angle negated for one negative scale,
// the scales' sizes on the root and their signs on the skeleton, y flipped for the screen.
Polygon WorldPolygon(double rx, double ry, double r, const std::vector<double>& points, double x, double y,
                     double sx, double sy, double angle) {
    if ((sx < 0) != (sy < 0)) angle = -angle;
    const double turn = (r + angle) * kPi / 180;
    const double signX = sx < 0 ? -1 : 1, signY = sy < 0 ? 1 : -1; // screen y points down
    const double a = std::cos(turn) * std::fabs(sx) * signX, b = -std::sin(turn) * std::fabs(sy) * signX;
    const double c = std::sin(turn) * std::fabs(sx) * signY, d = std::cos(turn) * std::fabs(sy) * signY;
    const double ox = rx * signX + x, oy = ry * signY + y;
    Polygon polygon;
    for (size_t i = 0; i < points.size(); i += 2) {
        polygon.xy.push_back(a * points[i] + b * points[i + 1] + ox);
        polygon.xy.push_back(c * points[i] + d * points[i + 1] + oy);
    }
    return polygon;
}

bool OracleContains(const Polygon& p, double x, double y) {
    bool inside = false;
    const size_t n = p.xy.size();
    for (size_t i = 0, j = n - 2; i < n; j = i, i += 2) {
        const double xi = p.xy[i], yi = p.xy[i + 1], xj = p.xy[j], yj = p.xy[j + 1];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

double Cross(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

bool OracleCrosses(const Polygon& p, double x1, double y1, double x2, double y2) {
    const size_t n = p.xy.size();
    for (size_t i = 0, j = n - 2; i < n; j = i, i += 2) {
        const double d1 = Cross(x1, y1, x2, y2, p.xy[j], p.xy[j + 1]), d2 = Cross(x1, y1, x2, y2, p.xy[i], p.xy[i + 1]);
        const double d3 = Cross(p.xy[j], p.xy[j + 1], p.xy[i], p.xy[i + 1], x1, y1);
        const double d4 = Cross(p.xy[j], p.xy[j + 1], p.xy[i], p.xy[i + 1], x2, y2);
        if (((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0))) return true;
    }
    return false;
}

// Distance from the point to the nearest edge: cases this close to an edge are left out.
double EdgeDistance(const Polygon& p, double x, double y) {
    double best = 1e300;
    const size_t n = p.xy.size();
    for (size_t i = 0, j = n - 2; i < n; j = i, i += 2) {
        const double ax = p.xy[j], ay = p.xy[j + 1], bx = p.xy[i], by = p.xy[i + 1];
        const double lx = bx - ax, ly = by - ay, length = lx * lx + ly * ly;
        const double t = length > 0 ? std::clamp(((x - ax) * lx + (y - ay) * ly) / length, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(x - ax - t * lx, y - ay - t * ly));
    }
    return best;
}

TEST(SkeletonCollision, RandomPosesAndPolygonsAgreeWithTheOracle) {
    Skeleton_InstallSpriteHooks();
    std::mt19937 random(42);
    std::uniform_real_distribution<double> unit(-1, 1);
    int checked = 0, hits = 0;
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        const double rx = unit(random) * 10, ry = unit(random) * 10, r = unit(random) * 180;
        std::vector<double> points;
        const int corners = 3 + trial % 4;
        for (int k = 0; k < corners; ++k) { // a star-shaped polygon around the bone
            const double theta = 2 * kPi * k / corners, radius = 5 + 15 * (unit(random) + 1) / 2;
            points.push_back(std::round(radius * std::cos(theta)));
            points.push_back(std::round(radius * std::sin(theta)));
        }
        CSkeletonSprite* sprite = KitSkeletonSprite(nullptr, BoxSkeleton(rx, ry, r, points));
        ASSERT_TRUE(sprite->IsValid()) << SkeletonSprite_LastError();
        CSkeletonInstance record(sprite);
        const double x = 100 + unit(random) * 50, y = 80 + unit(random) * 50;
        const double sx = (trial % 3 == 0 ? -1 : 1) * (0.5 + (unit(random) + 1)), sy = (trial % 5 == 0 ? -1 : 1) * (0.5 + (unit(random) + 1));
        const double angle = unit(random) * 180;
        const Polygon world = WorldPolygon(rx, ry, r, points, x, y, sx, sy, angle);
        for (int probe = 0; probe < 60; ++probe) {
            const double px = x + unit(random) * 30, py = y + unit(random) * 30;
            const double qx = x + unit(random) * 60, qy = y + unit(random) * 60;
            if (EdgeDistance(world, px, py) < 1e-2 || EdgeDistance(world, qx, qy) < 1e-2) continue;
            const bool inside = OracleContains(world, px, py);
            hits += inside;
            ++checked;
            EXPECT_EQ(record.CollidePoint(0, float(x), float(y), float(sx), float(sy), float(angle), float(px), float(py)),
                      inside);
            EXPECT_EQ(record.CollideLine(0, float(x), float(y), float(sx), float(sy), float(angle), float(px), float(py),
                                         float(qx), float(qy)),
                      OracleCrosses(world, px, py, qx, qy));
        }
        CSkeletonSprite::Free(sprite);
    }
    EXPECT_GT(hits, checked / 10) << "the probes reach the inside too";
}

class SkeletonCollisionCases : public ::testing::Test {
  protected:
    void SetUp() override {
        sprite_ = KitSkeletonSprite(nullptr);
        ASSERT_TRUE(sprite_->IsValid());
    }
    void TearDown() override { CSkeletonSprite::Free(sprite_); }
    CSkeletonSprite* sprite_ = nullptr;
};

TEST_F(SkeletonCollisionCases, RectanglesEllipsesAndDegenerateShapes) {
    // The fixture's box is the square of side 10 around the root at (10, -20) from the skeleton's place.
    CSkeletonInstance record(sprite_);
    SkeletonBoundsRect box;
    ASSERT_TRUE(record.GetBoundingBox(&box, 0, 100, 100, 1, 1, 0));
    EXPECT_FLOAT_EQ(box.left, 105);
    EXPECT_FLOAT_EQ(box.right, 115);
    EXPECT_FLOAT_EQ(box.top, 75);
    EXPECT_FLOAT_EQ(box.bottom, 85);
    EXPECT_TRUE(record.CollideRectangle(0, 100, 100, 1, 1, 0, 90, 70, 108, 78)) << "overlapping a corner";
    EXPECT_FALSE(record.CollideRectangle(0, 100, 100, 1, 1, 0, 107, 77, 113, 83)) << "wholly inside meets no edge";
    EXPECT_FALSE(record.CollideRectangle(0, 100, 100, 1, 1, 0, 0, 0, 50, 50));
    EXPECT_TRUE(record.CollideBox(0, 100, 100, 1, 1, 0, {100, 70, 120, 90}));
    EXPECT_TRUE(record.CollideBox(0, 100, 100, 2, 2, 30, {100, 70, 120, 90}));
    EXPECT_FALSE(record.CollideBox(0, 100, 100, 1, 1, 0, {110, 80, 110, 80})) << "an empty ellipse";
    EXPECT_FALSE(record.CollideBox(0, 100, 100, 0, 1, 0, {100, 70, 120, 90})) << "a zero scale";
    EXPECT_FALSE(record.CollideBox(0, 100, 100, 1, 1, 0, {NAN, 70, 120, 90}));
    EXPECT_FALSE(record.CollidePoint(0, 100, 100, 1, 1, 0, NAN, 80));
}

TEST_F(SkeletonCollisionCases, WithoutBoundingBoxesNothingCollides) {
    const std::string json = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}]})";
    CSkeletonSprite* plain = KitSkeletonSprite(nullptr, json);
    ASSERT_TRUE(plain->IsValid());
    CSkeletonInstance record(plain);
    record.Update(0, 0, 0, 1, 1, 0, nullptr, nullptr);
    SkeletonBoundsRect box;
    EXPECT_FALSE(record.GetBoundingBox(&box, 0, 0, 0, 1, 1, 0));
    EXPECT_FALSE(record.CollidePoint(0, 0, 0, 1, 1, 0, 0, 0));
    EXPECT_FALSE(record.GetMinMax(&box));
    CSkeletonSprite::Free(plain);
}

TEST_F(SkeletonCollisionCases, FindSlotListsTheTopmostFirstAndEdgesAreOutside) {
    SkVector<SkString> names;
    // Root at (110, 80) on screen: body (32 x 32) and the box (10 x 10) both cover (110, 80).
    CSkeletonInstance::FindSlot(sprite_, nullptr, nullptr, nullptr, 0, 100, 100, 1, 1, 0, 110, 80, &names);
    ASSERT_GE(names.size(), 2u);
    EXPECT_STREQ(names[0].c_str(), "box") << "drawn after the body";
    EXPECT_STREQ(names.back().c_str(), "body");
    CSkeletonInstance::FindSlot(sprite_, nullptr, nullptr, nullptr, 0, 100, 100, 1, 1, 0, 115, 80, &names);
    for (const SkString& name : names) EXPECT_STRNE(name.c_str(), "box") << "a point on the box's edge";
}

// The search's own record for a sprite without an instance goes however the search ends.
TEST_F(SkeletonCollisionCases, FindSlotRefusedAtAnyRequestKeepsNothing) {
    SkVector<SkString> names;
    for (heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
        heapcountdown::EachRefusal(
            [&] { CSkeletonInstance::FindSlot(sprite_, nullptr, "walk", nullptr, 0, 100, 100, 1, 1, 0, 110, 80, &names); },
            [&](const heapcountdown::Run& run) {
                EXPECT_TRUE(run.ending != heapcountdown::Ending::Completed || !names.empty());
                SkVector<SkString>().swap(names);
            },
            answer);
}

// A mesh triangle naming a vertex the mesh lacks is passed over: the slot search reads nothing past the
// mesh's world vertices (here the box's last corner, (105, 75), left behind in the shared scratch).
TEST_F(SkeletonCollisionCases, FindSlotSkipsMeshTrianglesPastTheVertices) {
    const SkSlotData* slot = SkSkeletonData_FindSlot(sprite_->data, "mesh");
    ASSERT_NE(slot, nullptr);
    auto* mesh =
        static_cast<SkMeshAttachment*>(SkSkin_GetAttachment(sprite_->data->defaultSkin, slot->index, "mesh"));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->worldVerticesLength, 6);
    // The file's triangle winds the other way from the one the search counts as inside; add both.
    for (uint16_t corner : {uint16_t{2}, uint16_t{1}, uint16_t{0}, uint16_t{3}, uint16_t{1}, uint16_t{0}})
        mesh->triangles.push_back(corner);
    const auto hitsMesh = [this](float px, float py) {
        SkVector<SkString> names;
        CSkeletonInstance::FindSlot(sprite_, nullptr, nullptr, nullptr, 0, 100, 100, 1, 1, 0, px, py, &names);
        return std::find(names.begin(), names.end(), "mesh") != names.end();
    };
    // The mesh covers (115, 76), (115, 60), (107, 60) on screen.
    EXPECT_TRUE(hitsMesh(112, 64));
    EXPECT_FALSE(hitsMesh(111, 72));
}

// Scales far past the frame make windows of some 10^16 points; the walks still end, and still find the
// overlap.
TEST_F(SkeletonCollisionCases, HugelyScaledWalksEnd) {
    CSkeletonInstance record(sprite_);
    const float scale = 1e7f;
    SkeletonBoundsRect box;
    ASSERT_TRUE(record.GetBoundingBox(&box, 0, 0, 0, scale, scale, 0));
    EXPECT_TRUE(record.CollideBox(0, 0, 0, scale, scale, 0, box));
    // An ellipse whose box covers a corner of the bounds that the ellipse itself misses.
    const float w = box.right - box.left, h = box.bottom - box.top;
    EXPECT_FALSE(record.CollideBox(0, 0, 0, scale, scale, 0,
                                   {box.left - w, box.top - h, box.left + w / 10, box.top + h / 10}));
}

TEST_F(SkeletonCollisionCases, BoundsQueriesIgnoreTheAngleOfThePose) {
    CSkeletonInstance record(sprite_);
    record.Update(0, 100, 100, 1, 1, 45, nullptr, nullptr);
    const char* name = nullptr;
    SkVector<float> points;
    ASSERT_EQ(record.GetNumBounds(), 1);
    ASSERT_TRUE(record.GetBounds(0, &name, &points));
    EXPECT_STREQ(name, "box");
    ASSERT_EQ(points.size(), 8u);
    EXPECT_FLOAT_EQ(points[0], 105);
    EXPECT_FLOAT_EQ(points[1], 85);
    EXPECT_FALSE(record.GetBounds(1, &name, &points));
    EXPECT_FALSE(record.GetBounds(-1, &name, &points));
}

} // namespace
