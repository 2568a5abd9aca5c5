// Values the graphics built-ins hand to scripts and read from them: arrays of reals, and script matrices
// (arrays of 16 numbers, row by row as Matrix4 keeps them).
#pragma once

#include "gfx/matrix.h"

struct RValue;
class QXObjectBase;

// Makes result a new array of the count numbers; what result held is released.
void Graphics_ReturnRealArray(RValue* result, QXObjectBase* self, const double* values, int count);
// Makes result a new array of the matrix's 16 elements.
void Graphics_ReturnMatrix(RValue* result, QXObjectBase* self, const Matrix4& matrix);
// The value's array when it holds one of at least 16 elements, read into out (each element as a real,
// then a float); false (out untouched) otherwise. The first 16 elements are copied before any is
// converted, so a conversion's script code that resizes the array changes nothing read.
bool Graphics_ReadMatrix(const RValue* value, Matrix4* out);
// The length of the value's array; -1 when the value is not an array or has no array.
int Array_GetLengthOfValue(const RValue* value);
