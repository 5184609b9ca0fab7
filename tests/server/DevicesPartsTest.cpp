// The devices room's plain parts: date texts and register dumps.
#include "server/devices/DateText.h"
#include "server/devices/RegisterDump.h"

#include <gtest/gtest.h>

using namespace korvel::server;

TEST(DateText, ReadsTheShortFormatsOfCommonLocales)
{
    struct Case {
        const char16_t *text;
        QDate date;
    };
    // Each row pairs a text with the date it must give, and a default QDate marks a text that must
    // be refused: 31.02.2025 names no day, 13/14/25 has no month whichever way it is read, and
    // 14.03 has no year.
    const Case cases[] = {
        {u"4.03.2025", {2025, 3, 4}},
        {u"14.03.2025", {2025, 3, 14}},
        {u"14.03.25", {2025, 3, 14}},
        {u"4 Mar 2025", {2025, 3, 4}},
        {u"4 Şub 2025", {2025, 2, 4}},
        {u"14 AĞU 2025", {2025, 8, 14}},
        {u"2 Nis 2025", {2025, 4, 2}},
        {u"2 NİS 2025", {2025, 4, 2}},
        {u"9 Dec 2024", {2024, 12, 9}},
        {u"3/14/25", {2025, 3, 14}},
        {u"14/03/2025", {2025, 3, 14}},
        {u"2025-03-14", {2025, 3, 14}},
        {u" 2025-3-4 ", {2025, 3, 4}},
        // Unreadable: no answer is given for these.
        {u"", {}},
        {u"31.02.2025", {}},
        {u"14 Foo 2025", {}},
        {u"13/14/25", {}},
        {u"2025/03/14", {}},
        {u"14.03", {}},
        {u"yesterday", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DateText::parse(QString::fromUtf16(c.text)), c.date)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(RegisterDump, WritesAddressFunctionCountDataAndModbusCrc)
{
    RegisterDump dump;
    dump.addFloat(220.5); // 67 92 128 0
    // The value 0x51F4 is written as the data bytes 244 81 0 0, lowest byte first, as the expected
    // text shows.
    dump.addInteger(0x00051F4);
    // CRC-16/MODBUS over 01 03 08 43 5C 80 00 F4 51 00 00, low byte first.
    EXPECT_EQ(dump.text(), QByteArray("1$3$8$67$92$128$0$244$81$0$0$49$214$"));
}

TEST(RegisterDump, NeverWritesThePairTheClientFoldsIntoOneNumber)
{
    // The client replaces "$199$239" by "$3" before reading; the byte of lesser weight gives way.
    RegisterDump integers;
    // The integer word's 199 239 comes out as 200 239, and the real word's 199 239 comes out as
    // 199 240, so neither keeps the pair.
    integers.addWord({199, 239, 1, 2});
    EXPECT_TRUE(integers.text().startsWith("1$3$4$200$239$1$2$"));
    RegisterDump reals;
    reals.addWord({66, 199, 239, 0}, true);
    EXPECT_TRUE(reals.text().startsWith("1$3$4$66$199$240$0$"));
    RegisterDump samples;
    // As unsigned bytes, -57 and -17 are 199 and 239, so these samples would put the pair side by
    // side unless the dump alters one of them.
    for (int s : {10, -57, -17, 5})
        samples.addSample(s);
    EXPECT_FALSE(samples.text().contains("$199$239"));
}
