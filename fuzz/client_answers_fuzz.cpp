// The client's side of the list answers, through the real client code on a
// logged-on engine, against a scripted server that answers each request
// with the next answer of the input: inbox query pages (2011), the
// permission, receivable-group and member lists (2019, 2010, 2007), the
// polling question (2012) and links to further addressees (2107).
//
// The first input byte picks the transaction; then come the answers, each a
// type letter, a 16-bit length and the information. Once they run out the
// server answers with an error, so every walk ends. The client must end each
// one with a result or an error, never read past an answer, loop for ever or
// hit undefined behaviour, and must keep no more entries than its limits.

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "../tests/support/scripted_peer.h"
#include "../tests/support/session_fixture.h"
#include "mailboxes/file_link.h"
#include "mailboxes/inbox_polling.h"
#include "mailboxes/inbox_query.h"
#include "selection/user_lists.h"

namespace {

using namespace velmar;
using test::PedidoRecebido;
using test::RespostaRoteiro;
using test::ScriptedPeer;

class Answers {
 public:
  void load(std::deque<RespostaRoteiro> answers) {
    std::lock_guard lock(v_Mutex);
    v_Answers = std::move(answers);
  }
  RespostaRoteiro next() {
    std::lock_guard lock(v_Mutex);
    if (v_Answers.empty()) {
      T_RegErro erro;
      erro.v_CodErro = 23;
      erro.v_Descricao = "fim das respostas";
      return ScriptedPeer::resposta(c_TipoRegErro, erro);
    }
    RespostaRoteiro r = std::move(v_Answers.front());
    v_Answers.pop_front();
    return r;
  }

 private:
  std::mutex v_Mutex;
  std::deque<RespostaRoteiro> v_Answers;
};

struct Fixture {
  Fixture()
      : peer([this](const PedidoRecebido&) -> std::optional<RespostaRoteiro> { return answers.next(); }),
        session(peer.port()) {
    // Nothing to the log files: the run would only grow them.
    session.logs->setSettings(LogSettings{});
  }
  void logOn() {
    if (!session.engine->session.v_Logado) session.engine->p_ExecutaLogon("ANA", "x", nullptr, "DEMO");
    if (!session.engine->session.v_Logado) __builtin_trap();
  }
  Answers answers;
  ScriptedPeer peer;
  test::Session session;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  if (size < 1) return 0;
  std::deque<RespostaRoteiro> answers;
  for (std::size_t at = 1; at + 3 <= size;) {
    const std::size_t length = std::min<std::size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
    answers.emplace_back(static_cast<char>(data[at]),
                         std::vector<std::uint8_t>(data + at + 3, data + at + 3 + length));
    at += 3 + length;
  }
  fixture.answers.load(std::move(answers));
  fixture.logOn();
  TfrCliente& engine = *fixture.session.engine;
  const t_Continuar always = [] { return true; };
  std::size_t names = 0;
  const auto countName = [&names](const std::string&) { ++names; };

  switch (data[0] % 6) {
    case 0: {
      t_FiltrosConsulta filtros;
      filtros.v_Destinatario = "ANA";
      const t_ResultadoConsulta r = f_ConsultaArquivos(engine, f_MontaConsulta(filtros), nullptr, false);
      if (r.v_Itens.size() > c_MaxItensConsulta) __builtin_trap();
      break;
    }
    case 1: {
      std::size_t entries = 0;
      f_ListaPermissoes(engine, "ANA", T_TipoSelecao::SelecaoParaEnvio, "PADRAO", nullptr, always,
                        [&entries](std::span<const T_RegUsrPermissoes> page) {
                          entries += page.size();
                          return true;
                        });
      break;
    }
    case 2:
      f_ListaGruposRecepcao(engine, "ANA", nullptr, always, countName);
      if (names > c_MaxNomesLista) __builtin_trap();
      break;
    case 3:
      f_ListaMembrosGrupo(engine, "EQUIPE", nullptr, always, countName);
      if (names > c_MaxNomesLista) __builtin_trap();
      break;
    case 4: {
      T_RegPerguntaArquivos pergunta;
      pergunta.v_Destinatario = "ANA";
      f_PerguntaArquivos(engine, pergunta, nullptr);
      break;
    }
    case 5: {
      // 60 addressees: two calls, the second of 10.
      std::vector<std::string> destinos;
      for (int i = 0; i < 60; ++i) destinos.push_back("U" + std::to_string(i));
      const auto erros = p_LinkArquivo(engine, 42, "relatorio.txt", 0x5a2c6000, 1234, destinos, nullptr);
      if (erros.size() > destinos.size()) __builtin_trap();
      break;
    }
  }
  fixture.session.presenter.shown.clear();
  return 0;
}
