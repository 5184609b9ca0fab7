/*
 * Shows the events of the history store in a table, newest first, filtered by device and kind.
 * Every listing goes through read(), which flushes the store, reads the file anew, and drops
 * events of devices off the user's list, of other users and, under the unacknowledged filter,
 * those already acknowledged. refresh() rebuilds the device filter from a full read and then calls
 * fill(), which reads at most maxRows and paints the rows. acknowledgeRow() writes the
 * acknowledgement, flushes at once and fills again. install() adds the menu entries and the alarm
 * bar button, making the window on first use as a child of the main window.
 */
#include "ui/EventsWindow.h"

#include "alerts/AlarmBoard.h"
#include "core/ClientState.h"
#include "core/DeviceList.h"
#include "core/Environment.h"
#include "history/CsvExporter.h"
#include "history/HistoryReader.h"
#include "history/HistoryStore.h"
#include "ui/ClientWindows.h"
#include "ui/MainWindow.h"
#include "ui/RetentionDialog.h"
#include "ui/SaveFolder.h"
#include "ui/widgets/EscapeCloses.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace korvel
{

using history::Event;
using history::EventKind;

namespace
{
// Each kind gets a kind-filter entry whose data is int(kind), placed between the "every kind"
// entry (data 0) and the unacknowledged entry.
constexpr EventKind listedKinds[] = {EventKind::Input,        EventKind::Penalty,     EventKind::Message,
                                     EventKind::LinkLost,     EventKind::LinkUp,      EventKind::PeriodReport,
                                     EventKind::MeterReadout, EventKind::PenaltyRisk, EventKind::Recording,
                                     EventKind::Command};

// The kind filter's entry for the input alarms nobody has acknowledged yet.
constexpr int unacknowledgedAlarms = -1;

// The user's own format, to the second.
QString localTime(qint64 ms)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
    const QLocale locale;
    // Only the part of the long time before its first space is kept: "14:05:09 GMT+03:00" gives
    // "14:05:09".
    return locale.toString(t.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(t.time(), QLocale::LongFormat).section(u' ', 0, 0);
}
} // namespace

// `user` and `listed` are asked again on every read, so a change of user or device list shows at
// the next refresh.
EventsWindow::EventsWindow(history::HistoryStore &store, std::function<QString()> user,
                           std::function<bool(const QString &serial)> listed, Environment &environment,
                           QWidget *parent)
    : QWidget(parent, Qt::Window), m_store(store), m_user(std::move(user)), m_listed(std::move(listed)),
      m_environment(environment)
{
    setObjectName(QStringLiteral("TFrmOlaylar"));
    EscapeCloses::install(*this);
    setWindowTitle(QStringLiteral("Olaylar"));
    resize(820, 420);

    m_device = new QComboBox(this);
    m_device->setObjectName(QStringLiteral("CmbCihaz"));
    // Empty data means every device; read() passes it to the reader as it stands.
    m_device->addItem(QStringLiteral("Tüm cihazlar"), QString());
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("CmbTur"));
    m_kind->addItem(QStringLiteral("Tüm olaylar"), 0);
    for (EventKind k : listedKinds)
        m_kind->addItem(history::eventKindName(k), int(k));
    m_kind->addItem(QStringLiteral("Onaylanmamış alarmlar"), unacknowledgedAlarms);
    auto *ack = new QPushButton(QStringLiteral("Onayla"), this);
    ack->setObjectName(QStringLiteral("BtnOnayla"));
    auto *save = new QPushButton(QStringLiteral("CSV olarak kaydet"), this);
    save->setObjectName(QStringLiteral("BtnCsv"));

    m_table = new QTableWidget(0, 6, this);
    m_table->setObjectName(QStringLiteral("TblOlaylar"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Zaman"), QStringLiteral("Cihaz"),
                                        QStringLiteral("Tür"), QStringLiteral("Metin"),
                                        QStringLiteral("Onaylayan"), QStringLiteral("Onay zamanı")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LblDurum"));

    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Cihaz:"), this));
    filters->addWidget(m_device);
    filters->addWidget(new QLabel(QStringLiteral("Tür:"), this));
    filters->addWidget(m_kind);
    filters->addStretch();
    filters->addWidget(ack);
    filters->addWidget(save);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_table);
    layout->addWidget(m_status);

    // A change of filter repaints the table without rebuilding the device list.
    connect(m_device, &QComboBox::currentIndexChanged, this, &EventsWindow::fill);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &EventsWindow::fill);
    connect(ack, &QPushButton::clicked, this, [this] {
        if (!acknowledgeRow(m_table->currentRow()))
            m_status->setText(QStringLiteral("Yalnızca onaylanmamış bir giriş alarmı onaylanabilir."));
    });
    connect(save, &QPushButton::clicked, this, &EventsWindow::saveClicked);
    // A hidden window ignores writes; opening it through install() refreshes it first.
    connect(&m_store, &history::HistoryStore::eventsWritten, this, [this] {
        if (isVisible())
            refresh();
    });
    refresh();
}

std::vector<Event> EventsWindow::read(int limit)
{
    // What waits for the next write is in the list too, not a second later.
    m_store.flush(m_environment.now());
    // A reader is opened anew on every read; a file that fails to open gives an empty list, shown
    // as "0 olay".
    history::HistoryReader reader(m_store.file());
    if (!reader.open())
        return {};
    const QString device = m_device->currentData().toString();
    const int kind = m_kind->currentData().toInt();
    std::vector<EventKind> kinds;
    // The unacknowledged entry asks the reader for input events; the acknowledged ones are removed
    // below.
    if (kind != 0)
        kinds.push_back(kind == unacknowledgedAlarms ? EventKind::Input : EventKind(kind));
    std::vector<Event> events = reader.events(device, kinds, 0, std::numeric_limits<qint64>::max());
    // The file may hold what another user of this machine saw: their devices, their messages.
    const QString user = m_user();
    std::erase_if(events, [this, kind, &user](const Event &e) {
        // An event with no device, or with no user, is kept for everyone.
        return (!e.device.isEmpty() && !m_listed(e.device)) || (!e.user.isEmpty() && e.user != user) ||
               (kind == unacknowledgedAlarms && !e.ackedBy.isEmpty());
    });
    // Reversed so that the reader's last event comes first, and the limit below keeps that end of
    // the list.
    std::reverse(events.begin(), events.end());
    // A limit of 0 keeps every event; refresh() and the CSV export read this way.
    if (limit > 0 && events.size() > std::size_t(limit))
        events.resize(std::size_t(limit));
    return events;
}

void EventsWindow::refresh()
{
    // Devices seen in the file join the device filter; the choice made stays.
    const QSignalBlocker block(m_device);
    const QString chosen = m_device->currentData().toString();
    // read() filters by the current device, so it is set to every device first; otherwise only the
    // chosen device would be collected.
    m_device->setCurrentIndex(0);
    QStringList devices;
    for (const Event &e : read(0)) {
        if (!e.device.isEmpty() && !devices.contains(e.device))
            devices << e.device;
    }
    devices.sort();
    // Item 0, "Tüm cihazlar", stays.
    while (m_device->count() > 1)
        m_device->removeItem(1);
    for (const QString &d : devices)
        m_device->addItem(d, d);
    // A chosen device no longer in the file gives -1 from findData, and the filter falls back to
    // every device.
    m_device->setCurrentIndex(std::max(0, m_device->findData(chosen)));
    // Called directly, because the blocked combo box emitted nothing.
    fill();
}

void EventsWindow::setFilter(const QString &device, std::optional<EventKind> kind)
{
    // Both are blocked so that fill() runs once instead of once for each box.
    const QSignalBlocker blockDevice(m_device), blockKind(m_kind);
    m_device->setCurrentIndex(std::max(0, m_device->findData(device)));
    // A kind with no entry falls back to every kind.
    m_kind->setCurrentIndex(kind ? std::max(0, m_kind->findData(int(*kind))) : 0);
    fill();
}

void EventsWindow::fill()
{
    m_events = read(maxRows);
    // Every cell of every row is replaced, so rows left over from the last fill do not keep their
    // old text.
    m_table->setRowCount(int(m_events.size()));
    for (int row = 0; row < int(m_events.size()); ++row) {
        const Event &e = m_events[std::size_t(row)];
        const QString cells[] = {
            localTime(e.timeMs),   e.device,  history::eventKindName(e.kind),
            history::eventText(e), e.ackedBy, e.ackedBy.isEmpty() ? QString() : localTime(e.ackedAtMs)};
        for (int column = 0; column < 6; ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            // An alarm nobody has acknowledged stands out in the alarm colour.
            if (e.kind == EventKind::Input && e.ackedBy.isEmpty())
                item->setForeground(Qt::red);
            m_table->setItem(row, column, item);
        }
    }
    m_table->resizeColumnsToContents();
    // Set again after fitting the columns, so the text column takes the width that is left.
    m_table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    m_status->setText(QStringLiteral("%1 olay").arg(m_events.size()));
}

void EventsWindow::showUnacknowledged()
{
    const QSignalBlocker blockDevice(m_device), blockKind(m_kind);
    m_device->setCurrentIndex(0);
    // The unacknowledged entry is always present, since the constructor adds it.
    m_kind->setCurrentIndex(m_kind->findData(unacknowledgedAlarms));
    fill();
}

bool EventsWindow::acknowledgeRow(int row)
{
    // currentRow() is -1 when no row is selected.
    if (row < 0 || row >= int(m_events.size()))
        return false;
    const Event &e = m_events[std::size_t(row)];
    // Only an alarm of a device of the user's list: the rights cover nothing else.
    if (e.kind != EventKind::Input || !e.ackedBy.isEmpty() || !m_listed(e.device))
        return false;
    const QDateTime now = m_environment.now();
    // Called before fill(), because fill() replaces m_events and so invalidates `e`.
    m_store.acknowledge(e.id, m_user(), now.toMSecsSinceEpoch());
    // Written at once: an acknowledgement is a person's act, not a reading that may wait.
    m_store.flush(now);
    // The refill shows who acknowledged and when; under the unacknowledged filter the row
    // disappears.
    fill();
    return true;
}

QString EventsWindow::saveCsv(const QString &path)
{
    return history::CsvExporter::save(path, [this](QIODevice &out) {
        // read(0) takes every event of the filter, not only the maxRows that are listed.
        return history::CsvExporter::writeEvents(out, read(0), history::CsvExporter::formatFor(QLocale()));
    });
}

void EventsWindow::saveClicked()
{
    const QString path =
        SaveFolder::ask(this, SaveFolder::folder(m_environment), QStringLiteral("CSV olarak kaydet"),
                        QStringLiteral("olaylar_%1.csv").arg(SaveFolder::day(m_environment.now())),
                        QStringLiteral("CSV dosyası (*.csv)"));
    if (path.isEmpty())
        return;
    const QString error = saveCsv(path);
    // The folder is remembered only when the save succeeded, so a failed path is not offered next
    // time.
    if (error.isEmpty())
        SaveFolder::remember(m_environment, path);
    m_status->setText(error.isEmpty() ? QStringLiteral("Kaydedildi: %1").arg(path)
                                      : QStringLiteral("Kaydedilemedi: %1").arg(error));
}

void EventsWindow::install(ClientWindows &windows, history::HistoryStore *store, const ClientState &state,
                           const DeviceList &devices, Environment &environment)
{
    // Without a history there is no list of events to open from the alarm bar.
    windows.screen().setVisible(AlarmBoard::eventsButton, store != nullptr);
    if (!store)
        return;
    MainWindow &main = windows.main();
    // The menu is looked up by its object name; without it no entries are added.
    auto *menu = main.menuBar()->findChild<QMenu *>(QStringLiteral("Cihaz1"));
    if (!menu)
        return;
    QAction *events = menu->addAction(QStringLiteral("Olaylar"));
    events->setObjectName(QStringLiteral("Olaylar1"));
    QAction *settings = menu->addAction(QStringLiteral("Geçmiş ayarları"));
    settings->setObjectName(QStringLiteral("GecmisAyarlari1"));
    const auto open = [&main, store, &state, &devices, &environment] {
        // The window is found as a child of the main window, so it is made once and then reused.
        auto *window = main.findChild<EventsWindow *>();
        if (!window)
            window = new EventsWindow(
                *store, [&state] { return state.userName; },
                [&devices](const QString &serial) { return devices.holds(serial); }, environment, &main);
        // Refreshed before it is shown, since it ignored writes while it was hidden.
        window->refresh();
        window->show();
        window->raise();
        return window;
    };
    QObject::connect(events, &QAction::triggered, &main, open);
    // The alarm bar button opens the same window, set to the alarms nobody has acknowledged.
    windows.screen().onClick(AlarmBoard::eventsButton, &main, [open] { open()->showUnacknowledged(); });
    QObject::connect(settings, &QAction::triggered, &main, [&main, store] {
        // The dialog is modal and lives on the stack until exec() returns.
        RetentionDialog dialog(*store, &main);
        dialog.exec();
    });
}

} // namespace korvel
