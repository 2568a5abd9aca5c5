// Built-ins that take a record by an argument read their other arguments first: a struct whose
// conversion frees the record (or takes its place) runs before the record is found, so the built-in
// finds it gone instead of going on with freed memory.
#include "game/game_world.h"
#include "io/buffer/buffer_table.h"
#include "support/builtin_by_name.h"
#include "support/converting_struct.h"
#include "support/script_error.h"

#include <functional>
#include <string>
#include <utility>

namespace {

using BuiltinArgumentOrderTest = GameWorld; // one suite with the order test: one process less in the run
using testvalues::Real;

double RecordsTestBuffer() {
    return CallBuiltinNumber("buffer_create", Reals({64, 1, 1}));
}

double RecordsTestFormat() {
    CallBuiltin("vertex_format_begin");
    CallBuiltin("vertex_format_add_position");
    return CallBuiltinNumber("vertex_format_end");
}

} // namespace

TEST_F(BuiltinArgumentOrderTest, AConversionThatFreesTheRecordRunsBeforeItIsFound) {
    GAME_START(StartBuilt());
    // Each row makes its record and calls the built-in with a struct that frees it; the check runs after.
    const std::pair<const char*, std::function<void()>> rows[] = {
        {"gif_add_surface",
         [] {
             const double gif = CallBuiltinNumber("gif_open", Reals({64, 64}));
             const double surface = CallBuiltinNumber("surface_create", Reals({64, 64}));
             const RValue saving =
                 testvalues::ConvertingStruct([gif] { CallBuiltin("gif_save_buffer", Reals({gif})); });
             EXPECT_EQ(CallBuiltinNumber("gif_add_surface", {Real(gif), Real(surface), saving}), -1);
             CallBuiltin("surface_free", Reals({surface}));
         }},
        {"vertex_create_buffer_from_buffer",
         [] {
             // The struct stands for the format: the buffer is found gone, whether or not format 0 exists.
             const double buffer = RecordsTestBuffer();
             RecordsTestFormat();
             const RValue deleting =
                 testvalues::ConvertingStruct([buffer] { CallBuiltin("buffer_delete", Reals({buffer})); });
             const std::string error = testvalues::ErrorOf(
                 [&] { CallBuiltin("vertex_create_buffer_from_buffer", {Real(buffer), deleting}); });
             EXPECT_NE(error.find("specified buffer doesn't exists"), std::string::npos) << error;
         }},
        {"vertex_create_buffer_from_buffer_ext",
         [] {
             const double buffer = RecordsTestBuffer(), format = RecordsTestFormat();
             const RValue deleting =
                 testvalues::ConvertingStruct([buffer] { CallBuiltin("buffer_delete", Reals({buffer})); });
             const std::string error = testvalues::ErrorOf([&] {
                 CallBuiltin("vertex_create_buffer_from_buffer_ext", {Real(buffer), Real(format), deleting, Real(4)});
             });
             EXPECT_NE(error.find("specified buffer doesn't exists"), std::string::npos) << error;
         }},
        {"shader_set_uniform_f_buffer",
         [] {
             const double buffer = RecordsTestBuffer();
             const RValue deleting =
                 testvalues::ConvertingStruct([buffer] { CallBuiltin("buffer_delete", Reals({buffer})); });
             const std::string error = testvalues::ErrorOf(
                 [&] { CallBuiltin("shader_set_uniform_f_buffer", {Real(-1), Real(buffer), deleting, Real(4)}); });
             EXPECT_NE(error.find("Illegal Buffer Index"), std::string::npos) << error;
         }},
        {"timeline_moment_clear",
         [] {
             const double line = CallBuiltinNumber("timeline_add");
             const RValue deleting =
                 testvalues::ConvertingStruct([line] { CallBuiltin("timeline_delete", Reals({line})); });
             CallBuiltin("timeline_moment_clear", {Real(line), deleting});
             EXPECT_EQ(CallBuiltin("timeline_exists", Reals({line})).get()->val, 0);
         }},
        {"virtual_key_add",
         [] {
             double inner = -1;
             const RValue adding = testvalues::ConvertingStruct(
                 [&inner] { inner = CallBuiltinNumber("virtual_key_add", Reals({0, 0, 8, 8, 65})); });
             const double outer = CallBuiltinNumber("virtual_key_add", {adding, Real(0), Real(8), Real(8), Real(66)});
             EXPECT_GE(inner, 1);
             EXPECT_NE(outer, inner) << "both keys took one record";
             CallBuiltin("virtual_key_delete", Reals({inner}));
             CallBuiltin("virtual_key_delete", Reals({outer}));
         }},
    };
    for (const auto& [name, row] : rows) {
        SCOPED_TRACE(name);
        row();
        testvalues::ConvertingStructCode() = nullptr;
    }
}
