/*
 * Checks how InputNotice reads an input notice out of a ReplyText and what it derives from the
 * notice. read takes the serial and the "$"-separated items that follow the notice's name. It
 * keeps the seventh item as previousText and the text after the seventh "$" as maskText, or the
 * text after the last "$" when there are fewer. It must stop before the notice's terminator so the
 * reply behind it stays in the text. mask parses maskText as a whole number, isSet tests one
 * input's bit, and change and eventText describe how the previous mask differs from the current
 * one.
 */
#include "alerts/InputNotice.h"
#include "link/ReplyText.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace
{
// Separates the fields of a reply; the character value is used as the reply format gives it.
const QString sep(QChar(0x01));
// Ends one reply; the tests place it after the notice and around a following pong so they can see
// where read stops.
const QString term(3, QChar(0xF4));
} // namespace

TEST(InputNotice, ReadsSerialAndTheEighthItemAndLeavesTheNextReply)
{
    struct Case {
        const char *name;
        QString items;
        QString serial;
        QString mask;
    };
    // Each case builds the same notice with different items and checks the serial, the mask and
    // the text left behind.
    const Case cases[] = {
        {"seven items then the mask", QStringLiteral("10$12$2026$08$15$00$4$5"), QStringLiteral("310001"),
         QStringLiteral("5")},
        {"empty items", QStringLiteral("$$$$$$$15"), QStringLiteral("310001"), QStringLiteral("15")},
        // A missing "$" deletes nothing: the mask starts where the items run out.
        {"fewer items", QStringLiteral("1$2$9"), QStringLiteral("310001"), QStringLiteral("9")},
        {"more items", QStringLiteral("1$2$3$4$5$6$7$8$9"), QStringLiteral("310001"), QStringLiteral("8$9")},
    };
    for (const Case &c : cases) {
        ReplyText text(QStringLiteral("input") + sep + c.serial + sep + c.items + sep + term +
                       QStringLiteral("pong") + term);
        const InputNotice notice = InputNotice::read(text);
        EXPECT_EQ(notice.serial, c.serial) << c.name;
        EXPECT_EQ(notice.maskText, c.mask) << c.name;
        // The notice's terminator and the whole pong reply behind it must remain, so read consumes
        // up to the terminator but never the terminator itself.
        EXPECT_EQ(text.rest(), term + QStringLiteral("pong") + term) << c.name;
    }
}

TEST(InputNotice, MaskBits)
{
    InputNotice notice{QStringLiteral("1"), QStringLiteral("5")};
    ASSERT_EQ(notice.mask(), 5);
    // 5 is binary 101, so inputs 1 and 3 are set and 2 and 4 are not; input n is tested as bit
    // n-1.
    const bool expected[] = {true, false, true, false};
    for (int input = 1; input <= 4; ++input)
        EXPECT_EQ(InputNotice::isSet(5, input), expected[input - 1]) << input;
    // Empty text, a non-number, a fraction and a number too large for the mask all give no value
    // rather than a partial one.
    for (const char *bad : {"", "x1", "1.5", "99999999999"}) {
        notice.maskText = QString::fromLatin1(bad);
        EXPECT_FALSE(notice.mask().has_value()) << bad;
    }
}

TEST(InputNotice, TruncatedNoticeReadsEmptyFields)
{
    // The notice is cut off after its name, after the serial, and inside the items; no field past
    // the cut is invented, and the empty mask parses to nothing.
    for (const QString &chunk :
         {QStringLiteral("input"), QStringLiteral("input") + sep + QStringLiteral("31"),
          QStringLiteral("input") + sep + QStringLiteral("31") + sep + QStringLiteral("$$")}) {
        ReplyText text(chunk);
        const InputNotice notice = InputNotice::read(text);
        EXPECT_TRUE(notice.maskText.isEmpty());
        EXPECT_FALSE(notice.mask().has_value());
    }
}

// The seventh item is the mask before the change: the notice names what opened and what closed, and the
// history's text gives the change back; without a readable mask before, only the inputs that are set.
TEST(InputNotice, NamesWhatChanged)
{
    struct Case {
        const char *previous;
        const char *mask;
        const char *change;
        const char *eventText;
    };
    // For 4 (binary 100) to 5 (101), only input 1 changed and inputs 1 and 3 are listed. For 20
    // (10100) to 8 (01000), inputs 3 and 5 closed and 4 opened, named in input order. An equal,
    // empty or unreadable previous mask gives no change, and an unreadable current mask lists no
    // inputs.
    const Case cases[] = {
        {"4", "5", "Giriş 1 açıldı", "Giriş 1 açıldı — Girişler: 1, 3"},
        {"20", "8", "Giriş 3 kapandı, Giriş 4 açıldı, Giriş 5 kapandı",
         "Giriş 3 kapandı, Giriş 4 açıldı, Giriş 5 kapandı — Girişler: 4"},
        {"128", "0", "Giriş 8 kapandı", "Giriş 8 kapandı — Girişler: "},
        {"5", "5", "", "Girişler: 1, 3"},
        {"", "5", "", "Girişler: 1, 3"},
        {"x", "5", "", "Girişler: 1, 3"},
        {"4", "x", "", "Girişler: "},
    };
    for (const Case &c : cases) {
        const InputNotice notice{QStringLiteral("310001"), QString::fromLatin1(c.mask),
                                 QString::fromLatin1(c.previous)};
        EXPECT_EQ(notice.change(), QString::fromUtf8(c.change)) << c.previous << " → " << c.mask;
        EXPECT_EQ(notice.eventText(), QString::fromUtf8(c.eventText)) << c.previous << " → " << c.mask;
        // changeOfEventText must return exactly the change part, and the empty string when
        // eventText has no change in front.
        EXPECT_EQ(InputNotice::changeOfEventText(notice.eventText()), QString::fromUtf8(c.change));
    }
    ReplyText text(QStringLiteral("input") + sep + QStringLiteral("310001") + sep +
                   QStringLiteral("10$12$2026$08$15$00$4$5") + sep + term);
    // The seventh item of the read notice, "4" here, becomes previousText.
    EXPECT_EQ(InputNotice::read(text).previousText, QStringLiteral("4"));
}
