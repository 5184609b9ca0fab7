/*
 * Builds the server around one asio io_context and drives its parts from there: the directory,
 * handler and throttle, the event loop and its timers, the login checkers and the field gateway.
 * listen() loads TLS when it is enabled, opens the audit log and starts the loop with a factory
 * that makes a ClientSession for each connection, plus a callback that runs after each sweep.
 * Three self-rearming pace timers send simulated value notices, flip a simulated input bit and
 * post canned messages; each walks the loop's sessions as ClientSessions. closeNow() cancels every
 * timer and signal wait and stops the gateway and the loop. The destructor then lets cancelled
 * work drain and frees the gateway, the checkers, the timers and the loop in that order.
 */
#include "server/KorvelServer.h"

#include "server/ClientSession.h"
#include "server/auth/LoginQueue.h"
#include "server/core/Clock.h"
#include "server/core/ServerLog.h"
#include "server/devices/ReplyBuilder.h"
#include "server/field/FieldGateway.h"
#include "server/net/EventLoop.h"

#include <QCoreApplication>
#include <QHash>

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>

#include <csignal>
#include <cstring>
#include <optional>

namespace korvel::server
{

// Pace slots follow the constructor's pace() calls: 0 for values, 1 for inputs, 2 for messages.
// The two signal sets and the work guard are only made by run() or runOnOwnThread().
struct KorvelServer::Timers {
    explicit Timers(asio::io_context &io)
        : pace{asio::steady_timer(io), asio::steady_timer(io), asio::steady_timer(io)}
    {
    }
    std::array<asio::steady_timer, 3> pace;
    std::optional<asio::signal_set> signals;
    std::optional<asio::signal_set> hangup;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
};

namespace
{

// A configured count above zero is used as it is. Otherwise it is one worker per hardware thread
// less one, but at least one: 8 threads give 7, and a reported 0 gives max(1, -1) = 1.
int checkerThreads(const ServerOptions &options)
{
    if (options.loginCheckers > 0)
        return options.loginCheckers;
    // The loop keeps a core of its own.
    return std::max(1, int(std::thread::hardware_concurrency()) - 1);
}

} // namespace

KorvelServer::KorvelServer(const ServerConfig &config, const Clock &clock, const ServerLog &log,
                           ServerOptions options, QObject *parent)
    : QObject(parent), m_clock(clock), m_log(log), m_options(options),
      m_directory(config, clock.now().toMSecsSinceEpoch()), m_handler(m_directory, clock),
      m_throttle(m_options), m_audit(clock), m_auditPath(config.auditLog),
      m_clearPasswordUsers(config.clearPasswordUsers()), m_tlsSettings(config.tls),
      m_loop(std::make_unique<EventLoop>(m_options, log)), m_timers(std::make_unique<Timers>(m_loop->io()))
{
    // Made once m_loop exists, since the queue is built on the loop's io_context.
    m_logins = std::make_unique<LoginQueue>(m_loop->io(), checkerThreads(m_options), m_options.loginQueue,
                                            m_options.loginsPerAddress);
    // Each notice the gateway raises for a device goes through noticeViewers() to the logged-in
    // sessions that see that device.
    m_field = std::make_unique<FieldGateway>(
        m_loop->io(), m_directory.devices(), config.field, config.registerMaps, clock, log,
        [this](const DeviceModel &device, const QByteArray &notice) { noticeViewers(device, notice); });
    // With the gateway set, RequestHandler::handle plans a field request for any device the
    // gateway has a register map for, instead of answering from the simulated models.
    m_handler.setField(m_field.get());
    m_field->start(config.pace.values);
    // A pace of zero or less leaves that notice off; the slot number must stay the same for each
    // method, since pace() rearms the timer in that slot.
    pace(0, config.pace.values, &KorvelServer::sendValueNotices);
    pace(1, config.pace.inputs, &KorvelServer::changeFieldInput);
    pace(2, config.pace.messages, &KorvelServer::postSimulatedMessage);

    // Inside a Qt program the loop is polled from Qt's, unless it gets a thread of its own.
    m_pump.setTimerType(Qt::PreciseTimer);
    m_pump.setInterval(1);
    connect(&m_pump, &QTimer::timeout, this, [this] {
        // Once run() or runOnOwnThread() has set m_ownLoop, the pump does nothing, so the
        // io_context is not driven from two places.
        if (m_ownLoop)
            return;
        asio::io_context &io = m_loop->io();
        // A context that ran out of work stays stopped and poll() would run nothing, so it is
        // restarted first.
        if (io.stopped())
            io.restart();
        io.poll();
    });
    // Without a QCoreApplication nothing delivers the timer's timeouts, so the pump only starts
    // inside a Qt program.
    if (QCoreApplication::instance())
        m_pump.start();
}

KorvelServer::~KorvelServer()
{
    close();
    m_pump.stop();
    m_field->stop();
    asio::io_context &io = m_loop->io();
    // When no thread of the server's own runs the loop, the completions of the waits cancelled by
    // close() only run if the context is polled here.
    if (!m_ownLoop || !m_thread.joinable()) {
        // Lets the cancelled operations finish, so that every session is given back.
        io.restart();
        io.poll();
    }
    if (m_thread.joinable())
        m_thread.join();
    // Results the lines posted before they stopped find the gateway gone and let go of their sessions.
    m_field.reset();
    // A second poll runs what the gateway's destruction left queued.
    io.restart();
    io.poll();
    // The checkers stop before the loop they post to goes.
    m_logins.reset();
    m_timers.reset();
    m_loop.reset();
}

quint16 KorvelServer::port() const
{
    return m_loop->port();
}

qsizetype KorvelServer::sessionCount() const
{
    return m_loop->sessionCount();
}

// The timer is rearmed only after the notice has run, so the interval counts from its end. A
// cancelled wait ends the chain, and a stopping loop does not arm it again.
void KorvelServer::pace(size_t timer, int seconds, void (KorvelServer::*notice)())
{
    if (seconds <= 0 || m_loop->stopping())
        return;
    m_timers->pace[timer].expires_after(std::chrono::seconds(seconds));
    m_timers->pace[timer].async_wait([this, timer, seconds, notice](const asio::error_code &ec) {
        if (ec)
            return;
        (this->*notice)();
        pace(timer, seconds, notice);
    });
}

bool KorvelServer::listen(const QHostAddress &address, quint16 port)
{
    std::unique_ptr<TlsContext> tls;
    if (m_tlsSettings.enabled()) {
        // A TLS context that fails to load fails the listen with m_error set, before the loop
        // listens.
        tls = TlsContext::load(m_tlsSettings, &m_error);
        if (!tls)
            return false;
    }
    const bool secure = tls != nullptr;
    if (!m_loop->listen(address, port, std::move(tls), m_tlsSettings.allowPlain, &m_error))
        return false;
    m_log.line(QStringLiteral("listening on %1:%2%6 with %3 users and %4 devices, at most %5 connections")
                   .arg(address.toString())
                   .arg(m_loop->port())
                   .arg(m_directory.users().size())
                   .arg(m_directory.devices().size())
                   .arg(m_loop->maxConnections())
                   .arg(!secure                    ? QString()
                        : m_tlsSettings.allowPlain ? QStringLiteral(" (TLS, plain TCP allowed)")
                                                   : QStringLiteral(" (TLS)")));
    if (!address.isLoopback()) {
        for (const char16_t *name : {u"demo", u"izleyici"}) {
            const QString text = QString::fromUtf16(name);
            // Each demo name is tried as its own password on the directory directly, so these
            // checks do not count in passwordChecks(). They are only tried for an address that is
            // not loopback.
            if (m_directory.authenticate(text, text))
                m_log.line(
                    QStringLiteral("WARNING: the built-in demo user \"%1\" (password \"%1\") can log in "
                                   "from the network on %2; start with --config and real users")
                        .arg(text, address.toString()));
        }
    }
    // An empty path means no audit log, and audit() then records nothing.
    if (!m_auditPath.isEmpty() && !m_audit.open(m_auditPath, &m_error))
        return false;
    if (!m_clearPasswordUsers.isEmpty())
        m_log.line(QStringLiteral("WARNING: users with a clear password in the configuration: %1; store "
                                  "\"passwordHash\" instead (korvel-server --hash-password)")
                       .arg(m_clearPasswordUsers.join(QStringLiteral(", "))));
    m_log.flush();
    // Starts the first summary period, so the first summary comes one summaryIntervalMs after
    // listening.
    m_lastSummary = steadyMs();
    m_loop->start(
        [this](asio::ip::tcp::socket socket, quint64 id, QString from) {
            // Every session the loop makes is a ClientSession, which is what lets the notice
            // methods static_cast the loop's sessions.
            return std::make_shared<ClientSession>(std::move(socket), *this, id, std::move(from));
        },
        [this](qint64 nowMs) { afterSweep(nowMs); });
    return true;
}

void KorvelServer::afterSweep(qint64 nowMs)
{
    // Runs after each sweep of the loop with its steady time in ms; the throttle and the queue
    // drop old records before the summary is considered.
    m_throttle.forget(nowMs);
    m_logins->forget(nowMs, m_options.loginMemoryMs);
    summarize(nowMs);
    m_log.flush();
}

void KorvelServer::loginRefused(const QString &address, const QString &user, bool checked)
{
    m_refusals.add(address, user, checked);
}

void KorvelServer::summarize(qint64 nowMs, bool now)
{
    // Example: with a 60000 ms interval, a last summary at 10000 and now at 75000, the line covers
    // 65 s. With now set, as in closeNow(), the interval is not waited for.
    if (!now && nowMs - m_lastSummary < m_options.summaryIntervalMs)
        return;
    const double seconds = double(nowMs - m_lastSummary) / 1000.0;
    m_lastSummary = nowMs;
    if (const QString line = m_refusals.summary(seconds, m_throttle.records()); !line.isEmpty())
        m_log.line(line);
    m_loop->summarize(seconds);
}

void KorvelServer::run()
{
    // Setting m_ownLoop and stopping the pump hands the loop to this thread alone.
    m_ownLoop = true;
    m_pump.stop();
    asio::io_context &io = m_loop->io();
    m_timers->signals.emplace(io, SIGINT, SIGTERM);
    m_timers->signals->async_wait([this](const asio::error_code &ec, int number) {
        if (ec)
            return;
        m_log.line(QStringLiteral("signal %1: stopping").arg(number));
        // closeNow() cancels both signal waits along with the timers.
        closeNow();
    });
    m_timers->hangup.emplace(io, SIGHUP);
    listenForHangup();
    // Clears a stopped state left by earlier polling through the pump.
    io.restart();
    io.run();
}

const UserAccount *KorvelServer::checkPassword(const QString &name, const QString &password)
{
    // The counter is atomic because the queued checks call this on the checker threads as well as
    // the loop.
    ++m_passwordChecks;
    return m_directory.authenticate(name, password);
}

void KorvelServer::audit(const AuditLog::Entry &entry)
{
    if (!m_audit.isOpen())
        return;
    const bool failed = !m_audit.record(entry);
    // Only a change between writing and failing is logged. A disk that stays full gives one error
    // line, and recovery one more, not one per request.
    if (failed == m_auditFailed)
        return;
    m_auditFailed = failed;
    m_log.line(!failed ? QStringLiteral("the audit log %1 is written again").arg(m_auditPath)
                       : QStringLiteral("ERROR: cannot write the audit log %1: %2")
                             .arg(m_auditPath, QString::fromLocal8Bit(std::strerror(errno))));
}

void KorvelServer::listenForHangup()
{
    // The operator has moved the audit log aside (logrotate): start a new file under the same name.
    m_timers->hangup->async_wait([this](const asio::error_code &ec, int) {
        // Rearms itself after each SIGHUP until the wait is cancelled or the loop is stopping.
        if (ec || m_loop->stopping())
            return;
        QString error;
        if (m_audit.isOpen())
            m_log.line(m_audit.reopen(&error)
                           ? QStringLiteral("SIGHUP: audit log %1 reopened").arg(m_auditPath)
                           : QStringLiteral("ERROR: SIGHUP: %1").arg(error));
        listenForHangup();
    });
}

void KorvelServer::runOnOwnThread()
{
    m_ownLoop = true;
    // The work guard keeps io.run() from returning while there is nothing to do; closeNow() resets
    // it so the thread can end.
    m_timers->work.emplace(m_loop->io().get_executor());
    m_thread = std::thread([this] { m_loop->io().run(); });
}

void KorvelServer::close()
{
    // From another thread, closeNow() is posted to the loop's thread and that thread is joined. On
    // the loop's thread, or with no thread of its own, it runs directly.
    if (m_thread.joinable() && std::this_thread::get_id() != m_thread.get_id()) {
        asio::post(m_loop->io(), [this] { closeNow(); });
        m_thread.join();
        return;
    }
    closeNow();
}

void KorvelServer::closeNow()
{
    for (auto &timer : m_timers->pace)
        timer.cancel();
    m_field->stop();
    asio::error_code ec;
    if (m_timers->signals)
        m_timers->signals->cancel(ec);
    if (m_timers->hangup)
        m_timers->hangup->cancel(ec);
    m_timers->work.reset();
    m_loop->stop(QStringLiteral("server stopping"));
    summarize(steadyMs(), true);
    m_log.flush();
}

void KorvelServer::sendValueNotices()
{
    // One wall-clock stamp for the whole round. Each device's notice is built at most once and the
    // same bytes go to all its viewers.
    const qint64 ms = m_clock.now().toMSecsSinceEpoch();
    QHash<const DeviceModel *, QByteArray> notices;
    for (const auto &[raw, session] : m_loop->sessions()) {
        // Every session the loop holds is one of this server's.
        auto &client = static_cast<ClientSession &>(*session);
        if (!client.user() || client.finished())
            continue;
        for (const DeviceModel *device : m_directory.visibleDevices(*client.user())) {
            // Field devices send their own records when they are polled.
            if (!device->isAnalyzer() || !device->entry().online || !device->entry().link.simulated())
                continue;
            auto it = notices.find(device);
            if (it == notices.end())
                it = notices.insert(device, ReplyBuilder::valueNotice(*device, ms));
            // sendNotice drops it for a client whose backlog would pass noticeBacklog.
            client.sendNotice(*it);
        }
    }
}

void KorvelServer::changeFieldInput()
{
    std::vector<DeviceModel *> candidates;
    for (const auto &device : m_directory.devices()) {
        if (device->isAnalyzer() && device->entry().online && device->entry().link.simulated())
            candidates.push_back(device.get());
    }
    if (candidates.empty())
        return;
    // m_random has a fixed seed, so the sequence of chosen devices and bits is the same on each
    // run.
    DeviceModel &device = *candidates[m_random() % candidates.size()];
    const quint8 previous = device.inputs();
    // Toggles one of the six lowest input bits: with inputs 0x05 and m_random() % 6 giving 2, the
    // new value is 0x05 ^ 0x04 = 0x01.
    device.setFieldInputs(quint8(previous ^ (1u << (m_random() % 6))));
    broadcastInputs(device, previous);
}

void KorvelServer::broadcastInputs(DeviceModel &device, quint8 previous)
{
    const QByteArray notice = ReplyBuilder::inputNotice(device, m_clock.now(), previous);
    for (const auto &[raw, session] : m_loop->sessions()) {
        auto &client = static_cast<ClientSession &>(*session);
        // Unlike noticeViewers this does not test finished(); sendNotice returns for a finished
        // session itself.
        if (client.user() && m_directory.sees(*client.user(), device))
            client.sendNotice(notice);
    }
}

void KorvelServer::noticeViewers(const DeviceModel &device, const QByteArray &notice)
{
    for (const auto &[raw, session] : m_loop->sessions()) {
        auto &client = static_cast<ClientSession &>(*session);
        if (client.user() && !client.finished() && m_directory.sees(*client.user(), device))
            client.sendNotice(notice);
    }
}

void KorvelServer::postMessage(UserAccount &user, ServerMessage message)
{
    m_directory.addMessage(user, std::move(message));
    // Only a short notice goes out, to each session of that user; the messages themselves are sent
    // in answer to a yenimesajiste request.
    const QByteArray notice = ReplyBuilder::reply(QStringLiteral("yenimesaj"));
    for (const auto &[raw, session] : m_loop->sessions()) {
        auto &client = static_cast<ClientSession &>(*session);
        if (client.user() == &user)
            client.sendNotice(notice);
    }
}

void KorvelServer::postSimulatedMessage()
{
    auto &users = m_directory.users();
    if (users.empty())
        return;
    static const char16_t *const texts[][2] = {
        {u"Gerilim dalgalanması", u"Şebekede kısa süreli gerilim düşümü kaydedildi."},
        {u"Kompanzasyon bilgisi", u"Kondansatör kademeleri yük değişimine göre yeniden düzenlendi."},
        {u"Sayaç okuma hatırlatması", u"Ay sonu TEDAŞ okuması için sayaç okuma zamanı yaklaşıyor."},
    };
    // Both counters grow by one per call, so call n goes to users[n % count] with text n % 3.
    UserAccount &user = users[m_nextMessageUser++ % users.size()];
    const auto &text = texts[m_simulatedMessages++ % 3];
    postMessage(user, {QString::fromUtf16(text[0]), QString::fromUtf16(text[1])});
}

} // namespace korvel::server
