/*
 * Turns a user's rights and messages into reply bytes through ReplyBuilder, under the reply names
 * "haklar", "tblhaklar" and "mesajvar", with each number or text as one field.
 */
#include "server/directory/UserReplies.h"

#include "server/devices/ReplyBuilder.h"
#include "server/directory/ServerConfig.h"

namespace korvel::server::UserReplies
{

QByteArray viewRights(const UserAccount &user)
{
    return ReplyBuilder::reply(QStringLiteral("haklar"),
                               {QString::number(user.viewRights[0]), QString::number(user.viewRights[1])});
}

QByteArray commandRights(const UserAccount &user)
{
    QStringList fields;
    // The six command rights go out in their stored order, one field each, as decimal text.
    for (int right : user.commandRights)
        fields.append(QString::number(right));
    return ReplyBuilder::reply(QStringLiteral("tblhaklar"), fields);
}

QByteArray message(const ServerMessage &m)
{
    return ReplyBuilder::reply(QStringLiteral("mesajvar"), {m.title, m.body});
}

} // namespace korvel::server::UserReplies
