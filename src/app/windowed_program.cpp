/*
 * Builds and runs the windowed client: runWindowedProgram makes the application object, prepares
 * the data folders, picks the configuration file, hands a plain second start to the instance
 * already running, then builds the session controller, history files, child-window registry,
 * main-window dialogs and transfer window before entering the event loop. The two service builders
 * give the outbox and inbox windows callbacks that capture the mainWindow and usrGrp pointer
 * variables by reference; these start null and are filled once the windows exist, so the callbacks
 * check them. These callbacks also capture locals of runWindowedProgram, so they are valid only
 * until it returns.
 */
#include "app/windowed_program.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <iostream>
#include <memory>

#include "app/desktop_notification.h"
#include "app/single_instance.h"
#include "app/windowed_application.h"
#include "common/message_box.h"
#include "config/client_configuration.h"
#include "config/command_line_logon.h"
#include "config/config_startup.h"
#include "config/path_macros.h"
#include "config/script_state.h"
#include "gui/about_window.h"
#include "gui/history_window.h"
#include "gui/inbox_window.h"
#include "gui/logon_window.h"
#include "gui/main_window.h"
#include "gui/message_box_window.h"
#include "gui/outbox_window.h"
#include "gui/package_contents_dialog.h"
#include "gui/package_dialog.h"
#include "gui/top_window.h"
#include "gui/transfer_window.h"
#include "gui/user_group_dialog.h"
#include "gui/wait_notice_window.h"
#include "gui/wait_window.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "mailboxes/history_file.h"
#include "mailboxes/outbox_list_file.h"
#include "mailboxes/package_preparation.h"
#include "mailboxes/work_folder.h"
#include "session/session_controller.h"
#include "transfer/session_transfers.h"

namespace velmar {

namespace {

// The program's own name and version, as the logon sends them.
constexpr TArrayVersion kProgramVersion{1, 0, 0, 0};

// What the outbox window reaches of the other windows: the package dialog
// and the package contents, the addressee picker, the stop control, the
// logon dialog and the inbox. `mainWindow` and `usrGrp` exist by the time
// the outbox is opened.
OutboxWindowServices outboxServices(SessionController& controller, TfrmPrincVelmarCl*& mainWindow,
                                    TfrUsrGrp*& usrGrp, HistoryFiles& histories) {
  OutboxWindowServices services;
  services.historyWriter = &histories;
  // Opens the dialog as a user-requested logon; false is the value that dialogs.logon forwards as
  // its automatic flag.
  services.logonDialog = [&controller] { showLogonDialog(controller, false); };
  // Captures the pointer variable itself, so it sees the window assigned later in
  // runWindowedProgram; before that assignment the call does nothing.
  services.queryInboxNow = [&mainWindow] {
    if (mainWindow) mainWindow->p_VerCaixaEntrada(true);
  };
  // Gives null when there is no main window, so callers must accept having no stop control.
  services.cancelControl = [&mainWindow]() -> TBotaoCancelar* {
    return mainWindow ? mainWindow->stopControl() : nullptr;
  };
  // Gives nullopt both when no selection window exists and when the picker returns nothing;
  // otherwise the chosen names are joined into one string.
  services.pickAddressees = [&usrGrp](const std::string& current) -> std::optional<std::string> {
    if (!usrGrp) return std::nullopt;
    const std::optional<std::vector<std::string>> chosen = usrGrp->f_SelecionaDestinatarios(c_tcFormTx, current);
    if (!chosen) return std::nullopt;
    return UserGroupSelection::f_JuntaSelecao(*chosen);
  };
  // The package dialog runs modally; its receive and temporary folders are both the
  // configuration's v_DirTmpRx with macros expanded.
  services.preparePackage = [&controller](const std::string& reference,
                                          const std::function<bool(const std::string&)>& nameInUse)
      -> std::optional<PreparedPackage> {
    ConfiguracaoCliente& config = controller.config();
    // Declared before the dialog, so it is destroyed after it; setup keeps only its address.
    TfrmAguarde wait(TopWindow::current());
    PackagePreparationSetup setup;
    setup.v_DirTmpRx = config.f_ExpandeMacros(config.v_RegCfgCliente.v_DirTmpRx);
    setup.v_MetodoCompact = config.v_RegCfgCliente.v_MetodoCompact;
    setup.tempFolder = setup.v_DirTmpRx;
    setup.nameInUse = nameInUse;
    setup.waitNotice = &wait;
    TfrPreparaPacote dialog(std::move(setup), controller.script(), TopWindow::current());
    // A non-empty reference is put into the package before the dialog is shown.
    if (!reference.empty()) dialog.p_AdicionaArquivosNoPacote(QString::fromStdString(reference));
    // Cancelling or closing the dialog gives nullopt; only an accepted dialog returns its prepared
    // package.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.result();
  };
  services.showPackageContents = [](const OutboxRow& row) {
    TfrConteudoPacote dialog(TopWindow::current());
    dialog.setPackageName(QString::fromStdString(row[OutboxColumn::Name]));
    std::string error;
    // The contents are read from the row's work path and cipher key; if that fails the error is
    // shown as a warning and the dialog never opens.
    if (!dialog.p_PreencheDoPacote(row[OutboxColumn::WorkPath], row[OutboxColumn::CipherKey], error)) {
      p_Aviso(error, true);
      return;
    }
    dialog.exec();
  };
  return services;
}

// What the inbox window reaches of the other windows: the sender and
// destination pickers and the main window's enabling.
InboxWindowServices inboxServices(TfrmPrincVelmarCl*& mainWindow, TfrUsrGrp*& usrGrp, HistoryFiles& histories) {
  InboxWindowServices services;
  services.historyWriter = &histories;
  // Both pickers give nullopt while the selection window does not exist yet.
  services.pickSender = [&usrGrp](bool usersOnly) -> std::optional<std::string> {
    return usrGrp ? usrGrp->f_SelecionaOrigem(usersOnly) : std::nullopt;
  };
  services.pickDestination = [&usrGrp](bool usersOnly) -> std::optional<std::string> {
    return usrGrp ? usrGrp->f_SelecionaDestino(usersOnly) : std::nullopt;
  };
  services.enableControls = [&mainWindow](bool enabled) {
    if (mainWindow) mainWindow->p_EnableControles(enabled, 2);
  };
  // Turning automatic query on clears v_ChamouCaixaDeEntrada and reapplies the polling rule;
  // turning it off sets the flag and stops polling, so the flag holds the opposite of run.
  services.automaticQuery = [&mainWindow](bool run) {
    if (!mainWindow) return;
    mainWindow->polling().v_ChamouCaixaDeEntrada = !run;
    if (run)
      mainWindow->polling().applyPollingRule();
    else
      mainWindow->polling().stop();
  };
  services.cancelControl = [&mainWindow]() -> TBotaoCancelar* {
    return mainWindow ? mainWindow->stopControl() : nullptr;
  };
  return services;
}

}  // namespace

int runWindowedProgram(WindowedProgramOptions options) {
  // The application gets only the program name; the real arguments are parsed from options.
  // QApplication keeps references to argc and argv, so they are static to stay valid while it
  // lives.
  static int argc = 1;
  static char name[] = "velmarcl";
  static char* argv[] = {name, nullptr};
  WindowedApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Velmarion Cliente"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("velmarcl")));
  // Closing the last window does not by itself end the event loop.
  QApplication::setQuitOnLastWindowClosed(false);

  const PastasPlataforma folders = f_PastasPlataforma();
  auto warn = [](const std::string& text) { p_Aviso(text, true); };
  // Installed before the folder preparation, whose problems are reported through warn.
  setMessagePresenter(std::make_unique<WindowedMessageBox>());

  const OpcoesConfiguracao configOptions = f_LeOpcoesConfiguracao(options.arguments);
  // If the data folders cannot be prepared, the run ends with status 1 before any configuration is
  // chosen.
  if (!p_PreparaPastasDados(folders, warn)) return 1;
  const EscolhaConfiguracao choice = f_EscolheArquivoConfiguracao(
      configOptions, std::nullopt, folders, [](const std::string& text) { std::cerr << text << '\n'; }, warn);

  // A plain second start of the same configuration brings the running
  // instance forward and ends.
  SingleInstance instance(choice.arquivo);
  // The run ends with 0 only when listen fails, the start is plain and the running instance
  // accepts the restore; any other outcome goes on as a full instance.
  if (!instance.listen() && f_PartidaSimples(options.arguments) && instance.requestRestore()) return 0;

  SessionSetup setup;
  setup.configFile = choice.arquivo;
  setup.folders = folders;
  // Session warnings go to standard error, not to a box.
  setup.warn = [](const std::string& text) { std::cerr << "velmarcl: " << text << '\n'; };
  setup.presenter = []() -> MessagePresenter& { return messagePresenter(); };
  setup.beep = [] { QApplication::beep(); };
  setup.programVersion = kProgramVersion;
  // Each wait view's cancel action cancels the controller it was made for.
  setup.waitView = [](SessionController& c) -> std::unique_ptr<TfrWaitConexaoView> {
    return std::make_unique<WaitConnectionView>([&c] { c.cancel(); });
  };
  SessionController controller(std::move(setup));
  T_Script& script = controller.script();
  // The identification itself is copied only when the command line carried one.
  script.v_IdParam = options.commandLine.v_IdParam;
  if (options.commandLine.v_IdParam) script.Identificacao() = options.commandLine.Identificacao();
  // Held for the whole run: the work folder is cleaned at the end only when
  // no other instance uses it.
  WorkFolderLock workFolder(controller.config().f_ExpandeMacros(controller.config().v_RegCfgCliente.v_DirTmpRx));

  // A configuration-only start warns and ends with 0 before any window is built; workFolder and
  // controller are still destroyed normally on return.
  if (configOptions.v_SomenteConfigurar) {
    p_Aviso("Esta vers\u00E3o n\u00E3o altera a configura\u00E7\u00E3o pela janela: edite o arquivo " +
                choice.arquivo + " e inicie o programa de novo.",
            true);
    return 0;
  }

  // Both stay null until the main window and the selection window are built; the service lambdas
  // read these variables when they run, not when they are made.
  TfrmPrincVelmarCl* mainWindow = nullptr;
  TfrUsrGrp* usrGrp = nullptr;
  // The history files every sending and reception is written to; their
  // failures show in status panel 3.
  HistoryReporter historyReporter;
  // Status text is dropped while no main window exists.
  historyReporter.status = [&mainWindow](const std::string& text) {
    if (mainWindow) mainWindow->setStatusMessage(QString::fromStdString(text));
  };
  historyReporter.logError = [&controller](const std::string& text) { controller.logs().p_LogErros(text); };
  historyReporter.beep = [] { QApplication::beep(); };
  // Given as a function, so the settings come from the controller's configuration at the moment
  // HistoryFiles asks for them.
  HistoryFiles histories([&controller] { return historySettings(controller.config()); }, historyReporter);
  ChildWindowRegistry registry;
  // Each outbox or inbox factory builds new services when it is called, reaching the windows
  // through the pointer variables captured by reference.
  registry.add(ChildKind::Outbox, {.create = [&](QWidget* parent) -> QWidget* {
                                     return new TfrListaTx(controller, outboxListFile(folders),
                                                           outboxServices(controller, mainWindow, usrGrp, histories),
                                                           parent);
                                   }});
  // The four history kinds share one factory; kind is captured by value, so each entry keeps its
  // own.
  for (const ChildKind kind : {ChildKind::IncomingHistory, ChildKind::OutgoingHistory, ChildKind::ReceivedMessages,
                               ChildKind::SentMessages})
    registry.add(kind, {.create = [&controller, &historyReporter, kind](QWidget* parent) -> QWidget* {
                   HistoryWindowServices services;
                   services.settings = [&controller] { return historySettings(controller.config()); };
                   services.reporter = historyReporter;
                   return new HistoryWindow(kind, std::move(services), parent);
                 }});
  registry.add(ChildKind::Inbox, {.create = [&](QWidget* parent) -> QWidget* {
                                    return new TfrListaRx(controller, inboxServices(mainWindow, usrGrp, histories), parent);
                                  }});
  MainWindowDialogs dialogs;
  dialogs.logon = [&controller](bool automatic) { showLogonDialog(controller, automatic); };
  // User and password are filled in only while logged on; otherwise both are empty, and the
  // connected context is passed in either case.
  dialogs.changePassword = [&controller] {
    const TfrCliente& engine = controller.engine();
    const bool logged = engine.session.v_Logado;
    const T_RegLogon& request = engine.session.v_RegLogonEnvia;
    PasswordDialog dialog(controller, logged ? request.v_CodUsr : std::string(),
                          logged ? request.v_Senha : std::string(), engine.session.v_ContextoConectado,
                          TopWindow::current());
    dialog.exec();
  };
  dialogs.about = [&controller] { showAbout(controller, kProgramVersion); };
  // A new instance gets the same configuration file, and the current user, password and context
  // only while logged on.
  dialogs.newWindow = [&controller, &choice] {
    const TfrCliente& engine = controller.engine();
    NovaInstancia next;
    next.arquivoConfiguracao = choice.arquivo;
    if (engine.session.v_Logado) {
      next.usuario = engine.session.v_RegLogonEnvia.v_CodUsr;
      next.senha = engine.session.v_RegLogonEnvia.v_Senha;
      next.contexto = engine.session.v_ContextoConectado;
    }
    // Any non-zero result of p_AtivaVelmarCl is reported as a failure to start the program.
    if (p_AtivaVelmarCl(next) != 0) p_Aviso("N\u00E3o conseguiu executar programa \"velmarcl\"", true);
  };
  // Cleaning follows the configuration's v_ManterTemp, and each line it reports goes to the error
  // log.
  dialogs.cleanWorkFolders = [&controller, &workFolder] {
    p_LimpaPastaTrabalho(workFolder, controller.config().v_RegCfgCliente.v_ManterTemp,
                         [&controller](const std::string& line) { controller.logs().p_LogErros(line); });
  };
  DesktopNotification notification;
  dialogs.notifyNewFiles = [&notification] {
    notification.f_Notifica(QStringLiteral("Velmarion Cliente"),
                            QStringLiteral("H\u00E1 arquivo dispon\u00EDvel ainda n\u00E3o recebido na caixa de entrada!!"));
  };

  // mainWindow is set just after this, so no service callback that runs before then finds a
  // window.
  TfrmPrincVelmarCl main(controller, std::move(registry), std::move(dialogs));
  mainWindow = &main;
  // Registered with TopWindow for the run and cleared after the event loop, before main is
  // destroyed.
  TopWindow::setMain(&main);
  // A restore request from a later plain start reaches the main window.
  QObject::connect(&instance, &SingleInstance::restoreRequested, &main, &TfrmPrincVelmarCl::restoreRequest);
  SessionTransfers transfers(controller);
  // Declared after transfers, so it is destroyed before them.
  const std::unique_ptr<TransferWindow> transferWindow = installTransferWindow(transfers, controller);
  // The user and group selection, one for the run: after a new logon its
  // tree is built again at the next showing.
  TfrUsrGrp selection(controller, &main);
  // From here on, the pickers reach the single selection window of the run.
  usrGrp = &selection;
  // Only a logon rebuilds the selection; a log-off leaves it as it is.
  QObject::connect(&controller, &SessionController::logonChanged, &selection, [&selection](bool logged) {
    if (logged) selection.p_NovoLogon();
  });

  // Installed only once the main window exists, because closing and minimised query it; an
  // exception caught before this finds every callback empty and is dropped without a trace.
  app.setHandler({.closing = [&main] { return main.closing(); },
                  .minimised = [&main] { return main.minimised(); },
                  .report = [](const std::string& text) { p_Aviso(text, true); },
                  .logError = [&controller](const std::string& text) { controller.logs().p_LogErros(text); }});

  // Only for measurement runs: the first change to logged on ends the loop with status 0.
  if (options.exitWhenLoggedOn) {
    QObject::connect(&controller, &SessionController::logonChanged, &app, [&main](bool logged) {
      // Changes to logged off are ignored.
      if (!logged) return;
      // The status bar shows the user once the window has handled the change.
      QTimer::singleShot(0, &main, [] { QCoreApplication::exit(0); });
    });
  }

  // The About window as a splash, gone when the start-up step runs; none
  // for a script or the identification parameter.
  AboutWindow splash(kProgramVersion);
  if (!script.v_Ativo && !script.v_IdParam) {
    // Connected before the splash is shown, so no start-up step is missed.
    QObject::connect(&main, &TfrmPrincVelmarCl::startupStepRan, &splash, &AboutWindow::startupStepRan);
    splash.showSplash();
  }
  main.show();
  // Returns the status given to exit, 0 on the measurement path.
  const int status = app.exec();
  // Cleared before main and the other locals are destroyed in reverse order of declaration.
  TopWindow::setMain(nullptr);
  return status;
}

}  // namespace velmar
