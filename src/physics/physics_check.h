// The library's assertion hook and the checks made in its place. The Box2D build at hand aborts the
// process on a failed assertion, so every precondition a script can reach (a locked world, polygon and
// chain points, limit order, non-negative values) is tested here first and reported the way the
// library's hook reports one: a run-time error holding the assertion's expression and one blank.
// Main thread only.
#pragma once

// The hook: nothing when the condition holds; else a run-time error whose text is the expression
// (wide text) converted, followed by " ".
using PhysicsAssertHandler = void (*)(bool condition, const wchar_t* expression);
void Physics_AssertHandler(bool condition, const wchar_t* expression);
// Installs Physics_AssertHandler as the hook (start-up, before the game data is loaded).
void Physics_SetAssertHandler();

// Reports the expression through the installed hook when the condition fails; answers the condition,
// so the caller skips the library call that would have asserted (errors may be muted).
bool Physics_Check(bool condition, const wchar_t* expression);
