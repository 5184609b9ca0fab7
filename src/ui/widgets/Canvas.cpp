/*
 * Keeps a fixed-size RGB32 image that every drawing call paints into directly and then schedules a
 * repaint for, so the widget itself only copies that image to the screen. The title travels with
 * the picture: drawTitle and restore set it, clear empties it, and plain drawText leaves it alone.
 */
#include "ui/widgets/Canvas.h"

#include <QFontMetrics>
#include <QPainter>

namespace korvel
{

Canvas::Canvas(int width, int height, QWidget *parent)
    : QWidget(parent), m_image(width, height, QImage::Format_RGB32)
{
    m_image.fill(Qt::white);
    setFixedSize(width, height);
    // The image is exactly the widget's fixed size and paintEvent copies all of it, so Qt need not
    // erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Canvas::clear(const QColor &colour)
{
    m_image.fill(colour);
    m_title.clear();
    update();
}

void Canvas::restore(const QImage &image, const QString &title)
{
    // Keeps the image the same size as the fixed widget; a picture of any other size is dropped
    // silently and the current title stays.
    if (image.size() != m_image.size())
        return;
    m_image = image;
    m_title = title;
    update();
}

void Canvas::fillRectangle(const QRect &area, const QColor &colour)
{
    QPainter painter(&m_image);
    painter.fillRect(area, colour);
    update();
}

void Canvas::drawPolyline(const QList<QPoint> &points, const QColor &colour, int penWidth)
{
    // A polyline needs two points; with fewer nothing is drawn and no repaint is asked for.
    if (points.size() < 2)
        return;
    QPainter painter(&m_image);
    // Square caps and miter joins carry the ends and corners out to the full pen width.
    painter.setPen(QPen(colour, penWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPolyline(points.constData(), int(points.size()));
    update();
}

void Canvas::drawText(QPoint at, const QString &text, const QColor &colour)
{
    QPainter painter(&m_image);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(colour);
    const QFontMetrics metrics(bold);
    // The given point is the text's top-left, but this overload takes a baseline, so the ascent is
    // added: at (10, 20) with an ascent of 12 the baseline is y 32.
    painter.drawText(at.x(), at.y() + metrics.ascent(), text);
    update();
}

void Canvas::drawTitle(QPoint at, const QString &text, const QColor &colour)
{
    drawText(at, text, colour);
    // Stored after drawing, so the title always names text already on the image.
    m_title = text;
}

void Canvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
}

} // namespace korvel
