/*
 * Stress tests for the server's request handling. The same recorded session must get the same
 * replies however TCP splits it, and random bytes or empty fields must not stop service. An
 * oversized unterminated line, an abandoned reply stream or a client that never reads must cost
 * only that connection. A thousand sessions must be held at once, and close() must return even
 * when a sweep timer fires while the loop is busy. Tests share ServerFixture's server, clock and
 * captured log lines; restart swaps in new options before any client connects.
 */
#include "RawClient.h"
#include "ServerFixture.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace korvel::server;
using namespace korvel::server::test;

namespace
{

// A session's worth of requests, as a client sends them; one field is the raw byte 0.
const char recordingBytes[] = "kulsifre\x01"
                              "demo\x01"
                              "demo\x02\xF4\xF4\xF4"
                              "enertum\x01"
                              "310001\x01\xF4\xF4\xF4"
                              "sabitiste\x01"
                              "310001\x01\xF4\xF4\xF4"
                              "roleaktif\x01 420001\x01\x00\x01\xF4\xF4\xF4"
                              "yenimesajiste\x01"
                              "demo\x01\xF4\xF4\xF4"
                              "reaktifener\x01"
                              "310001\x01"
                              "7.03.2025\x01"
                              "14.03.2025\x01\xF4\xF4\xF4";
// sizeof counts the literal's trailing NUL, so subtracting one drops only that byte and keeps the
// embedded zero field; building from a plain char pointer would stop at the first zero.
const QByteArray recording(recordingBytes, sizeof recordingBytes - 1);

// Every reply list compared below comes through here, so whole, split and bytewise clients are
// gathered the same way.
QList<QByteArray> repliesTo(TestClient &client)
{
    return client.untilPong();
}

} // namespace

class ServerRobustness : public ServerFixture
{
protected:
    // The old server is destroyed first so its sessions and listening socket are gone; the new one
    // binds a fresh ephemeral port (0), so clients must be created after this call.
    void restart(ServerOptions changed)
    {
        server.reset();
        options = changed;
        ServerConfig config = ServerConfig::demo();
        config.pace = {0, 0, 0};
        server = std::make_unique<KorvelServer>(config, clock, log, options);
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
    }
};

TEST_F(ServerRobustness, TheRecordingSplitAtEveryByteGetsTheSameReplies)
{
    // Six terminators mean six requests; a terminator lost while editing the literal would
    // otherwise go unnoticed and the split test would compare fewer replies.
    ASSERT_EQ(recording.count("\xF4\xF4\xF4"), 6);
    TestClient whole(server->port());
    whole.send(recording);
    const QList<QByteArray> expected = repliesTo(whole);
    // The reference list of 13 replies, split as in the message; every variant below must match it
    // exactly, order included.
    ASSERT_EQ(expected.size(), 5 + 2 + 2 + 3 + 1) << "devices, rights, two dumps, messages, report";

    // cut runs from 1 to size-1, so both halves are always non-empty; cut 1 sends only the first
    // byte, then the rest.
    for (qsizetype cut = 1; cut < recording.size(); ++cut) {
        TestClient client(server->port());
        client.send(recording.left(cut));
        client.socket().flush();
        // Flushing and a 1 ms wait make it likely the first part arrives as its own read, so the
        // server really parses a partial request.
        QTest::qWait(1);
        client.send(recording.mid(cut));
        ASSERT_EQ(repliesTo(client), expected) << "cut at " << cut;
    }

    TestClient bytewise(server->port());
    // Iterating the QByteArray yields exactly its bytes, the embedded zero included; processEvents
    // after each one gives the server a chance to read it alone.
    for (char byte : recording) {
        bytewise.send(QByteArray(1, byte));
        bytewise.socket().flush();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(repliesTo(bytewise), expected);
}

TEST_F(ServerRobustness, GarbageAndSeparatorStormsAreIgnored)
{
    // A fixed seed makes the garbage identical on every run, so a failure can be reproduced.
    std::mt19937 random(1254);
    TestClient client(server->port());
    for (int block = 0; block < 50; ++block) {
        QByteArray garbage(2000, Qt::Uninitialized);
        for (char &c : garbage)
            c = char(random() % 256);
        // Each 2000-byte block is closed with a terminator, so the server must handle it as a
        // complete request and not merely buffer it.
        garbage += "\xF4\xF4\xF4";
        client.send(garbage);
    }
    // 4000 field separators and nothing else make one request consisting only of empty fields.
    client.send(QByteArray(4000, '\x01') + "\xF4\xF4\xF4");
    client.login(QStringLiteral("demo"), QStringLiteral("demo"));
    // Seven is what a login alone draws here; any other count means the garbage left the
    // connection in a different state.
    EXPECT_EQ(repliesTo(client).size(), 7) << "still served after the garbage";
    // Logged in: storms of separators and requests without fields.
    client.send(QByteArray(4000, '\x01') + "\xF4\xF4\xF4" + "enertum\xF4\xF4\xF4" +
                "sabitiste\x01\xF4\xF4\xF4" + "enertum" + QByteArray(1000, '\x01') + "\xF4\xF4\xF4" +
                "roleaktif\x01"
                "420001\x01\xF4\xF4\xF4" +
                "kondansatorcek\x01"
                "310001\x01\xF4\xF4\xF4" +
                "\xF4\xF4\xF4\xF4\xF4\xF4");
    // Every reply to this batch of empty or incomplete requests must begin with "Hattayok".
    for (const QByteArray &reply : repliesTo(client))
        EXPECT_TRUE(reply.startsWith("Hattayok")) << reply.left(30).toStdString();
    EXPECT_TRUE(client.connected());
    // The cap comes from options, so the flood may cause many refusals yet log at most that many
    // lines.
    const qsizetype refusals = lines.filter(QStringLiteral(" refused: ")).size();
    EXPECT_LE(refusals, options.loggedRefusalsPerConnection) << "a flood does not flood the log";
}

TEST_F(ServerRobustness, ALineWithoutTerminatorClosesOnlyThatConnection)
{
    auto other = loggedIn();
    TestClient flood(server->port());
    // 10 MiB with no terminator; the server must close this connection, and the wait allows up to
    // 10 s.
    flood.send(QByteArray(10 * 1024 * 1024, 'a'));
    EXPECT_TRUE(flood.waitForDisconnect(10000));
    // Before a login, counted in the address's summary.
    EXPECT_TRUE(QTest::qWaitFor([this] { return logged(QStringLiteral("1 request too long")); }, 3000));
    // The session logged in before the flood must still answer a ping with exactly one pong.
    other->send(QByteArray("ping\xF4\xF4\xF4"));
    EXPECT_EQ(other->next(), QByteArray("pong\x01\xF4\xF4\xF4"));
}

TEST_F(ServerRobustness, AClientThatLeavesMidReplyIsForgotten)
{
    auto other = loggedIn();
    {
        auto leaving = loggedIn();
        // 200 requests queue a long reply stream, so the abort lands while replies are still being
        // written.
        for (int i = 0; i < 200; ++i)
            leaving->request(QStringLiteral("harmonikbir"), {QStringLiteral("310001")});
        leaving->socket().flush();
        QTest::qWait(5);
        // abort() drops the socket at once without a graceful close, so the server finds the peer
        // gone mid-write.
        leaving->socket().abort();
    }
    // Only the other session may remain; the count falling to 1 within 5 s shows the aborted one
    // was removed.
    EXPECT_TRUE(QTest::qWaitFor([this] { return server->sessionCount() == 1; }, 5000));
    other->send(QByteArray("ping\xF4\xF4\xF4"));
    EXPECT_EQ(other->next(), QByteArray("pong\x01\xF4\xF4\xF4"));
}

TEST_F(ServerRobustness, AClientThatNeverReadsIsDroppedWithoutStallingOthers)
{
    // Small backlogs and a 1 s stall limit let a non-reading client reach the limits well within
    // the 20 s wait below.
    ServerOptions small;
    small.replyBacklog = 256 * 1024;
    small.noticeBacklog = 16 * 1024;
    small.writeStallMs = 1000;
    small.maxRequestsPerSecond = 0;
    restart(small);
    auto reader = loggedIn();

    // A plain socket with a tiny receive window that is never read.
    const int sleeper = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(sleeper, 0);
    // A 4096-byte receive buffer fills quickly, so the server's writes to this socket stall soon
    // after replies start.
    const int window = 4096;
    ::setsockopt(sleeper, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(sleeper, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::fcntl(sleeper, F_SETFL, ::fcntl(sleeper, F_GETFL) | O_NONBLOCK);
    QByteArray requests("kulsifre\x01"
                        "demo\x01"
                        "demo\x02\xF4\xF4\xF4");
    // 40000 requests, far more than the buffers hold; each draws a reply the sleeper never reads.
    for (int i = 0; i < 40000; ++i)
        requests += "enertum\x01"
                    "310001\x01\xF4\xF4\xF4";

    qsizetype sent = 0;
    int pongs = 0;
    const bool dropped = QTest::qWaitFor(
        [&] {
            if (sent < requests.size()) {
                const ssize_t n = ::send(sleeper, requests.constData() + sent, size_t(requests.size() - sent),
                                         MSG_NOSIGNAL);
                // A refused or would-block send returns -1; counting it as 0 keeps the offset
                // valid and retries on the next pass.
                sent += n > 0 ? n : 0;
            }
            // Notices add to every session's backlog, the sleeper's included, while the reader's
            // ping checks that the loop still serves others.
            server->sendValueNotices();
            reader->send(QByteArray("ping\xF4\xF4\xF4"));
            while (true) {
                // next(50) returns an empty array on timeout; notices before the pong are skipped.
                const QByteArray reply = reader->next(50);
                if (reply.isEmpty() || reply.startsWith("pong"))
                    break;
            }
            ++pongs;
            // The wait ends once only the reader is left, that is, once the sleeper has been
            // dropped.
            return server->sessionCount() == 1;
        },
        20000);
    ::close(sleeper);
    EXPECT_TRUE(dropped);
    EXPECT_GT(pongs, 0);
    EXPECT_TRUE(logged(QStringLiteral("client stopped reading")));
    // The value notices sent while the sleeper was read may still be on their way ahead of the pong.
    reader->send(QByteArray("ping\xF4\xF4\xF4"));
    QByteArray reply = reader->next();
    // Notices starting with "cihaz" that were queued ahead of this ping are skipped before the
    // pong is checked.
    while (reply.startsWith("cihaz"))
        reply = reader->next();
    EXPECT_EQ(reply, QByteArray("pong\x01\xF4\xF4\xF4"));
}

TEST_F(ServerRobustness, HoldsAThousandConnections)
{
    constexpr int count = 1000;
    ServerOptions many;
    // Raised because all thousand clients connect from the same address, 127.0.0.1.
    many.maxConnectionsPerAddress = count;
    restart(many);
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<TestClient>(server->port()));
        ASSERT_TRUE(clients.back()->connected()) << "client " << i;
        clients.back()->login(QStringLiteral("demo"), QStringLiteral("demo"));
        clients.back()->send(QByteArray("ping\xF4\xF4\xF4"));
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return server->sessionCount() == count; }, 10000));
    int answered = 0;
    for (auto &client : clients) {
        QList<QByteArray> replies;
        // Eight replies per client: the seven a login draws, then the pong, which must be the
        // eighth.
        for (int i = 0; i < 8; ++i)
            replies.append(client->next(5000));
        answered += replies.size() == 8 && replies[7] == QByteArray("pong\x01\xF4\xF4\xF4") ? 1 : 0;
    }
    EXPECT_EQ(answered, count);
    // Destroying the clients closes all their sockets, so the session count must fall to zero.
    clients.clear();
    EXPECT_TRUE(QTest::qWaitFor([this] { return server->sessionCount() == 0; }, 10000));
}

// A timer whose time came while the loop was busy is already on its way when the server is told to
// stop: it must not start again, or the loop never ends and close() waits for it forever. The log line
// of a client that leaves keeps the loop busy for 50 ms, longer than the 10 ms between sweeps, and
// close() is called meanwhile; the order in which the loop then finds the two differs from round to
// round.
TEST(ServerStop, ATimerDueWhileTheLoopWasBusyDoesNotOutliveClose)
{
    using namespace std::chrono_literals;
    ensureServerTestApplication();
    ServerConfig config = ServerConfig::demo();
    config.pace = {1, 1, 1};
    ServerOptions options;
    options.writeStallMs = 40; // a sweep every 10 ms
    ManualClock clock(QDateTime(QDate(2025, 3, 14), QTime(12, 0), QTimeZone::utc()));
    for (int round = 0; round < 5; ++round) {
        std::promise<void> busy;
        std::future<void> loopBusy = busy.get_future();
        std::atomic<bool> told{false};
        // The callback runs on the server's thread. The first "closed by the client" line signals
        // the test and then holds that thread for 50 ms. told ensures set_value runs once, because
        // a second call on the same promise throws.
        const ServerLog log([&](const QString &line) {
            if (line.contains(QStringLiteral("closed by the client")) && !told.exchange(true)) {
                busy.set_value();
                std::this_thread::sleep_for(50ms);
            }
        });
        auto server = std::make_unique<KorvelServer>(config, clock, log, options);
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
        server->runOnOwnThread();
        {
            RawClient client(server->port());
            ASSERT_TRUE(client.login("demo", "demo"));
        }
        // Ready means the server's thread is now inside the 50 ms sleep, so close() below arrives
        // while the loop is busy.
        ASSERT_EQ(loopBusy.wait_for(5s), std::future_status::ready);
        // close() runs on another thread so that a hang is detected here instead of hanging the
        // test.
        auto closed = std::async(std::launch::async, [&] { server->close(); });
        if (closed.wait_for(5s) != std::future_status::ready) {
            // The loop's thread cannot be ended from here, nor the server destroyed.
            std::fprintf(stderr, "round %d: close() still waits for the server's loop after 5 s\n", round);
            // Ends the whole process with a message rather than leaving the test runner blocked
            // with no report.
            std::abort();
        }
        server.reset();
    }
}
