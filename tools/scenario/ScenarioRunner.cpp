#include "ScenarioRunner.h"

#include "MemoryLink.h"
#include "MemorySerialPort.h"
#include "ScenarioEnvironment.h"
#include "app/Client.h"
#include "core/Ticker.h"
#include "link/Cp1254.h"
#include "ui/ClientWindows.h"
#include "ui/MainWindow.h"
#include "ui/widgets/GroupBar.h"
#include "ui/widgets/TextSpinBox.h"
#include "values/DeviceValueTable.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace korvel
{

namespace
{
// A failed expectation or an action that cannot be done; the message says what and why.
struct Failure {
    QString message;
};

// Every check and action reports trouble by throwing; `run` catches the `Failure`, prefixes file
// and line, and stops the script there.
[[noreturn]] void fail(const QString &message)
{
    throw Failure{message};
}

// Both sides go through `escapeForDisplay` only in the message, so the comparison itself is on the
// raw strings.
void expectEqual(const QString &what, const QString &expected, const QString &actual)
{
    if (expected != actual)
        fail(QStringLiteral("%1: expected \"%2\", actual \"%3\"")
                 .arg(what, escapeForDisplay(expected), escapeForDisplay(actual)));
}

// Only the exact lowercase words are accepted; "Yes" or "true" fail the line rather than counting
// as false.
bool yesNo(const QString &word)
{
    if (word == QLatin1String("yes"))
        return true;
    if (word == QLatin1String("no"))
        return false;
    fail(QStringLiteral("expected yes or no, got %1").arg(word));
}

// Parses in base 10 with `QString::toInt`, so "12" gives 12 while "0x10", "1.5" or an empty word
// fail.
int number(const QString &word)
{
    bool ok = false;
    const int n = word.toInt(&ok);
    if (!ok)
        fail(QStringLiteral("expected a number, got %1").arg(word));
    return n;
}

// Pads to six upper-case hex digits, so 0xff becomes "#0000FF". Expectations compare this form on
// both sides, which makes "#ff0000" and "#FF0000" equal.
QString colourText(Colour c)
{
    return QStringLiteral("#%1").arg(c, 6, 16, QLatin1Char('0')).toUpper();
}

Colour parseColour(const QString &word)
{
    bool ok = false;
    // Only a "#" followed by exactly six characters is parsed, in base 16; "ff8000" or "#fff"
    // leave `ok` false and fail.
    const uint c = word.startsWith(u'#') && word.size() == 7 ? word.mid(1).toUInt(&ok, 16) : 0;
    if (!ok)
        fail(QStringLiteral("expected a colour #RRGGBB, got %1").arg(word));
    return c;
}

// Only these five names are known; scenarios needing another key fail with "unknown key".
int keyCode(const QString &name)
{
    static const QHash<QString, int> keys = {{QStringLiteral("F5"), Qt::Key_F5},
                                             {QStringLiteral("F6"), Qt::Key_F6},
                                             {QStringLiteral("Enter"), Qt::Key_Return},
                                             {QStringLiteral("Space"), Qt::Key_Space},
                                             {QStringLiteral("Escape"), Qt::Key_Escape}};
    if (!keys.contains(name))
        fail(QStringLiteral("unknown key %1").arg(name));
    return keys.value(name);
}

// Used in failure messages for lists, e.g. {"a", "b c"} becomes "a" "b c" with quotes, so empty
// entries and spaces stay visible.
QString joinQuoted(const QStringList &items)
{
    QStringList quoted;
    for (const QString &s : items)
        quoted << QLatin1Char('"') + escapeForDisplay(s) + QLatin1Char('"');
    return quoted.join(QLatin1Char(' '));
}

// The traffic log's time prefix is written "*" in expectations.
bool lineMatches(const QString &expected, const QString &actual)
{
    // With expected "*abc", "12:00 abc" matches because it ends in "abc" and its 9 characters
    // exceed 3. Plain "abc" does not match, since the prefix must be at least one character long.
    if (expected.startsWith(u'*'))
        return actual.endsWith(QStringView(expected).mid(1)) && actual.size() > expected.size() - 1;
    return expected == actual;
}
} // namespace

// The command table is complete once the runner exists, so `check` can be used before any `run`.
ScenarioRunner::ScenarioRunner()
{
    addCommands();
}

ScenarioRunner::~ScenarioRunner() = default;

// Expectations are keyed by their first word too, e.g. "expect caption A B" looks up "expect
// caption". A bare "expect" keeps the key "expect", which is not registered and so reads as an
// unknown command.
QString ScenarioRunner::key(const ScenarioLine &line)
{
    return line.command == QLatin1String("expect") && !line.args.isEmpty()
               ? QStringLiteral("expect ") + line.args.first()
               : line.command;
}

// Validates the whole script before anything runs, so an unreadable script changes no state. It
// returns the first problem as "file:line: …" or nothing when every line is known and has a
// fitting number of arguments.
std::optional<QString> ScenarioRunner::check(const ScenarioScript &script) const
{
    for (const ScenarioLine &line : script.lines) {
        const QString k = key(line);
        const auto it = m_commands.constFind(k);
        const QString where = QStringLiteral("%1:%2: ").arg(script.file).arg(line.number);
        if (it == m_commands.cend())
            return where + QStringLiteral("unknown command \"%1\"").arg(k);
        // The sub-command word of an expectation is not an argument, so "expect caption A B"
        // counts 2.
        const int args = int(line.args.size()) - (line.command == QLatin1String("expect") ? 1 : 0);
        // A `maxArgs` of -1 means no upper bound, as used by `pictures`, `groups`, `items`,
        // `lines` and `played`.
        if (args < it->minArgs || (it->maxArgs >= 0 && args > it->maxArgs))
            return where + QStringLiteral("wrong number of arguments for \"%1\"").arg(k);
    }
    return std::nullopt;
}

// Returns Unreadable without touching the runner's state when `check` fails, Failed with a located
// message on the first failing line, and Passed otherwise.
ScenarioRunner::Result ScenarioRunner::run(const ScenarioScript &script, QString &message)
{
    if (auto error = check(script)) {
        message = *error;
        return Unreadable;
    }
    m_environment = std::make_unique<ScenarioEnvironment>();
    m_link = std::make_unique<MemoryLink>();
    m_serialPort = std::make_unique<MemorySerialPort>();
    m_client.reset();
    m_defaultHost.clear();
    // A `locale` set-up in an earlier script would otherwise stay in force, because the default
    // locale is process-wide.
    QLocale::setDefault(QLocale::c());
    Result result = Passed;
    // The key is known to exist here because `check` passed, so `m_commands[...]` never inserts an
    // empty command.
    for (const ScenarioLine &line : script.lines) {
        const Command &command = m_commands[key(line)];
        ScenarioLine args = line;
        // Handlers see only their own arguments, so the sub-command word is dropped from `args`
        // and from the parallel `quoted` list alike, to keep the two aligned.
        if (line.command == QLatin1String("expect")) {
            args.args.removeFirst();
            args.quoted.erase(args.quoted.begin());
        }
        try {
            // The clock may also be moved while the client runs.
            if (command.setUp && m_client && line.command != QLatin1String("clock"))
                fail(QStringLiteral("set-up commands come before start"));
            // Only `start` may run without a client; every other action or expectation would
            // otherwise reach `client()` and fail with a less precise place.
            if (!command.setUp && !m_client && line.command != QLatin1String("start"))
                fail(QStringLiteral("start the client first"));
            // Each command finishes before the event queue is drained, so the next line and the
            // unanswered-question check see the effects of signals and posted events it caused.
            command.run(args);
            settle();
            // A question box the client raised with no `answer` queued ends the script here rather
            // than letting later lines run against an undecided state.
            if (!m_environment->unansweredQuestion().isEmpty())
                fail(QStringLiteral("question box with no answer ready: \"%1\"")
                         .arg(m_environment->unansweredQuestion()));
        } catch (const Failure &f) {
            // Only the first failure is reported; the lines after it are not run.
            message = QStringLiteral("%1:%2: %3").arg(script.file).arg(line.number).arg(f.message);
            result = Failed;
            break;
        }
    }
    // The client is destroyed first because it was built with references to the environment, link
    // and port, and must not outlive them.
    m_client.reset();
    m_link.reset();
    m_serialPort.reset();
    m_environment.reset();
    // Restoring here also covers a failure that stopped the script while a picture directory was
    // current.
    restoreWorkingDirectory();
    return result;
}

// Each call replaces any earlier picture directory, so two `pictures` lines leave only the files
// of the second.
void ScenarioRunner::usePictures(const QStringList &files)
{
    // Returning to the previous directory before making a new one keeps `m_previousDirectory`
    // pointing at the runner's own directory rather than at a temporary one.
    restoreWorkingDirectory();
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid())
        fail(QStringLiteral("cannot make a working directory: %1").arg(dir->errorString()));
    // The pictures are built beside the runner.
    const QDir source(QCoreApplication::applicationDirPath());
    for (const QString &file : files) {
        // A name with "/" is refused so a file can only land directly in the new directory. A
        // missing source or a name listed twice makes `QFile::copy` fail, since it does not
        // overwrite.
        if (file.contains(u'/') || !QFile::copy(source.filePath(file), dir->filePath(file)))
            fail(QStringLiteral("no picture %1 beside the runner").arg(file));
    }
    // The current directory is switched only after every copy succeeded, so a failing `pictures`
    // line leaves the working directory as it was.
    m_previousDirectory = QDir::currentPath();
    QDir::setCurrent(dir->path());
    // The runner now owns the temporary directory; it lives until `restoreWorkingDirectory` resets
    // it.
    m_pictureDir = std::move(dir);
}

// Does nothing unless `pictures` made a directory, so calling it from `run` and `usePictures` is
// always allowed.
void ScenarioRunner::restoreWorkingDirectory()
{
    if (!m_pictureDir)
        return;
    // The old directory is made current before the temporary one is deleted, so the process never
    // sits in a removed directory.
    QDir::setCurrent(m_previousDirectory);
    m_pictureDir.reset();
}

// Posted events are sent first, then anything they queued is processed, so deferred work a command
// triggered runs before the next line checks state.
void ScenarioRunner::settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Many handlers call this only for its check, so a line that needs the client fails with "start
// the client first".
Client &ScenarioRunner::client()
{
    if (!m_client)
        fail(QStringLiteral("start the client first"));
    return *m_client;
}

// Controls are looked up by object name through the screen; an unknown name fails the line instead
// of returning null.
QObject *ScenarioRunner::control(const QString &name)
{
    QObject *o = client().windows().screen().find(name);
    if (!o)
        fail(QStringLiteral("no control named %1").arg(name));
    return o;
}

QWidget *ScenarioRunner::widget(const QString &name)
{
    auto *w = qobject_cast<QWidget *>(control(name));
    if (!w)
        fail(QStringLiteral("%1 is not a widget").arg(name));
    return w;
}

// Searches group by group and item by item, so with duplicate captions the first one in that order
// wins. For example, the second item of the first group is returned as {0, 1}.
std::pair<int, int> ScenarioRunner::deviceItem(const QString &caption)
{
    GroupBar *bar = client().windows().main().groupBar();
    // The search covers every group, including ones not currently open.
    for (int g = 0; g < bar->groupCount(); ++g) {
        for (int i = 0; i < bar->itemCount(g); ++i) {
            if (bar->itemCaption(g, i) == caption)
                return {g, i};
        }
    }
    fail(QStringLiteral("no device item \"%1\"").arg(escapeForDisplay(caption)));
}

// Walks from the widget up to its window, refusing when a person could not reach it. That covers a
// window not shown, a page whose tab is hidden, an explicitly hidden ancestor, or a disabled
// widget.
void ScenarioRunner::ensureClickable(QWidget *w, const QString &name)
{
    auto *tabs = client().windows().main().pages();
    // The walk stops at the first window ancestor; widgets in other top-level windows are judged
    // by that window's visibility.
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (p->isWindow()) {
            if (!p->isVisible())
                fail(QStringLiteral("%1 cannot be clicked: its window is not shown").arg(name));
            break;
        }
        // A page of the page control is hidden whenever another page is on top; what counts is its tab.
        if (const int page = tabs->indexOf(p); page >= 0) {
            // Tab visibility, not `isHidden`, decides for pages, since a page behind another is
            // hidden yet still reachable by its tab.
            if (!tabs->isTabVisible(page))
                fail(QStringLiteral("%1 cannot be clicked: its tab %2 is not shown").arg(name).arg(page));
            continue;
        }
        // `isHidden` is true only for widgets hidden explicitly, so a child of a page behind
        // another page is not refused for that.
        if (p->isHidden())
            fail(QStringLiteral("%1 cannot be clicked: %2 is hidden")
                     .arg(name, p == w ? QStringLiteral("it") : p->objectName()));
    }
    // `isEnabled` is false when any ancestor is disabled, so this one check also covers disabled
    // containers.
    if (!w->isEnabled())
        fail(QStringLiteral("%1 cannot be clicked: it is disabled").arg(name));
}

// Snapshots named, visible controls of the main window with their rectangles in main-window
// coordinates, for comparing positions before and after an event.
std::vector<ScenarioRunner::Placed> ScenarioRunner::placedControls()
{
    MainWindow &main = client().windows().main();
    // The layout is activated and events processed first so the geometries reflect the current
    // state, not a pending relayout.
    main.layout()->activate();
    QCoreApplication::processEvents();
    std::vector<Placed> placed;
    // Unnamed widgets, Qt's internal "qt_" children, hidden widgets and separate windows are left
    // out, since they cannot be named in a scenario or have no stable place.
    for (QWidget *w : main.findChildren<QWidget *>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")) ||
            !w->isVisible() || w->isWindow())
            continue;
        // Mapping the origin to the main window makes a control that moves with its parent count
        // as moved, not just one that moves inside it.
        placed.push_back({w, w->objectName(), QRect(w->mapTo(&main, QPoint(0, 0)), w->size())});
    }
    // The entries of the menu bar, which are no widgets.
    QMenuBar *bar = main.menuBar();
    // Menu entries carry their text as name and a rectangle from `actionGeometry`, which is in the
    // menu bar's own coordinates.
    for (QAction *entry : bar->actions()) {
        if (entry->isVisible())
            placed.push_back({entry, entry->text(), bar->actionGeometry(entry)});
    }
    return placed;
}

// Brings the nearest enclosing page to the front, as a person would before clicking on it; a
// widget on no page leaves the tabs as they are.
void ScenarioRunner::bringUpTab(QWidget *w)
{
    auto *tabs = client().windows().main().pages();
    for (QWidget *p = w; p; p = p->parentWidget()) {
        const int page = tabs->indexOf(p);
        if (page >= 0) {
            tabs->setCurrentIndex(page);
            return;
        }
    }
}

// Set-up commands all take exactly their stated number of arguments and are marked set-up, so
// `run` refuses them once the client has started, except `clock`.
void ScenarioRunner::addCommands()
{
    // Registers a set-up command whose minimum and maximum argument count are the same.
    auto setUp = [this](const char *name, int args, std::function<void(const ScenarioLine &)> run) {
        m_commands.insert(QString::fromLatin1(name), Command{args, args, true, std::move(run)});
    };
    // The locale lasts only for this run, because `run` resets it to C first.
    setUp("locale", 1, [](const ScenarioLine &l) { QLocale::setDefault(QLocale(l.args[0])); });
    setUp("clock", 1, [this](const ScenarioLine &l) {
        // Accepts ISO 8601 date-times such as "2020-01-31T08:00:00"; anything `QDateTime` cannot
        // parse fails the line.
        const QDateTime t = QDateTime::fromString(l.args[0], Qt::ISODate);
        if (!t.isValid())
            fail(QStringLiteral("bad clock %1").arg(l.args[0]));
        m_environment->setNow(t);
    });
    setUp("internet", 1, [this](const ScenarioLine &l) { m_environment->setInternet(yesNo(l.args[0])); });
    setUp("sound", 1, [this](const ScenarioLine &l) { m_environment->setSound(yesNo(l.args[0])); });
    setUp("history", 1, [this](const ScenarioLine &l) {
        if (l.args[0].isEmpty())
            fail(QStringLiteral("history needs a file name"));
        // Every run starts from an empty file, so a scenario reads the same each time.
        const QString file = QFileInfo(l.args[0]).absoluteFilePath();
        // The file and its "-wal" and "-shm" companions are all removed, so no leftover from an
        // earlier run is read.
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(file + suffix);
        m_environment->setHistoryFile(file);
    });
    // history-file "FILE": records into a history file as it stands, to replay a recording against the
    // history a user had (or a generated one); the runs of such a scenario may differ.
    setUp("history-file", 1, [this](const ScenarioLine &l) {
        // Unlike `history`, the file must already exist and is left untouched.
        if (!QFileInfo(l.args[0]).isFile())
            fail(QStringLiteral("no history file %1").arg(l.args[0]));
        m_environment->setHistoryFile(QFileInfo(l.args[0]).absoluteFilePath());
    });
    // An empty host is ignored at `start`, where the address keeps its own default.
    setUp("host", 1, [this](const ScenarioLine &l) { m_defaultHost = l.args[0]; });
    // setting KEY "VALUE": what an earlier run remembered (kept in memory, never in the user's settings).
    setUp("setting", 2, [this](const ScenarioLine &l) { m_environment->setSetting(l.args[0], l.args[1]); });
    // `pictures` takes any number of files, including none, which still gives the run a fresh
    // working directory that `remove` can work in.
    m_commands.insert(QStringLiteral("pictures"),
                      Command{0, -1, true, [this](const ScenarioLine &l) { usePictures(l.args); }});
    // The order of these calls does not matter, since each registers under distinct keys.
    addActions();
    addExpectations();
    addTableExpectations();
}

// Actions are not set-up commands, so each needs a started client, except `start` itself, which
// creates it.
void ScenarioRunner::addActions()
{
    // Unlike set-up commands, actions may allow a range of argument counts.
    auto action = [this](const char *name, int minArgs, int maxArgs,
                         std::function<void(const ScenarioLine &)> run) {
        m_commands.insert(QString::fromLatin1(name), Command{minArgs, maxArgs, false, std::move(run)});
    };
    // A second `start` fails instead of replacing the client, which would lose everything it
    // recorded.
    action("start", 0, 0, [this](const ScenarioLine &) {
        if (m_client)
            fail(QStringLiteral("already started"));
        ServerAddress address;
        // The address is default-constructed; only a `host` line changes its default host.
        if (!m_defaultHost.isEmpty())
            address.defaultHost = m_defaultHost;
        // The client borrows the environment, link and port by reference; they live until `run`
        // has destroyed it.
        m_client = std::make_unique<Client>(*m_environment, *m_link, *m_serialPort, address);
        m_client->start();
    });
    // Fills the two named edits and clicks the named button, failing the way a person would if the
    // button cannot be reached.
    action("login", 2, 2, [this](const ScenarioLine &l) {
        Screen &screen = client().windows().screen();
        // `setCaption` writes the edit texts directly, without key presses.
        screen.setCaption(QStringLiteral("TFrmGiris.Edit1"), l.args[0]);
        screen.setCaption(QStringLiteral("TFrmGiris.Edit4"), l.args[1]);
        QWidget *button = widget(QStringLiteral("TFrmGiris.suiButton1"));
        ensureClickable(button, QStringLiteral("TFrmGiris.suiButton1"));
        qobject_cast<QAbstractButton *>(button)->click();
    });
    // Each word drives one notification of the in-memory link; anything else fails the line.
    action("socket", 1, 1, [this](const ScenarioLine &l) {
        const QString &what = l.args[0];
        if (what == QLatin1String("connected"))
            m_link->setConnected();
        else if (what == QLatin1String("disconnected"))
            m_link->setDisconnected();
        else if (what == QLatin1String("error"))
            m_link->raiseError();
        else if (what == QLatin1String("hold"))
            m_link->hold();
        else
            fail(QStringLiteral("unknown socket notification %1").arg(what));
    });
    // recv "TEXT" [N]: one chunk, the text N times over (default once), then the link stays quiet past
    // the hold-back time, so a reply the chunk left unfinished is handled as it stands.
    action("recv", 1, 2, [this](const ScenarioLine &l) {
        // Called only to fail early when the client has not started.
        client();
        // For example, recv "AB" 3 delivers "ABABAB" as a single chunk; a count below 1 fails.
        const int times = l.args.size() == 2 ? number(l.args[1]) : 1;
        if (times < 1)
            fail(QStringLiteral("recv repeats a text at least once"));
        // The text is encoded with `cp1254::encode` before delivery, so the client receives bytes
        // as from a socket.
        m_link->deliver(cp1254::encode(l.args[0].repeated(times)));
        // The named ticker is fired only when it is active. A chunk that left no incomplete reply
        // behind thus triggers no extra tick.
        if (Ticker *hold = m_environment->ticker(QStringLiteral("TFrmAna.TimerParca"));
            hold && hold->isActive())
            hold->fire();
    });
    // read "TEXT"...: one chunk per text, back to back, with no quiet after them.
    action("read", 1, 64, [this](const ScenarioLine &l) {
        // At most 64 texts are allowed on one line, each delivered as its own chunk without firing
        // any timer.
        client();
        for (const QString &text : l.args)
            m_link->deliver(cp1254::encode(text));
    });
    // read-pieces "TEXT" N: the text in chunks of N characters (the last may be shorter), no quiet after.
    action("read-pieces", 2, 2, [this](const ScenarioLine &l) {
        client();
        // For example, read-pieces "ABCDE" 2 delivers "AB", "CD" and "E".
        const int size = number(l.args[1]);
        if (size < 1)
            fail(QStringLiteral("read-pieces needs pieces of at least one character"));
        // Splitting happens on characters before encoding, so each piece is encoded on its own.
        for (qsizetype at = 0; at < l.args[0].size(); at += size)
            m_link->deliver(cp1254::encode(l.args[0].mid(at, size)));
    });
    // serial "BYTES": one receive notification of the tool window's port, after the pause that follows
    // a send has passed.
    action("serial", 1, 1, [this](const ScenarioLine &l) {
        client();
        // The port counts as open only once the client opened it, so data cannot arrive before the
        // client has sent anything.
        if (!m_serialPort->isOpen())
            fail(QStringLiteral("the serial port is not open: nothing was sent on it yet"));
        // Clicks that waited for a pause may start the next one; every pause has passed before the bytes.
        for (bool pausing = true; pausing;) {
            pausing = false;
            for (const char *pause : {"TVD1KAL.ReadPause", "TVD1KAL.WritePause"}) {
                Ticker *ticker = m_environment->ticker(QString::fromLatin1(pause));
                if (ticker && ticker->isActive()) {
                    ticker->fire();
                    pausing = true;
                }
            }
        }
        // The bytes arrive as one receive notification, after every pause has been fired.
        m_serialPort->deliver(cp1254::encode(l.args[0]));
    });
    // Three forms: "click item CAPTION" on a device item, "click NAME" on a menu action, and
    // "click NAME" on a widget.
    action("click", 1, 2, [this](const ScenarioLine &l) {
        // A device item is not a widget, so the bar's `itemClicked` signal is emitted directly
        // with the item's group and index.
        if (l.args.size() == 2 && l.args[0] == QLatin1String("item")) {
            const auto [group, item] = deviceItem(l.args[1]);
            Q_EMIT client().windows().main().groupBar()->itemClicked(group, item);
            return;
        }
        if (l.args.size() != 1)
            fail(QStringLiteral("click NAME or click item \"CAPTION\""));
        QObject *o = control(l.args[0]);
        // An action is refused when hidden or disabled, since its menu entry could not be chosen.
        if (auto *action = qobject_cast<QAction *>(o)) {
            if (!action->isVisible() || !action->isEnabled())
                fail(QStringLiteral("%1 cannot be clicked: it is hidden or disabled").arg(l.args[0]));
            action->trigger();
            return;
        }
        // Reached only for controls that are not actions, so the cast to widget here gives a clear
        // "is not a widget" failure.
        QWidget *w = widget(l.args[0]);
        ensureClickable(w, l.args[0]);
        // The page is brought to front after the checks, so a click on a control of a hidden tab
        // is refused instead of its page appearing.
        bringUpTab(w);
        // Buttons use `click()` so their signals fire as for a real click; any other widget gets a
        // left mouse click at its centre.
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            button->click();
        else
            QTest::mouseClick(w, Qt::LeftButton);
    });
    // The number is an index from 0: a list row, a table row, a combo box entry or a tab. Other
    // control kinds fail.
    action("select", 2, 2, [this](const ScenarioLine &l) {
        QObject *o = control(l.args[0]);
        // The checks are tried in order, so a control is handled as the first of these kinds it
        // matches.
        if (auto *list = qobject_cast<QListWidget *>(o))
            list->setCurrentRow(number(l.args[1]));
        else if (auto *table = qobject_cast<QTableWidget *>(o))
            table->selectRow(number(l.args[1]));
        else if (auto *box = qobject_cast<QComboBox *>(o))
            box->setCurrentIndex(number(l.args[1]));
        else if (auto *tabs = qobject_cast<QTabWidget *>(o)) {
            // A person can bring up only a tab that is shown.
            if (!tabs->isTabVisible(number(l.args[1])))
                fail(QStringLiteral("tab %1 is hidden").arg(l.args[1]));
            // The visibility check above refuses a hidden tab before it is made current.
            tabs->setCurrentIndex(number(l.args[1]));
        } else
            fail(QStringLiteral("%1 is not a list").arg(l.args[0]));
    });
    // doubleclick NAME ROW: a double click on a line of a table, as the mouse gives it (row from 0, as
    // the table shows its lines).
    action("doubleclick", 2, 2, [this](const ScenarioLine &l) {
        // Any `QTableView` works, including a `QTableWidget`; other controls fail with "is not a
        // table".
        auto *view = qobject_cast<QTableView *>(control(l.args[0]));
        if (!view)
            fail(QStringLiteral("%1 is not a table").arg(l.args[0]));
        // A row outside the model gives an invalid index, caught before any mouse event is sent.
        const QModelIndex index = view->model()->index(number(l.args[1]), 0);
        if (!index.isValid())
            fail(QStringLiteral("%1 has no line %2").arg(l.args[0], l.args[1]));
        ensureClickable(view, l.args[0]);
        // The row is scrolled into view first, since `visualRect` is empty for a row that is not
        // shown and the click would miss.
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        // As the system gives it: press, release, the double click, release.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        // The first click, then the double click and a final release, all at the row's centre in
        // the viewport, where the view receives mouse events.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    });
    // Sets the text directly rather than sending keys, so validators and key handlers of the
    // control are not exercised.
    action("type", 2, 2, [this](const ScenarioLine &l) {
        // TextSpinBox is tried before QSpinBox, so it gets the text as written instead of a number
        // parsed by `number()`.
        QObject *o = control(l.args[0]);
        if (auto *edit = qobject_cast<QLineEdit *>(o))
            edit->setText(l.args[1]);
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(o))
            memo->setPlainText(l.args[1]);
        else if (auto *textSpin = qobject_cast<TextSpinBox *>(o))
            textSpin->setText(l.args[1]);
        else if (auto *spin = qobject_cast<QSpinBox *>(o))
            spin->setValue(number(l.args[1]));
        else
            fail(QStringLiteral("%1 takes no typing").arg(l.args[0]));
    });
    // A checkable action is tried first, then a checkable button; anything else fails.
    action("check", 2, 2, [this](const ScenarioLine &l) {
        QObject *o = control(l.args[0]);
        // Setting the state does not click, so it changes without a click's side effects.
        if (auto *entry = qobject_cast<QAction *>(o); entry && entry->isCheckable()) {
            entry->setChecked(yesNo(l.args[1]));
            return;
        }
        auto *button = qobject_cast<QAbstractButton *>(o);
        if (!button || !button->isCheckable())
            fail(QStringLiteral("%1 is not a check box").arg(l.args[0]));
        button->setChecked(yesNo(l.args[1]));
    });
    // The key goes to the named widget whatever has the focus; only the names `keyCode` knows are
    // accepted.
    action("key", 2, 2, [this](const ScenarioLine &l) {
        QTest::keyClick(widget(l.args[0]), Qt::Key(keyCode(l.args[1])));
    });
    // The answer waits in the environment for the next question box. A question with none queued
    // fails the line that raised it.
    action("answer", 1, 1, [this](const ScenarioLine &l) { m_environment->queueAnswer(yesNo(l.args[0])); });
    // Takes an ISO date such as "2021-03-05"; a wrong control or a bad date fails with the same
    // message.
    action("date", 2, 2, [this](const ScenarioLine &l) {
        auto *picker = qobject_cast<QDateEdit *>(control(l.args[0]));
        const QDate date = QDate::fromString(l.args[1], Qt::ISODate);
        if (!picker || !date.isValid())
            fail(QStringLiteral("date needs a date picker and YYYY-MM-DD"));
        picker->setDate(date);
    });
    // show WINDOW: opens a window as its menu entry would; close WINDOW: its title bar's close button.
    auto window = [this](const QString &name) {
        // Shared by `show` and `close`, so an unknown window name fails in both before anything
        // happens.
        QWidget *w = client().windows().screen().window(name);
        if (!w)
            fail(QStringLiteral("no window named %1").arg(name));
        return w;
    };
    // The window is only looked up for its check; the screen then opens it by name.
    action("show", 1, 1, [this, window](const ScenarioLine &l) {
        window(l.args[0]);
        client().windows().screen().showWindow(l.args[0]);
    });
    // `QWidget::close` sends a close event, so the window can still refuse, as with its title bar
    // button.
    action("close", 1, 1, [window](const ScenarioLine &l) { window(l.args[0])->close(); });
    // remove "FILE": a picture file disappears from the working directory while the client runs. Only
    // from the fresh directory of `pictures`, never from the runner's own.
    action("remove", 1, 1, [this](const ScenarioLine &l) {
        // Without `pictures` the working directory is the runner's own, and nothing is removed
        // from it.
        if (!m_pictureDir)
            fail(QStringLiteral("remove needs a working directory of its own (pictures)"));
        // Names with "/" are refused, so only files directly in the picture directory can go. A
        // file already gone fails the line.
        if (l.args[0].contains(u'/') || !QFile::remove(m_pictureDir->filePath(l.args[0])))
            fail(QStringLiteral("no file %1 to remove").arg(l.args[0]));
    });
    // screenshot [WINDOW] "FILE": saves what the window shows as an image; changes nothing.
    action("screenshot", 1, 2, [this](const ScenarioLine &l) {
        // With a single argument that argument is the file, and the window defaults to "TFrmAna";
        // the file is always the last argument.
        const QString window = l.args.size() == 2 ? l.args[0] : QStringLiteral("TFrmAna");
        QWidget *w = client().windows().screen().window(window);
        if (!w)
            fail(QStringLiteral("no window named %1").arg(window));
        // The image format follows the file's suffix, as with `QPixmap::save`; a failed write
        // fails the line.
        if (!w->grab().save(l.args.last()))
            fail(QStringLiteral("cannot write %1").arg(l.args.last()));
    });
    // note-positions: where every shown control of the main window is now, for `expect positions`.
    action("note-positions", 0, 0, [this](const ScenarioLine &) { m_positions = placedControls(); });
    // Fires a named timer once by hand; the timer must exist and be running, so a scenario cannot
    // tick one the client has stopped.
    action("tick", 1, 1, [this](const ScenarioLine &l) {
        client();
        Ticker *ticker = m_environment->ticker(l.args[0]);
        if (!ticker)
            fail(QStringLiteral("no timer named %1").arg(l.args[0]));
        if (!ticker->isActive())
            fail(QStringLiteral("timer %1 is not running").arg(l.args[0]));
        ticker->fire();
    });
}

// Expectations only read state and fail with expected and actual values; they are registered under
// "expect " plus their word, as `key` builds it.
void ScenarioRunner::addExpectations()
{
    // Same registration as for actions, but with the "expect " prefix on the key.
    auto expect = [this](const char *name, int minArgs, int maxArgs,
                         std::function<void(const ScenarioLine &)> run) {
        m_commands.insert(QStringLiteral("expect ") + QString::fromLatin1(name),
                          Command{minArgs, maxArgs, false, std::move(run)});
    };
    // Looking up the control first makes an unknown name fail as "no control named" rather than
    // comparing against some default caption.
    expect("caption", 2, 2, [this](const ScenarioLine &l) {
        control(l.args[0]);
        expectEqual(l.args[0], l.args[1], client().windows().screen().caption(l.args[0]));
    });
    // Only the last of the boxes taken is compared; with none, the actual side reads "(no box)".
    expect("box", 1, 1, [this](const ScenarioLine &l) {
        const QStringList boxes = m_environment->takeBoxes();
        expectEqual(QStringLiteral("box"), l.args[0],
                    boxes.isEmpty() ? QStringLiteral("(no box)") : boxes.last());
    });
    // Fails on any box, naming the last one in the message.
    expect("no-box", 0, 0, [this](const ScenarioLine &) {
        const QStringList boxes = m_environment->takeBoxes();
        if (!boxes.isEmpty())
            fail(QStringLiteral("expected no box, got \"%1\"").arg(escapeForDisplay(boxes.last())));
    });
    // Builds a yes/no expectation from a reader. Each checks that the control exists, then
    // compares the reader's answer with the word.
    auto flag = [this, expect](const char *name, std::function<bool(const QString &)> read) {
        // `name` is a pointer to a string literal, so capturing it by value stays valid for the
        // life of the command.
        expect(name, 2, 2, [this, name, read](const ScenarioLine &l) {
            control(l.args[0]);
            const bool expected = yesNo(l.args[1]);
            if (read(l.args[0]) != expected)
                fail(QStringLiteral("%1 %2: expected %3")
                         .arg(QString::fromLatin1(name), l.args[0], l.args[1]));
        });
    };
    flag("visible", [this](const QString &n) { return client().windows().screen().isVisible(n); });
    flag("enabled", [this](const QString &n) { return client().windows().screen().isEnabled(n); });
    // A control that is neither an action nor a button reads as not checked rather than failing.
    flag("checked", [this](const QString &n) {
        QObject *o = control(n);
        if (auto *entry = qobject_cast<QAction *>(o))
            return entry->isChecked();
        auto *button = qobject_cast<QAbstractButton *>(o);
        return button && button->isChecked();
    });
    // setting KEY "VALUE": what the client remembered for its next run ("" for nothing).
    expect("setting", 2, 2, [this](const ScenarioLine &l) {
        expectEqual(l.args[0], l.args[1], m_environment->setting(l.args[0]));
    });
    // Checks whether a named timer is active; an unknown timer fails instead of counting as not
    // running.
    expect("running", 2, 2, [this](const ScenarioLine &l) {
        client();
        Ticker *ticker = m_environment->ticker(l.args[0]);
        if (!ticker)
            fail(QStringLiteral("no timer named %1").arg(l.args[0]));
        if (ticker->isActive() != yesNo(l.args[1]))
            fail(QStringLiteral("running %1: expected %2").arg(l.args[0], l.args[1]));
    });
    // The expected number is reprinted through `number()`, so "007" compares equal to an actual 7.
    expect("position", 2, 2, [this](const ScenarioLine &l) {
        control(l.args[0]);
        expectEqual(l.args[0], QString::number(number(l.args[1])),
                    QString::number(client().windows().screen().position(l.args[0])));
    });
    // Either "colour NAME #RRGGBB" or "colour item CAPTION #RRGGBB"; both sides go through
    // `colourText` so letter case does not matter.
    expect("colour", 2, 3, [this](const ScenarioLine &l) {
        if (l.args.size() == 3 && l.args[0] == QLatin1String("item")) {
            const auto [group, item] = deviceItem(l.args[1]);
            expectEqual(QStringLiteral("colour of item"), colourText(parseColour(l.args[2])),
                        colourText(client().windows().main().groupBar()->itemColour(group, item)));
            return;
        }
        // An unknown control fails here before its colour is read.
        control(l.args[0]);
        expectEqual(QStringLiteral("colour of ") + l.args[0], colourText(parseColour(l.args[1])),
                    colourText(client().windows().screen().colour(l.args[0])));
    });
    // focus NAME: the control has the keyboard focus of its window.
    expect("focus", 1, 1, [this](const ScenarioLine &l) {
        // A name that is not a widget fails with the actual focus widget in the message, or
        // "(none)".
        auto *w = qobject_cast<QWidget *>(control(l.args[0]));
        QWidget *focused = w ? w->window()->focusWidget() : nullptr;
        // Compares with the focus widget of the control's own window, so focus in a different
        // window does not count.
        if (!w || focused != w)
            fail(QStringLiteral("focus: expected %1, actual %2")
                     .arg(l.args[0], focused ? focused->objectName() : QStringLiteral("(none)")));
    });
    // alarm item "CAPTION" yes|no: the alarm mark of a device item.
    expect("alarm", 3, 3, [this](const ScenarioLine &l) {
        // Only the item form exists; any other first word fails with the expected syntax.
        if (l.args[0] != QLatin1String("item"))
            fail(QStringLiteral("expect alarm item \"CAPTION\" yes|no"));
        const auto [group, item] = deviceItem(l.args[1]);
        if (client().windows().main().groupBar()->itemAlarm(group, item) != yesNo(l.args[2]))
            fail(QStringLiteral("alarm mark of item \"%1\": expected %2")
                     .arg(escapeForDisplay(l.args[1]), l.args[2]));
    });
    // attention N: how often the main window asked for the user's attention since the start.
    expect("attention", 1, 1, [this](const ScenarioLine &l) {
        // The expected count is normalised through `number()`, so "02" equals 2.
        expectEqual(QStringLiteral("attention"), QString::number(number(l.args[0])),
                    QString::number(client().windows().screen().alertCount()));
    });
    // tray alarm|normal: the tray icon's look.
    expect("tray", 1, 1, [this](const ScenarioLine &l) {
        // Any word other than "alarm" or "normal" fails before the tray is read.
        if (l.args[0] != QLatin1String("alarm") && l.args[0] != QLatin1String("normal"))
            fail(QStringLiteral("expect tray alarm|normal"));
        expectEqual(QStringLiteral("tray"), l.args[0],
                    client().windows().main().trayAlarm() ? QStringLiteral("alarm")
                                                          : QStringLiteral("normal"));
    });
    // The picture is compared as the exact text the screen reports for the control.
    expect("picture", 2, 2, [this](const ScenarioLine &l) {
        control(l.args[0]);
        expectEqual(QStringLiteral("picture of ") + l.args[0], l.args[1],
                    client().windows().screen().picture(l.args[0]));
    });
    // dimmed [PAGE] yes|no: any page's displays dimmed, or those of one page.
    expect("dimmed", 1, 2, [this](const ScenarioLine &l) {
        // With two arguments the first is a page number and only that page is asked; with one, the
        // answer covers the displays of any page.
        const Screen &screen = client().windows().screen();
        const bool dimmed =
            l.args.size() == 2 ? screen.isPageDimmed(number(l.args[0])) : screen.viewsDimmed();
        if (dimmed != yesNo(l.args.back()))
            fail(QStringLiteral("dimmed %1: expected %2")
                     .arg(l.args.size() == 2 ? l.args[0] : QString(), l.args.back()));
    });
    // marked item "CAPTION" yes|no: the selection mark behind a device item.
    expect("marked", 3, 3, [this](const ScenarioLine &l) {
        if (l.args[0] != QLatin1String("item"))
            fail(QStringLiteral("marked: expected item \"CAPTION\""));
        const auto [group, item] = deviceItem(l.args[1]);
        if (client().windows().main().groupBar()->isItemMarked(group, item) != yesNo(l.args[2]))
            fail(QStringLiteral("marked item %1: expected %2").arg(l.args[1], l.args[2]));
    });
    // tooltip NAME "TEXT" or tooltip item "CAPTION" "TEXT": what shows when the mouse rests on it.
    expect("tooltip", 2, 3, [this](const ScenarioLine &l) {
        // An item's tooltip is found by position, so the item is scrolled into view first;
        // otherwise its rectangle might lie outside the bar.
        if (l.args.size() == 3 && l.args[0] == QLatin1String("item")) {
            GroupBar *bar = client().windows().main().groupBar();
            const auto [group, item] = deviceItem(l.args[1]);
            bar->ensureItemVisible(group, item);
            expectEqual(QStringLiteral("tooltip of item"), l.args[2],
                        bar->toolTipAt(bar->itemRect(group, item).center()));
            return;
        }
        control(l.args[0]);
        expectEqual(QStringLiteral("tooltip of ") + l.args[0], l.args[1],
                    client().windows().screen().toolTip(l.args[0]));
    });
    // The expected text is compared verbatim with the active page number, so "01" does not match
    // page 1.
    expect("page", 1, 1, [this](const ScenarioLine &l) {
        expectEqual(QStringLiteral("page"), l.args[0],
                    QString::number(client().windows().screen().activePage()));
    });
    // The tab number is parsed by `number()`, and the answer compared as yes or no.
    expect("tab", 2, 2, [this](const ScenarioLine &l) {
        const bool shown = client().windows().screen().isTabShown(number(l.args[0]));
        if (shown != yesNo(l.args[1]))
            fail(QStringLiteral("tab %1: expected %2").arg(l.args[0], l.args[1]));
    });
    // Compares every group caption in order; with no arguments it expects the bar to have no
    // groups.
    expect("groups", 0, -1, [this](const ScenarioLine &l) {
        GroupBar *bar = client().windows().main().groupBar();
        QStringList actual;
        for (int g = 0; g < bar->groupCount(); ++g)
            actual << bar->groupCaption(g);
        if (actual != l.args)
            fail(
                QStringLiteral("groups: expected %1, actual %2").arg(joinQuoted(l.args), joinQuoted(actual)));
    });
    // Only the first group with the given caption is checked; its items must match in number and
    // order, and a missing group fails.
    expect("items", 1, -1, [this](const ScenarioLine &l) {
        GroupBar *bar = client().windows().main().groupBar();
        for (int g = 0; g < bar->groupCount(); ++g) {
            if (bar->groupCaption(g) != l.args[0])
                continue;
            QStringList actual;
            for (int i = 0; i < bar->itemCount(g); ++i)
                actual << bar->itemCaption(g, i);
            const QStringList expected = l.args.mid(1);
            if (actual != expected)
                fail(QStringLiteral("items of \"%1\": expected %2, actual %3")
                         .arg(escapeForDisplay(l.args[0]), joinQuoted(expected), joinQuoted(actual)));
            return;
        }
        fail(QStringLiteral("no group \"%1\"").arg(escapeForDisplay(l.args[0])));
    });
    // Each expected line may start with "*" to skip the traffic log's time prefix, as
    // `lineMatches` does.
    expect("lines", 1, -1, [this](const ScenarioLine &l) {
        control(l.args[0]);
        const QStringList actual = client().windows().screen().lines(l.args[0]);
        const QStringList expected = l.args.mid(1);
        // Lines are compared one by one only when both lists have the same length; the loop stops
        // at the first mismatch.
        bool same = actual.size() == expected.size();
        for (qsizetype i = 0; same && i < actual.size(); ++i)
            same = lineMatches(expected[i], actual[i]);
        if (!same)
            fail(QStringLiteral("lines of %1: expected %2, actual %3")
                     .arg(l.args[0], joinQuoted(expected), joinQuoted(actual)));
    });
    // Everything sent since the last take is decoded and compared as one string, so several sends
    // must be written joined in the expectation.
    expect("sent", 1, 1, [this](const ScenarioLine &l) {
        expectEqual(QStringLiteral("sent"), l.args[0], cp1254::decode(m_link->takeSent()));
    });
    // Compared against an empty string, so any byte sent since the last take fails this line.
    expect("nothing-sent", 0, 0, [this](const ScenarioLine &) {
        expectEqual(QStringLiteral("sent"), QString(), cp1254::decode(m_link->takeSent()));
    });
    // The sounds played since the last take must match in order; with no arguments none may have
    // played.
    expect("played", 0, -1, [this](const ScenarioLine &l) {
        const QStringList actual = m_environment->takePlays();
        if (actual != l.args)
            fail(
                QStringLiteral("played: expected %1, actual %2").arg(joinQuoted(l.args), joinQuoted(actual)));
    });
    expect("sounding", 1, 1, [this](const ScenarioLine &l) {
        if (m_environment->sounding() != yesNo(l.args[0]))
            fail(QStringLiteral("sounding: expected %1").arg(l.args[0]));
    });
    // Counts the same lines that `expect lines` compares, and the expected number is normalised
    // through `number()`.
    expect("count", 2, 2, [this](const ScenarioLine &l) {
        control(l.args[0]);
        expectEqual(QStringLiteral("count of ") + l.args[0], QString::number(number(l.args[1])),
                    QString::number(client().windows().screen().lines(l.args[0]).size()));
    });
    // Like `expect sent`, but for bytes written to the tool window's serial port.
    expect("serial-sent", 1, 1, [this](const ScenarioLine &l) {
        expectEqual(QStringLiteral("serial-sent"), l.args[0], cp1254::decode(m_serialPort->takeSent()));
    });
    // positions unchanged: every control shown at `note-positions` and shown now is where it was.
    expect("positions", 1, 1, [this](const ScenarioLine &l) {
        // "unchanged" is the only form; any other word fails.
        if (l.args[0] != QLatin1String("unchanged"))
            fail(QStringLiteral("expect positions unchanged"));
        // An empty snapshot counts as not taken, so a `note-positions` with no shown controls also
        // fails here.
        if (m_positions.empty())
            fail(QStringLiteral("note-positions first"));
        // Controls shown in only one of the two snapshots are ignored; only those in both are
        // compared.
        const std::vector<Placed> now = placedControls();
        QStringList moved;
        for (const Placed &before : m_positions) {
            for (const Placed &after : now) {
                // Matching is by object identity, not name, so a control renamed in between is
                // still compared. A move is reported as "name (x,y w×h → x,y w×h)".
                if (after.control == before.control && before.control && after.rect != before.rect)
                    moved << QStringLiteral("%1 (%2,%3 %4×%5 → %6,%7 %8×%9)")
                                 .arg(before.name)
                                 .arg(before.rect.x())
                                 .arg(before.rect.y())
                                 .arg(before.rect.width())
                                 .arg(before.rect.height())
                                 .arg(after.rect.x())
                                 .arg(after.rect.y())
                                 .arg(after.rect.width())
                                 .arg(after.rect.height());
            }
        }
        if (!moved.isEmpty())
            fail(QStringLiteral("controls moved: %1").arg(moved.join(QStringLiteral(", "))));
    });
    // Compares the kind of pending request the client's state reports, as text.
    expect("pending", 1, 1, [this](const ScenarioLine &l) {
        expectEqual(QStringLiteral("pending"), l.args[0], client().state().pendingKind);
    });
}

// Checks the client's value table directly, without going through any control on screen.
void ScenarioRunner::addTableExpectations()
{
    auto expect = [this](const char *name, int minArgs, int maxArgs,
                         std::function<void(const ScenarioLine &)> run) {
        m_commands.insert(QStringLiteral("expect ") + QString::fromLatin1(name),
                          Command{minArgs, maxArgs, false, std::move(run)});
    };
    // value [ROW] SLOT NUMBER: equal when both print the same with 15 significant digits.
    expect("value", 2, 3, [this](const ScenarioLine &l) {
        // Rows default to 1 when only SLOT and NUMBER are given.
        const int row = l.args.size() == 3 ? number(l.args[0]) : 1;
        // The slot is always second to last, whether or not a row was given.
        const int slot = number(l.args[l.args.size() - 2]);
        bool ok = false;
        // The expected value is parsed as a double; unlike `number()`, this accepts decimals and
        // exponents.
        const double expected = l.args.last().toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("expected a number, got %1").arg(l.args.last()));
        const double actual = client().valueTable().value(row, slot);
        // Both sides are printed with 15 significant digits, so an expected "0.1" equals the
        // stored double nearest 0.1 while a real difference in the leading digits still fails.
        expectEqual(QStringLiteral("value %1 %2").arg(row).arg(slot), QString::number(expected, 'g', 15),
                    QString::number(actual, 'g', 15));
    });
    // Takes [ROW] SLOT and four byte values; with six arguments the first is the row, otherwise
    // row 1.
    expect("raw", 5, 6, [this](const ScenarioLine &l) {
        const int row = l.args.size() == 6 ? number(l.args[0]) : 1;
        // `first` is 1 when a row was given and 0 when not, and it points at the slot.
        const int first = int(l.args.size()) - 5;
        const int slot = number(l.args[first]);
        QStringList actual;
        for (int k = 0; k < 4; ++k)
            actual << QString::number(client().valueTable().rawByte(row, slot, k));
        // The expected bytes are joined verbatim, so "07" does not equal an actual 7; bytes 0 to 3
        // of the slot are compared in order.
        expectEqual(QStringLiteral("raw %1 %2").arg(row).arg(slot), l.args.mid(first + 1).join(u' '),
                    actual.join(u' '));
    });
    // The expected position is normalised through `number()` before comparing with the table's
    // slot cursor.
    expect("cursor", 1, 1, [this](const ScenarioLine &l) {
        expectEqual(QStringLiteral("cursor"), QString::number(number(l.args[0])),
                    QString::number(client().valueTable().slotCursor()));
    });
}

} // namespace korvel
