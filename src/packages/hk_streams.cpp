/*
 * Builds and reads packages. CompressFiles gathers the inputs through collectInputs and
 * walkFolder, writes a header whose index offset is still zero into a temporary file, appends the
 * info text, one entry per item and the index text through AppendFromStream, then patches the
 * offset and renames the file into place. GetEntriesList and DecompressFiles both begin with
 * readIndex, which checks the header, sets up the cipher and expands the index entry through
 * RetrieveToStream. Each public call resets the counters and v_ErrorString, and reports its steps
 * through progress(), corrupt() and v_PosRot.
 */
#include "packages/hk_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include "cipher/bfish_cbc.h"
#include "common/date_time.h"
#include "common/exclusive_file.h"
#include "packages/hk_stream_routines.h"
#include "packages/hk_temp_file.h"
#include "common/little_endian.h"
#include "packages/package_entry_names.h"
#include "packages/package_extraction.h"
#include "common/windows1252.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kMagic[5] = {0x1A, 0x0E, 0x0F, 0x13, 0xFF};
// Stored as the raw bits of a float; readIndex refuses a package whose version is greater.
constexpr float kVersao = 4.0f;
constexpr std::int64_t kHeaderSize = 14;
// Header offsets and entry lengths are signed 32-bit words, so every size and position in the
// package is held to 2^31 - 1.
constexpr std::int64_t kMaxOffset = std::numeric_limits<std::int32_t>::max();
// The index is read into memory; no real package comes near this.
constexpr std::size_t kIndexLimit = 64u << 20;
// The content stored for a folder entry; it is compressed like any other text.
constexpr char kConteudoPasta[] = "*.*";

// The public calls catch std::exception and turn this text into v_ErrorString.
[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

// The path is made absolute, lexically normalised and upper-cased, so the duplicate check ignores
// case and "..": "a/../B.txt" and "b.txt" give the same key. Links are not resolved.
std::string upperFullPath(const std::string& name) {
  const std::string full = fs::absolute(fs::path(name)).lexically_normal().string();
  return QString::fromStdString(full).toUpper().toStdString();
}

// A folder gets faDirectory and anything else faArchive, plus faReadOnly when the owner's write
// bit is clear: a file with mode 0444 gives faArchive | faReadOnly.
std::uint32_t attributesOf(const struct stat& st) {
  const std::uint32_t kind = S_ISDIR(st.st_mode) ? faDirectory : faArchive;
  return kind | ((st.st_mode & S_IWUSR) ? 0 : faReadOnly);
}

// The package is built under a temporary name beside its final one.
class PendingPackage {
 public:
  // The temporary file sits in the target's own folder, or in the current one for a bare name, so
  // that complete() only has to rename it within that folder.
  explicit PendingPackage(const std::string& target) : target_(target) {
    fs::path dir = fs::path(target).parent_path();
    if (dir.empty()) dir = ".";
    const int fd = createExclusiveFile(
        AT_FDCWD, [&dir] { return (dir / (".~Hk" + std::to_string(randomNameNumber()) + ".tmp")).string(); },
        0600, temp_);  // a package is a work file of a sending: the user's alone
    if (fd < 0) fail("Não foi possível criar o pacote \"" + target + "\": " + std::strerror(errno));
    stream_ = std::make_unique<FdStream>(fd);
  }
  // Unless complete() has cleared temp_, the half-written file is removed, so a failure leaves no
  // package and any existing file of the target name untouched.
  ~PendingPackage() {
    stream_.reset();
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }
  FdStream& stream() { return *stream_; }
  // fsync runs before the rename, so the file's data is on disk before it takes the final name.
  // The rename replaces an existing target in one step. Clearing temp_ stops the destructor from
  // unlinking the renamed file.
  void complete() {
    if (::fsync(stream_->fd()) != 0) fail("Erro de gravação: " + std::string(std::strerror(errno)));
    stream_->close();
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
      fail("Não foi possível criar o pacote \"" + target_ + "\": " + std::strerror(errno));
    temp_.clear();
  }

 private:
  std::string target_;
  std::string temp_;
  std::unique_ptr<FdStream> stream_;
};

}  // namespace

// One entry to be written. inputIndex is the InputFileList position it came from, and
// CompressFiles copies it back into v_IndexInput for the progress read-outs.
struct THKStreams::InputItem {
  std::string localPath;
  std::string entryName;  // wire form
  bool folder = false;
  std::uint32_t date = 0;
  std::uint32_t attributes = 0;
  std::int64_t size = 0;
  int inputIndex = 0;

  // The entry of a file or folder as `st` describes it.
  static InputItem of(const std::string& localPath, std::string entryName, const struct stat& st, int inputIndex) {
    InputItem item;
    item.localPath = localPath;
    item.entryName = std::move(entryName);
    item.folder = S_ISDIR(st.st_mode);
    item.date = dosDateTimeFromUnix(st.st_mtime);
    item.attributes = attributesOf(st);
    // Folders count as size 0 in the 2 GiB checks of collectInputs.
    item.size = item.folder ? 0 : st.st_size;
    item.inputIndex = inputIndex;
    return item;
  }
};

THKStreams::THKStreams() = default;
THKStreams::~THKStreams() = default;
THKStreams::THKStreams(THKStreams&&) noexcept = default;
THKStreams& THKStreams::operator=(THKStreams&&) noexcept = default;

// The action is stored before the event runs, so the handler can read it through stProgressAction.
void THKStreams::progress(TProgressAction action) {
  v_ProgressAction = action;
  if (OnProgress) OnProgress(*this);
}

// OnCorrupt runs before the throw, while the object still holds the state that led to the damage.
void THKStreams::corrupt() {
  if (OnCorrupt) OnCorrupt(*this);
  throw ECorruptFile();
}

// An earlier message is kept in parentheses, as with a codec error that RetrieveToStream stored
// before corrupt(): "Erro descompactação: Arquivo corrompido ou não válido. (Erro de CRC
// Descompactação)".
void THKStreams::failWith(const std::string& prefix, const std::string& text) {
  const std::string previous = v_ErrorString;
  v_ErrorString = prefix + text;
  if (!previous.empty()) v_ErrorString += " (" + previous + ")";
}

// A fresh cipher object is made on each call, keyed with Key, with Clock as its time source.
// v_CifracaoAtivada routes AppendFromStream and RetrieveToStream through it.
void THKStreams::StartCipher() {
  v_BFishCBC = std::make_unique<T_BfishCBC>(Clock);
  v_BFishCBC->BLW_CBC_INIT(Key);
  v_CifracaoAtivada = true;
}

// Writes '*', a 4-byte placeholder and the body, then seeks back and stores L, counted from the
// placeholder to the end. With '*' at 14 and the body ending at 41, L is 26 and the call returns
// 27. sOutput must be seekable.
std::int64_t THKStreams::AppendFromStream(ByteInput& sInput, ByteOutput& sOutput) {
  v_PosRot = 14;
  const std::uint8_t flag = '*';
  sOutput.write(&flag, 1);
  const std::int64_t lengthAt = sOutput.position();
  const std::uint8_t placeholder[4] = {};
  sOutput.write(placeholder, 4);
  progress(TProgressAction::apCompressing);
  if (!v_CifracaoAtivada) {
    THKStreamRoutines::LHACompress(sInput, sOutput);
  } else {
    // When ciphered, the frame is built in a work file first and ciphered from there with its
    // known length.
    HkTempFile frame(TempFolder);
    const std::int64_t frameLength = THKStreamRoutines::LHACompress(sInput, frame.stream());
    progress(TProgressAction::apEncrypting);
    try {
      v_BFishCBC->BLW_CBC_CRYPT(frame.stream(), sOutput, frameLength);
    } catch (const ECipherError& e) {
      fail(std::string("Erro na Critografia: ") + e.what());
    }
  }
  const std::int64_t end = sOutput.position();
  const std::int64_t length = end - lengthAt;
  // L includes its own 4 bytes; it has to fit the signed word that RetrieveToStream reads back.
  if (length > kMaxOffset) fail("Entrada maior que o limite de 2 GiB do pacote");
  std::uint8_t word[4];
  putLe32(word, static_cast<std::uint32_t>(length));
  sOutput.seek(lengthAt);
  sOutput.write(word, 4);
  sOutput.seek(end);
  return length + 1;
}

// Any entry with fewer than 9 bytes left in the input is taken as damage.
std::int64_t THKStreams::RetrieveToStream(ByteInput& sInput, ByteOutput& sOutput, std::int64_t v_TamComp) {
  v_PosRot = 8;
  const std::int64_t start = sInput.position();
  if (sInput.size() - start < 9) corrupt();
  std::uint8_t head[5];
  sInput.readExact(head, 5);
  const std::int64_t length = static_cast<std::int32_t>(getLe32(head + 1));
  // v_TamComp is the entry length as AppendFromStream returns it and as the index stores it, that
  // is L + 1.
  if (v_TamComp != -1 && length + 1 != v_TamComp) corrupt();
  // L counts its own word, so the payload is L - 4 bytes starting at start + 5, and the entry ends
  // at start + 1 + L. With start 14 and L 26, the payload is bytes 19 to 40 and the next entry
  // starts at 41.
  if (length < 4 || start + 1 + length > sInput.size() || head[0] != '*') corrupt();
  // The wrapper confines the cipher and the decoder to this entry's payload.
  LimitedInput payload(sInput, start + 5, length - 4);
  std::int64_t written = 0;
  try {
    if (v_CifracaoAtivada) {
      progress(TProgressAction::apDecrypting);
      HkTempFile frame(TempFolder);
      std::int64_t plainLength = 0, hint = 0;
      try {
        v_BFishCBC->BLW_CBC_DECRYPT(payload, frame.stream(), plainLength, hint);
      } catch (const ECipherError& e) {
        fail(std::string("Erro na Descriptografia: ") + e.what());
      }
      // The decrypted frame is read back from the start; plainLength is its size and becomes
      // LHAExpandEx's Size.
      frame.stream().seek(0);
      written = THKStreamRoutines::LHAExpandEx(frame.stream(), sOutput, plainLength);
    } else {
      written = THKStreamRoutines::LHAExpandEx(payload, sOutput, length - 4);
    }
  } catch (const Lh5Error& e) {
    v_ErrorString = e.what();
    corrupt();
  }
  // The input is placed at the entry's end, wherever decoding stopped, so the caller can read the
  // next entry from there.
  sInput.seek(start + 1 + length);
  return written;
}

// Adds the folder itself first, as "<name>\.", then its children in sorted name order, so the
// package order does not depend on how the directory is listed. Subfolders found by lstat are
// walked recursively.
void THKStreams::walkFolder(const std::string& folder, const std::string& relative,
                            std::vector<InputItem>& items) {
  v_PosRot = 19;
  struct stat st {};
  // The folder is checked with stat, which follows a link, so a linked folder named directly in
  // InputFileList is walked.
  if (::stat(folder.c_str(), &st) != 0) fail("Referência de entrada não encontrada:" + folder);
  items.push_back(InputItem::of(folder, f_NomeEntradaDeLocal(relative) + "\\.", st, v_IndexInput));

  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) fail("Não foi possível ler a pasta \"" + folder + "\": " + ec.message());
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const std::string path = folder + "/" + name;
    const std::string childRelative = relative + "/" + name;
    struct stat lst {};
    // An entry that vanished since the listing is skipped.
    if (::lstat(path.c_str(), &lst) != 0) continue;
    if (S_ISDIR(lst.st_mode)) {
      walkFolder(path, childRelative, items);
      continue;
    }
    // A link counts when it leads to a file; linked folders are not walked,
    // so a link cannot make the walk loop.
    struct stat target {};
    // Only a regular file, reached directly or through a link, becomes an entry. Sockets, devices
    // and dangling links are left out.
    if (::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) continue;
    items.push_back(InputItem::of(path, f_NomeEntradaDeLocal(childRelative), target, v_IndexInput));
  }
}

// Each name must exist and be a file or a folder. f_NomeReferencia gives the name it is stored
// under. Sizes are checked before any output exists, singly and in total, since every offset must
// fit a signed 32-bit word.
void THKStreams::collectInputs(std::vector<InputItem>& items) {
  for (std::size_t i = 0; i < InputFileList.size(); ++i) {
    const std::string& name = InputFileList[i];
    v_IndexInput = static_cast<int>(i);
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
      fail("Referência de entrada não encontrada:" + name);
    const std::string stored = f_NomeReferencia(name);
    if (S_ISDIR(st.st_mode)) {
      walkFolder(name, stored, items);
    } else {
      items.push_back(InputItem::of(name, f_NomeEntradaDeLocal(stored), st, v_IndexInput));
    }
  }
  std::int64_t total = 0;
  for (const auto& item : items) {
    if (item.size > kMaxOffset) fail("Arquivo maior que o limite de 2 GiB do pacote: " + item.localPath);
    total += item.size;
  }
  if (total > kMaxOffset) fail("Total dos arquivos maior que o limite de 2 GiB do pacote");
}

// Encrypted with an empty Key writes an unciphered package, and its header flag is 0.
bool THKStreams::CompressFiles() {
  v_ErrorString.clear();
  v_QtFiles = 0;
  v_InputFileSize = v_OutputFileSize = 0;
  v_IndexInput = 0;
  v_PosRot = 20;
  if (InputFileList.empty()) {
    v_ErrorString = "Não informou arquivo de entrada";
    progress(TProgressAction::apFinished);
    return false;
  }
  try {
    v_BFishCBC.reset();
    v_CifracaoAtivada = false;
    if (Encrypted && !Key.empty()) StartCipher();
    // Each name is compared with the one just before it, after upperFullPath.
    for (std::size_t i = 1; i < InputFileList.size(); ++i) {
      if (upperFullPath(InputFileList[i - 1]) == upperFullPath(InputFileList[i]))
        fail("Referência duplicada na lista de arquivos de entrada =>" + InputFileList[i]);
    }
    progress(TProgressAction::apNone);
    std::vector<InputItem> items;
    collectInputs(items);

    // The package file is created only after the inputs have passed their checks, so a failed scan
    // creates no file.
    PendingPackage package(OutputPath);
    FdStream& out = package.stream();
    v_PosRot = 21;
    // The index offset (bytes 10 to 13) stays zero until the index has been written at the end.
    std::uint8_t header[kHeaderSize];
    std::memcpy(header, kMagic, 5);
    std::uint32_t versionBits;
    // The float's bits are copied through memcpy and then stored little-endian.
    std::memcpy(&versionBits, &kVersao, 4);
    putLe32(header + 5, versionBits);
    header[9] = v_CifracaoAtivada ? 1 : 0;
    putLe32(header + 10, 0);
    out.write(header, kHeaderSize);

    std::vector<std::string> index;
    // The offset is taken before the append. The index line records name, date, attributes, entry
    // length, original size and that offset.
    auto appendText = [&](const std::string& name, std::uint32_t date, std::uint32_t attributes,
                          const std::string& text) {
      const std::int64_t offset = out.position();
      MemoryInput in({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
      const std::int64_t length = AppendFromStream(in, out);
      index.push_back(f_LinhaIndice({name, date, attributes, length, static_cast<std::int64_t>(text.size()), offset}));
    };
    // The info text always starts with the version line, followed by the InfoList lines in
    // Windows-1252.
    std::vector<std::string> info{"Version=1.0.1.3"};
    for (const auto& line : InfoList) info.push_back(toWindows1252(line));
    appendText(kNomeInfo, kDataInfo, 0, f_TextoLinhas(info));

    for (const auto& item : items) {
      v_IndexInput = item.inputIndex;
      v_ProgressFileName = item.localPath;
      v_RelativeFileName = fromWindows1252(item.entryName);
      progress(TProgressAction::apPacking);
      // A folder becomes a small text entry, so every item, file or folder, has an entry and an
      // index line.
      if (item.folder) {
        appendText(item.entryName, item.date, item.attributes, kConteudoPasta);
      } else {
        const std::int64_t offset = out.position();
        v_PosRot = 17;
        FdStream file = FdStream::openRead(item.localPath);
        const std::int64_t size = file.size();
        // Checked again on the open file, since it may have grown after collectInputs ran.
        if (size > kMaxOffset) fail("Arquivo maior que o limite de 2 GiB do pacote: " + item.localPath);
        v_PosRot = 16;
        const std::int64_t length = AppendFromStream(file, out);
        ++v_QtFiles;
        v_InputFileSize += size;
        index.push_back(f_LinhaIndice({item.entryName, item.date, item.attributes, length, size, offset}));
      }
      // Compression can enlarge data, so the package position is checked after each item as well
      // as up front.
      if (out.position() > kMaxOffset) fail("Pacote maior que o limite de 2 GiB do formato");
    }
    v_PosRot = 22;
    const std::int64_t indexOffset = out.position();
    // The index describes itself: a line with -1 in place of its sizes and date, carrying its own
    // offset.
    index.push_back(std::string(kNomeIndice) + ",-1,-1,-1," + std::to_string(indexOffset) + ",-1");
    const std::string indexText = f_TextoLinhas(index);
    MemoryInput indexIn({reinterpret_cast<const std::uint8_t*>(indexText.data()), indexText.size()});
    AppendFromStream(indexIn, out);
    if (out.position() > kMaxOffset) fail("Pacote maior que o limite de 2 GiB do formato");
    v_PosRot = 18;
    std::uint8_t word[4];
    putLe32(word, static_cast<std::uint32_t>(indexOffset));
    // The offset is patched in at bytes 10 to 13 once the index position is known.
    out.seek(10);
    out.write(word, 4);
    v_PosRot = 23;
    // The size is read while the stream is still open; complete() closes it.
    v_OutputFileSize = out.size();
    package.complete();
    v_PosRot = 24;
    progress(TProgressAction::apFinished);
    return true;
  } catch (const std::exception& e) {
    failWith("Erro compactação: ", e.what());
    v_OutputFileSize = 0;
    progress(TProgressAction::apFinished);
    return false;
  }
}

// A wrong magic means the file is not a package. Good magic with a short header counts as damage.
// The version test is written as !(<=), so a NaN version is refused too.
std::vector<std::string> THKStreams::readIndex(FdStream& package) {
  v_PosRot = 29;
  std::uint8_t header[kHeaderSize];
  const std::size_t got = package.read(header, kHeaderSize);
  if (got < 5 || std::memcmp(header, kMagic, 5) != 0) fail("Este não é um pacote válido");
  if (got < kHeaderSize) corrupt();
  const std::uint32_t versionBits = getLe32(header + 5);
  std::memcpy(&v_VersaoPacote, &versionBits, 4);
  if (!(v_VersaoPacote <= kVersao)) fail("Versão do pacote maior que a aceita por esta versão do programa");
  v_BFishCBC.reset();
  v_CifracaoAtivada = false;
  if (header[9] == 1) {
    // OnAskForKey is asked only when Key is empty, and StartCipher runs even if Key stays empty.
    if (Key.empty() && OnAskForKey) Key = OnAskForKey(*this);
    StartCipher();
  }
  // Read as signed; the offset must point past the header and inside the file.
  const std::int64_t offset = static_cast<std::int32_t>(getLe32(header + 10));
  if (offset < kHeaderSize || offset >= package.size()) corrupt();
  v_PosRot = 30;
  package.seek(offset);
  // A StreamWriteError from this buffer, capped at kIndexLimit bytes, is reported as damage.
  MemoryOutput text(kIndexLimit);
  try {
    RetrieveToStream(package, text, -1);
  } catch (const StreamWriteError&) {
    corrupt();
  }
  return f_LinhasTexto({reinterpret_cast<const char*>(text.bytes().data()), text.bytes().size()});
}

// Counts and sums only file entries, leaving out internal and folder lines, but returns every
// line, internal ones included, in UTF-8. On failure the list is emptied.
bool THKStreams::GetEntriesList(const std::string& FileName, std::vector<std::string>& EntriesList) {
  v_ErrorString.clear();
  v_QtFiles = 0;
  v_OutputFileSize = 0;
  EntriesList.clear();
  try {
    if (!fs::is_regular_file(FileName)) fail("Arquivo de entrada não existe");
    FdStream package = FdStream::openRead(FileName);
    const std::vector<std::string> lines = readIndex(package);
    v_PosRot = 31;
    for (const auto& line : lines) {
      const auto entry = f_LeLinhaIndice(line);
      if (!entry) corrupt();
      if (!entry->ehInterna() && !entry->ehPasta()) {
        ++v_QtFiles;
        v_OutputFileSize += entry->TamOriginal;
      }
      EntriesList.push_back(fromWindows1252(line));
    }
    return true;
  } catch (const std::exception& e) {
    failWith("", e.what());
    EntriesList.clear();
    return false;
  }
}

// Reads and checks every index line, and validates the entry paths, before the PackageExtraction
// target is made. Only then are folders made and files expanded into it, and commit() runs last.
// An empty or missing input returns before any progress event.
bool THKStreams::DecompressFiles() {
  v_ErrorString.clear();
  v_QtFiles = 0;
  v_OutputFileSize = v_InputFileSize = 0;
  v_PosRot = 25;
  if (InputFileList.empty()) {
    v_ErrorString = "Não informou arquivo de entrada";
    return false;
  }
  const std::string& packageName = InputFileList.front();
  std::error_code ec;
  if (!fs::is_regular_file(packageName, ec)) {
    v_ErrorString = "Arquivo de entrada não existe";
    return false;
  }
  try {
    progress(TProgressAction::apUnpacking);
    FdStream package = FdStream::openRead(packageName);
    v_PosRot = 26;
    const std::vector<std::string> lines = readIndex(package);
    const std::int64_t packageSize = package.size();
    v_InputFileSize = packageSize;

    // Every entry is checked before anything is written.
    struct Planned {
      T_EntradaPacote entry;
      T_CaminhoEntrada path;
    };
    std::vector<Planned> plan;
    for (const auto& line : lines) {
      auto entry = f_LeLinhaIndice(line);
      if (!entry) corrupt();
      if (entry->ehInterna()) continue;
      // The selection is matched against the index line converted to UTF-8, the form
      // GetEntriesList returns.
      if (!EntriesToExtract.empty() &&
          std::find(EntriesToExtract.begin(), EntriesToExtract.end(), fromWindows1252(line)) == EntriesToExtract.end())
        continue;
      auto path = f_CaminhoEntrada(entry->Nome);
      if (!path) fail("Caminho inválido no pacote: \"" + fromWindows1252(entry->Nome) + "\"");
      // A file entry must start after the header, hold at least 9 bytes and end inside the
      // package. The end test is a subtraction, so large values cannot overflow a sum.
      if (!path->pasta &&
          (entry->Posicao < kHeaderSize || entry->TamEntrada < 9 || entry->TamOriginal < 0 ||
           entry->Posicao > packageSize - entry->TamEntrada))
        corrupt();
      plan.push_back({*entry, *path});
    }

    PackageExtraction target(OutputPath);
    for (const auto& [entry, path] : plan) {
      v_PosRot = 27;
      v_RelativeFileName = fromWindows1252(entry.Nome);
      v_ProgressFileName = target.localPath(path.componentes);
      progress(TProgressAction::apDecompressing);
      const bool readOnly = entry.Atributos & faReadOnly;
      if (path.pasta) {
        target.makeFolder(path.componentes, readOnly);
        continue;
      }
      auto file = target.beginFile(path.componentes);
      package.seek(entry.Posicao);
      const std::int64_t written = RetrieveToStream(package, file->stream(), entry.TamEntrada);
      // A frame that expands to a different size than the index records counts as damage.
      if (written != entry.TamOriginal) corrupt();
      std::optional<std::time_t> modified;
      // A zero date, or KeepOriginalDate false, lets finishFile apply no stored time.
      if (entry.DataHora != 0 && KeepOriginalDate) modified = unixFromDosDateTime(entry.DataHora);
      target.finishFile(std::move(file), path.componentes, readOnly, modified);
      v_OutputFileSize += written;
      ++v_QtFiles;
      v_PosRot = 28;
    }
    target.commit();
    progress(TProgressAction::apFinished);
    return true;
  } catch (const std::exception& e) {
    failWith("Erro descompactação: ", e.what());
    return false;
  }
}

}  // namespace velmar
