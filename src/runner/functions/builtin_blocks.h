// The graphics and the resource block of built-ins with the bodies of the families that own their names.
// The blocks' tables live with their subsystems; the families, from every layer, are collected here in
// the order that decides which of their names the blocks do not list follow each block. Main thread only
// (start-up).
#pragma once

// The graphics block (gfx/builtins/graphics_builtins.h).
void Runner_RegisterGraphicsBlock();
// The resource block (builtins/assets/resource_builtins.h), then the sequence built-ins, which give the
// block's sequence and animation curve names their bodies.
void Runner_RegisterResourceBlock();
