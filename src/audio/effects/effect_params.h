// The parameter table of every effect kind: row 0 is "bypass"; each row names a member of the
// kind's struct with its bounds, default and whether written values are floored.
#pragma once

#include <cstdint>

struct AudioEffectParamDesc {
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    bool integer;
};

// The kind's rows and their count; null (count 0) for a number that names no kind.
const AudioEffectParamDesc* AudioEffect_ParamTable(int32_t type, int32_t* count);
// A written value by the row: NaN gives the minimum, values outside the bounds are clamped, and an
// integer row floors the result.
float AudioEffect_ClampParam(const AudioEffectParamDesc& row, float value);
// The same for row index of a kind (the value as it is for a row the kind lacks).
float AudioEffect_ClampParam(int32_t type, int32_t index, float value);
