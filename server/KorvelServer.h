#pragma once

#include "server/RequestHandler.h"
#include "server/auth/AuditLog.h"
#include "server/auth/LoginQueue.h"
#include "server/auth/LoginRefusals.h"
#include "server/auth/LoginThrottle.h"
#include "server/core/ServerOptions.h"
#include "server/directory/Directory.h"
#include "server/net/TlsContext.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <random>
#include <thread>

namespace korvel::server
{

class Clock;
class EventLoop;
class FieldGateway;
class ServerLog;

// The data server: wires the network, the logins, the directory, the simulated devices and the field
// gateway together, and sends the unsolicited notices at the configured pace. Everything runs on one
// thread, driven by the network's event loop.
//
// The loop runs in one of three ways: run() serves on the calling thread until close() or a signal
// (the program); runOnOwnThread() serves on a thread of the server's own (load and fairness tests);
// otherwise, inside a program with a Qt event loop, a Qt timer polls it every millisecond, so that a
// client and the server can share one thread (the end-to-end tests).
class KorvelServer final : public QObject
{
    Q_OBJECT
public:
    KorvelServer(const ServerConfig &config, const Clock &clock, const ServerLog &log,
                 ServerOptions options = {}, QObject *parent = nullptr);
    ~KorvelServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return m_error; }
    quint16 port() const;
    qsizetype sessionCount() const;
    // Stops listening and ends every connection.
    void close();
    // Serves on this thread until close(), SIGINT or SIGTERM.
    void run();
    void runOnOwnThread();

    const ServerOptions &options() const { return m_options; }
    const ServerLog &log() const { return m_log; }
    EventLoop &loop() { return *m_loop; }
    Directory &directory() { return m_directory; }
    RequestHandler &handler() { return m_handler; }
    FieldGateway &field() { return *m_field; }
    LoginThrottle &loginThrottle() { return m_throttle; }
    // The password checks waiting for a worker, and each address's share of them.
    LoginQueue &logins() { return *m_logins; }
    // One password check, on any thread; counted.
    const UserAccount *checkPassword(const QString &name, const QString &password);
    qint64 passwordChecks() const { return m_passwordChecks.load(); }
    // One line in the audit log, when there is one; a line that cannot be written is said in the log.
    void audit(const AuditLog::Entry &entry);
    // A refused login, counted for the summary; unchecked when it was refused for the queue or the
    // address's share.
    void loginRefused(const QString &address, const QString &user, bool checked = true);

    // The notices; the pace timers call them, tests call them directly.
    void sendValueNotices();
    void changeFieldInput();
    void postMessage(UserAccount &user, ServerMessage message);
    void postSimulatedMessage();
    void broadcastInputs(DeviceModel &device, quint8 previous);
    // A notice to every logged-in user who sees the device.
    void noticeViewers(const DeviceModel &device, const QByteArray &notice);

private:
    struct Timers;

    void pace(size_t timer, int seconds, void (KorvelServer::*notice)());
    void afterSweep(qint64 nowMs);
    void summarize(qint64 nowMs, bool now = false);
    void closeNow();
    void listenForHangup();

    const Clock &m_clock;
    const ServerLog &m_log;
    ServerOptions m_options;
    Directory m_directory;
    RequestHandler m_handler;
    LoginThrottle m_throttle;
    LoginRefusals m_refusals;
    AuditLog m_audit;
    QString m_auditPath;
    QStringList m_clearPasswordUsers;
    bool m_auditFailed = false;
    TlsSettings m_tlsSettings;
    std::unique_ptr<EventLoop> m_loop;
    std::unique_ptr<Timers> m_timers;
    std::unique_ptr<FieldGateway> m_field;
    // Argon2id checks off the loop; stopped before the rest goes.
    std::unique_ptr<LoginQueue> m_logins;
    QString m_error;
    std::atomic<qint64> m_passwordChecks{0};
    std::atomic<bool> m_ownLoop{false};
    std::thread m_thread;
    QTimer m_pump;
    qint64 m_lastSummary = 0;
    std::mt19937 m_random{17814};
    int m_simulatedMessages = 0;
    size_t m_nextMessageUser = 0;
};

} // namespace korvel::server
