// Partitioned files through the real `velmar-server serve`: parts sent from
// the last to the first are held where no one sees them, and the final step
// of part 0 joins them into one file delivered under the original name; the
// chains that do not hold together are refused; the fragmentation limit
// reaches the client in the logon answer.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "../support/exchange_server.h"
#include "../support/file_transfer_client.h"
#include "../support/packet_client.h"
#include "../support/temp_folder.h"
#include "compression/stream_compressor.h"
#include "packages/package_transfer.h"
#include "wire/mailbox_records.h"
#include "wire/session_records.h"
#include "wire/transfer_records.h"

namespace velmar::server {
namespace {

using test::ExchangeServer;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Drives a running server through files sent in parts. Helpers build each part's bytes and work
// file, announce the part with chain fields that point to the part sent before it, upload it over
// a transfer connection and finish it, then read back what BRUNO's inbox lists and receives. Parts
// go from the highest index down to 0, so each announcement can name the ISN of a part already
// stored. Part 0's final step is where the chain is checked and joined. The last tests read the
// fragmentation limit from the logon answer and the server's peak resident memory during a join.
constexpr const char* c_Carla = "CARLA";
constexpr const char* c_CarlaPassword = "carla-1";

// Adds CARLA to the DEMO context before serving, with her password ending in a newline, so cases
// can send or address parts as a second user.
ExchangeServer::Options withCarla() {
  ExchangeServer::Options o;
  o.setup = {{{"add-user", "DEMO", c_Carla}, std::string(c_CarlaPassword) + "\n"}};
  return o;
}

// Text-like bytes (so the compressor has something to do), varied by `seed`.
Bytes sampleBytes(std::size_t size, std::uint32_t seed) {
  Bytes b(size);
  // The multiply spreads nearby seeds apart. The +1 keeps seed 0 from starting the xorshift state
  // at zero, where it would stay.
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Each byte is one of the eight letters 'a' to 'h', so the data repeats enough for the
    // compressor to shrink it.
    b[i] = static_cast<std::uint8_t>('a' + (x >> 8) % 8);
  }
  return b;
}

std::uint32_t checksumOf(const Bytes& b) {
  std::uint32_t sum = 0, k = 0;
  // XOR of each byte times its 1-based position. For example, bytes {2, 3} give 2*1 ^ 3*2 = 2 ^ 6
  // = 4. It is sent as a part's final-step checksum and as the whole file's checksum.
  for (std::uint8_t x : b) sum ^= x * ++k;
  return sum;
}

// zlib CRC-32 of the bytes, announced per part and checked against the delivered whole.
std::uint32_t crcOf(const Bytes& b) {
  return static_cast<std::uint32_t>(::crc32(0, b.data(), static_cast<uInt>(b.size())));
}

Bytes readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The parts of `whole`, the first `count - 1` of `limit` bytes each.
std::vector<Bytes> split(const Bytes& whole, int count) {
  // The part size is size / count rounded up: 300017 bytes in 3 gives 100006, so the parts are
  // 100006, 100006 and 100005 bytes. Small inputs can give fewer parts than count, for example 4
  // bytes in 3 gives two parts of 2, which is why callers assert the count.
  const std::size_t limit = (whole.size() + static_cast<std::size_t>(count) - 1) / static_cast<std::size_t>(count);
  std::vector<Bytes> parts;
  for (std::size_t at = 0; at < whole.size(); at += limit)
    parts.emplace_back(whole.begin() + static_cast<std::ptrdiff_t>(at),
                       whole.begin() + static_cast<std::ptrdiff_t>(std::min(whole.size(), at + limit)));
  return parts;
}

// The form a part travels in, as a client's work file makes it.
enum class Form { Plain, Compressed, CipheredPackage };
constexpr const char* c_Key = "chave-das-partes-5521";

struct WorkFile {
  Bytes bytes;
  t_TipoPacote type = t_TipoPacote::tpLegado;
  bool ciphered = false;
};

// Builds the bytes a part is uploaded as. Plain returns them as given, with the legacy type.
// Compressed runs Tlzrw1 in fast mode over a temporary copy and returns its output, still
// legacy-typed. CipheredPackage packs the part with c_Key and marks the result as a ciphered
// simple package.
WorkFile workFileOf(const Bytes& original, Form form) {
  if (form == Form::Plain) return {original};
  const test::TempFolder folder;
  const auto source = folder / "parte.bin";
  const auto work = folder / "parte.trabalho";
  writeBytes(source, original);
  if (form == Form::Compressed) {
    Tlzrw1 lz;
    lz.InputFile = source.string();
    lz.OutputFile = work.string();
    lz.CompressMode = TCompressMode::Fast;
    lz.Compress();
    return {readBytes(work)};
  }
  const auto packed = f_EmpacotaArquivo(source.string(), work.string(), true, c_Key, T_AmbientePacote{});
  // Any packing failure throws with its message instead of uploading whatever was written.
  if (packed.falha != T_FalhaPacote::Nenhuma) throw std::runtime_error("packing failed: " + packed.erro);
  return {readBytes(work), t_TipoPacote::tpPacoteSimples, true};
}

// Logs on a control connection in the server's test context for the given user.
struct Control : test::ControlConnection {
  Control(int port, const std::string& user, const std::string& password)
      : ControlConnection(port, user, password, ExchangeServer::kContext) {}
};

// One transmission ("5", the bytes, "1") of a work file; the "1" answer.
struct Sent {
  // ISN from the announcement answer; later parts name it as v_IsnProx, and receptions ask for it.
  std::int32_t isn = 0;
  // Stored file name, looked for under files/ to see whether a part was removed.
  std::string storedName;
  // The final step's reply: a final-type record when accepted, otherwise an error code read with
  // errorCodeOf.
  T_RegTransacao finalAnswer;
};

// Runs one upload in order: announce ("5") with the work file's size, type and key; bind a new
// transfer connection with 2086, send the raw bytes and wait for the 2084 final acknowledgement;
// then the final step ("1") with the checksum. A refusal before the final step throws. The final
// answer is returned as is, so tests can check refusals there.
Sent transmitWork(Control& control, int port, t_RegArqTransm tx, const WorkFile& work,
                  const std::function<void()>& beforeFinalStep = {}) {
  // The compressed size is the work file's length split into low and high 32-bit halves.
  tx.v_LowTamCompactado = static_cast<std::uint32_t>(work.bytes.size());
  tx.v_HighTamCompactado = static_cast<std::uint32_t>(work.bytes.size() >> 32);
  tx.v_TipoCompac = work.type;
  if (work.ciphered) tx.v_ChaveCriptoArq = c_Key;
  // Only a request-type reply to "5" lets the upload go on; it carries the ISN and stored name
  // used below.
  const T_RegTransacao first = control.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm, tx);
  if (first.v_TipoReg != c_TipoRegPedido) throw std::runtime_error("2004 \"5\" refused");
  const auto started = payloadAs<t_RegRespTransm>(first);
  {
    // The transfer connection exists only for this block, so it is gone before the final step
    // runs.
    test::TransferConnection t(port);
    const T_RegTransacao opened = control.c.transact(
        TransactionCode::InicializaUploadContinuo, c_TipoRegPedido,
        test::transferInfo(control.folder, started.v_NomeArqArmaz, t.id, work.bytes.size(), 0,
                           t_TipoTxRx::txrxUpload));
    if (test::errorCodeOf(opened) != 0) throw std::runtime_error("2086 refused");
    t.c.sendRaw(work.bytes);
    // The acknowledgement comes on the control connection; 60 s leaves room for the largest
    // uploads here.
    const auto ack = control.c.receive(std::chrono::milliseconds(60000));
    if (!ack || ack->v_CodTransacao != 2084 || ack->v_TipoReg != c_TipoRegFinal)
      throw std::runtime_error("upload not acknowledged");
  }
  // The hook runs after the upload and before the final step, which for part 0 is the join; the
  // memory test resets the peak here.
  if (beforeFinalStep) beforeFinalStep();
  // The checksum is of the bytes as uploaded, that is, the work file, not the original part.
  tx.v_CheckSum = static_cast<std::int32_t>(checksumOf(work.bytes));
  if (work.ciphered) tx.v_TipoCript = 1;
  return {started.v_IsnArquivo, started.v_NomeArqArmaz,
          control.c.transact(TransactionCode::Transmissao, c_TipoRegFinal, tx)};
}

// The announcement of part n of k of `whole`, as the outbox fills it.
t_RegArqTransm partAnnouncement(const Bytes& whole, const Bytes& part, int n, int k, std::int32_t isnProx,
                                const std::string& name, const std::string& to = "BRUNO") {
  // Part 0 carries the original, path-qualified name; the others are named like plano.txt.1.part.
  // Size and CRC are this part's, and the totals are the whole file's. k is the index of the last
  // part, so a three-part file is sent with 2. isnProx names part n + 1, and is 0 for the last
  // part.
  t_RegArqTransm tx;
  tx.v_NomeArquivo = n == 0 ? "C:\\Dados\\" + name : name + "." + std::to_string(n) + ".part";
  tx.v_Descricao = "assunto de " + name;
  tx.v_Destinatario = to;
  tx.v_LowTamArquivo = static_cast<std::uint32_t>(part.size());
  tx.v_HighTamArquivo = static_cast<std::uint32_t>(part.size() >> 32);
  tx.v_Crc32 = static_cast<std::int32_t>(crcOf(part));
  tx.v_IdContinuacao = static_cast<std::uint16_t>(n);
  tx.v_QtdContinuacoes = static_cast<std::uint16_t>(k);
  tx.v_IsnProx = isnProx;
  tx.v_TamTotal = static_cast<std::int64_t>(whole.size());
  tx.v_CheckSumTotal = static_cast<std::int32_t>(checksumOf(whole));
  return tx;
}

// The entries BRUNO's inbox lists whose names start with `prefix`.
std::vector<T_RegItemListaArquivos> listed(int port, const std::string& prefix) {
  // Lists as BRUNO with any date and the pattern prefix*, keeping only the first v_Quantidade
  // items of the page.
  Control bruno(port, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  T_RegConsultaArquivos q;
  q.v_FlagData = 6;  // any date
  q.v_RefArquivo = prefix + "*";
  const auto page = std::make_unique<T_RespListaArquivos>(
      payloadAs<T_RespListaArquivos>(bruno.c.transact(TransactionCode::ListaArquivos, c_TipoRegPedido, q)));
  return {page->v_Itens.begin(), page->v_Itens.begin() + page->v_Quantidade};
}

// Asks for reception of an ISN as the connection's user. The tests expect error 5 whenever the
// file is not, or is no longer, theirs to receive.
T_RegTransacao askReception(Control& control, std::int32_t isn) {
  t_RegArqReceber rq;
  rq.v_IsnArquivo = isn;
  return control.c.transact(TransactionCode::Recepcao, c_TipoRegPedido, rq);
}

// The stored bytes a reception of `isn` serves BRUNO, with the 2013 answer.
Bytes receive(int port, std::int32_t isn, t_RegRespReceber& answer) {
  // Asks for reception, downloads from offset 0 over a new transfer connection, and returns the
  // bytes; how many to wait for comes from the 2087 answer.
  Control bruno(port, ExchangeServer::kUser, ExchangeServer::kUserPassword);
  const T_RegTransacao rx = askReception(bruno, isn);
  // Any answer other than a request-type record throws with the error code.
  if (rx.v_TipoReg != c_TipoRegPedido)
    throw std::runtime_error("2013 refused: " + std::to_string(test::errorCodeOf(rx)));
  answer = payloadAs<t_RegRespReceber>(rx);
  test::TransferConnection t(port);
  const T_RegTransacao opened = bruno.c.transact(
      TransactionCode::InicializaDownloadContinuo, c_TipoRegPedido,
      test::transferInfo(bruno.folder, answer.v_NomeArqArmaz, t.id, 0, 0, t_TipoTxRx::txrxDnload));
  const std::uint64_t size = test::sizeOf(payloadAs<T_RespInfoArquivo>(opened));
  Bytes got = t.c.receiveBytes(size, std::chrono::milliseconds(60000));
  // The 2085 control packet after the download is drained and not checked.
  bruno.c.receive(std::chrono::milliseconds(3000));  // 2085
  return got;
}

bool storedFileExists(const ExchangeServer& server, const std::string& storedName) {
  return fs::exists(server.dataDir() / "files" / storedName);
}

// The partial folder under the data directory holds uploads not yet finished; every test expects
// it empty after a chain is joined or refused. fs::is_empty throws if the folder does not exist.
bool partialFolderEmpty(const ExchangeServer& server) { return fs::is_empty(server.dataDir() / "partial"); }

TEST(FileParts, AFileSentInThreePartsIsDeliveredOnceWholeUnderItsOriginalName) {
  ExchangeServer server;
  const int port = server.port();
  const struct {
    Form form;
    const char* name;
  } cases[] = {{Form::Plain, "plano.txt"}, {Form::Compressed, "comprimido.txt"}, {Form::CipheredPackage, "pacote.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The seed differs per form. 300017 bytes split into parts of 100006, 100006 and 100005.
    const Bytes whole = sampleBytes(300000 + 17, static_cast<std::uint32_t>(c.form) + 1);
    const std::vector<Bytes> parts = split(whole, 3);
    ASSERT_EQ(parts.size(), 3u);

    // Parts 2 and 1: each names the part sent before it; nobody sees them.
    std::map<int, Sent> sent;
    Control ana(port, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
    for (const int n : {2, 1}) {
      // Part 2 is the last and names no next part; part 1 names part 2's ISN.
      const std::int32_t prox = n == 2 ? 0 : sent[n + 1].isn;
      sent[n] = transmitWork(ana, port, partAnnouncement(whole, parts[static_cast<std::size_t>(n)], n, 2, prox, c.name),
                             workFileOf(parts[static_cast<std::size_t>(n)], c.form));
      ASSERT_EQ(sent[n].finalAnswer.v_TipoReg, c_TipoRegFinal) << test::errorCodeOf(sent[n].finalAnswer);
      Control bruno(port, ExchangeServer::kUser, ExchangeServer::kUserPassword);
      // Even an accepted part cannot be received by its addressee.
      EXPECT_EQ(test::errorCodeOf(askReception(bruno, sent[n].isn)), 5);
    }
    // Neither part shows in BRUNO's listing under the base name.
    EXPECT_TRUE(listed(port, c.name).empty());

    // Part 0 carries the original name and completes the chain.
    sent[0] = transmitWork(ana, port, partAnnouncement(whole, parts[0], 0, 2, sent[1].isn, c.name),
                           workFileOf(parts[0], c.form));
    ASSERT_EQ(sent[0].finalAnswer.v_TipoReg, c_TipoRegFinal) << server.log();
    // The joined file keeps part 0's ISN.
    EXPECT_EQ(payloadAs<t_RegRespTransm>(sent[0].finalAnswer).v_IsnArquivo, sent[0].isn);

    const auto entries = listed(port, c.name);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].v_NomeArquivo, c.name);
    // The listed size is the whole file's, not part 0's.
    EXPECT_EQ(entries[0].v_Tamanho, whole.size());

    t_RegRespReceber answer;
    EXPECT_EQ(receive(port, sent[0].isn, answer), whole);
    EXPECT_EQ(answer.v_NomeOriginal, c.name);
    // Whatever form the parts travelled in, the delivered file is the joined original: legacy
    // type, no cipher, and a stored size equal to the whole size.
    EXPECT_EQ(answer.v_TipoCompac, t_TipoPacote::tpLegado);
    EXPECT_EQ(answer.v_TipoCript, 0);
    EXPECT_EQ(answer.v_LowTamArquivo, whole.size());
    EXPECT_EQ(answer.v_LowTamCompactado, whole.size());
    EXPECT_EQ(static_cast<std::uint32_t>(answer.v_CheckSum), checksumOf(whole));
    EXPECT_EQ(static_cast<std::uint32_t>(answer.v_Crc32), crcOf(whole));
    // The delivered record carries no chain fields.
    EXPECT_EQ(answer.v_QtdContinuacoes, 0);
    EXPECT_EQ(answer.v_IsnProx, 0);

    // Part 0 sent again (as after a lost answer) is answered with the whole file.
    const T_RegTransacao again = ana.c.transact(TransactionCode::Transmissao, c_TipoRegInicioTransm,
                                                partAnnouncement(whole, parts[0], 0, 2, sent[1].isn, c.name));
    // Announcing part 0 again gets "already sent" with the joined file's ISN, so no new upload
    // starts.
    EXPECT_EQ(again.v_TipoReg, c_TipoRegJaEnviado);
    EXPECT_EQ(payloadAs<t_RegRespTransm>(again).v_IsnArquivo, sent[0].isn);

    // The parts are gone: neither receivable nor stored.
    for (const int n : {1, 2}) {
      Control bruno(port, ExchangeServer::kUser, ExchangeServer::kUserPassword);
      EXPECT_EQ(test::errorCodeOf(askReception(bruno, sent[n].isn)), 5);
      // After the join, the parts' stored files are removed too.
      EXPECT_FALSE(storedFileExists(server, sent[n].storedName)) << n;
    }
    EXPECT_TRUE(partialFolderEmpty(server));
  }
}

// Sends four parts (k = 3) of 50000 bytes each, compressed. Only isnOf, the ISNs the sender keeps,
// carries across the two sessions.
TEST(FileParts, ASenderCutAfterTwoPartsSendsTheRestOverANewConnection) {
  ExchangeServer server;
  const int port = server.port();
  const Bytes whole = sampleBytes(200000, 9);
  const std::vector<Bytes> parts = split(whole, 4);
  ASSERT_EQ(parts.size(), 4u);
  std::map<int, std::int32_t> isnOf;  // what the sender keeps of each part sent
  // Every part except 3 needs the ISN of part n + 1, so it must be sent after that part. A failed
  // ASSERT here only returns from the lambda.
  auto send = [&](Control& c, int n) {
    const Sent s = transmitWork(c, port,
                                partAnnouncement(whole, parts[static_cast<std::size_t>(n)], n, 3,
                                                 n == 3 ? 0 : isnOf.at(n + 1), "retomado.bin"),
                                workFileOf(parts[static_cast<std::size_t>(n)], Form::Compressed));
    ASSERT_EQ(s.finalAnswer.v_TipoReg, c_TipoRegFinal) << test::errorCodeOf(s.finalAnswer);
    isnOf[n] = s.isn;
  };
  {
    // Leaving the block ends this session after parts 3 and 2 have been sent.
    auto first = std::make_unique<Control>(port, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
    send(*first, 3);
    send(*first, 2);
  }  // the connection is cut
  Control second(port, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  send(second, 1);
  send(second, 0);
  t_RegRespReceber answer;
  // Parts sent before and after the cut still join into the original bytes.
  EXPECT_EQ(receive(port, isnOf.at(0), answer), whole);
  EXPECT_EQ(answer.v_NomeOriginal, "retomado.bin");
}

// How a case bends the sending of a 3-part file.
struct Bend {
  // Called for each part before it is sent, with the part's index, its announcement to change, the
  // parts already sent, and the ISN of an unrelated delivered file.
  std::function<void(int n, t_RegArqTransm& tx, const std::map<int, Sent>& sent, std::int32_t foreignIsn)> announce;
  // Says which parts CARLA sends instead of ANA; by default none.
  std::function<bool(int n)> sentByCarla = [](int) { return false; };
};

// Checks eight broken chains. In each, parts 2 and 1 must be accepted, part 0's final step is
// refused with the case's code, and nothing becomes visible.
TEST(FileParts, ChainsThatDoNotHoldTogetherAreRefusedAndDeliverNothing) {
  ExchangeServer server(withCarla());
  const int port = server.port();
  // A file delivered normally, whose ISN names no part.
  const Bytes other = sampleBytes(1000, 77);
  Control ana(port, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  // A file with no parts (count 0, no next ISN). Its ISN is used where a chain should name a part.
  t_RegArqTransm plainTx = partAnnouncement(other, other, 0, 0, 0, "comum.bin");
  const Sent plain = transmitWork(ana, port, plainTx, {other});
  ASSERT_EQ(plain.finalAnswer.v_TipoReg, c_TipoRegFinal);

  const struct {
    const char* name;
    // Error code expected from part 0's final step.
    int expected;
    bool partsKept;  // part 0 may be sent again with the right chain
    Bend bend;
  } cases[] = {
      {"skips-a-part", 169, true,
       {[](int n, t_RegArqTransm& tx, const auto& sent, std::int32_t) {
          // Part 0 points past part 1, straight to part 2.
          if (n == 0) tx.v_IsnProx = sent.at(2).isn;
        }}},
      {"names-no-part", 169, true,
       {[&](int n, t_RegArqTransm& tx, const auto&, std::int32_t) {
          // Part 0 names a delivered file that is not a part.
          if (n == 0) tx.v_IsnProx = plain.isn;
        }}},
      {"ends-early", 170, false,
       {[](int n, t_RegArqTransm& tx, const auto&, std::int32_t) {
          // Part 1 claims to be the last, so the chain stops before part 2.
          if (n == 1) tx.v_IsnProx = 0;
        }}},
      {"wrong-count", 170, false,
       {[](int n, t_RegArqTransm& tx, const auto&, std::int32_t) {
          // Part 0 says the last index is 1, while three parts exist.
          if (n == 0) tx.v_QtdContinuacoes = 1;
        }}},
      {"foreign-sender", 170, false,
       {[](int, t_RegArqTransm&, const auto&, std::int32_t) {}, [](int n) { return n == 1; }}},
      {"foreign-addressee", 170, false,
       {[](int n, t_RegArqTransm& tx, const auto&, std::int32_t) {
          // Part 1 is addressed to CARLA, while the others go to BRUNO.
          if (n == 1) tx.v_Destinatario = c_Carla;
        }}},
      {"wrong-total-size", 171, false,
       {[](int, t_RegArqTransm& tx, const auto&, std::int32_t) { tx.v_TamTotal += 1; }}},
      {"wrong-checksum", 171, false,
       {[](int, t_RegArqTransm& tx, const auto&, std::int32_t) { tx.v_CheckSumTotal ^= 0x100; }}},
  };
  // With 169 the parts stay and can be chained again; with 170 or 171 they are not retried, and
  // with 171 their stored files must be gone. The total-size and checksum cases change every part
  // alike, so the links hold and only the joined contents disagree.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".dat";
    const Bytes whole = sampleBytes(90000, static_cast<std::uint32_t>(name.size()) * 31);
    const std::vector<Bytes> parts = split(whole, 3);
    std::map<int, Sent> sent;
    // CARLA's session is opened for every case, whether the case uses it or not.
    Control carla(port, c_Carla, c_CarlaPassword);
    for (const int n : {2, 1, 0}) {
      t_RegArqTransm tx =
          partAnnouncement(whole, parts[static_cast<std::size_t>(n)], n, 2, n == 2 ? 0 : sent[n + 1].isn, name);
      // The bend runs after the normal fields are set, so it changes only what the case is about.
      c.bend.announce(n, tx, sent, plain.isn);
      // Parts travel as plain bytes with the legacy type.
      sent[n] = transmitWork(c.bend.sentByCarla(n) ? carla : ana, port, tx, {parts[static_cast<std::size_t>(n)]});
      // Only parts 2 and 1 must be accepted; part 0 is where the chain is checked.
      if (n > 0) {
        ASSERT_EQ(sent[n].finalAnswer.v_TipoReg, c_TipoRegFinal) << n;
      }
    }
    EXPECT_EQ(test::errorCodeOf(sent[0].finalAnswer), c.expected) << server.log();
    EXPECT_TRUE(listed(port, name).empty());
    Control bruno(port, ExchangeServer::kUser, ExchangeServer::kUserPassword);
    // A refused join leaves part 0's ISN unreceivable.
    EXPECT_EQ(test::errorCodeOf(askReception(bruno, sent[0].isn)), 5);
    EXPECT_TRUE(partialFolderEmpty(server));
    if (c.expected == 171) {
      for (const int n : {1, 2}) EXPECT_FALSE(storedFileExists(server, sent[n].storedName)) << n;
    }
    if (c.partsKept) {
      // Part 0 announced again with the right link to part 1 succeeds, which shows the kept parts
      // survived the refusal.
      const Sent again = transmitWork(ana, port, partAnnouncement(whole, parts[0], 0, 2, sent[1].isn, name),
                                      {parts[0]});
      ASSERT_EQ(again.finalAnswer.v_TipoReg, c_TipoRegFinal) << test::errorCodeOf(again.finalAnswer);
      t_RegRespReceber answer;
      EXPECT_EQ(receive(port, again.isn, answer), whole);
    }
  }
}

// Logs on with a plain packet client as module VelmarCl and returns the fragmentation limit from
// the logon answer; a failed logon throws.
std::int64_t logonFragmentLimit(int port, const std::string& user, const std::string& password) {
  test::PacketClient c(port);
  T_RegLogon r;
  r.v_CodUsr = user;
  r.v_Senha = password;
  r.v_Contexto = ExchangeServer::kContext;
  r.v_Modulo = "VelmarCl";
  const T_RegTransacao answer = c.transact(TransactionCode::LogonUsuario, c_TipoRegPedido, r);
  if (test::errorCodeOf(answer) != 0) throw std::runtime_error("logon failed");
  return payloadAs<T_RespLogonOk>(answer).v_LimiteTamArqFragmentar;
}

TEST(FileParts, TheFragmentationLimitIsTheContextsSettingAndReachesTheLogonAnswer) {
  ExchangeServer server(withCarla());
  const int port = server.port();
  const auto limitOf = [&](const char* user, const char* password) { return logonFragmentLimit(port, user, password); };
  EXPECT_EQ(limitOf(c_Carla, c_CarlaPassword), 0);  // none until set

  ASSERT_EQ(server.admin({"set-fragment-limit", "DEMO", "64M"}), 0) << server.log();
  // 64M is 64 << 20 = 67108864 bytes, and it applies to every user without a setting of their own.
  EXPECT_EQ(limitOf(c_Carla, c_CarlaPassword), 64 << 20);
  EXPECT_EQ(limitOf(ExchangeServer::kUser, ExchangeServer::kUserPassword), 64 << 20);

  // A user's own setting overrides the context's, "none" included.
  ASSERT_EQ(server.admin({"set-fragment-limit", "DEMO", "BRUNO", "none"}), 0);
  ASSERT_EQ(server.admin({"set-fragment-limit", "DEMO", "CARLA", "1500000"}), 0);
  // BRUNO's "none" gives 0 even though the context has a limit.
  EXPECT_EQ(limitOf(ExchangeServer::kUser, ExchangeServer::kUserPassword), 0);
  EXPECT_EQ(limitOf(c_Carla, c_CarlaPassword), 1500000);
  // The admin has no setting of their own and keeps the context's.
  EXPECT_EQ(limitOf(ExchangeServer::kAdmin, ExchangeServer::kAdminPassword), 64 << 20);

  // Each bad value makes the admin command exit with 2: empty, a letter that is no unit, negative,
  // a unit with no number, and one too large for 64 bits.
  for (const char* bad : {"", "12X", "-5", "k", "99999999999G"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(server.admin({"set-fragment-limit", "DEMO", bad}), 2);
  }
  // The refused values leave CARLA's own setting in place.
  EXPECT_EQ(limitOf(c_Carla, c_CarlaPassword), 1500000);
}

// The peak resident memory of a process since it was last reset, in KiB.
std::int64_t peakRssKiB(pid_t pid) {
  // Reads VmHWM, the peak resident set size, from /proc/<pid>/status. stoll skips the spaces and
  // stops at the unit. Gives -1 if the line is missing or the file cannot be read.
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

// The file is 96 MiB (VELMAR_JOIN_TEST_MIB sets another size); the join's
// peak must stay below a third of it. Under AddressSanitizer the freed-memory
// quarantine and the shadow make resident memory no measure: the peak is
// printed but not checked.
TEST(FileParts, JoiningALargeFileKeepsTheServersMemorySmall) {
  ExchangeServer server;
  const int port = server.port();
  const char* mib = std::getenv("VELMAR_JOIN_TEST_MIB");
  // atoi of a non-number is 0, and the max keeps the size at least 96 MiB; << 20 turns MiB into
  // bytes.
  const std::size_t size = static_cast<std::size_t>(mib ? std::max(96, std::atoi(mib)) : 96) << 20;
  Bytes whole(size);
  // Fills 8 bytes at a time with xorshift64. The size is a whole number of MiB, so no tail is left
  // unfilled.
  std::uint64_t x = 88172645463325252ull;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(&whole[i], &x, 8);
  }
  std::vector<Bytes> parts = split(whole, 3);
  Control ana(port, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
  std::map<int, Sent> sent;
  std::int64_t peak = -1;
  for (const int n : {2, 1, 0}) {
    // Only part 0's final step joins, so the peak is reset just before it, after part 0's upload.
    // Writing 5 to clear_refs resets the process's peak RSS on Linux.
    const auto resetPeak = [&] {
      if (n != 0) return;
      std::ofstream(fs::path("/proc") / std::to_string(server.pid()) / "clear_refs") << "5";
    };
    const t_RegArqTransm tx = partAnnouncement(whole, parts[static_cast<std::size_t>(n)], n, 2,
                                               n == 2 ? 0 : sent[n + 1].isn, "grande.bin");
    // The part is moved into the work file, so the test keeps no second copy of it.
    sent[n] = transmitWork(ana, port, tx, {std::move(parts[static_cast<std::size_t>(n)])}, resetPeak);
    ASSERT_EQ(sent[n].finalAnswer.v_TipoReg, c_TipoRegFinal) << test::errorCodeOf(sent[n].finalAnswer);
  }
  peak = peakRssKiB(server.pid());
  std::printf("PEAK_RSS_MIB server_join_%zuMiB %.1f\n", size >> 20, static_cast<double>(peak) / 1024);
  EXPECT_GT(peak, 0);
#ifndef __SANITIZE_ADDRESS__
  // 32 MiB in KiB, a third of the default 96 MiB. A larger size set by the variable is held to the
  // same 32 MiB.
  EXPECT_LT(peak, 32 * 1024);
#endif
  t_RegRespReceber answer;
  const Bytes got = receive(port, sent[0].isn, answer);
  EXPECT_EQ(got.size(), size);
  // EXPECT_TRUE on == keeps gtest from printing two vectors of this size on failure.
  EXPECT_TRUE(got == whole);
}

}  // namespace
}  // namespace velmar::server
