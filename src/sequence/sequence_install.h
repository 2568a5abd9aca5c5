// The hooks through which the layers below reach the sequences: the asset lookup of sequences and
// animation curves, sequence sprites, the rooms' sequence elements (their instances, events, release and
// drawing), the collector's roots of the pending events, the System event the async queue raises, and the
// integrity check's families of sequences and animation curves.
#pragma once

// Installs them. Installing again changes nothing.
void Sequence_Install();
