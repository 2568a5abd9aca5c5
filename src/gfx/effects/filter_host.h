// FilterHost: the struct of a filter effect (object kind 21, class "FilterHost"; every filter shares the
// prototype "FilterHostPrototype"). It holds the shader the filter runs, the handles of the engine
// uniforms and of each parameter's uniform or sampler in it, the temporary surface held between layer
// begin and layer end, and the filter's running time. Its members are the parameters and the methods
// "cleanup", "step", "layer_begin", "layer_end", "room_start", "room_end" and "@@Dispose@@". Main thread
// only.
#pragma once

#include "gfx/effects/effect_info.h"
#include "runtime/values/qx_object.h"

#include <cstdint>
#include <memory>
#include <vector>

struct CShader;

// The engine uniforms of a filter, in the order of FilterHost::engineHandles.
enum FilterUniform {
    kFilterTime,              // kv_vTime
    kFilterPTime,             // kv_pTime
    kFilterSurfaceDimensions, // kv_pSurfaceDimensions
    kFilterSurfaceTexelSize,  // kv_pSurfaceTexelSize
    kFilterCamOffset,         // kv_pCamOffset
    kFilterPreMultiplyAlpha,  // kv_pPreMultiplyAlpha
    kFilterUniformCount,
};

class FilterHost : public QXObjectBase {
  public:
    // A registered filter struct for the shader with its methods and handles looked up.
    FilterHost(CShader* filterShader, std::shared_ptr<EffectInfo> information);

    CShader* shader = nullptr;
    std::shared_ptr<EffectInfo> info;
    int32_t tempSurface = -1;
    int64_t startTime = -1; // microseconds; -1 until the first step
    int64_t elapsed = 0;
    int32_t engineHandles[kFilterUniformCount] = {-1, -1, -1, -1, -1, -1};
    // Per parameter: its uniform (the sampler stage for samplers), and for samplers the uniforms
    // "<name>Dimensions" and "<name>TexelSize" (-1 when absent).
    std::vector<int32_t> paramHandles, dimensionHandles, texelSizeHandles;
};

// The filter host a value holds, or null.
FilterHost* FilterHost_FromObject(QXObjectBase* object);
