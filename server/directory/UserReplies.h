#pragma once

#include <QByteArray>

namespace korvel::server
{

struct ServerMessage;
struct UserAccount;

// The replies about the user itself: its rights after a login, and its messages.
namespace UserReplies
{
QByteArray viewRights(const UserAccount &user);
QByteArray commandRights(const UserAccount &user);
QByteArray message(const ServerMessage &message);
} // namespace UserReplies

} // namespace korvel::server
