/*
 * Keeps a camera's rectangle, matrices and scripts in step, and makes the camera current for
 * drawing. A step goes through Update, which runs the update script or else moves the rectangle
 * after its target, and then rebuilds the matrices if they are stale. Drawing goes through Begin,
 * which derives the view area from the inverse matrices and hands view and projection to the
 * graphics state. Matrix changes pass through SetViewMat and SetProjMat, so the products and
 * inverses follow. Script code may delete the camera while one of its methods is running, so such
 * calls are wrapped in a DestroyWatch and its answer is read before any member is used again.
 */
#include "room/camera/camera.h"

#include "gfx/draw/view_area.h"
#include "gfx/matrix_state.h"
#include "gfx/surface/surface_stack.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/object.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/script_instances.h"
#include "room/script_values.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"
#include "runtime/values/script_call.h"
#include "script/code/script_table.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// Splits the two meanings of a target: 100000 and above is looked up as an instance id, anything
// lower as an object index.
constexpr int32_t kFirstInstanceId = 100000;

// The (x, y) of the row vector (x, y, z, 1) through m, divided by w.
void Transform(const Matrix4& m, float x, float y, float z, float* outX, float* outY) {
    // Vectors are rows, so the translation sits in elements 12 and 13 and w comes from elements 3,
    // 7, 11 and 15. When w is 0 the point is returned undivided.
    const float tx = x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12];
    const float ty = x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13];
    const float tw = x * m.m[3] + y * m.m[7] + z * m.m[11] + m.m[15];
    *outX = tw != 0.0f ? tx / tw : tx;
    *outY = tw != 0.0f ? ty / tw : ty;
}

// The inverse of a matrix, or the matrix itself when it is singular.
Matrix4 InverseOrSelf(const Matrix4& matrix) {
    Matrix4 inverse = matrix;
    (void)Matrix_Invert(&inverse); // a singular matrix is left as it is
    return inverse;
}

// The live instance the target names: an instance id, or the first live instance of an object (and
// its descendants).
CInstance* FindTarget(int32_t target) {
    if (target >= kFirstInstanceId) {
        CInstance* instance = InstanceMap_Find(target);
        return instance && instance->IsLive() ? instance : nullptr;
    }
    const CObject* object = Object_Get(target);
    if (!object) return nullptr;
    for (auto* node = object->allInstances.head; node; node = node->next)
        if (node->value->IsLive()) return node->value;
    return nullptr;
}

// One axis of following: the new position of the view's near edge.
float FollowAxis(float position, float size, float border, float centre) {
    // A border of half the size or more leaves no free zone, so the view is centred on the target.
    // Otherwise the view moves just enough to keep the border: with position 0, size 640 and
    // border 32, a centre of 700 gives 700 + 32 - 640 = 92, while a centre of 300 leaves it at 0.
    if (2 * border >= size) return centre - size / 2;
    if (position > centre - border) return centre - border;
    if (centre + border > position + size) return centre + border - size;
    return position;
}

// The near edge is held first and the far edge second, so the far edge wins when the view is
// larger than the room: size 400 in a room of 300 gives -100. Without a room just the lower bound
// of 0 applies.
float HoldToRoom(float position, float size, int32_t roomSize, bool haveRoom) {
    position = std::max(0.0f, position);
    if (haveRoom && position + size > static_cast<float>(roomSize))
        position = static_cast<float>(roomSize) - size;
    return position;
}

float LimitMove(float from, float to, float speed) {
    // A negative speed means no limit, while 0 holds the view still. With speed 8, a move from 100
    // to 130 ends at 108.
    if (speed < 0) return to;
    if (to < from - speed) return from - speed;
    if (to > from + speed) return from + speed;
    return to;
}

} // namespace

// A watch around this one hears of a destruction too; a camera that is gone is not touched again.
class CCamera::DestroyWatch {
  public:
    // Watches nest like a stack: each one saves the flag pointer it found and puts its own in
    // place, so the camera's destructor reports to the innermost watch.
    explicit DestroyWatch(CCamera* camera) : m_camera(camera), m_outer(camera->m_destroyedWhileRunning) {
        camera->m_destroyedWhileRunning = &m_destroyed;
    }
    // If the camera is alive its former flag pointer is restored. If it is gone, m_camera dangles
    // and must not be followed, so the news is passed to the outer watch through the saved pointer
    // instead.
    ~DestroyWatch() {
        if (!m_destroyed)
            m_camera->m_destroyedWhileRunning = m_outer;
        else if (m_outer != nullptr)
            *m_outer = true;
    }
    DestroyWatch(const DestroyWatch&) = delete;
    DestroyWatch& operator=(const DestroyWatch&) = delete;

    bool Destroyed() const { return m_destroyed; }

  private:
    CCamera* m_camera;
    bool* m_outer;
    bool m_destroyed = false;
};

CCamera::CCamera()
    : projection(Matrix_Identity()), view(Matrix_Identity()), viewProjection(Matrix_Identity()),
      inverseProjection(Matrix_Identity()), inverseView(Matrix_Identity()),
      inverseViewProjection(Matrix_Identity()) {
    beginScript = ScriptValue_None();
    endScript = ScriptValue_None();
    updateScript = ScriptValue_None();
}

CCamera::~CCamera() {
    // Tells a method still running further up the call stack that the camera under it is gone.
    if (m_destroyedWhileRunning) *m_destroyedWhileRunning = true;
    if (proxy) {
        // The collector may still hold the proxy after this, and the null pointer makes its Mark
        // skip the script values of a dead camera.
        proxy->camera = nullptr;
        GC_RemoveFromRootContainer(proxy);
        // A proxy made while the collector was off has no slot: the collector would never free it.
        if (proxy->slotIndex < 0) delete proxy;
        proxy = nullptr;
    }
    for (RValue* script : {&beginScript, &endScript, &updateScript})
        RValue_FreeAndSetUndefined(script);
}

// The inverse is taken from the product just made, so the multiply has to come first. Rows are
// multiplied from the left, hence view before projection.
void CCamera::UpdateProducts() {
    Matrix_Multiply(&viewProjection, view, projection);
    inverseViewProjection = InverseOrSelf(viewProjection);
    UpdateSimple2D();
}

// Element 11 being 0 rules out perspective; the other zero tests rule out projection terms that
// mix the axes, and view terms that let x or y change depth. Rotation within the plane of the view
// matrix still passes.
void CCamera::UpdateSimple2D() {
    const float* p = projection.m;
    const float* v = view.m;
    simple2D = p[11] == 0 && p[4] == 0 && p[8] == 0 && p[1] == 0 && p[9] == 0 && p[2] == 0 && p[6] == 0 &&
               v[2] == 0 && v[6] == 0;
}

void CCamera::SetViewMat(const Matrix4& matrix) {
    view = matrix;
    inverseView = InverseOrSelf(matrix);
    UpdateProducts();
}

void CCamera::SetProjMat(const Matrix4& matrix) {
    projection = matrix;
    inverseProjection = InverseOrSelf(matrix);
    UpdateProducts();
}

// The eye stands at z -16000 with a depth range of 0 to 32000, which puts room depth 0 in the
// middle of the range. The angle turns the up vector: 0 gives (0, 1), 90 gives (-1, 0).
void CCamera::BuildOrthoMatrices(float cx, float cy) {
    const float r = -angle * kDegreesToRadians;
    const float eye[3] = {cx, cy, -16000.0f}, at[3] = {cx, cy, 0.0f};
    const float up[3] = {std::sin(r), std::cos(r), 0.0f};
    Matrix4 lookAt, ortho;
    Matrix_BuildLookAt(&lookAt, eye, at, up);
    Matrix_BuildOrtho(&ortho, viewWidth, viewHeight, 0.0f, 32000.0f);
    SetViewMat(lookAt);
    // The products made by SetViewMat still used the old projection; this second call makes them
    // again from the new pair.
    SetProjMat(ortho);
    dirty = 0;
}

// The view's size enters through the eye distance, which equals viewWidth, while the projection
// gets just the ratio: 640 by 360 gives -0.5625.
void CCamera::BuildPerspectiveMatrices(float cx, float cy) {
    const float r = -angle * kDegreesToRadians;
    const float eye[3] = {cx, cy, -viewWidth}, at[3] = {cx, cy, 0.0f};
    const float up[3] = {std::sin(r), std::cos(r), 0.0f};
    Matrix4 lookAt, perspective;
    Matrix_BuildLookAt(&lookAt, eye, at, up);
    Matrix_BuildPerspective(&perspective, 1.0f, -(viewHeight / viewWidth), 1.0f, 32000.0f);
    SetViewMat(lookAt);
    SetProjMat(perspective);
    dirty = 0;
}

// The kind of projection is read from the current matrix, so a rebuild keeps a perspective camera
// perspective. The rectangle stores its near corner, so x 100 with width 640 is centred on 420.
void CCamera::RebuildMatrices() {
    const float cx = viewX + viewWidth / 2, cy = viewY + viewHeight / 2;
    if (IsOrthographic())
        BuildOrthoMatrices(cx, cy);
    else
        BuildPerspectiveMatrices(cx, cy);
}

void CCamera::RebuildIfDirty() {
    if (dirty) RebuildMatrices();
}

void CCamera::ClipCorners(float xs[4], float ys[4]) const {
    const float clip[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int i = 0; i < 4; ++i)
        Transform(inverseViewProjection, clip[i][0], clip[i][1], 0, &xs[i], &ys[i]);
}

// Stale matrices are rebuilt first, because the area below is read from the inverses and not from
// the stored rectangle.
void CCamera::Begin() {
    RebuildIfDirty();
    ViewArea area;
    if (!IsOrthographic()) {
        const CRoom* room = Run_GetCurrentRoom();
        // A perspective camera sees no single rectangle, so the area is the whole room, or 1 by 1
        // without one.
        area = {0, 0, room ? static_cast<float>(room->width) : 1.0f,
                room ? static_cast<float>(room->height) : 1.0f, 0};
    } else {
        float rx, ry, lx, ly, tx, ty, bx, by;
        // The midpoints of the four clip edges are used, because the distance between opposite
        // ones stays the true width and height when the view is rotated.
        Transform(inverseViewProjection, 1, 0, 0, &rx, &ry);
        Transform(inverseViewProjection, -1, 0, 0, &lx, &ly);
        Transform(inverseViewProjection, 0, 1, 0, &tx, &ty);
        Transform(inverseViewProjection, 0, -1, 0, &bx, &by);
        area.width = std::hypot(rx - lx, ry - ly);
        area.height = std::hypot(tx - bx, ty - by);
        // The translation of the inverse view is the eye's position, which is the centre of the
        // area, so half the size is taken off to get the corner.
        area.x = inverseView.m[12] - area.width / 2;
        area.y = inverseView.m[13] - area.height / 2;
        const float dx = area.height != 0 ? (tx - bx) / area.height : 0;
        const float dy = area.height != 0 ? (ty - by) / area.height : 0;
        // The clamp keeps rounding from pushing the cosine past 1, where acos gives NaN. acos
        // covers just 0 to 180 degrees, so the sign of dx picks the other half: dx -1 and dy 0
        // give 90, turned into 270.
        float radians = std::acos(std::clamp(dy, -1.0f, 1.0f));
        if (dx < 0) radians = 2 * 3.14159265f - radians;
        area.angle = radians * 360.0f / (2 * 3.14159265f);
    }
    GR_View_SetArea(area.x, area.y, area.width, area.height, area.angle);
    // Works on a copy so the stored projection and its inverse keep their sign. Column 1 produces
    // clip y, so negating it flips the picture vertically.
    Matrix4 flipped = projection;
    if (GR_Surface_RenderTargetYSign() != -1)
        for (int row = 0; row < 4; ++row)
            flipped.m[4 * row + 1] = -flipped.m[4 * row + 1];
    GR_Matrix_SetAll(nullptr, &view, &flipped);
}

bool CCamera::Follow() {
    CInstance* instance = target >= 0 ? FindTarget(target) : nullptr;
    // Having nothing to follow counts as success: the camera still exists and Update may go on.
    if (!instance) return true;
    if (instance->flags & INSTANCE_BBOX_DIRTY) {
        const DestroyWatch watch(this);
        instance->ComputeBoundingBox(true);
        // Must come before any member is read, as the bounding box calculation may have ended in
        // the camera's deletion.
        if (watch.Destroyed()) return false;
    }
    // Following uses whole coordinates, rounded down: 100.7 becomes 100 and -0.5 becomes -1.
    const float ix = std::floor(instance->x), iy = std::floor(instance->y);
    float x = FollowAxis(viewX, viewWidth, borderX, ix);
    float y = FollowAxis(viewY, viewHeight, borderY, iy);
    const CRoom* room = Run_GetCurrentRoom();
    x = HoldToRoom(x, viewWidth, room ? room->width : 0, room != nullptr);
    y = HoldToRoom(y, viewHeight, room ? room->height : 0, room != nullptr);
    // The speed limit comes after the hold to the room, so a view outside the room comes back at
    // its speed and does not jump.
    viewX = LimitMove(viewX, x, speedX);
    viewY = LimitMove(viewY, y, speedY);
    RebuildMatrices();
    return true;
}

void CCamera::Update() {
    const CameraScriptRun run = RunScript(updateScript);
    if (run == CameraScriptRun::Destroyed) return;
    // Follow is reached just when there was no script to run: a script that ran replaces following
    // for that step.
    if (run == CameraScriptRun::None && !Follow()) return;
    RebuildIfDirty();
}

// Anything but an object is converted to a script index, and -1 stands for no script. The return
// value is taken from the watch after the call, so a caller that gets Destroyed has to leave at
// once without touching the camera.
CameraScriptRun CCamera::RunScript(const RValue& script) {
    QXObjectBase* self = CameraScriptInstance;
    const bool method = RValue_GetKind(&script) == RVK_OBJECT;
    // hazards: no-script: an object is taken as a method; any other kind converts without script code.
    const int32_t index = method ? -1 : RValue_ToInt32(&script);
    if (!method && index == -1) return CameraScriptRun::None;
    // The script may destroy this camera (camera_destroy): the destructor reports it to the watch.
    const DestroyWatch watch(this);
    RValue result{};
    RValue_SetUndefined(&result);
    if (method)
        Script_CallMethodSelfOther(self, self, &result, &script, 0, nullptr);
    else if (self)
        Script_Perform(index, self, self, 0, &result, nullptr);
    RValue_FreeAndSetUndefined(&result);
    return watch.Destroyed() ? CameraScriptRun::Destroyed : CameraScriptRun::Ran;
}

CameraScriptRun CCamera::RunBeginScript() {
    return RunScript(beginScript);
}

CameraScriptRun CCamera::RunEndScript() {
    return RunScript(endScript);
}

// Target, borders, speeds, scripts, id and proxy are not copied, so this camera keeps its own
// behaviour and takes over just what the other one shows.
void CCamera::CopyViewFrom(const CCamera& other) {
    projection = other.projection;
    view = other.view;
    viewProjection = other.viewProjection;
    inverseProjection = other.inverseProjection;
    inverseView = other.inverseView;
    inverseViewProjection = other.inverseViewProjection;
    viewX = other.viewX;
    viewY = other.viewY;
    viewWidth = other.viewWidth;
    viewHeight = other.viewHeight;
    angle = other.angle;
}

// A value that fails the check leaves the slot as it was. The proxy is made at the first object
// value and then kept until the camera is destroyed, even if the scripts are later replaced by
// plain indices.
void CCamera::StoreScript(RValue* slot, const RValue* value, const char* name) {
    if (!ScriptRef_Check(value, name)) return;
    if (ScriptValue_IsObject(value) && !proxy) {
        // The proxy keeps itself as it is made: its room in the root set is had first.
        if (!GC_ReserveRootContainer(1)) throw std::bad_alloc();
        proxy = new Camera_GCProxy(this);
    }
    // The proxy is passed along with the value and is null while the camera has held no object.
    ScriptValue_Store(slot, value, proxy);
}

void CCamera::SetBeginScript(const RValue* value, const char* name) {
    StoreScript(&beginScript, value, name);
}

void CCamera::SetEndScript(const RValue* value, const char* name) {
    StoreScript(&endScript, value, name);
}

void CCamera::SetUpdateScript(const RValue* value, const char* name) {
    StoreScript(&updateScript, value, name);
}

Camera_GCProxy::Camera_GCProxy(CCamera* owner) : QXObjectBase(0, RVK_UNSET), camera(owner) {
    objectKind = OBJECT_KIND_CONTAINER;
    GC_RegisterObject(this);
    // Its maker reserved the room: the add cannot be refused.
    static_cast<void>(GC_AddToRootContainer(this));
}

bool Camera_GCProxy::Mark(uint32_t* bitmap, uint32_t bitCount) {
    // A false answer from the base ends the marking here, before the scripts are visited.
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    if (camera) {
        GC_MarkValue(&camera->beginScript, this);
        GC_MarkValue(&camera->endScript, this);
        GC_MarkValue(&camera->updateScript, this);
    }
    return true;
}
