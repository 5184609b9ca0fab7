#include "server/net/Session.h"

#include "server/core/ServerOptions.h"
#include "server/net/EventLoop.h"
#include "server/net/Request.h"

#include <asio/error.hpp>

namespace korvel::server
{

namespace
{

// Work for one client in one turn, at least one request: bounded so that the others wait little.
constexpr auto turnBudget = std::chrono::microseconds(100);
constexpr int sendBufferBytes = 16 * 1024;
// Requests are not read while more replies than this wait for the client: a client that does not read
// costs a bounded amount of work, not as much as it can send.
constexpr qint64 readPauseBytes = 16 * 1024;

qint64 msBetween(Session::Clock::time_point from, Session::Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

} // namespace

Session::Session(asio::ip::tcp::socket socket, EventLoop &loop, quint64 id, QString address)
    : m_stream(std::move(socket), loop.tls(), loop.allowPlain()), m_loop(loop), m_options(loop.options()),
      m_id(id), m_address(std::move(address)), m_assembler(loop.options().maxRequestBytes)
{
    auto &stream = m_stream.socket();
    asio::error_code ec;
    const auto remote = stream.remote_endpoint(ec);
    m_port = ec ? 0 : remote.port();
    // Replies are small and each is written whole; waiting to coalesce them only adds latency.
    stream.set_option(asio::ip::tcp::no_delay(true), ec);
    stream.non_blocking(true, ec);
    // A fixed send buffer: replies are small, and a client that stops reading then stops costing work
    // after a bounded amount instead of after the megabytes an auto-tuned buffer would take.
    stream.set_option(asio::socket_base::send_buffer_size(sendBufferBytes), ec);
    m_started = m_lastRequest = m_windowStart = Clock::now();
}

Session::~Session() = default;

QString Session::peer() const
{
    return m_address + u':' + QString::number(m_port);
}

void Session::start()
{
    // Bytes may be there already; readiness that came before the first wait would not be reported.
    resumeLater();
}

void Session::resumeLater()
{
    if (m_reading || m_finished)
        return;
    m_reading = true;
    m_loop.queueTurn(shared_from_this());
}

void Session::waitReadable()
{
    m_reading = true;
    m_stream.socket().async_wait(m_stream.readWaitsForWritable() ? asio::socket_base::wait_write
                                                                 : asio::socket_base::wait_read,
                                 [self = shared_from_this()](const asio::error_code &ec) {
                                     if (ec)
                                         return;
                                     // A client whose requests cost much waits for its turn in the loop's
                                     // queue, behind the light ones that are answered at once.
                                     self->m_reading = false;
                                     if (self->m_heavy)
                                         self->resumeLater();
                                     else
                                         self->turn();
                                 });
}

QString Session::endReason(const asio::error_code &ec, const QString &whenClosed) const
{
    if (!m_stream.failure().isEmpty())
        return m_stream.failure();
    return ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::broken_pipe
               ? whenClosed
               : QString::fromStdString(ec.message());
}

void Session::turn()
{
    m_reading = false;
    if (m_finished || m_held)
        return;
    m_inTurn = true;
    const auto now = Clock::now();
    if (msBetween(m_windowStart, now) >= 1000) {
        m_windowStart = now;
        m_windowRequests = 0;
    }
    m_paused = false;
    int handled = 0;
    bool drained = false;
    bool spent = false;
    const qint64 pauseAt = std::min(readPauseBytes, m_options.noticeBacklog);
    while (!m_finished) {
        while (!m_finished && !m_held && backlog() <= pauseAt) {
            if (handled > 0 && (handled >= m_options.requestsPerTurn || Clock::now() - now > turnBudget)) {
                spent = true;
                break;
            }
            const std::optional<QByteArray> bytes = m_assembler.next();
            if (!bytes) {
                // What is left has no terminator.
                if (m_assembler.overflowed()) {
                    refused(QStringLiteral("more than %1 bytes without a terminator")
                                .arg(m_options.maxRequestBytes));
                    finish(QStringLiteral("request too long"));
                    return;
                }
                break;
            }
            ++handled;
            ++m_requests;
            m_lastRequest = now;
            if (m_options.maxRequestsPerSecond > 0 && ++m_windowRequests > m_options.maxRequestsPerSecond) {
                refused(
                    QStringLiteral("more than %1 requests in a second").arg(m_options.maxRequestsPerSecond));
                finish(QStringLiteral("too many requests"));
                return;
            }
            handle(Request::parse(*bytes));
        }
        if (m_finished || m_held)
            break;
        if (backlog() > pauseAt) {
            // Read on once the client has taken its replies; flush resumes.
            m_paused = true;
            break;
        }
        if (spent) {
            m_heavy = true;
            resumeLater();
            break;
        }
        if (m_endOfStream)
            break;
        if (drained) {
            waitReadable();
            break;
        }
        asio::error_code ec;
        if (!m_stream.decided() && !m_stream.decide(ec)) {
            if (ec == asio::error::would_block)
                waitReadable();
            else
                finish(m_stream.failure());
            break;
        }
        auto &buffer = m_loop.readBuffer();
        const size_t n = m_stream.read(buffer.data(), buffer.size(), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) {
            waitReadable();
            break;
        }
        if (ec == asio::error::eof) {
            // A half-close: every complete request has been handled; their replies still go out,
            // and flush() closes the connection once they have.
            m_endOfStream = true;
            break;
        }
        if (ec) {
            finish(endReason(ec, QStringLiteral("closed by the client")));
            return;
        }
        // A short read emptied the socket; anything later is reported as new readiness.
        drained = m_stream.plain() && n < buffer.size();
        m_assembler.append(QByteArrayView(buffer.data(), qsizetype(n)));
    }
    // Requests handled well within the budget make the client light again; a turn that found
    // nothing to do says nothing about the cost of its requests.
    if (handled > 0 && !spent && Clock::now() - now < turnBudget / 4)
        m_heavy = false;
    m_inTurn = false;
    flush();
}

void Session::hold()
{
    m_held = true;
    if (!m_watchingHeld)
        watchWhileHeld();
}

// A held connection is watched, so that one whose client goes away ends at once rather than when its
// turn comes.
void Session::watchWhileHeld()
{
    m_watchingHeld = true;
    m_stream.socket().async_wait(asio::socket_base::wait_read,
                                 [self = shared_from_this()](const asio::error_code &ec) {
                                     self->m_watchingHeld = false;
                                     if (!ec && !self->m_finished && self->m_held && self->readWhileHeld())
                                         self->watchWhileHeld();
                                 });
}

bool Session::readWhileHeld()
{
    auto &buffer = m_loop.readBuffer();
    while (!m_finished && m_assembler.pendingBytes() <= readPauseBytes) {
        asio::error_code ec;
        const size_t n = m_stream.read(buffer.data(), buffer.size(), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again)
            return true;
        if (ec) {
            finish(endReason(ec, QStringLiteral("closed by the client while its login waited")));
            return false;
        }
        m_assembler.append(QByteArrayView(buffer.data(), qsizetype(n)));
    }
    return false;
}

bool Session::send(const QByteArray &bytes)
{
    if (m_finished)
        return false;
    if (backlog() + bytes.size() > m_options.replyBacklog) {
        finish(QStringLiteral("client stopped reading (%1 bytes waiting)").arg(backlog()));
        return false;
    }
    if (backlog() == 0)
        m_lastWrite = Clock::now();
    m_out.append(bytes);
    // Within a read turn the replies go out together at its end.
    if (!m_inTurn && !m_writing)
        flush();
    return true;
}

void Session::flush()
{
    if (m_finished || m_writing)
        return;
    while (backlog() > 0) {
        asio::error_code ec;
        const size_t n = m_stream.write(m_out.constData() + m_outStart, size_t(backlog()), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again)
            break;
        if (ec) {
            finish(endReason(ec, QStringLiteral("closed by the client")));
            return;
        }
        m_outStart += qsizetype(n);
        m_lastWrite = Clock::now();
    }
    if (backlog() == 0) {
        m_out.clear();
        m_outStart = 0;
        if (m_endOfStream && !m_inTurn) {
            finish(QStringLiteral("closed by the client"));
            return;
        }
    } else {
        if (m_outStart > m_out.size() / 2) {
            m_out.remove(0, m_outStart);
            m_outStart = 0;
        }
        m_writing = true;
        m_stream.socket().async_wait(m_stream.writeWaitsForReadable() ? asio::socket_base::wait_read
                                                                      : asio::socket_base::wait_write,
                                     [self = shared_from_this()](const asio::error_code &ec) {
                                         self->m_writing = false;
                                         if (!ec)
                                             self->flush();
                                     });
    }
    if (m_paused && backlog() <= std::min(readPauseBytes, m_options.noticeBacklog) / 2)
        resumeLater();
}

bool Session::expired(Clock::time_point now) const
{
    if (m_finished)
        return false;
    return (backlog() > 0 && msBetween(m_lastWrite, now) > m_options.writeStallMs) || !overdue(now).isNull();
}

void Session::closeExpired(Clock::time_point now)
{
    if (m_finished)
        return;
    if (const QString why = overdue(now); !why.isNull())
        finish(why);
    else if (backlog() > 0 && msBetween(m_lastWrite, now) > m_options.writeStallMs)
        finish(QStringLiteral("client stopped reading (%1 bytes waiting)").arg(backlog()));
}

void Session::finish(const QString &reason, bool quiet)
{
    if (m_finished)
        return;
    m_finished = true;
    ended(reason, quiet);
    m_stream.close();
    // Given back after the current turn, so that a loop over the sessions is not disturbed.
    m_out = QByteArray();
    m_assembler = RequestAssembler(m_options.maxRequestBytes);
    m_loop.sessionFinished(this);
}

} // namespace korvel::server
