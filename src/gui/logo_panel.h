#pragma once
// The background panel (pnFundo) shown while no child window is in front:
// the product's name drawn large, and at its foot the partner's logo when
// one is configured. Double-clicking the product opens the About window; a
// right click with Ctrl held asks for the enabling password.

#include <QPixmap>
#include <QWidget>

namespace velmar {

class LogoPanel : public QWidget {
  Q_OBJECT

 public:
  explicit LogoPanel(QWidget* parent = nullptr);
  void setPartnerLogo(const QPixmap& logo);

 signals:
  void aboutRequested();
  void enablingRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QRect productArea() const;
  QPixmap v_Partner;
};

}  // namespace velmar
