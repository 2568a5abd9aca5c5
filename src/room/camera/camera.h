// CCamera: a view rectangle of the room with an angle, the rules for following an instance, three
// optional scripts (begin, end, update) and the six matrices made from them: projection, view, view x
// projection and their inverses. Matrices are row-vector matrices (gfx/matrix.h); a projection whose
// element (2, 3) is exactly 0 is orthographic. Camera_GCProxy keeps a camera's script values alive.
// Main thread only.
#pragma once

#include "gfx/matrix.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

#include <cstdint>

class Camera_GCProxy;

// What running one of a camera's scripts left: no script to run, the script ran, or the script
// destroyed the camera (which must then not be touched again).
enum class CameraScriptRun { None, Ran, Destroyed };

class CCamera {
  public:
    CCamera();
    // The proxy lets go of the camera and leaves the root container; the script values are released.
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    // Store the matrix and its inverse (the matrix itself when it is singular), then view x projection
    // and its inverse, then the simple-2D flag.
    void SetViewMat(const Matrix4& matrix);
    void SetProjMat(const Matrix4& matrix);
    // Orthographic or perspective, by the projection's perspective term, around the rectangle's centre.
    void RebuildMatrices();
    void BuildOrthoMatrices(float cx, float cy);
    void BuildPerspectiveMatrices(float cx, float cy);
    // Rebuilds the matrices when dirty.
    void RebuildIfDirty();
    bool IsOrthographic() const { return projection.m[11] == 0.0f; }
    // Prepares drawing through the camera: the view area (from the inverse matrices, honouring a view
    // matrix set by the game; the room for a perspective camera), the cull rectangle and the matrices.
    void Begin();
    // The per-step update: the update script, or else following the target within the borders and at
    // most the speeds, held to the room; then a dirty camera is rebuilt (unless the script destroyed it).
    void Update();
    // Runs the begin or end script with the camera script instance as self and other.
    CameraScriptRun RunBeginScript();
    CameraScriptRun RunEndScript();
    // The six matrices, the view rectangle and the angle of another camera.
    void CopyViewFrom(const CCamera& other);

    // Validated script stores ("%s :: invalid script reference" with the built-in's name); an object
    // value gives the camera its proxy first.
    void SetBeginScript(const RValue* value, const char* name = "camera_set_begin_script");
    void SetEndScript(const RValue* value, const char* name = "camera_set_end_script");
    void SetUpdateScript(const RValue* value, const char* name = "camera_set_update_script");

    // The room points of the clip-space corners (-1, +1), (+1, +1), (+1, -1), (-1, -1).
    void ClipCorners(float xs[4], float ys[4]) const;

    int32_t GetID() const { return id; }
    float GetViewX() const { return viewX; }
    float GetViewY() const { return viewY; }
    float GetViewWidth() const { return viewWidth; }
    float GetViewHeight() const { return viewHeight; }
    float GetViewAngle() const { return angle; }
    const Matrix4& GetProjMat() const { return projection; }
    const Matrix4& GetViewMat() const { return view; }
    const Matrix4& GetViewProjMat() const { return viewProjection; }
    const Matrix4& GetInvViewProjMat() const { return inverseViewProjection; }
    bool IsSimple2D() const { return simple2D != 0; }
    bool IsDirty() const { return dirty != 0; }
    void SetViewX(float value) { viewX = value; }
    void SetViewY(float value) { viewY = value; }
    void SetViewWidth(float value) { viewWidth = value; }
    void SetViewHeight(float value) { viewHeight = value; }
    void SetViewAngle(float value) { angle = value; }

    Camera_GCProxy* proxy = nullptr;
    Matrix4 projection;
    Matrix4 view;
    Matrix4 viewProjection;
    Matrix4 inverseProjection;
    Matrix4 inverseView;
    Matrix4 inverseViewProjection;
    float viewX = 0, viewY = 0;
    float viewWidth = 0, viewHeight = 0;
    float speedX = 0, speedY = 0;
    float borderX = 0, borderY = 0;
    float angle = 0;
    int32_t target = -1;
    int32_t id = -1;
    RValue beginScript;
    RValue endScript;
    RValue updateScript;
    uint8_t simple2D = 1;
    uint8_t dirty = 0;
    uint8_t madeForRoom = 0;
    uint8_t keep = 0;

  private:
    // View x projection and its inverse, then the simple-2D flag.
    void UpdateProducts();
    // Orthographic, axis-aligned projection and a view with no depth rotation.
    void UpdateSimple2D();
    void StoreScript(RValue* slot, const RValue* value, const char* name);
    CameraScriptRun RunScript(const RValue& script);
    // Follows the target when there is one to follow; false when that destroyed the camera (a skeletal
    // target's pose runs its animation events).
    [[nodiscard]] bool Follow();

    // Watches for the camera's destruction while code runs that may run script code; put back however
    // that code ends.
    class DestroyWatch;
    // The flag of the innermost watch, which the destructor sets.
    bool* m_destroyedWhileRunning = nullptr;
};

// The collector's view of a camera (object kind 7): in the root container while the camera holds it;
// its mark reaches the camera's three script values.
class Camera_GCProxy : public QXObjectBase {
  public:
    explicit Camera_GCProxy(CCamera* camera);
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;

    CCamera* camera;
};
