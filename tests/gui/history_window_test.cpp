// The history windows driven as a user would: the first showing reads and
// purges the file and sorts by "Data do envio"; the message windows show
// only message lines; double-click and Enter open messages, the viewers'
// commands stay hidden until the program gives a viewer, and the protocol
// and receipt files handed over are the ones the lines name.

#include "gui/history_window.h"

#include <QMenu>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "../support/scripted_boxes.h"
#include "../support/temp_folder.h"
#include "common/message_box.h"
#include "gui/list_table_model.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// Builds a TDateTime from civil fields with minutes and seconds at zero. It dereferences the
// encoder's result unchecked, so every call here must pass a valid date.
TDateTime at(int y, int mo, int d, int h = 0) { return *encodeDateTime({y, mo, d, h, 0, 0, 0}); }

// TempFolder supplies path() and write(), which place every history, purge and receipt file under
// the test's temporary folder.
class HistoryWindowTest : public ::testing::Test, protected test::TempFolder {
 protected:
  void SetUp() override {
    // The raw pointer is taken before ownership moves to the presenter, so tests can still read
    // which boxes were shown.
    auto owned = std::make_unique<test::ScriptedBoxes>();
    boxes = owned.get();
    setMessagePresenter(std::move(owned));
    settings.outgoingFile = path("h/LHS.csv");
    settings.incomingFile = path("h/LHE.csv");
    settings.purgeFolder = path("expurgo");
    settings.receiptsFolder = path("Recibos");
    // Both histories keep five days. With the clock at 10 March 2026 noon, the first test expects
    // the 1 January line gone and the 7 to 9 March lines kept.
    settings.outgoingDays = settings.incomingDays = 5;
    // The lambda returns a copy of the fixture's settings on each call, so calls made after a test
    // edits settings see the edit.
    services.settings = [this] { return settings; };
    services.clock = [] { return at(2026, 3, 10, 12); };
  }
  void TearDown() override { setMessagePresenter(nullptr); }

  void writeIncoming(const std::string& file, TDateTime sent) {
    // Each call writes through a fresh HistoryFiles. ASSERT_TRUE here only returns from this
    // helper, so a failed write does not stop the calling test.
    HistoryFiles w([this] { return settings; }, {});
    T_RegHistEntrada r;
    r.v_NomeArquivo = file;
    r.v_Descricao = "Assunto " + fs::path(file).filename().string();
    r.v_Origem = "ANA";
    r.v_Receptor = "BRUNO";
    r.v_Destinatario = "BRUNO";
    r.v_DataEnvio = sent;
    ASSERT_TRUE(w.f_GravaHistoricoEntrada(r));
  }

  std::vector<std::string> shownNames(HistoryWindow& w) {
    std::vector<std::string> nomes;
    // Each shown row is mapped back through listRow to its model row, so the names come out in the
    // table's sorted order, not the order they were written.
    for (int r = 0; r < w.tableModel().rowCount(); ++r)
      nomes.push_back(w.model().cellText(w.tableModel().listRow(r), 0));
    return nomes;
  }

  HistorySettings settings;
  HistoryWindowServices services;
  test::ScriptedBoxes* boxes = nullptr;
};

TEST_F(HistoryWindowTest, FirstShowingReadsPurgesAndSortsBySendDate) {
  const std::string msg = write("Msgs/_MENSAGEM_1.rtf", "texto");
  writeIncoming(path("rx/b.txt"), at(2026, 3, 9));
  writeIncoming(msg, at(2026, 3, 8));
  writeIncoming(path("rx/velho.txt"), at(2026, 1, 1));
  writeIncoming(path("rx/a.txt"), at(2026, 3, 7));

  struct Case {
    ChildKind kind;
    const char* objectName;
    std::vector<std::string> names;
  };
  // The lines were written dated 9 March, 8 March, 1 January and 7 March. The expected order 7, 8,
  // 9 shows an ascending sort by send date and the 1 January line gone, and the message window
  // keeps only the _MENSAGEM_ line.
  const Case cases[] = {
      {ChildKind::IncomingHistory, "frHistEntrada", {"a.txt", "_MENSAGEM_1.rtf", "b.txt"}},
      {ChildKind::ReceivedMessages, "frHistMsgRx", {"_MENSAGEM_1.rtf"}},
  };
  for (const Case& c : cases) {
    HistoryWindow w(c.kind, services);
    // Zero rows before show() shows that reading waits for the first showing.
    EXPECT_EQ(w.model().rowCount(), 0u);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.objectName().toStdString(), c.objectName);
    EXPECT_EQ(shownNames(w), c.names);
  }
  // Exactly one entry is expected in the purge folder after both windows have been shown.
  EXPECT_EQ(std::distance(fs::directory_iterator(path("expurgo")), {}), 1);
}

TEST_F(HistoryWindowTest, MessagesOpenInTheViewerOrTellTheyAreGone) {
  const std::string msg = write("Msgs/_MENSAGEM_1.rtf", "texto");
  writeIncoming(msg, at(2026, 3, 8));
  writeIncoming(path("Msgs/_MENSAGEM_2.RTF"), at(2026, 3, 9));  // never written
  writeIncoming(path("rx/comum.txt"), at(2026, 3, 10));

  // This window is built before services.openMessage is set, so its open and view commands must
  // stay hidden.
  HistoryWindow semVisualizador(ChildKind::IncomingHistory, services);
  EXPECT_FALSE(semVisualizador.openAction()->isVisible());
  EXPECT_FALSE(semVisualizador.viewAction()->isVisible());

  std::vector<std::string> abertos;
  services.openMessage = [&](const std::string& user, const std::string& file, const std::string& dest,
                             const std::string& subject) { abertos.push_back(user + "|" + file + "|" + dest + "|" + subject); };
  HistoryWindow w(ChildKind::IncomingHistory, services);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_TRUE(w.openAction()->isVisible());
  QTableView* t = w.lvArquivos();
  // A single click first makes the row current, then a double-click at the centre of its column-1
  // cell opens it.
  auto dblClick = [&](int row) {
    const QRect r = t->visualRect(w.tableModel().index(row, 1));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, r.center());
  };
  // By send date the rows are the 8 March message, the 9 March missing message and the 10 March
  // plain file. Row 0 calls openMessage, row 1 shows the not-available box, and row 2 disables the
  // open command and calls nothing.
  dblClick(0);
  EXPECT_TRUE(w.openAction()->isEnabled());
  dblClick(1);
  dblClick(2);
  EXPECT_FALSE(w.openAction()->isEnabled());
  ASSERT_EQ(abertos.size(), 1u);
  // The call is recorded as receptor|file|addressee|subject, every part coming from the line
  // writeIncoming wrote.
  EXPECT_EQ(abertos[0], "BRUNO|" + msg + "|BRUNO|Assunto _MENSAGEM_1.rtf");
  EXPECT_EQ(boxes->shown, std::vector<std::string>{"Arquivo com texto da mensagem não mais disponível!"});
}

TEST_F(HistoryWindowTest, ProtocolAndReceiptFilesAreTheLinesOwn) {
  write("rx/dados.txt", "x");
  // For dados.txt the protocol name is the whole file name plus .PTD. For outro.csv only a name
  // with the dot dropped exists, and each line is expected to hand over its own file.
  const std::string comPonto = write("rx/dados.txt.PTD", "p");
  write("rx/outro.csv", "x");
  const std::string semPonto = write("rx/outrocsv.PTD", "p");
  writeIncoming(path("rx/dados.txt"), at(2026, 3, 8));
  writeIncoming(path("rx/outro.csv"), at(2026, 3, 9));
  std::vector<std::string> vistos;
  services.viewProtocol = [&](const std::string& f) { vistos.push_back(f); };
  HistoryWindow w(ChildKind::IncomingHistory, services);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // With no current row, the protocol command only shows the select-a-file box.
  w.lvArquivos()->setCurrentIndex(QModelIndex());
  w.p_VisualizarProtocolo();
  EXPECT_EQ(boxes->shown, std::vector<std::string>{"Selecione arquivo para visualizar protocolo"});
  for (int row : {0, 1}) {
    w.lvArquivos()->setCurrentIndex(w.tableModel().index(row, 0));
    EXPECT_TRUE(w.perform(Command::ShowButton));
    // The name is read back from the row, so the check holds whatever order the rows come in.
    const std::string nome = w.model().cellText(w.tableModel().listRow(row), 0);
    ASSERT_EQ(vistos.size(), static_cast<std::size_t>(row + 1));
    EXPECT_EQ(vistos.back(), nome == "dados.txt" ? comPonto : semPonto) << nome;
  }

  HistoryFiles saida([this] { return settings; }, {});
  T_RegHistSaida r;
  r.v_NomeArquivo = path("tx/a.txt");
  r.v_Recibo = "..\\..\\Recibo9.EMF";  // only its name joins the receipts folder
  ASSERT_TRUE(saida.f_GravaHistoricoSaida(r));
  std::vector<std::string> recibos;
  // Returning false makes the preview report a failure, which the last check expects as the error
  // box.
  services.previewReceipt = [&](const std::string& f) {
    recibos.push_back(f);
    return false;
  };
  HistoryWindow enviados(ChildKind::OutgoingHistory, services);
  enviados.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&enviados));
  enviados.lvArquivos()->setCurrentIndex(enviados.tableModel().index(0, 0));
  enviados.p_VisualizarRecibo();
  EXPECT_EQ(recibos, std::vector<std::string>{path("Recibos/Recibo9.EMF")});
  EXPECT_EQ(boxes->shown.back(), "Erro na visualização do recibo deste arquivo");
}

}  // namespace
}  // namespace velmar
