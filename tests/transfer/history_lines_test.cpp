// The history lines of files that really went through the server: ANA sends
// one file to two addressees with the single-file operation, BRUNO receives
// it; each history line holds what the server's own record of the file says,
// and Python's csv module reads both files back field for field.

#include <gtest/gtest.h>

#include <cmath>

#include "../support/python_csv.h"
#include "../support/transfer_fixture.h"
#include "mailboxes/history_file.h"
#include "mailboxes/inbox_query.h"
#include "mailboxes/mailbox_commands.h"
#include "mailboxes/single_file_transfer.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::TwoUsers;

// Asks the server, as `quem`, for the files addressed to `destinatario`; a failed query is only an
// EXPECT failure, so its items, if any, are still returned.
std::vector<T_RegItemListaArquivos> caixa(test::Session& quem, const std::string& destinatario) {
  t_FiltrosConsulta f;
  f.v_Destinatario = destinatario;
  const t_ResultadoConsulta r = f_ConsultaArquivos(*quem.engine, f_MontaConsulta(f), nullptr, false);
  EXPECT_TRUE(r.ok());
  return r.v_Itens;
}

// TDateTime counts days, so multiplying by 86400 gives seconds: a difference of 0.00001 day is
// 0.864 s and passes, while 0.00002 day is 1.728 s and fails.
bool sameSecond(const std::string& text, TDateTime value) {
  const std::optional<TDateTime> lido = parseHistoryDate(text);
  return lido && std::fabs(*lido - value) * 86400.0 < 1.0;
}

TEST(HistoryLines, SentAndReceivedFilesLandInTheirHistoriesAsTheServerRecordsThem) {
  TwoUsers u;
  HistorySettings settings;
  settings.outgoingFile = (u.files / "ana" / "VelmarCl_LHS.csv").string();
  settings.incomingFile = (u.files / "bruno" / "VelmarCl_LHE.csv").string();
  settings.separator = ';';
  std::vector<std::string> status;
  HistoryReporter reporter;
  reporter.status = [&](const std::string& t) { status.push_back(t); };
  // The settings lambda is read by HistoryFiles when it needs them, so it always sees the
  // separator and file names set above.
  HistoryFiles historico([&] { return settings; }, reporter);

  // The file name holds an accented letter and the CSV separator, so the line must quote the field
  // and be encoded in cp1252.
  const fs::path local = u.files / "envio" / "relatório;final.txt";
  test::writeFile(local, test::textBytes(5000));
  std::string msg;
  // Two addressees in one ';'-separated list, and a subject with quotes and the separator,
  // exercise CSV quoting on the sending side.
  ASSERT_EQ(f_TransmiteArquivoIndividual(*u.ana.engine, local.string(), "Assunto \"com\" aspas; e separador",
                                         "BRUNO;EQUIPE", "", false, false, msg, nullptr, nullptr, nullptr,
                                         &historico),
            0)
      << msg << u.ana.errorLog();
  const auto itens = caixa(u.bruno, "BRUNO");
  // BRUNO's mailbox holds exactly this one file, the one ANA just sent.
  ASSERT_EQ(itens.size(), 1u);
  const T_RegItemListaArquivos& item = itens[0];

  std::string caminho;
  ASSERT_EQ(f_RecebeArquivoIndividual(*u.bruno.engine, item.v_IsnArquivo, (u.files / "rx").string(), caminho,
                                      rxe_Suprime),
            0)
      << u.bruno.errorLog();
  const T_RespLogonOk& logon = u.bruno.engine->session.v_RegRespLogon;
  // The incoming line is written by the test from the server's record of the item and the
  // receiving session's logon.
  ASSERT_TRUE(historico.f_GravaHistoricoEntrada(incomingHistoryRecord(
      item, caminho, u.bruno.engine->session.v_ContextoConectado, logon.v_Usuario, logon.v_LoginAlternativo)));
  // No status text was reported while either history line was written.
  EXPECT_TRUE(status.empty());

  const auto saida = test::readCsvWithPython(settings.outgoingFile, ';', "cp1252");
  // The file's own line is the third; the assertions below check it field by field against the
  // server's record.
  ASSERT_EQ(saida.size(), 3u);
  const std::vector<std::string>& s = saida[2];
  ASSERT_EQ(s.size(), 14u);
  EXPECT_EQ(s[0], item.v_NomeArquivo);
  EXPECT_EQ(s[1], item.v_Assunto);
  EXPECT_EQ(s[2], "BRUNO");
  EXPECT_TRUE(sameSecond(s[3], item.v_DataEnvio)) << s[3];
  EXPECT_EQ(s[4], item.v_Origem);
  EXPECT_EQ(s[5], std::to_string(item.v_Tamanho));
  EXPECT_TRUE(sameSecond(s[6], item.v_DataArquivo)) << s[6];
  EXPECT_EQ(s[7], local.string());
  EXPECT_EQ(s[11], std::to_string(item.v_IsnArquivo));
  EXPECT_EQ(s[13], std::to_string(static_cast<int>(item.v_TipoPacote)));

  const auto entrada = test::readCsvWithPython(settings.incomingFile, ';', "cp1252");
  ASSERT_EQ(entrada.size(), 3u);
  const std::vector<std::string>& e = entrada[2];
  ASSERT_EQ(e.size(), 14u);
  // The received name is taken from the path the receive reported, which may differ from the sent
  // name.
  EXPECT_EQ(e[0], fs::path(caminho).filename().string());
  EXPECT_EQ(e[1], item.v_Assunto);
  EXPECT_EQ(e[3], "BRUNO");
  EXPECT_EQ(e[4], caminho);
  EXPECT_EQ(e[5], std::to_string(item.v_Tamanho));
  EXPECT_TRUE(sameSecond(e[6], item.v_DataArquivo)) << e[6];
  EXPECT_EQ(e[7], "ANA");
  EXPECT_TRUE(sameSecond(e[8], item.v_DataEnvio)) << e[8];
  EXPECT_EQ(e[9], item.v_Destinatario);
  EXPECT_EQ(e[12], std::to_string(item.v_IsnArquivo));
}

}  // namespace
}  // namespace velmar
