// The script runner's decisions: which section a tick hands over, when the
// run is finalised, restarted on the next server or ends the program, and
// how many runs a failing script makes over a server list.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "config/script_state.h"
#include "mailboxes/script_runner.h"

namespace velmar {
namespace {

// Both sections start active, so a tick has something to hand over.
T_Script activeScript() {
  T_Script s;
  s.v_Ativo = true;
  s.CaixaEntrada().v_Ativa = true;
  s.CaixaSaida().v_Ativa = true;
  return s;
}

// Words are appended in a fixed order, each followed by a space, so expected strings end with a
// space.
std::string describe(const ScriptTickActions& a) {
  std::string s;
  if (a.handOver == ScriptSection::Inbox) s += "inbox ";
  if (a.handOver == ScriptSection::Outbox) s += "outbox ";
  if (a.finalise) s += "finalise ";
  if (a.restartOnNextServer) s += "restart ";
  if (a.startEndTimer) s += "end-timer ";
  if (a.v_Retentativa) s += "retrying ";
  if (a.keepTimerRunning) s += "tick-on ";
  return s;
}

TEST(ScriptRunner, ATickHandsOverOneSectionOrEndsTheRun) {
  const struct {
    const char* what;
    std::function<void(T_Script&, ScriptTickContext&)> setup;
    const char* actions;
  } cases[] = {
      {"inbox first by default", [](T_Script&, ScriptTickContext&) {}, "inbox tick-on "},
      {"outbox preferred", [](T_Script& s, ScriptTickContext&) { s.Execucao().v_Preferencial = c_PrefCaixaSaida; },
       "outbox tick-on "},
      {"outbox preferred, only the inbox left",
       [](T_Script& s, ScriptTickContext&) {
         // The preferred outbox is off, so the inbox is handed over instead.
         s.Execucao().v_Preferencial = c_PrefCaixaSaida;
         s.CaixaSaida().v_Ativa = false;
       },
       "inbox tick-on "},
      {"a section runs", [](T_Script&, ScriptTickContext& c) { c.v_ExecutandoScriptRx = true; }, "tick-on "},
      {"done, the program stays",
       [](T_Script& s, ScriptTickContext&) { s.CaixaEntrada().v_Ativa = s.CaixaSaida().v_Ativa = false; },
       "finalise "},
      {"done, the program ends",
       [](T_Script& s, ScriptTickContext&) {
         s.CaixaEntrada().v_Ativa = s.CaixaSaida().v_Ativa = false;
         s.Execucao().v_EncerrarAoFim = true;
       },
       "finalise end-timer "},
      {"done while the logon dialog is open",
       [](T_Script& s, ScriptTickContext& c) {
         s.CaixaEntrada().v_Ativa = s.CaixaSaida().v_Ativa = false;
         // Finishing waits while the logon dialog is open; the timer keeps ticking.
         c.logonDialogOpen = true;
       },
       "tick-on "},
      {"failed, nothing to retry",
       [](T_Script& s, ScriptTickContext&) { s.p_MarcaErro("falha", c_ErroScriptTransacao); }, "finalise end-timer "},
      {"failed while a section runs: the program ends when its windows close",
       [](T_Script& s, ScriptTickContext& c) {
         // With a section still running, only the end timer starts; finalising waits.
         s.p_MarcaErro("falha", c_ErroScriptTransacao);
         c.v_ExecutandoScriptTx = true;
       },
       "end-timer "},
      {"failed, next server",
       [](T_Script& s, ScriptTickContext& c) {
         s.p_MarcaErro("falha", c_ErroScriptTransacao);
         // Restarting on the next server needs this option, a transmission error and more than one
         // server in the '|' list.
         s.Execucao().v_TentProxServSeErroTrans = true;
         c.v_Servidor = "a|b";
       },
       "restart retrying "},
      {"failed to connect: no retry on the next server",
       [](T_Script& s, ScriptTickContext& c) {
         // A connection error ends the run even with the option set.
         s.p_MarcaErro("falha", c_ErroScriptConexao);
         s.Execucao().v_TentProxServSeErroTrans = true;
         c.v_Servidor = "a|b";
       },
       "finalise end-timer "},
      {"all servers, the next one",
       [](T_Script& s, ScriptTickContext& c) {
         s.CaixaEntrada().v_Ativa = s.CaixaSaida().v_Ativa = false;
         s.Execucao().v_TodosServidores = true;
         // Index 1 of two servers restarts; at index 2, the last, the run finalises instead.
         s.v_IdxServer = 1;
         c.v_Servidor = "a|b";
       },
       "restart "},
      {"all servers, the last one done",
       [](T_Script& s, ScriptTickContext& c) {
         s.CaixaEntrada().v_Ativa = s.CaixaSaida().v_Ativa = false;
         s.Execucao().v_TodosServidores = true;
         s.v_IdxServer = 2;
         c.v_Servidor = "a|b";
       },
       "finalise "},
      {"the end timer already runs",
       [](T_Script& s, ScriptTickContext& c) {
         s.CaixaEntrada().v_Ativa = s.CaixaSaida().v_Ativa = false;
         // Once finalised with the end timer running, the tick does not start the timer again.
         s.v_Finalizou = true;
         c.endTimerActive = true;
       },
       "finalise "},
  };
  // Each case starts from a fresh active script and an empty context.
  for (const auto& c : cases) {
    T_Script s = activeScript();
    ScriptTickContext ctx;
    c.setup(s, ctx);
    EXPECT_EQ(describe(scriptTick(s, ctx)), c.actions) << c.what;
  }
}

// Runs the script over `servers` as the window would, every section failing
// with an error of `kind`; returns the number of runs.
int runsOfAFailingScript(const std::string& servers, bool nextServerOnError, bool allServers, int kind) {
  // The inbox is off, so each run hands over only the outbox.
  T_Script s = activeScript();
  s.CaixaEntrada().v_Ativa = false;
  s.Execucao().v_TentProxServSeErroTrans = nextServerOnError;
  s.Execucao().v_TodosServidores = allServers;
  ScriptTickContext ctx;
  ctx.v_Servidor = servers;
  int runs = 0;
  // Twenty starts bound the loop if a script kept restarting.
  for (int start = 0; start < 20; ++start) {
    // The start-up step: the script is read again and the index advanced.
    s.CaixaSaida().v_Ativa = true;
    // The start-up step moves to the next server only when startupAdvancesServer says so.
    if (startupAdvancesServer(s)) ++s.v_IdxServer;
    ++runs;
    ScriptTickActions a = scriptTick(s, ctx);
    EXPECT_EQ(a.handOver, ScriptSection::Outbox);
    // The outbox runs its section and fails.
    s.p_MarcaErro("falha", kind);
    s.CaixaSaida().v_Ativa = false;
    a = scriptTick(s, ctx);
    // The retry flag from the tick is carried into the next start-up step, which reads it to
    // decide whether to advance.
    s.v_Retentativa = a.v_Retentativa;
    if (!a.restartOnNextServer) {
      EXPECT_TRUE(a.finalise);
      return runs;
    }
    // The error is cleared before restarting, or the next run would see it at once.
    s.p_LimpaErro();
  }
  return runs;
}

TEST(ScriptRunner, AFailingScriptRunsAtMostOncePerServer) {
  const struct {
    const char* what;
    const char* servers;
    bool nextServer, allServers;
    int kind;
    int runs;
  } cases[] = {
      {"next server after a transmission error, three servers", "a|b|c", true, false, c_ErroScriptTransacao, 3},
      {"next server after a transmission error, one server", "a", true, false, c_ErroScriptTransacao, 1},
      {"next server, but a connection error", "a|b|c", true, false, c_ErroScriptConexao, 1},
      {"no retry", "a|b|c", false, false, c_ErroScriptTransacao, 1},
      {"all servers", "a|b|c", false, true, c_ErroScriptTransacao, 3},
  };
  // Runs equal the server count when failures move to the next server or all servers are used. A
  // connection error or no retry option gives one run.
  for (const auto& c : cases) EXPECT_EQ(runsOfAFailingScript(c.servers, c.nextServer, c.allServers, c.kind), c.runs) << c.what;
}

TEST(ScriptRunner, TheEndTimerWaitsForTheChildWindows) {
  T_Script s = activeScript();
  // While child windows are open, the timer restarts and the main window stays.
  EndTimerActions a = endTimerTick(s, true);
  EXPECT_TRUE(a.startAgain);
  EXPECT_FALSE(a.closeMainWindow);
  EXPECT_FALSE(a.message);
  a = endTimerTick(s, false);
  EXPECT_TRUE(a.closeMainWindow);
  s.p_MarcaErro("falha", c_ErroScriptTransacao);
  // An error is reported only when the script interacts; without interaction there is no message.
  EXPECT_EQ(endTimerTick(s, false).message, std::optional<std::string>(kScriptComponentError));
  s.Execucao().v_Interagir = false;
  EXPECT_FALSE(endTimerTick(s, false).message) << "nobody to tell";
  // An empty server string counts as one server, and '|' separates the others.
  EXPECT_EQ(serverCount(""), 1);
  EXPECT_EQ(serverCount("a|b|c"), 3);
}

}  // namespace
}  // namespace velmar
