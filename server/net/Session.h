#pragma once

#include "server/net/RequestAssembler.h"
#include "server/net/Stream.h"

#include <QByteArray>
#include <QString>

#include <asio/ip/tcp.hpp>

#include <chrono>
#include <memory>

namespace korvel::server
{

class EventLoop;
struct Request;
struct ServerOptions;

// One client connection, in plain TCP or TLS: reassembles its requests, hands them over one by one in
// order, and writes the replies, within a bounded backlog. What a request means is the business of
// the class that derives from it. It holds no read buffer while idle: it waits for readiness and reads
// into the loop's shared buffer, keeping only an unfinished request. It handles a bounded number of
// requests per turn and stops reading while its replies pile up, so a client that sends much and
// reads nothing cannot take the loop from the others.
class Session : public std::enable_shared_from_this<Session>
{
public:
    using Clock = std::chrono::steady_clock;

    Session(asio::ip::tcp::socket socket, EventLoop &loop, quint64 id, QString address);
    virtual ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void start();
    // One turn: handles the requests received within the turn's budget, reads more when they are done.
    void turn();
    quint64 id() const { return m_id; }
    const QString &address() const { return m_address; }
    // Address and port, for the log.
    QString peer() const;
    bool finished() const { return m_finished; }
    // Ends the connection now; ended() gets the reason. A quiet end is not logged.
    void finish(const QString &reason, bool quiet = false);
    // Whether one of its deadlines has passed; closeExpired() then closes it with the reason.
    bool expired(Clock::time_point now) const;
    void closeExpired(Clock::time_point now);

protected:
    // The next request, in the order the client sent them.
    virtual void handle(const Request &request) = 0;
    // A request refused, by the session or by what handled it.
    virtual void refused(const QString &why, const QString &verb = {}) = 0;
    // The connection ends, for this reason; called once, before the socket closes.
    virtual void ended(const QString &reason, bool quiet) = 0;
    // Why a deadline of the derived class has passed, or nothing.
    virtual QString overdue(Clock::time_point now) const = 0;

    // Queues a reply; false, and the connection ended, when the client has stopped reading.
    bool send(const QByteArray &bytes);
    // Writes what the socket takes now, and waits to write the rest.
    void flush();
    qint64 backlog() const { return m_out.size() - m_outStart; }
    // Takes another turn soon, from the loop's queue.
    void resumeLater();
    // While held, requests wait: the connection is only watched, to learn whether its client has gone.
    void hold();
    bool held() const { return m_held; }
    void unhold() { m_held = false; }
    // Takes what the client sent behind a hold, to learn whether it has gone. False when it has, or
    // when enough waits that reading on would only cost memory.
    bool readWhileHeld();

    EventLoop &loop() const { return m_loop; }
    const ServerOptions &options() const { return m_options; }
    asio::ip::tcp::socket &socket() { return m_stream.socket(); }
    int requests() const { return m_requests; }
    Clock::time_point started() const { return m_started; }
    Clock::time_point lastRequest() const { return m_lastRequest; }
    // The idle time counts from now, as if a request had come.
    void restartIdleClock() { m_lastRequest = Clock::now(); }

private:
    void waitReadable();
    void watchWhileHeld();
    // Why the connection ends after an error of the stream.
    QString endReason(const asio::error_code &ec, const QString &whenClosed) const;

    Stream m_stream;
    EventLoop &m_loop;
    const ServerOptions &m_options;
    quint64 m_id;
    QString m_address;
    RequestAssembler m_assembler;
    QByteArray m_out;
    qsizetype m_outStart = 0;
    quint16 m_port = 0;
    bool m_held = false;
    bool m_watchingHeld = false; // waiting to learn whether the client of a held connection has gone
    bool m_endOfStream = false;  // the client sends no more: answer what came, then close
    bool m_finished = false;
    bool m_reading = false; // a read turn is waiting or scheduled
    bool m_inTurn = false;  // handling requests; replies are written at the end of the turn
    bool m_writing = false; // waiting to be able to write
    bool m_paused = false;  // not reading while replies wait
    bool m_heavy = false;   // its last turn used the whole budget; it works from the loop's queue
    int m_requests = 0;
    int m_windowRequests = 0;
    Clock::time_point m_windowStart;
    Clock::time_point m_started;
    Clock::time_point m_lastRequest;
    Clock::time_point m_lastWrite;
};

} // namespace korvel::server
