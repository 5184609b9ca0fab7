/*
 * Shows the fleet overview model in a top-level table through a FleetFilter proxy that narrows
 * rows by group and by the attention check box. The group combo box and the check box feed the
 * filter. Every such change, every tick of the overview while the window is visible, and every row
 * insert, removal or reset in the filter refreshes the "shown / total" count. install puts two
 * actions on the main window's "Cihaz1" menu. One opens a FleetWindow, reusing one already found
 * under the main window. The other asks for a month and a PDF path, then writes the monthly report
 * on its own thread and keeps the action disabled until that thread finishes.
 */
#include "ui/FleetWindow.h"

#include "core/DeviceList.h"
#include "fleet/FleetFilter.h"
#include "fleet/FleetOverview.h"
#include "fleet/MonthlyReport.h"
#include "ui/ClientWindows.h"
#include "ui/MainWindow.h"
#include "ui/SaveFolder.h"
#include "ui/widgets/EscapeCloses.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

namespace korvel
{

FleetWindow::FleetWindow(fleet::FleetOverview &overview, QWidget *parent)
    : QWidget(parent, Qt::Window), m_overview(overview),
      m_filter(new fleet::FleetFilter(overview.model(), this))
{
    setObjectName(QStringLiteral("TFrmGenelBakis"));
    EscapeCloses::install(*this);
    setWindowTitle(QStringLiteral("Genel Bakış"));
    resize(1300, 600);
    // Thirteen columns want the whole width of a laptop's screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // boundedTo keeps the smaller width and the smaller height, leaving 16×40 pixels for the
        // frame; on a 1280×720 available area the 1300×600 request becomes 1264×600.
        resize(size().boundedTo(screen->availableGeometry().size() - QSize(16, 40)));
        // Screens up to 1366 pixels wide get the window maximised.
        if (screen->availableGeometry().width() <= 1366)
            setWindowState(Qt::WindowMaximized);
    }

    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("CmbGrup"));
    // The empty string as item data is what setGroup receives when this item is chosen; addGroup
    // inserts from index 1 on, so this item always stays first.
    m_group->addItem(QStringLiteral("Tüm gruplar"), QString());
    // Only the groups known now; later ones arrive through groupAdded, connected below.
    for (const QString &g : overview.model().groups())
        addGroup(g);
    m_attention = new QCheckBox(QStringLiteral("Yalnızca dikkat gerektirenler"), this);
    m_attention->setObjectName(QStringLiteral("ChkDikkat"));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("LblSayi"));

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("TblGenelBakis"));
    m_table->setModel(m_filter);
    m_table->setSortingEnabled(true);
    // Column -1 keeps the rows in the source model's order until a header is clicked, while
    // sorting stays enabled for those clicks.
    m_table->sortByColumn(-1, Qt::AscendingOrder);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // A fixed row height: the view need not measure ten thousand rows.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font's line height plus 6 pixels of padding.
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // One width per column, in source column order; entries past the model's column count have no
    // effect, and the last section is then stretched to fill the rest.
    const int widths[] = {125, 145, 60, 58, 80, 120, 50, 65, 72, 45, 118, 118, 250};
    for (int c = 0; c < int(std::size(widths)); ++c)
        m_table->setColumnWidth(c, widths[c]);
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Grup:"), this));
    filters->addWidget(m_group);
    filters->addWidget(m_attention);
    filters->addStretch();
    filters->addWidget(m_count);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_table);

    connect(&overview.model(), &fleet::FleetModel::groupAdded, this, &FleetWindow::addGroup);
    // Ticks that arrive while the window is hidden are dropped; the open action refilters before
    // showing, so the window catches up when it appears.
    connect(&overview, &fleet::FleetOverview::ticked, this, [this] {
        if (isVisible()) {
            m_filter->refilter();
            showCount();
        }
    });
    connect(m_group, &QComboBox::currentIndexChanged, this, [this] {
        m_filter->setGroup(m_group->currentData().toString());
        showCount();
    });
    connect(m_attention, &QCheckBox::toggled, this, [this](bool on) {
        m_filter->setAttentionOnly(on);
        showCount();
    });
    connect(m_table, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { m_overview.select(m_filter->mapToSource(index).row()); });
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, &FleetWindow::showCount);
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, &FleetWindow::showCount);
    connect(m_filter, &QAbstractItemModel::modelReset, this, &FleetWindow::showCount);
    // The count is set once here, before any signal has fired.
    showCount();
}

// This is an insertion sort on item data: the comparison uses QString's operator<, which works by
// UTF-16 code units and so puts a leading 'Ü' after 'Z'. For example, with the items "Tüm
// gruplar", "A", "C", adding "B" moves past "A", stops at "C", and goes in at index 2.
void FleetWindow::addGroup(const QString &group)
{
    // The groups in alphabetical order after "Tüm gruplar".
    int at = 1;
    while (at < m_group->count() && m_group->itemData(at).toString() < group)
        ++at;
    m_group->insertItem(at, group, group);
}

void FleetWindow::showCount()
{
    // This shows the filtered rows over all source rows, for example "37 / 120 cihaz".
    m_count->setText(
        QStringLiteral("%1 / %2 cihaz").arg(m_filter->rowCount()).arg(m_overview.model().rowCount()));
}

void FleetWindow::install(ClientWindows &windows, fleet::FleetOverview &overview, QString historyFile,
                          const DeviceList &devices, Environment &environment)
{
    MainWindow &main = windows.main();
    // The menu is found by object name; without it neither action is added.
    auto *menu = main.menuBar()->findChild<QMenu *>(QStringLiteral("Cihaz1"));
    if (!menu)
        return;
    QAction *open = menu->addAction(QStringLiteral("Genel Bakış"));
    open->setObjectName(QStringLiteral("GenelBakis1"));
    // overview is captured by reference, so it must outlive the main window that owns this
    // connection.
    QObject::connect(open, &QAction::triggered, &main, [&main, &overview] {
        auto *window = main.findChild<FleetWindow *>();
        if (!window)
            window = new FleetWindow(overview, &main);
        // The filter is refiltered before showing, because a hidden window ignores the overview's
        // ticks.
        window->filter().refilter();
        window->show();
        window->raise();
    });
    // Without a history file there is nothing to report from, so no report entry is added.
    if (historyFile.isEmpty())
        return;
    QAction *report = menu->addAction(QStringLiteral("Aylık rapor"));
    report->setObjectName(QStringLiteral("AylikRapor1"));
    QObject::connect(
        report, &QAction::triggered, &main, [&main, report, historyFile, &devices, &environment] {
            QInputDialog ask(&main);
            ask.setWindowTitle(QStringLiteral("Aylık rapor"));
            ask.setLabelText(QStringLiteral("Ay (YYYY-AA):"));
            // The suggested text is the current month in the same yyyy-MM form the parser below
            // expects.
            ask.setTextValue(QDate::currentDate().toString(QStringLiteral("yyyy-MM")));
            ask.setOkButtonText(QStringLiteral("Tamam"));
            ask.setCancelButtonText(QStringLiteral("İptal"));
            if (ask.exec() != QDialog::Accepted)
                return;
            const QString month = ask.textValue();
            // "-01" is appended to make an ISO date: " 2026-11 " trims to 2026-11-01, which is
            // valid, while "2026-13" or a month name yields an invalid date and the warning.
            const QDate first = QDate::fromString(month.trimmed() + QStringLiteral("-01"), Qt::ISODate);
            if (!first.isValid()) {
                QMessageBox::warning(&main, QStringLiteral("Aylık rapor"),
                                     QStringLiteral("Ay YYYY-AA biçiminde yazılmalı, örneğin 2026-11."));
                return;
            }
            const QString path = SaveFolder::ask(
                &main, SaveFolder::folder(environment), QStringLiteral("Aylık rapor"),
                QStringLiteral("rapor-%1.pdf").arg(month.trimmed()), QStringLiteral("PDF dosyası (*.pdf)"));
            // An empty path means the save dialog was cancelled.
            if (path.isEmpty())
                return;
            SaveFolder::remember(environment, path);
            // A month of many devices takes a while: it is written beside the window, which goes on
            // answering; the menu entry waits for it.
            report->setEnabled(false);
            // The shared pointer keeps the message alive for both the writer and the finished
            // handler, whichever is destroyed last; the writer fills it before finishing and the
            // handler reads it afterwards.
            auto error = std::make_shared<QString>();
            // Everything the writer needs is copied now, including the GUI thread's locale and a
            // snapshot of the serial numbers, so the worker never touches the device list.
            QThread *writer = QThread::create([path, first, historyFile, error, locale = QLocale(),
                                               within = devices.serials()] {
                // A zero result counts as success and clears any text; a non-zero result leaves
                // whatever the call put in *error, and if that is empty no warning is shown.
                if (fleet::MonthlyReport::write({path, first, {}, within}, historyFile, locale, *error) == 0)
                    error->clear();
            });
            // With &main as the context, this handler runs on the GUI thread once the writer has
            // stopped.
            QObject::connect(writer, &QThread::finished, &main, [&main, report, writer, error] {
                writer->deleteLater();
                report->setEnabled(true);
                if (!error->isEmpty())
                    QMessageBox::warning(&main, QStringLiteral("Aylık rapor"), *error);
            });
            // On quit the application waits for a report still being written, so that the running
            // QThread is not destroyed under it.
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, writer, [writer] { writer->wait(); });
            writer->start();
        });
}

} // namespace korvel
