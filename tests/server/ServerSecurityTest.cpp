// Passwords kept as Argon2id hashes, and the audit log of every command.
#include "ServerFixture.h"
#include "server/auth/AuditLog.h"
#include "server/auth/PasswordHash.h"
#include "server/directory/Directory.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <ctime>

namespace korvel::server::test
{

namespace
{

// Takes UTF-16 literals so passwords such as "Şifre" and "doğru-parola" reach the code with their
// exact characters.
QString text(const char16_t *t)
{
    return QString::fromUtf16(t);
}

// The processor time of this thread: the work a check does, which the load of other processes
// does not stretch as it stretches the wall clock.
double threadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds folded into one count of nanoseconds, so two readings can simply be
    // subtracted.
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An unopenable file gives an empty list, so a missing audit file shows up as a size mismatch;
    // SkipEmptyParts drops the empty piece after the final newline.
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// A copy of the demo data whose "demo" user has a hashed password.
ServerConfig hashedDemo(const QString &password)
{
    ServerConfig config = ServerConfig::demo();
    config.pace = {0, 0, 0};
    // The clear password is removed so only the hash remains, because a user with both is refused,
    // as the config test below shows.
    config.users[0].password.clear();
    config.users[0].passwordHash = PasswordHash::make(password);
    return config;
}

} // namespace

TEST(PasswordHash, VerifiesOnlyItsOwnPasswordAndRejectsTextThatIsNoHash)
{
    const QByteArray hash = PasswordHash::make(text(u"Şifre 1254"));
    EXPECT_TRUE(hash.startsWith("$argon2id$"));
    EXPECT_TRUE(PasswordHash::isValid(hash));
    EXPECT_TRUE(PasswordHash::verify(hash, text(u"Şifre 1254")));
    // Only the case of the first letter differs, so verification compares the full Unicode text
    // exactly.
    EXPECT_FALSE(PasswordHash::verify(hash, text(u"şifre 1254")));
    // An empty password never matches a real hash.
    EXPECT_FALSE(PasswordHash::verify(hash, QString()));
    // A new salt each time.
    EXPECT_NE(PasswordHash::make(text(u"Şifre 1254")), hash);
    // Rejected: empty text, plain text, the argon2i variant instead of argon2id, a truncated real
    // hash, and the right prefix followed by no valid parameters.
    for (const QByteArray &bad :
         {QByteArray(), QByteArray("demo"), QByteArray("$argon2i$v=19$m=65536,t=2,p=1$x$y"),
          hash.left(hash.size() - 10), QByteArray("$argon2id$") + QByteArray(200, 'a')})
        EXPECT_FALSE(PasswordHash::isValid(bad)) << bad.toStdString();
}

TEST(ServerConfig, AcceptsAPasswordHashAndRefusesABadOneOrBoth)
{
    const QByteArray hash = PasswordHash::make(QStringLiteral("geheim"));
    // Builds a minimal configuration with one group, one device and one user "u", splicing in only
    // the credential part, so the cases differ in nothing else.
    auto file = [](const QByteArray &credentials) {
        return QByteArray(R"({"groups":[{"name":"G","devices":[{"type":"VNA310","name":"A","serial":"1"}]}],)"
                          R"("users":[{"name":"u",)") +
               credentials + R"(,"haklar":[1,1],"tblhaklar":[1,1,1,1,1,1],"devices":"*"}]})";
    };
    QString error;
    const auto config = ServerConfig::fromJson(file("\"passwordHash\":\"" + hash + "\""), &error);
    ASSERT_TRUE(config) << error.toStdString();
    EXPECT_EQ(config->users[0].passwordHash, hash);
    // A user with only a hash is not listed as a clear-password user, while the demo data lists
    // both of its users.
    EXPECT_TRUE(config->clearPasswordUsers().isEmpty());
    EXPECT_EQ(ServerConfig::demo().clearPasswordUsers(), QStringList({text(u"demo"), text(u"izleyici")}));

    // A passwordHash that is not a hash is refused, and the error names --hash-password so the
    // operator knows how to make one.
    EXPECT_FALSE(ServerConfig::fromJson(file("\"passwordHash\":\"geheim\""), &error));
    EXPECT_TRUE(error.contains(u"--hash-password")) << error.toStdString();
    // password and passwordHash given together are refused.
    EXPECT_FALSE(
        ServerConfig::fromJson(file("\"password\":\"p\",\"passwordHash\":\"" + hash + "\""), &error));
    EXPECT_TRUE(error.contains(u"not both")) << error.toStdString();
}

// A guesser learns nothing from the time a refusal takes: a known name with a wrong password and an
// unknown name cost one Argon2id check each.
TEST(Directory, AWrongPasswordCostsTheSameForAKnownAndAnUnknownName)
{
    const ServerConfig config = hashedDemo(QStringLiteral("doğru-parola"));
    const Directory directory(config, 0);
    // The comparison only means something when logins go through the slow hash, so the test stops
    // here otherwise.
    ASSERT_TRUE(directory.slowAuthentication());
    ASSERT_TRUE(directory.authenticate(text(u"demo"), text(u"doğru-parola")));
    ASSERT_FALSE(directory.authenticate(text(u"demo"), text(u"demo")));
    // The clear-password user beside it still logs in, at the same cost.
    ASSERT_TRUE(directory.authenticate(text(u"izleyici"), text(u"izleyici")));

    // Interleaved, timed in processor time, and the fastest of each kept, so that the load of
    // other processes (the tests beside this one) cancels out.
    const QString names[] = {text(u"demo"), text(u"kimse"), text(u"izleyici")};
    // Starting at 1e18 ns guarantees the first measurement becomes the minimum.
    double fastest[3] = {1e18, 1e18, 1e18};
    // Nine rounds of the three names taken in turn; keeping each minimum discards rounds stretched
    // by preemption or cache contention.
    for (int round = 0; round < 9; ++round) {
        for (int k = 0; k < 3; ++k) {
            const double start = threadNanoseconds();
            // The wrong password fails for all three: "demo" has a hash, "kimse" is not
            // configured, and "izleyici" has a clear password.
            EXPECT_FALSE(directory.authenticate(names[k], text(u"yanlis")));
            fastest[k] = std::min(fastest[k], threadNanoseconds() - start);
        }
    }
    const double known = fastest[0];
    const double unknown = fastest[1];
    const double clear = fastest[2];
    // A skipped hash costs next to nothing and a doubled one twice as much; the rest is the noise
    // a memory-hard hash shows when other processes share the caches.
    EXPECT_GT(unknown / known, 0.6);
    EXPECT_LT(unknown / known, 1.6);
    EXPECT_GT(clear / known, 0.6);
    EXPECT_LT(clear / known, 1.6);
}

class ServerSecurityTest : public ServerFixture
{
protected:
    // The config is taken by value so the audit path can be set on this copy; the old server is
    // reset before the new one is built.
    void restartWith(ServerConfig config)
    {
        server.reset();
        config.auditLog = auditPath;
        server = std::make_unique<KorvelServer>(config, clock, log, options);
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0)) << server->errorString().toStdString();
    }

    QTemporaryDir dir;
    // Declared after dir, so dir is already constructed when its filePath is used to initialize
    // this member.
    QString auditPath = dir.filePath(QStringLiteral("audit.log"));
};

TEST_F(ServerSecurityTest, AHashedUserLogsInAWrongPasswordIsRefusedAndTheOthersAreServed)
{
    restartWith(hashedDemo(QStringLiteral("doğru-parola")));
    // A configuration that still holds a clear password logs a warning naming that user.
    EXPECT_TRUE(logged(QStringLiteral("clear password in the configuration: izleyici")));

    auto bystander = loggedIn(QStringLiteral("izleyici"));
    TestClient right(server->port());
    right.login(QStringLiteral("demo"), QStringLiteral("doğru-parola"));
    const QList<QByteArray> replies = right.untilPong();
    ASSERT_FALSE(replies.isEmpty());
    EXPECT_TRUE(replies.first().startsWith("cihazlar"));

    TestClient wrong(server->port());
    wrong.login(QStringLiteral("demo"), QStringLiteral("demo"));
    wrong.request(QStringLiteral("ping"));
    // A wrong password ends the connection, so the ping after the login gets no pong.
    EXPECT_TRUE(wrong.waitForDisconnect(5000));
    bystander->request(QStringLiteral("ping"));
    EXPECT_EQ(bystander->next(), QByteArray("pong\x01\xF4\xF4\xF4"));
    // No captured log line may contain the password.
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains(u"doğru-parola")) << line.toStdString();
}

TEST_F(ServerSecurityTest, EveryCommandAndRefusalHasItsLineBeforeItsReplyAndNoPasswordIsWritten)
{
    restartWith(hashedDemo(QStringLiteral("doğru-parola")));
    TestClient demo(server->port());
    demo.login(QStringLiteral("demo"), QStringLiteral("doğru-parola"));
    demo.untilPong();
    demo.request(QStringLiteral("kondansatorcek"),
                 {QStringLiteral("310001"), QStringLiteral("5"), QStringLiteral("0"), QStringLiteral("63"),
                  QStringLiteral("0")});
    // The field is the control character 3; audit[1] must show it escaped as the text \x03.
    demo.request(QStringLiteral("rolektifg"), {QStringLiteral("310003"), QStringLiteral("\x03")});
    demo.request(QStringLiteral("enertum"), {QStringLiteral("310001")});
    demo.untilPong();
    auto viewer = loggedIn(QStringLiteral("izleyici"));
    viewer->request(QStringLiteral("resetle"),
                    {QStringLiteral("310002"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                     QStringLiteral("0")});
    viewer->untilPong();

    // Read once the pongs are in: each line was written before the replies after it were queued.
    const QStringList audit = fileLines(auditPath);
    // Three lines: the two demo commands and the viewer's refused reset. The enertum request and
    // the logins leave none.
    ASSERT_EQ(audit.size(), 3) << audit.join(u'\n').toStdString();
    // An ISO timestamp to milliseconds, then any zone suffix up to the first space.
    const QRegularExpression time(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\S* )"));
    for (const QString &line : audit) {
        EXPECT_TRUE(time.match(line).hasMatch()) << line.toStdString();
        // "parola" is part of the password, so no line may contain it.
        EXPECT_FALSE(line.contains(u"parola")) << line.toStdString();
    }
    // The first request field, 310001, is logged as device=, so fields holds the remaining four:
    // 5,0,63,0.
    EXPECT_TRUE(
        audit[0].endsWith(QStringLiteral(R"(user="demo" address="127.0.0.1" device="310001" )"
                                         R"(verb="kondansatorcek" fields="5,0,63,0" outcome="done")")))
        << audit[0].toStdString();
    EXPECT_TRUE(audit[1].endsWith(QStringLiteral(R"(device="310003" verb="rolektifg" fields="\x03" )"
                                                 R"(outcome="device off line")")))
        << audit[1].toStdString();
    EXPECT_TRUE(audit[2].contains(QStringLiteral(R"(user="izleyici")"))) << audit[2].toStdString();
    // The refusal reason after "refused: " is not pinned here.
    EXPECT_TRUE(audit[2].contains(QStringLiteral(R"(verb="resetle" fields="0,0,0,0" outcome="refused: )")))
        << audit[2].toStdString();
}

TEST(AuditLog, AppendsEscapedLinesAndStartsANewFileWhenReopenedAfterAMove)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.log"));
    const ManualClock clock(QDateTime(QDate(2026, 12, 10), QTime(20, 1, 2, 345), QTimeZone::utc()));
    AuditLog audit(clock);
    QString error;
    ASSERT_TRUE(audit.open(path, &error)) << error.toStdString();
    // The user name holds a quote and a forged outcome, and the field holds a newline; escaping
    // must keep each entry on one line with no extra attributes.
    AuditLog::Entry entry{text(u"ali\" outcome=\"done"), QStringLiteral("127.0.0.1"), QStringLiteral("1"),
                          QStringLiteral("resetle"),     {QStringLiteral("0\n1")},    QStringLiteral("done")};
    ASSERT_TRUE(audit.record(entry));
    // Renaming keeps the open handle on the moved file, as log rotation would.
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".1")));
    ASSERT_TRUE(audit.record(entry)); // still the moved file
    // reopen opens the path again, creating a new file there.
    ASSERT_TRUE(audit.reopen(&error)) << error.toStdString();
    ASSERT_TRUE(audit.record(entry));

    // Two entries went to the moved file and one to the new one.
    EXPECT_EQ(fileLines(path + QStringLiteral(".1")).size(), 2);
    const QStringList fresh = fileLines(path);
    ASSERT_EQ(fresh.size(), 1);
    EXPECT_EQ(
        fresh[0],
        QStringLiteral(R"(2026-12-10T20:01:02.345+00:00 user="ali\x22 outcome=\x22done" )"
                       R"(address="127.0.0.1" device="1" verb="resetle" fields="0\x0A1" outcome="done")"));
    AuditLog nowhere(clock);
    // A path in a missing directory fails to open, and the error mentions "audit".
    EXPECT_FALSE(nowhere.open(dir.filePath(QStringLiteral("no/such/dir/audit.log")), &error));
    EXPECT_TRUE(error.contains(u"audit")) << error.toStdString();
}

// What an operator's tool does with the fields of a line: cut at the commas, then undo the escapes.
QStringList readFields(const QString &line)
{
    // 9 is the length of ` fields="`, so start points at the first character of the fields.
    const qsizetype start = line.indexOf(QStringLiteral(" fields=\"")) + 9;
    const QString text = line.mid(start, line.indexOf(QStringLiteral("\" outcome="), start) - start);
    static const QRegularExpression escape(QStringLiteral(R"(\\x([0-9A-F]{2})|\\u\{([0-9A-F]{4})\})"));
    QStringList fields;
    // Splitting on raw commas first works only because the writer escapes commas inside fields as
    // \x2C.
    for (const QString &part : text.split(u',')) {
        QString field;
        qsizetype at = 0;
        for (auto it = escape.globalMatch(part); it.hasNext();) {
            const auto m = it.next();
            field += part.mid(at, m.capturedStart() - at);
            field += QChar(char16_t((m.captured(1) + m.captured(2)).toUInt(nullptr, 16)));
            at = m.capturedEnd();
        }
        // Appends whatever follows the last escape.
        fields.append(field + part.mid(at));
    }
    return fields;
}

TEST(AuditLog, EveryFieldIsKeptAndACommaInsideOneIsNoSeparator)
{
    struct Case {
        QStringList fields;
        const char *written;
    };
    const Case cases[] = {
        {{QStringLiteral("5"), QStringLiteral("0"), QStringLiteral("63"), QStringLiteral("0")}, "5,0,63,0"},
        {{QStringLiteral("1,0"), QStringLiteral("2")}, R"(1\x2C0,2)"},
        {{QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("2")}, "1,0,2"},
        {{QStringLiteral("1\\x2C0")}, R"(1\x5Cx2C0)"},
        {{QStringLiteral("a\nb"), QStringLiteral("c\r")}, R"(a\x0Ab,c\x0D)"},
        {{QStringLiteral("\" outcome=\"done")}, R"(\x22 outcome=\x22done)"},
        {{QString(), QStringLiteral(",")}, R"(,\x2C)"},
        {{QString::fromUtf16(u"x\u2028y"), QStringLiteral("Şube")}, R"(x\u{2028}y,Şube)"},
    };
    for (const Case &c : cases) {
        AuditLog::Entry entry{QStringLiteral("demo"),
                              QStringLiteral("127.0.0.1"),
                              QStringLiteral("1"),
                              QStringLiteral("resetle"),
                              c.fields,
                              QStringLiteral("done")};
        const QString line = AuditLog::line(QStringLiteral("T"), entry);
        EXPECT_TRUE(line.contains(QStringLiteral(" fields=\"%1\" ").arg(QString::fromUtf8(c.written))))
            << line.toStdString();
        // Exactly one newline, the record's own line end, so no field can split an entry.
        EXPECT_EQ(line.count(u'\n'), 1) << line.toStdString();
        // Round trip: reading the line back must give the original fields.
        EXPECT_EQ(readFields(line), c.fields) << line.toStdString();
    }

    // Past the sixteen fields an older line kept, and longer than forty characters each.
    QStringList many;
    // 30 fields of 50 repeated letters, a to z and then a to d.
    for (int i = 0; i < 30; ++i)
        many.append(QString(50, QChar(u'a' + i % 26)));
    const AuditLog::Entry entry{QStringLiteral("demo"),
                                QStringLiteral("127.0.0.1"),
                                QStringLiteral("1"),
                                QStringLiteral("resetle"),
                                many,
                                QStringLiteral("done")};
    EXPECT_EQ(readFields(AuditLog::line(QStringLiteral("T"), entry)), many);
}

// The program as an operator runs it: a hash from --hash-password in a configuration, a login with it,
// and the audit file named on the command line.
TEST_F(ServerSecurityTest, TheProgramLogsInWithAHashFromItsCommandLineAndAuditsToTheFileNamed)
{
    QProcess hasher;
    // Runs the server program named by KORVEL_SERVER_BIN in its password-hashing mode.
    hasher.start(QStringLiteral(KORVEL_SERVER_BIN), {QStringLiteral("--hash-password")});
    ASSERT_TRUE(hasher.waitForStarted());
    // The password is sent on stdin with a newline; closing the write channel gives the program
    // end of input.
    hasher.write("Parola 42\n");
    hasher.closeWriteChannel();
    ASSERT_TRUE(hasher.waitForFinished(20000));
    ASSERT_EQ(hasher.exitCode(), 0) << hasher.readAllStandardError().toStdString();
    // trimmed() drops the newline after the printed hash.
    const QByteArray hash = hasher.readAllStandardOutput().trimmed();
    ASSERT_TRUE(PasswordHash::verify(hash, QStringLiteral("Parola 42"))) << hash.toStdString();

    const QString configPath = dir.filePath(QStringLiteral("korvel.json"));
    QFile config(configPath);
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"groups":[{"name":"G","devices":[{"type":"VNA310","name":"A","serial":"7"}]}],)"
                 R"("pace":{"values":0,"inputs":0,"messages":0},)"
                 R"("users":[{"name":"op","passwordHash":")" +
                 hash + R"(","haklar":[3,1],"tblhaklar":[1,3,7,3,255,7],"devices":"*"}]})");
    config.close();

    const quint16 port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(KORVEL_SERVER_BIN),
                 {QStringLiteral("--port"), QString::number(port), QStringLiteral("--config"), configPath,
                  QStringLiteral("--audit-log"), auditPath});
    ASSERT_TRUE(server.waitForStarted());
    // Polls with a throwaway connection until the server accepts, for up to 10 s, since listening
    // starts some time after waitForStarted.
    const bool listening = QTest::qWaitFor(
        [&] {
            QTcpSocket knock;
            knock.connectToHost(QHostAddress::LocalHost, port);
            return knock.waitForConnected(200);
        },
        10000);
    ASSERT_TRUE(listening);
    auto client = std::make_unique<TestClient>(port);
    ASSERT_TRUE(client->connected());
    client->login(QStringLiteral("op"), QStringLiteral("Parola 42"));
    const QList<QByteArray> replies = client->untilPong();
    ASSERT_FALSE(replies.isEmpty());
    EXPECT_TRUE(replies.first().startsWith("cihazlar"));
    client->request(QStringLiteral("resetle"), {QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("0"),
                                                QStringLiteral("0"), QStringLiteral("0")});
    client->untilPong();
    // The audit file is read only after the process has exited.
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(5000));
    const QStringList audit = fileLines(auditPath);
    // One line: the login and pings leave none, and the reset leaves one.
    ASSERT_EQ(audit.size(), 1);
    EXPECT_TRUE(audit[0].endsWith(QStringLiteral(R"(user="op" address="127.0.0.1" device="7" verb="resetle" )"
                                                 R"(fields="0,0,0,0" outcome="done")")))
        << audit[0].toStdString();
}

} // namespace korvel::server::test
