/*
 * Tracks, per kind of data, when the active device's data last reached the views, and turns that
 * into dimmed pages and the text of LblSonVeri. Arrivals come from the ledger's arrived signal,
 * and a one-second ticker runs check while any page has data. m_times holds arrival times by kind,
 * m_waiting holds pages kept dimmed until their own data comes after a lost link or an off-line
 * reply, and m_offLineSince drives the off-line line. deviceSelected and clear reset this state
 * from outside.
 */
#include "directory/DataAge.h"

#include "core/Environment.h"
#include "core/Screen.h"
#include "core/Ticker.h"
#include "directory/ViewData.h"

#include <QLocale>

namespace korvel
{

namespace
{
const QString label = QStringLiteral("LblSonVeri");
const QString offLineLine = QStringLiteral("LblHattaDegil");
// The pages that show a device's data.
constexpr int dataPages[] = {0, 1, 2, 3, 4, 5, 6, 8};

// The user's long time format without its time zone.
QString timeOfDay(const QDateTime &time)
{
    // The long format's time-zone letter is cut out, so "HH:mm:ss t" becomes "HH:mm:ss"; any other
    // 't' in the format goes with it.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QStringLiteral(" t")).remove(QLatin1Char('t'));
    return QLocale().toString(time.time(), format.trimmed());
}
} // namespace

DataAge::DataAge(Screen &screen, Environment &environment, RequestLedger &ledger,
                 std::function<QString()> activeSerial, std::function<bool(int page)> refreshing,
                 QObject *parent)
    : QObject(parent), m_screen(screen), m_environment(environment), m_activeSerial(std::move(activeSerial)),
      m_refreshing(std::move(refreshing)),
      m_timer(environment.makeTicker(QStringLiteral("TFrmAna.TimerVeriYasi"), 1000, this))
{
    connect(&ledger, &RequestLedger::arrived, this, &DataAge::arrived);
    connect(m_timer, &Ticker::ticked, this, &DataAge::check);
}

QString DataAge::ageText(qint64 ms)
{
    // Negative ages count as 0, and each unit is truncated: 125000 ms is 125 s, which gives "2 dk
    // önce", and 3599 s still gives "59 dk önce".
    const qint64 s = std::max<qint64>(0, ms / 1000);
    if (s < 60)
        return QStringLiteral("%1 sn önce").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 dk önce").arg(s / 60);
    if (s < 86400)
        return QStringLiteral("%1 sa önce").arg(s / 3600);
    return QStringLiteral("%1 gün önce").arg(s / 86400);
}

void DataAge::arrived(const Arrival &arrival)
{
    // An arrival with an empty serial never counts as the active device's, even when no device is
    // selected.
    const bool ofActive = !arrival.serial.isEmpty() && arrival.serial == m_activeSerial();
    if (arrival.kind == DataKind::OffLine) {
        if (!ofActive)
            return;
        // Its values can no longer change: every page waits for data of its own.
        if (!m_offLineSince.isValid())
            showOffLine(arrival.time);
        for (int page : dataPages)
            m_waiting.insert(page);
        m_screen.setViewsDimmed(true);
        return;
    }
    // Anything from the device says it is there again.
    if (ofActive && m_offLineSince.isValid()) {
        m_offLineSince = QDateTime();
        m_screen.setVisible(offLineLine, false);
    }
    const QList<int> pages = ViewData::pagesShowing(arrival.kind);
    // Kinds shown on no page leave the times, the dimming and the ticker untouched.
    if (pages.isEmpty())
        return;
    m_times[int(arrival.kind)] = arrival.time;
    // Only pages that show this kind stop waiting: after a lost link, instantaneous data undims
    // pages 0 and 2 but leaves page 1 dimmed.
    for (int page : pages) {
        m_waiting.remove(page);
        m_screen.setPageDimmed(page, false);
    }
    // The ticker may have been stopped by check or deviceSelected, so each arrival starts it
    // again.
    m_timer->start();
    showAge();
}

void DataAge::showOffLine(const QDateTime &since)
{
    m_offLineSince = since;
    const QString text = QStringLiteral("%1 Seri Nolu cihaz hatta değil (%2'ten beri); gösterilen değerler "
                                        "güncel değil.")
                             .arg(m_activeSerial(), timeOfDay(since));
    m_screen.setCaption(offLineLine, text);
    m_screen.setToolTip(offLineLine, text);
    m_screen.setVisible(offLineLine, true);
}

QDateTime DataAge::newestOn(int page) const
{
    QDateTime newest;
    for (DataKind kind : ViewData::kindsShownOn(page)) {
        if (const QDateTime &t = m_times[int(kind)]; t.isValid() && (!newest.isValid() || t > newest))
            newest = t;
    }
    return newest;
}

bool DataAge::isStale(int page) const
{
    const QDateTime newest = newestOn(page);
    if (!newest.isValid())
        return false;
    // Example: data 12 s old on the refreshed page on screen exceeds 10000 ms and is stale; on a
    // page not refreshed it is within 60000 ms.
    const qint64 bound = m_refreshing(page) ? refreshedBoundMs : boundMs;
    return newest.msecsTo(m_environment.now()) > bound;
}

void DataAge::check()
{
    bool any = false;
    for (int page : dataPages) {
        if (!newestOn(page).isValid())
            continue;
        any = true;
        // A waiting page is only ever dimmed here, never undimmed; only an arrival of a kind it
        // shows brings it back.
        if (isStale(page))
            m_screen.setPageDimmed(page, true);
        else if (!m_waiting.contains(page))
            m_screen.setPageDimmed(page, false);
    }
    if (!any)
        m_timer->stop();
    showAge();
}

void DataAge::showAge()
{
    const int page = m_screen.activePage();
    const QDateTime newest = newestOn(page);
    QString text;
    if (newest.isValid()) {
        text = QStringLiteral("Son veri: ") + timeOfDay(newest);
        if (isStale(page))
            text += QStringLiteral(" (%1)").arg(ageText(newest.msecsTo(m_environment.now())));
    }
    m_screen.setCaption(label, text);
}

void DataAge::deviceSelected()
{
    // m_waiting is kept, so pages dimmed for a lost link or an off-line reply stay dimmed across a
    // device click until their data comes.
    for (QDateTime &t : m_times)
        t = QDateTime();
    m_timer->stop();
    m_offLineSince = QDateTime();
    m_screen.setVisible(offLineLine, false);
    m_screen.setCaption(label, QString());
}

void DataAge::clear()
{
    deviceSelected();
    m_waiting.clear();
}

void DataAge::pageChanged()
{
    showAge();
}

void DataAge::linkLost()
{
    for (int page : dataPages)
        m_waiting.insert(page);
    m_screen.setViewsDimmed(true);
}

} // namespace korvel
