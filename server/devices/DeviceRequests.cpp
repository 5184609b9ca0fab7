/*
 * Dispatches each request by its verb and by the kind of device, as told by isMeterReader, isRelay
 * and isAnalyzer; any mismatch is refused with the same notHere message. Reads go through
 * ReplyBuilder and come back as replies. Commands change the DeviceModel and return an empty
 * answer. The output-relay commands note the input byte before switching and set inputsChanged
 * only when it differs. Every time used comes from the shared clock, and period reports use the
 * recorded counters, which device resets do not touch.
 */
#include "server/devices/DeviceRequests.h"

#include "server/core/Clock.h"
#include "server/devices/DateText.h"
#include "server/devices/MeterReadout.h"
#include "server/devices/ReplyBuilder.h"
#include "server/net/Request.h"

#include <algorithm>

namespace korvel::server
{

namespace
{

// An answer with a refusal and no replies; the caller can tell it apart from success by the
// non-empty text.
DeviceAnswer refuse(const QString &why)
{
    DeviceAnswer a;
    a.refusal = why;
    return a;
}

DeviceAnswer reply(QByteArray bytes)
{
    DeviceAnswer a;
    a.replies.append(std::move(bytes));
    return a;
}

} // namespace

// A verb's position in the table is its settings word, so "sabitrestartyaz" gives 9, the word
// whose third byte DeviceModel::automaticSwitching reads.
int DeviceRequests::settingsWord(const QString &verb)
{
    static const char16_t *const writers[] = {
        u"sabitakimgrlmyaz", u"sabitkonsureyaz", u"sabitbankmodyaz", u"sabitilkkva1yaz", u"sabitilkkva3yaz",
        u"sabitcosmin1yaz",  u"sabitcosmax1yaz", u"sabitcosmin3yaz", u"sabitcosmax3yaz", u"sabitrestartyaz"};
    for (int i = 0; i < 10; ++i) {
        if (verb == QStringView(writers[i]))
            return i;
    }
    return -1;
}

DeviceAnswer DeviceRequests::answer(const Request &request, DeviceModel &device) const
{
    const QString &verb = request.verb;
    const QDateTime now = m_clock.now();
    const qint64 ms = now.toMSecsSinceEpoch();
    const QString notHere = QStringLiteral("\"%1\" does not apply to a %2").arg(verb, device.entry().type);

    if (verb == u"AARdegerlerioku") {
        if (device.isMeterReader())
            return refuse(notHere);
        return reply(ReplyBuilder::relayCurrents(device, now));
    }
    if (verb == u"roleaktif") {
        // A negative rawByte means the byte is absent. A relay takes bits 4 to 6 as its trip mask:
        // 0x50 gives 5, which trips phases 1 and 3. An analyzer takes bit 4 as its first output
        // relay and bit 5 as its second.
        const int mask = request.rawByte(1);
        if (mask < 0)
            return refuse(QStringLiteral("\"roleaktif\" without its relay byte"));
        DeviceAnswer o;
        if (device.isRelay()) {
            device.setTripMask(mask >> 4);
        } else if (device.isAnalyzer()) {
            // The relay contacts are wired back to inputs 7 and 8, so the inputs are read before
            // and after switching; inputsChanged stays null when the byte ends up the same.
            o.previousInputs = device.inputs();
            device.setOutputRelays(mask & 16, mask & 32);
            o.inputsChanged = device.inputs() != o.previousInputs ? &device : nullptr;
        } else {
            return refuse(notHere);
        }
        return o;
    }
    // Meter readers and analyzers both give period reports; the tag alone tells the client which
    // report it is.
    if (verb == u"sayac")
        return device.isMeterReader() ? meterReading(request, device) : refuse(notHere);
    if (verb == u"reaktifener")
        return device.isRelay() ? refuse(notHere)
                                : periodReport(request, device, QStringLiteral("reaktifenerji"));
    if (verb == u"sycreaktfener")
        return device.isRelay() ? refuse(notHere)
                                : periodReport(request, device, QStringLiteral("tedassycal"));

    if (verb == u"enertum") {
        if (device.isRelay())
            return reply(ReplyBuilder::relayValues(device, now));
        // The whole instantaneous block, frequency and inputs included: the client has no button
        // that asks for slots 15 to 35 on their own.
        return device.isAnalyzer() ? reply(ReplyBuilder::analyzerValues(device, ms, 0, 35)) : refuse(notHere);
    }
    // Every verb below applies only to analyzers, so relays and meter readers are refused here
    // once.
    if (!device.isAnalyzer())
        return refuse(notHere);

    if (verb == u"cosfi")
        return reply(ReplyBuilder::analyzerValues(device, ms, 15, 35));
    if (verb == u"enerharcanan")
        return reply(ReplyBuilder::analyzerValues(device, ms, 36, 51));
    if (verb == u"kondasatordurum")
        return reply(ReplyBuilder::capacitorStates(device, ms));
    if (verb == u"sabitiste")
        return reply(ReplyBuilder::settings(device));
    if (verb == u"harmonikbir" || verb == u"harmonikiki" || verb == u"harmonikuc") {
        const int phase = verb == u"harmonikbir" ? 0 : verb == u"harmonikiki" ? 1 : 2;
        return reply(ReplyBuilder::harmonics(device, ms, phase));
    }
    if (const int word = settingsWord(verb); word >= 0)
        return writeSettings(request, device, word);
    if (verb == u"kondansatorcek") {
        const auto bytes = request.fourBytes();
        if (!bytes)
            return refuse(QStringLiteral("\"kondansatorcek\" with fields that are not bytes"));
        const auto &b = *bytes;
        // Three bytes of 255 select the eight-relay panel, and the fourth byte is then its step
        // mask. Otherwise each 255 keeps its group: {255, 3, 255, 255} switches in steps 1 and 2
        // of group 2 only and puts the bank in manual.
        if (b[0] == 255 && b[1] == 255 && b[2] == 255)
            device.switchFirstSteps(b[3]);
        else
            device.switchCapacitors({b[0] == 255 ? -1 : b[0], b[1] == 255 ? -1 : b[1],
                                     b[2] == 255 ? -1 : b[2], b[3] == 255 ? -1 : b[3]});
        // An empty answer has no replies and no refusal, so it counts as accepted.
        return {};
    }
    if (verb == u"resetle") {
        // The four fields must parse as bytes even though their values are not used.
        if (!request.fourBytes())
            return refuse(QStringLiteral("\"resetle\" with fields that are not bytes"));
        device.reset(ms);
        return {};
    }
    if (verb == u"rolektifg") {
        const int selection = request.rawByte(1);
        if (selection < 0)
            return refuse(QStringLiteral("\"rolektifg\" without its relay byte"));
        DeviceAnswer o;
        o.previousInputs = device.inputs();
        // 3 is the first relay, 4 the second, 5 both; anything else, such as the 2 that the client sends
        // with neither relay on, releases both.
        device.setOutputRelays(selection == 3 || selection == 5, selection == 4 || selection == 5);
        o.inputsChanged = device.inputs() != o.previousInputs ? &device : nullptr;
        return o;
    }
    return refuse(notHere);
}

// The word comes from settingsWord, so it is always 0 to 9, inside the 13 stored words.
DeviceAnswer DeviceRequests::writeSettings(const Request &request, DeviceModel &device, int word) const
{
    const auto bytes = request.fourBytes();
    if (!bytes)
        return refuse(QStringLiteral("\"%1\" with fields that are not bytes").arg(request.verb));
    device.writeSettingsWord(word, *bytes);
    return {};
}

DeviceAnswer DeviceRequests::periodReport(const Request &request, DeviceModel &device,
                                          const QString &tag) const
{
    const QDate first = DateText::parse(request.field(1));
    const QDate second = DateText::parse(request.field(2));
    if (!first.isValid() || !second.isValid())
        return refuse(QStringLiteral("unreadable date \"%1\" or \"%2\"")
                          .arg(request.field(1).left(40), request.field(2).left(40)));
    const QDateTime now = m_clock.now();
    // From the start of the first day to the end of the second, never past now.
    const QDateTime from = std::min(DateText::startOfDay(first, now), now);
    const QDateTime to = std::min(DateText::startOfDay(second.addDays(1), now), now);
    // The report gets the recorded totals at both ends, so a device reset inside the span does not
    // change it.
    return reply(ReplyBuilder::periodReport(
        tag, device.entry().serial, request.field(1).trimmed(), request.field(2).trimmed(),
        device.recorded(from.toMSecsSinceEpoch()), device.recorded(to.toMSecsSinceEpoch())));
}

DeviceAnswer DeviceRequests::meterReading(const Request &request, DeviceModel &device) const
{
    const QString utility = request.field(1);
    const QString record = request.field(2);
    // Both flags must be known: "tdsEvt" adds a utility period report, and "kytevt" also stores
    // now as the utility reading.
    if ((utility != u"tdshyr" && utility != u"tdsEvt") || (record != u"kythyr" && record != u"kytevt"))
        return refuse(QStringLiteral("\"sayac\" with unknown flags"));
    const QDateTime now = m_clock.now();
    DeviceAnswer o;
    // The utility's period report goes first: the client copies its ratios when the readout's totals
    // arrive.
    if (utility == u"tdsEvt") {
        const QDateTime since = device.lastUtilityReading(now);
        const QString format = QStringLiteral("dd.MM.yyyy");
        o.replies.append(ReplyBuilder::periodReport(
            QStringLiteral("tedassycal"), device.entry().serial, since.toString(format), now.toString(format),
            device.recorded(since.toMSecsSinceEpoch()), device.recorded(now.toMSecsSinceEpoch())));
        // Once now is stored as the utility reading, the next "tdsEvt" report starts from here
        // instead of the first of the month.
        if (record == u"kytevt")
            device.recordUtilityReading(now);
    }
    for (const QString &part : MeterReadout::build(device, now))
        o.replies.append(ReplyBuilder::readout(part));
    // The totals go last and use the counters since the device's last reset, unlike the recorded
    // counters in the period report.
    o.replies.append(ReplyBuilder::meterTotals(device.counters(now.toMSecsSinceEpoch())));
    return o;
}

} // namespace korvel::server
