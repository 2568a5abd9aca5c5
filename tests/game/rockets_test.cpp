// The six rockets on the running game: their flight, where they leave play, which meetings make them
// explode, and what they do to the ram.
#include "game/hazards_world.h"
#include "gfx/draw/draw_state.h"
#include "sprite/sprite_table.h"

#include <iterator>
#include <utility>
#include <vector>

namespace {

using namespace hazards;
using Rockets = HazardWorld;

struct Flight {
    int32_t object;
    float startX;
    float hspeed;
    int32_t moves; // moves after which the rocket stands past its limit
    float lastX;   // where it stands then; the next Step deactivates it
    float imageSpeed;
};

// Left-moving from 2220 and right-moving from -300, all in flight together on rows of their own: a
// rocket on its limit flies on (strict test), so the Step after the last move past it deactivates the
// rocket, which never explodes.
TEST_F(Rockets, FlyAcrossAndAreDeactivatedByTheStepThatFindsThemPastTheirLimit) {
    const Flight flights[] = {
        {kRocketLeft, 2220, -6, 421, -306, 0.2f},     {kRocketLeft, 2220, -4, 631, -304, 0.2f},
        {kRocketRight, -300, 6, 421, 2226, 0.2f},     {kRocketRight, -300, 4, 631, 2224, 0.2f},
        {kRocketLeftPro, 2220, -6, 421, -306, 0.01f}, {kRocketRightPro, -300, 4, 631, 2224, 0.01f},
    };
    GAME_START(StartGame());
    std::vector<CInstance*> rockets;
    for (const Flight& flight : flights) {
        const float y = -1000.0f - 100.0f * static_cast<float>(rockets.size());
        CInstance* rocket = Make(flight.object, flight.startX, y);
        EXPECT_EQ(rocket->depth, -y);
        EXPECT_FLOAT_EQ(rocket->image_speed, flight.imageSpeed);
        const float sign = flight.hspeed > 0 ? 1.0f : -1.0f;
        EXPECT_TRUE(rocket->hspeed == 4 * sign || rocket->hspeed == 6 * sign) << rocket->hspeed;
        SetNumber(rocket, GV_hspeed, flight.hspeed);
        rockets.push_back(rocket);
    }
    for (int32_t frame = 1; frame <= 640; ++frame) {
        driver.Frames(1);
        for (size_t i = 0; i < rockets.size(); ++i) {
            const Flight& flight = flights[i];
            SCOPED_TRACE(testing::Message()
                         << "object " << flight.object << " hspeed " << flight.hspeed << " frame " << frame);
            const int32_t id = rockets[i]->id;
            if (frame == flight.moves - 1) {
                EXPECT_EQ(rockets[i]->x, flight.lastX - flight.hspeed) << "on the limit";
            }
            if (frame <= flight.moves) {
                EXPECT_FALSE(Deactivated(id)) << "flies on from the limit";
            }
            if (frame >= flight.moves) {
                EXPECT_EQ(rockets[i]->x, flight.lastX) << "no longer moves";
            }
            if (frame > flight.moves) {
                EXPECT_TRUE(Deactivated(id));
            }
        }
        if (HasFailure()) return;
    }
    EXPECT_EQ(GameDriver::Count(kExplosion), 0);
}

// A deactivated rocket takes no part in collisions: a right rocket flying through it goes on.
TEST_F(Rockets, DeactivatedRocketNeverExplodes) {
    GAME_START(StartGame());
    CInstance* left = Make(kRocketLeft, -298, -1000);
    SetNumber(left, GV_hspeed, -6);
    driver.Frames(2);
    ASSERT_TRUE(Deactivated(left->id));
    CInstance* right = Make(kRocketRight, -304, -1000);
    driver.Frames(3);
    EXPECT_TRUE(Alive(right->id));
    EXPECT_TRUE(Deactivated(left->id));
    EXPECT_EQ(GameDriver::Count(kExplosion), 0);
}

TEST_F(Rockets, SpeedIsFourOrSixTopAndDownTakeTheirDepthFromX) {
    GAME_START(StartGame());
    bool seen[2][2] = {};
    for (int32_t i = 0; i < 20; ++i) {
        CInstance* left = Make(kRocketLeft, 3000, 3000 + 50 * i);
        CInstance* down = Make(kRocketDown, -3000 - 300 * i, -3000);
        ASSERT_TRUE(left->hspeed == -4 || left->hspeed == -6) << left->hspeed;
        ASSERT_TRUE(down->hspeed == 4 || down->hspeed == 6) << down->hspeed;
        seen[0][left->hspeed == -6] = seen[1][down->hspeed == 6] = true;
        EXPECT_EQ(down->depth, 3000 + 300 * i);
    }
    CInstance* top = Make(kRocketTop, 1234, -4000);
    EXPECT_LT(top->hspeed, 0);
    EXPECT_EQ(top->depth, -1234);
    EXPECT_TRUE(seen[0][0] && seen[0][1] && seen[1][0] && seen[1][1]);
}

struct Meeting {
    int32_t first, second;
    int32_t explosions;
    int32_t survivor; // the object left flying, -1 for none
};

// Each pair meets on a row of its own, all in the same step.
TEST_F(Rockets, MeetingsBetweenRockets) {
    const Meeting meetings[] = {
        {kRocketLeft, kRocketRight, 2, -1},
        {kRocketLeft, kRocketLeft, 2, -1},
        {kRocketLeftPro, kRocketRight, 1, kRocketRight},
        {kRocketRightPro, kRocketLeft, 1, kRocketLeft},
        {kRocketLeftPro, kRocketRightPro, 0, -1},
        {kRocketTop, kRocketDown, 2, -1},
        {kRocketTop, kRocketLeft, 0, -1},
    };
    GAME_START(StartGame());
    std::vector<std::pair<CInstance*, CInstance*>> pairs;
    for (size_t i = 0; i < std::size(meetings); ++i) {
        const float y = -1000.0f - 200.0f * static_cast<float>(i);
        pairs.emplace_back(Make(meetings[i].first, 1000, y), Make(meetings[i].second, 1000, y));
    }
    driver.Frames(1);
    for (size_t i = 0; i < std::size(meetings); ++i) {
        const Meeting& meeting = meetings[i];
        SCOPED_TRACE(testing::Message() << meeting.first << " meets " << meeting.second);
        const float y = -1000.0f - 200.0f * static_cast<float>(i);
        int32_t explosions = 0;
        for (CInstance* at = GameDriver::First(kExplosion); at != nullptr; at = at->roomNext)
            explosions += at->object_index == kExplosion && at->y == y;
        EXPECT_EQ(explosions, meeting.explosions);
        EXPECT_EQ(Alive(pairs[i].first->id), meeting.explosions == 0);
        EXPECT_EQ(Alive(pairs[i].second->id), meeting.explosions == 0 || meeting.second == meeting.survivor);
    }
}

// obj_ROCKET_down destroys the ram itself, through a `with` on its id, before itself; obj_ROCKET_top
// destroys only itself, once, though its event asks twice (the ram's own event with it destroys the
// ram). A side rocket explodes at its own position on touching the ram, whose death comes from the
// damage area in the next collision phase.
TEST_F(Rockets, AgainstTheRam) {
    GAME_START(StartGame());
    driver.MoveMouse(960, 540);
    for (int32_t object : {kRocketDown, kRocketTop, kRocketRight}) {
        SCOPED_TRACE(testing::Message() << "object " << object);
        CInstance* ram = Make(OBJ_RAM, 960, 540);
        const int32_t ramId = ram->id;
        CInstance* rocket = Make(object, 960, 530);
        const float x = rocket->x;
        driver.Frames(1);
        ASSERT_EQ(GameDriver::Count(object), 0);
        ASSERT_EQ(GameDriver::Count(kExplosion), 1) << "one Destroy event";
        CInstance* blast = GameDriver::First(kExplosion);
        EXPECT_EQ(blast->y, 530);
        EXPECT_NE(blast->x, x) << "where the rocket was after its move";
        if (object == kRocketDown) {
            EXPECT_FALSE(Alive(ramId)) << "the rocket destroyed the ram";
            EXPECT_EQ(GameDriver::Count(OBJ_RAM_DEAD), 1) << "through its Destroy event";
        }
        if (object == kRocketRight) {
            ASSERT_TRUE(Alive(ramId));
            driver.Frames(1);
            EXPECT_FALSE(Alive(ramId)) << "the damage area killed it";
        }
        // Clear the stage for the next member.
        for (CInstance* left = GameDriver::First(OBJ_RAM); left != nullptr; left = GameDriver::First(OBJ_RAM))
            Instance_Destroy(left);
        driver.Frames(30);
        SpiedCalls().clear();
    }
}

// Each member asks for its own sprite; only the plain left and right rockets lay a shadow under it.
// With the sprites out of the table each draw stops at the one it asks for.
TEST_F(Rockets, EachDrawsItsOwnSpriteAndOnlyThePlainOnesAShadow) {
    const struct {
        int32_t object;
        int32_t sprite;
        bool shadow;
    } cases[] = {
        {kRocketLeft, 21, true},     {kRocketRight, 20, true}, {kRocketLeftPro, 22, false},
        {kRocketRightPro, 23, false}, {kRocketTop, 17, false},  {kRocketDown, 19, false},
    };
    GAME_START(StartGame());
    std::vector<CInstance*> rockets;
    for (const auto& c : cases)
        rockets.push_back(Make(c.object, 500, -2000.0f - 200.0f * static_cast<float>(rockets.size())));
    for (int32_t sprite = 17; sprite <= 23; ++sprite)
        ASSERT_TRUE(Sprite_Delete(sprite));
    for (size_t i = 0; i < rockets.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(Game_ObjectName(c.object));
        SpiedCalls().clear();
        EXPECT_EQ(SpriteAskedFor(rockets[i]), c.sprite);
        EXPECT_EQ(GR_Draw_GetAlpha(), 1.0f);
        const double x = rockets[i]->x, y = rockets[i]->y;
        const std::vector<std::vector<double>> expected =
            c.shadow ? std::vector<std::vector<double>>{{x - 50, y - 20, x + 50, y + 10, 0, 0, 0}}
                     : std::vector<std::vector<double>>{};
        EXPECT_EQ(CallsOf(GF_draw_ellipse_colour), expected);
    }
}

} // namespace
