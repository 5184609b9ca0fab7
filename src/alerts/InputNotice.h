#pragma once

#include <QString>
#include <optional>

namespace korvel
{

class ReplyText;

// An "input" notice: a device's serial number, then seven "$"-ended items and the mask of its digital
// inputs, as one field. korvel-server's seventh item is the mask before the change.
struct InputNotice {
    QString serial;
    QString maskText;
    QString previousText = {};

    // The mask as an integer; nothing when the text is no whole number.
    std::optional<qint32> mask() const;
    // What changed, input by input: "Giriş 3 açıldı, Giriş 5 kapandı"; empty when the mask before is
    // unknown or nothing of inputs 1 to 8 changed.
    QString change() const;
    // The inputs that are set: "Girişler: 1, 3".
    QString setInputs() const;
    // What the history keeps of it: the change first, when known, then the inputs that are set.
    QString eventText() const;
    // The change as eventText() put it; empty for an event that named none.
    static QString changeOfEventText(const QString &text);
    // Whether input n (1 to 8) is set in the mask.
    static bool isSet(qint32 mask, int input) { return (mask >> (input - 1)) & 1; }

    // Reads the notice at the head of the text: the tag and the character after it, the serial number
    // and its 0x01, everything up to and including the seventh "$", then the mask and its 0x01. What
    // follows is left for the next reply.
    static InputNotice read(ReplyText &text);
};

} // namespace korvel
