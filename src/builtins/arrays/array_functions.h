// The bodies of the array built-ins, for the registration table of Array_AddFunctions.
#pragma once

#include "runtime/registries/code_function.h"

namespace arrayfn {

using Builtin = BuiltinBody;

// Creation, element access and length (array_access.cpp).
Builtin Get, Set, SetPre, SetPost, Get2D, Set2D, Set2DPre, Set2DPost, Length, Length2D, Height2D;

// Creation and editing in place (array_edit.cpp).
Builtin Create, CreateExt, Concat, Resize, Push, Pop, Insert, Delete, Copy, First, Last, Equals, SetOwner;

// Searching and the callback family (array_walks.cpp).
Builtin Contains, ContainsExt, GetIndex, All, Any, FindIndex, Foreach, Map, MapExt, Filter, FilterExt,
    CopyWhile, Reduce;

// Reversing, shuffling, duplicates, set operations and sorting (array_reorder.cpp).
Builtin Reverse, ReverseExt, Shuffle, ShuffleExt, Unique, UniqueExt, Union, Intersection, Sort;

} // namespace arrayfn
