// The runtime's record families for the integrity check: "collector", "arrays", "script objects" and
// "registries". The runtime has no install of its own: the script layer's install registers them.
#pragma once

// Registers the families (again: their checkers are replaced in place).
void Runtime_AddIntegrityFamilies();
