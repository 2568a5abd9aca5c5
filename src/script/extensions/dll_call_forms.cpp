/*
 * Calls a native function whose parameter types are known only at run time. The argument count and
 * the text flags select one of a fixed set of template instances, each of which casts the entry to
 * the exact function type and calls it. Up to 4 arguments CallMixed settles the type of one
 * parameter per step; from 5 on CallNumbers passes doubles only. DLL_CallForm does the same for
 * either return type.
 */
#include "script/extensions/dll_call_forms.h"

#include <cstddef>
#include <utility>

namespace {

// Builds the parameter list one argument at a time, taking each from the number or the text array by
// its flag, and calls once all N are in place.
template <typename R, int N, typename... A>
R CallMixed(void* entry, const int32_t* flags, const double* numbers, const char* const* texts, A... args) {
    // The number of arguments already placed is also the index of the next one. With N = 2 and
    // flags {1, 0} the list grows to (const char*) and then (const char*, double), and the entry
    // is called as that type.
    constexpr int I = sizeof...(A);
    if constexpr (I == N) {
        return reinterpret_cast<R (*)(A...)>(entry)(args...);
    } else {
        // Both outcomes are instantiated at each step, so N = 4 yields 16 function types.
        if (flags[I] != 0) return CallMixed<R, N>(entry, flags, numbers, texts, args..., texts[I]);
        return CallMixed<R, N>(entry, flags, numbers, texts, args..., numbers[I]);
    }
}

template <typename R>
R CallMixedCount(void* entry, int32_t count, const int32_t* flags, const double* numbers,
                 const char* const* texts) {
    switch (count) {
    case 0:
        return CallMixed<R, 0>(entry, flags, numbers, texts);
    case 1:
        return CallMixed<R, 1>(entry, flags, numbers, texts);
    case 2:
        return CallMixed<R, 2>(entry, flags, numbers, texts);
    case 3:
        return CallMixed<R, 3>(entry, flags, numbers, texts);
    // Stands for 4, as CallForm sends higher counts elsewhere.
    default:
        return CallMixed<R, 4>(entry, flags, numbers, texts);
    }
}

// Ignores its index and is always double; expanding it over N indices spells a parameter list of N
// doubles.
template <std::size_t> using Number = double;

template <typename R, std::size_t... I>
R CallNumbers(void* entry, const double* numbers, std::index_sequence<I...>) {
    return reinterpret_cast<R (*)(Number<I>...)>(entry)(numbers[I]...);
}

template <typename R, std::size_t N> R CallNumbersOf(void* entry, const double* numbers) {
    return CallNumbers<R>(entry, numbers, std::make_index_sequence<N>{});
}

// N has to be a compile-time constant, hence a case per count. The default stands for 16, so the
// caller must keep the count within 16.
template <typename R> R CallAllNumbers(void* entry, int32_t count, const double* numbers) {
    switch (count) {
    case 5:
        return CallNumbersOf<R, 5>(entry, numbers);
    case 6:
        return CallNumbersOf<R, 6>(entry, numbers);
    case 7:
        return CallNumbersOf<R, 7>(entry, numbers);
    case 8:
        return CallNumbersOf<R, 8>(entry, numbers);
    case 9:
        return CallNumbersOf<R, 9>(entry, numbers);
    case 10:
        return CallNumbersOf<R, 10>(entry, numbers);
    case 11:
        return CallNumbersOf<R, 11>(entry, numbers);
    case 12:
        return CallNumbersOf<R, 12>(entry, numbers);
    case 13:
        return CallNumbersOf<R, 13>(entry, numbers);
    case 14:
        return CallNumbersOf<R, 14>(entry, numbers);
    case 15:
        return CallNumbersOf<R, 15>(entry, numbers);
    default:
        return CallNumbersOf<R, 16>(entry, numbers);
    }
}

template <typename R>
R CallForm(void* entry, int32_t count, const int32_t* flags, const double* numbers,
           const char* const* texts) {
    // Above 4 the flags and texts are dropped. The caller must have made sure that such a call has
    // number arguments only, as DLL_Define does.
    return count <= 4 ? CallMixedCount<R>(entry, count, flags, numbers, texts)
                      : CallAllNumbers<R>(entry, count, numbers);
}

} // namespace

DllResult DLL_CallForm(void* entry, int32_t count, const int32_t* stringFlags, const double* numbers,
                       const char* const* texts, bool returnsString) {
    DllResult result;
    // Only the union member that matches returnsString is set, so the caller must read the answer
    // by the same flag.
    if (returnsString)
        result.text = CallForm<const char*>(entry, count, stringFlags, numbers, texts);
    else
        result.number = CallForm<double>(entry, count, stringFlags, numbers, texts);
    return result;
}
