// The texts of the Vorbis file layer's return codes, as the Ogg layer's "%d -> %s" messages print them.
#pragma once

#include <cstdint>

const char* Ogg_ErrorText(int64_t code);
