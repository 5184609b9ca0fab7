/*
 * Keeps a per-device fleet model current from the device list, arriving value records, counter
 * readings and period reports, and raises penalty-risk notices. deviceListed adds rows and queues
 * their serials, and readMonths later fills the months of queued rows from the PenaltyWatch in
 * budgeted shares on each tick. landed reads the current, power and cos phi slots from the value
 * table and feeds the counter slots to the watch. Both counter paths then meet in monthChanged,
 * which refreshes the caption of the device chosen by showMonth and reports a rise in risk. Alarm
 * counts are read from the history file once and cached until readAlarms drops them.
 */
#include "fleet/FleetOverview.h"

#include "core/DeviceList.h"
#include "core/Screen.h"
#include "directory/DeviceKind.h"
#include "directory/DeviceSelection.h"
#include "history/CounterRecording.h"
#include "history/HistoryReader.h"
#include "history/HistoryStore.h"
#include "values/DeviceValueTable.h"

#include <QElapsedTimer>
#include <QLocale>
#include <cmath>

namespace korvel::fleet
{

namespace
{
// landed shows the largest value among these three slots.
constexpr int CurrentSlots[] = {6, 7, 8};
constexpr int PowerSlot = 27;
constexpr int CosPhiSlot = 33;
// counters only runs when every one of these five slots lies within the landed range.
constexpr int CounterSlots[] = {36, 37, 38, 50, 51};
const QString monthLabel = QStringLiteral("LblBuAy");
// Milliseconds one readMonths call may spend before it leaves the rest of the queue for the next
// tick.
constexpr qint64 MonthReadingBudgetMs = 20;

// The range is half-open: with firstSlot 6 and endSlot 9, slots 6, 7 and 8 are held but 9 is not.
bool holds(const Landed &d, int slot)
{
    return slot >= d.firstSlot && slot < d.endSlot;
}
} // namespace

FleetOverview::FleetOverview(const Parts &parts, QObject *parent)
    : QObject(parent), m_parts(parts), m_watch(parts.historyFile)
{
}

void FleetOverview::deviceListed(const QString &group, const QString &caption, const QString &serial,
                                 int kind)
{
    const int row = m_model.addDevice(group, caption, serial, kind);
    // Queued so that readMonths can fill the row's month later; readMonths skips rows that already
    // have one.
    m_monthsToRead.push_back(serial);
    // alarmCounts reads the history on its first call; a serial it does not hold gets 0.
    m_model.setAlarms(row, alarmCounts().value(serial));
    if (m_parts.store)
        m_parts.store->setDeviceInfo({serial, caption, group, kind});
}

int FleetOverview::rowFor(const Landed &data)
{
    const int row = m_model.rowOf(data.serial);
    // A row is created only for a record with a serial that has unasked set; any other unknown
    // device returns -1, and landed then drops it. A row made here is not queued for readMonths.
    if (row >= 0 || data.serial.isEmpty() || !data.unasked)
        return row;
    // Value records of a device the list did not name yet: a row of its own until the list names it.
    return m_model.addDevice(QString(), data.serial, data.serial, DeviceKind::analyzer);
}

void FleetOverview::landed(const Landed &data)
{
    const int row = rowFor(data);
    if (row < 0)
        return;
    const DeviceValueTable &t = m_parts.table;
    // Slots outside the landed range yield NaN, so dataArrived receives NaN for values this record
    // did not bring.
    const auto value = [&](int slot) { return holds(data, slot) ? t.value(data.row, slot) : qQNaN(); };
    double current = qQNaN();
    for (int slot : CurrentSlots) {
        const double v = value(slot);
        // `!(current >= v)` is also true while current is NaN, so the first valid value is taken
        // and larger ones then replace it. For example, 5, NaN and 7 give 7, and three NaNs leave
        // NaN.
        if (!std::isnan(v) && !(current >= v))
            current = v;
    }
    // This call can already update the caption and raise a risk notice before dataArrived sees the
    // row.
    const std::optional<PenaltyForecast> month = counters(data);
    m_model.dataArrived(row, data.timeMs, value(CosPhiSlot), value(PowerSlot), current,
                        month ? &*month : nullptr);
}

std::optional<PenaltyForecast> FleetOverview::counters(const Landed &data)
{
    // When any counter slot is missing, nothing is returned and the watch is left untouched.
    for (int slot : CounterSlots) {
        if (!holds(data, slot))
            return std::nullopt;
    }
    const PenaltyWatch::Update u =
        m_watch.add(data.serial, history::countersOfRow(m_parts.table, data.row, data.timeMs));
    monthChanged(data.serial, u, data.timeMs);
    // The watch's month converts to an engaged optional, so landed passes a forecast whenever all
    // counter slots arrived.
    return u.month;
}

void FleetOverview::reportArrived(history::CounterSource source, const QString &serial,
                                  const CounterReading &first, const CounterReading &second, qint64 nowMs)
{
    const PenaltyWatch::Update u = m_watch.addReport(serial, source, first, second, nowMs);
    // A report without counters leaves the model, the caption and the risk notices alone.
    if (!u.month.hasCounters)
        return;
    // The watch keeps the report even for a serial with no row.
    if (const int row = m_model.rowOf(serial); row >= 0)
        m_model.setMonth(row, u.month);
    monthChanged(serial, u, nowMs);
}

void FleetOverview::monthChanged(const QString &serial, const PenaltyWatch::Update &update, qint64 timeMs)
{
    if (serial == m_monthShownFor)
        m_parts.screen.setCaption(monthLabel, update.month.monthLine(QLocale()));
    // This dereferences monthEnd, so it relies on the watch setting rose only when a month-end
    // forecast exists.
    if (update.rose)
        reportRisk(serial, timeMs, *update.month.monthEnd);
}

void FleetOverview::reportRisk(const QString &serial, qint64 timeMs, const ClassifiedRatios &f)
{
    const int row = m_model.rowOf(serial);
    // When the two ratios are tied, the notice names the inductive side.
    const bool inductive = f.inductive >= f.capacitive;
    const QString caption = row >= 0 ? m_model.device(row).caption : QString();
    // When there is no row or the caption is empty, the serial names the device.
    const QString name = caption.isEmpty() ? serial : caption;
    const QString text =
        QStringLiteral("Ceza riski: %1 ay sonu tahmini %2 %3 (%4)")
            .arg(name, inductive ? QStringLiteral("İndüktif") : QStringLiteral("Kapasitif"),
                 percentText(inductive ? f.ratios.inductive : f.ratios.capacitive, QLocale()),
                 penaltyText(f.worst()));
    // The worst class is stored as its integer value. The notification below is shown whether or
    // not a store exists.
    if (m_parts.store)
        m_parts.store->addEvent(
            {timeMs, serial, history::EventKind::PenaltyRisk, text, QString::number(int(f.worst()))});
    m_parts.screen.notify(QStringLiteral("Ceza riski"), text);
}

void FleetOverview::offLine(const QString &serial)
{
    if (const int row = m_model.rowOf(serial); row >= 0)
        m_model.setOffline(row);
}

void FleetOverview::inputNotice(const QString &serial)
{
    // Each notice adds one to the row's count; the next readAlarms replaces it with the history's
    // count.
    if (const int row = m_model.rowOf(serial); row >= 0)
        m_model.setAlarms(row, m_model.device(row).alarms + 1);
}

const QHash<QString, int> &FleetOverview::alarmCounts()
{
    // emplace runs before the read, so an empty path or a failed open caches an empty hash, and
    // the read is not retried until readAlarms resets it.
    if (!m_alarmCounts) {
        m_alarmCounts.emplace();
        history::HistoryReader reader(m_parts.historyFile);
        if (!m_parts.historyFile.isEmpty() && reader.open())
            *m_alarmCounts = reader.unacknowledgedInputs();
    }
    return *m_alarmCounts;
}

void FleetOverview::readAlarms()
{
    // Dropping the cache forces alarmCounts to read the history again.
    m_alarmCounts.reset();
    const QHash<QString, int> &counts = alarmCounts();
    for (int row = 0; row < m_model.rowCount(); ++row)
        m_model.setAlarms(row, counts.value(m_model.device(row).serial));
}

void FleetOverview::readMonths(qint64 nowMs)
{
    // The months the history holds (or the watch kept from before a new login) for rows that no
    // counters reached yet: a share of each tick, so that thousands of devices never hold the window up.
    if (m_monthsToRead.empty())
        return;
    // A single Batch object spans every watch read of this call.
    const PenaltyWatch::Batch batch(m_watch);
    QElapsedTimer spent;
    spent.start();
    while (!m_monthsToRead.empty() && spent.elapsed() < MonthReadingBudgetMs) {
        const QString serial = std::move(m_monthsToRead.front());
        m_monthsToRead.pop_front();
        const int row = m_model.rowOf(serial);
        // Serials whose row has gone, or whose row already has a month, leave the queue without a
        // read.
        if (row < 0 || m_model.device(row).month)
            continue;
        // A serial for which the watch has no month is not queued again.
        if (const std::optional<PenaltyForecast> month = m_watch.month(serial, nowMs))
            m_model.setMonth(row, *month);
    }
}

void FleetOverview::tick(qint64 nowMs)
{
    // Months are read before setNow, so this tick's model update already includes them.
    readMonths(nowMs);
    m_model.setNow(nowMs);
    Q_EMIT ticked();
}

void FleetOverview::select(int row)
{
    // Does nothing when the row is out of range or when there is no selection.
    if (row < 0 || row >= m_model.rowCount() || !m_parts.selection)
        return;
    const FleetDevice &d = m_model.device(row);
    DeviceList &list = m_parts.deviceList;
    const int group = list.findGroup(d.group);
    if (group < 0)
        return;
    // Picks the first list item with the serial; a row made by rowFor has an empty group and may
    // find no group here.
    const QList<int> items = list.itemsWithSerial(group, d.serial);
    if (!items.isEmpty())
        m_parts.selection->itemClicked(group, items.first());
}

void FleetOverview::showMonth(const QString &serial, qint64 nowMs)
{
    // Remembered so that later monthChanged calls keep this caption current; an empty serial
    // clears the caption.
    m_monthShownFor = serial;
    const std::optional<PenaltyForecast> month =
        serial.isEmpty() ? std::nullopt : m_watch.month(serial, nowMs);
    m_parts.screen.setCaption(monthLabel, month ? month->monthLine(QLocale()) : QString());
}

} // namespace korvel::fleet
