// The server's port in TLS: the handshake, what is refused, and the limits inside the encrypted stream.
#include "RawClient.h"
#include "ServerFixture.h"
#include "SharedLog.h"
#include "link/Cp1254.h"
#include "link/MessageFramer.h"
#include "server/KorvelServer.h"
#include "server/core/ServerLog.h"
#include "server/directory/ServerConfig.h"

#include "HostPauses.h"
#include "server/core/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvel::server::test
{

namespace
{

QString certFile(const char *name)
{
    return QStringLiteral(KORVEL_TEST_TLS_DIR "/") + QLatin1String(name);
}

QByteArray requestBytes(const QString &verb, const QStringList &fields)
{
    return cp1254::encode(MessageFramer::request(verb, fields));
}

QByteArray loginBytes(const char *user, const char *password)
{
    return cp1254::encode(MessageFramer::login(QString::fromUtf8(user), QString::fromUtf8(password)));
}

const char *const password = "Gizli-77";

// A blocking OpenSSL client that trusts the test authority; configure narrows what it offers.
class TlsClient
{
public:
    explicit TlsClient(quint16 port, const std::function<void(SSL_CTX *)> &configure = {})
    {
        m_ctx = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(m_ctx, QFile::encodeName(certFile("ca.pem")).constData(), nullptr);
        SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
        if (configure)
            configure(m_ctx);
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval timeout{3, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return;
        m_ssl = SSL_new(m_ctx);
        SSL_set_fd(m_ssl, m_fd);
        SSL_set1_host(m_ssl, "localhost");
        m_ready = SSL_connect(m_ssl) == 1;
        ERR_clear_error();
    }
    ~TlsClient()
    {
        if (m_ssl)
            SSL_free(m_ssl);
        SSL_CTX_free(m_ctx);
        ::close(m_fd);
    }
    bool ready() const { return m_ready; }
    // The session to resume elsewhere, once a ticket has arrived (after a reply); the caller frees it.
    SSL_SESSION *session() const { return SSL_get1_session(m_ssl); }
    int version() const { return SSL_version(m_ssl); }
    SSL *native() const { return m_ssl; }
    int fd() const { return m_fd; }
    bool send(const QByteArray &bytes)
    {
        return SSL_write(m_ssl, bytes.constData(), int(bytes.size())) == bytes.size();
    }
    // Everything up to and with end; empty when the connection ends or stays silent first.
    QByteArray readUntil(const QByteArray &end)
    {
        while (!m_buffer.contains(end)) {
            char chunk[4096];
            const int n = SSL_read(m_ssl, chunk, sizeof chunk);
            if (n <= 0) {
                ERR_clear_error();
                return {};
            }
            m_buffer.append(chunk, n);
        }
        const qsizetype at = m_buffer.indexOf(end) + end.size();
        const QByteArray out = m_buffer.left(at);
        m_buffer.remove(0, at);
        return out;
    }
    // Says it sends no more (close_notify) and goes on reading.
    void shutdownWrite()
    {
        SSL_shutdown(m_ssl);
        ERR_clear_error();
    }
    bool login() { return send(loginBytes("demo", password)) && !readUntil("tblhaklar").isEmpty(); }
    // How the server ended the session, reading past what it still sends: SSL_ERROR_ZERO_RETURN for
    // a close_notify, SSL_ERROR_SSL or SSL_ERROR_SYSCALL for a stream cut without one, -1 for none
    // within the read timeout.
    int endOfSession()
    {
        char chunk[4096];
        int n = 0;
        while ((n = SSL_read(m_ssl, chunk, sizeof chunk)) > 0) {
        }
        const int error = SSL_get_error(m_ssl, n);
        ERR_clear_error();
        return error == SSL_ERROR_SYSCALL && errno == EAGAIN ? -1 : error;
    }
    // Whether the server ended the connection (and sent nothing more) within its read timeout.
    bool closed()
    {
        char chunk[256];
        const int n = SSL_read(m_ssl, chunk, sizeof chunk);
        ERR_clear_error();
        return n <= 0 && errno != EAGAIN;
    }

private:
    SSL_CTX *m_ctx = nullptr;
    SSL *m_ssl = nullptr;
    int m_fd = -1;
    bool m_ready = false;
    QByteArray m_buffer;
};

} // namespace

class ServerTls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureServerTestApplication();
        options.loginDeadlineMs = 600;
        options.summaryIntervalMs = 300;
        start();
    }

    void start(bool allowPlain = false)
    {
        server.reset();
        ServerConfig config = ServerConfig::demo();
        config.pace = {0, 0, 0};
        config.users[0].password = QString::fromLatin1(password);
        config.auditLog = auditPath;
        config.tls = {certFile("server.pem"), certFile("server.key"), allowPlain};
        server = std::make_unique<KorvelServer>(config, clock, log, options);
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0)) << server->errorString().toStdString();
        server->runOnOwnThread();
    }

    void TearDown() override
    {
        server.reset();
        if (HasFailure())
            std::printf("server log:\n%s\n", qPrintable(logLines().join(u'\n')));
    }

    QStringList logLines() const { return m_log.lines(); }

    // A good client is still served: the server survived what came before.
    void expectServed()
    {
        TlsClient client(server->port());
        ASSERT_TRUE(client.ready());
        EXPECT_TRUE(client.login());
    }

    QTemporaryDir dir;
    QString auditPath = dir.filePath(QStringLiteral("audit.log"));
    ManualClock clock{QDateTime(QDate(2025, 3, 14), QTime(12, 0), QTimeZone::utc())};
    ServerOptions options;
    SharedLog m_log;
    ServerLog &log = m_log.log;
    std::unique_ptr<KorvelServer> server;
};

TEST_F(ServerTls, ALoginAndACommandGetTheirRepliesAndTheCommandItsAuditLineWithoutThePassword)
{
    TlsClient client(server->port());
    ASSERT_TRUE(client.ready());
    EXPECT_EQ(client.version(), TLS1_3_VERSION);
    ASSERT_TRUE(client.send(loginBytes("demo", password)));
    EXPECT_TRUE(client.readUntil("cihazlar").startsWith("cihazlar"));
    ASSERT_FALSE(client.readUntil("tblhaklar").isEmpty());
    ASSERT_TRUE(client.send(
        requestBytes(QStringLiteral("rolektifg"), {QStringLiteral("310003"), QStringLiteral("\x03")}) +
        requestBytes(QStringLiteral("ping"), {})));
    ASSERT_FALSE(client.readUntil("pong").isEmpty());

    QFile audit(auditPath);
    ASSERT_TRUE(audit.open(QIODevice::ReadOnly));
    const QByteArray lines = audit.readAll();
    EXPECT_EQ(lines.count('\n'), 1) << lines.constData();
    EXPECT_FALSE(lines.contains(password));
    EXPECT_TRUE(lines.contains(R"(user="demo" address="127.0.0.1" device="310003" verb="rolektifg")"))
        << lines.constData();
    // A TLS 1.2 client is served too.
    TlsClient older(server->port(), [](SSL_CTX *ctx) { SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION); });
    ASSERT_TRUE(older.ready());
    EXPECT_EQ(older.version(), TLS1_2_VERSION);
    EXPECT_TRUE(older.login());
    for (const QString &line : logLines())
        EXPECT_FALSE(line.contains(QLatin1String(password))) << line.toStdString();
}

// The login bytes a client sends, through the openssl tool, as an operator would check a server.
TEST_F(ServerTls, OpensslsClientLogsInWithTheClientsBytes)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        GTEST_SKIP() << "no openssl";
    QProcess process;
    process.start(openssl,
                  {QStringLiteral("s_client"), QStringLiteral("-connect"),
                   QStringLiteral("127.0.0.1:%1").arg(server->port()), QStringLiteral("-CAfile"),
                   certFile("ca.pem"), QStringLiteral("-verify_return_error"), QStringLiteral("-quiet")});
    ASSERT_TRUE(process.waitForStarted());
    process.write(loginBytes("demo", password));
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!out.contains("tblhaklar") && timer.elapsed() < 5000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
        out += process.readAllStandardOutput();
    }
    process.kill();
    process.waitForFinished();
    EXPECT_TRUE(out.startsWith("cihazlar")) << out.left(200).constData();
    EXPECT_TRUE(out.contains("tblhaklar"));
}

TEST_F(ServerTls, PlainTcpIsClosedUnansweredAndCountedInTheSummaryUnlessAllowed)
{
    constexpr int knocks = 40;
    for (int i = 0; i < knocks; ++i) {
        RawClient plain(server->port());
        ASSERT_TRUE(plain.send(loginBytes("demo", password)));
        EXPECT_TRUE(plain.readUntil("\xF4\xF4\xF4", i == 0 ? 1000 : 0).isEmpty());
        EXPECT_TRUE(plain.closedWithin(1000));
    }
    // One summary line for the address, not a line per connection.
    const QString counted = QStringLiteral("%1 plain TCP on the TLS port").arg(knocks);
    QElapsedTimer timer;
    timer.start();
    while (logLines().filter(counted).isEmpty() && timer.elapsed() < 3000)
        usleep(10'000);
    EXPECT_EQ(logLines().filter(counted).size(), 1);
    EXPECT_EQ(logLines().filter(u"plain TCP").size(), 1);
    EXPECT_FALSE(logLines().join(u'\n').contains(QLatin1String(password)));

    start(true);
    RawClient plain(server->port());
    EXPECT_TRUE(plain.login("demo", password));
    expectServed();
}

TEST_F(ServerTls, AHandshakeThatStopsIsClosedAtTheLoginDeadline)
{
    RawClient stalled(server->port());
    // A record header that promises a ClientHello that never comes.
    ASSERT_TRUE(stalled.send(QByteArray("\x16\x03\x01\x02\x00\x01", 6)));
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(stalled.closedWithin(3000));
    EXPECT_GE(timer.elapsed(), options.loginDeadlineMs - 100);
}

// Old versions, ciphers without forward secrecy or AEAD, and noise in place of a ClientHello.
TEST_F(ServerTls, WeakOrBrokenHandshakesAreRefusedAndTheServerServesOn)
{
    const std::vector<std::pair<const char *, std::function<void(SSL_CTX *)>>> weak = {
        {"TLS 1.1",
         [](SSL_CTX *ctx) {
             SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
             SSL_CTX_set_min_proto_version(ctx, TLS1_1_VERSION);
             SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION);
         }},
        {"TLS 1.0",
         [](SSL_CTX *ctx) {
             SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
             SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
             SSL_CTX_set_max_proto_version(ctx, TLS1_VERSION);
         }},
        {"CBC-SHA1 in TLS 1.2",
         [](SSL_CTX *ctx) {
             SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
             SSL_CTX_set_cipher_list(ctx, "ECDHE-RSA-AES128-SHA:AES128-SHA:AES256-SHA");
         }},
        {"RSA key exchange with GCM",
         [](SSL_CTX *ctx) {
             SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
             SSL_CTX_set_cipher_list(ctx, "AES128-GCM-SHA256:AES256-GCM-SHA384");
         }},
    };
    for (const auto &[name, configure] : weak) {
        TlsClient client(server->port(), configure);
        EXPECT_FALSE(client.ready()) << name;
    }
    std::mt19937 random(23);
    for (int i = 0; i < 12; ++i) {
        QByteArray hello("\x16\x03\x01", 3);
        const int size = 2 + int(random() % 600);
        for (int b = 0; b < size; ++b)
            hello.append(char(random()));
        RawClient noise(server->port());
        noise.send(hello);
        EXPECT_TRUE(noise.closedWithin(2000)) << i;
    }
    expectServed();
}

TEST_F(ServerTls, TheRequestSizeLimitHoldsInsideTheStream)
{
    TlsClient client(server->port());
    ASSERT_TRUE(client.ready());
    QElapsedTimer timer;
    timer.start();
    client.send(QByteArray("kulsifre\x01") + QByteArray(int(options.maxRequestBytes) + 100, 'a'));
    EXPECT_TRUE(client.readUntil("\xF4\xF4\xF4").isEmpty());
    EXPECT_TRUE(client.closed());
    // Closed for its size, not at the login deadline.
    EXPECT_LT(timer.elapsed(), options.loginDeadlineMs / 2);
    expectServed();
}

TEST_F(ServerTls, AClientThatIsDoneSendingStillGetsItsRepliesThenTheEnd)
{
    TlsClient client(server->port());
    ASSERT_TRUE(client.ready());
    ASSERT_TRUE(client.send(loginBytes("demo", password) + requestBytes(QStringLiteral("ping"), {})));
    client.shutdownWrite();
    EXPECT_FALSE(client.readUntil("tblhaklar").isEmpty());
    EXPECT_FALSE(client.readUntil("pong").isEmpty());
    EXPECT_TRUE(client.closed());
}

// However the server ends a session, it says so with a close_notify: the client can tell the end from
// a stream cut on the way.
TEST_F(ServerTls, EverySessionTheServerEndsEndsWithCloseNotify)
{
    struct Case {
        const char *name;
        std::function<void(TlsClient &)> act;
    };
    const Case cases[] = {
        {"refused login", [](TlsClient &c) { c.send(loginBytes("demo", "wrong")); }},
        {"request too long",
         [this](TlsClient &c) { c.send(QByteArray(int(options.maxRequestBytes) + 100, 'a')); }},
        {"no login by the deadline", [](TlsClient &) {}},
        {"half-closed after its replies",
         [](TlsClient &c) {
             c.send(loginBytes("demo", password));
             c.shutdownWrite();
         }},
        {"server stopping",
         [this](TlsClient &c) {
             ASSERT_TRUE(c.login());
             server->close();
         }},
    };
    for (const Case &c : cases) {
        start();
        TlsClient client(server->port());
        ASSERT_TRUE(client.ready()) << c.name;
        c.act(client);
        EXPECT_EQ(client.endOfSession(), SSL_ERROR_ZERO_RETURN) << c.name;
    }
}

// Each suite, records split and joined every way, and key updates both ways keep a TLS 1.3 session whole.
TEST_F(ServerTls, Tls13SessionsKeepTheirRecordsAcrossEverySuiteSplitAndKeyUpdate)
{
    options.maxRequestsPerSecond = 0;
    start();
    constexpr int pings = 3000;
    QByteArray manyPings;
    for (int i = 0; i < pings; ++i)
        manyPings += requestBytes(QStringLiteral("ping"), {});
    for (const char *suite :
         {"TLS_AES_128_GCM_SHA256", "TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256"}) {
        TlsClient client(server->port(), [suite](SSL_CTX *ctx) {
            SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
            SSL_CTX_set_ciphersuites(ctx, suite);
            // Records padded with zeros up to a multiple of 512 bytes: the content type is the last
            // byte that is not padding.
            SSL_CTX_set_block_padding(ctx, 512);
        });
        ASSERT_TRUE(client.ready()) << suite;
        EXPECT_STREQ(SSL_CIPHER_get_name(SSL_get_current_cipher(client.native())), suite);
        // The login in records of 3 bytes: many records in one read, each request across several.
        const QByteArray login = loginBytes("demo", password);
        for (qsizetype at = 0; at < login.size(); at += 3)
            ASSERT_TRUE(client.send(login.mid(at, 3)));
        EXPECT_FALSE(client.readUntil("tblhaklar").isEmpty()) << suite;
        // Requests over two records, and replies over several.
        ASSERT_TRUE(client.send(manyPings));
        int pongs = 0;
        while (pongs < pings && !client.readUntil("pong").isEmpty())
            ++pongs;
        EXPECT_EQ(pongs, pings) << suite;
        // The client's key changes, then both keys at the client's request.
        for (const int kind :
             {SSL_KEY_UPDATE_NOT_REQUESTED, SSL_KEY_UPDATE_REQUESTED, SSL_KEY_UPDATE_REQUESTED}) {
            ASSERT_EQ(SSL_key_update(client.native(), kind), 1);
            ASSERT_TRUE(client.send(requestBytes(QStringLiteral("ping"), {})));
            EXPECT_FALSE(client.readUntil("pong").isEmpty()) << suite << " key update " << kind;
        }
        server->close();
        EXPECT_EQ(client.endOfSession(), SSL_ERROR_ZERO_RETURN) << suite;
        start();
    }
}

// A record that is not the client's, or not a record at all, ends that session alone, with OpenSSL's
// reason in the log.
TEST_F(ServerTls, AForgedOrMalformedRecordEndsItsSessionWithTheReason)
{
    const std::pair<QByteArray, const char *> forged[] = {
        {QByteArray("\x17\x03\x03\x00\x20", 5) + QByteArray(32, '\x5a'),
         "decryption failed or bad record mac"},
        {QByteArray("\x14\x03\x03\x00\x01\x01", 6), "bad record type"},
        {QByteArray("\x17\x03\x03\xff\xff", 5) + QByteArray(100, 'x'), "packet length too long"},
        {QByteArray("\x17\x03\x03\x00\x03xyz", 8), "decryption failed or bad record mac"},
    };
    for (const auto &[record, reason] : forged) {
        TlsClient client(server->port());
        ASSERT_TRUE(client.ready());
        ASSERT_TRUE(client.login());
        const qsizetype before = logLines().size();
        ASSERT_EQ(::write(client.fd(), record.constData(), size_t(record.size())), record.size());
        EXPECT_TRUE(client.closed()) << record.left(5).toHex().constData();
        QElapsedTimer timer;
        timer.start();
        while (logLines().size() == before && timer.elapsed() < 2000)
            usleep(5'000);
        EXPECT_TRUE(
            logLines().mid(before).join(u'\n').contains(QStringLiteral("TLS: %1").arg(QLatin1String(reason))))
            << record.left(5).toHex().constData() << ": " << qPrintable(logLines().mid(before).join(u'\n'));
    }
    expectServed();
}

// OpenSSL writes the session tickets and the replies to the socket itself: clients gone before them
// must not end the process with a broken pipe.
TEST_F(ServerTls, ClientsGoneRightAfterTheHandshakeOrDuringAReplyLeaveTheServerServing)
{
    for (int i = 0; i < 30; ++i) {
        TlsClient gone(server->port());
        ASSERT_TRUE(gone.ready());
    }
    for (int i = 0; i < 10; ++i) {
        TlsClient gone(server->port());
        ASSERT_TRUE(gone.ready());
        gone.send(loginBytes("demo", password) + requestBytes(QStringLiteral("ping"), {}));
    }
    expectServed();
}

namespace
{

long residentKib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Many TLS sessions held by one client program: non-blocking sockets from many loopback addresses,
// blocking only while a handshake or a reply is awaited.
class TlsCrowd
{
public:
    explicit TlsCrowd(quint16 port) : m_port(port)
    {
        m_ctx = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(m_ctx, QFile::encodeName(certFile("ca.pem")).constData(), nullptr);
        SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_mode(m_ctx, SSL_MODE_RELEASE_BUFFERS);
    }
    ~TlsCrowd()
    {
        for (const auto &[ssl, fd] : m_sessions) {
            SSL_free(ssl);
            ::close(fd);
        }
        if (m_resume)
            SSL_SESSION_free(m_resume);
        SSL_CTX_free(m_ctx);
    }
    // Each new session resumes this one, as a reconnecting client does: the handshake then costs
    // neither side a signature, and ten thousand of them take seconds, not a minute.
    void resume(SSL_SESSION *session) { m_resume = session; }
    // One more session, its handshake done; false when it failed.
    bool open(int index)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval timeout{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(0x7F000500u + quint32(index % 200) + 1); // 127.0.5.1 ...
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        SSL *ssl = SSL_new(m_ctx);
        SSL_set_fd(ssl, fd);
        if (m_resume)
            SSL_set_session(ssl, m_resume);
        const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0 &&
                        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                        SSL_connect(ssl) == 1;
        ERR_clear_error();
        m_sessions.emplace_back(ssl, fd);
        return ok;
    }
    // The same bytes on count sessions from the first given.
    void sendAll(const QByteArray &bytes, size_t first, size_t count)
    {
        for (size_t i = first; i < std::min(first + count, m_sessions.size()); ++i)
            SSL_write(m_sessions[i].first, bytes.constData(), int(bytes.size()));
        ERR_clear_error();
    }
    // Reads on those sessions until end has arrived; the number of sessions where it did.
    int readAll(const QByteArray &end, size_t first, size_t count)
    {
        int done = 0;
        for (size_t i = first; i < std::min(first + count, m_sessions.size()); ++i) {
            SSL *ssl = m_sessions[i].first;
            QByteArray got;
            char chunk[4096];
            int n = 0;
            while (!got.contains(end) && (n = SSL_read(ssl, chunk, sizeof chunk)) > 0)
                got.append(chunk, n);
            done += got.contains(end) ? 1 : 0;
        }
        ERR_clear_error();
        return done;
    }

private:
    quint16 m_port;
    SSL_CTX *m_ctx = nullptr;
    SSL_SESSION *m_resume = nullptr;
    std::vector<std::pair<SSL *, int>> m_sessions;
};

// korvel-server as a process of its own, as in production, so that its resident size is its own: one
// user, one device, no paced notices, the limits given, in TLS or plain TCP.
class ServerProcess
{
public:
    ServerProcess(const QString &limits, bool tls)
    {
        const QString configPath = m_dir.filePath(QStringLiteral("korvel.json"));
        QFile config(configPath);
        if (!config.open(QIODevice::WriteOnly))
            return;
        const QString tlsPart = tls ? QStringLiteral(R"("tls": {"cert": "%1", "key": "%2"},)")
                                          .arg(certFile("server.pem"), certFile("server.key"))
                                    : QString();
        config.write(QStringLiteral(R"({%1 "limits": %2,
            "pace": {"values": 0, "inputs": 0, "messages": 0},
            "groups": [{"name": "G", "devices": [{"type": "VNA310", "name": "A", "serial": "7"}]}],
            "users": [{"name": "demo", "password": "%3", "haklar": [3, 1], "tblhaklar": [1, 3, 7, 3, 255, 7],
                       "devices": "*"}]})")
                         .arg(tlsPart, limits, QLatin1String(password))
                         .toUtf8());
        config.close();
        m_port = freeLoopbackPort();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(KORVEL_SERVER_BIN), {QStringLiteral("--port"), QString::number(m_port),
                                                            QStringLiteral("--config"), configPath});
        if (!m_process.waitForStarted())
            return;
        QElapsedTimer wait;
        wait.start();
        while (!RawClient(m_port).connected() && wait.elapsed() < 10'000)
            QThread::msleep(20);
    }
    ~ServerProcess()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    quint16 port() const { return m_port; }
    bool running() const { return m_port != 0 && m_process.state() == QProcess::Running; }
    long residentKib() const { return test::residentKib(m_process.processId()); }

private:
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QProcess m_process;
};

bool enoughDescriptors(int count)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur >= rlim_t(count + 200);
}

} // namespace

// Five thousand idle plain TCP sessions, logged in, cost the server little more than their sockets.
TEST(ServerIdleMemory, IdlePlainSessionsTakeAtMost1Point2KiBEach)
{
    ensureServerTestApplication();
    constexpr int count = 5'000;
    if (!enoughDescriptors(count))
        GTEST_SKIP() << "needs " << count + 200 << " descriptors";
    ServerProcess server(QStringLiteral(R"({"connections": 6000, "connectionsPerAddress": 6000})"), false);
    ASSERT_TRUE(server.running());
    std::vector<std::unique_ptr<RawClient>> clients;
    long before = 0;
    // The first logins warm the allocator and the server's tables up.
    for (int i = 0; i < 50 + count; ++i) {
        if (i == 50) {
            QThread::msleep(100);
            clients.reserve(size_t(count + 50));
        }
        const QByteArray source = "127.0.7." + QByteArray::number(i % 200 + 1);
        clients.push_back(std::make_unique<RawClient>(server.port(), 0, source.constData()));
        ASSERT_TRUE(clients.back()->login("demo", password)) << i;
        if (i == 49) {
            QThread::msleep(200);
            before = server.residentKib();
        }
    }
    QThread::msleep(300);
    const long idle = server.residentKib();
    std::printf("%d idle plain sessions: server resident +%ld KiB (%.2f KiB each)\n", count, idle - before,
                double(idle - before) / count);
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LE(double(idle - before) / count, 1.2) << "KiB per idle plain session";
#endif
}

// Ten thousand idle TLS clients cost the server little memory, and when they reach the idle limit
// together the others are still served: no whole-heap trim stalls the loop after the mass close.
TEST(ServerTlsLoad, TenThousandIdleSessionsCostLittleAndTheirMassExpiryStallsNoOne)
{
    ensureServerTestApplication();
    constexpr int count = 10'000;
    if (!enoughDescriptors(count))
        GTEST_SKIP() << "needs " << count + 200 << " descriptors";
    ServerProcess server(
        QStringLiteral(
            R"({"connections": 12000, "connectionsPerAddress": 12000, "loginSeconds": 120, "idleSeconds": 5})"),
        true);
    ASSERT_TRUE(server.running());
    const quint16 port = server.port();
    const auto bystander = std::make_unique<TlsClient>(port);
    ASSERT_TRUE(bystander->ready() && bystander->login());
    const long before = server.residentKib();

    // Handshakes now, logins later in one round, so that every session goes idle at about the same time.
    TlsCrowd crowd(port);
    crowd.resume(bystander->session());
    QElapsedTimer timer;
    timer.start();
    int opened = 0;
    for (int i = 0; i < count; ++i) {
        opened += crowd.open(i) ? 1 : 0;
        // The bystander stays within its own idle limit.
        if (i % 250 == 0) {
            ASSERT_TRUE(bystander->send(requestBytes(QStringLiteral("ping"), {})));
            ASSERT_FALSE(bystander->readUntil("pong").isEmpty());
        }
    }
    const qint64 handshakesMs = timer.elapsed();
    ASSERT_EQ(opened, count);
    // In slices with the bystander's ping between them: on a loaded machine the whole round can last
    // longer than the bystander's idle limit.
    int loggedIn = 0;
    for (size_t first = 0; first < size_t(count); first += 500) {
        crowd.sendAll(loginBytes("demo", password), first, 500);
        loggedIn += crowd.readAll("tblhaklar", first, 500);
        ASSERT_TRUE(bystander->send(requestBytes(QStringLiteral("ping"), {})));
        ASSERT_FALSE(bystander->readUntil("pong").isEmpty());
    }
    ASSERT_EQ(loggedIn, count);
    const qint64 loggedInMs = timer.elapsed();
    QThread::msleep(200);
    const long idle = server.residentKib();

    // The bystander pings 40 times a second until every session has reached the idle limit and gone.
    // A ping that a pause of the whole machine delayed is left out.
    const HostPauses pauses;
    std::vector<std::pair<double, double>> spans; // when sent, when answered
    while (timer.elapsed() < loggedInMs + 5000 + 2500) {
        const double sent = HostPauses::nowMs();
        ASSERT_TRUE(bystander->send(requestBytes(QStringLiteral("ping"), {})));
        ASSERT_FALSE(bystander->readUntil("pong").isEmpty());
        spans.emplace_back(sent, HostPauses::nowMs());
        QThread::msleep(25);
    }
    std::vector<double> pings = pauses.unpaused(spans);
    ASSERT_GT(pings.size(), spans.size() / 2);
    std::sort(pings.begin(), pings.end());
    const double p99 = pings[size_t(double(pings.size() - 1) * 0.99)];
    const long after = server.residentKib();
    std::printf("%d idle TLS sessions: %lld ms of handshakes, logged in at %lld ms; server resident %ld KiB "
                "before, +%ld KiB idle (%.2f KiB each), +%ld KiB after their expiry; bystander p99 %.2f ms, "
                "max %.2f ms over %zu pings (%zu more that pauses of the machine delayed)\n",
                count, qlonglong(handshakesMs), qlonglong(loggedInMs), before, idle - before,
                double(idle - before) / count, after - before, p99, pings.back(), pings.size(),
                spans.size() - pings.size());
    // An idle session keeps OpenSSL's object of the connection and gives its record buffers back
    // (over 30 KiB each if it held them). AddressSanitizer's allocator keeps freed memory in
    // quarantine: the resident size says nothing about the sessions there.
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LE(double(idle - before) / count, 16.0) << "KiB per idle TLS session";
#endif
    // The goal is 10 ms on an idle machine; the bound leaves room for a loaded test machine (and the
    // sanitizers' cost), not for the hundreds of milliseconds a trim of the whole heap took.
#ifdef __SANITIZE_ADDRESS__
    EXPECT_LT(p99, 150.0);
#else
    EXPECT_LT(p99, 50.0);
#endif
}

TEST(ServerTlsSettings, AMissingOrMismatchedCertificateOrKeyIsRefusedWithItsReason)
{
    struct Case {
        const char *cert;
        const char *key;
        const char *says;
    };
    const Case cases[] = {
        {"missing.pem", "server.key", "cannot read"},
        {"server.pem", "missing.key", "cannot read"},
        {"server.key", "server.key", "not a usable certificate"},
        {"server.pem", "server.pem", "not a usable private key"},
        {"server.pem", "other.key", "not a usable private key"},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(TlsContext::load({certFile(c.cert), certFile(c.key), false}, &error))
            << c.cert << ' ' << c.key;
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
    }
    QString error;
    const auto config = ServerConfig::fromJson(
        R"({"tls": {"cert": "/etc/korvel/korvel.crt", "key": "/etc/korvel/korvel.key", "allowPlain": true},
            "groups": [], "users": []})",
        &error);
    ASSERT_TRUE(config) << error.toStdString();
    {
        EXPECT_EQ(config->tls.cert, QStringLiteral("/etc/korvel/korvel.crt"));
        EXPECT_EQ(config->tls.key, QStringLiteral("/etc/korvel/korvel.key"));
        EXPECT_TRUE(config->tls.allowPlain);
    }
}

} // namespace korvel::server::test
