// The part_* built-ins and effect_create_below, effect_create_above and effect_clear, registered in
// their fixed order (part_system_create_layer, part_system_get_layer and part_system_layer only in
// games of the newer format; "color" and "colour" names are two registrations of one body).
#pragma once

void Particle_InitFunctions();
