// korvel-server: the reference data server with simulated field devices.
#include "server/KorvelServer.h"
#include "server/auth/PasswordHash.h"
#include "server/core/Clock.h"
#include "server/core/ServerLog.h"
#include "server/directory/ServerConfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <iostream>
#include <string>
#include <sys/resource.h>

using namespace korvel::server;

namespace
{

// A thousand clients need more descriptors than the usual soft limit of 1024.
void raiseDescriptorLimit()
{
    // Nothing changes when getrlimit fails or the soft limit already equals the hard one, and the
    // result of setrlimit is not checked, so the server starts with whatever limit it then has.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Every refused start prints one line to standard error and exits with status 2.
int fail(const QString &text)
{
    std::fprintf(stderr, "korvel-server: %s\n", qPrintable(text));
    return 2;
}

// The password is the first line of standard input, without its line end.
int printPasswordHash()
{
    std::string line;
    // A failed read with text in the line is a last line without a line end, so input "secret"
    // with no newline is still taken.
    if (!std::getline(std::cin, line) && line.empty())
        return fail(QStringLiteral("no password on standard input"));
    // Drops the carriage return of a CRLF line end, so the hash covers only the typed password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty())
        return fail(QStringLiteral("the password is empty"));
    // The hash goes to standard output and the program exits; no server is built and no socket is
    // opened.
    std::printf("%s\n", PasswordHash::make(QString::fromStdString(line)).constData());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // This runs first, before Qt or the server open any descriptor.
    raiseDescriptorLimit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvel-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVEL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Korvel data server with simulated field devices."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption listenOption(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                          QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port."),
                                        QStringLiteral("N"), QStringLiteral("17814"));
    const QCommandLineOption configOption(QStringLiteral("config"),
                                          QStringLiteral("JSON file with users, devices and pace; the "
                                                         "built-in demo data when absent."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption auditOption(QStringLiteral("audit-log"),
                                         QStringLiteral("Append a line for every command that changes a "
                                                        "device, and every refused request, to FILE."),
                                         QStringLiteral("FILE"));
    const QCommandLineOption hashOption(QStringLiteral("hash-password"),
                                        QStringLiteral("Read a password from standard input, print its "
                                                       "Argon2id hash for \"passwordHash\" and exit."));
    const QCommandLineOption tlsCertOption(QStringLiteral("tls-cert"),
                                           QStringLiteral("Speak TLS with this certificate (PEM, the chain "
                                                          "after it); with --tls-key."),
                                           QStringLiteral("FILE"));
    const QCommandLineOption tlsKeyOption(QStringLiteral("tls-key"),
                                          QStringLiteral("The private key of --tls-cert (PEM)."),
                                          QStringLiteral("FILE"));
    parser.addOptions(
        {listenOption, portOption, configOption, auditOption, hashOption, tlsCertOption, tlsKeyOption});
    // process ends the program itself for --help, --version or an unknown option.
    parser.process(app);

    // Checked before the address and port, so a bad --listen or --port does not stop hashing.
    if (parser.isSet(hashOption))
        return printPasswordHash();

    const QHostAddress address(parser.value(listenOption));
    // A text that QHostAddress cannot parse yields a null address; "localhost" is refused here
    // because it is a name, not an address.
    if (address.isNull())
        return fail(QStringLiteral("not an address: %1").arg(parser.value(listenOption)));
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // toUInt takes any unsigned number, so 70000 gets past it and is refused by the bound; 0 is
    // accepted.
    if (!portOk || port > 65535)
        return fail(QStringLiteral("not a port: %1").arg(parser.value(portOption)));

    // The demo data is used unless a file is given; a file that loads replaces it whole, and one
    // that fails to read or parse ends the start.
    ServerConfig config = ServerConfig::demo();
    if (parser.isSet(configOption)) {
        QFile file(parser.value(configOption));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        QString error;
        const std::optional<ServerConfig> loaded = ServerConfig::fromJson(file.readAll(), &error);
        if (!loaded)
            return fail(QStringLiteral("%1: %2").arg(file.fileName(), error));
        config = *loaded;
    }
    // Options given on the command line override the same settings from the file.
    if (parser.isSet(auditOption))
        config.auditLog = parser.value(auditOption);
    if (parser.isSet(tlsCertOption))
        config.tls.cert = parser.value(tlsCertOption);
    if (parser.isSet(tlsKeyOption))
        config.tls.key = parser.value(tlsKeyOption);

    const SystemClock clock;
    const ServerLog log;
    KorvelServer server(config, clock, log, config.limits);
    // Enabling TLS with only one of the two files is refused before anything listens.
    if (config.tls.enabled() && (config.tls.cert.isEmpty() || config.tls.key.isEmpty()))
        return fail(QStringLiteral("TLS needs both --tls-cert and --tls-key"));
    if (!server.listen(address, quint16(port)))
        return fail(QStringLiteral("cannot listen on %1:%2: %3")
                        .arg(address.toString())
                        .arg(port)
                        .arg(server.errorString()));
    // The server's own loop serves until SIGINT or SIGTERM; Qt only supplies the data types.
    server.run();
    return 0;
}
