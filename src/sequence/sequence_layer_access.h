// The sequence subsystem's answers to the layer sprite and sequence built-ins
// (room/layers/layer_sequence_access.h), over the sequence and instance tables.
#pragma once

#include "room/layers/layer_sequence_access.h"

LayerSequenceAccess Sequence_LayerAccess();
