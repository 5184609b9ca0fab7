/*
 * Protects the records of a TLS 1.3 session once OpenSSL has finished its handshake. prepare()
 * hooks a context so that each handshake logs its first application traffic secrets into a
 * Handover kept on the SSL object and counts the records sent under them. takeOver() turns those
 * into two Directions, with keys and sequence numbers, and then detaches the Handover. read()
 * receives bytes, opens whole records in place through openRecords() and openRecord(), and handles
 * alerts and key updates. write() and close() seal records into m_pending with seal() and push
 * them out with sendPending(). Once fail() has set a reason, reads and writes return
 * operation_aborted and close() sends nothing.
 */
#include "TlsRecords.h"

#include <asio/error.hpp>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/socket.h>

namespace korvel::server
{

// A TLS 1.3 cipher suite this layer protects records with.
struct TlsRecords::Suite {
    // The suite's two-byte code as TLS sends it, matched against the low 16 bits of OpenSSL's
    // cipher id.
    quint16 id;
    const char *cipher;
    const char *digest;
    // keyBytes is the AEAD key length; hashBytes is the digest length, which is also the length of
    // a traffic secret.
    int keyBytes;
    int hashBytes;
};

// One direction's traffic secret, the key and nonce base it gives, and the next record's number.
struct TlsRecords::Direction {
    // Sized for the longest secret (SHA384, 48 bytes) and the longest key (32 bytes); only the
    // first hashBytes and keyBytes bytes are used.
    std::array<unsigned char, 48> secret{};
    std::array<unsigned char, 32> key{};
    std::array<unsigned char, 12> iv{};
    // Numbers the records of this direction under the current key and enters each record's nonce.
    quint64 sequence = 0;
    // Wipes the secret, key and nonce base when the direction is destroyed.
    ~Direction() { OPENSSL_cleanse(this, sizeof *this); }
};

namespace
{

constexpr size_t headerBytes = 5;
constexpr size_t tagBytes = 16;
// 2^14, the most plaintext one record may carry; maxRecordBytes() adds the 5-byte header and 256
// bytes of expansion.
constexpr size_t maxPlainBytes = 16384;
// Record content types; keyUpdateMessage is a handshake message type carried inside a handshake
// record, not a record type.
constexpr unsigned char alertType = 21;
constexpr unsigned char handshakeType = 22;
constexpr unsigned char applicationDataType = 23;
constexpr unsigned char keyUpdateMessage = 24;

using Suite = TlsRecords::Suite;
using Direction = TlsRecords::Direction;

// cipherOf indexes a parallel array by a Suite's position in this table, so every Suite used must
// point into it.
const Suite suites[] = {
    {0x1301, "AES-128-GCM", "SHA256", 16, 32},
    {0x1302, "AES-256-GCM", "SHA384", 32, 48},
    {0x1303, "ChaCha20-Poly1305", "SHA256", 32, 32},
};

// Null for an id not in the table, which makes takeOver leave the session with OpenSSL.
const Suite *suiteOf(quint16 id)
{
    const auto found = std::find_if(std::begin(suites), std::end(suites),
                                    [id](const Suite &suite) { return suite.id == id; });
    return found == std::end(suites) ? nullptr : found;
}

// Fetched once, for the whole process.
const EVP_CIPHER *cipherOf(const Suite &suite)
{
    // Fetched on first use; a cipher the provider lacks stays null, and takeOver checks for that
    // before taking a session.
    static const std::array<EVP_CIPHER *, std::size(suites)> ciphers = [] {
        std::array<EVP_CIPHER *, std::size(suites)> fetched{};
        for (size_t i = 0; i < std::size(suites); ++i)
            fetched[i] = EVP_CIPHER_fetch(nullptr, suites[i].cipher, nullptr);
        return fetched;
    }();
    // The pointer difference gives the index: &suites[1] gives 1, the AES-256-GCM cipher.
    return ciphers[size_t(&suite - suites)];
}

// The record layer runs on the server's loop thread; one context serves all its records.
EVP_CIPHER_CTX *cipherContext()
{
    // Each thread gets its own context, freed at thread exit; every open and seal re-initialises
    // it with its key and nonce, so nothing carries over between records.
    static thread_local std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    return context.get();
}

// HKDF-Expand-Label of RFC 8446, section 7.1, with an empty context.
bool expandLabel(const Suite &suite, const unsigned char *secret, std::string_view label, unsigned char *out,
                 size_t outBytes)
{
    // Fetched once; if the fetch fails, every derivation returns false.
    static EVP_KDF *hkdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    // The label structure is a two-byte output length, a one-byte label length, "tls13 " plus the
    // label, and a zero-length context. The longest label here, "traffic upd", takes 2 + 1 + 17 +
    // 1 = 21 of the 32 bytes.
    std::array<unsigned char, 32> info{};
    const std::string_view prefix = "tls13 ";
    size_t at = 0;
    info[at++] = static_cast<unsigned char>(outBytes >> 8);
    info[at++] = static_cast<unsigned char>(outBytes);
    info[at++] = static_cast<unsigned char>(prefix.size() + label.size());
    for (const char c : prefix)
        info[at++] = static_cast<unsigned char>(c);
    for (const char c : label)
        info[at++] = static_cast<unsigned char>(c);
    info[at++] = 0;
    EVP_KDF_CTX *context = hkdf ? EVP_KDF_CTX_new(hkdf) : nullptr;
    if (!context)
        return false;
    // Expand only: the traffic secret is already a pseudorandom key, passed as HKDF's key with its
    // full hashBytes length.
    int mode = EVP_KDF_HKDF_MODE_EXPAND_ONLY;
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char *>(suite.digest), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char *>(secret),
                                          size_t(suite.hashBytes)),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), at),
        OSSL_PARAM_construct_end(),
    };
    const bool derived = EVP_KDF_derive(context, out, outBytes, params) == 1;
    EVP_KDF_CTX_free(context);
    return derived;
}

// The key and nonce base of a direction's current secret.
bool deriveKeys(const Suite &suite, Direction &direction)
{
    // New keys restart the record numbers, so record 0 is the first one after a takeover or a key
    // update.
    direction.sequence = 0;
    return expandLabel(suite, direction.secret.data(), "key", direction.key.data(), size_t(suite.keyBytes)) &&
           expandLabel(suite, direction.secret.data(), "iv", direction.iv.data(), direction.iv.size());
}

// The next traffic secret of a direction, after a key update.
bool updateSecret(const Suite &suite, Direction &direction)
{
    std::array<unsigned char, 48> next{};
    if (!expandLabel(suite, direction.secret.data(), "traffic upd", next.data(), size_t(suite.hashBytes)))
        return false;
    // The temporary is wiped once it has been copied, so the new secret lives only in the
    // Direction.
    direction.secret = next;
    OPENSSL_cleanse(next.data(), next.size());
    return deriveKeys(suite, direction);
}

std::array<unsigned char, 12> nonceOf(const Direction &direction)
{
    std::array<unsigned char, 12> nonce = direction.iv;
    // The 64-bit sequence, big-endian, is XORed into the last 8 bytes of the nonce base. For
    // example, sequence 0x0102 flips byte 10 by 0x01 and byte 11 by 0x02, while bytes 0 to 3 stay
    // as they are in iv.
    for (int i = 0; i < 8; ++i)
        nonce[size_t(11 - i)] ^= static_cast<unsigned char>(direction.sequence >> (8 * i));
    return nonce;
}

// What a handshake leaves for the hand-over, kept with OpenSSL's object until it is freed.
struct Handover {
    // Hex-decoded traffic secrets from the key log; each stays empty until OpenSSL logs it.
    QByteArray clientSecret;
    QByteArray serverSecret;
    int recordsWritten = 0; // under the server's application secret
    int recordsRead = 0;    // under the client's
    ~Handover()
    {
        OPENSSL_cleanse(clientSecret.data(), size_t(clientSecret.size()));
        OPENSSL_cleanse(serverSecret.data(), size_t(serverSecret.size()));
    }
};

int handoverIndex()
{
    // Registered once per process. OpenSSL calls the free function when the SSL object is freed,
    // so a Handover left on a session that is never taken over is deleted with it.
    static const int index = SSL_get_ex_new_index(
        0, nullptr, nullptr, nullptr, [](void *, void *handover, CRYPTO_EX_DATA *, int, long, void *) {
            delete static_cast<Handover *>(handover);
        });
    return index;
}

// Only the key log creates a Handover; recordSeen and takeOver only look one up.
Handover *handoverOf(const SSL *ssl, bool create)
{
    auto *handover = static_cast<Handover *>(SSL_get_ex_data(ssl, handoverIndex()));
    if (!handover && create) {
        handover = new Handover;
        SSL_set_ex_data(const_cast<SSL *>(ssl), handoverIndex(), handover);
    }
    return handover;
}

// A key log line: "<label> <client random> <secret>", in hexadecimal.
void secretLogged(const SSL *ssl, const char *line)
{
    const std::string_view text(line);
    // A line without both spaces is ignored; otherwise the secret is the hex text after the second
    // space.
    const size_t labelEnd = text.find(' ');
    const size_t randomEnd = labelEnd == std::string_view::npos ? labelEnd : text.find(' ', labelEnd + 1);
    if (randomEnd == std::string_view::npos)
        return;
    const std::string_view label = text.substr(0, labelEnd);
    QByteArray *secret = nullptr;
    // Only the first application traffic secrets are kept; handshake and other logged secrets are
    // skipped.
    if (label == "CLIENT_TRAFFIC_SECRET_0")
        secret = &handoverOf(ssl, true)->clientSecret;
    else if (label == "SERVER_TRAFFIC_SECRET_0")
        secret = &handoverOf(ssl, true)->serverSecret;
    if (secret)
        *secret = QByteArray::fromHex(
            QByteArray::fromRawData(line + randomEnd + 1, qsizetype(text.size() - randomEnd - 1)));
}

// Counts the records each way once their application secret is known: the session tickets OpenSSL
// writes after the handshake are the usual ones.
void recordSeen(int written, int, int contentType, const void *, size_t, SSL *ssl, void *)
{
    // Each record header is reported once as SSL3_RT_HEADER, so counting headers counts records.
    if (contentType != SSL3_RT_HEADER)
        return;
    Handover *handover = handoverOf(ssl, false);
    if (!handover)
        return;
    // A direction starts counting only once its secret has been logged, so handshake records are
    // left out.
    if (written && !handover->serverSecret.isEmpty())
        ++handover->recordsWritten;
    else if (!written && !handover->clientSecret.isEmpty())
        ++handover->recordsRead;
}

asio::error_code socketError()
{
    // Reads errno straight after the failing call, before anything else can change it.
    return asio::error_code(errno, asio::error::get_system_category());
}

} // namespace

void TlsRecords::prepare(SSL_CTX *ctx)
{
    // Both callbacks must be in place before handshakes on ctx start; a session without them has
    // no Handover and stays with OpenSSL.
    SSL_CTX_set_keylog_callback(ctx, secretLogged);
    SSL_CTX_set_msg_callback(ctx, recordSeen);
}

std::unique_ptr<TlsRecords> TlsRecords::takeOver(SSL *ssl)
{
    std::unique_ptr<TlsRecords> records;
    Handover *handover = handoverOf(ssl, false);
    const SSL_CIPHER *cipher = SSL_get_current_cipher(ssl);
    // For TLS 1.3, the low 16 bits of OpenSSL's cipher id are the suite code, such as 0x1301.
    const Suite *suite = cipher ? suiteOf(quint16(SSL_CIPHER_get_id(cipher) & 0xFFFF)) : nullptr;
    // The client must have sent no record under its application secret, so its sequence starts at
    // 0. OpenSSL must hold no unread bytes, so none are lost. Both secrets must have the suite's
    // hash length.
    const bool ready = handover && suite && SSL_version(ssl) == TLS1_3_VERSION && !SSL_has_pending(ssl) &&
                       handover->recordsRead == 0 && handover->clientSecret.size() == suite->hashBytes &&
                       handover->serverSecret.size() == suite->hashBytes && cipherOf(*suite);
    if (ready) {
        auto in = std::make_unique<Direction>();
        auto out = std::make_unique<Direction>();
        std::memcpy(in->secret.data(), handover->clientSecret.constData(), size_t(suite->hashBytes));
        std::memcpy(out->secret.data(), handover->serverSecret.constData(), size_t(suite->hashBytes));
        if (deriveKeys(*suite, *in) && deriveKeys(*suite, *out)) {
            // Records the server has already written under its secret, such as session tickets,
            // set the next number: two tickets give sequence 2.
            out->sequence = quint64(handover->recordsWritten);
            records.reset(new TlsRecords(*suite, std::move(in), std::move(out)));
        }
    }
    // The callbacks have nothing more to count on this session, whichever layer keeps it.
    SSL_set_msg_callback(ssl, nullptr);
    // Cleared before the delete so that the ex_data free function does not delete the Handover
    // again when ssl is freed.
    SSL_set_ex_data(ssl, handoverIndex(), nullptr);
    delete handover;
    return records;
}

TlsRecords::TlsRecords(const Suite &suite, std::unique_ptr<Direction> in, std::unique_ptr<Direction> out)
    : m_suite(suite), m_in(std::move(in)), m_out(std::move(out))
{
}

TlsRecords::~TlsRecords() = default;

size_t TlsRecords::read(int fd, char *data, size_t size, asio::error_code &ec)
{
    // Room for a whole record means recv always has space, since the bytes kept between calls are
    // less than one record.
    Q_ASSERT(size >= maxRecordBytes());
    ec = {};
    if (!m_failure.isEmpty()) {
        ec = asio::error::operation_aborted;
        return 0;
    }
    if (m_peerClosed) {
        ec = asio::error::eof;
        return 0;
    }
    // The unfinished record kept by the last call goes first, so a record split across reads is
    // completed.
    size_t have = size_t(m_partial.size());
    std::memcpy(data, m_partial.constData(), have);
    m_partial = QByteArray();
    // Reads until some data has come or the socket is empty, so that its next bytes are reported as
    // new readiness: a read may bring only a part of a record, or records with no data (a key update).
    for (;;) {
        const ssize_t n = ::recv(fd, data + have, size - have, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // An empty socket or a closed stream keeps the bytes received so far for the next call; an
        // empty socket's errno comes back as a would-block error.
        if (n <= 0) {
            keepPartial(data, have);
            ec = n == 0 ? asio::error_code(asio::error::eof) : socketError();
            return 0;
        }
        have += size_t(n);
        size_t used = 0;
        const size_t plain = openRecords(data, have, used);
        if (!m_failure.isEmpty()) {
            ec = asio::error::operation_aborted;
            return 0;
        }
        // The unfinished record goes behind the data.
        have -= used;
        // Example: records taking 150 bytes yield 100 bytes of data and are followed by 30 bytes
        // of a next record. plain is 100, have becomes 30, and those 30 bytes move to offset 100.
        std::memmove(data + plain, data + used, have);
        // Data that arrived with close_notify is returned first; eof follows on the next call
        // through m_peerClosed.
        if (m_peerClosed && plain == 0)
            ec = asio::error::eof;
        // With no data and the stream still open, the loop receives again; bytes after
        // close_notify are dropped.
        if (plain > 0 || m_peerClosed) {
            keepPartial(data + plain, m_peerClosed ? 0 : have);
            return plain;
        }
    }
}

void TlsRecords::keepPartial(const char *data, size_t size)
{
    m_partial = size > 0 ? QByteArray(data, qsizetype(size)) : QByteArray();
}

size_t TlsRecords::openRecords(char *data, size_t size, size_t &used)
{
    auto *bytes = reinterpret_cast<unsigned char *>(data);
    size_t plainEnd = 0;
    used = 0;
    // Stops at close_notify or at a failure, leaving any later bytes unopened.
    while (size - used >= headerBytes && !m_peerClosed && m_failure.isEmpty()) {
        unsigned char *record = bytes + used;
        const size_t length = size_t(record[3]) << 8 | record[4];
        // Every protected record has the outer type application data; the real type is inside it.
        if (record[0] != applicationDataType) {
            fail(QStringLiteral("unexpected record type %1").arg(record[0]));
            break;
        }
        // A valid record holds at least the 16-byte tag and the content-type byte (17 bytes), and
        // at most 16640 bytes after the header.
        if (length > maxRecordBytes() - headerBytes || length < tagBytes + 1) {
            fail(QStringLiteral("record of %1 bytes").arg(length));
            break;
        }
        // An incomplete record stops the loop; used leaves it out, so read() keeps it for later.
        if (size - used < headerBytes + length)
            break;
        size_t plain = 0;
        unsigned char type = 0;
        if (!openRecord(record, length, plain, type))
            break;
        const unsigned char *content = record + headerBytes;
        // plainEnd never passes the start of the current record, so packing the data toward the
        // front never overwrites unopened bytes.
        if (type == applicationDataType) {
            std::memmove(bytes + plainEnd, content, plain);
            plainEnd += plain;
        } else if (type == alertType) {
            // close_notify ends the stream; a warning that the user cancelled precedes one.
            if (plain != 2 || (content[1] != 0 && !(content[0] == 1 && content[1] == 90)))
                fail(QStringLiteral("alert %1 from the client").arg(plain == 2 ? content[1] : 0));
            else
                m_peerClosed = content[1] == 0;
        } else if (type != handshakeType || !handleHandshake(content, plain)) {
            // handleHandshake may already have set a more specific reason, and fail() keeps only
            // the first.
            if (m_failure.isEmpty())
                fail(QStringLiteral("unexpected content type %1").arg(type));
        }
        used += headerBytes + length;
    }
    return plainEnd;
}

bool TlsRecords::openRecord(unsigned char *record, size_t length, size_t &plain, unsigned char &type)
{
    EVP_CIPHER_CTX *context = cipherContext();
    const auto nonce = nonceOf(*m_in);
    unsigned char *body = record + headerBytes;
    // The tag is the last 16 bytes; the 5-byte header is the additional data, as in seal().
    const size_t sealed = length - tagBytes;
    int written = 0;
    int finalBytes = 0;
    const bool opened =
        EVP_DecryptInit_ex2(context, cipherOf(m_suite), m_in->key.data(), nonce.data(), nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_TAG, int(tagBytes), body + sealed) == 1 &&
        EVP_DecryptUpdate(context, nullptr, &written, record, int(headerBytes)) == 1 &&
        EVP_DecryptUpdate(context, body, &written, body, int(sealed)) == 1 &&
        EVP_DecryptFinal_ex(context, body + written, &finalBytes) == 1;
    if (!opened) {
        fail(QStringLiteral("a record failed its integrity check"));
        return false;
    }
    // Only an authentic record advances the sequence, so the next nonce matches the client's next
    // record.
    ++m_in->sequence;
    // The content type is the last byte that is not padding.
    plain = sealed;
    // Zero padding is stripped from the end: a body of 'h', 'i', 0x17, 0, 0 gives type 0x17 and
    // plain 2.
    while (plain > 0 && body[plain - 1] == 0)
        --plain;
    if (plain == 0) {
        fail(QStringLiteral("a record with no content type"));
        return false;
    }
    type = body[--plain];
    if (plain > maxPlainBytes) {
        fail(QStringLiteral("a record over 16 KiB"));
        return false;
    }
    return true;
}

// A key update is the only handshake message a client may send here: the client's key changes, and
// when the client asks for it, so does the server's, announced first under the old one.
bool TlsRecords::handleHandshake(const unsigned char *message, size_t length)
{
    // A KeyUpdate is 5 bytes: type 24, a three-byte length of 1, and request_update 0 or 1.
    if (length != 5 || message[0] != keyUpdateMessage || message[1] != 0 || message[2] != 0 || message[3] != 1 ||
        message[4] > 1) {
        fail(QStringLiteral("unexpected handshake message %1").arg(length > 0 ? message[0] : 0));
        return false;
    }
    // The client's key changes at once, so its next record is opened under the new key.
    if (!updateSecret(m_suite, *m_in)) {
        fail(QStringLiteral("the client's key update failed"));
        return false;
    }
    // The reply, with update_not_requested, is sealed under the old server key before the switch.
    // It waits in m_pending until the next write() or close() sends it.
    if (message[4] == 1) {
        const unsigned char answer[] = {keyUpdateMessage, 0, 0, 1, 0};
        seal(handshakeType, answer, sizeof answer, m_pending);
        if (!updateSecret(m_suite, *m_out)) {
            fail(QStringLiteral("the server's key update failed"));
            return false;
        }
    }
    return true;
}

void TlsRecords::seal(unsigned char type, const unsigned char *data, size_t size, QByteArray &out)
{
    // The length covers the plaintext, one content-type byte and the tag, with no padding: the 2
    // bytes of close_notify give 19, or 24 bytes with the header.
    const size_t length = size + 1 + tagBytes;
    const qsizetype at = out.size();
    out.resize(at + qsizetype(headerBytes + length));
    auto *record = reinterpret_cast<unsigned char *>(out.data() + at);
    // The outer type application data and the legacy version 3,3 hide the real type, which goes
    // after the data.
    record[0] = applicationDataType;
    record[1] = 3;
    record[2] = 3;
    record[3] = static_cast<unsigned char>(length >> 8);
    record[4] = static_cast<unsigned char>(length);
    unsigned char *body = record + headerBytes;
    std::memcpy(body, data, size);
    body[size] = type;
    EVP_CIPHER_CTX *context = cipherContext();
    const auto nonce = nonceOf(*m_out);
    int written = 0;
    int finalBytes = 0;
    const bool sealed =
        EVP_EncryptInit_ex2(context, cipherOf(m_suite), m_out->key.data(), nonce.data(), nullptr) == 1 &&
        EVP_EncryptUpdate(context, nullptr, &written, record, int(headerBytes)) == 1 &&
        EVP_EncryptUpdate(context, body, &written, body, int(size + 1)) == 1 &&
        EVP_EncryptFinal_ex(context, body + written, &finalBytes) == 1 &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_GET_TAG, int(tagBytes), body + size + 1) == 1;
    ++m_out->sequence;
    if (!sealed) {
        // A failed seal leaves out as it was before the call.
        out.resize(at);
        fail(QStringLiteral("a record could not be sealed"));
    }
}

size_t TlsRecords::write(int fd, const char *data, size_t size, asio::error_code &ec)
{
    ec = {};
    if (!m_failure.isEmpty()) {
        ec = asio::error::operation_aborted;
        return 0;
    }
    // Older sealed bytes go first so records stay in order; while they have not all gone, nothing
    // new is taken and ec says why.
    if (!sendPending(fd, ec) || size == 0)
        return 0;
    // At most one record: 20000 bytes give 16384 taken, a record of 16401 bytes after the header;
    // the caller passes the rest next time.
    const size_t taken = std::min(size, maxPlainBytes);
    seal(applicationDataType, reinterpret_cast<const unsigned char *>(data), taken, m_pending);
    if (!m_failure.isEmpty()) {
        ec = asio::error::operation_aborted;
        return 0;
    }
    // The data is sealed under its sequence number: taken, whether the socket takes it now or later.
    if (!sendPending(fd, ec) && (ec == asio::error::would_block || ec == asio::error::try_again))
        ec = {};
    return taken;
}

bool TlsRecords::sendPending(int fd, asio::error_code &ec)
{
    while (pendingBytes() > 0) {
        const ssize_t n =
            ::send(fd, m_pending.constData() + m_pendingStart, size_t(pendingBytes()), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ec = socketError();
            return false;
        }
        // A partial send advances the start, so the next call resumes in the middle of a record.
        m_pendingStart += n;
    }
    // The buffer is released once empty, so an idle session holds none.
    m_pending = QByteArray();
    m_pendingStart = 0;
    return true;
}

void TlsRecords::close(int fd)
{
    if (!m_failure.isEmpty())
        return;
    // Warning level 1, description 0: close_notify.
    const unsigned char closeNotify[] = {1, 0};
    seal(alertType, closeNotify, sizeof closeNotify, m_pending);
    asio::error_code ec;
    // Best effort: an error or a full socket is ignored, and what is not sent stays pending.
    sendPending(fd, ec);
}

void TlsRecords::fail(const QString &why)
{
    // Keeps only the first reason.
    if (m_failure.isEmpty())
        m_failure = why;
}

} // namespace korvel::server
