#pragma once
// The control that cancels a running transaction or connection (a window's
// "Cancelar" button, or nothing). The engine enables it while it works and
// gives back its previous state afterwards; pressing it calls the engine's
// p_CancelaConexaoEmAndamento.

namespace velmar {

class TBotaoCancelar {
 public:
  virtual ~TBotaoCancelar() = default;
  virtual bool Enabled() const = 0;
  virtual void setEnabled(bool enabled) = 0;
};

// A cancel control with no window: headless callers and tests.
class TBotaoCancelarSimples : public TBotaoCancelar {
 public:
  bool Enabled() const override { return v_Enabled; }
  void setEnabled(bool enabled) override { v_Enabled = enabled; }

 private:
  bool v_Enabled = false;
};

// Enables the control for a scope and restores its state.
class t_HabilitaBotao {
 public:
  explicit t_HabilitaBotao(TBotaoCancelar* botao) : v_Botao(botao) {
    if (v_Botao) {
      v_Antes = v_Botao->Enabled();
      v_Botao->setEnabled(true);
    }
  }
  ~t_HabilitaBotao() {
    if (v_Botao) v_Botao->setEnabled(v_Antes);
  }
  t_HabilitaBotao(const t_HabilitaBotao&) = delete;
  t_HabilitaBotao& operator=(const t_HabilitaBotao&) = delete;

 private:
  TBotaoCancelar* v_Botao;
  bool v_Antes = false;
};

}  // namespace velmar
