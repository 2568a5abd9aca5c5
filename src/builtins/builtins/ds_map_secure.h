// Secure map files: ds_map_secure_save, ds_map_secure_load, ds_map_secure_save_buffer and
// ds_map_secure_load_buffer.
//
// The file (or the bytes written into a buffer) is the machine key, 80 lower-case hexadecimal digits
// (ds_secure_key.h), followed by the base64 text of the map's JSON text and its terminating zero byte.
// This is not encryption: anyone can decode the JSON. What the key does is bind the file to a machine:
// loading refuses a file whose first 80 bytes are not the key of the machine that loads it.
//
// The saves answer 0 whatever happens (the buffer form: the answer of its buffer write); a map id that
// names no map saves the text "{ }". The loads answer the id of a new map, or -1 for a missing file or
// buffer, a key of another machine, or text that is not a JSON object. None of them raises an error of
// its own; they hold DsMutex only inside their JSON steps. Main thread only.
#pragma once

// Adds the four built-ins to the registry; the ds family takes their bodies by name
// (Function_Data_Structures_Init with Function_CollectFamilies), which fixes their place among its ids.
void DsMapSecure_InitFunctions();
