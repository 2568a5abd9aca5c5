// The registration of every built-in function family, in the order that fixes their ids.
#pragma once

// Writes each family's name to the loader console and registers it: "HighScore..", "Game.." (the game
// family), "Math..", "Graphic.." (the window, texture and display built-ins and the fixed-answer ones),
// "Action..", "File.." (the ini built-ins), "Resource.." (every asset built-in, runner/resource_builtins.h),
// "Interaction.." (keyboard and mouse), "3D..", "Particle..", "Misc.." (events and alarms, variables by name,
// statics, the collector, the game speed), "Time..", "DS.." (the data structures), "Sound..", "Physics.." (the physics built-ins),
// "Gamepad..", "Buffers..", "Networking..", "Shaders..", "Zorlik.." (the engine-internal functions),
// "Multiplayer..", then "Fini". Families not built yet register nothing under their name. The header pass
// runs it (installed as its built-in registration).
void InitKVLFunctions();
