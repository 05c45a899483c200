#pragma once
// One file moved by itself, for callers that do not keep an outbox or an
// inbox list (conversations, the command-line client): upload one local file
// to one or more addressees, or download one stored file by its number. Both
// run the complete transmission or reception on the control connection and
// answer with a number of the error table instead of showing dialogs.

#include <cstdint>
#include <string>
#include <vector>

#include "wire/wire_enums.h"
#include "mailboxes/file_link.h"

namespace velmar {

class TBotaoCancelar;
class TfrCliente;
struct t_RegArqTransm;

// The longest path the request's name field carries.
inline constexpr std::size_t c_MaxNomeArquivo = 120;

// The package type a single file travels as: a package for the package
// methods, the compressed stream otherwise.
t_TipoPacote f_TipoPacote(std::uint8_t v_MetodoCompact);

// The path as the request carries it: when longer than 120 characters (in
// Windows-1252), cut from the left at a separator so that the whole file
// name stays (this platform has no short names); a name of 120 characters
// goes alone. Empty when even the file name alone is too long, or the path
// has no Windows-1252 form.
std::string f_NomeParaRequisicao(const std::string& v_Caminho);

// Size and packed DOS date of a file; for composite and folder packages the
// size is the total unpacked size of the entries (opened with the key).
// False when the file cannot be found or the package's list not read.
bool f_PegaTamDataArq(const std::string& v_NomeArquivo, t_TipoPacote v_TipoCompac,
                      const std::string& v_ChaveCriptoArq, std::int64_t& v_TamArquivo,
                      std::uint32_t& v_DataArquivo);

// The pieces every transmission shares (one file by itself, the outbox):

// The name is longer than 8.3 (a context that demands short names refuses it).
bool f_NomeLongo(const std::string& v_Caminho);
// The request's low and high size words.
void p_PoeTamanho(t_RegArqTransm& tx, std::int64_t v_Tamanho);
// What a request takes from the sending and the session: the name it
// carries (`v_NomeRequisicao`), the local file's version resource, subject
// (at most 200), the first addressee (at most 25), the suggested folder (at
// most 80) and whether it is mandatory; the logon's transfer data and user;
// delivery receipt and reception confirmation as the logon answer or the
// configuration ask; the signature rule.
void p_PreencheRequisicaoTx(TfrCliente& v_Cliente, t_RegArqTransm& tx, const std::string& v_NomeRequisicao,
                            const std::string& v_Arquivo, const std::string& v_Descricao,
                            const std::string& v_Destino, const std::string& v_DirDnload, bool v_ForcaDirDnload);
// After a stored file's upload: links it to the addressees of `v_Destinos`
// (separated as f_SeparaDestinos reads them) after the first, in calls of
// at most 50; the refusals.
std::vector<t_ErroLink> p_LinkDemaisDestinos(TfrCliente& v_Cliente, std::int32_t v_IsnArquivo,
                                             const std::string& v_Arquivo, std::uint32_t v_DataArquivo,
                                             std::uint64_t v_TamArquivo, const std::string& v_Destinos,
                                             TBotaoCancelar* v_BotaoCancelar);
// A sent conversation message is made read-only.
void p_ApenasLeitura(const std::string& v_Arquivo);

// Uploads `v_NomeArqAux` with the subject to the addressees (separated by
// ";"; the first gets the transmission, the others one link call),
// suggesting `v_DirDnloadAux` (mandatory with `v_ForcaDirDnloadAux`).
// `v_MsgOffLine` marks a conversation message: sent without protocol data
// and made read-only afterwards. Returns 0, PreviousTransactionPending (a
// transaction runs), TransactionStart (refused before it started, with the
// reason in `v_MsgErroRetorno`), TransactionExecution (an exception) or the
// code of the failure. The result is 0 even when further addressees were
// refused by the link (each is reported); `v_ErrosLink`, when given,
// receives them so a caller can tell. The result is 0 too when the server
// already held the same file from this sender for the first addressee and
// the configuration keeps that earlier sending: nothing was uploaded, and
// `v_JaEnviado`, when given, tells.
int f_TransmiteArquivoIndividual(TfrCliente& v_Cliente, const std::string& v_NomeArqAux,
                                 const std::string& v_DescricaoAux, const std::string& v_DestinatarioAux,
                                 const std::string& v_DirDnloadAux, bool v_ForcaDirDnloadAux,
                                 bool v_MsgOffLine, std::string& v_MsgErroRetorno,
                                 TBotaoCancelar* btCancelaTransacao,
                                 std::vector<t_ErroLink>* v_ErrosLink = nullptr, bool* v_JaEnviado = nullptr);

// Downloads the stored file `v_IsnArqRef` into `v_DiretorioDestino` (the
// configured reception folder when empty; the sender's suggestion may move
// it) under the existing-file rule `v_TrExiste`; `v_CaminhoRx` gets the local
// path. Returns 0, TransactionExecution (a transaction runs),
// NoPermissionForFunction (receptions blocked for the user),
// InvalidReceptionFolder (a reception folder cannot be used), ReceivedSize
// (the received file's size differs from the announced one;
// composite and folder packages arrive as their entries, which the package
// itself checks, and have no such size), SystemProblem (an
// unexpected failure, reported) or the code of the failure.
// `v_BotaoCancelar` cancels the transfer. A file of the wrong size never
// stays under its name: it goes to the folder "ErroNoTamanho" beside it (or
// is deleted).
int f_RecebeArquivoIndividual(TfrCliente& v_Cliente, std::int32_t v_IsnArqRef,
                              const std::string& v_DiretorioDestino, std::string& v_CaminhoRx,
                              std::uint8_t v_TrExiste, TBotaoCancelar* v_BotaoCancelar = nullptr);

}  // namespace velmar
