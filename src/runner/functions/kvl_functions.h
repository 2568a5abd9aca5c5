// The registration of every built-in function family, in the order that fixes their ids.
#pragma once

// Writes each family's name to the loader console and registers it: "HighScore..", "Game.." (the game
// family), "Math..", "Graphic.." (the window, texture and display built-ins and the fixed-answer ones),
// "Action..", "File.." (the ini built-ins), "Resource.." (every asset built-in,
// builtins/assets/resource_builtins.h), "Interaction.." (builtins/families/interaction_functions.h), "3D..",
// "Particle..", "Misc.." (builtins/families/misc_functions.h), "Time..", "DS.." (the data structures),
// "Sound..", "Physics.." (the physics built-ins), "Gamepad..", "Buffers.." (then the vertex builder), "Networking..",
// "Shaders..", "Zorlik.." (builtins/families/platform_functions.h, the built-ins of other platforms'
// application models, then the layer family), "Multiplayer..", then "Fini". The family tables take their bodies by name from the families that
// implement them. Families not built yet register nothing under their name. The header pass runs it
// (installed as its built-in registration).
void InitKVLFunctions();
