/*
 * Wires the alerts subsystem into the client. It creates the input alarm, the alarm board and the
 * server messages, all parented to parts.owner. It connects them to the receiver, the connection
 * and each other, and stores the board in parts.alarms. It registers their reply handlers and
 * watchers on the dispatcher and binds their screen controls by name.
 */
#include "alerts/Install.h"

#include "alerts/AlarmBoard.h"
#include "alerts/InputAlarm.h"
#include "alerts/InputNotice.h"
#include "alerts/ServerMessages.h"
#include "core/ClientParts.h"
#include "core/Environment.h"
#include "core/Screen.h"
#include "link/Connection.h"
#include "link/ReplyDispatcher.h"
#include "link/ReplyReceiver.h"
#include "link/ReplyText.h"
#include "link/RequestLedger.h"

namespace korvel::alerts
{

void install(ClientParts &parts)
{
    Screen &screen = parts.screen;
    auto *alarm = new InputAlarm(screen, parts.environment, parts.deviceList, &parts.owner);
    auto *board = new AlarmBoard(screen, parts.environment, parts.state, parts.deviceList, &parts.owner);
    // The board receives each alarm the input alarm raises. The board is also told when the
    // receiver ends a chunk.
    QObject::connect(alarm, &InputAlarm::raised, board, &AlarmBoard::raise);
    QObject::connect(&parts.receiver, &ReplyReceiver::chunkEnded, board, &AlarmBoard::chunkEnded);
    parts.alarms = board;
    auto *messages =
        new ServerMessages(screen, parts.environment, parts.state, parts.connection, &parts.owner);
    RequestLedger *ledger = &parts.ledger;
    Environment *environment = &parts.environment;
    parts.dispatcher.setHandler(u"input", [alarm](ReplyText &t) { alarm->handleInput(t); });
    // The notice names its device.
    parts.dispatcher.watch(u"input", [ledger, environment](const ReplyText &before) {
        // The watcher is given a const text, so a copy is read. This leaves the original text
        // unconsumed for the handler set for "input".
        ReplyText text = before;
        // The ledger hears of a notice for this serial, stamped with the environment's current
        // time.
        ledger->announce({DataKind::InputNotice, InputNotice::read(text).serial, environment->now()});
    });
    // A new list may hold devices whose alarms wait, or lack some that had.
    parts.dispatcher.watch(u"cihazlar", [board](const ReplyText &) { board->listChanged(); });
    // Nothing of a user's alarms and messages stays for the next one.
    QObject::connect(&parts.connection, &Connection::loggedOut, board, [board, messages, alarm] {
        board->clear();
        messages->sessionEnded();
        // After a logout the alarm is dismissed in the same way a click on one of its close
        // controls dismisses it.
        alarm->closeClicked();
    });
    parts.dispatcher.setHandler(u"yenimesaj", [messages](ReplyText &t) { messages->handleNewMessage(t); });
    parts.dispatcher.setHandler(u"mesajvar", [messages](ReplyText &t) { messages->handleMessage(t); });

    // Both controls lead to the same dismissal.
    for (const char *silence : {"Tfrmuyari.Button1", "AlarmiSustur1"})
        screen.onClick(QString::fromLatin1(silence), alarm, [alarm] { alarm->closeClicked(); });
    screen.onClosed(QStringLiteral("Tfrmuyari"), alarm, [alarm] { alarm->windowClosed(); });

    screen.onShown(QStringLiteral("TFrmMesajlar"), messages, [messages] { messages->windowShown(); });
    screen.onClick(QStringLiteral("TFrmMesajlar.BitBtn2"), messages,
                   [messages] { messages->requestMessages(); });
    screen.onChange(QStringLiteral("TFrmMesajlar.RzListBox1"), messages,
                    [messages] { messages->listClicked(); });
    screen.onClick(QStringLiteral("RzURLLabel1"), messages, [messages] { messages->linkClicked(); });
    screen.onClick(QStringLiteral("Oku1"), messages, [messages] { messages->menuEntryClicked(); });
}

} // namespace korvel::alerts
