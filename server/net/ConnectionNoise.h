#pragma once

#include <QHash>
#include <QMap>
#include <QString>

namespace korvel::server
{

class ServerLog;

// What connections do before they log in is anyone's noise: refused requests and connections that
// end are counted per address, and summarized once per interval instead of a line each. The
// busiest addresses get a line each with their reasons, the others one line together; the table of
// addresses and the reasons told apart are bounded, so a flood from invented addresses costs a
// bounded amount of memory.
class ConnectionNoise final
{
public:
    void refused(const QString &address, const QString &why, const QString &verb);
    void ended(const QString &address, const QString &reason);
    // The lines of what was counted in the last seconds; the counts start again.
    void summarize(const ServerLog &log, double seconds);

private:
    struct Counts {
        int ended = 0;
        int refused = 0;
        QMap<QString, int> endReasons;
        QMap<QString, int> refusals;
        QString firstVerb;
        bool hasVerb = false;
    };
    Counts &of(const QString &address);

    QHash<QString, Counts> m_addresses;
};

} // namespace korvel::server
