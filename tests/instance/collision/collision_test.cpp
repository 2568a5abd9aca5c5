/*
 * Checks instance collision in two ways: by worked examples whose edges are known, and by random
 * cases compared with a slow pixel-by-pixel answer computed separately. A typical test makes a
 * sprite from a text or pixel mask, places instances of it, and queries them with points, lines,
 * rectangles, ellipses or each other. Two things carry over between steps: the global whole-number
 * or fractional bounds mode, and the bounding box stored in each instance. The mode therefore has
 * to be set before a box is computed, and a box computed earlier must be refreshed after a change.
 * The later fixtures and tests add rotated boxes, nine-slice stretching and skeletal polygons to
 * the same scheme.
 */
#include "base/memory/memory_manager.h"
#include "instance/instance_world.h"
#include "instance/instances/run_pending.h"
#include "instance/skeletal_sprite.h"
#include "runtime/state/loaded_game.h"
#include "sprite/nine_slice.h"
#include "support/collector_root.h"
#include "support/section_recorder.h"

#include <cmath>
#include <random>
#include <set>

using world::Object;

namespace {

// Rows run top to bottom, one character per pixel: '#' is a pixel in the mask and '.' one outside
// it. The outer vector therefore takes the height and the string the width.
std::vector<std::string> Solid(int32_t w, int32_t h) {
    return std::vector<std::string>(h, std::string(w, '#'));
}

// The generator is taken by reference so that successive calls continue one sequence; a copy would
// hand every call the same mask.
std::vector<std::string> RandomMask(std::mt19937& rng, int32_t w, int32_t h) {
    std::vector<std::string> rows(h, std::string(w, '.'));
    std::bernoulli_distribution set(0.35);
    for (auto& row : rows)
        for (char& c : row)
            c = set(rng) ? '#' : '.';
    // Forces the middle pixel on, so a small mask cannot come out empty at 35 percent density. For
    // 5 by 2 this is row 1, column 2. Both sizes must be at least 1 for the index to be valid.
    rows[h / 2][w / 2] = '#';
    return rows;
}

class CollisionTest : public InstanceWorld {
  protected:
    // The base fixture has to be up before objects can be loaded. The single object loaded here is
    // number 0, the one Place creates its instances from.
    void SetUp() override {
        InstanceWorld::SetUp();
        ASSERT_TRUE(LoadObjects({Object("thing")}));
    }

    // A sprite of -1 gives an instance with no mask at all. The tests that loop over many rounds
    // remove their instances again through the room's DeleteInstance.
    CInstance* Place(int32_t sprite, float x, float y, float xscale = 1, float yscale = 1, float angle = 0) {
        CInstance* instance = Create(0, x, y);
        instance->SetSpriteIndex(sprite);
        instance->SetImageXScale(xscale);
        instance->SetImageYScale(yscale);
        instance->SetImageAngle(angle);
        return instance;
    }

    static void Move(CInstance* instance, float x, float y) { instance->SetPosition(x, y); }

    // This only writes the global flag. An instance whose box is already computed keeps the old
    // edges until it is moved, marked dirty or recomputed, which is why tests do one of these
    // after switching.
    static void SetIntegerBounds(bool on) { g_LoadedGame.integerBounds = on; }

    // The room pixels an unscaled, unrotated instance at a whole-number position covers.
    static std::set<std::pair<int, int>> Covered(const CInstance* instance) {
        // Pixel (u, v) of frame 0 lands at position minus origin plus (u, v): with x = 5, xOrigin
        // = 2 and u = 3 the room column is 6. Scale and angle are ignored and the casts drop
        // fractions, so the result holds only under the conditions stated above.
        const CSprite* sprite = Sprite_Get(instance->sprite_index);
        std::set<std::pair<int, int>> pixels;
        const uint8_t* mask = sprite->GetMaskData(0);
        for (int32_t v = 0; v < sprite->height; ++v)
            for (int32_t u = 0; u < sprite->width; ++u)
                if (sprite->MaskBitSet(u, v, mask))
                    pixels.insert(
                        {int(instance->x) - sprite->xOrigin + u, int(instance->y) - sprite->yOrigin + v});
        return pixels;
    }
};

TEST_F(CollisionTest, BoxOfASixteenPixelSpriteInBothModes) {
    const int32_t sprite = world::MaskSprite(Solid(16, 16), 0, 0, SPRITE_COLLISION_BOX);
    for (bool integer : {true, false}) {
        SCOPED_TRACE(integer);
        SetIntegerBounds(integer);
        CInstance* a = Place(sprite, 10, 20);
        a->ComputeBoundingBox(false);
        EXPECT_EQ(a->bbox_left, 10);
        EXPECT_EQ(a->bbox_top, 20);
        // Whole-number mode names the last pixel covered, 10 + 16 - 1 = 25, while fractional mode
        // names the edge after it, 26. The point queries below agree in both modes all the same:
        // 25.5 still lies in the last pixel and 26 is past it.
        EXPECT_EQ(a->bbox_right, integer ? 25 : 26);
        EXPECT_EQ(a->bbox_bottom, integer ? 35 : 36);
        EXPECT_FALSE(a->CollisionPoint(26, 20, true));
        EXPECT_TRUE(a->CollisionPoint(25.5f, 20, true));

        // Mirroring around an origin of 0 puts the sprite on the other side of x = 10, from -6 to
        // 10. Only the right edge depends on the mode, 9 or 10.
        a->SetImageXScale(-1);
        a->ComputeBoundingBox(false);
        EXPECT_EQ(a->bbox_left, integer ? -6 : -6);
        EXPECT_EQ(a->bbox_right, integer ? 9 : 10);
        m_room->DeleteInstance(a, true);
    }
}

TEST_F(CollisionTest, EdgesAndPixelCentres) {
    const int32_t sprite = world::MaskSprite(Solid(16, 16), 0, 0, SPRITE_COLLISION_BOX);
    CInstance* a = Place(sprite, 0, 0);
    CInstance* b = Place(sprite, 16, 0);
    struct Case {
        bool integer;
        float bx;
        bool hit;
    };
    // The fractional box of a ends at 16, so the last pixel centre inside it is 15.5. Starting b
    // at 15.4 takes in that centre and hits; starting at 15.7 overlaps by 0.3 but holds no centre
    // and misses. In whole-number mode a covers 0 to 15, so 15 shares a column and 16 does not.
    for (Case c : {Case{false, 16, false}, Case{false, 15.7f, false}, Case{false, 15.4f, true},
                   Case{true, 15, true}, Case{true, 16, false}}) {
        SetIntegerBounds(c.integer);
        Move(b, c.bx, 0);
        // Only b moves in this loop, so a has to be marked by hand or it would keep the box
        // computed under the previous mode.
        a->flags |= INSTANCE_BBOX_DIRTY;
        EXPECT_EQ(a->CollisionInstance(b, true), c.hit) << c.integer << " " << c.bx;
    }
    // An instance does not collide with itself, although its box trivially overlaps.
    EXPECT_FALSE(a->CollisionInstance(a, true));
    // At (4, 4) b overlaps a, and the point and rectangle below also meet it, so the flags alone
    // can account for the misses. A marked instance is skipped both as the other party and as the
    // one queried, and a dead one is skipped too.
    Move(b, 4, 4);
    b->flags |= INSTANCE_MARKED;
    EXPECT_FALSE(a->CollisionInstance(b, true));
    EXPECT_FALSE(b->CollisionPoint(5, 5, false));
    b->flags &= ~INSTANCE_MARKED;
    b->flags |= INSTANCE_DEAD;
    EXPECT_FALSE(b->CollisionRectangle(0, 0, 30, 30, false));
}

// The box shrinks to the single position (7, 9). Both queries include that position, so the misses
// show that the missing mask decides, not the geometry.
TEST_F(CollisionTest, WithoutAMaskSpriteTheBoxIsThePositionAndNothingCollides) {
    CInstance* a = Place(-1, 7, 9);
    a->ComputeBoundingBox(false);
    EXPECT_EQ(a->bbox_left, 7);
    EXPECT_EQ(a->bbox_right, 7);
    EXPECT_EQ(a->bbox_top, 9);
    EXPECT_FALSE(a->CollisionPoint(7, 9, false));
    EXPECT_FALSE(a->CollisionRectangle(0, 0, 20, 20, false));
}

TEST_F(CollisionTest, LinesAndDegenerateEllipses) {
    // Only the middle four pixels are set, so at (10, 10) the solid part spans 11 to 13 on both
    // axes and the outer ring of the sprite must not count.
    const int32_t sprite =
        world::MaskSprite({"....", ".##.", ".##.", "...."}, 0, 0, SPRITE_COLLISION_PRECISE);
    CInstance* a = Place(sprite, 10, 10);
    for (bool integer : {true, false}) {
        SetIntegerBounds(integer);
        a->flags |= INSTANCE_BBOX_DIRTY;
        EXPECT_FALSE(a->CollisionLine(0, 0, 5, 20, true));     // left of the box
        EXPECT_FALSE(a->CollisionLine(0, 9, 30, 10.5f, true)); // passes above
        EXPECT_TRUE(a->CollisionLine(0, 11, 30, 12, true));
        EXPECT_TRUE(a->CollisionLine(11.4f, 0, 11.4f, 30, true));
        // A flat ellipse is tested as its rectangle.
        EXPECT_EQ(a->CollisionEllipse(0, 11.2f, 30, 11.3f, true),
                  a->CollisionRectangle(0, 11.2f, 30, 11.3f, true));
        // The first ellipse is centred on (11, 11) with radius 6 and holds solid pixels. The
        // second has centre 5.5 and radius 5.5: the corner of its bounding rectangle touches (11,
        // 11), but the curve itself stays well short of it.
        EXPECT_TRUE(a->CollisionEllipse(5, 5, 17, 17, true));
        EXPECT_FALSE(a->CollisionEllipse(0, 0, 11, 11, true));
    }
}

TEST_F(CollisionTest, BoxModeMatchesBruteForceOnRandomCases) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> position(-20, 20), scale(0.6f, 2.5f);
    std::uniform_int_distribution<int> size(2, 12), origin(0, 6);
    std::bernoulli_distribution flip(0.5);
    for (bool integer : {true, false}) {
        SetIntegerBounds(integer);
        for (int round = 0; round < 300; ++round) {
            // The order in which arguments draw from the generator is up to the compiler, so a
            // round's numbers may differ between builds. That does no harm, because the expected
            // answer is worked out from the instances actually built.
            const int32_t sa = world::MaskSprite(Solid(size(rng), size(rng)), origin(rng), origin(rng),
                                                 SPRITE_COLLISION_BOX);
            const int32_t sb = world::MaskSprite(Solid(size(rng), size(rng)), origin(rng), origin(rng),
                                                 SPRITE_COLLISION_BOX);
            const float xsA = flip(rng) ? -scale(rng) : scale(rng),
                        xsB = flip(rng) ? -scale(rng) : scale(rng);
            CInstance* a = Place(sa, position(rng), position(rng), xsA, 1.5f);
            CInstance* b = Place(sb, position(rng), position(rng), xsB, 1);
            // This call has to come before the loop: it refreshes the two boxes whose edges the
            // loop reads.
            const bool hit = a->CollisionInstance(b, true);
            // Whole-pixel boxes share a pixel; fractional boxes share a pixel centre.
            bool expected = false;
            // The range is wide enough for every case: a position of at most 20 plus 12 pixels at
            // scale 2.5 reaches 50. Widen it if the sizes, scales or positions above grow.
            for (int column = -80; column <= 80 && !expected; ++column) {
                for (int row = -80; row <= 80 && !expected; ++row) {
                    if (integer) {
                        expected = column >= a->bbox_left && column <= a->bbox_right &&
                                   column >= b->bbox_left && column <= b->bbox_right && row >= a->bbox_top &&
                                   row <= a->bbox_bottom && row >= b->bbox_top && row <= b->bbox_bottom;
                    } else {
                        const float cx = column + 0.5f, cy = row + 0.5f;
                        // The left and top edges are exclusive and the right and bottom ones
                        // inclusive, which matters only when an edge falls exactly on a centre. An
                        // edge at 15.5 leaves that centre out as a left edge and takes it in as a
                        // right edge.
                        expected = cx > std::max(a->bbox_left, b->bbox_left) &&
                                   cx <= std::min(a->bbox_right, b->bbox_right) &&
                                   cy > std::max(a->bbox_top, b->bbox_top) &&
                                   cy <= std::min(a->bbox_bottom, b->bbox_bottom);
                    }
                }
            }
            ASSERT_EQ(hit, expected) << "mode " << integer << " round " << round;
            m_room->DeleteInstance(a, true);
            m_room->DeleteInstance(b, true);
        }
    }
}

TEST_F(CollisionTest, PreciseTestsMatchBruteForceOnRandomMasks) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> position(-12, 12), size(2, 13), origin(0, 5), corner(-20, 24);
    for (bool integer : {true, false}) {
        SetIntegerBounds(integer);
        for (int round = 0; round < 300; ++round) {
            const int32_t sa = world::MaskSprite(RandomMask(rng, size(rng), size(rng)), origin(rng),
                                                 origin(rng), SPRITE_COLLISION_PRECISE);
            const int32_t sb = world::MaskSprite(RandomMask(rng, size(rng), size(rng)), origin(rng),
                                                 origin(rng), SPRITE_COLLISION_PRECISE);
            // Positions are whole numbers and scale and angle keep their defaults, as Covered
            // requires. Comparing the two pixel sets is then an exact answer in either bounds
            // mode.
            CInstance* a = Place(sa, position(rng), position(rng));
            CInstance* b = Place(sb, position(rng), position(rng));
            const auto coveredA = Covered(a), coveredB = Covered(b);
            bool shared = false;
            for (const auto& pixel : coveredA)
                shared = shared || coveredB.count(pixel) > 0;
            ASSERT_EQ(a->CollisionInstance(b, true), shared)
                << "instances, mode " << integer << " round " << round;

            const int px = corner(rng), py = corner(rng);
            ASSERT_EQ(a->CollisionPoint(px, py, true), coveredA.count({px, py}) > 0)
                << "point, round " << round;

            // The corners come in any order, so the check sorts them with min and max. Both ends
            // are inclusive: a rectangle from 3 to 3 still covers column 3.
            int x1 = corner(rng), y1 = corner(rng), x2 = corner(rng), y2 = corner(rng);
            bool inRect = false;
            for (const auto& [u, v] : coveredA)
                inRect = inRect || (u >= std::min(x1, x2) && u <= std::max(x1, x2) && v >= std::min(y1, y2) &&
                                    v <= std::max(y1, y2));
            ASSERT_EQ(a->CollisionRectangle(x1, y1, x2, y2, true), inRect) << "rectangle, round " << round;

            // Equal corners would give a radius of zero and a division by zero below, so they are
            // pulled 3 apart. Flat ellipses are covered by the test of degenerate ones.
            if (x1 == x2) x2 += 3;
            if (y1 == y2) y2 += 3;
            const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
            const float rx = std::abs(x2 - x1) / 2.0f, ry = std::abs(y2 - y1) / 2.0f;
            bool inEllipse = false;
            for (const auto& [u, v] : coveredA) {
                // A pixel is judged by its whole-number coordinates, not its centre, and the rim
                // counts as inside. For corners 0 and 4 on both axes the centre and radius are 2:
                // pixel (0, 2) gives exactly 1 and is in, pixel (0, 0) gives 2 and is out.
                const float ex = (u - cx) / rx, ey = (v - cy) / ry;
                inEllipse = inEllipse || ex * ex + ey * ey <= 1.0f;
            }
            ASSERT_EQ(a->CollisionEllipse(x1, y1, x2, y2, true), inEllipse) << "ellipse, round " << round;

            m_room->DeleteInstance(a, true);
            m_room->DeleteInstance(b, true);
        }
    }
}

} // namespace

namespace {

// The collision work is timed in profiler sections: the instance test (1) around the boxes it refreshes
// (2) and the two-mask test (3); applying pending changes is the active lists' section (7).
TEST_F(CollisionTest, CollisionWorkIsTimedInProfilerSections) {
    const int32_t sprite = world::MaskSprite(Solid(4, 4), 0, 0, SPRITE_COLLISION_PRECISE);
    CInstance* a = Place(sprite, 0, 0);
    CInstance* b = Place(sprite, 2, 2);
    // Created after the instances are placed, so that the setup leaves nothing in the recording.
    SectionRecorder sections;
    EXPECT_TRUE(a->CollisionInstance(b, true));
    // A plus with a number opens a section and a minus closes the innermost one. Here section 1
    // encloses two box refreshes, one per instance, and then the mask test.
    EXPECT_EQ(sections.Take(), "+1+2-+2-+3--");
    Move(b, 10, 10);
    EXPECT_FALSE(a->CollisionInstance(b, true)); // rejected on the boxes: no mask test
    // Only b has moved, so one box is refreshed and the other is reused. A second +2- here would
    // mean that unchanged boxes are being recomputed.
    EXPECT_EQ(sections.Take(), "+1+2--");
    Run_ApplyPendingChanges();
    EXPECT_EQ(sections.Take(), "+7-");
}

TEST_F(CollisionTest, RotatedRectanglesContainExactlyThePointsOfTheTurnedBox) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> angle(-180, 180), scale(0.5f, 3), point(-30, 30);
    const int32_t sprite = world::MaskSprite(Solid(12, 6), 3, 2, SPRITE_COLLISION_ROTATED_RECT);
    CInstance* a = Place(sprite, 0.25f, -1.5f);
    // These follow from the 12 by 6 sprite and its origin (3, 2): 0 - 3, 0 - 2, 12 - 3 and 6 - 2.
    // They must change together with the sprite.
    const float l = -3, t = -2, r = 9, b = 4; // the sprite's box around its origin
    for (int round = 0; round < 2000; ++round) {
        const float xs = scale(rng), ys = scale(rng), degrees = angle(rng);
        a->SetImageXScale(xs);
        a->SetImageYScale(ys);
        a->SetImageAngle(degrees);
        const float px = point(rng), py = point(rng);
        // Back into the unturned frame around (x - 0.5, y - 0.5).
        const double theta = degrees * 3.141592653589793 / 180.0;
        const double dx = px - (a->x - 0.5), dy = py - (a->y - 0.5);
        // Undoes a counter-clockwise turn with y pointing down. At 90 degrees a point straight
        // above the origin, dx = 0 and dy = -1, comes back as u = 1, v = 0, on the sprite's own x
        // axis.
        const double u = std::cos(theta) * dx - std::sin(theta) * dy,
                     v = std::sin(theta) * dx + std::cos(theta) * dy;
        const double margin = 1e-3;
        // Each value is the distance to the nearer of two opposite sides, positive inside and
        // negative outside. Points within the margin of a side line are skipped, since rounding
        // could settle them either way.
        const double du = std::min(u - l * xs, r * xs - u), dv = std::min(v - t * ys, b * ys - v);
        if (std::fabs(du) < margin || std::fabs(dv) < margin) continue;
        OrientedBox box;
        a->GetOrientedBox(&box);
        ASSERT_EQ(box.ContainsPoint(px, py), du > 0 && dv > 0) << "round " << round;
        a->ComputeBoundingBox(false);
        // The point query needs both the upright box and the turned one. They are not nested,
        // because the turned box sits half a pixel up and to the left: unturned, a strip along its
        // left and top lies outside the upright box.
        const bool inBox =
            px >= a->bbox_left && px < a->bbox_right && py >= a->bbox_top && py < a->bbox_bottom;
        ASSERT_EQ(a->CollisionPoint(px, py, false), inBox && du > 0 && dv > 0) << "round " << round;
    }
}

} // namespace

namespace {

// A run-time sprite made from pixels whose alpha is random (0 or 255): its masks and box are built
// from the pixels, as for sprite_add.
int32_t RealSprite(std::mt19937& rng, int32_t w, int32_t h, int32_t ox, int32_t oy) {
    std::bernoulli_distribution set(0.4);
    // Four bytes per pixel, all set to 200; the loop then overwrites only the fourth, the alpha.
    // The middle pixel is always opaque so the mask is not empty: for 3 by 2 that is index 1 * 3 +
    // 1 = 4.
    std::vector<uint8_t> pixels(static_cast<size_t>(w * h) * 4, 200);
    for (int32_t i = 0; i < w * h; ++i)
        pixels[static_cast<size_t>(i) * 4 + 3] = set(rng) || i == (h / 2) * w + w / 2 ? 255 : 0;
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(index);
    // A non-fatal check, because a fatal one cannot be used in a function that returns a value.
    // The caller deletes the returned sprite.
    EXPECT_TRUE(sprite->LoadFromFileData(pixels.data(), w, h, 1, true, true, false, ox, oy, true));
    sprite->index = index;
    return index;
}

// Whether the instance's sprite has an opaque pixel under the room point (px, py): the point taken back
// through the instance's position, angle and scales into frame pixels, read from the bitmap itself.
bool OpaqueAt(const CInstance* instance, double px, double py) {
    const CSprite* sprite = Sprite_Get(instance->sprite_index);
    const double theta = -instance->image_angle * 3.141592653589793 / 180.0;
    const double dx = px - instance->x, dy = py - instance->y;
    // The turn is undone first, then the scale, then the origin is added back. Unturned, with x =
    // 10, scale 2 and xOrigin 1, the room point 13.5 gives 3.5 / 2 + 1 = 2.75, which is column 2.
    // A scale of 0 must not be passed in.
    const double u = (dy * std::sin(theta) + dx * std::cos(theta)) / instance->image_xscale + sprite->xOrigin;
    const double v = (dy * std::cos(theta) - dx * std::sin(theta)) / instance->image_yscale + sprite->yOrigin;
    // Has to precede the casts, which round toward zero: -0.5 would otherwise read column 0
    // instead of missing.
    if (u < 0 || v < 0 || u >= sprite->width || v >= sprite->height) return false;
    const uint32_t pixel =
        sprite->bitmaps[0]->GetPixels()[static_cast<int>(v) * sprite->width + static_cast<int>(u)];
    return (pixel >> 24) != 0;
}

TEST_F(CollisionTest, RealSpriteMasksMatchTheirPixelsUnderScaleAndRotation) {
    std::mt19937 rng(4321);
    std::uniform_int_distribution<int> position(-10, 10), size(2, 11), origin(0, 5), turn(0, 3);
    const float scales[] = {1, 2, 3, -1, -2};
    std::uniform_int_distribution<int> pick(0, 4);
    SetIntegerBounds(false);
    for (int round = 0; round < 300; ++round) {
        const int32_t sa = RealSprite(rng, size(rng), size(rng), origin(rng), origin(rng));
        const int32_t sb = RealSprite(rng, size(rng), size(rng), origin(rng), origin(rng));
        ASSERT_NE(Sprite_Get(sa)->GetMaskData(0), nullptr);
        // Only a is turned, in odd rounds and by quarter turns, so pixel edges stay on whole
        // coordinates and sampling the centres gives a definite answer.
        const bool rotate = round % 2 == 1;
        CInstance* a = Place(sa, position(rng), position(rng), scales[pick(rng)], scales[pick(rng)],
                             rotate ? 90.0f * turn(rng) : 0.0f);
        CInstance* b = Place(sb, position(rng), position(rng), scales[pick(rng)], scales[pick(rng)]);
        // Shared pixel centres anywhere near the two.
        bool expected = false;
        // The furthest reach is 10 + 11 * 3 = 43, so 60 leaves room to spare.
        for (int column = -60; column <= 60 && !expected; ++column)
            for (int row = -60; row <= 60 && !expected; ++row)
                expected = OpaqueAt(a, column + 0.5, row + 0.5) && OpaqueAt(b, column + 0.5, row + 0.5);
        ASSERT_EQ(a->CollisionInstance(b, true), expected) << "round " << round;
        // The instances go before the sprites they refer to.
        m_room->DeleteInstance(a, true);
        m_room->DeleteInstance(b, true);
        Sprite_Delete(sa);
        Sprite_Delete(sb);
    }
}

} // namespace

namespace {

// The nine-slice setting is a script object: here the collector runs, on the main thread, and frees it.
class NineSliceCollisionTest : public CollisionTest {
  protected:
    void SetUp() override {
        CollisionTest::SetUp();
        g_GCEnabled = true;
        GC_SetThreadSetting(false);
        testroots::InstallCollectorRoot();
    }
    // The order matters: the world is torn down while the collector root is still installed, and
    // the collector is stopped last.
    void TearDown() override {
        CollisionTest::TearDown();
        testroots::RemoveCollectorRoot();
        GC_StopThread();
    }
};

// A 16 x 16 sprite whose mask covers 2..13 on both axes, drawn as nine slices of 4: stretched three times
// across, the left margin stays in its corner slice and the right one moves out with the stretch, so the
// box runs 2..46 across (a plain scale would give 6..42).
TEST_F(NineSliceCollisionTest, SpritesCollideWithTheirStretchedBox) {
    const int32_t index =
        world::MaskSprite({"................", "................", "..############..", "..############..",
                           "..############..", "..############..", "..############..", "..############..",
                           "..############..", "..############..", "..############..", "..############..",
                           "..############..", "..############..", "................", "................"},
                          0, 0, SPRITE_COLLISION_BOX);
    // Not deleted here, since the collector frees it.
    auto* slices = new CNineSliceData();
    slices->left = slices->top = slices->right = slices->bottom = 4;
    slices->enabled = 1;
    Sprite_Get(index)->SetNineSlice(slices);
    CInstance* a = Place(index, 10, 20, 3, 1);
    for (bool integer : {false, true}) {
        SCOPED_TRACE(integer);
        SetIntegerBounds(integer);
        a->SetImageAngle(0);
        a->ComputeBoundingBox(false);
        // At x = 10 the stretched box of 2 to 46 gives 12 and 56, or 55 as the last whole pixel. A
        // plain scale would give a left edge of 16, so this check tells the two apart.
        EXPECT_EQ(a->bbox_left, 12);
        EXPECT_EQ(a->bbox_top, 22);
        EXPECT_EQ(a->bbox_right, integer ? 55 : 56);
        EXPECT_EQ(a->bbox_bottom, integer ? 33 : 34);
        EXPECT_TRUE(a->CollisionPoint(13, 25, false));
        EXPECT_FALSE(a->CollisionPoint(11, 25, false));

        // Turned a quarter counter-clockwise, the box spans the stretched length upwards.
        a->SetImageAngle(90);
        a->ComputeBoundingBox(false);
        // The offsets swap axes: x runs from 10 + 2 to 10 + 14, and y from 20 - 46 = -26 to 20 - 2
        // = 18. The turn goes through sines and cosines, hence the tolerance.
        EXPECT_NEAR(a->bbox_left, 12, 1e-4);
        EXPECT_NEAR(a->bbox_right, integer ? 23 : 24, 1e-4);
        EXPECT_NEAR(a->bbox_top, -26, 1e-4);
        EXPECT_NEAR(a->bbox_bottom, integer ? 17 : 18, 1e-4);
    }
    SetIntegerBounds(false);
    a->SetImageAngle(0);
    OrientedBox box;
    a->GetOrientedBox(&box);
    // The oriented box is the fractional one moved by half a pixel: 12, 56 and 34 become 11.5,
    // 55.5 and 33.5.
    EXPECT_FLOAT_EQ(box.x[0], 11.5f);
    EXPECT_FLOAT_EQ(box.x[1], 55.5f);
    EXPECT_FLOAT_EQ(box.y[2], 33.5f);
}

// A diamond of radius 10 at (100, 100): the shapes near the corner of its box at (107, 107) meet the box
// but not the diamond; the others cross the diamond.
TEST_F(CollisionTest, ASkeletonsPolygonsDecideOnlyWhenPrecisionIsAskedOfAPreciseSprite) {
    // Each entry holds the same query at two places, and the bool passed through is the query's
    // request for precision. The diamond holds points whose x and y distances from (100, 100) add
    // up to at most 10: the corner point (107, 107) adds up to 14, the crossing point (101, 101)
    // to 2.
    struct Shape {
        const char* name;
        std::function<bool(CInstance*, bool)> corner, crossing;
    };
    const Shape shapes[] = {
        {"point", [](CInstance* i, bool p) { return i->CollisionPoint(107, 107, p); },
         [](CInstance* i, bool p) { return i->CollisionPoint(101, 101, p); }},
        {"rectangle", [](CInstance* i, bool p) { return i->CollisionRectangle(106, 106, 108, 108, p); },
         [](CInstance* i, bool p) { return i->CollisionRectangle(104, 98, 115, 102, p); }},
        {"line", [](CInstance* i, bool p) { return i->CollisionLine(104, 109, 109, 104, p); },
         [](CInstance* i, bool p) { return i->CollisionLine(95, 100, 115, 100, p); }},
        {"ellipse", [](CInstance* i, bool p) { return i->CollisionEllipse(105, 105, 109, 109, p); },
         [](CInstance* i, bool p) { return i->CollisionEllipse(104, 96, 116, 104, p); }},
    };
    CInstance* precise = Place(world::SkeletalSprite(10, true), 100, 100);
    CInstance* plain = Place(world::SkeletalSprite(10, false), 100, 100);
    precise->ComputeBoundingBox(false);
    EXPECT_EQ(precise->bbox_left, 90);
    EXPECT_EQ(precise->bbox_right, 110);
    EXPECT_EQ(precise->bbox_top, 90);
    EXPECT_EQ(precise->bbox_bottom, 110);
    EXPECT_TRUE(precise->flags & INSTANCE_PRECISE_BOX) << "the polygons are the precise shape";
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        EXPECT_TRUE(shape.corner(precise, false)) << "the box alone, when precision is not asked";
        EXPECT_FALSE(shape.corner(precise, true));
        EXPECT_TRUE(shape.crossing(precise, true));
    }
    // The point test asks the sprite whether it is precise; the others go by the box, which the skeleton
    // made precise.
    EXPECT_TRUE(plain->CollisionPoint(107, 107, true));
    EXPECT_FALSE(plain->CollisionRectangle(106, 106, 108, 108, true));
}

// A skeletal instance against a 4 x 4 box: at (106, 106) the box meets the diamond's box only; at
// (101, 101) the diamond itself.
TEST_F(CollisionTest, ASkeletalInstanceTestsItsPolygonsOnlyWhenEitherSpriteIsPrecise) {
    CInstance* precise = Place(world::SkeletalSprite(10, true), 100, 100);
    CInstance* plain = Place(world::SkeletalSprite(10, false), 100, 100);
    CInstance* box = Place(world::MaskSprite(Solid(4, 4), 0, 0, SPRITE_COLLISION_BOX), 106, 106);
    struct Case {
        CInstance* skeletal;
        float at;
        bool hit;
    };
    // The nearest corner of the small box at 106 is 6 + 6 = 12 from the centre, outside the
    // diamond but inside its box of 90 to 110. At 101 the sum is 2, and at 111 even the boxes are
    // apart.
    for (const Case& c : {Case{plain, 106, true}, Case{precise, 106, false}, Case{precise, 101, true},
                          Case{plain, 111, false}}) {
        Move(box, c.at, c.at);
        EXPECT_EQ(c.skeletal->CollisionInstance(box, true), c.hit) << (c.skeletal == plain) << " at " << c.at;
        // The skeletal instance can be the caller or the argument, and both must give the same
        // answer.
        EXPECT_EQ(box->CollisionInstance(c.skeletal, true), c.hit) << "the other way round";
    }

    // Given its skeletal sprite as its own mask, an instance is tested as any other: the polygons decide
    // only for one without a mask.
    precise->mask_index = precise->sprite_index;
    Move(box, 106, 106);
    const bool byBox = precise->CollisionInstance(box, true);
    EXPECT_TRUE(byBox) << "the boxes meet; no polygon test";
    EXPECT_EQ(box->CollisionInstance(precise, true), byBox);
    precise->mask_index = -1;

    // Without polygons the skeleton's box is its sprite's margins.
    CInstance* bare = Place(world::SkeletalSprite(0, false), 100, 100);
    bare->ComputeBoundingBox(false);
    // The box reaches 32 to either side of x = 100. The point (70, 70) lies inside it, so the box
    // alone is enough for a hit.
    EXPECT_EQ(bare->bbox_left, 68);
    EXPECT_EQ(bare->bbox_right, 132);
    EXPECT_TRUE(bare->CollisionPoint(70, 70, false));
}

} // namespace
