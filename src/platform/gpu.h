// The GPU layer: OpenGL 3.3 core on the main window's context. Every GL call of the engine goes through
// the entry-point table of Gpu_GL(); this layer adds clearing, presenting and reading back the frame.
// All of it runs on the thread that opened the window.
#pragma once

#include "platform/gl_functions.h"

#include <cstdint>
#include <string>
#include <vector>

struct PlatformWindow;

// Loads the GL entry points of the window's context and checks that the context is at least OpenGL 3.3.
// False, with the reason in *error, when an entry point is missing or the version is lower.
bool Gpu_Init(PlatformWindow* window, std::string* error);
// Forgets the entry points; call before closing the window.
void Gpu_Shutdown();
// The entry points; filled only between a successful Gpu_Init and Gpu_Shutdown.
const GlFunctions& Gpu_GL();

// Asks the window system to wait for that many vertical blanks per present (0 = none). Advisory: false
// when the window system refuses, and presenting then simply does not wait.
bool Gpu_SetSwapInterval(int interval);
void Gpu_Clear(float red, float green, float blue, float alpha);
// Shows the frame drawn since the last present; the new frame's contents are undefined until cleared.
void Gpu_Present(PlatformWindow* window);
// Reads the window's frame being drawn (call before Gpu_Present) into *rgba: width x height pixels of
// four bytes, the top row first.
void Gpu_ReadFrame(PlatformWindow* window, int* width, int* height, std::vector<std::uint8_t>* rgba);
