// The states of the main window's commands, from snapshots: what the active
// child window changes, what the logon answer allows, what the switches
// hide, and that a running transaction disables everything but "Parar".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_record.h"
#include "mailboxes/command_states.h"

namespace velmar {
namespace {

// Builds a logged-on, connected snapshot with the given window active and open, a focused row
// whenever there are rows, and an outbox able to send; withActive(Inbox, 3, 0) has a focused row
// but nothing marked.
CommandSnapshot withActive(std::optional<ChildKind> active, int rows = 3, int marked = 1) {
  CommandSnapshot s;
  s.active = active;
  if (active) s.open.insert(*active);
  s.rows = rows;
  s.marked = marked;
  s.focusedRow = rows > 0;
  s.loggedOn = true;
  s.connected = true;
  s.outboxCanSend = true;
  return s;
}

std::string name(std::optional<ChildKind> k) {
  // Names a window for failure messages by its caption in the child-window table, or a fixed text
  // when none is active.
  return k ? std::string(childWindow(*k).caption) : std::string("(no child window)");
}

// Copy reads "Receber arquivo" only for the inbox and sent files; with the default one marked row
// it is enabled there and for receipts, but not for the outbox, the incoming history or no window.
TEST(CommandStates, EditCopyReadsReceiveFileOnlyForInboxWindows) {
  const struct {
    std::optional<ChildKind> active;
    const char* caption;
    bool copyEnabled;
  } cases[] = {
      {ChildKind::Inbox, "&Copiar (Receber arquivo)", true},
      {ChildKind::SentFiles, "&Copiar (Receber arquivo)", true},
      {ChildKind::Outbox, "&Copiar", false},
      {ChildKind::Receipts, "&Copiar", true},
      {ChildKind::IncomingHistory, "&Copiar", false},
      {std::nullopt, "&Copiar", false},
  };
  for (const auto& c : cases) {
    const CommandState st = commandState(Command::EditCopy, withActive(c.active));
    EXPECT_EQ(st.caption, c.caption) << name(c.active);
    EXPECT_EQ(st.enabled, c.copyEnabled) << name(c.active);
  }
  // Nothing marked: the inbox's copy is disabled, the caption stays.
  const CommandState none = commandState(Command::EditCopy, withActive(ChildKind::Inbox, 3, 0));
  EXPECT_FALSE(none.enabled);
  EXPECT_EQ(none.caption, "&Copiar (Receber arquivo)");
}

// Visibility follows the right alone; enabling also needs the inbox and marked rows, so a focused
// row without a mark, an empty inbox or the outbox leave it disabled.
TEST(CommandStates, MarkAsNotReceivedNeedsTheRightTheInboxAndARow) {
  const struct {
    const char* what;
    bool right;
    std::optional<ChildKind> active;
    int rows, marked;
    bool focused;
    bool visible, enabled;
  } cases[] = {
      {"allowed, inbox, marked", true, ChildKind::Inbox, 3, 1, false, true, true},
      // "Receber" itself needs marked rows.
      {"allowed, inbox, focused only", true, ChildKind::Inbox, 3, 0, true, true, false},
      {"allowed, inbox, neither marked nor focused", true, ChildKind::Inbox, 3, 0, false, true, false},
      {"allowed, inbox empty", true, ChildKind::Inbox, 0, 0, false, true, false},
      {"allowed, outbox", true, ChildKind::Outbox, 3, 1, true, true, false},
      {"not allowed", false, ChildKind::Inbox, 3, 1, true, false, false},
  };
  for (const auto& c : cases) {
    CommandSnapshot s = withActive(c.active, c.rows, c.marked);
    // Set after withActive because it would otherwise follow rows alone.
    s.focusedRow = c.focused;
    s.rights.v_MarcaComoNaoRx = c.right;
    const CommandState st = commandState(Command::FileMarkNotReceived, s);
    EXPECT_EQ(st.visible, c.visible) << c.what;
    EXPECT_EQ(st.enabled, c.enabled) << c.what;
  }
}

// Approval shows on the inbox and sent files for an approver or an administrator and is enabled
// with marked rows; receipts, the outbox and no window hide it even when both rights are held.
TEST(CommandStates, ApproveIsForApproversAndAdministratorsOnInboxWindows) {
  const struct {
    const char* what;
    bool approver, admin;
    std::optional<ChildKind> active;
    int marked;
    bool visible, enabled;
  } cases[] = {
      {"approver, marked", true, false, ChildKind::Inbox, 2, true, true},
      {"administrator, marked", false, true, ChildKind::SentFiles, 2, true, true},
      {"approver, nothing marked", true, false, ChildKind::Inbox, 0, true, false},
      {"plain user", false, false, ChildKind::Inbox, 2, false, false},
      {"approver, outbox", true, false, ChildKind::Outbox, 2, false, false},
      {"approver, receipts", true, true, ChildKind::Receipts, 2, false, false},
      {"approver, no window", true, true, std::nullopt, 0, false, false},
  };
  for (const auto& c : cases) {
    CommandSnapshot s = withActive(c.active, 3, c.marked);
    s.rights.v_Aprovador = c.approver;
    s.rights.v_Administrador = c.admin;
    // The button and the File entry share enabling; only the button shows while disabled.
    for (Command cmd : {Command::ApproveButton, Command::FileApprove}) {
      const CommandState st = commandState(cmd, s);
      // The File entry is visible only while enabled.
      EXPECT_EQ(st.visible, cmd == Command::ApproveButton ? c.visible : c.enabled) << c.what;
      EXPECT_EQ(st.enabled, c.enabled) << c.what;
    }
  }
}

// Each case pairs a window with the lastEnabling value it sets; the last case shows that with no
// window a lastEnabling of 1 alone brings back the outbox's buttons instead of the default set.
TEST(CommandStates, TheMailboxButtonsFollowTheActiveWindow) {
  using C = Command;
  // Visible buttons per active window, among the box buttons.
  const std::vector<C> buttons = {C::InboxButton,   C::OutboxButton, C::RefreshButton, C::ReceiveButton,
                                  C::ReleaseButton, C::RemoveButton, C::AddButton,     C::SendButton,
                                  C::PackageButton, C::ShowButton};
  const struct {
    std::optional<ChildKind> active;
    int lastEnabling;
    std::vector<C> visible;
  } cases[] = {
      {std::nullopt, 0,
       {C::InboxButton, C::OutboxButton, C::RefreshButton, C::ReceiveButton, C::ReleaseButton, C::AddButton,
        C::SendButton, C::ShowButton}},
      {ChildKind::Inbox, 2, {C::OutboxButton, C::RefreshButton, C::ReceiveButton, C::ReleaseButton, C::RemoveButton, C::ShowButton}},
      {ChildKind::SentFiles, 2,
       {C::InboxButton, C::OutboxButton, C::RefreshButton, C::ReceiveButton, C::ReleaseButton, C::RemoveButton,
        C::ShowButton}},
      {ChildKind::Outbox, 1, {C::InboxButton, C::AddButton, C::SendButton, C::PackageButton}},
      {ChildKind::Receipts, 0, {C::InboxButton, C::OutboxButton, C::RemoveButton, C::ShowButton}},
      {ChildKind::OutgoingHistory, 0, {C::InboxButton, C::OutboxButton, C::ShowButton}},
      // After the outbox's transaction, with its window gone.
      {std::nullopt, 1, {C::InboxButton, C::AddButton, C::SendButton, C::PackageButton}},
  };
  for (const auto& c : cases) {
    CommandSnapshot s = withActive(c.active);
    s.lastEnabling = c.lastEnabling;
    for (C b : buttons) {
      // Every box button not listed for a case must be hidden.
      const bool expected = std::find(c.visible.begin(), c.visible.end(), b) != c.visible.end();
      EXPECT_EQ(commandState(b, s).visible, expected)
          << name(c.active) << " / " << commandCaption(b) << " after enabling " << c.lastEnabling;
    }
  }
}

// The captions follow the active window, and enabling needs rows, not marked rows; the inbox reads
// "Protocolo" only when its focused row has protocol data, while receipts ignore that flag.
TEST(CommandStates, TheViewCommandReadsByTheActiveWindowAndNeedsRows) {
  const struct {
    std::optional<ChildKind> active;
    int rows;
    const char *button, *menu;
    bool enabled;
    bool focusedRowHasProtocol = false;
  } cases[] = {
      {ChildKind::Receipts, 2, "Exibir", "Visualiza&r", true},
      {ChildKind::OutgoingHistory, 2, "Recibo", "Ver &Recibo de Entrega", true},
      {ChildKind::IncomingHistory, 2, "Protocolo", "P&rotocolo", true},
      {ChildKind::ReceivedProtocols, 2, "Protocolo", "P&rotocolo", true},
      {ChildKind::Inbox, 2, "Exibir", "Visualiza&r", true},
      {ChildKind::Inbox, 0, "Exibir", "Visualiza&r", false},
      {std::nullopt, 0, "Exibir", "Visualiza&r", false},
      // The inbox's focused row with protocol data.
      {ChildKind::Inbox, 2, "Protocolo", "P&rotocolo", true, true},
      {ChildKind::Receipts, 2, "Exibir", "Visualiza&r", true, true},
  };
  for (const auto& c : cases) {
    // Marked set to 0 to show that rows alone enable viewing.
    CommandSnapshot s = withActive(c.active, c.rows, 0);
    s.focusedRowHasProtocol = c.focusedRowHasProtocol;
    const CommandState button = commandState(Command::ShowButton, s);
    const CommandState menu = commandState(Command::ViewShow, s);
    EXPECT_EQ(button.caption, c.button) << name(c.active);
    EXPECT_EQ(menu.caption, c.menu) << name(c.active);
    EXPECT_EQ(button.enabled, c.enabled) << name(c.active);
    EXPECT_EQ(menu.enabled, c.enabled) << name(c.active);
  }
  // The outgoing history also changes the button's hint.
  EXPECT_EQ(commandState(Command::ShowButton, withActive(ChildKind::OutgoingHistory)).hint,
            "Visualiza recibo de entrega");
}

// Each case lists the commands one switch hides: each must show, with the switch on, in at least
// one of the three windows tried, and be hidden in all three once it is off.
TEST(CommandStates, SwitchesHideTheirCommands) {
  using C = Command;
  const struct {
    const char* what;
    bool ConfigSwitches::*field;
    std::vector<C> hidden;
  } cases[] = {
      {"inbox", &ConfigSwitches::v_HabCaixaEntrada,
       {C::InboxButton, C::RefreshButton, C::ReceiveButton, C::ReleaseButton, C::FileInbox, C::FileRefresh,
        C::FileReceive, C::FileForward, C::FileMarkNotReceived, C::ViewRefreshInbox}},
      {"outbox", &ConfigSwitches::v_HabCaixaSaida,
       {C::OutboxButton, C::AddButton, C::SendButton, C::FileOutbox, C::FileAdd, C::FileSend,
        C::FileRemoveOutgoing, C::FileClone, C::FileClearAll, C::FileProperties}},
      {"password", &ConfigSwitches::v_HabAltSenha, {C::ConnectChangePassword}},
      {"view menu", &ConfigSwitches::v_HabMenuExibir, {C::ViewMenu}},
      {"incoming history", &ConfigSwitches::v_HabHistEnt, {C::HistoryIncoming}},
      {"outgoing history", &ConfigSwitches::v_HabHistSai, {C::HistoryOutgoing}},
      {"receipts", &ConfigSwitches::v_HabRecibosDisp, {C::ReceiptsMenu, C::ReceiptsAvailable}},
      {"general page", &ConfigSwitches::v_HabCfgGeral, {C::ConfigGeneral}},
  };
  for (const auto& c : cases) {
    CommandSnapshot on = withActive(std::nullopt);
    // The right to mark as not received is given because that entry is hidden without it, whatever
    // the switch.
    on.rights.v_MarcaComoNaoRx = true;
    // Every command of the case is shown with its switch on in one of
    // these windows.
    for (C cmd : c.hidden) {
      bool shownSomewhere = false;
      // No window, the inbox and the outbox, since some commands show in only one of them.
      for (std::optional<ChildKind> a : {std::optional<ChildKind>(), std::optional(ChildKind::Inbox),
                                         std::optional(ChildKind::Outbox)}) {
        CommandSnapshot s = withActive(a);
        s.rights = on.rights;
        s.rights.v_MarcaComoNaoRx = true;
        shownSomewhere |= commandState(cmd, s).visible;
        s.switches.*c.field = false;
        EXPECT_FALSE(commandState(cmd, s).visible) << c.what << " / " << commandCaption(cmd) << " in " << name(a);
      }
      EXPECT_TRUE(shownSomewhere) << c.what << " / " << commandCaption(cmd);
    }
  }
  // The menus that gather several switches.
  CommandSnapshot s;
  s.switches.v_HabHistEnt = s.switches.v_HabHistSai = false;
  EXPECT_TRUE(commandState(Command::HistoriesMenu, s).visible);
  s.switches.v_HabRecibosDisp = false;
  EXPECT_FALSE(commandState(Command::HistoriesMenu, s).visible);
  EXPECT_TRUE(commandState(Command::ViewFolderList, s).visible);
  s.switches.v_HabCaixaEntrada = s.switches.v_HabCaixaSaida = false;
  EXPECT_FALSE(commandState(Command::ViewFolderList, s).visible);
  EXPECT_FALSE(commandState(Command::EditSelectAll, s).visible);
  s.switches.v_HabCfgDiretorios = s.switches.v_HabCfgConexao = s.switches.v_HabCfgServidor =
      s.switches.v_HabCfgEnviar = s.switches.v_HabCfgReceber = s.switches.v_HabCfgHistoricos =
          s.switches.v_HabCfgGeral = s.switches.v_HabCfgIniciar = s.switches.v_HabCfgCertDig = false;
  EXPECT_TRUE(commandState(Command::ConfigureMenu, s).visible) << "the contexts switch shows the server page";
  EXPECT_TRUE(commandState(Command::ConfigServer, s).visible);
  s.switches.v_HabCfgContextos = false;
  EXPECT_FALSE(commandState(Command::ConfigureMenu, s).visible);
  EXPECT_FALSE(commandState(Command::ConfigurationButton, s).visible);
  s.permissionsUnlocked = true;
  EXPECT_TRUE(commandState(Command::ConfigureMenu, s).visible);
  EXPECT_TRUE(commandState(Command::ConfigPermissions, s).visible);
}

TEST(CommandStates, TheSwitchesComeFromTheConfiguration) {
  T_RegCfgCliente cfg;
  cfg.v_HabCaixaSaida = true;
  cfg.v_HabCfgContextos = true;
  // Copies the switches from the configuration; a default configuration gives no tree, and the
  // outbox switch alone turns the tree on.
  const ConfigSwitches w = ConfigSwitches::from(cfg);
  EXPECT_FALSE(w.v_HabCaixaEntrada);
  EXPECT_TRUE(w.v_HabCaixaSaida);
  EXPECT_TRUE(w.v_HabCfgContextos);
  EXPECT_TRUE(w.treeShown());
  EXPECT_FALSE(ConfigSwitches::from(T_RegCfgCliente{}).treeShown());
}

// For each window tried, a transaction leaves only the stop button enabled and changes no
// visibility or caption; with no transaction the stop button is disabled.
TEST(CommandStates, ATransactionDisablesEveryCommandButStop) {
  for (std::optional<ChildKind> a : {std::optional<ChildKind>(), std::optional(ChildKind::Inbox),
                                     std::optional(ChildKind::Outbox), std::optional(ChildKind::Receipts)}) {
    CommandSnapshot s = withActive(a);
    s.transactionRunning = true;
    // Clipboard files and a home page are set so that no command is disabled only for lack of
    // them.
    s.clipboardHasFiles = s.homePageSet = true;
    // Walks every command by casting 0 to kCommandCount - 1, so the commands must be numbered from
    // 0 without gaps.
    for (int i = 0; i < kCommandCount; ++i) {
      const Command c = static_cast<Command>(i);
      const CommandState running = commandState(c, s);
      EXPECT_EQ(running.enabled, c == Command::StopButton) << commandCaption(c) << " in " << name(a);
      // Visibility and captions stay as they were.
      CommandSnapshot idle = s;
      idle.transactionRunning = false;
      const CommandState after = commandState(c, idle);
      EXPECT_EQ(running.visible, after.visible) << commandCaption(c);
      EXPECT_EQ(running.caption, after.caption) << commandCaption(c);
    }
    s.transactionRunning = false;
    EXPECT_FALSE(commandState(Command::StopButton, s).enabled);
  }
}

// The identify caption and the session hint follow the logon, and reconnecting is enabled only
// while disconnected, disconnecting only while connected.
TEST(CommandStates, ConnectionLogonAndAvailability) {
  CommandSnapshot s;
  s.loggedOn = false;
  s.connected = false;
  s.logonHint = "Inicia sessão";
  EXPECT_EQ(commandState(Command::ConnectIdentify, s).caption, "&Identificar (logon)...");
  EXPECT_EQ(commandState(Command::SessionButton, s).hint, "Inicia sessão");
  EXPECT_TRUE(commandState(Command::ConnectReconnect, s).enabled);
  EXPECT_FALSE(commandState(Command::ConnectDisconnect, s).enabled);
  s.loggedOn = s.connected = true;
  EXPECT_EQ(commandState(Command::ConnectIdentify, s).caption, "&Identificar (logoff)...");
  EXPECT_EQ(commandState(Command::SessionButton, s).hint,
            "Encerra sessão com usuário corrente e permite nova identificação");
  EXPECT_FALSE(commandState(Command::ConnectReconnect, s).enabled);
  EXPECT_TRUE(commandState(Command::ConnectDisconnect, s).enabled);

  // Windows not registered yet, a missing configuration dialog, an empty
  // home-page address and a restricted message centre hide their commands.
  s.registered = {ChildKind::Inbox, ChildKind::Outbox};
  EXPECT_TRUE(commandState(Command::InboxButton, s).visible);
  EXPECT_TRUE(commandState(Command::MessageButton, s).visible);
  EXPECT_FALSE(commandState(Command::ReceiptsButton, s).visible);
  EXPECT_FALSE(commandState(Command::HistorySentProtocols, s).visible);
  s.registered = {ChildKind::Outbox};
  EXPECT_FALSE(commandState(Command::ReceiveButton, s).visible) << "an inbox command without an inbox";
  EXPECT_FALSE(commandState(Command::FileForward, s).visible);
  EXPECT_TRUE(commandState(Command::AddButton, s).visible);
  s.registered = {ChildKind::Inbox};
  EXPECT_FALSE(commandState(Command::SendButton, s).visible) << "an outbox command without an outbox";
  EXPECT_FALSE(commandState(Command::FileClone, s).visible);
  s.registered = {ChildKind::Inbox, ChildKind::Outbox};
  EXPECT_FALSE(commandState(Command::HelpHomePage, s).visible);
  s.homePageSet = true;
  EXPECT_TRUE(commandState(Command::HelpHomePage, s).visible);
  EXPECT_TRUE(commandState(Command::ConfigGeneral, s).visible);
  // With no configuration dialog both its menu entry and its button hide.
  s.configDialogAvailable = false;
  EXPECT_FALSE(commandState(Command::ConfigGeneral, s).visible);
  EXPECT_FALSE(commandState(Command::ConfigurationButton, s).visible);
  EXPECT_TRUE(commandState(Command::ConnectSelectCertificate, s).visible);
  s.certificateChoiceAvailable = false;
  EXPECT_FALSE(commandState(Command::ConnectSelectCertificate, s).visible);
  EXPECT_TRUE(commandState(Command::ChatButton, s).visible);
  // Any nonzero restriction here hides both chat entries.
  s.rights.v_RestrCentralMsg = 1;
  EXPECT_FALSE(commandState(Command::ChatButton, s).visible);
  EXPECT_FALSE(commandState(Command::FileChat, s).visible);

  // "&Janelas" while a list window is open.
  EXPECT_FALSE(commandState(Command::WindowsMenu, s).visible);
  s.open.insert(ChildKind::IncomingHistory);
  EXPECT_TRUE(commandState(Command::WindowsMenu, s).visible);
}

TEST(CommandStates, OutboxAndReceiptsEntries) {
  using C = Command;
  // The outbox with rows but nothing marked or focused: cloning needs a row, while removing and
  // clearing do not, until the list is disabled.
  CommandSnapshot out = withActive(ChildKind::Outbox, 2, 0);
  out.focusedRow = false;
  EXPECT_FALSE(commandState(C::FileOutbox, out).enabled);
  EXPECT_TRUE(commandState(C::FileInbox, out).enabled);
  EXPECT_TRUE(commandState(C::FileRemoveOutgoing, out).enabled);
  EXPECT_FALSE(commandState(C::FileClone, out).enabled);
  EXPECT_TRUE(commandState(C::FileClearAll, out).enabled);
  EXPECT_FALSE(commandState(C::EditPaste, out).enabled);
  out.clipboardHasFiles = true;
  EXPECT_TRUE(commandState(C::EditPaste, out).enabled);
  EXPECT_TRUE(commandState(C::FileNewPackage, out).visible);
  out.listEnabled = false;
  EXPECT_FALSE(commandState(C::FileRemoveOutgoing, out).enabled);
  EXPECT_FALSE(commandState(C::FileNewPackage, withActive(std::nullopt)).visible);

  // All three rows marked, so there is nothing left to select but something to unselect.
  CommandSnapshot rec = withActive(ChildKind::Receipts, 3, 3);
  EXPECT_TRUE(commandState(C::EditCut, rec).enabled);
  EXPECT_FALSE(commandState(C::EditSelectAll, rec).enabled) << "all rows are marked";
  EXPECT_TRUE(commandState(C::EditUnselectAll, rec).enabled);
  EXPECT_TRUE(commandState(C::FilePrintReceipts, rec).enabled);
  EXPECT_FALSE(commandState(C::ReceiptsMenu, rec).visible);
  EXPECT_FALSE(commandState(C::FileRemove, rec).visible) << "the File entry removes from the inbox only";

  CommandSnapshot inbox = withActive(ChildKind::Inbox, 3, 1);
  // Package contents show only while the focused row is a package.
  inbox.focusedRowIsPackage = true;
  EXPECT_TRUE(commandState(C::FileShowPackageContents, inbox).visible);
  EXPECT_TRUE(commandState(C::FileRemove, inbox).visible);
  EXPECT_FALSE(commandState(C::FileInbox, inbox).enabled);
  inbox.focusedRowIsPackage = false;
  EXPECT_FALSE(commandState(C::FileShowPackageContents, inbox).visible);

  // Help topics by window.
  EXPECT_TRUE(commandState(C::HelpCurrentTopic, withActive(std::nullopt)).enabled);
  EXPECT_TRUE(commandState(C::HelpCurrentTopic, withActive(ChildKind::Outbox)).enabled);
  EXPECT_FALSE(commandState(C::HelpCurrentTopic, withActive(ChildKind::SentMessages)).enabled);
  // A history entry is off while its own window is active.
  EXPECT_FALSE(commandState(C::HistoryOutgoing, withActive(ChildKind::OutgoingHistory)).enabled);
  EXPECT_TRUE(commandState(C::HistoryOutgoing, withActive(ChildKind::IncomingHistory)).enabled);
}

TEST(ChildWindows, TreeImagesAndHelpTopics) {
  // Tree images 1, 3 and 6 name windows; 0 and 7 name none.
  EXPECT_EQ(childKindForImage(1), ChildKind::Inbox);
  EXPECT_EQ(childKindForImage(3), ChildKind::Receipts);
  EXPECT_EQ(childKindForImage(6), ChildKind::SentFiles);
  EXPECT_EQ(childKindForImage(0), std::nullopt);
  EXPECT_EQ(childKindForImage(7), std::nullopt);
  const struct {
    std::optional<ChildKind> k;
    std::optional<int> topic;
  } topics[] = {{ChildKind::Inbox, 12},           {ChildKind::Outbox, 8},
                {ChildKind::IncomingHistory, 136}, {ChildKind::OutgoingHistory, 139},
                {ChildKind::Receipts, 201},        {std::nullopt, 3},
                {ChildKind::SentFiles, std::nullopt}, {ChildKind::ReceivedProtocols, std::nullopt}};
  // Windows without a topic give no value rather than the topic used when no window is active.
  for (const auto& t : topics) EXPECT_EQ(helpTopicFor(t.k), t.topic) << name(t.k);
  // kChildWindows must be indexed by kind, since each entry's kind must equal its position.
  for (std::size_t i = 0; i < kChildKindCount; ++i)
    EXPECT_EQ(static_cast<std::size_t>(kChildWindows[i].kind), i) << "the table is in the order of the kinds";
}

}  // namespace
}  // namespace velmar
