#pragma once

#include "link/RequestLedger.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <functional>

namespace korvel
{

class Environment;
class Screen;
class Ticker;

// How old the values on the views are, so that nothing passes for live that is not. `LblSonVeri` in the
// views' header line gives the time the data that the tab on screen shows arrived (each kind of data
// keeps its own time; a tab that shows two kinds gives the newer); a device click empties it. A page
// whose newest data is older than a bound (twice the refresh interval while "Otomatik yenile" refreshes
// it, otherwise a minute) is drawn dimmed, and the label adds the age ("2 dk önce"), whatever the link
// did. While the link is down, and while the device on screen is off line, every page's displays are
// dimmed until fresh data of their own comes; the line `LblHattaDegil` above the views says that the
// device is off line, since when, until anything arrives from it again.
class DataAge final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 refreshedBoundMs = 2 * 5000;
    static constexpr qint64 boundMs = 60000;

    // `activeSerial` gives the serial number of the device selected; `refreshing` whether "Otomatik
    // yenile" keeps a page fresh.
    DataAge(Screen &screen, Environment &environment, RequestLedger &ledger,
            std::function<QString()> activeSerial, std::function<bool(int page)> refreshing,
            QObject *parent = nullptr);

    void linkLost();
    // Another device was selected: what the views show is no one's data yet.
    void deviceSelected();
    // The tab on screen changed.
    void pageChanged();
    // A logout: no page waits for anything any more.
    void clear();
    // The ages are judged again: once a second while there is data.
    void check();

    // "2 dk önce": an age as the label says it.
    static QString ageText(qint64 ms);

private:
    void arrived(const Arrival &arrival);
    void showAge();
    void showOffLine(const QDateTime &since);
    // The newest arrival of the kinds a page shows; invalid when none came.
    QDateTime newestOn(int page) const;
    bool isStale(int page) const;

    Screen &m_screen;
    Environment &m_environment;
    std::function<QString()> m_activeSerial;
    std::function<bool(int page)> m_refreshing;
    Ticker *m_timer;
    // When data of each kind last arrived for the views since the device was selected.
    QDateTime m_times[dataKindCount];
    // Pages dimmed until data of their own comes (the link went down, the device went off line).
    QSet<int> m_waiting;
    // Since when the device on screen is off line; invalid while it is not known to be.
    QDateTime m_offLineSince;
};

} // namespace korvel
