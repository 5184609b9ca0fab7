/*
 * Builds the confirmation texts for commands sent to a device. stepLines and relayLines compare
 * toSend with lastRead output by output, and changeList chooses between them by Outputs.
 * switchingQuestion and settingsQuestion wrap the lines with forDevice. doneText describes the
 * result after sending. Each loop stops at the shorter of toSend and names, and a lastRead shorter
 * than that counts its missing outputs as off.
 */
#include "control/ChangeQuestion.h"

namespace korvel::ChangeQuestion
{

namespace
{
QString joined(const QStringList &names)
{
    return names.join(QStringLiteral(", "));
}

QStringList stepLines(const Switching &s)
{
    QStringList in;
    QStringList out;
    for (size_t k = 0; k < s.toSend.size() && k < size_t(s.names.size()); ++k) {
        // Example: names C1 and C2, toSend {on, off}, lastRead {off, on}. C1 goes into "in" and C2
        // into "out".
        const bool before = s.lastRead && k < s.lastRead->size() && (*s.lastRead)[k];
        // With no state read, every ticked step goes into "in" and "out" stays empty.
        if (s.toSend[k] && (!s.lastRead || !before))
            in << s.names[qsizetype(k)];
        else if (!s.toSend[k] && s.lastRead && before)
            out << s.names[qsizetype(k)];
    }
    QStringList lines;
    // With the state unknown, the lines do not list the steps that go out, because every unticked
    // step is said to go out.
    if (!s.lastRead) {
        lines << QStringLiteral("İşaretli olmayan her adım devreden çıkacak.");
        lines << (in.isEmpty() ? QStringLiteral("Hiçbir adım devrede olmayacak.")
                               : QStringLiteral("Devrede olacak: ") + joined(in));
        return lines;
    }
    if (!in.isEmpty())
        lines << QStringLiteral("Devreye girecek: ") + joined(in);
    if (!out.isEmpty())
        lines << QStringLiteral("Devreden çıkacak: ") + joined(out);
    // With the state known and no step differing, a single line says nothing changes.
    if (lines.isEmpty())
        lines << QStringLiteral("Hiçbir adım değişmeyecek.");
    return lines;
}

QStringList relayLines(const Switching &s)
{
    QStringList lines;
    if (!s.lastRead)
        lines << QStringLiteral("İşaretli olmayan her röle bırakılacak.");
    for (size_t k = 0; k < s.toSend.size() && k < size_t(s.names.size()); ++k) {
        const QString &name = s.names[qsizetype(k)];
        if (!s.lastRead) {
            if (s.toSend[k])
                lines << name + QStringLiteral(" çekilecek");
            continue;
        }
        const bool before = k < s.lastRead->size() && (*s.lastRead)[k];
        if (s.toSend[k] != before)
            lines << name + (s.toSend[k] ? QStringLiteral(" çekilecek") : QStringLiteral(" bırakılacak"));
    }
    // The expected count is the lines before any output line: 0 when the state is known, 1 (the
    // warning) when not. So the fallback line appears only when no relay was named.
    if (lines.size() == (s.lastRead ? 0 : 1))
        lines << (s.lastRead ? QStringLiteral("Hiçbir röle değişmeyecek.")
                             : QStringLiteral("Hiçbir röle çekilmeyecek."));
    return lines;
}
} // namespace

QString doneText(const Switching &s)
{
    QStringList on;
    QStringList off;
    for (size_t k = 0; k < s.toSend.size() && k < size_t(s.names.size()); ++k) {
        const bool before = s.lastRead && k < s.lastRead->size() && (*s.lastRead)[k];
        // With the state known, unchanged outputs are skipped. With none, every output lands in on
        // or off.
        if (s.lastRead && s.toSend[k] == before)
            continue;
        (s.toSend[k] ? on : off) << s.names[qsizetype(k)];
    }
    QStringList parts;
    if (s.outputs == Outputs::Relays) {
        if (!on.isEmpty())
            parts << joined(on) + QStringLiteral(" çekildi");
        if (!off.isEmpty())
            parts << joined(off) + QStringLiteral(" bırakıldı");
        return parts.isEmpty() ? QStringLiteral("hiçbir röle değişmedi") : parts.join(QStringLiteral(", "));
    }
    // With the state unknown, the steps that went out are not named; only the ticked ones are.
    if (!s.lastRead) {
        return on.isEmpty()
                   ? QStringLiteral("bütün adımlar devreden çıkarıldı")
                   : joined(on) + QStringLiteral(" devreye alındı, diğer adımlar devreden çıkarıldı");
    }
    if (!on.isEmpty())
        parts << joined(on) + QStringLiteral(" devreye alındı");
    if (!off.isEmpty())
        parts << joined(off) + QStringLiteral(" devreden çıkarıldı");
    return parts.isEmpty() ? QStringLiteral("hiçbir adım değişmedi") : parts.join(QStringLiteral(", "));
}

QStringList changeList(const Switching &switching)
{
    QStringList lines;
    if (!switching.lastRead)
        lines << QStringLiteral("Cihazın şu anki durumu bilinmiyor: seçildiğinden beri cihazdan okunmadı.");
    lines << (switching.outputs == Outputs::Steps ? stepLines(switching) : relayLines(switching));
    return lines;
}

QString forDevice(const QString &serial, const QString &question)
{
    // The serial number is trimmed before it heads the question.
    return QStringLiteral("Cihaz: ") + serial.trimmed() + u'\n' + question;
}

QString switchingQuestion(const QString &serial, const Switching &switching)
{
    return forDevice(serial, changeList(switching).join(u'\n') + QStringLiteral("\n\nGönderilsin mi?"));
}

QString settingsQuestion(const QString &serial, const QStringList &changes, const QStringList &doubts)
{
    QStringList parts;
    if (!changes.isEmpty())
        parts << QStringLiteral("Cihazın bildirdiği değerler değişecek:\n") + changes.join(u'\n');
    if (!doubts.isEmpty())
        parts << QStringLiteral("Gönderilecek değerlerden bazıları cihazdan okunmadı ya da izin verilen "
                                "aralığın dışında:\n") +
                     doubts.join(u'\n');
    // Any doubt turns the final question into "Yine de gönderilsin mi?". With no changes and no
    // doubts, the question is all that follows the device line.
    const QString ask = doubts.isEmpty() ? QStringLiteral("\n\nGönderilsin mi?")
                                         : QStringLiteral("\n\nYine de gönderilsin mi?");
    return forDevice(serial, parts.join(QStringLiteral("\n\n")) + ask);
}

} // namespace korvel::ChangeQuestion
