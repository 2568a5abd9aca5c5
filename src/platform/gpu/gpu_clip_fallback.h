// Inside the platform layer and its tests only: runs the gpu layer as on a context without glClipControl,
// so that the fallback (gpu.h) can be checked on a context that has it.
#pragma once

// Whether the next Gpu_Init may use glClipControl when the context offers it (true at start).
void Gpu_AllowClipControl(bool allow);
