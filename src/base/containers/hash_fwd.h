// The names of CHash (hash.h) and its forms, for headers that hold a map only by pointer: they need not
// include the template and the memory manager behind it.
#pragma once

#include <cstdint>

struct CHashIntKey;
struct CHashPointerKey;
template <typename K, typename V, typename KeyOps> class CHash;

template <typename V> using CHashInt = CHash<int32_t, V, CHashIntKey>;
template <typename V> using CHashPointer = CHash<const void*, V, CHashPointerKey>;

// A set of pointers: each pointer is its own key and value.
using CPtrSet = CHash<const void*, void*, CHashPointerKey>;
