#include "server/ClientSession.h"

#include "server/KorvelServer.h"
#include "server/RequestHandler.h"
#include "server/auth/LoginQueue.h"
#include "server/auth/LoginThrottle.h"
#include "server/core/Clock.h"
#include "server/core/ServerLog.h"
#include "server/devices/ReplyBuilder.h"
#include "server/directory/Directory.h"
#include "server/directory/UserReplies.h"
#include "server/field/FieldGateway.h"
#include "server/net/EventLoop.h"
#include "server/net/Request.h"

#include <asio/steady_timer.hpp>

#include <optional>
#include <utility>

namespace korvel::server
{

namespace
{

qint64 msBetween(Session::Clock::time_point from, Session::Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

} // namespace

struct ClientSession::LoginAttempt {
    QString name;
    QString password;                        // until the check is on its way
    LoginThrottle::Turn turn;                // the throttle's turn the check took
    std::optional<asio::steady_timer> timer; // a login held back, or the delay of a refusal
    quint64 checkId = 0;                     // a check waiting in the queue or running
    bool outstanding = false;                // counted in the address's share of the login checks
    bool refused = false;
};

ClientSession::ClientSession(asio::ip::tcp::socket socket, KorvelServer &server, quint64 id, QString address)
    : Session(std::move(socket), server.loop(), id, std::move(address)), m_server(server)
{
}

ClientSession::~ClientSession() = default;

std::shared_ptr<ClientSession> ClientSession::self()
{
    return std::static_pointer_cast<ClientSession>(shared_from_this());
}

bool ClientSession::loginRefused() const
{
    return m_login && m_login->refused;
}

void ClientSession::handle(const Request &request)
{
    if (loginRefused())
        return;
    if (request.verb == u"kulsifre") {
        login(request);
        return;
    }
    if (!m_user) {
        refused(QStringLiteral("request before login"), request.verb.left(40));
        return;
    }
    const Outcome outcome = m_server.handler().handle(*m_user, request, &m_messagesDelivered);
    if (outcome.field)
        return askFieldDevice(request, outcome);
    if (!outcome.refusal.isEmpty())
        refused(outcome.refusal);
    // Recorded before any reply is queued: a client never sees the answer to a command that has no line.
    if (!outcome.refusal.isEmpty())
        audit(request, QStringLiteral("refused: ") + outcome.refusal);
    else if (RequestHandler::changesDevice(request.verb))
        audit(request, outcome.deviceOffline ? QStringLiteral("device off line") : QStringLiteral("done"));
    for (const QByteArray &reply : outcome.replies) {
        if (!send(reply))
            return;
    }
    if (outcome.inputsChanged)
        m_server.broadcastInputs(*outcome.inputsChanged, outcome.previousInputs);
}

// A field device answers later; its command is recorded with what the device said, before the replies.
void ClientSession::askFieldDevice(const Request &request, const Outcome &outcome)
{
    m_server.field().submit(
        *outcome.fieldDevice, *outcome.field,
        [self = self(), request](const QList<QByteArray> &replies, const QString &result) {
            if (RequestHandler::changesDevice(request.verb))
                self->audit(request, result);
            for (const QByteArray &reply : replies) {
                if (!self->send(reply))
                    return;
            }
        });
}

void ClientSession::audit(const Request &request, const QString &outcome)
{
    const bool carriesDevice = request.verb != u"sabitleriyaz" && request.verb != u"yenimesajiste";
    AuditLog::Entry entry;
    entry.user = m_user->name;
    entry.address = address();
    entry.device = carriesDevice ? request.field(0).trimmed().left(40) : QString();
    entry.verb = request.verb.left(40);
    // Every field, whole: the request's size limit bounds the line.
    entry.fields = request.fields.mid(carriesDevice ? 1 : 0);
    entry.outcome = outcome;
    m_server.audit(entry);
}

void ClientSession::login(const Request &request)
{
    m_login = std::make_unique<LoginAttempt>();
    m_login->name = request.field(0);
    m_login->password = request.field(1);
    // An address gets a fair share of the checks: past it, a login is refused without one.
    if (!m_server.logins().enter(address(), steadyMs())) {
        refuseUnchecked();
        return;
    }
    m_login->outstanding = true;
    if (!holdLogin())
        checkLogin();
}

// Holds the login while the throttle says so; requests behind it wait with it. The throttle reserves
// nothing for a held attempt: it asks again when the time comes.
bool ClientSession::holdLogin()
{
    const qint64 wait = m_server.loginThrottle().wait(address(), m_login->name, steadyMs());
    if (wait <= 0)
        return false;
    hold();
    m_login->timer.emplace(socket().get_executor());
    m_login->timer->expires_after(std::chrono::milliseconds(wait));
    m_login->timer->async_wait([self = self()](const asio::error_code &ec) {
        if (!ec && !self->finished())
            self->releaseLogin();
    });
    return true;
}

void ClientSession::releaseLogin()
{
    // An attempt whose client has gone is dropped unchecked: it counts for nothing.
    readWhileHeld();
    if (finished() || holdLogin())
        return;
    unhold();
    checkLogin();
    flush();
    resumeLater();
}

void ClientSession::checkLogin()
{
    LoginAttempt &attempt = *m_login;
    const QString name = attempt.name;
    const QString password = std::exchange(attempt.password, QString());
    // The check takes the address's turn: the other connections it holds wait for the next period.
    attempt.turn = m_server.loginThrottle().admit(address(), name, steadyMs());
    if (!m_server.directory().slowAuthentication()) {
        loginChecked(name, m_server.checkPassword(name, password));
        return;
    }
    // An Argon2id check takes a good part of a second: it waits for a worker, and the requests behind
    // the login wait with it. The queue keeps the session until the check has run or been dropped.
    hold();
    KorvelServer *server = &m_server;
    auto account = std::make_shared<const UserAccount *>(nullptr);
    attempt.checkId = m_server.logins().submit(
        address(), [server, name, password, account] { *account = server->checkPassword(name, password); },
        [self = self(), name, account] { self->checked(name, *account); },
        [self = self()] { self->checkDropped(); });
    if (attempt.checkId == 0)
        checkDropped();
}

void ClientSession::checked(const QString &name, const UserAccount *account)
{
    m_login->checkId = 0;
    if (finished()) {
        // The check ran: a wrong password counts, though its client has gone.
        if (!account) {
            m_server.loginThrottle().failed(address(), name, steadyMs());
            m_server.loginRefused(address(), name);
        }
        return;
    }
    unhold();
    loginChecked(name, account);
    flush();
    resumeLater();
}

// The check did not get a place in the queue, or lost it to a better ranked one.
void ClientSession::checkDropped()
{
    m_login->checkId = 0;
    m_server.loginThrottle().withdraw(m_login->turn);
    unhold();
    refuseUnchecked();
    flush();
}

void ClientSession::endLoginAttempt()
{
    if (m_login && m_login->outstanding) {
        m_login->outstanding = false;
        m_server.logins().leave(address());
    }
}

void ClientSession::refuseUnchecked()
{
    m_login->password.clear();
    m_server.loginRefused(address(), m_login->name, false);
    refuseLogin();
}

// A refused login closes its connection after a short delay, checked or not, so that the time of the
// answer tells nothing and a guesser cannot reconnect at full speed.
void ClientSession::refuseLogin()
{
    endLoginAttempt();
    m_user = nullptr;
    m_login->refused = true;
    m_login->timer.emplace(socket().get_executor());
    m_login->timer->expires_after(std::chrono::milliseconds(options().refusedLoginDelayMs));
    m_login->timer->async_wait([self = self()](const asio::error_code &ec) {
        if (!ec)
            self->finish(QStringLiteral("login refused"), true);
    });
}

void ClientSession::loginChecked(const QString &name, const UserAccount *account)
{
    if (!account) {
        m_server.loginThrottle().failed(address(), name, steadyMs());
        m_server.loginRefused(address(), name);
        refuseLogin();
        return;
    }
    endLoginAttempt();
    m_server.loginThrottle().succeeded(address());
    // Nothing of the attempt is kept; this may run in the handler of its timer, which outlives it.
    m_login.reset();
    m_user = m_server.directory().user(account->name);
    m_messagesDelivered = 0;
    restartIdleClock();
    for (const DeviceModel *device : m_server.directory().visibleDevices(*m_user)) {
        if (!send(ReplyBuilder::device(device->entry())))
            return;
    }
    if (send(UserReplies::viewRights(*m_user)))
        send(UserReplies::commandRights(*m_user));
}

void ClientSession::sendNotice(const QByteArray &bytes)
{
    if (finished() || !m_user)
        return;
    if (backlog() + bytes.size() > options().noticeBacklog) {
        ++m_droppedNotices;
        return;
    }
    send(bytes);
}

QString ClientSession::overdue(Clock::time_point now) const
{
    if (!m_user && !held() && !loginRefused() && msBetween(started(), now) > options().loginDeadlineMs)
        return QStringLiteral("no login within %1 s").arg(options().loginDeadlineMs / 1000.0);
    if (m_user && msBetween(lastRequest(), now) > options().idleTimeoutMs)
        return QStringLiteral("no request for %1 s").arg(options().idleTimeoutMs / 1000.0);
    return {};
}

void ClientSession::refused(const QString &why, const QString &verb)
{
    ++m_refusals;
    // Before a login a connection is anyone's noise: counted per address and summarized.
    if (!m_user)
        loop().noise().refused(address(), why, verb);
    else if (m_refusals <= options().loggedRefusalsPerConnection)
        m_server.log().line(QStringLiteral("#%1 %2 %3 refused: %4").arg(id()).arg(peer(), m_user->name, why));
}

void ClientSession::ended(const QString &reason, bool quiet)
{
    if (!m_user && !quiet)
        loop().noise().ended(address(), reason);
    else if (!quiet)
        m_server.log().line(
            QStringLiteral("#%1 %2 user %3: %4 requests, %5 refused, %6 notices dropped, %7 s; %8")
                .arg(id())
                .arg(peer(), m_user->name)
                .arg(requests())
                .arg(m_refusals)
                .arg(m_droppedNotices)
                .arg(double(msBetween(started(), Clock::now())) / 1000.0, 0, 'f', 1)
                .arg(reason));
    if (!m_login)
        return;
    // A check that has not run yet never will, and gives its turn back.
    if (m_login->checkId != 0 && m_server.logins().withdraw(m_login->checkId))
        m_server.loginThrottle().withdraw(m_login->turn);
    m_login->checkId = 0;
    endLoginAttempt();
    if (m_login->timer)
        m_login->timer->cancel();
}

} // namespace korvel::server
