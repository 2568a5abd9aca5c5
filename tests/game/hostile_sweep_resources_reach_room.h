// Resources of the sweep for the room changes and the connect built-ins (SweepResources::DefineRoomStates)
// and the pool values they name (SweepRoomPoolValues): a server of the engine listening on a port of
// 127.0.0.1, that port, a TCP socket for connecting to it (a connect leaves the socket connected, so each
// working call is given a fresh one), and the second room of the sweep's game data with its layer's name
// and an instance element on that layer. Included at the end of hostile_sweep_resources.h. Main thread
// only.
#pragma once

#include "game/hostile_sweep_resources.h"
#include "io/net/net_socket.h"
#include "io/net/net_table.h"

#include <string>
#include <utility>
#include <vector>

inline void SweepResources::DefineRoomStates() {
    // A TCP server of the engine: a blocking connect completes its handshake by polling it. It listens
    // on a port the system picks, so one made again after a destroying value takes no port in use.
    double* server = New();
    double* port = New();
    m_resources.push_back(
        {"a TCP server on 127.0.0.1",
         [=] {
             SocketMutexLock lock;
             const SocketSlot* slot = Socket_Slot(static_cast<int32_t>(*server));
             return slot != nullptr && slot->server != nullptr;
         },
         [=] {
             *server = Made("network_create_server", {Real(0 /* TCP */), Real(0), Real(100)});
             SocketMutexLock lock;
             const qxSocket* listener = Socket_Find(static_cast<int32_t>(*server));
             *port = listener != nullptr ? listener->port : -1;
         },
         [=] { SweepScript::Quiet("network_destroy", {Real(*server)}); }});
    Key("server_tcp", server);
    m_resources.push_back({"the server's port", [] { return true; }, [] {}, nullptr});
    Key("server_port", port);

    // A TCP socket for connecting to the server, made anew for each working call.
    DefineTcpSocket("a TCP socket to connect", "socket_connect");

    // The element of an instance on the second room's layer, found with that room as the layer
    // built-ins' target: the one placed there, or one added when a call took it away. A game without
    // the second room has none to find.
    double* element = New();
    const auto secondRoom = [] {
        std::vector<testvalues::Held> keep;
        testvalues::Held room;
        SweepScript::Quiet("asset_get_index", {SweepScript::Text("rm_second", keep)}, &room);
        return SweepScript::Number(room);
    };
    m_resources.push_back(
        {"an instance element of the second room",
         [=] {
             const double room = secondRoom();
             if (room < 0) return true;
             testvalues::Held bound;
             SweepScript::Quiet("layer_set_target_room", {Real(room)});
             const bool found = SweepScript::Quiet("layer_instance_get_instance", {Real(*element)}, &bound) &&
                                SweepScript::Number(bound) >= 0;
             SweepScript::Quiet("layer_reset_target_room");
             return found;
         },
         [=, this] {
             std::vector<testvalues::Held> keep;
             const RValue layer = SweepScript::Text("Second", keep);
             SweepScript::Quiet("layer_set_target_room", {Real(secondRoom())});
             testvalues::Held elements;
             SweepScript::Quiet("layer_get_all_elements", {layer}, &elements);
             if (RValue_GetKind(elements.get()) == RVK_ARRAY && elements->arr->length == 0) {
                 SweepScript::Quiet("layer_add_instance", {layer, Real(m_selfId)});
                 SweepScript::Quiet("layer_get_all_elements", {layer}, &elements);
             }
             if (RValue_GetKind(elements.get()) == RVK_ARRAY && elements->arr->length > 0)
                 *element = RValue_ToReal(&elements->arr->items[0]);
             SweepScript::Quiet("layer_reset_target_room");
         },
         nullptr});
    Key("room_second_element", element);
}

inline std::vector<std::pair<std::string, testvalues::Held>> SweepRoomPoolValues() {
    std::vector<std::pair<std::string, testvalues::Held>> values;
    // The game data's second room (not the running one) and its layer, by name.
    values.emplace_back("room_second",
                        SweepScript::Use("asset_get_index", {*testvalues::Held::Text("rm_second").get()}));
    values.emplace_back("room_second_layer", testvalues::Held::Text("Second"));
    return values;
}
