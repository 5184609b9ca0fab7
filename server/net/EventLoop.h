#pragma once

#include "server/net/ConnectionNoise.h"

#include <QHostAddress>
#include <QString>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

using SSL_CTX = struct ssl_ctx_st;

namespace korvel::server
{

class ServerLog;
class Session;
class TlsContext;
struct ServerOptions;

// The server's network: one Asio event loop (epoll on Linux), whose cost per event does not grow with
// the connections held. It accepts connections within the caps (in all and per address, and below the
// descriptor limit, with a reserve of descriptors for the moment they run out), holds the sessions,
// gives turns to those with more to do than one turn allows, and sweeps the ones past a deadline.
// Everything here runs on the loop's thread.
class EventLoop final
{
public:
    using SessionFactory =
        std::function<std::shared_ptr<Session>(asio::ip::tcp::socket socket, quint64 id, QString address)>;

    EventLoop(const ServerOptions &options, const ServerLog &log);
    ~EventLoop();
    EventLoop(const EventLoop &) = delete;
    EventLoop &operator=(const EventLoop &) = delete;

    asio::io_context &io() { return m_io; }
    const ServerOptions &options() const { return m_options; }

    // Listens; the port then speaks TLS when tls is given, and plain TCP beside it only when allowed.
    // False with the reason in error.
    bool listen(const QHostAddress &address, quint16 port, std::unique_ptr<TlsContext> tls, bool allowPlain,
                QString *error);
    quint16 port() const { return m_port; }
    int maxConnections() const { return m_maxConnections; }
    // Accepts connections and makes each a session; every sweep (a few times a second) ends with
    // afterSweep, given the steady time in milliseconds.
    void start(SessionFactory factory, std::function<void(qint64 nowMs)> afterSweep);
    // Stops accepting and sweeping, and ends every session with the reason.
    void stop(const QString &reason);
    // Set once stop() has begun. A timer whose time came before, while the loop was busy, is on its way
    // and not cancelled: its handler must not start it again, or the loop never runs out of work.
    bool stopping() const { return m_stopping; }

    // The sessions, for the notices; one may have finished and not yet been given back.
    const std::unordered_map<Session *, std::shared_ptr<Session>> &sessions() const { return m_sessions; }
    // Readable from any thread.
    qsizetype sessionCount() const { return m_sessionCount.load(); }

    // For the sessions.
    SSL_CTX *tls() const;
    bool allowPlain() const { return m_allowPlain; }
    std::array<char, 32 * 1024> &readBuffer() { return m_readBuffer; }
    // Queues a turn for a session: sessions that have more to do, or whose requests cost much, take
    // turns from one queue with a time budget per pass, so the loop returns to new events between.
    void queueTurn(std::shared_ptr<Session> session);
    void sessionFinished(Session *session);
    ConnectionNoise &noise() { return m_noise; }

    // The summary lines of the connections turned away and of the noise before logins, for the last
    // seconds; the counts start again.
    void summarize(double seconds);

private:
    void accept();
    void accepted(int descriptor);
    void outOfDescriptors(int error);
    void holdReserve();
    void releaseReserve();
    void sweep();
    void closeExpired();
    void drainTurns();

    const ServerOptions &m_options;
    const ServerLog &m_log;
    asio::io_context m_io{1};
    asio::ip::tcp::acceptor m_acceptor{m_io};
    asio::steady_timer m_acceptPause{m_io};
    asio::steady_timer m_sweep{m_io};
    std::unique_ptr<TlsContext> m_tls;
    bool m_allowPlain = false;
    bool m_stopping = false;
    SessionFactory m_factory;
    std::function<void(qint64)> m_afterSweep;
    quint16 m_port = 0;
    int m_maxConnections = 0;
    quint64 m_nextId = 0;
    std::unordered_map<Session *, std::shared_ptr<Session>> m_sessions;
    std::atomic<qsizetype> m_sessionCount{0};
    QHash<QString, int> m_perAddress;
    std::deque<std::shared_ptr<Session>> m_turns;
    bool m_draining = false;
    std::deque<std::shared_ptr<Session>> m_expired; // being closed, a slice per pass
    std::vector<int> m_reserve; // given up when the descriptors run out, taken back before accepting again
    ConnectionNoise m_noise;
    qint64 m_lastExhaustionLine = -1'000'000'000;
    int m_turnedAway = 0;
    int m_exhaustions = 0;
    std::array<char, 32 * 1024> m_readBuffer{}; // every session reads into it in turn
};

} // namespace korvel::server
