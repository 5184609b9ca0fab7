/*
 * Counts what connections do before login, per address, and turns the counts into log lines.
 * refused and ended both go through of, which files an address under its own key until 10,000 are
 * held and then files each new one under the empty key. countReason keeps at most eight reasons
 * apart in each reason map. summarize orders addresses by total events, writes a line for each of
 * the busiest, folds the rest into one line, and then clears the table, so every summary covers
 * only what came after the last one.
 */
#include "server/net/ConnectionNoise.h"

#include "server/core/ServerLog.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace korvel::server
{

namespace
{

// Addresses given a line of their own in a summary; the rest share one.
constexpr int linesPerSummary = 20;
// Addresses counted one by one; past this, further ones are counted together.
constexpr qsizetype addressesCounted = 10'000;
// Reasons told apart per address; further ones are counted as "other".
constexpr qsizetype reasonsTold = 8;

void countReason(QMap<QString, int> &reasons, const QString &reason)
{
    // After eight distinct reasons, each new one counts under "other", which becomes a ninth key;
    // reasons already known keep their own count.
    if (reasons.size() < reasonsTold || reasons.contains(reason))
        ++reasons[reason];
    else
        ++reasons[QStringLiteral("other")];
}

QString reasonList(const QMap<QString, int> &reasons)
{
    QStringList parts;
    for (auto it = reasons.begin(); it != reasons.end(); ++it)
        parts.append(QStringLiteral("%1 %2").arg(it.value()).arg(it.key()));
    return parts.join(u", ");
}

} // namespace

ConnectionNoise::Counts &ConnectionNoise::of(const QString &address)
{
    // An address already in the table keeps its own count after the table is full; only new ones
    // share the empty key.
    const bool counted = m_addresses.size() < addressesCounted || m_addresses.contains(address);
    return m_addresses[counted ? address : QString()];
}

void ConnectionNoise::refused(const QString &address, const QString &why, const QString &verb)
{
    Counts &counts = of(address);
    ++counts.refused;
    countReason(counts.refusals, why);
    // Only the first verb is kept, and a null verb never fills it.
    if (!verb.isNull() && !counts.hasVerb) {
        counts.hasVerb = true;
        counts.firstVerb = verb;
    }
}

void ConnectionNoise::ended(const QString &address, const QString &reason)
{
    Counts &counts = of(address);
    ++counts.ended;
    countReason(counts.endReasons, reason);
}

void ConnectionNoise::summarize(const ServerLog &log, double seconds)
{
    if (m_addresses.isEmpty())
        return;
    // The busiest addresses get a line each, with their reasons; the others one line together.
    std::vector<std::pair<int, QString>> busiest;
    busiest.reserve(size_t(m_addresses.size()));
    for (auto it = m_addresses.begin(); it != m_addresses.end(); ++it)
        busiest.emplace_back(-(it->ended + it->refused), it.key());
    const size_t shown = std::min(busiest.size(), size_t(linesPerSummary));
    // Only the first shown entries are put in order; the others stay unsorted, which is enough
    // because they are only summed.
    std::partial_sort(busiest.begin(), busiest.begin() + qsizetype(shown), busiest.end());
    int restAddresses = 0;
    Counts rest;
    for (size_t i = 0; i < busiest.size(); ++i) {
        const Counts &counts = m_addresses[busiest[i].second];
        // The shared empty key goes into the rest line even when it ranks among the busiest, so
        // fewer than twenty address lines can appear; it adds no address to the number because how
        // many it holds is unknown, hence "and more".
        if (i >= shown || busiest[i].second.isEmpty()) {
            // Beyond the lines, and the addresses that came after the table was full.
            restAddresses += busiest[i].second.isEmpty() ? 0 : 1;
            rest.ended += counts.ended;
            rest.refused += counts.refused;
            continue;
        }
        // Only the counts that are not zero.
        QStringList parts;
        if (counts.ended > 0)
            parts.append(QStringLiteral("%1 connections ended (%2)")
                             .arg(counts.ended)
                             .arg(reasonList(counts.endReasons)));
        if (counts.refused > 0) {
            QString part = QStringLiteral("%1 requests refused (%2")
                               .arg(counts.refused)
                               .arg(reasonList(counts.refusals));
            if (counts.hasVerb)
                part += QStringLiteral("; the first \"%1\"").arg(counts.firstVerb);
            parts.append(part + u')');
        }
        // The seconds are printed rounded to a whole number.
        log.line(QStringLiteral("before login from %1 in %2 s: %3")
                     .arg(busiest[i].second)
                     .arg(seconds, 0, 'f', 0)
                     .arg(parts.join(u", ")));
    }
    if (rest.ended > 0 || rest.refused > 0)
        log.line(QStringLiteral("before login from %1 other addresses in %2 s: %3 connections ended, %4 "
                                "requests refused")
                     .arg(m_addresses.contains(QString()) ? QStringLiteral("%1 and more").arg(restAddresses)
                                                          : QString::number(restAddresses))
                     .arg(seconds, 0, 'f', 0)
                     .arg(rest.ended)
                     .arg(rest.refused));
    // Clearing frees the table, so the 10,000-address bound applies to each interval on its own.
    m_addresses.clear();
}

} // namespace korvel::server
