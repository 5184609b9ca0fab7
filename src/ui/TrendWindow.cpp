/*
 * Shows the history file's samples of one device as a chart of the checked quantities over a time
 * range. The constructor builds the bar and the quantity list and wires every change (device,
 * range, dates, quantities, the chart's zoom and resize) to query(), which opens a fresh
 * HistoryReader, fetches decimated columns for each checked quantity and hands the chart a new
 * TrendView. baseRange() turns the range box into a span in milliseconds, and m_zoomed marks a
 * span picked on the chart, which holds off the two-second live timer. The CSV and PNG exports
 * write what the chart's view holds, through ask()'s save dialog. installTrends() adds the menu
 * entry and builds the window on its first opening, as a child of the main window.
 */
#include "ui/TrendWindow.h"

#include "alerts/AlarmBoard.h"
#include "core/ClientParts.h"
#include "core/ClientState.h"
#include "core/DeviceList.h"
#include "core/Environment.h"
#include "core/Screen.h"
#include "history/CsvExporter.h"
#include "history/HistoryReader.h"
#include "history/Quantities.h"
#include "ui/FormBuilder.h"
#include "ui/MainWindow.h"
#include "ui/SaveFolder.h"
#include "ui/TrendChart.h"
#include "ui/widgets/EscapeCloses.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel
{

namespace
{
// One "Son ..." choice of the range box: box index i below std::size(ranges) stands for ranges[i],
// and the index after the last stands for the date pickers.
struct Range {
    const char *caption;
    qint64 ms;
};
constexpr qint64 MinuteMs = 60'000;
// Shortest first and widest last: fitRange() walks them in this order, and takes the last as the
// widest span (30 days, 2'592'000'000 ms).
const Range ranges[] = {
    {"Son 15 dakika", 15 * MinuteMs},     {"Son 1 saat", 60 * MinuteMs},
    {"Son 1 gün", 1440 * MinuteMs},       {"Son 1 hafta", 7 * 1440 * MinuteMs},
    {"Son 30 gün", 30 * 1440 * MinuteMs},
};
// The last entry of the range box; any index at or past std::size(ranges) means the span comes
// from the pickers.
const QString DateRange = QStringLiteral("Tarih aralığı");

// Sets the object name and hands the widget back, so a control is built and named in one
// expression.
template <typename W> W *named(W *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}
} // namespace

TrendWindow::TrendWindow(TrendSource source, QWidget *parent)
    : QWidget(parent, Qt::Window), m_source(std::move(source))
{
    // The window and the controls below carry fixed object names, which are what name-based
    // lookups reach them by.
    setObjectName(QStringLiteral("TFrmGrafik"));
    EscapeCloses::install(*this);
    setWindowTitle(QStringLiteral("Grafik"));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    m_device = named(new QComboBox(this), QStringLiteral("CmbGrafikCihaz"));
    m_device->setMinimumWidth(120);
    m_range = named(new QComboBox(this), QStringLiteral("CmbGrafikAralik"));
    for (const Range &r : ranges)
        m_range->addItem(QString::fromUtf8(r.caption));
    m_range->addItem(DateRange);
    // Index 2 is the one-day range, kept only if fitRange() finds nothing better.
    m_range->setCurrentIndex(2);
    m_first = form::datePicker(this, QStringLiteral("DtpGrafikIlk"));
    m_last = form::datePicker(this, QStringLiteral("DtpGrafikSon"));
    auto *apply = form::button(this, QStringLiteral("BtnGrafikGoster"), QStringLiteral("Göster"));
    auto *all = form::button(this, QStringLiteral("BtnGrafikTumu"), QStringLiteral("Tümü"));
    auto *csv = form::button(this, QStringLiteral("BtnGrafikCsv"), QStringLiteral("CSV olarak kaydet"));
    auto *png = form::button(this, QStringLiteral("BtnGrafikPng"), QStringLiteral("PNG olarak kaydet"));
    bar->addWidget(new QLabel(QStringLiteral("Cihaz:"), this));
    bar->addWidget(m_device);
    bar->addWidget(new QLabel(QStringLiteral("Aralık:"), this));
    bar->addWidget(m_range);
    bar->addWidget(m_first);
    bar->addWidget(m_last);
    bar->addWidget(apply);
    bar->addWidget(all);
    bar->addStretch(1);
    bar->addWidget(csv);
    bar->addWidget(png);
    layout->addLayout(bar);

    auto *body = new QHBoxLayout;
    m_quantities = named(new QListWidget(this), QStringLiteral("LstGrafikDeger"));
    m_quantities->setFixedWidth(130);
    for (const history::Quantity &q : history::quantities()) {
        auto *item = new QListWidgetItem(QString::fromUtf8(q.name), m_quantities);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // The item constructor has already added the item, so count() is 1 for the first one only:
        // just the first quantity starts checked.
        item->setCheckState(m_quantities->count() == 1 ? Qt::Checked : Qt::Unchecked);
    }
    m_chart = new TrendChart(this);
    body->addWidget(m_quantities);
    body->addWidget(m_chart, 1);
    layout->addLayout(body, 1);
    resize(1100, 560);

    // The pickers start at yesterday and today by the source's clock, not the system's.
    const QDate today = m_source.now().date();
    m_first->setDate(today.addDays(-1));
    m_last->setDate(today);

    connect(m_quantities, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        // More than eight lines cannot be told apart: the ninth is not taken.
        if (item->checkState() == Qt::Checked && int(selectedQuantities().size()) > MaxQuantities) {
            QSignalBlocker block(m_quantities);
            item->setCheckState(Qt::Unchecked);
            return;
        }
        // A zoomed chart keeps its span with the new set of lines; otherwise the base range is
        // drawn afresh.
        m_zoomed ? query(m_chart->view().fromMs, m_chart->view().toMs) : rangeChanged();
    });
    connect(m_device, &QComboBox::currentIndexChanged, this, &TrendWindow::rangeChanged);
    connect(m_range, &QComboBox::currentIndexChanged, this, &TrendWindow::rangeChanged);
    // A date is checked when the user is done with the pickers, not halfway through a change: stepping
    // the first date past the last on the way to changing both says nothing.
    for (QDateEdit *picker : {m_first, m_last}) {
        // Redraws without telling (tell false): while the first date is past the last nothing is
        // drawn and no message shows.
        connect(picker, &QDateEdit::dateChanged, this, [this] {
            m_zoomed = false;
            if (const auto range = baseRange(false))
                query(range->first, range->second);
        });
        // When the focus has only moved to the other picker, or into a part of one, the check
        // waits; leaving both runs applyDates(), which reports a reversed range.
        connect(picker, &QDateEdit::editingFinished, this, [this] {
            if (QWidget *focus = QApplication::focusWidget();
                focus && (m_first->isAncestorOf(focus) || m_last->isAncestorOf(focus) || focus == m_first ||
                          focus == m_last))
                return;
            applyDates();
        });
    }
    connect(apply, &QPushButton::clicked, this, &TrendWindow::applyDates);
    connect(all, &QPushButton::clicked, this, &TrendWindow::rangeChanged);
    connect(m_chart, &TrendChart::wholeRangeAsked, this, &TrendWindow::rangeChanged);
    // A resize neither zooms nor stops a live range.
    connect(m_chart, &TrendChart::resized, this, [this] {
        if (m_chart->view().toMs > m_chart->view().fromMs)
            query(m_chart->view().fromMs, m_chart->view().toMs);
    });
    // A span picked on the chart counts as a zoom, which stops followLive() from moving it.
    connect(m_chart, &TrendChart::spanChanged, this, [this](qint64 from, qint64 to) {
        m_zoomed = true;
        query(from, to);
    });
    connect(csv, &QPushButton::clicked, this, [this] {
        ask(QStringLiteral("CSV olarak kaydet"), QStringLiteral("csv"), QStringLiteral("CSV (*.csv)"),
            &TrendWindow::saveCsv);
    });
    connect(png, &QPushButton::clicked, this, [this] {
        ask(QStringLiteral("PNG olarak kaydet"), QStringLiteral("png"), QStringLiteral("PNG (*.png)"),
            &TrendWindow::savePng);
    });
    // Ticks every 2000 ms; followLive() decides each time whether anything is drawn.
    m_live = new QTimer(this);
    m_live->setInterval(2000);
    connect(m_live, &QTimer::timeout, this, &TrendWindow::followLive);
    m_live->start();
    reload();
}

void TrendWindow::loadDevices()
{
    // A history file that cannot be opened leaves the device box empty, so serial() is empty.
    history::HistoryReader reader(m_source.file);
    QStringList devices = reader.open() ? reader.devices() : QStringList();
    if (m_source.listed)
        devices.removeIf([this](const QString &serial) { return !m_source.listed(serial); });
    const QString active = m_source.activeDevice();
    // Taken before clear(), which would drop the current item and with it the serial shown.
    const QString shown = serial();
    // The active device goes first when it is recorded; one that is not recorded is not added.
    if (devices.removeAll(active) > 0)
        devices.prepend(active);
    // Blocked so that refilling the box does not draw once per item; the caller draws afterwards.
    QSignalBlocker block(m_device);
    m_device->clear();
    for (const QString &device : std::as_const(devices))
        m_device->addItem(m_source.deviceName ? m_source.deviceName(device) : device, device);
    // The device shown before stays shown; with none, the active device; when neither is listed,
    // indexOf gives -1 and the first entry is taken. On an empty box the index stays -1.
    m_device->setCurrentIndex(std::max(0, int(devices.indexOf(shown.isEmpty() ? active : shown))));
}

void TrendWindow::reload()
{
    loadDevices();
    fitRange();
    rangeChanged();
}

// Example: the first sample of the last 30 days is 3 hours old. The 15-minute and 1-hour ranges
// start after it, so the index moves on; the 1-day range starts before it and is taken (index 2).
// A sample older than 7 days ends at the last range. No sample in 30 days leaves the box as it
// was. The blocker keeps this from drawing; reload() draws next.
void TrendWindow::fitRange()
{
    const QString device = serial();
    if (device.isEmpty())
        return;
    const qint64 now = m_source.now().toMSecsSinceEpoch();
    const qint64 widest = ranges[std::size(ranges) - 1].ms;
    history::HistoryReader reader(m_source.file);
    const auto first = reader.open() ? reader.firstSampleSince(device, now - widest) : std::nullopt;
    if (!first)
        return;
    int index = 0;
    while (index + 1 < int(std::size(ranges)) && now - ranges[index].ms > *first)
        ++index;
    const QSignalBlocker block(m_range);
    m_range->setCurrentIndex(index);
}

// Only for the date choice; the "Son ..." ranges follow the clock by themselves.
void TrendWindow::applyDates()
{
    if (m_range->currentIndex() >= int(std::size(ranges)))
        rangeChanged();
}

// Enables the pickers only for the date choice, on every call. For a "Son ..." range the span ends
// now; for dates it runs from the start of the first day to the end of the last in local time, so
// equal dates give one whole day. A first date after the last gives no span, with a message only
// when tell is set.
std::optional<std::pair<qint64, qint64>> TrendWindow::baseRange(bool tell)
{
    const int index = m_range->currentIndex();
    const bool dates = index >= int(std::size(ranges));
    m_first->setEnabled(dates);
    m_last->setEnabled(dates);
    if (!dates) {
        const qint64 now = m_source.now().toMSecsSinceEpoch();
        return std::pair(now - ranges[index].ms, now);
    }
    if (m_first->date() > m_last->date()) {
        if (tell)
            m_source.showError(QStringLiteral("İlk tarih son tarihten sonra olamaz."));
        return std::nullopt;
    }
    return std::pair(m_first->date().startOfDay().toMSecsSinceEpoch(),
                     m_last->date().endOfDay().toMSecsSinceEpoch());
}

QString TrendWindow::serial() const
{
    // The item data holds the serial and the text the shown name; with no item the data is invalid
    // and the string empty.
    return m_device->currentData().toString();
}

std::vector<int> TrendWindow::selectedQuantities() const
{
    std::vector<int> selected;
    // Row numbers equal indexes into history::quantities(), since the list was filled in that
    // order.
    for (int i = 0; i < m_quantities->count(); ++i) {
        if (m_quantities->item(i)->checkState() == Qt::Checked)
            selected.push_back(i);
    }
    return selected;
}

void TrendWindow::rangeChanged()
{
    // Any base range drops a zoom.
    m_zoomed = false;
    if (const auto range = baseRange(true))
        query(range->first, range->second);
}

void TrendWindow::query(qint64 fromMs, qint64 toMs)
{
    trends::TrendView view;
    view.fromMs = fromMs;
    view.toMs = toMs;
    history::HistoryReader reader(m_source.file);
    // Without an open file or a device the series are still listed, with no columns, so the chart
    // keeps its names and colours.
    const bool open = reader.open() && !serial().isEmpty();
    int colour = 0;
    // Colours go by the order among the checked ones: the first checked quantity always gets
    // colour 0, whichever it is.
    for (int q : selectedQuantities()) {
        trends::TrendSeries series{QString::fromUtf8(history::quantities()[std::size_t(q)].name),
                                   trends::TrendPainter::seriesColour(colour++),
                                   {}};
        if (open)
            series.columns = reader.decimated(serial(), q, fromMs, toMs, std::max(1, m_chart->plotWidth()));
        view.series.push_back(std::move(series));
    }
    m_chart->setView(std::move(view));
}

void TrendWindow::followLive()
{
    // Moves only a "Son ..." range that is not zoomed, in a visible window, while the client
    // refreshes, and only for the active device.
    if (!isVisible() || m_zoomed || m_range->currentIndex() >= int(std::size(ranges)) ||
        !m_source.refreshing() || serial() != m_source.activeDevice())
        return;
    if (const auto range = baseRange(false))
        query(range->first, range->second);
}

QString TrendWindow::saveCsv(const QString &path)
{
    history::HistoryReader reader(m_source.file);
    if (!reader.open())
        return reader.errorText();
    // The span exported is the one on the chart, so a zoomed span is exported as zoomed.
    const trends::TrendView &view = m_chart->view();
    const QString error = history::CsvExporter::save(path, [&](QIODevice &out) {
        return history::CsvExporter::write(reader, out, serial(), view.fromMs, view.toMs,
                                           history::CsvExporter::formatFor(QLocale()), selectedQuantities());
    });
    // Empty on success; otherwise the writer's error prefixed with the path.
    return error.isEmpty() ? error : QStringLiteral("%1 yazılamıyor: %2").arg(path, error);
}

QString TrendWindow::exportTitle() const
{
    const QString device = serial();
    QStringList names;
    for (const trends::TrendSeries &series : m_chart->view().series)
        names << series.name;
    const QLocale locale;
    const auto time = [&locale](qint64 ms) {
        return locale.toString(QDateTime::fromMSecsSinceEpoch(ms), QLocale::ShortFormat);
    };
    const QString name = m_source.deviceName ? m_source.deviceName(device) : device;
    // Device name, quantity names joined by commas, then the start and end of the span in the
    // locale's short format.
    return QStringLiteral("%1 — %2 — %3 – %4")
        .arg(name, names.join(QStringLiteral(", ")), time(m_chart->view().fromMs),
             time(m_chart->view().toMs));
}

QString TrendWindow::exportName(const QString &suffix) const
{
    QStringList names;
    // Only the first word of each series name: "A b" and "C d" give "A-C".
    for (const trends::TrendSeries &series : m_chart->view().series)
        names << series.name.section(u' ', 0, 0);
    return QStringLiteral("%1_%2_%3.%4")
        .arg(serial(), names.join(u'-'), SaveFolder::day(m_source.now()), suffix);
}

QString TrendWindow::savePng(const QString &path)
{
    // The picture says what it shows: a title line above the chart.
    const QPixmap chart = m_chart->grab();
    QFont font = m_chart->font();
    font.setBold(true);
    // The title band is the bold font's height plus 8 pixels; the text is elided to the width less
    // 6 pixels on each side.
    const int titleHeight = QFontMetrics(font).height() + 8;
    QImage picture(chart.width(), chart.height() + titleHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(6, 0, chart.width() - 12, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(exportTitle(), Qt::ElideRight, chart.width() - 12));
    p.drawPixmap(0, titleHeight, chart);
    p.end();
    if (!picture.save(path, "PNG"))
        return QStringLiteral("%1 yazılamıyor.").arg(path);
    return {};
}

void TrendWindow::ask(const QString &title, const QString &suffix, const QString &filter,
                      QString (TrendWindow::*save)(const QString &))
{
    // Without a saveFolder callback an empty folder is passed and SaveFolder::ask picks the start.
    const QString folder = m_source.saveFolder ? m_source.saveFolder() : QString();
    const QString path = SaveFolder::ask(this, folder, title, exportName(suffix), filter);
    // An empty path means the dialog was cancelled: nothing is written or reported.
    if (path.isEmpty())
        return;
    // save is one of saveCsv/savePng; an error goes to the client, a success to saved() so the
    // next dialog starts there.
    if (const QString error = (this->*save)(path); !error.isEmpty())
        m_source.showError(error);
    else if (m_source.saved)
        m_source.saved(path);
}

void installTrends(ClientParts &parts, MainWindow &main)
{
    auto *menu = main.findChild<QMenu *>(QStringLiteral("Cihaz1"));
    const QString file = parts.environment.historyFile();
    // Without the "Cihaz1" menu or a history file no entry is added.
    if (!menu || file.isEmpty())
        return;
    QAction *open = menu->addAction(QStringLiteral("Grafik"));
    open->setObjectName(QStringLiteral("Grafik1"));
    Environment &environment = parts.environment;
    ClientState &state = parts.state;
    Screen &screen = parts.screen;
    DeviceList &devices = parts.deviceList;
    // The window is a child of main, so findChild finds one built earlier; a later opening reloads
    // it instead of building another.
    QObject::connect(open, &QAction::triggered, &main, [&, file] {
        auto *window = main.findChild<TrendWindow *>();
        if (!window) {
            // The callbacks fill TrendSource in field order: file, clock, active device number as
            // text, the "chkyenile" box, errors, device names, the device-list filter, and the
            // save folder read and remembered.
            window = new TrendWindow(
                {file, [&environment] { return environment.now(); },
                 [&state] { return QString::number(state.activeDeviceNumber); },
                 [&screen] { return screen.isChecked(QStringLiteral("chkyenile")); },
                 [&environment](const QString &text) { environment.showError(text); },
                 [&devices](const QString &serial) { return AlarmBoard::deviceName(devices, serial); },
                 [&devices](const QString &serial) { return devices.holds(serial); },
                 [&environment] { return SaveFolder::folder(environment); },
                 [&environment](const QString &path) { SaveFolder::remember(environment, path); }},
                &main);
        } else {
            window->reload();
        }
        window->show();
        window->raise();
    });
}

} // namespace korvel
