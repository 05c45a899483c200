// Transmission and reception of files through the real `velmar-server serve`
// over loopback: the control connection's transactions, the raw bytes on a
// transfer connection, cuts and resumes, and the refusals.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "../support/exchange_server.h"
#include "../support/file_transfer_client.h"
#include "../support/packet_client.h"
#include "compression/stream_compressor.h"
#include "wire/session_records.h"
#include "wire/transfer_records.h"

namespace velmar::server {
namespace {

using test::ExchangeServer;
using test::PacketClient;
using Bytes = std::vector<std::uint8_t>;

// Drives a running server through whole-file transmissions and receptions over loopback. A
// transmission is: announce ("5"); bind a transfer connection with 2086 and upload past what the
// server already holds; wait for the 2084 acknowledgement; then the final step ("1"). A reception
// is 2013, then 2087 from an offset, the raw bytes, and a 2085 control packet counting what was
// sent. The helpers keep that order and return raw answers, so tests can check a refusal at each
// step. Servers started with fault options cut, flip, withhold or throttle transfers so that
// resumes and checks get exercised.
constexpr const char* c_Carla = "CARLA";
constexpr const char* c_CarlaPassword = "carla-1";

// Bytes drawn one per mt19937 call from the seed, so the same seed always gives the same file.
Bytes randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(size);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

// XOR of each byte times its 1-based position, sent as the final step's checksum.
std::uint32_t checksumOf(const Bytes& b) {
  std::uint32_t sum = 0, k = 0;
  for (std::uint8_t x : b) sum ^= x * ++k;
  return sum;
}

std::uint32_t crcOf(const Bytes& b) {
  return static_cast<std::uint32_t>(::crc32(0, b.data(), static_cast<uInt>(b.size())));
}

using test::ControlConnection;
using test::TransferConnection;
using test::transferInfo;
using test::sizeOf;

int errorCode(const T_RegTransacao& answer) { return test::errorCodeOf(answer); }

// A control connection of the demo context.
struct Control : ControlConnection {
  // The optional restart code is sent at logon; the resume tests use it to bind a new session to a
  // cut transfer.
  Control(int port, const std::string& user, const std::string& password, const std::string& restartCode = {})
      : ControlConnection(port, user, password, ExchangeServer::kContext, restartCode) {}
};
using Transfer = TransferConnection;

// Announcement of a whole, uncompressed file: a path-qualified name, the size in the low 32 bits
// only, the data's CRC and the legacy type. Tests that need more set the fields themselves.
t_RegArqTransm announcement(const Bytes& data, const std::string& name, const std::string& to) {
  t_RegArqTransm tx;
  tx.v_NomeArquivo = "C:\\Dados\\" + name;
  tx.v_Descricao = "assunto de " + name;
  tx.v_LowTamArquivo = static_cast<std::uint32_t>(data.size());
  tx.v_Destinatario = to;
  tx.v_Crc32 = static_cast<std::int32_t>(crcOf(data));
  tx.v_TipoCompac = t_TipoPacote::tpLegado;
  return tx;
}

// 2086 and the bytes from where the server resumes; true when the server
// acknowledged the whole file with 2084 "1".
bool sendBytes(Control& control, const t_RegRespTransm& started, const Bytes& data, int port,
               std::uint64_t* heldBefore = nullptr) {
  // The 2086 answer gives the size the server already holds, and only the bytes past it are sent.
  // After a cut at 1000000 of 3145728 bytes, the next call sends the remaining 2145728.
  Transfer t(port);
  const T_RegTransacao opened = control.c.transact(
      TransactionCode::InicializaUploadContinuo, c_TipoRegPedido,
      transferInfo(control.folder, started.v_NomeArqArmaz, t.id, data.size(), 0, t_TipoTxRx::txrxUpload));
  if (errorCode(opened) != 0) throw std::runtime_error("2086 refused: " + std::to_string(errorCode(opened)));
  const T_RespInfoArquivo info = payloadAs<T_RespInfoArquivo>(opened);
  const std::uint64_t held = sizeOf(info);
  if (heldBefore) *heldBefore = held;
  // With a zero file handle, no bytes are sent and only the acknowledgement is awaited.
  if (info.v_HandleArquivo != 0) {
    try {
      t.c.sendRaw(std::span(data).subspan(held));
    } catch (const std::runtime_error&) {
      return false;  // cut by the server
    }
  }
  // Waits 3 s on the control connection; a missing packet, or any packet other than a final 2084,
  // gives false.
  const auto ack = control.c.receive(std::chrono::milliseconds(3000));
  return ack && ack->v_CodTransacao == 2084 && ack->v_TipoReg == c_TipoRegFinal;
}

// The checksum and compressed size are those of the bytes uploaded.
T_RegTransacao finalStep(Control& control, t_RegArqTransm tx, const Bytes& data) {
  tx.v_CheckSum = static_cast<std::int32_t>(checksumOf(data));
  tx.v_LowTamCompactado = static_cast<std::uint32_t>(data.size());
  return control.c.transact(TransactionCode::Transmissao, c_TipoRegFinal, tx);
}

// Sends `data` whole; returns the ISN.
std::int32_t transmit(int port, const Bytes& data, const std::string& name, const std::string& to = "BRUNO") {
  // Runs a whole transmission as ANA in its own session, throwing at the first refusal.
  Control control(port, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  const t_RegArqTransm tx = announcement(data, name, to);
  const T_RegTransacao first = control.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx);
  if (first.v_TipoReg != c_TipoRegPedido) throw std::runtime_error("2004 \"5\" refused");
  const auto started = payloadAs<t_RegRespTransm>(first);
  if (!sendBytes(control, started, data, port)) throw std::runtime_error("upload not acknowledged");
  const T_RegTransacao done = finalStep(control, tx, data);
  if (done.v_TipoReg != c_TipoRegFinal) throw std::runtime_error("final step refused");
  return started.v_IsnArquivo;
}

// Sends the reception request for an ISN as the connection's user and returns the answer
// unchecked.
T_RegTransacao askReception(Control& control, std::int32_t isn) {
  t_RegArqReceber rq;
  rq.v_IsnArquivo = isn;
  return control.c.transact(TransactionCode::Recepcao, c_TipoRegPedido, rq);
}

// 2087 from `offset` and the bytes that come; `sentCount` gets the 2085 value.
Bytes fetchBytes(Control& control, const t_RegRespReceber& answer, std::uint64_t offset, int port,
                 std::int64_t* sentCount = nullptr, std::uint64_t* total = nullptr) {
  // The 2087 answer gives the whole file's size, so size - offset bytes are awaited; from offset
  // 799990 of 800000 that is 10.
  Transfer t(port);
  const T_RegTransacao opened =
      control.c.transact(TransactionCode::InicializaDownloadContinuo, c_TipoRegPedido,
                         transferInfo(control.folder, answer.v_NomeArqArmaz, t.id, 0, offset, t_TipoTxRx::txrxDnload));
  if (errorCode(opened) != 0) throw std::runtime_error("2087 refused: " + std::to_string(errorCode(opened)));
  const std::uint64_t size = sizeOf(payloadAs<T_RespInfoArquivo>(opened));
  if (total) *total = size;
  Bytes got = t.c.receiveBytes(size - offset, std::chrono::milliseconds(5000));
  // The 2085 packet counts only if it is a control record; a missing one, as after a cut or when
  // withheld, gives -1.
  const auto control2085 = control.c.receive(std::chrono::milliseconds(3000));
  if (sentCount)
    *sentCount = control2085 && control2085->v_TipoReg == c_TipoRegControle
                     ? decodeRecord<T_ControleDnloadContinuo>(
                           std::span<const std::uint8_t>(control2085->v_InfoPacote.data(), control2085->v_TamInfo))
                           .v_BytesEnviados
                     : -1;
  return got;
}

ExchangeServer::Options withCarla(std::vector<std::string> serveArgs = {}) {
  ExchangeServer::Options o;
  o.setup = {{{"add-user", "DEMO", c_Carla}, std::string(c_CarlaPassword) + "\n"}};
  // Any fault arguments are preceded by --test-faults; with none, the server runs without it.
  if (!serveArgs.empty()) {
    o.serveArgs = {"--test-faults"};
    o.serveArgs.insert(o.serveArgs.end(), serveArgs.begin(), serveArgs.end());
  }
  return o;
}

TEST(FileTransfer, FilesOfSeveralSizesArriveByteIdenticalAndOnlyForTheirAddressee) {
  ExchangeServer server(withCarla());
  const int port = server.port();
  // Sizes 0, 1 and 3 MiB + 7, each seeded by its size.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{3} * 1024 * 1024 + 7}) {
    SCOPED_TRACE(size);
    const Bytes data = randomBytes(size, static_cast<unsigned>(size));
    const std::string name = "arquivo" + std::to_string(size) + ".bin";

    // Before the final step the file is nobody's.
    Control ana(port, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
    // The addressee is given as "bruno", yet BRUNO receives the file below.
    const t_RegArqTransm tx = announcement(data, name, "bruno");
    const auto started =
        payloadAs<t_RegRespTransm>(ana.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx));
    ASSERT_GT(started.v_IsnArquivo, 0);
    // Nothing is held yet, and a restart code is issued already at the announcement.
    EXPECT_EQ(started.v_LowTamArqTemp, 0u);
    EXPECT_FALSE(started.v_CodRestart.empty());
    Control bruno(port, ExchangeServer::kUser, ExchangeServer::kUserPassword);
    // Before the upload, and after it until the final step, BRUNO's reception is answered with 5.
    EXPECT_EQ(errorCode(askReception(bruno, started.v_IsnArquivo)), 5);
    ASSERT_TRUE(sendBytes(ana, started, data, port)) << server.log();
    EXPECT_EQ(errorCode(askReception(bruno, started.v_IsnArquivo)), 5);
    const T_RegTransacao done = finalStep(ana, tx, data);
    ASSERT_EQ(done.v_TipoReg, c_TipoRegFinal);
    // The final step answers with the ISN given at the announcement.
    EXPECT_EQ(payloadAs<t_RegRespTransm>(done).v_IsnArquivo, started.v_IsnArquivo);

    // The same sending again is answered "6" with the stored file.
    const T_RegTransacao again = ana.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx);
    // "6" answers a repeated announcement of a stored file instead of starting a new transmission.
    EXPECT_EQ(again.v_TipoReg, c_TipoRegJaEnviado);
    EXPECT_EQ(payloadAs<t_RegRespTransm>(again).v_IsnArquivo, started.v_IsnArquivo);

    // Neither the sender nor another user may receive it.
    EXPECT_EQ(errorCode(askReception(ana, started.v_IsnArquivo)), 5);
    Control carla(port, c_Carla, c_CarlaPassword);
    EXPECT_EQ(errorCode(askReception(carla, started.v_IsnArquivo)), 5);

    const T_RegTransacao rx = askReception(bruno, started.v_IsnArquivo);
    ASSERT_EQ(rx.v_TipoReg, c_TipoRegPedido);
    const auto answer = payloadAs<t_RegRespReceber>(rx);
    EXPECT_EQ(answer.v_NomeOriginal, name);
    // The origin is the user who sent the file.
    EXPECT_EQ(answer.v_UsuarioOrigem, "ANA");
    EXPECT_EQ(answer.v_LowTamArquivo, size);
    EXPECT_EQ(answer.v_LowTamCompactado, size);
    EXPECT_EQ(static_cast<std::uint32_t>(answer.v_Crc32), crcOf(data));
    EXPECT_EQ(static_cast<std::uint32_t>(answer.v_CheckSum), checksumOf(data));
    std::int64_t sent = -1;
    EXPECT_EQ(fetchBytes(bruno, answer, 0, port, &sent), data);
    // 2085 reports the bytes sent: the file size, and 0 for the empty file.
    EXPECT_EQ(sent, static_cast<std::int64_t>(size));
    t_RegArqReceber end;
    end.v_IsnArquivo = started.v_IsnArquivo;
    // A reception final step for the same ISN is answered with a final record.
    EXPECT_EQ(bruno.c.transact(TransactionCode::Recepcao, c_TipoRegFinal, end).v_TipoReg, c_TipoRegFinal);
  }
}

TEST(FileTransfer, ACutUploadResumesFromTheHeldBytesEvenAfterAServerRestart) {
  // Each server process cuts its first upload after 1000000 bytes.
  ExchangeServer server(withCarla({"--fault-cut-upload", "1000000"}));
  // 3145728 bytes. The first process's cut leaves 1000000 held; the restarted process's first
  // upload is cut after another 1000000; the third try sends the last 1145728.
  const Bytes data = randomBytes(3 * 1024 * 1024, 7);
  const t_RegArqTransm tx = announcement(data, "grande.bin", "BRUNO");
  t_RegRespTransm started;
  {
    Control ana(server.port(), ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
    started = payloadAs<t_RegRespTransm>(ana.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx));
    EXPECT_FALSE(sendBytes(ana, started, data, server.port()));
    // A new announcement of the same sending finds the held bytes.
    const auto again =
        payloadAs<t_RegRespTransm>(ana.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx));
    // Announcing the same file again returns the held byte count, with the same restart code and
    // ISN.
    EXPECT_EQ(again.v_LowTamArqTemp, 1000000u);
    EXPECT_EQ(again.v_CodRestart, started.v_CodRestart);
    EXPECT_EQ(again.v_IsnArquivo, started.v_IsnArquivo);
  }
  // The held bytes survive a stop and start of the server.
  server.stop();
  server.start();
  // A re-logon with the restart code continues the transmission at once,
  // from what was held, and again after another cut.
  Control ana(server.port(), ExchangeServer::kAdmin, ExchangeServer::kAdminPassword, started.v_CodRestart);
  std::uint64_t held = 0;
  EXPECT_FALSE(sendBytes(ana, started, data, server.port(), &held));
  // The upload after the restart starts from the 1000000 held before it.
  EXPECT_EQ(held, 1000000u);
  ASSERT_TRUE(sendBytes(ana, started, data, server.port(), &held));
  EXPECT_EQ(held, 2000000u);
  ASSERT_EQ(finalStep(ana, tx, data).v_TipoReg, c_TipoRegFinal);

  Control bruno(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword);
  const auto answer = payloadAs<t_RegRespReceber>(askReception(bruno, started.v_IsnArquivo));
  EXPECT_EQ(fetchBytes(bruno, answer, 0, server.port()), data);
  // Another user's logon with the code binds nothing.
  Control carla(server.port(), c_Carla, c_CarlaPassword, started.v_CodRestart);
  Transfer t(server.port());
  // CARLA's logon with ANA's restart code does not let her bind an upload of ANA's file; she gets
  // 17.
  EXPECT_EQ(errorCode(carla.c.transact(
                TransactionCode::InicializaUploadContinuo, c_TipoRegPedido,
                transferInfo(carla.folder, started.v_NomeArqArmaz, t.id, data.size(), 0, t_TipoTxRx::txrxUpload))),
            17);
}

TEST(FileTransfer, ACutDownloadResumesFromTheLocalOffset) {
  // The first download is cut after 500000 bytes; the resumed one below goes through.
  ExchangeServer server(withCarla({"--fault-cut-download", "500000"}));
  const Bytes data = randomBytes(2 * 1024 * 1024 + 3, 11);
  const std::int32_t isn = transmit(server.port(), data, "baixar.bin");
  Control bruno(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword);
  const auto answer = payloadAs<t_RegRespReceber>(askReception(bruno, isn));
  std::int64_t sent = 0;
  Bytes local = fetchBytes(bruno, answer, 0, server.port(), &sent);
  // All 500000 bytes before the cut arrive.
  ASSERT_EQ(local.size(), 500000u);
  EXPECT_EQ(sent, -1);  // no control packet after a cut
  // A new session logged on with the reception's restart code continues it.
  Control again(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword, answer.v_CodRestart);
  std::uint64_t total = 0;
  // Resumes from the 500000 bytes held locally; 2085 counts only the 1597155 sent now.
  const Bytes rest = fetchBytes(again, answer, local.size(), server.port(), &sent, &total);
  EXPECT_EQ(total, data.size());  // the whole size, not what is left
  EXPECT_EQ(sent, static_cast<std::int64_t>(data.size() - 500000));
  local.insert(local.end(), rest.begin(), rest.end());
  EXPECT_EQ(local, data);
  // Asking from the end sends nothing and says so.
  EXPECT_TRUE(fetchBytes(again, answer, data.size(), server.port(), &sent).empty());
  // An offset equal to the size gets an empty transfer and a 2085 of 0.
  EXPECT_EQ(sent, 0);
}

TEST(FileTransfer, OffsetsAndSizesPastFourGibibytes) {
  // The held bytes are made a sparse file of 4 GiB, so only the last bytes move.
  ExchangeServer server(withCarla());
  // 2^32 + 10 bytes, so both sizes need their high 32-bit halves.
  const std::uint64_t size = (std::uint64_t{1} << 32) + 10;
  const Bytes tail = randomBytes(10, 13);
  Control ana(server.port(), ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  t_RegArqTransm tx = announcement(tail, "enorme.pkg", "BRUNO");
  tx.v_TipoCompac = t_TipoPacote::tpPacoteSimples;
  // Both the file size and the compressed size are announced as 2^32 + 10.
  test::setSize(tx, size, size);
  const auto started =
      payloadAs<t_RegRespTransm>(ana.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx));
  const auto open = [&](Transfer& t) {
    return payloadAs<T_RespInfoArquivo>(
        ana.c.transact(TransactionCode::InicializaUploadContinuo, c_TipoRegPedido,
                       transferInfo(ana.folder, started.v_NomeArqArmaz, t.id, size, 0, t_TipoTxRx::txrxUpload)));
  };
  {
    Transfer first(server.port());
    // A fresh transmission holds nothing.
    EXPECT_EQ(sizeOf(open(first)), 0u);
  }
  // Grows the held file to exactly 2^32 bytes without writing them, so the next 2086 resumes
  // there.
  std::filesystem::resize_file(server.dataDir() / "partial" / started.v_NomeArqArmaz, std::uint64_t{1} << 32);
  Transfer t(server.port());
  const T_RespInfoArquivo resumed = open(t);
  // 2^32 comes back as high 1, low 0.
  EXPECT_EQ(resumed.v_HighTamArquivo, 1u);
  EXPECT_EQ(resumed.v_LowTamArquivo, 0u);
  // Only the last 10 bytes travel.
  t.c.sendRaw(tail);
  const auto ack = ana.c.receive();
  ASSERT_TRUE(ack && ack->v_CodTransacao == 2084);
  // The final step is sent with the announcement unchanged.
  ASSERT_EQ(ana.c.transact(TransactionCode::Transmissao, c_TipoRegFinal, tx).v_TipoReg, c_TipoRegFinal);

  Control bruno(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword);
  const auto answer = payloadAs<t_RegRespReceber>(askReception(bruno, started.v_IsnArquivo));
  EXPECT_EQ(answer.v_HighTamCompactado, 1u);
  EXPECT_EQ(answer.v_LowTamCompactado, 10u);
  EXPECT_EQ(answer.v_HighTamArquivo, 1u);
  std::int64_t sent = 0;
  std::uint64_t total = 0;
  // The last 15 bytes are 5 zero bytes from the grown region, then the tail.
  Bytes expected(5, 0);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(fetchBytes(bruno, answer, size - 15, server.port(), &sent, &total), expected);
  EXPECT_EQ(total, size);
  EXPECT_EQ(sent, 15);
}

TEST(FileTransfer, ACompressedUploadIsCheckedAgainstTheCrcOfWhatItExpandsTo) {
  ExchangeServer server(withCarla());
  // A compressible original and its compressed stream, as a client makes them.
  Bytes original;
  // 20000 lines from 97 variants repeat enough for the compressor to shrink them.
  for (int i = 0; i < 20000; ++i) {
    const std::string line = "linha " + std::to_string(i % 97) + " do relatorio\n";
    original.insert(original.end(), line.begin(), line.end());
  }
  // The folder name carries the process ID, so separate test processes use separate folders.
  const auto folder = std::filesystem::temp_directory_path() / ("velmar-compress-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto plain = folder / "original.txt";
  const auto packed = folder / "original.lz";
  {
    std::ofstream out(plain, std::ios::binary);
    out.write(reinterpret_cast<const char*>(original.data()), static_cast<std::streamsize>(original.size()));
  }
  Tlzrw1 lz;
  lz.InputFile = plain.string();
  lz.OutputFile = packed.string();
  lz.CompressMode = TCompressMode::Fast;
  lz.Compress();
  std::ifstream in(packed, std::ios::binary);
  const Bytes work((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(folder);
  // The compressed stream must be shorter than the original for the case to mean anything.
  ASSERT_LT(work.size(), original.size());

  // The CRC-32 of the compressed bytes is not the original's: refused.
  for (const bool rightCrc : {false, true}) {
    SCOPED_TRACE(rightCrc);
    Control ana(server.port(), ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
    t_RegArqTransm tx = announcement(original, rightCrc ? "certo.txt" : "errado.txt", "BRUNO");
    if (!rightCrc) tx.v_Crc32 = static_cast<std::int32_t>(crcOf(work));
    const auto started =
        payloadAs<t_RegRespTransm>(ana.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx));
    ASSERT_TRUE(sendBytes(ana, started, work, server.port()));
    tx.v_CheckSum = static_cast<std::int32_t>(checksumOf(work));
    // Both sizes are announced: the original's and the uploaded stream's.
    test::setSize(tx, original.size(), work.size());
    EXPECT_EQ(errorCode(ana.c.transact(TransactionCode::Transmissao, c_TipoRegFinal, tx)), rightCrc ? 0 : 108);
  }
}

TEST(FileTransfer, ACipherKeyReachesTheRecipientButIsNotStoredInClear) {
  ExchangeServer server(withCarla());
  const Bytes data = randomBytes(4000, 17);
  const std::string key = "chave-do-pacote-81723";
  Control ana(server.port(), ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  t_RegArqTransm tx = announcement(data, "cifrado.pkg", "BRUNO");
  tx.v_TipoCompac = t_TipoPacote::tpPacoteSimples;
  tx.v_ChaveCriptoArq = key;  // already known when announcing
  const auto started =
      payloadAs<t_RegRespTransm>(ana.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx));
  ASSERT_TRUE(sendBytes(ana, started, data, server.port()));
  tx.v_TipoCript = 1;
  const T_RegTransacao done = finalStep(ana, tx, data);
  ASSERT_EQ(done.v_TipoReg, c_TipoRegFinal);
  // The final step's answer carries the key back to the sender.
  EXPECT_EQ(payloadAs<t_RegRespTransm>(done).v_ChaveCriptoArq, key);

  Control bruno(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword);
  const auto answer = payloadAs<t_RegRespReceber>(askReception(bruno, started.v_IsnArquivo));
  EXPECT_EQ(answer.v_ChaveCriptoArq, key);
  EXPECT_EQ(answer.v_TipoCript, 1);
  EXPECT_EQ(answer.v_TipoCompac, t_TipoPacote::tpPacoteSimples);
  // The store and its -wal file are searched as raw bytes for the key, which must appear in
  // neither.
  for (const char* file : {"store.db", "store.db-wal"}) {
    std::ifstream in(server.dataDir() / file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(key), std::string::npos) << file;
  }
}

TEST(FileTransfer, AFlippedByteIsRefusedWith108AndTheFileIsNotStored) {
  // The server inverts the uploaded byte at offset 70000.
  ExchangeServer server(withCarla({"--fault-flip-upload", "70000"}));
  const Bytes data = randomBytes(100000, 3);
  Control ana(server.port(), ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  const t_RegArqTransm tx = announcement(data, "virado.bin", "BRUNO");
  const auto started =
      payloadAs<t_RegRespTransm>(ana.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx));
  ASSERT_TRUE(sendBytes(ana, started, data, server.port()));
  // The uploaded bytes no longer match the announced CRC, so the final step is refused with 108.
  EXPECT_EQ(errorCode(finalStep(ana, tx, data)), 108);
  Control bruno(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword);
  EXPECT_EQ(errorCode(askReception(bruno, started.v_IsnArquivo)), 5);
  // The transmission is over: its transfer is refused now.
  Transfer t(server.port());
  // A refused final step ends the transmission, so a new upload of its file gets 17.
  EXPECT_EQ(errorCode(ana.c.transact(
                TransactionCode::InicializaUploadContinuo, c_TipoRegPedido,
                transferInfo(ana.folder, started.v_NomeArqArmaz, t.id, data.size(), 0, t_TipoTxRx::txrxUpload))),
            17);
}

TEST(FileTransfer, TransfersNamingAnotherFileOrConnectionAreRefused) {
  ExchangeServer server(withCarla());
  const int port = server.port();
  const Bytes data = randomBytes(5000, 5);
  // A file delivered to BRUNO; its stored name is one of the names the cases try to upload into.
  const std::int32_t isn = transmit(port, data, "alheio.bin", "BRUNO");

  Control ana(port, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  Transfer t(port);
  // No transmission in this session yet.
  EXPECT_EQ(errorCode(ana.c.transact(
                TransactionCode::InicializaUploadContinuo, c_TipoRegPedido,
                transferInfo(ana.folder, "F00000001.arq", t.id, data.size(), 0, t_TipoTxRx::txrxUpload))),
            17);
  const t_RegArqTransm tx = announcement(randomBytes(10, 1), "novo.bin", "BRUNO");
  const auto started =
      payloadAs<t_RegRespTransm>(ana.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx));
  Control bruno(port, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  const auto received = payloadAs<t_RegRespReceber>(askReception(bruno, isn));
  Transfer other(port);  // someone's transfer connection, busy below
  struct Case {
    std::string name;
    std::int32_t socket;
    int error;
  };
  // Only the session's folder plus the stored name of its open transmission is accepted. Another
  // stored file, paths climbing out, a bare name and another folder all get 148; a socket id that
  // is no connection gets 93.
  const Case cases[] = {
      {ana.folder + "\\" + received.v_NomeArqArmaz, t.id, 148},  // another stored file
      {ana.folder + "\\..\\..\\etc\\passwd", t.id, 148},
      {"..\\..\\etc", t.id, 148},
      {started.v_NomeArqArmaz, t.id, 148},                        // without the folder
      {"outro\\" + started.v_NomeArqArmaz, t.id, 148},
      {ana.folder + "\\" + started.v_NomeArqArmaz, 12345, 93},    // no such connection
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The name built from the folder is replaced by each case's full name.
    T_InfoArquivo info = transferInfo(ana.folder, "", k.socket, 10, 0, t_TipoTxRx::txrxUpload);
    info.v_NomeArquivo = k.name;
    EXPECT_EQ(errorCode(ana.c.transact(TransactionCode::InicializaUploadContinuo, c_TipoRegPedido, info)), k.error);
  }
  // The connection named must be a free transfer connection: not the
  // control connection itself, nor another logged-on one.
  const std::int32_t anaId = payloadAs<T_InfoMaquina>(ana.c.transact(TransactionCode::IdentificaMaquina,
                                                                     c_TipoRegPedido, test::transferStation()))
                                 .v_SocketConexaoServidor;
  const std::int32_t brunoId = payloadAs<T_InfoMaquina>(bruno.c.transact(TransactionCode::IdentificaMaquina,
                                                                         c_TipoRegPedido, test::transferStation()))
                                   .v_SocketConexaoServidor;
  // Naming a logged-on control connection, ANA's own or BRUNO's, is refused with 148.
  for (const std::int32_t socket : {anaId, brunoId}) {
    EXPECT_EQ(errorCode(ana.c.transact(
                  TransactionCode::InicializaUploadContinuo, c_TipoRegPedido,
                  transferInfo(ana.folder, started.v_NomeArqArmaz, socket, 10, 0, t_TipoTxRx::txrxUpload))),
              148);
  }
  // Nor may a download name the file of another session's transmission.
  EXPECT_EQ(errorCode(bruno.c.transact(
                TransactionCode::InicializaDownloadContinuo, c_TipoRegPedido,
                transferInfo(bruno.folder, started.v_NomeArqArmaz, other.id, 0, 0, t_TipoTxRx::txrxDnload))),
            148);
  // After all the refusals the right request still works.
  EXPECT_EQ(fetchBytes(bruno, received, 0, port), data);
}

TEST(FileTransfer, WithheldControlPacketsThrottledAndFlippedBytes) {
  // The first 2084 and the first 2085 are withheld, transfers run at 400000 bytes per second, and
  // the downloaded byte at offset 10 is inverted.
  ExchangeServer server(withCarla({"--fault-withhold", "2084/1", "--fault-transfer-rate", "400000",
                                   "--fault-flip-download", "10", "--fault-withhold", "2085/1"}));
  // 800000 bytes at 400000 per second take about 2 s, hence the 1.5 s lower bounds below.
  const Bytes data = randomBytes(800000, 9);
  Control ana(server.port(), ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  const t_RegArqTransm tx = announcement(data, "lento.bin", "BRUNO");
  const auto started =
      payloadAs<t_RegRespTransm>(ana.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(sendBytes(ana, started, data, server.port()));  // all sent, never acknowledged
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1500));
  // Asked again, the server holds the whole file and acknowledges at once.
  std::uint64_t held = 0;
  EXPECT_TRUE(sendBytes(ana, started, data, server.port(), &held));
  // The second 2086 reports all 800000 bytes held, so nothing is resent.
  EXPECT_EQ(held, data.size());
  EXPECT_EQ(finalStep(ana, tx, data).v_TipoReg, c_TipoRegFinal);

  // Downloads come throttled too, with the byte at offset 10 inverted; the
  // first one's control packet is withheld.
  Control bruno(server.port(), ExchangeServer::kUser, ExchangeServer::kUserPassword);
  const auto answer = payloadAs<t_RegRespReceber>(askReception(bruno, started.v_IsnArquivo));
  Bytes flipped = data;
  // The expected download has byte 10 inverted.
  flipped[10] ^= 0xFF;
  std::int64_t sent = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fetchBytes(bruno, answer, 0, server.port(), &sent), flipped);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  // The withheld 2085 reads as -1.
  EXPECT_EQ(sent, -1);
  // From 799990 only the last 10 bytes come, past the inverted one, and this time the 2085 arrives
  // with 10.
  EXPECT_EQ(fetchBytes(bruno, answer, 799990, server.port(), &sent), Bytes(data.end() - 10, data.end()));
  EXPECT_EQ(sent, 10);
}

}  // namespace
}  // namespace velmar::server
