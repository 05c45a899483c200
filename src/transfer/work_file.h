#pragma once
// The work file of an upload: the file actually sent for a source file,
// compressed by Tlzrw1 or packed (and optionally ciphered) into a package,
// with the checksum and CRC-32 the server checks. A resumed upload finds its
// earlier work file by name and checksum and does not compress again.
//
// The work file lives in the temporary reception folder as
//   "~Cmp~" + DOS file date (8 hex) + low 32 bits of the size (8 hex) + name
// so the same source, unchanged, always gives the same work file.

#include <cstdint>
#include <functional>
#include <string>

#include "common/event_pump.h"
#include "wire/wire_enums.h"

namespace velmar {

// Which component prepares the file: the compressor (package type 0) or the
// package container (type 1). The choice is a closed set, so the "invalid
// compressor class" failure of an open component parameter cannot occur.
enum class T_Compactador { Compressor, Pacote };

// What the preparation takes from this workstation's setup.
struct T_AmbienteTrabalho {
  std::string pastaTmpRx;          // v_DirTmpRx, already expanded
  std::uint8_t v_MetodoCompact{};  // t_MetodoCompact: mcAuto, mcRapido, mcLento, mcPacote, mcPacoteCifrado
  std::string pastaTemporaria;     // work files of ciphered entries (empty: the per-user temporary folder)
  std::function<void(const std::string&)> logErro;  // the error log; may be empty
  // Called every kLongWorkPumpMs during long work (compression, checksums), so
  // the caller keeps its event loop and the control connection alive.
  EventPump pump;
  // The compressor's progress caption while it is shown; may be empty.
  std::function<void(const std::string&)> legenda;
};

// In/out values of one preparation, as the request record carries them.
struct T_PreparoTrabalho {
  // In: the checksum of an earlier work file (0: none); out: the checksum of
  // the work file returned (0 when there is none).
  std::int32_t v_CheckSum = 0;
  // In: an already known CRC-32 of the source (0: unknown); out: the CRC-32
  // of the source.
  std::int32_t v_Crc32 = 0;
  // In: the type asked for; out: the type of the work file (tpLegado when the
  // file goes uncompressed).
  t_TipoPacote v_TipoCompac = t_TipoPacote::tpLegado;
  // In/out: the cipher key of a ciphered package; generated when empty.
  std::string v_ChaveCripto;
  // Out: empty on success; otherwise why the file was not compressed (with
  // an uncompressed fallback: "Tam.Arq.Cmp=0 ?" or the compressor's error).
  std::string v_MsgErro;
  // Out: the file to upload; empty when nothing can be sent (v_MsgErro says why).
  std::string v_NomeTrabalho;
};

// Prepares the work file of `source` (steps: empty source sent as it is;
// reuse of a matching earlier work file; deletion of stale work and
// signature files; CRC-32; compression with a second try by the other method;
// uncompressed fallback; clean-up after an exception). Types 2 and 3
// (composite and folder packages) are already packages: the source is the
// work file and is never deleted or recompressed. Sources of 2 GiB or more
// go uncompressed, since the stream header holds a signed 32-bit size and a
// package entry the same limit. A ciphered package is never replaced by the
// plain file: when ciphering fails the work file is empty.
void p_PreparaArquivoTrabalho(T_Compactador compactador, const std::string& source, T_PreparoTrabalho& preparo,
                              const T_AmbienteTrabalho& ambiente);

// The compaction entry point of the outbox: the configured method chooses the
// container (type 1) for mcPacote and mcPacoteCifrado and the compressor
// (type 0) otherwise; the checksum is reset when that changes the caller's
// type. Returns the work file name (empty on failure, v_MsgErro set).
std::string f_Compacta(const std::string& source, T_PreparoTrabalho& preparo, const T_AmbienteTrabalho& ambiente);

// The work file name of a source in the temporary reception folder; empty
// when the source cannot be found.
std::string f_NomeArquivoTrabalho(const std::string& source, const std::string& pastaTmpRx);

}  // namespace velmar
