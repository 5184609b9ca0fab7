#pragma once

#include <QString>

#include <array>
#include <optional>

namespace korvel::server
{

class DeviceModel;
struct Request;
struct UserAccount;

// The rights a request needs: the command rights of "tblhaklar", whose bits also enable the client's
// buttons, and the view rights of "haklar" for the values that feed a view.
namespace Rights
{
// Why the user may not send the command; empty when it may, or when no right governs the request. The
// capacitor command's right depends on its values, so it is judged on the bytes the command will use
// (capacitorBytes, given for "kondansatorcek").
QString commandRefusal(const UserAccount &user, const Request &request,
                       const std::optional<std::array<quint8, 4>> &capacitorBytes);
// Why the user may not read these values of the device; empty when it may.
QString viewRefusal(const UserAccount &user, const QString &verb, const DeviceModel &device);
} // namespace Rights

} // namespace korvel::server
