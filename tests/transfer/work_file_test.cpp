/*
 * Tests the preparation of the file actually uploaded. A work-file name is built from the source's
 * DOS date and size in the temporary folder. The source is turned into a compressor stream or a
 * package, possibly ciphered, recording the CRC-32 of the source and the checksum of the work
 * file. A work file whose checksum matches is reused, and fallbacks apply when preparation fails.
 * The fixture writes a repetitive text source, and the environment callbacks collect error-log
 * lines and count pump calls.
 */
#include "transfer/work_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "../support/temp_folder.h"
#include "common/date_time.h"
#include "common/integrity.h"
#include "packages/package_transfer.h"
#include "compression/stream_compressor.h"
#include "config/config_record.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

class ArquivoTrabalho : public ::testing::Test, protected test::TempFolder {
 protected:
  void SetUp() override {
    std::string texto;
    // Only 113 distinct records repeat, so the text compresses to well under a quarter of its
    // size.
    for (int i = 0; i < 40000; ++i) texto += "registro " + std::to_string(i % 113) + ";";
    fonte = write("origem/dados.txt", texto);
    conteudo = texto;
  }
  T_AmbienteTrabalho ambiente(std::uint8_t metodo) {
    T_AmbienteTrabalho a;
    a.pastaTmpRx = path("tmp");
    a.v_MetodoCompact = metodo;
    a.logErro = [this](const std::string& linha) { log.push_back(linha); };
    // Counting pump calls shows the compressor yields to the caller while it works.
    a.pump = [this] { ++bombeadas; };
    return a;
  }
  std::string expande(const std::string& comprimido) {
    // Decompressing with Tlzrw1 proves the work file round-trips to the source bytes.
    Tlzrw1 c;
    c.InputFile = comprimido;
    c.OutputFile = path("expandido");
    c.Decompress();
    return read(path("expandido"));
  }
  std::string desempacota(const std::string& pacote, const std::string& chave) {
    const auto r = f_DesempacotaRecebido(pacote, path("saida"), chave, 0, {});
    EXPECT_EQ(r.resultado, T_Recebido::Desempacotado) << r.erro;
    return read(path("saida/dados.txt"));
  }
  std::int32_t crc(const std::string& f) { return static_cast<std::int32_t>(f_Crc32Arquivo(f)); }
  std::int32_t checksum(const std::string& f) { return static_cast<std::int32_t>(f_CheckSumArquivo(f)); }

  std::string fonte;
  std::string conteudo;
  std::vector<std::string> log;
  int bombeadas = 0;
};

TEST_F(ArquivoTrabalho, NameCarriesDateAndSizeOfTheSource) {
  struct stat st {};
  ASSERT_EQ(::stat(fonte.c_str(), &st), 0);
  char esperado[64];
  // Expected name: "~Cmp~", 8 hex digits of the DOS date, 8 hex digits of the size, then the
  // source file name; a missing source gives "".
  std::snprintf(esperado, sizeof esperado, "~Cmp~%08X%08X", dosDateTimeFromUnix(st.st_mtime),
                static_cast<unsigned>(conteudo.size()));
  EXPECT_EQ(f_NomeArquivoTrabalho(fonte, path("tmp")), path("tmp/") + esperado + "dados.txt");
  EXPECT_EQ(f_NomeArquivoTrabalho(path("nao-existe"), path("tmp")), "");
}

TEST_F(ArquivoTrabalho, CompressorMethodsGiveAStreamOfTheSource) {
  const struct {
    std::uint8_t metodo;
    const char* id;
  } casos[] = {{mcRapido, "WRZL"}, {mcLento, "!HZL"}, {mcAuto, "WRZL"}, {mcPacote, "WRZL"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.metodo));
    T_PreparoTrabalho p;
    p_PreparaArquivoTrabalho(T_Compactador::Compressor, fonte, p, ambiente(c.metodo));
    EXPECT_EQ(p.v_MsgErro, "");
    EXPECT_EQ(p.v_NomeTrabalho, f_NomeArquivoTrabalho(fonte, path("tmp")));
    EXPECT_EQ(p.v_TipoCompac, t_TipoPacote::tpLegado);
    EXPECT_EQ(read(p.v_NomeTrabalho).substr(0, 4), c.id);
    EXPECT_LT(fs::file_size(p.v_NomeTrabalho), conteudo.size() / 4);
    EXPECT_EQ(expande(p.v_NomeTrabalho), conteudo);
    EXPECT_EQ(p.v_Crc32, crc(fonte)) << "the CRC-32 is the source's";
    EXPECT_EQ(p.v_CheckSum, checksum(p.v_NomeTrabalho)) << "the checksum is the work file's";
  }
  EXPECT_GT(bombeadas, 0);
  EXPECT_TRUE(log.empty());
}

// An empty source is sent as it is: stale checksum and CRC become 0 and the temporary folder is
// never created.
TEST_F(ArquivoTrabalho, EmptySourceGoesAsItIs) {
  const std::string vazio = write("vazio.txt", "");
  T_PreparoTrabalho p;
  p.v_CheckSum = 77;
  p.v_Crc32 = 88;
  p_PreparaArquivoTrabalho(T_Compactador::Compressor, vazio, p, ambiente(mcRapido));
  EXPECT_EQ(p.v_NomeTrabalho, vazio);
  EXPECT_EQ(p.v_CheckSum, 0);
  EXPECT_EQ(p.v_Crc32, 0);
  EXPECT_EQ(p.v_MsgErro, "");
  EXPECT_FALSE(fs::exists(path("tmp")));
}

TEST_F(ArquivoTrabalho, MatchingWorkFileIsReusedWithoutCompressingAgain) {
  T_PreparoTrabalho primeiro;
  p_PreparaArquivoTrabalho(T_Compactador::Compressor, fonte, primeiro, ambiente(mcLento));
  ASSERT_EQ(primeiro.v_MsgErro, "");
  // The work file is aged by 48 hours so any rewrite shows as a new modification time.
  const auto antiga = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(primeiro.v_NomeTrabalho, antiga);

  // A resumed upload: checksum known, CRC-32 known or not.
  for (std::int32_t crcConhecido : {primeiro.v_Crc32, 0}) {
    T_PreparoTrabalho p;
    p.v_CheckSum = primeiro.v_CheckSum;
    p.v_Crc32 = crcConhecido;
    p_PreparaArquivoTrabalho(T_Compactador::Compressor, fonte, p, ambiente(mcRapido));
    EXPECT_EQ(p.v_NomeTrabalho, primeiro.v_NomeTrabalho);
    EXPECT_EQ(p.v_CheckSum, primeiro.v_CheckSum);
    EXPECT_EQ(p.v_Crc32, primeiro.v_Crc32);
    EXPECT_EQ(fs::last_write_time(p.v_NomeTrabalho), antiga) << "not compressed again";
  }

  // A checksum that no longer matches: stale work and signature files go.
  write("tmp/" + fs::path(primeiro.v_NomeTrabalho).filename().string() + ".sgn", "assinatura antiga");
  T_PreparoTrabalho p;
  p.v_CheckSum = primeiro.v_CheckSum + 1;
  // A mismatched checksum rebuilds the work file under the same name with the current method, and
  // the checksum is recomputed.
  p_PreparaArquivoTrabalho(T_Compactador::Compressor, fonte, p, ambiente(mcRapido));
  EXPECT_EQ(p.v_NomeTrabalho, primeiro.v_NomeTrabalho);
  EXPECT_NE(fs::last_write_time(p.v_NomeTrabalho), antiga);
  EXPECT_EQ(read(p.v_NomeTrabalho).substr(0, 4), "WRZL");
  EXPECT_FALSE(fs::exists(p.v_NomeTrabalho + ".sgn"));
  EXPECT_EQ(p.v_CheckSum, checksum(p.v_NomeTrabalho));
}

TEST_F(ArquivoTrabalho, PackagesPlainAndCiphered) {
  T_PreparoTrabalho p;
  p_PreparaArquivoTrabalho(T_Compactador::Pacote, fonte, p, ambiente(mcPacote));
  EXPECT_EQ(p.v_MsgErro, "");
  // A plain package carries no key; the CRC still comes from the source, and the checksum from the
  // package.
  EXPECT_EQ(p.v_TipoCompac, t_TipoPacote::tpPacoteSimples);
  EXPECT_EQ(p.v_ChaveCripto, "");
  EXPECT_EQ(p.v_CheckSum, checksum(p.v_NomeTrabalho));
  EXPECT_EQ(p.v_Crc32, crc(fonte));
  EXPECT_EQ(desempacota(p.v_NomeTrabalho, ""), conteudo);
  fs::remove_all(path("saida"));

  T_PreparoTrabalho cifrado;
  p_PreparaArquivoTrabalho(T_Compactador::Pacote, fonte, cifrado, ambiente(mcPacoteCifrado));
  EXPECT_EQ(cifrado.v_MsgErro, "");
  EXPECT_EQ(cifrado.v_ChaveCripto.size(), 56u) << "a key is generated when none is given";
  EXPECT_EQ(desempacota(cifrado.v_NomeTrabalho, cifrado.v_ChaveCripto), conteudo);
  fs::remove_all(path("saida"));

  T_PreparoTrabalho comChave;
  comChave.v_ChaveCripto = "chave-do-remetente-0123456789";
  // A key given by the caller is kept unchanged and unpacks the package.
  p_PreparaArquivoTrabalho(T_Compactador::Pacote, fonte, comChave, ambiente(mcPacoteCifrado));
  EXPECT_EQ(comChave.v_ChaveCripto, "chave-do-remetente-0123456789");
  EXPECT_EQ(desempacota(comChave.v_NomeTrabalho, comChave.v_ChaveCripto), conteudo);
}

TEST_F(ArquivoTrabalho, FailuresCleanUpAndNeverSendACipheredFilePlain) {
  // A file where a folder is expected makes every temporary folder impossible to create.
  write("bloqueio", "um arquivo onde deveria estar a pasta");
  const struct {
    const char* nome;
    T_Compactador compactador;
    std::uint8_t metodo;
    bool vaiComoEsta;  // sent uncompressed instead of failing
  } casos[] = {
      {"compressor exception: no work file", T_Compactador::Compressor, mcRapido, false},
      {"package failure: sent uncompressed", T_Compactador::Pacote, mcPacote, true},
      {"ciphering failure: never plain", T_Compactador::Pacote, mcPacoteCifrado, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    T_AmbienteTrabalho a = ambiente(c.metodo);
    a.pastaTmpRx = path("bloqueio/tmp");  // cannot be created: its parent is a file
    a.pastaTemporaria = path("bloqueio/tmp");
    log.clear();
    T_PreparoTrabalho p;
    p_PreparaArquivoTrabalho(c.compactador, fonte, p, a);
    EXPECT_FALSE(p.v_MsgErro.empty());
    ASSERT_EQ(log.size(), 1u);
    // Each failure writes exactly one log line, which contains the start of the returned message.
    EXPECT_NE(log[0].find(p.v_MsgErro.substr(0, 20)), std::string::npos) << log[0];
    // Only a plain-package failure falls back to sending the source uncompressed as legacy, with
    // the source's checksum; the other failures leave no work file and zero sums.
    if (c.vaiComoEsta) {
      EXPECT_EQ(p.v_NomeTrabalho, fonte);
      EXPECT_EQ(p.v_TipoCompac, t_TipoPacote::tpLegado);
      EXPECT_EQ(p.v_CheckSum, checksum(fonte));
      EXPECT_EQ(p.v_Crc32, crc(fonte));
    } else {
      EXPECT_EQ(p.v_NomeTrabalho, "");
      EXPECT_EQ(p.v_CheckSum, 0);
      EXPECT_EQ(p.v_Crc32, 0);
    }
    EXPECT_EQ(read(fonte), conteudo);
  }
}

TEST_F(ArquivoTrabalho, PreparedPackagesAreTheirOwnWorkFile) {
  // Composite and folder packages are already packages, so the source itself is sent and only the
  // sums are recomputed.
  for (t_TipoPacote tipo : {t_TipoPacote::tpPacoteComposto, t_TipoPacote::tpPacotePasta}) {
    T_PreparoTrabalho p;
    p.v_TipoCompac = tipo;
    p.v_CheckSum = 12345;  // stale: recomputed, and the file is not touched
    p_PreparaArquivoTrabalho(T_Compactador::Pacote, fonte, p, ambiente(mcPacote));
    EXPECT_EQ(p.v_NomeTrabalho, fonte);
    EXPECT_EQ(p.v_TipoCompac, tipo);
    EXPECT_EQ(p.v_CheckSum, checksum(fonte));
    EXPECT_EQ(p.v_Crc32, crc(fonte));
    EXPECT_EQ(read(fonte), conteudo);
  }
}

TEST_F(ArquivoTrabalho, CompactaChoosesTheComponentAndResetsTheChecksumOnTypeChange) {
  T_PreparoTrabalho p;
  const std::string comprimido = f_Compacta(fonte, p, ambiente(mcRapido));
  EXPECT_EQ(p.v_TipoCompac, t_TipoPacote::tpLegado);
  EXPECT_EQ(read(comprimido).substr(0, 4), "WRZL");

  // Same work-file name and a matching checksum, but the method became a
  // package: the old stream must not be reused as a package.
  const std::string pacote = f_Compacta(fonte, p, ambiente(mcPacote));
  EXPECT_EQ(pacote, comprimido);
  EXPECT_EQ(p.v_TipoCompac, t_TipoPacote::tpPacoteSimples);
  EXPECT_NE(read(pacote).substr(0, 4), "WRZL");
  EXPECT_EQ(desempacota(pacote, ""), conteudo);
}

}  // namespace
}  // namespace velmar
