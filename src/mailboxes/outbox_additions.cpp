/*
 * Turns an outbox reference into rows of the outbox model. The worker adicionaUma resolves the
 * reference to regular files, fetches the fragmentation limit once, checks each name, splits
 * oversized files and fills one row per file through p_PreencheItem, collecting row indexes and
 * flags in an OutboxAdditionResult. The public entry points differ only in how they build the
 * addition and walk references, and each ends in concluir, which decides the field reset. The
 * remaining functions guard what rows share, partition folders and work-file paths, compared
 * lexically, where only rows not in state c_EnviadoOk count as holding them.
 */
#include "mailboxes/outbox_additions.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/date_time.h"
#include "common/file_routines.h"
#include "common/message_box.h"
#include "common/path_names.h"
#include "common/random_text.h"
#include "common/text_routines.h"
#include "common/utf8_text.h"
#include "config/client_configuration.h"
#include "config/script_state.h"
#include "mailboxes/list_model.h"
#include "mailboxes/prepared_package.h"
#include "mailboxes/single_file_transfer.h"
#include "session/cliente_engine.h"
#include "transport/socket_component.h"
#include "session/session_controller.h"
#include "wire/error_codes.h"

namespace fs = std::filesystem;

namespace velmar {

namespace {

// Without a message routine messages are dropped, so headless use stays silent.
void mostra(const OutboxAdditionHost& host, const std::string& texto) {
  if (host.message) host.message(texto);
}

bool temCuringa(std::string_view texto) { return texto.find_first_of("*?") != std::string_view::npos; }

// The same file whatever separators or "." steps name it.
std::string comparavel(const std::string& caminho) {
  // The comparison is lexical only: "a/./b" and "a/b" match, but nothing is resolved on disk.
  return localPath(f_SemSeparador(caminho)).lexically_normal().string();
}

// A name a context of 8.3 names accepts: at most 8 characters before the
// extension and at most 3 after it.
bool nomeCurto(const std::string& nome) {
  const fs::path p(nome);
  const std::string extensao = p.extension().string();
  // The dot is not counted in the extension: "report.html" has 4 characters after it and fails,
  // "readme.txt" passes; with no extension only the stem is checked.
  return p.stem().string().size() <= 8 && (extensao.empty() ? 0 : extensao.size() - 1) <= 3;
}

// Any state other than exactly c_EnviadoOk counts as pending, error states included.
bool pendente(const OutboxRow& row) { return row[OutboxColumn::State] != c_EnviadoOk; }

// One reference (no selection walk).
void adicionaUma(OutboxAdditionHost& host, const OutboxAddition& adicao, OutboxAdditionResult& r) {
  // The copy carries the normalized addressees so every row of this reference gets the same list.
  OutboxAddition a = adicao;
  a.v_Destinatarios = f_NormalizaDestinatarios(adicao.v_Destinatarios);
  const std::string referencia = f_Texto(adicao.v_Referencia);

  // A folder or a list of paths: the package dialog's business.
  std::error_code ec;
  // A ";" anywhere, or an existing folder named without wildcards, stops before any file search:
  // nothing is added and the reference goes back for the package dialog. The is_directory error is
  // ignored, so an unreadable path falls through to the search.
  if (referencia.find(';') != std::string::npos ||
      (!referencia.empty() && !temCuringa(referencia) &&
       fs::is_directory(localPath(f_SemSeparador(referencia)), ec))) {
    r.v_PedidoPacote = true;
    r.v_Referencia = referencia;
    return;
  }

  const std::vector<ArquivoEncontrado> encontrados = f_ProcuraReferencia(referencia);
  if (encontrados.empty()) {
    r.v_ConsultaVazia = true;
    // v_ConsultaVazia is set either way; the error is shown always outside a script, and during
    // one only when v_ErroConsultaVazia is set.
    if (!host.controller.script().v_Ativo || host.v_ErroConsultaVazia) {
      r.v_Erro = true;
      mostra(host, std::to_string(wireCode(ErrorCode::FileNotFound)) + " - Erro: Arquivo/Referência " + referencia +
                       " não existe.");
    }
    return;
  }

  // Fetched at the first match and reused for every other file, since fetching it may run the
  // logon dialog.
  std::optional<std::int64_t> limite;
  TfrCliente& engine = host.controller.engine();
  for (const ArquivoEncontrado& achado : encontrados) {
    if (!limite) limite = f_LimiteFragmentacao(host.controller, host.logon);
    // For a work file the row names the origin's file and folder, not the package that was found.
    const std::string nome = a.v_ArquivoTrabalho ? f_NomeArquivo(a.v_ArquivoOrigem) : achado.v_Nome;
    const std::string pasta = a.v_ArquivoTrabalho ? f_PastaArquivo(a.v_ArquivoOrigem) : achado.v_Pasta;
    const std::string caminho = localPath(f_ComSeparador(pasta)).string() + nome;

    // This platform has no short names to send in their place.
    if (engine.session.v_Logado && engine.session.v_RegRespLogon.v_ConverterNomesLongos && !nomeCurto(nome)) {
      r.v_Erro = true;
      mostra(host, "Erro: não foi possível obter o nome curto deste arquivo (" + caminho +
                       "). Neste Contexto não é permitido o envio de arquivos com nomes longos. ");
      continue;
    }
    // An empty v_ChaveCripto gives each row its own random key; a given key is shared by all rows.
    const std::string chave = a.v_ChaveCripto.empty() ? f_TextoAleatorio(c_TamChaveGerada) : a.v_ChaveCripto;

    // A name the request cannot carry: the row shows why, unmarked.
    if (f_NomeParaRequisicao(caminho).empty()) {
      r.v_Linhas.push_back(
          p_PreencheItem(host.model, host.model.rowCount(), achado, a, nullptr, chave, "Erro nome arquivo", false));
      continue;
    }

    ParticaoArquivo particao;
    // Strictly above the limit: with a limit of 1000, a 1000-byte file is sent whole and a
    // 1001-byte one is split.
    const bool particionar = achado.v_Tamanho > *limite;
    if (particionar) {
      // The split reads the found file, which for a work file is the package, not the origin the
      // row shows.
      const std::string arquivo = localPath(f_ComSeparador(achado.v_Pasta)).string() + achado.v_Nome;
      const int codigo = f_ParticionaArquivo(arquivo, *limite, f_PastaParticoes(host.controller.config()), particao);
      // A failed split skips only this file; rows added before it stay.
      if (codigo != 0) {
        r.v_Erro = true;
        mostra(host, std::to_string(codigo) + " - Não foi possível particionar o arquivo " + achado.v_Nome);
        continue;
      }
    }
    const std::size_t linha = p_PreencheItem(host.model, host.model.rowCount(), achado, a,
                                             particionar ? &particao : nullptr, chave, c_NaoEnviado, true);
    r.v_Linhas.push_back(linha);
    if (a.v_Destinatarios.empty()) r.v_LinhasSemDestinatario.push_back(linha);
  }
}

void concluir(const OutboxAdditionHost& host, OutboxAdditionResult& r) {
  // Fields reset unless the reference was a package request, matched nothing or a script's
  // transmission runs; the reference field text is replaced in the same cases, whatever the script
  // flag.
  r.v_InicializaCampos = !r.v_PedidoPacote && !r.v_ConsultaVazia && !host.v_TransmissaoScript;
  if (!r.v_PedidoPacote && !r.v_ConsultaVazia)
    r.v_CampoReferencia = f_ComSeparador(host.controller.config().v_RegCfgCliente.v_DirPadraoTx) + "*.*";
}

}  // namespace

OutboxAddition f_AdicaoPadrao(const T_RegCfgCliente& cfg, std::string v_Referencia, std::string v_Assunto,
                              bool v_DirDnloadObrigatorio, std::string v_DirDnload,
                              std::string v_Destinatarios) {
  OutboxAddition a;
  a.v_Referencia = std::move(v_Referencia);
  a.v_Assunto = std::move(v_Assunto);
  // Only the package type comes from the configuration; other fields keep their defaults, such as
  // v_TamEntrada -1, which shows the file's own size.
  a.v_TipoPacote = f_TipoPacote(cfg.v_MetodoCompact);
  a.v_DirDnloadObrigatorio = v_DirDnloadObrigatorio;
  a.v_DirDnload = std::move(v_DirDnload);
  a.v_Destinatarios = std::move(v_Destinatarios);
  return a;
}

std::vector<ArquivoEncontrado> f_ProcuraReferencia(const std::string& v_Referencia) {
  std::vector<ArquivoEncontrado> achados;
  const std::string referencia = f_Texto(v_Referencia);
  if (referencia.empty()) return achados;
  std::error_code ec;
  const fs::path caminho = fs::absolute(localPath(referencia), ec);
  // A path that cannot be made absolute yields no match rather than an error.
  if (ec) return achados;
  // Every match records the parent of the absolute path, so a relative reference is stored
  // resolved against the current directory.
  const std::string pasta = caminho.parent_path().string();
  auto acrescenta = [&](const fs::path& p, const std::string& nome) {
    struct stat st {};
    // stat follows links; anything not a regular file, or that cannot be stat'ed, is skipped
    // silently.
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    achados.push_back({nome, pasta, static_cast<std::int64_t>(st.st_size), st.st_mtime});
  };
  const std::string mascara = caminho.filename().string();
  // Without a wildcard only the named file is checked, and a single result needs no sort.
  if (!temCuringa(mascara)) {
    acrescenta(caminho, mascara);
    return achados;
  }
  // A directory read error ends the walk, keeping what was found; only the last path component can
  // carry the pattern.
  for (fs::directory_iterator it(caminho.parent_path(), ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::string nome = it->path().filename().string();
    if (correspondeMascara(nome, mascara)) acrescenta(it->path(), nome);
  }
  std::sort(achados.begin(), achados.end(),
            [](const ArquivoEncontrado& x, const ArquivoEncontrado& y) { return x.v_Nome < y.v_Nome; });
  return achados;
}

std::string f_NormalizaDestinatarios(const std::string& v_Destinatarios) {
  std::string saida;
  for (const char c : f_Texto(v_Destinatarios)) {
    // Example: " a, b||c; " becomes "a;b;c" before upper case: leading separators drop because
    // saida is empty, runs collapse to one ";", and the final one is removed after the loop.
    const bool separador = c == ' ' || c == '\t' || c == ',' || c == '|' || c == ';';
    if (!separador) saida += c;
    else if (!saida.empty() && saida.back() != ';') saida += ';';
  }
  if (!saida.empty() && saida.back() == ';') saida.pop_back();
  return upperText(saida);
}

std::int64_t f_LimiteFragmentacao(SessionController& controller, const std::function<void()>& logon) {
  TfrCliente& engine = controller.engine();
  if (engine.session.v_Logado) return engine.session.v_RegRespLogon.v_LimiteTamArqFragmentar;
  // Recorded so that only a connection opened by the logon attempt is closed afterwards.
  const bool conectadoAntes = engine.SockSincrono().Connected();
  if (logon) logon();
  if (engine.session.v_Logado) return engine.session.v_RegRespLogon.v_LimiteTamArqFragmentar;
  // A failed logon that left a new connection open has it closed; a connection that predates the
  // call is left alone.
  if (!conectadoAntes && engine.SockSincrono().Connected()) engine.p_FinalizaConexao(engine.SockSincrono(), true);
  ConfiguracaoCliente& config = controller.config();
  // Still not logged on: the configured per-context limit is used.
  return config.f_LeLimiteFragmentar(config.v_RegCfgCliente.v_Contexto);
}

OutboxAdditionResult p_AdicionaReferencia(OutboxAdditionHost& host, const OutboxAddition& v_Adicao) {
  OutboxAdditionResult r;
  // Any std::exception becomes a shown error; rows added before it stay both in the model and in
  // r.
  try {
    adicionaUma(host, v_Adicao, r);
  } catch (const std::exception& e) {
    r.v_Erro = true;
    mostra(host, std::string("Erro ao adicionar arquivos na caixa de saída (") + e.what() + ")");
  }
  // Runs after an exception too, so the reset decision is always made.
  concluir(host, r);
  return r;
}

OutboxAdditionResult p_Adicionar(OutboxAdditionHost& host, const OutboxAddition& v_Adicao) {
  const std::string referencia = f_Texto(v_Adicao.v_Referencia);
  OutboxAdditionResult recusado;
  // The early exits skip concluir, so v_InicializaCampos stays false with v_NaoTentado set.
  recusado.v_NaoTentado = true;
  if (referencia.empty()) {
    mostra(host, "Por favor, informe Arquivo/Referência para adicionar.");
    return recusado;
  }
  // Asked only when the script state allows interaction and the reference holds a wildcard; a
  // plain name is added without asking.
  if (host.controller.script().Interagir() && temCuringa(referencia) &&
      !f_Pergunta("Deseja adicionar na caixa de saída todos os arquivos que seguem a referência \"" + referencia +
                      "\" ?",
                  "Por favor, Confirme"))
    return recusado;
  return p_AdicionaReferencia(host, v_Adicao);
}

OutboxAdditionResult p_AdicionaSelecao(OutboxAdditionHost& host, std::vector<std::string>& v_Selecao,
                                       const OutboxAddition& v_Adicao) {
  OutboxAdditionResult r;
  try {
    // Items leave the front only after their addition, so the caller's vector holds exactly what
    // is left; an item whose addition throws stays at the front.
    while (!v_Selecao.empty()) {
      OutboxAddition a = v_Adicao;
      a.v_Referencia = v_Selecao.front();
      OutboxAdditionResult uma;
      adicionaUma(host, a, uma);
      // The package item is removed and its reference handed back; rows of earlier items stay in r
      // and the walk stops.
      if (uma.v_PedidoPacote) {
        r.v_PedidoPacote = true;
        r.v_Referencia = uma.v_Referencia;
        v_Selecao.erase(v_Selecao.begin());
        break;
      }
      v_Selecao.erase(v_Selecao.begin());
      r.v_Linhas.insert(r.v_Linhas.end(), uma.v_Linhas.begin(), uma.v_Linhas.end());
      r.v_LinhasSemDestinatario.insert(r.v_LinhasSemDestinatario.end(), uma.v_LinhasSemDestinatario.begin(),
                                       uma.v_LinhasSemDestinatario.end());
      // Flags combine with OR: one empty match among the items suppresses the field reset for the
      // whole selection.
      r.v_ConsultaVazia = r.v_ConsultaVazia || uma.v_ConsultaVazia;
      r.v_Erro = r.v_Erro || uma.v_Erro;
    }
  } catch (const std::exception& e) {
    r.v_Erro = true;
    mostra(host, std::string("Erro ao adicionar arquivos na caixa de saída (") + e.what() + ")");
  }
  concluir(host, r);
  return r;
}

OutboxAdditionResult p_AdicionaPacote(OutboxAdditionHost& host, const PreparedPackage& v_Pacote,
                                      const OutboxAddition& v_Padrao) {
  OutboxAddition a = v_Padrao;
  a.v_Referencia = v_Pacote.v_NomePacote;
  a.v_Assunto = v_Pacote.v_AssuntoPacote;
  a.v_CheckSum = v_Pacote.v_CheckSum;
  // Falls back to the package name when no origin is given, so the row always shows a name.
  a.v_ArquivoOrigem = v_Pacote.v_NomeArquivoOrigem.empty() ? v_Pacote.v_NomePacote : v_Pacote.v_NomeArquivoOrigem;
  // As a work file, the row shows the origin's name and folder while the split and the work-path
  // column use the package file.
  a.v_ArquivoTrabalho = true;
  a.v_ChaveCripto = v_Pacote.v_ChaveCripto;
  a.v_TamEntrada = v_Pacote.v_TamArqEntrada;
  a.v_TipoPacote = v_Pacote.v_TipoPacote;
  return p_AdicionaReferencia(host, a);
}

std::size_t p_PreencheItem(OutboxModel& model, std::size_t v_Indice, const ArquivoEncontrado& v_Encontrado,
                           const OutboxAddition& v_Adicao, const ParticaoArquivo* v_Particao,
                           const std::string& v_Chave, const std::string& v_Situacao, bool v_Marcado) {
  while (model.rowCount() < v_Indice) model.appendRow(OutboxRow{}, false);
  OutboxRow row;
  const bool trabalho = v_Adicao.v_ArquivoTrabalho;
  row[OutboxColumn::Name] = trabalho ? f_NomeArquivo(v_Adicao.v_ArquivoOrigem) : v_Encontrado.v_Nome;
  row[OutboxColumn::Subject] = v_Adicao.v_Assunto;
  row[OutboxColumn::Addressees] = f_NormalizaDestinatarios(v_Adicao.v_Destinatarios);
  // A non-negative v_TamEntrada, such as a package's packed total, overrides the found size.
  row[OutboxColumn::Size] = std::to_string(v_Adicao.v_TamEntrada >= 0 ? v_Adicao.v_TamEntrada : v_Encontrado.v_Tamanho);
  const std::optional<TDateTime> data = dateTimeFromUnix(v_Encontrado.v_Data);
  // A modification time that cannot be converted shows the current time instead.
  row[OutboxColumn::FileDate] = dateTimeText(data ? *data : nowDateTime());
  row[OutboxColumn::State] = v_Situacao;
  row[OutboxColumn::Folder] = trabalho ? f_PastaArquivo(v_Adicao.v_ArquivoOrigem) : v_Encontrado.v_Pasta;
  // Only work files record a path here; f_ArquivoParticionado and f_PacoteEmUso treat an empty
  // value as an ordinary file.
  row[OutboxColumn::WorkPath] =
      trabalho ? localPath(f_ComSeparador(v_Encontrado.v_Pasta)).string() + v_Encontrado.v_Nome : std::string();
  row[OutboxColumn::CipherKey] = v_Chave;
  row[OutboxColumn::SuggestedFolder] = v_Adicao.v_DirDnload;
  row[OutboxColumn::Mandatory] = f_SimNao(v_Adicao.v_DirDnloadObrigatorio);
  row[OutboxColumn::Receipt] = v_Adicao.v_Recibo;
  row[OutboxColumn::PackageType] = std::to_string(static_cast<int>(v_Adicao.v_TipoPacote));
  row[OutboxColumn::Checksum] = std::to_string(v_Adicao.v_CheckSum);
  row[OutboxColumn::WholeChecksum] = std::to_string(v_Particao ? v_Particao->v_CheckSumTotal : 0u);
  row[OutboxColumn::PartitionFolder] = v_Particao ? v_Particao->v_Pasta : std::string();
  // Parts minus one: a file cut into 3 parts stores "2", a whole file "0".
  row[OutboxColumn::Continuations] = std::to_string(v_Particao ? v_Particao->v_QtdPartes - 1 : 0);
  if (v_Indice < model.rowCount()) {
    model.setRow(v_Indice, std::move(row));
    model.setMarked(v_Indice, v_Marcado);
    return v_Indice;
  }
  return model.appendRow(std::move(row), v_Marcado);
}

std::string f_ArquivoParticionado(const OutboxRow& row) {
  if (!row[OutboxColumn::WorkPath].empty()) return row[OutboxColumn::WorkPath];
  return localPath(f_ComSeparador(row[OutboxColumn::Folder])).string() + row[OutboxColumn::Name];
}

bool f_ParticaoEmUso(const OutboxModel& model, const std::string& v_Pasta, std::optional<std::size_t> v_Exceto) {
  // An empty folder is never in use, so rows without partitions never hold each other's.
  if (v_Pasta.empty()) return false;
  const std::string alvo = comparavel(v_Pasta);
  for (std::size_t i = 0; i < model.rowCount(); ++i) {
    if (v_Exceto && *v_Exceto == i) continue;
    const OutboxRow& row = model.row(i);
    if (pendente(row) && !row[OutboxColumn::PartitionFolder].empty() &&
        comparavel(row[OutboxColumn::PartitionFolder]) == alvo)
      return true;
  }
  return false;
}

bool p_ApagaParticaoSemUso(const OutboxModel& model, const std::string& v_Pasta, std::optional<std::size_t> v_Exceto) {
  // Refuses when the folder is empty, still needed by a pending row or already gone; true only
  // when f_ApagaPasta returns 0.
  if (v_Pasta.empty() || f_ParticaoEmUso(model, v_Pasta, v_Exceto)) return false;
  std::error_code ec;
  if (!fs::exists(localPath(v_Pasta), ec)) return false;
  return f_ApagaPasta(localPath(v_Pasta).string()) == 0;
}

int f_GaranteParticao(OutboxModel& model, std::size_t v_Linha, std::int64_t v_Limite,
                      const std::string& v_PastaTemporaria) {
  const OutboxRow& row = model.row(v_Linha);
  // No continuations means a whole file, which needs nothing.
  if (f_Inteiro(row[OutboxColumn::Continuations]) <= 0) return 0;
  if (f_ParticaoIntacta(row[OutboxColumn::PartitionFolder])) return 0;
  const std::string arquivo = f_ArquivoParticionado(row);
  const std::int64_t tamanho = f_TamanhoArquivo(arquivo);
  // A source file that cannot be sized cannot be split again.
  if (tamanho < 0) return c_ErroParticao;
  // The file now fits the limit, so the row becomes a whole-file row; the old partition folder is
  // not deleted here.
  if (tamanho <= v_Limite) {
    model.setCell(v_Linha, OutboxColumn::PartitionFolder, "");
    model.setCell(v_Linha, OutboxColumn::Continuations, "0");
    model.setCell(v_Linha, OutboxColumn::WholeChecksum, "0");
    return 0;
  }
  ParticaoArquivo particao;
  const int codigo = f_ParticionaArquivo(arquivo, v_Limite, v_PastaTemporaria, particao);
  // On failure the row's columns stay as they were.
  if (codigo != 0) return codigo;
  model.setCell(v_Linha, OutboxColumn::PartitionFolder, particao.v_Pasta);
  model.setCell(v_Linha, OutboxColumn::Continuations, std::to_string(particao.v_QtdPartes - 1));
  model.setCell(v_Linha, OutboxColumn::WholeChecksum, std::to_string(particao.v_CheckSumTotal));
  return 0;
}

bool f_PacoteEmUso(const OutboxModel& model, const std::string& v_NomePacote) {
  // Rows with an empty work path are skipped, so ordinary file rows never block a package name.
  const std::string alvo = comparavel(v_NomePacote);
  for (const OutboxRow& row : model.rows())
    if (pendente(row) && !row[OutboxColumn::WorkPath].empty() && comparavel(row[OutboxColumn::WorkPath]) == alvo)
      return true;
  return false;
}

}  // namespace velmar
