/*
 * A clickable button painted as underlined, word-wrapped text on black, in one of two colours
 * chosen by whether it has been clicked since construction or the last forgetVisit. The clicked
 * connection sets the visited flag, and each colour setter repaints only when its colour is the
 * one now shown.
 */
#include "ui/widgets/UrlLabel.h"

#include <QPainter>

namespace korvel
{

namespace
{
constexpr int margin = 4;
} // namespace

UrlLabel::UrlLabel(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    // Any click marks the link visited, and it stays so until forgetVisit.
    connect(this, &QAbstractButton::clicked, this, [this] {
        m_isVisited = true;
        update();
    });
}

void UrlLabel::setUnvisitedColour(Colour colour)
{
    if (colour == m_unvisited)
        return;
    m_unvisited = colour;
    // The unvisited colour shows only before a click, so there is nothing to repaint otherwise.
    if (!m_isVisited)
        update();
}

void UrlLabel::setVisitedColour(Colour colour)
{
    if (colour == m_visited)
        return;
    m_visited = colour;
    if (m_isVisited)
        update();
}

void UrlLabel::forgetVisit()
{
    m_isVisited = false;
    update();
}

QSize UrlLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The text's width plus a margin on each side, and one line high plus 6 pixels.
    return {metrics.horizontalAdvance(text()) + 2 * margin, metrics.height() + 6};
}

int UrlLabel::heightForWidth(int width) const
{
    // The width is kept at least 1 so a narrow strip still wraps, and the very tall bound keeps
    // wrapping from being cut; the 6 pixels match sizeHint.
    const QRect bounds(0, 0, std::max(1, width - 2 * margin), 100000);
    return QFontMetrics(font()).boundingRect(bounds, Qt::TextWordWrap, text()).height() + 6;
}

void UrlLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const Colour c = shownColour();
    // The 0xRRGGBB colour is split into its red, green and blue bytes.
    p.setPen(QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)));
    p.setFont(font());
    p.drawText(rect().adjusted(margin, 0, -margin, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
               text());
}

} // namespace korvel
