/*
 * Keeps the alarm bar and the devices' alarm marks in step with the alarms that wait. raise() and
 * the record's notices only mark the board stale. refresh() then reads what waits, from the record
 * when one is set or else from this session's deque, and marks or unmarks devices against
 * m_marked. show() draws the bar from m_newest and m_count. recordChanged() defers reading to a
 * queued chunkEnded(), so a device list arriving halfway is never read half made.
 */
#include "alerts/AlarmBoard.h"

#include "core/ClientState.h"
#include "core/DeviceList.h"
#include "core/Environment.h"
#include "core/Screen.h"

#include <QDateTime>
#include <QScopedValueRollback>
#include <algorithm>

namespace korvel
{

AlarmBoard::AlarmBoard(Screen &screen, Environment &environment, const ClientState &state,
                       DeviceList &devices, QObject *parent)
    : QObject(parent), m_screen(screen), m_environment(environment), m_state(state), m_devices(devices)
{
    m_screen.setVisible(bar, false);
    m_screen.onClick(acknowledgeButton, this, [this] { acknowledgeNewest(); });
}

void AlarmBoard::setRecord(AlarmRecord *record)
{
    m_record = record;
}

QString AlarmBoard::deviceName(const DeviceList &devices, const QString &serial)
{
    for (int group = 0; group < devices.groupCount(); ++group) {
        const QList<int> items = devices.itemsWithSerial(group, serial);
        if (items.isEmpty())
            continue;
        // The list's caption already ends in " No: SERIAL"; the serial is shown once, in brackets.
        QString name = devices.itemCaption(group, items.first());
        const QString suffix = QStringLiteral(" No: ") + serial;
        // The size check keeps a caption that is nothing but the suffix. For serial 123, "X No:
        // 123" becomes "X (123)".
        if (name.endsWith(suffix) && name.size() > suffix.size())
            name.chop(suffix.size());
        return QStringLiteral("%1 (%2)").arg(name, serial);
    }
    return serial;
}

void AlarmBoard::raise(const QString &serial, const QString &change)
{
    // A device outside the user's list is none of the user's business.
    if (!m_devices.holds(serial))
        return;
    if (!m_record) {
        // Id 0 means a session alarm has no record id; with a record set, nothing is stored here.
        m_session.push_back({0, serial, m_environment.now().toMSecsSinceEpoch(), change});
        // With 10001 alarms, the deque keeps the newest 10000 and m_sessionDropped becomes 1.
        if (m_session.size() > maxKept) {
            m_session.pop_front();
            ++m_sessionDropped;
        }
    }
    // The record takes the notice after this handler: it is read once the chunk was handled.
    m_stale = true;
    m_screen.alert(QStringLiteral("TFrmAna"));
}

void AlarmBoard::acknowledgeNewest()
{
    // Reading first makes the acknowledged alarm the one the bar would show now; reading again
    // afterwards moves the bar on to the next.
    refresh();
    if (!m_newest)
        return;
    if (m_record) {
        m_record->acknowledge(m_newest->id, m_state.userName, m_environment.now().toMSecsSinceEpoch());
    } else {
        // Finds the newest alarm of a listed device, the same one refresh() shows; base() of the
        // next reverse iterator points at it.
        const auto newest =
            std::find_if(m_session.rbegin(), m_session.rend(),
                         [this](const AlarmRecord::Alarm &a) { return m_devices.holds(a.serial); });
        if (newest != m_session.rend())
            m_session.erase(std::next(newest).base());
    }
    refresh();
}

void AlarmBoard::recordChanged()
{
    // std::exchange sets m_stale and reports whether it was already set, so many notices in one
    // chunk queue a single chunkEnded(). Notices raised during a refresh come from its own reading
    // and are dropped.
    if (m_refreshing || std::exchange(m_stale, true))
        return;
    // Shown once what is being handled now is done: a chunk that brings the device list may be halfway.
    QMetaObject::invokeMethod(this, &AlarmBoard::chunkEnded, Qt::QueuedConnection);
}

void AlarmBoard::listChanged()
{
    m_stale = true;
}

void AlarmBoard::chunkEnded()
{
    if (std::exchange(m_stale, false))
        refresh();
}

void AlarmBoard::clear()
{
    m_session.clear();
    m_sessionDropped = 0;
    // Without this, a queued chunkEnded() could bring old alarms back onto the bar.
    m_stale = false;
    m_newest.reset();
    m_count = 0;
    for (const QString &serial : std::as_const(m_marked))
        m_devices.setDeviceAlarm(serial, false);
    m_marked.clear();
    show();
}

void AlarmBoard::refresh()
{
    if (m_refreshing)
        return;
    // Restored on every way out, so a recordChanged() caused by this reading is ignored.
    const QScopedValueRollback refreshing(m_refreshing, true);
    m_stale = false;
    const auto listed = [this](const QString &serial) { return m_devices.holds(serial); };
    AlarmRecord::Waiting waiting;
    if (const auto recorded = m_record ? m_record->waiting(listed) : std::nullopt) {
        waiting = *recorded;
    } else {
        // Alarms of this session only; of those too many to keep, the count alone.
        waiting.count = m_sessionDropped;
        for (const AlarmRecord::Alarm &a : m_session) {
            if (!listed(a.serial))
                continue;
            ++waiting.count;
            waiting.serials.insert(a.serial);
            waiting.newest = a;
        }
    }
    m_newest = waiting.newest;
    // Five dropped alarms with no listed one give a count of 0; any newest alarm makes the count
    // at least 1.
    m_count = waiting.newest ? std::max<qint64>(waiting.count, 1) : 0;
    // Only the difference from m_marked goes to the device list, so a device that stays marked is
    // not set again.
    for (const QString &serial : std::as_const(m_marked)) {
        if (!waiting.serials.contains(serial))
            m_devices.setDeviceAlarm(serial, false);
    }
    for (const QString &serial : std::as_const(waiting.serials)) {
        if (!m_marked.contains(serial))
            m_devices.setDeviceAlarm(serial, true);
    }
    m_marked = waiting.serials;
    show();
}

void AlarmBoard::show()
{
    if (!m_newest) {
        m_screen.setVisible(bar, false);
        return;
    }
    const QString what =
        m_newest->change.isEmpty() ? QStringLiteral("input durumu değişti") : m_newest->change;
    QString text =
        QStringLiteral("ALARM: %1 — %2 (%3)")
            .arg(deviceName(m_devices, m_newest->serial), what,
                 QDateTime::fromMSecsSinceEpoch(m_newest->timeMs).toString(QStringLiteral("HH:mm:ss")));
    // With three alarms waiting, the bar names the newest and adds +2.
    if (m_count > 1)
        text += QStringLiteral(" +%1 alarm daha").arg(m_count - 1);
    m_screen.setCaption(label, text);
    m_screen.setToolTip(label, text);
    m_screen.setVisible(bar, true);
}

} // namespace korvel
