/*
 * Lets the alarm board use the history file as its record of input alarms. Before reading, pending
 * events are flushed to the file. Counts of unacknowledged inputs and the newest of them are then
 * read back through a HistoryReader of their own. Acknowledgements go into the store and are
 * flushed at once.
 */
#include "history/StoredAlarms.h"

#include "alerts/InputNotice.h"
#include "core/ClientParts.h"
#include "core/Environment.h"
#include "history/HistoryReader.h"
#include "history/HistoryStore.h"

namespace korvel::history
{

StoredAlarms::StoredAlarms(HistoryStore &store, Environment &environment, QObject *parent)
    : QObject(parent), m_store(store), m_environment(environment)
{
}

void StoredAlarms::install(ClientParts &parts, HistoryStore *store)
{
    if (!store || !parts.alarms)
        return;
    auto *record = new StoredAlarms(*store, parts.environment, store);
    AlarmBoard *board = parts.alarms;
    board->setRecord(record);
    connect(store, &HistoryStore::eventsWritten, board, &AlarmBoard::recordChanged);
}

std::optional<AlarmRecord::Waiting>
StoredAlarms::waiting(const std::function<bool(const QString &serial)> &listed)
{
    // The flush puts inputs that arrived since the last tick into the file, so the reader's counts
    // include them.
    m_store.flush(m_environment.now());
    // A store that does not record (another client holds the file, the disk refused it) cannot tell.
    if (m_store.state() != HistoryStore::State::Recording)
        return std::nullopt;
    HistoryReader reader(m_store.file());
    if (!reader.open())
        return std::nullopt;
    Waiting waiting;
    const QHash<QString, int> counts = reader.unacknowledgedInputs();
    // Only devices that `listed` accepts count. For example, counts {A: 2, B: 3} with only A
    // listed give count 2 and serials {A}.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (listed(it.key())) {
            waiting.count += it.value();
            waiting.serials.insert(it.key());
        }
    }
    // The newest alarm is looked up only when something waits, and the reader is filtered by the
    // same `listed`.
    if (waiting.count > 0) {
        if (const auto e = reader.newestUnacknowledgedInput(listed))
            waiting.newest = Alarm{e->id, e->device, e->timeMs, InputNotice::changeOfEventText(e->body)};
    }
    return waiting;
}

void StoredAlarms::acknowledge(qint64 id, const QString &by, qint64 atMs)
{
    m_store.acknowledge(id, by, atMs);
    // A person's act is written at once, and "Olaylar" shows it at once.
    m_store.flush(m_environment.now());
}

} // namespace korvel::history
