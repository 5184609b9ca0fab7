#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

namespace korvel
{

class DeviceList;
class Environment;
class Screen;
struct ClientState;

// Where input alarms and their acknowledgements outlive the run: the history file.
class AlarmRecord
{
public:
    struct Alarm {
        qint64 id = 0;
        QString serial;
        qint64 timeMs = 0;
        // What changed ("Giriş 3 açıldı"); empty when the notice did not tell.
        QString change;
    };
    // The input alarms nobody acknowledged, of the devices `listed` accepts.
    struct Waiting {
        qint64 count = 0;
        QSet<QString> serials;
        std::optional<Alarm> newest;
    };

    virtual ~AlarmRecord() = default;
    // What waits, with everything received written first; nothing when the record cannot tell (it
    // does not record).
    virtual std::optional<Waiting> waiting(const std::function<bool(const QString &serial)> &listed) = 0;
    // Keeps who acknowledged the alarm and when, written at once.
    virtual void acknowledge(qint64 id, const QString &by, qint64 atMs) = 0;
};

// The input alarms nobody has acknowledged, of the devices of the user's list only, and what keeps them
// in sight: the red bar above the views with the newest, what changed and how many more wait, the alarm
// mark on the items of their devices, and one call for the user's attention per alarm. With a record
// (the history), the bar counts what the record holds, alarms of earlier runs included, as the overview
// does; without one, the alarms of this session. "Onayla" on the bar acknowledges the newest with the
// user's name and the time, and an acknowledgement made in "Olaylar" clears it as soon as the record
// tells of it. The bar's place above the views is kept while it is hidden, so nothing moves when it comes.
class AlarmBoard final : public QObject
{
    Q_OBJECT
public:
    static inline const QString bar = QStringLiteral("AlarmBar");
    static inline const QString label = QStringLiteral("LblAlarm");
    static inline const QString acknowledgeButton = QStringLiteral("BtnAlarmOnayla");
    static inline const QString eventsButton = QStringLiteral("BtnAlarmOlaylar");
    // The alarms of a session without a record that are kept one by one; older ones are only counted.
    static constexpr std::size_t maxKept = 10000;

    AlarmBoard(Screen &screen, Environment &environment, const ClientState &state, DeviceList &devices,
               QObject *parent = nullptr);

    void setRecord(AlarmRecord *record);
    // An input notice of this device arrived now; `change` says what changed, when it tells.
    void raise(const QString &serial, const QString &change);
    // "Onayla" on the bar.
    void acknowledgeNewest();
    // The record wrote something, or the device list changed: what waits is read again at the end of
    // the chunk being handled.
    void recordChanged();
    void listChanged();
    // A received chunk was handled: what changed meanwhile is shown.
    void chunkEnded();
    // A logout: nothing of that user's alarms stays in sight.
    void clear();
    qint64 waiting() const { return m_count; }

    // The device as the list names it, "NAME (SERIAL)", or the serial alone when the list does not
    // hold it.
    static QString deviceName(const DeviceList &devices, const QString &serial);

private:
    void refresh();
    void show();

    Screen &m_screen;
    Environment &m_environment;
    const ClientState &m_state;
    DeviceList &m_devices;
    AlarmRecord *m_record = nullptr;
    // This session's alarms, oldest first, for a client that records nothing.
    std::deque<AlarmRecord::Alarm> m_session;
    qint64 m_sessionDropped = 0;
    // What the bar shows.
    std::optional<AlarmRecord::Alarm> m_newest;
    qint64 m_count = 0;
    QSet<QString> m_marked;
    bool m_stale = false;
    // Reading the record writes what waits, which tells of itself again: one read is enough.
    bool m_refreshing = false;
};

} // namespace korvel
