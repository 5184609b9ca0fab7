// The configuration: the documented example and limits, and what is refused.
#include "server/directory/ServerConfig.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace korvel::server;

namespace
{

// Takes the first fenced json block of the README whose path the build supplies. If the file
// cannot be opened or has no such block, the result is empty, and fromJson's refusal fails the
// test with its message.
QByteArray readmeExample()
{
    QFile readme(QStringLiteral(KORVEL_SERVER_README));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    // DotMatchesEverything lets the block span lines, and the lazy .*? stops at the first closing
    // fence rather than the last one in the file.
    const auto match = QRegularExpression(QStringLiteral("```json\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption)
                           .match(text);
    return match.captured(1).toUtf8();
}

} // namespace

TEST(ServerConfig, TheDocumentedExampleLoads)
{
    QString error;
    const auto config = ServerConfig::fromJson(readmeExample(), &error);
    ASSERT_TRUE(config) << error.toStdString();
    // These counts and fields are those of the README's example, so a change to the example must
    // change them too.
    EXPECT_EQ(config->devices.size(), 5);
    EXPECT_EQ(config->devices[3].row, 7);
    EXPECT_EQ(config->devices[4].row, 6);
    EXPECT_FALSE(config->devices[4].online);
    EXPECT_TRUE(config->users[0].seesAllDevices);
    EXPECT_EQ(config->users[1].commandRights[4], 128);
    EXPECT_EQ(config->pace.inputs, 45);
}

TEST(ServerConfig, RefusesWhatTheClientCouldNotRead)
{
    // Builds a configuration of one group holding the given devices and one user, so each case
    // below changes a single device or user in a file that is otherwise accepted.
    auto file = [](const char *device, const char *user) {
        return QByteArray(R"({"groups":[{"name":"G","devices":[)") + device + "]}],\"users\":[" + user + "]}";
    };
    const char *user =
        R"({"name":"u","password":"p","haklar":[1,1],"tblhaklar":[1,1,1,1,1,1],"devices":"*"})";
    const char *device = R"({"type":"VNA310","name":"A","serial":"1"})";
    struct Case {
        QByteArray json;
        const char *why;
    };
    const Case cases[] = {
        {file(R"({"type":"VNA310","name":"A","serial":"12a"})", user), "serial"},
        {file(R"({"type":"VNA310","name":"A","serial":"1234567890"})", user), "serial"},
        {file(R"({"type":"VNA310","name":"Rôle","serial":"1"})", user), "cannot be sent"},
        {file(R"({"type":"VNA310","name":"A","serial":"1"},{"type":"VNA310","name":"B","serial":"1"})", user),
         "twice"},
        {file(device, R"({"name":"u","password":"p","haklar":[1],"tblhaklar":[1,1,1,1,1,1]})"), "haklar"},
        {file(device,
              R"({"name":"u","password":"p","haklar":[1,1],"tblhaklar":[1,1,1,1,1,1],"devices":["9"]})"),
         "unknown device"},
        {QByteArray("[1,2]"), "object"},
        {QByteArray("{\"pace\":{\"values\":-1}}"), "pace"},
    };
    QString accepted;
    // The unchanged file must load first, so each refusal below can only come from the one thing
    // its case changes.
    ASSERT_TRUE(ServerConfig::fromJson(file(device, user), &accepted)) << accepted.toStdString();
    // The client takes the serial number from the device list's own field, so a name may hold ":".
    ASSERT_TRUE(
        ServerConfig::fromJson(file(R"({"type":"VNA310","name":"A: B","serial":"1"})", user), &accepted))
        << accepted.toStdString();
    // Each case must be refused, and its error must contain the case's why, so a refusal for some
    // other cause fails too.
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(ServerConfig::fromJson(c.json, &error)) << c.json.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.why))) << error.toStdString();
    }
}

TEST(ServerConfig, TheDocumentedLimitsAreTheDefaultsAndEachCanBeSet)
{
    QFile readme(QStringLiteral(KORVEL_SERVER_README));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    auto blocks = QRegularExpression(QStringLiteral("```json\\n(.*?)```"),
                                     QRegularExpression::DotMatchesEverythingOption)
                      .globalMatch(text);
    QByteArray limits;
    // Every block is scanned and the last one that mentions "limits" is kept. If there is none,
    // limits stays empty and the load below fails.
    while (blocks.hasNext()) {
        const QString block = blocks.next().captured(1);
        if (block.contains(u"\"limits\""))
            limits = block.toUtf8();
    }
    QString error;
    const auto documented = ServerConfig::fromJson(limits, &error);
    ASSERT_TRUE(documented) << error.toStdString();
    // A default ServerOptions gives the value each limit must equal, so the README and the code's
    // defaults cannot drift apart.
    const ServerOptions defaults;
    const ServerOptions &l = documented->limits;
    EXPECT_EQ(l.maxConnections, defaults.maxConnections);
    EXPECT_EQ(l.maxConnectionsPerAddress, defaults.maxConnectionsPerAddress);
    EXPECT_EQ(l.loginDeadlineMs, defaults.loginDeadlineMs);
    EXPECT_EQ(l.idleTimeoutMs, defaults.idleTimeoutMs);
    EXPECT_EQ(l.maxRequestBytes, defaults.maxRequestBytes);
    EXPECT_EQ(l.maxRequestsPerSecond, defaults.maxRequestsPerSecond);
    EXPECT_EQ(l.noticeBacklog, defaults.noticeBacklog);
    EXPECT_EQ(l.replyBacklog, defaults.replyBacklog);
    EXPECT_EQ(l.writeStallMs, defaults.writeStallMs);
    EXPECT_EQ(l.loginBackoffMs, defaults.loginBackoffMs);
    EXPECT_EQ(l.loginBackoffCeilingMs, defaults.loginBackoffCeilingMs);
    EXPECT_EQ(l.loginFreeFailures, defaults.loginFreeFailures);
    EXPECT_EQ(l.loginQueue, defaults.loginQueue);
    EXPECT_EQ(l.loginsPerAddress, defaults.loginsPerAddress);

    // Only two limits are set: loginSeconds 3 becomes loginDeadlineMs 3000, requestsPerSecond 0 is
    // taken as it stands, and a limit not named, such as idleTimeoutMs, keeps its default.
    const auto set =
        ServerConfig::fromJson(R"({"limits": {"loginSeconds": 3, "requestsPerSecond": 0}})", &error);
    ASSERT_TRUE(set) << error.toStdString();
    EXPECT_EQ(set->limits.loginDeadlineMs, 3000);
    EXPECT_EQ(set->limits.maxRequestsPerSecond, 0);
    EXPECT_EQ(set->limits.idleTimeoutMs, defaults.idleTimeoutMs);

    struct Bad {
        const char *json;
        const char *error;
    };
    // A misspelt key, a zero count, a fraction and a quoted number are each refused with a message
    // that names the key.
    for (const Bad &bad :
         {Bad{R"({"limits": {"conections": 5}})", "unknown limit \"conections\""},
          Bad{R"({"limits": {"connections": 0}})", "\"connections\" must be a whole number"},
          Bad{R"({"limits": {"idleSeconds": 1.5}})", "\"idleSeconds\" must be a whole number"},
          Bad{R"({"limits": {"requestBytes": "4096"}})", "\"requestBytes\" must be"}}) {
        // Cleared so that a message left from an earlier call cannot satisfy the check for this
        // one.
        error.clear();
        EXPECT_FALSE(ServerConfig::fromJson(bad.json, &error)) << bad.json;
        EXPECT_TRUE(error.contains(QString::fromUtf8(bad.error))) << error.toStdString();
    }
}
