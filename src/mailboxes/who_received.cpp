/*
 * Fetches the users who received a stored file and shows them in a list model.
 * f_ConsultaQuemRecebeu sends one request per page on the engine's synchronous socket. It checks
 * each page's size and count before decoding, and follows the server's continuation values until
 * the server stops. p_PreencheListaQuemRecebeu runs that walk through the session controller,
 * switches the host's fetching state, wait panel and list look around it, and stores the events
 * sorted by moment. WhoReceivedModel builds each cell text from the stored events when asked.
 */
#include "mailboxes/who_received.h"

#include <QString>

#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>

#include "common/message_box.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "session/session_controller.h"
#include "wire/error_table.h"
#include "wire/mailbox_records.h"

namespace velmar {

namespace {

// Gives a bad page the InvalidDataReceived code, with the reason appended to the table's text in
// parentheses, such as "(página vazia com continuação)".
ErrorValue invalidPage(const std::string& reason) {
  return makeErrorValue(ErrorCode::InvalidDataReceived,
                        errorText(ErrorCode::InvalidDataReceived) + " (" + reason + ")");
}

}  // namespace

std::string f_ObservacaoEvento(std::uint8_t kind) {
  switch (kind) {
    case c_EventoRecebeu: return {};
    case c_EventoLiberou: return "Liberou sem receber";
    case c_EventoNaoRecebido: return "Alterado o status para não recebido";
    // An unknown kind shows its number, so 7 gives "7".
    default: return std::to_string(kind);
  }
}

std::string f_TextoOcorrido(TDateTime when) {
  const std::string text = dateTimeText(when);
  // A value that dateTimeText cannot render shows as eight question marks instead of an empty
  // cell.
  return text.empty() ? "????????" : text;
}

WhoReceivedModel::WhoReceivedModel()
    : ListModel({{"Código", ColumnKind::Text},
                 {"Nome", ColumnKind::Text},
                 {"Ocorrido em", ColumnKind::Date},
                 {"Observação", ColumnKind::Text}}) {}

void WhoReceivedModel::setEvents(std::vector<WhoReceivedEvent> events) {
  v_Events = std::move(events);
  notify({ModelChange::Kind::Reset});
}

std::string WhoReceivedModel::cellText(std::size_t row, std::size_t column) const {
  const WhoReceivedEvent& e = v_Events.at(row);
  // The column index is cast to Column; an index past Remark matches no case and falls through to
  // the empty text below.
  switch (static_cast<Column>(column)) {
    case Code: return e.v_Codigo;
    case Name: return e.v_Nome;
    case When: return f_TextoOcorrido(e.v_Data);
    case Remark: return f_ObservacaoEvento(e.v_Tipo);
  }
  return {};
}

TDateTime WhoReceivedModel::dateValue(std::size_t row, std::size_t column) const {
  // The date column returns the stored moment, so sorting compares times and not texts; other
  // columns use the base rule.
  if (column == When) return v_Events.at(row).v_Data;
  return ListModel::dateValue(row, column);
}

t_ResultadoQuemRecebeu f_ConsultaQuemRecebeu(TfrCliente& client, std::int32_t isn, std::uint8_t listKind,
                                             TBotaoCancelar* cancel) {
  t_ResultadoQuemRecebeu result;
  T_RegQuemRecebeu request;
  request.v_IsnArquivo = isn;
  request.v_TipoConsArqs = listKind;
  // Continuations already sent: one coming back would loop for ever.
  std::set<std::pair<std::int32_t, std::int32_t>> sent;
  auto tx = std::make_unique<T_RegTransacao>();
  auto rx = std::make_unique<T_RegTransacao>();
  auto page = std::make_unique<T_RespQuemRecebeu>();
  // fail keeps the events already gathered, so the caller gets the partial list together with the
  // error.
  const auto fail = [&](ErrorValue error) {
    result.v_Erro = std::move(error);
    return std::move(result);
  };
  for (;;) {
    // The request is encoded again on each round because the continuation fields change after
    // every page.
    setPayload(*tx, c_TipoRegPedido, request);
    client.p_ExecutaTransacao(client.SockSincrono(), TransactionCode::TrQuemRecebeuArquivo, cancel, *rx, *tx);
    if (rx->v_TipoReg == c_TipoRegErro) {
      const T_RegErro e = payloadAs<T_RegErro>(*rx);
      return fail({e.v_CodErro, e.v_Descricao});
    }
    ++result.v_Paginas;
    const std::size_t size = validInformacao(*rx).size();
    // A page shorter than an empty page of zero items is refused before it is decoded.
    if (size < tamanhoPaginaQuemRecebeu(0)) return fail(invalidPage("página de " + std::to_string(size) + " bytes"));
    decodeRecord(validInformacao(*rx), *page);
    const std::size_t n = page->v_Quantidade;
    // The count is checked against both the item limit and the bytes that arrived; n events need
    // tamanhoPaginaQuemRecebeu(n) bytes.
    if (n > c_ItensQuemRecebeu || tamanhoPaginaQuemRecebeu(n) > size)
      return fail(invalidPage("página diz " + std::to_string(n) + " eventos em " + std::to_string(size) + " bytes"));
    // The total is checked before appending, so the list never grows past c_MaxEventosQuemRecebeu.
    if (result.v_Eventos.size() + n > c_MaxEventosQuemRecebeu)
      return fail(invalidPage("mais de " + std::to_string(c_MaxEventosQuemRecebeu) + " eventos"));
    for (std::size_t i = 0; i < n; ++i) {
      const T_RegItemQuemRecebeu& item = page->v_Itens[i];
      result.v_Eventos.push_back({item.v_Codigo, item.v_Nome, item.v_Data, item.v_Evento});
    }
    // A page without continuation ends the walk successfully even when it holds no event; this is
    // how an empty list arrives.
    if (!page->v_HaMais) return result;
    // A continuation page with no event would let the walk go on without progress.
    if (n == 0) return fail(invalidPage("página vazia com continuação"));
    request.v_ContinuacaoA = page->v_ContinuacaoA;
    request.v_ContinuacaoB = page->v_ContinuacaoB;
    // emplace returns false as its second value when this pair was already sent.
    if (!sent.emplace(request.v_ContinuacaoA, request.v_ContinuacaoB).second)
      return fail(invalidPage("continuação repetida"));
  }
}

bool p_PreencheListaQuemRecebeu(SessionController& controller, WhoReceivedHost& host, WhoReceivedModel& model,
                                std::int32_t isn, std::uint8_t listKind) {
  // While busy, the call is refused before the host or the model is touched.
  if (controller.busy()) {
    host.beep();
    return false;
  }
  host.setFetching(true);
  // Old rows are cleared and the list greyed before the query, so they are not shown during the
  // wait.
  model.setEvents({});
  host.setListActive(false);
  host.showWaitPanel(true);
  bool filled = false;
  try {
    t_ResultadoQuemRecebeu r;
    const bool ran = controller.run(QStringLiteral("who-received"), [&](TfrCliente& engine) {
      r = f_ConsultaQuemRecebeu(engine, isn, listKind, host.cancelControl());
      if (!r.ok()) engine.reporter().p_TrataErroConsulta(*r.v_Erro, c_MsgSemQuemRecebeu);
    });
    // When the controller did not run the task, the host beeps and the list stays empty and grey.
    if (!ran) {
      host.beep();
    } else if (r.ok()) {
      if (r.v_Eventos.empty()) {
        p_Aviso(c_MsgSemQuemRecebeu);
      } else {
        // By "Ocorrido em" as the column sorts, equal moments in the order
        // they came.
        model.setEvents(std::move(r.v_Eventos));
        std::vector<WhoReceivedEvent> sorted;
        sorted.reserve(model.rowCount());
        // sortedRows returns row indexes in sorted order. The events are copied in that order and
        // set again, so the model's own storage ends up sorted. This sends a second reset notice.
        for (std::size_t row : model.sortedRows(WhoReceivedModel::When)) sorted.push_back(model.events()[row]);
        model.setEvents(std::move(sorted));
        filled = true;
      }
    }
  } catch (const std::exception& e) {
    // An exception from the run or from sorting is logged and shown; the host state is restored
    // below either way.
    const std::string text = std::string("Erro na consulta (") + e.what() + ")";
    controller.logs().p_LogErros(text);
    p_Aviso(text);
  }
  // These three calls undo the setup in reverse order on every path that got past the busy check.
  host.showWaitPanel(false);
  host.setListActive(filled);
  host.setFetching(false);
  return filled;
}

}  // namespace velmar
