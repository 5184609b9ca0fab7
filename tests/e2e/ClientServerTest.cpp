/*
 * Runs korvel-server with its demo data and the client in one process and drives the client
 * through its Screen by control name, as a user would. waitFor pumps the shared event loop so that
 * server and client sockets both make progress while a test waits for a caption, a table slot or a
 * ticker. The client's timers are ScenarioEnvironment tickers that tests fire by hand, question
 * boxes are answered in advance with queueAnswer, and the server's clock only moves when advanced,
 * so each step happens when the test says so. Each test starts from SetUp's quiet server and logs
 * in; some replace the server or the client first.
 */
#include "ScenarioEnvironment.h"
#include "app/Client.h"
#include "app/EndSignals.h"
#include "core/Ticker.h"
#include "link/TcpLink.h"
#include "metering/ReadoutCodes.h"
#include "server/KorvelServer.h"
#include "server/core/Clock.h"
#include "server/core/ServerLog.h"
#include "server/devices/DeviceModel.h"
#include "server/directory/Directory.h"
#include "server/directory/ServerConfig.h"
#include "ui/ClientWindows.h"
#include "ui/MainWindow.h"
#include "ui/MessagesWindow.h"
#include "ui/widgets/GroupBar.h"
#include "values/DeviceValueTable.h"
#include "values/FloatBytes.h"

#include "TestApplication.h"
#include <QAbstractButton>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <csignal>
#include <functional>
#include <iostream>

using namespace korvel;

namespace
{

// Runs the event loop until the condition holds or five seconds pass.
bool waitFor(const std::function<bool()> &condition)
{
    // The deadline starts at the call, so every wait gets its own five seconds.
    QDeadlineTimer deadline(5000);
    // The condition is tested before the first pass, so a condition that already holds returns
    // true without running the loop.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Each pass handles pending events for at most 20 ms, which lets socket reads and writes
        // of both the server and the client go on while the test waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Callers wrap the result in ASSERT_TRUE or EXPECT_TRUE, so a timeout fails the test instead
    // of hanging it.
    return true;
}

// korvel-server with its demo data on a free loopback port, and the client, both in this process.
class ClientServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object has to exist before the server and the client create sockets and
        // widgets.
        test::application("e2e_tests");
        server::ServerConfig config = server::ServerConfig::demo();
        // With every pace at zero the server sends no unsolicited notices, so every reply a test
        // sees answers something it asked.
        config.pace = {0, 0, 0};
        m_server = std::make_unique<server::KorvelServer>(config, m_clock, m_log);
        // Port 0 lets the system pick a free port; login reads it back from m_server->port().
        ASSERT_TRUE(m_server->listen(QHostAddress::LocalHost, 0));
        // The client shares the fixture's environment and link, which is how tests reach its
        // tickers, answers and stored settings.
        m_client = std::make_unique<Client>(m_environment, m_link);
        m_client->start();
    }

    // A server that sends its unsolicited notices at this pace (seconds; 0: never), in place of the quiet
    // one.
    void restartServer(server::Pace pace)
    {
        server::ServerConfig config = server::ServerConfig::demo();
        config.pace = pace;
        // The old server is destroyed before the new one is made, and the new one listens on a
        // fresh port; tests call this before login, which reads the new port.
        m_server.reset();
        m_server = std::make_unique<server::KorvelServer>(config, m_clock, m_log);
        ASSERT_TRUE(m_server->listen(QHostAddress::LocalHost, 0));
    }

    void TearDown() override
    {
        // The client goes first, while the server it may be linked to still exists; the client
        // also holds references to m_environment and m_link.
        m_client.reset();
        m_server.reset();
    }

    Screen &screen() { return m_client->windows().screen(); }
    // The main window's group bar lists the devices the server sent after login.
    GroupBar &bar() { return *m_client->windows().main().groupBar(); }

    void login()
    {
        // Edit1 takes the user name and Edit4 the password, as the wrong-password test shows, and
        // edtport the server's port.
        screen().setCaption(QStringLiteral("TFrmGiris.Edit1"), QStringLiteral("demo"));
        screen().setCaption(QStringLiteral("TFrmGiris.Edit4"), QStringLiteral("demo"));
        screen().setCaption(QStringLiteral("TFrmGiris.edtport"), QString::number(m_server->port()));
        clickButton(QStringLiteral("TFrmGiris.suiButton1"));
        // The demo directory has five devices in all; the login counts as done only when every one
        // of them is in the bar.
        ASSERT_TRUE(waitFor([this] { return itemCount() == 5; })) << "device list did not arrive";
    }

    void clickButton(const QString &name)
    {
        // click emits the button's signals as a real click would, so the client's own handlers
        // run.
        qobject_cast<QAbstractButton *>(m_client->windows().screen().find(name))->click();
    }

    int itemCount()
    {
        // Counts items over every group of the bar; 0 until a device list arrives.
        int n = 0;
        for (int g = 0; g < bar().groupCount(); ++g)
            n += bar().itemCount(g);
        return n;
    }

    void clickItem(const QString &caption)
    {
        // Emits the bar's signal for the first item with that caption, the same path a click on
        // the item takes; a missing caption fails the test.
        for (int g = 0; g < bar().groupCount(); ++g)
            for (int i = 0; i < bar().itemCount(g); ++i)
                if (bar().itemCaption(g, i) == caption)
                    return Q_EMIT bar().itemClicked(g, i);
        FAIL() << "no item " << caption.toStdString();
    }

    // Fires the main window's timer once; the captions checked after a reply are filled on this
    // tick from the value table.
    void renderTick() { m_environment.ticker(QStringLiteral("TFrmAna.Timer1"))->fire(); }

    // A fixed start time the tests advance by hand; the relay's clock, the meter's date and time
    // captions are derived from it.
    server::ManualClock m_clock{QDateTime(QDate(2026, 3, 14), QTime(12, 0), QTimeZone::utc())};
    // The server's log lines are dropped.
    server::ServerLog m_log{[](const QString &) {}};
    std::unique_ptr<server::KorvelServer> m_server;
    ScenarioEnvironment m_environment;
    TcpLink m_link;
    std::unique_ptr<Client> m_client;
};

} // namespace

TEST_F(ClientServerTest, LogsInAndReceivesTheDeviceListAndRights)
{
    login();
    // The title carries the user name and the connected state.
    EXPECT_EQ(m_client->windows().main().windowTitle(), QStringLiteral("<<<<<<<demo Bağlı.>>>>>>>>>"));
    ASSERT_EQ(bar().groupCount(), 2);
    EXPECT_EQ(bar().groupCaption(0), QStringLiteral("MERKEZ FABRIKA"));
    EXPECT_EQ(bar().groupCaption(1), QStringLiteral("ŞUBE DEPO"));
    // Newest first; each model with its picture.
    EXPECT_EQ(bar().itemCaption(0, 0), QStringLiteral("TEDAŞ Sayaç Okuyucu No: 530001"));
    // Each device model has its own picture index in the bar.
    EXPECT_EQ(bar().itemImageIndex(0, 0), 4);
    EXPECT_EQ(bar().itemImageIndex(0, 1), 3);
    EXPECT_EQ(bar().itemImageIndex(0, 2), 0);
    // Every right of the demo user arrived.
    ASSERT_TRUE(waitFor([this] { return screen().isEnabled(QStringLiteral("sabitoku")); }));
    EXPECT_TRUE(screen().isVisible(QStringLiteral("Panel7")));
    EXPECT_FALSE(screen().lines(QStringLiteral("TFrmhaberlesme.ListBox1")).isEmpty());
}

// "İptal" while the connect waits for a server that does not answer, then "Bağlan" against one that does.
TEST_F(ClientServerTest, CancelledConnectLeavesTheWayToConnectAgain)
{
    // Listening and closing at once yields a loopback port that nothing listens on, so the connect
    // is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 refusing = closed.serverPort();
    closed.close();
    screen().setCaption(QStringLiteral("TFrmGiris.Edit1"), QStringLiteral("demo"));
    screen().setCaption(QStringLiteral("TFrmGiris.Edit4"), QStringLiteral("demo"));
    screen().setCaption(QStringLiteral("TFrmGiris.edtport"), QString::number(refusing));
    clickButton(QStringLiteral("TFrmGiris.suiButton1"));
    // A refused connect shows the error caption and leaves the connection waiting.
    ASSERT_TRUE(waitFor([this] {
        return screen().caption(QStringLiteral("TFrmGiris.LABEL6.2")) == QStringLiteral("Bağlantı Hatası");
    }));
    ASSERT_TRUE(m_client->connection().isWaiting());
    // suiButton2 cancels the waiting connect.
    clickButton(QStringLiteral("TFrmGiris.suiButton2"));
    EXPECT_FALSE(m_client->connection().isWaiting());
    // After the cancel the connect button is enabled again, so the user can connect once more.
    EXPECT_TRUE(screen().isEnabled(QStringLiteral("TFrmGiris.suiButton1")));
    // The same client then logs in against the demo server.
    login();
    EXPECT_EQ(m_client->windows().main().windowTitle(), QStringLiteral("<<<<<<<demo Bağlı.>>>>>>>>>"));
}

TEST_F(ClientServerTest, AnalyzerValuesReachTheInstantView)
{
    login();
    clickItem(QStringLiteral("Ana Pano Analizör No: 310001"));
    DeviceValueTable &table = m_client->valueTable();
    // A slot cursor of 36 in the value table is how these tests tell that the enertum reply was
    // stored; 52 follows enerharcanan, 83 kondasatordurum and 113 sabitiste.
    ASSERT_TRUE(waitFor([&] { return table.slotCursor() == 36; })) << "enertum was not answered";
    EXPECT_EQ(screen().caption(QStringLiteral("Label2")), QStringLiteral("310001 Nolu Cihaz Verileri"));
    // Row 1 is this analyzer's row; column 0 holds the voltage shown as V1.
    const double v1 = table.value(1, 0);
    EXPECT_GT(v1, 200.0);
    EXPECT_LT(v1, 260.0);
    renderTick();
    const double shown = screen().caption(QStringLiteral("V1")).toDouble();
    // The caption is rounded, so it only has to lie within 0.05 of the stored value.
    EXPECT_NEAR(shown, v1, 0.05);
    const double frequency = screen().caption(QStringLiteral("Fr")).toDouble();
    EXPECT_NEAR(frequency, 50.0, 0.5);
    const double cosPhi = screen().caption(QStringLiteral("CosE")).toDouble();
    EXPECT_GT(cosPhi, 0.5);
    EXPECT_LE(cosPhi, 1.0);
    // The meter's position is 100 times (1 - column 33), rounded and held within -50 to 50; 0.98
    // gives 2, while 0.2 gives 80, which is held at 50.
    EXPECT_EQ(m_client->windows().screen().position(QStringLiteral("VrMeter2")),
              std::clamp(int(std::nearbyint(100 * (1 - table.value(1, 33)))), -50, 50));
    // The window is enlarged so the saved screenshot shows the whole view; the picture goes to the
    // working directory.
    m_client->windows().main().resize(1280, 800);
    m_client->windows().main().grab().save(QStringLiteral("e2e-analyzer.png"));
}

TEST_F(ClientServerTest, AnalyzerConsumptionAndCapacitorStatesReachTheirTabs)
{
    login();
    clickItem(QStringLiteral("Ana Pano Analizör No: 310001"));
    DeviceValueTable &table = m_client->valueTable();
    ASSERT_TRUE(waitFor([&] { return table.slotCursor() == 36; })) << "enertum was not answered";
    m_client->windows().main().resize(1280, 800);

    // VrShadowButton8 asks for consumption; its reply moves the cursor from 36 to 52.
    clickButton(QStringLiteral("VrShadowButton8"));
    ASSERT_TRUE(waitFor([&] { return table.slotCursor() == 52; })) << "enerharcanan was not answered";
    EXPECT_EQ(screen().caption(QStringLiteral("Label2")),
              QStringLiteral("310001 Nolu Cihaz Tüketim Verileri"));
    renderTick();
    const auto shown = [this](const char *name) {
        return screen().caption(QString::fromLatin1(name)).toDouble();
    };
    EXPECT_GT(table.value(1, 36), 0.0);
    EXPECT_NEAR(shown("kWh1"), table.value(1, 36), 0.01);
    EXPECT_NEAR(shown("kVArLh1"), table.value(1, 42), 0.01);
    // The counter caption shows 0 for this analyzer.
    EXPECT_EQ(screen().caption(QStringLiteral("SayacAktif")), QStringLiteral("0"));
    // The total active energy is the sum of the three phase captions.
    EXPECT_NEAR(shown("Ewh"), shown("kWh1") + shown("kwh2") + shown("kwh3"), 1e-6);
    EXPECT_NEAR(shown("Elh"), table.value(1, 50), 0.001);
    // Ratios are percentages of the total: inductive 20 over active 200 shows 10.
    EXPECT_NEAR(shown("Toplamindoran"), shown("Elh") / shown("Ewh") * 100, 0.001);
    EXPECT_NEAR(shown("Toplamkaporan"), std::fabs(shown("ECh") / shown("Ewh") * 100), 0.01);
    screen().setActivePage(1);
    m_client->windows().main().grab().save(QStringLiteral("e2e-consumption.png"));

    // BitBtn2 asks for the capacitor states; its reply moves the cursor to 83.
    clickButton(QStringLiteral("BitBtn2"));
    ASSERT_TRUE(waitFor([&] { return table.slotCursor() == 83; })) << "kondasatordurum was not answered";
    renderTick();
    // Slot 52 holds one state byte per capacitor group, four groups in all.
    const std::array<int, 4> states = {table.rawByte(1, 52, 0), table.rawByte(1, 52, 1),
                                       table.rawByte(1, 52, 2), table.rawByte(1, 52, 3)};
    int active = 0;
    for (int g = 0; g < 4; ++g) {
        for (int k = 0; k < 6; ++k) {
            // Bit k of group g's byte is step k + 1 of that group: a byte of 33, binary 100001,
            // means steps 1 and 6 are in.
            const bool on = (states[size_t(g)] >> k) & 1;
            active += on;
            // Each step's picture is named F, then its group, then its step; an active step shows
            // the active picture and an inactive one the passive picture.
            EXPECT_EQ(screen().picture(QStringLiteral("F%1%2").arg(g + 1).arg(k + 1)),
                      on ? QStringLiteral("kondaktif.bmp") : QStringLiteral("kondpasif.bmp"))
                << "group " << g + 1 << " step " << k + 1;
        }
    }
    EXPECT_GT(active, 0) << "the demo analyzer compensates with some steps";
    EXPECT_NEAR(shown("CA1"), table.value(1, 53), 0.001);
    // Every step of the demo bank hangs on a phase; its box is ticked.
    static const char *const boxes[] = {"", "CHK_R", "CHK_S", "", "CHK_T", "", "", "CHK_RST"};
    for (int n = 0; n < 24; ++n) {
        // The 24 steps' phase codes lie four to a slot in slots 77 to 82; step 10 (n = 9) is byte
        // 1 of slot 79.
        const int phase = table.rawByte(1, 77 + n / 4, n % 4);
        if (phase == 1 || phase == 2 || phase == 4 || phase == 7) {
            EXPECT_TRUE(
                screen().isChecked(QStringLiteral("C%1").arg(n + 1) + QString::fromLatin1(boxes[phase])))
                << "step " << n + 1;
        }
    }
    // Page 4 is the capacitor tab saved as a screenshot.
    screen().setActivePage(4);
    m_client->windows().main().grab().save(QStringLiteral("e2e-capacitors.png"));
}

TEST_F(ClientServerTest, RelayShowsItsClockAndCurrentsInTheCompactView)
{
    login();
    clickItem(QStringLiteral("Giriş Aşırı Akım Rölesi No: 420001"));
    DeviceValueTable &table = m_client->valueTable();
    // A raw byte reads -1 until its slot is filled, so the first filled byte marks the relay's
    // reply.
    ASSERT_TRUE(waitFor([&] { return table.rawByte(1, 2, 0) != -1; })) << "enertum was not answered";
    // The relay's view hides Panel7.
    EXPECT_FALSE(screen().isVisible(QStringLiteral("Panel7")));
    renderTick();
    // Hours, minutes and seconds come without leading zeros, and the date likewise, from the
    // fixture's clock.
    EXPECT_EQ(screen().caption(QStringLiteral("Saat")), QStringLiteral("12:0:0"));
    EXPECT_EQ(screen().caption(QStringLiteral("Trh")), QStringLiteral("14.3.2026"));
    // The relay's currents come at its resolution of 1/8 A, so the general format stays short.
    for (const char *name : {"akim1", "akim2", "akim3", "akimt"}) {
        const QString text = screen().caption(QString::fromLatin1(name));
        EXPECT_GT(text.toDouble(), 0.0) << name;
        EXPECT_LE(text.size(), 8) << name << " " << text.toStdString();
        // A current that is a multiple of 1/8 A gives a whole number times 8: 12.375 gives 99.
        EXPECT_EQ(text.toDouble() * 8, std::round(text.toDouble() * 8)) << name << " " << text.toStdString();
    }
    m_client->windows().main().grab().save(QStringLiteral("e2e-relay.png"));
}

TEST_F(ClientServerTest, OffLineDeviceIsReported)
{
    login();
    // The demo's 310003 is off line, so the client reports it instead of showing values.
    clickItem(QStringLiteral("Yedek Jeneratör Panosu No: 310003"));
    ASSERT_TRUE(waitFor([this] {
        return screen().caption(QStringLiteral("LblMesaj")).contains(QStringLiteral("hatta değil"));
    }));
    EXPECT_EQ(screen().caption(QStringLiteral("LblMesaj")),
              QStringLiteral("310003 Seri Nolu cihaz hatta değil. Lütfen sonra tekrar deneyin..."));
}

// Settings writers change the simulated analyzer: the next settings read shows the new values, and a
// confirmed reset brings the factory settings back.
TEST_F(ClientServerTest, SettingsWritesAreReadBack)
{
    login();
    clickItem(QStringLiteral("Ana Pano Analizör No: 310001"));
    DeviceValueTable &table = m_client->valueTable();
    ASSERT_TRUE(waitFor([&] { return table.slotCursor() == 36; })) << "enertum was not answered";

    // sabitoku asks for the settings; the reply moves the cursor to 113.
    const auto readSettings = [&] {
        clickButton(QStringLiteral("sabitoku"));
        return waitFor([&] { return table.slotCursor() == 113; });
    };
    ASSERT_TRUE(readSettings()) << "sabitiste was not answered";
    renderTick();
    // Factory values before any write: VT 1, CT 200, automatic mode active.
    EXPECT_EQ(screen().caption(QStringLiteral("LBLVT")), QStringLiteral("1"));
    EXPECT_EQ(screen().caption(QStringLiteral("LBLCT")), QStringLiteral("200"));
    EXPECT_EQ(screen().caption(QStringLiteral("lbloto")), QStringLiteral("Aktif"));

    // Each writer changes values the device reported: each asks, naming the changes, and Yes sends.
    for (int writer = 0; writer < 4; ++writer)
        m_environment.queueAnswer(true);
    // The new values go into the edit controls first; the writer's button sends what they hold.
    screen().setCaption(QStringLiteral("VC"), QStringLiteral("1000"));
    screen().setCaption(QStringLiteral("CT"), QStringLiteral("5"));
    clickButton(QStringLiteral("Button9"));
    screen().setCaption(QStringLiteral("Bank1"), QStringLiteral("0"));
    screen().setCaption(QStringLiteral("Bank3"), QStringLiteral("24"));
    clickButton(QStringLiteral("Button11"));
    screen().setCaption(QStringLiteral("ilkkva3"), QStringLiteral("12.5"));
    clickButton(QStringLiteral("Button13"));
    screen().setCaption(QStringLiteral("cosmin1"), QStringLiteral("0.999"));
    clickButton(QStringLiteral("Button12"));
    // Choosing manual mode; after the next read the automatic mode shows as passive and the manual
    // one as active.
    screen().setChecked(QStringLiteral("RadioManual"), true);
    clickButton(QStringLiteral("konmodgonder"));
    ASSERT_TRUE(readSettings());
    renderTick();
    EXPECT_EQ(screen().caption(QStringLiteral("LBLVT")), QStringLiteral("1000"));
    EXPECT_EQ(screen().caption(QStringLiteral("LBLCT")), QStringLiteral("5"));
    EXPECT_EQ(screen().caption(QStringLiteral("LBLBANK1")), QStringLiteral("0"));
    EXPECT_EQ(screen().caption(QStringLiteral("LBLBANK2")), QStringLiteral("24"));
    // This setting is shown with three decimals, so 12.5 reads back as 12.500.
    EXPECT_EQ(screen().caption(QStringLiteral("LBLILKKVA3")), QStringLiteral("12.500"));
    EXPECT_EQ(screen().caption(QStringLiteral("LBLCOSMIN1")), QStringLiteral("0.999"));
    EXPECT_EQ(screen().caption(QStringLiteral("lbloto")), QStringLiteral("Pasif"));
    EXPECT_EQ(screen().caption(QStringLiteral("lblmanual")), QStringLiteral("Aktif"));
    m_client->windows().main().resize(1280, 800);
    m_client->windows().screen().setActivePage(5);
    m_client->windows().main().grab().save(QStringLiteral("e2e-settings.png"));

    // The reset asks too and is answered Yes; the next read shows the factory VT and CT again.
    m_environment.queueAnswer(true);
    clickButton(QStringLiteral("btnreset"));
    ASSERT_TRUE(readSettings());
    renderTick();
    EXPECT_EQ(screen().caption(QStringLiteral("LBLVT")), QStringLiteral("1"));
    EXPECT_EQ(screen().caption(QStringLiteral("LBLCT")), QStringLiteral("200"));
}

// Capacitor steps switched from the capacitor tab and from the eight-relay panel show in the states of
// the next capacitor read; the output relays show on inputs 7 and 8 of the next value read.
TEST_F(ClientServerTest, CommandsChangeWhatTheDeviceReports)
{
    login();
    clickItem(QStringLiteral("Ana Pano Analizör No: 310001"));
    DeviceValueTable &table = m_client->valueTable();
    ASSERT_TRUE(waitFor([&] { return table.slotCursor() == 36; })) << "enertum was not answered";
    const auto readCapacitors = [&] {
        clickButton(QStringLiteral("BitBtn2"));
        return waitFor([&] { return table.slotCursor() == 83; });
    };

    // Box names are the group prefix and the step: C11 and C16 are steps 1 and 6 of group 1, c22
    // step 2 of group 2, c46 step 6 of group 4.
    for (const char *step : {"C11", "C16", "c22", "c46"})
        screen().setChecked(QString::fromLatin1(step), true);
    // Nothing was read: the question says every step not ticked goes out.
    m_environment.queueAnswer(true);
    // BitBtn1 sends the ticked steps as the new states.
    clickButton(QStringLiteral("BitBtn1"));
    ASSERT_TRUE(readCapacitors()) << "kondasatordurum was not answered";
    // Group 1 holds steps 1 and 6: 1 + 32 = 33; group 2 step 2 gives 2, group 3 none, group 4 step
    // 6 gives 32.
    EXPECT_EQ(table.rawByte(1, 52, 0), 33);
    EXPECT_EQ(table.rawByte(1, 52, 1), 2);
    EXPECT_EQ(table.rawByte(1, 52, 2), 0);
    EXPECT_EQ(table.rawByte(1, 52, 3), 32);

    // The panel's R1 to R8 drive steps C1 to C8.
    screen().setChecked(QStringLiteral("c422"), true);
    screen().setChecked(QStringLiteral("c488"), true);
    m_environment.queueAnswer(true);
    clickButton(QStringLiteral("VrShadowButton10"));
    ASSERT_TRUE(readCapacitors());
    // Group 1 now holds only step 2: the panel sets steps C1 to C8 as a whole, so steps 1 and 6
    // went out.
    EXPECT_EQ(table.rawByte(1, 52, 0), 2);
    EXPECT_EQ(table.rawByte(1, 52, 1), 2);
    // Group 4 lies beyond C8, so the panel leaves its step 6 in.
    EXPECT_EQ(table.rawByte(1, 52, 3), 32);

    renderTick(); // Label17 carries the device number that "rolektifg" sends
    // Both output relays are switched on, and VrShadowButton4 sends the command after the Yes.
    screen().setChecked(QStringLiteral("VrPowerButton1"), true);
    screen().setChecked(QStringLiteral("VrPowerButton2"), true);
    m_environment.queueAnswer(true);
    clickButton(QStringLiteral("VrShadowButton4"));
    const auto readInputs = [&] {
        clickItem(QStringLiteral("Ana Pano Analizör No: 310001"));
        // Reading the analyzer again refreshes its values; byte 2 of column 35 holds the inputs,
        // or -1 comes back when the reply is missing.
        return waitFor([&] { return table.slotCursor() == 36; }) ? SplitToBytes(table.value(1, 35))[2] : -1;
    };
    // 0xC0 is bits 6 and 7, inputs 7 and 8, which follow the two output relays.
    EXPECT_EQ(readInputs() & 0xC0, 0xC0);
    // Neither relay on: the device has no code for it, so nothing goes out and both stay pulled.
    screen().setChecked(QStringLiteral("VrPowerButton1"), false);
    screen().setChecked(QStringLiteral("VrPowerButton2"), false);
    clickButton(QStringLiteral("VrShadowButton4"));
    EXPECT_EQ(readInputs() & 0xC0, 0xC0);
}

// Switching one capacitor step or changing one time setting leaves every other step and time as the
// device held it: the toggles and boxes start from what was read.
TEST_F(ClientServerTest, OneStepOrOneTimeChangesOnlyThat)
{
    login();
    clickItem(QStringLiteral("Ana Pano Analizör No: 310001"));
    DeviceValueTable &table = m_client->valueTable();
    ASSERT_TRUE(waitFor([&] { return table.slotCursor() == 36; })) << "enertum was not answered";
    const auto readCapacitors = [&] {
        clickButton(QStringLiteral("BitBtn2"));
        EXPECT_TRUE(waitFor([&] { return table.slotCursor() == 83; })) << "kondasatordurum was not answered";
        // Only the six low bits of each group's byte are its steps.
        std::array<int, 4> masks{};
        for (int g = 0; g < 4; ++g)
            masks[size_t(g)] = table.rawByte(1, 52, g) & 0x3F;
        return masks;
    };
    const std::array<int, 4> before = readCapacitors();
    // The first step that is out goes in.
    int step = -1;
    // Step n is bit n % 6 of group n / 6; the loop stops at the first step that is out.
    for (int n = 0; n < 24 && step < 0; ++n) {
        if (!((before[size_t(n / 6)] >> (n % 6)) & 1))
            step = n;
    }
    ASSERT_GE(step, 0) << "every step of the demo bank is in";
    static const char *const groups[] = {"C1", "c2", "c3", "c4"};
    // Step 7 (n = 7) is step 2 of group 2, whose box is c22.
    screen().setChecked(QString::fromLatin1(groups[step / 6]) + QString::number(step % 6 + 1), true);
    // Drops the boxes shown so far, so only the question of this command is compared.
    m_environment.takeBoxes();
    m_environment.queueAnswer(true);
    clickButton(QStringLiteral("BitBtn1"));
    // The question names only the one step that changes, numbered from 1.
    EXPECT_EQ(
        m_environment.takeBoxes(),
        QStringList{QStringLiteral("Cihaz: 310001\nDevreye girecek: C%1\n\nGönderilsin mi?").arg(step + 1)});
    std::array<int, 4> expected = before;
    expected[size_t(step / 6)] |= 1 << (step % 6);
    EXPECT_EQ(readCapacitors(), expected);

    const auto readTimes = [&] {
        clickButton(QStringLiteral("sabitoku"));
        EXPECT_TRUE(waitFor([&] { return table.slotCursor() == 113; })) << "sabitiste was not answered";
        // Column 101 holds the four time settings, one per byte.
        return SplitToBytes(table.value(1, 101));
    };
    const auto times = readTimes();
    EXPECT_EQ(screen().caption(QStringLiteral("Alma1")), QString::number(times[0]));
    EXPECT_EQ(screen().caption(QStringLiteral("cikma2")), QString::number(times[3]));
    // A value that differs from the one read: 20, or 21 when the device already holds 20.
    const int threePhaseIn = times[2] == 20 ? 21 : 20;
    screen().setCaption(QStringLiteral("alma2"), QString::number(threePhaseIn));
    m_environment.queueAnswer(true);
    clickButton(QStringLiteral("Button10"));
    // Only the value the user changed is named; the others go back as the device reported them.
    EXPECT_EQ(m_environment.takeBoxes(),
              QStringList{
                  QStringLiteral("Cihaz: 310001\nCihazın bildirdiği değerler değişecek:\nAlma Süre Trifaze: "
                                 "%1 → %2\n\nGönderilsin mi?")
                      .arg(times[2])
                      .arg(threePhaseIn)});
    // The other three times come back as the device held them.
    const auto after = readTimes();
    EXPECT_EQ(after[0], times[0]);
    EXPECT_EQ(after[1], times[1]);
    EXPECT_EQ(after[2], threePhaseIn);
    EXPECT_EQ(after[3], times[3]);
}

// The demo analyzer's waveforms carry the 3rd, 5th and 7th harmonics on every phase: they stand out of
// the spectra where they belong, and the even orders stay near zero.
TEST_F(ClientServerTest, HarmonicsOfTheThreePhasesShowTheSimulatedOrders)
{
    login();
    clickItem(QStringLiteral("Ana Pano Analizör No: 310001"));
    ASSERT_TRUE(waitFor([&] { return m_client->valueTable().slotCursor() == 36; }));
    // Page 3 is the harmonics tab.
    screen().setActivePage(3);
    // For each phase: the button that asks for its harmonics, then the order selector and value
    // box of its voltage and of its current.
    const struct {
        const char *button;
        const char *selectors[2];
        const char *boxes[2];
    } phases[] = {{"VrShadowButton5", {"SpinEdit2", "SpinEdit1"}, {"EditH22", "EditH2"}},
                  {"VrShadowButton6", {"SpinEdit3", "SpinEdit4"}, {"EditH11", "EditH12"}},
                  {"VrShadowButton7", {"SpinEdit5", "SpinEdit6"}, {"EditH31", "EditH32"}}};
    for (const auto &p : phases) {
        // Label2 is cleared first, so the wait below sees this phase's answer and not the last
        // one.
        screen().setCaption(QStringLiteral("Label2"), QString());
        clickButton(QString::fromLatin1(p.button));
        ASSERT_TRUE(waitFor([this] { return !screen().caption(QStringLiteral("Label2")).isEmpty(); }));
        ASSERT_EQ(screen().caption(QStringLiteral("Label2")),
                  QStringLiteral("310001 nolu cihaz harmonik verileri"));
        for (int q = 0; q < 2; ++q) {
            const QString selector = QString::fromLatin1(p.selectors[q]);
            const QString box = QString::fromLatin1(p.boxes[q]);
            // Setting the selector's caption picks order k, and the box then shows that order's
            // value.
            auto order = [&](int k) {
                screen().setCaption(selector, QString::number(k));
                return screen().caption(box).toDouble();
            };
            const double h1 = order(1);
            // The voltage's fundamental must exceed 90, the current's 10.
            EXPECT_GT(h1, q == 0 ? 90.0 : 10.0) << p.button << " quantity " << q;
            for (int k : {3, 5, 7}) {
                // The voltage carries 1.2, 2.5 and 1.5 % of its fundamental, the current 3.5 to 10 %.
                EXPECT_GT(order(k), 0.008 * h1) << p.button << " quantity " << q << " order " << k;
                EXPECT_LT(order(k), 0.12 * h1) << p.button << " quantity " << q << " order " << k;
            }
            for (int k : {2, 4, 6, 9, 11})
                EXPECT_LT(order(k), 0.006 * h1 + 0.3) << p.button << " quantity " << q << " order " << k;
            // The selector goes back to order 1 before the next quantity.
            screen().setCaption(selector, QStringLiteral("1"));
        }
    }
    m_client->windows().main().resize(1280, 900);
    m_client->windows().main().grab().save(QStringLiteral("e2e-harmonics.png"));
}

// The value records of every analyzer, shown through the `Edit1` row, read as plausible quantities like
// the register dumps do: at many instants of the day and with the inputs changing.
TEST_F(ClientServerTest, ValueRecordsOfEveryAnalyzerShowPlausibleQuantities)
{
    login();
    DeviceValueTable &table = m_client->valueTable();
    std::vector<const server::DeviceModel *> analyzers;
    // The analyzers are taken from the server's own directory, leaving out those off line.
    for (const auto &device : m_server->directory().devices())
        if (device->isAnalyzer() && device->entry().online)
            analyzers.push_back(device.get());
    ASSERT_EQ(analyzers.size(), 2u);

    struct Range {
        const char *controls;
        double low, high;
    };
    // Each entry names controls separated by spaces and the range every one of their captions must
    // fall in.
    const Range ranges[] = {
        {"V1 V2 V3", 200, 260},
        {"L12 L23 L31", 350, 450},
        {"akm1 akm2 akm3 kW1 Kw2 kW3 KVA1 KVA2 KVA3 kW1n kw2n kw3n EW EWP ERL", 0, 1e6},
        {"kr1 kr2 kr3 ER", -1e6, 1e6},
        {"EWN ERC", -1e6, 0},
        {"Cos1 Cos2 Cos3 Pf1 Pf2 Pf3 CosE PFE", -1, 1},
    };
    // Lamp i shows input i + 1: Shape9 is input 1, Shape2 to Shape8 are inputs 2 to 8.
    const char *lamps[] = {"Shape9", "Shape2", "Shape3", "Shape4", "Shape5", "Shape6", "Shape7", "Shape8"};
    int frequenciesShown = 0;
    for (int round = 0; round < 24; ++round) {
        // Each round moves the clock by 3613 s, a little over an hour, so 24 rounds land on a
        // shifting minute and second across a day.
        m_clock.advanceSeconds(3613);
        // Every third round changes the field inputs, so the lamps are checked with more than one
        // input state.
        if (round % 3 == 0)
            m_server->changeFieldInput();
        for (const server::DeviceModel *device : analyzers)
            table.resetRow(device->entry().row);
        // The server pushes its value records without being asked.
        m_server->sendValueNotices();
        ASSERT_TRUE(waitFor([&] {
            return std::all_of(analyzers.begin(), analyzers.end(), [&](const server::DeviceModel *d) {
                return table.value(d->entry().row, 44) != -1.0;
            });
        })) << "value records did not arrive";
        for (const server::DeviceModel *device : analyzers) {
            const int row = device->entry().row;
            // Edit1 chooses which row the view shows.
            screen().setCaption(QStringLiteral("Edit1"), QString::number(row));
            renderTick();
            const std::string where = "row " + std::to_string(row) + " round " + std::to_string(round);
            for (const Range &range : ranges) {
                for (const QString &name : QString::fromLatin1(range.controls).split(u' ')) {
                    bool ok = false;
                    const double shown = screen().caption(name).toDouble(&ok);
                    EXPECT_TRUE(ok && shown >= range.low && shown <= range.high)
                        << name.toStdString() << " shows " << screen().caption(name).toStdString() << ", "
                        << where;
                }
            }
            // The frequency with its inputs, or nothing at all where no record can carry the word.
            const QString frequency = screen().caption(QStringLiteral("Fr"));
            const quint8 inputs = device->inputs();
            // "00.0" with an input byte of 4 or more is the case where no record carries the
            // frequency; every lamp is then green.
            if (frequency == QStringLiteral("00.0") && inputs >= 4) {
                for (const char *lamp : lamps)
                    EXPECT_EQ(screen().colour(QString::fromLatin1(lamp)), colours::green)
                        << lamp << ", " << where;
                continue;
            }
            ++frequenciesShown;
            // Otherwise a lamp is red where its input bit is set: inputs 5 (binary 101) make
            // Shape9 and Shape3 red.
            EXPECT_NEAR(frequency.toDouble(), 50.0, 0.2) << where << ", inputs " << int(inputs);
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(screen().colour(QString::fromLatin1(lamps[i])),
                          (inputs >> i) & 1 ? colours::red : colours::green)
                    << lamps[i] << ", " << where;
        }
    }
    // The nominal frequency with inputs 1 and 2 always fits; many other words do too.
    EXPECT_GE(frequenciesShown, 12);
}

// "Otomatik yenile" repeats the selected analyzer's request: the view follows the device's values, which
// stay plausible, without a click.
TEST_F(ClientServerTest, AutoRefreshFollowsTheAnalyzer)
{
    login();
    clickItem(QStringLiteral("Ana Pano Analizör No: 310001"));
    DeviceValueTable &table = m_client->valueTable();
    ASSERT_TRUE(waitFor([&] { return table.slotCursor() == 36; })) << "enertum was not answered";
    // Ticking the box starts the refresh ticker.
    screen().setChecked(QStringLiteral("chkyenile"), true);
    Ticker *refresh = m_environment.ticker(QStringLiteral("TFrmAna.TimerYenile"));
    ASSERT_TRUE(refresh && refresh->isActive());
    QStringList shown;
    for (int i = 0; i < 6; ++i) {
        // Column 6 is remembered so the wait below only passes when a newer reply has replaced it.
        const double before = table.value(1, 6);
        // Five seconds on the server's clock make the simulated device report new values.
        m_clock.advanceSeconds(5);
        refresh->fire();
        ASSERT_TRUE(waitFor([&] { return table.slotCursor() == 36 && table.value(1, 6) != before; }))
            << "refresh " << i << " brought no new values";
        renderTick();
        const double voltage = screen().caption(QStringLiteral("V1")).toDouble();
        EXPECT_GE(voltage, 200.0);
        EXPECT_LE(voltage, 260.0);
        shown << screen().caption(QStringLiteral("akm1"));
    }
    // Equal captions are removed so that the count below counts distinct currents.
    shown.removeDuplicates();
    EXPECT_GT(shown.size(), 1) << "the current display never changed";
}

namespace
{

// The meter views read totals with the user's decimal comma, as a Turkish installation's client does.
class TurkishClientServerTest : public ClientServerTest
{
protected:
    void SetUp() override
    {
        // The default locale changes before the fixture's SetUp, so the client is built under the
        // Turkish locale.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        ClientServerTest::SetUp();
    }
    void TearDown() override
    {
        ClientServerTest::TearDown();
        // QLocale::setDefault applies to the whole process, so the C locale is put back for the
        // tests that follow.
        QLocale::setDefault(QLocale::c());
    }

    QString caption(const char *name) { return screen().caption(QString::fromLatin1(name)); }

    // The two status labels of a view once its period report arrived.
    QStringList classesAfter(const char *button, const char *inductive, const char *capacitive)
    {
        // The inductive label is cleared so the wait below sees this report's answer.
        screen().setCaption(QString::fromLatin1(inductive), QString());
        clickButton(QString::fromLatin1(button));
        EXPECT_TRUE(waitFor([&] { return !caption(inductive).isEmpty(); }))
            << button << " was not answered: "
            << screen().lines(QStringLiteral("TFrmhaberlesme.ListBox1")).join(u'|').right(600).toStdString();
        return {caption(inductive), caption(capacitive)};
    }
};

double numberOf(const QString &text)
{
    // Parses the decimal comma of Turkish: "001234,56" gives 1234.56.
    return QLocale(QLocale::Turkish, QLocale::Turkey).toDouble(text);
}

} // namespace

TEST_F(TurkishClientServerTest, MeterReadingFillsEveryDisplayOfTheCodeTable)
{
    login();
    clickItem(QStringLiteral("TEDAŞ Sayaç Okuyucu No: 530001"));
    // The next question box is answered No.
    m_environment.queueAnswer(false);
    clickButton(QStringLiteral("VrShadowButton13"));
    ASSERT_TRUE(waitFor([this] { return !caption("akimuyari").isEmpty() && !caption("SayacKap").isEmpty(); }))
        << "the readout did not arrive";
    // Every target control of the readout code table must have received a value.
    for (const ReadoutCodes::Row &row : ReadoutCodes::table)
        EXPECT_FALSE(caption(row.target).isEmpty()) << row.target;

    // Totals and tariff registers as a meter prints them; the totals with the comma of the locale.
    const QRegularExpression total(QStringLiteral("^\\d{6},\\d{2}$"));
    const QRegularExpression tariff(QStringLiteral("^\\d{6}\\.\\d{2}$"));
    for (const char *name :
         {"Rzsycakttop", "Rzsycindtop", "Rzsyckaptop", "tplaktif", "tplinduktif", "tplkapasitif"})
        EXPECT_TRUE(total.match(caption(name)).hasMatch()) << name << " " << caption(name).toStdString();
    for (const char *name : {"RzsycT1", "RzsycT2", "RzsycT3", "t1ak", "t2ak", "t3ak", "t1ind", "t2ind",
                             "t3ind", "t1kap", "t2kap", "t3kap"})
        EXPECT_TRUE(tariff.match(caption(name)).hasMatch()) << name << " " << caption(name).toStdString();
    const double active = numberOf(caption("Rzsycakttop"));
    const double inductive = numberOf(caption("Rzsycindtop"));
    const double capacitive = numberOf(caption("Rzsyckaptop"));
    EXPECT_GT(active, 1000.0);
    EXPECT_GT(inductive, 0.0);
    EXPECT_LT(inductive, active * 0.3);
    EXPECT_LT(capacitive, inductive);
    const double tariffs =
        caption("RzsycT1").toDouble() + caption("RzsycT2").toDouble() + caption("RzsycT3").toDouble();
    EXPECT_NEAR(tariffs, active, 0.05);

    // The serial is shown zero-padded to eight digits.
    EXPECT_EQ(caption("Sayacserino"), QStringLiteral("00530001"));
    EXPECT_EQ(caption("syctarih"), QStringLiteral("26-03-14"));
    EXPECT_EQ(caption("sycsaat"), QStringLiteral("12:00:00"));
    EXPECT_EQ(caption("sycgun"), QStringLiteral("Cumartesi"));
    EXPECT_EQ(caption("pildurumu"), QStringLiteral("DOLU"));
    const QRegularExpression date(QStringLiteral("^\\d\\d-\\d\\d-\\d\\d$"));
    const QRegularExpression dateTime(QStringLiteral("^\\d\\d-\\d\\d-\\d\\d,\\d\\d:\\d\\d$"));
    const QRegularExpression count(QStringLiteral("^\\d{1,3}$"));
    for (const char *name : {"uretimtarihi", "kalibtarihi"})
        EXPECT_TRUE(date.match(caption(name)).hasMatch()) << name << " " << caption(name).toStdString();
    for (const char *name : {"tarifedegistarihi", "govdetarihi", "klemenstarihi"})
        EXPECT_TRUE(dateTime.match(caption(name)).hasMatch()) << name << " " << caption(name).toStdString();
    for (const char *name : {"klemesacilmaadedi", "enyuksekolcu", "demansifilanma", "faz1kesilme",
                             "faz2kesilme", "faz3kesilme", "ucfazbirdenkesilme", "gerilimuyari", "akimuyari"})
        EXPECT_TRUE(count.match(caption(name)).hasMatch()) << name << " " << caption(name).toStdString();
    // The demand shows three digits, a dot and three more.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{3}\\.\\d{3}$")).match(caption("Demand")).hasMatch());

    // The utility's period report came with the reading, and the detail view shows its ratios.
    ASSERT_TRUE(waitFor([this] { return !caption("lblsycindurum").isEmpty(); }));
    // The detail view shows the same ratios as the meter view.
    EXPECT_EQ(caption("indyuzde"), caption("RzLEDsycinoran"));
    EXPECT_EQ(caption("kapyuzde"), caption("RzLEDsyckaporan"));
    EXPECT_FALSE(caption("indyuzde").isEmpty());
    m_client->windows().main().resize(1280, 800);
    m_client->windows().main().grab().save(QStringLiteral("e2e-meter.png"));
}

TEST_F(TurkishClientServerTest, PeriodReportsClassifyAsARealInstallationWould)
{
    login();
    QMap<QString, QStringList> classes;
    for (const char *item : {"Ana Pano Analizör No: 310001", "Soğuk Hava Deposu Şalt Odası No: 310002"}) {
        clickItem(QString::fromUtf8(item));
        // The values come first; a report in the same chunk behind them would be swallowed with them.
        ASSERT_TRUE(waitFor([this] { return m_client->valueTable().slotCursor() == 36; }));
        // VrShadowButton9 asks an analyzer for its period report.
        classes[QString::fromUtf8(item)] = classesAfter("VrShadowButton9", "inddurum", "Kapdurum");
    }
    clickItem(QStringLiteral("TEDAŞ Sayaç Okuyucu No: 530001"));
    // The meter's report comes through VrShadowButton12 and its own pair of labels.
    classes[QStringLiteral("meter")] = classesAfter("VrShadowButton12", "lblsycindurum", "lblsyckapdurum");
    int normal = 0;
    int penalty = 0;
    for (auto it = classes.cbegin(); it != classes.cend(); ++it) {
        // The classes are printed so the run shows how each installation was judged.
        std::cout << it.key().toStdString() << ": " << it.value().join(u' ').toStdString() << "\n";
        normal += it.value().count(QStringLiteral("NORMAL"));
        penalty += it.value().count(QStringLiteral("CEZA"));
    }
    // Of the six labels, exactly one shows CEZA and at least four NORMAL.
    EXPECT_EQ(penalty, 1);
    EXPECT_GE(normal, 4);
}

TEST_F(ClientServerTest, InputNoticeRaisesTheAlarmAndItsHornUntilClosed)
{
    // Only the second pace is set, so the only unsolicited notices are the ones this test waits
    // for, one a second.
    restartServer({0, 1, 0});
    login();
    // The input alarm is switched on after login; the alarm window then shows when a notice
    // arrives.
    screen().setChecked(QStringLiteral("chkinpuuyari"), true);
    ASSERT_TRUE(waitFor([this] { return screen().isVisible(QStringLiteral("Tfrmuyari")); }))
        << "no input notice arrived";
    const QString text = screen().caption(QStringLiteral("Tfrmuyari.label1"));
    // The notice may come from either online analyzer, so both serials are accepted.
    EXPECT_TRUE(text.startsWith(QStringLiteral("310001 ")) || text.startsWith(QStringLiteral("310002 ")))
        << text.toStdString();
    // The text contains a carriage return before its second part.
    EXPECT_TRUE(text.endsWith(QStringLiteral(" serinolu cihazda \rinput durumu değişme alarmı")));
    // Each lamp is red or green with its text, never the grey of an alarm not yet raised.
    for (const char *lamp :
         {"Tfrmuyari.Shape9", "Tfrmuyari.Shape1", "Tfrmuyari.Shape2", "Tfrmuyari.Shape3"}) {
        const Colour c = screen().colour(QString::fromLatin1(lamp));
        EXPECT_TRUE(c == colours::red || c == colours::green) << lamp;
    }
    // The horn is a ticker of the alarm window; firing it once plays the horn's sound.
    Ticker *horn = m_environment.ticker(QStringLiteral("Tfrmuyari.Timer1"));
    ASSERT_TRUE(horn->isActive());
    horn->fire();
    EXPECT_EQ(m_environment.takePlays(), QStringList{QStringLiteral("AirHornL.wav")});
    // Button1 closes the alarm window, which stops the horn's ticker and the sound.
    clickButton(QStringLiteral("Tfrmuyari.Button1"));
    EXPECT_FALSE(screen().isVisible(QStringLiteral("Tfrmuyari")));
    EXPECT_FALSE(horn->isActive());
    EXPECT_FALSE(m_environment.sounding());
}

TEST_F(ClientServerTest, NewMessageShowsTheLinkAndTheWindowListsIt)
{
    // Only the third pace is set: the server sends a new message every second and no other notice.
    restartServer({0, 0, 1});
    login();
    // The simulated messages go to each user in turn.
    ASSERT_TRUE(waitFor([this] { return screen().isVisible(QStringLiteral("RzURLLabel1")); }))
        << "no new-message notice arrived";
    // The new-message notice shows this text and makes the link visible.
    EXPECT_EQ(screen().caption(QStringLiteral("LblMesaj")), QStringLiteral("Yeni Mesajınız Var..."));
    // Clicking the link opens the messages window, which asks for the list.
    clickButton(QStringLiteral("RzURLLabel1"));
    EXPECT_TRUE(screen().isVisible(QStringLiteral("TFrmMesajlar")));
    const QString list = QStringLiteral("TFrmMesajlar.RzListBox1");
    ASSERT_TRUE(waitFor([&] { return screen().lines(list).size() >= 4; })) << "no messages arrived";
    const QStringList lines = screen().lines(list);
    // The three waiting messages of the demo, then the new one.
    EXPECT_EQ(lines.first(), QStringLiteral("Hoş geldiniz"));
    // The fourth line is the new message that followed the three waiting ones.
    EXPECT_EQ(lines.at(3), QStringLiteral("Gerilim dalgalanması"));
    // The body shows the selected first message.
    EXPECT_EQ(screen().caption(QStringLiteral("TFrmMesajlar.RichEdit1")),

              QStringLiteral("Korvel tanıtım sunucusuna bağlandınız. Cihazlar benzetimdir."));
    m_client->windows().messages().grab().save(QStringLiteral("e2e-messages.png"));
    // Asking again lists nothing twice: the pong behind the request comes with no message before it.
    const qsizetype listed = screen().lines(list).size();
    // BitBtn2 asks for the messages again.
    clickButton(QStringLiteral("TFrmMesajlar.BitBtn2"));
    // A ping goes out behind that request, so its pong arrives after the answer to it.
    m_environment.ticker(QStringLiteral("TFrmAna.TimerPing"))->fire();
    // Once the pong is shown, the answer to the request before it has been handled.
    ASSERT_TRUE(waitFor([this] { return screen().caption(QStringLiteral("LblMesaj")) == u"Pong"; }));
    EXPECT_EQ(screen().lines(list).size(), listed);
}

TEST_F(ClientServerTest, WrongPasswordBringsTheLoginWindowBack)
{
    screen().setCaption(QStringLiteral("TFrmGiris.Edit1"), QStringLiteral("demo"));
    // A password the server does not accept.
    screen().setCaption(QStringLiteral("TFrmGiris.Edit4"), QStringLiteral("yanlis"));
    screen().setCaption(QStringLiteral("TFrmGiris.edtport"), QString::number(m_server->port()));
    clickButton(QStringLiteral("TFrmGiris.suiButton1"));
    ASSERT_TRUE(waitFor([this] {
        return screen().caption(QStringLiteral("TFrmGiris.LABEL6")) == u"Kullanıcı adı veya şifre hatalı";
    }));
    EXPECT_TRUE(screen().isVisible(QStringLiteral("TFrmGiris")));
    EXPECT_EQ(screen().caption(QStringLiteral("TFrmGiris.Edit1")), QStringLiteral("demo"));
    // The password is cleared and the user name kept, so the user only types the password again.
    EXPECT_EQ(screen().caption(QStringLiteral("TFrmGiris.Edit4")), QString());
    EXPECT_TRUE(screen().isEnabled(QStringLiteral("TFrmGiris.suiButton1")));
    // The title stays the plain window name, since no link was made.
    EXPECT_EQ(m_client->windows().main().windowTitle(), QStringLiteral("FrmAna"));
    // A refused login is not retried by itself.
    EXPECT_FALSE(m_environment.ticker(QStringLiteral("TFrmAna.TimerReconnect"))->isActive());
    // The user name is not stored before a login succeeds.
    EXPECT_EQ(m_environment.setting(QStringLiteral("giris/kullanici")), QString());
    // The right password then logs in from the same window.
    login();
    // After a successful login the user name is stored.
    EXPECT_EQ(m_environment.setting(QStringLiteral("giris/kullanici")), QStringLiteral("demo"));
}

TEST_F(ClientServerTest, ReconnectsByItselfWhenTheServerComesBack)
{
    login();
    clickItem(QStringLiteral("Ana Pano Analizör No: 310001"));
    DeviceValueTable &table = m_client->valueTable();
    ASSERT_TRUE(waitFor([&] { return table.slotCursor() == 36; })) << "enertum was not answered";
    // The port is kept so the new server can listen where the client reconnects.
    const quint16 port = m_server->port();
    Ticker *reconnect = m_environment.ticker(QStringLiteral("TFrmAna.TimerReconnect"));
    // Destroying the server drops the link; the client notices and starts counting down a wait of
    // one second.
    m_server.reset();
    ASSERT_TRUE(waitFor([&] { return reconnect->isActive(); })) << "the lost link was not noticed";
    EXPECT_EQ(screen().caption(QStringLiteral("LblMesaj")),
              QStringLiteral("Bağlantı koptu. Yeniden bağlanılıyor (1 s)"));
    // Still down: the attempt fails and the next one waits twice as long.
    reconnect->fire();
    ASSERT_TRUE(waitFor([&] { return reconnect->isActive(); }));
    EXPECT_EQ(screen().caption(QStringLiteral("LblMesaj")),
              QStringLiteral("Bağlantı koptu. Yeniden bağlanılıyor (2 s)"));

    // The new server starts with the demo's own config.
    m_server = std::make_unique<server::KorvelServer>(server::ServerConfig::demo(), m_clock, m_log);
    // Listening on the old port lets the client's next attempt reach the new server.
    ASSERT_TRUE(m_server->listen(QHostAddress::LocalHost, port));
    // Row 1 is reset so that a voltage above 200 can only come from a reply after the reconnect.
    table.resetRow(1);
    // The wait is counted down a second per tick.
    while (reconnect->isActive())
        reconnect->fire();
    ASSERT_TRUE(waitFor([&] { return table.value(1, 0) > 200; })) << "the values did not resume";
    EXPECT_EQ(m_client->windows().main().windowTitle(), QStringLiteral("<<<<<<<demo Bağlı.>>>>>>>>>"));
    // The device list arrived again after the reconnect.
    EXPECT_EQ(itemCount(), 5);
}

// A server that answers every login and drops the link at once is not logged in to every second: the
// wait doubles after each drop, since no link stays up a minute. Two minutes, a tick a second.
TEST_F(ClientServerTest, AServerThatDropsEveryLoginGetsFewLogins)
{
    QTcpServer dropping;
    ASSERT_TRUE(dropping.listen(QHostAddress::LocalHost, 0));
    int logins = 0;
    QObject::connect(&dropping, &QTcpServer::newConnection, &dropping, [&] {
        while (QTcpSocket *socket = dropping.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&logins, socket] {
                // Other data on the same connection is ignored, so only login requests are
                // counted.
                if (!socket->readAll().startsWith("kulsifre"))
                    return;
                ++logins;
                socket->write("cihazlar\x01G\x01VNA310\x01"
                              "A\x01"
                              "7\x01\xF4\xF4\xF4");
                socket->flush();
                socket->disconnectFromHost();
            });
        }
    });
    screen().setCaption(QStringLiteral("TFrmGiris.Edit1"), QStringLiteral("demo"));
    screen().setCaption(QStringLiteral("TFrmGiris.Edit4"), QStringLiteral("demo"));
    screen().setCaption(QStringLiteral("TFrmGiris.edtport"), QString::number(dropping.serverPort()));
    clickButton(QStringLiteral("TFrmGiris.suiButton1"));
    Ticker *reconnect = m_environment.ticker(QStringLiteral("TFrmAna.TimerReconnect"));
    // The first login is answered and dropped, which starts the reconnect wait.
    ASSERT_TRUE(waitFor([&] { return reconnect->isActive(); })) << "the dropped link was not noticed";
    // Each pass is one second of the reconnect ticker.
    for (int second = 0; second < 120; ++second) {
        if (reconnect->isActive()) {
            const int before = logins;
            reconnect->fire();
            // An attempt goes out when the wait is over: its login is answered and dropped in turn.
            if (!reconnect->isActive()) {
                ASSERT_TRUE(waitFor([&] { return logins > before && reconnect->isActive(); }));
            }
        }
    }
    // The first login and the attempts after 1, 2, 4, 8, 16, 32 and 60 s of waiting: 8 at most.
    EXPECT_LE(logins, 8);
    // The waits of 1, 2, 4, 8, 16 and 32 s take 63 of the 120 ticks, so at least six logins must
    // come.
    EXPECT_GE(logins, 6);
}

TEST_F(ClientServerTest, SilentServerIsDroppedAndTriedAgain)
{
    // A listener that accepts connections and never writes anything back.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    screen().setCaption(QStringLiteral("TFrmGiris.Edit1"), QStringLiteral("demo"));
    screen().setCaption(QStringLiteral("TFrmGiris.Edit4"), QStringLiteral("demo"));
    screen().setCaption(QStringLiteral("TFrmGiris.edtport"), QString::number(silent.serverPort()));
    clickButton(QStringLiteral("TFrmGiris.suiButton1"));
    Ticker *wait = m_environment.ticker(QStringLiteral("TFrmAna.TimerCevap"));
    // The client waits 15 s for a reply to its login.
    ASSERT_EQ(wait->interval(), 15000);
    ASSERT_TRUE(waitFor([&] { return wait->isActive() && silent.hasPendingConnections(); }));
    QTcpSocket *first = silent.nextPendingConnection();
    // The client's login request reaches the silent server.
    ASSERT_TRUE(waitFor([&] { return first->bytesAvailable() > 0; })) << "no login request";
    // Firing stands for the 15 s passing without a reply.
    wait->fire();
    EXPECT_EQ(screen().caption(QStringLiteral("LblMesaj")),
              QStringLiteral("Sunucu yanıt vermiyor. Bağlantı koptu. Yeniden bağlanılıyor (1 s)"));
    EXPECT_EQ(m_client->windows().main().windowTitle(), QStringLiteral("FrmAna"));
    // The client closes the silent connection rather than keep it.
    ASSERT_TRUE(waitFor([&] { return first->state() != QAbstractSocket::ConnectedState; }))
        << "the client kept the silent link";
    // The reconnect ticker's first firing makes a new attempt on the same server.
    m_environment.ticker(QStringLiteral("TFrmAna.TimerReconnect"))->fire();
    ASSERT_TRUE(waitFor([&] { return silent.hasPendingConnections(); })) << "no reconnect attempt";
}

// The demo's way: the server in TLS with a self-signed certificate, the client with --tls and that
// certificate as its authority. The login, the device list and a command go through, and the command
// leaves its line in the audit log without the password.
TEST_F(ClientServerTest, OverTlsWithTheDemoCertificateALoginAndACommandLeaveTheirAuditLine)
{
    QTemporaryDir dir;
    // KORVEL_TEST_TLS_DIR comes from the build and names the test certificates.
    const QString certificate = QStringLiteral(KORVEL_TEST_TLS_DIR "/self.pem");
    server::ServerConfig config = server::ServerConfig::demo();
    config.pace = {0, 0, 0};
    // The audit log goes in a temporary directory, so only this test's lines are in it.
    config.auditLog = dir.filePath(QStringLiteral("audit.log"));
    config.tls = {certificate, QStringLiteral(KORVEL_TEST_TLS_DIR "/self.key"), false};
    m_server.reset();
    m_server = std::make_unique<server::KorvelServer>(config, m_clock, m_log);
    ASSERT_TRUE(m_server->listen(QHostAddress::LocalHost, 0));
    // The client is rebuilt with TLS and with the server's own certificate as its authority.
    m_client.reset();
    ServerAddress address;
    address.tls = true;
    address.authorityFile = certificate;
    m_client = std::make_unique<Client>(m_environment, m_link, address);
    m_client->start();

    login();
    // The title adds that the connection is secure.
    EXPECT_EQ(m_client->windows().main().windowTitle(),
              QStringLiteral("<<<<<<<demo Bağlı. Güvenli bağlantı.>>>>>>>>>"));
    EXPECT_TRUE(m_environment.takeBoxes().isEmpty())
        << "a certificate the authority file names needs no question";

    clickItem(QStringLiteral("Ana Pano Analizör No: 310001"));
    ASSERT_TRUE(waitFor([&] { return m_client->valueTable().slotCursor() == 36; }))
        << "enertum was not answered";
    renderTick();
    // Relay 1 on and a Yes queued: VrShadowButton4 sends rolektifg, a command the audit log
    // records.
    screen().setChecked(QStringLiteral("VrPowerButton1"), true);
    m_environment.queueAnswer(true);
    clickButton(QStringLiteral("VrShadowButton4"));
    QFile audit(config.auditLog);
    ASSERT_TRUE(waitFor([&] { return audit.size() > 0; })) << "no audit line";
    ASSERT_TRUE(audit.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(audit.readAll());
    EXPECT_TRUE(line.contains(QStringLiteral("rolektifg"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("demo"))) << line.toStdString();
    // The log holds exactly one line, naming the command and the user.
    EXPECT_EQ(line.count(QLatin1Char('\n')), 1) << line.toStdString();
}

// korvel-server with a self-signed certificate the client's authority never signed: refused with the
// reason, no question put to the user, nothing sent, and no reconnect counting down.
TEST_F(ClientServerTest, OverTlsAForeignSelfSignedCertificateIsRefusedWithoutAQuestion)
{
    server::ServerConfig config = server::ServerConfig::demo();
    config.pace = {0, 0, 0};
    // The server presents a second self-signed certificate, while the client's authority is the
    // first one.
    config.tls = {QStringLiteral(KORVEL_TEST_TLS_DIR "/self2.pem"),
                  QStringLiteral(KORVEL_TEST_TLS_DIR "/self2.key"), false};
    m_server.reset();
    m_server = std::make_unique<server::KorvelServer>(config, m_clock, m_log);
    ASSERT_TRUE(m_server->listen(QHostAddress::LocalHost, 0));
    m_client.reset();
    ServerAddress address;
    address.tls = true;
    address.authorityFile = QStringLiteral(KORVEL_TEST_TLS_DIR "/self.pem");
    m_client = std::make_unique<Client>(m_environment, m_link, address);
    m_client->start();
    // Boxes shown while the client started are dropped, so the count below sees only the refusal.
    m_environment.takeBoxes();

    screen().setCaption(QStringLiteral("TFrmGiris.Edit1"), QStringLiteral("demo"));
    screen().setCaption(QStringLiteral("TFrmGiris.Edit4"), QStringLiteral("demo"));
    screen().setCaption(QStringLiteral("TFrmGiris.edtport"), QString::number(m_server->port()));
    clickButton(QStringLiteral("TFrmGiris.suiButton1"));
    // The refusal shows this caption in the login window.
    ASSERT_TRUE(waitFor([this] {
        return screen().caption(QStringLiteral("TFrmGiris.LABEL6")) == QStringLiteral("Sertifika reddedildi");
    }));
    // One more pass of the loop lets any question posted after the caption arrive before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_environment.unansweredQuestion().isEmpty()) << "the user was asked to trust it";
    const QStringList boxes = m_environment.takeBoxes();
    // The single box gives the reason for the refusal.
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
    EXPECT_TRUE(boxes.first().startsWith(QStringLiteral("Sunucunun sertifikası reddedildi")))
        << boxes.first().toStdString();
    // The refused connect leaves no pending connection, no reconnect countdown, no login timer and
    // no devices.
    EXPECT_FALSE(m_client->connection().isWaiting());
    EXPECT_FALSE(m_environment.ticker(QStringLiteral("TFrmAna.TimerReconnect"))->isActive());
    EXPECT_FALSE(m_environment.ticker(QStringLiteral("TFrmGiris.Timer1"))->isActive());
    EXPECT_EQ(itemCount(), 0);
}

// Every exit merges the history's journal into the file, the close button's as well as SIGTERM's, also
// after the overview and the penalty watch have read the file: no reader may outlive the writer.
TEST_F(ClientServerTest, TenExitsLeaveNoJournalBesideTheHistory)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    // The history goes to a file in a temporary directory; SQLite keeps its write-ahead journal
    // beside it with the "-wal" suffix.
    m_environment.setHistoryFile(file);
    // Lets a raised SIGTERM end the application's event loop, as the program's own loop would be
    // ended.
    endOnSignals(*QCoreApplication::instance());
    for (int exit = 0; exit < 10; ++exit) {
        // Odd exits are by signal, even exits by the close button.
        const bool bySignal = exit % 2;
        SCOPED_TRACE(bySignal ? "SIGTERM" : "close button");
        // A fresh client for each exit; the previous one was destroyed at the end of the last
        // pass.
        m_client = std::make_unique<Client>(m_environment, m_link);
        m_client->start();
        login();
        clickItem(QStringLiteral("Ana Pano Analizör No: 310001"));
        DeviceValueTable &table = m_client->valueTable();
        ASSERT_TRUE(waitFor([&] { return table.slotCursor() == 36; })) << "enertum was not answered";
        clickButton(QStringLiteral("VrShadowButton8"));
        ASSERT_TRUE(waitFor([&] { return table.slotCursor() == 52; })) << "enerharcanan was not answered";
        // The history is written, then the overview reads the file, then the history is written
        // again, so a reader is open when the exit comes.
        for (const char *timer : {"TFrmAna.TimerHistory", "TFrmAna.TimerGenelBakis", "TFrmAna.TimerHistory"})
            m_environment.ticker(QString::fromLatin1(timer))->fire();
        // A journal exists, which shows the history did record something this pass.
        ASSERT_TRUE(QFileInfo::exists(file + QStringLiteral("-wal"))) << "nothing was recorded";
        bool finished = false;
        QObject::connect(m_client.get(), &Client::finished, [&finished] { finished = true; });
        if (bySignal) {
            // As the program's own loop: the signal ends it, then everything is torn down.
            ::raise(SIGTERM);
            // exec returns only once the signal has ended the loop.
            QCoreApplication::exec();
        } else {
            m_client->windows().main().close();
            // Closing the main window ends the client at once, before close returns.
            EXPECT_TRUE(finished);
        }
        m_client.reset();
        // Destroying the client must have merged the journal back into the file.
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal"))) << "exit " << exit + 1;
    }
}

// The user's own trail against the real server: a capacitor command, a relay command and a settings
// write to an analyzer, and a reset to a device off line; the program's `--export-events` then lists
// each as an event naming the user, the device, what was done and the answer.
TEST_F(ClientServerTest, TheUsersCommandsAreEventsOfTheExport)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    m_environment.setHistoryFile(file);
    m_client = std::make_unique<Client>(m_environment, m_link);
    m_client->start();
    login();
    clickItem(QStringLiteral("Ana Pano Analizör No: 310001"));
    DeviceValueTable &table = m_client->valueTable();
    ASSERT_TRUE(waitFor([&] { return table.slotCursor() == 36; })) << "enertum was not answered";
    clickButton(QStringLiteral("BitBtn2"));
    ASSERT_TRUE(waitFor([&] { return table.slotCursor() == 83; })) << "kondasatordurum was not answered";
    clickButton(QStringLiteral("sabitoku"));
    ASSERT_TRUE(waitFor([&] { return table.slotCursor() == 113; })) << "sabitiste was not answered";

    // Three questions follow: the capacitor command, the relay command and the settings write.
    for (int question = 0; question < 3; ++question)
        m_environment.queueAnswer(true);
    // c31 is step 1 of group 3, that is C13; its state is flipped from what was read.
    screen().setChecked(QStringLiteral("c31"), !screen().isChecked(QStringLiteral("c31")));
    clickButton(QStringLiteral("BitBtn1"));
    // The relay command goes to the number the instantaneous view shows.
    renderTick();
    // Only relay 1 is on, so the event says relay 1 pulled and relay 2 released.
    screen().setChecked(QStringLiteral("VrPowerButton1"), true);
    clickButton(QStringLiteral("VrShadowButton4"));
    // CT was read as 200, so the event names the change from 200 to 250.
    screen().setCaption(QStringLiteral("CT"), QStringLiteral("250"));
    clickButton(QStringLiteral("Button9"));

    clickItem(QStringLiteral("Yedek Jeneratör Panosu No: 310003"));
    // The off-line device's label shows once the client knows it is off line.
    ASSERT_TRUE(waitFor([this] { return screen().isVisible(QStringLiteral("LblHattaDegil")); }));
    m_environment.queueAnswer(true);
    clickButton(QStringLiteral("btnreset"));
    // The history timer is fired on every poll until the file has content and the off-line answer
    // to the reset has arrived.
    ASSERT_TRUE(waitFor([&] {
        m_environment.ticker(QStringLiteral("TFrmAna.TimerHistory"))->fire();
        QFile f(file);
        return f.size() > 0 && screen().caption(QStringLiteral("LblMesaj")).contains(QStringLiteral("hatta"));
    }));
    // A last 200 ms of events lets pending writes finish.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    // The commands that no reply answers are written as unanswered when the client closes.
    m_client.reset();

    const QString csv = dir.filePath(QStringLiteral("olaylar.csv"));
    QProcess exporter;
    // KORVEL_PROGRAM is the client program built with the tests, run in its export mode on the
    // history file.
    exporter.start(QStringLiteral(KORVEL_PROGRAM),
                   {QStringLiteral("--export-events"), csv, QStringLiteral("--history"), file});
    // The export gets 30 s, and its error output is printed when it fails.
    ASSERT_TRUE(exporter.waitForFinished(30000));
    ASSERT_EQ(exporter.exitCode(), 0) << exporter.readAllStandardError().toStdString();
    QFile saved(csv);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QStringList acts;
    // The export separates lines with CRLF.
    for (const QString &line : QString::fromUtf8(saved.readAll()).split(QStringLiteral("\r\n"))) {
        if (line.contains(QStringLiteral("Kullanıcı işlemi")))
            acts << line.section(u',', 1);
    }
    // Sorting puts the events in a fixed order, the order of the expected lines below.
    acts.sort();
    ASSERT_EQ(acts.size(), 4) << acts.join(u'\n').toStdString();
    // The analyzer's three commands are recorded with no reply, and the off-line device's reset
    // with the off-line answer.
    const QString expected[] = {
        QStringLiteral(
            "310001,Kullanıcı işlemi,\"Kullanıcı demo: C13 devreye alındı, 310001 — yanıt yok\",,"),
        QStringLiteral("310001,Kullanıcı işlemi,\"Kullanıcı demo: CT (Akım Trafosu): 200 → 250 yazıldı, "
                       "310001 — yanıt yok\",,"),
        QStringLiteral("310001,Kullanıcı işlemi,\"Kullanıcı demo: Röle 1 çekildi, Röle 2 bırakıldı, 310001 — "
                       "yanıt yok\",,"),
        QStringLiteral("310003,Kullanıcı işlemi,\"Kullanıcı demo: cihaz resetlendi, 310003 — yanıt: cihaz "
                       "hatta değil\",,"),
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(acts[i].toStdString(), expected[i].toStdString());
}
