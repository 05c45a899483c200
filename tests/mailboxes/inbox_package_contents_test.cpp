// "Mostrar conteúdo do pacote" against the real server: a ciphered
// composite package sent through the outbox shows its entries (a name with
// "," among them) from the entry list the server sends, received into the
// work folder and deleted afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "../support/controller_fixture.h"
#include "../support/temp_folder.h"
#include "config/client_configuration.h"
#include "mailboxes/after_send_action.h"
#include "mailboxes/file_type_text.h"
#include "mailboxes/inbox_actions.h"
#include "mailboxes/inbox_inspection.h"
#include "mailboxes/inbox_model.h"
#include "mailboxes/mailbox_commands.h"
#include "mailboxes/outbox_additions.h"
#include "mailboxes/outbox_model.h"
#include "mailboxes/outbox_transmission.h"
#include "mailboxes/package_contents.h"
#include "mailboxes/package_preparation.h"
#include "mailboxes/reception_folders.h"
#include "transfer/session_transfers.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::ControllerSession;
using test::ExchangeServer;

TEST(InboxPackageContents, ACipheredCompositePackageShowsItsEntriesFromTheWorkFolder) {
  ExchangeServer server;

  // ANA packs two files, one with "," in its name, ciphered, and sends them.
  ControllerSession ana(server.port());
  SessionTransfers anaTransfers(*ana.controller);
  OutboxModel outbox;
  HeadlessOutboxHost outboxHost(*ana.controller);
  OutboxTransmission tx(*ana.controller, outbox, outboxHost);
  T_RegCfgCliente& cfg = ana.controller->config().v_RegCfgCliente;
  // No default subject, the outbox is kept after sending, nothing is done to the source files,
  // ciphered package, and the temporary reception folder lives under the session root.
  cfg.v_AssuntoPadrao.clear();
  cfg.v_LimpaCaixaSaida = false;
  cfg.v_AcaoArqOrigemAposTx = c_AcaoNenhuma;
  cfg.v_MetodoCompact = mcPacoteCifrado;
  cfg.v_DirTmpRx = (ana.root / "tmprx").string();
  ASSERT_TRUE(ana.logon(ExchangeServer::kAdmin, ExchangeServer::kAdminPassword)) << ana.errorLog();
  // The comma in this name checks that the package's entry list is parsed with the comma kept
  // inside the name.
  const fs::path a = ana.root / "envio" / "um,dois.txt";
  const fs::path b = ana.root / "envio" / "tres.bin";
  test::writeFile(a, "primeiro");
  test::writeFile(b, std::string(5000, 'b'));
  PackagePreparationSetup setup;
  setup.v_DirTmpRx = ana.controller->config().f_ExpandeMacros(cfg.v_DirTmpRx);
  setup.v_MetodoCompact = mcPacoteCifrado;
  setup.tempFolder = (ana.root / "tmp").string();
  // No name is reported as taken, so the package keeps the name it is given.
  setup.nameInUse = [](const std::string&) { return false; };
  PackagePreparation preparation(setup);
  FileTypeTexts types;
  // An empty text means the path was added to the selection.
  for (const fs::path& p : {a, b}) ASSERT_EQ(preparation.selection().p_AdicionaCaminho(p.string(), types), "");
  ASSERT_TRUE(preparation.p_Empacota().ok);
  ASSERT_TRUE(preparation.result());
  // Messages about additions go through the transmission's message path.
  OutboxAdditionHost additions{outbox, *ana.controller, {}, [&](const std::string& t) { tx.p_MostraMensagem(t); }};
  // The package goes to the outbox addressed to the user account, and exactly one transmission
  // must succeed.
  p_AdicionaPacote(additions, *preparation.result(), f_AdicaoPadrao(cfg, "", "", false, "", ExchangeServer::kUser));
  ASSERT_EQ(tx.p_TransmitirArquivos(false).v_QtdTxOk, 1) << ana.errorLog();

  // BRUNO asks for its contents.
  ControllerSession bruno(server.port());
  SessionTransfers brunoTransfers(*bruno.controller);
  T_RegCfgCliente& rx = bruno.controller->config().v_RegCfgCliente;
  // The reception folder is set so it can be checked below for anything left in it.
  rx.v_DirPadraoRx = (bruno.root / "rx").string() + "/";
  ASSERT_TRUE(bruno.logon(ExchangeServer::kUser, ExchangeServer::kUserPassword)) << bruno.errorLog();
  InboxModel inbox;
  t_FiltrosConsulta f;
  f.v_Destinatario = ExchangeServer::kUser;
  // An empty optional means the query raised no error.
  ASSERT_FALSE(queryInbox(*bruno.controller, f, inbox).has_value());
  ASSERT_EQ(inbox.rowCount(), 1u);
  ASSERT_EQ(inbox.entry(0).v_TipoPacote, t_TipoPacote::tpPacoteComposto);
  ASSERT_TRUE(f_OfereceConteudoPacote(inbox.entry(0)));
  HeadlessInboxHost host;
  InboxActions actions(*bruno.controller, inbox, host);
  // Asks for the contents of row 0. This receives one file: the package's entry list.
  const InboxReceptionResult r = actions.p_MostrarConteudoPacote(0);

  ASSERT_EQ(r.v_QtdRxOk, 1) << bruno.errorLog();
  EXPECT_EQ(host.packageTitle(), "Arquivos contidos no pacote " + inbox.entry(0).v_NomeArquivo);
  // The shown lines are parsed into rows. The names are sorted because the order of the lines is
  // not checked.
  const std::vector<PackageContentsRow> rows = f_LinhasConteudoPacote(host.packageLines());
  std::vector<std::string> names;
  for (const PackageContentsRow& row : rows) names.push_back(fs::path(row.v_Caminho).filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"tres.bin", "um,dois.txt"}));
  // Received into the work folder, never the reception folder, and deleted.
  EXPECT_EQ(r.v_NomeArqConteudoPacote.rfind(f_PastaConteudoPacote(bruno.controller->config()), 0), 0u);
  // The list file has been deleted, and the reception folder is either missing or empty.
  EXPECT_FALSE(fs::exists(r.v_NomeArqConteudoPacote));
  EXPECT_TRUE(!fs::exists(bruno.root / "rx") || fs::is_empty(bruno.root / "rx"));
  // The file itself is still waiting: a contents request is no reception.
  EXPECT_EQ(inbox.entry(0).v_Status, c_EstadoNaoRecebido);
  InboxModel again;
  ASSERT_FALSE(queryInbox(*bruno.controller, f, again).has_value());
  EXPECT_EQ(again.rowCount(), 1u);
}

}  // namespace
}  // namespace velmar
