// A small HTTP server on 127.0.0.1 for the request tests: each connection is read up to the end of its
// request (the body by its Content-Length), recorded, and handed to the handler on a thread of its
// own, which writes whatever raw response it likes; the connection is closed after the handler.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One thread accepts connections and starts a worker for each; the worker reads the request,
// records it under the lock, runs the handler and closes the connection. The constructor returns
// with the socket already listening, so a client may connect at once. The handler runs on the
// worker threads, possibly several at a time, so state it shares with the test needs its own
// protection. The destructor stops the acceptor and then waits for the workers.
class TestHttpServer {
  public:
    // Called with the connection and the whole request (header text and body).
    using Handler = std::function<void(int connection, const std::string& request)>;

    explicit TestHttpServer(Handler handler) : m_handler(std::move(handler)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The port is left at zero, so the system picks a free one; getsockname reads it back for
        // Port() and Url().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 64);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }

    ~TestHttpServer() {
        // Set before the shutdown wakes the accept call, so that the loop sees the flag when
        // accept fails and returns instead of trying again.
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        // The acceptor is the only thread that adds to m_workers, so it has to end before the
        // vector is walked.
        m_acceptor.join();
        for (std::thread& worker : m_workers)
            worker.join();
    }

    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Returns a copy made under the lock, since workers may still be adding requests.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_requests;
    }

    static void Send(int connection, const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write
            // to a closed connection into an error return instead of a signal that would end the
            // program.
            const ssize_t done = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (done <= 0) return;
            sent += static_cast<size_t>(done);
        }
    }
    // A whole response of that status with the body and any extra header lines ("Name: value\r\n").
    static std::string Response(int status, const std::string& body, const std::string& extra = "") {
        return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n" + extra + "\r\n" + body;
    }

  private:
    void AcceptLoop() {
        for (;;) {
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0) {
                if (m_stopping) return;
                continue;
            }
            m_workers.emplace_back([this, connection] { Serve(connection); });
        }
    }

    void Serve(int connection) {
        std::string request;
        char piece[4096];
        size_t headerEnd = std::string::npos;
        size_t wanted = 0;
        for (;;) {
            // With a header of 60 bytes and a Content-Length of 5, headerEnd is 60 and wanted is
            // 5, so reading stops once 65 bytes are in. A peer that closes early ends the loop
            // too, and the cut request is still recorded and handled.
            if (headerEnd != std::string::npos && request.size() >= headerEnd + wanted) break;
            const ssize_t got = ::recv(connection, piece, sizeof piece, 0);
            if (got <= 0) break;
            request.append(piece, static_cast<size_t>(got));
            if (headerEnd == std::string::npos && (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
                headerEnd += 4;
                wanted = ContentLength(request.substr(0, headerEnd));
            }
        }
        {
            // Recorded before the handler answers, so a test that has its response finds the
            // request in Requests().
            std::lock_guard<std::mutex> hold(m_lock);
            m_requests.push_back(request);
        }
        m_handler(connection, request);
        ::shutdown(connection, SHUT_WR);
        // Reads until the peer closes, because closing with unread bytes can reset the connection
        // and lose the response. The destructor joins this thread and so waits for the peer as
        // well.
        while (::recv(connection, piece, sizeof piece, 0) > 0) {
        }
        ::close(connection);
    }

    static size_t ContentLength(const std::string& head) {
        // Starting at the first line end skips the request line. The value begins 17 bytes after
        // the match: 2 for the line end and 15 for the name; strtoul skips the space before the
        // digits. Without the header the length is 0.
        for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2))
            if (strncasecmp(head.c_str() + at + 2, "Content-Length:", 15) == 0)
                return std::strtoul(head.c_str() + at + 17, nullptr, 10);
        return 0;
    }

    Handler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;
    std::mutex m_lock;
    std::vector<std::string> m_requests;
};
