/*
 * Turns a click on a device-list item into the active device: it records the item's serial,
 * recolours and marks the item, lays out the tabs for the item's kind and, for analyzers and
 * relays, sends "enertum" for the serial. selectionChanged is emitted before any of this, so
 * listeners drop the previous device's data first. State lives partly here (the serial and the
 * marked item) and partly in the shared ClientState, whose device fields clear puts back to their
 * start values.
 */
#include "directory/DeviceSelection.h"

#include "core/ClientState.h"
#include "core/DeviceList.h"
#include "core/Environment.h"
#include "core/NumberText.h"
#include "core/Screen.h"
#include "directory/DeviceKind.h"
#include "link/Connection.h"
#include "link/MessageFramer.h"
#include "link/ReplyText.h"
#include "values/DeviceValueTable.h"

namespace korvel
{

namespace
{
const QString serialField = QStringLiteral("Edit111");

// kind is the device kind the layout is for; shown and hidden list tab indexes; panel7 chooses
// Panel7 over Panel8; page is the tab made active.
struct TabLayout {
    int kind;
    std::initializer_list<int> shown;
    std::initializer_list<int> hidden;
    bool panel7;
    int page;
};

// The tabs each model shows; the meter pages hold a meter's readout, never an analyzer's data.
const TabLayout tabLayouts[] = {
    {DeviceKind::overcurrentRelay, {2}, {0, 1, 3, 4, 5, 6, 8}, false, 2},
    {DeviceKind::analyzer, {0, 1, 3, 4, 5}, {2, 6, 8}, true, 0},
    {DeviceKind::meterReader, {6, 8}, {0, 1, 2, 3, 4, 5}, true, 6},
};
} // namespace

DeviceSelection::DeviceSelection(DeviceList &list, Screen &screen, Environment &environment,
                                 ClientState &state, DeviceValueTable &table, Connection &connection,
                                 QObject *parent)
    : QObject(parent), m_list(list), m_screen(screen), m_environment(environment), m_state(state),
      m_table(table), m_connection(connection)
{
}

void DeviceSelection::itemClicked(int group, int item)
{
    // Before login a click starts the connection instead and selects nothing.
    if (!m_state.loggedIn) {
        m_connection.connectClicked();
        return;
    }
    select(group, item);
}

void DeviceSelection::restore(int group, int item)
{
    const QString serial = m_list.itemSerial(group, item);
    m_activeSerial = serial;
    colourItems(group, item);
    // Meter readers, as in selectMeterReader, set only Edit111; Sno and the active device number
    // keep their previous values.
    if (m_list.itemKind(group, item) == DeviceKind::meterReader)
        m_screen.setCaption(serialField, serial.trimmed());
    else
        setActiveNumber(serial);
}

void DeviceSelection::select(int group, int item)
{
    const QString caption = m_list.itemCaption(group, item);
    const int kind = m_list.itemKind(group, item);
    // The serial number travels with the item: a name with ":" or a ten-digit number cannot spoil it.
    const QString serial = m_list.itemSerial(group, item);
    m_activeSerial = serial;
    Q_EMIT selectionChanged();
    // The heading named the previous device; this one's first reply sets it.
    m_screen.setCaption(QStringLiteral("Label2"), QString());
    applyCaptionRules(caption);
    if (kind == DeviceKind::meterReader)
        selectMeterReader(group, item, serial);
    else
        selectDevice(group, item, kind, serial);
}

void DeviceSelection::applyCaptionRules(const QString &caption)
{
    // Panel56 is hidden for a caption containing "Reaktif" and tab 4 for one containing "Güç";
    // page 0 becomes active, though switchViews, when it runs afterwards, sets the page again.
    m_screen.setVisible(QStringLiteral("Panel56"), !caption.contains(QLatin1String("Reaktif")));
    m_screen.setTabShown(4, !caption.contains(QStringLiteral("Güç")));
    m_screen.setActivePage(0);
}

void DeviceSelection::colourItems(int group, int item)
{
    // Every item goes back to black so that only the selected one stays red.
    for (int g = 0; g < m_list.groupCount(); ++g) {
        for (int i = 0; i < m_list.itemCount(g); ++i)
            m_list.setItemColour(g, i, colours::black);
    }
    m_list.setItemColour(group, item, colours::red);
    // The list may have been built anew since the last mark; unmarking a row that is gone does nothing.
    m_list.setItemMarked(m_markedGroup, m_markedItem, false);
    m_list.setItemMarked(group, item, true);
    m_markedGroup = group;
    m_markedItem = item;
}

void DeviceSelection::switchViews(int kind)
{
    for (const TabLayout &layout : tabLayouts) {
        if (layout.kind != kind)
            continue;
        // The page control is hidden while its tabs change, so that it does not flicker through them.
        m_screen.setVisible(QStringLiteral("suiPageControl1"), false);
        m_screen.setVisible(QStringLiteral("Panel7"), layout.panel7);
        m_screen.setVisible(QStringLiteral("Panel8"), !layout.panel7);
        // Hidden tabs are applied before shown ones; each layout puts every data tab (0 to 6 and
        // 8) in one of its two lists.
        for (int page : layout.hidden)
            m_screen.setTabShown(page, false);
        for (int page : layout.shown)
            m_screen.setTabShown(page, true);
        m_screen.setActivePage(layout.page);
        m_screen.setVisible(QStringLiteral("suiPageControl1"), true);
        return;
    }
}

void DeviceSelection::selectMeterReader(int group, int item, const QString &serial)
{
    colourItems(group, item);
    switchViews(DeviceKind::meterReader);
    m_screen.setCaption(QStringLiteral("LblGiden"), QString());
    m_screen.setCaption(QStringLiteral("LblMesaj"), QString());
    m_screen.setCaption(serialField, serial.trimmed());
    m_state.lastDeviceKind = DeviceKind::meterReader;
    Q_EMIT meterReaderSelected();
}

void DeviceSelection::selectDevice(int group, int item, int kind, const QString &serial)
{
    colourItems(group, item);
    // Row 1 is cleared before the request, so the previous device's values are not shown while the
    // reply is awaited.
    m_table.resetRow(1);
    // Tabs are relaid only when the kind changes, and lastDeviceKind is updated even when the
    // number check below fails and nothing is sent.
    if (kind != m_state.lastDeviceKind)
        switchViews(kind);
    m_state.lastDeviceKind = kind;
    if (!setActiveNumber(serial))
        return;
    // The pending kind "anideger" and slot cursor 0 are set before the send, the same pair as the
    // Instantaneous entry of ViewData's refill table.
    m_state.pendingKind = QStringLiteral("anideger");
    m_table.setSlotCursor(0);
    m_connection.send(MessageFramer::request(QStringLiteral("enertum"), {m_screen.caption(serialField)}));
    m_screen.setCaption(QStringLiteral("LblGiden"), QStringLiteral("Lütfen bekleyin..."));
    m_screen.setCaption(QStringLiteral("LblMesaj"), QString());
}

bool DeviceSelection::setActiveNumber(const QString &serial)
{
    // The number as the device list gave it, with the leading blank the relay requests carry.
    const QString number = QLatin1Char(' ') + serial;
    // Example: serial "1234" puts "1234" in Edit111 and " 1234" in Sno, and on a successful parse
    // activeDeviceNumber becomes 1234.
    m_screen.setCaption(serialField, number.trimmed());
    m_screen.setCaption(QStringLiteral("Sno"), number);
    const auto value = parseInt64(number);
    if (!value) {
        m_environment.showError(QStringLiteral("'%1' is not a valid integer value").arg(number));
        // On failure Edit111 and Sno already show the new text, but activeDeviceNumber keeps the
        // previous device's number.
        return false;
    }
    m_state.activeDeviceNumber = *value;
    return true;
}

void DeviceSelection::handleOffLine(ReplyText &text)
{
    // Skips "Hattayok" and the character after it, takes the serial field, then skips one more
    // character.
    text.drop(QStringLiteral("Hattayok").size() + 1);
    const QString serial = text.takeField();
    text.drop(1);
    m_screen.setCaption(QStringLiteral("LblMesaj"),
                        serial +
                            QStringLiteral(" Seri Nolu cihaz hatta değil. Lütfen sonra tekrar deneyin..."));
    // The message shows the serial as received; the signal carries it trimmed.
    Q_EMIT deviceOffLine(serial.trimmed());
}

void DeviceSelection::clear()
{
    m_activeSerial.clear();
    m_list.setItemMarked(m_markedGroup, m_markedItem, false);
    m_markedGroup = -1;
    m_markedItem = -1;
    for (int row = DeviceValueTable::FirstRow; row <= DeviceValueTable::LastRow; ++row)
        m_table.resetRow(row);
    m_table.setSlotCursor(0);
    // A default-constructed ClientState supplies the start values; other fields, such as loggedIn,
    // are left as they are.
    const ClientState start;
    m_state.pendingKind = start.pendingKind;
    m_state.activeDeviceNumber = start.activeDeviceNumber;
    m_state.lastDeviceKind = start.lastDeviceKind;
    m_screen.setCaption(QStringLiteral("LblGiden"), QString());
    m_screen.setCaption(QStringLiteral("AktifCihaz1"), QStringLiteral("Aktif Cihaz: 0"));
    // selectionChanged comes before cleared, so listeners first reset as for a new device and then
    // for the logout.
    Q_EMIT selectionChanged();
    Q_EMIT cleared();
}

void DeviceSelection::activeDeviceTextChanged()
{
    // Reads Edit111 whichever field changed, so a change to Edit5 alone just shows Edit111's text
    // again.
    m_screen.setCaption(QStringLiteral("AktifCihaz1"),
                        QStringLiteral("Aktif Cihaz: ") + m_screen.caption(serialField));
}

} // namespace korvel
