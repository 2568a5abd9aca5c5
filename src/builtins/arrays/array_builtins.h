// The array built-ins: creation, element access and editing, and the walks over a range of an
// array (searching, callbacks, reversing, shuffling, duplicate removal, set operations, sorting).
// Function_Math_Init registers them.
#pragma once

// Forgets the element references of the last game, then registers the creation, access and editing
// built-ins (array_create ... @@array_set_owner@@),
// then the range, callback, sorting and set built-ins (array_contains ... array_sort).
void Array_AddFunctions();
