// How the working-calls sweep tells a failure answer: a refused call that answers other than one and
// leaves the records it names as before reports success without doing its work.
#include "game/hostile_sweep_working_calls.h"

#include <gtest/gtest.h>

namespace {

using testvalues::Held;
using testvalues::Real;

TEST(SweepFailureAnswer, ZeroFailsOnlyForBuiltinsThatAnswerOneOrZero) {
    struct Case {
        const char* builtin;
        Held answer;
        bool failure;
    };
    Case cases[] = {
        {"sprite_replace", Held(Real(0)), true},  // the file did not load
        {"sprite_replace", Held(Real(1)), false}, // loaded: left as before, it reports success
        {"sprite_replace", Held(Real(-1)), true},
        {"sprite_delete", Held(Real(0)), true},
        {"buffer_write", Held(Real(0)), false}, // 0 is its success
        {"buffer_write", Held(Real(-1)), true},
        {"ds_list_size", Held(testvalues::Bool(0)), false},
        {"string", Held::Text(""), true},
        {"string", Held::Text("0"), false},
        {"sprite_replace", Held(), true}, // undefined
    };
    for (const Case& c : cases)
        EXPECT_EQ(SweepIsFailureAnswer(c.builtin, *c.answer.get()), c.failure)
            << c.builtin << " answering " << testvalues::TextOf(*c.answer.get());
}

} // namespace
