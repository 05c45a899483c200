// List window figures (offscreen platform).
//  - LATENCY_MS list_fill_100k: 100,000 rows of 23 columns set into a list
//    window until it is shown (laid out and painted once); goal <= 700.
//  - LATENCY_MS list_sort_100k_date: a header click on a date column until
//    the rows are in order and painted (the order checked afterwards); goal
//    <= 250.
//  - PEAK_RSS_MIB list_100k: the process's peak resident size with the
//    filled and sorted window; goal <= 160.
//  - RATIO csv_export_100k_vs_python: Python's csv writer writing the same
//    rows (timed inside Python) over the window's export of the marked rows
//    to a .csv file; Python then reads our file back and compares it cell by
//    cell (CHECK csv_export_100k_readback). Best of three runs on each side. Goal >= 2.0.
// Quick mode: 2,000 rows.
//   window_list_bench --corpus DIR --mode quick|full --scratch DIR
#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/command_output.h"
#include "bench_options.h"
#include "gui/custom_mdi_child.h"
#include "gui/list_table_model.h"
#include "mailboxes/text_list_model.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

constexpr std::size_t kColumns = 23;
constexpr std::size_t kDate = 6;

std::vector<velmar::ListColumn> outboxLikeColumns() {
  std::vector<velmar::ListColumn> c = {{"Nome"}, {"Assunto"}, {"Destinatário"}, {"Situação"}, {"Caminho"},
                                       {"Tamanho", velmar::ColumnKind::Integer}, {"Data", velmar::ColumnKind::Date}};
  while (c.size() < kColumns) c.push_back({"Campo " + std::to_string(c.size())});
  return c;
}

// Row `r`: texts of every kind, some needing quotes in a CSV file; dates in
// no order, a few empty or not dates.
std::vector<std::string> row(std::size_t r) {
  char buf[64];
  std::vector<std::string> cells;
  cells.reserve(kColumns);
  std::snprintf(buf, sizeof buf, "arquivo_%06zu.txt", r);
  cells.emplace_back(buf);
  cells.push_back(r % 10 == 0 ? "Assunto; com \"aspas\" " + std::to_string(r) : "Assunto do arquivo " + std::to_string(r));
  cells.emplace_back("EQUIPE;FINANCEIRO");
  cells.emplace_back(r % 3 == 0 ? "*Enviado Ok*" : "Não enviado");
  cells.push_back("/home/usuario/saida/lote_" + std::to_string(r % 100));
  cells.push_back(std::to_string((r * 7919u) % 5000000000u));
  const std::size_t k = (r * 2654435761u) % 1000003u;
  if (r % 50 == 0) cells.emplace_back();
  else if (r % 97 == 0) cells.emplace_back("pendente");
  else {
    std::snprintf(buf, sizeof buf, "%02zu/%02zu/%04zu %02zu:%02zu:%02zu", 1 + k % 28, 1 + (k / 28) % 12,
                  2000 + (k / 336) % 25, k % 24, (k / 7) % 60, (k / 11) % 60);
    cells.emplace_back(buf);
  }
  for (std::size_t c = cells.size(); c < kColumns; ++c) cells.push_back("v" + std::to_string((r + c) % 1000));
  return cells;
}

double peakRssMib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else out += static_cast<char>(c);
  }
  return out + '"';
}

constexpr const char* kPython = R"(
import csv, json, sys, time
expected = json.load(open(sys.argv[1], encoding='utf-8'))
best = None
for _ in range(3):
    t0 = time.perf_counter()
    with open(sys.argv[3], 'w', newline='', encoding='cp1252') as f:
        csv.writer(f, delimiter=';', lineterminator='\r\n').writerows(expected)
    t = time.perf_counter() - t0
    best = t if best is None or t < best else best
got = list(csv.reader(open(sys.argv[2], newline='', encoding='cp1252'), delimiter=';'))
bad = abs(len(got) - len(expected))
cells = 0
for a, b in zip(got, expected):
    bad += abs(len(a) - len(b))
    for x, y in zip(a, b):
        cells += 1
        bad += x != y
print('%.3f %d %d' % (best * 1000, cells, bad))
)";

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseBenchOptions(argc, argv, "window_list_bench");
  if (!options) return 2;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::size_t rows = options->quick ? 2000 : 100000;
  const fs::path scratch = fs::path(options->scratch) / "window_list";
  fs::create_directories(scratch);

  // Fill: the rows generated and set in chunks, the window made, shown and
  // painted.
  const auto t0 = Clock::now();
  auto list = std::make_shared<velmar::TextListModel>(outboxLikeColumns());
  constexpr std::size_t kChunk = 10000;
  for (std::size_t first = 0; first < rows; first += kChunk) {
    std::vector<std::vector<std::string>> chunk;
    for (std::size_t r = first; r < std::min(rows, first + kChunk); ++r) chunk.push_back(row(r));
    list->appendRows(chunk);
  }
  auto window = std::make_unique<velmar::TCustomMdiChild>(list);
  window->resize(1200, 700);
  window->show();
  QApplication::processEvents();
  const QPixmap shot = window->grab();
  const auto t1 = Clock::now();
  if (shot.isNull() || window->tableModel().rowCount() != static_cast<int>(rows)) {
    std::fprintf(stderr, "window_list_bench: the window was not filled\n");
    return 1;
  }
  std::printf("LATENCY_MS list_fill_100k %.1f\n", ms(t0, t1));

  // Sort: a click on the date column's header (the first click ascends).
  QHeaderView* header = window->lvArquivos()->horizontalHeader();
  const auto t2 = Clock::now();
  emit header->sectionClicked(static_cast<int>(kDate));
  window->lvArquivos()->viewport()->grab();
  const auto t3 = Clock::now();
  const auto& order = window->tableModel().order();
  for (std::size_t p = 1; p < order.size(); ++p) {
    if (list->sortKey(order[p], kDate) < list->sortKey(order[p - 1], kDate)) {
      std::fprintf(stderr, "window_list_bench: rows %zu and %zu out of order\n", p - 1, p);
      return 1;
    }
  }
  std::printf("LATENCY_MS list_sort_100k_date %.1f\n", ms(t2, t3));
  std::printf("PEAK_RSS_MIB list_100k %.1f\n", peakRssMib());

  // Export of every row against Python's csv writer.
  window->p_SelecionarTodos(true);
  const fs::path ours = scratch / "ours.csv", theirs = scratch / "python.csv", expected = scratch / "rows.json";
  {
    std::ofstream json(expected, std::ios::binary);
    json << '[';
    auto line = [&](auto&& cell) {
      json << '[';
      for (std::size_t c = 0; c < kColumns; ++c) json << (c ? "," : "") << jsonString(cell(c));
      json << ']';
    };
    line([&](std::size_t c) { return list->columns()[c].title; });
    for (const std::size_t r : order) json << ',', line([&](std::size_t c) { return list->cellText(r, c); });
    json << "]\n";
  }
  double best = 1e300;
  for (int run = 0; run < 3; ++run) {
    const auto a = Clock::now();
    if (!window->f_SalvaListaEmArquivo(ours)) return 1;
    best = std::min(best, ms(a, Clock::now()));
  }
  const fs::path script = scratch / "csv_writer.py";
  std::ofstream(script) << kPython;
  const std::string answer = velmar::test::commandOutput("python3 '" + script.string() + "' '" + expected.string() + "' '" +
                                       ours.string() + "' '" + theirs.string() + "'");
  double pythonMs = 0;
  long long cells = 0, bad = -1;
  if (std::sscanf(answer.c_str(), "%lf %lld %lld", &pythonMs, &cells, &bad) != 3) {
    std::fprintf(stderr, "window_list_bench: python answered '%s'\n", answer.c_str());
    return 1;
  }
  std::fprintf(stderr, "csv export of %zu rows: ours %.1f ms, python %.1f ms\n", rows, best, pythonMs);
  std::fprintf(stderr, "python read back %lld cells, %lld mismatches\n", cells, bad);
  std::printf("CHECK csv_export_100k_readback %s\n", bad == 0 ? "ok" : "failed");
  std::printf("RATIO csv_export_100k_vs_python %.2f\n", pythonMs / best);
  fs::remove(ours), fs::remove(theirs), fs::remove(expected), fs::remove(script);
  return bad == 0 ? 0 : 1;
}
