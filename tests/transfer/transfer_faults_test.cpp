// Transfers against a server told to misbehave: cut connections, wrong
// bytes, withheld acknowledgements, slow lines, a dropped control
// connection, and the operator's cancel.

#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>

#include "../support/transfer_fixture.h"
#include "config/config_record.h"
#include "transfer/file_transfer.h"
#include "transfer/transfer_progress.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::ExchangeServer;
using test::TwoUsers;

// Prepends the switch that enables the server's fault options; for example,
// {"--fault-flip-upload","10"} becomes {"--test-faults","--fault-flip-upload","10"}.
ExchangeServer::Options faults(std::vector<std::string> args) {
  args.insert(args.begin(), "--test-faults");
  return {.serveArgs = std::move(args)};
}

// Files in the download work folder of a session.
std::vector<fs::path> partialDownloads(test::Session& s) {
  std::vector<fs::path> found;
  // Lists the work folder after macro expansion; only regular files whose parent folder is named
  // "Rx" count as partial downloads.
  const fs::path tmp = s.config->f_ExpandeMacros(s.config->v_RegCfgCliente.v_DirTmpRx);
  std::error_code ec;
  // The error_code overloads make a missing or unreadable work folder yield an empty list instead
  // of throwing.
  for (auto it = fs::recursive_directory_iterator(tmp, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file() && it->path().parent_path().filename() == "Rx") found.push_back(it->path());
  return found;
}

// A clock the test moves: `passoMs` of transfer time for every 20 ms of
// real time.
class FakeClock {
 public:
  // The timer runs on the Qt event loop, so time only advances while that loop runs, which happens
  // during a transfer. With passoMs 10000, one real second (50 ticks) becomes 500 s of transfer
  // time.
  explicit FakeClock(std::int64_t passoMs) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this, passoMs] { agora_ += passoMs; });
    timer_.start();
  }
  std::int64_t operator()() const { return agora_; }

 private:
  QTimer timer_;
  // The clock starts far from zero, so the first reading is already a plausible nonzero time.
  std::int64_t agora_ = 1000000;
};

TEST(FileTransferFaults, CutUploadsAndDownloadsResumeWhereTheyStopped) {
  TwoUsers u(faults({"--fault-cut-upload", "400000,1500000", "--fault-cut-download", "600000,1800000"}));
  const std::string bytes = test::randomBytes(3 * 1024 * 1024, 11);
  const fs::path local = u.files / "cortado.bin";
  test::writeFile(local, bytes);
  u.ana.config->v_RegCfgCliente.v_MetodoCompact = mcRapido;
  const test::Envio env = u.send(local);
  ASSERT_EQ(env.tipo(), c_TipoRegFinal) << env.erro() << u.ana.errorLog();
  // The last pass resumed past the second cut, not from zero.
  EXPECT_GE(u.ana.engine->lastTransfer.v_InicioUltimaTransf, 1000000);

  const test::Recepcao rec = u.receive(env.isn());
  ASSERT_EQ(rec.tipo(), c_TipoRegPedido) << rec.erro() << rec.texto() << u.bruno.errorLog();
  EXPECT_GE(u.bruno.engine->lastTransfer.v_InicioUltimaTransf, 1000000);
  EXPECT_TRUE(test::readFile(rec.novoNome) == bytes);
  // A completed download leaves no partial file behind in the work folder.
  EXPECT_TRUE(partialDownloads(u.bruno).empty());
}

TEST(FileTransferFaults, FlippedDownloadByteFailsWithTheBadFileRemoved) {
  TwoUsers u(faults({"--fault-flip-download", "1000"}));
  // One retry count keeps the flipped download from being fetched again and again before the error
  // is returned.
  u.bruno.config->v_RegCfgCliente.v_NumRetentArqTx = 1;
  const fs::path local = u.files / "virado.bin";
  test::writeFile(local, test::randomBytes(50000, 4));
  const test::Envio env = u.send(local);
  ASSERT_EQ(env.tipo(), c_TipoRegFinal);
  const fs::path pasta = u.files / "rx";
  const test::Recepcao rec = u.receive(env.isn(), pasta.string());
  EXPECT_EQ(rec.erro(), 141);
  EXPECT_FALSE(fs::exists(pasta / "virado.bin"));
  EXPECT_TRUE(partialDownloads(u.bruno).empty());
  EXPECT_NE(u.bruno.errorLog().find("checagem dos dados recebidos"), std::string::npos);
}

TEST(FileTransferFaults, WrongUploadIsRefusedAndNeverVisible) {
  TwoUsers u(faults({"--fault-flip-upload", "10"}));
  u.ana.config->v_RegCfgCliente.v_NumRetentArqTx = 1;
  const fs::path local = u.files / "errado.bin";
  test::writeFile(local, test::randomBytes(40000, 5));
  const test::Envio env = u.send(local);
  EXPECT_EQ(env.erro(), 108);
  // A number of 0 means no file number was issued, so receivers never see the bad upload.
  EXPECT_EQ(env.isn(), 0);
}

TEST(FileTransferFaults, ALocalFileGoneBeforeItsUploadFailsAtOnceWithoutRetrying) {
  TwoUsers u;
  // The shipped pause and count: a retried failure would take seconds.
  u.ana.engine->transferSettings.v_PausaRetentativaMs = 4000;
  u.ana.config->v_RegCfgCliente.v_NumRetentArqTx = 3;
  const fs::path local = u.files / "sumiu.bin";
  test::writeFile(local, test::randomBytes(1000, 3));
  // The request is built from the file, which then goes away.
  const auto inicio = std::chrono::steady_clock::now();
  const test::Envio env =
      u.send(local, t_TipoPacote::tpLegado, 0, ExchangeServer::kUser, {}, [&](t_RegArqTransm&) { fs::remove(local); });
  const auto passou = std::chrono::steady_clock::now() - inicio;
  EXPECT_EQ(env.erro(), 5);
  EXPECT_EQ(payloadAs<T_RegErro>(env.rx).v_Descricao, "Arquivo N\u00E3o Encontrado (" + local.string() + ")");
  // No retry was even attempted, not merely retried quickly.
  EXPECT_EQ(u.ana.eventLog().find("retentativa"), std::string::npos) << u.ana.eventLog();
  EXPECT_LT(passou, std::chrono::milliseconds(4000));
}

TEST(FileTransferFaults, UploadNeverAcknowledgedEndsInsteadOfLooping) {
  TwoUsers u(faults({"--fault-withhold", "2084"}));
  // A two-second receive timeout bounds the wait for the withheld acknowledgement.
  u.ana.config->v_RegCfgCliente.v_TimeOutRx = 2;
  const fs::path local = u.files / "semack.bin";
  test::writeFile(local, test::randomBytes(100000, 6));
  const test::Envio env = u.send(local);
  EXPECT_EQ(env.tipo(), 'E');
  EXPECT_EQ(env.isn(), 0);
  // The running-transaction flag is cleared after the failure; while it is set, new single-file
  // operations are refused.
  EXPECT_FALSE(u.ana.engine->transaction.v_ExecutandoTransacao);
}

// Cancels the running transfer at its first progress frame, as the
// operator's button would: from the event loop, right after the frame shows.
class CancelAtFirstFrame : public VistaProgressoHeadless {
 public:
  explicit CancelAtFirstFrame(TfrCliente& engine) : engine_(engine) {}
  void quadro(const T_QuadroProgresso& q) override {
    VistaProgressoHeadless::quadro(q);
    // singleShot(0) defers the cancel until the frame callback has returned to the event loop, and
    // only the first frame schedules it.
    if (quadros.size() == 1) QTimer::singleShot(0, [this] { engine_.p_InterrompeTransacao(); });
  }

 private:
  TfrCliente& engine_;
};

TEST(FileTransferFaults, CancelKeepsThePartialDownloadAndTheNextReceptionResumesIt) {
  // The throttled rate keeps the download slow enough to be cut partway through; the longer
  // timeout keeps the equally slow upload from timing out.
  TwoUsers u(faults({"--fault-transfer-rate", "300000"}));
  u.ana.config->v_RegCfgCliente.v_TimeOutRx = 120;
  const std::string bytes = test::randomBytes(512 * 1024, 8);
  const fs::path local = u.files / "cancelado.bin";
  test::writeFile(local, bytes);
  const test::Envio env = u.send(local);
  ASSERT_EQ(env.tipo(), c_TipoRegFinal) << env.erro();

  CancelAtFirstFrame cancela(*u.bruno.engine);
  u.bruno.engine->transferSettings.v_VistaProgresso = &cancela;
  const fs::path pasta = u.files / "rx";
  const test::Recepcao cancelada = u.receive(env.isn(), pasta.string());
  u.bruno.engine->transferSettings.v_VistaProgresso = nullptr;
  EXPECT_EQ(cancelada.erro(), 4);
  EXPECT_EQ(cancela.quadros.size(), 1u);
  EXPECT_FALSE(fs::exists(pasta / "cancelado.bin"));
  const auto parciais = partialDownloads(u.bruno);
  ASSERT_EQ(parciais.size(), 1u);
  const std::uintmax_t parcial = fs::file_size(parciais[0]);
  EXPECT_GT(parcial, 0u);
  EXPECT_LT(parcial, bytes.size());
  EXPECT_NE(u.bruno.eventLog().find("Transferencia cancelada pelo operador"), std::string::npos);

  // The next reception of the file starts where the partial ends.
  const test::Recepcao retomada = u.receive(env.isn(), pasta.string());
  ASSERT_EQ(retomada.tipo(), c_TipoRegPedido) << retomada.erro() << retomada.texto() << u.bruno.errorLog();
  // The resumed reception starts at exactly the partial file's size, so no received bytes are
  // fetched twice.
  EXPECT_EQ(u.bruno.engine->lastTransfer.v_InicioUltimaTransf, static_cast<std::int64_t>(parcial));
  EXPECT_TRUE(test::readFile(retomada.novoNome) == bytes);
  EXPECT_TRUE(partialDownloads(u.bruno).empty());
}

// The watchdogs judge the sender's line here: the server reads slowly and
// the transfer clock runs fast.
TEST(FileTransferFaults, SilenceAndLowRateCancelOnTheTransferClock) {
  struct Case {
    std::int32_t timeOutRx;
    std::int32_t tamMinVPM;
    std::int64_t passoMs;
    const char* taxa;
    std::size_t tamanho;
    int erro;
    const char* log;
  } cases[] = {
      {10, 0, 10000, "1", 200000, 65, "Muito tempo sem receber dados"},
      {300, 100 * 1024 * 1024, 1000, "20000", 4 * 1024 * 1024, 134, "Baixa vaz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.erro);
    // A fresh server for each row, because the rate is a server argument.
    TwoUsers u(faults({"--fault-transfer-rate", c.taxa}));
    const fs::path local = u.files / "lento.bin";
    test::writeFile(local, test::randomBytes(c.tamanho, 12));
    FakeClock relogio(c.passoMs);
    u.ana.engine->transferSettings.v_RelogioTransf = [&relogio] { return relogio(); };
    u.ana.config->v_RegCfgCliente.v_TimeOutRx = c.timeOutRx;
    u.ana.config->v_RegCfgCliente.v_TamMinVPM = c.tamMinVPM;
    u.ana.config->v_RegCfgCliente.v_MetodoCompact = mcRapido;
    const test::Envio env = u.send(local);
    EXPECT_EQ(env.erro(), c.erro);
    EXPECT_EQ(env.isn(), 0);
    EXPECT_NE(u.ana.errorLog().find(c.log), std::string::npos);
  }
}

TEST(FileTransferFaults, DroppedControlConnectionLogsOnAgainAndFinishes) {
  TwoUsers u(faults({"--fault-close", "2086/1", "--fault-close", "2087/1"}));
  const std::string bytes = test::randomBytes(300000, 13);
  const fs::path local = u.files / "relogon.bin";
  test::writeFile(local, bytes);
  const test::Envio env = u.send(local);
  ASSERT_EQ(env.tipo(), c_TipoRegFinal) << env.erro() << u.ana.errorLog();
  EXPECT_TRUE(u.ana.engine->session.v_Logado);
  // After the transfer finishes, the logon record is left without a restart code.
  EXPECT_TRUE(u.ana.engine->session.v_RegLogonEnvia.v_CodRestart.empty());
  const test::Recepcao rec = u.receive(env.isn());
  ASSERT_EQ(rec.tipo(), c_TipoRegPedido) << rec.erro() << rec.texto() << u.bruno.errorLog();
  EXPECT_TRUE(test::readFile(rec.novoNome) == bytes);
}

TEST(FileTransferFaults, FailedMarkingKeepsTheFileAndAnswersX) {
  // The second 2013 request the server sees is the reception's final "1".
  TwoUsers u(faults({"--fault-error", "2013/2=20"}));
  const fs::path local = u.files / "marcado.txt";
  test::writeFile(local, "conteudo marcado");
  const test::Envio env = u.send(local);
  ASSERT_EQ(env.tipo(), c_TipoRegFinal);
  const test::Recepcao rec = u.receive(env.isn(), (u.files / "rx").string());
  // The reception reports a failed confirmation while the received file stays in place with its
  // full contents.
  EXPECT_EQ(rec.tipo(), c_TipoRegConfirmacaoFalhou);
  EXPECT_EQ(test::readFile(u.files / "rx" / "marcado.txt"), "conteudo marcado");
}

}  // namespace
}  // namespace velmar
