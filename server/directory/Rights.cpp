#include "server/directory/Rights.h"

#include "server/devices/DeviceModel.h"
#include "server/directory/ServerConfig.h"
#include "server/net/Request.h"

namespace korvel::server::Rights
{

namespace
{

struct Right {
    int field; // 0..5, the position in "tblhaklar"
    int bit;   // bit value
};

std::optional<Right> requiredRight(const Request &r,
                                   const std::optional<std::array<quint8, 4>> &capacitorBytes)
{
    struct Rule {
        const char16_t *verb;
        Right right;
    };
    static const Rule rules[] = {
        {u"rolektifg", {0, 1}},        {u"roleaktif", {0, 1}},        {u"sabitleriyaz", {0, 1}},
        {u"enerharcanan", {1, 1}},     {u"reaktifener", {1, 2}},      {u"harmonikbir", {2, 1}},
        {u"harmonikiki", {2, 2}},      {u"harmonikuc", {2, 4}},       {u"kondasatordurum", {3, 2}},
        {u"sabitilkkva1yaz", {4, 1}},  {u"sabitilkkva3yaz", {4, 1}},  {u"sabitakimgrlmyaz", {4, 2}},
        {u"sabitkonsureyaz", {4, 4}},  {u"sabitbankmodyaz", {4, 8}},  {u"sabitcosmin1yaz", {4, 16}},
        {u"sabitcosmax1yaz", {4, 16}}, {u"sabitcosmin3yaz", {4, 16}}, {u"sabitcosmax3yaz", {4, 16}},
        {u"sabitrestartyaz", {4, 32}}, {u"resetle", {4, 64}},         {u"sabitiste", {4, 128}},
        {u"sycreaktfener", {5, 4}},
    };
    // The eight-relay panel sends the capacitor command with three groups of 255; it is a relay command.
    if (r.verb == u"kondansatorcek") {
        const auto &b = *capacitorBytes;
        const bool relayPanel = b[0] == 255 && b[1] == 255 && b[2] == 255;
        return relayPanel ? Right{0, 1} : Right{3, 1};
    }
    // A plain meter reading needs no right: the client offers it on a button that no right governs.
    if (r.verb == u"sayac")
        return r.field(1) == u"tdshyr" ? std::nullopt : std::optional<Right>(Right{5, 2});
    for (const Rule &rule : rules) {
        if (r.verb == QStringView(rule.verb))
            return rule.right;
    }
    return std::nullopt;
}

// The view right ("haklar", first field) whose view a value request feeds, as a bit value: 1 the
// analyzer's instantaneous values view, 2 its relay panel. 0 when no view right governs it.
int requiredView(const QString &verb, const DeviceModel &device)
{
    if (device.isAnalyzer() && (verb == u"enertum" || verb == u"cosfi"))
        return 1;
    if (verb == u"rolektifg")
        return 2;
    return 0;
}

} // namespace

QString commandRefusal(const UserAccount &user, const Request &request,
                       const std::optional<std::array<quint8, 4>> &capacitorBytes)
{
    const auto right = requiredRight(request, capacitorBytes);
    if (!right || (user.commandRights[size_t(right->field)] & right->bit))
        return {};
    return QStringLiteral("\"%1\" needs right %2 of field %3")
        .arg(request.verb)
        .arg(right->bit)
        .arg(right->field + 1);
}

QString viewRefusal(const UserAccount &user, const QString &verb, const DeviceModel &device)
{
    const int view = requiredView(verb, device);
    if (!view || (user.viewRights[0] & view))
        return {};
    return QStringLiteral("\"%1\" needs view right %2 of field 1").arg(verb).arg(view);
}

} // namespace korvel::server::Rights
