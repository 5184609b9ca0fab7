#include "server/directory/Directory.h"

#include "server/auth/PasswordHash.h"
#include "server/net/Request.h"

#include <QCryptographicHash>

namespace korvel::server
{

namespace
{

// Stored clear passwords and offered passwords both pass through here, so they are compared as
// digests of one fixed length rather than as texts of any length.
QByteArray hashOf(const QString &password)
{
    return QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // Both are digests of one length; every byte is looked at whatever differs.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    // Only the common length is walked; a length mismatch has already set difference to 1.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

Directory::Directory(const ServerConfig &config, qint64 epochMs)
    : m_users(config.users.cbegin(), config.users.cend())
{
    bool anyHash = false;
    for (const UserAccount &u : m_users) {
        // The index here must match the user's index in m_users, because authenticate() reads
        // m_passwordDigests[found]. An empty entry marks a user whose password is checked by
        // Argon2id instead.
        m_passwordDigests.push_back(u.passwordHash.isEmpty() ? hashOf(u.password) : QByteArray());
        anyHash = anyHash || !u.passwordHash.isEmpty();
    }
    // Built only when some user has a hash, so a configuration with only clear passwords keeps
    // slowAuthentication() false and skips the Argon2id work altogether.
    if (anyHash)
        m_standInHash = PasswordHash::make(QStringLiteral("\x01no user\x01"));
    for (const DeviceEntry &d : config.devices)
        m_devices.push_back(std::make_unique<DeviceModel>(d, epochMs));
}

const UserAccount *Directory::authenticate(const QString &name, const QString &password) const
{
    // Made once, on the first call, and used as the digest to compare against when the name is
    // unknown or the user's password is hashed.
    static const QByteArray nobody = hashOf(QStringLiteral("\x01no user\x01"));
    const QByteArray offered = hashOf(password);
    // The loop has no break, so every user is looked at; found stays at size() when no name
    // matches.
    size_t found = m_users.size();
    for (size_t i = 0; i < m_users.size(); ++i) {
        if (m_users[i].name == name)
            found = i;
    }
    const bool known = found < m_users.size();
    const bool hashed = known && !m_users[found].passwordHash.isEmpty();
    // The same work whichever branch is taken: one Argon2id check when any user has a hash, and one
    // digest comparison.
    bool slowMatch = false;
    if (hashed)
        slowMatch = PasswordHash::verify(m_users[found].passwordHash, password);
    else if (!m_standInHash.isEmpty())
        PasswordHash::verify(m_standInHash, password);
    const bool fastMatch = sameBytes(offered, known && !hashed ? m_passwordDigests[found] : nobody);
    // An unknown name returns only after both checks above have run.
    if (!known)
        return nullptr;
    return (hashed ? slowMatch : fastMatch) ? &m_users[found] : nullptr;
}

UserAccount *Directory::user(const QString &name)
{
    for (UserAccount &u : m_users) {
        if (u.name == name)
            return &u;
    }
    return nullptr;
}

DeviceModel *Directory::find(const QString &serialText) const
{
    // The lookup runs in two passes. An exact serial match comes first. Then, when the text parses
    // as a non-negative whole number, that number is compared with each serial's value. For
    // example, "0310001" has no exact match, but it yields 310001, which matches the serial
    // "310001".
    const QString wanted = serialText.trimmed();
    if (wanted.isEmpty())
        return nullptr;
    for (const auto &device : m_devices) {
        if (device->entry().serial == wanted)
            return device.get();
    }
    // Text that is not a whole number, or is negative, ends the search here.
    const std::optional<qint64> number = wholeNumber(wanted);
    if (!number || *number < 0)
        return nullptr;
    for (const auto &device : m_devices) {
        if (device->entry().serial.toLongLong() == *number)
            return device.get();
    }
    return nullptr;
}

bool Directory::sees(const UserAccount &user, const DeviceModel &device) const
{
    return user.seesAllDevices || user.devices.contains(device.entry().serial);
}

std::vector<DeviceModel *> Directory::visibleDevices(const UserAccount &user) const
{
    std::vector<DeviceModel *> visible;
    for (const auto &device : m_devices) {
        if (sees(user, *device))
            visible.push_back(device.get());
    }
    return visible;
}

void Directory::addMessage(UserAccount &user, ServerMessage message)
{
    user.messages.append(std::move(message));
    // For example, with the cap of 200, a 201st message gives an excess of 1. The oldest message,
    // at the front, is removed, and the dropped count goes up by one.
    if (user.messages.size() > maxMessagesPerUser) {
        const qsizetype excess = user.messages.size() - maxMessagesPerUser;
        user.messages.remove(0, excess);
        user.messagesDropped += excess;
    }
}

} // namespace korvel::server
