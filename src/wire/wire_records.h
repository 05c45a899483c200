#pragma once
// Every fixed-layout record that travels between client and server, and the
// list of their types (for code that handles all of them alike).

#include <tuple>

#include "wire/directory_records.h"
#include "wire/mailbox_records.h"
#include "wire/packet_records.h"
#include "wire/protocol_template_records.h"
#include "wire/session_records.h"
#include "wire/transfer_records.h"
#include "wire/user_list_records.h"

namespace velmar {

using WireRecordTypes =
    std::tuple<T_Pacote, T_PedidoSocks4, T_RegTransacao, T_RegErro, t_InfoTxRx, T_RegLogon, T_RespLogonOk,
               T_RegAltSenha, T_InfoMaquina, t_RegArqTransm, t_RegRespTransm, T_RegReciboServidor,
               t_RegArqReceber, t_RegRespReceber, T_InfoArquivo, T_RespInfoArquivo, T_ControleDnloadContinuo,
               T_RegAprovArq, t_RegRespAprovArq, t_InfoGabaritoProtocolo, t_RespUploadDadosProtocolo,
               T_RegCodigo, T_RegUserFullPas, T_RegNodeGrupo, T_RegUsrPermissoes, T_RegLinkArquivo,
               T_RespLinkArquivo, T_RegConsultaArquivos, T_RegItemListaArquivos, T_RespListaArquivos,
               T_RegPerguntaArquivos, T_RespPerguntaArquivos, PermissionListRequest, PermissionListPage,
               GroupListRequest, GroupMembersRequest, NameListPage, T_RegQuemRecebeu, T_RegItemQuemRecebeu,
               T_RespQuemRecebeu>;

// Calls f.template operator()<R>() for every record type R.
template <class F>
void forEachWireRecordType(F&& f) {
  [&]<class... R>(std::tuple<R...>*) { (f.template operator()<R>(), ...); }(static_cast<WireRecordTypes*>(nullptr));
}

}  // namespace velmar
