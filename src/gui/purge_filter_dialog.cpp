/*
 * Builds the purge filter dialog, loads its controls from the PurgeFilterDialogState made from the
 * caller's values, and sends every control change into that state before repainting the inputs
 * from the state's enabling. Dates and times are turned between QDate/QTime and TDateTime, whose
 * whole part is the day and whose fraction is the time of day. Leaving a date field may rewrite it
 * through f_DataAoSair. Keys typed into the origin field may be replaced through
 * f_TeclaOrigemExclusao in the event filter.
 */
#include "gui/purge_filter_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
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

namespace velmar {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A value that decodeDateTime cannot decode becomes an invalid QDate.
QDate qDate(TDateTime value) {
  const std::optional<CivilTime> t = decodeDateTime(value);
  return t ? QDate(t->year, t->month, t->day) : QDate();
}

QTime qTime(TDateTime value) {
  // Takes the day's fraction in rounded seconds. The modulo turns a fraction that rounds up to a
  // whole day into midnight. Example: 0.75 gives 64800 s, which is 18:00:00; 0.999999 rounds to
  // 86400, which gives 0, so 00:00:00.
  const int seconds = static_cast<int>(std::lround((value - std::floor(value)) * 86400.0)) % 86400;
  return QTime(seconds / 3600, seconds / 60 % 60, seconds % 60);
}

TDateTime dayOf(const QDate& d) {
  CivilTime t;
  t.year = d.year();
  t.month = d.month();
  t.day = d.day();
  // A date that encodeDateTime cannot encode becomes 0.
  return encodeDateTime(t).value_or(0);
}

TDateTime timeOf(const QTime& time) {
  // Inverse of qTime. Example: 18:00:00 gives 64800 / 86400 = 0.75.
  return (time.hour() * 3600.0 + time.minute() * 60.0 + time.second()) / 86400.0;
}

QDateEdit* dateEdit(const char* name) {
  auto* d = new QDateEdit;
  d->setObjectName(name);
  d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  // Lowers the minimum so that dates back to year 1 can be shown and are not clamped to Qt's
  // default minimum.
  d->setMinimumDate(QDate(1, 1, 1));
  d->setCalendarPopup(true);
  return d;
}

QTimeEdit* timeEdit(const char* name) {
  auto* t = new QTimeEdit;
  t->setObjectName(name);
  t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  return t;
}

// Inputs enabled in the window colour, disabled in silver.
void paint(QWidget* input, bool enabled) {
  input->setEnabled(enabled);
  QPalette p = input->palette();
  // The silver is set for every colour group and for the Button role, so it shows whatever palette
  // the style applies to disabled widgets.
  const QColor base = enabled ? input->style()->standardPalette().color(QPalette::Base) : QColor(0xC0, 0xC0, 0xC0);
  p.setColor(QPalette::Disabled, QPalette::Base, base);
  p.setColor(QPalette::Active, QPalette::Base, base);
  p.setColor(QPalette::Inactive, QPalette::Base, base);
  p.setColor(QPalette::Button, base);
  input->setPalette(p);
}

}  // namespace

TfrFiltrosExpurgo::TfrFiltrosExpurgo(const PurgeFilterValues& values,
                                     std::function<std::optional<std::string>(bool)> pickUser, QWidget* parent)
    : QDialog(parent), v_PickUser(std::move(pickUser)), v_State(values) {
  setObjectName("TfrFiltrosExpurgo");
  setWindowTitle(qs(c_TituloFiltrosExpurgo));
  auto* g = new QGridLayout(this);
  v_Flag = new QComboBox;
  v_Flag->setObjectName("cbFlagDataExclusao");
  for (const char* item : c_ItensFlagDataExclusao) v_Flag->addItem(QString::fromUtf8(item));
  v_Date = dateEdit("dtpDataExclusao");
  v_Time = timeEdit("dtpHoraExclusao");
  v_UseTime = new QCheckBox(QStringLiteral("Filtrar com hor\u00E1rio"));
  v_UseTime->setObjectName("ckHoraExclusao");
  v_EndLabel = new QLabel(QStringLiteral("Data final:"));
  v_EndDate = dateEdit("dtpDataExclusaoFinal");
  v_EndTime = timeEdit("dtpHoraExclusaoFinal");
  v_Kind = new QComboBox;
  v_Kind->setObjectName("cbTipoExclusao");
  for (const char* item : c_ItensTipoExclusao) v_Kind->addItem(QString::fromUtf8(item));
  v_Origin = new QLineEdit;
  v_Origin->setObjectName("edOrigemExclusao");
  // The origin field holds at most 25 characters, typed or set.
  v_Origin->setMaxLength(25);
  v_Pick = new QPushButton(QStringLiteral("..."));
  v_Pick->setObjectName("btOrigemExclusao");
  v_Pick->setToolTip(QStringLiteral("Busca nome de usu\u00E1rio na rela\u00E7\u00E3o autorizada do contexto"));
  // Leaving a date field (editingFinished: focus lost or Enter) rewrites it.
  for (QDateEdit* d : {v_Date, v_EndDate}) connect(d, &QDateEdit::editingFinished, this, [this, d] { dateLeft(d); });
  // Lets eventFilter see the origin field's key presses before the line edit handles them.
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

  // The controls are loaded before any change signal is connected, so loading them writes nothing
  // back into the state.
  const PurgeFilterValues& v = v_State.values();
  v_Flag->setCurrentIndex(v.v_FlagDataExclusao);
  v_Date->setDate(qDate(v.v_DataExclusao));
  v_Time->setTime(qTime(v.v_HoraExclusao));
  v_UseTime->setChecked(v.v_HabConsHorExclusao);
  v_EndDate->setDate(qDate(v.v_DataExclusaoFinal));
  v_EndTime->setTime(qTime(v.v_HoraExclusaoFinal));
  v_Kind->setCurrentIndex(v.v_TipoExclusao);
  v_Origin->setText(qs(v.v_OrigemExclusao));

  connect(v_Flag, &QComboBox::currentIndexChanged, this, [this](int i) {
    // A combo with no current item reports -1, which is clamped to 0 before narrowing to uint8.
    v_State.setFlagData(static_cast<std::uint8_t>(std::max(0, i)));
    applyEnabling();
  });
  connect(v_Kind, &QComboBox::currentIndexChanged, this, [this](int i) {
    v_State.setTipoExclusao(static_cast<std::uint8_t>(std::max(0, i)));
    applyEnabling();
  });
  connect(v_UseTime, &QCheckBox::toggled, this, [this](bool on) {
    v_State.setHabConsHorExclusao(on);
    applyEnabling();
  });
  connect(v_Date, &QDateEdit::dateChanged, this, [this](const QDate& d) { v_State.setDataExclusao(dayOf(d)); });
  connect(v_EndDate, &QDateEdit::dateChanged, this, [this](const QDate& d) { v_State.setDataExclusaoFinal(dayOf(d)); });
  connect(v_Time, &QTimeEdit::timeChanged, this, [this](const QTime& t) {
    v_State.setHoraExclusao(timeOf(t));
    applyEnabling();
  });
  connect(v_EndTime, &QTimeEdit::timeChanged, this, [this](const QTime& t) { v_State.setHoraExclusaoFinal(timeOf(t)); });
  // textEdited fires only on user edits, not on setText. The state may change the text, so it is
  // written back. Because setText moves the cursor to the end, the typing position is restored
  // afterwards.
  connect(v_Origin, &QLineEdit::textEdited, this, [this](const QString& text) {
    v_State.setOrigemExclusao(text.toStdString());
    const int cursor = v_Origin->cursorPosition();
    v_Origin->setText(qs(v_State.values().v_OrigemExclusao));
    v_Origin->setCursorPosition(cursor);
  });
  connect(v_Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(v_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The argument true asks the chooser for users only. No value means nothing was chosen, and the
  // field is left as it is.
  connect(v_Pick, &QPushButton::clicked, this, [this] {
    if (!v_PickUser) return;
    if (const std::optional<std::string> chosen = v_PickUser(true)) {
      v_State.setOrigemExclusao(*chosen);
      v_Origin->setText(qs(v_State.values().v_OrigemExclusao));
    }
  });
  // Paints the first enabling from the loaded state.
  applyEnabling();
}

// The start date and start time share one flag. The end time has its own flag, apart from the end
// date. The picker button follows the origin field.
void TfrFiltrosExpurgo::applyEnabling() {
  const PurgeFilterEnabling& e = v_State.enabling();
  paint(v_Date, e.v_DataInicial);
  paint(v_Time, e.v_DataInicial);
  paint(v_EndDate, e.v_DataFinal);
  v_EndLabel->setEnabled(e.v_DataFinal);
  paint(v_EndTime, e.v_HoraFinal);
  paint(v_Origin, e.v_Origem);
  v_Pick->setEnabled(e.v_Origem);
}

void TfrFiltrosExpurgo::dateLeft(QDateEdit* field) {
  // f_DataAoSair gets both the parsed day and the raw text. No value keeps the field as it is.
  const std::optional<TDateTime> rewrite = f_DataAoSair(dayOf(field->date()), field->text().toStdString());
  if (!rewrite) return;
  field->clear();
  // setDate emits dateChanged, so the state also receives the rewritten day.
  field->setDate(qDate(*rewrite));
}

bool TfrFiltrosExpurgo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == v_Origin && event->type() == QEvent::KeyPress) {
    const QString typed = static_cast<QKeyEvent*>(event)->text();
    // Only keys that produce exactly one character are checked. When a replacement comes back, the
    // key is consumed and the edit never sees it. Because setText does not fire textEdited, the
    // state is set explicitly here. No replacement lets the key through normally.
    if (typed.size() == 1)
      if (const std::optional<std::string> text = f_TeclaOrigemExclusao(typed.at(0).unicode())) {
        v_Origin->setText(qs(*text));
        v_State.setOrigemExclusao(*text);
        return true;
      }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace velmar
