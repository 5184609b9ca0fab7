/*
 * Buffers the replies, events, counter readings, device descriptions and acknowledgements a client
 * hands in, and writes each batch to the history file in one transaction when flush is called. The
 * store moves between NotOpened, Recording and Stopped: the first flush with something pending (or
 * setRetention) opens and locks the file, a failing write stops it and drops what was pending, and
 * a count of later flushes reopens it. A file found damaged, by its header before a write, by an
 * error code or by a check on a second thread, is renamed aside and a fresh one opened. That
 * thread also runs the passive checkpoints, while retention and the size limit delete the oldest
 * samples together with their per-minute summaries, which writeSample builds as it goes.
 */
#include "history/HistoryStore.h"

#include "history/Quantities.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <cmath>
#include <map>

namespace korvel::history
{

namespace
{
// Retention runs at opening and then once an hour of flushes.
constexpr qint64 FlushesPerRetention = 3600;
// A checkpoint is asked for after this many commits (about a minute of flushes).
constexpr int WritesPerCheckpoint = 60;
// Pending additions kept while the file cannot be opened or written are bounded.
constexpr std::size_t MaxPending = 100000;
// The journal is cut back to this after a checkpoint, so a burst of writes does not keep it large.
constexpr qint64 JournalLimit = qint64(8) << 20;
// A size check deletes for at most this long; the next check goes on.
constexpr qint64 SizeCheckMs = 50;

// Rounds toward minus infinity, so every time of one second gets the same key: 1999 gives 1, -1
// gives (-1000)/1000 = -1, -1001 gives (-2000)/1000 = -2, where plain division would put -1 in
// second 0.
qint64 secondOf(qint64 timeMs)
{
    return timeMs >= 0 ? timeMs / 1000 : (timeMs - 999) / 1000;
}

// A later reply of the same second: its values replace those it carries.
void merge(Sample &into, const Sample &later)
{
    into.timeMs = later.timeMs;
    if (into.values.size() < later.values.size())
        into.values.resize(later.values.size(), std::nan(""));
    for (std::size_t i = 0; i < later.values.size(); ++i) {
        if (!std::isnan(later.values[i]))
            into.values[i] = later.values[i];
    }
}

// The connection of the checkpoint thread, opened on first use there.
HistoryDatabase *threadDatabase(std::unique_ptr<HistoryDatabase> &db, const QString &file)
{
    if (!db) {
        db = std::make_unique<HistoryDatabase>(file, false);
        if (!db->db().open()) {
            db.reset();
            return nullptr;
        }
    }
    return db.get();
}
} // namespace

// Touches no file; openFile does that.
HistoryStore::HistoryStore(QString file, QObject *parent) : QObject(parent), m_file(std::move(file)) {}

// The thread is stopped before the last write so its connection is gone first. Minute summaries
// are only written when the next minute begins, so each one still held in memory is written here.
// The prepared queries are released before m_db, whose connection they use.
HistoryStore::~HistoryStore()
{
    Q_EMIT closing();
    stopCheckpoints();
    // What arrived in the last second is not lost when the client closes.
    if (m_state == State::Recording) {
        write();
        if (m_db->db().transaction()) {
            for (auto it = m_minutes.cbegin(); it != m_minutes.cend(); ++it)
                writeMinute(it.key(), it.value());
            m_db->db().commit();
        }
    }
    m_insertSample.reset();
    m_updateSample.reset();
    m_upsertMinute.reset();
}

// The context object is moved to the thread so that lambdas invoked on it run there; the
// connection holder is shared, so a queued lambda keeps it alive even after stopCheckpoints drops
// the store's reference.
void HistoryStore::startCheckpoints()
{
    // The writer leaves checkpoints to the thread; its own would wait for the disk.
    m_db->exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    m_checkpointThread = std::make_unique<QThread>();
    m_checkpointContext = new QObject;
    m_checkpointContext->moveToThread(m_checkpointThread.get());
    m_checkpointDb = std::make_shared<std::unique_ptr<HistoryDatabase>>();
    m_checkpointThread->start();
}

// The blocking call waits until the thread has closed its connection; only then is the thread
// ended and its context deleted, after the thread can no longer run anything on it.
void HistoryStore::stopCheckpoints()
{
    if (!m_checkpointThread)
        return;
    // The thread's connection is closed in the thread that opened it.
    QMetaObject::invokeMethod(
        m_checkpointContext, [db = m_checkpointDb] { db->reset(); }, Qt::BlockingQueuedConnection);
    m_checkpointThread->quit();
    m_checkpointThread->wait();
    delete m_checkpointContext;
    m_checkpointContext = nullptr;
    m_checkpointThread.reset();
    m_checkpointDb.reset();
}

// m_pendingSamples maps (device, second) to the index of its sample in m_samples, so replies of
// one second collapse into one row. Once MaxPending samples wait, replies of a new second are
// dropped, while replies of a second already waiting are still merged.
void HistoryStore::addSample(Sample sample)
{
    if (m_state == State::Stopped)
        return;
    const QPair<QString, qint64> key(sample.device, secondOf(sample.timeMs));
    if (const auto it = m_pendingSamples.constFind(key); it != m_pendingSamples.cend()) {
        merge(m_samples[*it], sample);
        return;
    }
    if (m_samples.size() >= MaxPending)
        return;
    m_pendingSamples.insert(key, m_samples.size());
    m_samples.push_back(std::move(sample));
}

// Dropped while stopped or once MaxPending events wait; nothing is written until the next flush.
void HistoryStore::addEvent(Event event)
{
    if (m_state != State::Stopped && m_events.size() < MaxPending)
        m_events.push_back(std::move(event));
}

void HistoryStore::addCounters(CounterSample counters)
{
    if (m_state != State::Stopped && m_counters.size() < MaxPending)
        m_counters.push_back(std::move(counters));
}

// m_deviceInfo holds what was last queued per serial; a description equal to it in caption, group
// and kind is not queued again. An empty serial is ignored.
void HistoryStore::setDeviceInfo(const DeviceInfo &info)
{
    const auto it = m_deviceInfo.constFind(info.serial);
    if (m_state == State::Stopped || info.serial.isEmpty() || m_pendingDeviceInfo.size() >= MaxPending ||
        (it != m_deviceInfo.cend() && it->caption == info.caption && it->group == info.group &&
         it->kind == info.kind))
        return;
    m_deviceInfo.insert(info.serial, info);
    m_pendingDeviceInfo.push_back(info);
}

// The acknowledgement travels as an Event carrying only id, ackedBy and ackedAtMs; write applies
// it only to an event not yet acknowledged, so the first acknowledgement of an event is kept.
void HistoryStore::acknowledge(qint64 id, const QString &by, qint64 atMs)
{
    if (m_state == State::Stopped || m_acks.size() >= MaxPending)
        return;
    Event ack;
    ack.id = id;
    ack.ackedBy = by;
    ack.ackedAtMs = atMs;
    m_acks.push_back(std::move(ack));
}

// Everything pending is discarded, and the connection, the prepared queries and the lock are
// released so that another client may take the file.
void HistoryStore::stop(const QString &text)
{
    m_state = State::Stopped;
    m_samples.clear();
    m_pendingSamples.clear();
    m_events.clear();
    m_acks.clear();
    m_counters.clear();
    m_pendingDeviceInfo.clear();
    stopCheckpoints();
    m_insertSample.reset();
    m_updateSample.reset();
    m_upsertMinute.reset();
    m_db.reset();
    m_lock.reset();
    m_deviceIds.clear();
    m_lastRows.clear();
    m_minutes.clear();
    m_flushesSinceRetry = 0;
    m_resuming = false;
    // A retry that fails as the stop before it says nothing new.
    if (text != std::exchange(m_stopText, text))
        Q_EMIT message(text);
}

// Counts flushes while stopped; m_flushesSinceRetry is zeroed by stop, so a retry that fails
// starts the count again. From NotOpened the add methods accept data again.
void HistoryStore::retryIfDue(const QDateTime &now)
{
    Q_UNUSED(now);
    if (++m_flushesSinceRetry < FlushesPerRetry)
        return;
    // The next flush with something to write opens the file again; a write that succeeds resumes.
    m_state = State::NotOpened;
    m_resuming = true;
}

// The connection, the prepared queries and every cache that holds ids or rows of the old file are
// dropped before the rename. When the rename fails, m_db is already gone and false is returned;
// each caller then stops or gives up.
bool HistoryStore::moveAside(const QDateTime &now)
{
    stopCheckpoints();
    m_insertSample.reset();
    m_updateSample.reset();
    m_upsertMinute.reset();
    m_db.reset();
    m_deviceIds.clear();
    m_lastRows.clear();
    m_minutes.clear();
    m_lastCounters.clear();
    m_deviceInfo.clear();
    const QString aside =
        m_file + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    if (!QFile::rename(m_file, aside))
        return false;
    // The journal belongs to the damaged file; it goes with it, the shared-memory index is rebuilt.
    QFile::rename(m_file + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    QFile::remove(m_file + QStringLiteral("-shm"));
    Q_EMIT message(
        QStringLiteral("Geçmiş kayıt dosyası bozuktu; %1 olarak saklandı, yeni bir dosya başlatıldı.")
            .arg(QDir::toNativeSeparators(QFileInfo(aside).absoluteFilePath())));
    return true;
}

// Creates the folder, takes the lock, opens the database (moving a damaged file aside once and
// trying again), then starts recording: a new generation, the checkpoint thread, the background
// check, retention and the journal limit, in that order. Returns false on any failure, each of
// which stops the store with its own message.
bool HistoryStore::openFile(const QDateTime &now)
{
    const QFileInfo info(m_file);
    if (!QDir().mkpath(info.absolutePath())) {
        stop(QStringLiteral("Geçmiş kaydı yapılamıyor: %1 klasörü oluşturulamadı.").arg(info.absolutePath()));
        return false;
    }
    // One recording client per file; a lock left by a killed client is stale and taken over.
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(m_file + QStringLiteral(".lock"));
        m_lock->setStaleLockTime(0);
    }
    if (!m_lock->isLocked() && !m_lock->tryLock(0)) {
        // LockFailedError means another process holds the lock; any other error is taken as a
        // folder that cannot be written.
        const bool other = m_lock->error() == QLockFile::LockFailedError;
        m_lock.reset();
        stop(other ? QStringLiteral("Geçmiş kaydı yapılmıyor: kayıt dosyasını başka bir Korvel kullanıyor.")
                   : QStringLiteral("Geçmiş kaydı yapılamıyor: %1 klasörüne yazılamıyor.")
                         .arg(info.absolutePath()));
        return false;
    }
    // The prepared queries belong to the previous connection, so they are dropped before a new one
    // replaces it. A second failure, or one that is not a damaged file, stops the store.
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_insertSample.reset();
        m_updateSample.reset();
        m_upsertMinute.reset();
        m_db = std::make_unique<HistoryDatabase>(m_file, false);
        if (m_db->open())
            break;
        const int code = m_db->errorCode();
        if (attempt == 0 && (code == HistoryDatabase::NotADatabase || code == HistoryDatabase::Corrupt) &&
            moveAside(now))
            continue;
        stop(QStringLiteral("Geçmiş kaydı durduruldu: kayıt dosyası açılamadı (%1).").arg(m_db->errorText()));
        return false;
    }
    if (m_pageLimit > 0)
        m_db->exec(QStringLiteral("PRAGMA max_page_count=%1").arg(m_pageLimit));
    m_state = State::Recording;
    // Verdicts of background checks queued for an earlier opening carry the old generation and are
    // ignored by onDamageFound.
    ++m_generation;
    startCheckpoints();
    checkInBackground();
    applyRetention(now);
    limitJournal();
    // applyRetention does not stop the store itself; the check only reports the state left after
    // the steps above.
    return m_state == State::Recording;
}

void HistoryStore::limitJournal()
{
    // A checkpoint cuts the journal back to a share of the size limit, which counts it.
    const qint64 limit = std::min(JournalLimit, setting("max_bytes", DefaultMaxBytes) / 8);
    m_db->exec(QStringLiteral("PRAGMA journal_size_limit=%1").arg(limit));
}

void HistoryStore::checkInBackground()
{
    // Reading every page takes a while on a large file: the thread does it, the verdict comes back here.
    QMetaObject::invokeMethod(
        m_checkpointContext,
        [this, db = m_checkpointDb, file = m_file, generation = m_generation] {
            HistoryDatabase *checker = threadDatabase(*db, file);
            if (!checker)
                return;
            QSqlQuery q(checker->db());
            bool damaged = false;
            if (q.exec(QStringLiteral("PRAGMA quick_check(1)")) && q.next()) {
                damaged = q.value(0).toString() != QLatin1String("ok");
            } else {
                checker->noteError(q.lastError());
                damaged = checker->errorCode() == HistoryDatabase::Corrupt ||
                          checker->errorCode() == HistoryDatabase::NotADatabase;
            }
            if (damaged)
                QMetaObject::invokeMethod(
                    this, [this, generation] { onDamageFound(generation); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void HistoryStore::onDamageFound(int generation)
{
    // A verdict for a file already replaced, or reached after recording stopped, is ignored.
    if (generation != m_generation || m_state != State::Recording)
        return;
    // m_now is the time of the last flush, used so that the name of the file set aside follows the
    // time the client passes in.
    const QDateTime now = m_now.isValid() ? m_now : QDateTime::currentDateTime();
    if (!moveAside(now))
        stop(QStringLiteral("Geçmiş kaydı durduruldu: kayıt dosyası bozuk ve kenara alınamadı."));
    else
        openFile(now);
}

// Checked before each write, because a connection may go on working with pages it already read.
// The first 24 bytes must start with the 16-byte format string and carry the fixed values checked
// at offsets 18 to 23.
bool HistoryStore::headerIntact() const
{
    QFile file(m_file);
    // A file not yet written to has nothing to lose; one that cannot be read is the next write's concern.
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return true;
    const QByteArray head = file.read(24);
    return head.size() == 24 && head.startsWith(QByteArrayView("SQLite format 3\0", 16)) &&
           (head[18] == 1 || head[18] == 2) && (head[19] == 1 || head[19] == 2) && head[21] == 64 &&
           head[22] == 32 && head[23] == 32;
}

// Called repeatedly by the client; the retention, size, retry and checkpoint intervals are all
// counted in flushes. While stopped a flush only counts toward the retry.
void HistoryStore::flush(const QDateTime &now)
{
    m_now = now;
    if (m_state == State::Stopped) {
        retryIfDue(now);
        return;
    }
    if (m_state == State::Recording && ++m_flushesSinceRetention >= FlushesPerRetention)
        applyRetention(now);
    if (m_state == State::Recording && ++m_flushesSinceSizeCheck >= FlushesPerSizeCheck)
        enforceSizeLimit();
    // With nothing pending, no file is opened or checked.
    if (m_samples.empty() && m_events.empty() && m_acks.empty() && m_counters.empty() &&
        m_pendingDeviceInfo.empty())
        return;
    if (m_state == State::NotOpened && !openFile(now))
        return;
    // Noise written over the file is found before it takes this write with it.
    if (!headerIntact() && !(moveAside(now) && openFile(now))) {
        if (m_state == State::Recording)
            stop(QStringLiteral("Geçmiş kaydı durduruldu: kayıt dosyası bozuk ve kenara alınamadı."));
        return;
    }
    // Pending data is kept after a failed write, so a write that fails with a damaged-file code
    // moves the file aside, opens a new one and writes the same batch there once.
    if (write() || ([&] {
            const int code = m_db->errorCode();
            return (code == HistoryDatabase::Corrupt || code == HistoryDatabase::NotADatabase) &&
                   moveAside(now) && openFile(now) && write();
        })()) {
        // Only the first successful write after a retry reports that recording resumed and forgets
        // the old stop text, so the next stop is reported even if its text matches.
        if (std::exchange(m_resuming, false)) {
            m_stopText.clear();
            Q_EMIT recordingResumed();
        }
        return;
    }
    // A failure before openFile set Recording has already stopped the store with its own message.
    if (m_state == State::Recording) {
        stop(QStringLiteral(
                 "Geçmiş kaydı durduruldu: kayıt dosyasına yazılamıyor (%1). Kaydedilenler korunuyor.")
                 .arg(m_db->errorText()));
    }
}

// INSERT OR IGNORE keeps the id of a serial already in the table, and the SELECT then finds it
// either way; -1 reports failure, with the error of whichever query failed noted on the database.
qint64 HistoryStore::deviceId(const QString &serial)
{
    if (const auto it = m_deviceIds.constFind(serial); it != m_deviceIds.cend())
        return *it;
    QSqlQuery insert(m_db->db());
    insert.prepare(QStringLiteral("INSERT OR IGNORE INTO device(serial) VALUES(?)"));
    insert.addBindValue(serial);
    QSqlQuery select(m_db->db());
    select.prepare(QStringLiteral("SELECT id FROM device WHERE serial=?"));
    select.addBindValue(serial);
    if (!insert.exec() || !select.exec() || !select.next()) {
        m_db->noteError(insert.lastError().isValid() ? insert.lastError() : select.lastError());
        return -1;
    }
    const qint64 id = select.value(0).toLongLong();
    m_deviceIds.insert(serial, id);
    return id;
}

// One transaction for the whole batch, in the order samples, events, counters, device
// descriptions, acknowledgements; the first failure rolls all of it back.
bool HistoryStore::write()
{
    QSqlDatabase &db = m_db->db();
    if (!db.transaction()) {
        m_db->noteError(db.lastError());
        return false;
    }
    bool ok = true;
    if (!m_samples.empty()) {
        for (const Sample &s : m_samples) {
            const qint64 device = deviceId(s.device);
            if (device < 0 || !writeSample(device, s)) {
                ok = false;
                break;
            }
        }
    }
    if (ok && !m_events.empty()) {
        QSqlQuery insert(db);
        insert.prepare(
            QStringLiteral("INSERT INTO event(t,device,kind,title,body,by_user) VALUES(?,?,?,?,?,?)"));
        for (const Event &e : m_events) {
            insert.bindValue(0, e.timeMs);
            // A message belongs to no device: an empty serial, never NULL.
            insert.bindValue(1, e.device.isEmpty() ? QStringLiteral("") : e.device);
            insert.bindValue(2, int(e.kind));
            insert.bindValue(3, e.title);
            insert.bindValue(4, e.body);
            // An empty user is stored as NULL rather than an empty text.
            insert.bindValue(5, e.user.isEmpty() ? QVariant() : QVariant(e.user));
            if (!insert.exec()) {
                m_db->noteError(insert.lastError());
                ok = false;
                break;
            }
        }
    }
    if (ok && !m_counters.empty())
        ok = writeCounters();
    if (ok && !m_pendingDeviceInfo.empty())
        ok = writeDeviceInfo();
    if (ok && !m_acks.empty()) {
        QSqlQuery update(db);
        update.prepare(
            QStringLiteral("UPDATE event SET acked_by=?, acked_at=? WHERE id=? AND acked_by IS NULL"));
        for (const Event &a : m_acks) {
            update.bindValue(0, a.ackedBy);
            update.bindValue(1, a.ackedAtMs);
            update.bindValue(2, a.id);
            if (!update.exec()) {
                m_db->noteError(update.lastError());
                ok = false;
                break;
            }
        }
    }
    if (ok && !db.commit()) {
        m_db->noteError(db.lastError());
        ok = false;
    }
    // The pending data stays queued for a later write; the caches are dropped because ids, row
    // ids, minute sums and the last reading may describe rows the rollback removed, and they are
    // rebuilt from the file.
    if (!ok) {
        db.rollback();
        m_deviceIds.clear(); // ids made in the rolled-back transaction are gone
        m_lastRows.clear();
        m_minutes.clear();
        m_lastCounters.clear();
        return false;
    }
    // Taken before the queues are cleared, since the signal depends on what this batch held.
    const bool eventsChanged = !m_events.empty() || !m_acks.empty();
    m_samples.clear();
    m_pendingSamples.clear();
    m_events.clear();
    m_acks.clear();
    m_counters.clear();
    m_pendingDeviceInfo.clear();
    if (eventsChanged)
        Q_EMIT eventsWritten();
    if (++m_writesSinceCheckpoint >= WritesPerCheckpoint)
        requestCheckpoint();
    return true;
}

// The newest analyzer reading of a device, from the cache when this store has seen one, else the
// newest row of that source in the file; nothing when the device has none.
std::optional<CounterReading> HistoryStore::lastCounters(qint64 device)
{
    if (const auto it = m_lastCounters.constFind(device); it != m_lastCounters.cend())
        return *it;
    QSqlQuery q(m_db->db());
    q.prepare(QStringLiteral("SELECT t,active,inductive,capacitive FROM energy WHERE device=? AND source=? "
                             "ORDER BY t DESC LIMIT 1"));
    q.addBindValue(device);
    q.addBindValue(int(CounterSource::Analyzer));
    if (!q.exec() || !q.next())
        return std::nullopt;
    return CounterReading{q.value(0).toLongLong(), q.value(1).toDouble(), q.value(2).toDouble(),
                          q.value(3).toDouble()};
}

// Every reading is inserted. Only analyzer readings add to the day totals, each step from the
// previous reading going to the local day of the later one. The steps are summed per device and
// day in `added`, so each device and day takes one upsert that adds to what the file holds: steps
// of 1.5 and 2.0 active on one day add 3.5 in one row.
bool HistoryStore::writeCounters()
{
    QSqlQuery insert(m_db->db());
    insert.prepare(QStringLiteral(
        "INSERT INTO energy(device,t,source,active,inductive,capacitive) VALUES(?,?,?,?,?,?)"));
    // The energy each reading adds, summed per device and day before it goes to the file.
    std::map<std::pair<qint64, qint64>, DayEnergy> added;
    for (const CounterSample &c : m_counters) {
        const qint64 device = deviceId(c.device);
        if (device < 0)
            return false;
        if (c.source == CounterSource::Analyzer) {
            const CounterReading reading{c.timeMs, c.active, c.inductive, c.capacitive};
            // The first reading of a device in a batch is compared with the newest in the file;
            // the following ones use the cache updated just below.
            if (const auto before = lastCounters(device)) {
                if (const auto step = energyBetween(*before, reading)) {
                    DayEnergy &d = added[{device, localDay(c.timeMs)}];
                    d.active += step->active;
                    d.inductive += step->inductive;
                    d.capacitive += step->capacitive;
                    d.coveredMs += step->coveredMs;
                }
            }
            m_lastCounters.insert(device, reading);
        }
        const QVariant values[] = {device, c.timeMs, int(c.source), c.active, c.inductive, c.capacitive};
        for (int i = 0; i < int(std::size(values)); ++i)
            insert.bindValue(i, values[i]);
        if (!insert.exec()) {
            m_db->noteError(insert.lastError());
            return false;
        }
    }
    QSqlQuery upsert(m_db->db());
    upsert.prepare(QStringLiteral(
        "INSERT INTO energy_day(device,day,active,inductive,capacitive,covered) VALUES(?,?,?,?,?,?) "
        "ON CONFLICT(device,day) DO UPDATE SET active=active+excluded.active, "
        "inductive=inductive+excluded.inductive, capacitive=capacitive+excluded.capacitive, "
        "covered=covered+excluded.covered"));
    for (const auto &[key, d] : added) {
        const QVariant values[] = {key.first, key.second, d.active, d.inductive, d.capacitive, d.coveredMs};
        for (int i = 0; i < int(std::size(values)); ++i)
            upsert.bindValue(i, values[i]);
        if (!upsert.exec()) {
            m_db->noteError(upsert.lastError());
            return false;
        }
    }
    return true;
}

// Each description queued since the last successful write is written; a failure leaves the queue
// for the next write.
bool HistoryStore::writeDeviceInfo()
{
    QSqlQuery q(m_db->db());
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO device_info(serial,caption,grp,kind) VALUES(?,?,?,?)"));
    for (const DeviceInfo &info : m_pendingDeviceInfo) {
        q.bindValue(0, info.serial);
        q.bindValue(1, info.caption);
        q.bindValue(2, info.group);
        q.bindValue(3, info.kind);
        if (!q.exec()) {
            m_db->noteError(q.lastError());
            return false;
        }
    }
    return true;
}

// The counter is zeroed when the checkpoint is queued, not when it runs. Without a running thread
// nothing is asked for.
void HistoryStore::requestCheckpoint()
{
    if (!m_checkpointContext)
        return;
    m_writesSinceCheckpoint = 0;
    // Passive: it copies what no reader still needs and never blocks the writer.
    QMetaObject::invokeMethod(
        m_checkpointContext,
        [db = m_checkpointDb, file = m_file] {
            if (HistoryDatabase *checkpointer = threadDatabase(*db, file))
                checkpointer->exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        },
        Qt::QueuedConnection);
}

// A reply of the same second as the device's last row written is an UPDATE of that row, where
// coalesce keeps a stored value wherever the new reply has none; any other second is a new row.
// Each of the two statements is prepared once and reused. Binding is device at 0, time at 1, the
// quantities from 2 to n+1 and, for an update, the row id at n+2: with 3 quantities the id goes to
// 5.
bool HistoryStore::writeSample(qint64 device, const Sample &s)
{
    const std::size_t n = quantities().size();
    const qint64 second = secondOf(s.timeMs);
    LastRow &last = m_lastRows[device];
    const bool update = last.second == second && last.id >= 0;
    std::unique_ptr<QSqlQuery> &query = update ? m_updateSample : m_insertSample;
    if (!query) {
        query = std::make_unique<QSqlQuery>(m_db->db());
        if (update) {
            QString set;
            for (std::size_t i = 0; i < n; ++i)
                set += QStringLiteral(",q%1=coalesce(?,q%1)").arg(i);
            query->prepare(QStringLiteral("UPDATE sample SET device=?,t=?%1 WHERE id=?").arg(set));
        } else {
            QString marks = QStringLiteral("?,?");
            for (std::size_t i = 0; i < n; ++i)
                marks += QStringLiteral(",?");
            query->prepare(QStringLiteral("INSERT INTO sample(device,t,%1) VALUES(%2)")
                               .arg(HistoryDatabase::sampleColumns(), marks));
        }
    }
    QSqlQuery &q = *query;
    const QVariant none(QMetaType::fromType<double>());
    q.bindValue(0, device);
    q.bindValue(1, s.timeMs);
    for (std::size_t i = 0; i < n; ++i) {
        // Values the reply does not reach are NaN, and NaN is bound as a typed NULL.
        const double v = i < s.values.size() ? s.values[i] : std::nan("");
        q.bindValue(int(i) + 2, std::isnan(v) ? none : QVariant(v));
    }
    if (update)
        q.bindValue(int(n) + 2, last.id);
    if (!q.exec()) {
        m_db->noteError(q.lastError());
        return false;
    }
    // Only an insert records the row that later replies of its second update.
    if (!update)
        last = {second, q.lastInsertId().toLongLong()};
    // The minute summary takes this reply's own values.
    return foldMinute(device, s.timeMs, s.values);
}

// Live bytes are the used pages times the page size, the journal's file size added. The journal
// shrinks once checkpointed, so the target leaves it room but not below half: a limit of 100 with
// a journal of 10 gives 90, one of 70 gives max(30, 50) = 50.
void HistoryStore::enforceSizeLimit()
{
    m_flushesSinceSizeCheck = 0;
    const qint64 maxBytes = setting("max_bytes", DefaultMaxBytes);
    const qint64 pageSize = pragma("page_size");
    const auto live = [&] { return (pragma("page_count") - pragma("freelist_count")) * pageSize; };
    const qint64 journal = QFileInfo(m_file + QStringLiteral("-wal")).size();
    if (live() + journal <= maxBytes)
        return;
    // The journal shrinks once checkpointed; the file makes room for it, though never below half the
    // limit.
    const qint64 target = std::max(maxBytes - journal, maxBytes / 2);
    QElapsedTimer spent;
    spent.start();
    // Oldest first, a twentieth of the ids at a time; found by the key, never by a scan or a count.
    while (live() > target && spent.elapsed() < SizeCheckMs) {
        QSqlQuery q(m_db->db());
        if (!q.exec(QStringLiteral(
                "DELETE FROM sample WHERE id < (SELECT min(id) FROM sample) + "
                "max(100, ((SELECT max(id) FROM sample) - (SELECT min(id) FROM sample)) / 20)")) ||
            q.numRowsAffected() == 0)
            break;
    }
    // The row each device's next reply would update may have been deleted, so the next reply of
    // each device inserts a row.
    m_lastRows.clear();
    m_db->exec(QStringLiteral("DELETE FROM sample_minute WHERE m < "
                              "coalesce((SELECT t FROM sample ORDER BY id LIMIT 1), 0) / 60000"));
    m_db->exec(QStringLiteral("PRAGMA incremental_vacuum"));
    // The checkpoint lets the journal's pages go back to the file after the deletions.
    requestCheckpoint();
}

// Minutes are counted as timeMs / 60000. A reply of a new minute first writes the one held for its
// device, so each device minute is written when the next begins or when the store is destroyed.
// NaN is skipped, so replies of 5, 3 and 7 in one minute give min 3 and max 7, and a quantity with
// no value stays NaN.
bool HistoryStore::foldMinute(qint64 device, qint64 timeMs, const std::vector<double> &values)
{
    const qint64 minute = timeMs / 60000;
    Minute &m = m_minutes[device];
    if (m.minute != minute) {
        if (m.minute >= 0 && !writeMinute(device, m))
            return false;
        m.minute = minute;
        m.min.assign(quantities().size(), std::nan(""));
        m.max = m.min;
    }
    for (std::size_t i = 0; i < m.min.size() && i < values.size(); ++i) {
        const double v = values[i];
        if (std::isnan(v))
            continue;
        m.min[i] = std::isnan(m.min[i]) ? v : std::min(m.min[i], v);
        m.max[i] = std::isnan(m.max[i]) ? v : std::max(m.max[i], v);
    }
    return true;
}

// Binding is device at 0, minute at 1, then min and max of quantity i at 2i+2 and 2i+3: quantity 1
// takes 4 and 5. NaN is bound as NULL, and the statement is prepared once and reused.
bool HistoryStore::writeMinute(qint64 device, const Minute &minute)
{
    const std::size_t n = quantities().size();
    if (!m_upsertMinute) {
        QString marks = QStringLiteral("?,?");
        for (std::size_t i = 0; i < 2 * n; ++i)
            marks += QStringLiteral(",?");
        m_upsertMinute = std::make_unique<QSqlQuery>(m_db->db());
        m_upsertMinute->prepare(HistoryDatabase::minuteUpsert(QStringLiteral("VALUES(%1)").arg(marks)));
    }
    QSqlQuery &q = *m_upsertMinute;
    const QVariant none(QMetaType::fromType<double>());
    q.bindValue(0, device);
    q.bindValue(1, minute.minute);
    for (std::size_t i = 0; i < n; ++i) {
        q.bindValue(int(2 * i) + 2, std::isnan(minute.min[i]) ? none : QVariant(minute.min[i]));
        q.bindValue(int(2 * i) + 3, std::isnan(minute.max[i]) ? none : QVariant(minute.max[i]));
    }
    if (q.exec())
        return true;
    m_db->noteError(q.lastError());
    return false;
}

// Only a stored integer above zero counts; a missing row, a failed query or a value that is not a
// positive integer gives the fallback.
qint64 HistoryStore::setting(const char *key, qint64 fallback)
{
    QSqlQuery q(m_db->db());
    q.prepare(QStringLiteral("SELECT value FROM setting WHERE key=?"));
    q.addBindValue(QString::fromLatin1(key));
    if (q.exec() && q.next()) {
        bool ok = false;
        const qint64 v = q.value(0).toLongLong(&ok);
        if (ok && v > 0)
            return v;
    }
    return fallback;
}

// Both values are refused unless positive, and nothing is stored unless recording. Rows are
// deleted under the new values at the next retention or size check; only the journal limit, which
// depends on max_bytes, is applied at once.
bool HistoryStore::setRetention(int days, qint64 maxBytes)
{
    if (days <= 0 || maxBytes <= 0)
        return false;
    // Settings may be given before anything was recorded: they open the file.
    if (m_state == State::NotOpened)
        openFile(QDateTime::currentDateTime());
    if (m_state != State::Recording)
        return false;
    QSqlQuery q(m_db->db());
    q.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO setting(key,value) VALUES('retention_days',?),('max_bytes',?)"));
    q.addBindValue(days);
    q.addBindValue(maxBytes);
    if (!q.exec())
        return false;
    limitJournal();
    return true;
}

// While not recording the defaults are reported, whatever the file holds.
int HistoryStore::retentionDays()
{
    return m_state == State::Recording ? int(setting("retention_days", DefaultRetentionDays))
                                       : DefaultRetentionDays;
}

qint64 HistoryStore::retentionBytes()
{
    return m_state == State::Recording ? setting("max_bytes", DefaultMaxBytes) : DefaultMaxBytes;
}

qint64 HistoryStore::pragma(const char *name)
{
    QSqlQuery q(m_db->db());
    return q.exec(QStringLiteral("PRAGMA %1").arg(QString::fromLatin1(name))) && q.next()
               ? q.value(0).toLongLong()
               : 0;
}

// Rows older than the cutoff go from the three timed tables. Then, while the used pages exceed
// max_bytes and for at most 40 rounds, the lowest ids go, a twentieth of the count and at least
// 100 per round: 1,000,000 samples lose 50,000 in a round. Failing deletions are not reported.
void HistoryStore::applyRetention(const QDateTime &now)
{
    if (m_state != State::Recording)
        return;
    m_flushesSinceRetention = 0;
    const qint64 days = setting("retention_days", DefaultRetentionDays);
    const qint64 maxBytes = setting("max_bytes", DefaultMaxBytes);
    const qint64 cutoff = now.addDays(-days).toMSecsSinceEpoch();
    for (const char *table : {"sample", "event", "energy"}) {
        QSqlQuery q(m_db->db());
        q.prepare(QStringLiteral("DELETE FROM %1 WHERE t < ?").arg(QString::fromLatin1(table)));
        q.addBindValue(cutoff);
        q.exec();
    }
    // Past the size limit the oldest replies go first, a twentieth of them at a time.
    const qint64 pageSize = pragma("page_size");
    for (int round = 0; round < 40; ++round) {
        if ((pragma("page_count") - pragma("freelist_count")) * pageSize <= maxBytes)
            break;
        QSqlQuery q(m_db->db());
        if (!q.exec(QStringLiteral("DELETE FROM sample WHERE id IN (SELECT id FROM sample ORDER BY id LIMIT "
                                   "max(100, (SELECT count(*) FROM sample) / 20))")) ||
            q.numRowsAffected() == 0)
            break;
    }
    // The summary goes with the samples it was made of; the first sample to arrive is found by its key,
    // where the least time would need a scan of every sample.
    {
        QSqlQuery q(m_db->db());
        // Summaries go below the later of the cutoff and the time of the lowest remaining id, as
        // minutes; with no sample left the cutoff alone counts.
        q.prepare(QStringLiteral("DELETE FROM sample_minute WHERE m < "
                                 "max(?, coalesce((SELECT t FROM sample ORDER BY id LIMIT 1), 0)) / 60000"));
        q.addBindValue(cutoff);
        q.exec();
    }
    {
        QSqlQuery q(m_db->db());
        q.prepare(QStringLiteral("DELETE FROM energy_day WHERE day < ?"));
        // Day totals go by the local day that holds the cutoff.
        q.addBindValue(localDay(cutoff));
        q.exec();
    }
    m_db->exec(QStringLiteral("PRAGMA incremental_vacuum"));
}

} // namespace korvel::history
