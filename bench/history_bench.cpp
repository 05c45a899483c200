// History figures, on a generated history of sent files (full: 100,000
// lines, about 22 MB; quick: 10,000), a tenth of the lines past retention:
//  - RATIO history_read_purge_vs_mawk: mawk splitting the file at ";",
//    parsing the date of column 4 and writing the kept and the purged lines
//    to two files, against the whole reading of the history (legacy check,
//    header, purge file, fsynced rewrite, decoded rows). Both outputs are
//    compared; medians of 3. Higher is better (goal >= 1).
//  - RATIO history_append_vs_plain_append: 10,000 writer calls (quick:
//    2,000) appending to that file against open, write, close of the same
//    lines. Lower is better (goal <= 3).
//   history_bench --corpus DIR --mode quick|full --scratch DIR
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_options.h"
#include "mailboxes/history_file.h"
#include "mailboxes/history_reading.h"

namespace fs = std::filesystem;
using velmar::HistoryKind;

namespace {

const velmar::TDateTime kHoje = *velmar::encodeDateTime({2026, 6, 30, 12, 0, 0, 0});

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

velmar::T_RegHistSaida record(int i) {
  velmar::T_RegHistSaida r;
  r.v_Contexto = "DEMO";
  r.v_NomeArquivo = "/home/ana/Documentos/Relatorios/2026/relatorio-de-vendas-" + std::to_string(i) + ".pdf";
  r.v_Descricao = "Relatório de vendas da filial " + std::to_string(i % 97) + " para conferência";
  r.v_Destinatario = i % 3 ? "BRUNO" : "EQUIPE";
  r.v_TamArquivo = 1000u + static_cast<unsigned>(i) * 37u;
  r.v_DataArquivo = velmar::encodeDosDateTime({2026, 1 + i % 6, 1 + i % 28, 10, 20, 30, 0});
  r.v_DirDnload = "C:\\Recebidos\\Relatorios";
  r.v_Origem = "ANA";
  // One line in ten is older than the 30 days kept.
  r.v_DataEnvio = kHoje - (i % 10 == 0 ? 40 + i % 20 : i % 25) - 0.25;
  r.v_IsnArquivo = 100000 + i;
  r.v_Recibo = "Recibo" + std::to_string(i) + ".EMF";
  r.v_Operador = "OPER";
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double seconds(const std::chrono::steady_clock::time_point& t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<BenchOptions> o = parseBenchOptions(argc, argv, "history_bench");
  if (!o) return 2;
  try {
    const fs::path dir = fs::absolute(o->scratch) / "history_bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const int linhas = o->quick ? 10000 : 100000;
    velmar::HistorySettings settings;
    settings.outgoingFile = (dir / "VelmarCl_LHS.csv").string();
    settings.incomingFile = (dir / "VelmarCl_LHE.csv").string();
    settings.purgeFolder = (dir / "expurgo").string();
    settings.outgoingDays = 30;
    settings.separator = ';';
    std::string conteudo = velmar::historyHeader(HistoryKind::Outgoing, ';') + "\r\n" +
                           velmar::historyTitlesLine(HistoryKind::Outgoing, ';') + "\r\n";
    for (int i = 0; i < linhas; ++i) conteudo += velmar::outgoingHistoryLine(record(i), ';', kHoje) + "\r\n";
    const fs::path original = dir / "original.csv";
    std::ofstream(original, std::ios::binary) << conteudo;
    std::fprintf(stderr, "history of %d lines, %.1f MB\n", linhas, conteudo.size() / 1e6);

    // mawk: kept lines and purged ones (dates "dd/mm/yyyy[ hh:mm:ss]" in
    // column 4, compared as yyyymmdd with the cut-off 30 days before today).
    const std::string corte = "20260531";
    const std::string awk =
        "mawk -F';' -v corte=" + corte + " -v kept='" + (dir / "awk_kept.csv").string() + "' -v purged='" +
        (dir / "awk_purged.csv").string() +
        "' 'NR<=2{print > kept; next} {d=substr($4,7,4) substr($4,4,2) substr($4,1,2); "
        "if (d < corte) print > purged; else print > kept}' '" + original.string() + "'";
    std::vector<double> mawk, nossos;
    velmar::HistoryReading lido;
    for (int run = 0; run < 3; ++run) {
      auto t0 = std::chrono::steady_clock::now();
      if (std::system(awk.c_str()) != 0) throw std::runtime_error("mawk failed (is it installed?)");
      mawk.push_back(seconds(t0));
      fs::copy_file(original, settings.outgoingFile, fs::copy_options::overwrite_existing);
      fs::remove_all(settings.purgeFolder);
      t0 = std::chrono::steady_clock::now();
      lido = velmar::p_RecuperaHistorico(HistoryKind::Outgoing, settings, {.now = kHoje}, {});
      nossos.push_back(seconds(t0));
    }
    if (readAll(settings.outgoingFile) != readAll(dir / "awk_kept.csv") ||
        readAll(lido.purgeFile) != readAll(dir / "awk_purged.csv"))
      throw std::runtime_error("the kept or purged lines differ from mawk's");
    std::fprintf(stderr, "read and purge: mawk %.3f s, ours %.3f s (%zu purged, %zu rows)\n", median(mawk),
                 median(nossos), lido.purged, lido.rows.size());
    std::printf("RATIO history_read_purge_vs_mawk %.2f\n", median(mawk) / median(nossos));

    // Appends.
    const int chamadas = o->quick ? 2000 : 10000;
    std::vector<std::string> novas;
    for (int i = 0; i < chamadas; ++i) novas.push_back(velmar::outgoingHistoryLine(record(i), ';', kHoje) + "\r\n");
    std::vector<double> escritor, simples;
    for (int run = 0; run < 3; ++run) {
      fs::copy_file(original, settings.outgoingFile, fs::copy_options::overwrite_existing);
      velmar::HistoryFiles w([&] { return settings; }, {}, [] { return kHoje; });
      auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < chamadas; ++i)
        if (!w.f_GravaHistoricoSaida(record(i))) throw std::runtime_error("an append failed");
      escritor.push_back(seconds(t0));
      const fs::path plano = dir / "plain.csv";
      fs::copy_file(original, plano, fs::copy_options::overwrite_existing);
      t0 = std::chrono::steady_clock::now();
      for (const std::string& l : novas) {
        const int fd = ::open(plano.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0 || ::write(fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) throw std::runtime_error("write");
        ::close(fd);
      }
      simples.push_back(seconds(t0));
      if (readAll(plano) != readAll(settings.outgoingFile)) throw std::runtime_error("appended files differ");
    }
    std::fprintf(stderr, "%d appends: writer %.3f s, open/write/close %.3f s\n", chamadas, median(escritor),
                 median(simples));
    std::printf("RATIO history_append_vs_plain_append %.2f\n", median(escritor) / median(simples));
    fs::remove_all(dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "history_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
