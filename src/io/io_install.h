// The hooks through which the layers below reach the async queue, HTTP and the buffers: the gamepad
// connection and video events posted as asynchronous events, the sprite downloads, the buffer
// recorder's step of the input step, and the services native extensions reach through the runner
// interface. (The input layer's functions are named IO_; this folder's install is Io_Install.)
#pragma once

// Installs them. Installing again changes nothing.
void Io_Install();
