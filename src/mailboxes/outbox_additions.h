#pragma once
// Adding files to the outbox, without its window: the reference field's
// text (a file, a wildcard pattern, a folder, several paths separated by
// ";"), a multi-file selection, dropped and pasted files and a prepared
// package all go through one worker, p_AdicionaReferencia, which appends
// one marked row per file (state "Não enviado"), splitting a file above the
// server's fragmentation limit into parts first.
//
// What needs a window comes back in the result: a folder or a ";" list is a
// package request (the caller runs the package dialog and adds what it
// prepared with p_AdicionaPacote); rows without addressee are listed so the
// window opens the properties editor on each; whether the input fields are
// reset. Messages go through the host's message routine (the outbox's
// p_MostraMensagem: status panel, error log, a dialog only when the user may
// be asked).
//
// The functions at the end keep shared things sound: a partition folder
// named by several rows (clones) is deleted only when no pending row needs
// it, a partition folder gone missing is split again before sending, and a
// generated package name held by a pending row is never reused.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mailboxes/file_partition.h"
#include "mailboxes/outbox_model.h"
#include "wire/wire_enums.h"

namespace velmar {

class SessionController;
struct PreparedPackage;
struct T_RegCfgCliente;

// The length of a generated cipher key (codes 32..125).
inline constexpr std::size_t c_TamChaveGerada = 56;

// What the worker adds and the values every row gets.
struct OutboxAddition {
  std::string v_Referencia;        // a file, a wildcard pattern, a folder or paths joined by ";"
  std::string v_Assunto;           // subject
  std::uint32_t v_CheckSum = 0;    // checksum of the work file, when known
  std::string v_ArquivoOrigem;     // for a work file: the file it was made from
  bool v_ArquivoTrabalho = false;  // the reference is a work file (a package)
  std::string v_ChaveCripto;       // key; a fresh one is made for each row when empty
  std::int64_t v_TamEntrada = -1;  // size shown; below 0: the file's own size
  t_TipoPacote v_TipoPacote = t_TipoPacote::tpLegado;
  std::string v_Recibo;            // receipt column, when given
  bool v_DirDnloadObrigatorio = false;
  std::string v_DirDnload;         // folder suggested to the recipient
  std::string v_Destinatarios;     // addressees as typed (blank, "," and "|" separate too)
};

// The arguments of "Adicionar" (p_Adicionar): the reference with the
// default subject, suggested folder, mandatory flag and addressees; the
// package type 1 for the package compaction methods, else 0.
OutboxAddition f_AdicaoPadrao(const T_RegCfgCliente& cfg, std::string v_Referencia, std::string v_Assunto,
                              bool v_DirDnloadObrigatorio, std::string v_DirDnload,
                              std::string v_Destinatarios);

// What the worker needs around it.
struct OutboxAdditionHost {
  OutboxModel& model;
  SessionController& controller;
  // Shows the logon dialog ("Identificação do Usuário") when the limit is
  // needed while not logged on. Empty: no logon is tried (headless).
  std::function<void()> logon;
  // The outbox's message routine (p_MostraMensagem).
  std::function<void(const std::string&)> message;
  // Set by scripts: a reference that matches nothing is an error while a
  // script runs (without a script it always is).
  bool v_ErroConsultaVazia = true;
  // A script's transmission is running: the input fields stay as they are.
  bool v_TransmissaoScript = false;
};

struct OutboxAdditionResult {
  // The reference names a folder or holds ";": nothing was added; the
  // caller puts v_Referencia in the reference field, runs the package
  // dialog with it and adds its result with p_AdicionaPacote.
  bool v_PedidoPacote = false;
  std::string v_Referencia;
  // Rows appended (marked, "Não enviado"), in order; rows whose name cannot
  // travel are appended unmarked with "Erro nome arquivo" and listed too.
  std::vector<std::size_t> v_Linhas;
  // Of those, the rows without addressee: the window opens the properties
  // editor on each.
  std::vector<std::size_t> v_LinhasSemDestinatario;
  bool v_ConsultaVazia = false;  // the reference matched nothing
  // p_Adicionar: the reference was blank (the window focuses the field) or
  // the user declined the wildcard question; nothing was tried.
  bool v_NaoTentado = false;
  bool v_Erro = false;           // an error was shown
  // The window resets its input fields (p_InicializaCamposDoForm): not after
  // a reference that matched nothing nor during a script's transmission.
  bool v_InicializaCampos = false;
  // What a one-line reference field holds afterwards once files were
  // matched: "<default transmission folder>\*.*" (v_DirPadraoTx); empty when
  // the field keeps its text (nothing matched, a package request).
  std::string v_CampoReferencia;
};

// One file a reference matched.
struct ArquivoEncontrado {
  std::string v_Nome;           // name without folder
  std::string v_Pasta;          // its folder (as the reference gave it, "/" separators)
  std::int64_t v_Tamanho = 0;
  std::time_t v_Data = 0;       // modification time
};

// The regular files a reference names: the file itself, or every file of
// its folder matching a "*"/"?" pattern (folders excluded), in name order.
std::vector<ArquivoEncontrado> f_ProcuraReferencia(const std::string& v_Referencia);

// Addressees trimmed, each blank, "," and "|" made ";", runs of ";"
// collapsed, upper case: "a b,c|d" -> "A;B;C;D".
std::string f_NormalizaDestinatarios(const std::string& v_Destinatarios);

// The limit above which a file is sent in parts: the logon answer's when
// logged on; otherwise `logon` is run (the logon dialog) and, still not
// logged on, the configuration key LimiteTamArqFragmentar_<context> of
// section CaixaSaida (default 2147483647). A connection opened only for
// this is closed again.
std::int64_t f_LimiteFragmentacao(SessionController& controller, const std::function<void()>& logon);

// The worker. Every match gets its row; a file above the limit is split
// first ("<code> - Não foi possível particionar o arquivo <name>" and the
// file skipped when it cannot be). No match: "5 - Erro: Arquivo/Referência
// <ref> não existe." (during a script only when v_ErroConsultaVazia). In a
// context that accepts only 8.3 names a longer name is refused (this
// platform has no short names). An exception shows "Erro ao adicionar
// arquivos na caixa de saída (<text>)".
OutboxAdditionResult p_AdicionaReferencia(OutboxAdditionHost& host, const OutboxAddition& v_Adicao);

// "Adicionar" (p_Adicionar): a blank reference shows "Por favor, informe
// Arquivo/Referência para adicionar."; when the user may be asked, a
// reference with "*" or "?" first asks "Deseja adicionar na caixa de saída
// todos os arquivos que seguem a referência \"<ref>\" ?" ("Por favor,
// Confirme") and No adds nothing. Then the worker.
OutboxAdditionResult p_Adicionar(OutboxAdditionHost& host, const OutboxAddition& v_Adicao);

// A multi-file selection: each item of `v_Selecao` is added in turn as the
// reference (with the other values of `v_Adicao`) and removed from the
// front of the list. A package request stops the walk with the rest still
// in the list: the caller runs the package dialog and calls again.
OutboxAdditionResult p_AdicionaSelecao(OutboxAdditionHost& host, std::vector<std::string>& v_Selecao,
                                       const OutboxAddition& v_Adicao);

// A prepared package as one row: its name and folder are those of the
// origin, its work-file column the package path, its size the packed total.
// `v_Padrao` gives the addressees, suggested folder and mandatory flag.
OutboxAdditionResult p_AdicionaPacote(OutboxAdditionHost& host, const PreparedPackage& v_Pacote,
                                      const OutboxAddition& v_Padrao);

// Appends a row at `v_Indice` (empty unmarked rows first when the list is
// shorter) filled from the match and the addition: the row the worker adds.
// Returns its index.
std::size_t p_PreencheItem(OutboxModel& model, std::size_t v_Indice, const ArquivoEncontrado& v_Encontrado,
                           const OutboxAddition& v_Adicao, const ParticaoArquivo* v_Particao,
                           const std::string& v_Chave, const std::string& v_Situacao, bool v_Marcado);

// ---- Shared things kept sound ----

// The file a partitioned row's parts were cut from: its work file (column
// 15) when it has one, else column 6 + column 0.
std::string f_ArquivoParticionado(const OutboxRow& row);

// True when a row other than `v_Exceto` still needs the partition folder:
// it names it (column 18) and is not in state "*Enviado Ok*".
bool f_ParticaoEmUso(const OutboxModel& model, const std::string& v_Pasta,
                     std::optional<std::size_t> v_Exceto = std::nullopt);
// Deletes the partition folder with its files unless f_ParticaoEmUso; what
// the transmission calls after sending a row and removal after removing
// one (then with no exception: the row is gone). True when deleted.
bool p_ApagaParticaoSemUso(const OutboxModel& model, const std::string& v_Pasta,
                           std::optional<std::size_t> v_Exceto = std::nullopt);

// Before sending a partitioned row (column 19 > 0): when its partition
// folder is missing or no longer intact, the file is split again with
// `v_Limite` and columns 18, 19 and 20 rewritten (a file now within the
// limit becomes a whole row: column 18 and 20 blank, 19 "0"). 0 when the
// row can be sent, else the code of f_ParticionaArquivo.
int f_GaranteParticao(OutboxModel& model, std::size_t v_Linha, std::int64_t v_Limite,
                      const std::string& v_PastaTemporaria);

// True when a pending row (not "*Enviado Ok*") holds `v_NomePacote` as its
// work file (column 15): the package dialog then writes under another name
// rather than overwrite what that row will send.
bool f_PacoteEmUso(const OutboxModel& model, const std::string& v_NomePacote);

}  // namespace velmar
