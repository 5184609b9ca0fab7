/*
 * Turns each command the user sent into an event that waits in m_waiting until it has an answer.
 * The answer comes from an off-line arrival for its device, from the timer once answerMs has
 * passed, or from settleAll for everything still waiting. Settling puts the answer in the body and
 * hands the event, still dated when it was sent, to the store. The timer runs only while something
 * waits.
 */
#include "history/UserTrail.h"

#include "core/ClientState.h"
#include "core/Environment.h"
#include "core/Ticker.h"
#include "history/HistoryStore.h"
#include "link/RequestLedger.h"

namespace korvel::history
{

namespace
{
const QString noAnswer = QStringLiteral("yanıt yok");
} // namespace

UserTrail::UserTrail(HistoryStore &store, Environment &environment, const ClientState &state,
                     RequestLedger &ledger, QObject *parent)
    : QObject(parent), m_store(store), m_environment(environment), m_state(state),
      m_timer(environment.makeTicker(QStringLiteral("TFrmAna.TimerKomut"), 1000, this))
{
    connect(&ledger, &RequestLedger::arrived, this, &UserTrail::arrived);
    connect(m_timer, &Ticker::ticked, this, &UserTrail::onTick);
    // Direct: the store is in its destructor, and nothing waiting may be lost.
    connect(&store, &HistoryStore::closing, this, &UserTrail::settleAll, Qt::DirectConnection);
}

void UserTrail::sent(const QString &serial, const QString &what)
{
    Event e{m_environment.now().toMSecsSinceEpoch(), serial, EventKind::Command,
            QStringLiteral("Kullanıcı %1: %2, %3").arg(m_state.userName, what, serial), QString()};
    e.user = m_state.userName;
    m_waiting.push_back(std::move(e));
    // Starting an already running ticker is assumed to keep it going; every waiting event is
    // checked on each tick.
    m_timer->start();
}

void UserTrail::arrived(const Arrival &arrival)
{
    if (arrival.kind != DataKind::OffLine)
        return;
    // The server refuses a request to a device that is not on line with "Hattayok": that is the answer.
    for (std::size_t i = m_waiting.size(); i-- > 0;) {
        if (m_waiting[i].device == arrival.serial)
            settle(i, QStringLiteral("yanıt: cihaz hatta değil"));
    }
}

void UserTrail::onTick()
{
    const qint64 now = m_environment.now().toMSecsSinceEpoch();
    for (std::size_t i = m_waiting.size(); i-- > 0;) {
        // For example, a command sent at 1000 ms is settled at the first tick at or after 16000
        // ms, since 16000 − 1000 reaches answerMs (15000).
        if (now - m_waiting[i].timeMs >= answerMs)
            settle(i, noAnswer);
    }
}

void UserTrail::settleAll()
{
    // Always index 0: each settle erases it and shifts the rest down.
    while (!m_waiting.empty())
        settle(0, noAnswer);
}

void UserTrail::settle(std::size_t index, const QString &answer)
{
    // The event is moved out before it is erased, so the store receives it intact.
    Event e = std::move(m_waiting[index]);
    m_waiting.erase(m_waiting.begin() + std::ptrdiff_t(index));
    e.body = answer;
    m_store.addEvent(std::move(e));
    if (m_waiting.empty())
        m_timer->stop();
}

} // namespace korvel::history
