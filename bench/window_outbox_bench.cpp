// Outbox figures (offscreen platform).
//  - outbox_add_10000_files: a wildcard reference typed in the outbox
//    window and added ("Adicionar", the question answered Yes) until every
//    row is shown in the list.
//  - outbox_add_10000_files_core: the same addition to the outbox model
//    alone, headless: the search, a key per row, the fragmentation limit
//    (from the configuration: not logged on) and the rows filled and marked.
//  Wall-clock milliseconds, the median of five runs, each into an empty
//  list. Full mode: 10,000 files; quick mode: 2,000, only to show the
//  figures are printed.
//   window_outbox_bench --corpus DIR --mode quick|full --scratch DIR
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
#include <QLineEdit>

#include "../tests/support/controller_fixture.h"
#include "bench_options.h"
#include "common/message_box.h"
#include "config/client_configuration.h"
#include "gui/list_table_model.h"
#include "gui/outbox_window.h"
#include "mailboxes/outbox_additions.h"

namespace {

namespace fs = std::filesystem;

// Answers Yes to the wildcard question.
class YesToAll : public velmar::MessagePresenter {
 public:
  velmar::MessageResult show(const std::string&, velmar::MessageKind kind, const std::string&, int,
                             velmar::MessageAlignment) override {
    return kind == velmar::MessageKind::Question ? velmar::MessageResult::Yes : velmar::MessageResult::Close;
  }
};

fs::path makeFiles(int files, const fs::path& scratch) {
  const fs::path folder = scratch / "outbox_add";
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "arquivo%05d.txt", i);
    std::ofstream(folder / name) << "a small file for the outbox " << i << '\n';
  }
  return folder;
}

double median(std::vector<double> ms, const char* what, int files) {
  std::sort(ms.begin(), ms.end());
  std::fprintf(stderr, "%s of %d files (ms): best %.1f median %.1f worst %.1f\n", what, files, ms.front(),
               ms[ms.size() / 2], ms.back());
  return ms[ms.size() / 2];
}

double coreMedianMs(int files, const fs::path& folder, velmar::test::ControllerSession& session) {
  velmar::ConfiguracaoCliente& config = session.controller->config();
  const velmar::OutboxAddition addition = velmar::f_AdicaoPadrao(
      config.v_RegCfgCliente, (folder / "*.txt").string(), "Assunto", false, "", "BRUNO;ANA");
  std::vector<double> ms;
  for (int run = 0; run < 5; ++run) {
    velmar::OutboxModel model;
    std::vector<std::string> messages;
    velmar::OutboxAdditionHost host{model, *session.controller, {},
                                    [&](const std::string& t) { messages.push_back(t); }};
    const auto t0 = std::chrono::steady_clock::now();
    const velmar::OutboxAdditionResult r = velmar::p_AdicionaReferencia(host, addition);
    const auto t1 = std::chrono::steady_clock::now();
    if (!messages.empty()) throw std::runtime_error("the addition reported: " + messages.front());
    if (r.v_Linhas.size() != static_cast<std::size_t>(files) || model.markedRows().size() != r.v_Linhas.size())
      throw std::runtime_error("the addition gave " + std::to_string(r.v_Linhas.size()) + " rows");
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return median(std::move(ms), "core add", files);
}

double windowMedianMs(int files, const fs::path& folder, velmar::test::ControllerSession& session) {
  std::vector<double> ms;
  for (int run = 0; run < 5; ++run) {
    fs::remove_all(session.root / "Orv");
    velmar::TfrListaTx window(*session.controller, session.root / "Orv/Velmarion/VelmarCl.LCS", {});
    window.resize(1000, 600);
    window.show();
    QApplication::processEvents();
    window.edDestino()->setEnabled(true);
    window.edDestino()->setText(QStringLiteral("BRUNO;ANA"));
    window.cbRefEntrada()->setEditText(QString::fromStdString((folder / "*.txt").string()));
    const auto t0 = std::chrono::steady_clock::now();
    window.p_Adicionar();
    QApplication::processEvents();
    const auto t1 = std::chrono::steady_clock::now();
    if (window.tableModel().rowCount() != files)
      throw std::runtime_error("the window shows " + std::to_string(window.tableModel().rowCount()) + " rows");
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return median(std::move(ms), "window add", files);
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseBenchOptions(argc, argv, "window_outbox_bench");
  if (!options) return 2;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  velmar::setMessagePresenter(std::make_unique<YesToAll>());
  try {
    const int files = options->quick ? 2000 : 10000;
    const fs::path folder = makeFiles(files, fs::path(options->scratch));
    velmar::test::ControllerSession session(1);  // never connects: not logged on
    session.controller->config().v_RegCfgCliente.v_DirTmpRx = (session.root / "tmprx").string();
    const double window = windowMedianMs(files, folder, session);
    const double core = coreMedianMs(files, folder, session);
    fs::remove_all(folder);
    std::printf("LATENCY_MS outbox_add_10000_files %.1f\n", window);
    std::printf("LATENCY_MS outbox_add_10000_files_core %.1f\n", core);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_outbox_bench: %s\n", e.what());
    return 1;
  }
  velmar::setMessagePresenter(nullptr);
  return 0;
}
