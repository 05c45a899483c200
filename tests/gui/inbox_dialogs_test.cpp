// The inbox's two small dialogs driven by keys and clicks: the purge filter
// (its enabling and silver inputs, the origin's space, the date rewrite on
// leaving, OK copying back and Cancel leaving the values) and the reception
// folder question (demanded versus suggested folder, OK and Cancel).

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include "../support/scripted_boxes.h"
#include "../support/temp_folder.h"
#include "common/message_box.h"
#include "gui/download_folder_dialog.h"
#include "gui/purge_filter_dialog.h"
#include "modal_driver.h"

namespace velmar {
namespace {

// Disabled inputs are expected to be painted with a grey Base colour of 192,192,192; this reads
// that colour back.
bool silver(QWidget* w) { return w->palette().color(QPalette::Base) == QColor(0xC0, 0xC0, 0xC0); }

// The encoder's result is dereferenced unchecked, so callers pass only valid dates.
TDateTime day(int y, int m, int d) { return *encodeDateTime(CivilTime{y, m, d}); }

TEST(PurgeFilterDialog, InputsFollowTheComparisonAndTheKind) {
  // Every case runs on one dialog, so each row of the table is applied on top of the state the
  // previous row left.
  PurgeFilterValues values = f_ValoresExpurgoIniciais(day(2026, 12, 14));
  TfrFiltrosExpurgo dialog(values, {});
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  struct Case {
    int flag;
    bool useTime;
    int kind;
    // These are the expected enabled states of the start date, end date, end time and origin
    // inputs. The start time always follows the start date.
    bool start, end, endTime, origin;
  };
  const Case cases[] = {
      {6, false, 0, false, false, false, false},
      {7, false, 0, true, true, false, false},
      {7, true, 1, true, true, true, true},
      {0, true, 2, true, false, false, false},
  };
  for (const Case& c : cases) {
    dialog.ckHoraExclusao()->setChecked(c.useTime);
    dialog.cbTipoExclusao()->setCurrentIndex(c.kind);
    // QComboBox emits no change signal for an index that is already current. Moving to another
    // index first makes the dialog react to c.flag every time.
    dialog.cbFlagDataExclusao()->setCurrentIndex(c.flag == 0 ? 1 : 0);
    dialog.cbFlagDataExclusao()->setCurrentIndex(c.flag);
    // Each case is labelled with one number: flag 7, time on and kind 1 read as 711.
    SCOPED_TRACE(c.flag * 100 + c.useTime * 10 + c.kind);
    EXPECT_EQ(dialog.dtpDataExclusao()->isEnabled(), c.start);
    EXPECT_EQ(silver(dialog.dtpDataExclusao()), !c.start);
    EXPECT_EQ(dialog.dtpHoraExclusao()->isEnabled(), c.start);
    EXPECT_EQ(dialog.dtpDataExclusaoFinal()->isEnabled(), c.end);
    EXPECT_EQ(dialog.lbDataFinal()->isEnabled(), c.end);
    EXPECT_EQ(dialog.dtpHoraExclusaoFinal()->isEnabled(), c.endTime);
    EXPECT_EQ(dialog.edOrigemExclusao()->isEnabled(), c.origin);
    EXPECT_EQ(silver(dialog.edOrigemExclusao()), !c.origin);
    EXPECT_EQ(dialog.btOrigemExclusao()->isEnabled(), c.origin);
  }
  EXPECT_EQ(dialog.edOrigemExclusao()->text(), QStringLiteral("(QUALQUER)")) << "kind 2 keeps the text";
}

TEST(PurgeFilterDialog, OkCopiesBackCancelLeaves) {
  const PurgeFilterValues before = f_ValoresExpurgoIniciais(day(2026, 12, 14));
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    // A fresh copy is made per round, so the Cancel round compares against values no earlier round
    // touched.
    PurgeFilterValues inbox = before;
    TfrFiltrosExpurgo dialog(inbox, {});
    // The step drives the modal dialog while exec() below blocks.
    test::ModalStep<TfrFiltrosExpurgo> step([ok](TfrFiltrosExpurgo* d) {
      d->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(d));
      QTest::keyClick(d->cbFlagDataExclusao(), Qt::Key_End);  // "Entre"
      d->cbTipoExclusao()->setCurrentIndex(1);
      QLineEdit* origin = d->edOrigemExclusao();
      origin->setFocus();
      origin->selectAll();
      // Text typed in lower case is expected to show in upper case.
      QTest::keyClicks(origin, "carla");
      EXPECT_EQ(origin->text(), QStringLiteral("CARLA"));
      QTest::keyClick(origin, Qt::Key_Space);
      EXPECT_EQ(origin->text(), QStringLiteral("(QUALQUER)")) << "a space writes (QUALQUER)";
      // Retyping after the space replaced the text is what leaves CARLA as the accepted origin.
      origin->selectAll();
      QTest::keyClicks(origin, "carla");
      // Leaving a date field rewrites it normalised: 2051 is 1951.
      QDateEdit* date = d->dtpDataExclusao();
      date->setFocus();
      date->setDate(QDate(2051, 2, 1));
      // Moving focus to the end date is the leave that triggers the rewrite checked next.
      d->dtpDataExclusaoFinal()->setFocus();
      EXPECT_EQ(date->date(), QDate(1951, 2, 1));
      // Clicking at x=4 hits the box itself and ticks the time check, which OK copies back as
      // v_HabConsHorExclusao.
      QTest::mouseClick(d->ckHoraExclusao(), Qt::LeftButton, {}, QPoint(4, d->ckHoraExclusao()->height() / 2));
      QTest::mouseClick(ok ? d->btOk() : d->btCancelar(), Qt::LeftButton);
    });
    // copyTo runs only on Accepted, so after Cancel the inbox values must still equal before.
    if (dialog.exec() == QDialog::Accepted) dialog.copyTo(inbox);
    if (!ok) {
      EXPECT_EQ(inbox, before);
      continue;
    }
    EXPECT_EQ(inbox.v_FlagDataExclusao, 7);
    EXPECT_EQ(inbox.v_TipoExclusao, 1);
    EXPECT_EQ(inbox.v_OrigemExclusao, "CARLA");
    EXPECT_EQ(inbox.v_DataExclusao, day(1951, 2, 1));
    // The end date was only focused, never changed, so it keeps its initial value.
    EXPECT_EQ(inbox.v_DataExclusaoFinal, before.v_DataExclusaoFinal);
    EXPECT_TRUE(inbox.v_HabConsHorExclusao);
  }
}

TEST(DownloadFolderDialog, DemandedFolderIsReadOnlySuggestedOneCanChange) {
  test::TempFolder root;
  auto owned = std::make_unique<test::ScriptedBoxes>();
  // No pointer is kept because this test reads no boxes; the presenter is cleared at the end.
  setMessagePresenter(std::move(owned));
  for (const bool demanded : {true, false}) {
    SCOPED_TRACE(demanded ? "demanded" : "suggested");
    t_DialogoPastaRecepcao q;
    q.v_NomeOriginal = "balanco.xls";
    q.v_Pasta = (root.path() / "Sugerida").string();
    // A demanded folder must show read-only with Procurar hidden and come back unchanged. A
    // suggested folder can be retyped.
    q.v_Forcada = demanded;
    q.v_Rotulo = std::string("Pasta para grava\u00E7\u00E3o ") + (demanded ? "exigida" : "sugerida") +
                 " pelo remetente (ANA)";
    const std::string typed = (root.path() / "Minha" / "Nova").string();
    test::ModalStep<TfrDirDnload> step([&](TfrDirDnload* d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Velmarion - Recep\u00E7\u00E3o de Arquivo"));
      EXPECT_EQ(d->lbPasta()->text().toStdString(), q.v_Rotulo);
      EXPECT_EQ(d->lbNome()->text(), QStringLiteral("balanco.xls"));
      EXPECT_EQ(d->edDiretorio()->isReadOnly(), demanded);
      EXPECT_EQ(d->btProcurar()->isVisible(), !demanded);
      if (!demanded) {
        d->edDiretorio()->setFocus();
        d->edDiretorio()->selectAll();
        // The surrounding spaces are typed on purpose: the expected answer is the typed path
        // without them.
        QTest::keyClicks(d->edDiretorio(), QString::fromStdString("  " + typed + " "));
      }
      QTest::mouseClick(d->btOk(), Qt::LeftButton);
    });
    const std::optional<std::string> chosen = TfrDirDnload::ask(q, nullptr);
    ASSERT_TRUE(chosen.has_value());
    // Demanded returns the Sugerida folder. Suggested returns Minha/Nova, two levels that OK must
    // create.
    EXPECT_EQ(*chosen, demanded ? q.v_Pasta : typed);
    EXPECT_TRUE(std::filesystem::is_directory(*chosen)) << "OK creates the folder";
  }
  t_DialogoPastaRecepcao q;
  q.v_NomeOriginal = "x.txt";
  q.v_Pasta = root.path().string();
  // Cancel makes ask() return no value.
  test::ModalStep<TfrDirDnload> cancel([](TfrDirDnload* d) { QTest::mouseClick(d->btCancelar(), Qt::LeftButton); });
  EXPECT_FALSE(TfrDirDnload::ask(q, nullptr).has_value());
  setMessagePresenter(nullptr);
}

}  // namespace
}  // namespace velmar
