/*
 * Paints the background panel. The product name and subtitle are centred in a band about a third
 * of the way down. An optional partner logo sits at the bottom, shrunk to at most a quarter of the
 * panel's height. productArea defines the band in one place, so painting and mouse hit tests
 * agree. Double-clicks and Ctrl+right-clicks inside the band become signals.
 */
#include "gui/logo_panel.h"

#include <QMouseEvent>
#include <QPainter>

namespace velmar {

LogoPanel::LogoPanel(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0xEE, 0xF2, 0xF7));
  setPalette(p);
}

void LogoPanel::setPartnerLogo(const QPixmap& logo) {
  v_Partner = logo;
  update();
}

QRect LogoPanel::productArea() const {
  // The band leaves 20 pixels on each side but is never wider than 460. For example, a 300-wide
  // panel gives a 260-wide band at x 20.
  const int w = qMin(width() - 40, 460);
  return QRect((width() - w) / 2, height() / 3 - 50, w, 110);
}

void LogoPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect area = productArea();
  QFont title = font();
  title.setPointSizeF(title.pointSizeF() * 3.2);
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(QColor(0x1F, 0x4E, 0x79));
  // The title fills the top 70 of the band's 110 pixels, and the subtitle starts at 70.
  painter.drawText(area.adjusted(0, 0, 0, -40), Qt::AlignCenter, QStringLiteral("Velmarion"));
  QFont sub = font();
  sub.setPointSizeF(sub.pointSizeF() * 1.3);
  painter.setFont(sub);
  painter.setPen(QColor(0x40, 0x55, 0x6A));
  painter.drawText(area.adjusted(0, 70, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("Central de Arquivos"));
  if (!v_Partner.isNull()) {
    // The logo is only ever shrunk; a smaller logo is drawn at its own size, 12 pixels above the
    // bottom edge.
    const QPixmap scaled = v_Partner.height() > height() / 4
                               ? v_Partner.scaledToHeight(height() / 4, Qt::SmoothTransformation)
                               : v_Partner;
    painter.drawPixmap((width() - scaled.width()) / 2, height() - scaled.height() - 12, scaled);
  }
}

void LogoPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (productArea().contains(event->position().toPoint())) emit aboutRequested();
}

void LogoPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && (event->modifiers() & Qt::ControlModifier) &&
      productArea().contains(event->position().toPoint()))
    emit enablingRequested();
}

}  // namespace velmar
