// The written file as the loader holds it: a data image over a memory-manager copy of the bytes.
#pragma once

#include "base/data/data_image.h"

#include <cstdint>
#include <memory>
#include <vector>

std::unique_ptr<CDataImage> DataWin_ToImage(const std::vector<uint8_t>& bytes);
