// TCP and UDP sockets over the system's socket calls, answering in the error codes and texts of the
// engine's network layer (the Winsock numbering: 10035 would block, 10061 refused, ...).
//
// Every call that fails records its error as the thread's last socket error (PlatformSocket_LastError).
// Sends never raise SIGPIPE: they pass MSG_NOSIGNAL, and PlatformSocket_Startup ignores the signal for
// the process besides. Readiness is asked with poll, so handles above FD_SETSIZE work. Addresses are
// IPv4 (PlatformAddress; names resolve to their first IPv4 address), but for the stream sockets made
// for a looked-up endpoint of either family (platform_lookup.h), which the WebSocket client connects.
#pragma once

#include <cstdint>

using PlatformSocketHandle = int;
constexpr PlatformSocketHandle kInvalidSocket = -1;

// Error codes (the numbering the network layer's texts use).
enum PlatformSocketError : int32_t {
    kSocketErrInterrupted = 10004,
    kSocketErrBadHandle = 10009,
    kSocketErrAccess = 10013,
    kSocketErrFault = 10014,
    kSocketErrInvalid = 10022,
    kSocketErrTooManyFiles = 10024,
    kSocketErrWouldBlock = 10035,
    kSocketErrInProgress = 10036,
    kSocketErrAlready = 10037,
    kSocketErrNotSocket = 10038,
    kSocketErrDestination = 10039,
    kSocketErrMessageSize = 10040,
    kSocketErrProtocolType = 10041,
    kSocketErrProtocolOption = 10042,
    kSocketErrNoProtocol = 10043,
    kSocketErrNotSupported = 10045,
    kSocketErrAddressInUse = 10048,
    kSocketErrAddressNotAvailable = 10049,
    kSocketErrNetworkDown = 10050,
    kSocketErrNetworkUnreachable = 10051,
    kSocketErrAborted = 10053,
    kSocketErrReset = 10054,
    kSocketErrNoBuffers = 10055,
    kSocketErrConnected = 10056,
    kSocketErrNotConnected = 10057,
    kSocketErrTimedOut = 10060,
    kSocketErrRefused = 10061,
    kSocketErrHostUnreachable = 10065,
    kSocketErrNoService = 10108,
    kSocketErrHostNotFound = 11001,
};

// An IPv4 address: ip in network byte order, port in host order.
struct PlatformAddress {
    uint32_t ip = 0;
    uint16_t port = 0;
};

// Ignores SIGPIPE for the process (once). Always 0.
int32_t PlatformSocket_Startup();
// The calling thread's last socket error (0 when none was recorded yet).
int32_t PlatformSocket_LastError();
void PlatformSocket_SetLastError(int32_t code);
// The error's text ("Error (WSAEINTR): interrupted system call\n", ...); null for codes without one.
const char* PlatformSocket_ErrorText(int32_t code);

// A new TCP (stream) or UDP socket, close-on-exec; kInvalidSocket on failure.
[[nodiscard]] PlatformSocketHandle PlatformSocket_Create(bool stream);
void PlatformSocket_Close(PlatformSocketHandle handle);
// Ends the sending side of a stream: the peer reads the end of the stream once it has read what was
// sent. 0 or -1 (error recorded).
int32_t PlatformSocket_ShutdownSend(PlatformSocketHandle handle);

// Options; each answers 0 or -1 (error recorded).
int32_t PlatformSocket_SetNoDelay(PlatformSocketHandle handle, bool on);
int32_t PlatformSocket_SetLinger(PlatformSocketHandle handle, bool on, int32_t seconds);
int32_t PlatformSocket_SetNonBlocking(PlatformSocketHandle handle, bool on);
int32_t PlatformSocket_SetReadTimeout(PlatformSocketHandle handle, int32_t milliseconds);
int32_t PlatformSocket_SetWriteTimeout(PlatformSocketHandle handle, int32_t milliseconds);
int32_t PlatformSocket_SetReuseAddress(PlatformSocketHandle handle, bool on);
int32_t PlatformSocket_SetBroadcast(PlatformSocketHandle handle, bool on);
// The pending error of the socket (SO_ERROR) as a code; 0 when none.
int32_t PlatformSocket_PendingError(PlatformSocketHandle handle);

int32_t PlatformSocket_Bind(PlatformSocketHandle handle, const PlatformAddress& address);
int32_t PlatformSocket_Listen(PlatformSocketHandle handle, int32_t backlog);
// An accepted connection (its peer in *peer), or kInvalidSocket.
[[nodiscard]] PlatformSocketHandle PlatformSocket_Accept(PlatformSocketHandle handle, PlatformAddress* peer);
// 0 connected; -1 otherwise, with the error recorded (a non-blocking connect under way records
// kSocketErrWouldBlock, as the network layer expects).
int32_t PlatformSocket_Connect(PlatformSocketHandle handle, const PlatformAddress& address);
// A stream socket of the endpoint's family, close-on-exec; kInvalidSocket on failure.
[[nodiscard]] PlatformSocketHandle PlatformSocket_CreateStreamFor(const struct PlatformEndpoint& endpoint);
// Connects a socket of PlatformSocket_CreateStreamFor to the endpoint's address and the port, as
// PlatformSocket_Connect answers.
int32_t PlatformSocket_ConnectEndpoint(PlatformSocketHandle handle, const struct PlatformEndpoint& endpoint,
                                       uint16_t port);
int32_t PlatformSocket_PeerAddress(PlatformSocketHandle handle, PlatformAddress* peer);
int32_t PlatformSocket_LocalAddress(PlatformSocketHandle handle, PlatformAddress* local);

// Bytes waiting to be read (FIONREAD); -1 on failure.
int32_t PlatformSocket_BytesAvailable(PlatformSocketHandle handle);
// The receive flag that makes one read return at once when nothing waits (on a blocking socket too).
extern const int32_t kPlatformRecvDontWait;
// The send flag that makes one send take what fits and return at once (on a blocking socket too).
extern const int32_t kPlatformSendDontWait;
// Byte counts, or -1 (error recorded). Flags are the system's recv/send flags.
[[nodiscard]] int32_t PlatformSocket_Send(PlatformSocketHandle handle, const void* bytes, int32_t size, int32_t flags);
// One send of two pieces back to back (a header and its payload) without joining them first.
[[nodiscard]] int32_t PlatformSocket_SendPair(PlatformSocketHandle handle, const void* head, int32_t headSize, const void* body,
                                int32_t bodySize, int32_t flags);
[[nodiscard]] int32_t PlatformSocket_Recv(PlatformSocketHandle handle, void* block, int32_t size, int32_t flags);
[[nodiscard]] int32_t PlatformSocket_SendTo(PlatformSocketHandle handle, const void* bytes, int32_t size, int32_t flags,
                              const PlatformAddress& to);
[[nodiscard]] int32_t PlatformSocket_RecvFrom(PlatformSocketHandle handle, void* block, int32_t size, int32_t flags,
                                PlatformAddress* from);
// The clock the system stamps arriving datagrams with, in nanoseconds.
int64_t PlatformSocket_ArrivalClock();
// The size of the next waiting datagram (0 for an empty one) without taking it; -1 when none waits
// (a read would block), when it arrived after arrivedBy on the arrival clock (datagram sockets of
// PlatformSocket_Create carry their arrival; the error is then kSocketErrWouldBlock), or on failure. A
// read that takes datagrams until -1, with arrivedBy the clock at its start, takes only what waited then.
int32_t PlatformSocket_NextDatagramSize(PlatformSocketHandle handle, int64_t arrivedBy = INT64_MAX);

// Whether the peer of a stream socket has closed it (readable with nothing to read, or in error).
bool PlatformSocket_PeerClosed(PlatformSocketHandle handle);
// Readiness: 1 ready, 0 not within the time, -1 failure. A negative time waits without limit.
int32_t PlatformSocket_WaitWritable(PlatformSocketHandle handle, int32_t milliseconds);
// Marks readable[i] (1 or 0) for each handle (readable, or closed by the peer, or in error) after
// waiting at most milliseconds; answers the number of ready handles or -1.
int32_t PlatformSocket_PollReadable(const PlatformSocketHandle* handles, int32_t count, uint8_t* readable,
                                    int32_t milliseconds);

// The first IPv4 address of a name (a dotted address is taken as it stands); 0, or an error code
// (kSocketErrHostNotFound when the name has no IPv4 address), also recorded.
int32_t PlatformSocket_Resolve(const char* name, uint32_t* ip);
// The dotted text of an address (at most 15 characters and the zero) into text[16].
void PlatformSocket_FormatIp(uint32_t ip, char* text);
