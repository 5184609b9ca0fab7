/*
 * Keeps, for each device serial, the state of the current local month and turns each counter
 * reading or period report into a fresh month-end forecast. add, addReport and month all go
 * through deviceFor, which rebuilds a device's state whenever the instant falls in a month other
 * than the one it holds. The first time a serial is seen, that state comes from the history file;
 * after that it comes from the previous month's last reading and report readings. evaluate then
 * forecasts from the series monthDays picks and raises the device's reported class when the
 * forecast's worst class exceeds it. The history reader is opened only inside deviceFor and is
 * closed there again unless a Batch is alive.
 */
#include "fleet/PenaltyWatch.h"

#include "history/HistoryReader.h"

#include <QDateTime>
#include <QFileInfo>
#include <array>

namespace korvel::fleet
{

namespace
{
// Upper bound on the readings kept per report source of a device; addReport drops the oldest
// beyond it.
constexpr std::ptrdiff_t MaxReportReadings = 400;
} // namespace

PenaltyWatch::PenaltyWatch(QString historyFile) : m_file(std::move(historyFile)) {}

PenaltyWatch::~PenaltyWatch() = default;

// Batches nest through the count: only the end of the outermost one releases the reader, so one
// connection serves every call made meanwhile.
PenaltyWatch::Batch::~Batch()
{
    if (--m_watch.m_batches == 0)
        m_watch.m_reader.reset();
}

// Works in local time: for an instant in a 30-day month, lastDay is firstDay + 29, and endMs is
// the local midnight that starts the next month, the first instant not in this one.
PenaltyWatch::MonthSpan PenaltyWatch::monthOf(qint64 timeMs)
{
    const QDate date = QDateTime::fromMSecsSinceEpoch(timeMs).date();
    const QDate first(date.year(), date.month(), 1);
    const QDate next = first.addMonths(1);
    return {first.toJulianDay(), next.toJulianDay() - 1, next.startOfDay().toMSecsSinceEpoch()};
}

// Returns null while the path is empty, the file is missing or it fails to open; nothing about a
// failure is remembered, so the next call tries again.
history::HistoryReader *PenaltyWatch::reader()
{
    // The file appears with the first write; until then there is nothing to read.
    if (!m_reader && !m_file.isEmpty() && QFileInfo(m_file).isFile()) {
        auto reader = std::make_unique<history::HistoryReader>(m_file);
        if (reader->open())
            m_reader = std::move(reader);
    }
    return m_reader.get();
}

PenaltyWatch::Device &PenaltyWatch::deviceFor(const QString &serial, qint64 timeMs)
{
    const MonthSpan span = monthOf(timeMs);
    // operator[] inserts a Device with firstDay 0 for an unseen serial, which the branches below
    // take as never loaded.
    Device &d = m_devices[serial];
    if (d.firstDay == span.firstDay)
        return d;
    // In the carry-over branch the reported class starts at normal again; from the history it
    // becomes the highest PenaltyRisk class logged in the month.
    Device next{span.firstDay, {}, {}, PenaltyClass::normal};
    if (d.firstDay != 0) {
        // A new month in the same run: the readings go on from the last one.
        next.days = EnergyDays({}, d.days.last());
        next.reports = std::move(d.reports);
    } else if (history::HistoryReader *r = reader()) {
        next.days = EnergyDays(r->energyDays(serial, span.firstDay, span.lastDay), r->lastCounters(serial));
        const qint64 fromMs = dayStartMs(span.firstDay);
        for (const history::CounterSource source : history::reportSources) {
            // The month's readings plus, where the file has them, one before its start and one at
            // or after endMs; a source with none gets no entry.
            std::vector<CounterReading> readings = r->counterReadings(serial, source, fromMs, span.endMs);
            if (!readings.empty())
                next.reports.push_back({source, std::move(readings), {}});
        }
        for (const history::Event &e :
             r->events(serial, {history::EventKind::PenaltyRisk}, fromMs, span.endMs))
            next.reported = std::max(next.reported, PenaltyClass(std::clamp(e.body.toInt(), 0, 3)));
        // Outside a Batch the connection is dropped at once, so none stays open between calls.
        if (m_batches == 0)
            m_reader.reset();
    }
    // Carried-over readings were spread over the previous month, so every source is respread over
    // the new month's days.
    for (Reported &report : next.reports)
        report.days = spreadOverDays(report.readings, span.firstDay, span.lastDay);
    d = std::move(next);
    return d;
}

PenaltyWatch::Reported &PenaltyWatch::reportedFor(Device &device, history::CounterSource source)
{
    for (Reported &r : device.reports) {
        if (r.source == source)
            return r;
    }
    return device.reports.emplace_back(Reported{source, {}, {}});
}

std::span<const DayEnergy> PenaltyWatch::monthDays(const Device &device, const MonthSpan &span)
{
    // Slot 0 holds the live counters' days, and the report series follow in device.reports order;
    // any beyond the array's size are left out, and bestCovered's index refers to this same slice.
    std::array<std::span<const DayEnergy>, 1 + std::size(history::reportSources)> series{device.days.days()};
    std::size_t count = 1;
    for (const Reported &r : device.reports) {
        if (count < series.size())
            series[count++] = r.days;
    }
    return series[bestCovered(std::span(series).first(count), span.firstDay, span.lastDay)];
}

PenaltyWatch::Update PenaltyWatch::evaluate(Device &device, qint64 nowMs)
{
    const MonthSpan span = monthOf(nowMs);
    Update u{PenaltyForecast::compute(monthDays(device, span), span.firstDay, span.lastDay, localDay(nowMs),
                                      nowMs, span.endMs)};
    // Only a rise counts: a forecast that stays or falls back leaves reported as it is, so each
    // class is flagged at most once a month.
    if (u.month.monthEnd && u.month.monthEnd->worst() > device.reported) {
        device.reported = u.month.monthEnd->worst();
        u.rose = true;
    }
    return u;
}

PenaltyWatch::Update PenaltyWatch::add(const QString &serial, const CounterReading &reading)
{
    Device &d = deviceFor(serial, reading.timeMs);
    // The reading's own time, not its arrival, decides its month and local day.
    d.days.add(reading, localDay(reading.timeMs));
    return evaluate(d, reading.timeMs);
}

PenaltyWatch::Update PenaltyWatch::addReport(const QString &serial, history::CounterSource source,
                                             const CounterReading &first, const CounterReading &second,
                                             qint64 nowMs)
{
    // A report picks the month by arrival time, since its dates may lie before it.
    Device &d = deviceFor(serial, nowMs);
    Reported &r = reportedFor(d, source);
    // In time order, one reading per instant: the same report asked for twice adds nothing.
    for (const CounterReading &reading : {first, second}) {
        // The binary search needs readings sorted by time, which the history's time-ordered load
        // and every insertion here keep.
        const auto at = std::lower_bound(r.readings.begin(), r.readings.end(), reading.timeMs,
                                         [](const CounterReading &c, qint64 t) { return c.timeMs < t; });
        if (at != r.readings.end() && at->timeMs == reading.timeMs)
            *at = reading;
        else
            r.readings.insert(at, reading);
    }
    // Reports come one by one when asked for; a server that sends them unasked cannot make this grow.
    if (r.readings.size() > MaxReportReadings)
        r.readings.erase(r.readings.begin(), r.readings.end() - MaxReportReadings);
    const MonthSpan span = monthOf(nowMs);
    r.days = spreadOverDays(r.readings, span.firstDay, span.lastDay);
    return evaluate(d, nowMs);
}

std::optional<PenaltyForecast> PenaltyWatch::month(const QString &serial, qint64 nowMs)
{
    // Loads the month the same way add does, but evaluate is not called, so reported is never
    // raised here.
    const Device &d = deviceFor(serial, nowMs);
    const MonthSpan span = monthOf(nowMs);
    PenaltyForecast f = PenaltyForecast::compute(monthDays(d, span), span.firstDay, span.lastDay,
                                                 localDay(nowMs), nowMs, span.endMs);
    if (!f.hasCounters)
        return std::nullopt;
    return f;
}

} // namespace korvel::fleet
