/*
 * Gives a behaviour layer name-based access to the Qt widgets: a control is named "Control",
 * "Window.Control" or either with a trailing ".N" sub-part, and read or set as caption, colour,
 * position, check, visibility and so on. find() resolves names through a cache; a control not
 * built yet makes its window's deferred build (kept in m_completions) run once, and handlers asked
 * for before their control exists wait in m_waiting until a completion. Every getter and setter
 * dispatches on the control's type through qobject_cast; an unknown type or a missing control is
 * ignored, and getters then give an empty or zero value. keepViewsAsBuilt() takes a snapshot of
 * the named controls around the pages that resetViews() puts back, and decoded pictures are cached
 * under a file watcher.
 */
#include "ui/WidgetScreen.h"

#include "ui/StatusLine.h"
#include "ui/widgets/Canvas.h"
#include "ui/widgets/GroupHeaderDelegate.h"
#include "ui/widgets/Lamp.h"
#include "ui/widgets/NeedleMeter.h"
#include "ui/widgets/SevenSegmentDisplay.h"
#include "ui/widgets/TextSpinBox.h"
#include "ui/widgets/UrlLabel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextDocument>

#include <utility>

namespace korvel
{

namespace
{
// The main window's object name; a name whose first part names no window is looked up in it.
const QString mainWindow = QStringLiteral("TFrmAna");
// A progress bar keeps the value it was given, also past its maximum, beside the value it shows.
const char *rawValueProperty = "korvelRawValue";
// A picture control keeps the name of the file it shows, and which decoding of it.
const char *pictureProperty = "korvelPicture";
// The pixmap's cacheKey, so that a file decoded again under the same name is set on the label
// again.
const char *pictureKeyProperty = "korvelPictureKey";
// A memo holds the text it was given, character for character: a text box shows CR LF, a lone CR and LF
// alike as a line break and gives a no-break space back as a blank, but readouts count the characters
// received. Once a person edits the memo it holds what the box shows. The held text also spares the box
// rebuilding its plain text from the layout on every ask, which readouts do several times per reply.
const char *memoTextProperty = "korvelMemoText";

// Returns the held text while there is one. Otherwise it reads the box, connects once (the
// "korvelMemoWatched" flag stops a second connection) a handler that drops the held text on any
// later change, and holds what it read; so after an edit the next call reads the box again.
QString memoText(QPlainTextEdit *memo)
{
    if (const QVariant kept = memo->property(memoTextProperty); kept.isValid())
        return kept.toString();
    const QString text = memo->toPlainText();
    if (!memo->property("korvelMemoWatched").toBool()) {
        memo->setProperty("korvelMemoWatched", true);
        QObject::connect(memo->document(), &QTextDocument::contentsChanged, memo,
                         [memo] { memo->setProperty(memoTextProperty, QVariant()); });
    }
    memo->setProperty(memoTextProperty, text);
    return text;
}

Colour toColour(const QColor &c)
{
    return rgb(c.red(), c.green(), c.blue());
}
QColor toQColor(Colour c)
{
    // Red from bits 16 to 23, green from 8 to 15, blue from 0 to 7: 0x123456 gives (0x12, 0x34,
    // 0x56); higher bits are ignored.
    return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
}

// Runs an action when its window receives one kind of event; lives as long as the context.
class WindowEventWatcher final : public QObject
{
public:
    // Parented to the context, so it is deleted with it; m_window is a QPointer so the destructor
    // skips a window already gone.
    WindowEventWatcher(QWidget *window, QEvent::Type type, QObject *context, std::function<void()> action)
        : QObject(context), m_window(window), m_type(type), m_action(std::move(action))
    {
        window->installEventFilter(this);
    }
    ~WindowEventWatcher() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window system's own show (a minimised window restored) is no new opening; its close (the
        // title bar's button) is a close like any other.
        if (watched == m_window && event->type() == m_type &&
            !(m_type == QEvent::Show && event->spontaneous()))
            m_action();
        // Never consumes the event: the window handles it as usual.
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QEvent::Type m_type;
    std::function<void()> m_action;
};
} // namespace

void WidgetScreen::addWindow(QWidget *window, std::function<void()> complete)
{
    // Keyed by object name: a second window of the same name replaces the first.
    m_windows.insert(window->objectName(), window);
    if (complete)
        m_completions.insert(window->objectName(), std::move(complete));
}

void WidgetScreen::completeWindow(const QString &name)
{
    const auto it = m_completions.find(name);
    if (it == m_completions.end())
        return;
    // Erased before it runs, so a find() made while building does not start the same build again.
    const std::function<void()> complete = std::move(*it);
    m_completions.erase(it);
    complete();
    // Handlers wired before their controls existed.
    const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const auto &action : waiting)
        action();
}

QWidget *WidgetScreen::window(const QString &name) const
{
    // A registered name first, then direct children of registered windows that are windows
    // themselves.
    if (QWidget *w = m_windows.value(name))
        return w;
    // A window built on its first opening ("Grafik", "Olaylar") belongs to one of these.
    for (QWidget *owner : m_windows) {
        auto *w = owner->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
        if (w && w->isWindow())
            return w;
    }
    return nullptr;
}

QObject *WidgetScreen::lookup(const QString &windowName, const QString &control) const
{
    QWidget *w = window(windowName);
    if (!w)
        return nullptr;
    // An empty control name means the window itself; otherwise the first descendant of that name.
    return control.isEmpty() ? w : w->findChild<QObject *>(control);
}

QObject *WidgetScreen::find(const QString &control, int *subPart) const
{
    if (QObject *found = findBuilt(control, subPart))
        return found;
    // With no build pending, a miss is final.
    if (m_completions.isEmpty())
        return nullptr;
    // A control not built yet: its window is completed first, just as if it had been whole all along.
    const QString first = control.section(QLatin1Char('.'), 0, 0);
    // "TFrmX.Lbl" completes TFrmX when it is a known window; "Lbl" alone, or a first part naming
    // no window, completes the main window.
    const QString windowName = window(first) ? first : mainWindow;
    if (!m_completions.contains(windowName))
        return nullptr;
    // find() is const for callers, but a build must run to answer.
    const_cast<WidgetScreen *>(this)->completeWindow(windowName);
    return findBuilt(control, subPart);
}

QObject *WidgetScreen::findBuilt(const QString &control, int *subPart) const
{
    // The renderer names the same controls every second: a name is resolved once and remembered.
    if (auto it = m_cache.constFind(control); it != m_cache.cend() && it->object) {
        if (subPart)
            *subPart = it->subPart;
        return it->object;
    }
    QStringList parts = control.split(QLatin1Char('.'));
    int sub = 0;
    if (parts.size() > 1) {
        bool isNumber = false;
        const int n = parts.last().toInt(&isNumber);
        // A numeric last part is the sub-part: "StatusBar1.2" is control "StatusBar1", sub-part 2;
        // a name with no number gets 0.
        if (isNumber) {
            sub = n;
            parts.removeLast();
        }
    }
    if (subPart)
        *subPart = sub;
    QObject *found = nullptr;
    if (parts.size() == 1)
        found = window(parts[0]) ? lookup(parts[0], QString()) : lookup(mainWindow, parts[0]);
    else
        found = lookup(parts[0], parts.mid(1).join(QLatin1Char('.')));
    if (found)
        m_cache.insert(control, {found, sub});
    return found;
}

WidgetScreen::WidgetScreen() = default;
WidgetScreen::~WidgetScreen() = default;

void WidgetScreen::withControl(const QString &control, std::function<void(QObject *)> action)
{
    // Runs at once when the control exists or no build is pending (then with null); otherwise
    // waits for the next completeWindow() instead of forcing the build now.
    if (QObject *found = findBuilt(control, nullptr); found || m_completions.isEmpty()) {
        action(found);
        return;
    }
    m_waiting.append([this, control, action = std::move(action)] { action(find(control)); });
}

void WidgetScreen::setCaption(const QString &control, const QString &text)
{
    int sub = 0;
    QObject *o = find(control, &sub);
    if (auto *status = qobject_cast<StatusLine *>(o)) {
        // Sub-part 0 is the simple text; any other is that panel's text.
        sub ? status->setPanelText(sub, text) : status->setSimpleText(text);
    } else if (auto *label = qobject_cast<QLabel *>(o)) {
        // Text is compared first so an unchanged caption costs no relayout and no change signal.
        if (label->text() != text)
            label->setText(text);
    } else if (auto *edit = qobject_cast<QLineEdit *>(o)) {
        if (edit->text() != text)
            edit->setText(text);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(o)) {
        const QString current = memoText(memo);
        // Example: held "AB", new "ABCD": only "CD" is inserted. An empty memo or any other change
        // replaces the whole text.
        if (!current.isEmpty() && text.size() > current.size() && text.startsWith(current)) {
            // Text added at the end (a readout arriving in parts): only the new part is laid out.
            QTextCursor end(memo->document());
            end.movePosition(QTextCursor::End);
            end.insertText(text.mid(current.size()));
        } else if (current != text) {
            memo->setPlainText(text);
        }
        // The change above let go of the held text; hold the text as given, not as the box shows it.
        memo->setProperty(memoTextProperty, text);
    } else if (auto *spin = qobject_cast<TextSpinBox *>(o)) {
        if (spin->text() != text)
            spin->setText(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(o)) {
        // Buttons, actions, menus and group boxes take the text unconditionally; an unknown type
        // or a null control is left alone.
        button->setText(text);
    } else if (auto *action = qobject_cast<QAction *>(o)) {
        action->setText(text);
    } else if (auto *menu = qobject_cast<QMenu *>(o)) {
        menu->setTitle(text);
    } else if (auto *group = qobject_cast<QGroupBox *>(o)) {
        group->setTitle(text);
    } else if (auto *w = qobject_cast<QWidget *>(o); w && w->isWindow()) {
        w->setWindowTitle(text);
    }
}

QString WidgetScreen::caption(const QString &control) const
{
    int sub = 0;
    QObject *o = find(control, &sub);
    // Casts are tried in this order, so an object matching several types is read by the first
    // branch that matches.
    if (auto *status = qobject_cast<StatusLine *>(o))
        return sub ? status->panelText(sub) : status->simpleText();
    if (auto *label = qobject_cast<QLabel *>(o))
        return label->text();
    if (auto *edit = qobject_cast<QLineEdit *>(o))
        return edit->text();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(o))
        return memoText(memo);
    if (auto *button = qobject_cast<QAbstractButton *>(o))
        return button->text();
    if (auto *action = qobject_cast<QAction *>(o))
        return action->text();
    if (auto *menu = qobject_cast<QMenu *>(o))
        return menu->title();
    if (auto *group = qobject_cast<QGroupBox *>(o))
        return group->title();
    if (auto *box = qobject_cast<QComboBox *>(o))
        return box->currentText();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(o))
        return spin->text();
    if (auto *canvas = qobject_cast<Canvas *>(o))
        return canvas->title();
    if (auto *w = qobject_cast<QWidget *>(o); w && w->isWindow())
        return w->windowTitle();
    return {};
}

void WidgetScreen::setColour(const QString &control, Colour colour)
{
    QObject *o = find(control);
    // These three widgets keep their own colour; any other widget takes it in its palette.
    if (auto *link = qobject_cast<UrlLabel *>(o)) {
        link->setUnvisitedColour(colour);
    } else if (auto *lamp = qobject_cast<Lamp *>(o)) {
        lamp->setBrushColour(colour);
    } else if (auto *display = qobject_cast<SevenSegmentDisplay *>(o)) {
        display->setLitColour(colour);
    } else if (auto *w = qobject_cast<QWidget *>(o)) {
        QPalette palette = w->palette();
        const QColor c = toQColor(colour);
        // Only WindowText and Text are compared; when both already match, the palette is left
        // untouched.
        if (palette.color(QPalette::WindowText) == c && palette.color(QPalette::Text) == c)
            return;
        palette.setColor(QPalette::WindowText, c);
        palette.setColor(QPalette::Text, c);
        palette.setColor(QPalette::ButtonText, c);
        w->setPalette(palette);
    }
}

Colour WidgetScreen::colour(const QString &control) const
{
    QObject *o = find(control);
    if (auto *link = qobject_cast<UrlLabel *>(o))
        return link->shownColour();
    if (auto *lamp = qobject_cast<Lamp *>(o))
        return lamp->brushColour();
    if (auto *display = qobject_cast<SevenSegmentDisplay *>(o))
        return display->litColour();
    // Plain widgets report WindowText; an unknown type or a missing control gives 0.
    if (auto *w = qobject_cast<QWidget *>(o))
        return toColour(w->palette().color(QPalette::WindowText));
    return 0;
}

void WidgetScreen::setVisible(const QString &control, bool visible)
{
    QObject *o = find(control);
    if (auto *action = qobject_cast<QAction *>(o))
        action->setVisible(visible);
    else if (auto *w = qobject_cast<QWidget *>(o); w && w->isHidden() == visible)
        w->setVisible(visible);
}

bool WidgetScreen::isVisible(const QString &control) const
{
    QObject *o = find(control);
    if (auto *action = qobject_cast<QAction *>(o))
        return action->isVisible();
    // A window counts only when really shown; any other widget when not hidden itself, so a
    // control on a hidden page counts as visible.
    if (auto *w = qobject_cast<QWidget *>(o))
        return w->isWindow() ? w->isVisible() : !w->isHidden();
    return false;
}

void WidgetScreen::setEnabled(const QString &control, bool enabled)
{
    QObject *o = find(control);
    if (auto *action = qobject_cast<QAction *>(o))
        action->setEnabled(enabled);
    else if (auto *w = qobject_cast<QWidget *>(o))
        w->setEnabled(enabled);
}

bool WidgetScreen::isEnabled(const QString &control) const
{
    QObject *o = find(control);
    if (auto *action = qobject_cast<QAction *>(o))
        return action->isEnabled();
    // The widget's own disabled flag, regardless of a disabled parent.
    if (auto *w = qobject_cast<QWidget *>(o))
        return !w->testAttribute(Qt::WA_Disabled);
    return false;
}

void WidgetScreen::setChecked(const QString &control, bool checked)
{
    QObject *o = find(control);
    // An action already in the asked state falls through, fails the button cast and returns.
    if (auto *action = qobject_cast<QAction *>(o); action && action->isChecked() != checked) {
        action->setChecked(checked);
        return;
    }
    auto *button = qobject_cast<QAbstractButton *>(o);
    if (!button || button->isChecked() == checked)
        return;
    // A choice of a group cannot be cleared while it is exclusive; clearing it leaves no choice made.
    const bool exclusive = button->autoExclusive();
    // An exclusive radio button refuses to be unchecked, so exclusivity is turned off for the
    // change and put back after.
    if (!checked && exclusive)
        button->setAutoExclusive(false);
    button->setChecked(checked);
    button->setAutoExclusive(exclusive);
}

bool WidgetScreen::isChecked(const QString &control) const
{
    QObject *o = find(control);
    if (auto *action = qobject_cast<QAction *>(o))
        return action->isChecked();
    auto *button = qobject_cast<QAbstractButton *>(o);
    return button && button->isChecked();
}

void WidgetScreen::setPosition(const QString &control, int position)
{
    QObject *o = find(control);
    if (auto *meter = qobject_cast<NeedleMeter *>(o)) {
        meter->setPosition(position);
    } else if (auto *bar = qobject_cast<QProgressBar *>(o)) {
        bar->setProperty(rawValueProperty, position);
        // The bar shows the clamped value but keeps the given one: with maximum 100, position 130
        // shows 100 and position() returns 130.
        bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
    } else if (auto *spin = qobject_cast<QSpinBox *>(o)) {
        spin->setValue(position);
    } else if (auto *textSpin = qobject_cast<TextSpinBox *>(o)) {
        textSpin->setValue(position);
    }
}

int WidgetScreen::position(const QString &control) const
{
    QObject *o = find(control);
    if (auto *meter = qobject_cast<NeedleMeter *>(o))
        return meter->position();
    if (auto *bar = qobject_cast<QProgressBar *>(o)) {
        const QVariant raw = bar->property(rawValueProperty);
        // Without a kept value (never set here) the shown value is returned.
        return raw.isValid() ? raw.toInt() : bar->value();
    }
    if (auto *spin = qobject_cast<QSpinBox *>(o))
        return spin->value();
    if (auto *textSpin = qobject_cast<TextSpinBox *>(o))
        return textSpin->text().trimmed().toInt();
    if (auto *list = qobject_cast<QListWidget *>(o)) {
        const QListWidgetItem *current = list->currentItem();
        // The current row counts only while selected; otherwise -1.
        return current && current->isSelected() ? list->currentRow() : -1;
    }
    return 0;
}

void WidgetScreen::appendLine(const QString &control, const QString &line)
{
    QObject *o = find(control);
    if (auto *list = qobject_cast<QListWidget *>(o)) {
        list->addItem(line);
        // A running count of the characters of the lines this method added, starting at zero for a
        // new list.
        qsizetype &characters = m_listCharacters[list];
        characters += line.size();
        // Drops oldest lines while there are more than maxLines or more than maxListCharacters
        // characters, but always keeps the newest line, however long.
        while (list->count() > maxLines || (characters > maxListCharacters && list->count() > 1)) {
            QListWidgetItem *oldest = list->takeItem(0);
            characters -= oldest->text().size();
            delete oldest;
        }
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(o)) {
        // The memo drops its oldest blocks itself once past maxLines.
        memo->setMaximumBlockCount(maxLines);
        memo->appendPlainText(line);
    }
}

void WidgetScreen::appendOwnedLine(const QString &control, const QString &line)
{
    // Added with no trimming and not counted towards the list's characters.
    if (auto *list = qobject_cast<QListWidget *>(find(control)))
        list->addItem(line);
}

void WidgetScreen::removeFirstLines(const QString &control, qsizetype count)
{
    auto *list = qobject_cast<QListWidget *>(find(control));
    if (!list)
        return;
    // Stops early when the list runs empty; a count of zero or less removes nothing.
    for (; count > 0 && list->count() > 0; --count) {
        QListWidgetItem *oldest = list->takeItem(0);
        if (const auto characters = m_listCharacters.find(list); characters != m_listCharacters.end())
            *characters -= oldest->text().size();
        delete oldest;
    }
}

QStringList WidgetScreen::lines(const QString &control) const
{
    QObject *o = find(control);
    QStringList result;
    if (auto *list = qobject_cast<QListWidget *>(o)) {
        // As a person reads them: a list that draws some lines differently shows their text its way.
        const auto *headers = qobject_cast<GroupHeaderDelegate *>(list->itemDelegate());
        for (int i = 0; i < list->count(); ++i)
            result << (headers ? GroupHeaderDelegate::shownText(list->item(i)->text())
                               : list->item(i)->text());
    } else if (auto *table = qobject_cast<QTableWidget *>(o)) {
        // A row as its cells, left to right.
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < table->columnCount(); ++column)
                cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
            result << cells.join(QStringLiteral(" | "));
        }
    } else if (auto *view = qobject_cast<QTableView *>(o)) {
        // A table over a model: its rows as the view orders them.
        const QAbstractItemModel *model = view->model();
        for (int row = 0; model && row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column)
                cells << model->index(row, column).data().toString();
            result << cells.join(QStringLiteral(" | "));
        }
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(o)) {
        // Lines as the box shows them: CR LF, a lone CR and LF each end one.
        QString text = memoText(memo);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // An empty memo gives one empty line, not none.
        result = text.split(QLatin1Char('\n'));
    }
    return result;
}

QTabWidget *WidgetScreen::pages() const
{
    // Looked up directly, not through find(): no build is started, and null is returned while the
    // pages do not exist.
    return qobject_cast<QTabWidget *>(lookup(mainWindow, QStringLiteral("suiPageControl1")));
}

void WidgetScreen::setTabShown(int page, bool shown)
{
    // A page outside the tabs is ignored.
    if (QTabWidget *tabs = pages(); tabs && page >= 0 && page < tabs->count())
        tabs->setTabVisible(page, shown);
}

bool WidgetScreen::isTabShown(int page) const
{
    QTabWidget *tabs = pages();
    return tabs && page >= 0 && page < tabs->count() && tabs->isTabVisible(page);
}

void WidgetScreen::setActivePage(int page)
{
    if (QTabWidget *tabs = pages(); tabs && page >= 0 && page < tabs->count())
        tabs->setCurrentIndex(page);
}

int WidgetScreen::activePage() const
{
    QTabWidget *tabs = pages();
    // -1 without the page control.
    return tabs ? tabs->currentIndex() : -1;
}

bool WidgetScreen::setPicture(const QString &control, const QString &fileName)
{
    auto *label = qobject_cast<QLabel *>(find(control));
    if (!label)
        return false;
    // An empty name clears the label and forgets its picture; this always succeeds.
    if (fileName.isEmpty()) {
        label->clear();
        label->setProperty(pictureProperty, QString());
        label->setProperty(pictureKeyProperty, QVariant());
        return true;
    }
    const Picture *picture = loadPicture(fileName);
    // A file that cannot be loaded gives false and leaves the label showing what it showed.
    if (!picture)
        return false;
    // Set again only for another file or for a newly decoded pixmap of the same file.
    if (label->property(pictureKeyProperty).toLongLong() != picture->pixmap.cacheKey() ||
        label->property(pictureProperty).toString() != fileName) {
        label->setPixmap(picture->pixmap);
        label->setProperty(pictureProperty, fileName);
        label->setProperty(pictureKeyProperty, picture->pixmap.cacheKey());
    }
    return true;
}

void WidgetScreen::setViewsDimmed(bool dimmed)
{
    if (QTabWidget *tabs = pages()) {
        for (int page = 0; page < tabs->count(); ++page)
            setPageDimmed(page, dimmed);
    }
}

void WidgetScreen::setPageDimmed(int page, bool dimmed)
{
    QTabWidget *tabs = pages();
    // m_dimmedPages tells the page's state, so asking for the same state again walks nothing.
    if (!tabs || page < 0 || page >= tabs->count() || m_dimmedPages.contains(page) == dimmed)
        return;
    if (dimmed)
        m_dimmedPages.insert(page);
    else
        m_dimmedPages.remove(page);
    // Every display of the page, also of parts not built yet, so that none is missed.
    completeWindow(mainWindow);
    QWidget *view = tabs->widget(page);
    for (auto *display : view->findChildren<SevenSegmentDisplay *>())
        display->setDimmed(dimmed);
    for (auto *lamp : view->findChildren<Lamp *>())
        lamp->setDimmed(dimmed);
    for (auto *meter : view->findChildren<NeedleMeter *>())
        meter->setDimmed(dimmed);
    // The large readings take their colour from their panel's style sheet, which has a dimmed rule.
    for (auto *label : view->findChildren<QLabel *>()) {
        if (label->property("reading").toBool() && label->property("dimmed").toBool() != dimmed) {
            label->setProperty("dimmed", dimmed);
            // Polished again so the style sheet's dimmed rule, which depends on the property,
            // takes effect.
            label->style()->unpolish(label);
            label->style()->polish(label);
        }
    }
}

void WidgetScreen::keepViewsAsBuilt()
{
    QTabWidget *tabs = pages();
    if (!tabs)
        return;
    // Taken afresh each time; the earlier snapshot is dropped.
    m_kept.clear();
    m_keptTabs.clear();
    for (int page = 0; page < tabs->count(); ++page)
        m_keptTabs << tabs->isTabVisible(page);
    m_keptPage = tabs->currentIndex();
    // The views, and the bars around them (the top bar, the message link, the alarm bar).
    for (QWidget *w : tabs->parentWidget()->findChildren<QWidget *>()) {
        const QString name = w->objectName();
        // Only what the behaviour can name: a second control of the same name is out of its reach.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || findBuilt(name, nullptr) != w)
            continue;
        // Fields in order: widget, name, caption, tool tip, picture, image (filled for a canvas
        // only), colour, position, checked, enabled and visible, all read through the same getters
        // the behaviour uses.
        Kept kept{w,
                  name,
                  caption(name),
                  toolTip(name),
                  picture(name),
                  {},
                  colour(name),
                  position(name),
                  isChecked(name),
                  isEnabled(name),
                  isVisible(name)};
        if (auto *canvas = qobject_cast<Canvas *>(w))
            kept.image = canvas->image();
        m_kept.push_back(std::move(kept));
    }
}

void WidgetScreen::resetViews()
{
    QTabWidget *tabs = pages();
    if (!tabs)
        return;
    for (const Kept &k : m_kept) {
        // A widget deleted since the snapshot is skipped.
        if (!k.widget)
            continue;
        // Shown and enabled as they were; a bar that comes and goes tells of itself as it always does.
        setEnabled(k.name, k.enabled);
        setVisible(k.name, k.visible);
        // Contents quietly: no change handler runs.
        const QSignalBlocker quiet(k.widget.data());
        // Each only where it changed: a colour or picture nobody set stays as the style gave it.
        if (auto *link = qobject_cast<UrlLabel *>(k.widget.data()))
            link->forgetVisit();
        // A canvas gets its image and title back together instead of a caption.
        if (auto *canvas = qobject_cast<Canvas *>(k.widget.data()))
            canvas->restore(k.image, k.caption);
        else if (caption(k.name) != k.caption)
            setCaption(k.name, k.caption);
        if (position(k.name) != k.position)
            setPosition(k.name, k.position);
        if (isChecked(k.name) != k.checked)
            setChecked(k.name, k.checked);
        if (colour(k.name) != k.colour)
            setColour(k.name, k.colour);
        if (picture(k.name) != k.picture)
            setPicture(k.name, k.picture);
        if (toolTip(k.name) != k.toolTip)
            setToolTip(k.name, k.toolTip);
    }
    // Only pages present both in the snapshot and now.
    for (int page = 0; page < m_keptTabs.size() && page < tabs->count(); ++page)
        tabs->setTabVisible(page, m_keptTabs[page]);
    setActivePage(m_keptPage);
    setViewsDimmed(false);
}

void WidgetScreen::setToolTip(const QString &control, const QString &text)
{
    // A widget first, then an action; any other object gets no tip.
    if (auto *w = qobject_cast<QWidget *>(find(control)))
        w->setToolTip(text);
    else if (auto *action = qobject_cast<QAction *>(find(control)))
        action->setToolTip(text);
}

QString WidgetScreen::toolTip(const QString &control) const
{
    if (auto *w = qobject_cast<QWidget *>(find(control)))
        return w->toolTip();
    if (auto *action = qobject_cast<QAction *>(find(control)))
        return action->toolTip();
    return {};
}

const WidgetScreen::Picture *WidgetScreen::loadPicture(const QString &fileName)
{
    // A decoded file is kept while it stays as it was read: the watcher drops it as soon as the file
    // changes or disappears, so the rule for a picture that cannot be loaded still holds for a file
    // removed while the client runs. Without a watch the file is looked up (a stat) on every call.
    if (const auto kept = m_pictures.constFind(fileName); kept != m_pictures.cend()) {
        // A watched entry is trusted until the watcher drops it; an unwatched one is checked
        // against the file's time and size and dropped on any difference.
        if (kept->watched)
            return &*kept;
        const QFileInfo file(fileName);
        if (file.isFile() && file.isReadable() && file.lastModified() == kept->modified &&
            file.size() == kept->size)
            return &*kept;
        m_pictures.remove(fileName);
    }
    const QFileInfo file(fileName);
    if (!file.isFile() || !file.isReadable())
        return nullptr;
    Picture picture{file.lastModified(), file.size(), QPixmap(), false};
    // A failed decode returns null and caches nothing, so the next call tries again.
    if (!picture.pixmap.load(fileName))
        return nullptr;
    if (!m_pictureWatcher) {
        m_pictureWatcher = std::make_unique<QFileSystemWatcher>();
        QObject::connect(m_pictureWatcher.get(), &QFileSystemWatcher::fileChanged, m_pictureWatcher.get(),
                         [this](const QString &path) {
                             // The entry and its watch both go; the next call decodes the file
                             // again and watches it anew.
                             m_pictures.remove(path);
                             m_pictureWatcher->removePath(path);
                         });
    }
    // addPath can fail; the entry is then kept unwatched and checked on every call.
    picture.watched = m_pictureWatcher->addPath(fileName);
    return &*m_pictures.insert(fileName, std::move(picture));
}

QString WidgetScreen::picture(const QString &control) const
{
    QObject *o = find(control);
    // The file name set through setPicture(); empty for none or a missing control.
    return o ? o->property(pictureProperty).toString() : QString();
}

void WidgetScreen::whenBuilt(const QString &control, QObject *context, std::function<void()> action)
{
    // Runs once the control exists, or at once; skipped when the context is gone by then.
    withControl(control, [context = QPointer<QObject>(context), action = std::move(action)](QObject *) {
        if (context)
            action();
    });
}

void WidgetScreen::onClick(const QString &control, QObject *context, std::function<void()> action)
{
    withControl(control,
                [control, context = QPointer<QObject>(context), action = std::move(action)](QObject *o) {
                    if (!context)
                        return;
                    // The connection is made with context, so it ends when the context is deleted.
                    if (auto *button = qobject_cast<QAbstractButton *>(o))
                        QObject::connect(button, &QAbstractButton::clicked, context, [action] { action(); });
                    else if (auto *menuEntry = qobject_cast<QAction *>(o))
                        QObject::connect(menuEntry, &QAction::triggered, context, [action] { action(); });
                    else
                        qWarning("korvel: no clickable control named %s", qPrintable(control));
                });
}

void WidgetScreen::onChange(const QString &control, QObject *context, std::function<void()> action)
{
    withControl(control,
                [control, context = QPointer<QObject>(context), action = std::move(action)](QObject *o) {
                    if (!context)
                        return;
                    auto run = [action] { action(); };
                    // Each type is tried in this order against its own change signal; TextSpinBox
                    // comes before QSpinBox.
                    if (auto *edit = qobject_cast<QLineEdit *>(o))
                        QObject::connect(edit, &QLineEdit::textChanged, context, run);
                    else if (auto *memo = qobject_cast<QPlainTextEdit *>(o))
                        QObject::connect(memo, &QPlainTextEdit::textChanged, context, run);
                    else if (auto *textSpin = qobject_cast<TextSpinBox *>(o))
                        QObject::connect(textSpin, &TextSpinBox::textChanged, context, run);
                    else if (auto *spin = qobject_cast<QSpinBox *>(o))
                        QObject::connect(spin, &QSpinBox::valueChanged, context, run);
                    else if (auto *button = qobject_cast<QAbstractButton *>(o))
                        QObject::connect(button, &QAbstractButton::toggled, context, run);
                    else if (auto *menuEntry = qobject_cast<QAction *>(o))
                        QObject::connect(menuEntry, &QAction::toggled, context, run);
                    else if (auto *picker = qobject_cast<QDateEdit *>(o))
                        QObject::connect(picker, &QDateEdit::dateChanged, context, run);
                    else if (auto *list = qobject_cast<QListWidget *>(o))
                        QObject::connect(list, &QListWidget::itemSelectionChanged, context, run);
                    else if (auto *combo = qobject_cast<QComboBox *>(o))
                        QObject::connect(combo, &QComboBox::currentIndexChanged, context, run);
                    else if (auto *tabs = qobject_cast<QTabWidget *>(o))
                        QObject::connect(tabs, &QTabWidget::currentChanged, context, run);
                    else
                        qWarning("korvel: no changeable control named %s", qPrintable(control));
                });
}

void WidgetScreen::onWindowEvent(const QString &name, int eventType, QObject *context,
                                 std::function<void()> action)
{
    // The window must exist now; nothing waits for it. The watcher dies with the context.
    if (QWidget *w = window(name))
        new WindowEventWatcher(w, QEvent::Type(eventType), context, std::move(action));
    else
        qWarning("korvel: no window named %s", qPrintable(name));
}

void WidgetScreen::onShown(const QString &window, QObject *context, std::function<void()> action)
{
    onWindowEvent(window, QEvent::Show, context, std::move(action));
}

void WidgetScreen::onClosed(const QString &window, QObject *context, std::function<void()> action)
{
    onWindowEvent(window, QEvent::Close, context, std::move(action));
}

void WidgetScreen::setFocus(const QString &control)
{
    if (auto *w = qobject_cast<QWidget *>(find(control)))
        w->setFocus();
}

void WidgetScreen::closeWindow(const QString &name)
{
    // close() sends a close event, so onClosed() handlers run as for the title bar button.
    if (QWidget *w = window(name))
        w->close();
}

void WidgetScreen::showWindow(const QString &name)
{
    if (QWidget *w = window(name)) {
        w->show();
        w->raise();
    }
}

void WidgetScreen::repaint()
{
    if (QWidget *w = window(mainWindow))
        w->update();
}

void WidgetScreen::notify(const QString &title, const QString &text)
{
    // Kept even when there is no tray to show it.
    m_lastNotification = {title, text};
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (QWidget *w = window(mainWindow)) {
        if (auto *tray = w->findChild<QSystemTrayIcon *>())
            tray->showMessage(title, text, QSystemTrayIcon::Warning);
    }
}

void WidgetScreen::alert(const QString &name)
{
    // Counted on every call, also when the window does not exist.
    ++m_alertCount;
    if (QWidget *w = window(name))
        QApplication::alert(w);
}

QSize WidgetScreen::pictureSize(const QString &control) const
{
    auto *canvas = qobject_cast<Canvas *>(find(control));
    // An empty size for anything that is not a canvas.
    return canvas ? canvas->image().size() : QSize();
}

void WidgetScreen::clearPicture(const QString &control, Colour colour)
{
    // These drawing calls act only on a canvas; any other control is ignored.
    if (auto *canvas = qobject_cast<Canvas *>(find(control)))
        canvas->clear(toQColor(colour));
}

void WidgetScreen::fillRectangle(const QString &control, const QRect &area, Colour colour)
{
    if (auto *canvas = qobject_cast<Canvas *>(find(control)))
        canvas->fillRectangle(area, toQColor(colour));
}

void WidgetScreen::drawPolyline(const QString &control, const QList<QPoint> &points, Colour colour,
                                int penWidth)
{
    if (auto *canvas = qobject_cast<Canvas *>(find(control)))
        canvas->drawPolyline(points, toQColor(colour), penWidth);
}

void WidgetScreen::drawText(const QString &control, QPoint at, const QString &text, Colour colour)
{
    if (auto *canvas = qobject_cast<Canvas *>(find(control)))
        canvas->drawText(at, text, toQColor(colour));
}

void WidgetScreen::drawTitle(const QString &control, QPoint at, const QString &text, Colour colour)
{
    if (auto *canvas = qobject_cast<Canvas *>(find(control)))
        canvas->drawTitle(at, text, toQColor(colour));
}

} // namespace korvel
