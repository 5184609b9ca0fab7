/*
 * Builds a month of history in a temporary SQLite file, then checks the monthly fleet report both
 * through MonthlyReport::collect and through the korvel command line that writes it as a PDF.
 * writeMonth fills the store through HistoryStore and flushes it; the tests read it back with
 * HistoryReader or hand the file to the program with --history. run launches an external program
 * and returns its combined output, and pdfinfo and pdftotext are used to count the PDF's pages and
 * search its text. Each test gets a fresh folder and a fresh month from SetUp.
 */
#include "fleet/MonthlyReport.h"

#include "TestApplication.h"
#include "history/HistoryReader.h"
#include "history/HistoryStore.h"
#include "history/Quantities.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace korvel;
using namespace korvel::fleet;

namespace
{
// Every date in the tests derives from this first day of the month, so the expected day counts and
// the --month argument 2026-11 follow from it.
const QDate november(2026, 11, 1);

// A month of hourly readings for two analyzers, one at 9 % inductive, one at 21 %, and a relay whose
// values were recorded but whose counters never came; the second analyzer raised two input alarms, one
// of them acknowledged, and a user switched one of its steps.
void writeMonth(const QString &file)
{
    // The store writes to the file it is given; each flush below comes before the file is read
    // again.
    history::HistoryStore store(file);
    const struct {
        const char *serial;
        double inductivePerKwh;
    } analyzers[] = {{"310001", 0.09}, {"310002", 0.21}};
    for (const auto &a : analyzers) {
        const QString serial = QString::fromLatin1(a.serial);
        store.setDeviceInfo({serial, QStringLiteral("Pano ") + serial, QStringLiteral("MERKEZ"), 0});
        // Each hour adds 100 kWh active, 100 times the ratio inductive and 2 capacitive. For
        // 310002 that is 21 per 100, so the month's inductive ratio is 21 %, and both analyzers
        // get a capacitive ratio of 2 %.
        double active = 5000, inductive = 400, capacitive = 20;
        // The loop stops when t leaves November, which gives 30 × 24 = 720 readings per analyzer.
        for (QDateTime t = november.startOfDay(); t.date().month() == 11; t = t.addSecs(3600)) {
            store.addCounters({t.toMSecsSinceEpoch(), serial, history::CounterSource::Analyzer, active,
                               inductive, capacitive});
            active += 100;
            inductive += 100 * a.inductivePerKwh;
            capacitive += 2;
        }
        store.flush(november.startOfDay());
    }
    // Every quantity except one is NaN, so 420001 has a recorded sample but no counters, which
    // makes it the device without a counter month.
    std::vector<double> values(history::quantities().size(), std::nan(""));
    values[6] = 3;
    store.addSample({november.addDays(3).startOfDay().toMSecsSinceEpoch(), QStringLiteral("420001"), values});
    // The two input alarms fall on November 6 and 10.
    for (int day : {5, 9})
        store.addEvent({november.addDays(day).startOfDay().toMSecsSinceEpoch(), QStringLiteral("310002"),
                        history::EventKind::Input, QStringLiteral("4"), QStringLiteral("Girişler: 3")});
    // What a user did to it.
    store.addEvent({november.addDays(7).startOfDay().toMSecsSinceEpoch(),
                    QStringLiteral("310002"),
                    history::EventKind::Command,
                    QStringLiteral("Kullanıcı demo: C3 devreye alındı, 310002"),
                    QStringLiteral("yanıt yok"),
                    0,
                    {},
                    0,
                    QStringLiteral("demo")});
    // This flush comes before a separate reader opens the file to look up the input events it
    // acknowledges.
    store.flush(november.startOfDay());
    history::HistoryReader reader(file);
    reader.open();
    const auto events = reader.events(QStringLiteral("310002"), {history::EventKind::Input}, 0,
                                      std::numeric_limits<qint64>::max());
    // Only the first input event the reader returns is acknowledged, one minute after it. That
    // leaves one alarm acknowledged and one not, which the PDF text test expects.
    store.acknowledge(events.at(0).id, QStringLiteral("demo"), events.at(0).timeMs + 60'000);
    store.flush(november.startOfDay());
}

// The exit code is written only when a pointer is given. Standard output and standard error come
// back as one string, so a message is found whichever stream carries it.
QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    // If the program runs past 60 s the test fails, but run still returns whatever output there
    // was.
    EXPECT_TRUE(p.waitForFinished(60'000)) << program.toStdString();
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

class MonthlyReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::application("fleet_tests");
        ASSERT_TRUE(m_dir.isValid());
        m_history = m_dir.filePath(QStringLiteral("history.sqlite"));
        // Each test starts from the same freshly written month in its own temporary folder.
        writeMonth(m_history);
    }
    QTemporaryDir m_dir;
    QString m_history;
};
} // namespace

TEST_F(MonthlyReportTest, DevicesComeWorstFirstWithTheirMonth)
{
    history::HistoryReader reader(m_history);
    ASSERT_TRUE(reader.open());
    // The devices come worst first: 310002 at 21 %, then 310001 at 9 %, then 420001, which has no
    // counters.
    const auto devices = MonthlyReport::collect(reader, {QString(), november.addDays(14), {}},
                                                QDateTime::currentMSecsSinceEpoch());
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].info.serial, QStringLiteral("310002"));
    EXPECT_EQ(devices[0].info.caption, QStringLiteral("Pano 310002"));
    EXPECT_NEAR(devices[0].month.toDate.ratios.inductive, 21, 1e-9);
    EXPECT_EQ(devices[0].month.toDate.inductive, PenaltyClass::penalty);
    // The 30 days are the whole of November, although the date passed in is November 15.
    EXPECT_EQ(devices[0].days.size(), 30u);
    EXPECT_EQ(devices[0].alarms.size(), 2u);
    EXPECT_EQ(devices[0].commands.size(), 1u);
    EXPECT_EQ(devices[1].info.serial, QStringLiteral("310001"));
    EXPECT_NEAR(devices[1].month.toDate.ratios.capacitive, 2, 1e-9);
    EXPECT_EQ(devices[2].info.serial, QStringLiteral("420001"));
    EXPECT_FALSE(devices[2].month.hasCounters);
    // Asked for from the menu, the report covers the devices of the user's list alone.
    const auto listed = MonthlyReport::collect(
        reader, {QString(), november, {}, QStringList{QStringLiteral("310001"), QStringLiteral("999999")}},
        QDateTime::currentMSecsSinceEpoch());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].info.serial, QStringLiteral("310001"));
}

// The command line writes the PDF with no display: a first page and one page per device, whose text
// names each device, its ratios and classes, and says where there were no counters.
TEST_F(MonthlyReportTest, TheCommandWritesOnePagePerDevice)
{
    const QString pdf = m_dir.filePath(QStringLiteral("rapor.pdf"));
    int code = -1;
    // KORVEL is the client program's path, supplied at build time.
    const QString output = run(QStringLiteral(KORVEL),
                               {QStringLiteral("--report"), pdf, QStringLiteral("--month"),
                                QStringLiteral("2026-11"), QStringLiteral("--history"), m_history},
                               &code);
    ASSERT_EQ(code, 0) << output.toStdString();
    // Four pages: the first page and one for each of the three devices.
    EXPECT_TRUE(
        run(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Pages:\\s+4\\n"))));
    const QString text =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // The 21.0 and 9.0 figures are the inductive ratios and 2.0 the capacitive one. The
    // acknowledged and unacknowledged strings come from the two input alarms, and the command line
    // reproduces the stored text and its answer.
    for (const char *expected :
         {"310001", "310002", "420001", "%21.0 (CEZA)", "%9.0 (NORMAL)", "%2.0 (NORMAL)",
          "İndüktif oran %21.0 — CEZA", "Bu ay için enerji sayacı verisi yok", "onaylandı: demo",
          "onaylanmadı", "Kasım 2026", "Kullanıcı demo: C3 devreye alındı, 310002 — yanıt yok"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    }

    // One device asked for: the first page and its own.
    run(QStringLiteral(KORVEL),
        {QStringLiteral("--report"), pdf, QStringLiteral("--month"), QStringLiteral("2026-11"),
         QStringLiteral("--device"), QStringLiteral("310001"), QStringLiteral("--history"), m_history},
        &code);
    EXPECT_EQ(code, 0);
    // With --device the output is rewritten: the first page plus that device's page.
    EXPECT_TRUE(
        run(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
}

TEST_F(MonthlyReportTest, FailuresSayWhyAndLeaveNoFile)
{
    // A bad history file, a month 13 or a missing --month each exit with 2, while an output folder
    // that does not exist exits with 1. Each message must name the thing at fault.
    const struct {
        QStringList arguments;
        int code;
        const char *says;
    } cases[] = {
        {{QStringLiteral("--report"), m_dir.filePath(QStringLiteral("a.pdf")), QStringLiteral("--month"),
          QStringLiteral("2026-11"), QStringLiteral("--history"),
          m_dir.filePath(QStringLiteral("none.sqlite"))},
         2,
         "none.sqlite"},
        {{QStringLiteral("--report"), m_dir.filePath(QStringLiteral("a.pdf")), QStringLiteral("--month"),
          QStringLiteral("2026-13"), QStringLiteral("--history"), m_history},
         2,
         "2026-13"},
        {{QStringLiteral("--report"), m_dir.filePath(QStringLiteral("a.pdf")), QStringLiteral("--history"),
          m_history},
         2,
         "--month"},
        {{QStringLiteral("--report"), m_dir.filePath(QStringLiteral("no/such/folder/a.pdf")),
          QStringLiteral("--month"), QStringLiteral("2026-11"), QStringLiteral("--history"), m_history},
         1,
         "a.pdf"},
    };
    for (const auto &c : cases) {
        int code = -1;
        const QString output = run(QStringLiteral(KORVEL), c.arguments, &code);
        EXPECT_EQ(code, c.code) << output.toStdString();
        EXPECT_TRUE(output.contains(QString::fromUtf8(c.says))) << output.toStdString();
    }
    // All four cases target a.pdf, and none of them may leave that file behind.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("a.pdf"))));
}

// Period reports kept in the history carry the month of a meter reader that never sent live counters:
// the stretch reaching in from October counts with its November part only. An analyzer whose own
// counters cover the month keeps them, whatever an older report of it said.
TEST_F(MonthlyReportTest, PeriodReportsCarryAMonthWithoutLiveCounters)
{
    {
        history::HistoryStore store(m_history);
        // A report's totals at its first date and at its second: the same counters read twice.
        const auto report = [&store](const char *serial, history::CounterSource source,
                                     const std::pair<QDate, CounterReading> &from,
                                     const std::pair<QDate, CounterReading> &to) {
            // The lambda writes the from totals at the first date and the to totals at the second,
            // so the difference between them is the report's energy.
            for (const auto &[date, c] : {from, to})
                store.addCounters({date.startOfDay().toMSecsSinceEpoch(), QString::fromLatin1(serial), source,
                                   c.active, c.inductive, c.capacitive});
        };
        // The stretch from October 22 to November 11 lasts 20 days, and 10 of them fall in
        // November.
        report("510001", history::CounterSource::MeterReport, {QDate(2026, 10, 22), {0, 0, 0, 0}},
               {november.addDays(10), {0, 2000, 320, 0}});
        report("510001", history::CounterSource::MeterReport, {november.addDays(10), {0, 2000, 320, 0}},
               {november.addDays(20), {0, 3000, 800, 0}});
        report("310001", history::CounterSource::AnalyzerReport, {QDate(2026, 10, 1), {0, 0, 0, 0}},
               {november.addDays(5), {0, 100, 90, 0}});
        store.flush(november.startOfDay());
    }
    history::HistoryReader reader(m_history);
    ASSERT_TRUE(reader.open());
    // Now is November 21, so the month so far spans 20 days.
    const auto devices = MonthlyReport::collect(
        reader, {QString(), november, {QStringLiteral("510001"), QStringLiteral("310001")}},
        november.addDays(20).startOfDay().toMSecsSinceEpoch());
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].info.serial, QStringLiteral("510001"));
    ASSERT_TRUE(devices[0].month.hasCounters);
    // From the October stretch, 10 of its 20 days: 1000 kWh and 160 kVArh; then 1000 and 480.
    EXPECT_NEAR(devices[0].month.active, 2000, 1e-6);
    // The November reactive energy is 160 + 480 = 640 kVArh against 2000 kWh, which gives 32 %.
    EXPECT_NEAR(devices[0].month.toDate.ratios.inductive, 32, 1e-6);
    EXPECT_EQ(devices[0].days.size(), 20u);
    EXPECT_EQ(devices[0].source, history::CounterSource::MeterReport);
    EXPECT_EQ(devices[1].info.serial, QStringLiteral("310001"));
    // The older analyzer report would give 90 per 100, yet the ratio stays at the live counters' 9
    // % and the source stays Analyzer.
    EXPECT_NEAR(devices[1].month.toDate.ratios.inductive, 9, 1e-9);
    EXPECT_EQ(devices[1].source, history::CounterSource::Analyzer);
}
