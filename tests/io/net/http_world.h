// A world for the HTTP request tests: one listener object whose Other 62 event records each result map
// (and the response header map it names) and whose Other 60 event runs hook 2, the HTTP built-ins
// registered, and a save area.
#pragma once

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "instance/instance_world.h"
#include "io/async_queue.h"
#include "io/builtins/http_builtins.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/value_text.h"
#include "runtime/state/async_load.h"
#include "support/builtin_by_name.h"
#include "support/save_area_world.h"

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

using TextMap = std::map<std::string, std::string>;

// The pairs of a map as texts; empty for an id that is not live.
inline TextMap MapTexts(int32_t id) {
    TextMap texts;
    const CDS_Map* map = DS_MapTable.Get(id);
    if (map == nullptr) return texts;
    for (auto* node = map->table->First(); node != nullptr; node = map->table->Next(node))
        texts[RValue_ToStdString(&node->data.key)] = RValue_ToStdString(&node->data.value);
    return texts;
}

class HttpWorld : public InstanceWorld, public SaveArea {
  protected:
    struct Result {
        TextMap values;
        TextMap headers; // the map "response_headers" names
    };

    void SetUp() override {
        InstanceWorld::SetUp();
        SetUpSaveArea();
        // Other 62 runs code 1, Other 60 (images) code 2.
        ASSERT_TRUE(LoadObjects({world::Object("listener", -1, {world::Event(7, 62, 1), world::Event(7, 60, 2)})}));
        Create(0);
        Hook(1) = [this](CInstance*, CInstance*) {
            TextMap values = MapTexts(g_AsyncLoadMap);
            if (values["status"] == "1") {
                progress.push_back(values);
                return;
            }
            const auto named = values.find("response_headers");
            TextMap headers = named != values.end() ? MapTexts(std::stoi(named->second)) : TextMap{};
            results.push_back({values, headers});
        };
        Http_InitFunctions();
    }

    void TearDown() override {
        // Every request ends (its server answered or went away) and is delivered.
        for (int i = 0; i < 2000 && !QueueEmpty(); ++i) Phase();
        Function_FreeTable();
        DS_FreeAll();
        TearDownSaveArea();
        InstanceWorld::TearDown();
    }

    static bool QueueEmpty() {
        HttpMutexLock http;
        return Async_ListHead() == nullptr;
    }
    static void Phase() {
        HTTP_ProcessAsync();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Runs phases until count results arrived (at most about ten seconds).
    bool AwaitResults(size_t count) {
        for (int i = 0; i < 2000 && results.size() < count; ++i) Phase();
        return results.size() >= count;
    }

    double Start(const char* name, std::vector<RValue> args) { return CallBuiltinNumber(name, std::move(args)); }
    RValue Text(const std::string& text) {
        m_texts.push_back(testvalues::Held::Text(text.c_str()));
        return *m_texts.back().get();
    }
    static RValue Real(double x) { return testvalues::Real(x); }

    std::vector<Result> results;
    std::vector<TextMap> progress;

  private:
    std::vector<testvalues::Held> m_texts;
};
