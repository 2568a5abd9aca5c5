// The registries' integrity family ("registries"): the built-in function table (count within its
// capacity, every record named and with a body), the built-in variable table (count within its 500
// records, every record named, with a getter, writable exactly when it has a setter, and found by its
// name), the variable-name lists (count within capacity, no hole below the first free entry), the name
// map (its count against the names it holds, each found again by its text; every name of the variable
// list among them) and the code locals table. Record ids are table indices (built-in function ids,
// built-in variable ids, variable ids 100000 + n), -1 for a table as a whole.
#pragma once

class IntegrityReport;

void Registries_CheckIntegrity(IntegrityReport& report);
