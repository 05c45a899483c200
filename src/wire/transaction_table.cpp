#include "wire/transaction_table.h"

#include <algorithm>
#include <array>

namespace velmar {
namespace {

constexpr std::array<std::string_view, kUltimaTransacao - kPrimeiraTransacao + 1> kNomes{
    "Logon",  // 2001
    "LogonUsuário",  // 2002
    "LogonMonitoração",  // 2003
    "Transmissão",  // 2004
    "AlteraSenha",  // 2005
    "Lista usuários de grupo",  // 2006
    "CodigosUsuáriosDoGrupo",  // 2007
    "NomeUsuáriosDoGrupo",  // 2008
    "ListaGruposdoUsuário",  // 2009
    "ListaGruposUsuáriosSeleção",  // 2010
    "ListaArquivos",  // 2011
    "PerguntaArquivosDisponíveis",  // 2012
    "Recepção",  // 2013
    "ListaUsuários",  // 2014
    "InfoUsuário",  // 2015
    "Incluiusuário",  // 2016
    "Alterausuário",  // 2017
    "ExcluiUsuário",  // 2018
    "ListaUsrPermissões",  // 2019
    "ListaCódigosGrupos",  // 2020
    "ListaCódNomeGrupos",  // 2021
    "InfoGrupo",  // 2022
    "IncluiGrupo",  // 2023
    "AlteraGrupo",  // 2024
    "ExcluiGrupo",  // 2025
    "ListaConexõesAtivas",  // 2026
    "PõeUsuárionoGrupo",  // 2027
    "TiraUsuáriodoGrupo",  // 2028
    "IncluiRestrição",  // 2029
    "AlteraRestrição",  // 2030
    "ExcluiRestrição",  // 2031
    "IncluiLoginAlternativo",  // 2032
    "AlteraLoginAlternativo",  // 2033
    "ListaLoginsAlternativos",  // 2034
    "ExcluiLoginAlternativo",  // 2035
    "LiberaArquivo",  // 2036
    "RemoveArquivo",  // 2037
    "StartService",  // 2038
    "StopService",  // 2039
    "InstallService",  // 2040
    "RemoveService",  // 2041
    "DnloadLogErros",  // 2042
    "DnloadLogEventos",  // 2043
    "UploadGenérico",  // 2044
    "DnloadGenérico",  // 2045
    "ExecProg",  // 2046
    "ObtemPathSistema",  // 2047
    "ObtemCfgVelmarion",  // 2048
    "ObtemInfoTxRx",  // 2049
    "AlteraCfgVelmarion",  // 2050
    "AlteraInfoTxRx",  // 2051
    "ObtemStatusServiceVelmarion",  // 2052
    "IdentificaMáquina",  // 2053
    "ObtemInfoMáquinaPorConexão",  // 2054
    "ObtemInfoConexão",  // 2055
    "ExclusãoGenérica",  // 2056
    "UploadSemComp",  // 2057
    "DnloadSemComp",  // 2058
    "AbreArquivo",  // 2059
    "UploadSemCompEnviando",  // 2060
    "DnloadSemCompRecebendo",  // 2061
    "UploadBlocoEnviando",  // 2062
    "DnloadBlocoRecebendo",  // 2063
    "ArquivoFecha",  // 2064
    "RepassaHandleArquivo",  // 2065
    "RenomeiaModRecibo",  // 2066
    "CriaContexto",  // 2067
    "TrAlteraContexto",  // 2068
    "ExcluiContexto",  // 2069
    "ListaTodosContextos",  // 2070
    "RelaçãoContextosAutorizados",  // 2071
    "IncluiContextoParaAdm",  // 2072
    "ExcluiContextoDeAdm",  // 2073
    "MudaContextoAdm",  // 2074
    "SolicitaGabProtOrigemDest",  // 2075
    "EnviaDadosProtocolo",  // 2076
    "RecebeDadosProtocolo",  // 2077
    "SolicitaGabProtCódigo",  // 2078
    "IncluiGabaritoProtocolo",  // 2079
    "AlteraGabaritoProtocolo",  // 2080
    "ExcluiGabaritoProtocolo",  // 2081
    "ListaGabaritosProtocolos",  // 2082
    "InicializaConexãoSecundária",  // 2083
    "RespostaDeUploadContínuo",  // 2084
    "RespostaDeDownloadContínuo",  // 2085
    "InicializaUploadContínuo",  // 2086
    "InicializaDownloadContínuo",  // 2087
    "ConsultaDadosDoSistema",  // 2088
    "AlteraDadosDoSistema",  // 2089
    "TrIncluiRegraExpurgo",  // 2090
    "TrAlteraRegraExpurgo",  // 2091
    "TrExcluiRegraExpurgo",  // 2092
    "TrListaRegrasExpurgo",  // 2093
    "TrConsultaInfAdicionais",  // 2094
    "TrEditaInfAdicionais",  // 2095
    "trExcluiInfAdicionais",  // 2096
    "TrIncluiAdmExt",  // 2097
    "TrAlteraAdmExt",  // 2098
    "TrExcluiAdmExt",  // 2099
    "TrListaAdmExt",  // 2100
    "TrLigaPCRegMonitoracao",  // 2101
    "trConsultaContexto",  // 2102
    "TrRecarregaConfiguracao",  // 2103
    "TrataListaRecibosRelacionados",  // 2104
    "TrataListaConexoesIntervalo",  // 2105
    "TrataListaMaioresTransmissores",  // 2106
    "TrLinkArquivo",  // 2107
    "TrMarcaArquivoComoNaoRecebido",  // 2108
    "TrQuemRecebeuArquivo",  // 2109
    "TrConteudoDiretorio",  // 2110
    "TrChaveCertificado",  // 2111
    "TrMaisInfoArquivo",  // 2112
    "TrServidorDeTransacoes",  // 2113
    "TrFecharconexão",  // 2114
    "TrSolicitaStatus",  // 2115
    "TrXmlIdentificaMaquina",  // 2116
    "TrXmlListaUsuariosOnLine",  // 2117
    "TrXmlMensagemConversa",  // 2118
    "TrXmlListaGruposDoUsuarios",  // 2119
    "TrXmlListaUsuariosDoGrupo",  // 2120
    "TrIncluiProdutoOld",  // 2121
    "TrAlteraProdutoOld",  // 2122
    "TrListaProdutoOld",  // 2123
    "TrExcluiProdutoOld",  // 2124
    "TrAssociaProdutoaUsuario",  // 2125
    "TrRemoveProdutoDeUsuario",  // 2126
    "TrListaProdutosDeUsuarioOld",  // 2127
    "TrIncluiProduto",  // 2128
    "TrAlteraProduto",  // 2129
    "TrListaProduto",  // 2130
    "TrExcluiProduto",  // 2131
    "TrListaProdutosDeUsuario",  // 2132
    "TrCadastroPerfil",  // 2133
    "TrAprovaArquivo",  // 2134
};

// Identification, logon, monitoring, station and connection bookkeeping run
// before (or without) a logged-on session.
constexpr std::array kSemLogon{2001, 2002, 2003, 2016, 2053, 2083, 2101, 2111, 2114, 2115, 2116};
// The message centre's XML packets, answered asynchronously.
constexpr std::array kXmlAssincronas{2116, 2117, 2118, 2119, 2120};

constexpr bool contains(const auto& codes, int code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

constexpr auto kTabela = [] {
  std::array<T_InfoTransacao, kNomes.size()> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const int code = kPrimeiraTransacao + static_cast<int>(i);
    const bool xml = contains(kXmlAssincronas, code);
    table[i] = {kNomes[i], !contains(kSemLogon, code), xml, xml};
  }
  return table;
}();

}  // namespace

std::optional<T_InfoTransacao> infoTransacao(int code) {
  if (!transacaoValida(code)) return std::nullopt;
  return kTabela[static_cast<std::size_t>(code - kPrimeiraTransacao)];
}

}  // namespace velmar
