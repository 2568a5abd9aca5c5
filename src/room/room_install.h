// The hooks through which the layers below reach the rooms: the rooms and backgrounds of the asset
// lookup, the collector's roots of the room and layer scripts, the cameras the graphics draw through,
// the layers particle systems live on, the room the legacy effects fill and the effects manager's
// scripts, sprites and instances; and the integrity families of the instances the rooms hold, of the
// rooms, their layers and the layer effects.
#pragma once

// Installs them. Installing again changes nothing.
void Room_Install();
