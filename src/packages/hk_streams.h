#pragma once
// THKStreams: the package container. A package is one file holding files
// and folders, each compressed (lh5) and, in a ciphered package, ciphered,
// with an index of its entries:
//   0  5  magic 1A 0E 0F 13 FF
//   5  4  format version, single-precision 4.0
//   9  1  cipher flag (1 = every entry ciphered)
//  10  4  offset of the index entry
//  14  .. entries: "$Info$", one per file or folder, "$Entries$"
// An entry is "*", its length L (signed 32-bit, counting from that field to
// the entry's end) and a codec frame, or in a ciphered package a cipher
// container holding the frame. Local names are UTF-8 paths; entry names are
// Windows-1252 relative paths with "\" (see package_entry_names.h).

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/byte_streams.h"
#include "packages/package_index.h"

namespace velmar {

class T_BfishCBC;

// Damaged package data.
struct ECorruptFile : std::runtime_error {
  ECorruptFile() : std::runtime_error("Arquivo corrompido ou não válido.") {}
};

enum class TProgressAction {
  apNone, apPacking, apCompressing, apEncrypting, apDecrypting, apDecompressing, apUnpacking, apFinished
};

class THKStreams {
 public:
  using Event = std::function<void(THKStreams&)>;

  THKStreams();
  ~THKStreams();
  THKStreams(THKStreams&&) noexcept;
  THKStreams& operator=(THKStreams&&) noexcept;

  // Published properties.
  std::vector<std::string> InputFileList;  // names to pack, or the package to read
  std::vector<std::string> InfoList;       // lines added after "Version=1.0.1.3"
  std::string OutputPath;                  // package to write, or folder to extract to
  bool Encrypted = false;
  std::string Key;  // 8-bit text; the first 56 characters key the cipher
  bool KeepOriginalDate = true;
  // Asked for a key when a ciphered package is read with an empty Key.
  std::function<std::string(THKStreams&)> OnAskForKey;
  Event OnCorrupt;
  Event OnProgress;
  // Index-line names (wire form, as GetEntriesList gives them) to extract;
  // empty = everything.
  std::vector<std::string> EntriesToExtract;
  // Per-user temporary folder for the work files of ciphered entries
  // (empty: the system's temporary folder).
  std::string TempFolder;
  // Time source of the cipher's initial vector (default: now).
  std::function<std::time_t()> Clock;

  // Read-outs.
  int stIndexInput() const { return v_IndexInput; }
  const std::string& stProgressFileName() const { return v_ProgressFileName; }
  const std::string& stRelativeFileName() const { return v_RelativeFileName; }
  TProgressAction stProgressAction() const { return v_ProgressAction; }
  int stFilesQuantity() const { return v_QtFiles; }
  const std::string& ErrorString() const { return v_ErrorString; }
  int PosRot() const { return v_PosRot; }
  std::int64_t OutputFileSize() const { return v_OutputFileSize; }
  std::int64_t InputFileSize() const { return v_InputFileSize; }

  // Packs every name of InputFileList into OutputPath. The package appears
  // only when complete; a failure leaves no output and an existing file
  // of that name untouched.
  bool CompressFiles();
  // Extracts the package named by InputFileList[0] below OutputPath.
  bool DecompressFiles();
  // The index lines of a package (UTF-8), with stFilesQuantity and
  // OutputFileSize = number and total size of its files.
  bool GetEntriesList(const std::string& FileName, std::vector<std::string>& EntriesList);

  // Appends one entry holding the whole input; returns its length (L + 1).
  std::int64_t AppendFromStream(ByteInput& sInput, ByteOutput& sOutput);
  // Reads the entry at the input's position into the output; `v_TamComp`
  // is the expected entry length or -1. Returns the bytes written.
  std::int64_t RetrieveToStream(ByteInput& sInput, ByteOutput& sOutput, std::int64_t v_TamComp);

  // Sets up ciphering of AppendFromStream/RetrieveToStream with Key, as
  // CompressFiles and the reading of a ciphered package do.
  void StartCipher();

 private:
  struct InputItem;
  void progress(TProgressAction action);
  [[noreturn]] void corrupt();
  void collectInputs(std::vector<InputItem>& items);
  void walkFolder(const std::string& folder, const std::string& entryPrefix, std::vector<InputItem>& items);
  std::vector<std::string> readIndex(FdStream& package);  // wire lines
  void failWith(const std::string& prefix, const std::string& text);

  int v_IndexInput = 0;
  int v_QtFiles = 0;
  std::string v_ProgressFileName;
  std::string v_RelativeFileName;
  std::int64_t v_OutputFileSize = 0;
  std::int64_t v_InputFileSize = 0;
  TProgressAction v_ProgressAction = TProgressAction::apNone;
  std::unique_ptr<T_BfishCBC> v_BFishCBC;
  int v_PosRot = 0;
  std::string v_ErrorString;
  bool v_CifracaoAtivada = false;
  float v_VersaoPacote = 0;
};

}  // namespace velmar
