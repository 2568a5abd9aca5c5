// The 98 physics built-ins, registered by Physics_RegisterFunctions in the "Physics.." family.
#pragma once

void Physics_RegisterFunctions();
