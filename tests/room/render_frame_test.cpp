// The frame's drawing: the order of the draw events with and without views and what view_current reads
// in each, the clears of the display, and a surface left bound after Post-Draw.
#include "frame_world.h"

#include "gfx/draw/primitives.h"
#include "gfx/draw/render_state_manager.h"
#include "instance/instances/event_dispatch.h"
#include "platform/gpu/gpu.h"
#include "room/frame/render_frame.h"
#include "runtime/semantics/js_object.h"
#include "support/script_error.h"

#include <functional>

using testvalues::ErrorOf;
using world::Entry;
using world::Event;
using world::Object;

namespace {

constexpr int32_t kId = 100001;

int32_t g_viewCameraToDestroy = -1;
void DestroyTheViewCamera(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    CCameraManager::DestroyCamera(g_viewCameraToDestroy);
}

// The draw events' codes: Pre-Draw 1, Draw Begin 2, Draw 3, Draw End 4, Post-Draw 5, the GUI events 6 to 8.
enum Code { PRE = 1, BEGIN, DRAW, END, POST, GUI_BEGIN, GUI, GUI_END };

std::string At(int code, int32_t view) {
    return Entry(code, kId) + "@" + std::to_string(view);
}

class RenderFrameTest : public FrameWorld {
  protected:
    // One object with the events given (default: all eight) and one instance of it on an instance layer;
    // the views given (room flag views-enabled when there are any), entered.
    void Enter(std::vector<RoomViewInfo> views,
               std::vector<int> codes = {PRE, BEGIN, DRAW, END, POST, GUI_BEGIN, GUI, GUI_END},
               uint16_t flags = 0, bool clearDisplay = false, bool showColour = false) {
        const int32_t subtypes[] = {0, 76, 72, 0, 73, 77, 74, 64, 75};
        std::vector<ObjectEventInfo> events;
        for (int code : codes)
            events.push_back(Event(EVENT_DRAW, subtypes[code], code));
        GameInfo game;
        game.header.roomOrder = {0};
        game.header.lastInstanceId = 100100;
        game.objects = {Object("drawer", -1, events)};
        RoomInfo room;
        room.version = 2;
        room.width = 64;
        room.height = 48;
        room.showColour = showColour;
        room.colour = 0x00FF00; // green
        room.flags = static_cast<uint16_t>(flags | (views.empty() ? 0 : 1) | (clearDisplay ? 0 : 4));
        room.views = std::move(views);
        room.instances = {Placed(0, kId)};
        RoomLayerInfo layer;
        layer.id = 1;
        layer.depth = 0;
        layer.instances = {kId};
        room.layers = {layer};
        game.rooms = {room};
        ASSERT_TRUE(Load(game));
        Run_RoomStart(0, true);
        for (int code = PRE; code <= GUI_END; ++code)
            world::Hooks()[code] = [](CInstance*, CInstance*) {
                Log().back() += "@" + std::to_string(g_RunGlobals.viewCurrent);
            };
        Log().clear();
    }

    static RoomViewInfo View(int32_t portX, int32_t portWidth) {
        RoomViewInfo view;
        view.visible = true;
        view.wview = static_cast<int32_t>(portWidth);
        view.hview = 48;
        view.xport = portX;
        view.wport = portWidth;
        view.hport = 48;
        return view;
    }
};

TEST_F(RenderFrameTest, ARoomWithoutViewsDrawsOnceWithViewCurrentZero) {
    Enter({});
    Render_Frame();
    EXPECT_EQ(Log(), (std::vector<std::string>{At(PRE, 0), At(BEGIN, 0), At(DRAW, 0), At(END, 0), At(POST, 0),
                                               At(GUI_BEGIN, 0), At(GUI, 0), At(GUI_END, 0)}));
    EXPECT_EQ(g_RunGlobals.viewCurrent, 0);
}

TEST_F(RenderFrameTest, VisibleViewsDrawInIndexOrderAndViewCurrentReadsSevenAfterThem) {
    RoomViewInfo hidden = View(0, 8);
    hidden.visible = false;
    Enter({View(0, 32), hidden, View(32, 32)});
    g_RunGlobals.viewCurrent = 0;
    Render_Frame();
    EXPECT_EQ(Log(), (std::vector<std::string>{At(PRE, 0), At(BEGIN, 0), At(DRAW, 0), At(END, 0),
                                               At(BEGIN, 2), At(DRAW, 2), At(END, 2), At(POST, 7),
                                               At(GUI_BEGIN, 7), At(GUI, 7), At(GUI_END, 7)}));
    EXPECT_EQ(g_RunGlobals.viewCurrent, 0) << "after the frame";
    EXPECT_EQ(CCameraManager::GetActive(), nullptr) << "no camera is active after the views";
}

TEST_F(RenderFrameTest, ACameraScriptMayDestroyItsOwnCamera) {
    RValue method{};
    method.obj = Script_NewFunctionObject(DestroyTheViewCamera, 0, false);
    method.kind = RVK_OBJECT;
    Enter({View(0, 40)});
    for (bool begin : {true, false}) {
        SCOPED_TRACE(begin ? "begin script" : "end script");
        RoomView& view = Run_GetCurrentRoom()->views[0];
        CCamera* camera = begin ? CCameraManager::GetCamera(view.cameraId) : CCameraManager::NewCamera();
        ASSERT_NE(camera, nullptr);
        view.cameraId = g_viewCameraToDestroy = camera->GetID();
        Log().clear();
        if (begin)
            camera->SetBeginScript(&method);
        else
            camera->SetEndScript(&method);
        camera->dirty = 1;
        Render_Frame();
        EXPECT_EQ(CCameraManager::GetCamera(g_viewCameraToDestroy), nullptr);
        EXPECT_EQ(Log(), (std::vector<std::string>{At(PRE, 0), At(BEGIN, 0), At(DRAW, 0), At(END, 0), At(POST, 7),
                                                   At(GUI_BEGIN, 7), At(GUI, 7), At(GUI_END, 7)}));
        EXPECT_EQ(CCameraManager::GetActive(), nullptr);
    }
}

TEST_F(RenderFrameTest, PortsAreScaledByTheApplicationSurfaceOverTheirUnion) {
    Enter({View(0, 16), View(16, 16)});
    int width = 0, height = 0;
    GR_D3D_GetBackBufferSize(&width, &height);
    EXPECT_EQ(width, 32) << "room start sizes the back buffer to the ports";
    EXPECT_EQ(height, 48);
    GR_D3D_SetBackBufferSize(64, 48);
    GR_AppSurface().enabled = false; // the surface is the back buffer's size: 64 wide over ports 32 wide
    float scaleX = 0;
    world::Hooks()[BEGIN] = [&scaleX](CInstance*, CInstance*) { scaleX = g_FrameDraw.portScaleX; };
    Render_Frame();
    EXPECT_FLOAT_EQ(scaleX, 2.0f);
    EXPECT_FLOAT_EQ(g_FrameDraw.portScaleX, 2.0f) << "kept between frames";
    EXPECT_EQ(GR_D3D_GetDeviceState().viewport[2], FrameDevice::kWidth) << "the GUI pass covers the window";
}

TEST_F(RenderFrameTest, PortsAtTheEndsOfTheIntegerRangeDraw) {
    Enter({View(0, 16), View(16, 16)});
    GR_AppSurface().enabled = false;
    RoomView* views = Run_GetCurrentRoom()->views;
    int viewportX = 0;
    world::Hooks()[DRAW] = [&viewportX](CInstance*, CInstance*) {
        viewportX = GR_D3D_GetDeviceState().viewport[0];
    };
    // The union spans more than the int range.
    views[0].xport = INT32_MIN;
    views[1].xport = INT32_MAX - 8;
    views[1].wport = INT32_MAX;
    Render_Frame();
    EXPECT_GT(g_FrameDraw.portScaleX, 0.0f);
    EXPECT_LT(g_FrameDraw.portScaleX, 1e-6f);
    // One view far out on a narrow union: its scaled port lies past the int range and is held to it.
    views[0].visible = false;
    views[1].wport = 1;
    Render_Frame();
    EXPECT_EQ(viewportX, INT32_MAX);
}

TEST_F(RenderFrameTest, WithNoVisibleViewThePortScaleIsNeutral) {
    RoomViewInfo hidden = View(0, 32);
    hidden.visible = false;
    Enter({hidden});
    Render_Frame();
    EXPECT_FLOAT_EQ(g_FrameDraw.portScaleX, 1.0f);
    EXPECT_FLOAT_EQ(g_FrameDraw.portScaleY, 1.0f);
}

TEST_F(RenderFrameTest, ClearDisplayClearsJustBeforeTheFirstPreDrawEventAndNotAgain) {
    Enter({}, {PRE}, 0, true);
    GR_AppSurface().enabled = false;
    GR_D3D_Clear(0xFF000000, 1.0f, 1);
    Rgba seen{};
    world::Hooks()[PRE] = [&seen](CInstance*, CInstance*) {
        seen = Frame().At(40, 40);
        GR_D3D_SetViewport(0, 0, 64, 48);
        GR_SetViewArea(0, 0, 64, 48, 0);
        GR_D3D_Clear(0xFFFF0000, 1.0f, 1); // blue, drawn by the event
    };
    Render_Frame();
    EXPECT_EQ(seen, (Rgba{255, 0, 0, 255})) << "the window colour, before the event";
    EXPECT_EQ(Frame().At(40, 40), (Rgba{0, 0, 255, 255})) << "the event's drawing stays";
}

TEST_F(RenderFrameTest, ClearDisplayWithoutPreDrawClearsTheBackBufferJustBeforePostDraw) {
    Enter({}, {POST}, 0, true);
    GR_D3D_Clear(0xFF000000, 1.0f, 1);
    Rgba seen{};
    world::Hooks()[POST] = [&seen](CInstance*, CInstance*) { seen = Frame().At(5, 5); };
    Render_Frame();
    EXPECT_EQ(seen, (Rgba{255, 0, 0, 255}));
}

TEST_F(RenderFrameTest, ViewsClearToTheBackgroundColourAndFlagBitOneToTheWindowColour) {
    Enter({View(0, 16), View(48, 16)}, {PRE}, 2, false, true);
    GR_D3D_SetBackBufferSize(64, 48);
    GR_AppSurface().enabled = false;
    GR_D3D_Clear(0xFF000000, 1.0f, 1);
    Render_Frame();
    const Picture picture = Frame();
    EXPECT_EQ(picture.At(10, 10), (Rgba{0, 255, 0, 255})) << "the ports: the room's colour";
    EXPECT_EQ(picture.At(52, 10), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(picture.At(32, 10), (Rgba{255, 0, 0, 255})) << "between them: the window colour";
}

// With the application surface drawn opaque over the whole window the window's colour need not be cleared;
// wherever the surface leaves a pixel unwritten (letterboxed, a colour channel masked off) the window colour
// shows, not what the window held before.
TEST_F(RenderFrameTest, TheWindowColourShowsWhereverTheApplicationSurfaceLeavesIt) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        Rgba corner;
    };
    const Case cases[] = {
        {"the surface over the whole window", [] {}, {0, 255, 0, 255}},
        {"letterboxed",
         [] {
             AppSurfaceState& app = GR_AppSurface();
             app.keepAspect = app.pendingResize = true;
             app.pendingWidth = app.pendingHeight = 48;
         },
         {255, 0, 0, 255}},
        {"blue masked off", [] { RenderStateManager::SetRenderState(24, 0xb); }, {0, 255, 0, 255}},
    };
    Enter({}, {DRAW}, 0, true, true);
    for (const Case& c : cases) {
        c.setUp();
        for (int frame = 0; frame < 2; ++frame) { // the first frame makes the surface
            GR_D3D_SetBackBufferSize(64, 48);
            GR_D3D_Clear(0xFFFF0000, 1.0f, 1); // blue: what the window held before
            Render_Frame();
        }
        EXPECT_EQ(Frame().At(1, 1), c.corner) << c.name;
        RenderStateManager::SetRenderState(24, 0xf);
        RenderStateManager::Flush();
        GR_Surface_Free(GR_AppSurface().id, true);
        GR_AppSurface() = AppSurfaceState{};
    }
}

// The frame clears the depth and stencil of the application surface and the window, but fills them only
// when something draws with the depth test on: a frame that never does fills none.
TEST_F(RenderFrameTest, OnlyAFrameThatTestsDepthFillsADepthBuffer) {
    Enter({}, {DRAW}, 0, true, true);
    bool depthTest = false;
    world::Hooks()[DRAW] = [&depthTest](CInstance*, CInstance*) {
        RenderStateManager::SetRenderState(1, depthTest ? 1 : 0);
        GR_Draw_Rectangle(4, 4, 20, 20, false);
        RenderStateManager::SetRenderState(1, 0);
    };
    Render_Frame(); // makes the surface
    const uint64_t before = Gpu_DepthStencilClearsIssued();
    Render_Frame();
    EXPECT_EQ(Gpu_DepthStencilClearsIssued(), before) << "no draw tested depth";
    depthTest = true;
    Render_Frame();
    EXPECT_EQ(Gpu_DepthStencilClearsIssued(), before + 1) << "the surface's buffer, once";
}

TEST_F(RenderFrameTest, ASurfaceLeftBoundAfterPostDrawSkipsTheGuiPass) {
    Enter({});
    const int surface = GR_Surface_Create(8, 8, -1, 6);
    world::Hooks()[POST] = [surface](CInstance*, CInstance*) {
        Log().back() += "@" + std::to_string(g_RunGlobals.viewCurrent);
        EXPECT_TRUE(GR_Surface_PushTarget(0, surface));
    };
    EXPECT_EQ(ErrorOf([] { Render_Frame(); }),
              "Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    EXPECT_EQ(Log(),
              (std::vector<std::string>{At(PRE, 0), At(BEGIN, 0), At(DRAW, 0), At(END, 0), At(POST, 0)}));
}

} // namespace
