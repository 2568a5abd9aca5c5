/*
 * Turns each network call into one system call, or a short run of them, and translates its outcome
 * into the network layer's terms. Addresses are converted to sockaddr form on the way in and back
 * on the way out. A failing call usually passes errno through CodeOfErrno into a per-thread slot
 * and answers -1 or kInvalidSocket, and the caller then reads the slot. Success leaves that slot
 * alone, so it means something only straight after a failure. No handle is remembered here:
 * whoever created or accepted one must close it.
 */
#include "platform/net/platform_socket.h"

#include "platform/net/platform_lookup.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

// One slot per thread, so a failure on one thread can't overwrite the code another is about to
// read.
thread_local int32_t t_lastError = 0;

// Several errno values share one code where the network layer has a single one, such as EMFILE and
// ENFILE. An errno without a case is passed through unchanged, so a caller can also meet small
// system numbers outside the 10000 range, for which PlatformSocket_ErrorText answers null.
int32_t CodeOfErrno(int error) {
    switch (error) {
    case EINTR: return kSocketErrInterrupted;
    case EBADF: return kSocketErrBadHandle;
    case EACCES:
    case EPERM: return kSocketErrAccess;
    case EFAULT: return kSocketErrFault;
    case EINVAL: return kSocketErrInvalid;
    case EMFILE:
    case ENFILE: return kSocketErrTooManyFiles;
    case EAGAIN: return kSocketErrWouldBlock;
    case EINPROGRESS: return kSocketErrInProgress;
    case EALREADY: return kSocketErrAlready;
    case ENOTSOCK: return kSocketErrNotSocket;
    case EDESTADDRREQ: return kSocketErrDestination;
    case EMSGSIZE: return kSocketErrMessageSize;
    case EPROTOTYPE: return kSocketErrProtocolType;
    case ENOPROTOOPT: return kSocketErrProtocolOption;
    case EPROTONOSUPPORT: return kSocketErrNoProtocol;
    case EOPNOTSUPP: return kSocketErrNotSupported;
    case EADDRINUSE: return kSocketErrAddressInUse;
    case EADDRNOTAVAIL: return kSocketErrAddressNotAvailable;
    case ENETDOWN: return kSocketErrNetworkDown;
    case ENETUNREACH: return kSocketErrNetworkUnreachable;
    case ECONNABORTED: return kSocketErrAborted;
    // Writing to a connection that is gone gives EPIPE here, because the signal is suppressed;
    // callers see it as a reset.
    case ECONNRESET:
    case EPIPE: return kSocketErrReset;
    case ENOBUFS:
    case ENOMEM: return kSocketErrNoBuffers;
    case EISCONN: return kSocketErrConnected;
    case ENOTCONN: return kSocketErrNotConnected;
    case ETIMEDOUT: return kSocketErrTimedOut;
    case ECONNREFUSED: return kSocketErrRefused;
    case EHOSTUNREACH: return kSocketErrHostUnreachable;
    default: return error;
    }
}

// Records errno's code and answers -1.
int32_t Failed() {
    // errno must still be that of the failed call, so nothing that may change it can come between
    // that call and this one.
    t_lastError = CodeOfErrno(errno);
    return -1;
}

// Only the port is swapped: ip is already in network order and is copied as it stands.
// FromSockaddr is the exact reverse.
sockaddr_in ToSockaddr(const PlatformAddress& address) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = address.ip;
    in.sin_port = htons(address.port);
    return in;
}

PlatformAddress FromSockaddr(const sockaddr_in& in) {
    return PlatformAddress{in.sin_addr.s_addr, ntohs(in.sin_port)};
}

// Sets a receive or send timeout from milliseconds: 1500 becomes 1 second and 500000 microseconds.
// Zero and negative times leave the timeval at zero, which the system takes as no timeout, so the
// call waits without limit.
int32_t SetTimeout(PlatformSocketHandle handle, int option, int32_t milliseconds) {
    timeval time{};
    if (milliseconds > 0) {
        time.tv_sec = milliseconds / 1000;
        time.tv_usec = (milliseconds % 1000) * 1000;
    }
    return setsockopt(handle, SOL_SOCKET, option, &time, sizeof time) == 0 ? 0 : Failed();
}

// Boolean socket options are passed to the system as an int, so the bool is widened first; the
// size given must match that int.
int32_t SetFlag(PlatformSocketHandle handle, int level, int option, bool on) {
    const int value = on ? 1 : 0;
    return setsockopt(handle, level, option, &value, sizeof value) == 0 ? 0 : Failed();
}

} // namespace

const int32_t kPlatformRecvDontWait = MSG_DONTWAIT;
const int32_t kPlatformSendDontWait = MSG_DONTWAIT;

// The signal's disposition belongs to the whole process, so once_flag lets several threads call
// this while the change is made a single time.
int32_t PlatformSocket_Startup() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
    return 0;
}

int32_t PlatformSocket_LastError() {
    return t_lastError;
}

void PlatformSocket_SetLastError(int32_t code) {
    t_lastError = code;
}

// The texts are literals: they end in a newline, must not be freed and stay valid for good. Codes
// missing here, such as kSocketErrReset, give null, so check before printing.
const char* PlatformSocket_ErrorText(int32_t code) {
    switch (code) {
    case kSocketErrInterrupted: return "Error (WSAEINTR): interrupted system call\n";
    case kSocketErrBadHandle: return "Error (WSAEBADF): bad file number\n";
    case kSocketErrAccess: return "Error (WSAEACCES): permission denied\n";
    case kSocketErrFault: return "Error (WSAEFAULT): bad address\n";
    case kSocketErrInvalid: return "Error (WSAEINVAL): invalid argument\n";
    case kSocketErrTooManyFiles: return "Error (WSAEMFILE): too many open files\n";
    case kSocketErrWouldBlock: return "Error (WSAEWOULDBLOCK): operation would block\n";
    case kSocketErrInProgress: return "Error (WSAEINPROGRESS): operation now in progress\n";
    case kSocketErrAlready: return "Error (WSAEALREADY): operation already in progress\n";
    case kSocketErrNotSocket: return "Error (WSAENOTSOCK): socket operation on non-socket\n";
    case kSocketErrDestination: return "Error (WSAEDESTADDRREQ): destination address required\n";
    case kSocketErrMessageSize: return "Error (WSAEDESTADDRREQ): message too long\n";
    case kSocketErrProtocolType: return "Error (WSAEPROTOTYPE): protocol wrong type for socket\n";
    case kSocketErrProtocolOption:
        return "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n";
    case kSocketErrNoProtocol: return "Error (WSAEPROTONOSUPPORT): protocol not suppported\n";
    case kSocketErrNotSupported: return "Error (WSAEOPNOTSUPP): operation not supported on socket\n";
    case kSocketErrTimedOut: return "Error (WSAETIMEDOUT): Connection timed out.\n";
    case kSocketErrRefused: return "Error (WSAECONNREFUSED): Connection refused.\n";
    case kSocketErrNoService: return "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n";
    default: return nullptr;
    }
}

// The close-on-exec flag is set in the socket call itself, which leaves no moment in which another
// thread's fork and exec could inherit the handle.
PlatformSocketHandle PlatformSocket_Create(bool stream) {
    const int handle = socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        Failed();
        return kInvalidSocket;
    }
    // Datagrams carry their arrival, so that a read can stop at those that came after it began.
    const int on = 1;
    // A failure here is not reported: without a stamp PlatformSocket_NextDatagramSize finds no
    // arrival time and accepts the datagram.
    if (!stream) setsockopt(handle, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    return handle;
}

// A negative handle is skipped, so kInvalidSocket may be passed. The number can be reused by the
// system right after the close and must not be used again.
void PlatformSocket_Close(PlatformSocketHandle handle) {
    if (handle >= 0) close(handle);
}

int32_t PlatformSocket_ShutdownSend(PlatformSocketHandle handle) {
    return shutdown(handle, SHUT_WR) == 0 ? 0 : Failed();
}

int32_t PlatformSocket_SetNoDelay(PlatformSocketHandle handle, bool on) {
    return SetFlag(handle, IPPROTO_TCP, TCP_NODELAY, on);
}

int32_t PlatformSocket_SetLinger(PlatformSocketHandle handle, bool on, int32_t seconds) {
    linger value{on ? 1 : 0, seconds};
    return setsockopt(handle, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0 ? 0 : Failed();
}

// Reads the present flags first and changes just O_NONBLOCK, so the other status flags of the
// handle survive.
int32_t PlatformSocket_SetNonBlocking(PlatformSocketHandle handle, bool on) {
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0) return Failed();
    return fcntl(handle, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0 ? 0 : Failed();
}

int32_t PlatformSocket_SetReadTimeout(PlatformSocketHandle handle, int32_t milliseconds) {
    return SetTimeout(handle, SO_RCVTIMEO, milliseconds);
}

int32_t PlatformSocket_SetWriteTimeout(PlatformSocketHandle handle, int32_t milliseconds) {
    return SetTimeout(handle, SO_SNDTIMEO, milliseconds);
}

int32_t PlatformSocket_SetReuseAddress(PlatformSocketHandle handle, bool on) {
    return SetFlag(handle, SOL_SOCKET, SO_REUSEADDR, on);
}

int32_t PlatformSocket_SetBroadcast(PlatformSocketHandle handle, bool on) {
    return SetFlag(handle, SOL_SOCKET, SO_BROADCAST, on);
}

// Answers the code itself instead of -1 and leaves the thread's last error untouched. Reading
// SO_ERROR also clears it in the system, so a second call answers 0 unless a new error has come
// up. A failure of the query is answered in the same way as a pending error.
int32_t PlatformSocket_PendingError(PlatformSocketHandle handle) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return CodeOfErrno(errno);
    return error == 0 ? 0 : CodeOfErrno(error);
}

int32_t PlatformSocket_Bind(PlatformSocketHandle handle, const PlatformAddress& address) {
    const sockaddr_in in = ToSockaddr(address);
    return bind(handle, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0 ? 0 : Failed();
}

int32_t PlatformSocket_Listen(PlatformSocketHandle handle, int32_t backlog) {
    return listen(handle, backlog) == 0 ? 0 : Failed();
}

// The accepted handle is the caller's to close. On Linux it doesn't take over the listener's
// non-blocking mode, so that has to be set on it separately. A null peer means the address isn't
// wanted.
PlatformSocketHandle PlatformSocket_Accept(PlatformSocketHandle handle, PlatformAddress* peer) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    const int accepted = accept4(handle, reinterpret_cast<sockaddr*>(&in), &length, SOCK_CLOEXEC);
    if (accepted < 0) {
        Failed();
        return kInvalidSocket;
    }
    if (peer != nullptr) *peer = FromSockaddr(in);
    return accepted;
}

int32_t PlatformSocket_Connect(PlatformSocketHandle handle, const PlatformAddress& address) {
    const sockaddr_in in = ToSockaddr(address);
    if (connect(handle, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0) return 0;
    Failed();
    // A connect under way gives EINPROGRESS, which Failed records as 10036; it is changed to 10035
    // here because that is the code the network layer waits on.
    if (t_lastError == kSocketErrInProgress) t_lastError = kSocketErrWouldBlock;
    return -1;
}

// Any family other than 6 counts as IPv4. PlatformSocket_ConnectEndpoint makes the same test, so a
// socket and an address made from one endpoint agree.
PlatformSocketHandle PlatformSocket_CreateStreamFor(const PlatformEndpoint& endpoint) {
    const int handle = socket(endpoint.family == 6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle >= 0) return handle;
    Failed();
    return kInvalidSocket;
}

int32_t PlatformSocket_ConnectEndpoint(PlatformSocketHandle handle, const PlatformEndpoint& endpoint, uint16_t port) {
    // Large enough and suitably aligned for either family. Zeroing it also leaves the IPv6 flow
    // and scope fields at 0.
    sockaddr_storage address{};
    socklen_t length = 0;
    if (endpoint.family == 6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        std::memcpy(&in6->sin6_addr, endpoint.address, 16);
        in6->sin6_port = htons(port);
        length = sizeof *in6;
    } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&address);
        in->sin_family = AF_INET;
        std::memcpy(&in->sin_addr, endpoint.address, 4);
        in->sin_port = htons(port);
        length = sizeof *in;
    }
    // The length must be that of the family's own structure, not of the whole storage.
    if (connect(handle, reinterpret_cast<const sockaddr*>(&address), length) == 0) return 0;
    Failed();
    if (t_lastError == kSocketErrInProgress) t_lastError = kSocketErrWouldBlock;
    return -1;
}

// Fails with kSocketErrNotConnected while the socket has no peer. *peer is written on success
// only.
int32_t PlatformSocket_PeerAddress(PlatformSocketHandle handle, PlatformAddress* peer) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&in), &length) != 0) return Failed();
    *peer = FromSockaddr(in);
    return 0;
}

// Tells which port the system chose after a bind to port 0. *local is written on success only.
int32_t PlatformSocket_LocalAddress(PlatformSocketHandle handle, PlatformAddress* local) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&in), &length) != 0) return Failed();
    *local = FromSockaddr(in);
    return 0;
}

int32_t PlatformSocket_BytesAvailable(PlatformSocketHandle handle) {
    int count = 0;
    return ioctl(handle, FIONREAD, &count) == 0 ? count : Failed();
}

// The answer can be less than size when the socket's buffer fills, and the caller must send the
// rest itself. A negative size is sent as 0, since a plain cast to size_t would make it enormous.
int32_t PlatformSocket_Send(PlatformSocketHandle handle, const void* bytes, int32_t size, int32_t flags) {
    const ssize_t sent = send(handle, bytes, size < 0 ? 0 : static_cast<size_t>(size), flags | MSG_NOSIGNAL);
    return sent < 0 ? Failed() : static_cast<int32_t>(sent);
}

// The answer counts both pieces together: with a head of 4 bytes and a body of 100, an answer of
// 50 means the whole head and 46 bytes of the body went out. On a datagram socket the two pieces
// form one datagram.
int32_t PlatformSocket_SendPair(PlatformSocketHandle handle, const void* head, int32_t headSize, const void* body,
                                int32_t bodySize, int32_t flags) {
    // iovec has no const form; sendmsg only reads the pieces, so dropping const changes nothing in
    // them.
    iovec pieces[2] = {{const_cast<void*>(head), headSize < 0 ? 0 : static_cast<size_t>(headSize)},
                       {const_cast<void*>(body), bodySize < 0 ? 0 : static_cast<size_t>(bodySize)}};
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = 2;
    const ssize_t sent = sendmsg(handle, &message, flags | MSG_NOSIGNAL);
    return sent < 0 ? Failed() : static_cast<int32_t>(sent);
}

// On a stream, 0 for a positive size means the peer has ended its sending side; nothing waiting on
// a non-blocking read is -1 with kSocketErrWouldBlock instead.
int32_t PlatformSocket_Recv(PlatformSocketHandle handle, void* block, int32_t size, int32_t flags) {
    const ssize_t got = recv(handle, block, size < 0 ? 0 : static_cast<size_t>(size), flags);
    return got < 0 ? Failed() : static_cast<int32_t>(got);
}

int32_t PlatformSocket_SendTo(PlatformSocketHandle handle, const void* bytes, int32_t size, int32_t flags,
                              const PlatformAddress& to) {
    const sockaddr_in in = ToSockaddr(to);
    const ssize_t sent = sendto(handle, bytes, size < 0 ? 0 : static_cast<size_t>(size), flags | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&in), sizeof in);
    return sent < 0 ? Failed() : static_cast<int32_t>(sent);
}

// Takes one datagram. What doesn't fit in size is dropped by the system, so a caller can ask
// PlatformSocket_NextDatagramSize for the room needed first. *from stays as it was on failure.
int32_t PlatformSocket_RecvFrom(PlatformSocketHandle handle, void* block, int32_t size, int32_t flags,
                                PlatformAddress* from) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    const ssize_t got = recvfrom(handle, block, size < 0 ? 0 : static_cast<size_t>(size), flags,
                                 reinterpret_cast<sockaddr*>(&in), &length);
    if (got < 0) return Failed();
    if (from != nullptr) *from = FromSockaddr(in);
    return static_cast<int32_t>(got);
}

// It has to be the realtime clock, since SO_TIMESTAMPNS stamps are in it; a monotonic time could
// not be compared with them. It can therefore jump when the system time is set.
int64_t PlatformSocket_ArrivalClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// Peeks at the next datagram with a one-byte buffer: MSG_TRUNC makes the answer its full length,
// MSG_PEEK leaves it queued, and MSG_DONTWAIT keeps even a blocking socket from waiting. The
// arrival stamp comes along as control data. With the default arrivedBy of INT64_MAX no stamp can
// be later, so no datagram is held back.
int32_t PlatformSocket_NextDatagramSize(PlatformSocketHandle handle, int64_t arrivedBy) {
    char probe;
    iovec piece{&probe, 1};
    // CMSG_SPACE counts the header and padding around the timespec, and the buffer must be aligned
    // as a cmsghdr because the CMSG macros read headers in place.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // A datagram the kernel did not stamp on arrival is stamped as it is read: a stamp from after this
    // read began is no arrival time, and the datagram is taken.
    const int64_t readBegan = PlatformSocket_ArrivalClock();
    const ssize_t size = recvmsg(handle, &message, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (size < 0) return Failed();
    for (cmsghdr* entry = CMSG_FIRSTHDR(&message); entry != nullptr; entry = CMSG_NXTHDR(&message, entry)) {
        if (entry->cmsg_level != SOL_SOCKET || entry->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec arrival{};
        // Copied out rather than read through a cast, as the data of a control entry need not be
        // aligned for a timespec.
        std::memcpy(&arrival, CMSG_DATA(entry), sizeof arrival);
        const int64_t stamp = int64_t{arrival.tv_sec} * 1000000000 + arrival.tv_nsec;
        // With arrivedBy 100 and readBegan 200, a stamp of 90 is taken, 150 is held back as a
        // later arrival, and 205 is taken because it was made by this read. A datagram held back
        // stays queued for the next round.
        if (stamp > arrivedBy && stamp < readBegan) {
            t_lastError = kSocketErrWouldBlock;
            return -1;
        }
    }
    return static_cast<int32_t>(size);
}

// Never waits and takes no bytes. A poll that fails or finds nothing answers false. Unread data
// makes the peek answer 1, so a peer that closed after sending counts as open until its bytes have
// been read.
bool PlatformSocket_PeerClosed(PlatformSocketHandle handle) {
    pollfd entry{handle, POLLIN, 0};
    if (poll(&entry, 1, 0) <= 0) return false;
    if ((entry.revents & (POLLERR | POLLNVAL)) != 0) return true;
    char probe;
    const ssize_t got = recv(handle, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    // EAGAIN and EINTR say nothing about the peer; any other error means the connection is of no
    // more use.
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
}

// A connect under way also makes the socket writable when it fails, so after a 1 ask
// PlatformSocket_PendingError whether it succeeded. A signal during the wait gives -1 with
// kSocketErrInterrupted.
int32_t PlatformSocket_WaitWritable(PlatformSocketHandle handle, int32_t milliseconds) {
    pollfd entry{handle, POLLOUT, 0};
    const int ready = poll(&entry, 1, milliseconds < 0 ? -1 : milliseconds);
    if (ready < 0) return Failed();
    return ready > 0 ? 1 : 0;
}

// readable must have room for count entries and is left unwritten on failure. poll ignores
// negative handles, so an entry of kInvalidSocket is marked 0. With a count of 0 or less this only
// waits out the time.
int32_t PlatformSocket_PollReadable(const PlatformSocketHandle* handles, int32_t count, uint8_t* readable,
                                    int32_t milliseconds) {
    std::vector<pollfd> entries(count > 0 ? static_cast<size_t>(count) : 0);
    for (int32_t i = 0; i < count; ++i)
        entries[i] = pollfd{handles[i], POLLIN, 0};
    const int ready = poll(entries.data(), entries.size(), milliseconds < 0 ? -1 : milliseconds);
    if (ready < 0) return Failed();
    for (int32_t i = 0; i < count; ++i)
        readable[i] = (entries[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? 1 : 0;
    return ready;
}

// Unlike a PlatformLookup, this holds up the calling thread for as long as the resolver takes.
// Failure is answered as the positive code, not -1, so test for anything other than 0.
int32_t PlatformSocket_Resolve(const char* name, uint32_t* ip) {
    in_addr dotted{};
    if (inet_pton(AF_INET, name, &dotted) == 1) {
        *ip = dotted.s_addr;
        return 0;
    }
    addrinfo hints{};
    // Limiting the answers to IPv4 is what lets the first entry be read as a sockaddr_in below.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(name, nullptr, &hints, &found);
    if (result != 0 || found == nullptr) {
        if (found != nullptr) freeaddrinfo(found);
        // errno carries the reason only for EAI_SYSTEM; the resolver's other failures all become
        // kSocketErrHostNotFound, a passing one included.
        t_lastError = result == EAI_SYSTEM && errno != 0 ? CodeOfErrno(errno) : kSocketErrHostNotFound;
        return t_lastError;
    }
    *ip = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return 0;
}

void PlatformSocket_FormatIp(uint32_t ip, char* text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&ip);
    std::snprintf(text, 16, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}
