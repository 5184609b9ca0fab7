#pragma once

#include "history/HistoryDatabase.h"

#include <QObject>
#include <vector>

namespace korvel
{
class Environment;
class RequestLedger;
class Ticker;
struct Arrival;
struct ClientState;
} // namespace korvel

namespace korvel::history
{

class HistoryStore;

// The user's own trail: every command and settings write the user sent becomes an event of its device,
// "Kullanıcı demo: C3 devreye alındı, 310001", with the answer it got: "yanıt: cihaz hatta değil" when
// the server said the device is not on line, "yanıt yok" when nothing came within answerMs (no reply of
// the protocol acknowledges a command). It is written once its answer is known, and at the latest when
// the link goes, the user logs out or the store closes, dated when it was sent.
class UserTrail final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 answerMs = 15000;

    UserTrail(HistoryStore &store, Environment &environment, const ClientState &state, RequestLedger &ledger,
              QObject *parent = nullptr);

    // A command or write went out to the device `serial`; `what` says what it does.
    void sent(const QString &serial, const QString &what);
    // Whatever still waits for its answer is written as unanswered.
    void settleAll();

private:
    void arrived(const Arrival &arrival);
    void onTick();
    void settle(std::size_t index, const QString &answer);

    HistoryStore &m_store;
    Environment &m_environment;
    const ClientState &m_state;
    Ticker *m_timer;
    std::vector<Event> m_waiting;
};

} // namespace korvel::history
