// The runner's side of the input devices: the pads' start at window creation, their re-probe at each
// device change, and their release (with the gestures) at shut-down. Main thread only.
#pragma once

// After the window exists: the DirectInput pool, then DirectInput and the slot table.
void Runner_StartInputDevices();
// A joystick or gamepad arrived or left: the legacy joysticks, the XInput pads and (unless
// -nodirectinput) the DirectInput devices are probed again.
void Runner_InputDeviceChange();
// At shut-down, after IO_End has released the pads: the mapping list, the legacy joysticks and the
// gestures go.
void Runner_StopInputDevices();
