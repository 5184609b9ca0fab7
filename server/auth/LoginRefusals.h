#pragma once

#include <QSet>
#include <QString>

namespace korvel::server
{

// The refused logins since the last summary, for one line of the log per interval instead of one per
// attempt: how many, from how many addresses, for which names, and how many were refused unchecked.
// The addresses and names remembered are bounded.
class LoginRefusals final
{
public:
    // checked: false when the login was refused for the queue or the address's share, without a check.
    void add(const QString &address, const QString &user, bool checked);
    // The line of the last seconds, empty when none was refused; heldBack is how many addresses and
    // names the throttle holds back. The counts start again.
    QString summary(double seconds, qsizetype heldBack);

private:
    int m_refused = 0;
    int m_unchecked = 0;
    QSet<QString> m_addresses;
    QSet<QString> m_names;
};

} // namespace korvel::server
