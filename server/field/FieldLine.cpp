/*
 * Runs the Modbus requests for one TCP gateway or serial line through libmodbus, on a worker
 * thread of its own. submit appends a Job under the mutex and wakes the thread, which takes jobs
 * in order, runs each with retries, and hands the result to the Post callback together with the
 * job's done. Only the worker touches m_context, m_connected and m_failedUnits, so the mutex
 * guards just the queue and m_stopping. A unit that fails every retry is remembered, and its
 * non-probe jobs are skipped until a probe or any other answer from it clears it.
 */
#include "server/field/FieldLine.h"

#include <modbus/modbus.h>

#include <cerrno>

namespace korvel::server
{

namespace
{

bool isException(int error)
{
    // libmodbus reports Modbus exception replies as errno values from EMBXILFUN to EMBXGTAR;
    // anything outside that range is a transport or protocol error, which is retried.
    return error >= EMBXILFUN && error <= EMBXGTAR;
}

} // namespace

FieldLine::FieldLine(DeviceLink link, FieldSettings settings, Post post)
    : m_link(std::move(link)), m_settings(settings), m_post(std::move(post))
{
    if (m_link.kind == DeviceLink::Kind::ModbusTcp) {
        // The address is split at its last colon, so "gateway:502" gives host "gateway" and port
        // "502".
        const qsizetype colon = m_link.address.lastIndexOf(u':');
        const QByteArray host = m_link.address.left(colon).toUtf8();
        const QByteArray port = m_link.address.mid(colon + 1).toUtf8();
        m_context = modbus_new_tcp_pi(host.constData(), port.constData());
    } else {
        // RTU framing uses 8 data bits and 1 stop bit, with the configured speed and parity.
        m_context = modbus_new_rtu(m_link.address.toUtf8().constData(), m_link.baud, m_link.parity, 8, 1);
    }
    if (m_context) {
        // The millisecond timeout is split into seconds and microseconds: 1500 ms gives 1 s and
        // 500000 µs.
        const auto ms = uint32_t(m_settings.timeoutMs);
        modbus_set_response_timeout(m_context, ms / 1000, (ms % 1000) * 1000);
        // The gap allowed between the bytes of one answer: a whole answer's worth at the line's speed.
        modbus_set_byte_timeout(m_context, std::min(ms, 500u) / 1000, (std::min(ms, 500u) % 1000) * 1000);
    }
    // Started last, so the link, the settings and the context are in place before run reads them.
    m_thread = std::thread([this] { run(); });
}

FieldLine::~FieldLine()
{
    // The thread is joined before the context is freed, because run uses the context up to its
    // last disconnect.
    stop();
    if (m_context)
        modbus_free(m_context);
}

void FieldLine::submit(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void FieldLine::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Queued jobs are dropped without a result, so their done callbacks never run.
        m_jobs.clear();
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void FieldLine::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Stopping wins over jobs still waiting.
            if (m_stopping)
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs outside the lock, so a slow device never blocks submit.
        FieldResult result = execute(job);
        m_post([done = std::move(job.done), result = std::move(result)] { done(result); });
    }
    // The link is closed on the worker's own thread as it leaves.
    disconnect();
}

FieldResult FieldLine::execute(const Job &job)
{
    FieldResult result;
    // Every job fails with this message when the context could not be created.
    if (!m_context) {
        result.error =
            QStringLiteral("cannot set up the link: %1").arg(QString::fromLocal8Bit(modbus_strerror(errno)));
        return result;
    }
    // Saves a full timeout and its retries on a unit already known to be down; probes still go
    // through.
    if (!job.probe && m_failedUnits.count(job.unit)) {
        result.status = FieldResult::Status::Skipped;
        result.error = QStringLiteral("off line");
        return result;
    }
    // retries counts the extra attempts: a setting of 2 allows up to three.
    for (int round = 0; round <= m_settings.retries; ++round) {
        result.data.clear();
        const int error = attempt(job, result.data);
        if (error == 0) {
            m_failedUnits.erase(job.unit);
            result.status = FieldResult::Status::Answered;
            return result;
        }
        if (isException(error)) {
            // The device is there and said no: asking again changes nothing.
            m_failedUnits.erase(job.unit);
            result.status = FieldResult::Status::Exception;
            // Subtracting MODBUS_ENOBASE restores the Modbus exception code, so an illegal data
            // address comes out as 2.
            result.exceptionCode = error - MODBUS_ENOBASE;
            result.error = QString::fromLocal8Bit(modbus_strerror(error));
            result.data.clear();
            return result;
        }
        result.error = QString::fromLocal8Bit(modbus_strerror(error));
        // A late answer must not be taken for the next one: over TCP the connection goes (a new one
        // starts clean), on a serial line what arrived is thrown away.
        if (m_link.kind == DeviceLink::Kind::ModbusTcp)
            disconnect();
        else if (m_connected)
            modbus_flush(m_context);
    }
    // Every round failed without an exception, so the unit is held as failed for later non-probe
    // jobs.
    m_failedUnits.insert(job.unit);
    result.status = FieldResult::Status::Failed;
    result.data.clear();
    return result;
}

int FieldLine::attempt(const Job &job, QByteArray &data)
{
    // When the connection fails without setting errno, EIO is reported so that the error is never
    // 0, which would read as success.
    if (!m_connected && !connect())
        return errno ? errno : EIO;
    if (modbus_set_slave(m_context, job.unit) != 0)
        return errno;
    uint16_t registers[maxRegistersPerRead];
    for (const RegisterOperation &op : job.operations) {
        if (op.kind == RegisterOperation::Kind::Read) {
            // A long read is split into chunks of at most maxRegistersPerRead, appended in order;
            // with a limit of 125, a count of 300 goes as 125, 125 and 50.
            for (int done = 0; done < op.count; done += maxRegistersPerRead) {
                const int n = std::min(maxRegistersPerRead, op.count - done);
                if (modbus_read_registers(m_context, op.start + done, n, registers) != n)
                    return errno ? errno : EMBMDATA;
                for (int i = 0; i < n; ++i) {
                    // High byte first, the order that dumpText, valueSlots and polled expect.
                    data.append(char(registers[i] >> 8));
                    data.append(char(registers[i] & 0xFF));
                }
            }
        } else if (op.kind == RegisterOperation::Kind::WriteEach) {
            // One request per register, writing values[i] to start + i.
            for (qsizetype i = 0; i < op.values.size(); ++i) {
                if (modbus_write_register(m_context, op.start + int(i), op.values[i]) != 1)
                    return errno ? errno : EMBMDATA;
            }
        } else {
            // Multiple-register writes are split into chunks of at most maxRegistersPerWrite, each
            // starting at start plus the number already written.
            for (qsizetype done = 0; done < op.values.size(); done += maxRegistersPerWrite) {
                const int n = int(std::min<qsizetype>(maxRegistersPerWrite, op.values.size() - done));
                if (modbus_write_registers(m_context, op.start + int(done), n,
                                           op.values.constData() + done) != n)
                    return errno ? errno : EMBMDATA;
            }
        }
    }
    return 0;
}

bool FieldLine::connect()
{
    // Cleared so that attempt can tell whether modbus_connect set errno.
    errno = 0;
    if (modbus_connect(m_context) != 0)
        return false;
    m_connected = true;
    // Bytes already waiting on a freshly opened serial line are discarded so they are not read as
    // an answer.
    if (m_link.kind == DeviceLink::Kind::ModbusRtu)
        modbus_flush(m_context);
    return true;
}

void FieldLine::disconnect()
{
    if (m_connected)
        modbus_close(m_context);
    // Cleared in every case, so the next attempt opens the link again.
    m_connected = false;
}

} // namespace korvel::server
