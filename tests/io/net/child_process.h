// A helper program run beside a test (a python3 server): started with its arguments, its first line of
// standard output read (servers print their port), later lines read on demand, and stopped with the
// object.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& arguments) {
        int out[2];
        if (::pipe(out) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        m_output = out[0];
        m_firstLine = NextLine(20000);
    }
    ~ChildProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0) ::close(m_output);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    const std::string& FirstLine() const { return m_firstLine; }

    // The next line of output without its line end; empty when none came within the time or the
    // program ended.
    std::string NextLine(int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            if (const size_t at = m_pending.find('\n'); at != std::string::npos) {
                std::string line = m_pending.substr(0, at);
                m_pending.erase(0, at + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd entry{m_output, POLLIN, 0};
            if (m_output < 0 || left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) return std::string();
            char block[512];
            const ssize_t got = ::read(m_output, block, sizeof block);
            if (got <= 0) return std::string();
            m_pending.append(block, static_cast<size_t>(got));
        }
    }

  private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_pending;
    std::string m_firstLine;
};
