/*
 * Gives scripts sockets and servers: they are created, connected, sent through, configured and
 * destroyed by a number that is an index into the socket table. A slot of that table holds either
 * a socket or a server. Functions that take the socket lock convert their arguments first, then
 * look the slot up and use it with the lock still held. Creating, connecting and sending set the
 * result to -1 at the start, so that every early return reports failure. Network_InitFunctions
 * empties the table and registers the functions.
 */
#include "io/builtins/net_builtins.h"

#include "base/console/console.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/net/net_rudp.h"
#include "io/net/net_server.h"
#include "io/net/net_socket.h"
#include "io/net/net_table.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Bits of the options argument of network_send_raw. They exclude each other, so the valid values
// are 0, 1 and 2.
constexpr int32_t kSendBinary = 1;
constexpr int32_t kSendText = 2;

// The socket of a socket entry (not a server, not a server's client); null otherwise.
qxSocket* ClientSocket(int32_t id) {
    // Only Connect uses this stricter lookup; the sending functions go through Socket_Find. A null
    // here makes the connect answer -1 without raising an error.
    SocketSlot* slot = Socket_Slot(id);
    if (slot == nullptr || !slot->used || slot->serverClient || slot->server != nullptr) return nullptr;
    return slot->socket;
}

// With the socket lock held: the socket of id and the bytes to send (the buffer's data, the size cut
// to its size); null (the result stays -1) when the socket or the buffer does not exist or the size is
// negative.
qxSocket* Sender(int32_t id, int32_t bufferId, int32_t size, const uint8_t** bytes, int32_t* count) {
    qxSocket* socket = Socket_Find(id);
    const IBuffer* buffer = Buffer_GetFromIndex(bufferId);
    // On this return bytes and count are left as the caller set them. Otherwise bytes points into
    // the buffer itself, with no copy, so the buffer must stay as it is until the send is done.
    // Sending starts at the buffer's first byte: a size of 100 on a 64-byte buffer gives a count
    // of 64, and a size of 0 still gives the socket, with a count of 0.
    if (socket == nullptr || buffer == nullptr || size < 0) return nullptr;
    *bytes = buffer->data;
    *count = std::min(size, buffer->size);
    return socket;
}

// Checks the creation of a socket of the type; false when an error was raised or the type is unknown.
bool CheckSocketType(int32_t type) {
    // Tested before the range, so that Bluetooth gets its own script error. An unknown type is
    // only written to the console, and the caller's result stays -1.
    if (type == eSocketType_bluetooth) {
        Code_RaiseErrorText("Error: Bluetooth not yet implemented");
        return false;
    }
    if (type < 0 || type > eSocketType_wss) {
        DebugConsole().Output("Unknown socket type %d\n", type);
        return false;
    }
    return true;
}

// A socket entry holding a new socket of the type; its id, or -1 (an error raised when none is free). The
// socket and its receive block are made before a slot is taken: a refusal of either takes none.
int32_t NewSocketEntry(int32_t type) {
    // The unique_ptr owns the socket until the slot takes it over, so running out of slots deletes
    // the socket on return.
    auto socket = std::make_unique<qxSocket>(type);
    socket->AllocReceiveBlock(65536);
    const int32_t id = Socket_AllocSlot();
    if (id < 0) {
        Code_RaiseErrorText("Cannot allocate any more sockets");
        return -1;
    }
    socket->socketId = id;
    Socket_Slot(id)->socket = socket.release();
    return id;
}

void F_NetworkCreateSocket(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const int32_t type = Arg_GetInt32(args, 0);
    Winsock_Init();
    SocketMutexLock lock;
    if (!CheckSocketType(type)) return;
    const int32_t id = NewSocketEntry(type);
    if (id < 0) return;
    // Datagram types get their system handle at once; a stream socket leaves this function without
    // one. When the handle cannot be made, the entry is destroyed again so that its slot does not
    // stay taken, and the result remains -1.
    if (Socket_IsDatagramType(type) && Socket_Slot(id)->socket->CreatePlainHandle() != 0) {
        Network_DestroySocket(id);
        return;
    }
    RValue_SetReal(result, id);
}

void F_NetworkCreateSocketExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const int32_t type = Arg_GetInt32(args, 0);
    const int32_t port = Arg_GetInt32(args, 1);
    Winsock_Init();
    SocketMutexLock lock;
    if (!CheckSocketType(type)) return;
    const int32_t id = NewSocketEntry(type);
    if (id < 0) return;
    qxSocket* socket = Socket_Slot(id)->socket;
    // The order matters: the handle has to exist before it can be bound. A stream socket is not
    // bound, so its port argument has no effect here. If either step fails, the whole entry is
    // destroyed and the result stays -1.
    if (socket->CreatePlainHandle() != 0 || (type != eSocketType_stream && socket->Bind(0, port) != 0)) {
        Network_DestroySocket(id);
        return;
    }
    RValue_SetReal(result, id);
}

// Shared by network_create_server and network_create_server_raw, which differ only in the raw flag
// given to qxServer. The limit and type checks come before the lock and the slot, so a call
// refused there has taken neither.
void CreateServer(RValue* result, RValue* args, bool raw) {
    RValue_SetReal(result, -1);
    const int32_t type = Arg_GetInt32(args, 0);
    const int32_t port = Arg_GetInt32(args, 1);
    const int32_t limit = Arg_GetInt32(args, 2);
    Winsock_Init();
    // Accepted limits run from 1 to kServerDefaultClientLimit, both included.
    if (limit > kServerDefaultClientLimit) {
        Code_RaiseError("Maximum number of clients for server must be less than %d on this platform",
                        kServerDefaultClientLimit);
        return;
    }
    if (limit < 1) {
        Code_RaiseErrorText("Maximum number of clients for server cannot be less than 1");
        return;
    }
    if (type == eSocketType_bluetooth) {
        Code_RaiseErrorText("Error: Bluetooth not yet implemented");
        return;
    }
    if (type == eSocketType_wss) {
        Code_RaiseErrorText("Error: WSS not yet implemented");
        return;
    }
    SocketMutexLock lock;
    const int32_t id = Socket_AllocSlot();
    if (id < 0) {
        Code_RaiseErrorText("Cannot allocate anymore sockets");
        return;
    }
    // The slot is free again unless a whole server fills it: one that cannot start, or whose memory is
    // refused on the way, goes with what it made.
    struct FreeUnlessFilled {
        SocketSlot* slot;
        // Locals are destroyed in reverse order, so on a failed start the server goes first, then
        // this guard resets the slot, and the lock is released last. Moving the declarations
        // around would change that.
        ~FreeUnlessFilled() {
            if (slot->server == nullptr) *slot = SocketSlot{};
        }
    } taken{Socket_Slot(id)};
    auto server = std::make_unique<qxServer>(raw);
    // The server knows its id before it starts, but the slot receives it only after Start has
    // returned 0. Until then slot->server is null, which is what the guard tests.
    server->SetSocketId(id);
    if (server->Start(type, port, limit, false) != 0) return;
    taken.slot->server = server.release();
    RValue_SetReal(result, id);
}

void F_NetworkCreateServer(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CreateServer(result, args, false);
}

void F_NetworkCreateServerRaw(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CreateServer(result, args, true);
}

// Combines two choices: whether the connection is normal or raw, and whether the call is
// asynchronous.
enum class ConnectKind { kNormal, kAsync, kRaw, kRawAsync };

void Connect(RValue* result, int32_t argc, RValue* args, ConnectKind kind) {
    RValue_SetReal(result, -1);
    if ((kind == ConnectKind::kNormal || kind == ConnectKind::kAsync) && argc != 3) {
        Code_RaiseErrorText("Illegal argument count");
        return;
    }
    const int32_t id = Arg_GetInt32(args, 0);
    const char* host = Arg_GetString(args, 1);
    const int32_t port = Arg_GetInt32(args, 2);
    if (id < 0) {
        Code_RaiseErrorText("Illegal socket index");
        return;
    }
    Winsock_Init();
    SocketMutexLock lock;
    qxSocket* socket = ClientSocket(id);
    if (socket == nullptr) return;
    const bool async = kind == ConnectKind::kAsync || kind == ConnectKind::kRawAsync;
    // The setting is this call's only: it goes back also when the connect throws (memory refused).
    struct RestoreAsync {
        bool was;
        // Puts back the value read when restore was made, which has to happen before async is
        // switched on below.
        ~RestoreAsync() { Network_ConnectSettings().async = was; }
    } restore{Network_ConnectSettings().async};
    // The other kinds leave the setting alone, so a value given earlier through network_set_config
    // still applies to them.
    if (async) Network_ConnectSettings().async = true;
    int32_t outcome;
    // Only a plain raw connect on a socket that is not a WebSocket skips ConnectWrap. The
    // asynchronous raw kind and raw WebSockets go through it with the last argument false, and the
    // two normal kinds with true.
    if (kind == ConnectKind::kRaw && !Socket_IsWebSocketType(socket->type))
        outcome = socket->Connect(host, port);
    else
        outcome = socket->ConnectWrap(host, port, kind == ConnectKind::kNormal || kind == ConnectKind::kAsync);
    // The asynchronous kinds answer with the socket's id and the others with the outcome itself:
    // for socket 3 and an outcome of 0, that is 3 against 0.
    if (async)
        RValue_SetReal(result, outcome >= 0 ? id : -1);
    else
        RValue_SetReal(result, outcome);
}

void F_NetworkConnect(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    Connect(result, argc, args, ConnectKind::kNormal);
}

void F_NetworkConnectAsync(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    Connect(result, argc, args, ConnectKind::kAsync);
}

void F_NetworkConnectRaw(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    Connect(result, argc, args, ConnectKind::kRaw);
}

void F_NetworkConnectRawAsync(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    Connect(result, argc, args, ConnectKind::kRawAsync);
}

void F_NetworkSendPacket(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t bufferId = Arg_GetInt32(args, 1);
    const int32_t size = Arg_GetInt32(args, 2);
    SocketMutexLock lock;
    const uint8_t* bytes = nullptr;
    int32_t count = 0;
    qxSocket* socket = Sender(id, bufferId, size, &bytes, &count);
    if (socket == nullptr) return;
    // WebSockets send through their own method. Its third argument is true here and false in
    // network_send_raw, and its last one, the text flag, is not set for packets.
    RValue_SetReal(result, Socket_IsWebSocketType(socket->type) ? socket->SendWebSocket(bytes, count, true, false)
                                                                : socket->SendPacket(bytes, count));
}

void F_NetworkSendRaw(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    // The function is registered without a fixed argument count, so it checks for its three
    // required arguments itself. The fourth, options, counts as 0 when it is left out.
    if (!Arg_CountAtLeast(argc, 3)) return;
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t bufferId = Arg_GetInt32(args, 1);
    const int32_t size = Arg_GetInt32(args, 2);
    const int32_t options = argc > 3 ? Arg_GetInt32(args, 3) : 0;
    // Looks only at the two low bits, so it also catches values outside the range: 3, 7 and -1 all
    // end here, while 4 passes on to the range check below. After both checks, 0, 1 or 2 is left.
    if ((options & (kSendBinary | kSendText)) == (kSendBinary | kSendText)) {
        Code_RaiseErrorText("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
        return;
    }
    if (options > 3 || options < 0) {
        Code_RaiseErrorText("network_send_raw() - Invalid 'options' parameter");
        return;
    }
    SocketMutexLock lock;
    const uint8_t* bytes = nullptr;
    int32_t count = 0;
    qxSocket* socket = Sender(id, bufferId, size, &bytes, &count);
    if (socket == nullptr) return;
    if (Socket_IsWebSocketType(socket->type)) {
        // Only the text bit is passed on, so options 0 and 1 send the same way on a WebSocket.
        RValue_SetReal(result, socket->SendWebSocket(bytes, count, false, (options & kSendText) != 0));
        return;
    }
    // WebSockets have returned above, so after this check and the next one options is 0. A stream
    // socket then answers with the full count or -1, and other sockets with whatever Write
    // returns.
    if ((options & kSendBinary) != 0) {
        Code_RaiseErrorText("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
        return;
    }
    if ((options & kSendText) != 0) {
        Code_RaiseErrorText("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
        return;
    }
    // Stream bytes go out whole behind whatever the connection still owes, never cut.
    if (Socket_IsStreamType(socket->type))
        RValue_SetReal(result, socket->SendWhole(bytes, count) ? count : -1);
    else
        RValue_SetReal(result, socket->Write(bytes, count));
}

void F_NetworkSendBroadcast(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t port = Arg_GetInt32(args, 1);
    const int32_t bufferId = Arg_GetInt32(args, 2);
    const int32_t size = Arg_GetInt32(args, 3);
    Winsock_Init();
    // A missing buffer raises an error here, whereas the other sending functions just answer -1
    // through Sender. Sender looks the buffer up again once the lock is held.
    if (Buffer_GetFromIndex(bufferId) == nullptr) {
        Code_RaiseErrorText("Illegal Buffer ID");
        return;
    }
    SocketMutexLock lock;
    const uint8_t* bytes = nullptr;
    int32_t count = 0;
    qxSocket* socket = Sender(id, bufferId, size, &bytes, &count);
    if (socket == nullptr) return;
    const int32_t sent = socket->SendBroadcast(port, bytes, count);
    // SendBroadcast reports success as 0, which becomes the number of bytes: 64 bytes sent with 0
    // answer 64. Any other value is handed on unchanged.
    RValue_SetReal(result, sent == 0 ? count : sent);
}

// network_send_udp and network_send_udp_raw.
void Network_SendUDP(RValue* result, RValue* args, bool withHeader) {
    RValue_SetReal(result, -1);
    const int32_t id = Arg_GetInt32(args, 0);
    const char* address = Arg_GetString(args, 1);
    const int32_t port = Arg_GetInt32(args, 2);
    const int32_t bufferId = Arg_GetInt32(args, 3);
    const int32_t size = Arg_GetInt32(args, 4);
    SocketMutexLock lock;
    const uint8_t* bytes = nullptr;
    int32_t count = 0;
    qxSocket* socket = Sender(id, bufferId, size, &bytes, &count);
    if (socket == nullptr) return;
    // The reliable path needs both the socket's reliableUDP setting, switched by options 2 and 3
    // of network_set_config, and a call to network_send_udp. The raw variant sends a plain
    // datagram even when the setting is on.
    if (socket->reliableUDP && withHeader)
        RValue_SetReal(result, RUDP_SendReliable(socket, address, port, bytes, count));
    else
        RValue_SetReal(result, socket->SendDatagram(address, port, bytes, count, withHeader));
}

void F_NetworkSendUdp(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Network_SendUDP(result, args, true);
}

void F_NetworkSendUdpRaw(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Network_SendUDP(result, args, false);
}

void F_NetworkResolve(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    // Name lookup needs Winsock started. The socket table is not touched, so no lock is taken.
    Winsock_Init();
    RValue_SetString(result, Socket_ResolveText(name).c_str());
}

void F_NetworkDestroy(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetUndefined(result);
    // Also used above to clear away entries whose creation failed halfway.
    Network_DestroySocket(Arg_GetInt32(args, 0));
}

void F_NetworkSetTimeout(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t readMs = Arg_GetInt32(args, 1);
    const int32_t writeMs = Arg_GetInt32(args, 2);
    SocketMutexLock lock;
    // An id without a socket leaves the result at 0.
    if (qxSocket* socket = Socket_Find(id)) RValue_SetReal(result, socket->SetTimeouts(readMs, writeMs));
}

void F_NetworkSetConfig(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0);
    // A call without arguments becomes option -1 and so ends in the same error as an unknown
    // option.
    const int32_t option = argc > 0 ? Arg_GetInt32(args, 0) : -1;
    if (option < 0 || option > 5) {
        Code_RaiseErrorText("network_set_config : unknown parameter");
        RValue_SetReal(result, -1);
        return;
    }
    // A valid option without a value changes nothing and answers 0.
    if (argc < 2) return;
    if (option == 0) {
        // Held at 0 or more: every wait on it takes a negative time-out as no limit at all.
        Network_ConnectSettings().timeoutMs = std::max(Arg_GetInt32(args, 1), 0);
        return;
    }
    if (option == 1) {
        // Stays in force for later connects, unlike the asynchronous connect functions, which
        // switch it on for one call only.
        Network_ConnectSettings().async = Arg_GetBool(args, 1);
        return;
    }
    // The remaining options, 2 to 5, work on one socket and take its id as the second argument.
    const int32_t id = Arg_GetInt32(args, 1);
    // The protocol text before the socket is looked up: converting it may run script code that destroys
    // the socket.
    const std::string protocol = option == 5 && argc > 2 ? Arg_GetString(args, 2) : "";
    SocketMutexLock lock;
    SocketSlot* slot = Socket_Slot(id);
    if (slot == nullptr || !slot->used) return;
    const bool server = slot->server != nullptr;
    // Option 2 turns reliable UDP on, 3 turns it off and 4 sets the hard close. The default branch
    // is reached by option 5 alone, since the checks above have dealt with every other value.
    switch (option) {
    case 2:
    case 3:
        if (server) {
            Code_RaiseErrorText(option == 2 ? "unable to enable reliable UDP on a server it must be a socket"
                                            : "unable to disable reliable UDP on a server it must be a socket");
            return;
        }
        if (slot->socket != nullptr) slot->socket->reliableUDP = option == 2;
        return;
    case 4:
        if (qxSocket* socket = Socket_Find(id)) RValue_SetReal(result, socket->SetHardClose());
        return;
    default:
        if (server) {
            Code_RaiseErrorText("unable to set WS Protocol on a server it must be a socket");
            return;
        }
        if (slot->socket != nullptr) slot->socket->webSocketProtocol = protocol;
        return;
    }
}

} // namespace

void Network_InitFunctions() {
    {
        // Every slot is reset, so ids handed out earlier would no longer lead to their sockets;
        // this has to run before any socket is created. The inner block releases the lock before
        // the functions are registered.
        SocketMutexLock lock;
        for (int32_t id = 0; id < kSocketTableSize; ++id)
            *Socket_Slot(id) = SocketSlot{};
    }
    Function_Add("network_create_socket", F_NetworkCreateSocket, 1);
    Function_Add("network_create_socket_ext", F_NetworkCreateSocketExt, 2);
    Function_Add("network_create_server", F_NetworkCreateServer, 3);
    Function_Add("network_create_server_raw", F_NetworkCreateServerRaw, 3);
    Function_Add("network_connect", F_NetworkConnect, 3);
    Function_Add("network_connect_async", F_NetworkConnectAsync, 3);
    Function_Add("network_connect_raw", F_NetworkConnectRaw, 3);
    Function_Add("network_connect_raw_async", F_NetworkConnectRawAsync, 3);
    Function_Add("network_send_packet", F_NetworkSendPacket, 3);
    // A count of -1 goes with the two functions that accept optional arguments, this one and
    // network_set_config; both look at argc themselves.
    Function_Add("network_send_raw", F_NetworkSendRaw, -1);
    Function_Add("network_send_broadcast", F_NetworkSendBroadcast, 4);
    Function_Add("network_send_udp", F_NetworkSendUdp, 5);
    Function_Add("network_send_udp_raw", F_NetworkSendUdpRaw, 5);
    Function_Add("network_resolve", F_NetworkResolve, 1);
    Function_Add("network_destroy", F_NetworkDestroy, 1);
    Function_Add("network_set_timeout", F_NetworkSetTimeout, 3);
    Function_Add("network_set_config", F_NetworkSetConfig, -1);
}
