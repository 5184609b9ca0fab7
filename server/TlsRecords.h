#pragma once

#include <QByteArray>
#include <QString>

#include <asio/error_code.hpp>

#include <cstddef>
#include <memory>

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;

namespace korvel::server
{

// The records of an established TLS 1.3 session, protected here once OpenSSL has done the handshake.
// After it the session needs only its two traffic secrets, their keys and a sequence number each,
// about 300 bytes; OpenSSL's connection object keeps over 7 KB for as long as the connection lasts,
// so that thousands of idle clients would cost many times more in TLS than in plain TCP. The crypto
// is OpenSSL's (its AEAD ciphers and HKDF); what is done here is the framing of RFC 8446, section 5,
// and the key update of section 4.6.3. A buffer exists only while a record is on its way: an
// unfinished one read, or a sealed one the socket has not taken whole.
class TlsRecords
{
public:
    // Lets the handshakes of ctx tell what a hand-over needs: the traffic secrets and the number of
    // records written with them.
    static void prepare(SSL_CTX *ctx);
    // The records of the session whose handshake ssl has just finished, or nothing when it stays with
    // OpenSSL: TLS 1.2, a suite not known here, or bytes OpenSSL has read beyond the handshake. On
    // success ssl is no longer needed and may be freed without a shutdown.
    static std::unique_ptr<TlsRecords> takeOver(SSL *ssl);
    ~TlsRecords();

    // The client's data from the socket fd, in place in data (size at least maxRecordBytes()):
    // would_block when nothing whole has come, eof after close_notify or the end of the stream. A
    // damaged or unexpected record ends it with failure() set.
    size_t read(int fd, char *data, size_t size, asio::error_code &ec);
    // Seals up to one record of data and writes it as far as the socket takes it; what it does not take
    // waits in pendingBytes() and goes out first the next time. Returns the bytes of data taken.
    size_t write(int fd, const char *data, size_t size, asio::error_code &ec);
    qint64 pendingBytes() const { return m_pending.size() - m_pendingStart; }
    // close_notify, written once as far as the socket takes it.
    void close(int fd);
    // Why the session cannot go on; empty while it can.
    const QString &failure() const { return m_failure; }

    static constexpr size_t maxRecordBytes() { return 5 + 16384 + 256; }

    struct Suite;
    struct Direction;

private:
    TlsRecords(const Suite &suite, std::unique_ptr<Direction> in, std::unique_ptr<Direction> out);
    // Opens the complete records at the front of data in place, moving their data to the front;
    // returns the data's size, and in used the bytes of the records taken.
    size_t openRecords(char *data, size_t size, size_t &used);
    bool openRecord(unsigned char *record, size_t length, size_t &plain, unsigned char &type);
    bool handleHandshake(const unsigned char *message, size_t length);
    void seal(unsigned char type, const unsigned char *data, size_t size, QByteArray &out);
    void keepPartial(const char *data, size_t size);
    bool sendPending(int fd, asio::error_code &ec);
    void fail(const QString &why);

    const Suite &m_suite;
    std::unique_ptr<Direction> m_in;
    std::unique_ptr<Direction> m_out;
    QByteArray m_partial; // an unfinished record
    QByteArray m_pending; // sealed records the socket has not taken
    qsizetype m_pendingStart = 0;
    bool m_peerClosed = false;
    QString m_failure;
};

} // namespace korvel::server
