#pragma once
// The connection wait (TfrWaitConexao, caption "Aguarde conexão"): starts a
// connection and waits, servicing the event loop, until the socket's events
// or the operator decide it. A cancel control given by the caller is enabled
// while waiting and nothing else shows; without one, the view shows the
// window with its own "Parar" (never for a script running in the
// background). The headless view shows nothing.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace velmar {

class TBotaoCancelar;
class TSockets;

class TfrWaitConexaoView {
 public:
  virtual ~TfrWaitConexaoView() = default;
  // Shown while waiting; `parar` ends the wait as cancelled ("Parar").
  virtual void p_Mostra(const std::function<void()>& parar) = 0;
  virtual void p_Esconde() = 0;
};

class TfrWaitConexaoHeadless : public TfrWaitConexaoView {
 public:
  void p_Mostra(const std::function<void()>&) override {}
  void p_Esconde() override {}
};

inline constexpr int c_EsperaOk = 1;
inline constexpr int c_EsperaCancelada = 2;
inline constexpr int c_EsperaFalhou = 3;

class TfrWaitConexao {
 public:
  explicit TfrWaitConexao(std::unique_ptr<TfrWaitConexaoView> view);

  struct t_Erro {
    int& v_CodErroTcp;
    std::string& v_MsgErroTcp;
  };

  // f_FazConexao: starts connecting `sock` and waits for the outcome:
  // c_EsperaOk (connected), c_EsperaCancelada (`cancela` was set),
  // c_EsperaFalhou (error or close event, or the start failed). `limiteMs`
  // bounds the wait should the socket never report. The view shows only
  // without `botao` and when not `segundoPlano` (a background script).
  int f_FazConexao(TSockets& sock, TBotaoCancelar* botao, bool segundoPlano, const std::atomic<bool>& cancela,
                   t_Erro erro, const std::function<void(const std::string&)>& logEventos,
                   int limiteMs);

  // From the socket events: ends the wait when it is on `sock`.
  void p_DefineResultado(const TSockets* sock, int resultado);
  // "Parar": ends the wait in progress as cancelled.
  void p_Parar();
  bool f_EsperandoPor(const TSockets* sock) const { return sock && v_Sockets == sock; }

  TfrWaitConexaoView& view() { return *v_View; }

 private:
  std::unique_ptr<TfrWaitConexaoView> v_View;
  const TSockets* v_Sockets = nullptr;
  int v_Resultado = 0;
};

}  // namespace velmar
