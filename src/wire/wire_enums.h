#pragma once
// The enumerations that travel inside records, one byte each holding the
// value's zero-based index. A byte past the last value can arrive from a
// newer or faulty peer: decoding keeps it as it came (the one-byte underlying
// type makes every byte a value of the type), isKnown() tells it apart, and
// code that switches on these types must have a default branch.

#include <cstdint>

namespace velmar {

// Form of a stored file.
enum class t_TipoPacote : std::uint8_t { tpLegado, tpPacoteSimples, tpPacoteComposto, tpPacotePasta };
constexpr std::uint8_t enumCount(t_TipoPacote) { return 4; }

// Who produces the delivery receipt.
enum class t_TipoGeracaoRecibo : std::uint8_t {
  TRClienteGeraRecibo,
  TRServidorGeraRecibo,
  TRDLLGeraRecibo,
  TRClasseGeraRecibo,
};
constexpr std::uint8_t enumCount(t_TipoGeracaoRecibo) { return 4; }

// Whether a file is a receipt, and of which kind.
enum class t_CategoriaRecibo : std::uint8_t { crNenhum, crReciboEntrada, crReciboConfirmacao };
constexpr std::uint8_t enumCount(t_CategoriaRecibo) { return 3; }

enum class t_TipoArqDownload : std::uint8_t { tadNormal, tadModeloRecibo, tadConteudoDir, tadConteudoPacote };
constexpr std::uint8_t enumCount(t_TipoArqDownload) { return 4; }

// Embedding of the protocol template in protocol data.
enum class t_EmbutGabProt : std::uint8_t { egDefault, egSim, egNao };
constexpr std::uint8_t enumCount(t_EmbutGabProt) { return 3; }

// Digital signature rule.
enum class T_CertDig : std::uint8_t { tcd_NaoTem, tcd_Opcional, tcd_Obrigatorio };
constexpr std::uint8_t enumCount(T_CertDig) { return 3; }

// Kind of block transfer.
enum class t_TipoTxRx : std::uint8_t {
  txrxUpload,
  txrxDnload,
  txrxDelete,
  txrxUpLoadModRecibos,
  txrxDnLoadModRecibos,
  txRxDnLoadConteudoDir,
  txrxDnloadConteudoPacote,
  txrxUploadTransacao,
  txrxDnloadTransacao,
  txrxUploadSignature,
  txrxDnloadSignature,
};
constexpr std::uint8_t enumCount(t_TipoTxRx) { return 11; }

// Kind of permission entry.
enum class T_TipoUser : std::uint8_t { Usuario, Grupo, GrupoClicado };
constexpr std::uint8_t enumCount(T_TipoUser) { return 3; }

// Purpose of a user or group selection, sent in list requests.
enum class T_TipoSelecao : std::uint8_t {
  Nenhuma,
  SelecaoParaEnvio,
  SelecaoOrigemReceber,
  SelecaoDestinoReceber,
  SelecaoTodos,
  SelecaoPermissoes,
};
constexpr std::uint8_t enumCount(T_TipoSelecao) { return 6; }

enum class T_TipoGrupo : std::uint8_t { Normal, Publico, Facultativo, Atualizacao };
constexpr std::uint8_t enumCount(T_TipoGrupo) { return 4; }

// Kind of an administration tree node.
enum class T_TipoNode : std::uint8_t {
  NodeUsuario,
  NodeUsuarios,
  NodeUsuarioDeGrupo,
  NodeGrupo,
  NodeGrupos,
  NodeConexao,
  NodeConexoes,
  NodeLogin,
  NodeLogins,
  NodeRestricao,
  NodeRestricoesEmUsuario,
  NodeUsuarioEmGrupo,
  NodeGrupoEmUsuario,
  NodeContexto,
  NodeContextosAdministrados,
  NodeContextosAdministradosVazio,
  NodeContextoEmUsuario,
  NodeRestricoesEmGrupo,
  NodeGabarito,
  NodeGabaritos,
  NodeRegraExpurgo,
  NodeRegrasExpurgo,
  NodeAdmExt,
  NodeAdmsExt,
  NodeModRec,
  NodeModsRec,
  NodeProduto,
  NodeProdutosGrp,
};
constexpr std::uint8_t enumCount(T_TipoNode) { return 28; }

// Whether the value is one of the type's own (and not a byte that came from
// the wire past the last one).
template <class E>
  requires requires(E e) { enumCount(e); }
constexpr bool isKnown(E value) {
  return static_cast<std::uint8_t>(value) < enumCount(value);
}

}  // namespace velmar
