// Resources of the sweep for the script library's built-ins (SweepResources::DefineLibrary) and the
// pool values made for them (SweepLibraryPoolValues): records in the states that the further calls of
// the arrays, texts, data structures and secure maps need (hostile_sweep_further_calls.h): a queue
// dequeued up to where the next dequeue compacts it, a second stack, a priority queue with equal
// priorities, a grid of texts and numbers in no order, a map holding a long list and a wide map, a
// secure map text in a file and in a buffer, an array of rows, a long text of characters of every
// length, a text framed by the pool's text, a text of placeholders, a method answering the largest of
// its arguments and an array of numbers the JSON writer prints in each of its forms. Each record with a
// destroy is made anew before each call that names it. Included at the end of
// hostile_sweep_resources.h. Main thread only.
#pragma once

#include "game/hostile_sweep_resources.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The map that both secure forms hold: a nested map and list, and texts met more than once.
inline constexpr const char* kSweepSecureJson =
    R"({"name": "sweep", "inner": {"name": "sweep", "n": 2}, "list": [1, "sweep", {"deep": "sweep"}]})";
inline constexpr const char* kSweepSecureFile = "hostile_sweep_secure.dat";

inline void SweepResources::DefineLibrary() {
    // A queue of 40 numbers, 20 of them dequeued: the next dequeue moves what is left to the front.
    double* queue = New();
    m_resources.push_back({"a ds queue dequeued up to its compaction",
                           [=] { return Answers("ds_exists", {Real(*queue), Real(4)}); },
                           [=] {
                               *queue = Made("ds_queue_create");
                               for (int32_t i = 0; i < 40; ++i)
                                   SweepScript::Use("ds_queue_enqueue", {Real(*queue), Real(i)});
                               for (int32_t i = 0; i < 20; ++i)
                                   SweepScript::Use("ds_queue_dequeue", {Real(*queue)});
                           },
                           [=] { SweepScript::Quiet("ds_queue_destroy", {Real(*queue)}); }});
    Key("ds_queue_long", queue);

    // A second stack and a priority queue whose values share their priorities, to copy from.
    double* stack = New();
    m_resources.push_back({"a second ds stack", [=] { return Answers("ds_exists", {Real(*stack), Real(3)}); },
                           [=] {
                               *stack = Made("ds_stack_create");
                               for (double value : {1, 2, 3})
                                   SweepScript::Use("ds_stack_push", {Real(*stack), Real(value)});
                           },
                           [=] { SweepScript::Quiet("ds_stack_destroy", {Real(*stack)}); }});
    Key("ds_stack_b", stack);
    double* priority = New();
    m_resources.push_back({"a ds priority queue of equal priorities",
                           [=] { return Answers("ds_exists", {Real(*priority), Real(6)}); },
                           [=] {
                               *priority = Made("ds_priority_create");
                               std::vector<testvalues::Held> keep;
                               for (double value : {1, 2, 3})
                                   SweepScript::Use("ds_priority_add", {Real(*priority), Real(value), Real(1)});
                               SweepScript::Use("ds_priority_add",
                                                {Real(*priority), SweepScript::Text("sweep", keep), Real(1)});
                           },
                           [=] { SweepScript::Quiet("ds_priority_destroy", {Real(*priority)}); }});
    Key("ds_priority_b", priority);

    // A 4 x 4 grid of numbers and texts, its rows in no order by any column.
    double* grid = New();
    m_resources.push_back({"a ds grid of texts and numbers",
                           [=] { return Answers("ds_exists", {Real(*grid), Real(5)}); },
                           [=] {
                               *grid = Made("ds_grid_create", {Real(4), Real(4)});
                               std::vector<testvalues::Held> keep;
                               for (int32_t y = 0; y < 4; ++y)
                                   for (int32_t x = 0; x < 4; ++x) {
                                       const int32_t n = (y * 7 + x * 3) % 5;
                                       const RValue value =
                                           (x + y) % 3 == 0 ? SweepScript::Text(std::to_string(n).c_str(), keep)
                                                            : Real(n);
                                       SweepScript::Use("ds_grid_set", {Real(*grid), Real(x), Real(y), value});
                                   }
                           },
                           [=] { SweepScript::Quiet("ds_grid_destroy", {Real(*grid)}); }});
    Key("ds_grid_mixed", grid);

    // A map holding a list of 100 numbers and a map of 70 pairs: its JSON tree is let go a slice at a time.
    double* wide = New();
    m_resources.push_back({"a ds map holding a long list and a wide map",
                           [=] { return Answers("ds_exists", {Real(*wide), Real(1)}); },
                           [=] {
                               *wide = Made("ds_map_create");
                               const double list = Made("ds_list_create");
                               const double inner = Made("ds_map_create");
                               for (int32_t i = 0; i < 100; ++i)
                                   SweepScript::Use("ds_list_add", {Real(list), Real(i)});
                               for (int32_t i = 0; i < 70; ++i)
                                   SweepScript::Use("ds_map_add", {Real(inner), Real(i), Real(i)});
                               std::vector<testvalues::Held> keep;
                               SweepScript::Use("ds_map_add_list",
                                                {Real(*wide), SweepScript::Text("list", keep), Real(list)});
                               SweepScript::Use("ds_map_add_map",
                                                {Real(*wide), SweepScript::Text("map", keep), Real(inner)});
                           },
                           [=] { SweepScript::Quiet("ds_map_destroy", {Real(*wide)}); }});
    Key("ds_map_wide", wide);

    // The secure form of a map in the save area, and in a buffer read from its start.
    const auto secureMap = [] {
        std::vector<testvalues::Held> keep;
        return Made("json_decode", {SweepScript::Text(kSweepSecureJson, keep)});
    };
    auto file = std::make_shared<testvalues::Held>(testvalues::Held::Text(kSweepSecureFile));
    m_resources.push_back({"a secure map file", [=] { return Answers("file_exists", {*file->get()}); },
                           [=] {
                               const double map = secureMap();
                               SweepScript::Use("ds_map_secure_save", {Real(map), *file->get()});
                               SweepScript::Use("ds_map_destroy", {Real(map)});
                           },
                           nullptr});
    m_resources.back().key = "secure_file";
    m_resources.back().value = [=] { return *file->get(); };
    double* secure = New();
    m_resources.push_back({"a buffer holding a secure map",
                           [=] { return Answers("buffer_exists", {Real(*secure)}); },
                           [=] {
                               *secure = Made("buffer_create", {Real(256), Real(1 /* grow */), Real(1)});
                               const double map = secureMap();
                               SweepScript::Use("ds_map_secure_save_buffer", {Real(map), Real(*secure)});
                               SweepScript::Use("ds_map_destroy", {Real(map)});
                               SweepScript::Use("buffer_seek", {Real(*secure), Real(0 /* start */), Real(0)});
                           },
                           [=] { SweepScript::Quiet("buffer_delete", {Real(*secure)}); }});
    Key("secure_buffer", secure);
}

// The pool values for the library's further calls.
inline std::vector<std::pair<std::string, testvalues::Held>> SweepLibraryPoolValues() {
    using testvalues::Real;
    std::vector<std::pair<std::string, testvalues::Held>> values;
    // Two rows of two numbers, held by a global too: the 2-D accessors read and write through a row.
    testvalues::Held rows = SweepScript::Use("array_create", {Real(0)});
    for (double first : {1, 3}) {
        testvalues::Held row = SweepScript::Use("array_create", {Real(2), Real(first)});
        SweepScript::Use("array_set", {*row.get(), Real(1), Real(first + 1)});
        SweepScript::Use("array_push", {*rows.get(), *row.get()});
    }
    SweepScript::Use("variable_global_set", {*testvalues::Held::Text("hostile_sweep_array_2d").get(), *rows.get()});
    values.emplace_back("array_2d", std::move(rows));
    // Past several 64-byte blocks and the longest name a high-score table keeps: characters of one to
    // four bytes, spaces at both ends.
    std::string text = "  ";
    for (int32_t i = 0; i < 40; ++i)
        text += "sweep \xC3\xA9\xE2\x9C\x93\xF0\x9D\x84\x9E ";
    values.emplace_back("text_long", testvalues::Held::Text(text.c_str()));
    // A text starting as the pool's text does, found nowhere in the long text: the search's candidates,
    // one at each "s", all miss.
    values.emplace_back("text_miss", testvalues::Held::Text("sweep!"));
    // The pool's text at both ends, which a trim by the pool's one-text array takes off.
    values.emplace_back("text_framed", testvalues::Held::Text("sweep sweep sweep"));
    values.emplace_back("text_placeholders", testvalues::Held::Text("{0}-{1}-{01}-{2}-{x}-{99999999999}-{0}"));
    // A method that answers the largest of its arguments, which holds for the pool's numbers and indices:
    // the walks that keep, copy or fold while it holds.
    testvalues::Held largest =
        SweepScript::Use("method", {testvalues::Make(RVK_UNDEFINED), Real(Function_FindBuiltin("max"))});
    SweepScript::Use("variable_global_set",
                     {*testvalues::Held::Text("hostile_sweep_method_max").get(), *largest.get()});
    values.emplace_back("method_max", std::move(largest));
    values.emplace_back("resource_counts", testvalues::Held::Text("ResourceCounts"));
    // Numbers the JSON writer prints each in its own way: no number, both infinities, a fraction with no
    // short exact form, a whole number past the exact range, a very small one, and one of 17 digits
    // written without a point or an exponent.
    testvalues::Held numbers = SweepScript::Use("array_create", {Real(0)});
    for (double number : {std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL, 1.0 / 3, 1e300, 1e-300,
                          123456.0078125, 0.1, 12345678901234568.0})
        SweepScript::Use("array_push", {*numbers.get(), Real(number)});
    SweepScript::Use("variable_global_set",
                     {*testvalues::Held::Text("hostile_sweep_array_numbers").get(), *numbers.get()});
    values.emplace_back("array_numbers", std::move(numbers));
    return values;
}
