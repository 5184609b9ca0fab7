#pragma once

#include <QObject>
#include <QString>

namespace korvel
{

// Tells of every command and settings write that went out to a device, in the user's words, so that
// what the user did is kept (the history's trail of the user's own acts).
class SentCommands final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void notify(const QString &serial, const QString &what) { Q_EMIT sent(serial.trimmed(), what); }

Q_SIGNALS:
    // A command or write went out to the device `serial`; `what` says what it does ("C3 devreye alındı",
    // "CT (Akım Trafosu): 200 → 250 yazıldı").
    void sent(const QString &serial, const QString &what);
};

} // namespace korvel
