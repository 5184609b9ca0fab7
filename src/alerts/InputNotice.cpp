/*
 * Reads an "input" notice into a serial number and two mask texts, and turns those masks into the
 * text the history keeps. change compares the current mask with the mask before, bit by bit over
 * inputs 1 to 8. setInputs lists the set bits. eventText joins the two with a separator that
 * changeOfEventText later splits on.
 */
#include "alerts/InputNotice.h"

#include "core/NumberText.h"
#include "link/ReplyText.h"

#include <QStringList>

namespace korvel
{

std::optional<qint32> InputNotice::mask() const
{
    return parseInt32(maskText);
}

namespace
{
// eventText writes this separator and changeOfEventText searches for it, so both must use this one
// constant.
const QString changeSeparator = QStringLiteral(" — ");
} // namespace

QString InputNotice::change() const
{
    const auto now = mask();
    const auto before = parseInt32(previousText);
    // If either mask is unreadable, the change is empty, so eventText falls back to the set inputs
    // alone.
    if (!now || !before)
        return {};
    QStringList changes;
    // Example: now 5 (bits 1 and 3), before 1 (bit 1). Only input 3 differs and it is set now,
    // giving "Giriş 3 açıldı". Bits above the eighth are never looked at.
    for (int input = 1; input <= 8; ++input) {
        if (isSet(*now, input) != isSet(*before, input))
            changes << QStringLiteral("Giriş %1 %2")
                           .arg(input)
                           .arg(isSet(*now, input) ? QStringLiteral("açıldı") : QStringLiteral("kapandı"));
    }
    return changes.join(QStringLiteral(", "));
}

QString InputNotice::setInputs() const
{
    QStringList set;
    if (const auto now = mask()) {
        for (int input = 1; input <= 8; ++input) {
            if (isSet(*now, input))
                set << QString::number(input);
        }
    }
    return QStringLiteral("Girişler: %1").arg(set.join(QStringLiteral(", ")));
}

QString InputNotice::eventText() const
{
    const QString changed = change();
    return changed.isEmpty() ? setInputs() : changed + changeSeparator + setInputs();
}

QString InputNotice::changeOfEventText(const QString &text)
{
    const qsizetype end = text.indexOf(changeSeparator);
    // The prefix test rejects a text that begins "Girişler: ", because an "l" follows "Giriş"
    // there, not a space, so an event with no change yields an empty string.
    return end > 0 && text.startsWith(QStringLiteral("Giriş ")) ? text.left(end) : QString();
}

InputNotice InputNotice::read(ReplyText &text)
{
    InputNotice notice;
    text.drop(QStringLiteral("input").size() + 1);
    notice.serial = text.takeField();
    // A missing "$" removes nothing, as a search that finds nothing deletes nothing.
    for (int i = 0; i < 7; ++i) {
        const qsizetype dollar = text.rest().indexOf(QLatin1Char('$'));
        if (dollar >= 0) {
            // Each round drops through one "$" while any is left, so with fewer than seven,
            // previousText stays empty and change() gives nothing.
            if (i == 6)
                notice.previousText = text.rest().left(dollar).toString();
            text.drop(dollar + 1);
        }
    }
    notice.maskText = text.takeField();
    return notice;
}

} // namespace korvel
