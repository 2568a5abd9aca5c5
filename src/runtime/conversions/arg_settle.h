// Arguments read before a built-in takes a raw record.
//
// Reading a struct argument as a number runs its valueOf, and reading a struct, or an array that may
// hold one, as a text runs toString: script code, which may destroy, resize or edit any container,
// array, buffer or file. A built-in that has taken a raw record (a container, an element of an array,
// the current ini file) and reads such an argument after it would go on with a record that has gone
// or moved, and one that holds a lock would hold it while that code runs. Settling reads those
// arguments first, into exactly the number or text that the argument getters would read from them,
// so that the built-in's own getters run no script code.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_call.h"

// Which arguments a built-in reads as numbers (through the number getters or the value conversions)
// and which as texts (through Arg_GetString): bit i stands for argument i. Arguments it reads any other
// way (values it stores, truth values, kinds it tests) belong to neither.
struct ArgShape {
    uint32_t numbers = 0;
    uint32_t texts = 0;
};

// The bits of the argument positions.
template <typename... Position> constexpr uint32_t ArgBits(Position... positions) {
    return (0u | ... | (1u << positions));
}

// The arguments with those of the shape settled: a struct read as a number becomes the number that the
// getters convert it to (its valueOf runs now), a struct or array read as a text becomes a string of
// the text that Arg_GetString prints (toString runs now). Every other argument is the caller's value,
// shared; the settled values are released with this. With nothing to settle Args() is args itself.
class SettledArgs {
  public:
    SettledArgs(int32_t argc, RValue* args, ArgShape shape);
    SettledArgs(const SettledArgs&) = delete;
    SettledArgs& operator=(const SettledArgs&) = delete;

    RValue* Args() const { return m_args; }

  private:
    // The copy of the arguments and which of them are settled texts, released also when a
    // conversion raises part way.
    struct Copy {
        Copy() = default;
        ~Copy();
        Copy(const Copy&) = delete;
        Copy& operator=(const Copy&) = delete;
        std::vector<RValue> values;
        uint32_t texts = 0;
    };

    Copy m_copy;
    RValue* m_args;
};

// A registered built-in over body whose shape of arguments is settled before body runs; body does not
// run when a script exception unwinds from settling.
template <BuiltinFunctionPtr body, ArgShape shape>
void Arg_Settled(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    const SettledArgs settled(argc, args, shape);
    if (JS_IsUnwinding()) return;
    body(result, self, other, argc, settled.Args());
}
