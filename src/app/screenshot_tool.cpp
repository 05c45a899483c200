// velmar-screenshots: shows every window of the windowed client with demo
// data and writes each as <out>/<window>.png. The main window logs on to a
// real server with the configuration and user given (the password is the
// first line of standard input) and runs one query of the inbox polling.
//
//   velmar-screenshots --out DIR --config FILE --user USER --context CONTEXT
//
// Run it on the offscreen platform (QT_QPA_PLATFORM=offscreen), as
// scripts/screenshots does.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <iostream>
#include <memory>
#include <string>

#include "common/event_wait.h"
#include "common/message_box.h"
#include "config/client_configuration.h"
#include "config/path_macros.h"
#include "config/script_state.h"
#include "gui/about_window.h"
#include "gui/custom_mdi_child.h"
#include "gui/download_folder_dialog.h"
#include "gui/history_window.h"
#include "gui/inbox_window.h"
#include "gui/logon_window.h"
#include "gui/main_window.h"
#include "gui/message_box_window.h"
#include "gui/outbox_properties_dialog.h"
#include "gui/outbox_window.h"
#include "gui/list_table_model.h"
#include "gui/package_contents_dialog.h"
#include "gui/who_received_dialog.h"
#include "gui/package_dialog.h"
#include "gui/purge_filter_dialog.h"
#include "gui/transfer_window.h"
#include "gui/user_group_dialog.h"
#include "gui/wait_notice_window.h"
#include "gui/wait_window.h"
#include "mailboxes/automatic_polling.h"
#include "mailboxes/inbox_model.h"
#include "mailboxes/text_list_model.h"
#include "session/cliente_engine.h"
#include "session/session_controller.h"
#include "transfer/session_transfers.h"

namespace velmar {
namespace {

// The client version given to the controller and shown by the about windows.
constexpr TArrayVersion kVersion{1, 0, 0, 0};

// All four fields are required; main refuses to run when any of them is empty.
struct Options {
  QString out;
  std::string config, user, context;
};

// Shows the window and lets the event loop run five times so layout and painting settle. It then
// renders the window to <folder>/<name>.png and hides it again. A failed write is reported but
// does not stop the run.
void save(QWidget& window, const QString& folder, const QString& name) {
  window.show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
  if (!window.grab().save(file)) std::cerr << "velmar-screenshots: cannot write " << file.toStdString() << '\n';
  window.hide();
}

// Twenty outgoing files as the outbox shows them: 23 columns, some marked.
std::shared_ptr<TextListModel> demoList() {
  std::vector<ListColumn> columns = {{"Nome"},
                                     {"Assunto"},
                                     {"Destinat\u00E1rio"},
                                     {"Tamanho", ColumnKind::Integer},
                                     {"Data do arquivo", ColumnKind::Date},
                                     {"Situa\u00E7\u00E3o"},
                                     {"Caminho de Entrada Local"}};
  // Sixteen filler columns, Col7 to Col22, bring the count to 23.
  for (int c = 7; c < 23; ++c) columns.push_back({"Col" + std::to_string(c)});
  auto list = std::make_shared<TextListModel>(columns);
  const char* names[] = {"relatorio-mensal.pdf", "planilha-custos.xlsx", "contrato.txt", "fotos-obra.zip"};
  const char* subjects[] = {"Relat\u00F3rio do m\u00EAs", "Custos de novembro", "Contrato assinado", "Fotos"};
  const char* states[] = {"N\u00E3o enviado", "*Enviado Ok*", "N\u00E3o enviado", "*Enviado Ok*"};
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 20; ++i) {
    // Rows whose index divides by 3 get two addressees. Size and date vary with the index: row 2
    // gets 1024 × (74 + 3) = 78848 bytes and the date 12/11/2026 09:32:00.
    rows.push_back({names[i % 4], subjects[i % 4], i % 3 ? "BRUNO" : "BRUNO;EQUIPE",
                    std::to_string(1024 * (i * 37 % 900 + 3)), "1" + std::to_string(i % 9) + "/11/2026 09:3" + std::to_string(i % 10) + ":00",
                    states[i % 4], "/home/ana/Documentos"});
  }
  list->setRows(rows);
  return list;
}

// A few files and folders for the package dialog to show.
void demoFiles(const QString& folder) {
  QDir dir(folder);
  // Creating Projeto/plantas also creates Projeto, so the nested files below can be opened; Fotos
  // stays empty.
  dir.mkpath(QStringLiteral("Projeto/plantas"));
  dir.mkpath(QStringLiteral("Fotos"));
  const char* files[] = {"relatorio-mensal.pdf", "planilha-custos.csv", "contrato.txt", "Projeto/memorial.txt",
                         "Projeto/plantas/terreo.dxf"};
  int size = 1200;
  for (const char* name : files) {
    QFile f(dir.filePath(QString::fromUtf8(name)));
    // A file that cannot be opened is skipped without notice.
    if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(size, 'x'));
    // Each file is three times the previous one plus 517 bytes: 1200, 4117, 12868, 39121 and
    // 117880 bytes.
    size = size * 3 + 517;
  }
}

void packageDialogs(const QString& out) {
  // Everything written here lives in the scratch folder, which is removed when the function
  // returns. An invalid folder means no package screenshots are taken.
  QTemporaryDir scratch;
  if (!scratch.isValid()) return;
  const QString files = scratch.filePath(QStringLiteral("Documentos"));
  demoFiles(files);
  T_Script script;
  PackagePreparationSetup setup;
  setup.v_DirTmpRx = scratch.filePath(QStringLiteral("tmprx")).toStdString();
  {
    TfrPreparaPacote dialog(setup, script);
    dialog.setRootFolder(files);
    // The files to add are given as one text, with paths separated by ';': a single file and a
    // whole folder.
    dialog.p_AdicionaArquivosNoPacote(files + QStringLiteral("/contrato.txt;") + files + QStringLiteral("/Projeto"));
    dialog.show();
    // Waits up to 3000 ms for the icon update to finish, so the grab does not catch it midway.
    waitUntil([&dialog] { return !dialog.v_AtualizandoIcones(); }, 3000);
    save(dialog, out, QStringLiteral("package_preparation"));
  }
  {
    TfrConteudoPacote contents;
    contents.setPackageName(QStringLiteral("_PACOTE_5F7DC976DBE24CFD.pkt"));
    // The rows are one comma-separated entry per file or folder, as a package listing holds them,
    // including a name with a '?' in it.
    contents.p_PreencheListView(std::vector<std::string>{
        "$INFO$,1194065920,0,61,42,14",
        "contrato.txt,1500000000,32,812,3617,75",
        "Projeto\\.,1500000000,16,20,1,887",
        "Projeto\\memorial.txt,1500000000,32,1433,11368,907",
        "Projeto\\plantas\\terreo.dxf,1500000000,33,10210,34621,2340",
        "Or\u00E7amento?revisado.csv,1500000000,32,95,0,12550",
    });
    save(contents, out, QStringLiteral("package_contents"));
  }
}

// What a permission list brings: groups (one the user may not send to),
// users, and the context-wide rights.
std::vector<T_RegUsrPermissoes> demoPermissions() {
  std::vector<T_RegUsrPermissoes> entries;
  // Every entry may receive; only the send right varies.
  const auto add = [&entries](T_TipoUser kind, const char* name, bool send) {
    T_RegUsrPermissoes e;
    e.v_Tipo = kind;
    e.v_UserRelacionado = name;
    e.v_Enviar = send;
    e.v_Receber = true;
    entries.push_back(e);
  };
  add(T_TipoUser::Grupo, "TODOS", true);
  add(T_TipoUser::Grupo, "VENDAS", true);
  add(T_TipoUser::Grupo, "FINANCEIRO", true);
  add(T_TipoUser::Grupo, "DIRETORIA", false);
  for (const char* user : {"ANA", "BRUNO", "CARLA", "DANIEL", "ELISA", "FERNANDO"}) add(T_TipoUser::Usuario, user, true);
  return entries;
}

// The selection dialog with the demo tree built for the kind its caller set.
void showDemoTree(TfrUsrGrp& dialog) {
  UserGroupSelection& s = dialog.selection();
  s.v_RegsPermissoes = demoPermissions();
  s.p_ConstroiArvore();
  s.v_TipoSelecaoAnt = s.v_TipoSelecao;
  dialog.p_Ativa();
}

int run(const Options& o) {
  // Questions are answered No, boxes closed: nothing waits for a click.
  setMessagePresenter(std::make_unique<HeadlessMessageBox>());
  SessionSetup setup;
  setup.configFile = o.config;
  setup.folders = f_PastasPlataforma();
  setup.warn = [](const std::string& text) { std::cerr << text << '\n'; };
  setup.presenter = []() -> MessagePresenter& { return messagePresenter(); };
  setup.programVersion = kVersion;
  // One controller and its transfers serve every window below. The transfers are declared after
  // the controller, so they are destroyed before it.
  SessionController controller(std::move(setup));
  SessionTransfers transfers(controller);

  // The main window before and after the logon.
  {
    // The first main window is shot before any logon, with an empty window registry.
    ChildWindowRegistry registry;
    TfrmPrincVelmarCl main(controller, std::move(registry), {});
    main.resize(900, 600);
    save(main, o.out, QStringLiteral("main_window_logged_off"));
  }
  std::string password;
  // The password is read only now, after the logged-off shot, from the first line of standard
  // input.
  std::getline(std::cin, password);
  // A failed logon ends the run with status 1, and no further screenshots are written.
  if (!controller.logon(o.user, password, o.context)) {
    std::cerr << "velmar-screenshots: the logon failed\n";
    return 1;
  }
  {
    TfrmPrincVelmarCl main(controller, ChildWindowRegistry{}, {});
    main.resize(900, 600);
    main.show();
    // The status bar is refreshed and one inbox poll runs before the grab, so the shot shows the
    // logged-on state.
    main.p_AtualizaStatusConexao();
    main.polling().p_ConsultaAutomaticaCaixaEntrada();
    save(main, o.out, QStringLiteral("main_window"));
  }
  {
    // The outbox opened from the main window, as velmarcl registers it (its
    // list file is none of the user's).
    ChildWindowRegistry registry;
    const std::string listFile = QDir(o.out).filePath(QStringLiteral("outbox-main.LCS")).toStdString();
    // The factory gets the list file by value and builds the outbox as a child of the parent the
    // main window passes in.
    registry.add(ChildKind::Outbox, {.create = [&controller, listFile](QWidget* parent) -> QWidget* {
                                       return new TfrListaTx(controller, listFile, {}, parent);
                                     }});
    TfrmPrincVelmarCl main(controller, std::move(registry), {});
    main.resize(900, 600);
    main.show();
    main.p_AtualizaStatusConexao();
    main.p_VerCaixaSaida(false);
    save(main, o.out, QStringLiteral("main_window_outbox"));
  }

  {
    // The inbox opened from the main window, as velmarcl registers it: its
    // first query shows the files the demo server holds for the user.
    ChildWindowRegistry registry;
    TfrListaRx* inbox = nullptr;
    // inbox is captured by reference so the wait below sees the window the factory creates. It
    // stays null until the main window calls the factory.
    registry.add(ChildKind::Inbox, {.create = [&controller, &inbox](QWidget* parent) -> QWidget* {
                                      inbox = new TfrListaRx(controller, {}, parent);
                                      return inbox;
                                    }});
    TfrmPrincVelmarCl main(controller, std::move(registry), {});
    main.resize(1000, 640);
    main.show();
    main.p_AtualizaStatusConexao();
    main.p_VerCaixaEntrada(false);
    // Waits up to 10 s for the inbox's first query; the shot is taken after the wait either way.
    waitUntil([&inbox] { return inbox && inbox->v_JahAbriu(); }, 10000);
    save(main, o.out, QStringLiteral("main_window_inbox"));
  }
  {
    // A standalone inbox, outside any main window, used for the filter-page shots.
    TfrListaRx inbox(controller, {});
    inbox.resize(1000, 520);
    inbox.show();
    waitUntil([&inbox] { return inbox.v_JahAbriu(); }, 10000);
    save(inbox, o.out, QStringLiteral("inbox"));
    // Tabs 1 to 3 of the filter pages are shown in turn, and the purge tab is shot with purge
    // search checked.
    inbox.pcFiltros()->setCurrentIndex(1);
    save(inbox, o.out, QStringLiteral("inbox_filters_file"));
    inbox.pcFiltros()->setCurrentIndex(2);
    inbox.ckPesquisaExpurgo()->setChecked(true);
    save(inbox, o.out, QStringLiteral("inbox_filters_purge"));
    inbox.pcFiltros()->setCurrentIndex(3);
    save(inbox, o.out, QStringLiteral("inbox_filters_role"));
    // A copy of the inbox's purge filter is altered for the filled dialog, while the second dialog
    // gets the unaltered filter.
    PurgeFilterValues purge = inbox.purgeFilter();
    purge.v_FlagDataExclusao = fdEntre;
    purge.v_TipoExclusao = 1;
    purge.v_HabConsHorExclusao = true;
    purge.v_OrigemExclusao = "CARLA";
    TfrFiltrosExpurgo purgeDialog(purge, {});
    save(purgeDialog, o.out, QStringLiteral("purge_filter"));
    TfrFiltrosExpurgo freshDialog(inbox.purgeFilter(), {});
    save(freshDialog, o.out, QStringLiteral("purge_filter_any"));
  }
  {
    // The first file received, then who received it.
    TfrListaRx inbox(controller, {});
    inbox.resize(1000, 520);
    inbox.show();
    waitUntil([&inbox] { return inbox.v_JahAbriu(); }, 10000);
    // Runs only when the query returned rows: the selection is cleared, and only the first table
    // row is marked and received.
    if (inbox.tableModel().rowCount() > 0) {
      inbox.tableModel().p_SelecionarTodos(false);
      inbox.tableModel().toggle(0);
      inbox.p_ReceberArquivos();
      // listRow maps the table row to its row in the underlying list, which the entry lookup and
      // the who-received dialog use.
      const std::size_t row = inbox.tableModel().listRow(0);
      TfrQuemRecebeu whoReceived(controller, inbox.model(), row, inbox.model().entry(row).v_IsnArquivo, 0, {});
      whoReceived.show();
      // The dialog is shot once its fetch is done, or after 10 s.
      waitUntil([&whoReceived] { return whoReceived.fetched(); }, 10000);
      save(whoReceived, o.out, QStringLiteral("who_received"));
    }
  }
  {
    // The same question is shown twice: first with a suggested folder, then with v_Forcada set and
    // the label changed to a demanded folder.
    t_DialogoPastaRecepcao question;
    question.v_NomeOriginal = "relatorio-mensal.pdf";
    question.v_Pasta = "/home/ana/Velmarion/Recebidos/Relatorios";
    question.v_Rotulo = "Pasta para gravação sugerida pelo remetente (BRUNO)";
    TfrDirDnload suggested(question);
    save(suggested, o.out, QStringLiteral("download_folder_suggested"));
    question.v_Forcada = true;
    question.v_Rotulo = "Pasta para gravação exigida pelo remetente (BRUNO)";
    TfrDirDnload demanded(question);
    save(demanded, o.out, QStringLiteral("download_folder_demanded"));
  }
  {
    auto list = demoList();
    TCustomMdiChild window(list);
    window.setWindowTitle(QStringLiteral("Lista"));
    window.resize(900, 420);
    window.p_SelecionarTodos(true);
    save(window, o.out, QStringLiteral("list_window"));
    // View mode 0 gives the shot saved as large icons. The first shot keeps the default view with
    // every row marked.
    window.p_ModoExibirListView(0);
    save(window, o.out, QStringLiteral("list_window_large_icons"));
  }
  {
    // The outbox with demo rows (its list file is none of the user's).
    auto* outbox = new TfrListaTx(controller, QDir(o.out).filePath(QStringLiteral("outbox-demo.LCS")).toStdString(),
                                  {});
    // The outbox above is created with new and no parent, and it is deleted at the end of this
    // block.
    const char* names[] = {"relatorio-mensal.pdf", "planilha-custos.xlsx", "contrato.txt", "fotos-obra.zip",
                           "Pacote01.vpk"};
    const char* subjects[] = {"Relat\u00F3rio do m\u00EAs", "Custos de novembro", "Contrato assinado", "Fotos",
                              "Documentos da obra"};
    const char* states[] = {"N\u00E3o enviado", "*Enviado Ok*", "N\u00E3o enviado", "Arquivo n\u00E3o acess\u00EDvel",
                            "N\u00E3o enviado"};
    for (int i = 0; i < 10; ++i) {
      OutboxRow row;
      row[OutboxColumn::Name] = names[i % 5];
      row[OutboxColumn::Subject] = subjects[i % 5];
      row[OutboxColumn::Addressees] = i % 3 ? "BRUNO" : "BRUNO;EQUIPE";
      row[OutboxColumn::Size] = std::to_string(1024 * (i * 37 % 900 + 3));
      row[OutboxColumn::FileDate] = "1" + std::to_string(i % 9) + "/11/2026 09:3" + std::to_string(i % 10) + ":00";
      row[OutboxColumn::State] = states[i % 5];
      row[OutboxColumn::Folder] = "/home/ana/Documentos";
      row[OutboxColumn::Mandatory] = "N\u00E3o";
      // Every fifth row, the Pacote01.vpk one, gets package type 2; the rest get 0.
      row[OutboxColumn::PackageType] = i % 5 == 4 ? "2" : "0";
      // The second argument is false only for rows 1 and 6, the '*Enviado Ok*' ones.
      outbox->model().appendRow(row, i % 5 != 1);
    }
    outbox->resize(900, 460);
    save(*outbox, o.out, QStringLiteral("outbox"));
    // The second tab is shot with a download folder typed in.
    outbox->tabs()->setCurrentIndex(1);
    outbox->edDirDnloadDest()->setText(QStringLiteral("Relatorios"));
    save(*outbox, o.out, QStringLiteral("outbox_options"));
    // The first row's properties, built with BRUNO passed to propertiesOf, get a suggested folder
    // before the dialog opens.
    OutboxProperties properties = propertiesOf(outbox->model().row(0), "BRUNO");
    properties.folder = "Relatorios";
    properties.suggestFolder = true;
    // This checking function accepts every text unchanged.
    TfrAltInfoTx dialog(properties, true, [](const std::string& s) { return std::optional<std::string>(s); });
    save(dialog, o.out, QStringLiteral("outbox_properties"));
    TfrmAguarde wait;
    wait.show("Compactando: relatorio-mensal.pdf...");
    save(wait, o.out, QStringLiteral("wait_notice"));
    wait.hide();
    delete outbox;
  }
  {
    // The four history windows over demo history files (none of the user's).
    QTemporaryDir demo;
    // The demo history files live in a temporary folder that is removed at the end of the block.
    const std::string dir = demo.path().toStdString();
    HistorySettings settings;
    settings.outgoingFile = dir + "/VelmarCl_LHS.csv";
    settings.incomingFile = dir + "/VelmarCl_LHE.csv";
    settings.purgeFolder = dir + "/expurgo";
    settings.outgoingDays = settings.incomingDays = 100000;
    HistoryFiles files([settings] { return settings; }, {});
    const char* names[] = {"relatorio-mensal.pdf", "_MENSAGEM_20261110.RTF", "contrato.txt", "Pacote01.vpk"};
    for (int i = 0; i < 8; ++i) {
      // Eight records dated 1 to 8 November 2026, from 09:30 to 16:30; for example, record 3 falls
      // on 4 November at 12:30.
      const TDateTime when = *encodeDateTime({2026, 11, 1 + i, 9 + i, 30, 0, 0});
      T_RegHistSaida tx;
      tx.v_NomeArquivo = "/home/ana/Documentos/" + std::string(names[i % 4]);
      // Records 1 and 5 carry the description 'Mensagem'; the others are 'Relatório' plus the
      // record number plus one, such as 'Relatório 1' and 'Relatório 3'.
      tx.v_Descricao = i % 4 == 1 ? "Mensagem" : "Relat\u00F3rio " + std::to_string(i + 1);
      tx.v_Destinatario = i % 3 ? "BRUNO" : "EQUIPE";
      tx.v_TamArquivo = 1024u * (i * 37 % 900 + 3);
      tx.v_Origem = "ANA";
      tx.v_DataEnvio = when;
      tx.v_IsnArquivo = 100 + i;
      tx.v_Recibo = "Recibo" + std::to_string(100 + i) + ".EMF";
      tx.v_Contexto = "DEMO";
      tx.v_TipoPacote = i % 4 == 3 ? t_TipoPacote::tpPacoteComposto : t_TipoPacote::tpLegado;
      files.f_GravaHistoricoSaida(tx);
      T_RegHistEntrada rx;
      // The received side names the next file in the list, so the incoming history differs from
      // the outgoing one.
      rx.v_NomeArquivo = "/home/bruno/Recebidos/" + std::string(names[(i + 1) % 4]);
      rx.v_Descricao = tx.v_Descricao;
      // The record is received shortly after its send time, so the two dates differ.
      rx.v_DataRecepcao = when + 0.01;
      rx.v_Receptor = "BRUNO";
      rx.v_Origem = "ANA";
      rx.v_DataEnvio = when;
      rx.v_TamArquivo = tx.v_TamArquivo;
      rx.v_Destinatario = "BRUNO";
      rx.v_IsnArquivo = 200 + i;
      rx.v_Contexto = "DEMO";
      files.f_GravaHistoricoEntrada(rx);
    }
    const std::pair<ChildKind, const char*> windows[] = {{ChildKind::OutgoingHistory, "history_outgoing"},
                                                         {ChildKind::IncomingHistory, "history_incoming"},
                                                         {ChildKind::SentMessages, "history_messages_sent"},
                                                         {ChildKind::ReceivedMessages, "history_messages_received"}};
    // One window per kind, each reading the same demo settings through its own services.
    for (const auto& [kind, name] : windows) {
      HistoryWindowServices services;
      services.settings = [settings] { return settings; };
      HistoryWindow window(kind, std::move(services));
      window.resize(900, 360);
      window.show();
      save(window, o.out, QString::fromLatin1(name));
    }
  }
  {
    AboutWindow about(kVersion);
    // The server version comes from the session logged on above.
    about.setServerVersion(connectedServerVersion(controller));
    save(about, o.out, QStringLiteral("about"));
    AboutWindow splash(kVersion);
    splash.showSplash();
    save(splash, o.out, QStringLiteral("about_splash"));
  }
  {
    LogonDialog logon(controller, false);
    save(logon, o.out, QStringLiteral("logon"));
    // The password dialog is prefilled with the user and context given on the command line.
    PasswordDialog password(controller, o.user, "", o.context);
    save(password, o.out, QStringLiteral("password"));
  }
  {
    MessageBoxDialog warning("Erro: Conex\u00E3o com servidor n\u00E3o efetuada [Conex\u00E3o recusada]",
                             MessageKind::Warning, "Aten\u00E7\u00E3o", 400, MessageAlignment::Left);
    save(warning, o.out, QStringLiteral("message_box_warning"));
    // The question box uses the polling's own question text and title.
    MessageBoxDialog question(AutomaticPolling::kQuestion, MessageKind::Question, AutomaticPolling::kQuestionTitle,
                              400, MessageAlignment::Left);
    save(question, o.out, QStringLiteral("message_box_question"));
    InterruptionNotice notice("Houve erro na execu\u00E7\u00E3o de algum componente do script", 0);
    save(notice, o.out, QStringLiteral("interruption_notice"));
  }
  packageDialogs(o.out);
  {
    TfrUsrGrp dialog(controller);
    // The send selection is prepared with 'BRUNO;VENDAS', and the demo tree is built for it.
    dialog.selection().p_PreparaEnvio(c_tcFormTx, "BRUNO;VENDAS");
    showDemoTree(dialog);
    save(dialog, o.out, QStringLiteral("user_group_send"));
    // The same dialog is then switched to origin selection and rebuilt, with CARLA made current;
    // value(0) gives a null item when CARLA is not found.
    dialog.selection().p_PreparaOrigem(true);
    showDemoTree(dialog);
    dialog.tree()->setCurrentItem(dialog.tree()->findItems(QStringLiteral("CARLA"), Qt::MatchExactly | Qt::MatchRecursive).value(0));
    save(dialog, o.out, QStringLiteral("user_group_inbox"));
  }
  {
    WaitConnectionWindow wait;
    save(wait, o.out, QStringLiteral("connection_wait"));
  }
  {
    TransferWindow transfer([] {});
    VistaProgressoHeadless quiet;
    // A hand-driven clock: progress starts at clock 0 and is computed again at 4000, so the shot
    // shows a fixed elapsed time.
    std::int64_t clock = 0;
    ProgressoTransferencia progress(quiet, [&clock] { return clock; });
    T_JanelaTransf janela;
    janela.download = true;
    janela.nome = "relatorio-mensal.pdf";
    janela.assunto = "Relat\u00F3rio do m\u00EAs";
    janela.tamanho = "2.457.600 bytes";
    janela.tamanhoCompactado = "1.310.720 bytes";
    // The whole file is 2457600 bytes, so the 1105920 bytes passed below are 45% of it.
    progress.inicia(2457600, 0, 2457600);
    transfer.abre(janela, progress);
    transfer.legenda("Recebendo...");
    clock = 4000;
    transfer.quadro(progress.calcula(1105920));
    save(transfer, o.out, QStringLiteral("transfer"));
    transfer.fecha();
  }
  return 0;
}

}  // namespace
}  // namespace velmar

int main(int argc, char** argv) {
  // The application must exist before run builds any widget.
  QApplication app(argc, argv);
  velmar::Options o;
  // Arguments are read in pairs. An unknown flag is skipped along with its value, and a final
  // argument without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--out") o.out = QString::fromLocal8Bit(argv[i + 1]);
    else if (a == "--config") o.config = argv[i + 1];
    else if (a == "--user") o.user = argv[i + 1];
    else if (a == "--context") o.context = argv[i + 1];
  }
  // If any of the four is missing, the usage line is printed and the exit status is 2.
  if (o.out.isEmpty() || o.config.empty() || o.user.empty() || o.context.empty()) {
    std::cerr << "usage: velmar-screenshots --out DIR --config FILE --user USER --context CONTEXT\n";
    return 2;
  }
  return velmar::run(o);
}
