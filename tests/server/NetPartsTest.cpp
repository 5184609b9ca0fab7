// The network room's plain parts: request framing and field numbers.
#include "server/net/Request.h"
#include "server/net/RequestAssembler.h"

#include <gtest/gtest.h>

using namespace korvel::server;

TEST(RequestAssembler, CutsTheSameRequestsWhereverTheStreamIsSplit)
{
    // Three whole requests, then an empty one, then "x" with only two of the three 0xF4 terminator
    // bytes, so that last piece must stay buffered and never come out. The literals are split
    // where a hex escape would otherwise swallow the following letters.
    const QByteArray stream("kulsifre\x01"
                            "demo\x01"
                            "demo\x02\xF4\xF4\xF4ping\xF4\xF4\xF4"
                            "enertum\x01"
                            "310001\x01\xF4\xF4\xF4\xF4\xF4\xF4x\xF4\xF4");
    const QList<QByteArray> expected = {"kulsifre\x01"
                                        "demo\x01"
                                        "demo\x02",
                                        "ping",
                                        "enertum\x01"
                                        "310001\x01",
                                        ""};
    // Every split point is tried, from an empty first piece to an empty second one, including
    // splits inside a terminator.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        RequestAssembler assembler;
        QList<QByteArray> got;
        for (const QByteArray &piece : {stream.left(cut), stream.mid(cut)}) {
            assembler.append(piece);
            // Drain every complete request after each append, since one piece may hold several.
            while (auto request = assembler.next())
                got.append(*request);
        }
        EXPECT_EQ(got, expected) << "cut at " << cut;
    }
}

TEST(RequestAssembler, OverflowsOnlyPastTheLimitWithoutATerminator)
{
    // A limit of 16 bytes: exactly 16 unterminated bytes are still allowed, and the 17th
    // overflows.
    RequestAssembler assembler(16);
    assembler.append(QByteArray(16, 'a'));
    EXPECT_FALSE(assembler.next());
    EXPECT_FALSE(assembler.overflowed());
    assembler.append("a");
    EXPECT_FALSE(assembler.next());
    EXPECT_TRUE(assembler.overflowed());
}

TEST(Request, NumbersAreReadWholeOrNotAtAll)
{
    struct Case {
        QString text;
        std::optional<qint64> number;
    };
    // Signs, leading zeros and surrounding spaces are accepted; anything left over, such as a NUL,
    // letters, an inner space, a point, a hex prefix or a value past qint64, rejects the whole
    // text.
    const Case cases[] = {
        {QStringLiteral("255"), 255},
        {QStringLiteral(" 255"), 255},
        {QStringLiteral("0255"), 255},
        {QStringLiteral("+255"), 255},
        {QStringLiteral("-1"), -1},
        {QStringLiteral("7 "), 7},
        {QString::fromUtf16(u"1\0\0text", 7), std::nullopt},
        {QString::fromUtf16(u"1\0", 2), std::nullopt},
        {QStringLiteral("12abc"), std::nullopt},
        {QStringLiteral("1 2"), std::nullopt},
        {QStringLiteral("1.0"), std::nullopt},
        {QStringLiteral("0x10"), std::nullopt},
        {QStringLiteral("+"), std::nullopt},
        {QStringLiteral("--1"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QString::fromUtf16(u"\u0661"), std::nullopt}, // a digit, but not a decimal one of the wire
        {QStringLiteral("99999999999999999999"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wholeNumber(c.text), c.number) << c.text.toStdString();
}
