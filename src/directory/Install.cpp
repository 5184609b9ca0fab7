/*
 * Builds the directory parts of the client and wires them to the dispatcher, receiver, connection,
 * ledger and screen. The QObject parts are parented to parts.owner, while DeviceDirectory and
 * UserRights have no parent and are kept alive by the shared pointers the reply handlers capture.
 * Replies flow from the dispatcher into these handlers, and signals carry their effects on: an
 * off-line reply reaches the ledger and the auto refresh, a device click reaches the auto refresh
 * and the data age, and a page change reaches both.
 */
#include "directory/Install.h"

#include "core/ClientParts.h"
#include "core/Environment.h"
#include "core/Screen.h"
#include "directory/ActiveDeviceRestore.h"
#include "directory/AutoRefresh.h"
#include "directory/DataAge.h"
#include "directory/DeviceDirectory.h"
#include "directory/DeviceSelection.h"
#include "directory/OffLineDevices.h"
#include "directory/UserRights.h"
#include "directory/ViewData.h"
#include "link/Connection.h"
#include "link/ReplyDispatcher.h"
#include "link/ReplyReceiver.h"
#include "link/RequestLedger.h"

#include <memory>

namespace korvel::directory
{

void install(ClientParts &parts)
{
    // The handlers own the directory and the rights: they live as long as the dispatcher does.
    auto directory = std::make_shared<DeviceDirectory>(parts.deviceList, parts.screen);
    auto rights = std::make_shared<UserRights>(parts.screen, parts.state);
    auto *selection = new DeviceSelection(parts.deviceList, parts.screen, parts.environment, parts.state,
                                          parts.table, parts.connection, &parts.owner);
    parts.selection = selection;
    // The device list and the rights are the answer to a login: the first of them says it was accepted.
    Connection *connection = &parts.connection;
    // Each of the three login replies calls loginReplied before its own handling, whichever of
    // them comes first.
    parts.dispatcher.setHandler(u"cihazlar", [directory, connection](ReplyText &t) {
        connection->loginReplied();
        directory->handleDevice(t);
    });
    parts.dispatcher.setHandler(u"haklar", [rights, connection](ReplyText &t) {
        connection->loginReplied();
        rights->handleViewRights(t);
    });
    parts.dispatcher.setHandler(u"tblhaklar", [rights, connection](ReplyText &t) {
        connection->loginReplied();
        rights->handleCommandRights(t);
    });
    parts.dispatcher.setHandler(u"Hattayok", [selection](ReplyText &t) { selection->handleOffLine(t); });
    RequestLedger *ledger = &parts.ledger;
    Environment *environment = &parts.environment;
    // An off-line reply becomes a ledger arrival of kind OffLine, stamped with the current time,
    // which DataAge receives through the ledger's arrived signal.
    QObject::connect(selection, &DeviceSelection::deviceOffLine, &parts.owner,
                     [ledger, environment](const QString &serial) {
                         ledger->announce({DataKind::OffLine, serial, environment->now()});
                     });
    auto *offLine = new OffLineDevices(parts.deviceList, parts.ledger, &parts.owner);
    QObject::connect(&parts.connection, &Connection::aboutToLogin, offLine, &OffLineDevices::listCleared);
    // The view rights go back to zero at the start of each received chunk.
    QObject::connect(&parts.receiver, &ReplyReceiver::chunkStarted, &parts.owner,
                     [rights] { rights->beginChunk(); });
    auto *refresh = new AutoRefresh(parts.screen, parts.environment, parts.state, parts.table,
                                    parts.connection, parts.ledger, &parts.owner);
    QObject::connect(&parts.connection, &Connection::loggedOut, selection, &DeviceSelection::clear);
    QObject::connect(selection, &DeviceSelection::selectionChanged, refresh, &AutoRefresh::stop);
    QObject::connect(selection, &DeviceSelection::deviceOffLine, refresh, &AutoRefresh::stop);
    Screen *screen = &parts.screen;
    auto *age = new DataAge(
        parts.screen, parts.environment, parts.ledger, [selection] { return selection->activeSerial(); },
        [screen](int page) {
            // A page counts as refreshed only while it is on screen, chkyenile is ticked and
            // ViewData gives it a refill; page 3, for example, never is, so it always gets the 60
            // s bound.
            return page == screen->activePage() && screen->isChecked(QStringLiteral("chkyenile")) &&
                   ViewData::refillOfPage(page).has_value();
        },
        &parts.owner);
    QObject::connect(selection, &DeviceSelection::selectionChanged, age, &DataAge::deviceSelected);
    // DeviceSelection::clear emits selectionChanged before cleared, so on logout deviceSelected
    // runs first and clear then also empties the waiting pages.
    QObject::connect(selection, &DeviceSelection::cleared, age, &DataAge::clear);
    QObject::connect(&parts.connection, &Connection::linkLost, age, &DataAge::linkLost);
    // The data age is updated before the refresh is told of the new page.
    parts.screen.onChange(QStringLiteral("suiPageControl1"), age, [age, refresh] {
        age->pageChanged();
        refresh->pageChanged();
    });
    auto *restore =
        new ActiveDeviceRestore(parts.deviceList, *selection, parts.screen, parts.environment,
                                parts.connection, parts.state, parts.table, parts.ledger, &parts.owner);
    QObject::connect(&parts.receiver, &ReplyReceiver::chunkEnded, restore, &ActiveDeviceRestore::chunkEnded);
    // Edit111 and Edit5 both trigger the same Aktif Cihaz caption update.
    for (const char *field : {"Edit111", "Edit5"})
        parts.screen.onChange(QString::fromLatin1(field), selection,
                              [selection] { selection->activeDeviceTextChanged(); });
}

} // namespace korvel::directory
