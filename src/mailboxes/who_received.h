#pragma once
// Who received a stored file ("TrQuemRecebeuArquivo", 2109) without its
// dialog: the pages of at most 100 events walked with the server's
// continuation values, a hostile page ending the walk with an error, and
// the events as the rows of a four-column list ("Código", "Nome",
// "Ocorrido em", "Observação") sorted by "Ocorrido em".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "mailboxes/list_model.h"
#include "wire/error_value.h"

namespace velmar {

class SessionController;
class TBotaoCancelar;
class TfrCliente;

inline constexpr const char* c_CaptionQuemRecebeu = "Usuários que já receberam o arquivo abaixo";
inline constexpr const char* c_MsgSemQuemRecebeu = "Não há informações sobre quem já recebeu este arquivo.";
// Entries one query takes in at most (a peer that keeps sending new
// continuations would otherwise grow the list without end).
inline constexpr std::size_t c_MaxEventosQuemRecebeu = 200000;

// One event: a user received, released or reset the file.
struct WhoReceivedEvent {
  std::string v_Codigo;
  std::string v_Nome;
  TDateTime v_Data = 0;
  std::uint8_t v_Tipo = 0;  // 0 received, 1 released, 2 reset to not received
  bool operator==(const WhoReceivedEvent&) const = default;
};

// "Observação": "" received, "Liberou sem receber", "Alterado o status para
// não recebido", other kinds as their number.
std::string f_ObservacaoEvento(std::uint8_t kind);
// "Ocorrido em": "dd/mm/yyyy hh:mm:ss", or "????????" when the value is no
// date.
std::string f_TextoOcorrido(TDateTime when);

class WhoReceivedModel : public ListModel {
 public:
  enum Column : std::size_t { Code, Name, When, Remark };
  WhoReceivedModel();
  void setEvents(std::vector<WhoReceivedEvent> events);
  const std::vector<WhoReceivedEvent>& events() const { return v_Events; }
  std::size_t rowCount() const override { return v_Events.size(); }
  std::string cellText(std::size_t row, std::size_t column) const override;

 protected:
  TDateTime dateValue(std::size_t row, std::size_t column) const override;

 private:
  std::vector<WhoReceivedEvent> v_Events;
};

struct t_ResultadoQuemRecebeu {
  std::vector<WhoReceivedEvent> v_Eventos;  // in the order the pages brought them
  int v_Paginas = 0;
  std::optional<ErrorValue> v_Erro;  // the walk stopped; v_Eventos holds what came before
  bool ok() const { return !v_Erro.has_value(); }
};

// Walks the pages for the file `isn` of the list kind `listKind` (0 current,
// 1 old files). A page claiming more than 100 events or more than it holds,
// announcing more with no event, or repeating a continuation ends it with
// error 66 ("dados inválidos"); an "E" answer ends it with the server's
// error.
t_ResultadoQuemRecebeu f_ConsultaQuemRecebeu(TfrCliente& client, std::int32_t isn, std::uint8_t listKind,
                                             TBotaoCancelar* cancel);

// The dialog's window parts.
class WhoReceivedHost {
 public:
  virtual ~WhoReceivedHost() = default;
  // On: the automatic inbox query stopped and the main window's inbox
  // commands disabled (p_EnableControles(false, 2)); off: re-enabled and the
  // automatic query restarted by its rule.
  virtual void setFetching(bool on) = 0;
  // The wait panel "Por favor, aguarde..." with its cancel button.
  virtual void showWaitPanel(bool on) = 0;
  // The list's look: black on white with rows, grey on silver without.
  virtual void setListActive(bool active) = 0;
  virtual TBotaoCancelar* cancelControl() { return nullptr; }
  virtual void beep() = 0;
};

// p_PreencheListaQuemRecebeu: refused (beep) while a transaction runs;
// otherwise fetches into `model`, sorted by "Ocorrido em". An "E" answer is
// reported by the engine's query-error routine with c_MsgSemQuemRecebeu; an
// empty first page shows c_MsgSemQuemRecebeu in an information box. False
// when refused or failed.
bool p_PreencheListaQuemRecebeu(SessionController& controller, WhoReceivedHost& host, WhoReceivedModel& model,
                                std::int32_t isn, std::uint8_t listKind);

}  // namespace velmar
