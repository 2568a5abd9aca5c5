// Resources of the sweep for the engine built-ins' further calls (SweepResources::DefineEngineStates) and
// the pool values they name (SweepEnginePoolValues): a surface of every other pixel format the device
// makes, the map of the whole GPU state, a TCP socket, a timeline made at run time, the option names
// and numbers those calls take, and the game data's sprite with a sequence of its own. Included at the
// end of hostile_sweep_resources.h. Main thread only.
#pragma once

#include "game/hostile_sweep_resources.h"
#include "io/net/net_table.h"

#include <string>
#include <utility>
#include <vector>

// The pixel formats a surface can have besides the default, by the key of a surface of that format.
inline constexpr std::pair<const char*, int> kSweepSurfaceFormats[] = {
    {"surface_r16float", 9},  {"surface_r32float", 10},    {"surface_rgba4unorm", 11},   {"surface_r8unorm", 12},
    {"surface_rg8unorm", 13}, {"surface_rgba16float", 14}, {"surface_rgba32float", 15},
};

inline void SweepResources::DefineTcpSocket(const char* description, const char* key) {
    double* socket = New();
    m_resources.push_back({description,
                           [=] {
                               SocketMutexLock lock;
                               return Socket_Find(static_cast<int32_t>(*socket)) != nullptr;
                           },
                           [=] { *socket = Made("network_create_socket", {Real(0 /* TCP */)}); },
                           [=] { SweepScript::Quiet("network_destroy", {Real(*socket)}); }});
    Key(key, socket);
}

inline void SweepResources::DefineEngineStates() {
    // A surface of each format: its pixels are read back in that format's own layout.
    for (const auto& [key, format] : kSweepSurfaceFormats) {
        double* surface = New();
        const double number = format;
        m_resources.push_back({key, [=] { return Answers("surface_exists", {Real(*surface)}); },
                               [=] { *surface = Made("surface_create", {Real(16), Real(16), Real(number)}); },
                               [=] { SweepScript::Quiet("surface_free", {Real(*surface)}); }});
        Key(key, surface);
    }

    // The map gpu_get_state answers: every render and sampler state by its key.
    double* state = New();
    m_resources.push_back({"the map of the GPU state", [=] { return Answers("ds_exists", {Real(*state), Real(1)}); },
                           [=] { *state = Made("gpu_get_state"); },
                           [=] { SweepScript::Quiet("ds_map_destroy", {Real(*state)}); }});
    Key("gpu_state_map", state);

    // A TCP socket, not connected: its options are set by network_set_config.
    DefineTcpSocket("a TCP socket", "socket_tcp");

    // A timeline made at run time, which moments are added to; made again once a call deleted it.
    double* timeline = New();
    m_resources.push_back({"a timeline made at run time", [=] { return Answers("timeline_exists", {Real(*timeline)}); },
                           [=] { *timeline = Made("timeline_add"); }, nullptr});
    Key("timeline", timeline);
}

inline std::vector<std::pair<std::string, testvalues::Held>> SweepEnginePoolValues() {
    std::vector<std::pair<std::string, testvalues::Held>> values;
    // The option names of buffer_async_group_option: a text, a number and a flag of each kind.
    for (const char* option : {"subtitle", "savepadindex", "showdialog", "ps5_nospace_dialog", "ps5_retrysavewhennospace"})
        values.emplace_back(std::string("async_") + option, testvalues::Held::Text(option));
    // network_set_config's hard close and web socket protocol options.
    values.emplace_back("net_hard_close", testvalues::Held(testvalues::Real(4)));
    values.emplace_back("net_ws_protocol", testvalues::Held(testvalues::Real(5)));
    // A font file of the machine's, as font_add finds it.
    values.emplace_back("font_file", testvalues::Held::Text("DejaVuSans.ttf"));
    values.emplace_back("format_rgba16float", testvalues::Held(testvalues::Real(14)));
    // The game data's sprite with a sequence of its own (frames track and messages).
    values.emplace_back("sprite_sequenced",
                        SweepScript::Use("asset_get_index", {*testvalues::Held::Text("spr_sequenced").get()}));
    return values;
}
