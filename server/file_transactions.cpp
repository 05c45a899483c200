/*
 * Serves the file transfer transactions in both directions. An upload runs serveTransmissionStart,
 * which answers a sending already made or creates or resumes a partial_uploads row with its ISN,
 * stored name and restart code. Next comes openUpload, which opens the partial file and reports
 * how many bytes it already holds. Last comes serveTransmissionFinish, which checks size and sums
 * and then publishes the file or passes it to the part chain. CurrentTransmission carries the row
 * id between these calls, and transmissionForRestart rebuilds it from a restart code; a download
 * runs serveReceptionStart, openDownload and serveReceptionEnd, with CurrentReception carrying the
 * ISN and the name served.
 */
#include "server/file_transactions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/date_time.h"
#include "common/integrity.h"
#include "compression/stream_compressor.h"
#include "common/windows1252.h"
#include "wire/wire_enums.h"
#include "server/cipher_key_vault.h"
#include "server/mailbox_store.h"
#include "server/package_entry_list.h"
#include "server/part_chain.h"
#include "server/permission_rules.h"
#include "server/secure_random.h"
#include "server/session_transactions.h"
#include "server/wire_names.h"
#include "server/work_file_forms.h"

namespace velmar::server {

namespace {

// Keeps what follows the last backslash, slash or colon. C:\dir\a.txt and C:a.txt both give a.txt.
// A name ending in a separator gives an empty string, which the start of a transmission refuses.
std::string fileNamePart(std::string_view path) {
  const auto slash = path.find_last_of("\\/:");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// This is used only when a new partial row is created. A resumed upload reads its stored name from
// the row.
std::string storedNameFor(std::int32_t isn) { return "F" + f_Hex8(static_cast<std::uint32_t>(isn)) + ".arq"; }

// The full name shown for an addressee: a user's name, a group's
// description, else the code itself.
std::string addresseeName(Store& store, std::int64_t contextId, const std::string& code) {
  // A code that cannot be encoded is answered as it is, without a query.
  if (!toWindows1252Exact(code)) return code;
  const std::string key = nameKey(code);
  // The key is matched against user codes, alternative logins and group codes. The first row
  // returned wins, and an empty name falls back to the code.
  auto st = store.database().prepare(
      "SELECT full_name FROM users WHERE context_id = ?1 AND code_key = ?2 "
      "UNION ALL SELECT u.full_name FROM alternative_logins a JOIN users u ON u.id = a.user_id "
      "WHERE a.context_id = ?1 AND a.login_key = ?2 "
      "UNION ALL SELECT description FROM groups WHERE context_id = ?1 AND code_key = ?2");
  st.bind(1, contextId).bind(2, key);
  if (st.step() && !st.text(0).empty()) return st.text(0);
  return code;
}

std::int64_t fileSize(const std::filesystem::path& path) {
  struct stat s {};
  // -1 marks a file that cannot be stat'ed, which callers tell apart from an empty file.
  if (::stat(path.c_str(), &s) != 0) return -1;
  return s.st_size;
}

// Splits the size into its low and high 32 bits: 5,000,000,000 gives high 1 and low 705,032,704.
void splitSize(std::int64_t size, std::uint32_t& low, std::uint32_t& high) {
  low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(size));
  high = static_cast<std::uint32_t>(static_cast<std::uint64_t>(size) >> 32);
}

// The CRC-32 of what the compressed file expands to; none when it does not
// expand.
std::optional<std::uint32_t> expandedCrc32(const std::filesystem::path& path) {
  // The expansion goes to a file beside the compressed one, which is removed whether decompression
  // succeeds or throws. A failed expansion or an unreadable result gives no CRC, and the caller
  // then refuses the file.
  const auto expanded = path.string() + ".x";
  try {
    Tlzrw1 lz;
    lz.InputFile = path.string();
    lz.OutputFile = expanded;
    lz.Decompress();
    const auto sums = sumsOfFile(expanded);
    ::unlink(expanded.c_str());
    if (!sums) return std::nullopt;
    return sums->crc32;
  } catch (const std::exception&) {
    ::unlink(expanded.c_str());
    return std::nullopt;
  }
}

// One partial_uploads row. expectedSize stays -1 until openUpload records the size of the work
// file, and destination comes from the kept announcement rather than from a column.
struct PartialRow {
  std::int64_t id = 0;
  std::string restartCode;
  std::int32_t isn = 0;
  std::string destination;
  std::string originalName;
  std::string storedName;
  std::int32_t controlNumber = 0;
  double entryTime = 0;
  std::int64_t expectedSize = -1;
};

// readPartial reads these columns by position, so the order here and the indexes there must match.
constexpr const char* c_PartialColumns =
    "SELECT p.id, p.restart_code, p.isn, p.original_name, p.stored_name, p.control_number, p.entry_time, "
    "p.expected_size, p.announcement FROM partial_uploads p ";

PartialRow readPartial(const Statement& st) {
  PartialRow r;
  r.id = st.int64(0);
  r.restartCode = st.text(1);
  r.isn = static_cast<std::int32_t>(st.int64(2));
  r.originalName = st.text(3);
  r.storedName = st.text(4);
  r.controlNumber = static_cast<std::int32_t>(st.int64(5));
  r.entryTime = st.real(6);
  r.expectedSize = st.int64(7);
  const auto blob = st.blob(8);
  t_RegArqTransm announced;
  // An announcement blob of the wrong size is not decoded, which leaves destination empty.
  if (blob.size() == wireSize<t_RegArqTransm>) decodeRecord(std::span<const std::uint8_t>(blob), announced);
  r.destination = announced.v_Destinatario;
  return r;
}

std::optional<PartialRow> partialById(Store& store, std::int64_t id) {
  auto st = store.database().prepare(std::string(c_PartialColumns) + "WHERE p.id = ?");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return readPartial(st);
}

// Removes the partial file and its row. Its caller runs this inside its own transaction.
void discardPartial(Store& store, const PartialRow& row) {
  ::unlink(store.storedFiles().partialPath(row.storedName).c_str());
  store.database().prepare("DELETE FROM partial_uploads WHERE id = ?").bind(1, row.id).run();
}

// The announcement as kept with a partial upload; a cipher key it may carry
// is not kept (the final step brings it).
std::vector<unsigned char> wireBytes(t_RegArqTransm tx) {
  // tx is a copy, so clearing the key leaves the caller's record untouched.
  tx.v_ChaveCriptoArq.clear();
  const auto bytes = encodeRecord(tx);
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

T_RegTransacao transmissionAnswer(char letter, const t_RegRespTransm& answer) {
  return makeTransacao(letter, answer);
}

}  // namespace

// Sixteen random bytes, each appended through f_Hex2. transmissionForRestart matches the code
// together with the sender.
std::string newRestartCode() {
  const auto bytes = randomBytes(16);
  std::string code;
  for (unsigned char b : bytes) code += f_Hex2(b);
  return code;
}

// True only for a name of the form folder\name whose last part equals storedName exactly. Its
// folder must also be encodable and, compared through nameKey, be the context's txrxFolder. A name
// with no backslash never matches.
bool namesStoredFile(const LogonProfile& profile, std::string_view wireName, std::string_view storedName) {
  const auto slash = wireName.rfind('\\');
  if (slash == std::string_view::npos) return false;
  const std::string_view folder = wireName.substr(0, slash);
  return wireName.substr(slash + 1) == storedName && toWindows1252Exact(folder) &&
         nameKey(folder) == nameKey(profile.context.txrxFolder);
}

TransmissionOutcome serveTransmissionStart(Store& store, const LogonProfile& profile, const T_RegTransacao& request) {
  // The checks run in this order, each with its own answer and log line: record size, blocked
  // right, empty name, unknown addressee, then send permission.
  if (request.v_TamInfo < wireSize<t_RegArqTransm>)
    return {errorAnswer(ErrorCode::InvalidDataReceived), std::nullopt, false, "transmission refused: malformed request"};
  if (profile.rights.fields.v_BloqTransmiteArquivos)
    return {errorAnswer(ErrorCode::OperationBlocked), std::nullopt, false, "transmission refused: blocked by the rights"};
  const t_RegArqTransm tx = payloadAs<t_RegArqTransm>(request);
  const std::string originalName = fileNamePart(tx.v_NomeArquivo);
  const std::int64_t originalSize = joinSize(tx.v_LowTamArquivo, tx.v_HighTamArquivo);
  const std::string what = "\"" + originalName + "\" (" + std::to_string(originalSize) + " bytes) to \"" +
                           tx.v_Destinatario + "\"";
  if (originalName.empty())
    return {errorAnswer(ErrorCode::InvalidFileName), std::nullopt, false, "transmission refused: no file name"};
  if (!resolveAddressee(store, profile.context.id, tx.v_Destinatario))
    return {errorAnswer(ErrorCode::RecipientNotFound), std::nullopt, false,
            "transmission refused, unknown addressee: " + what};
  if (UserPermissions(store, profile).maySendTo(tx.v_Destinatario) != ErrorCode::Success)
    return {errorAnswer(ErrorCode::NoPermissionForFunction), std::nullopt, false,
            "transmission refused, no right to send to the addressee: " + what};
  const std::string destinationKey = nameKey(tx.v_Destinatario);

  // The parts of the answer common to every later outcome are filled in before the store is
  // consulted.
  t_RegRespTransm answer;
  answer.v_TamMaxBlocoTx = c_TamBlocoTransferencia;
  answer.v_ReciboDeEntrega = tx.v_ReciboDeEntrega;
  answer.v_ConfirmaRecepcao = tx.v_ConfirmaRecepcao;
  answer.v_TipoGeracaoValidaEntrada = t_TipoGeracaoRecibo::TRClienteGeraRecibo;
  answer.v_NomeRemetente = profile.user.fullName;
  answer.v_NomeDestinatario = addresseeName(store, profile.context.id, tx.v_Destinatario);

  Database& db = store.database();
  Transaction txn(db);
  // Part 0 of a file already joined (its answer lost) is answered as the whole file.
  const bool firstPart = tx.v_QtdContinuacoes > 0 && tx.v_IdContinuacao == 0;
  if (const auto sent = firstPart ? findJoinedSending(store, profile.context.id, profile.user.id, tx.v_Destinatario,
                                                      originalName, tx.v_TamTotal, tx.v_CheckSumTotal)
                                  : findSameSending(store, profile.context.id, profile.user.id, tx.v_Destinatario,
                                                    originalName, originalSize, tx.v_Crc32)) {
    auto st = db.prepare("SELECT stored_name, entry_time, control_number FROM files WHERE isn = ?");
    st.bind(1, static_cast<std::int64_t>(*sent));
    st.step();
    answer.v_NomeArqArmaz = st.text(0);
    answer.v_DataEntrada = st.real(1);
    answer.v_ArqNumControle = static_cast<std::int32_t>(st.int64(2));
    answer.v_IsnArquivo = *sent;
    return {transmissionAnswer(c_TipoRegJaEnviado, answer), std::nullopt, false,
            "transmission of " + what + " was already made as ISN " + std::to_string(*sent)};
  }

  PartialRow row;
  // A partial upload by the same sender with the same destination key, name, size and CRC-32 is
  // resumed, the newest one if there are several. Its announcement is replaced with this one.
  auto find = db.prepare(std::string(c_PartialColumns) +
                         "WHERE p.sender_id = ? AND p.destination_key = ? AND p.original_name = ? "
                         "AND p.original_size = ? AND p.crc32 = ? ORDER BY p.id DESC LIMIT 1");
  find.bind(1, profile.user.id).bind(2, destinationKey).bind(3, originalName).bind(4, originalSize).bind(5, tx.v_Crc32);
  const double now = nowDateTime();
  bool resumed = false;
  if (find.step()) {
    row = readPartial(find);
    resumed = true;
    db.prepare("UPDATE partial_uploads SET announcement = ?, updated = ? WHERE id = ?")
        .bindBlob(1, wireBytes(tx))
        .bind(2, now)
        .bind(3, row.id)
        .run();
  } else {
    // Otherwise a new ISN, control number, stored name and restart code are taken and kept with
    // the row.
    row.isn = reserveIsn(store);
    row.controlNumber = nextControlNumber(store, profile.context.id);
    row.storedName = storedNameFor(row.isn);
    row.restartCode = newRestartCode();
    row.entryTime = now;
    db.prepare(
          "INSERT INTO partial_uploads (restart_code, isn, context_id, sender_id, destination_key, original_name, "
          "original_size, crc32, stored_name, control_number, entry_time, announcement, started, updated) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, row.restartCode)
        .bind(2, static_cast<std::int64_t>(row.isn))
        .bind(3, profile.context.id)
        .bind(4, profile.user.id)
        .bind(5, destinationKey)
        .bind(6, originalName)
        .bind(7, originalSize)
        .bind(8, tx.v_Crc32)
        .bind(9, row.storedName)
        .bind(10, row.controlNumber)
        .bind(11, now)
        .bindBlob(12, wireBytes(tx))
        .bind(13, now)
        .bind(14, now)
        .run();
    row.id = db.lastInsertRowId();
  }
  txn.commit();

  // The held size is read after the commit. A missing partial file counts as 0 held bytes, so the
  // client starts from the beginning.
  const std::int64_t held = std::max<std::int64_t>(0, fileSize(store.storedFiles().partialPath(row.storedName)));
  answer.v_NomeArqArmaz = row.storedName;
  answer.v_DataEntrada = row.entryTime;
  answer.v_ArqNumControle = row.controlNumber;
  answer.v_IsnArquivo = row.isn;
  answer.v_CodRestart = row.restartCode;
  splitSize(held, answer.v_LowTamArqTemp, answer.v_HighTamArqTemp);
  // The returned CurrentTransmission names the row by its id, which the later steps look up again.
  return {transmissionAnswer(c_TipoRegPedido, answer),
          CurrentTransmission{row.id, row.restartCode, row.storedName, row.isn}, false,
          "transmission of " + what + (resumed ? " resumed at " + std::to_string(held) : std::string(" started")) +
              " as ISN " + std::to_string(row.isn)};
}

TransmissionOutcome serveTransmissionFinish(Store& store, const LogonProfile& profile,
                                            const CurrentTransmission& transmission, const T_RegTransacao& request,
                                            const std::optional<UploadSums>& runningSums) {
  if (request.v_TamInfo < wireSize<t_RegArqTransm>)
    return {errorAnswer(ErrorCode::InvalidDataReceived), std::nullopt, false, "final step refused: malformed request"};
  // The row is gone once an earlier final step published the file or refused it, and a final step
  // then is out of sequence.
  const auto row = partialById(store, transmission.partialId);
  if (!row)
    return {errorAnswer(ErrorCode::TransactionSequence), std::nullopt, true,
            "final step without a transmission in progress"};
  const t_RegArqTransm tx = payloadAs<t_RegArqTransm>(request);
  const auto path = store.storedFiles().partialPath(row->storedName);
  const std::int64_t size = fileSize(path);
  const std::int64_t uploaded = joinSize(tx.v_LowTamCompactado, tx.v_HighTamCompactado);
  const std::int64_t originalSize = joinSize(tx.v_LowTamArquivo, tx.v_HighTamArquivo);
  const std::string what = "ISN " + std::to_string(row->isn) + " \"" + row->originalName + "\"";

  // Every refusal from here deletes the partial file and its row, so the file must be sent anew.
  auto refuse = [&](const std::string& why) -> TransmissionOutcome {
    Transaction txn(store.database());
    discardPartial(store, *row);
    txn.commit();
    return {errorAnswer(ErrorCode::ServerWriteCheck), std::nullopt, true,
            "transmission of " + what + " discarded: " + why};
  };
  // The held bytes must exist and equal the size openUpload recorded. When the final step gives a
  // nonzero uploaded size, they must equal that too. Example: expected 1000 with 1000 held passes
  // with uploaded 0 or 1000, and is refused with 900.
  if (size < 0 || row->expectedSize < 0 || size != row->expectedSize || (uploaded != 0 && uploaded != size))
    return refuse("holds " + std::to_string(size) + " bytes of " + std::to_string(row->expectedSize) +
                  " announced, " + std::to_string(uploaded) + " in the final step");
  // The sums kept while the bytes arrived, or else read from the file only
  // when a check needs them.
  std::optional<UploadSums> sums = runningSums;
  // Running sums count only when they cover exactly the bytes on disk. Otherwise haveSums reads
  // the file the first time a check needs it and keeps the result.
  if (sums && sums->size != size) sums.reset();
  const auto haveSums = [&] {
    if (!sums) sums = sumsOfFile(path);
    return sums.has_value();
  };
  // A client checksum of 0 skips this check.
  if (tx.v_CheckSum != 0) {
    if (!haveSums()) return refuse("cannot read the partial file");
    if (static_cast<std::uint32_t>(tx.v_CheckSum) != sums->checksum) return refuse("checksum differs");
  }
  // For the legacy package type the CRC-32 is that of the original. It is taken from the expanded
  // bytes when the stored file holds a compressed original, and from the bytes as held otherwise.
  if (tx.v_TipoCompac == t_TipoPacote::tpLegado) {
    std::optional<std::uint32_t> crc;
    if (holdsCompressedOriginal(path, originalSize))
      crc = expandedCrc32(path);
    else if (haveSums())
      crc = sums->crc32;
    if (!crc || *crc != static_cast<std::uint32_t>(tx.v_Crc32)) return refuse("CRC-32 of the original differs");
  }

  FileRow file;
  file.isn = row->isn;
  file.contextId = profile.context.id;
  file.senderId = profile.user.id;
  file.destination = row->destination;
  file.storedName = row->storedName;
  file.originalName = row->originalName;
  file.subject = tx.v_Descricao;
  file.originalSize = originalSize;
  file.storedSize = size;
  file.fileDate = tx.v_DataArquivo;
  file.entryTime = row->entryTime;
  file.controlNumber = row->controlNumber;
  file.packageType = static_cast<std::uint8_t>(tx.v_TipoCompac);
  file.cipherKind = tx.v_TipoCript;
  // A key is taken only when the file is enciphered. It is stored sealed by the vault and returned
  // in clear in the answer.
  const std::string cipherKey = tx.v_TipoCript != 0 ? tx.v_ChaveCriptoArq : std::string();
  file.cipherKey = CipherKeyVault(store.dataDir()).seal(cipherKey);
  // sums is empty here only when the client sent checksum 0 and no CRC needed reading from the
  // file, so this fallback stores 0.
  file.checksum = sums ? static_cast<std::int32_t>(sums->checksum) : tx.v_CheckSum;
  file.crc32 = tx.v_Crc32;
  file.isSigned = tx.v_TipoAssinatura != 0;
  file.downloadFolder = tx.v_DirDnLoad;
  file.forceDownloadFolder = tx.v_ForcaDirDnload;
  file.wantsDeliveryReceipt = tx.v_ReciboDeEntrega;
  file.wantsConfirmation = tx.v_ConfirmaRecepcao;
  file.versionMajor = tx.v_VersaoMaior;
  file.versionMinor = tx.v_VersaoMenor;
  file.versionRelease = tx.v_VersaoRelease;
  file.versionBuild = tx.v_VersaoBuild;
  file.receiptCategory = static_cast<std::uint8_t>(tx.v_EhUmRecibo);
  // The related and previous-part ISNs are kept only when positive.
  if (tx.v_IsnArqRel > 0) file.relatedIsn = tx.v_IsnArqRel;
  if (tx.v_IsnProx > 0) file.previousPartIsn = tx.v_IsnProx;
  file.partNumber = tx.v_IdContinuacao;
  file.partCount = tx.v_QtdContinuacoes;
  file.totalSize = tx.v_TamTotal;
  file.totalChecksum = tx.v_CheckSumTotal;

  // A part of a partitioned file is held hidden; part 0 completes the chain.
  std::string stored = "stored (" + std::to_string(size) + " bytes)";
  // Part 0 joins the chain and any other part is held hidden. A file in one piece is published
  // with a callback that inserts its row and deletes the partial row together.
  if (file.partCount > 0) {
    const PartOutcome part =
        file.partNumber == 0 ? joinParts(store, file, row->id) : holdPart(store, file, row->id);
    if (part.error)
      return {errorAnswer(*part.error), std::nullopt, true, "transmission of " + what + " refused: " + part.logText};
    stored = part.logText;
  } else {
    store.storedFiles().publish(row->storedName, row->storedName, store.database(), [&] {
      insertFile(store, file);
      store.database().prepare("DELETE FROM partial_uploads WHERE id = ?").bind(1, row->id).run();
    });
  }

  // The final answer is built afresh from the row and the final record, carrying the key in clear
  // and the restart code.
  t_RegRespTransm answer;
  answer.v_NomeArqArmaz = row->storedName;
  answer.v_DataEntrada = row->entryTime;
  answer.v_TamMaxBlocoTx = c_TamBlocoTransferencia;
  answer.v_ReciboDeEntrega = tx.v_ReciboDeEntrega;
  answer.v_ConfirmaRecepcao = tx.v_ConfirmaRecepcao;
  answer.v_ArqNumControle = row->controlNumber;
  answer.v_TipoGeracaoValidaEntrada = t_TipoGeracaoRecibo::TRClienteGeraRecibo;
  answer.v_NomeRemetente = profile.user.fullName;
  answer.v_NomeDestinatario = addresseeName(store, profile.context.id, row->destination);
  answer.v_IsnArquivo = row->isn;
  answer.v_ChaveCriptoArq = cipherKey;
  answer.v_TipoCript = file.cipherKind;
  answer.v_CodRestart = row->restartCode;
  return {transmissionAnswer(c_TipoRegFinal, answer), std::nullopt, true,
          "transmission of " + what + " " + stored};
}

std::optional<CurrentTransmission> transmissionForRestart(Store& store, const LogonProfile& profile,
                                                          std::string_view restartCode) {
  // The sender must match, so a restart code finds only the logged-on user's own uploads.
  auto st = store.database().prepare(std::string(c_PartialColumns) + "WHERE p.restart_code = ? AND p.sender_id = ?");
  st.bind(1, restartCode).bind(2, profile.user.id);
  if (!st.step()) return std::nullopt;
  const PartialRow row = readPartial(st);
  return CurrentTransmission{row.id, row.restartCode, row.storedName, row.isn};
}

FileOpening openUpload(Store& store, const CurrentTransmission& transmission, const T_InfoArquivo& info) {
  FileOpening result;
  const auto row = partialById(store, transmission.partialId);
  if (!row) {
    result.answer = errorAnswer(ErrorCode::TransactionSequence);
    result.logText = "upload refused: the transmission is over";
    return result;
  }
  const std::int64_t size = joinSize(info.v_LowTamArquivo, info.v_HighTamArquivo);
  const auto path = store.storedFiles().partialPath(row->storedName);
  // A different size is a different work file: what is held is of no use.
  const bool fresh = size != row->expectedSize;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (fresh ? O_TRUNC : 0), 0600);
  if (fd < 0) {
    result.answer = errorAnswer(ErrorCode::ServerFileWrite);
    result.logText = "upload refused: cannot open " + path.string() + ": " + std::strerror(errno);
    return result;
  }
  if (fresh)
    store.database()
        .prepare("UPDATE partial_uploads SET expected_size = ?, updated = ? WHERE id = ?")
        .bind(1, size)
        .bind(2, nowDateTime())
        .bind(3, row->id)
        .run();
  struct stat s {};
  ::fstat(fd, &s);
  std::int64_t held = s.st_size;
  // More bytes than announced cannot be a prefix, so the file is emptied and the upload starts
  // over. Example: size 1000 with 400 held answers offset 400; with 1000 held, nothing remains to
  // send.
  if (held > size) {
    if (::ftruncate(fd, 0) != 0) {
      ::close(fd);
      result.answer = errorAnswer(ErrorCode::ServerFileWrite);
      result.logText = "upload refused: cannot empty " + path.string();
      return result;
    }
    held = 0;
  }
  T_RespInfoArquivo resp;
  splitSize(held, resp.v_LowTamArquivo, resp.v_HighTamArquivo);
  result.offset = held;
  result.size = size;
  // A complete file needs no upload, so the descriptor is closed and handle 0 is answered.
  // Otherwise the descriptor goes to the caller in result.fd and the handle is the ISN.
  if (held == size) {
    ::close(fd);
    resp.v_HandleArquivo = 0;
  } else {
    result.fd = fd;
    resp.v_HandleArquivo = row->isn;
  }
  result.answer = makeTransacao(c_TipoRegPedido, resp);
  result.logText = "upload of ISN " + std::to_string(row->isn) + ": " + std::to_string(size) + " bytes, " +
                   std::to_string(held) + " held";
  return result;
}

// A reception of a package's entry list instead of the package: a plain
// text file kept beside the stored package.
ReceptionOutcome entryListReception(Store& store, const RecipientFile& seen, const std::string& key,
                                    const std::string& restartCode, const std::string& what) {
  const FileRow& f = seen.file;
  const auto type = static_cast<t_TipoPacote>(f.packageType);
  // Only the three package types have an entry list; any other type is refused as an invalid
  // transaction.
  if (type != t_TipoPacote::tpPacoteSimples && type != t_TipoPacote::tpPacoteComposto &&
      type != t_TipoPacote::tpPacotePasta)
    return {errorAnswer(ErrorCode::InvalidTransaction), std::nullopt, what + " refused: not a package"};
  const std::string listName = f.storedName + ".entries";
  const auto listPath = store.storedFiles().storedPath(listName);
  std::string error;
  // The list is kept as the stored name plus .entries, next to the package, and
  // ensurePackageEntryList is given the opened cipher key.
  if (!ensurePackageEntryList(store.storedFiles().storedPath(f.storedName), key, listPath, error))
    return {errorAnswer(ErrorCode::ServerFileRead), std::nullopt, what + ": entry list: " + error};
  const std::int64_t size = fileSize(listPath);
  UploadSums sums;
  {
    // The whole list is read into memory to compute its checksum and CRC-32 for the answer.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    const int fd = ::open(listPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
      if (fd >= 0) ::close(fd);
      return {errorAnswer(ErrorCode::ServerFileRead), std::nullopt, what + ": cannot read the entry list"};
    }
    ::close(fd);
    sums.add(bytes.data(), bytes.size());
  }
  t_RegRespReceber a;
  a.v_NomeArqArmaz = listName;
  a.v_DataRecup = seen.receivedTime;
  // Both sizes are the list's own, and the list is declared as the legacy type.
  splitSize(size, a.v_LowTamCompactado, a.v_HighTamCompactado);
  splitSize(size, a.v_LowTamArquivo, a.v_HighTamArquivo);
  a.v_TamMaxBlocoRx = static_cast<std::uint32_t>(c_TamBlocoTransferencia);
  a.v_TipoCompac = t_TipoPacote::tpLegado;
  a.v_UsuarioOrigem = seen.senderCode;
  a.v_Descricao = f.subject;
  a.v_NomeOriginal = f.originalName;
  a.v_CodRestart = restartCode;
  a.v_CheckSum = static_cast<std::int32_t>(sums.checksum);
  a.v_Crc32 = static_cast<std::int32_t>(sums.crc32);
  // The reception names the list, so openDownload serves the list instead of the package.
  return {makeTransacao(c_TipoRegPedido, a), CurrentReception{f.isn, listName, restartCode},
          what + ": entry list of \"" + f.originalName + "\" started"};
}

ReceptionOutcome serveReceptionStart(Store& store, const LogonProfile& profile, const T_RegTransacao& request,
                                     const std::string& restartCode) {
  if (request.v_TamInfo < wireSize<t_RegArqReceber>)
    return {errorAnswer(ErrorCode::InvalidDataReceived), std::nullopt, "reception refused: malformed request"};
  if (profile.rights.fields.v_BloqRecebeArquivos)
    return {errorAnswer(ErrorCode::OperationBlocked), std::nullopt, "reception refused: blocked by the rights"};
  const t_RegArqReceber rq = payloadAs<t_RegArqReceber>(request);
  const std::string what = "reception of ISN " + std::to_string(rq.v_IsnArquivo);
  // Acting for another user is not offered: the file must be the logged-on user's.
  if (!rq.v_UsuarioLogon.empty() && toWindows1252Exact(rq.v_UsuarioLogon) &&
      nameKey(rq.v_UsuarioLogon) != nameKey(profile.user.code) &&
      (profile.alternativeLogin.empty() || nameKey(rq.v_UsuarioLogon) != nameKey(profile.alternativeLogin)))
    return {errorAnswer(ErrorCode::TransferNotAuthorized), std::nullopt,
            what + " refused: asked for user \"" + rq.v_UsuarioLogon + "\""};
  // Only normal downloads and package contents are served.
  if (rq.v_TipoArqDownload != t_TipoArqDownload::tadNormal &&
      rq.v_TipoArqDownload != t_TipoArqDownload::tadConteudoPacote)
    return {errorAnswer(ErrorCode::InvalidTransaction), std::nullopt, what + " refused: kind of download not served"};
  // The file is looked up for this user as a recipient; no match answers FileNotFound.
  const auto seen = fileForRecipient(store, rq.v_IsnArquivo, profile.user.id);
  if (!seen) return {errorAnswer(ErrorCode::FileNotFound), std::nullopt, what + " refused: not the user's file"};
  const FileRow& f = seen->file;
  {
    auto gone = store.database().prepare("SELECT data_gone FROM files WHERE isn = ?");
    gone.bind(1, std::int64_t{f.isn});
    // Bytes discarded by aging answer FileDataPurged before the stored path is tried.
    if (gone.step() && gone.int64(0) != 0)
      return {errorAnswer(ErrorCode::FileDataPurged), std::nullopt, what + " refused: its data were purged"};
  }
  // A missing stored file answers ServerFileRead rather than FileNotFound.
  const std::int64_t storedSize = fileSize(store.storedFiles().storedPath(f.storedName));
  if (storedSize < 0)
    return {errorAnswer(ErrorCode::ServerFileRead), std::nullopt, what + ": the stored file is missing"};
  const std::string key = CipherKeyVault(store.dataDir()).open(f.cipherKey);
  if (rq.v_TipoArqDownload == t_TipoArqDownload::tadConteudoPacote)
    return entryListReception(store, *seen, key, restartCode, what);

  t_RegRespReceber a;
  a.v_NomeArqArmaz = f.storedName;
  a.v_DataRecup = seen->receivedTime;
  a.v_DirDnLoad = f.downloadFolder;
  // The compressed size is that of the stored bytes, and the original size is the row's.
  splitSize(storedSize, a.v_LowTamCompactado, a.v_HighTamCompactado);
  a.v_TamMaxBlocoRx = static_cast<std::uint32_t>(c_TamBlocoTransferencia);
  a.v_ForcaDirDnload = f.forceDownloadFolder;
  a.v_TipoCompac = static_cast<t_TipoPacote>(f.packageType);
  a.v_TipoCript = f.cipherKind;
  a.v_CheckSum = f.checksum;
  a.v_TipoAssinatura = f.isSigned ? 1 : 0;
  a.v_UsuarioOrigem = seen->senderCode;
  // A DOS date that does not decode leaves the field at its default. One that decodes but cannot
  // be encoded gives 0.
  if (const auto civil = decodeDosDateTime(f.fileDate))
    a.v_DataArquivo = encodeDateTime(*civil).value_or(0);
  splitSize(f.originalSize, a.v_LowTamArquivo, a.v_HighTamArquivo);
  a.v_Descricao = f.subject;
  a.v_NomeOriginal = f.originalName;
  a.v_ChaveCriptoArq = key;
  a.v_CodRestart = restartCode;
  a.v_IsnProx = f.previousPartIsn.value_or(0);
  a.v_IdContinuacao = f.partNumber;
  a.v_QtdContinuacoes = f.partCount;
  a.v_TamTotal = f.totalSize;
  a.v_CheckSumTotal = f.totalChecksum;
  a.v_Crc32 = f.crc32;
  return {makeTransacao(c_TipoRegPedido, a), CurrentReception{f.isn, f.storedName, restartCode},
          what + " \"" + f.originalName + "\" started"};
}

FileOpening openDownload(Store& store, const CurrentReception& reception, const T_InfoArquivo& info) {
  FileOpening result;
  // The reception's name is opened, which for an entry list is the list file.
  const auto path = store.storedFiles().storedPath(reception.storedName);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.answer = errorAnswer(ErrorCode::ServerFileRead);
    result.logText = "download refused: cannot open " + path.string() + ": " + std::strerror(errno);
    return result;
  }
  struct stat s {};
  ::fstat(fd, &s);
  const std::int64_t offset = joinSize(info.v_LowSeek, info.v_HighSeek);
  // An offset equal to the size is allowed and leaves nothing to send; only an offset past the end
  // is refused.
  if (offset > s.st_size) {
    ::close(fd);
    result.answer = errorAnswer(ErrorCode::FilePositioning);
    result.logText = "download refused: offset " + std::to_string(offset) + " past the end";
    return result;
  }
  ::posix_fadvise(fd, offset, 0, POSIX_FADV_SEQUENTIAL);
  T_RespInfoArquivo resp;
  resp.v_HandleArquivo = reception.isn;
  splitSize(s.st_size, resp.v_LowTamArquivo, resp.v_HighTamArquivo);
  result.answer = makeTransacao(c_TipoRegPedido, resp);
  result.fd = fd;
  result.offset = offset;
  result.size = s.st_size;
  result.logText = "download of ISN " + std::to_string(reception.isn) + " from " + std::to_string(offset) + " of " +
                   std::to_string(s.st_size) + " bytes";
  return result;
}

ReceptionOutcome serveReceptionEnd(Store& store, const LogonProfile& profile, const T_RegTransacao& request) {
  if (request.v_TamInfo < wireSize<t_RegArqReceber>)
    return {errorAnswer(ErrorCode::InvalidDataReceived), std::nullopt, "end of reception refused: malformed request"};
  const t_RegArqReceber rq = payloadAs<t_RegArqReceber>(request);
  const std::string what = "reception of ISN " + std::to_string(rq.v_IsnArquivo);
  if (!fileForRecipient(store, rq.v_IsnArquivo, profile.user.id))
    return {errorAnswer(ErrorCode::FileNotFound), std::nullopt, what + ": not the user's file"};
  // Only the final record type marks the delivery received, at the current time. Any other type
  // ends the reception and leaves the delivery's state as it was.
  if (request.v_TipoReg == c_TipoRegFinal) {
    markReceived(store, rq.v_IsnArquivo, profile.user.id, nowDateTime());
    return {makeTransacao(c_TipoRegFinal, rq), std::nullopt, what + " marked received"};
  }
  return {makeTransacao(c_TipoRegFimSemMarcar, rq), std::nullopt, what + " ended without marking"};
}

}  // namespace velmar::server
