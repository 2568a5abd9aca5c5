// The hooks through which the graphics reach the sprites (the default sprite's texture, the sprites
// particles are drawn with), and the sprite record's own kinds: vector and skeleton data.
#pragma once

// Installs them. Installing again changes nothing.
void Sprite_Install();
