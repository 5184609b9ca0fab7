#pragma once

#include <QString>

namespace korvel::server
{

// How the server reaches a device: its own simulation, or a field device over Modbus TCP (a gateway or
// the device itself) or Modbus RTU on a serial line.
struct DeviceLink {
    enum class Kind { Simulated, ModbusTcp, ModbusRtu };
    Kind kind = Kind::Simulated;
    QString address; // "HOST:PORT" or the serial device
    int unit = 1;
    int baud = 9600;
    char parity = 'N';
    bool simulated() const { return kind == Kind::Simulated; }
    // What names the line: devices with the same one share its queue.
    QString line() const
    {
        return kind == Kind::ModbusTcp ? QStringLiteral("tcp:") + address : QStringLiteral("rtu:") + address;
    }
};

// A device as the configuration lists it and the client's device list shows it.
struct DeviceEntry {
    QString group;
    QString type; // "VNA310", "VNR420", "VNM530" or anything else
    QString name;
    QString serial;
    bool online = true;
    int row = 0; // value-table row of its "cihazenerji" records
    DeviceLink link;
};

} // namespace korvel::server
