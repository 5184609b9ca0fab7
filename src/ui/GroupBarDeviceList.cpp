/*
 * Implements the DeviceList interface over a GroupBar widget. Captions, kinds, colours and marks
 * go straight to the bar, while this class keeps, per group, the serial number of each row. Beside
 * those lists it holds a multi-hash from group and serial to position stamps, a map from caption
 * to group, the set of alarmed serials and a count of items per serial. Items must enter through
 * insertItem so that the bar and the serial lists stay aligned. setDeviceAlarm uses the stamp
 * index to find a serial's rows without scanning every item.
 */
#include "ui/GroupBarDeviceList.h"

#include "ui/widgets/GroupBar.h"

#include <algorithm>

namespace korvel
{

int GroupBarDeviceList::groupCount() const
{
    return m_bar.groupCount();
}

QString GroupBarDeviceList::groupCaption(int group) const
{
    return m_bar.groupCaption(group);
}

int GroupBarDeviceList::addGroup(const QString &caption)
{
    m_serials.emplace_back();
    const int group = m_bar.addGroup(caption);
    // With duplicate captions the lowest index is kept: a caption added as group 2 and again as
    // group 5 is still found as 2.
    m_groups.insert(caption, std::min(m_groups.value(caption, group), group));
    return group;
}

int GroupBarDeviceList::findGroup(const QString &caption) const
{
    return m_groups.value(caption, -1);
}

int GroupBarDeviceList::itemCount(int group) const
{
    return m_bar.itemCount(group);
}

QString GroupBarDeviceList::itemCaption(int group, int item) const
{
    return m_bar.itemCaption(group, item);
}

int GroupBarDeviceList::itemKind(int group, int item) const
{
    return m_bar.itemImageIndex(group, item);
}

QString GroupBarDeviceList::itemSerial(int group, int item) const
{
    // An unknown group gives an empty serial, and QList::value gives one for an item outside the
    // list.
    if (group < 0 || size_t(group) >= m_serials.size())
        return {};
    return m_serials[size_t(group)].rows.value(item);
}

void GroupBarDeviceList::insertItem(int group, int position, const QString &caption, int kind,
                                    const QString &serial)
{
    if (group < 0 || size_t(group) >= m_serials.size())
        return;
    m_bar.insertItem(group, position, caption, kind);
    Serials &s = m_serials[size_t(group)];
    const int count = int(s.rows.size());
    // An out-of-range position is clamped: 9 in a group of 4 becomes 4, which is the bottom of the
    // group.
    position = std::clamp(position, 0, count);
    // An alarm set before the item existed is applied now, so a device re-inserted after
    // clearItems keeps its alarm.
    if (m_alarmed.contains(serial))
        m_bar.setItemAlarm(group, position, true);
    s.rows.insert(position, serial);
    ++m_itemsOf[serial];
    // At the top, top drops by one and the new stamp equals it. With stamps 0, 1, 2 and top 0, the
    // new item gets -1 and top becomes -1, so the rows are 0, 1, 2, 3 and no old stamp changes. At
    // the bottom, the stamp top+count gives row count.
    if (position == 0)
        m_stamps.insert({group, serial}, --s.top);
    else if (position == count)
        m_stamps.insert({group, serial}, s.top + count);
    else
        renumber(group);
}

// This removes every stamp of the group by key, which also covers a serial listed twice, then
// stamps the rows 0 to n-1 with top 0.
void GroupBarDeviceList::renumber(int group)
{
    Serials &s = m_serials[size_t(group)];
    for (const QString &serial : s.rows)
        m_stamps.remove({group, serial});
    s.top = 0;
    qint64 stamp = 0;
    for (const QString &serial : s.rows)
        m_stamps.insert({group, serial}, stamp++);
}

QList<int> GroupBarDeviceList::itemsWithSerial(int group, const QString &serial) const
{
    QList<int> items;
    if (group < 0 || size_t(group) >= m_serials.size())
        return items;
    const qint64 top = m_serials[size_t(group)].top;
    const Key key{group, serial};
    // constFind visits the equal keys of the multi-hash one after another; each stamp minus top is
    // a row, and the rows are sorted because hash order is arbitrary.
    for (auto it = m_stamps.constFind(key); it != m_stamps.cend() && it.key() == key; ++it)
        items.append(int(*it - top));
    std::sort(items.begin(), items.end());
    return items;
}

void GroupBarDeviceList::setItemColour(int group, int item, Colour colour)
{
    m_bar.setItemColour(group, item, colour);
}

void GroupBarDeviceList::setItemMarked(int group, int item, bool marked)
{
    m_bar.setItemMarked(group, item, marked);
}

void GroupBarDeviceList::setItemOffLine(int group, int item, bool offLine)
{
    m_bar.setItemOffLine(group, item, offLine);
}

void GroupBarDeviceList::setDeviceAlarm(const QString &serial, bool alarm)
{
    if (alarm)
        m_alarmed.insert(serial);
    else
        m_alarmed.remove(serial);
    for (int group = 0; group < groupCount(); ++group) {
        for (int item : itemsWithSerial(group, serial))
            m_bar.setItemAlarm(group, item, alarm);
    }
}

void GroupBarDeviceList::clearItems()
{
    m_bar.clearItems();
    // clearItems keeps the group entries, captions and alarmed serials; only the rows, stamps and
    // counts are emptied.
    for (Serials &serials : m_serials)
        serials = Serials();
    m_stamps.clear();
    m_itemsOf.clear();
}

void GroupBarDeviceList::clear()
{
    m_bar.clear();
    m_serials.clear();
    m_groups.clear();
    m_stamps.clear();
    m_alarmed.clear();
    m_itemsOf.clear();
}

} // namespace korvel
