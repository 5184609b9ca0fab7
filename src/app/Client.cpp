/*
 * Builds and wires the client. The three constructors settle who owns the serial port. The main
 * constructor creates the windows, connection, receiver and device list, records each sent message
 * in the request ledger, and then installs every subsystem over one shared ClientParts. The login
 * window's signals go to the connection, and the main window's signals go to Client's slots. start
 * shows the main window; being shown opens the login window, and closing the login window resets
 * the date pickers and tabs.
 */
#include "app/Client.h"

#include "alerts/Install.h"
#include "control/Install.h"
#include "core/ClientParts.h"
#include "core/Environment.h"
#include "directory/DeviceKind.h"
#include "directory/DeviceSelection.h"
#include "directory/Install.h"
#include "fleet/Install.h"
#include "history/HistoryStore.h"
#include "history/Install.h"
#include "history/StoredAlarms.h"
#include "link/ReplyReceiver.h"
#include "metering/Install.h"
#include "tool/Install.h"
#include "tool/SystemSerialPort.h"
#include "ui/AboutDialog.h"
#include "ui/ClientWindows.h"
#include "ui/EventsWindow.h"
#include "ui/FleetWindow.h"
#include "ui/GroupBarDeviceList.h"
#include "ui/LoginWindow.h"
#include "ui/MainWindow.h"
#include "ui/ToolWindow.h"
#include "ui/TrendWindow.h"
#include "ui/widgets/GroupBar.h"
#include "values/Install.h"
#include "values/ValueRenderer.h"

#include <QDateEdit>
#include <QLocale>

namespace korvel
{

// This client creates and owns a SystemSerialPort named "COM5".
Client::Client(Environment &environment, Link &link, ServerAddress address, QObject *parent)
    : Client(environment, link, std::make_unique<SystemSerialPort>(QStringLiteral("COM5")), nullptr,
             std::move(address), parent)
{
}

// The caller keeps ownership of serialPort and must keep it alive as long as the client.
Client::Client(Environment &environment, Link &link, SerialPort &serialPort, ServerAddress address,
               QObject *parent)
    : Client(environment, link, nullptr, &serialPort, std::move(address), parent)
{
}

Client::Client(Environment &environment, Link &link, std::unique_ptr<SerialPort> ownSerialPort,
               SerialPort *serialPort, ServerAddress address, QObject *parent)
    : QObject(parent), m_environment(environment), m_ownSerialPort(std::move(ownSerialPort)),
      m_serialPort(serialPort ? *serialPort : *m_ownSerialPort), m_windows(std::make_unique<ClientWindows>())
{
    Screen &screen = m_windows->screen();
    // The connection talks to the windows' screen, so m_windows must already exist, which the
    // initializer list ensures.
    m_connection = std::make_unique<Connection>(link, screen, environment, m_state, std::move(address));
    m_receiver = std::make_unique<ReplyReceiver>(link, m_dispatcher, screen, environment);
    m_deviceList = std::make_unique<GroupBarDeviceList>(*m_windows->main().groupBar());
    m_dispatcher.setHandler(u"pong", [this](ReplyText &text) { m_connection->handlePong(text); });
    // Every message the connection sends is noted in the ledger with the current time.
    connect(m_connection.get(), &Connection::sent, &m_ledger,
            [this](const QString &message) { m_ledger.noteSent(message, m_environment.now()); });
    // Both a lost link and a logout clear the ledger's pending requests.
    connect(m_connection.get(), &Connection::linkLost, &m_ledger, &RequestLedger::forgetRequests);
    connect(m_connection.get(), &Connection::loggedOut, &m_ledger, &RequestLedger::forgetRequests);
    wireMainWindow();
    wireLoginWindow();
    AboutDialog::install(*m_windows, environment, link);
    // The subsystems are installed last, because ClientParts takes references to the connection,
    // the receiver and the device list built above.
    installSubsystems();
}

Client::~Client() = default;

// Each subsystem wires its own handlers, requests and controls; the order is the order of their
// dependencies.
void Client::installSubsystems()
{
    // The parts live only during the installs. What the subsystems fill into them, such as the
    // selection and the renderer, is copied out afterwards.
    ClientParts parts{*this,       m_windows->screen(), m_environment, m_state,      m_dispatcher,
                      *m_receiver, *m_connection,       m_ledger,      valueTable(), *m_deviceList};
    directory::install(parts);
    values::install(parts);
    metering::install(parts);
    control::install(parts);
    alerts::install(parts);
    tool::install(parts, m_serialPort);
    // history::install may give no store. FleetWindow then gets an empty file name, and the other
    // installs receive the null store.
    history::HistoryStore *store = history::install(parts);
    history::StoredAlarms::install(parts, store);
    installTrends(parts, m_windows->main());
    EventsWindow::install(*m_windows, store, m_state, *m_deviceList, m_environment);
    FleetWindow::install(*m_windows, *fleet::install(parts, store), store ? store->file() : QString(),
                         *m_deviceList, parts.environment);
    // The selection and the renderer are set in parts by installed subsystems, so they are read
    // back only after every install has run.
    m_selection = parts.selection;
    m_renderer = parts.renderer;
    // A click on a group bar item goes to the device selection, which exists only once the
    // installs are done.
    connect(m_windows->main().groupBar(), &GroupBar::itemClicked, m_selection, &DeviceSelection::itemClicked);
}

DeviceValueTable &Client::valueTable()
{
    return m_windows->tool().valueTable();
}

void Client::wireMainWindow()
{
    MainWindow &main = m_windows->main();
    Screen &screen = m_windows->screen();
    connect(&main, &MainWindow::shown, this, &Client::onMainWindowShown);
    connect(&main, &MainWindow::closed, this, &Client::finished);
    connect(m_connection.get(), &Connection::linkUp, &main, &MainWindow::useConnectedTrayMenu);
    // Each login attempt starts with an empty device list.
    connect(m_connection.get(), &Connection::aboutToLogin, this, [this] { m_deviceList->clearItems(); });
    connect(m_connection.get(), &Connection::closeRequested, &main, &QWidget::close);
    // A logout is a clean slate: no reply of the session is handled after it, the views are as at start
    // (each subsystem forgets what it held when the link tells of the logout), the device list goes
    // with its groups, and the windows that showed the user's data close.
    screen.onClick(QStringLiteral("OturumuKapat1"), this, [this, &screen] {
        // Discarding first means no reply that arrives while the views are reset is handled.
        m_receiver->discard();
        screen.resetViews();
        m_connection->logOut();
        m_deviceList->clear();
        for (const char *window : {"TFrmOlaylar", "TFrmGrafik", "TFrmGenelBakis", "TFrmMesajlar"})
            screen.closeWindow(QString::fromLatin1(window));
    });
    screen.onClick(QStringLiteral("Haberlesme1"), this,
                   [&screen] { screen.showWindow(QStringLiteral("TFrmhaberlesme")); });
    screen.onClick(QStringLiteral("Veri1"), this,
                   [&screen] { screen.showWindow(QStringLiteral("TVD1KAL")); });
}

void Client::wireLoginWindow()
{
    LoginWindow &login = m_windows->login();
    Connection *c = m_connection.get();
    connect(&login, &LoginWindow::shown, c, &Connection::loginWindowShown);
    connect(&login, &LoginWindow::connectClicked, c, &Connection::connectClicked);
    connect(&login, &LoginWindow::cancelClicked, c, &Connection::cancelClicked);
    connect(&login, &LoginWindow::closeClicked, c, &Connection::closeClicked);
    connect(&login, &LoginWindow::alternativeHostKey, c, &Connection::alternativeHostKey);
    connect(&login, &LoginWindow::portKey, c, &Connection::portKey);
    connect(&login, &QDialog::finished, this, &Client::onLoginWindowClosed);
}

void Client::start()
{
    m_windows->main().show();
}

void Client::onMainWindowShown()
{
    // The decimal separator is the first character of the system locale's decimal point, taken
    // when the main window is first shown.
    m_state.decimalSeparator = QLocale().decimalPoint().at(0);
    // Modal, but not blocking: the rest of the show runs when the login window closes.
    m_windows->login().open();
}

void Client::onLoginWindowClosed()
{
    // Each pair of pickers gets a range that starts a week back and ends today.
    const QDate today = m_environment.now().date();
    const struct {
        const char *name;
        int daysBack;
    } pickers[] = {
        {"DateTimePicker1", 7}, {"DateTimePicker2", 0}, {"dtsycilktarih", 7}, {"dtsycsontarih", 0}};
    for (const auto &p : pickers) {
        m_windows->screen().withControl(QString::fromUtf8(p.name),
                                        [date = today.addDays(-p.daysBack)](QObject *o) {
                                            // A control that is not a QDateEdit is left as it is.
                                            if (auto *picker = qobject_cast<QDateEdit *>(o))
                                                picker->setDate(date);
                                        });
    }
    Screen &screen = m_windows->screen();
    // Tab 2 is hidden and the first page becomes active.
    screen.setTabShown(2, false);
    screen.setActivePage(0);
    // The relay's layout is gone with its tab: the next click on the relay lays its views out again.
    if (m_state.lastDeviceKind == DeviceKind::overcurrentRelay)
        m_state.lastDeviceKind = DeviceKind::other;
}

} // namespace korvel
