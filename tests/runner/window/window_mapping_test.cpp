// Window positions into the room through the frame's views and the letterbox, and the window's fit
// into the screen.
#include "runner/window/window_mapping.h"

#include "loader/general_header.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runner/state/window_state.h"
#include "runner/window/runner_graphics.h"
#include "runner/window/window_create.h"
#include "runtime/state/loaded_game.h"

#include <gtest/gtest.h>

namespace {

int32_t g_surfaceWidth = 0, g_surfaceHeight = 0, g_bufferWidth = 0, g_bufferHeight = 0;

void SurfaceSize(int32_t* width, int32_t* height) {
    *width = g_surfaceWidth;
    *height = g_surfaceHeight;
}
void BufferSize(int32_t* width, int32_t* height) {
    *width = g_bufferWidth;
    *height = g_bufferHeight;
}

class WindowMappingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_Window = WindowState{};
        Window_InitModule();
        RunnerGraphics graphics{};
        graphics.applicationSurfaceSize = SurfaceSize;
        graphics.backBufferSize = BufferSize;
        Runner_SetGraphics(graphics);
        m_header = g_GeneralHeader;
        m_game = g_LoadedGame;
        g_GeneralHeader.windowFlags = 0;
    }
    void TearDown() override {
        Runner_SetGraphics(RunnerGraphics{});
        g_Window = WindowState{};
        g_GeneralHeader = m_header;
        g_LoadedGame = m_game;
    }

    // A window of client size equal to the back buffer, showing a surface of the given size.
    static void Sizes(int32_t surfaceWidth, int32_t surfaceHeight, int32_t width, int32_t height) {
        g_surfaceWidth = surfaceWidth;
        g_surfaceHeight = surfaceHeight;
        g_bufferWidth = g_Window.clientWidth = width;
        g_bufferHeight = g_Window.clientHeight = height;
    }

    GeneralHeader m_header;
    LoadedGame m_game;
};

} // namespace

TEST_F(WindowMappingTest, TheLetterboxKeepsTheSurfaceAspect) {
    g_GeneralHeader.windowFlags = WINDOW_FLAG_KEEP_ASPECT;
    struct Case {
        int32_t surfaceWidth, surfaceHeight, width, height;
        int32_t left, top, right, bottom;
    };
    const Case cases[] = {
        {640, 480, 1920, 1080, 240, 0, 1680, 1080}, // bars left and right
        {640, 480, 1920, 1800, 0, 180, 1920, 1620}, // bars above and below
        {640, 480, 1921, 1080, 240, 0, 1680, 1080}, // odd bars: the shown width, not the far bar, ends it
        {640, 480, 1920, 1441, 0, 0, 1920, 1440},   // the bar below is the odd pixel
        {640, 480, 1280, 960, 0, 0, 1280, 960},     // same aspect (the sizes the last check keeps)
    };
    for (const Case& c : cases) {
        Sizes(c.surfaceWidth, c.surfaceHeight, c.width, c.height);
        int32_t left, top, right, bottom;
        Window_GetLetterboxRect(&left, &top, &right, &bottom);
        EXPECT_EQ(left, c.left) << c.width << "x" << c.height;
        EXPECT_EQ(top, c.top) << c.width << "x" << c.height;
        EXPECT_EQ(right, c.right) << c.width << "x" << c.height;
        EXPECT_EQ(bottom, c.bottom) << c.width << "x" << c.height;
    }
    g_GeneralHeader.windowFlags = 0;
    int32_t left, top, right, bottom;
    Window_GetLetterboxRect(&left, &top, &right, &bottom);
    EXPECT_EQ((std::vector<int32_t>{left, top, right, bottom}), (std::vector<int32_t>{0, 0, 1280, 960}));
}

// With keep-aspect, window point (240, 0) of a 640 x 480 surface in 1920 x 1080 is the surface's
// top-left: through a view of the whole room it maps to the room's origin.
TEST_F(WindowMappingTest, ALetterboxedWindowPointMapsThroughTheView) {
    g_GeneralHeader.windowFlags = WINDOW_FLAG_KEEP_ASPECT;
    g_LoadedGame.newerLayout = false;
    Sizes(640, 480, 1920, 1080);
    View_RecordForMouse(0, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1, -1);
    int32_t x = -1, y = -1;
    View_WindowToRoom(0, 240, 0, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    View_WindowToRoom(0, 1680, 1080, &x, &y);
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 480);
}

TEST_F(WindowMappingTest, ViewsMapTheirPortsIntoTheirAreas) {
    g_LoadedGame.newerLayout = false;
    Sizes(800, 600, 800, 600);
    // A view of a 200 x 100 area at (1000, 500) drawn into the port (400, 300, 400, 200).
    View_RecordForMouse(2, 400, 300, 400, 200, 1000, 500, 200, 100, 0, -1, -1);
    int32_t x = 0, y = 0;
    View_WindowToRoom(2, 600, 400, &x, &y);
    EXPECT_EQ(x, 1100);
    EXPECT_EQ(y, 550);
    View_RoomToWindow(2, 1100, 550, &x, &y);
    EXPECT_EQ(x, 600);
    EXPECT_EQ(y, 400);

    // Turned by 90 degrees, the port's centre still shows the view's centre.
    View_RecordForMouse(3, 0, 0, 400, 400, 100, 100, 200, 200, 90, -1, -1);
    View_WindowToRoom(3, 200, 200, &x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 200);
    View_WindowToRoom(3, 300, 200, &x, &y); // a quarter turn of the offset (50, 0)
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 250);

    // Records outside 0..31, not in use, or with an empty port write nothing.
    x = y = 7;
    View_WindowToRoom(32, 1, 1, &x, &y);
    View_WindowToRoom(5, 1, 1, &x, &y);
    View_RecordForMouse(6, 0, 0, 0, 100, 0, 0, 100, 100, 0, -1, -1);
    View_WindowToRoom(6, 1, 1, &x, &y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(g_Window.usedViewCount, 3);
    View_ClearRecord(6);
    View_ClearRecord(6);
    EXPECT_EQ(g_Window.usedViewCount, 2);
}

// A window of no width maps to a whole number all the same.
TEST_F(WindowMappingTest, AnEmptyWindowMapsWithoutOverflow) {
    g_LoadedGame.newerLayout = false;
    Sizes(640, 480, 0, 0);
    View_RecordForMouse(0, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1, -1);
    int32_t x = 0, y = 0;
    View_WindowToRoom(0, 10, 10, &x, &y);
    EXPECT_EQ(x, INT32_MAX);
}

// A 1920 x 1080 game on a 1280 x 720 screen with keep-aspect: first scaled to 1280 x 720, then to the
// height the screen leaves below the frame, the width scaled alike.
TEST_F(WindowMappingTest, TheWindowIsFittedIntoTheScreen) {
    struct Case {
        int32_t width, height, screenWidth, screenHeight, frame;
        bool keepAspect;
        int32_t fittedWidth, fittedHeight;
    };
    const Case cases[] = {
        {1920, 1080, 1280, 720, 31, true, 1224, 689},  {1920, 1080, 1280, 720, 0, true, 1280, 720},
        {1920, 1080, 1280, 720, 31, false, 1280, 689}, {640, 480, 1280, 720, 31, true, 640, 480},
        {640, 1000, 1280, 720, 20, true, 448, 700},
    };
    for (const Case& c : cases) {
        int32_t width = c.width, height = c.height;
        Window_FitToScreen(&width, &height, c.screenWidth, c.screenHeight, c.frame, c.keepAspect);
        EXPECT_EQ(width, c.fittedWidth) << c.width << "x" << c.height << " frame " << c.frame;
        EXPECT_EQ(height, c.fittedHeight) << c.width << "x" << c.height << " frame " << c.frame;
    }
}

// The whole window through the room's visible views: the view (from the highest index down) that
// holds the point, else the lowest one; without views by the room's size; without a room as it is.
TEST_F(WindowMappingTest, TheWindowMapsThroughTheViewThatHoldsThePoint) {
    g_LoadedGame.newerLayout = false;
    Sizes(800, 300, 800, 300);
    int32_t x = 0, y = 0;
    Window_WindowToRoom(120, 30, &x, &y);
    EXPECT_EQ((std::vector<int32_t>{x, y}), (std::vector<int32_t>{120, 30}));
    EXPECT_EQ(Window_FindViewAt(120, 30), -1);

    CRoom room;
    room.width = 1600;
    room.height = 600;
    Run_SetCurrentRoom(&room);
    Window_WindowToRoom(400, 150, &x, &y);
    EXPECT_EQ((std::vector<int32_t>{x, y}), (std::vector<int32_t>{800, 300}));

    room.views[0].visible = room.views[1].visible = room.views[2].visible = 1;
    View_RecordForMouse(0, 0, 0, 400, 300, 0, 0, 400, 300, 0, -1, -1);
    View_RecordForMouse(1, 400, 0, 400, 300, 1000, 0, 400, 300, 0, -1, -1);
    View_RecordForMouse(2, 0, 0, 800, 300, 5000, 0, 800, 300, 0, 3, -1);  // drawn to a surface
    View_RecordForMouse(3, 0, 0, 800, 300, 9000, 0, 800, 300, 0, -1, -1); // not visible in the room
    struct Case {
        int32_t windowX, windowY, roomX, roomY, view;
    };
    const Case cases[] = {{500, 10, 1100, 10, 1}, {100, 10, 100, 10, 0}, {100, 350, 100, 350, -1}};
    for (const Case& c : cases) {
        Window_WindowToRoom(c.windowX, c.windowY, &x, &y);
        EXPECT_EQ(x, c.roomX) << c.windowX << "," << c.windowY;
        EXPECT_EQ(y, c.roomY) << c.windowX << "," << c.windowY;
        EXPECT_EQ(Window_FindViewAt(c.windowX, c.windowY), c.view) << c.windowX << "," << c.windowY;
    }
    // In the newer layout the port decides, and a view without a camera answers its port's point.
    g_LoadedGame.newerLayout = true;
    Window_WindowToRoom(500, 10, &x, &y);
    EXPECT_EQ((std::vector<int32_t>{x, y}), (std::vector<int32_t>{100, 10}));
    EXPECT_EQ(Window_FindViewAt(500, 10), 1);
    Run_SetCurrentRoom(nullptr);
}

// The way back, which the mouse setters take: a room point lands on the window pixel that maps to it
// again, through a letterbox and a stretched window, by the view whose area holds it, the lowest view,
// the room's size, or as it is without a room.
TEST_F(WindowMappingTest, RoomPointsGoBackToTheWindowPixelsThatMapToThem) {
    g_LoadedGame.newerLayout = false;
    g_GeneralHeader.windowFlags = WINDOW_FLAG_KEEP_ASPECT;
    Sizes(800, 300, 1600, 900); // a 1600 x 600 picture with bars of 150 above and below
    int32_t x = 0, y = 0;
    Window_RoomToWindow(100, 40, &x, &y);
    EXPECT_EQ((std::vector<int32_t>{x, y}), (std::vector<int32_t>{100, 190}));

    CRoom room;
    room.width = 1600;
    room.height = 600;
    Run_SetCurrentRoom(&room);
    Window_RoomToWindow(800, 300, &x, &y);
    EXPECT_EQ((std::vector<int32_t>{x, y}), (std::vector<int32_t>{800, 450}));

    room.views[0].visible = room.views[1].visible = 1;
    View_RecordForMouse(0, 0, 0, 400, 300, 0, 0, 400, 300, 0, -1, -1);
    View_RecordForMouse(1, 400, 0, 400, 300, 1000, 0, 400, 300, 0, -1, -1);
    const int32_t points[][2] = {{1100, 10}, {100, 250}, {50, 0}, {1399, 299}};
    for (const auto& point : points) {
        Window_RoomToWindow(point[0], point[1], &x, &y);
        int32_t roomX = 0, roomY = 0;
        Window_WindowToRoom(x, y, &roomX, &roomY);
        EXPECT_EQ(roomX, point[0]) << point[0] << "," << point[1] << " -> " << x << "," << y;
        EXPECT_EQ(roomY, point[1]) << point[0] << "," << point[1] << " -> " << x << "," << y;
    }
    // A point outside every view goes through the lowest one.
    Window_RoomToWindow(-50, 10, &x, &y);
    EXPECT_EQ((std::vector<int32_t>{x, y}), (std::vector<int32_t>{-100, 170}));

    EXPECT_TRUE(View_RoomToClient(1, 1200, 150, &x, &y));
    EXPECT_EQ((std::vector<int32_t>{x, y}), (std::vector<int32_t>{1200, 450}));
    x = y = -7;
    EXPECT_FALSE(View_RoomToClient(5, 1200, 150, &x, &y));
    EXPECT_EQ((std::vector<int32_t>{x, y}), (std::vector<int32_t>{-7, -7}));
    Run_SetCurrentRoom(nullptr);
}
