// The login back-off and the queue of password checks, and the log's escaping of what comes from the network.
#include "server/auth/LoginQueue.h"
#include "server/auth/LoginThrottle.h"
#include "server/core/ServerLog.h"

#include <asio/executor_work_guard.hpp>

#include <future>

#include <gtest/gtest.h>

using namespace korvel::server;

TEST(LoginThrottle, SlowsTheAddressThatFailsNotTheUser)
{
    const ServerOptions options; // 5 free failures, then 1 s doubling to 30 s
    LoginThrottle throttle(options);
    const QString guesser = QStringLiteral("127.0.0.2");
    const QString user = QStringLiteral("127.0.0.3");
    const QString demo = QStringLiteral("demo");
    qint64 now = 1'000'000;
    // The wait after each failure, checked as soon as allowed.
    const qint64 expected[] = {0, 0, 0, 0, 1000, 2000, 4000, 8000, 16000, 30000, 30000};
    for (qint64 wait : expected) {
        EXPECT_EQ(throttle.wait(guesser, demo, now), 0) << "its turn has come";
        throttle.failed(guesser, demo, now);
        EXPECT_EQ(throttle.wait(guesser, demo, now), wait);
        EXPECT_EQ(throttle.wait(guesser, QStringLiteral("izleyici"), now), wait) << "the address is slowed";
        EXPECT_EQ(throttle.wait(user, demo, now), 0) << "a clean address never waits for the name";
        now += wait;
    }
    // An address that has failed once waits for the name's turn as well.
    throttle.failed(guesser, demo, now);
    throttle.failed(user, QStringLiteral("izleyici"), now);
    EXPECT_EQ(throttle.wait(user, QStringLiteral("izleyici"), now), 0);
    EXPECT_EQ(throttle.wait(user, demo, now), 30000);
    // A correct login clears its address, not the name.
    throttle.succeeded(guesser);
    EXPECT_EQ(throttle.wait(guesser, demo, now), 0);
    throttle.failed(guesser, demo, now);
    EXPECT_EQ(throttle.wait(guesser, demo, now), 30000) << "the name's failures go on counting";
    // Ten quiet minutes forget everything.
    now += options.loginMemoryMs + 31'000;
    throttle.forget(now);
    EXPECT_EQ(throttle.records(), 0);
}

// A check that starts takes the period's turn: the address's other connections wait for the next
// one; a check dropped before it ran gives the turn back.
TEST(LoginThrottle, AStartingCheckTakesTheTurnAndAWithdrawnOneGivesItBack)
{
    ServerOptions options;
    options.loginFreeFailures = 1;
    const QString guesser = QStringLiteral("127.0.0.2");
    const QString demo = QStringLiteral("demo");
    LoginThrottle throttle(options);
    qint64 now = 1'000'000;
    const LoginThrottle::Turn clean = throttle.admit(guesser, demo, now);
    EXPECT_EQ(throttle.wait(guesser, demo, now), 0) << "a clean address takes no turn";
    throttle.withdraw(clean);
    throttle.failed(guesser, demo, now);
    now += 1000;
    ASSERT_EQ(throttle.wait(guesser, demo, now), 0);
    const LoginThrottle::Turn turn = throttle.admit(guesser, demo, now);
    EXPECT_EQ(throttle.wait(guesser, demo, now), 1000) << "the next connection waits a period";
    EXPECT_EQ(throttle.wait(guesser, QStringLiteral("izleyici"), now), 1000);
    throttle.withdraw(turn);
    EXPECT_EQ(throttle.wait(guesser, demo, now), 0) << "given back";

    // Once the check has failed, its time stands: withdrawing the turn changes nothing.
    const LoginThrottle::Turn ran = throttle.admit(guesser, demo, now);
    throttle.failed(guesser, demo, now + 300);
    throttle.withdraw(ran);
    EXPECT_EQ(throttle.wait(guesser, demo, now + 300), 2000);
}

TEST(LoginQueue, SharesRanksDisplacesAndWithdrawsChecks)
{
    asio::io_context loop;
    LoginQueue queue(loop, 1, 3, 2);
    // The share: two logins outstanding per address.
    EXPECT_TRUE(queue.enter(QStringLiteral("A"), 0));
    EXPECT_TRUE(queue.enter(QStringLiteral("A"), 0));
    EXPECT_FALSE(queue.enter(QStringLiteral("A"), 0));
    queue.leave(QStringLiteral("A"));
    EXPECT_TRUE(queue.enter(QStringLiteral("A"), 0)) << "four asks from A now";
    for (const char *address : {"B", "C", "D", "E", "E", "E", "E", "E", "X"})
        queue.enter(QLatin1String(address), 0);

    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    QStringList ran;
    QStringList refused;
    auto submit = [&](const char *address, const char *name) {
        const QString label = QLatin1String(name);
        return queue.submit(
            QLatin1String(address), [open] { open.wait(); }, [&ran, label] { ran.append(label); },
            [&refused, label] { refused.append(label); });
    };
    ASSERT_NE(submit("X", "x"), 0u); // runs at once and holds the only worker
    ASSERT_NE(submit("A", "a1"), 0u);
    ASSERT_NE(submit("A", "a2"), 0u);
    const quint64 b = submit("B", "b");
    ASSERT_NE(b, 0u);
    EXPECT_EQ(queue.waiting(), 3);
    // Full: a quieter address takes the place of the last of the loudest, a louder one gets none.
    EXPECT_NE(submit("C", "c"), 0u);
    EXPECT_NE(submit("D", "d"), 0u);
    EXPECT_EQ(submit("E", "e"), 0u);
    EXPECT_EQ(refused, QStringList({QStringLiteral("a2"), QStringLiteral("a1")}));
    // A check whose connection has gone never runs.
    EXPECT_TRUE(queue.withdraw(b));
    EXPECT_FALSE(queue.withdraw(b));

    gate.set_value();
    // The outcomes come back to the loop from the worker.
    const auto work = asio::make_work_guard(loop);
    while (ran.size() < 3)
        loop.run_one_for(std::chrono::seconds(5));
    EXPECT_EQ(ran, QStringList({QStringLiteral("x"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(queue.waiting(), 0);
}

TEST(ServerLog, NonPrintableCharactersAreEscaped)
{
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {QStringLiteral("plain Türkçe ığüşöç"), QStringLiteral("plain Türkçe ığüşöç")},
        {QStringLiteral("a\nb\rc\td"), QStringLiteral("a\\x0Ab\\x0Dc\\x09d")},
        {QString::fromUtf16(u"esc\x1b[2J bell\x07 del\x7f c1\x85"),
         QStringLiteral("esc\\x1B[2J bell\\x07 del\\x7F c1\\x85")},
        {QStringLiteral("back\\slash"), QStringLiteral("back\\x5Cslash")},
        {QString::fromUtf16(u"line\u2028sep"), QStringLiteral("line\\u{2028}sep")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ServerLog::escaped(c.in), c.out);
}
