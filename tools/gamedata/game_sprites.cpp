/*
 * Draws each game sprite in code and returns them all as one ordered list. Small helpers paint a
 * ram, a robot, a flyer, a rocket or a button onto a canvas, varying the picture by frame number.
 * Frames runs such a painter once per animation frame, while MaskOnly turns a yes/no test on
 * coordinates into a packed bit mask without any picture. GameData_Sprites calls these two in a
 * fixed order, and a sprite's place in that order is its index, which the enum in the header and
 * the drawing code rely on.
 */
#include "gamedata/game_sprites.h"

#include <cmath>
#include <functional>

namespace {

constexpr Rgba kWool{236, 232, 220, 255}, kDark{40, 36, 44, 255}, kHorn{196, 160, 96, 255};
constexpr Rgba kSteel{150, 160, 176, 255}, kSteelDark{86, 94, 110, 255}, kEye{255, 60, 40, 255};
constexpr Rgba kRocket{214, 60, 48, 255}, kFlame{255, 190, 40, 255}, kGold{250, 200, 40, 255};
constexpr Rgba kWhite{255, 255, 255, 255}, kStraw{222, 186, 90, 255};

// Scales only the alpha and drops the fraction, so 255 at 0.25 becomes 63. The factor must stay
// within 0 to 1, or the result no longer fits the byte.
Rgba Faded(Rgba colour, float alpha) {
    return {colour.r, colour.g, colour.b, static_cast<uint8_t>(static_cast<float>(colour.a) * alpha)};
}

// Gives the painter a new canvas for each frame number from 0 to count - 1, so nothing drawn in
// one frame carries over to the next. The mask stays empty, since these sprites have pictures.
GameSprite Frames(const char* name, int32_t w, int32_t h, int32_t ox, int32_t oy, int32_t count,
                  const std::function<void(Canvas&, int32_t)>& draw) {
    // The values are matched to the GameSprite fields by position, so reordering the struct's
    // fields means reordering them here and in MaskOnly.
    GameSprite sprite{name, w, h, ox, oy, 30.0f, {}, {}};
    for (int32_t i = 0; i < count; ++i) {
        Canvas canvas(w, h);
        draw(canvas, i);
        sprite.frames.push_back(std::move(canvas));
    }
    return sprite;
}

// A mask-only sprite whose set pixels are those where set(x, y) holds.
GameSprite MaskOnly(const char* name, int32_t w, int32_t h, int32_t ox, int32_t oy,
                    const std::function<bool(int32_t, int32_t)>& set) {
    GameSprite sprite{name, w, h, ox, oy, 30.0f, {}, {}};
    // Each row starts on a new byte: a width of 100 takes 13 bytes and leaves the last 4 bits
    // clear. The leftmost pixel is the high bit, so x = 10 sets 0x20 in the row's second byte.
    const int32_t stride = (w + 7) / 8;
    sprite.maskOnly.assign(static_cast<size_t>(stride) * static_cast<size_t>(h), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (set(x, y))
                sprite.maskOnly[static_cast<size_t>(y * stride + x / 8)] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
    return sprite;
}

// The ram, side view facing right, feet at the bottom centre; pose 0 run, 1 stand, 2 kick, 3 dead.
void Ram(Canvas& c, int32_t pose, int32_t frame) {
    // Only the run pose swings the legs, 14 pixels one way on even frames and the other way on odd
    // ones.
    const float legSwing = pose == 0 ? (frame % 2 == 0 ? 14.0f : -14.0f) : 0.0f;
    // The dead pose lies on its side and shares none of the standing parts, so it returns early.
    // Its legs spread by 4 pixels a frame, from x = 30 and 120 to 26 and 124.
    if (pose == 3) {
        c.Ellipse(80, 112, 62, 26, kWool);
        c.Ellipse(138, 116, 18, 14, kDark);
        c.Line(40, 96, 30 - frame * 4.0f, 78, 8, kDark);
        c.Line(110, 96, 120 + frame * 4.0f, 78, 8, kDark);
        return;
    }
    // The two legs left of x = 80 swing against the other two: on an even run frame 50 goes to 64
    // while 96 goes to 82. The feet end at y = 130, the origin height of the ram sprites. The body
    // is drawn afterwards, so it covers the tops of the legs.
    for (float lx : {50.0f, 70.0f, 96.0f, 114.0f})
        c.Line(lx, 100, lx + (lx < 80 ? legSwing : -legSwing), 130, 9, kDark);
    c.Ellipse(80, 80, 58, 36, kWool);
    // A kick pushes the head 10 pixels forward and 16 down. Horn and eye are placed relative to
    // the head, so they follow it.
    const float headX = pose == 2 ? 142.0f : 132.0f, headY = pose == 2 ? 74.0f : 58.0f;
    c.Ellipse(headX, headY, 20, 17, kDark);
    c.Ellipse(headX - 8, headY - 10, 14, 12, kHorn);
    c.Ellipse(headX + 6, headY - 4, 3, 3, kWhite);
    if (pose == 2) c.Line(10, 60, 30 + frame * 6.0f, 90, 6, Faded(kWhite, 0.6f));
}

// A robot body of the given size with a red eye; wobbles a little by frame.
void RobotBody(Canvas& c, int32_t frame, Rgba body) {
    const int32_t w = c.Width(), h = c.Height();
    // Odd frames raise the body, the visor and the eye by 3 pixels. On a 120 x 100 canvas the
    // body's top edge moves from y = 20 to 17.
    const int32_t lift = frame % 2 * 3;
    c.Rect(w / 6, h / 5 - lift, w - w / 6, h - 1 - lift, body);
    c.Rect(w / 6 + 6, h / 5 + 6 - lift, w - w / 6 - 6, h / 5 + 20 - lift, kSteelDark);
    c.Ellipse(static_cast<float>(w) / 2, static_cast<float>(h) / 5 + 13 - static_cast<float>(lift), 7, 5,
              kEye);
    // The upper end stays at y = 4 while the lower end rises with the body, so the line is 3
    // pixels shorter on odd frames.
    c.Line(static_cast<float>(w) / 2, static_cast<float>(h) / 5 - lift, static_cast<float>(w) / 2, 4, 3,
           kSteelDark);
}

// Nearly all measures are fractions of the canvas, which lets the 160 x 120 and 180 x 140 sprites
// share this shape. The alpha is applied to each part's colour separately.
void Flyer(Canvas& c, int32_t frame, Rgba body, float alpha) {
    const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
    c.Ellipse(w / 2, h * 0.55f, w * 0.32f, h * 0.3f, Faded(body, alpha));
    c.Ellipse(w / 2, h * 0.5f, w * 0.1f, h * 0.08f, Faded(kEye, alpha));
    // Moves only the wing tips: on a canvas 120 high they sit at y = 12 on even frames and 42 on
    // odd ones, with the wing roots fixed at 54.
    const float flap = frame % 2 == 0 ? -h * 0.2f : h * 0.05f;
    c.Line(w * 0.2f, h * 0.45f, 4, h * 0.3f + flap, 6, Faded(kSteelDark, alpha));
    c.Line(w * 0.8f, h * 0.45f, w - 4, h * 0.3f + flap, 6, Faded(kSteelDark, alpha));
    c.Rect(static_cast<int32_t>(w * 0.45f), static_cast<int32_t>(h * 0.85f), static_cast<int32_t>(w * 0.55f),
           static_cast<int32_t>(h) - 1, Faded(kSteelDark, alpha));
}

// A rocket pointing right (or left), its flame flickering by frame.
void Rocket(Canvas& c, int32_t frame, bool right, Rgba body) {
    const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
    // Mirrors a distance from the left edge when the rocket points left. The body ellipse is
    // centred, so it needs no mirroring.
    auto x = [&](float fromLeft) { return right ? fromLeft : w - fromLeft; };
    c.Ellipse(w / 2, h / 2, w * 0.34f, h * 0.32f, body);
    c.Triangle(x(w * 0.8f), h * 0.2f, x(w - 1), h / 2, x(w * 0.8f), h * 0.8f, body);
    c.Ellipse(x(w * 0.12f), h / 2, w * (frame % 2 == 0 ? 0.12f : 0.08f), h * 0.2f, kFlame);
    // Mirroring swaps the band's edges: on a width of 100, 30 and 36 become 70 and 64. The min and
    // max put the smaller one first again.
    c.Rect(static_cast<int32_t>(std::min(x(w * 0.3f), x(w * 0.36f))), static_cast<int32_t>(h * 0.15f),
           static_cast<int32_t>(std::max(x(w * 0.3f), x(w * 0.36f))), static_cast<int32_t>(h * 0.85f),
           kWhite);
}

void Button(Canvas& c, const char* label, int32_t frame, const char* second) {
    const int32_t w = c.Width(), h = c.Height();
    c.Rect(6, 6, w - 7, h - 7, {30, 34, 48, 230});
    c.Rect(10, 10, w - 11, h - 11, {70, 78, 110, 240});
    // Frame 1 shows the second label if there is one; a button passing null keeps its one label on
    // every frame.
    c.Label(frame == 1 && second != nullptr ? second : label, w / 2, h / 2, 6, kWhite);
}

} // namespace

// The order of these calls is the numbering: the first is 0 and spr_token, the 27th, is 26.
// Inserting or removing one in the middle shifts every later index, so the enum in the header and
// the numbers used for drawing would have to change with it.
std::vector<GameSprite> GameData_Sprites() {
    std::vector<GameSprite> s;
    // All four ram sprites share canvas size and origin, so changing pose does not shift the ram
    // on screen.
    s.push_back(Frames("spr_ram_run", 160, 140, 80, 130, 4, [](Canvas& c, int32_t f) { Ram(c, 0, f); }));
    s.push_back(Frames("spr_ram_stand", 160, 140, 80, 130, 2, [](Canvas& c, int32_t f) { Ram(c, 1, f); }));
    s.push_back(Frames("spr_ram_kick", 160, 140, 80, 130, 2, [](Canvas& c, int32_t f) { Ram(c, 2, f); }));
    s.push_back(Frames("spr_ram_dead", 160, 140, 80, 130, 2, [](Canvas& c, int32_t f) { Ram(c, 3, f); }));
    // The ellipses go from largest to smallest, each painted over the one before, leaving a rim 20
    // pixels wide at the sides and 18 at top and bottom.
    s.push_back(Frames("spr_zone", 1500, 960, 750, 480, 1, [](Canvas& c, int32_t) {
        c.Ellipse(750, 480, 750, 480, {64, 120, 70, 255});
        c.Ellipse(750, 480, 730, 462, {84, 150, 84, 255});
        c.Ellipse(750, 480, 200, 128, {96, 164, 96, 255});
    }));
    // Shrinks and fades over its four frames: the radii go from 36 x 14 to 18 x 8 and the opacity
    // from 0.7 to 0.25.
    s.push_back(Frames("spr_kick_trail", 80, 40, 40, 20, 4, [](Canvas& c, int32_t f) {
        c.Ellipse(40, 20, 36.0f - f * 6.0f, 14.0f - f * 2.0f, Faded(kWhite, 0.7f - f * 0.15f));
    }));
    s.push_back(Frames("spr_dust", 60, 60, 30, 30, 4, [](Canvas& c, int32_t f) {
        c.Ellipse(30, 30, 12.0f + f * 5.0f, 10.0f + f * 4.0f, Faded({200, 180, 140, 255}, 0.8f - f * 0.18f));
    }));
    s.push_back(Frames("spr_robot_body", 120, 100, 60, 100, 2,
                       [](Canvas& c, int32_t f) { RobotBody(c, f, kSteel); }));
    s.push_back(Frames("spr_robot_legs", 140, 60, 70, 60, 4, [](Canvas& c, int32_t f) {
        // Frame 0 stands straight. Frames 1 and 3 bring the feet together at x = 66 and 74, and
        // frame 2 spreads them to 34 and 106.
        const float step = f == 0 ? 0.0f : (f % 2 == 1 ? 16.0f : -16.0f);
        c.Line(50, 4, 50 + step, 58, 10, kSteelDark);
        c.Line(90, 4, 90 - step, 58, 10, kSteelDark);
    }));
    s.push_back(Frames("spr_robot_pro_body", 120, 100, 60, 100, 2, [](Canvas& c, int32_t f) {
        RobotBody(c, f, {190, 120, 60, 255});
    }));
    s.push_back(Frames("spr_robot_base", 140, 30, 70, 30, 1,
                       [](Canvas& c, int32_t) { c.Ellipse(70, 15, 66, 14, kSteelDark); }));
    s.push_back(Frames("spr_fly_boss", 180, 140, 90, 140, 2, [](Canvas& c, int32_t f) {
        Flyer(c, f, {120, 60, 140, 255}, 1.0f);
    }));
    s.push_back(Frames("spr_mini_pro", 120, 100, 60, 100, 2, [](Canvas& c, int32_t f) {
        RobotBody(c, f, {200, 90, 90, 255});
    }));
    s.push_back(
        Frames("spr_fly", 160, 120, 80, 120, 2, [](Canvas& c, int32_t f) { Flyer(c, f, kSteel, 1.0f); }));
    s.push_back(Frames("spr_explosion", 240, 240, 120, 120, 5, [](Canvas& c, int32_t f) {
        // The radius grows from 40 to 120 on the last frame, just filling the canvas, while the
        // opacity falls to 0.28. A sixth frame would be cut off at the edges.
        const float r = 40.0f + f * 20.0f, fade = 1.0f - f * 0.18f;
        c.Ellipse(120, 120, r, r, Faded({240, 90, 30, 255}, fade));
        c.Ellipse(120, 120, r * 0.6f, r * 0.6f, Faded(kFlame, fade));
    }));
    s.push_back(Frames("spr_robot_smoke", 100, 100, 50, 50, 4, [](Canvas& c, int32_t f) {
        c.Ellipse(50, 50, 16.0f + f * 8.0f, 16.0f + f * 8.0f, Faded({70, 70, 70, 255}, 0.8f - f * 0.18f));
    }));
    s.push_back(
        Frames("spr_mini", 120, 100, 60, 100, 2, [](Canvas& c, int32_t f) { RobotBody(c, f, kSteel); }));
    s.push_back(Frames("spr_rocket_top", 100, 40, 50, 40, 2,
                       [](Canvas& c, int32_t f) { Rocket(c, f, false, kRocket); }));
    s.push_back(Frames("spr_fly_invisible", 160, 120, 80, 120, 2, [](Canvas& c, int32_t f) {
        Flyer(c, f, {180, 200, 255, 255}, 0.35f);
    }));
    s.push_back(Frames("spr_rocket_down", 100, 40, 50, 40, 2,
                       [](Canvas& c, int32_t f) { Rocket(c, f, true, kRocket); }));
    s.push_back(Frames("spr_rocket_right", 100, 40, 50, 30, 2,
                       [](Canvas& c, int32_t f) { Rocket(c, f, true, kRocket); }));
    s.push_back(Frames("spr_rocket_left", 100, 40, 50, 30, 2,
                       [](Canvas& c, int32_t f) { Rocket(c, f, false, kRocket); }));
    s.push_back(Frames("spr_rocket_left_pro", 100, 40, 50, 30, 2, [](Canvas& c, int32_t f) {
        Rocket(c, f, false, {60, 60, 200, 255});
    }));
    s.push_back(Frames("spr_rocket_right_pro", 100, 40, 50, 30, 2, [](Canvas& c, int32_t f) {
        Rocket(c, f, true, {60, 60, 200, 255});
    }));
    s.push_back(Frames("spr_bullet", 36, 36, 18, 18, 2, [](Canvas& c, int32_t f) {
        c.Ellipse(18, 18, 16, 16, {250, 120, 40, 255});
        c.Ellipse(18, 18, f == 0 ? 8.0f : 6.0f, f == 0 ? 8.0f : 6.0f, kFlame);
    }));
    s.push_back(Frames("spr_laser", 80, 60, 40, 60, 2, [](Canvas& c, int32_t f) {
        c.Rect(10, 20, 69, 59, kSteelDark);
        c.Ellipse(40, 20, 20, 14, f == 0 ? Rgba{255, 40, 40, 255} : Rgba{255, 140, 140, 255});
    }));
    s.push_back(Frames("spr_token", 120, 120, 60, 60, 1, [](Canvas& c, int32_t) {
        c.Ellipse(60, 60, 56, 56, {180, 130, 20, 255});
        c.Ellipse(60, 60, 48, 48, kGold);
        // Two overlapping triangles, one pointing up and one down, make a six-pointed star.
        c.Triangle(60, 22, 82, 82, 38, 82, kWhite);
        c.Triangle(60, 98, 38, 38, 82, 38, kWhite);
    }));
    s.push_back(Frames("spr_banner", 1000, 200, 500, 100, 1, [](Canvas& c, int32_t) {
        // The dark copy, 4 pixels right and down, must come first to lie behind the gold text as
        // its shadow.
        c.Label("HORNCLASH", 504, 104, 18, {20, 20, 30, 200});
        c.Label("HORNCLASH", 500, 100, 18, kGold);
    }));
    s.push_back(Frames("spr_scarecrow", 80, 110, 40, 110, 2, [](Canvas& c, int32_t f) {
        c.Line(40, 30, 40, 109, 8, {120, 80, 40, 255});
        // The arms tilt about their middle: on frame 1 the left end is at y = 48 and the right at
        // 40.
        c.Line(6, 44 + f * 4.0f, 74, 44 - f * 4.0f, 8, kStraw);
        c.Ellipse(40, 22, 18, 18, kStraw);
        c.Rect(22, 0, 58, 8, {90, 60, 30, 255});
    }));
    s.push_back(Frames("spr_ending", 800, 450, 400, 225, 1, [](Canvas& c, int32_t) {
        c.Rect(0, 0, 799, 449, {30, 30, 60, 230});
        c.Ellipse(400, 250, 150, 90, kWool);
        c.Label("THE END", 400, 100, 12, kGold);
    }));
    // A disc of radius 120 around the origin, the same reach as the last frame of spr_explosion;
    // the corners stay clear.
    s.push_back(MaskOnly("spr_boom_mask", 240, 240, 120, 120, [](int32_t x, int32_t y) {
        return (x - 120) * (x - 120) + (y - 120) * (y - 120) <= 120 * 120;
    }));
    // With the origin at the bottom centre, this solid strip covers the 3000 pixels above it.
    s.push_back(MaskOnly("spr_laser_mask", 60, 3000, 30, 3000, [](int32_t, int32_t) { return true; }));
    // Smaller than the drawn ram: from the origin it reaches 50 pixels left, 70 up and 9 down,
    // against a 160 x 140 picture.
    s.push_back(MaskOnly("spr_ram_mask", 100, 80, 50, 70, [](int32_t, int32_t) { return true; }));
    s.push_back(MaskOnly("spr_bullet_mask", 30, 16, 15, 8, [](int32_t, int32_t) { return true; }));
    // The five buttons must stay together in this order, because the header gives them the indices
    // 34 to 38.
    s.push_back(Frames("spr_menu_restart", 480, 100, 240, 50, 2,
                       [](Canvas& c, int32_t f) { Button(c, "NEW GAME", f, "RESTART"); }));
    s.push_back(Frames("spr_menu_play", 480, 100, 240, 50, 1,
                       [](Canvas& c, int32_t f) { Button(c, "PLAY", f, nullptr); }));
    s.push_back(Frames("spr_menu_sound", 480, 100, 240, 50, 2,
                       [](Canvas& c, int32_t f) { Button(c, "SOUND ON", f, "SOUND OFF"); }));
    s.push_back(Frames("spr_menu_fullscreen", 480, 100, 240, 50, 1,
                       [](Canvas& c, int32_t f) { Button(c, "FULL SCREEN", f, nullptr); }));
    s.push_back(Frames("spr_menu_exit", 480, 100, 240, 50, 1,
                       [](Canvas& c, int32_t f) { Button(c, "EXIT", f, nullptr); }));
    return s;
}
