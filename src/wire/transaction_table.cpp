/*
 * Builds a compile-time table describing every transaction code and answers lookups by code. Each
 * entry's name comes from kNomes, and its flags come from membership in two short lists: kSemLogon
 * clears the logon requirement, and kXmlAssincronas sets both the XML and asynchronous-answer
 * flags. Two static_asserts tie kNomes to the range kPrimeiraTransacao..kUltimaTransacao, so a
 * lookup is a plain index of code minus kPrimeiraTransacao. The int overload range-checks a number
 * taken off the wire, and the enum overload delegates to it.
 */
#include "wire/transaction_table.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace velmar {
namespace {

// Pairs a code with its log name so the order and naming of kNomes can be checked at compile time
// rather than trusted.
struct NameEntry {
  TransactionCode code;
  std::string_view name;
};

// In code order, each with its documented name.
constexpr NameEntry kNomes[] = {
    {TransactionCode::Logon, "Logon"},
    {TransactionCode::LogonUsuario, "LogonUsuário"},
    {TransactionCode::LogonMonitoracao, "LogonMonitoração"},
    {TransactionCode::Transmissao, "Transmissão"},
    {TransactionCode::AlteraSenha, "AlteraSenha"},
    {TransactionCode::Listausuariosdegrupo, "Lista usuários de grupo"},
    {TransactionCode::CodigosUsuariosDoGrupo, "CodigosUsuáriosDoGrupo"},
    {TransactionCode::NomeUsuariosDoGrupo, "NomeUsuáriosDoGrupo"},
    {TransactionCode::ListaGruposdoUsuario, "ListaGruposdoUsuário"},
    {TransactionCode::ListaGruposUsuariosSelecao, "ListaGruposUsuáriosSeleção"},
    {TransactionCode::ListaArquivos, "ListaArquivos"},
    {TransactionCode::PerguntaArquivosDisponiveis, "PerguntaArquivosDisponíveis"},
    {TransactionCode::Recepcao, "Recepção"},
    {TransactionCode::ListaUsuarios, "ListaUsuários"},
    {TransactionCode::InfoUsuario, "InfoUsuário"},
    {TransactionCode::Incluiusuario, "Incluiusuário"},
    {TransactionCode::Alterausuario, "Alterausuário"},
    {TransactionCode::ExcluiUsuario, "ExcluiUsuário"},
    {TransactionCode::ListaUsrPermissoes, "ListaUsrPermissões"},
    {TransactionCode::ListaCodigosGrupos, "ListaCódigosGrupos"},
    {TransactionCode::ListaCodNomeGrupos, "ListaCódNomeGrupos"},
    {TransactionCode::InfoGrupo, "InfoGrupo"},
    {TransactionCode::IncluiGrupo, "IncluiGrupo"},
    {TransactionCode::AlteraGrupo, "AlteraGrupo"},
    {TransactionCode::ExcluiGrupo, "ExcluiGrupo"},
    {TransactionCode::ListaConexoesAtivas, "ListaConexõesAtivas"},
    {TransactionCode::PoeUsuarionoGrupo, "PõeUsuárionoGrupo"},
    {TransactionCode::TiraUsuariodoGrupo, "TiraUsuáriodoGrupo"},
    {TransactionCode::IncluiRestricao, "IncluiRestrição"},
    {TransactionCode::AlteraRestricao, "AlteraRestrição"},
    {TransactionCode::ExcluiRestricao, "ExcluiRestrição"},
    {TransactionCode::IncluiLoginAlternativo, "IncluiLoginAlternativo"},
    {TransactionCode::AlteraLoginAlternativo, "AlteraLoginAlternativo"},
    {TransactionCode::ListaLoginsAlternativos, "ListaLoginsAlternativos"},
    {TransactionCode::ExcluiLoginAlternativo, "ExcluiLoginAlternativo"},
    {TransactionCode::LiberaArquivo, "LiberaArquivo"},
    {TransactionCode::RemoveArquivo, "RemoveArquivo"},
    {TransactionCode::StartService, "StartService"},
    {TransactionCode::StopService, "StopService"},
    {TransactionCode::InstallService, "InstallService"},
    {TransactionCode::RemoveService, "RemoveService"},
    {TransactionCode::DnloadLogErros, "DnloadLogErros"},
    {TransactionCode::DnloadLogEventos, "DnloadLogEventos"},
    {TransactionCode::UploadGenerico, "UploadGenérico"},
    {TransactionCode::DnloadGenerico, "DnloadGenérico"},
    {TransactionCode::ExecProg, "ExecProg"},
    {TransactionCode::ObtemPathSistema, "ObtemPathSistema"},
    {TransactionCode::ObtemCfgVelmarion, "ObtemCfgVelmarion"},
    {TransactionCode::ObtemInfoTxRx, "ObtemInfoTxRx"},
    {TransactionCode::AlteraCfgVelmarion, "AlteraCfgVelmarion"},
    {TransactionCode::AlteraInfoTxRx, "AlteraInfoTxRx"},
    {TransactionCode::ObtemStatusServiceVelmarion, "ObtemStatusServiceVelmarion"},
    {TransactionCode::IdentificaMaquina, "IdentificaMáquina"},
    {TransactionCode::ObtemInfoMaquinaPorConexao, "ObtemInfoMáquinaPorConexão"},
    {TransactionCode::ObtemInfoConexao, "ObtemInfoConexão"},
    {TransactionCode::ExclusaoGenerica, "ExclusãoGenérica"},
    {TransactionCode::UploadSemComp, "UploadSemComp"},
    {TransactionCode::DnloadSemComp, "DnloadSemComp"},
    {TransactionCode::AbreArquivo, "AbreArquivo"},
    {TransactionCode::UploadSemCompEnviando, "UploadSemCompEnviando"},
    {TransactionCode::DnloadSemCompRecebendo, "DnloadSemCompRecebendo"},
    {TransactionCode::UploadBlocoEnviando, "UploadBlocoEnviando"},
    {TransactionCode::DnloadBlocoRecebendo, "DnloadBlocoRecebendo"},
    {TransactionCode::ArquivoFecha, "ArquivoFecha"},
    {TransactionCode::RepassaHandleArquivo, "RepassaHandleArquivo"},
    {TransactionCode::RenomeiaModRecibo, "RenomeiaModRecibo"},
    {TransactionCode::CriaContexto, "CriaContexto"},
    {TransactionCode::TrAlteraContexto, "TrAlteraContexto"},
    {TransactionCode::ExcluiContexto, "ExcluiContexto"},
    {TransactionCode::ListaTodosContextos, "ListaTodosContextos"},
    {TransactionCode::RelacaoContextosAutorizados, "RelaçãoContextosAutorizados"},
    {TransactionCode::IncluiContextoParaAdm, "IncluiContextoParaAdm"},
    {TransactionCode::ExcluiContextoDeAdm, "ExcluiContextoDeAdm"},
    {TransactionCode::MudaContextoAdm, "MudaContextoAdm"},
    {TransactionCode::SolicitaGabProtOrigemDest, "SolicitaGabProtOrigemDest"},
    {TransactionCode::EnviaDadosProtocolo, "EnviaDadosProtocolo"},
    {TransactionCode::RecebeDadosProtocolo, "RecebeDadosProtocolo"},
    {TransactionCode::SolicitaGabProtCodigo, "SolicitaGabProtCódigo"},
    {TransactionCode::IncluiGabaritoProtocolo, "IncluiGabaritoProtocolo"},
    {TransactionCode::AlteraGabaritoProtocolo, "AlteraGabaritoProtocolo"},
    {TransactionCode::ExcluiGabaritoProtocolo, "ExcluiGabaritoProtocolo"},
    {TransactionCode::ListaGabaritosProtocolos, "ListaGabaritosProtocolos"},
    {TransactionCode::InicializaConexaoSecundaria, "InicializaConexãoSecundária"},
    {TransactionCode::RespostaDeUploadContinuo, "RespostaDeUploadContínuo"},
    {TransactionCode::RespostaDeDownloadContinuo, "RespostaDeDownloadContínuo"},
    {TransactionCode::InicializaUploadContinuo, "InicializaUploadContínuo"},
    {TransactionCode::InicializaDownloadContinuo, "InicializaDownloadContínuo"},
    {TransactionCode::ConsultaDadosDoSistema, "ConsultaDadosDoSistema"},
    {TransactionCode::AlteraDadosDoSistema, "AlteraDadosDoSistema"},
    {TransactionCode::TrIncluiRegraExpurgo, "TrIncluiRegraExpurgo"},
    {TransactionCode::TrAlteraRegraExpurgo, "TrAlteraRegraExpurgo"},
    {TransactionCode::TrExcluiRegraExpurgo, "TrExcluiRegraExpurgo"},
    {TransactionCode::TrListaRegrasExpurgo, "TrListaRegrasExpurgo"},
    {TransactionCode::TrConsultaInfAdicionais, "TrConsultaInfAdicionais"},
    {TransactionCode::TrEditaInfAdicionais, "TrEditaInfAdicionais"},
    {TransactionCode::trExcluiInfAdicionais, "trExcluiInfAdicionais"},
    {TransactionCode::TrIncluiAdmExt, "TrIncluiAdmExt"},
    {TransactionCode::TrAlteraAdmExt, "TrAlteraAdmExt"},
    {TransactionCode::TrExcluiAdmExt, "TrExcluiAdmExt"},
    {TransactionCode::TrListaAdmExt, "TrListaAdmExt"},
    {TransactionCode::TrLigaPCRegMonitoracao, "TrLigaPCRegMonitoracao"},
    {TransactionCode::trConsultaContexto, "trConsultaContexto"},
    {TransactionCode::TrRecarregaConfiguracao, "TrRecarregaConfiguracao"},
    {TransactionCode::TrataListaRecibosRelacionados, "TrataListaRecibosRelacionados"},
    {TransactionCode::TrataListaConexoesIntervalo, "TrataListaConexoesIntervalo"},
    {TransactionCode::TrataListaMaioresTransmissores, "TrataListaMaioresTransmissores"},
    {TransactionCode::TrLinkArquivo, "TrLinkArquivo"},
    {TransactionCode::TrMarcaArquivoComoNaoRecebido, "TrMarcaArquivoComoNaoRecebido"},
    {TransactionCode::TrQuemRecebeuArquivo, "TrQuemRecebeuArquivo"},
    {TransactionCode::TrConteudoDiretorio, "TrConteudoDiretorio"},
    {TransactionCode::TrChaveCertificado, "TrChaveCertificado"},
    {TransactionCode::TrMaisInfoArquivo, "TrMaisInfoArquivo"},
    {TransactionCode::TrServidorDeTransacoes, "TrServidorDeTransacoes"},
    {TransactionCode::TrFecharconexao, "TrFecharconexão"},
    {TransactionCode::TrSolicitaStatus, "TrSolicitaStatus"},
    {TransactionCode::TrXmlIdentificaMaquina, "TrXmlIdentificaMaquina"},
    {TransactionCode::TrXmlListaUsuariosOnLine, "TrXmlListaUsuariosOnLine"},
    {TransactionCode::TrXmlMensagemConversa, "TrXmlMensagemConversa"},
    {TransactionCode::TrXmlListaGruposDoUsuarios, "TrXmlListaGruposDoUsuarios"},
    {TransactionCode::TrXmlListaUsuariosDoGrupo, "TrXmlListaUsuariosDoGrupo"},
    {TransactionCode::TrIncluiProdutoOld, "TrIncluiProdutoOld"},
    {TransactionCode::TrAlteraProdutoOld, "TrAlteraProdutoOld"},
    {TransactionCode::TrListaProdutoOld, "TrListaProdutoOld"},
    {TransactionCode::TrExcluiProdutoOld, "TrExcluiProdutoOld"},
    {TransactionCode::TrAssociaProdutoaUsuario, "TrAssociaProdutoaUsuario"},
    {TransactionCode::TrRemoveProdutoDeUsuario, "TrRemoveProdutoDeUsuario"},
    {TransactionCode::TrListaProdutosDeUsuarioOld, "TrListaProdutosDeUsuarioOld"},
    {TransactionCode::TrIncluiProduto, "TrIncluiProduto"},
    {TransactionCode::TrAlteraProduto, "TrAlteraProduto"},
    {TransactionCode::TrListaProduto, "TrListaProduto"},
    {TransactionCode::TrExcluiProduto, "TrExcluiProduto"},
    {TransactionCode::TrListaProdutosDeUsuario, "TrListaProdutosDeUsuario"},
    {TransactionCode::TrCadastroPerfil, "TrCadastroPerfil"},
    {TransactionCode::TrAprovaArquivo, "TrAprovaArquivo"},
};
// Fails the build when the enum's first-to-last span and the number of names differ, for example a
// new last code added without a name. std::ssize gives a signed count, so it compares cleanly with
// the int difference.
static_assert(std::ssize(kNomes) == kUltimaTransacao - kPrimeiraTransacao + 1, "one name per transaction");

// Checks that entry i carries code kPrimeiraTransacao + i and a non-empty name. Together with the
// count check above, this proves the entries cover the range with no gap, duplicate or reordering.
// That is what lets infoTransacao index kTabela directly instead of searching.
constexpr bool inCodeOrder() {
  for (std::size_t i = 0; i < std::size(kNomes); ++i)
    if (wireCode(kNomes[i].code) != kPrimeiraTransacao + static_cast<int>(i) || kNomes[i].name.empty()) return false;
  return true;
}
// A misplaced entry stops compilation here, so no lookup can return the wrong name at run time.
static_assert(inCodeOrder(), "the names in code order, none empty");

using enum TransactionCode;

// Identification, logon, monitoring, station and connection bookkeeping run
// before (or without) a logged-on session.
constexpr std::array kSemLogon{Logon,
                               LogonUsuario,
                               LogonMonitoracao,
                               Incluiusuario,
                               IdentificaMaquina,
                               InicializaConexaoSecundaria,
                               TrLigaPCRegMonitoracao,
                               TrChaveCertificado,
                               TrFecharconexao,
                               TrSolicitaStatus,
                               TrXmlIdentificaMaquina};
// The message centre's XML packets, answered asynchronously.
constexpr std::array kXmlAssincronas{TrXmlIdentificaMaquina, TrXmlListaUsuariosOnLine, TrXmlMensagemConversa,
                                     TrXmlListaGruposDoUsuarios, TrXmlListaUsuariosDoGrupo};

// Linear search, which is cheap for the handful of codes in each list and usable in constant
// evaluation. The auto parameter accepts either std::array.
constexpr bool contains(const auto& codes, TransactionCode code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// An immediately invoked lambda, evaluated at compile time because kTabela is constexpr. No table
// construction happens at startup.
constexpr auto kTabela = [] {
  // Same length and order as kNomes, so index i describes the same code in both arrays.
  std::array<T_InfoTransacao, std::size(kNomes)> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const TransactionCode code = kNomes[i].code;
    // One membership test drives two flags, so within this table v_ParametrosXml and
    // v_RespostaAssincrona are always equal.
    const bool xml = contains(kXmlAssincronas, code);
    // Fields in declaration order: name, needs-logon, XML parameters, asynchronous answer. Codes
    // in kSemLogon get false for needs-logon and every other code gets true.
    // TrXmlIdentificaMaquina is in both lists, so it needs no logon yet is XML and asynchronous.
    // Logon itself yields {"Logon", false, false, false}.
    table[i] = {kNomes[i].name, !contains(kSemLogon, code), xml, xml};
  }
  return table;
}();

}  // namespace

// Delegates to the int overload and unwraps the result. If wireCode ever produced a number outside
// the range, value() would throw std::bad_optional_access instead of returning a default entry.
T_InfoTransacao infoTransacao(TransactionCode code) { return infoTransacao(int{wireCode(code)}).value(); }

// Meant for raw numbers read from a packet. Anything below the first or above the last code,
// including zero and negative values, yields nothing rather than an out-of-bounds read.
std::optional<T_InfoTransacao> infoTransacao(int code) {
  // This check must come before the subtraction below, because only an in-range code gives a valid
  // non-negative index.
  if (!transacaoValida(code)) return std::nullopt;
  // The offset from the first code is the array index. For example, kPrimeiraTransacao + 3 gives
  // index 3, the Transmissao entry, and kUltimaTransacao gives the last index, TrAprovaArquivo.
  // The entry is returned by value; its name views a string literal with static storage, so it
  // stays valid after the call.
  return kTabela[static_cast<std::size_t>(code - kPrimeiraTransacao)];
}

}  // namespace velmar
