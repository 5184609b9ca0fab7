/*
 * Creates the FleetOverview, owned by parts.owner, and connects it to the rest of the client.
 * Device-list replies, ledger arrivals and period-report replies feed it, and a login or logout
 * clears its model. History writes make it reread alarms, a ticker drives tick, and selection
 * changes choose the device whose month the caption shows.
 */
#include "fleet/Install.h"

#include "core/AsciiCase.h"
#include "core/ClientParts.h"
#include "core/ClientState.h"
#include "core/Environment.h"
#include "core/Ticker.h"
#include "directory/DeviceKind.h"
#include "directory/DeviceSelection.h"
#include "fleet/FleetOverview.h"
#include "history/CounterRecording.h"
#include "history/HistoryStore.h"
#include "link/Connection.h"
#include "link/ReplyDispatcher.h"
#include "link/ReplyText.h"
#include "link/RequestLedger.h"

namespace korvel::fleet
{

namespace
{
// Drops the first field and the one character after it, then returns the field that follows. For
// example, a first field of length 1 drops two characters.
QString fieldAfterTag(ReplyText &text)
{
    text.drop(text.peekField().size() + 1);
    return text.takeField();
}

// The device list from its replies; everything else from the one record of what arrived.
void feed(ClientParts &parts, FleetOverview *overview)
{
    // The reply's fields come in this order: group, type, name, serial. The group is upper-cased,
    // and a record without a serial is ignored.
    parts.dispatcher.watch(u"cihazlar", [overview](const ReplyText &before) {
        ReplyText text = before;
        const QString group = fieldAfterTag(text);
        const QString type = text.takeField();
        const QString name = text.takeField();
        const QString serial = text.takeField();
        if (!serial.isEmpty())
            overview->deviceListed(asciiUpper(group), name, serial, DeviceKind::fromType(type));
    });
    QObject::connect(&parts.ledger, &RequestLedger::arrived, overview, [overview](const Arrival &a) {
        switch (a.kind) {
        case DataKind::OffLine:
            overview->offLine(a.serial);
            break;
        case DataKind::InputNotice:
            overview->inputNotice(a.serial);
            break;
        default:
            // An ambiguous arrival is never passed on, so it cannot mark any row as answering.
            if (a.ambiguous)
                break;
            // Every reply of a device says it answers: a relay's currents, a meter readout and a period
            // report too, though only the value table's rows bring the columns' values.
            overview->landed({a.serial, a.kind == DataKind::ValueRecord, a.row, a.firstSlot, a.endSlot,
                              a.time.toMSecsSinceEpoch()});
            break;
        }
    });
    ClientState &state = parts.state;
    Environment &environment = parts.environment;
    // Registers one watcher per period-report tag. A reply that reportCounters cannot read yields
    // nothing and is dropped.
    for (const history::PeriodReport &r : history::periodReports) {
        parts.dispatcher.watch(
            r.tag, [overview, &state, &environment, source = r.source](const ReplyText &text) {
                const qint64 nowMs = environment.now().toMSecsSinceEpoch();
                if (const auto report = history::reportCounters(text, state.decimalSeparator, nowMs))
                    overview->reportArrived(source, report->serial, report->first, report->second, nowMs);
            });
    }
}
} // namespace

FleetOverview *install(ClientParts &parts, history::HistoryStore *store)
{
    auto *overview = new FleetOverview({parts.screen, parts.table, parts.deviceList, parts.selection, store,
                                        store ? store->file() : QString()},
                                       &parts.owner);
    feed(parts, overview);
    Environment &environment = parts.environment;
    // Both before a new login and after a logout, only the model is cleared; the watch keeps its
    // months.
    for (auto ended : {&Connection::aboutToLogin, &Connection::loggedOut})
        QObject::connect(&parts.connection, ended, overview, [overview] { overview->model().clear(); });
    // Without a store there are no eventsWritten signals, so the alarm counts stay as first read.
    if (store) {
        QObject::connect(store, &history::HistoryStore::eventsWritten, overview,
                         [overview] { overview->readAlarms(); });
    }
    // The ticker is parented to the overview, so it goes away with it.
    Ticker *timer = environment.makeTicker(QStringLiteral("TFrmAna.TimerGenelBakis"), 2000, overview);
    QObject::connect(timer, &Ticker::ticked, overview,
                     [overview, &environment] { overview->tick(environment.now().toMSecsSinceEpoch()); });
    timer->start();
    // Without a selection, the caption never follows the chosen device.
    if (DeviceSelection *selection = parts.selection) {
        QObject::connect(
            selection, &DeviceSelection::selectionChanged, overview, [overview, selection, &environment] {
                overview->showMonth(selection->activeSerial(), environment.now().toMSecsSinceEpoch());
            });
    }
    return overview;
}

} // namespace korvel::fleet
