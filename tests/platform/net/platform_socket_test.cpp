/*
 * Runs the socket layer over loopback: addresses, error codes, connecting, sending to a closed
 * peer and reading datagrams. Calls report failure by their result, and PlatformSocket_LastError
 * then gives the layer's own kSocketErr code, so it is read right after the call that failed. The
 * Loopback and Listener helpers give the tests ports chosen by the system, which keeps them from
 * clashing with other programs. The datagram tests ask for the next size before they receive, and
 * that question leaves the datagram in the queue.
 */
#include "platform/net/platform_socket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

PlatformAddress Loopback(uint16_t port) {
    uint32_t ip = 0;
    EXPECT_EQ(PlatformSocket_Resolve("127.0.0.1", &ip), 0);
    return PlatformAddress{ip, port};
}

// A listening TCP socket on a free loopback port; its port in *port.
PlatformSocketHandle Listener(uint16_t* port) {
    PlatformSocketHandle handle = PlatformSocket_Create(true);
    EXPECT_EQ(PlatformSocket_Bind(handle, Loopback(0)), 0);
    EXPECT_EQ(PlatformSocket_Listen(handle, 5), 0);
    // Binding to port 0 lets the system choose a free port, which can be asked for only once the
    // bind is done.
    PlatformAddress local;
    EXPECT_EQ(PlatformSocket_LocalAddress(handle, &local), 0);
    *port = local.port;
    return handle;
}

TEST(PlatformSocket, ErrorTextsFollowTheLayersNumbering) {
    EXPECT_STREQ(PlatformSocket_ErrorText(kSocketErrWouldBlock), "Error (WSAEWOULDBLOCK): operation would block\n");
    EXPECT_STREQ(PlatformSocket_ErrorText(kSocketErrRefused), "Error (WSAECONNREFUSED): Connection refused.\n");
    EXPECT_STREQ(PlatformSocket_ErrorText(kSocketErrMessageSize), "Error (WSAEDESTADDRREQ): message too long\n");
    // Not every code has a text, so a caller has to be ready for null.
    EXPECT_EQ(PlatformSocket_ErrorText(kSocketErrReset), nullptr);
    EXPECT_EQ(PlatformSocket_ErrorText(0), nullptr);
}

TEST(PlatformSocket, ResolvesIpv4OnlyAndFailsCleanly) {
    uint32_t ip = 0;
    ASSERT_EQ(PlatformSocket_Resolve("localhost", &ip), 0);
    char text[16];
    PlatformSocket_FormatIp(ip, text);
    EXPECT_STREQ(text, "127.0.0.1");
    // The .invalid domain is reserved and never resolves. Here the code is the result itself as
    // well as the last error, unlike Connect, which returns -1.
    EXPECT_EQ(PlatformSocket_Resolve("no-such-host.invalid", &ip), kSocketErrHostNotFound);
    EXPECT_EQ(PlatformSocket_LastError(), kSocketErrHostNotFound);
}

TEST(PlatformSocket, RefusedConnectAndNonBlockingConnectCodes) {
    uint16_t port = 0;
    PlatformSocketHandle listener = Listener(&port);
    PlatformSocket_Close(listener); // the port is now closed

    PlatformSocketHandle client = PlatformSocket_Create(true);
    EXPECT_EQ(PlatformSocket_Connect(client, Loopback(port)), -1);
    EXPECT_EQ(PlatformSocket_LastError(), kSocketErrRefused);
    PlatformSocket_Close(client);

    listener = Listener(&port);
    client = PlatformSocket_Create(true);
    ASSERT_EQ(PlatformSocket_SetNonBlocking(client, true), 0);
    const int32_t result = PlatformSocket_Connect(client, Loopback(port));
    // A loopback connect may finish at once even on a non-blocking socket, so both outcomes are
    // accepted.
    if (result != 0) {
        EXPECT_EQ(PlatformSocket_LastError(), kSocketErrWouldBlock);
    }
    // Writable means only that the attempt has ended; the pending error of 0 says that it
    // succeeded. The listener need not accept, as the system completes the connection into its
    // backlog.
    EXPECT_EQ(PlatformSocket_WaitWritable(client, 2000), 1);
    EXPECT_EQ(PlatformSocket_PendingError(client), 0);
    PlatformSocket_Close(client);
    PlatformSocket_Close(listener);
}

TEST(PlatformSocket, SendingToAClosedPeerFailsWithoutSignal) {
    PlatformSocket_Startup();
    uint16_t port = 0;
    PlatformSocketHandle listener = Listener(&port);
    PlatformSocketHandle client = PlatformSocket_Create(true);
    ASSERT_EQ(PlatformSocket_Connect(client, Loopback(port)), 0);
    PlatformSocketHandle accepted = PlatformSocket_Accept(listener, nullptr);
    ASSERT_NE(accepted, kInvalidSocket);
    // Lingering for 0 seconds makes the close reset the connection instead of ending it in the
    // normal way. It has to be set before the close.
    PlatformSocket_SetLinger(accepted, true, 0);
    PlatformSocket_Close(accepted);
    const char bytes[4096] = {};
    int32_t result = 0;
    // The first sends may succeed before the reset is noticed. Stopping at the first failure keeps
    // the last error that of the failed send.
    for (int i = 0; i < 50 && result >= 0; ++i)
        result = PlatformSocket_Send(client, bytes, sizeof bytes, 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(PlatformSocket_LastError(), kSocketErrReset);
    PlatformSocket_Close(client);
    PlatformSocket_Close(listener);
}

TEST(PlatformSocket, DatagramsAreSizedUntilNoneWaitsEvenWhenEmpty) {
    PlatformSocketHandle receiver = PlatformSocket_Create(false);
    ASSERT_EQ(PlatformSocket_Bind(receiver, Loopback(0)), 0);
    PlatformAddress local;
    ASSERT_EQ(PlatformSocket_LocalAddress(receiver, &local), 0);
    PlatformSocketHandle sender = PlatformSocket_Create(false);
    EXPECT_EQ(PlatformSocket_SendTo(sender, "", 0, 0, local), 0);
    EXPECT_EQ(PlatformSocket_SendTo(sender, "hello", 5, 0, local), 5);
    uint8_t ready = 0;
    ASSERT_EQ(PlatformSocket_PollReadable(&receiver, 1, &ready, 2000), 1);

    // A size of 0 is an empty datagram that still has to be received; an empty queue gives -1 with
    // the would-block error. Taking 0 for "nothing there" would leave "hello" stuck behind it.
    EXPECT_EQ(PlatformSocket_NextDatagramSize(receiver), 0);
    char block[16];
    PlatformAddress from;
    EXPECT_EQ(PlatformSocket_RecvFrom(receiver, block, sizeof block, 0, &from), 0);
    EXPECT_EQ(PlatformSocket_NextDatagramSize(receiver), 5);
    EXPECT_EQ(PlatformSocket_RecvFrom(receiver, block, sizeof block, 0, &from), 5);
    EXPECT_EQ(std::string(block, 5), "hello");
    EXPECT_EQ(from.ip, local.ip);
    EXPECT_EQ(PlatformSocket_NextDatagramSize(receiver), -1);
    EXPECT_EQ(PlatformSocket_LastError(), kSocketErrWouldBlock);
    PlatformSocket_Close(sender);
    PlatformSocket_Close(receiver);
}

// A read that began at a moment takes only the datagrams that had arrived by then: those that come
// later wait for the next read, however fast they come.
TEST(PlatformSocket, DatagramsThatArriveAfterAReadBeganWaitForTheNext) {
    PlatformSocketHandle receiver = PlatformSocket_Create(false);
    ASSERT_EQ(PlatformSocket_Bind(receiver, Loopback(0)), 0);
    PlatformAddress local;
    ASSERT_EQ(PlatformSocket_LocalAddress(receiver, &local), 0);
    PlatformSocketHandle sender = PlatformSocket_Create(false);
    ASSERT_EQ(PlatformSocket_SendTo(sender, "early", 5, 0, local), 5);
    uint8_t ready = 0;
    ASSERT_EQ(PlatformSocket_PollReadable(&receiver, 1, &ready, 2000), 1);
    // Taken only after the poll has seen "early", so that datagram's arrival is not later than the
    // start. The loop below makes the arrival of the next one strictly later.
    const int64_t began = PlatformSocket_ArrivalClock();
    // The clock moves on before the next one is sent.
    while (PlatformSocket_ArrivalClock() <= began) {
    }
    ASSERT_EQ(PlatformSocket_SendTo(sender, "late!!", 6, 0, local), 6);

    char block[16];
    PlatformAddress from;
    EXPECT_EQ(PlatformSocket_NextDatagramSize(receiver, began), 5);
    EXPECT_EQ(PlatformSocket_RecvFrom(receiver, block, sizeof block, 0, &from), 5);
    // The later one is there (a read without a start takes it) but not for the read that began before it.
    ASSERT_EQ(PlatformSocket_PollReadable(&receiver, 1, &ready, 2000), 1);
    EXPECT_EQ(PlatformSocket_NextDatagramSize(receiver, began), -1);
    EXPECT_EQ(PlatformSocket_LastError(), kSocketErrWouldBlock);
    // Asking with the present moment as the start finds the late datagram, and asking again still
    // gives 6, since the size alone takes nothing from the queue.
    EXPECT_EQ(PlatformSocket_NextDatagramSize(receiver, PlatformSocket_ArrivalClock()), 6);
    EXPECT_EQ(PlatformSocket_NextDatagramSize(receiver), 6);
    PlatformSocket_Close(sender);
    PlatformSocket_Close(receiver);
}

} // namespace
