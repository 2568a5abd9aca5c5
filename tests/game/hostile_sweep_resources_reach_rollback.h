// Resources of the sweep for the rollback built-ins' further calls (SweepResources::DefineRollbackStates):
// the rollback states a call finds only with a second player or with player preferences. Like the
// single-player session of hostile_sweep_resources.h, each is made only for a call that names its key,
// from a rollback state ended first, and ended after that call (AfterCall): player preferences in use
// with a default value and no session yet; a local sync test of two players, running; the same with
// self holding the number of the second player in its "player_id" variable, named by an argument left
// unset as script code leaves one; a sync test of two players made with player preferences, which each
// player was handed and which waits for rollback_start_game; and an input definition of three keys.
// Included at the end of hostile_sweep_resources.h. Main thread only.
#pragma once

#include "game/hostile_sweep_resources.h"
#include "rollback/rollback_context.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

inline void SweepResources::DefineRollbackStates() {
    const auto text = [](const char* json) {
        std::vector<testvalues::Held> keep;
        return SweepScript::Use("json_parse", {SweepScript::Text(json, keep)});
    };
    // The preferences every state that uses them starts from.
    const auto usePrefs = [text] {
        SweepScript::Use("rollback_use_player_prefs", {*text("{\"colour\":3,\"name\":\"sweep\"}").get()});
    };
    // A sync test of two players, polled once: running unless player preferences wait for the start.
    const auto syncTestOfTwo = [] {
        SweepScript::Quiet("rollback_create_game", {Real(2)});
        if (Rollback_Context().session) Rollback_Context().session->Poll();
    };
    const auto pairRunning = [] {
        const RollbackContext& rollback = Rollback_Context();
        return rollback.running && rollback.sessionType == ROLLBACK_SYNC_TEST && rollback.numberOfPlayers == 2;
    };
    const auto state = [this](const char* name, const char* key, std::function<bool()> holds,
                              std::function<void()> make, RValue value) {
        m_resources.push_back({name, [=, this] { return m_rollbackNamed != key || holds(); },
                               [=] {
                                   EndRollback();
                                   make();
                               },
                               [] { EndRollback(); }});
        m_resources.back().key = key;
        m_resources.back().value = [=] { return value; };
    };

    state(
        "player preferences in use, before a session", "rollback_prefs",
        [] {
            const RollbackContext& rollback = Rollback_Context();
            return rollback.usePlayerPrefs && rollback.localPrefs.set && !rollback.sessionCreated;
        },
        usePrefs, Real(1));
    state("a rollback sync test of two players, running", "rollback_pair", pairRunning, syncTestOfTwo, Real(1));
    state(
        "a rollback sync test of two players, self its second", "rollback_own",
        [this, pairRunning] {
            CInstance* self = InstanceMap_Find(m_selfId);
            RValue* player = self != nullptr ? self->FindVariable("player_id") : nullptr;
            return pairRunning() && player != nullptr && RValue_ToReal(player) == 1;
        },
        [this, syncTestOfTwo] {
            std::vector<testvalues::Held> keep;
            SweepScript::Use("variable_instance_set", {Real(m_selfId), SweepScript::Text("player_id", keep), Real(1)});
            syncTestOfTwo();
        },
        testvalues::Make(RVK_UNSET));
    state(
        "a rollback sync test of two players with player preferences, not started", "rollback_prefs_pair",
        [] {
            const RollbackContext& rollback = Rollback_Context();
            return rollback.session && !rollback.ended && !rollback.running && rollback.usePlayerPrefs &&
                   rollback.playerPrefs.size() == 2;
        },
        [=] {
            usePrefs();
            syncTestOfTwo();
        },
        Real(1));

    // An input definition of three keys (space and the left and right arrows), made once and kept: a
    // definition stays for the process, and a mock definition until the session's reset.
    auto input = std::make_shared<testvalues::Held>();
    m_resources.push_back({"an input definition", [=] { return RValue_GetKind(input->get()) == RVK_OBJECT; },
                           [=] {
                               *input = text("{\"jump\":32,\"left\":37,\"right\":39}");
                               Keep("hostile_sweep_rollback_input", *input);
                           },
                           nullptr});
    m_resources.back().key = "rollback_input";
    m_resources.back().value = [=] { return *input->get(); };
}
