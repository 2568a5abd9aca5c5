/*
 * Drives an OpenSSL client session over a socket the caller owns and waits on. PlatformTls_Create
 * sets up a context and session of its own for each stream, the handshake is then repeated until
 * Done, and after that reads and writes may follow. Each of these steps makes one OpenSSL call and
 * hands an answer that isn't a success to Classify, which turns it into a wait, an end or a
 * failure with its text kept in the stream.
 */
#include "platform/net/tls_stream.h"

#include "platform/net/tls_trust.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

// Owns both OpenSSL objects but not the socket. Either may be null when creation stopped halfway,
// which the destructor allows for.
class PlatformTlsStream {
  public:
    SSL_CTX* context = nullptr;
    SSL* session = nullptr;
    std::string error;

    ~PlatformTlsStream() {
        if (session != nullptr) SSL_free(session);
        if (context != nullptr) SSL_CTX_free(context);
    }
};

namespace {

// Takes the oldest entry of the thread's error queue and drops the rest. Leftovers would mislead a
// later SSL_get_error, which looks at the same queue. Empty when nothing was queued.
std::string QueueText() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Must follow the failed call directly, on the same thread and with its answer, as SSL_get_error
// depends on all three.
PlatformTlsResult Classify(PlatformTlsStream* stream, int answer) {
    switch (SSL_get_error(stream->session, answer)) {
    case SSL_ERROR_WANT_READ:
        return PlatformTlsResult::WantRead;
    case SSL_ERROR_WANT_WRITE:
        return PlatformTlsResult::WantWrite;
    case SSL_ERROR_ZERO_RETURN:
        return PlatformTlsResult::Closed;
    default: {
        const long verified = SSL_get_verify_result(stream->session);
        // A failed certificate check is named first, since its own text says more than the general
        // handshake error in the queue.
        stream->error = verified != X509_V_OK ? X509_verify_cert_error_string(verified) : QueueText();
        if (stream->error.empty()) stream->error = "the connection broke off";
        return PlatformTlsResult::Failed;
    }
    }
}

} // namespace

PlatformTlsStream* PlatformTls_Create(int socket, const std::string& host, std::string* error) {
    auto* stream = new PlatformTlsStream;
    stream->context = SSL_CTX_new(TLS_client_method());
    const std::string authorities = PlatformTls_CaFile();
    bool ready = stream->context != nullptr &&
                 SSL_CTX_set_min_proto_version(stream->context, TLS1_2_VERSION) == 1 &&
                 (authorities.empty() ? SSL_CTX_set_default_verify_paths(stream->context)
                                      : SSL_CTX_load_verify_locations(stream->context, authorities.c_str(), nullptr)) == 1;
    if (ready) {
        // With this set, a chain or host name that fails the check ends the handshake itself, so
        // no data is exchanged with such a peer.
        SSL_CTX_set_verify(stream->context, SSL_VERIFY_PEER, nullptr);
        // Partial writes let PlatformTls_Write answer with fewer bytes than given; the moving
        // buffer lets a repeated write pass the same bytes from another address.
        SSL_CTX_set_mode(stream->context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        stream->session = SSL_new(stream->context);
        ready = stream->session != nullptr && SSL_set_fd(stream->session, socket) == 1 &&
                SSL_set_tlsext_host_name(stream->session, host.c_str()) == 1 &&
                SSL_set1_host(stream->session, host.c_str()) == 1;
    }
    if (!ready) {
        if (error != nullptr) *error = QueueText();
        delete stream;
        return nullptr;
    }
    // SSL_do_handshake needs the client role to be set beforehand.
    SSL_set_connect_state(stream->session);
    return stream;
}

void PlatformTls_Destroy(PlatformTlsStream* stream) {
    delete stream;
}

PlatformTlsResult PlatformTls_Handshake(PlatformTlsStream* stream) {
    const int answer = SSL_do_handshake(stream->session);
    return answer == 1 ? PlatformTlsResult::Done : Classify(stream, answer);
}

// Can answer WantWrite as well, when the protocol has something to send. OpenSSL may hold
// decrypted bytes that poll can't see, so read on until WantRead before waiting on the socket.
PlatformTlsResult PlatformTls_Read(PlatformTlsStream* stream, void* block, int32_t size, int32_t* done) {
    *done = 0;
    const int answer = SSL_read(stream->session, block, size);
    if (answer > 0) {
        *done = answer;
        return PlatformTlsResult::Done;
    }
    return Classify(stream, answer);
}

PlatformTlsResult PlatformTls_Write(PlatformTlsStream* stream, const void* bytes, int32_t size, int32_t* done) {
    *done = 0;
    // SSL_write has no defined result for 0 bytes, so an empty write is Done at once with *done 0.
    if (size <= 0) return PlatformTlsResult::Done;
    const int answer = SSL_write(stream->session, bytes, size);
    if (answer > 0) {
        *done = answer;
        return PlatformTlsResult::Done;
    }
    return Classify(stream, answer);
}

// Only a Failed answer sets the text; waits and a Closed leave it as it was.
std::string PlatformTls_Error(PlatformTlsStream* stream) {
    return stream->error;
}
