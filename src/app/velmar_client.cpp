// velmar: the headless client, for people at a terminal and for cron
// or systemd jobs. It logs on, sends files, lists what waits in the inbox and
// receives it, printing one line per file (nothing with --quiet) and progress
// on a terminal. See usage() for the options and exit statuses. Everything
// goes through the session controller and the mailbox commands, as a window
// would; what is left here is reading options and printing.

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/headless_client.h"
#include "app/password_prompt.h"
#include "common/date_time.h"
#include "config/config_record.h"
#include "mailboxes/history_file.h"
#include "mailboxes/file_link.h"
#include "mailboxes/inbox_model.h"
#include "mailboxes/inbox_query.h"
#include "mailboxes/mailbox_commands.h"
#include "mailboxes/single_file_transfer.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "session/logon_dialog.h"
#include "session/session_controller.h"
#include "wire/error_table.h"

namespace {

using namespace velmar;

// Exit statuses.
constexpr int c_Feito = 0;
constexpr int c_NadaAFazer = 1;
constexpr int c_Uso = 2;
// Also returned when a signal cut short the password read or the logon.
constexpr int c_SemSessao = 3;
constexpr int c_FalhaServidor = 4;
constexpr int c_FalhaLocal = 5;

// Printed to standard error after a problem, to standard output for --help.
const char* const c_Uso_Texto =
    "usage:\n"
    "  velmar [OPTIONS] send [--subject TEXT] [--folder FOLDER [--force-folder]] ADDRESSEES FILE...\n"
    "  velmar [OPTIONS] list [--from SENDER] [--all]\n"
    "  velmar [OPTIONS] receive [--into FOLDER] [--from SENDER] [--existing RULE] [NUMBER...]\n"
    "\n"
    "Sends and receives files through an exchange server, without windows.\n"
    "  send     sends each FILE to the ADDRESSEES (user or group codes separated by\n"
    "           \";\" or \",\"); the subject defaults to the file's name\n"
    "  list     lists the files waiting for you (with --all, those received before too)\n"
    "  receive  receives every waiting file (or the files of the given NUMBERs) into\n"
    "           FOLDER (default: the configured reception folder)\n"
    "\n"
    "OPTIONS:\n"
    "  --server HOST [--port PORT]  talk to this server with a throwaway configuration\n"
    "  --config FILE                the configuration file (default: the user's own)\n"
    "  --user USER                  user code (default: the last user of the configuration)\n"
    "  --context CONTEXT            context (default: the configuration's)\n"
    "  --password-fd N              read the password from the first line of descriptor N\n"
    "  --quiet                      print nothing but errors\n"
    "  --progress, --no-progress    progress on standard error (default: when it is a terminal)\n"
    "  -h, --help                   this text\n"
    "\n"
    "The password never comes from the command line: it is read from --password-fd,\n"
    "else taken from the desktop keyring when the configuration remembers it for the\n"
    "user, else asked on the terminal (or read from the first line of standard input).\n"
    "\n"
    "RULE for a local file of the same name: number (store as name(1).ext, the\n"
    "default), replace, keep (skip the file), fail, newer (replace when older).\n"
    "\n"
    "Exit status: 0 done; 1 nothing to do (no file waits); 2 bad usage; 3 no\n"
    "connection or logon refused; 4 the server refused or a transfer failed for at\n"
    "least one file; 5 a local file or folder could not be used.\n";

// Returns c_Uso so a caller can end with return usage(...).
int usage(const std::string& problem = {}) {
  if (!problem.empty()) std::cerr << "velmar: " << problem << "\n";
  std::cerr << c_Uso_Texto;
  return c_Uso;
}

struct Opcoes {
  HeadlessClientOptions cliente{.programa = "velmar", .servidor = {}, .porta = {}, .arquivoConfig = {}, .contexto = {}};
  std::string usuario;
  std::optional<int> descritorSenha;
  bool quieto = false;
  // On by default only when standard error is a terminal, so redirected output gets no
  // carriage-return lines.
  bool progresso = ::isatty(STDERR_FILENO) == 1;
  std::string comando;
  // send
  std::string assunto, pastaSugerida;
  bool pastaObrigatoria = false;
  // list / receive
  std::string origem, pastaRx;
  bool todos = false;
  std::uint8_t regraExistente = rxe_Sequencia;
  // Positional words after the command: for send the addressees and then the files, for receive
  // the file numbers.
  std::vector<std::string> argumentos;
};

// Maps the --existing words to reception rules; an unknown word gives nothing, which f_LeOpcoes
// reports as a bad value.
std::optional<std::uint8_t> f_Regra(const std::string& nome) {
  if (nome == "number") return rxe_Sequencia;
  if (nome == "replace") return rxe_Suprime;
  if (nome == "keep") return rxe_MantemAnterior;
  if (nome == "fail") return rxe_Erro;
  if (nome == "newer") return rxe_RecebeSeMaisRecente;
  return std::nullopt;
}

// Nothing when the command line is not usable (usage already printed) or
// help was asked (then `saida` holds the status).
std::optional<Opcoes> f_LeOpcoes(int argc, char** argv, int& saida) {
  Opcoes o;
  // Options and positional words may be mixed in any order; the first word that is not an option
  // becomes the command.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // valor consumes the next word whatever it looks like, so --subject --quiet sets the subject
    // to "--quiet".
    auto valor = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    auto guarda = [&](std::string& destino) {
      const std::optional<std::string> v = valor();
      if (!v) return false;
      destino = *v;
      return true;
    };
    bool ok = true;
    if (a == "-h" || a == "--help") {
      std::cout << c_Uso_Texto;
      saida = c_Feito;
      return std::nullopt;
    } else if (a == "--server") ok = guarda(o.cliente.servidor);
    else if (a == "--port") ok = guarda(o.cliente.porta);
    else if (a == "--config") ok = guarda(o.cliente.arquivoConfig);
    else if (a == "--user") ok = guarda(o.usuario);
    else if (a == "--context") ok = guarda(o.cliente.contexto);
    else if (a == "--password-fd") {
      std::string n;
      ok = guarda(n);
      char* fim = nullptr;
      const long fd = ok ? std::strtol(n.c_str(), &fim, 10) : -1;
      // The value must be decimal and below 1024: "3" gives 3, while "3x", "-1" and an empty value
      // are refused. fim is read only when the conversion ran.
      ok = ok && !n.empty() && *fim == '\0' && fd >= 0 && fd < 1024;
      o.descritorSenha = static_cast<int>(fd);
    } else if (a == "--quiet") o.quieto = true;
    else if (a == "--progress") o.progresso = true;
    else if (a == "--no-progress") o.progresso = false;
    else if (a == "--subject") ok = guarda(o.assunto);
    else if (a == "--folder") ok = guarda(o.pastaSugerida);
    else if (a == "--force-folder") o.pastaObrigatoria = true;
    else if (a == "--from") ok = guarda(o.origem);
    else if (a == "--into") ok = guarda(o.pastaRx);
    else if (a == "--all") o.todos = true;
    else if (a == "--existing") {
      std::string nome;
      ok = guarda(nome);
      const std::optional<std::uint8_t> regra = f_Regra(nome);
      ok = ok && regra.has_value();
      if (regra) o.regraExistente = *regra;
    } else if (a.size() > 1 && a[0] == '-') {
      saida = usage("unknown option " + a);
      return std::nullopt;
    } else if (o.comando.empty()) o.comando = a;
    else o.argumentos.push_back(a);
    if (!ok) {
      saida = usage("bad or missing value for " + a);
      return std::nullopt;
    }
  }
  // sessao is false only for --port without --server; the test also refuses --server together with
  // --config.
  const bool sessao = !o.cliente.servidor.empty() || o.cliente.porta.empty();
  if (!sessao || (!o.cliente.servidor.empty() && !o.cliente.arquivoConfig.empty())) {
    saida = usage("--port goes with --server, and --server not with --config");
    return std::nullopt;
  }
  if (o.comando == "send" && o.argumentos.size() < 2) {
    saida = usage("send needs the addressees and at least one file");
    return std::nullopt;
  }
  if (o.comando == "list" && !o.argumentos.empty()) {
    saida = usage("list takes no arguments");
    return std::nullopt;
  }
  // At most 9 digits, so 999999999 is the largest number and the later std::stol and int32 cast
  // cannot overflow.
  if (o.comando == "receive")
    for (const std::string& n : o.argumentos)
      if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos || n.size() > 9) {
        saida = usage("not a file number: " + n);
        return std::nullopt;
      }
  // The command is checked last; the checks above match only their own command, so an unknown or
  // missing one always reaches here.
  if (o.comando != "send" && o.comando != "list" && o.comando != "receive") {
    saida = usage(o.comando.empty() ? "no command given" : "unknown command " + o.comando);
    return std::nullopt;
  }
  return o;
}

// Reads one byte at a time so nothing after the first newline is taken from the descriptor. A read
// cut by a signal is retried unless the client reports an interruption; end of file or an error
// ends the line.
std::optional<std::string> f_LeSenhaDoDescritor(int fd) {
  std::string linha;
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR && !HeadlessClient::interrompido()) continue;
    if (n <= 0) break;
    if (c == '\n') return linha;
    linha += c;
  }
  // Without a newline, an empty read gives nothing and a final carriage return is dropped.
  if (linha.empty()) return std::nullopt;
  if (linha.back() == '\r') linha.pop_back();
  return linha;
}

// One line per refresh on the terminal, overwritten in place, from the
// controller's progress signals.
class ProgressoTerminal {
 public:
  // Each report rewrites one line: \r returns to its start, the caption is padded to 14 columns,
  // and ESC [K clears what a longer earlier line left.
  explicit ProgressoTerminal(SessionController& controller) {
    QObject::connect(&controller, &SessionController::progressCaption,
                     [this](const QString& texto) { v_Legenda = texto.toStdString(); });
    QObject::connect(&controller, &SessionController::progress, [this](const ProgressReport& q) {
      std::fprintf(stderr, "\r%-14s %3d%%  %s  %s  %s\x1b[K", v_Legenda.c_str(), q.percent, q.rate.c_str(),
                   q.transferred.c_str(), q.remaining.c_str());
      std::fflush(stderr);
      v_Mostrou = true;
    });
  }
  // Ends the line, so the next message starts on its own.
  void termina() {
    // Prints the newline only when a progress line is open, so a transfer without progress adds no
    // empty line.
    if (v_Mostrou) std::fputs("\n", stderr);
    v_Mostrou = false;
  }

 private:
  std::string v_Legenda;
  bool v_Mostrou = false;
};

// Turns a wire code into an exit status: Success gives 0, the three codes below give 3, the two
// local ones give 5, and any other code gives 4.
int f_StatusDoCodigo(int codigo) {
  if (codigo == wireCode(ErrorCode::Success)) return c_Feito;
  // A communication error after the connection was made (Communication) is
  // a failed transfer: the session itself was there.
  if (codigo == wireCode(ErrorCode::ConnectionNotMade) || codigo == wireCode(ErrorCode::NoAnswer) ||
      codigo == wireCode(ErrorCode::NotLoggedOn))
    return c_SemSessao;
  if (codigo == wireCode(ErrorCode::TransactionStart) ||
      codigo == wireCode(ErrorCode::InvalidReceptionFolder))
    return c_FalhaLocal;
  return c_FalhaServidor;
}

std::string f_TextoData(TDateTime v) {
  const std::optional<CivilTime> t = decodeDateTime(v);
  // Gives "-" for a value that does not decode or is zero; otherwise year-month-day hour:minute,
  // 16 characters, the width of the SENT column.
  if (!t || v == 0) return "-";
  char texto[32];
  std::snprintf(texto, sizeof texto, "%04d-%02d-%02d %02d:%02d", t->year, t->month, t->day, t->hour, t->minute);
  return texto;
}

// Joins codes with ";": {"A", "B"} gives "A;B", and an empty list gives an empty string.
std::string f_Junta(const std::vector<std::string>& codigos) {
  std::string juntos;
  for (const std::string& c : codigos) juntos += (juntos.empty() ? "" : ";") + c;
  return juntos;
}

// The files waiting for the logged-on user (all of them with `todos`) into
// `caixa`; false, with the error printed and `status` set, when the query
// failed.
bool f_Pendentes(SessionController& controller, const Opcoes& o, bool todos, InboxModel& caixa, int& status) {
  t_FiltrosConsulta filtros;
  // The addressee filter is the user the server accepted, taken from the logon answer.
  filtros.v_Destinatario = controller.engine().session.v_RegRespLogon.v_Usuario;
  filtros.v_Origem = o.origem;
  filtros.v_StatusUsuario = todos ? rxQualquer : rxNaoRecebido;
  const std::optional<ErrorValue> erro = queryInbox(controller, filtros, caixa);
  if (!erro) return true;
  std::cerr << "velmar: query failed: " << erro->v_CodErro << " - " << erro->v_Descricao << "\n";
  status = f_StatusDoCodigo(erro->v_CodErro);
  return false;
}

int f_Envia(SessionController& controller, const Opcoes& o, ProgressoTerminal* progresso, HistoryFiles& historico) {
  const std::vector<std::string> destinos = f_SeparaDestinos(o.argumentos[0]);
  // An empty split leaves through usage with status 2 before anything is sent.
  if (destinos.empty()) return usage("no addressee given");
  int status = c_Feito;
  for (std::size_t i = 1; i < o.argumentos.size(); ++i) {
    // Each file goes on its own with an absolute, normalized path: "a/../b.txt" run in /w becomes
    // "/w/b.txt".
    const std::string caminho = std::filesystem::absolute(o.argumentos[i]).lexically_normal().string();
    SendRequest pedido;
    pedido.path = caminho;
    pedido.subject = o.assunto.empty() ? std::filesystem::path(caminho).filename().string() : o.assunto;
    pedido.addressees = destinos;
    pedido.suggestedFolder = o.pastaSugerida;
    pedido.folderMandatory = o.pastaObrigatoria;
    pedido.history = &historico;
    const SendOutcome r = sendFile(controller, pedido);
    if (progresso) progresso->termina();
    // When interrupted, the remaining files are skipped and the status so far is returned.
    if (HeadlessClient::interrompido()) return status;
    if (r.code == wireCode(ErrorCode::Success)) {
      // The lines name only the addressees that got the file; each one the
      // server refused gets its own error line, and the status tells a script.
      for (const t_ErroLink& e : r.refused)
        std::cerr << "velmar: " << caminho << ": not sent to " << e.v_Destino << ": " << e.v_Erro.v_CodErro
                  << " - " << e.v_Erro.v_Descricao << "\n";
      if (!o.quieto) {
        if (r.alreadySent)
          std::cout << "already sent " << caminho << " to " << destinos.front()
                    << ": the earlier sending stands, nothing was sent\n";
        if (!r.reached.empty()) std::cout << "sent " << caminho << " to " << f_Junta(r.reached) << "\n";
      }
      // A success with refused addressees still raises the status to at least 4.
      if (!r.refused.empty()) status = std::max(status, c_FalhaServidor);
      continue;
    }
    std::cerr << "velmar: " << caminho << ": "
              << (r.message.empty() ? std::to_string(r.code) + " - " + errorText(r.code) : r.message) << "\n";
    const int s = f_StatusDoCodigo(r.code);
    // A lost session returns 3 at once, even after a higher status. Otherwise the worst status is
    // kept: after a 4 and a 5 the result is 5.
    if (s == c_SemSessao) return s;
    status = std::max(status, s);
  }
  return status;
}

int f_Lista(SessionController& controller, const Opcoes& o) {
  InboxModel caixa;
  int status = c_Feito;
  // A failed query returns the status f_Pendentes set.
  if (!f_Pendentes(controller, o, o.todos, caixa, status)) return status;
  if (caixa.rowCount() == 0) {
    if (!o.quieto) std::cout << "no file waiting\n";
    // An empty inbox gives status 1, so a script can tell it from a listing.
    return c_NadaAFazer;
  }
  if (!o.quieto) {
    std::printf("%-10s %-16s %-12s %12s  %s\n", "NUMBER", "SENT", "FROM", "SIZE", "NAME / SUBJECT");
    // The widths match the header: number 10, date 16, sender 12 and size 12, right-aligned.
    for (const T_RegItemListaArquivos& item : caixa.entries())
      std::printf("%-10d %-16s %-12s %12u  %s / %s\n", item.v_IsnArquivo, f_TextoData(item.v_DataEnvio).c_str(),
                  item.v_Origem.c_str(), item.v_Tamanho, item.v_NomeArquivo.c_str(), item.v_Assunto.c_str());
  }
  return c_Feito;
}

int f_Recebe(SessionController& controller, const Opcoes& o, ProgressoTerminal* progresso, HistoryFiles& historico) {
  // The inbox tells who sent each file and when, for the reception log; files
  // named by number are looked up among all of the user's files.
  InboxModel caixa;
  int status = c_Feito;
  if (!f_Pendentes(controller, o, !o.argumentos.empty(), caixa, status)) return status;
  std::vector<std::int32_t> numeros;
  // std::stol cannot throw here: f_LeOpcoes allowed only 1 to 9 digits.
  for (const std::string& n : o.argumentos) numeros.push_back(static_cast<std::int32_t>(std::stol(n)));
  // Without numbers the query kept only files not yet received, and their numbers become the list.
  if (o.argumentos.empty()) {
    for (const T_RegItemListaArquivos& item : caixa.entries()) numeros.push_back(item.v_IsnArquivo);
    if (numeros.empty()) {
      if (!o.quieto) std::cout << "no file waiting\n";
      return c_NadaAFazer;
    }
  }
  std::string pasta;
  if (!o.pastaRx.empty()) {
    std::error_code ec;
    // Made absolute here, so a relative --into resolves against the working folder; without --into
    // an empty folder is passed on.
    pasta = std::filesystem::absolute(o.pastaRx, ec).lexically_normal().string();
  }
  for (const std::int32_t numero : numeros) {
    const ReceiveOutcome r = receiveFile(controller, caixa, numero, pasta, o.regraExistente, &historico);
    if (progresso) progresso->termina();
    if (HeadlessClient::interrompido()) return status;
    if (r.code == wireCode(ErrorCode::Success)) {
      if (!o.quieto)
        std::cout << (r.transferred ? "received " : "kept existing ") << r.path << " (" << numero << ")\n";
      continue;
    }
    // Each failed file gets its own error line and the loop goes on, except after a lost session.
    std::cerr << "velmar: file " << numero << ": " << r.code << " - " << errorText(r.code) << "\n";
    const int s = f_StatusDoCodigo(r.code);
    if (s == c_SemSessao) return s;
    status = std::max(status, s);
  }
  return status;
}

int f_Executa(int argc, char** argv) {
  // Comes first: the client, the controller and the event-loop waits below need an application
  // object.
  QCoreApplication app(argc, argv);
  // Stays 2 unless --help set it to 0.
  int saida = c_Uso;
  const std::optional<Opcoes> opcoes = f_LeOpcoes(argc, argv, saida);
  if (!opcoes) return saida;
  const Opcoes& o = *opcoes;

  HeadlessClient cliente(o.cliente);
  // A client that could not be set up exits as bad usage, status 2.
  if (cliente.erro) {
    std::cerr << "velmar: " << *cliente.erro << "\n";
    return c_Uso;
  }
  SessionController& controller = cliente.controller();
  TfrCliente& engine = controller.engine();
  // The engine is asked for progress reports only when they will be shown.
  engine.transaction.v_MostrarProgresso = o.progresso;
  std::optional<ProgressoTerminal> progresso;
  if (o.progresso) progresso.emplace(controller);

  // The remembered user and password, when the configuration keeps them.
  std::string usuario = o.usuario;
  std::optional<std::string> senha;
  {
    TDialogoLogon lembrado(engine);
    // f_Abre(false) loads what the configuration remembers. The remembered password is used only
    // when remembering is on and for the same user, so --user naming someone else leads to a
    // prompt.
    if (lembrado.f_Abre(false)) {
      if (usuario.empty()) usuario = lembrado.v_Usuario;
      if (lembrado.v_Memorizar && !lembrado.v_Senha.empty() && lembrado.v_Usuario == usuario)
        senha = lembrado.v_Senha;
    }
  }
  if (usuario.empty()) return usage("no user given and none remembered (use --user)");
  // The descriptor wins over a remembered password, which in turn wins over the prompt.
  if (o.descritorSenha) {
    senha = f_LeSenhaDoDescritor(*o.descritorSenha);
    if (HeadlessClient::interrompido()) return c_SemSessao;
    if (!senha) {
      std::cerr << "velmar: no password on descriptor " << *o.descritorSenha << "\n";
      return c_Uso;
    }
  } else if (!senha) {
    senha = f_LeSenhaLogon("Password for " + usuario + ": ");
    if (HeadlessClient::interrompido()) return c_SemSessao;
    if (!senha) {
      std::cerr << "velmar: no password on standard input\n";
      return c_Uso;
    }
  }

  if (!controller.logon(usuario, *senha, cliente.contexto())) {
    if (HeadlessClient::interrompido()) return c_SemSessao;
    // The controller's own error is preferred; failing that, the engine's last code with its table
    // text.
    const ErrorValue erro =
        controller.lastError().value_or(ErrorValue{engine.transaction.v_CodUltimoErro, errorText(engine.transaction.v_CodUltimoErro)});
    std::cerr << "velmar: logon refused: " << erro.v_CodErro << " - " << erro.v_Descricao << "\n";
    return c_SemSessao;
  }
  // Null when progress is off, so the commands skip termina.
  ProgressoTerminal* vista = progresso ? &*progresso : nullptr;
  // Sent and received files get their history lines; a line that cannot be
  // written goes to the error log and leaves the transfer's result alone.
  HistoryReporter relator;
  relator.logError = [&controller](const std::string& t) { controller.logs().p_LogErros(t); };
  // Settings are passed as a function of the controller's configuration, not as a fixed value.
  HistoryFiles historico([&controller] { return historySettings(controller.config()); }, relator);
  // Anything other than send or list is receive, since f_LeOpcoes lets only these three commands
  // through.
  if (o.comando == "send") return f_Envia(controller, o, vista, historico);
  if (o.comando == "list") return f_Lista(controller, o);
  return f_Recebe(controller, o, vista, historico);
}

}  // namespace

int main(int argc, char** argv) {
  // f_Executa returns only after its objects are destroyed, so everything is cleaned up before
  // reraise.
  const int status = f_Executa(argc, argv);
  // Told to stop: everything is cleaned up, and the process ends by the
  // signal, as its parent expects.
  velmar::TerminationSignals::reraise();
  // Reached only when no signal was caught.
  return status;
}
