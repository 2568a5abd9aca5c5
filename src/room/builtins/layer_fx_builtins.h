// The layer effect built-ins: layer_set_fx, layer_get_fx, layer_clear_fx, layer_enable_fx and
// layer_fx_is_enabled attach an effect object to a layer of the layer target room (else the current
// room), read it, detach it and switch it on and off; the room lists the layers that carry an effect. A
// missing room or layer is silent. Registered with the resource built-ins. Main thread only.
#pragma once

void LayerFx_InitFunctions();
