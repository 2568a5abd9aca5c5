// The camera and view built-ins: defaults, argument errors, matrices, scripts, targets and views.
#include "room/builtins/builtin_results.h"
#include "room/builtins/camera_builtins.h"
#include "room/builtins/room_variables.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "room/room_world.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/ref_array.h"
#include "support/builtin_by_name.h"
#include "support/converting_struct.h"
#include "support/script_error.h"

#include <cstring>

using world::Object;

namespace {

// Fixture for calling the built-ins by name, as a script would. The base world is set up first and
// torn down last, around the registration of the camera functions and built-in variables. A test
// calls Enter() itself, so it can also look at the state before a room exists.
class CameraBuiltinsTest : public RoomWorld {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        Camera_InitFunctions();
        Variable_BuiltIn_Init();
        GameVariables_RegisterViews();
    }
    void TearDown() override {
        Variable_BuiltIn_Free();
        RoomWorld::TearDown();
    }

    // Objects 0..3; one room with two views, entered.
    void Enter() {
        // View 0 is visible and has xport 7, while view 1 keeps the defaults; later tests tell the
        // two views apart by these values. A failed ASSERT_TRUE leaves just this method, not the
        // test that called it.
        GameInfo game;
        game.header.roomOrder = {0};
        game.objects = {Object("a"), Object("b"), Object("c"), Object("d")};
        RoomViewInfo view;
        view.visible = true;
        view.xport = 7;
        RoomInfo room;
        room.views = {view, RoomViewInfo{}};
        game.rooms = {room};
        ASSERT_TRUE(Load(game));
        Run_RoomStart(0, true);
    }

    // Takes the arguments in the order x, y, width, height, angle, target, speed x, speed y,
    // border x, border y; the first four are required. The id comes back as a number and is cast
    // for use with CCameraManager.
    static int32_t CreateView(std::vector<double> numbers) {
        return static_cast<int32_t>(CallBuiltinNumber("camera_create_view", Reals(numbers)));
    }

    // An array of count numbers 1, 2, ...; held by the caller.
    static testvalues::Held Numbers(int32_t count) {
        std::vector<double> numbers;
        for (int32_t i = 0; i < count; ++i)
            numbers.push_back(i + 1);
        testvalues::Held array;
        Room_SetNumberArray(array.get(), numbers.data(), count);
        return array;
    }

    // Reads the val field of each entry without checking its kind, so it suits arrays of plain
    // numbers.
    static std::vector<double> Items(const RValue* array) {
        std::vector<double> items;
        for (int32_t i = 0; i < RefArray_GetLength(array->arr); ++i)
            items.push_back(RefArray_GetItem(array->arr, i)->val);
        return items;
    }
};

TEST_F(CameraBuiltinsTest, CreateViewFillsTheArgumentsItIsGivenAndDefaultsTheRest) {
    Enter();
    // Five arguments set the rectangle and the angle. Target and speeds then default to -1, the
    // borders to 0.
    const int32_t id = CreateView({10, 20, 200, 100, 30});
    const CCamera* camera = CCameraManager::GetCamera(id);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(CallBuiltinNumber("camera_get_view_angle", Reals({double(id)})), 30);
    EXPECT_EQ(CallBuiltinNumber("camera_get_view_target", Reals({double(id)})), -1);
    EXPECT_EQ(CallBuiltinNumber("camera_get_view_speed_x", Reals({double(id)})), -1);
    EXPECT_EQ(CallBuiltinNumber("camera_get_view_speed_y", Reals({double(id)})), -1);
    EXPECT_EQ(CallBuiltinNumber("camera_get_view_border_x", Reals({double(id)})), 0);
    EXPECT_EQ(CallBuiltinNumber("camera_get_view_border_y", Reals({double(id)})), 0);
    EXPECT_EQ(CallBuiltinNumber("camera_get_view_width", Reals({double(id)})), 200);
    // The matrices are built around the centre: the eye is at (110, 70).
    EXPECT_FALSE(camera->IsDirty());
    // The centre is the corner plus half the size: 10 + 200 / 2 = 110 and 20 + 100 / 2 = 70.
    // Entries 12 and 13 of the inverse view matrix hold that position.
    EXPECT_NEAR(camera->inverseView.m[12], 110, 1e-3);
    EXPECT_NEAR(camera->inverseView.m[13], 70, 1e-3);

    // With ten arguments nothing is defaulted. The values differ from 3 upwards, so a shifted
    // argument would show: speed y is the eighth (5), border y the tenth (7).
    const int32_t full = CreateView({0, 0, 64, 48, 0, 3, 4, 5, 6, 7});
    EXPECT_EQ(CallBuiltinNumber("camera_get_view_speed_y", Reals({double(full)})), 5);
    EXPECT_EQ(CallBuiltinNumber("camera_get_view_border_y", Reals({double(full)})), 7);
    // Ids are handed out in sequence, so the next camera follows directly.
    EXPECT_EQ(CallBuiltinNumber("camera_create"), full + 1);
}

TEST_F(CameraBuiltinsTest, ArgumentErrorsNameTheBuiltInAndChangeNothing) {
    Enter();
    const int32_t id = CreateView({0, 0, 100, 100});
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* message;
    };
    // Most rows give a wrong number of arguments. The last two give the right number but pass 3
    // where an array belongs, which has a message of its own.
    const Case cases[] = {
        {"camera_create", {1}, "camera_create() - doesn't take any arguments"},
        {"camera_create_view", {0, 0, 10}, "camera_create_view() - must have at least 4 arguments"},
        {"camera_destroy", {}, "camera_destroy() - wrong number of arguments"},
        {"camera_set_view_pos", {double(id), 5}, "camera_set_view_pos() - wrong number of arguments"},
        {"camera_set_view_angle", {double(id)}, "camera_set_view_angle() - wrong number of arguments"},
        {"camera_get_view_x", {double(id), 1}, "camera_get_view_x() - wrong number of arguments"},
        {"camera_set_view_mat", {double(id)}, "camera_set_view_mat() - wrong number of arguments"},
        {"camera_set_view_mat",
         {double(id), 3},
         "camera_set_view_mat() - array invalid (has it been created properly?)"},
        {"camera_set_proj_mat",
         {double(id), 3},
         "camera_set_proj_mat() - array invalid (has it been created properly?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin(c.name, Reals(c.args)); }), c.message);
    }
    // The camera from before the loop still has its values: the 5 passed to camera_set_view_pos
    // without a y was not stored as x, and camera_destroy without an id removed nothing.
    EXPECT_EQ(CallBuiltinNumber("camera_get_view_x", Reals({double(id)})), 0);
    EXPECT_EQ(CallBuiltinNumber("camera_get_view_angle", Reals({double(id)})), 0);
    EXPECT_NE(CCameraManager::GetCamera(id), nullptr);

    // An id without a camera is no error: the result stays -1.
    EXPECT_EQ(CallBuiltinNumber("camera_get_view_width", Reals({99})), -1);
    EXPECT_EQ(CallBuiltinNumber("camera_set_view_pos", Reals({99, 1, 1})), -1);
}

// A struct argument whose conversion destroys the camera: the setters read their values before they
// write, and write nothing into a camera that is gone; camera_create_view reads its arguments before it
// makes the camera.
TEST_F(CameraBuiltinsTest, AStructArgumentThatDestroysTheCameraLeavesItAlone) {
    Enter();
    // count is the number of arguments including the camera id, so that each call gets past the
    // argument count check and reaches the conversion.
    const struct {
        const char* name;
        int32_t count;
    } setters[] = {{"camera_set_view_pos", 3},   {"camera_set_view_size", 3},   {"camera_set_view_speed", 3},
                   {"camera_set_view_border", 3}, {"camera_set_view_angle", 2}, {"camera_set_view_target", 2},
                   {"camera_set_view_mat", 2},    {"camera_set_proj_mat", 2}};
    for (const auto& setter : setters) {
        SCOPED_TRACE(setter.name);
        const int32_t id = CreateView({0, 0, 100, 100});
        // Converting this struct to a number runs the lambda, which destroys the camera in the
        // middle of the setter's argument reading. A setter that kept a camera pointer from before
        // the conversion would write through a dangling one.
        const RValue destroyer =
            testvalues::ConvertingStruct([id] { CallBuiltin("camera_destroy", Reals({double(id)})); });
        // Declared outside the if so that the array is still held while the setter runs.
        testvalues::Held matrix;
        std::vector<RValue> args = {testvalues::Real(id), destroyer, destroyer};
        // The matrix setters take an array, so here the destroying struct becomes its first entry
        // and the camera goes while the sixteen entries are being read.
        if (std::strstr(setter.name, "_mat") != nullptr) {
            matrix = Numbers(16);
            RValue_Copy(RefArray_GetItem(matrix->arr, 0), &destroyer);
            args[1] = *matrix.get();
        }
        // Cuts the list to what the setter takes: with a count of 2 the second destroyer is
        // dropped.
        args.resize(static_cast<size_t>(setter.count));
        EXPECT_EQ(CallBuiltinNumber(setter.name, args), -1);
        EXPECT_EQ(CCameraManager::GetCamera(id), nullptr);
    }
    // The id that camera_create_view will hand out is not known yet, so this conversion destroys
    // ids 0 to 63. It is passed as the angle; a camera made before the angle was read would be
    // gone afterwards, and its height would read as -1 instead of 40.
    const RValue destroyer = testvalues::ConvertingStruct([] {
        for (int32_t camera = 0; camera < 64; ++camera)
            CallBuiltin("camera_destroy", Reals({double(camera)}));
    });
    const int32_t id = static_cast<int32_t>(CallBuiltinNumber(
        "camera_create_view", {testvalues::Real(1), testvalues::Real(2), testvalues::Real(30), testvalues::Real(40),
                               destroyer}));
    EXPECT_EQ(CallBuiltinNumber("camera_get_view_height", Reals({double(id)})), 40);
    // The conversion code is not tied to one struct, so it is cleared here and does not stay set
    // after the test.
    testvalues::ConvertingStructCode() = nullptr;
}

TEST_F(CameraBuiltinsTest, MatrixSettersTakeSixteenEntriesAndGettersAnswerRows) {
    Enter();
    const int32_t id = CreateView({0, 0, 100, 100});
    CCamera* camera = CCameraManager::GetCamera(id);
    // A copy, not a reference: it is compared byte for byte after the refused call, which must
    // leave the matrix as it was.
    const Matrix4 before = camera->GetViewMat();
    testvalues::Held fifteen = Numbers(15);
    std::vector<RValue> args = {testvalues::Real(id), *fifteen.get()};
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("camera_set_view_mat", args); }),
              "camera_set_view_mat() - must be 16 entries in array");
    EXPECT_EQ(std::memcmp(&before, &camera->GetViewMat(), sizeof before), 0);

    // A pending rectangle change is applied before the matrix is set.
    CallBuiltin("camera_set_view_pos", Reals({double(id), 50, 0}));
    EXPECT_TRUE(camera->IsDirty());
    testvalues::Held sixteen = Numbers(16);
    args = {testvalues::Real(id), *sixteen.get()};
    CallBuiltin("camera_set_proj_mat", args);
    EXPECT_FALSE(camera->IsDirty());
    // Numbers() stores i + 1 at index i, so entry 11 is 12. The new x of 50 has reached the view
    // as well: 50 + 100 / 2 = 100.
    EXPECT_EQ(camera->GetProjMat().m[11], 12);
    EXPECT_NEAR(camera->inverseView.m[12], 100, 1e-3);

    // The projection as drawing sees it: every target draws as a surface does, so the second column
    // changes sign.
    testvalues::Held flipped = CallBuiltin("camera_get_proj_mat", Reals({double(id)}));
    std::vector<double> expected;
    for (int i = 1; i <= 16; ++i)
        expected.push_back(i);
    // The second column of a row-ordered array is at indices 1, 5, 9 and 13, so 2, 6, 10 and 14
    // are expected as negative numbers.
    for (int row = 0; row < 4; ++row)
        expected[4 * row + 1] = -expected[4 * row + 1];
    EXPECT_EQ(Items(flipped.get()), expected);

    testvalues::Held view = CallBuiltin("camera_get_view_mat", Reals({double(id)}));
    EXPECT_EQ(Items(view.get()).size(), 16u);
    EXPECT_EQ(Items(view.get())[12], camera->GetViewMat().m[12]);
}

TEST_F(CameraBuiltinsTest, ScriptSettersTakeScriptIndicesAndMethodsOnly) {
    Enter();
    const int32_t id = CreateView({0, 0, 100, 100});
    // The begin and end scripts are separate: setting one leaves the other at -1, the value for no
    // script.
    CallBuiltin("camera_set_end_script", Reals({double(id), 4}));
    EXPECT_EQ(CallBuiltinNumber("camera_get_end_script", Reals({double(id)})), 4);
    EXPECT_EQ(CallBuiltinNumber("camera_get_begin_script", Reals({double(id)})), -1);

    // A plain struct is neither a script index nor a method. It is refused before anything is
    // stored, so proxy stays null and the begin script stays -1.
    testvalues::Held structure;
    JS_NewObject(structure.get());
    std::vector<RValue> args = {testvalues::Real(id), *structure.get()};
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("camera_set_begin_script", args); }),
              "camera_set_begin_script :: invalid script reference");
    EXPECT_EQ(CCameraManager::GetCamera(id)->proxy, nullptr);
    EXPECT_EQ(CallBuiltinNumber("camera_get_begin_script", Reals({double(id)})), -1);
}

TEST_F(CameraBuiltinsTest, TargetsActiveAndDefaultCameras) {
    Enter();
    const int32_t id = CreateView({0, 0, 100, 100});
    CallBuiltin("camera_set_view_target", Reals({double(id), 3}));
    // A target that is set comes back as a reference, not as a real number. The cast keeps the low
    // 32 bits of v64, which hold the object index.
    testvalues::Held target = CallBuiltin("camera_get_view_target", Reals({double(id)}));
    EXPECT_EQ(RValue_GetKind(target.get()), RVK_REF);
    EXPECT_EQ(static_cast<int32_t>(target.get()->v64), 3);

    // The GUI pass's camera is the default camera.
    EXPECT_EQ(CallBuiltinNumber("camera_get_default"), 0);
    CallBuiltin("camera_set_default", Reals({double(id)}));
    EXPECT_EQ(CallBuiltinNumber("camera_get_default"), id);
    CallBuiltin("camera_set_default", Reals({99})); // no camera: unchanged
    CallBuiltin("camera_set_default");              // no argument: unchanged
    EXPECT_EQ(CallBuiltinNumber("camera_get_default"), id);

    EXPECT_EQ(CallBuiltinNumber("camera_get_active"), -1);
    // Made active through the manager directly. Destroying the camera below must reset both the
    // active and the default id to -1, so that neither names a camera that is gone.
    CCameraManager::SetActive(id);
    EXPECT_EQ(CallBuiltinNumber("camera_get_active"), id);
    CallBuiltin("camera_destroy", Reals({double(id)}));
    EXPECT_EQ(CallBuiltinNumber("camera_get_active"), -1);
    EXPECT_EQ(CallBuiltinNumber("camera_get_default"), -1);
}

TEST_F(CameraBuiltinsTest, ViewBuiltInsActOnTheCurrentRoomsViews) {
    // Without a room they answer as the view variables do.
    EXPECT_EQ(CallBuiltinNumber("view_get_xport", Reals({0})), -1);
    EXPECT_EQ(CallBuiltinNumber("view_get_visible", Reals({0})), -1);
    Enter();
    CRoom* room = Run_GetCurrentRoom();
    EXPECT_EQ(CallBuiltinNumber("view_get_xport", Reals({0})), 7);
    EXPECT_EQ(CallBuiltinNumber("view_get_visible", Reals({1})), 0);
    // View 0 starts visible, so the fallback shows as a change to it.
    CallBuiltin("view_set_visible", Reals({9, 0})); // 8 or more: view 0
    EXPECT_FALSE(room->views[0].visible);
    CallBuiltin("view_set_visible", Reals({1, 1}));
    EXPECT_TRUE(room->views[1].visible);
    // The value is rounded, not truncated: 99.6 becomes 100.
    CallBuiltin("view_set_wport", Reals({1, 99.6}));
    EXPECT_EQ(room->views[1].wport, 100);
    // A negative index falls back to view 0 too, which is why the camera is read from there.
    CallBuiltin("view_set_camera", Reals({-1, 5}));
    EXPECT_EQ(CallBuiltinNumber("view_get_camera", Reals({0})), 5);
    // Without the arguments they read: nothing is read or changed.
    EXPECT_EQ(RValue_GetKind(CallBuiltin("view_get_hport").get()), RVK_UNDEFINED);
    // The view index alone is not enough to set anything, so view 1 keeps its default height of
    // 480.
    CallBuiltin("view_set_hport", Reals({1}));
    EXPECT_EQ(room->views[1].hport, 480);
}

} // namespace
