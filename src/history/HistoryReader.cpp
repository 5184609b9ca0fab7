/*
 * Runs read-only queries over a history file: raw samples, chart columns reduced to min and max,
 * events, per-day energy, counter readings and device lists. open() must succeed first, because
 * every other method uses the connection it creates without checking. open() also records whether
 * the file has the per-minute summary table and the events' user column; decimated and events
 * adapt their SQL to those two flags. Most query failures give an empty result and no text; only
 * open and forEachSample set errorText. Results are built in full before returning, except in
 * forEachSample, which hands each row to a callback as it is read.
 */
#include "history/HistoryReader.h"

#include "history/Quantities.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace korvel::history
{

// Only keeps the path; no connection exists until open().
HistoryReader::HistoryReader(const QString &file) : m_file(file) {}

HistoryReader::~HistoryReader() = default;

bool HistoryReader::open()
{
    // Checked before any connection is made, so a missing file costs nothing but an error text
    // naming the path.
    if (!QFileInfo(m_file).isFile()) {
        m_error = QStringLiteral("no history file %1").arg(m_file);
        return false;
    }
    // Opened read-only, so the schema creation and upgrades of a writer's open never run from
    // here.
    m_db = std::make_unique<HistoryDatabase>(m_file, true);
    if (m_db->open()) {
        // A range query reads many pages once: mapped, they are read in place instead of copied into
        // the page cache, which makes a month of one quantity about twice as fast.
        m_db->exec(QStringLiteral("PRAGMA mmap_size=1073741824"));
        QSqlQuery q(m_db->db());
        // Both flags are read once here; a table or column a writer adds later is seen only after
        // the reader is opened again.
        m_hasMinutes =
            q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='sample_minute'")) && q.next();
        // A file no client of this version wrote into yet has events without their user.
        m_hasUsers =
            q.exec(QStringLiteral("SELECT 1 FROM pragma_table_info('event') WHERE name='by_user'")) &&
            q.next();
        return true;
    }
    m_error = m_db->errorText();
    // Dropped on failure, so a retry builds a new connection under a new name.
    m_db.reset();
    return false;
}

QString HistoryReader::errorText() const
{
    return m_error;
}

bool HistoryReader::forEachSample(const QString &device, qint64 fromMs, qint64 toMs,
                                  const std::function<void(qint64, const std::vector<double> &)> &visit)
{
    QSqlQuery q(m_db->db());
    q.setForwardOnly(true);
    // Rows come in arrival order (id), not time order, so after a clock was set back the times
    // handed to visit can decrease.
    q.prepare(QStringLiteral("SELECT t,%1 FROM sample WHERE device=(SELECT id FROM device WHERE serial=?) "
                             "AND t BETWEEN ? AND ? ORDER BY id")
                  .arg(HistoryDatabase::sampleColumns()));
    q.addBindValue(device);
    q.addBindValue(fromMs);
    q.addBindValue(toMs);
    if (!q.exec()) {
        m_error = q.lastError().text();
        return false;
    }
    const int n = int(quantities().size());
    // One buffer is reused for every row: the next row overwrites it, so the callback must copy
    // whatever it keeps.
    std::vector<double> values(std::size_t(n), 0.0);
    while (q.next()) {
        for (int i = 0; i < n; ++i) {
            const QVariant v = q.value(i + 1);
            // Column 0 is t, so quantity i sits at column i + 1; NULL becomes NaN, as in Sample.
            values[std::size_t(i)] = v.isNull() ? std::nan("") : v.toDouble();
        }
        visit(q.value(0).toLongLong(), values);
    }
    return true;
}

std::vector<HistoryReader::Point> HistoryReader::series(const QString &device, int quantity, qint64 fromMs,
                                                        qint64 toMs)
{
    std::vector<Point> points;
    QSqlQuery q(m_db->db());
    q.setForwardOnly(true);
    // Unlike forEachSample, rows are ordered by time with id breaking ties, and NULL values are
    // left out in SQL.
    q.prepare(QStringLiteral("SELECT t,q%1 FROM sample WHERE device=(SELECT id FROM device WHERE serial=?) "
                             "AND t BETWEEN ? AND ? AND q%1 IS NOT NULL ORDER BY t, id")
                  .arg(quantity));
    q.addBindValue(device);
    q.addBindValue(fromMs);
    q.addBindValue(toMs);
    // A failed query gives an empty list and sets no error text.
    if (q.exec()) {
        while (q.next())
            points.push_back({q.value(0).toLongLong(), q.value(1).toDouble()});
    }
    return points;
}

std::vector<HistoryReader::Column> HistoryReader::decimated(const QString &device, int quantity,
                                                            qint64 fromMs, qint64 toMs, int columns)
{
    std::vector<Column> result;
    // Returns nothing for no columns, a reversed range or a quantity outside the table, which also
    // keeps %1 from naming a column that does not exist.
    if (columns <= 0 || toMs < fromMs || quantity < 0 || quantity >= int(quantities().size()))
        return result;
    // The span includes both ends, so each index (t - fromMs) * columns / span stays below
    // columns. With fromMs 0, toMs 599999 and 5 columns, span is 600000, and t 130000 falls in
    // column 130000 * 5 / 600000 = 1 by integer division.
    const qint64 span = toMs - fromMs + 1;
    // A row whose index equals the previous column's is merged into it. This happens where the
    // summary's last minute and the raw samples after it share a column; rows come in index order
    // within each query, and the raw ones lie later in time.
    const auto run = [&](QSqlQuery &q, const QList<QVariant> &binds) {
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (!q.exec())
            return;
        while (q.next()) {
            const Column c{q.value(0).toInt(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                           q.value(3).toDouble(), q.value(4).toDouble()};
            if (!result.empty() && result.back().index == c.index) {
                Column &b = result.back();
                b.firstMs = std::min(b.firstMs, c.firstMs);
                b.lastMs = std::max(b.lastMs, c.lastMs);
                b.min = std::min(b.min, c.min);
                b.max = std::max(b.max, c.max);
            } else {
                result.push_back(c);
            }
        }
    };
    const QString deviceId = QStringLiteral("(SELECT id FROM device WHERE serial=?)");
    qint64 rawFrom = fromMs;
    // The summary is used only when each column spans at least two minutes; a day over 720 columns
    // gives exactly 120000 ms per column.
    if (m_hasMinutes && span / columns >= 2 * 60000) {
        // The grouping runs inside SQLite: only one row per column crosses into the client.
        QSqlQuery q(m_db->db());
        q.setForwardOnly(true);
        // A minute is indexed from its start, clamped to fromMs, and its first and last instants
        // are clamped to the range, because a whole minute can reach past either end.
        q.prepare(
            QStringLiteral("SELECT (max(m*60000, ?) - ?) * ? / ? AS c, max(min(m)*60000, ?), "
                           "min(max(m)*60000+59999, ?), min(n%1), max(x%1) FROM sample_minute "
                           "WHERE device=%2 AND m BETWEEN ? AND ? AND n%1 IS NOT NULL GROUP BY c ORDER BY c")
                .arg(quantity)
                .arg(deviceId));
        // Values bind to the ? marks in text order: five for the select list, then the serial for
        // the device subquery, then the minute bounds.
        run(q, {fromMs, fromMs, columns, span, fromMs, toMs, device, fromMs / 60000, toMs / 60000});
        QSqlQuery last(m_db->db());
        last.prepare(QStringLiteral("SELECT max(m) FROM sample_minute WHERE device=%1").arg(deviceId));
        last.addBindValue(device);
        // Raw samples are read only after the device's last summarised minute, the part the
        // summary has not taken in; if that minute lies before fromMs, the whole range stays raw.
        if (last.exec() && last.next() && !last.value(0).isNull())
            rawFrom = std::max(fromMs, (last.value(0).toLongLong() + 1) * 60000);
    }
    // The summary already reaches the end of the range.
    if (rawFrom > toMs)
        return result;
    QSqlQuery q(m_db->db());
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT (t - ?) * ? / ? AS c, min(t), max(t), min(q%1), max(q%1) FROM sample "
                       "WHERE device=%2 AND t BETWEEN ? AND ? AND q%1 IS NOT NULL GROUP BY c ORDER BY c")
            .arg(quantity)
            .arg(deviceId));
    // Without the summary, rawFrom is fromMs and this query alone builds every column.
    run(q, {fromMs, columns, span, device, rawFrom, toMs});
    return result;
}

std::optional<qint64> HistoryReader::firstSampleSince(const QString &device, qint64 fromMs)
{
    // The (device, t) index answers this without reading the samples.
    QSqlQuery q(m_db->db());
    q.prepare(QStringLiteral(
        "SELECT MIN(t) FROM sample WHERE device=(SELECT id FROM device WHERE serial=?) AND t>=?"));
    q.addBindValue(device);
    q.addBindValue(fromMs);
    if (!q.exec() || !q.next() || q.value(0).isNull())
        return std::nullopt;
    return q.value(0).toLongLong();
}

QStringList HistoryReader::devices()
{
    QStringList serials;
    QSqlQuery q(m_db->db());
    if (q.exec(QStringLiteral("SELECT serial FROM device ORDER BY id"))) {
        while (q.next())
            serials << q.value(0).toString();
    }
    return serials;
}

std::vector<Event> HistoryReader::events(const QString &device, const std::vector<EventKind> &kinds,
                                         qint64 fromMs, qint64 toMs)
{
    QString kindList;
    // Kind numbers are written into the SQL as integers; an empty list drops the kind filter and
    // returns every kind.
    for (EventKind k : kinds)
        kindList += (kindList.isEmpty() ? QString() : QStringLiteral(",")) + QString::number(int(k));
    QSqlQuery q(m_db->db());
    q.setForwardOnly(true);
    // An empty device drops the device filter, so events of all devices, and those of none, are
    // returned; files without by_user select NULL, which reads as an empty user.
    q.prepare(
        QStringLiteral(
            "SELECT t,device,kind,title,body,id,acked_by,acked_at,%3 FROM event WHERE t BETWEEN ? AND ?%1%2 "
            "ORDER BY t, id")
            .arg(device.isEmpty() ? QString() : QStringLiteral(" AND device=?"),
                 kindList.isEmpty() ? QString() : QStringLiteral(" AND kind IN (%1)").arg(kindList),
                 m_hasUsers ? QStringLiteral("by_user") : QStringLiteral("NULL")));
    q.addBindValue(fromMs);
    q.addBindValue(toMs);
    // Bound last, because its ? follows the two time bounds in the text.
    if (!device.isEmpty())
        q.addBindValue(device);
    std::vector<Event> result;
    if (q.exec()) {
        while (q.next())
            result.push_back({q.value(0).toLongLong(), q.value(1).toString(), EventKind(q.value(2).toInt()),
                              q.value(3).toString(), q.value(4).toString(), q.value(5).toLongLong(),
                              q.value(6).toString(), q.value(7).toLongLong(), q.value(8).toString()});
    }
    return result;
}

std::vector<DayEnergy> HistoryReader::energyDays(const QString &device, qint64 firstDay, qint64 lastDay)
{
    QSqlQuery q(m_db->db());
    q.setForwardOnly(true);
    // Days are Julian day numbers with both ends included, returned in day order; a failed query
    // gives an empty list.
    q.prepare(
        QStringLiteral("SELECT day,active,inductive,capacitive,covered FROM energy_day WHERE "
                       "device=(SELECT id FROM device WHERE serial=?) AND day BETWEEN ? AND ? ORDER BY day"));
    q.addBindValue(device);
    q.addBindValue(firstDay);
    q.addBindValue(lastDay);
    std::vector<DayEnergy> days;
    if (q.exec()) {
        while (q.next())
            days.push_back({q.value(0).toLongLong(), q.value(1).toDouble(), q.value(2).toDouble(),
                            q.value(3).toDouble(), q.value(4).toLongLong()});
    }
    return days;
}

std::vector<CounterReading> HistoryReader::counterReadings(const QString &device, CounterSource source,
                                                           qint64 fromMs, qint64 toMs)
{
    QSqlQuery q(m_db->db());
    q.setForwardOnly(true);
    const QString select = QStringLiteral("SELECT t,active,inductive,capacitive FROM energy WHERE "
                                          "device=(SELECT id FROM device WHERE serial=:d) "
                                          "AND source=:s AND ");
    // Besides the readings in [fromMs, toMs), the newest one before fromMs and the oldest at or
    // after toMs are added when they exist, so the range is bracketed on both sides; ORDER BY 1
    // puts the three parts in time order.
    q.prepare(QStringLiteral("SELECT * FROM (%1 t<:from ORDER BY t DESC LIMIT 1) UNION ALL "
                             "SELECT * FROM (%1 t>=:from AND t<:to) UNION ALL "
                             "SELECT * FROM (%1 t>=:to ORDER BY t LIMIT 1) ORDER BY 1")
                  .arg(select));
    // Each named value is used in all three parts, so one bind serves every occurrence.
    q.bindValue(QStringLiteral(":d"), device);
    q.bindValue(QStringLiteral(":s"), int(source));
    q.bindValue(QStringLiteral(":from"), fromMs);
    q.bindValue(QStringLiteral(":to"), toMs);
    std::vector<CounterReading> readings;
    if (q.exec()) {
        while (q.next())
            readings.push_back({q.value(0).toLongLong(), q.value(1).toDouble(), q.value(2).toDouble(),
                                q.value(3).toDouble()});
    }
    return readings;
}

HistoryReader::MonthEnergy HistoryReader::monthDays(const QString &device, qint64 firstDay, qint64 lastDay)
{
    constexpr std::size_t count = 1 + std::size(reportSources);
    // Candidate 0 is the analyzer's per-day summary; each other one spreads a report source's
    // readings over the same days, from the local start of firstDay to the start of the day after
    // lastDay.
    MonthEnergy candidates[count] = {{CounterSource::Analyzer, energyDays(device, firstDay, lastDay)}};
    std::span<const DayEnergy> series[count] = {candidates[0].days};
    for (std::size_t i = 1; i < count; ++i) {
        const CounterSource source = reportSources[i - 1];
        candidates[i] = {source, spreadOverDays(counterReadings(device, source, dayStartMs(firstDay),
                                                                dayStartMs(lastDay + 1)),
                                                firstDay, lastDay)};
        // Each span is taken after its candidate is assigned, so it refers to the vector that
        // stays in the array.
        series[i] = candidates[i].days;
    }
    // The candidate bestCovered picks is moved out; the spans are not used after this.
    return std::move(candidates[bestCovered(series, firstDay, lastDay)]);
}

std::optional<CounterReading> HistoryReader::lastCounters(const QString &device)
{
    QSqlQuery q(m_db->db());
    // Only the analyzer's own counters are asked for, never a report's, and the newest is chosen
    // by time, not by arrival.
    q.prepare(QStringLiteral("SELECT t,active,inductive,capacitive FROM energy WHERE device=(SELECT id FROM "
                             "device WHERE serial=?) AND source=? ORDER BY t DESC LIMIT 1"));
    q.addBindValue(device);
    q.addBindValue(int(CounterSource::Analyzer));
    // Gives none when the device has no such reading or the query fails.
    if (!q.exec() || !q.next())
        return std::nullopt;
    return CounterReading{q.value(0).toLongLong(), q.value(1).toDouble(), q.value(2).toDouble(),
                          q.value(3).toDouble()};
}

QStringList HistoryReader::counterDevices()
{
    QStringList serials;
    QSqlQuery q(m_db->db());
    // Only devices with at least one summarised energy day, in id order.
    if (q.exec(QStringLiteral("SELECT serial FROM device WHERE EXISTS (SELECT 1 FROM energy_day WHERE "
                              "energy_day.device=device.id) ORDER BY id"))) {
        while (q.next())
            serials << q.value(0).toString();
    }
    return serials;
}

QHash<QString, int> HistoryReader::unacknowledgedInputs()
{
    QHash<QString, int> counts;
    QSqlQuery q(m_db->db());
    // The kind is written out, so that the index of the alarms waiting serves the query.
    if (q.exec(QStringLiteral(
                   "SELECT device,count(*) FROM event WHERE kind=%1 AND acked_by IS NULL GROUP BY device")
                   .arg(int(EventKind::Input)))) {
        while (q.next())
            counts.insert(q.value(0).toString(), q.value(1).toInt());
    }
    return counts;
}

std::optional<Event>
HistoryReader::newestUnacknowledgedInput(const std::function<bool(const QString &serial)> &accept)
{
    QSqlQuery q(m_db->db());
    q.setForwardOnly(true);
    // Newest arrival first; rows are read until accept takes one, so alarms of rejected devices
    // are skipped and the scan may pass every waiting alarm.
    if (!q.exec(QStringLiteral("SELECT t,device,title,body,id FROM event WHERE kind=%1 AND acked_by IS NULL "
                               "ORDER BY id DESC")
                    .arg(int(EventKind::Input))))
        return std::nullopt;
    while (q.next()) {
        const QString device = q.value(1).toString();
        if (accept(device))
            return Event{q.value(0).toLongLong(), device,
                         EventKind::Input,        q.value(2).toString(),
                         q.value(3).toString(),   q.value(4).toLongLong()};
    }
    return std::nullopt;
}

QHash<QString, DeviceInfo> HistoryReader::deviceInfo()
{
    QHash<QString, DeviceInfo> info;
    QSqlQuery q(m_db->db());
    if (q.exec(QStringLiteral("SELECT serial,caption,grp,kind FROM device_info"))) {
        while (q.next()) {
            const QString serial = q.value(0).toString();
            // Keyed by serial; a NULL kind reads as 0, not as the -1 default.
            info.insert(serial, {serial, q.value(1).toString(), q.value(2).toString(), q.value(3).toInt()});
        }
    }
    return info;
}

} // namespace korvel::history
