/*
 * Implements every Screen call without widgets. Captions are kept per control name and read back;
 * every other setter is dropped and every other getter returns a fixed answer. A handler that
 * writes a caption and later reads it sees its own text, and a caption never set reads as an empty
 * string. Callbacks passed to onClick, onChange, onShown and onClosed are discarded, so nothing
 * here ever fires them; whenBuilt alone runs its action, and does so at once.
 */
#pragma once

#include "core/Screen.h"

#include <QHash>

namespace korvel::test
{

// A screen that keeps captions only, for handlers that read and write nothing else (the meter readout):
// benchmarks and fuzzers run them without widgets.
class CaptionScreen final : public Screen
{
public:
    // A later caption for the same control replaces the earlier one.
    void setCaption(const QString &control, const QString &text) override { m_captions[control] = text; }
    // QHash::value returns a default, empty QString for a control that was never captioned.
    QString caption(const QString &control) const override { return m_captions.value(control); }
    void setColour(const QString &, Colour) override {}
    // Colours are not kept: every control reads as colour 0 whatever was set.
    Colour colour(const QString &) const override { return 0; }
    void setVisible(const QString &, bool) override {}
    // Every control reads as visible and enabled, so a handler that checks either before writing
    // goes on to write.
    bool isVisible(const QString &) const override { return true; }
    void setEnabled(const QString &, bool) override {}
    bool isEnabled(const QString &) const override { return true; }
    void setChecked(const QString &, bool) override {}
    // Check boxes always read unchecked and positions always read zero, whatever a handler set
    // before.
    bool isChecked(const QString &) const override { return false; }
    void setPosition(const QString &, int) override {}
    int position(const QString &) const override { return 0; }
    void appendLine(const QString &, const QString &) override {}
    void appendOwnedLine(const QString &, const QString &) override {}
    void removeFirstLines(const QString &, qsizetype) override {}
    // Line lists keep nothing, so appended lines never come back and removing lines has no effect.
    QStringList lines(const QString &) const override { return {}; }
    void setTabShown(int, bool) override {}
    // Every tab reads as shown and page 0 as the active one.
    bool isTabShown(int) const override { return true; }
    void setActivePage(int) override {}
    int activePage() const override { return 0; }
    // Pictures are never stored: setPicture reports failure and picture returns an empty name.
    bool setPicture(const QString &, const QString &) override { return false; }
    QString picture(const QString &) const override { return {}; }
    void onClick(const QString &, QObject *, std::function<void()>) override {}
    void onChange(const QString &, QObject *, std::function<void()>) override {}
    void onShown(const QString &, QObject *, std::function<void()>) override {}
    void onClosed(const QString &, QObject *, std::function<void()>) override {}
    void setViewsDimmed(bool) override {}
    bool viewsDimmed() const override { return false; }
    void setPageDimmed(int, bool) override {}
    bool isPageDimmed(int) const override { return false; }
    void resetViews() override {}
    void setToolTip(const QString &, const QString &) override {}
    QString toolTip(const QString &) const override { return {}; }
    void setFocus(const QString &) override {}
    void closeWindow(const QString &) override {}
    void showWindow(const QString &) override {}
    void repaint() override {}
    void notify(const QString &, const QString &) override {}
    void alert(const QString &) override {}
    // With no window to wait for, the action runs before whenBuilt returns, and the owner object
    // plays no part.
    void whenBuilt(const QString &, QObject *, std::function<void()> action) override { action(); }
    QSize pictureSize(const QString &) const override { return {}; }
    void clearPicture(const QString &, Colour) override {}
    void fillRectangle(const QString &, const QRect &, Colour) override {}
    void drawPolyline(const QString &, const QList<QPoint> &, Colour, int) override {}
    void drawText(const QString &, QPoint, const QString &, Colour) override {}
    void drawTitle(const QString &, QPoint, const QString &, Colour) override {}

private:
    // Control name to caption; the only state this screen keeps.
    QHash<QString, QString> m_captions;
};
} // namespace korvel::test
