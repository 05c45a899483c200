// Session figures.
//  - Identification (2053) round trips over loopback against a real exchange
//    server started here: through the engine's transaction frame, and beside
//    it, against the same server and interleaved one for one, a minimal
//    blocking client doing only the record encoding, compression, send,
//    receive, expansion and decoding. Wall-clock latencies; the figures are
//    ours ÷ minimal at the median and the 99th percentile (lower is better).
//  - Identifications through the session controller (its busy rule,
//    transaction hooks and signals around the engine) against the engine
//    called directly, two sessions on the same server, interleaved one for
//    one: the engine's median ÷ the controller's (higher is faster; 1.0 is
//    no cost).
//  - The packet framer fed a long recorded stream of compressed packets in
//    chunks of random sizes (1..16384 bytes) against the packet codec alone
//    expanding the same packets (processor time; higher is faster).
//   session_bench --corpus DIR --mode quick|full --scratch DIR
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "compression/packet_block_codec.h"
#include "wire/packet_framer.h"
#include "wire/packet_wire.h"
#include "wire/received_blocks.h"
#include "wire/transaction_table.h"

// The exchange server and session helpers of the tests find the server
// program in the build folder; here that is the folder above this program's.
#include "../tests/support/controller_fixture.h"
#include "../tests/support/exchange_server.h"
#include "../tests/support/packet_client.h"
#include "../tests/support/session_fixture.h"
#include "transport/socket_component.h"
#include "bench_options.h"

namespace {

using velmar::T_InfoMaquina;
using velmar::T_Pacote;
using velmar::T_RegTransacao;

double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  const std::size_t at = std::min(samples.size() - 1, static_cast<std::size_t>(p * static_cast<double>(samples.size())));
  return samples[at];
}

T_InfoMaquina identification() {
  T_InfoMaquina info;
  info.v_NomeMaquina = "BANCADA";
  info.v_VersaoProgRemoto = {1, 2, 3, 4};
  info.v_Apontador = 255;
  info.v_SessaoCript = true;
  return info;
}

void roundTripFigures(int roundTrips) {
  velmar::test::ExchangeServer server;
  velmar::test::Session session(server.port());
  velmar::TfrCliente& engine = *session.engine;
  velmar::test::PacketClient minimal(server.port());
  const T_InfoMaquina info = identification();

  auto ours = [&] {
    const T_RegTransacao tx = velmar::makeTransacao(velmar::c_TipoRegPedido, info);
    T_RegTransacao rx;
    engine.p_ExecutaTransacao(engine.SockSincrono(), velmar::TransactionCode::IdentificaMaquina, nullptr, rx,
                              tx);
    if (rx.v_TipoReg == velmar::c_TipoRegErro)
      throw std::runtime_error("the engine's identification failed: " + session.errorLog());
    return velmar::payloadAs<T_InfoMaquina>(rx).v_SocketConexaoServidor;
  };
  auto blocking = [&] {
    const T_RegTransacao rx =
        minimal.transact(velmar::TransactionCode::IdentificaMaquina, velmar::c_TipoRegPedido, info);
    if (rx.v_TipoReg == velmar::c_TipoRegErro) throw std::runtime_error("the minimal identification failed");
    return velmar::payloadAs<T_InfoMaquina>(rx).v_SocketConexaoServidor;
  };

  // The first of ours connects (and identifies the station); both sides warm up.
  for (int i = 0; i < 50; ++i) {
    ours();
    blocking();
  }
  std::vector<double> oursUs, minimalUs;
  oursUs.reserve(static_cast<std::size_t>(roundTrips));
  minimalUs.reserve(static_cast<std::size_t>(roundTrips));
  using Clock = std::chrono::steady_clock;
  auto timed = [](auto&& work) {
    const auto t0 = Clock::now();
    work();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  };
  // Interleaved, so that whatever else loads the machine weighs on both.
  for (int i = 0; i < roundTrips; ++i) {
    oursUs.push_back(timed(ours));
    minimalUs.push_back(timed(blocking));
  }
  const double oursP50 = percentile(oursUs, 0.50), minP50 = percentile(minimalUs, 0.50);
  const double oursP99 = percentile(oursUs, 0.99), minP99 = percentile(minimalUs, 0.99);
  std::fprintf(stderr, "identification round trip (us): ours p50 %.1f p99 %.1f; minimal p50 %.1f p99 %.1f\n",
               oursP50, oursP99, minP50, minP99);
  std::printf("RATIO identify_roundtrip_p50_vs_blocking_client %.2f\n", oursP50 / minP50);
  std::printf("RATIO identify_roundtrip_p99_vs_blocking_client %.2f\n", oursP99 / minP99);
  std::printf("LATENCY_US identify_roundtrip_p50 %.1f\n", oursP50);
}

void controllerFigure(int identifications) {
  velmar::test::ExchangeServer server;
  velmar::test::Session direct(server.port());
  velmar::test::ControllerSession controlled(server.port());
  velmar::TfrCliente& engine = *direct.engine;
  velmar::SessionController& controller = *controlled.controller;
  // A receiver on every signal, as a window would have.
  velmar::test::SignalRecorder recorder(controller);

  auto viaEngine = [&] {
    if (!engine.f_AtualizaInformacoesEstacao(nullptr))
      throw std::runtime_error("the engine's identification failed: " + direct.errorLog());
  };
  auto viaController = [&] {
    if (!controller.identify())
      throw std::runtime_error("the controller's identification failed: " + controlled.errorLog());
    recorder.events.clear();
  };
  // The first of each connects; both warm up.
  for (int i = 0; i < 50; ++i) {
    viaEngine();
    viaController();
  }
  using Clock = std::chrono::steady_clock;
  auto timed = [](auto&& work) {
    const auto t0 = Clock::now();
    work();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  };
  std::vector<double> engineUs, controllerUs;
  for (int i = 0; i < identifications; ++i) {
    engineUs.push_back(timed(viaEngine));
    controllerUs.push_back(timed(viaController));
  }
  const double engineP50 = percentile(engineUs, 0.50), controllerP50 = percentile(controllerUs, 0.50);
  std::fprintf(stderr, "identification (us): engine p50 %.1f p99 %.1f; controller p50 %.1f p99 %.1f\n", engineP50,
               percentile(engineUs, 0.99), controllerP50, percentile(controllerUs, 0.99));
  std::printf("RATIO controller_vs_engine_identify %.2f\n", engineP50 / controllerP50);
}

// A packet's information area as the server sends it: text-like, of any size
// up to a whole area, compressed.
struct Recorded {
  std::vector<std::uint8_t> stream;             // every packet's wire bytes, back to back
  std::vector<std::vector<std::uint8_t>> infos;  // each packet's compressed information
  std::vector<std::uint16_t> codes;
};

Recorded recordStream(int packets, std::mt19937& rng) {
  static const char* const words[] = {"arquivo", "mensagem", "contexto", "usuario", "caixa",
                                      "servidor", "remessa",  "2053",     "E",       "\r\n"};
  Recorded r;
  const auto log = [](const std::string& line) { throw std::runtime_error(line); };
  for (int i = 0; i < packets; ++i) {
    T_Pacote p;
    p.v_CodTransacao = static_cast<std::uint16_t>(velmar::kPrimeiraTransacao + rng() % 120);
    if (!velmar::serverSendsCompressed(p.v_CodTransacao))
      p.v_CodTransacao = velmar::wireCode(velmar::TransactionCode::ListaCodigosGrupos);
    p.v_TipoReg = '1';
    const std::size_t size = rng() % 4 == 0 ? rng() % 256 : rng() % (velmar::kInfoAreaSize + 1);
    std::size_t n = 0;
    while (n < size) {
      const char* w = rng() % 8 == 0 ? nullptr : words[rng() % std::size(words)];
      if (w) {
        for (; *w && n < size; ++w) p.v_InfoPacote[n++] = static_cast<std::uint8_t>(*w);
      } else {
        p.v_InfoPacote[n++] = static_cast<std::uint8_t>(rng());
      }
    }
    p.v_TamInfo = static_cast<std::uint16_t>(size);
    std::vector<std::uint8_t> wire;
    velmar::appendPacketToWire(p, true, wire, log);
    r.infos.emplace_back(wire.begin() + velmar::kPacketHeaderSize, wire.end());
    r.codes.push_back(p.v_CodTransacao);
    r.stream.insert(r.stream.end(), wire.begin(), wire.end());
  }
  return r;
}

void framerFigure(int packets, int runs) {
  std::mt19937 rng(20260412);
  const Recorded rec = recordStream(packets, rng);
  std::vector<std::size_t> chunks;
  for (std::size_t done = 0; done < rec.stream.size();) {
    const std::size_t n = std::min<std::size_t>(1 + rng() % 16384, rec.stream.size() - done);
    chunks.push_back(n);
    done += n;
  }
  const auto log = [](const std::string& line) { throw std::runtime_error(line); };
  T_Pacote packet;
  std::size_t checksum = 0;

  auto codecOnly = [&] {
    for (const auto& info : rec.infos) {
      std::memcpy(packet.v_InfoPacote.data(), info.data(), info.size());
      std::uint16_t length = static_cast<std::uint16_t>(info.size());
      velmar::codePacketBlock(velmar::PacketBlockDirection::Expand, packet.v_InfoPacote, length, log);
      checksum += length;
    }
  };
  velmar::t_ListaDadosRx list;
  auto framer = [&] {
    std::size_t at = 0, taken = 0;
    for (const std::size_t n : chunks) {
      list.p_PoeBloco(std::span(rec.stream.data() + at, n));
      at += n;
      for (;;) {
        const velmar::t_Corte c = velmar::f_RecebePacoteDaFilaDeBlocos(list, packet, true, log);
        if (c.v_Resultado == velmar::t_ResultadoCorte::Incompleto) break;
        if (c.v_Resultado != velmar::t_ResultadoCorte::Pacote || packet.v_CodTransacao != rec.codes[taken])
          throw std::runtime_error("the framer lost step with the recorded stream");
        ++taken;
        checksum += packet.v_TamInfo;
      }
    }
    if (taken != rec.infos.size()) throw std::runtime_error("the framer did not take every packet");
  };
  double bestCodec = 1e99, bestFramer = 1e99;
  for (int i = 0; i < runs; ++i) {
    double t0 = threadSeconds();
    codecOnly();
    bestCodec = std::min(bestCodec, threadSeconds() - t0);
    t0 = threadSeconds();
    framer();
    bestFramer = std::min(bestFramer, threadSeconds() - t0);
  }
  std::fprintf(stderr, "framer: %zu packets, %.1f MiB in %zu chunks; codec %.3f s, framer %.3f s (%zu)\n",
               rec.infos.size(), static_cast<double>(rec.stream.size()) / (1 << 20), chunks.size(),
               bestCodec, bestFramer, checksum % 10);
  std::printf("RATIO framer_vs_codec_only %.2f\n", bestCodec / bestFramer);
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseBenchOptions(argc, argv, "session_bench");
  if (!options) return 2;
  const bool quick = options->quick;
  try {
    roundTripFigures(quick ? 200 : 10000);
    controllerFigure(quick ? 200 : 5000);
    framerFigure(quick ? 300 : 4000, quick ? 2 : 3);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "session_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
