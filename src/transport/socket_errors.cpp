/*
 * Maps errno values and getaddrinfo results onto Winsock-numbered codes, and gives each code its
 * text and whether it closes the connection, all from the one kRows table. Every lookup is a
 * linear scan in table order, so if a value were listed in more than one row the first row would
 * win. Codes the table does not know still get a text and a closing answer rather than failing.
 */
#include "transport/socket_errors.h"

#include <netdb.h>

#include <cerrno>
#include <initializer_list>

namespace velmar {
namespace {

// One code with each errno value and resolver result reported as it. An empty list means no system
// value maps there, so the code is reached only by its number, as with 10067 or 10091 to 10093.
struct Row {
  int code;
  std::initializer_list<int> errnos;     // errno values reported as this code
  std::initializer_list<int> resolver;   // getaddrinfo results reported as this code
  // What socketErrorClosesConnection answers for this code, telling the owner to close the
  // connection after it.
  bool closesConnection;
  const char* text;
};

// clang-format off
const Row kRows[] = {
    {10004, {EINTR}, {}, false, "Chamada ao sistema interrompida"},
    {10009, {EBADF}, {}, true, "Número de socket incorreto"},
    {10013, {EACCES, EPERM}, {}, false, "Não há permissão"},
    {10014, {EFAULT}, {}, false, "Endereço inválido"},
    {10022, {EINVAL}, {EAI_BADFLAGS, EAI_SERVICE}, false, "Argumento inválido"},
    {10024, {EMFILE, ENFILE}, {}, false, "Muitos arquivos aberto"},
    {10035, {EAGAIN}, {}, false, "Operação irá bloquear"},
    {10036, {EINPROGRESS}, {}, false, "Operação agora em progresso"},
    {10037, {EALREADY}, {}, false, "Operação já em progresso"},
    {10038, {ENOTSOCK}, {}, true, "Operação de Socket em não-socket"},
    {10039, {EDESTADDRREQ}, {}, false, "Endereço destinatário requerido"},
    {10040, {EMSGSIZE}, {}, false, "Mensagem muito longa"},
    {10041, {EPROTOTYPE}, {}, false, "Tipo de protocolo inválido para socket"},
    {10042, {ENOPROTOOPT}, {}, false, "Protocolo não disponível"},
    {10043, {EPROTONOSUPPORT}, {}, false, "Protocolo não suportado"},
    {10044, {ESOCKTNOSUPPORT}, {EAI_SOCKTYPE}, false, "Tipo de Socket não suportado"},
    {10045, {EOPNOTSUPP}, {}, false, "Operação não suportada no socket"},
    {10046, {EPFNOSUPPORT}, {}, false, "Família de protocolo não suportada"},
    {10047, {EAFNOSUPPORT}, {EAI_FAMILY}, false, "Família de endereço não suportada pela família do protocolo"},
    {10048, {EADDRINUSE}, {}, false, "Endereço já está em uso"},
    {10049, {EADDRNOTAVAIL}, {}, false, "Não pode assinalar endereço requerido"},
    {10050, {ENETDOWN}, {}, true, "Rede está inativa"},
    {10051, {ENETUNREACH}, {}, false, "Rede está inacessível"},
    {10052, {ENETRESET}, {}, false, "Conexão com rede caiu ao desfazer ligação"},
    {10053, {ECONNABORTED}, {}, true, "Conexão abortada pelo remoto"},
    // A send after the peer reset the connection fails with EPIPE here.
    {10054, {ECONNRESET, EPIPE}, {}, true, "Conexão desfeita pela outra ponta da comunicação"},
    {10055, {ENOBUFS, ENOMEM}, {EAI_MEMORY}, false, "Não há espaço disponível para buffer"},
    {10056, {EISCONN}, {}, false, "Socket já está conectado"},
    {10057, {ENOTCONN}, {}, true, "Socket não está conectado"},
    {10058, {ESHUTDOWN}, {}, false, "Não pode transmitir após desconexão do socket"},
    {10059, {ETOOMANYREFS}, {}, false, "Muitas referências: Não conseguiu resolver"},
    {10060, {ETIMEDOUT}, {}, true, "Desconexão por longa inatividade"},
    {10061, {ECONNREFUSED}, {}, false, "Conexão recusada"},
    {10062, {ELOOP}, {}, false, "Muitos níveis de ligações simbólicas"},
    {10063, {ENAMETOOLONG}, {}, false, "Nome de arquivo muito longo"},
    {10064, {EHOSTDOWN}, {}, false, "Computador servidor está inativo"},
    {10065, {EHOSTUNREACH}, {}, false, "Não há rota para o computador servidor"},
    {10066, {ENOTEMPTY}, {}, false, "Diretório não está vazio"},
    {10067, {}, {}, false, "Há muitos processos"},
    {10068, {EUSERS}, {}, false, "Há muitos usuários"},
    {10069, {EDQUOT}, {}, false, "Cota do disco excedida"},
    {10070, {ESTALE}, {}, false, "Stale NFS file handle"},
    {10071, {EREMOTE}, {}, false, "Muitos níveis remotos no caminho"},
    {10091, {}, {}, false, "Sub-sistema de rede não está pronto"},
    {10092, {}, {}, false, "WinSock DLL não suporta esta aplicação"},
    {10093, {}, {}, false, "WinSock não inicializada"},
    {11001, {}, {EAI_NONAME}, false, "Servidor não encontrado"},
    {11002, {}, {EAI_AGAIN}, false, "Non-authoritative host não encontrado"},
    {11003, {}, {EAI_FAIL}, false, "Erro não recuperável"},
    {11004, {}, {EAI_NODATA, EAI_ADDRFAMILY}, false, "Não há dados"},
};
// clang-format on

const Row* findCode(int code) {
  // Linear scan. Returns nullptr for a code not in the table, which the callers turn into the
  // unknown text or into false.
  for (const Row& row : kRows)
    if (row.code == code) return &row;
  return nullptr;
}

}  // namespace

std::string socketErrorText(int code) {
  const Row* row = findCode(code);
  // A code outside the table reads as the unknown text. This includes the 20000 + errno codes that
  // socketErrorFromErrno makes.
  return row ? row->text : "Erro desconhecido";
}

int socketErrorFromErrno(int errnoValue) {
  // The first row listing the value wins. For example, EPIPE finds the 10054 row, so a send to a
  // reset peer reads the same as ECONNRESET.
  for (const Row& row : kRows)
    for (int e : row.errnos)
      if (e == errnoValue) return row.code;
  // An errno the table lacks keeps its number: an errno of 200 would give 20200.
  return 20000 + errnoValue;
}

int socketErrorFromResolver(int eaiValue, int errnoValue) {
  // EAI_SYSTEM means the cause is in errno, so that value goes through the errno column instead of
  // the resolver column.
  if (eaiValue == EAI_SYSTEM) return socketErrorFromErrno(errnoValue);
  for (const Row& row : kRows)
    for (int e : row.resolver)
      if (e == eaiValue) return row.code;
  // Any resolver result without a row is reported as host not found (11001).
  return socket_error::kHostNotFound;
}

bool socketErrorClosesConnection(int code) {
  const Row* row = findCode(code);
  // Unknown codes, including the 20000 + errno ones, never count as closing the connection.
  return row && row->closesConnection;
}

}  // namespace velmar
