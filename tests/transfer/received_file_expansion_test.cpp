/*
 * Tests the expansion of a received file using streams made by the real Tlzrw1 compressor inside
 * each test's own temporary folder. The fixture supplies the files and an environment with a fixed
 * clock and captured error lines. Three outcomes are checked: a stream that matches the announced
 * size is expanded into a new time-prefixed file beside it; anything else is left exactly as it
 * came; and a damaged stream of the announced size fails with one logged error. In every case the
 * received file stays in place and no other output is left behind.
 */
#include "transfer/received_file_expansion.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../support/temp_folder.h"
#include "compression/stream_compressor.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// Inheriting TempFolder gives each test a fresh folder, and `path`, `write` and `read` work inside
// it.
class Expansao : public ::testing::Test, protected test::TempFolder {
 protected:
  // A stream of `conteudo` made by the compressor itself.
  std::string comprimido(const std::string& nome, const std::string& conteudo, TCompressMode modo) {
    // The source is removed after compressing, so the folder holds only the stream.
    const std::string fonte = write("fonte.bin", conteudo);
    Tlzrw1 c;
    c.InputFile = fonte;
    c.OutputFile = path(nome);
    c.CompressMode = modo;
    c.Compress();
    fs::remove(fonte);
    return path(nome);
  }
  // Counts the folder's entries, which shows whether an expansion left any output behind.
  std::size_t arquivos() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(path()), fs::directory_iterator()));
  }
  T_AmbienteExpansao ambiente() {
    T_AmbienteExpansao a;
    // The fixed 09:05:07 clock is why the expanded name starts with "090507_".
    a.relogio = [] { return CivilTime{2026, 3, 4, 9, 5, 7, 0}; };
    a.logErro = [this](const std::string& linha) { log.push_back(linha); };
    return a;
  }
  std::vector<std::string> log;
};

// About 70000 short lines, with only 97 distinct numbers cycling, so it compresses well.
std::string amostra() {
  std::string s;
  for (int i = 0; i < 70000; ++i) s += "linha " + std::to_string(i % 97) + "\n";
  return s;
}

TEST_F(Expansao, ValidStreamOfTheAnnouncedSizeIsExpandedBesideIt) {
  const std::string original = amostra();
  for (TCompressMode modo : {TCompressMode::Fast, TCompressMode::Good}) {
    SCOPED_TRACE(static_cast<int>(modo));
    const std::string recebido = comprimido("arq.txt", original, modo);
    // Both the true size and 0 are accepted for a valid stream.
    for (std::int64_t anunciado : {static_cast<std::int64_t>(original.size()), std::int64_t{0}}) {
      const T_ResultadoExpansao r = f_ExpandeArquivoRecebido(recebido, anunciado, ambiente());
      ASSERT_EQ(r.resultado, T_Expansao::Expandido) << "announced " << anunciado;
      EXPECT_EQ(r.nome, path("090507_arq.txt"));
      EXPECT_EQ(r.tamanho, static_cast<std::int64_t>(original.size()));
      EXPECT_EQ(read(r.nome), original);
      EXPECT_TRUE(fs::exists(recebido)) << "the caller replaces the received file";
      // Removing the output lets the next pass start with only the received stream in the folder.
      fs::remove(r.nome);
    }
    fs::remove(recebido);
  }
  EXPECT_TRUE(log.empty());
}

TEST_F(Expansao, AnythingThatIsNotThisFilesStreamGoesAsItCame) {
  const std::string original = amostra();
  const std::string valido = read(comprimido("v", original, TCompressMode::Fast));
  // A stream of an empty input, used below as the case with nothing to deliver.
  const std::string vazio = read(comprimido("e", "", TCompressMode::Fast));
  fs::remove(path("v"));
  fs::remove(path("e"));
  const struct {
    const char* nome;
    std::string conteudo;
    std::int64_t anunciado;
  } casos[] = {
      {"zero bytes", "", 0},
      {"zero bytes with a size", "", 10},
      {"plain text", "ola mundo, nada comprimido aqui", 31},
      {"header size differs from the announced size", valido, static_cast<std::int64_t>(original.size()) + 1},
      {"damaged stream of unknown size", valido.substr(0, valido.size() / 2), 0},
      {"negative size field", std::string("WRZL\xFF\xFF\xFF\xFF", 8) + "xyz", 0},
      {"stream of an empty file: nothing to deliver", vazio, 0},
      {"2 GiB announced: no header can hold it", valido, std::int64_t{1} << 31},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string recebido = write("recebido.dat", c.conteudo);
    const T_ResultadoExpansao r = f_ExpandeArquivoRecebido(recebido, c.anunciado, ambiente());
    EXPECT_EQ(r.resultado, T_Expansao::ComoVeio);
    EXPECT_EQ(read(recebido), c.conteudo);
    // Only recebido.dat remains after each case.
    EXPECT_EQ(arquivos(), 1u) << "no partial output left behind";
    fs::remove(recebido);
  }
}

TEST_F(Expansao, DamagedStreamOfTheAnnouncedSizeFails) {
  const std::string original = amostra();
  for (TCompressMode modo : {TCompressMode::Fast, TCompressMode::Good}) {
    SCOPED_TRACE(static_cast<int>(modo));
    const std::string valido = read(comprimido("v", original, modo));
    // Dropping the last 100 bytes damages the stream, which is written over "v" in place.
    const std::string recebido = write("v", valido.substr(0, valido.size() - 100));
    // Cleared for each mode, so the count below sees only this pass's error line.
    log.clear();
    const T_ResultadoExpansao r = f_ExpandeArquivoRecebido(recebido, static_cast<std::int64_t>(original.size()),
                                                           ambiente());
    EXPECT_EQ(r.resultado, T_Expansao::Falhou);
    EXPECT_FALSE(r.erro.empty());
    // Exactly one line is logged, made of the fixed prefix and the same text as `r.erro`.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Erro ao descompactar: " + r.erro);
    EXPECT_EQ(arquivos(), 1u);
    fs::remove(recebido);
  }
}

TEST(NomeExpandido, TimeOfDayPrefix) {
  // The prefix is hour, minute and second, two digits each: 23, 59 and 1 give "235901", while 0, 0
  // and 0 give "000000". It is placed before the file name, after any folder.
  EXPECT_EQ(f_NomeExpandido("/w/Rx/abc.txt", CivilTime{2026, 1, 1, 23, 59, 1, 0}), "/w/Rx/235901_abc.txt");
  EXPECT_EQ(f_NomeExpandido("abc", CivilTime{2026, 1, 1, 0, 0, 0, 0}), "000000_abc");
}

}  // namespace
}  // namespace velmar
