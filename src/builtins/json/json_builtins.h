// The JSON built-ins: json_encode and json_decode between JSON text and ds_maps (json_ds.h),
// json_stringify and json_parse between JSON text and script values (json_value.h).
#pragma once

// Registers json_encode, json_decode, json_stringify and json_parse, in that order; the file family's
// registration calls it at their place.
void Json_InitFunctions();
