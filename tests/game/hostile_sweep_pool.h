// The pool the working calls of the built-ins are made from, each entry by its key: the live id of every
// resource the sweep keeps (hostile_sweep_resources.h, SweepResources::Keys), small numbers, an array of
// 16 numbers and one of the pool's text, texts (the write form of each ds kind, an address that answers
// HTTP requests among them), file names in the save area, a struct and a method. A working call names its
// arguments by these keys (hostile_sweep_working_calls.h), so it finds the resources again whatever ids
// they have when it runs. Main thread only.
#pragma once

#include "game/hostile_sweep_resources.h"
#include "runtime/conversions/value_convert.h"

#include <string>
#include <utility>
#include <vector>

class SweepPool {
  public:
    explicit SweepPool(SweepResources& resources) : m_resources(resources) {}
    SweepPool(const SweepPool&) = delete;
    SweepPool& operator=(const SweepPool&) = delete;

    // Makes the values of the entries that are no resource ids.
    void Make() {
        m_values.clear();
        for (const char* number : {"0", "1", "2", "3", "8", "16", "100", "0.5"})
            m_values.emplace_back(number, testvalues::Held(testvalues::Real(std::stod(number))));
        m_values.emplace_back("array16", testvalues::Held());
        m_values.emplace_back("text_array", testvalues::Held());
        m_values.emplace_back("text", testvalues::Held::Text("sweep"));
        m_values.emplace_back("json_text", testvalues::Held::Text("{\"a\":[1,2],\"b\":\"c\"}"));
        // A file the sweep writes, and the binary file it keeps (SweepResources::PrepareFiles).
        m_values.emplace_back("save_file", testvalues::Held::Text("hostile_sweep_work.txt"));
        m_values.emplace_back("binary_file_name", testvalues::Held::Text("hostile_sweep.bin"));
        // The write form of each ds kind, as its write built-in answers it, for the read built-ins.
        for (const char* kind : {"ds_list", "ds_map", "ds_queue", "ds_stack", "ds_priority", "ds_grid"}) {
            RValue id = testvalues::Make(RVK_UNDEFINED);
            if (!m_resources.ValueOf(kind, &id)) continue;
            const std::string writer = std::string(kind) + "_write";
            m_values.emplace_back(std::string(kind) + "_text", SweepScript::Use(writer.c_str(), {id}));
        }
        // An address on this machine that answers HTTP requests.
        m_values.emplace_back("http_url", testvalues::Held::Text(m_resources.AnsweringAddress().c_str()));
        for (auto& [key, value] : SweepMorePoolValues(m_resources))
            m_values.emplace_back(key, std::move(value));
        for (auto& [key, value] : SweepLibraryPoolValues())
            m_values.emplace_back(key, std::move(value));
        for (auto& [key, value] : SweepEnginePoolValues())
            m_values.emplace_back(key, std::move(value));
        for (auto& [key, value] : SweepRoomPoolValues())
            m_values.emplace_back(key, std::move(value));
        m_values.emplace_back("struct", testvalues::Held());
        m_values.emplace_back("method", testvalues::Held());
        for (const char* key : {"array16", "text_array", "struct", "method"})
            Remake(key);
    }

    // Makes the value of the key as first made: a value a call may change (an array, a struct) is made
    // anew, a resource as SweepResources::Refresh makes it.
    void Refresh(const std::string& key) {
        if (!Remake(key)) m_resources.Refresh(key);
    }

    // The keys of the pool: the plain values first, then the resources.
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const auto& [key, value] : m_values)
            keys.push_back(key);
        for (const std::string& key : m_resources.Keys())
            keys.push_back(key);
        return keys;
    }
    // The value of the key now, held; false for a key the pool does not have.
    bool ValueOf(const std::string& key, testvalues::Held* value) const {
        RValue found = testvalues::Make(RVK_UNDEFINED);
        bool known = false;
        for (const auto& [name, held] : m_values)
            if (name == key) {
                found = *held.get();
                known = true;
            }
        if (!known && !m_resources.ValueOf(key, &found)) return false;
        RValue copy = testvalues::Make(RVK_UNDEFINED);
        RValue_Copy(&copy, &found);
        *value = testvalues::Held(copy);
        return true;
    }

  private:
    // Makes the array, struct or method of the key anew, held by a global variable too so that the
    // collector sees it live whatever the calls do; false for another key.
    bool Remake(const std::string& key) {
        testvalues::Held made;
        if (key == "array16") {
            made = SweepScript::Use("array_create", {testvalues::Real(0)});
            for (int32_t i = 0; i < 16; ++i)
                SweepScript::Use("array_push", {*made.get(), testvalues::Real(i + 1)});
        } else if (key == "text_array") {
            // The pool's text alone: names for the built-ins that take a list of names.
            made = SweepScript::Use("array_create", {testvalues::Real(1), *testvalues::Held::Text("sweep").get()});
        } else if (key == "struct") {
            made = SweepScript::Use("json_parse", {*testvalues::Held::Text("{\"a\":1,\"b\":[1,2]}").get()});
        } else if (key == "method") {
            const double script = RValue_ToReal(
                SweepScript::Use("asset_get_index", {*testvalues::Held::Text("object_get_depth").get()})
                    .get());
            made = SweepScript::Use("method", {testvalues::Make(RVK_UNDEFINED), testvalues::Real(script)});
        } else {
            return false;
        }
        SweepScript::Use("variable_global_set",
                         {*testvalues::Held::Text(("hostile_sweep_pool_" + key).c_str()).get(), *made.get()});
        for (auto& [name, value] : m_values)
            if (name == key) value = std::move(made);
        return true;
    }

    SweepResources& m_resources;
    std::vector<std::pair<std::string, testvalues::Held>> m_values;
};
