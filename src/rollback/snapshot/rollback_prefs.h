// Player preferences: one script value in the snapshot value encoding, without instance mapping.
#pragma once

#include "rollback/rollback_context.h"

struct RValue;

#include <cstdint>
#include <vector>

// *bytes := the value's encoding, whatever its size; false, leaving *bytes unchanged, when memory for
// it was refused.
[[nodiscard]] bool Rollback_EncodePrefs(const RValue* value, std::vector<uint8_t>* bytes);

// Encodes the value into *prefs (set); false, leaving *prefs unchanged, when memory for the encoding
// was refused (*needed receives -1) or when it needs more than the record's 800 bytes (*needed
// receives the size).
[[nodiscard]] bool Rollback_SerializePrefs(const RValue* value, RollbackPlayerPrefs* prefs, int32_t* needed);

// out := the value the record holds; undefined (false, after raising) when the record is malformed.
bool Rollback_DeserializePrefs(const RollbackPlayerPrefs& prefs, RValue* out);
