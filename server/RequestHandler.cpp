/*
 * Turns one logged-in user's request into an Outcome: replies to queue, a refusal to log, a field
 * request to send, or an answer from the simulated models. ping and yenimesajiste are answered
 * from the account alone. Any other verb must be a device verb or sabitleriyaz, and must pass the
 * user's command rights. Then it must name a device the user sees, online and allowed by view
 * rights. A device the gateway maps goes to the field; the rest are answered by m_devices.
 */
#include "server/RequestHandler.h"

#include "server/devices/ReplyBuilder.h"
#include "server/directory/Directory.h"
#include "server/directory/Rights.h"
#include "server/directory/UserReplies.h"
#include "server/field/FieldGateway.h"
#include "server/field/FieldRequests.h"
#include "server/net/Request.h"

#include <algorithm>

namespace korvel::server
{

namespace
{

// True for the fixed device verbs, and for any verb that DeviceRequests::settingsWord maps to a
// non-negative word.
bool isDeviceVerb(const QString &verb)
{
    static const char16_t *const verbs[] = {
        u"enertum",         u"cosfi",       u"enerharcanan", u"kondasatordurum",
        u"sabitiste",       u"harmonikbir", u"harmonikiki",  u"harmonikuc",
        u"kondansatorcek",  u"resetle",     u"rolektifg",    u"roleaktif",
        u"AARdegerlerioku", u"sayac",       u"reaktifener",  u"sycreaktfener"};
    for (const char16_t *v : verbs) {
        if (verb == QStringView(v))
            return true;
    }
    return DeviceRequests::settingsWord(verb) >= 0;
}

Outcome refuse(const QString &why)
{
    Outcome o;
    o.refusal = why;
    return o;
}

Outcome answer(QByteArray reply)
{
    Outcome o;
    o.replies.append(std::move(reply));
    return o;
}

} // namespace

// The verbs that act on a device rather than read it; ClientSession audits exactly these.
bool RequestHandler::changesDevice(const QString &verb)
{
    static const char16_t *const commands[] = {u"rolektifg", u"roleaktif", u"kondansatorcek", u"resetle",
                                               u"sabitleriyaz"};
    for (const char16_t *c : commands) {
        if (verb == QStringView(c))
            return true;
    }
    return DeviceRequests::settingsWord(verb) >= 0;
}

Outcome RequestHandler::handle(UserAccount &user, const Request &request, qint64 *messagesDelivered)
{
    const QString &verb = request.verb;
    if (verb == u"ping")
        return answer(ReplyBuilder::reply(QStringLiteral("pong")));
    if (verb == u"yenimesajiste") {
        // Field 0 must equal the account name exactly.
        if (request.field(0) != user.name)
            return refuse(QStringLiteral("messages of another user asked for"));
        Outcome o;
        // Messages dropped before this connection saw them are gone; the rest it has not had yet.
        const qint64 first = messagesDelivered ? *messagesDelivered - user.messagesDropped : 0;
        // Example: the user had 2 dropped and 3 kept, and this connection saw 5. One new message
        // makes first = 5 - 2 = 3, so only index 3 is sent and the count becomes 2 + 4 = 6. If
        // more were dropped than the connection saw, first is negative and starts at 0.
        for (qsizetype i = std::max<qint64>(first, 0); i < user.messages.size(); ++i)
            o.replies.append(UserReplies::message(user.messages[i]));
        if (messagesDelivered)
            *messagesDelivered = user.messagesDropped + user.messages.size();
        return o;
    }
    if (!isDeviceVerb(verb) && verb != u"sabitleriyaz")
        return refuse(QStringLiteral("unknown request \"%1\"").arg(verb.left(40)));

    // Parsed once: the right is checked on the values the command acts on.
    std::optional<DeviceModel::Word> capacitorBytes;
    if (verb == u"kondansatorcek") {
        capacitorBytes = request.fourBytes();
        if (!capacitorBytes)
            return refuse(QStringLiteral("\"kondansatorcek\" with fields that are not bytes"));
    }
    if (const QString refusal = Rights::commandRefusal(user, request, capacitorBytes); !refusal.isEmpty())
        return refuse(refusal);
    // Carries no device and no values; the relay keeps its settings.
    if (verb == u"sabitleriyaz")
        return {};

    const QString serial = request.field(0).trimmed();
    DeviceModel *device = m_directory.find(serial);
    // An unknown serial and one the user cannot see get the same offline reply; only the refusal,
    // which is logged, tells them apart.
    if (!device || !m_directory.sees(user, *device)) {
        Outcome o = answer(ReplyBuilder::offline(serial.left(20)));
        o.refusal = QStringLiteral("device \"%1\" is not one of the user's").arg(serial.left(20));
        return o;
    }
    // Not a refusal: deviceOffline lets the session audit the command as off line.
    if (!device->entry().online) {
        Outcome o = answer(ReplyBuilder::offline(device->entry().serial));
        o.deviceOffline = true;
        return o;
    }
    if (const QString refusal = Rights::viewRefusal(user, verb, *device); !refusal.isEmpty())
        return refuse(refusal);
    Outcome o;
    // A null gateway or a device without a register map is answered from the simulated models.
    if (const RegisterMap *map = m_field ? m_field->map(*device) : nullptr) {
        QString refusal;
        o.field = FieldRequests::plan(request, *device, *map, &refusal);
        if (!o.field)
            return refuse(refusal);
        o.fieldDevice = device;
        return o;
    }
    // Outcome derives from DeviceAnswer, so the simulated answer fills its base part and leaves
    // the rest at its defaults.
    static_cast<DeviceAnswer &>(o) = m_devices.answer(request, *device);
    return o;
}

} // namespace korvel::server
