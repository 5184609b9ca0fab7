#pragma once

#include "server/devices/DeviceModel.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace korvel::server
{

class Clock;
struct Request;

// What a simulated device made of a request.
struct DeviceAnswer {
    QList<QByteArray> replies;
    // Why it was refused; empty when it was not. A refused request changes nothing.
    QString refusal;
    // A device whose inputs the request changed (its output relays are wired back to inputs).
    DeviceModel *inputsChanged = nullptr;
    quint8 previousInputs = 0;
};

// The simulated devices' side of the requests: reads their values, runs their commands and settings
// writes, and builds their period reports and meter readouts. A request of a kind the device is not
// (a meter readout from an analyzer, say) is refused and changes nothing. Rights and visibility are
// checked before a request comes here.
class DeviceRequests final
{
public:
    explicit DeviceRequests(const Clock &clock) : m_clock(clock) {}

    DeviceAnswer answer(const Request &request, DeviceModel &device) const;
    // The settings word (0 to 9) that a settings writer writes, or -1 for any other verb.
    static int settingsWord(const QString &verb);

private:
    DeviceAnswer writeSettings(const Request &request, DeviceModel &device, int word) const;
    DeviceAnswer periodReport(const Request &request, DeviceModel &device, const QString &tag) const;
    DeviceAnswer meterReading(const Request &request, DeviceModel &device) const;

    const Clock &m_clock;
};

} // namespace korvel::server
