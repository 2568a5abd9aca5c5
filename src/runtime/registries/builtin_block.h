// A block of built-ins registered in a fixed order: rows of (name, argument count, body), where the
// order fixes the built-ins' ids. A row without a body takes the body that one of the block's families
// registers under its name; a name no family has yet gets a body that raises "<name>() is not
// available yet", so that every name of the block binds, and the owner of the built-in later swaps in
// its body with Function_Replace. Main thread only (start-up).
#pragma once

#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

struct BuiltinRow {
    const char* name;
    int32_t argumentCount;       // -1: any number
    BuiltinFunctionPtr function; // null: the family's body, else the not-available body
};

// Registers one body under the "color" and the "colour" spelling of a name, in that order.
void Function_AddTwins(const char* color, const char* colour, BuiltinFunctionPtr function,
                       int32_t argumentCount);

// The records that the registration functions add, in their order, made in a scratch table: the
// registry is left as it was.
std::vector<BuiltinFunction> Function_CollectFamilies(std::initializer_list<void (*)()> families);

// Whether the function is a not-available body that some block registered (it may since have been
// replaced in the registry by its owner).
bool Function_IsNotAvailableBody(BuiltinFunctionPtr function);

namespace builtin_block {

template <const auto& Rows, size_t Row>
void NotAvailable(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Code_RaiseError("%s() is not available yet", Rows[Row].name);
}

template <const auto& Rows, size_t... Row> constexpr auto NotAvailableBodies(std::index_sequence<Row...>) {
    return std::array<BuiltinFunctionPtr, sizeof...(Row)>{NotAvailable<Rows, Row>...};
}

void Add(const BuiltinRow* rows, size_t count, const BuiltinFunctionPtr* notAvailable,
         const std::vector<BuiltinFunction>& families, bool addUnlisted, bool flag);

} // namespace builtin_block

// Registers the rows in order, each with its own body, else the families' body of its name, else its
// not-available body; then the families' records whose names no row lists, in their order. Every
// record takes the registration flag given.
template <const auto& Rows>
void Function_AddBlock(const std::vector<BuiltinFunction>& families, bool flag = false) {
    static constexpr auto kNotAvailable =
        builtin_block::NotAvailableBodies<Rows>(std::make_index_sequence<std::size(Rows)>{});
    builtin_block::Add(std::data(Rows), std::size(Rows), kNotAvailable.data(), families, true, flag);
}

// Registers the rows alone, in order, each with its own body, else the body of its name among the
// records given, else its not-available body: a family table that takes its bodies by name from
// families registering more than the table lists.
template <const auto& Rows> void Function_AddTable(const std::vector<BuiltinFunction>& bodies) {
    static constexpr auto kNotAvailable =
        builtin_block::NotAvailableBodies<Rows>(std::make_index_sequence<std::size(Rows)>{});
    builtin_block::Add(std::data(Rows), std::size(Rows), kNotAvailable.data(), bodies, false, false);
}
