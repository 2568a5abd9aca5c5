/* Prints the single-precision reference tables of tests/builtins/math/math_geometry_test.cpp: the plane
 * geometry built-ins written out plainly in C float arithmetic, over fixed and pseudo-random inputs.
 * Build and run: cc -O0 -o /tmp/make_tables make_tables.c -lm && /tmp/make_tables */
#include <math.h>
#include <stdint.h>
#include <stdio.h>

static const float PI = 3.1415927f;

static float direction(float x1, float y1, float x2, float y2) {
    float dx = x2 - x1, dy = y2 - y1;
    /* Vertical lines get exact angles without atan2f, and two equal points give 0. */
    if (dx == 0.0f) return dy > 0.0f ? 270.0f : (dy < 0.0f ? 90.0f : 0.0f);
    float a = atan2f(dy, dx) * 180.0f / PI;
    /* With y growing downwards the angle is turned round: (1, -1) gives 45 and (1, 1) gives 315. A
       line straight to the right yields -0.0, which %a prints with its sign. */
    return a <= 0.0f ? -a : 360.0f - a;
}

static float distance(float x1, float y1, float x2, float y2) {
    float dx = x2 - x1, dy = y2 - y1;
    return sqrtf(dy * dy + dx * dx);
}

/* Whole part when the fraction is below 0.0001 in size. */
static float snap(float v) {
    /* Only the part beyond the whole number towards zero counts: 5.00001 becomes 5, but 4.99999
       has a fraction of 0.99999 and stays. */
    float whole;
    float fraction = modff(v, &whole);
    return fabsf(fraction) < 0.0001f ? whole : v;
}

static float lengthdir_x(float len, float dir) {
    return snap(cosf(dir * PI / 180.0f) * len);
}
static float lengthdir_y(float len, float dir) {
    /* The minus makes 90 degrees point up, to a smaller y. */
    return snap(-(sinf(dir * PI / 180.0f) * len));
}
static float angle_difference(float a, float b) {
    /* Adding 540 keeps the outer remainder from going negative, so the result lies in [-180, 180):
       10 and 350 give 20, while 180 and 0 give -180. */
    return fmodf(fmodf(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f;
}

/* One sequence feeds all three tables, so an extra call to next changes every later pseudo-random
   row. */
static uint32_t state = 12345;
/* A float in [-range, range) on a 1/64 grid, from a small LCG. */
static float next(float range) {
    state = state * 1103515245u + 12345u;
    /* For a range of 500 this picks one of 64000 steps, from -500 to 499.984375. */
    return ((float)((state >> 8) % (uint32_t)(range * 128.0f)) - range * 64.0f) / 64.0f;
}

int main(void) {
    static const float points[][4] = {
        {0, 0, 1, 0},
        {0, 0, 0, 10},
        {0, 0, 0, -10},
        {0, 0, 0, 0},
        {0, 0, -1, 0},
        {0, 0, 1, -1},
        {0, 0, 1, 1},
        {10, 20, 13, 24},
        {100.5f, 200.25f, 90.125f, 210.75f},
        {-3, -4, 3, 4},
        {0.1f, 0.2f, 0.3f, 0.4f},
        {320, 240, 321, 240.001f},
    };
    printf("// x1, y1, x2, y2, point_direction, point_distance\n");
    /* The first 12 rows are the fixed points, so this number must match the array's length. */
    for (int i = 0; i < 12 + 12; ++i) {
        float x1, y1, x2, y2;
        if (i < 12) {
            x1 = points[i][0];
            y1 = points[i][1];
            x2 = points[i][2];
            y2 = points[i][3];
        } else {
            /* Separate statements fix the order of the draws; C leaves the order of function
               arguments open. */
            x1 = next(500);
            y1 = next(500);
            x2 = next(500);
            y2 = next(500);
        }
        /* %a prints hexadecimal floats, which carry the exact value with no decimal rounding. */
        printf("{%a, %a, %a, %a, %a, %a},\n", x1, y1, x2, y2, direction(x1, y1, x2, y2),
               distance(x1, y1, x2, y2));
    }
    static const float lengths[][2] = {
        {1, 0},  {1, 90},   {1, 180},        {1, 270}, {10, 0},  {10, 45},
        {3, 60}, {100, 30}, {7.5f, 123.25f}, {1, 360}, {5, -90}, {64, 1e-3f},
    };
    printf("// length, direction, lengthdir_x, lengthdir_y\n");
    for (int i = 0; i < 12 + 12; ++i) {
        float len = i < 12 ? lengths[i][0] : next(200), dir = i < 12 ? lengths[i][1] : next(720);
        printf("{%a, %a, %a, %a},\n", len, dir, lengthdir_x(len, dir), lengthdir_y(len, dir));
    }
    static const float angles[][2] = {{10, 350}, {350, 10},  {180, 0},    {0, 180},
                                      {90, 90},  {720, -45}, {-170, 170}, {0.5f, 359.75f}};
    printf("// a, b, angle_difference\n");
    for (int i = 0; i < 8 + 12; ++i) {
        float a = i < 8 ? angles[i][0] : next(1000), b = i < 8 ? angles[i][1] : next(1000);
        printf("{%a, %a, %a},\n", a, b, angle_difference(a, b));
    }
    return 0;
}
