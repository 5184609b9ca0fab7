#pragma once

#include "server/devices/DeviceRequests.h"
#include "server/field/FieldPlan.h"

#include <QString>

#include <optional>

namespace korvel::server
{

class Clock;
class DeviceModel;
class Directory;
class FieldGateway;
struct Request;
struct UserAccount;

// What one request of a logged-in user comes to.
struct Outcome : DeviceAnswer {
    // The device is off line: it was told so and nothing was done.
    bool deviceOffline = false;
    // A field device's registers to read or write; the replies come when it has answered.
    std::optional<FieldPlan> field;
    const DeviceModel *fieldDevice = nullptr;
};

// Answers the requests of a logged-in user: checks the rights bits the user was given in
// "tblhaklar" and the devices it may see, then hands a device's request to its simulation or, for a
// device on a Modbus link, turns it into register operations through the device's map.
class RequestHandler final
{
public:
    RequestHandler(Directory &directory, const Clock &clock) : m_directory(directory), m_devices(clock) {}
    // The devices on Modbus links: their requests become register operations.
    void setField(const FieldGateway *field) { m_field = field; }

    // messagesDelivered counts the user's messages this connection has been given (numbered as
    // UserAccount::messagesDropped says): "yenimesajiste" answers only the later ones and moves it on.
    // Without it every waiting message is answered.
    Outcome handle(UserAccount &user, const Request &request, qint64 *messagesDelivered = nullptr);
    // Whether the request switches, writes or resets a device: the commands the audit log records.
    static bool changesDevice(const QString &verb);

private:
    Directory &m_directory;
    DeviceRequests m_devices;
    const FieldGateway *m_field = nullptr;
};

} // namespace korvel::server
