// Inbox window figures (offscreen platform), the exchange server started
// here with files delivered into its store by its administration command.
//  - inbox_query_100k_vs_headless: "Atualizar" in the inbox window until
//    every row is shown and sorted by "Data do envio", divided by the
//    headless query of the same entries into the inbox model (goal <= 1.25).
//  - inbox_sort_100k_vs_qsortfilterproxy: sorting "Data do envio",
//    "Tamanho" and "Nome", each both ways, with a QSortFilterProxyModel over
//    a QStandardItemModel of the same cells, divided by the window's own
//    sort of the same rows (goal >= 5).
//  - inbox_100k_rows: the peak resident memory of this process, measured
//    first, with 100,000 entries shown in the window (no server; goal <= 128).
//  - inbox_receive_1000_vs_headless: 1,000 marked 4 KiB files received by
//    the window's Enter, divided by the headless reception of the same files
//    one after the other (goal <= 1.2).
//  Medians of a few runs. Full mode: 100,000 entries and 1,000 files; quick
//  mode: 1,000 entries and 30 files, only to show the figures are printed.
//  The sort figure takes 100,000 synthetic rows in both modes (it needs no
//  server and takes about a second).
//   window_inbox_bench --corpus DIR --mode quick|full --scratch DIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// The session helpers of the tests find the server program in the build
// folder; here that is the folder above this program's.
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include "../tests/support/controller_fixture.h"
#include "bench_options.h"
#include "common/message_box.h"
#include "config/client_configuration.h"
#include "gui/inbox_window.h"
#include "gui/list_table_model.h"
#include "mailboxes/inbox_actions.h"
#include "mailboxes/inbox_listing.h"
#include "mailboxes/inbox_model.h"
#include "session/cliente_engine.h"
#include "transfer/session_transfers.h"

namespace {

namespace fs = std::filesystem;
using velmar::InboxModel;
using velmar::test::ControllerSession;
using velmar::test::ExchangeServer;

// Closes every box, answers Yes.
class Quiet : public velmar::MessagePresenter {
 public:
  velmar::MessageResult show(const std::string&, velmar::MessageKind kind, const std::string&, int,
                             velmar::MessageAlignment) override {
    return kind == velmar::MessageKind::Question ? velmar::MessageResult::Yes : velmar::MessageResult::Close;
  }
};

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> ms, const char* what) {
  std::sort(ms.begin(), ms.end());
  std::fprintf(stderr, "%s (ms): best %.1f median %.1f worst %.1f\n", what, ms.front(), ms[ms.size() / 2], ms.back());
  return ms[ms.size() / 2];
}

double peakRssMib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Entries as a query brings them: names, subjects, dates and sizes that vary.
std::vector<velmar::T_RegItemListaArquivos> syntheticEntries(int count) {
  std::vector<velmar::T_RegItemListaArquivos> entries(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    velmar::T_RegItemListaArquivos& e = entries[static_cast<std::size_t>(i)];
    e.v_Origem = i % 3 ? "BRUNO" : "CARLA";
    e.v_Destinatario = "ANA";
    e.v_DataEnvio = 46000.0 + (static_cast<long long>(i) * 7919 % count) / 1440.0;
    e.v_DataArquivo = e.v_DataEnvio - 1;
    e.v_Status = velmar::c_EstadoNaoRecebido;
    e.v_NomeArquivo = "arquivo" + std::to_string(static_cast<long long>(i) * 104729 % count) + ".dat";
    e.v_Tamanho = static_cast<std::uint32_t>(i * 2654435761u % 10000000u);
    e.v_Assunto = "Assunto " + std::to_string(i % 977);
    e.v_IsnArquivo = i + 1;
  }
  return entries;
}

void setUpUser(ControllerSession& session, const char* user, const char* password) {
  velmar::T_RegCfgCliente& cfg = session.controller->config().v_RegCfgCliente;
  cfg.v_DirPadraoRx = (session.root / "rx").string();
  cfg.v_DirTmpRx = (session.root / "tmprx").string();
  cfg.v_FlagDataAut = 6;
  cfg.v_SelecAutomatNaoRx = true;
  cfg.v_ColunaClassificar = {static_cast<std::int8_t>(InboxModel::SentDate), -1, -1};
  cfg.v_OrdemClassificar = {0, 0, 0};
  cfg.v_TimeOutRx = 120;
  fs::create_directories(cfg.v_DirPadraoRx);
  if (!session.logon(user, password)) throw std::runtime_error("logon failed: " + session.errorLog());
}

double peakWithRows(int rows) {
  ControllerSession session(1);  // never connects
  velmar::TfrListaRx window(*session.controller, {});
  window.resize(1000, 600);
  window.show();
  QApplication::processEvents();
  window.model().setEntries(syntheticEntries(rows), true);
  window.tableModel().sortBy(InboxModel::SentDate, false);
  QApplication::processEvents();
  if (window.tableModel().rowCount() != rows) throw std::runtime_error("the window does not show every row");
  return peakRssMib();
}

double queryRatio(int entries, const fs::path& scratch) {
  const fs::path file = scratch / "inbox_bench_file.txt";
  std::ofstream(file) << "a small file waiting in the mailbox\n";
  ExchangeServer server({.setup = {{{"deliver", "DEMO", "BRUNO", "ANA", file.string(), "--subject", "bench",
                                     "--count", std::to_string(entries)}}}});
  ControllerSession session(server.port());
  setUpUser(session, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);

  velmar::TfrListaRx window(*session.controller, {});
  window.resize(1000, 600);
  window.show();
  QApplication::processEvents();
  std::vector<double> headless, shown;
  for (int run = 0; run < 3; ++run) {
    InboxModel model;
    velmar::HeadlessInboxListingHost host;
    velmar::InboxListing listing(*session.controller, model, host);
    listing.v_Filtros = window.fields();
    listing.v_Expurgo = window.purgeFilter();
    auto t0 = Clock::now();
    if (listing.p_ConsultaArq() != velmar::QueryOutcome::Rows) throw std::runtime_error("the headless query failed");
    headless.push_back(msSince(t0));
    if (model.rowCount() != static_cast<std::size_t>(entries)) throw std::runtime_error("the headless query missed rows");

    t0 = Clock::now();
    window.perform(velmar::Command::RefreshButton);
    QApplication::processEvents();
    shown.push_back(msSince(t0));
    if (window.tableModel().rowCount() != entries) throw std::runtime_error("the window missed rows");
  }
  return median(shown, "window query") / median(headless, "headless query");
}

// The window's rows are synthetic entries (no server): the figure concerns
// the sort alone.
double sortRatio(int entries) {
  ControllerSession session(1);  // never connects
  velmar::TfrListaRx window(*session.controller, {});
  window.resize(1000, 600);
  window.show();
  QApplication::processEvents();
  window.model().setEntries(syntheticEntries(entries), true);
  QApplication::processEvents();

  // The same cells in a standard item model, sorted by a proxy.
  const InboxModel& rows = window.model();
  QStandardItemModel standard(entries, static_cast<int>(rows.columnCount()));
  for (int r = 0; r < entries; ++r)
    for (std::size_t c = 0; c < rows.columnCount(); ++c) {
      auto* item = new QStandardItem(QString::fromStdString(rows.cellText(static_cast<std::size_t>(r), c)));
      if (c == InboxModel::Size) item->setData(static_cast<qlonglong>(rows.entry(static_cast<std::size_t>(r)).v_Tamanho), Qt::UserRole);
      if (c == InboxModel::SentDate)
        item->setData(QDateTime::fromString(item->text(), QStringLiteral("dd/MM/yyyy HH:mm:ss")), Qt::UserRole);
      if (c == InboxModel::Name) item->setData(item->text().toCaseFolded(), Qt::UserRole);
      standard.setItem(r, static_cast<int>(c), item);
    }
  QSortFilterProxyModel proxy;
  proxy.setSourceModel(&standard);
  proxy.setSortRole(Qt::UserRole);
  const int columns[] = {InboxModel::SentDate, InboxModel::Size, InboxModel::Name};
  std::vector<double> theirs, ours;
  for (int run = 0; run < 3; ++run) {
    auto t0 = Clock::now();
    for (int c : columns)
      for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) proxy.sort(c, order);
    theirs.push_back(msSince(t0));
    t0 = Clock::now();
    for (int c : columns)
      for (bool descending : {false, true}) window.tableModel().sortBy(c, descending);
    ours.push_back(msSince(t0));
  }
  return median(theirs, "proxy sorts") / median(ours, "window sorts");
}

double receiveRatio(int files, const fs::path& scratch) {
  const fs::path file = scratch / "inbox_bench_4k.bin";
  std::ofstream(file, std::ios::binary) << std::string(4096, 'v');
  ExchangeServer server({.setup = {{{"deliver", "DEMO", "BRUNO", "ANA", file.string(), "--subject", "bench",
                                     "--count", std::to_string(files)}}}});
  ControllerSession session(server.port());
  velmar::SessionTransfers transfers(*session.controller);
  setUpUser(session, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  velmar::TfrListaRx window(*session.controller, {});
  window.resize(1000, 600);
  window.show();
  QApplication::processEvents();
  session.controller->config().v_RegCfgCliente.v_TrataArqRxExistente = velmar::rxe_Suprime;

  std::vector<double> headless, shown;
  for (int run = 0; run < 3; ++run) {
    // Every file from the headless command: the query, all marked.
    InboxModel model;
    velmar::HeadlessInboxListingHost listingHost;
    velmar::InboxListing listing(*session.controller, model, listingHost);
    listing.v_Filtros = window.fields();
    listing.v_Filtros.v_Status = velmar::rxQualquer;
    if (listing.p_ConsultaArq() != velmar::QueryOutcome::Rows) throw std::runtime_error("the query failed");
    listing.p_MarcaTodos();
    velmar::HeadlessInboxHost host;
    velmar::InboxActions actions(*session.controller, model, host);
    auto t0 = Clock::now();
    const velmar::InboxReceptionResult r = actions.p_ReceberArquivos();
    headless.push_back(msSince(t0));
    if (r.v_QtdRxOk != files) throw std::runtime_error("a headless reception failed: " + session.errorLog());

    // Every file again, from the window: the query shows them, all marked.
    window.cbStatus()->setCurrentIndex(0);
    window.perform(velmar::Command::RefreshButton);
    window.tableModel().p_SelecionarTodos(true);
    if (window.model().marks().v_QtdMarcados() != static_cast<std::size_t>(files))
      throw std::runtime_error("the window did not mark every file");
    t0 = Clock::now();
    window.perform(velmar::Command::ReceiveButton);
    QApplication::processEvents();
    shown.push_back(msSince(t0));
    if (window.lastReception().v_QtdRxOk != files) throw std::runtime_error("the window received fewer files");
  }
  return median(shown, "window reception") / median(headless, "headless reception");
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseBenchOptions(argc, argv, "window_inbox_bench");
  if (!options) return 2;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  velmar::setMessagePresenter(std::make_unique<Quiet>());
  try {
    const fs::path scratch = fs::absolute(fs::path(options->scratch) / "window_inbox");
    fs::create_directories(scratch);
    const double peak = peakWithRows(100000);
    const double query = queryRatio(options->quick ? 1000 : 100000, scratch);
    const double sort = sortRatio(100000);
    const double receive = receiveRatio(options->quick ? 30 : 1000, scratch);
    fs::remove_all(scratch);
    std::printf("RATIO inbox_query_100k_vs_headless %.2f\n", query);
    std::printf("RATIO inbox_sort_100k_vs_qsortfilterproxy %.2f\n", sort);
    std::printf("PEAK_RSS_MIB inbox_100k_rows %.1f\n", peak);
    std::printf("RATIO inbox_receive_1000_vs_headless %.2f\n", receive);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_inbox_bench: %s\n", e.what());
    return 1;
  }
  velmar::setMessagePresenter(nullptr);
  return 0;
}
