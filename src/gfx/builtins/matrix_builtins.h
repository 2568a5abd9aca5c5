// The matrix built-ins: reading and setting the current view, projection and world matrices, building,
// multiplying and transforming with script matrices (arrays of 16 numbers, row by row), and the matrix
// stack of 51 entries that scripts compose transforms on (entry 0 at the bottom, the identity at start;
// moving its top into a current matrix is the script's business). Main thread only.
//
// Every misuse raises a script error whose text begins with the built-in's name or names the fault:
// "Illegal matrix type", "Illegal argument type, expecting matrix", "Illegal matrix", "Illegal argument
// count or type", the projection builders' zero-size messages, matrix_multiply's three messages,
// "Illegal argument type" and "Illegal matrix" for matrix_transform_vertex (a matrix of fewer than 16
// elements is refused), and the matrix_stack_* messages.
#pragma once

// matrix_get .. matrix_transform_vertex, in registration order.
void Matrix_InitFunctions();
// matrix_stack_push .. matrix_stack_is_empty, in registration order.
void MatrixStack_InitFunctions();
// The stack back to depth 0 with the identity in entry 0.
void MatrixStack_Clear();
