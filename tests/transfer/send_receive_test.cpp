// Files going from ANA to BRUNO through the real server over loopback.

#include <gtest/gtest.h>

#include "../support/transfer_fixture.h"
#include "common/picture_format.h"
#include "config/config_record.h"
#include "transfer/transfer_progress.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::TwoUsers;

// Sends `bytes` under `name` with the method and form given and receives
// it; expects the received file byte-identical.
void roundTrip(TwoUsers& u, const std::string& name, const std::string& bytes, std::uint8_t metodo,
               t_TipoPacote tipo, std::uint8_t cript = 0) {
  // SCOPED_TRACE tags every failure below with the case's name, size and method, so a failing row
  // in a table loop can be told apart from the others.
  SCOPED_TRACE(name + " " + std::to_string(bytes.size()) + " bytes, method " + std::to_string(metodo));
  // The method is set on the sender before each call, so rows that share one TwoUsers never
  // inherit the previous row's compression method.
  u.ana.config->v_RegCfgCliente.v_MetodoCompact = metodo;
  const fs::path local = u.files / name;
  test::writeFile(local, bytes);
  test::Envio env = u.send(local, tipo, cript);
  // This is an ASSERT rather than an EXPECT because the reception below needs the positive number
  // that only a completed send returns.
  ASSERT_EQ(env.tipo(), c_TipoRegFinal) << env.erro() << " " << u.ana.errorLog();
  ASSERT_GT(env.isn(), 0);
  // The file is fetched by the number the send produced, not by its name.
  test::Recepcao rec = u.receive(env.isn());
  // Both an error record and a failed confirmation fail the round trip; each engine's error log is
  // streamed with the failure to help diagnose it.
  ASSERT_NE(rec.tipo(), 'E') << rec.erro() << " " << rec.texto() << " " << u.bruno.errorLog();
  ASSERT_NE(rec.tipo(), c_TipoRegConfirmacaoFalhou);
  EXPECT_TRUE(u.bruno.engine->lastTransfer.v_ProcedeuRecepcao);
  const fs::path recebido = fs::path(rec.pasta) / name;
  // The received name must equal the sent name exactly, so no numbered copy such as "a(2).txt" was
  // made for this file.
  EXPECT_EQ(fs::path(rec.novoNome).filename(), name);
  ASSERT_TRUE(fs::exists(recebido)) << rec.pasta;
  EXPECT_TRUE(test::readFile(recebido) == bytes);
  // The answer names the final local file.
  EXPECT_EQ(payloadAs<t_RegRespReceber>(rec.rx).v_NomeOriginal, name);
  // Removing the copy keeps the reception folder empty for later calls, so a repeated name would
  // not meet an existing file and be renamed by the existing-file rule.
  fs::remove(recebido);
}

TEST(FileTransfer, PlainFilesOfEverySizeArriveByteIdentical) {
  TwoUsers u;
  // The engine's upload block size sets the edge sizes below: empty, one byte, exactly one block
  // and one block plus one, next to sizes of several MiB that span many blocks.
  const std::size_t bloco = u.ana.engine->transferSettings.v_TamBlocoUpload;
  struct Case {
    const char* name;
    std::string bytes;
    std::uint8_t metodo;
  } cases[] = {
      {"vazio.txt", "", mcRapido},
      {"um.bin", "x", mcRapido},
      {"bloco.bin", test::randomBytes(bloco, 1), mcRapido},
      {"bloco_mais_um.bin", test::randomBytes(bloco + 1, 2), mcLento},
      {"varios_mib.bin", test::randomBytes(3 * 1024 * 1024 + 7, 3), mcRapido},
      {"texto.txt", test::textBytes(2 * 1024 * 1024 + 3), mcLento},
  };
  // Every row goes as tpLegado with no cipher, so only size and method vary between rows.
  for (const Case& c : cases) roundTrip(u, c.name, c.bytes, c.metodo, t_TipoPacote::tpLegado);
}

TEST(FileTransfer, PackagesPlainAndCipheredArriveByteIdentical) {
  TwoUsers u;
  roundTrip(u, "pacote.txt", test::textBytes(300000), mcPacote, t_TipoPacote::tpPacoteSimples);
  // The trailing 1 is the cript argument, which only this ciphered package sets; every other call
  // leaves it at 0.
  roundTrip(u, "cifrado.bin", test::randomBytes(500000, 9), mcPacoteCifrado, t_TipoPacote::tpPacoteSimples, 1);
}

TEST(FileTransfer, TheWindowOpensWithTheFileAndClosesAfterTheDownloadFinished) {
  TwoUsers u;
  // The headless views record the windows, events and captions that each engine shows, without a
  // real UI.
  VistaProgressoHeadless envio, recepcao;
  u.ana.engine->transferSettings.v_VistaProgresso = &envio;
  u.bruno.engine->transferSettings.v_VistaProgresso = &recepcao;
  const std::string bytes = test::textBytes(200000);
  const fs::path local = u.files / "janela.txt";
  test::writeFile(local, bytes);
  test::Envio env = u.send(local, t_TipoPacote::tpLegado);
  ASSERT_EQ(env.tipo(), c_TipoRegFinal) << env.erro();
  test::Recepcao rec = u.receive(env.isn());
  ASSERT_NE(rec.tipo(), 'E') << rec.erro();
  // The pointers are cleared before any assertion can return early, so the engines hold no pointer
  // to these local views once the test's scope ends.
  u.ana.engine->transferSettings.v_VistaProgresso = nullptr;
  u.bruno.engine->transferSettings.v_VistaProgresso = nullptr;

  ASSERT_EQ(envio.janelas.size(), 1u);
  EXPECT_EQ(envio.janelas[0].modo, t_ModoJanelaTransf::Janela);
  EXPECT_FALSE(envio.janelas[0].download);
  EXPECT_TRUE(envio.janelas[0].podeCancelar);
  EXPECT_EQ(fs::path(envio.janelas[0].nome).filename(), "janela.txt");
  EXPECT_EQ(envio.janelas[0].tamanho, f_TamanhoExtenso(200000));
  // The sender sees only the closing event, while the receiver below also reports "finalizando"
  // and "finalizado" first.
  EXPECT_EQ(envio.eventos, std::vector<std::string>{"fecha"});

  ASSERT_EQ(recepcao.janelas.size(), 1u);
  const T_JanelaTransf& j = recepcao.janelas[0];
  EXPECT_TRUE(j.download);
  EXPECT_EQ(j.nome, "janela.txt");
  EXPECT_EQ(j.tamanho, f_TamanhoExtenso(200000));
  // The receiver learns the compressed size, and for 200000 bytes of text it must differ from the
  // formatted plain size.
  EXPECT_NE(j.tamanhoCompactado, "Desconhecido");
  EXPECT_NE(j.tamanhoCompactado, j.tamanho) << "a text file arrives compressed";
  EXPECT_EQ(recepcao.eventos, (std::vector<std::string>{"finalizando", "finalizado", "fecha"}));
  // The last status shown before the window closed.
  ASSERT_FALSE(recepcao.legendas.empty());
  EXPECT_EQ(recepcao.legendas.back(), "Final Transferência");
}

TEST(FileTransfer, AlreadySentFollowsTheConfiguredRule) {
  TwoUsers u;
  const fs::path local = u.files / "relatorio.txt";
  test::writeFile(local, test::textBytes(5000));
  // The first send must succeed so that every later send in the loop meets a file the server
  // already holds.
  ASSERT_EQ(u.send(local).tipo(), c_TipoRegFinal) << u.ana.errorLog();
  struct Case {
    std::uint8_t regra;
    char tipo;
    int erro;
    std::size_t mensagens;
  } cases[] = {
      {t_taMantemAnterior, c_TipoRegJaEnviado, 0, 0},
      {t_taErroComAviso, 'E', 82, 1},
      {t_taErroSemAviso, 'E', 82, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.regra));
    // The shown messages are cleared for each row, so the message count is checked per rule.
    u.ana.presenter.shown.clear();
    u.ana.config->v_RegCfgCliente.v_TrataArqJaTx = c.regra;
    const test::Envio env = u.send(local);
    EXPECT_EQ(env.tipo(), c.tipo);
    EXPECT_EQ(env.erro(), c.erro);
    // Under every rule, nothing is uploaded again.
    EXPECT_EQ(u.ana.engine->lastTransfer.v_BytesUltimaTransf, 0);
    ASSERT_EQ(u.ana.presenter.shown.size(), c.mensagens);
    if (c.mensagens) {
      EXPECT_NE(u.ana.presenter.shown[0].find("já foi enviado anteriormente"), std::string::npos);
    }
  }
}

TEST(FileTransfer, ExistingFileRules) {
  TwoUsers u;
  const std::string novo = test::textBytes(20000);
  const fs::path local = u.files / "a.txt";
  test::writeFile(local, novo);
  struct Case {
    std::uint8_t regra;
    char tipo;
    int erro;
    const char* nomeFinal;  // where the new file lands; nullptr: not received
    bool procedeu;
  } cases[] = {
      {rxe_Sequencia, c_TipoRegPedido, 0, "a(2).txt", true},
      {rxe_Suprime, c_TipoRegPedido, 0, "a.txt", true},
      {rxe_MantemAnterior, c_TipoRegPedido, 0, nullptr, false},
      {rxe_Erro, 'E', 129, nullptr, true},
      {rxe_Pergunta, c_TipoRegPedido, 0, "a(2).txt", true},  // nobody to ask: numbered name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.regra));
    u.ana.config->v_RegCfgCliente.v_TrataArqJaTx = t_taErroSemAviso;
    // Each case gets a fresh sending of a file with a different content.
    test::writeFile(local, novo + std::to_string(c.regra));
    const test::Envio env = u.send(local);
    ASSERT_EQ(env.tipo(), c_TipoRegFinal) << env.erro();
    // Each rule gets its own folder, named by its value and preloaded with "a.txt" and "a(1).txt",
    // so numbering has to skip to "a(2).txt".
    const fs::path pasta = u.files / ("rx" + std::to_string(c.regra));
    test::writeFile(pasta / "a.txt", "antigo");
    test::writeFile(pasta / "a(1).txt", "antigo 1");
    u.bruno.config->v_RegCfgCliente.v_TrataArqRxExistente = c.regra;
    // An unattended script run: nobody may be asked.
    u.bruno.script.v_Ativo = c.regra == rxe_Pergunta;
    u.bruno.script.Execucao().v_Interagir = false;
    // The rule is also passed to the reception call itself, next to the config value set above.
    const test::Recepcao rec = u.receive(env.isn(), pasta.string(), c.regra);
    EXPECT_EQ(rec.tipo(), c.tipo) << rec.texto();
    EXPECT_EQ(rec.erro(), c.erro);
    EXPECT_EQ(u.bruno.engine->lastTransfer.v_ProcedeuRecepcao, c.procedeu);
    if (c.nomeFinal) {
      EXPECT_EQ(test::readFile(pasta / c.nomeFinal), novo + std::to_string(c.regra));
      if (std::string(c.nomeFinal) != "a.txt") {
        EXPECT_EQ(test::readFile(pasta / "a.txt"), "antigo");
      }
    } else {
      EXPECT_EQ(test::readFile(pasta / "a.txt"), "antigo");
      EXPECT_FALSE(fs::exists(pasta / "a(2).txt"));
    }
    // "a(1).txt" is unchanged in every row, so numbering never overwrites an earlier numbered
    // copy.
    EXPECT_EQ(test::readFile(pasta / "a(1).txt"), "antigo 1");
  }
}

TEST(FileTransfer, NamesFromTheSenderStayInsideTheReceptionFolder) {
  TwoUsers u;
  const fs::path local = u.files / "seguro.txt";
  const fs::path pasta = u.files / "rx" / "dentro";
  struct Case {
    const char* noPedido;
    const char* final_;
  } cases[] = {
      {"../../fora1.txt", "fora1.txt"},
      {"..\\..\\fora2.txt", "fora2.txt"},
      {"controle\x01\x1f.txt", "controle__.txt"},
  };
  // The counter makes each row's contents unique, so reading the file back proves which send
  // landed there.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noPedido);
    test::writeFile(local, "conteudo " + std::to_string(++n));
    // The last argument replaces the name carried in the request, while the local file stays
    // "seguro.txt".
    test::Envio env = u.send(local, t_TipoPacote::tpLegado, 0, test::ExchangeServer::kUser, c.noPedido);
    ASSERT_EQ(env.tipo(), c_TipoRegFinal) << env.erro();
    const test::Recepcao rec = u.receive(env.isn(), pasta.string());
    ASSERT_EQ(rec.tipo(), c_TipoRegPedido) << rec.texto();
    // Both separator styles are cut down to the last component, and control bytes become
    // underscores: "controle\x01\x1f.txt" lands as "controle__.txt".
    EXPECT_EQ(fs::path(rec.novoNome), pasta / c.final_);
    EXPECT_EQ(test::readFile(pasta / c.final_), "conteudo " + std::to_string(n));
  }
  // Neither "../.." form wrote anything above the reception folder.
  EXPECT_FALSE(fs::exists(u.files / "fora1.txt"));
  EXPECT_FALSE(fs::exists(u.files / "rx" / "fora2.txt"));
}

TEST(FileTransfer, SuggestedFolderIsTakenOnlyInsideTheReceptionFolders) {
  TwoUsers u;
  u.bruno.config->v_RegCfgCliente.v_AceiteDirDnload = adSempre;
  // The reception folder is compared after macro expansion, because received paths carry expanded
  // names.
  const fs::path recepcao = u.bruno.config->f_ExpandeMacros(u.bruno.config->v_RegCfgCliente.v_DirPadraoRx);
  const fs::path fora = u.files / "fora";
  struct Case {
    std::string sugerida;
    fs::path esperada;
  } cases[] = {
      {(recepcao / "Clientes").string(), recepcao / "Clientes"},
      {fora.string(), recepcao},
      {(recepcao / ".." / ".." / "fora").string(), recepcao},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sugerida);
    const fs::path local = u.files / ("sugerido" + std::to_string(++n) + ".txt");
    test::writeFile(local, "conteudo " + std::to_string(n));
    const test::Envio env = u.send(local, t_TipoPacote::tpLegado, 0, test::ExchangeServer::kUser, {},
                                   [&](t_RegArqTransm& r) { r.v_DirDnLoad = c.sugerida; });
    ASSERT_EQ(env.tipo(), c_TipoRegFinal) << env.erro();
    const test::Recepcao rec = u.receive(env.isn());
    ASSERT_EQ(rec.tipo(), c_TipoRegPedido) << rec.texto();
    EXPECT_EQ(fs::path(rec.novoNome), c.esperada / local.filename());
    EXPECT_TRUE(fs::exists(c.esperada / local.filename()));
  }
  // The outside folder was never created, not even as an empty folder.
  EXPECT_FALSE(fs::exists(fora));
}

TEST(FileTransfer, AnotherUsersFileIsRefused) {
  TwoUsers u;
  const fs::path local = u.files / "privado.txt";
  test::writeFile(local, "só para o Bruno");
  const test::Envio env = u.send(local);
  ASSERT_EQ(env.tipo(), c_TipoRegFinal);
  // ANA asks for the file addressed to BRUNO.
  const test::Recepcao rec = u.receive(env.isn(), (u.files / "ana").string(), rxe_Suprime, &u.ana);
  EXPECT_EQ(rec.tipo(), 'E');
  EXPECT_FALSE(fs::exists(u.files / "ana" / "privado.txt"));
}

}  // namespace
}  // namespace velmar
