#pragma once
// The main window's commands (function bar, toolbar, menus) and the one rule
// that gives each its state: from a snapshot of what the window knows (the
// active child window and its list, the logon answer, the connection, the
// configuration switches, the bars) to whether the control is visible and
// enabled and what it reads. The window builds a snapshot whenever
// something changes (activation, a transaction's start and end, a menu
// opening, a mark) and applies the states of every command.

#include <optional>
#include <string>
#include <string_view>

#include "mailboxes/child_windows.h"

namespace velmar {

struct T_RegCfgCliente;
struct T_RespLogonOk;

enum class Command {
  // The function bar.
  SessionButton,        // "Sessão"
  InboxButton,          // "Entradas"
  OutboxButton,         // "Saídas"
  ReceiptsButton,       // "Recibos"
  ChatButton,           // "Conversar"
  ConfigurationButton,  // "Configuração"
  HelpButton,           // "Ajuda"
  ExitButton,           // "Encerrar"
  // The toolbar.
  SendButton,     // "Enviar"
  ShowButton,     // "Exibir"
  RefreshButton,  // "Atualizar"
  ReceiveButton,  // "Receber"
  ReleaseButton,  // "Liberar"
  RemoveButton,   // "Remover"
  AddButton,      // "Adicionar"
  PrintButton,    // "Imprimir"
  StopButton,     // "Parar"
  MessageButton,  // "Mensagem"
  PackageButton,  // "Pacote"
  ApproveButton,  // "Aprovar"
  // Top-level menus.
  FileMenu,
  EditMenu,
  ConnectMenu,
  ViewMenu,
  HistoriesMenu,
  ReceiptsMenu,
  WindowsMenu,
  ConfigureMenu,
  HelpMenu,
  // "&Arquivo".
  FileNewWindow,
  FileInbox,
  FileOutbox,
  FilePrintList,
  FilePrintReceipts,
  FileExportList,
  FileShowReceipt,  // "M&ostrar"
  FileRefresh,
  FileReceive,
  FileRelease,
  FileApprove,
  FileRemove,
  FileListRelatedReceipts,
  FileWhoReceived,
  FileShowPackageContents,
  FileForward,
  FileMarkNotReceived,
  FileReceiveProtocolsOnly,
  FileAdd,
  FileSend,
  FileOfflineMessage,
  FileNewPackage,
  FileRemoveOutgoing,
  FileClone,
  FileClearAll,
  FileProperties,
  FileChat,
  FileExit,
  // "&Editar".
  EditCut,
  EditCopy,
  EditCopyProtocols,
  EditCopyInformation,
  EditPaste,
  EditSelectAll,
  EditUnselectAll,
  // "&Conectar".
  ConnectIdentify,
  ConnectChangePassword,
  ConnectReconnect,
  ConnectDisconnect,
  ConnectSelectCertificate,
  // "E&xibir".
  ViewFunctionBar,
  ViewToolbar,
  ViewStatusBar,
  ViewFolderList,
  ViewLargeIcons,
  ViewSmallIcons,
  ViewList,
  ViewDetails,
  ViewRefreshInbox,
  ViewShow,  // "Visualiza&r"
  // "&Históricos".
  HistoryIncoming,
  HistoryOutgoing,
  HistorySentFiles,
  HistorySentMessages,
  HistoryReceivedMessages,
  HistorySentProtocols,
  HistoryReceivedProtocols,
  // "&Recibos".
  ReceiptsAvailable,
  // "&Janelas".
  WindowsCascade,
  WindowsTileHorizontal,
  WindowsTileVertical,
  // "Con&figurar".
  ConfigFolders,
  ConfigConnection,
  ConfigServer,
  ConfigSend,
  ConfigReceive,
  ConfigHistories,
  ConfigGeneral,
  ConfigStart,
  ConfigCertificate,
  ConfigPermissions,  // "H&abilitações..."
  // "Aju&da".
  HelpCurrentTopic,
  HelpGeneral,
  HelpHomePage,
  HelpAbout,
};

inline constexpr int kCommandCount = static_cast<int>(Command::HelpAbout) + 1;

// The caption a command's control is made with ("&" marks the access key).
std::string_view commandCaption(Command command);

// The configuration switches that show or hide commands and tree nodes;
// all on unless taken from a configuration.
struct ConfigSwitches {
  bool v_HabCaixaEntrada = true, v_HabCaixaSaida = true, v_HabHistEnt = true, v_HabHistSai = true,
       v_HabHistArqEnv = true, v_HabRecibosDisp = true, v_HabAltSenha = true, v_HabMenuExibir = true,
       v_HabCfgDiretorios = true, v_HabCfgConexao = true, v_HabCfgServidor = true,
       v_HabCfgContextos = true, v_HabCfgEnviar = true, v_HabCfgReceber = true,
       v_HabCfgHistoricos = true, v_HabCfgGeral = true, v_HabCfgIniciar = true, v_HabCfgCertDig = true;

  static ConfigSwitches from(const T_RegCfgCliente& cfg);
  // The folder tree is shown: any mailbox, history or receipts switch.
  bool treeShown() const {
    return v_HabCaixaEntrada || v_HabCaixaSaida || v_HabHistEnt || v_HabHistSai || v_HabRecibosDisp;
  }
};

// What the logon answer allows, as far as commands go.
struct LogonRights {
  bool v_Aprovador = false;
  bool v_Administrador = false;
  bool v_MarcaComoNaoRx = false;
  bool v_BloqAlteraSenha = false;
  std::uint8_t v_RestrCentralMsg = 0;

  static LogonRights from(const T_RespLogonOk& answer);
};

struct CommandSnapshot {
  // A transaction runs: every command is disabled (p_EnableControles(false)).
  bool transactionRunning = false;
  // The box the last enabling after a transaction was for: 0 none, 1 the
  // outbox, 2 the inbox. Rules the mailbox buttons while no child window is
  // active.
  int lastEnabling = 0;
  std::optional<ChildKind> active;
  ChildKindSet open;
  // The kinds the program can open; commands opening another kind stay
  // hidden.
  ChildKindSet registered = ChildKindSet::all();
  bool messageCentreAvailable = true;
  // The active list: its rows, marked rows, focused row, and whether the
  // focused row is a package (column 13 above 0).
  int rows = 0;
  int marked = 0;
  bool focusedRow = false;
  bool focusedRowIsPackage = false;
  // The inbox's focused row has protocol data ("Exibir" reads "Protocolo").
  bool focusedRowHasProtocol = false;
  bool listEnabled = true;
  // The outbox's own rule for "Enviar".
  bool outboxCanSend = false;
  LogonRights rights;
  bool loggedOn = false;
  bool connected = false;  // the control socket
  bool clipboardHasFiles = false;
  ConfigSwitches switches;
  // The configuration dialog exists (its entries stay hidden otherwise);
  // "H&abilitações..." was unlocked with its password.
  bool configDialogAvailable = true;
  // The digital certificate choice exists.
  bool certificateChoiceAvailable = true;
  bool permissionsUnlocked = false;
  bool homePageSet = false;  // the home-page address setting is not empty
  // The View bars as the user left them.
  bool functionBarShown = true, toolbarShown = true, statusBarShown = true, folderListShown = false;
  // The logon hint of the "Sessão" button while logged off.
  std::string logonHint = "Identificação do usuário";
};

struct CommandState {
  bool visible = true;
  bool enabled = true;
  bool checked = false;  // the View bar entries
  std::string caption;
  std::string hint;  // empty: the control keeps its own

  bool operator==(const CommandState&) const = default;
};

CommandState commandState(Command command, const CommandSnapshot& snapshot);

}  // namespace velmar
