/*
 * Routes client requests, periodic reads and probes for the non-simulated devices to per-line
 * worker queues, and turns the results back into replies, log lines and notices. The constructor
 * groups devices by line so that devices sharing a gateway or serial line share one FieldLine.
 * Each of submit, probe and poll builds a FieldLine::Job whose done callback is posted back to the
 * event loop, checks the m_alive flag, and passes the result through settle before it answers or
 * notifies. After start, two timers drive poll and probe, and stop replaces m_alive so that
 * callbacks still queued do nothing. dumpText and valueSlots are static byte decoders for replies
 * and value notices.
 */
#include "server/field/FieldGateway.h"

#include "server/core/Clock.h"
#include "server/core/ServerLog.h"
#include "server/devices/DeviceModel.h"

#include <asio/post.hpp>

#include <bit>

namespace korvel::server
{

namespace
{

// The client's value-table words that hold integers, least significant byte first; every other word
// is a real, most significant byte first. The escape rule of the dump text alters the less significant
// byte of a pair, so the reply must know which is which to equal a simulated device's.
bool integerSlot(int slot)
{
    // A linear search over fifteen entries; any slot not listed is treated as a real.
    static constexpr int slots[] = {35, 52, 77, 78, 79, 80, 81, 82, 100, 101, 102, 109, 110, 111, 112};
    for (int s : slots) {
        if (s == slot)
            return true;
    }
    return false;
}

// Copies four bytes from at in their stored order; both callers check that at + 4 does not pass
// the end before calling.
std::array<quint8, 4> wordAt(const QByteArray &data, qsizetype at)
{
    return {quint8(data[at]), quint8(data[at + 1]), quint8(data[at + 2]), quint8(data[at + 3])};
}

} // namespace

// Per-device state, owned by m_devices and reached through m_byModel. The probing and polling
// flags keep at most one job of each kind in flight, and inputs holds the last input byte seen,
// empty until a poll has read one.
struct FieldGateway::Device {
    const DeviceModel *model = nullptr;
    FieldLine *line = nullptr;
    RegisterMap map;
    int pending = 0; // client requests queued or in hand
    bool polling = false;
    bool probing = false;
    bool known = false; // a first answer or failure has been seen
    bool online = true;
    QString fault; // the exception it answers with, empty when none
    // Refusals counted since the last probe; probe writes them as one log line and resets the
    // count to 0.
    qint64 refusedSinceLine = 0;
    std::optional<quint8> inputs;
};

FieldGateway::FieldGateway(asio::io_context &io, const std::vector<std::unique_ptr<DeviceModel>> &devices,
                           const FieldSettings &settings, const QHash<QString, RegisterMap> &maps,
                           const Clock &clock, const ServerLog &log, Notify notify)
    : m_clock(clock), m_log(log), m_notify(std::move(notify)), m_settings(settings), m_pollTimer(io),
      m_probeTimer(io)
{
    // Keyed by line(), so devices on the same gateway or serial line share one FieldLine, and its
    // single thread runs their jobs one after another.
    QHash<QString, FieldLine *> lines;
    for (const auto &model : devices) {
        const DeviceLink &link = model->entry().link;
        // Simulated devices get no Device entry, so serves() is false for them and submit answers
        // them off line.
        if (link.simulated())
            continue;
        FieldLine *&line = lines[link.line()];
        if (!line) {
            m_lines.push_back(std::make_unique<FieldLine>(
                link, m_settings, [&io](std::function<void()> f) { asio::post(io, std::move(f)); }));
            line = m_lines.back().get();
        }
        auto device = std::make_unique<Device>();
        device->model = model.get();
        device->line = line;
        device->map = RegisterMap::forType(maps, model->entry().type);
        m_byModel.insert(model.get(), device.get());
        m_devices.push_back(std::move(device));
    }
}

FieldGateway::~FieldGateway()
{
    // The lines' threads are joined before m_lines and m_devices are destroyed.
    stop();
}

bool FieldGateway::serves(const DeviceModel &device) const
{
    return m_byModel.contains(&device);
}

const RegisterMap *FieldGateway::map(const DeviceModel &device) const
{
    // value() yields nullptr for a model that is not served, so simulated devices get no map.
    const Device *d = m_byModel.value(&device);
    return d ? &d->map : nullptr;
}

QString FieldGateway::describe(const Device &device) const
{
    const DeviceLink &link = device.model->entry().link;
    return QStringLiteral("device %1 (Modbus %2 %3, unit %4)")
        .arg(device.model->entry().serial,
             link.kind == DeviceLink::Kind::ModbusTcp ? QStringLiteral("TCP") : QStringLiteral("RTU"),
             link.address)
        .arg(link.unit);
}

void FieldGateway::submit(const DeviceModel &model, FieldPlan plan, Answer answer)
{
    Device *device = m_byModel.value(&model);
    // Built up front because every refusal and every failed outcome sends the same bytes.
    const QByteArray offline = ReplyBuilder::offline(model.entry().serial);
    // After stop(), m_alive points to false, so late submits are answered at once instead of being
    // queued on a stopped line.
    if (!device || !*m_alive)
        return answer({offline}, QStringLiteral("device off line"));
    // Beyond the queue the newest request is refused; the client hears the device cannot answer.
    if (device->pending >= m_settings.queuePerDevice) {
        ++m_counts.refused;
        ++device->refusedSinceLine;
        return answer({offline}, QStringLiteral("device off line"));
    }
    // pending stays raised until the job's done runs. A job dropped by FieldLine::stop never runs
    // done, but by then submit refuses everything.
    ++device->pending;
    FieldLine::Job job;
    job.unit = model.entry().link.unit;
    job.operations = plan.operations;
    // stop() replaces m_alive and releases the old flag, so this weak_ptr expires; this and device
    // are touched only after that check.
    job.done = [this, alive = std::weak_ptr(m_alive), device, plan = std::move(plan),
                answer = std::move(answer), offline](const FieldResult &result) {
        if (alive.expired())
            return;
        --device->pending;
        // settle runs first so that the log records a change of state before the client hears the
        // outcome.
        settle(*device, result);
        switch (result.status) {
        case FieldResult::Status::Answered:
            // Commands carry Reply::None and send no bytes; reads return their dump text wrapped
            // as a register reply.
            if (plan.reply == FieldPlan::Reply::None)
                return answer({}, QStringLiteral("done"));
            return answer(
                {ReplyBuilder::registerReply(dumpText(plan, result.data, device->model->entry().link.unit))},
                QStringLiteral("done"));
        case FieldResult::Status::Exception:
            return answer({offline}, QStringLiteral("device exception %1").arg(result.exceptionCode));
        // Failed and Skipped both end here; Skipped means the line already holds the unit as
        // failed and did not ask it.
        default:
            return answer({offline}, QStringLiteral("device off line"));
        }
    };
    device->line->submit(std::move(job));
}

void FieldGateway::settle(Device &device, const FieldResult &result)
{
    using Status = FieldResult::Status;
    // A skipped job carries no news about the device, so its state stays as it was.
    if (result.status == Status::Skipped)
        return;
    if (result.status == Status::Failed) {
        ++m_counts.failures;
        // Logs only on the change from on line, or for the very first result, so a device that
        // stays down is logged once.
        if (device.online || !device.known)
            m_log.line(QStringLiteral("%1: off line: %2").arg(describe(device), result.error));
        device.online = false;
        device.known = true;
        return;
    }
    if (!device.online || !device.known)
        m_log.line(QStringLiteral("%1: on line").arg(describe(device)));
    device.online = true;
    device.known = true;
    // An exception with code 2 gives a fault of "exception 2 (...)"; a later clean answer clears
    // it and logs the recovery once.
    const QString fault =
        result.status == Status::Exception
            ? QStringLiteral("exception %1 (%2)").arg(result.exceptionCode).arg(result.error)
            : QString();
    if (fault != device.fault)
        m_log.line(fault.isEmpty()
                       ? QStringLiteral("%1: answers without exceptions again").arg(describe(device))
                       : QStringLiteral("%1: answers with %2").arg(describe(device), fault));
    device.fault = fault;
}

void FieldGateway::start(int pollSeconds)
{
    m_pollSeconds = pollSeconds;
    // With no field devices neither timer is armed, so the loop gets no work from here.
    if (m_devices.empty())
        return;
    probe();
    scheduleProbe();
    schedulePoll();
}

void FieldGateway::stop()
{
    *m_alive = false;
    m_alive = std::make_shared<bool>(false);
    m_pollTimer.cancel();
    m_probeTimer.cancel();
    // Each line joins its thread and drops its queued jobs, whose done callbacks then never run.
    for (const auto &line : m_lines)
        line->stop();
}

// A timer whose time came before stop() is on its way and not cancelled: once stopped, neither timer
// starts again, or the server's loop never runs out of work.
void FieldGateway::schedulePoll()
{
    if (m_pollSeconds <= 0 || !*m_alive)
        return;
    m_pollTimer.expires_after(std::chrono::seconds(m_pollSeconds));
    m_pollTimer.async_wait([this](const asio::error_code &ec) {
        // ec is set when cancel() aborts the wait, so a stopped gateway neither polls nor rearms.
        if (ec)
            return;
        poll();
        schedulePoll();
    });
}

void FieldGateway::scheduleProbe()
{
    if (!*m_alive)
        return;
    m_probeTimer.expires_after(std::chrono::seconds(m_settings.probeSeconds));
    m_probeTimer.async_wait([this](const asio::error_code &ec) {
        if (ec)
            return;
        probe();
        scheduleProbe();
    });
}

void FieldGateway::probe()
{
    for (const auto &d : m_devices) {
        Device &device = *d;
        // Refusals are summed into one line per probe period instead of one per request.
        if (device.refusedSinceLine > 0) {
            m_log.line(QStringLiteral("%1: %2 requests refused, its queue of %3 was full")
                           .arg(describe(device))
                           .arg(device.refusedSinceLine)
                           .arg(m_settings.queuePerDevice));
            device.refusedSinceLine = 0;
        }
        // A device the configuration holds off line is never asked.
        if (device.probing || !device.model->entry().online)
            continue;
        // Any register the map reads will do; a device with no readable register is asked for register 0.
        const auto read =
            device.map.values() ? device.map.values() : device.map.read(QStringLiteral("enertum"));
        FieldLine::Job job;
        job.unit = device.model->entry().link.unit;
        // probe lets the line ask a unit it holds as failed, which is how a failed device is found
        // back; ordinary jobs for such a unit are skipped.
        job.probe = true;
        // A one-register read is the smallest question; with values starting at 100, the probe
        // reads register 100.
        job.operations.push_back({RegisterOperation::Kind::Read, read ? read->start : 0, 1, {}});
        job.done = [this, alive = std::weak_ptr(m_alive), &device](const FieldResult &result) {
            if (alive.expired())
                return;
            // Clearing the flag before settle lets the next tick probe again, so a device never
            // has two probes queued.
            device.probing = false;
            settle(device, result);
        };
        device.probing = true;
        device.line->submit(std::move(job));
    }
}

void FieldGateway::poll()
{
    for (const auto &d : m_devices) {
        Device &device = *d;
        const auto values = device.map.values();
        // Skips devices that are off line, have no values block, or still have a poll outstanding,
        // so a slow line never piles up poll jobs.
        if (device.polling || !device.online || !values || !device.model->entry().online)
            continue;
        FieldLine::Job job;
        job.unit = device.model->entry().link.unit;
        job.operations.push_back({RegisterOperation::Kind::Read, values->start, values->count, {}});
        const auto inputs = device.map.inputs();
        // The input register gets its own read only outside the block: with values 100 to 151,
        // inputs at 160 add a one-register read, while inputs at 120 reuse the block.
        if (inputs && (inputs->address < values->start || inputs->address >= values->start + values->count))
            job.operations.push_back({RegisterOperation::Kind::Read, inputs->address, 1, {}});
        job.done = [this, alive = std::weak_ptr(m_alive), &device](const FieldResult &result) {
            if (alive.expired())
                return;
            device.polling = false;
            settle(device, result);
            // Only answered results carry data to decode.
            if (result.status == FieldResult::Status::Answered)
                polled(device, result);
        };
        device.polling = true;
        device.line->submit(std::move(job));
    }
}

void FieldGateway::polled(Device &device, const FieldResult &result)
{
    ++m_counts.polls;
    const DeviceModel &model = *device.model;
    const auto values = *device.map.values();
    // Keeps just the values block, two bytes per register, leaving out any input register appended
    // after it.
    const QByteArray block = result.data.left(qsizetype(values.count) * 2);
    if (model.isAnalyzer())
        m_notify(model, ReplyBuilder::valueNotice(model.entry(), valueSlots(block)));

    const auto inputs = device.map.inputs();
    if (!inputs)
        return;
    // Inside the block the offset is twice the distance from start (start 100, address 120 gives
    // 40); outside it is the first byte after the block, where the separate read appended it.
    const qsizetype at = inputs->address >= values.start && inputs->address < values.start + values.count
                             ? qsizetype(inputs->address - values.start) * 2
                             : block.size();
    // Both bytes of the register must be present; a short answer leaves the previous input state
    // untouched.
    if (at + 1 >= result.data.size())
        return;
    // Each register arrives high byte first, so the high byte is at offset 0 and the low byte at
    // 1.
    const quint8 now = quint8(result.data[at + (inputs->highByte ? 0 : 1)]);
    // A notice is sent only once a previous byte is known and the new one differs, never on the
    // first poll.
    if (device.inputs && *device.inputs != now)
        m_notify(model, ReplyBuilder::inputNotice(model.entry().serial, m_clock.now(), *device.inputs, now));
    device.inputs = now;
}

QByteArray FieldGateway::dumpText(const FieldPlan &plan, const QByteArray &data, int unit)
{
    RegisterDump dump;
    qsizetype at = 0;
    // Sample plans skip word decoding, so all their bytes go through addSample.
    if (plan.reply != FieldPlan::Reply::Samples) {
        for (int word = 0; at + 4 <= data.size(); ++word, at += 4) {
            const bool integer =
                plan.reply == FieldPlan::Reply::RelayClock ? word < 2 : integerSlot(plan.firstSlot + word);
            dump.addWord(wordAt(data, at), !integer);
        }
    }
    // Samples, and the bytes of a block that ends inside a word, go one by one.
    for (; at < data.size(); ++at)
        dump.addSample(qint8(data[at]));
    // The unit is handed to the dump as one byte.
    return dump.text(quint8(unit));
}

ReplyBuilder::ValueSlots FieldGateway::valueSlots(const QByteArray &data)
{
    ReplyBuilder::ValueSlots slots{};
    // Stops at the smaller of the slot count and the number of whole four-byte words; later slots
    // stay zero from the value-initialised array.
    for (size_t slot = 0; slot < slots.size() && qsizetype(slot) * 4 + 4 <= data.size(); ++slot) {
        const auto b = wordAt(data, qsizetype(slot) * 4);
        // Slot 35 is built least significant byte first as an unsigned integer; every other slot
        // is a big-endian IEEE float reinterpreted with bit_cast, so bytes 3F 80 00 00 give 1.0.
        if (slot == 35) {
            slots[slot] =
                double(quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24);
        } else {
            const quint32 bits = quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
            slots[slot] = double(std::bit_cast<float>(bits));
        }
    }
    return slots;
}

} // namespace korvel::server
