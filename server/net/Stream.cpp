/*
 * Carries one connection's bytes. decide() peeks at the first bytes without taking them and
 * chooses plain TCP or an OpenSSL session on the same descriptor. After that, read() and write()
 * go straight to the socket or through SSL_read and SSL_write. Every TLS failure passes through
 * tlsFailed(), which turns OpenSSL's result into an asio error code, records which direction TLS
 * waits on, and keeps a reason in m_failure. close() may send close_notify before it frees the
 * session and closes the socket.
 */
#include "server/net/Stream.h"

#include "server/net/TlsContext.h"

#include <asio/buffer.hpp>
#include <asio/error.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/socket.h>

namespace korvel::server
{

Stream::Stream(asio::ip::tcp::socket socket, SSL_CTX *tls, bool allowPlain)
    : m_socket(std::move(socket)), m_tls(tls), m_link(tls ? Link::Undecided : Link::Plain),
      m_allowPlain(allowPlain)
{
}

Stream::~Stream()
{
    if (m_ssl)
        SSL_free(m_ssl);
}

bool Stream::decide(asio::error_code &ec)
{
    unsigned char head[2];
    // MSG_PEEK leaves the bytes in the socket, so the handshake or the first plain read still gets
    // them.
    const ssize_t n = ::recv(m_socket.native_handle(), head, sizeof head, MSG_PEEK);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        ec = asio::error::would_block;
        return false;
    }
    // Each false return below ends the connection: operation_aborted marks that, and m_failure
    // keeps the reason.
    ec = asio::error::operation_aborted;
    if (n <= 0) {
        m_failure = n == 0 ? QStringLiteral("closed by the client") : QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    // A TLS connection opens with a handshake record: type 22, then the major version 3.
    if (head[0] == 0x16 && (n < 2 || head[1] == 0x03)) {
        m_ssl = SSL_new(m_tls);
        if (!m_ssl || SSL_set_fd(m_ssl, m_socket.native_handle()) != 1) {
            m_failure = QStringLiteral("TLS: ") + lastTlsError();
            return false;
        }
        // The server's handshake then runs inside the first SSL_read or SSL_write.
        SSL_set_accept_state(m_ssl);
        m_link = Link::Tls;
        ec = {};
        return true;
    }
    if (m_allowPlain) {
        m_link = Link::Plain;
        ec = {};
        return true;
    }
    // Nothing is answered: whatever a plain client sent, a password perhaps, was in clear already.
    m_failure = QStringLiteral("plain TCP on the TLS port, closed unanswered");
    return false;
}

size_t Stream::read(char *data, size_t size, asio::error_code &ec)
{
    if (!m_ssl)
        return m_socket.read_some(asio::buffer(data, size), ec);
    // The error queue and errno are emptied so that tlsFailed() sees only what this call left.
    // m_tlsWantsWrite concerns reads only, so it is reset here and set again if this read needs
    // the socket writable.
    ERR_clear_error();
    errno = 0;
    m_tlsWantsWrite = false;
    // SSL_read takes an int, so a larger buffer is filled at most INT_MAX bytes, which a short
    // read allows.
    const int n = SSL_read(m_ssl, data, int(std::min<size_t>(size, INT_MAX)));
    if (n > 0) {
        ec = {};
        return size_t(n);
    }
    return tlsFailed(n, ec);
}

size_t Stream::write(const char *data, size_t size, asio::error_code &ec)
{
    if (!m_ssl)
        return m_socket.write_some(asio::buffer(data, size), ec);
    ERR_clear_error();
    errno = 0;
    m_tlsWantsRead = false;
    const int n = SSL_write(m_ssl, data, int(std::min<size_t>(size, INT_MAX)));
    if (n > 0) {
        ec = {};
        return size_t(n);
    }
    return tlsFailed(n, ec);
}

// Always returns 0 bytes; what happened is told by ec.
size_t Stream::tlsFailed(int result, asio::error_code &ec)
{
    const int error = SSL_get_error(m_ssl, result);
    switch (error) {
    case SSL_ERROR_WANT_READ:
        m_tlsWantsRead = true;
        ec = asio::error::would_block;
        break;
    case SSL_ERROR_WANT_WRITE:
        m_tlsWantsWrite = true;
        ec = asio::error::would_block;
        break;
    case SSL_ERROR_ZERO_RETURN:
        ec = asio::error::eof;
        break;
    case SSL_ERROR_SYSCALL:
        m_tlsBroken = true;
        // errno was cleared before the call, so 0 here means no system error, and the stream is
        // taken to have ended.
        ec = errno != 0 ? asio::error_code(errno, asio::error::get_system_category())
                        : asio::error_code(asio::error::eof);
        break;
    default:
        // A failed handshake or a damaged record: the connection cannot go on. The failure has taken
        // the session out of its established state, not out of its last step.
        m_tlsBroken = true;
        ec = asio::error::operation_aborted;
        m_failure = (SSL_get_state(m_ssl) == TLS_ST_OK ? QStringLiteral("TLS: ")
                                                       : QStringLiteral("TLS handshake failed: ")) +
                    lastTlsError();
        break;
    }
    return 0;
}

void Stream::close()
{
    if (m_ssl) {
        // close_notify goes out only after a finished handshake and no fatal error. Its result is
        // ignored, and the queue is cleared so no stale error reaches a later lastTlsError() on
        // this thread.
        if (!m_tlsBroken && SSL_is_init_finished(m_ssl)) {
            ERR_clear_error();
            SSL_shutdown(m_ssl);
            ERR_clear_error();
        }
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    asio::error_code ec;
    m_socket.close(ec);
}

} // namespace korvel::server
