// The built-ins over whole layers: finding them by name, id or depth, creating (an unnamed layer is
// named "_layer_" and its id in hexadecimal) and destroying them (with their instances), their depth
// (moved among the layers of equal depth by the direction it comes from), offsets, scroll speeds,
// visibility, shader and begin/end scripts, the lists of layers and elements, an element's kind and
// layer, moving an element to another layer, and the layer target room. A missing layer answers the
// getter's default; some built-ins also write a line to the debug console.
#pragma once

// Registers the family's bodies (the layer block binds them in its own order).
void LayerGeneral_InitFunctions();
