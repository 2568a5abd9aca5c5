// A throw-away certificate authority and a server certificate it signed for the name "localhost" alone,
// made with the openssl tool in a temporary folder that goes with the object.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// The constructor does all the work: it makes a folder, writes the extension file there and runs
// the openssl commands in it. The accessors only build paths into that folder and return them even
// when a command failed, so Made() has to be checked before the files are used. The destructor
// deletes the folder, so the paths are good only while the object lives.
class TestCertificates {
  public:
    TestCertificates() {
        // The process id keeps test programs that run at the same time apart. Within one process
        // the name is the same for each object, so only one may live at a time.
        m_folder = std::filesystem::temp_directory_path() / ("hc_tls_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        std::ofstream(m_folder / "ext.cnf") << "subjectAltName=DNS:localhost\n";
        const std::string in = "cd '" + m_folder.string() + "' && ";
        // The && chain stops at the first command that fails, so a status of 0 means all three
        // succeeded. The order matters: the last command signs server.csr with ca.key, which the
        // first two make.
        m_made = std::system((in + "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
                                   "-subj '/CN=Test Authority' >/dev/null 2>&1 && "
                                   "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
                                   "-subj '/CN=localhost' >/dev/null 2>&1 && "
                                   "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
                                   "-out server.pem -days 2 -extfile ext.cnf >/dev/null 2>&1")
                                      .c_str()) == 0;
    }
    ~TestCertificates() { std::filesystem::remove_all(m_folder); }
    // A copy would delete the same folder a second time, under the object still using it.
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    bool Made() const { return m_made; }
    std::string Authority() const { return (m_folder / "ca.pem").string(); }
    std::string Certificate() const { return (m_folder / "server.pem").string(); }
    std::string Key() const { return (m_folder / "server.key").string(); }

  private:
    std::filesystem::path m_folder;
    bool m_made = false;
};
