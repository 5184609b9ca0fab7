#include "server/net/EventLoop.h"

#include "server/core/Clock.h"
#include "server/core/ServerLog.h"
#include "server/core/ServerOptions.h"
#include "server/net/Session.h"
#include "server/net/TlsContext.h"

#include <asio/post.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvel::server
{

namespace
{

// Descriptors kept free below the limit for the log, the configuration and the reserve descriptors.
constexpr int descriptorHeadroom = 100;
// Descriptors held back from the connections and given up when the others run out: one takes the
// waiting connection to close it, so that its client hears no at once instead of waiting in the
// backlog, and the rest stay free while accepting pauses, for whatever else the process opens then
// (the audit log reopened on SIGHUP, a field line's connection, a pipe).
constexpr int reserveDescriptors = 8;
// Connections accepted in one turn of the loop before the sessions get theirs.
constexpr int acceptsPerTurn = 64;
constexpr int acceptPauseMs = 100;
// Turns from the queue in one pass before the loop looks for new events again.
constexpr auto passBudget = std::chrono::microseconds(1000);
// Expired connections closed in one pass: thousands that reach a deadline together are closed over
// many passes, with new events served between them.
constexpr int closesPerPass = 32;
constexpr auto closePassBudget = std::chrono::microseconds(500);

} // namespace

EventLoop::EventLoop(const ServerOptions &options, const ServerLog &log) : m_options(options), m_log(log) {}

EventLoop::~EventLoop()
{
    releaseReserve();
}

SSL_CTX *EventLoop::tls() const
{
    return m_tls ? m_tls->native() : nullptr;
}

bool EventLoop::listen(const QHostAddress &address, quint16 port, std::unique_ptr<TlsContext> tls,
                       bool allowPlain, QString *error)
{
    m_tls = std::move(tls);
    m_allowPlain = allowPlain;
    // OpenSSL writes session tickets and replies to the socket itself, without MSG_NOSIGNAL: a client
    // gone before them would otherwise end the whole process with SIGPIPE.
    if (m_tls)
        std::signal(SIGPIPE, SIG_IGN);
    asio::error_code ec;
    const asio::ip::address ip = asio::ip::make_address(address.toString().toStdString(), ec);
    if (ec) {
        *error = QString::fromStdString(ec.message());
        return false;
    }
    const asio::ip::tcp::endpoint endpoint(ip, port);
    m_acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        m_acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        m_acceptor.bind(endpoint, ec);
    // Room for a burst of a thousand clients connecting at once.
    if (!ec)
        m_acceptor.listen(1024, ec);
    if (!ec)
        m_acceptor.non_blocking(true, ec);
    if (ec) {
        *error = QString::fromStdString(ec.message());
        m_acceptor.close(ec);
        return false;
    }
    m_port = m_acceptor.local_endpoint(ec).port();

    rlimit limit{};
    m_maxConnections = m_options.maxConnections;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        m_maxConnections = int(
            std::min<rlim_t>(rlim_t(m_options.maxConnections),
                             limit.rlim_cur > descriptorHeadroom ? limit.rlim_cur - descriptorHeadroom : 1));
    holdReserve();
    return true;
}

void EventLoop::start(SessionFactory factory, std::function<void(qint64 nowMs)> afterSweep)
{
    m_factory = std::move(factory);
    m_afterSweep = std::move(afterSweep);
    accept();
    sweep();
}

void EventLoop::accept()
{
    m_acceptor.async_wait(asio::socket_base::wait_read, [this](const asio::error_code &ec) {
        if (ec)
            return;
        holdReserve();
        for (int i = 0; i < acceptsPerTurn; ++i) {
            const int descriptor =
                ::accept4(m_acceptor.native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (descriptor >= 0) {
                accepted(descriptor);
                continue;
            }
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return accept();
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM)
                return outOfDescriptors(error);
            // A connection reset while it waited, and the like: the next one.
        }
        // More may be waiting; the sessions get their turn first.
        asio::post(m_io, [this] {
            if (m_acceptor.is_open())
                accept();
        });
    });
}

void EventLoop::accepted(int descriptor)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    ::getpeername(descriptor, reinterpret_cast<sockaddr *>(&peer), &length);
    asio::ip::tcp::socket socket(m_io);
    asio::error_code ec;
    socket.assign(peer.ss_family == AF_INET6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), descriptor, ec);
    if (ec) {
        ::close(descriptor);
        return;
    }
    const auto remote = socket.remote_endpoint(ec);
    const QString address = ec ? QStringLiteral("?") : QString::fromStdString(remote.address().to_string());
    int &fromAddress = m_perAddress[address];
    if (qsizetype(m_sessions.size()) >= m_maxConnections ||
        fromAddress >= m_options.maxConnectionsPerAddress) {
        if (fromAddress == 0)
            m_perAddress.remove(address);
        ++m_turnedAway;
        socket.close(ec);
        return;
    }
    ++fromAddress;
    auto session = m_factory(std::move(socket), ++m_nextId, address);
    m_sessions.emplace(session.get(), session);
    ++m_sessionCount;
    session->start();
}

void EventLoop::outOfDescriptors(int error)
{
    ++m_exhaustions;
    const qint64 now = steadyMs();
    if (now - m_lastExhaustionLine >= m_options.summaryIntervalMs) {
        m_lastExhaustionLine = now;
        m_log.line(QStringLiteral("out of descriptors (%1) with %2 connections: accepting paused")
                       .arg(QString::fromLocal8Bit(std::strerror(error)))
                       .arg(m_sessions.size()));
    }
    // Taken back only when accepting resumes: until then the process is not left without a descriptor.
    if (!m_reserve.empty()) {
        releaseReserve();
        const int shed = ::accept4(m_acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
        if (shed >= 0) {
            ::close(shed);
            ++m_turnedAway;
        }
    }
    m_acceptPause.expires_after(std::chrono::milliseconds(acceptPauseMs));
    m_acceptPause.async_wait([this](const asio::error_code &ec) {
        if (!ec && m_acceptor.is_open())
            accept();
    });
}

void EventLoop::holdReserve()
{
    while (m_reserve.size() < size_t(reserveDescriptors)) {
        const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return;
        m_reserve.push_back(descriptor);
    }
}

void EventLoop::releaseReserve()
{
    for (const int descriptor : m_reserve)
        ::close(descriptor);
    m_reserve.clear();
}

void EventLoop::sessionFinished(Session *session)
{
    auto it = m_perAddress.find(session->address());
    if (it != m_perAddress.end() && --*it <= 0)
        m_perAddress.erase(it);
    --m_sessionCount;
    // Erased after the current turn: a loop over the sessions may be running.
    asio::post(m_io, [this, session] { m_sessions.erase(session); });
}

void EventLoop::queueTurn(std::shared_ptr<Session> session)
{
    m_turns.push_back(std::move(session));
    if (!m_draining) {
        m_draining = true;
        asio::post(m_io, [this] { drainTurns(); });
    }
}

void EventLoop::drainTurns()
{
    const auto start = std::chrono::steady_clock::now();
    // Only the turns queued before this pass: a session that queues itself again waits for the next.
    for (size_t n = m_turns.size(); n > 0 && !m_turns.empty(); --n) {
        const std::shared_ptr<Session> session = std::move(m_turns.front());
        m_turns.pop_front();
        session->turn();
        if (std::chrono::steady_clock::now() - start > passBudget)
            break;
    }
    if (m_turns.empty())
        m_draining = false;
    else
        asio::post(m_io, [this] { drainTurns(); });
}

void EventLoop::sweep()
{
    if (m_stopping)
        return;
    const int interval = std::clamp(
        std::min({m_options.loginDeadlineMs, m_options.idleTimeoutMs, m_options.writeStallMs}) / 4, 10, 1000);
    m_sweep.expires_after(std::chrono::milliseconds(interval));
    m_sweep.async_wait([this](const asio::error_code &ec) {
        if (ec)
            return;
        // Finding the expired costs little per connection; closing them is spread over passes. While
        // the last sweep's are still being closed, this one finds nothing new to do.
        if (m_expired.empty()) {
            const auto now = Session::Clock::now();
            for (const auto &[raw, session] : m_sessions) {
                if (session->expired(now))
                    m_expired.push_back(session);
            }
            if (!m_expired.empty())
                asio::post(m_io, [this] { closeExpired(); });
        }
        // No malloc_trim() here: after thousands of connections close at once it holds the allocator
        // for a hundred milliseconds and more, on the loop or, from another thread, through the
        // arena's lock. What they freed serves the next connections; the top of the heap goes back
        // to the system by itself.
        if (m_afterSweep)
            m_afterSweep(steadyMs());
        sweep();
    });
}

void EventLoop::closeExpired()
{
    const auto start = Session::Clock::now();
    for (int i = 0; i < closesPerPass && !m_expired.empty(); ++i) {
        const std::shared_ptr<Session> session = std::move(m_expired.front());
        m_expired.pop_front();
        session->closeExpired(start);
        if (Session::Clock::now() - start > closePassBudget)
            break;
    }
    if (!m_expired.empty())
        asio::post(m_io, [this] { closeExpired(); });
}

void EventLoop::stop(const QString &reason)
{
    m_stopping = true;
    asio::error_code ec;
    m_acceptor.close(ec);
    m_acceptPause.cancel();
    m_sweep.cancel();
    releaseReserve();
    const auto sessions = std::move(m_sessions);
    m_sessions.clear();
    m_turns.clear();
    m_expired.clear();
    for (const auto &[raw, session] : sessions)
        session->finish(reason);
}

void EventLoop::summarize(double seconds)
{
    if (m_turnedAway > 0 || m_exhaustions > 0)
        m_log.line(QStringLiteral("%1 connections turned away in %2 s (%3 held, at most %4, %5 per address); "
                                  "descriptors ran out %6 times")
                       .arg(m_turnedAway)
                       .arg(seconds, 0, 'f', 0)
                       .arg(m_sessions.size())
                       .arg(m_maxConnections)
                       .arg(m_options.maxConnectionsPerAddress)
                       .arg(m_exhaustions));
    m_noise.summarize(m_log, seconds);
    m_turnedAway = m_exhaustions = 0;
}

} // namespace korvel::server
