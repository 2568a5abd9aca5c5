// The "layer effects" integrity family: the rooms' effect layer lists and the effect settings their
// layers carry, and the effects manager's table (EffectsManager::CheckIntegrity). At rest a room lists
// each effect layer id once and lists every layer of its own that holds an effect object; a parameter of
// a layer's effect settings is of a known type and holds its values in the vector of that type alone.
#pragma once

class IntegrityReport;

void LayerEffects_CheckIntegrity(IntegrityReport& report);
