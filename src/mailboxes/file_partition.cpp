/*
 * Splits a local file into part files under a temporary folder named after the file and its
 * whole-file checksum, and records each part's size and checksum, plus the whole file's, in that
 * folder's Info.ini. Before splitting, an earlier split in the same folder is reused when Info.ini
 * matches the file and every part, re-read from disk, still matches its recorded size and
 * checksum. The same Info.ini also stores, per part, server ISN values keyed by context, user and
 * addressee; reading or writing them needs Info.ini to exist, so the file must have been
 * partitioned first. Long reads call the caller's event pump at intervals.
 */
#include "mailboxes/file_partition.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/file_routines.h"
#include "common/integrity.h"
#include "common/path_names.h"
#include "common/profile_file.h"
#include "common/text_routines.h"
#include "config/client_configuration.h"

namespace fs = std::filesystem;

namespace velmar {

namespace {

// Reads and writes go through a buffer of this size, so memory use stays fixed however large a
// part is.
constexpr std::size_t kPiece = 1u << 20;
constexpr const char* kInfo = "Info.ini";
// f_CaminhoParte strips this suffix together with the dot and 8 hex digits before it, 15
// characters in all.
constexpr const char* kSufixoPasta = ".Parts";

// A file descriptor closed on every way out.
class Descritor {
 public:
  explicit Descritor(int fd) : fd_(fd) {}
  ~Descritor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descritor(const Descritor&) = delete;
  Descritor& operator=(const Descritor&) = delete;
  int get() const { return fd_; }
  // Closes now, so a failed close (a write the disk refused) is seen.
  bool fecha() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

[[noreturn]] void falha(const std::string& texto) {
  // The message takes errno as it stands, so this must be called straight after the failing call.
  throw std::system_error(errno, std::generic_category(), texto);
}

// Retries when interrupted; returns 0 only at end of file and may return fewer bytes than asked.
std::size_t leAlgum(int fd, unsigned char* data, std::size_t count) {
  for (;;) {
    const ssize_t n = ::read(fd, data, count);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) falha("leitura");
  }
}

// Loops over partial writes, advancing past what was written, until every byte is out.
void escreveTudo(int fd, const unsigned char* data, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      falha("gravação");
    }
    data += n;
    count -= static_cast<std::size_t>(n);
  }
}

// The file checksum, kept while bytes stream past.
struct SomaArquivo {
  std::uint32_t soma = 0;
  std::uint32_t k = 0;  // the product is taken mod 2^32, so k may wrap too
  // Each byte is multiplied by its 1-based position and XORed in: bytes 1, 2 give 1*1 ^ 2*2 = 5. k
  // carries over between calls, so summing a stream in 1 MiB reads gives the same value as summing
  // it at once.
  void acrescenta(const unsigned char* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) soma ^= data[i] * ++k;
  }
};

// Calls the pump about every kLongWorkPumpMs.
class Bombeador {
 public:
  // Holds the pump by reference, so it must outlive this; an empty pump is never called.
  explicit Bombeador(const EventPump& pump) : pump_(pump), ultimo_(std::chrono::steady_clock::now()) {}
  void talvez() {
    if (!pump_) return;
    const auto agora = std::chrono::steady_clock::now();
    if (agora - ultimo_ < std::chrono::milliseconds(kLongWorkPumpMs)) return;
    pump_();
    // The interval restarts after the pump returns, so time spent inside the pump is not counted.
    ultimo_ = std::chrono::steady_clock::now();
  }

 private:
  const EventPump& pump_;
  std::chrono::steady_clock::time_point ultimo_;
};

// Nothing when the key is missing or empty, when it is not a whole number ("12x"), or when it is
// out of range for stoll.
std::optional<std::int64_t> leNumero(const ProfileFile& info, const std::string& secao, const char* chave) {
  const std::optional<std::string> v = info.value(secao, chave);
  if (!v || v->empty()) return std::nullopt;
  try {
    std::size_t usados = 0;
    const long long n = std::stoll(*v, &usados, 10);
    if (usados != v->size()) return std::nullopt;
    return n;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Accepts only a value of exactly 8 characters.
std::optional<std::uint32_t> leHex(const ProfileFile& info, const std::string& secao) {
  const std::optional<std::string> v = info.value(secao, "CheckSum");
  if (!v || v->size() != 8) return std::nullopt;
  return static_cast<std::uint32_t>(f_HexParaInteiro(*v));
}

std::string secaoParte(int i) { return "Part" + std::to_string(i); }

// Size and checksum of a part file, streamed; nothing when it cannot be read.
std::optional<std::pair<std::int64_t, std::uint32_t>> medeParte(const std::string& caminho, Bombeador& bomba) {
  // The size is counted from the bytes actually read, so a file changing between stat and read
  // shows up as a mismatch.
  Descritor fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  std::vector<unsigned char> buffer(kPiece);
  SomaArquivo soma;
  std::int64_t tamanho = 0;
  try {
    for (;;) {
      const std::size_t n = leAlgum(fd.get(), buffer.data(), buffer.size());
      if (n == 0) break;
      soma.acrescenta(buffer.data(), n);
      tamanho += static_cast<std::int64_t>(n);
      bomba.talvez();
    }
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return std::make_pair(tamanho, soma.soma);
}

// The reuse rule, over what Info.ini says of the whole file (when `esperado`
// is given it must match too).
bool confere(const std::string& pasta, const ParticaoArquivo* esperado, Bombeador& bomba) {
  ProfileFile info;
  if (info.load(localPath(f_InfoParticao(pasta))) != ProfileFile::LoadStatus::Ok) return false;
  const std::optional<std::uint32_t> soma = leHex(info, "File");
  const std::optional<std::int64_t> partes = leNumero(info, "File", "Parts");
  const std::optional<std::int64_t> tamanho = leNumero(info, "File", "Size");
  // The part count is bounded, which keeps the loop finite and the int index valid.
  if (!soma || !partes || !tamanho || *partes < 1 || *partes > 1000000) return false;
  if (esperado && (*soma != esperado->v_CheckSumTotal || *partes != esperado->v_QtdPartes ||
                   *tamanho != esperado->v_Tamanho))
    return false;
  std::int64_t total = 0;
  for (int i = 0; i < *partes; ++i) {
    const std::optional<std::uint32_t> somaParte = leHex(info, secaoParte(i));
    const std::optional<std::int64_t> tamParte = leNumero(info, secaoParte(i), "Size");
    if (!somaParte || !tamParte) return false;
    // Reuse still costs a full read of every part, since each checksum is recomputed.
    const auto medida = medeParte(f_CaminhoParte(pasta, i), bomba);
    if (!medida || medida->first != *tamParte || medida->second != *somaParte) return false;
    total += medida->first;
  }
  return total == *tamanho;
}

// Deletes Info.ini and every "*.part" file of the folder (nothing else).
void limpa(const std::string& pasta) {
  // Errors are swallowed: a missing folder or Info.ini is not a failure, and files without the
  // ".part" extension are left alone.
  std::error_code ec;
  fs::remove(localPath(f_InfoParticao(pasta)), ec);
  for (fs::directory_iterator it(localPath(pasta), ec), fim; !ec && it != fim; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() == ".part") fs::remove(p, ec);
  }
}

// Info.ini is built in memory and saved only after every part is written and closed, so an
// Info.ini on disk always describes a finished split.
void divide(const std::string& arquivo, std::int64_t limite, ParticaoArquivo& particao, Bombeador& bomba) {
  Descritor origem(::open(localPath(arquivo).c_str(), O_RDONLY | O_CLOEXEC));
  if (origem.get() < 0) falha("abertura");
  ProfileFile info;
  info.write("File", "CheckSum", f_Hex8(particao.v_CheckSumTotal));
  info.write("File", "Parts", std::to_string(particao.v_QtdPartes));
  info.write("File", "Size", std::to_string(particao.v_Tamanho));
  std::vector<unsigned char> buffer(kPiece);
  std::int64_t restante = particao.v_Tamanho;
  for (int i = 0; i < particao.v_QtdPartes; ++i) {
    const std::string caminho = f_CaminhoParte(particao.v_Pasta, i);
    Descritor parte(::open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (parte.get() < 0) falha("criação de parte");
    // A limit of 1,000,000 on 2,500,000 bytes gives parts of 1,000,000, 1,000,000 and 500,000.
    std::int64_t falta = std::min(limite, restante);
    SomaArquivo soma;
    std::int64_t escritos = 0;
    while (falta > 0) {
      const std::size_t pedir = static_cast<std::size_t>(std::min<std::int64_t>(falta, kPiece));
      const std::size_t n = leAlgum(origem.get(), buffer.data(), pedir);
      if (n == 0) throw std::runtime_error("arquivo encolheu durante o particionamento");
      soma.acrescenta(buffer.data(), n);
      escreveTudo(parte.get(), buffer.data(), n);
      falta -= static_cast<std::int64_t>(n);
      escritos += static_cast<std::int64_t>(n);
      bomba.talvez();
    }
    // A write the disk refused may surface only at close, so the close result is checked.
    if (!parte.fecha()) falha("gravação");
    restante -= escritos;
    info.write(secaoParte(i), "CheckSum", f_Hex8(soma.soma));
    info.write(secaoParte(i), "Size", std::to_string(escritos));
  }
  // The file must not have grown or changed under us: what was split is what
  // the checksum named.
  unsigned char sobra = 0;
  if (leAlgum(origem.get(), &sobra, 1) != 0) throw std::runtime_error("arquivo cresceu durante o particionamento");
  if (!info.save(localPath(f_InfoParticao(particao.v_Pasta)), 0600)) falha("Info.ini");
}

}  // namespace

std::string f_PastaParticoes(const ConfiguracaoCliente& config) {
  return config.f_ExpandeMacros(config.v_RegCfgCliente.v_DirTmpRx);
}

// Ceiling division: 2,500,000 with limit 1,000,000 gives 1,999,999 / 1,000,000 + 1 = 3; an empty
// file or a limit below 1 gives one part.
int f_QtdPartes(std::int64_t tamanho, std::int64_t limite) {
  if (limite < 1 || tamanho <= 0) return 1;
  return static_cast<int>((tamanho - 1) / limite + 1);
}

std::string f_InfoParticao(const std::string& v_Pasta) { return localPath(v_Pasta).string() + "/" + kInfo; }

// Folder "a.txt.1A2B3C4D.Parts" with part 2 gives "a.txt.1A2B3C4D.Parts/a.txt.2.part"; a folder
// name without the suffix keeps its full name. The hex digits are not checked.
std::string f_CaminhoParte(const std::string& v_Pasta, int v_Parte) {
  const std::string pasta = localPath(f_SemSeparador(v_Pasta)).string();
  std::string nome = f_NomeArquivo(pasta);
  // "<name>.<8 hex>.Parts" -> "<name>"
  if (nome.size() > 15 && nome.ends_with(kSufixoPasta)) nome.resize(nome.size() - 15);
  return pasta + "/" + nome + "." + std::to_string(v_Parte) + ".part";
}

int f_ParticionaArquivo(const std::string& v_NomeArquivo, std::int64_t v_Limite,
                        const std::string& v_PastaTemporaria, ParticaoArquivo& v_Particao,
                        const EventPump& pump) {
  // The output is cleared first and filled only on success, so every failure leaves it empty.
  v_Particao = {};
  if (v_Limite < 1) return c_ErroParticao;
  std::string pasta;
  bool escrevendo = false;
  try {
    const fs::path origem = localPath(v_NomeArquivo);
    struct stat st {};
    if (::stat(origem.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return c_ErroParticao;
    Bombeador bomba(pump);
    ParticaoArquivo p;
    p.v_Tamanho = st.st_size;
    p.v_QtdPartes = f_QtdPartes(p.v_Tamanho, v_Limite);
    {
      // The whole file is checksummed before the folder is named, since the name carries the
      // checksum; a read size differing from stat's rejects the file.
      const auto medida = medeParte(origem.string(), bomba);
      if (!medida || medida->first != p.v_Tamanho) return c_ErroParticao;
      p.v_CheckSumTotal = medida->second;
    }
    // Same name and content lead back to the same folder and allow reuse; changed content gets a
    // new folder.
    pasta = localPath(f_ComSeparador(v_PastaTemporaria)).string() + f_NomeArquivo(origem.string()) + "." +
            f_Hex8(p.v_CheckSumTotal) + kSufixoPasta;
    p.v_Pasta = pasta;
    if (f_CriaPasta(pasta) != 0) return c_ErroPastaParticao;
    if (!confere(pasta, &p, bomba)) {
      // Deleting Info.ini also drops any ISNs recorded for the earlier split.
      limpa(pasta);
      // Only a failure while writing removes what was written; failures before that leave the
      // folder as found.
      escrevendo = true;
      divide(origem.string(), v_Limite, p, bomba);
      escrevendo = false;
    }
    v_Particao = p;
    return 0;
  } catch (const std::exception&) {
    if (escrevendo) limpa(pasta);
    return c_ErroParticao;
  }
}

// Checks only Info.ini against the parts on disk, with no expected file to compare and no pumping.
bool f_ParticaoIntacta(const std::string& v_Pasta) {
  if (v_Pasta.empty()) return false;
  const EventPump nenhum;
  Bombeador bomba(nenhum);
  return confere(v_Pasta, nullptr, bomba);
}

// Context "C", user "U" and addressee "D" give the key "Isn_C_U_D".
std::string f_ChaveIsnParte(const std::string& v_Contexto, const std::string& v_Usuario,
                            const std::string& v_Destinatario) {
  return "Isn_" + v_Contexto + "_" + v_Usuario + "_" + v_Destinatario;
}

// 0 stands both for no value and for a missing Info.ini, a non-number or a value outside the int32
// range.
std::int32_t f_LeIsnParte(const std::string& v_Pasta, int v_Parte, const std::string& v_ChaveIsn) {
  ProfileFile info;
  if (info.load(localPath(f_InfoParticao(v_Pasta))) != ProfileFile::LoadStatus::Ok) return 0;
  const std::optional<std::int64_t> n = leNumero(info, secaoParte(v_Parte), v_ChaveIsn.c_str());
  if (!n || *n < INT32_MIN || *n > INT32_MAX) return 0;
  return static_cast<std::int32_t>(*n);
}

// Loads, changes and rewrites the whole Info.ini; fails when Info.ini does not exist yet.
bool p_GravaIsnParte(const std::string& v_Pasta, int v_Parte, const std::string& v_ChaveIsn,
                     std::int32_t v_Isn) {
  ProfileFile info;
  const fs::path arquivo = localPath(f_InfoParticao(v_Pasta));
  if (info.load(arquivo) != ProfileFile::LoadStatus::Ok) return false;
  if (!info.write(secaoParte(v_Parte), v_ChaveIsn, std::to_string(v_Isn))) return false;
  return info.save(arquivo, 0600);
}

}  // namespace velmar
