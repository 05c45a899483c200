/*
 * Computes each command's caption, hint, check mark, visibility and enabled state from a
 * CommandSnapshot. commandState layers the rules. byState decides by the active window, the rows
 * and the rights, delegating the mode-dependent buttons to mailboxButton and showCommand.
 * switchedOn then applies the configuration switches. After that come the registered window kinds,
 * the optional features and a running transaction, and each of these later layers only clears
 * visibility or enablement. The per-command texts change only the caption, hint and check mark.
 */
#include "mailboxes/command_states.h"

#include <array>

#include "config/config_record.h"
#include "wire/session_records.h"

namespace velmar {

namespace {

using C = Command;

// One caption per Command, in enumeration order, since commandCaption indexes this array by the
// enum value. A command added to the enum needs its caption at the same position. With fewer
// initializers the tail would hold empty views, so the check on the last entry fails.
constexpr std::array<std::string_view, kCommandCount> kCaptions{
    "Sessão", "Entradas", "Saídas", "Recibos", "Conversar", "Configuração", "Ajuda", "Encerrar",
    "Enviar", "Exibir", "Atualizar", "Receber", "Liberar", "Remover", "Adicionar", "Imprimir", "Parar",
    "Mensagem", "Pacote", "Aprovar",
    "&Arquivo", "&Editar", "&Conectar", "E&xibir", "&Históricos", "&Recibos", "&Janelas", "Con&figurar",
    "Aju&da",
    "Nova &Janela", "Caixa de &Entrada...", "Caixa de &Saida...", "&Imprimir lista...", "Imprimir recibos...",
    "Exportar lista...", "M&ostrar", "Atuali&zar", "&Receber", "&Liberar", "Aprovar", "Remo&ver",
    "Listar Recibos Relaciona&dos", "&Quem já recebeu este arquivo", "Mostrar conteúdo do pacote",
    "Encamin&har...", "Marcar como não recebido", "Receber somente protocolos", "&Adicionar", "E&nviar",
    "&Mensagem offline", "Prepara novo pacote...", "Rem&over saída", "&Clonar", "Limpar t&udo...",
    "&Propriedades...", "Conversar", "Sair",
    "&Recortar", "&Copiar", "Copiar Protocolo(s)", "Copiar Informações", "Co&lar", "Selecionar &todos",
    "&Desmarcar todos",
    "Iniciar Sessão (&Logon)...", "&Alterar Senha...", "Re&conectar", "&Desconectar",
    "Selecionar certificado &digital...",
    "&Barra de funções à esquerda", "Barra de &ferramentas em cima", "Barra de &status embaixo",
    "Lista de pas&tas", "Ícones &Grandes", "Ícones &Pequenos", "&Lista", "&Detalhes",
    "&Atualizar caixa de entrada", "Visualiza&r",
    "Arquivos &recebidos (local)...", "&Saída de arquivos (local)...", "Arquivos &enviados (servidor)...",
    "&Enviadas...", "&Recebidas...", "Enviados...", "Recebidos...",
    "&Recibos disponíveis...",
    "Em &Cascata", "Lado a Lado &Horizontalmente", "Lado a Lado &Verticalmente",
    "&Pastas padrões...", "&Conexão...", "&Servidor e Contexto...", "&Enviar...", "&Receber...",
    "&Históricos...", "&Geral...", "&Iniciar...", "Certificado  &Digital...", "H&abilitações...",
    "&Tópico corrente...", "&Geral...", "Orv Home Page", "&Sobre...",
};
static_assert(kCaptions.back() == "&Sobre...");

// How the mailbox buttons stand: by the active window, or by the last
// enabling while none is active.
enum class Mode { Initial, Outbox, Inbox, Receipts, OtherList };

Mode modeOf(const CommandSnapshot& s) {
  // With no active window, lastEnabling 1 keeps the outbox look, 2 keeps the inbox look, and any
  // other value is Initial.
  if (!s.active) return s.lastEnabling == 1 ? Mode::Outbox : s.lastEnabling == 2 ? Mode::Inbox : Mode::Initial;
  if (*s.active == ChildKind::Outbox) return Mode::Outbox;
  // Both inbox windows, the inbox and the sent-files list, fall under Inbox mode through their
  // inboxWindow flag.
  if (childWindow(*s.active).inboxWindow) return Mode::Inbox;
  if (*s.active == ChildKind::Receipts) return Mode::Receipts;
  return Mode::OtherList;
}

// The optional comparison is false while no window is active.
bool isActive(const CommandSnapshot& s, ChildKind k) { return s.active == k; }
bool inboxActive(const CommandSnapshot& s) { return s.active && childWindow(*s.active).inboxWindow; }
bool mayApprove(const CommandSnapshot& s) { return s.rights.v_Aprovador || s.rights.v_Administrador; }

// The child window a command opens, when it opens one.
std::optional<ChildKind> targetOf(Command c) {
  // commandState hides a command whose target kind is not registered. Inbox-only actions map to
  // Inbox, so they vanish without a registered inbox even when the sent-files list is registered.
  switch (c) {
    case C::InboxButton: case C::FileInbox: return ChildKind::Inbox;
    case C::OutboxButton: case C::FileOutbox: case C::MessageButton: case C::FileOfflineMessage:
      return ChildKind::Outbox;
    case C::ReceiptsButton: case C::ReceiptsAvailable: return ChildKind::Receipts;
    case C::HistoryIncoming: return ChildKind::IncomingHistory;
    case C::HistoryOutgoing: return ChildKind::OutgoingHistory;
    case C::HistorySentFiles: return ChildKind::SentFiles;
    case C::HistorySentMessages: return ChildKind::SentMessages;
    case C::HistoryReceivedMessages: return ChildKind::ReceivedMessages;
    case C::HistorySentProtocols: return ChildKind::SentProtocols;
    case C::HistoryReceivedProtocols: return ChildKind::ReceivedProtocols;
    // What only an inbox window does.
    case C::RefreshButton: case C::ReceiveButton: case C::ReleaseButton: case C::ApproveButton:
    case C::FileShowReceipt: case C::FileRefresh: case C::FileReceive: case C::FileRelease: case C::FileApprove:
    case C::FileListRelatedReceipts: case C::FileWhoReceived: case C::FileShowPackageContents:
    case C::FileForward: case C::FileMarkNotReceived: case C::FileReceiveProtocolsOnly:
    case C::EditCopyProtocols: case C::ViewRefreshInbox:
      return ChildKind::Inbox;
    // What only the outbox does.
    case C::SendButton: case C::AddButton: case C::PackageButton: case C::FileAdd: case C::FileSend:
    case C::FileNewPackage: case C::FileRemoveOutgoing: case C::FileClone: case C::FileClearAll:
    case C::FileProperties:
      return ChildKind::Outbox;
    default: return std::nullopt;
  }
}

// Relies on the enum order: every command declared from ConfigFolders through ConfigPermissions
// counts as a configuration entry.
bool isConfigEntry(Command c) { return c >= C::ConfigFolders && c <= C::ConfigPermissions; }

bool anyConfigPage(const ConfigSwitches& w) {
  return w.v_HabCfgDiretorios || w.v_HabCfgConexao || w.v_HabCfgServidor || w.v_HabCfgContextos ||
         w.v_HabCfgEnviar || w.v_HabCfgReceber || w.v_HabCfgHistoricos || w.v_HabCfgGeral ||
         w.v_HabCfgIniciar || w.v_HabCfgCertDig;
}

struct Shown {
  bool visible;
  bool enabled;
};

// The toolbar's mailbox buttons and the two box buttons of the function bar.
Shown mailboxButton(Command c, const CommandSnapshot& s) {
  const Mode m = modeOf(s);
  // Before any box was active the buttons are there, with nothing to act on.
  const bool initial = m == Mode::Initial;
  switch (c) {
    case C::InboxButton: {
      // The inbox hides its own button; the sent-files list shows it.
      const bool shown = !(m == Mode::Inbox && !isActive(s, ChildKind::SentFiles));
      return {shown, shown};
    }
    case C::OutboxButton: return {m != Mode::Outbox, m != Mode::Outbox};
    // In Initial mode the refresh, receive, release, add and send buttons are shown but disabled,
    // while package and approve stay hidden.
    case C::RefreshButton: return {m == Mode::Inbox || initial, m == Mode::Inbox};
    case C::ReceiveButton:
    case C::ReleaseButton: return {m == Mode::Inbox || initial, m == Mode::Inbox && s.marked > 0};
    // Approval needs approver or administrator rights, and enabling it also needs at least one
    // marked row.
    case C::ApproveButton: return {m == Mode::Inbox && mayApprove(s), m == Mode::Inbox && mayApprove(s) && s.marked > 0};
    case C::RemoveButton: {
      // Remove acts on marked rows in both the inbox windows and the receipts list.
      const bool shown = m == Mode::Inbox || m == Mode::Receipts;
      return {shown, shown && s.marked > 0};
    }
    case C::AddButton: return {m == Mode::Outbox || initial, m == Mode::Outbox};
    case C::SendButton: return {m == Mode::Outbox || initial, m == Mode::Outbox && s.outboxCanSend};
    case C::PackageButton: return {m == Mode::Outbox, m == Mode::Outbox};
    default: return {true, true};
  }
}

// The one place where the view command's caption, menu entry and hint
// change: by the active window.
struct ShowTexts {
  std::string_view button, menu, hint;
};
ShowTexts showTexts(const CommandSnapshot& s) {
  // The checks run in order: outgoing history first, then incoming history and the protocol
  // windows, then an inbox window whose focused row has a protocol. Every other case keeps
  // "Exibir".
  if (isActive(s, ChildKind::OutgoingHistory))
    return {"Recibo", "Ver &Recibo de Entrega", "Visualiza recibo de entrega"};
  if (isActive(s, ChildKind::IncomingHistory) || isActive(s, ChildKind::ReceivedProtocols) ||
      isActive(s, ChildKind::SentProtocols))
    return {"Protocolo", "P&rotocolo", "Visualiza recibo, protocolos ou arquivos de mensagem"};
  if (inboxActive(s) && s.focusedRowHasProtocol)
    return {"Protocolo", "P&rotocolo", "Visualiza recibo, protocolos ou arquivos de mensagem"};
  return {"Exibir", "Visualiza&r", "Visualiza recibo, protocolos ou arquivos de mensagem"};
}

Shown showCommand(const CommandSnapshot& s) {
  // Hidden in outbox mode, which includes the case where no window is active and the last enabling
  // was the outbox.
  if (modeOf(s) == Mode::Outbox) return {false, false};
  const bool viewer = s.active && (*s.active == ChildKind::Receipts || *s.active == ChildKind::OutgoingHistory ||
                                   *s.active == ChildKind::IncomingHistory || childWindow(*s.active).inboxWindow ||
                                   *s.active == ChildKind::ReceivedProtocols);
  return {true, viewer && s.rows > 0};
}

// The switch that shows a command, when one does.
bool switchedOn(Command c, const CommandSnapshot& s) {
  // Commands not listed, such as the remove and approve buttons, are tied to no switch and count
  // as on.
  const ConfigSwitches& w = s.switches;
  switch (c) {
    case C::InboxButton: case C::RefreshButton: case C::ReceiveButton: case C::ReleaseButton:
    case C::FileInbox: case C::FileRefresh: case C::FileReceive: case C::FileRemove: case C::FileForward:
    case C::FileMarkNotReceived: case C::ViewRefreshInbox: case C::FileRelease: case C::FileApprove:
    case C::FileReceiveProtocolsOnly: case C::FileShowReceipt: case C::FileListRelatedReceipts:
    case C::FileWhoReceived: case C::FileShowPackageContents:
      return w.v_HabCaixaEntrada;
    case C::OutboxButton: case C::AddButton: case C::SendButton: case C::PackageButton: case C::FileOutbox:
    case C::FileAdd: case C::FileSend: case C::FileRemoveOutgoing: case C::FileClone: case C::FileClearAll:
    case C::FileProperties: case C::FileNewPackage:
      return w.v_HabCaixaSaida;
    case C::EditSelectAll: case C::EditUnselectAll: return w.v_HabCaixaEntrada || w.v_HabCaixaSaida;
    case C::ConnectChangePassword: return w.v_HabAltSenha;
    case C::ViewMenu: return w.v_HabMenuExibir;
    case C::HistoryIncoming: return w.v_HabHistEnt;
    case C::HistoryOutgoing: return w.v_HabHistSai;
    case C::ReceiptsMenu: case C::ReceiptsButton: case C::ReceiptsAvailable: return w.v_HabRecibosDisp;
    case C::HistoriesMenu: return w.v_HabHistEnt || w.v_HabHistSai || w.v_HabRecibosDisp;
    case C::ViewFolderList: return w.treeShown();
    case C::ConfigFolders: return w.v_HabCfgDiretorios;
    case C::ConfigConnection: return w.v_HabCfgConexao;
    // The server entry shows when either the server switch or the context switch is on.
    case C::ConfigServer: return w.v_HabCfgServidor || w.v_HabCfgContextos;
    case C::ConfigSend: return w.v_HabCfgEnviar;
    case C::ConfigReceive: return w.v_HabCfgReceber;
    case C::ConfigHistories: return w.v_HabCfgHistoricos;
    case C::ConfigGeneral: return w.v_HabCfgGeral;
    case C::ConfigStart: return w.v_HabCfgIniciar;
    case C::ConfigCertificate: return w.v_HabCfgCertDig;
    case C::ConfigPermissions: return s.permissionsUnlocked;
    // The configure menu and its button show while any page switch is on or the permissions page
    // is unlocked.
    case C::ConfigureMenu: case C::ConfigurationButton: return anyConfigPage(w) || s.permissionsUnlocked;
    default: return true;
  }
}

// Visible and enabled by the window's state, before the switches, the
// registered windows and a running transaction.
Shown byState(Command c, const CommandSnapshot& s) {
  // selectable covers the windows whose rows can be marked, which are the windows Select all and
  // Unselect all act on.
  const bool inbox = inboxActive(s);
  const bool outbox = isActive(s, ChildKind::Outbox);
  const bool receipts = isActive(s, ChildKind::Receipts);
  const bool child = s.active.has_value();
  const bool selectable = inbox || outbox || receipts;
  const auto same = [](bool b) { return Shown{b, b}; };
  const auto enabledIf = [](bool b) { return Shown{true, b}; };
  switch (c) {
    case C::InboxButton: case C::OutboxButton: case C::RefreshButton: case C::ReceiveButton:
    case C::ReleaseButton: case C::ApproveButton: case C::RemoveButton: case C::AddButton: case C::SendButton:
    case C::PackageButton:
      return mailboxButton(c, s);
    case C::ReceiptsButton: case C::ReceiptsMenu: return same(!receipts);
    // Bit 0 of v_RestrCentralMsg hides chat in both places.
    case C::ChatButton: case C::FileChat: return same((s.rights.v_RestrCentralMsg & 1) == 0);
    // Through helpTopicFor, help is enabled with no active window (topic 3) or when the active
    // window has a topic.
    case C::HelpButton: case C::HelpCurrentTopic: return enabledIf(helpTopicFor(s.active).has_value());
    case C::ShowButton: case C::ViewShow: return showCommand(s);
    case C::PrintButton: case C::FilePrintList: case C::FileExportList: return enabledIf(child);
    case C::StopButton: return enabledIf(s.transactionRunning);
    case C::WindowsMenu: return same(!s.open.empty());
    // The File entries that mirror a toolbar button are visible only while
    // enabled.
    case C::FileRefresh: return same(mailboxButton(C::RefreshButton, s).enabled);
    case C::FileReceive: case C::FileReceiveProtocolsOnly: return same(mailboxButton(C::ReceiveButton, s).enabled);
    case C::FileRelease: return same(mailboxButton(C::ReleaseButton, s).enabled);
    case C::FileApprove: return same(mailboxButton(C::ApproveButton, s).enabled);
    case C::FileAdd: return same(mailboxButton(C::AddButton, s).enabled);
    case C::FileSend: return same(mailboxButton(C::SendButton, s).enabled);
    // The remove button is also enabled for receipts. The File entry further requires an inbox
    // window, so it is hidden there.
    case C::FileRemove: return same(inbox && mailboxButton(C::RemoveButton, s).enabled);
    // Follows the package button's visibility, so it is shown only in outbox mode.
    case C::FileNewPackage: return same(mailboxButton(C::PackageButton, s).visible);
    case C::FileForward: return enabledIf(inbox && s.focusedRow);
    case C::FileShowReceipt: return enabledIf(inbox && s.rows > 0);
    case C::FileListRelatedReceipts: case C::FileWhoReceived: return enabledIf(inbox && s.focusedRow);
    case C::FileMarkNotReceived:
      // Visible whenever the right is granted. Enabled only when receiving is enabled, an inbox
      // window has rows, and there are marked rows or a focused row.
      return {s.rights.v_MarcaComoNaoRx, s.rights.v_MarcaComoNaoRx && mailboxButton(C::ReceiveButton, s).enabled &&
                                              inbox && s.rows > 0 && (s.marked > 0 || s.focusedRow)};
    case C::FilePrintReceipts: return enabledIf(receipts);
    case C::FileShowPackageContents: return same(inbox && s.focusedRowIsPackage);
    // Disabled only while the inbox itself is active; the sent-files list keeps it enabled.
    case C::FileInbox: return enabledIf(!isActive(s, ChildKind::Inbox));
    case C::FileOutbox: return enabledIf(!outbox);
    case C::FileRemoveOutgoing: return enabledIf(outbox && s.listEnabled && s.rows > 0);
    case C::FileClone: return enabledIf(outbox && s.focusedRow);
    case C::FileClearAll: case C::FileProperties: return enabledIf(outbox && s.rows > 0);
    case C::EditCut: return enabledIf(receipts && s.marked > 0);
    case C::EditCopy: return enabledIf((inbox || receipts) && s.marked > 0);
    case C::EditCopyProtocols: return enabledIf(inbox && s.marked > 0);
    // Hidden with no child window, and enabled once the active list has rows.
    case C::EditCopyInformation: return {child, child && s.rows > 0};
    case C::EditPaste: return enabledIf((outbox || receipts) && s.clipboardHasFiles);
    // Enabled until every row is marked: 3 of 5 marked leaves it enabled, and 5 of 5 disables it.
    case C::EditSelectAll: return enabledIf(selectable && s.marked < s.rows);
    case C::EditUnselectAll: return enabledIf(selectable && s.marked > 0);
    case C::ConnectReconnect: return enabledIf(!s.connected);
    case C::ConnectDisconnect: return enabledIf(s.connected);
    case C::ViewLargeIcons: case C::ViewSmallIcons: case C::ViewList: case C::ViewDetails:
      return enabledIf(!s.open.empty());
    case C::ViewRefreshInbox: return same(inbox);
    case C::HistoryIncoming:
      // The protocol windows hide it while active, as the incoming history does.
      return same(!isActive(s, ChildKind::IncomingHistory) && !isActive(s, ChildKind::ReceivedProtocols) &&
                  !isActive(s, ChildKind::SentProtocols));
    case C::HistoryOutgoing: return same(!isActive(s, ChildKind::OutgoingHistory));
    // Shown only when a home page is configured.
    case C::HelpHomePage: return same(s.homePageSet);
    default: return {true, true};
  }
}

}  // namespace

// command must be a declared Command value, because the index is not checked against
// kCommandCount.
std::string_view commandCaption(Command command) { return kCaptions[static_cast<std::size_t>(command)]; }

// Each switch is copied by name, so a switch added to ConfigSwitches must also be copied here or
// it stays at its default.
ConfigSwitches ConfigSwitches::from(const T_RegCfgCliente& c) {
  ConfigSwitches w;
  w.v_HabCaixaEntrada = c.v_HabCaixaEntrada, w.v_HabCaixaSaida = c.v_HabCaixaSaida;
  w.v_HabHistEnt = c.v_HabHistEnt, w.v_HabHistSai = c.v_HabHistSai, w.v_HabHistArqEnv = c.v_HabHistArqEnv;
  w.v_HabRecibosDisp = c.v_HabRecibosDisp, w.v_HabAltSenha = c.v_HabAltSenha, w.v_HabMenuExibir = c.v_HabMenuExibir;
  w.v_HabCfgDiretorios = c.v_HabCfgDiretorios, w.v_HabCfgConexao = c.v_HabCfgConexao;
  w.v_HabCfgServidor = c.v_HabCfgServidor, w.v_HabCfgContextos = c.v_HabCfgContextos;
  w.v_HabCfgEnviar = c.v_HabCfgEnviar, w.v_HabCfgReceber = c.v_HabCfgReceber;
  w.v_HabCfgHistoricos = c.v_HabCfgHistoricos, w.v_HabCfgGeral = c.v_HabCfgGeral;
  w.v_HabCfgIniciar = c.v_HabCfgIniciar, w.v_HabCfgCertDig = c.v_HabCfgCertDig;
  return w;
}

LogonRights LogonRights::from(const T_RespLogonOk& a) {
  // Positional initialisation: the order must match LogonRights' member order.
  return {a.v_Aprovador, a.v_Administrador, a.v_MarcaComoNaoRx, a.v_BloqAlteraSenha, a.v_RestrCentralMsg};
}

CommandState commandState(Command c, const CommandSnapshot& s) {
  CommandState st;
  st.caption = std::string(commandCaption(c));
  Shown shown = byState(c, s);
  st.visible = shown.visible && switchedOn(c, s);
  // Enabled implies visible, so a hidden control is never enabled.
  st.enabled = shown.enabled && st.visible;
  // For example, FileWhoReceived disappears when the inbox kind is not registered, whatever
  // byState said.
  if (const auto target = targetOf(c); target && !s.registered.contains(*target)) st.visible = st.enabled = false;
  if ((c == C::ChatButton || c == C::FileChat) && !s.messageCentreAvailable) st.visible = st.enabled = false;
  if (c == C::ConnectSelectCertificate && !s.certificateChoiceAvailable) st.visible = st.enabled = false;
  // The configuration entries, the configure menu and its button all disappear when the
  // configuration dialog is unavailable.
  if ((isConfigEntry(c) || c == C::ConfigureMenu || c == C::ConfigurationButton) && !s.configDialogAvailable)
    st.visible = st.enabled = false;

  switch (c) {
    case C::SessionButton:
      // When logged off, the hint comes from the snapshot's logonHint.
      st.hint = s.loggedOn ? "Encerra sessão com usuário corrente e permite nova identificação" : s.logonHint;
      break;
    case C::ConnectIdentify:
      st.caption = s.loggedOn ? "&Identificar (logoff)..." : "&Identificar (logon)...";
      break;
    case C::EditCopy:
      // In an inbox window, copying receives the file, which the caption says.
      if (inboxActive(s)) st.caption = "&Copiar (Receber arquivo)";
      break;
    case C::ShowButton:
      st.caption = std::string(showTexts(s).button);
      st.hint = std::string(showTexts(s).hint);
      break;
    case C::ViewShow: st.caption = std::string(showTexts(s).menu); break;
    case C::ViewFunctionBar: st.checked = s.functionBarShown; break;
    case C::ViewToolbar: st.checked = s.toolbarShown; break;
    case C::ViewStatusBar: st.checked = s.statusBarShown; break;
    // The check mark needs both the user's choice and the switch that shows the tree.
    case C::ViewFolderList: st.checked = s.folderListShown && s.switches.treeShown(); break;
    default: break;
  }

  // Around a transaction every control is disabled (the stop button is
  // the engine's while it waits), and so is every menu entry with its menu.
  if (s.transactionRunning && c != C::StopButton) st.enabled = false;
  return st;
}

}  // namespace velmar
