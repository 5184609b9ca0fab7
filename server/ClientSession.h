#pragma once

#include "server/net/Session.h"

#include <memory>

namespace korvel::server
{

class KorvelServer;
struct Outcome;
struct UserAccount;

// A client's session with the server: its login, through the throttle and the queue of password
// checks, then its requests, answered by the server's handler (a field device's later, when the device
// has answered) and audited before their replies, and the notices of what the user sees. Before a
// login, what the connection does is counted with the address's noise rather than logged.
class ClientSession final : public Session
{
public:
    ClientSession(asio::ip::tcp::socket socket, KorvelServer &server, quint64 id, QString address);
    ~ClientSession() override;

    UserAccount *user() const { return m_user; }
    // An unsolicited notice; dropped while the client is behind with reading.
    void sendNotice(const QByteArray &bytes);

protected:
    void handle(const Request &request) override;
    void refused(const QString &why, const QString &verb = {}) override;
    void ended(const QString &reason, bool quiet) override;
    QString overdue(Clock::time_point now) const override;

private:
    struct LoginAttempt;

    std::shared_ptr<ClientSession> self();
    void askFieldDevice(const Request &request, const Outcome &outcome);
    void audit(const Request &request, const QString &outcome);
    void login(const Request &request);
    bool holdLogin();
    void releaseLogin();
    void checkLogin();
    void checked(const QString &name, const UserAccount *account);
    void checkDropped();
    void loginChecked(const QString &name, const UserAccount *account);
    void endLoginAttempt();
    void refuseUnchecked();
    void refuseLogin();
    bool loginRefused() const;

    KorvelServer &m_server;
    UserAccount *m_user = nullptr;
    // A login under way (held back, waiting for its check or being checked) or refused; none once
    // the user is in, so that an idle session keeps nothing of it.
    std::unique_ptr<LoginAttempt> m_login;
    qint64 m_messagesDelivered = 0; // the user's messages this connection was given
    int m_refusals = 0;
    int m_droppedNotices = 0;
};

} // namespace korvel::server
