/*
 * Requests one local HTTPS server three times, changing one condition at a time: authority
 * unknown, authority trusted, then the same server under a host name its certificate does not
 * carry. Only the second request may deliver a body. Results pile up in the base fixture's list,
 * so each step waits for one more than the last.
 */
#include "io/net/child_process.h"
#include "io/net/http_world.h"
#include "io/net/test_certificates.h"
#include "platform/net/tls_trust.h"

#include <gtest/gtest.h>

namespace {

// A python3 HTTPS server answering every GET with "secure"; prints its port.
constexpr const char* kServer = R"(
import http.server, ssl, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"secure"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

class HttpsRequests : public HttpWorld {
  protected:
    void TearDown() override {
        // The base ends the requests still queued before the authority setting changes, so none of
        // them runs under a different one.
        HttpWorld::TearDown();
        PlatformTls_SetCaFile("");
    }
};

TEST_F(HttpsRequests, VerifiedAgainstTheTrustedAuthorityOnly) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Made());
    ChildProcess server({"/usr/bin/python3", "-c", kServer, certificates.Certificate(), certificates.Key()});
    // The script binds to port 0, so the system picks a free port. It prints the number after the
    // socket is listening, so a non-empty line also means that connections will be accepted.
    ASSERT_FALSE(server.FirstLine().empty());
    const std::string port = server.FirstLine();

    // The system's store does not know the test authority.
    Start("http_get", {Text("https://localhost:" + port + "/")});
    ASSERT_TRUE(AwaitResults(1));
    // A failed handshake still delivers a result, with status -1, so the wait above ends without a
    // timeout.
    EXPECT_EQ(results[0].values.at("status"), "-1");

    // Only the trust changes here: URL, server and certificate stay as they were, so the success
    // below comes from the added authority.
    PlatformTls_SetCaFile(certificates.Authority());
    Start("http_get", {Text("https://localhost:" + port + "/")});
    ASSERT_TRUE(AwaitResults(2));
    EXPECT_EQ(results[1].values.at("result"), "secure");
    EXPECT_EQ(results[1].values.at("http_status"), "200");

    // The certificate names localhost, not the address the same server is reached at.
    Start("http_get", {Text("https://127.0.0.1:" + port + "/")});
    ASSERT_TRUE(AwaitResults(3));
    // The authority is still trusted at this point, so the refusal shows that the host name is
    // checked as well as the chain.
    EXPECT_EQ(results[2].values.at("status"), "-1");
}

} // namespace
