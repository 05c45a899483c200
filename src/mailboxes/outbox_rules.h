#pragma once
// The outbox window's rules, without the window: removing rows (with the
// files the outbox itself made: composed messages never sent, partition
// folders no other pending row needs; never a user's source file), clearing, cloning,
// closing, the popup menu's enabling, the input fields' starting values and
// the keys of the destination field.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_record.h"
#include "mailboxes/outbox_list_file.h"
#include "mailboxes/outbox_model.h"
#include "wire/session_records.h"

namespace velmar {

// The messages of the questions and notices.
inline constexpr const char* c_MsgSelecioneItem = "Selecione item da lista de arquivos antes de solicitar remo\u00E7\u00E3o";
inline constexpr const char* c_MsgConfirmaRemocao =
    "Confirma remo\u00E7\u00E3o da Caixa de Sa\u00EDda dos arquivos selecionados? (Obs.: Isto n\u00E3o apagar\u00E1 os "
    "arquivos, mas apenas os remover\u00E1 da lista da caixa de sa\u00EDda)";
inline constexpr const char* c_MsgConfirmaLimpeza = "Confirma limpeza de toda a Caixa de Sa\u00EDda?";
inline constexpr const char* c_MsgFechaComMarcados =
    "H\u00E1 arquivo selecionado na caixa de sa\u00EDda que ainda n\u00E3o foi enviado. Deseja envi\u00E1-los agora?";
inline constexpr const char* c_TituloFechaComMarcados = "H\u00E1 arquivos ainda n\u00E3o transmitidos";
inline constexpr const char* c_MsgNaoEhPacote = "N\u00E3o \u00E9 arquivo de pacote!";
inline constexpr const char* c_MsgInformeDestinatario = "Por favor, informe o Destinat\u00E1rio para o arquivo.";
inline constexpr const char* c_MsgInformeAssunto = "Por favor, informe o Assunto para o arquivo.";
inline constexpr const char* c_TituloAtencao = "Aten\u00E7\u00E3o";

// Where the outbox's own files are.
struct OutboxFiles {
  // The outgoing-messages folder (v_DirMsgTx expanded): rows in it are
  // composed messages whose file the outbox owns.
  std::string messageFolder;
  // The list file.
  std::filesystem::path listFile;
  ErrorLog log;
};

// Whether the row is a composed message: its folder (trailing separator
// removed) is the messages folder, without regard to case.
bool isComposedMessage(const OutboxRow& row, const std::string& messageFolder);

// p_ExcluiItem: removes `row` from the list. An unmarked composed message
// never sent loses its file (unless it is `keep`, a message saved again
// under the same name); its partition folder goes with its files when no
// other pending row needs it. Without a row, shows c_MsgSelecioneItem.
void p_ExcluiItem(OutboxModel& model, std::optional<std::size_t> row, const OutboxFiles& files,
                  const std::filesystem::path& keep = {});
// p_ExcluiItensMarcados: asks c_MsgConfirmaRemocao and removes the marked
// rows, last first. True when the user confirmed.
bool p_ExcluiItensMarcados(OutboxModel& model, const OutboxFiles& files);
// p_ApagaMensagensTx: deletes the files of the composed messages never sent
// whose mark is `marcados`.
void p_ApagaMensagensTx(const OutboxModel& model, bool marcados, const OutboxFiles& files);
// p_LimpaCaixaSaida: asks c_MsgConfirmaLimpeza; deletes the files of the
// marked composed messages, clears the list and deletes the list file.
bool p_LimpaCaixaSaida(OutboxModel& model, const OutboxFiles& files);
// p_Clonar: appends a copy of `row` (marked when it is) and returns its index.
std::optional<std::size_t> p_Clonar(OutboxModel& model, std::optional<std::size_t> row);

// Closing: refused while transmitting; with marked rows and a user who may
// answer, the question c_MsgFechaComMarcados comes first.
enum class OutboxCloseStep { Refuse, AskToSend, Close };
OutboxCloseStep outboxCloseStep(bool transmitting, bool mayInteract, std::size_t marked);
// What closing does: the files of unmarked composed messages never sent are
// deleted and, when the user may interact, the list file is written.
void p_FechaCaixaSaida(const OutboxModel& model, const OutboxFiles& files, bool mayInteract);

// The popup menu's entries that depend on the list.
struct OutboxMenuInput {
  bool listEnabled = true;
  std::size_t rows = 0;
  std::optional<std::size_t> focused;  // model row
  bool clipboardHasFiles = false;
};
struct OutboxMenuState {
  bool remove = false, clone = false, properties = false, clear = false, paste = false, print = false,
       packageContents = false;
};
OutboxMenuState outboxMenuState(const OutboxModel& model, const OutboxMenuInput& input);
// p_HabilitacaoBtEnviar: "Enviar" is enabled, outside a transmission, while
// rows are marked or the reference field holds something to add and send.
bool p_HabilitacaoBtEnviar(bool transmitting, std::size_t marked, std::string_view reference);
// "&Mostrar conteúdo pacote..." is enabled for package rows: types 1 to 3.
bool isPackageRow(const OutboxRow& row);

// The input fields of the tabs "Arquivo" and "Opções".
struct OutboxFormFields {
  std::string reference;     // cbRefEntrada
  std::string subject;       // edDescricao
  std::string destinations;  // edDestino
  std::string folder;        // edDirDnloadDest
  bool mandatory = false;    // ckDirDnloadObrigatorio
  bool fixFolder = false;    // ckFixarDirDnload
};
// p_InicializaCamposDoForm: "<default transmission folder>/*.*", the default
// subject, no destinations, the suggested folder when it is to be kept.
// `transmissionFolder` is v_DirPadraoTx expanded.
OutboxFormFields p_InicializaCamposDoForm(const T_RegCfgCliente& cfg, const std::string& transmissionFolder);
// The two check boxes of "Opções" are enabled only with a folder.
bool suggestedFolderChecksEnabled(std::string_view folder);

// p_PreencheCamposLogado: the destination field for the logon state.
struct DestinationField {
  std::string text;
  bool enabled = false;
  bool readOnly = false;
  bool pickerVisible = false;
};
DestinationField p_PreencheCamposLogado(bool loggedOn, const T_RespLogonOk& logon);

// A key in the destination field.
enum class DestinationKey { Enter, CtrlB, Character };
struct DestinationKeyAction {
  enum class Kind { Pass, Insert, Replace, Swallow, Add, Pick };
  Kind kind = Kind::Pass;
  std::string text;  // Insert: at the cursor; Replace: the whole field
};
// Enter adds; Ctrl+B opens the picker; "*" appends ";TODOS" (sets "TODOS"
// in a blank field); a blank becomes ";" (swallowed in a blank field); ","
// and "|" become ";".
DestinationKeyAction destinationKeyAction(std::string_view fieldText, DestinationKey key, char32_t character = 0);

// The caption: "Preparação de Arquivos para Envio", with " por '<user>'"
// when logged on.
std::string outboxCaption(bool loggedOn, const std::string& user);
inline constexpr const char* c_TituloCaixaSaida = "Prepara\u00E7\u00E3o de Arquivos para Envio";

// The properties dialog (TfrAltInfoTx) of a row.
struct OutboxProperties {
  std::string name, subject, destinations, folder;
  bool suggestFolder = false;
  bool mandatory = false;
};
// The dialog's fields for `row`; a blank destination becomes `defaultDestination`.
OutboxProperties propertiesOf(const OutboxRow& row, const std::string& defaultDestination);
// The message that refuses OK, or none.
std::optional<std::string> propertiesError(const OutboxProperties& p);
// The row after OK: subject, destinations (f_NormalizaDestinatarios), folder (empty when
// not suggested) and "Sim"/"Não".
void applyProperties(OutboxRow& row, const OutboxProperties& p);

}  // namespace velmar
