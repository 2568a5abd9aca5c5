// The "layers" integrity family: the layers and elements of every room the engine keeps (the current
// room, the stored run-time states, the templates). At rest a room's layer list and each layer's
// element list agree with their counts, links and tails; the layers lie in depth order with no destroy
// guard set; every listed layer and element is its map's entry for its id and the maps hold nothing
// else; an element names the layer whose list holds it; a legacy tile block counts its blocks and
// tiles; a tile map has cells exactly when it has a size; a layer holding an object value has its
// collector proxy. In the current room an instance element is bound exactly when it is ready, to the
// live instance of its id, which is on a layer of that element's layer id, and every instance on a
// layer is bound to the element the instance map names; a ready sequence element is listed once in the
// room's sequence ids and has its sequence instance. No element of another room is bound to an
// instance or has a sequence instance; a particle element's system exists.
#pragma once

class IntegrityReport;

void Layer_CheckIntegrity(IntegrityReport& report);
