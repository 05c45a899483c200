/*
 * Tests the file-transfer progress dialog. They drive it directly, feed it through
 * ProgressoTransferencia, follow a real two-user transfer with it, and install it on
 * SessionTransfers. The window is filled by abre from a T_JanelaTransf, updated by legenda and by
 * the progress object's inicia and atualiza, and hidden by fecha. The callback given to the
 * constructor is the only way the window asks to cancel; closing it or pressing its button calls
 * it at most once per transfer, and not while finalizando(true) holds. The progress object takes
 * an optional clock function, which the first test replaces with a hand-moved counter so times are
 * exact.
 */
#include "gui/transfer_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "../support/controller_fixture.h"
#include "../support/transfer_fixture.h"
#include "transfer/session_transfers.h"
#include "common/picture_format.h"

namespace velmar {
namespace {

// A download with an unknown size, which the test expects to read "Desconhecido", and a compressed
// size of 1536 bytes that stays hidden until the size label is double-clicked.
T_JanelaTransf download() {
  T_JanelaTransf j;
  j.download = true;
  j.nome = "relatorio.txt";
  j.assunto = "Vendas de março";
  j.tamanho = f_TextoTamanhoJanela(0);
  j.tamanhoCompactado = f_TextoTamanhoJanela(1536);
  return j;
}

TEST(TransferWindowView, ShowsTheFileAndProgressAndTheCompressedSizeOnDoubleClick) {
  int cancels = 0;
  TransferWindow window([&] { ++cancels; });
  EXPECT_EQ(window.windowTitle(), "Transferência de Arquivo");
  // The clock ProgressoTransferencia reads, in milliseconds going by the 2000 → "2 segundos"
  // check; the test sets it by hand before each update.
  std::int64_t now = 0;
  ProgressoTransferencia progresso(window, [&] { return now; });
  window.abre(download(), progresso);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.nameLabel()->text(), "Arquivo: relatorio.txt");
  EXPECT_EQ(window.subjectLabel()->text(), "Assunto: Vendas de março");
  EXPECT_EQ(window.sizeLabel()->text(), "Tamanho: Desconhecido");
  EXPECT_FALSE(window.compressedLabel()->isVisible());

  // 4096 bytes moved standing for 40960 original bytes.
  progresso.inicia(4096, 0, 40960);
  window.legenda("Recebendo...");
  // At zero bytes the caption set by legenda shows, but the remaining-time label stays empty
  // because no transfer rate can be derived yet.
  EXPECT_TRUE(progresso.atualiza(0, true));
  EXPECT_EQ(window.statusLabel()->text(), "Recebendo...");
  EXPECT_EQ(window.remainingLabel()->text(), "") << "no estimate before any byte moved";
  now = 2000;
  // Worked numbers: at 2000 ms, 1024 of 4096 bytes is 25%; 512 bytes per second leaves 3072 bytes
  // for 6 s; and 1024 moved bytes scaled by 40960/4096 = 10 shows as 10240 original bytes.
  EXPECT_TRUE(progresso.atualiza(1024));
  EXPECT_EQ(window.bar()->value(), 25);
  EXPECT_EQ(window.transferringLabel()->text(), "Transferindo... 25%");
  EXPECT_EQ(window.elapsedLabel()->text(), "Tempo decorrido: 2 segundos");
  EXPECT_EQ(window.remainingLabel()->text(), "Tempo Restante: 6 segundos");
  EXPECT_EQ(window.transferredLabel()->text().toStdString(), "Transferidos: " + f_TamanhoExtenso(10240));

  // Double-clicking the size label reveals the compressed size and switches the transferred figure
  // to unscaled bytes, so 2048 shows as 2048 and not 20480.
  QTest::mouseDClick(window.sizeLabel(), Qt::LeftButton);
  EXPECT_TRUE(window.compressedLabel()->isVisible());
  EXPECT_EQ(window.compressedLabel()->text().toStdString(), "Compactado: " + f_TamanhoExtenso(1536));
  now = 3000;
  EXPECT_TRUE(progresso.atualiza(2048));
  EXPECT_EQ(window.transferredLabel()->text().toStdString(), "Transferidos: " + f_TamanhoExtenso(2048))
      << "the bytes moved count in compressed bytes from then on";
  // fecha hides the window without calling the cancel callback.
  window.fecha();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(cancels, 0);
}

// Checks three states: a download being finalised refuses close and Escape, a running transfer
// turns one close or press into a single cancel, and with no transfer the window closes normally.
TEST(TransferWindowView, CancelBecomesWaitAndCloseIsRefusedWhileADownloadFinishes) {
  int cancels = 0;
  TransferWindow window([&] { ++cancels; });
  ProgressoTransferencia progresso(window);
  window.abre(download(), progresso);

  // Finishing a download: closing is refused and cancels nothing.
  window.finalizando(true);
  EXPECT_FALSE(window.close());
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(cancels, 0);
  window.finalizando(false);

  // Otherwise closing cancels, once; the transfer closes the window.
  EXPECT_FALSE(window.close());
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(window.cancelButton()->text(), "Aguarde");
  EXPECT_FALSE(window.cancelButton()->isEnabled());
  // A second close while waiting does not cancel again.
  EXPECT_FALSE(window.close());
  EXPECT_EQ(cancels, 1);
  window.fecha();

  // The next transfer starts with the button back; pressing it cancels.
  window.abre(download(), progresso);
  EXPECT_EQ(window.cancelButton()->text(), "Cancelar");
  QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
  EXPECT_EQ(cancels, 2);
  EXPECT_EQ(window.cancelButton()->text(), "Aguarde");
  window.fecha();
  EXPECT_TRUE(window.close()) << "no transfer: the window closes";
}

// Janela shows everything, Barra shows only the bar without name or button, and Oculta shows
// nothing; a transfer that may not cancel opens with the waiting button.
TEST(TransferWindowView, ModesAndAWindowThatMayNotCancel) {
  TransferWindow window([] {});
  ProgressoTransferencia progresso(window);
  struct Case {
    t_ModoJanelaTransf modo;
    bool visible, details;
  };
  const Case cases[] = {
      {t_ModoJanelaTransf::Janela, true, true},
      {t_ModoJanelaTransf::Barra, true, false},
      {t_ModoJanelaTransf::Oculta, false, false},
  };
  for (const Case& c : cases) {
    // Failures carry the mode's integer value so a failing case can be told apart.
    SCOPED_TRACE(static_cast<int>(c.modo));
    T_JanelaTransf j = download();
    j.modo = c.modo;
    window.abre(j, progresso);
    EXPECT_EQ(window.isVisible(), c.visible);
    EXPECT_EQ(window.nameLabel()->isVisible(), c.details);
    EXPECT_EQ(window.cancelButton()->isVisible(), c.details);
    EXPECT_EQ(window.bar()->isVisible(), c.visible);
    window.fecha();
  }
  T_JanelaTransf j = download();
  j.podeCancelar = false;
  window.abre(j, progresso);
  EXPECT_EQ(window.cancelButton()->text(), "Aguarde");
  EXPECT_FALSE(window.cancelButton()->isEnabled());
  window.fecha();
}

// Each engine's v_VistaProgresso points to its user's window, and each window's cancel callback
// interrupts that user's transaction.
TEST(TransferWindowView, FollowsARealTransferAndClosesAtItsEnd) {
  test::TwoUsers u;
  TransferWindow sending([&] { u.ana.engine->p_InterrompeTransacao(); });
  TransferWindow receiving([&] { u.bruno.engine->p_InterrompeTransacao(); });
  u.ana.engine->transferSettings.v_VistaProgresso = &sending;
  u.bruno.engine->transferSettings.v_VistaProgresso = &receiving;
  // What the receiving window showed while the bytes arrived.
  QString nameShown, statusShown;
  bool visibleWhileRunning = false;
  // Snapshots the labels on each bar change, because the window is hidden again once the transfer
  // ends.
  QObject::connect(receiving.bar(), &QProgressBar::valueChanged, &receiving, [&] {
    nameShown = receiving.nameLabel()->text();
    statusShown = receiving.statusLabel()->text();
    visibleWhileRunning = visibleWhileRunning || receiving.isVisible();
  });
  const auto local = u.files / "janela.txt";
  test::writeFile(local, test::textBytes(300000));
  test::Envio env = u.send(local);
  ASSERT_EQ(env.tipo(), c_TipoRegFinal) << env.erro();
  test::Recepcao rec = u.receive(env.isn());
  ASSERT_NE(rec.tipo(), 'E') << rec.erro();
  // The windows were declared after u and are destroyed before it, so the engines are made to drop
  // their pointers to them first.
  u.ana.engine->transferSettings.v_VistaProgresso = nullptr;
  u.bruno.engine->transferSettings.v_VistaProgresso = nullptr;

  EXPECT_TRUE(visibleWhileRunning);
  EXPECT_EQ(nameShown, "Arquivo: janela.txt");
  EXPECT_FALSE(statusShown.isEmpty());
  // After the end the bar stays at 100 with the final caption, and both windows are hidden and no
  // longer running.
  EXPECT_EQ(receiving.bar()->value(), 100);
  EXPECT_EQ(receiving.statusLabel()->text(), "Final Transferência");
  EXPECT_FALSE(receiving.isVisible());
  EXPECT_FALSE(sending.isVisible());
  EXPECT_FALSE(receiving.running());
}

// installTransferWindow attaches a window to SessionTransfers, whose calls reach both the window
// and the controller's progressCaption signal.
TEST(TransferWindowView, InstalledOnTheControllersTransfersUntilItGoes) {
  test::ControllerSession s(1);  // never connects
  SessionTransfers transfers(*s.controller);
  QStringList captions;
  QObject::connect(s.controller.get(), &SessionController::progressCaption,
                   [&](const QString& c) { captions << c; });
  ProgressoTransferencia progresso(transfers);
  {
    // The window lives only for this block; after it is destroyed, transfers keeps working without
    // it.
    auto window = installTransferWindow(transfers, *s.controller);
    transfers.abre(download(), progresso);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->nameLabel()->text(), "Arquivo: relatorio.txt");
    transfers.legenda("Recebendo...");
    EXPECT_EQ(window->statusLabel()->text(), "Recebendo...");
    transfers.finalizando(true);
    EXPECT_FALSE(window->close());
    transfers.finalizando(false);
    transfers.fecha();
    EXPECT_FALSE(window->isVisible());
  }
  // Gone: the controller is still told, and nothing else.
  transfers.abre(download(), progresso);
  transfers.legenda("Enviando...");
  transfers.fecha();
  // Captions reached the controller both while the window existed and after it was gone.
  EXPECT_EQ(captions, (QStringList{"Recebendo...", "Enviando..."}));
}

}  // namespace
}  // namespace velmar
