/*
 * Turns button clicks into device command messages, each built from the current toggle and caption
 * states on the Screen. Switching commands follow one path: linkUp checks the connection, the
 * toggles are collected into a ChangeQuestion::Switching, confirm asks the user, and sendSwitching
 * sends the message and records it in SentCommands. arrived and deviceSelected maintain the pair
 * m_capacitorsRead and m_capacitorsSerial. switchCapacitors reads that pair to show the last
 * reported steps beside the ones to send.
 */
#include "control/DeviceCommands.h"

#include "control/ChangeQuestion.h"
#include "control/CommandMessages.h"
#include "core/Environment.h"
#include "core/Screen.h"
#include "core/SentCommands.h"
#include "link/Connection.h"
#include "link/MessageFramer.h"
#include "link/RequestLedger.h"
#include "tool/CapacitorMirror.h"
#include "values/DeviceValueTable.h"
#include "values/FloatBytes.h"

namespace korvel
{

namespace
{
// The "Devreye al" toggles of the capacitor tab, six per group, "Grup1" to "Grup 4".
const char *const capacitorToggles[4][6] = {
    {"C11", "C12", "C13", "C14", "C15", "C16"},
    {"c21", "c22", "c23", "c24", "c25", "c26"},
    {"c31", "c32", "c33", "c34", "c35", "c36"},
    {"c41", "c42", "c43", "c44", "c45", "c46"},
};

// The eight-relay panel's toggles "R1" to "R8".
const char *const panelRelays[8] = {"c411", "c422", "c433", "c444", "c455", "c466", "c477", "c488"};

// The slot that holds the capacitor states, one byte per group.
constexpr int capacitorStateSlot = 52;

// Numbers from 1, not 0: relayNames(2, "Röle ") gives "Röle 1" and "Röle 2", in the same positions
// as the states in Switching::toSend.
QStringList relayNames(int count, const QString &prefix)
{
    QStringList names;
    for (int k = 1; k <= count; ++k)
        names << prefix + QString::number(k);
    return names;
}

// Read afresh on each call, so a number typed into Edit111 since the last call is the one used.
QString serialOf(const Screen &screen)
{
    return screen.caption(QStringLiteral("Edit111"));
}
} // namespace

DeviceCommands::DeviceCommands(Screen &screen, Environment &environment, Connection &connection,
                               const DeviceValueTable &table, SentCommands &sent, QObject *parent)
    : QObject(parent), m_screen(screen), m_environment(environment), m_connection(connection), m_table(table),
      m_sent(sent)
{
}

void DeviceCommands::wire()
{
    // Pairs each button's object name with the member it triggers.
    const struct {
        const char *button;
        void (DeviceCommands::*command)();
    } buttons[] = {
        {"VrShadowButton4", &DeviceCommands::switchOutputRelays},
        {"VrShadowButton10", &DeviceCommands::switchRelayPanel},
        {"BitBtn1", &DeviceCommands::switchCapacitors},
        {"btnreset", &DeviceCommands::reset},
        {"VrShadowButton1", &DeviceCommands::switchOvercurrentRelays},
        {"VrShadowButton2", &DeviceCommands::readOvercurrentRelay},
        {"VrShadowButton3", &DeviceCommands::writeRelayConstants},
    };
    // The lambda copies b because the buttons table is a local that ends when wire returns.
    for (const auto &b : buttons)
        m_screen.onClick(QString::fromLatin1(b.button), this, [this, b] { (this->*b.command)(); });
}

bool DeviceCommands::on(const QString &toggle) const
{
    return m_screen.isChecked(toggle);
}

void DeviceCommands::relayRequestSent()
{
    m_screen.setCaption(QStringLiteral("LblGiden"), QStringLiteral(" Röle çekme isteği gönderildi"));
    m_screen.setCaption(QStringLiteral("LblMesaj"), QString());
}

bool DeviceCommands::confirm(const QString &serial, const ChangeQuestion::Switching &switching)
{
    return m_environment.ask(ChangeQuestion::switchingQuestion(serial, switching));
}

void DeviceCommands::sendSwitching(const QString &message, const QString &serial,
                                   const ChangeQuestion::Switching &switching)
{
    m_connection.send(message);
    m_sent.notify(serial, ChangeQuestion::doneText(switching));
}

// Each command here except readOvercurrentRelay calls this first, so no toggle is read and no
// question asked when nothing could be sent.
bool DeviceCommands::linkUp()
{
    if (m_connection.isLinkUp())
        return true;
    m_screen.setCaption(QStringLiteral("LblGiden"), Connection::notConnectedText());
    return false;
}

void DeviceCommands::switchOutputRelays()
{
    if (!linkUp())
        return;
    const bool relay1 = on(QStringLiteral("VrPowerButton1"));
    const bool relay2 = on(QStringLiteral("VrPowerButton2"));
    // The device field is the number the instantaneous view shows, not Edit111.
    const QString device = m_screen.caption(QStringLiteral("Label17"));
    const auto request = CommandMessages::relaySelectionRequest(device, relay1, relay2);
    // Without a request, the status line explains the choice to make; the user is not asked and
    // nothing is sent or recorded.
    if (!request) {
        m_screen.setCaption(QStringLiteral("LblGiden"),
                            QStringLiteral("Önce çekilecek röleyi seçin: \"Röle 1\" ya da \"Röle 2\". "
                                           "Hiçbir istek gönderilmedi."));
        return;
    }
    // No reply reports these relays: their present state is never known.
    const ChangeQuestion::Switching switching{
        ChangeQuestion::Outputs::Relays, relayNames(2, QStringLiteral("Röle ")), {relay1, relay2}, {}};
    if (!confirm(device, switching))
        return;
    // The message was built before the question, so what goes out is exactly what the question
    // described.
    sendSwitching(*request, device, switching);
    relayRequestSent();
}

void DeviceCommands::switchRelayPanel()
{
    if (!linkUp())
        return;
    // relays[0] is R1 and relays[7] is R8; the same order names the question's entries.
    std::array<bool, 8> relays{};
    for (size_t k = 0; k < relays.size(); ++k)
        relays[k] = on(QString::fromLatin1(panelRelays[k]));
    const ChangeQuestion::Switching switching{ChangeQuestion::Outputs::Relays,
                                              relayNames(8, QStringLiteral("R")),
                                              std::vector<bool>(relays.begin(), relays.end()),
                                              {}};
    if (!confirm(serialOf(m_screen), switching))
        return;
    // The panel shares the capacitor message: its first three group fields are 255 and its fourth
    // carries the mask of the eight relays.
    sendSwitching(CommandMessages::capacitorRequest(serialOf(m_screen),
                                                    {255, 255, 255, CommandMessages::bitMask(relays)}),
                  serialOf(m_screen), switching);
}

void DeviceCommands::switchCapacitors()
{
    if (!linkUp())
        return;
    const QString serial = serialOf(m_screen);
    // The state read of another device tells nothing of this one.
    const auto read = serial == m_capacitorsSerial ? m_capacitorsRead : std::nullopt;
    std::array<int, 4> groups{};
    ChangeQuestion::Switching switching{ChangeQuestion::Outputs::Steps, {}, {}, {}};
    // lastRead is filled in the same order as names and toSend, so entry i of each describes the
    // same step.
    if (read)
        switching.lastRead.emplace();
    for (size_t g = 0; g < 4; ++g) {
        std::array<bool, 6> steps{};
        for (size_t k = 0; k < 6; ++k) {
            steps[k] = on(QString::fromLatin1(capacitorToggles[g][k]));
            // Step names run across groups: group g, step k is C(6g + k + 1), e.g. g = 2, k = 3
            // gives C16.
            switching.names << QStringLiteral("C%1").arg(g * 6 + k + 1);
            switching.toSend.push_back(steps[k]);
            // Bit k of the group's read mask is step k's reported state; a mask of 5 reads as the
            // group's first and third steps on.
            if (read)
                switching.lastRead->push_back(((*read)[g] >> k) & 1);
        }
        groups[g] = CommandMessages::bitMask(steps);
    }
    // A No returns before the tool window is updated, so its data bytes keep the masks of the last
    // command actually sent.
    if (!confirm(serial, switching))
        return;
    // The tool window keeps the last masks sent as the data bytes of its next register write.
    tool::mirrorCapacitorMasks(m_screen, QString::number(groups[0]), QString::number(groups[1]),
                               QString::number(groups[2]), QString::number(groups[3]));
    sendSwitching(CommandMessages::capacitorRequest(serial, groups), serial, switching);
}

void DeviceCommands::reset()
{
    if (!linkUp())
        return;
    // Line feed before carriage return, as the question has always been written.
    if (!m_environment.ask(ChangeQuestion::forDevice(
            serialOf(m_screen),
            QStringLiteral("DİKKAT\n\rcihaz tüketim (kWh) değerleri ve ayarları resetlensin mi ?"))))
        return;
    // Sent only after Yes; with no Switching list, the SentCommands record uses a fixed text
    // rather than ChangeQuestion::doneText.
    m_connection.send(CommandMessages::resetRequest(serialOf(m_screen)));
    m_sent.notify(serialOf(m_screen), QStringLiteral("cihaz resetlendi"));
    m_screen.setCaption(QStringLiteral("LblGiden"), QStringLiteral("Cihaz resetleniyor .Lütfen bekleyin..."));
    m_screen.setCaption(QStringLiteral("LblMesaj"), QString());
}

void DeviceCommands::switchOvercurrentRelays()
{
    if (!linkUp())
        return;
    const bool relays[] = {on(QStringLiteral("role1")), on(QStringLiteral("role2")),
                           on(QStringLiteral("role3"))};
    // The overcurrent relay is addressed by the Sno caption, not Edit111; the same value names it
    // in the question and in SentCommands.
    const QString relay = m_screen.caption(QStringLiteral("Sno"));
    const ChangeQuestion::Switching switching{ChangeQuestion::Outputs::Relays,
                                              relayNames(3, QStringLiteral("Röle ")),
                                              std::vector<bool>(std::begin(relays), std::end(relays)),
                                              {}};
    if (!confirm(relay, switching))
        return;
    sendSwitching(CommandMessages::overcurrentRelayRequest(relay, relays[0], relays[1], relays[2]), relay,
                  switching);
    relayRequestSent();
}

void DeviceCommands::readOvercurrentRelay()
{
    // A read request with the Sno caption as its only field; nothing is asked, recorded in
    // SentCommands or shown in the status line.
    m_connection.send(
        MessageFramer::request(QStringLiteral("AARdegerlerioku"), {m_screen.caption(QStringLiteral("Sno"))}));
}

void DeviceCommands::writeRelayConstants()
{
    if (!linkUp())
        return;
    // Carries no device and no values.
    m_connection.send(MessageFramer::request(QStringLiteral("sabitleriyaz")));
    // The relay on screen is the one the user means; the request itself names none.
    m_sent.notify(m_screen.caption(QStringLiteral("Sno")), QStringLiteral("sabit değerler yazıldı"));
    m_screen.setCaption(QStringLiteral("LblGiden"),
                        QStringLiteral("Sabit değerler yazılıyor.Lütfen bekleyin..."));
}

void DeviceCommands::arrived(const Arrival &arrival)
{
    // Only a capacitor read of the first row whose range [firstSlot, endSlot) includes slot 52
    // goes on; firstSlot 50 with endSlot 53 passes, while endSlot 52 stops short of slot 52 and is
    // ignored.
    if (arrival.kind != DataKind::Capacitors || arrival.row != DeviceValueTable::FirstRow ||
        arrival.firstSlot > capacitorStateSlot || arrival.endSlot <= capacitorStateSlot)
        return;
    // Byte g of the slot's value is group g's state; bit k is step k + 1 of that group.
    const auto bytes = SplitToBytes(m_table.value(DeviceValueTable::FirstRow, capacitorStateSlot));
    std::array<int, 4> masks{};
    for (size_t g = 0; g < 4; ++g) {
        // Bits 6 and 7 belong to no step.
        masks[g] = bytes[g] & 0x3F;
    }
    // A read the client made by itself (after a reconnect, or the automatic refresh) leaves the
    // toggles as the user set them; the state read is what the question compares with.
    if (!arrival.refill || arrival.serial != m_capacitorsSerial) {
        // Toggle k of group g takes bit k; a byte of 0xC5 masks to 5 and checks the group's first
        // and third toggles, leaving the other four off.
        for (size_t g = 0; g < 4; ++g) {
            for (size_t k = 0; k < 6; ++k)
                m_screen.setChecked(QString::fromLatin1(capacitorToggles[g][k]), (masks[g] >> k) & 1);
        }
    }
    // Stored even when the toggles were left alone, so the next switchCapacitors question compares
    // against this read.
    m_capacitorsRead = masks;
    m_capacitorsSerial = arrival.serial;
}

void DeviceCommands::deviceSelected()
{
    // Both are reset, so switchCapacitors has no read to compare with until the next capacitor
    // read arrives.
    m_capacitorsRead.reset();
    m_capacitorsSerial.clear();
    // Unchecks all 24 step toggles so none shows the previous device's state.
    for (const auto &group : capacitorToggles) {
        for (const char *toggle : group)
            m_screen.setChecked(QString::fromLatin1(toggle), false);
    }
}

} // namespace korvel
