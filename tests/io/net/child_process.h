// A helper program run beside a test (a python3 server): started with its arguments, its first line of
// standard output read (servers print their port), and stopped with the object.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
        m_output = ::fdopen(out[0], "r");
        char line[256] = {};
        if (m_output != nullptr && std::fgets(line, sizeof line, m_output) != nullptr) m_firstLine = line;
        while (!m_firstLine.empty() && (m_firstLine.back() == '\n' || m_firstLine.back() == '\r'))
            m_firstLine.pop_back();
    }
    ~ChildProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output != nullptr) std::fclose(m_output);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    const std::string& FirstLine() const { return m_firstLine; }

  private:
    pid_t m_pid = -1;
    std::FILE* m_output = nullptr;
    std::string m_firstLine;
};
