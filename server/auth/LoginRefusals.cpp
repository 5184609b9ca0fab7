/*
 * Counts refused logins between summaries: add() raises the totals and gathers distinct addresses
 * and truncated names up to a fixed bound, and summary() turns them into one line and starts the
 * counts again.
 */
#include "server/auth/LoginRefusals.h"

#include <QStringList>

namespace korvel::server
{

namespace
{

constexpr qsizetype remembered = 10'000;

} // namespace

void LoginRefusals::add(const QString &address, const QString &user, bool checked)
{
    ++m_refused;
    if (!checked)
        ++m_unchecked;
    // Past the bound, new addresses and names are dropped, so their counts in the line stop
    // growing while the refusal total still rises.
    if (m_addresses.size() < remembered)
        m_addresses.insert(address);
    if (m_names.size() < remembered)
        m_names.insert(user.left(40));
}

QString LoginRefusals::summary(double seconds, qsizetype heldBack)
{
    if (m_refused == 0)
        return {};
    // Sorted so that the five names shown are the first in alphabetical order, whatever the set's
    // order.
    QStringList names = QStringList(m_names.begin(), m_names.end());
    names.sort();
    const QString line =
        QStringLiteral("%1 logins refused in %2 s from %3 addresses for %4 user names (%5), %6 "
                       "of them unchecked (the check queue full or the address's share used); "
                       "%7 addresses and names held back")
            .arg(m_refused)
            .arg(seconds, 0, 'f', 0)
            .arg(m_addresses.size())
            .arg(m_names.size())
            .arg(names.mid(0, 5).join(u", "))
            .arg(m_unchecked)
            .arg(heldBack);
    m_refused = m_unchecked = 0;
    m_addresses.clear();
    m_names.clear();
    return line;
}

} // namespace korvel::server
