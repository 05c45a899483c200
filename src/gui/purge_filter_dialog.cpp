#include "gui/purge_filter_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimeEdit>

#include <cmath>

#include "common/utf8_text.h"

namespace velmar {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QTime qTime(TDateTime value) {
  const int seconds = static_cast<int>(std::lround((value - std::floor(value)) * 86400.0)) % 86400;
  return QTime(seconds / 3600, seconds / 60 % 60, seconds % 60);
}

TDateTime timeOf(const QTime& time) {
  return (time.hour() * 3600.0 + time.minute() * 60.0 + time.second()) / 86400.0;
}

// Inputs enabled in the window colour, disabled in silver.
void paint(QWidget* input, bool enabled) {
  input->setEnabled(enabled);
  QPalette p = input->palette();
  p.setColor(QPalette::Base, enabled ? input->style()->standardPalette().color(QPalette::Base) : QColor(0xC0, 0xC0, 0xC0));
  input->setPalette(p);
}

}  // namespace

TfrFiltrosExpurgo::TfrFiltrosExpurgo(const PurgeFilterValues& values,
                                     std::function<std::optional<std::string>(bool)> pickUser, QWidget* parent)
    : QDialog(parent), v_PickUser(std::move(pickUser)), v_Initial(values) {
  setObjectName("TfrFiltrosExpurgo");
  setWindowTitle(QStringLiteral("Filtros para arquivos em expurgo"));
  auto* g = new QGridLayout(this);
  v_Flag = new QComboBox;
  v_Flag->setObjectName("cbFlagDataExclusao");
  for (const char* item : {"Igual =", "Menor <", "  <= ", "  >=", "Maior >", "Diferente", "Qualquer", "Entre"})
    v_Flag->addItem(QString::fromUtf8(item));
  v_Date = new QLineEdit;
  v_Date->setObjectName("dtpDataExclusao");
  v_Time = new QTimeEdit;
  v_Time->setObjectName("dtpHoraExclusao");
  v_Time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  v_UseTime = new QCheckBox(QStringLiteral("Filtrar com hor\u00E1rio"));
  v_UseTime->setObjectName("ckHoraExclusao");
  v_EndLabel = new QLabel(QStringLiteral("Data final:"));
  v_EndDate = new QLineEdit;
  v_EndDate->setObjectName("dtpDataExclusaoFinal");
  v_EndTime = new QTimeEdit;
  v_EndTime->setObjectName("dtpHoraExclusaoFinal");
  v_EndTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  v_Kind = new QComboBox;
  v_Kind->setObjectName("cbTipoExclusao");
  for (const char* item : {"Qualquer", "Exclus\u00E3o por usu\u00E1rio", "Expurgo autom\u00E1tico"})
    v_Kind->addItem(QString::fromUtf8(item));
  v_Origin = new QLineEdit;
  v_Origin->setObjectName("edOrigemExclusao");
  v_Origin->setMaxLength(25);
  v_Pick = new QPushButton(QStringLiteral("..."));
  v_Pick->setObjectName("btOrigemExclusao");
  v_Pick->setToolTip(QStringLiteral("Busca nome de usu\u00E1rio na rela\u00E7\u00E3o autorizada do contexto"));
  const QString dateWidth(QStringLiteral("00/00/00000"));
  for (QLineEdit* d : {v_Date, v_EndDate}) {
    d->setFixedWidth(d->fontMetrics().horizontalAdvance(dateWidth) + 16);
    d->installEventFilter(this);
  }
  v_Origin->installEventFilter(this);

  g->addWidget(new QLabel(QStringLiteral("Data da exclus\u00E3o:")), 0, 0);
  g->addWidget(v_Flag, 0, 1);
  g->addWidget(v_Date, 0, 2);
  g->addWidget(v_Time, 0, 3);
  g->addWidget(v_UseTime, 0, 4);
  g->addWidget(v_EndLabel, 1, 1, Qt::AlignRight);
  g->addWidget(v_EndDate, 1, 2);
  g->addWidget(v_EndTime, 1, 3);
  g->addWidget(new QLabel(QStringLiteral("Tipo de exclus\u00E3o:")), 2, 0);
  g->addWidget(v_Kind, 2, 1, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Exclu\u00EDdo por:")), 3, 0);
  auto* origin = new QHBoxLayout;
  origin->addWidget(v_Origin);
  origin->addWidget(v_Pick);
  g->addLayout(origin, 3, 1, 1, 3);
  auto* buttons = new QHBoxLayout;
  v_Ok = new QPushButton(QStringLiteral("OK"));
  v_Ok->setObjectName("btOk");
  v_Ok->setDefault(true);
  v_Cancel = new QPushButton(QStringLiteral("Cancelar"));
  v_Cancel->setObjectName("btCancelar");
  buttons->addStretch(1);
  buttons->addWidget(v_Ok);
  buttons->addWidget(v_Cancel);
  g->addLayout(buttons, 4, 0, 1, 5);

  // Freshly created: "Qualquer", "Qualquer", "(QUALQUER)"; then the inbox's values.
  v_Flag->setCurrentIndex(values.v_FlagDataExclusao <= 7 ? values.v_FlagDataExclusao : 6);
  v_Date->setText(qs(shortDateText(values.v_DataExclusao)));
  v_Time->setTime(qTime(values.v_HoraExclusao));
  v_UseTime->setChecked(values.v_HabConsHorExclusao);
  v_EndDate->setText(qs(shortDateText(values.v_DataExclusaoFinal)));
  v_EndTime->setTime(qTime(values.v_HoraExclusaoFinal));
  v_Kind->setCurrentIndex(values.v_TipoExclusao <= 2 ? values.v_TipoExclusao : 0);
  v_Origin->setText(qs(values.v_OrigemExclusao));

  connect(v_Flag, &QComboBox::currentIndexChanged, this, &TfrFiltrosExpurgo::applyEnabling);
  connect(v_Time, &QTimeEdit::timeChanged, this, &TfrFiltrosExpurgo::applyEnabling);
  connect(v_Kind, &QComboBox::currentIndexChanged, this, &TfrFiltrosExpurgo::applyEnabling);
  connect(v_Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(v_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(v_Pick, &QPushButton::clicked, this, [this] {
    if (!v_PickUser) return;
    if (const std::optional<std::string> chosen = v_PickUser(true)) v_Origin->setText(qs(upperText(*chosen)));
  });
  applyEnabling();
}

void TfrFiltrosExpurgo::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  applyEnabling();
}

void TfrFiltrosExpurgo::applyEnabling() {
  const PurgeFilterEnabling e = purgeFilterEnabling(static_cast<std::uint8_t>(std::max(0, v_Flag->currentIndex())),
                                                    v_UseTime->isChecked(),
                                                    static_cast<std::uint8_t>(std::max(0, v_Kind->currentIndex())));
  paint(v_Date, e.start);
  paint(v_Time, e.start);
  paint(v_EndDate, e.end);
  v_EndLabel->setEnabled(e.end);
  paint(v_EndTime, e.endTime);
  paint(v_Origin, e.origin);
  v_Pick->setEnabled(e.origin);
}

bool TfrFiltrosExpurgo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == v_Origin && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->text() == QStringLiteral(" ")) {
    v_Origin->setText(QStringLiteral("(QUALQUER)"));
    return true;
  }
  if (watched == v_Origin && event->type() == QEvent::KeyPress) {
    const QString typed = static_cast<QKeyEvent*>(event)->text();
    if (!typed.isEmpty() && typed != typed.toUpper()) {
      v_Origin->insert(typed.toUpper());
      return true;
    }
  }
  if (event->type() == QEvent::FocusOut && (watched == v_Date || watched == v_EndDate)) {
    auto* field = static_cast<QLineEdit*>(watched);
    const TDateTime current = watched == v_Date ? v_Initial.v_DataExclusao : v_Initial.v_DataExclusaoFinal;
    const std::string typed = field->text().toStdString();
    const std::string normalised = purgeDateOnLeave(typed, current);
    if (normalised != typed) {
      field->clear();
      field->setText(qs(normalised));
    }
  }
  return QDialog::eventFilter(watched, event);
}

PurgeFilterValues TfrFiltrosExpurgo::values() const {
  PurgeFilterValues v = v_Initial;
  v.v_FlagDataExclusao = static_cast<std::uint8_t>(std::max(0, v_Flag->currentIndex()));
  v.v_DataExclusao = shortDateValue(v_Date->text().toStdString()).value_or(v_Initial.v_DataExclusao);
  v.v_TipoExclusao = static_cast<std::uint8_t>(std::max(0, v_Kind->currentIndex()));
  v.v_OrigemExclusao = v_Origin->text().toStdString();
  v.v_HoraExclusao = timeOf(v_Time->time());
  v.v_HabConsHorExclusao = v_UseTime->isChecked();
  v.v_DataExclusaoFinal = shortDateValue(v_EndDate->text().toStdString()).value_or(v_Initial.v_DataExclusaoFinal);
  v.v_HoraExclusaoFinal = timeOf(v_EndTime->time());
  return v;
}

}  // namespace velmar
