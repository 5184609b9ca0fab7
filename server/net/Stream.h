#pragma once

#include <QString>

#include <asio/error_code.hpp>
#include <asio/ip/tcp.hpp>

#include <cstddef>

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;

namespace korvel::server
{

// The bytes of one connection in both directions: the socket, and OpenSSL's session of it when the
// client speaks TLS, which its first bytes tell. Reads and writes never block: would_block says the
// socket has nothing more or takes nothing more now, eof that the client sends no more.
class Stream final
{
public:
    // tls: the port's TLS settings, or none for plain TCP only; allowPlain: plain TCP is served on a
    // TLS port too.
    Stream(asio::ip::tcp::socket socket, SSL_CTX *tls, bool allowPlain);
    ~Stream();
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    asio::ip::tcp::socket &socket() { return m_socket; }
    // Learns from the first bytes whether the client speaks TLS. False while they have not come
    // (would_block) or when the connection cannot go on (another error, the reason in failure()).
    bool decide(asio::error_code &ec);
    bool decided() const { return m_link != Link::Undecided; }
    bool plain() const { return m_link == Link::Plain; }

    // The client's bytes, decrypted in TLS. A plain read shorter than size has emptied the socket; a
    // TLS read gives what one or more records held, so only would_block says the socket is empty.
    size_t read(char *data, size_t size, asio::error_code &ec);
    size_t write(const char *data, size_t size, asio::error_code &ec);
    // What the socket must become before a read or a write can go on: a TLS read may wait until the
    // socket takes the handshake's bytes, a TLS write until the client's bytes come.
    bool readWaitsForWritable() const { return m_tlsWantsWrite; }
    bool writeWaitsForReadable() const { return m_tlsWantsRead; }
    // Why the connection cannot go on, when the stream found it: its first bytes, or TLS; empty
    // otherwise.
    const QString &failure() const { return m_failure; }

    // Ends the connection. An established TLS session that did not fail says so first with its
    // close_notify, sent once as the socket takes it, without waiting for the client's own, so
    // that the client can tell the end from a stream cut on the way.
    void close();

private:
    enum class Link : unsigned char { Undecided, Plain, Tls };
    size_t tlsFailed(int result, asio::error_code &ec);

    asio::ip::tcp::socket m_socket;
    SSL_CTX *m_tls;
    SSL *m_ssl = nullptr;
    QString m_failure;
    Link m_link;
    bool m_allowPlain;
    bool m_tlsWantsWrite = false;
    bool m_tlsWantsRead = false;
    bool m_tlsBroken = false; // a fatal TLS or socket error: no close_notify can follow
};

} // namespace korvel::server
