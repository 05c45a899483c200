// The inbox's filter bar as values: initial fields from the configuration
// and the logon answer, the field rules, the request the fields make (the
// purge part included), and the purge filter's enabling and date rewrite.

#include "mailboxes/inbox_filter_form.h"

#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "config/config_record.h"
#include "mailboxes/inbox_marked_reception.h"
#include "wire/session_records.h"

namespace velmar {
namespace {

// Dereferences the optional from encodeDateTime without a check, so every caller here passes a
// valid civil date.
TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return *encodeDateTime(CivilTime{y, mo, d, h, mi, s});
}

// The sender comes from the logon answer's default unless that default is blank or starts with
// '*'. In those cases the configured sender is used, and failing that "(QUALQUER)". The configured
// destination is used, uppercased, only when the destination tree flag is set. Otherwise the
// destination is the logon user uppercased.
TEST(InboxFilterForm, InitialSenderAndDestination) {
  struct Case {
    std::string defaultSender;  // logon answer's v_UserOrigemPadrao
    std::string cfgSender;      // v_UsrOrigemAut
    std::string cfgDestination; // v_UsrDestinoAut
    bool destinationTree;       // v_ArvoreUserDestino
    std::string sender, destination;
  };
  const Case cases[] = {
      {"CARLA", "DANI", "", false, "CARLA", "BRUNO"},
      {"*GRP", "DANI", "", false, "DANI", "BRUNO"},
      {"  ", "", "", false, "(QUALQUER)", "BRUNO"},
      {"", "", "vendas", true, "(QUALQUER)", "VENDAS"},
      {"", "", "vendas", false, "(QUALQUER)", "BRUNO"},
  };
  // Every row also checks that the folder gains a trailing slash and that the status always starts
  // at 2, whatever the sender and destination inputs.
  for (const Case& c : cases) {
    T_RegCfgCliente cfg;
    cfg.v_UsrOrigemAut = c.cfgSender;
    cfg.v_UsrDestinoAut = c.cfgDestination;
    T_RespLogonOk logon;
    logon.v_UserOrigemPadrao = c.defaultSender;
    logon.v_ArvoreUserDestino = c.destinationTree;
    const InboxFilterFields f = initialInboxFilters(cfg, logon, "bruno", "/rx", at(2026, 12, 14, 10, 30));
    EXPECT_EQ(f.v_Origem, c.sender) << c.defaultSender << "/" << c.cfgSender;
    EXPECT_EQ(f.v_Destino, c.destination) << c.cfgDestination;
    EXPECT_EQ(f.v_Diretorio, "/rx/");
    EXPECT_EQ(f.v_Status, 2);
    EXPECT_EQ(f.v_UsuarioLogon, "bruno");
  }
  // A second, separate configuration checks the dates. With v_DiasDifData 3 the reference date
  // moves from the 14th back to the 11th, with the time part dropped. The end date gets the same
  // day.
  T_RegCfgCliente cfg;
  cfg.v_DiasDifData = 3;
  cfg.v_FlagDataAut = 3;
  const InboxFilterFields f = initialInboxFilters(cfg, {}, "bruno", "", at(2026, 12, 14, 10, 30));
  EXPECT_EQ(f.v_FlagData, 3);
  EXPECT_EQ(f.v_DataRef, at(2026, 12, 11));
  EXPECT_EQ(f.v_DataRefFinal, at(2026, 12, 11));
  // The entry time is the 10:30 clock time as a fraction of a day: 10.5 / 24 = 0.4375.
  EXPECT_NEAR(f.v_HoraEntrada, 10.5 / 24, 1e-9);
}

TEST(InboxFilterForm, FieldRules) {
  EXPECT_EQ(senderFieldText("  "), "(QUALQUER)");
  EXPECT_EQ(senderFieldText(" ana "), "ANA");
  EXPECT_EQ(destinationKeyText("", '*'), std::optional<std::string>("TODOS"));
  EXPECT_EQ(destinationKeyText("AN", '*'), std::nullopt);
  EXPECT_EQ(destinationKeyText("AN", ' '), std::optional<std::string>("(QUALQUER)"));
  EXPECT_EQ(destinationKeyText("", 'a'), std::nullopt);
  // Leaving a blank destination falls back to the logon user. Both branches come out uppercased.
  EXPECT_EQ(destinationOnLeave("   ", "bruno"), "BRUNO");
  EXPECT_EQ(destinationOnLeave("todos", "bruno"), "TODOS");
  EXPECT_EQ(pickedSender("todos"), "(QUALQUER)");
  EXPECT_EQ(pickedSender("carla"), "CARLA");
  // Disabled only when the destination names the logged-on user, ignoring case and surrounding
  // spaces.
  EXPECT_TRUE(addresseeStateEnabled("VENDAS", "bruno"));
  EXPECT_FALSE(addresseeStateEnabled(" BRUNO", "bruno"));
  // Only a value that trims to "2" gives alignment 2. Empty, unknown or other numeric values give
  // 1.
  for (const auto& [value, alignment] : std::initializer_list<std::pair<const char*, int>>{
           {"", 1}, {"1", 1}, {"2", 2}, {" 2 ", 2}, {"3", 1}, {"x", 1}})
    EXPECT_EQ(filterBarAlignment(value), alignment) << value;
  // Values from 0 to 3 pass through. Empty, negative or larger values give 3.
  for (const auto& [value, style] : std::initializer_list<std::pair<const char*, int>>{
           {"", 3}, {"0", 0}, {"2", 2}, {"4", 3}, {"-1", 3}})
    EXPECT_EQ(inboxViewStyle(value), style) << value;

  // Needs a real folder, because the rule checks existence. It trims the text and appends one
  // slash. A missing folder or an empty text gives nullopt.
  test::TempFolder dir;
  EXPECT_EQ(receptionFolderOnLeave(dir.path().string()), dir.path().string() + "/");
  EXPECT_EQ(receptionFolderOnLeave(" " + dir.path().string() + "/ "), dir.path().string() + "/");
  EXPECT_EQ(receptionFolderOnLeave((dir.path() / "nada").string()), std::nullopt);
  EXPECT_EQ(receptionFolderOnLeave(""), std::nullopt);
}

TEST(InboxFilterForm, RequestOfTheFields) {
  InboxFilterFields f;
  f.v_FlagData = 7;
  f.v_DataRef = at(2026, 12, 1);
  // Time fields sit on the 1899-12-30 base day, so only their fraction of a day counts when they
  // are joined to a date.
  f.v_HoraEntrada = at(1899, 12, 30, 8, 0);
  f.v_UsaHora = true;
  f.v_DataRefFinal = at(2026, 12, 10);
  f.v_HoraEntradaFinal = at(1899, 12, 30, 18, 0);
  f.v_Origem = "(QUALQUER)";
  f.v_Destino = "VENDAS";
  f.v_Status = 0;
  f.v_StatusDestinatario = 2;
  f.v_RefArquivo = " *.csv ";
  f.v_Isn = "42";
  f.v_NumControle = "";
  f.v_Assunto = "balan\u00E7o";
  f.v_TipoArqCons = 2;
  f.v_TamMin = "10";
  f.v_TamMax = "5000000000";
  f.v_UsuarioLogon = " ANA ";
  f.v_Historico = true;
  PurgeFilterValues purge;
  purge.v_FlagDataExclusao = 7;
  purge.v_DataExclusao = at(2026, 11, 1, 13, 0);
  purge.v_HoraExclusao = at(1899, 12, 30, 9, 0);
  purge.v_DataExclusaoFinal = at(2026, 11, 2);
  purge.v_TipoExclusao = 1;
  purge.v_OrigemExclusao = "CARLA";

  // With the third argument true, the built request carries v_NaoOrdenar set.
  T_RegConsultaArquivos c = inboxQueryRequest(f, purge, true);
  // "(QUALQUER)" means any sender and is sent as an empty text.
  EXPECT_EQ(c.v_Origem, "");
  EXPECT_EQ(c.v_Destinatario, "VENDAS");
  EXPECT_EQ(c.v_FlagData, 7);
  // v_UsaHora is on, so each date is joined with its own time field: 1 Dec plus 08:00, and 10 Dec
  // plus 18:00.
  EXPECT_EQ(c.v_DataEnvio, at(2026, 12, 1, 8, 0));
  EXPECT_EQ(c.v_DataEnvioFinal, at(2026, 12, 10, 18, 0));
  EXPECT_TRUE(c.v_UsaHora);
  EXPECT_EQ(c.v_StatusUsuario, 0);
  EXPECT_EQ(c.v_StatusDestinatario, 2);
  EXPECT_EQ(c.v_RefArquivo, "*.csv");
  // The ISN text is parsed to 42, and an empty control number gives 0. 5000000000 does not fit in
  // 32 bits, so the maximum size must be carried as a 64-bit value.
  EXPECT_EQ(c.v_IsnArquivo, 42);
  EXPECT_EQ(c.v_NumControle, 0);
  EXPECT_EQ(c.v_Assunto, "balan\u00E7o");
  EXPECT_EQ(c.v_TipoArqCons, 2);
  EXPECT_EQ(c.v_TamMinimo, 10);
  EXPECT_EQ(c.v_TamMaximo, 5000000000);
  EXPECT_EQ(c.v_UsuarioLogon, "ANA");
  EXPECT_TRUE(c.v_Historico);
  EXPECT_TRUE(c.v_NaoOrdenar);
  EXPECT_FALSE(c.v_Expurgo);
  EXPECT_EQ(c.v_TipoExclusao, 0) << "no purge part without \"Em expurgo\"";

  // A second request with "Em expurgo" on and history off checks that the purge part is now copied
  // across.
  f.v_Historico = false;
  f.v_Expurgo = true;
  c = inboxQueryRequest(f, purge, false);
  EXPECT_TRUE(c.v_Expurgo);
  EXPECT_EQ(c.v_TipoExclusao, 1);
  EXPECT_EQ(c.v_OrigemExclusao, "CARLA");
  EXPECT_EQ(c.v_FlagDataExclusao, 7);
  // The 13:00 carried in the purge date is cut to midnight.
  EXPECT_EQ(c.v_DataExclusao, at(2026, 11, 1)) << "whole days when the purge time is off";
  EXPECT_FALSE(c.v_UsaHoraExclusao);
  purge.v_HabConsHorExclusao = true;
  purge.v_OrigemExclusao = "(QUALQUER)";
  c = inboxQueryRequest(f, purge, false);
  // The final time field is left unset here and still yields 23:59:59 on the final day.
  EXPECT_EQ(c.v_DataExclusao, at(2026, 11, 1, 9, 0)) << "the day of the date, the time of the time field";
  EXPECT_EQ(c.v_DataExclusaoFinal, at(2026, 11, 2, 23, 59, 59));
  EXPECT_EQ(c.v_OrigemExclusao, "");

  // Only the between flag (7) checks the interval. A final date of 30 Nov before the 1 Dec start
  // is refused, and switching to flag 6 skips the check.
  EXPECT_EQ(intervalError(f), std::nullopt);
  f.v_DataRefFinal = at(2026, 11, 30);
  EXPECT_EQ(intervalError(f),
            std::optional<std::string>("Informe data final para o intervalo de consulta (maior que a data inicial)"));
  f.v_FlagData = 6;
  EXPECT_EQ(intervalError(f), std::nullopt);
}

// The four expected booleans are start date, end date, end time and origin. The origin is enabled
// only for kind 1. The start date is enabled for flags 0 and 7 but not 6. The end date needs flag
// 7, and the end time needs flag 7 plus the time option.
TEST(PurgeFilterValues, Enabling) {
  struct Case {
    int flag;
    bool useTime;
    int kind;
    PurgeFilterEnabling expected;
  };
  const Case cases[] = {
      {6, false, 0, {false, false, false, false}},
      {6, true, 1, {false, false, false, true}},
      {0, true, 2, {true, false, false, false}},
      {7, false, 0, {true, true, false, false}},
      {7, true, 1, {true, true, true, true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(purgeFilterEnabling(static_cast<std::uint8_t>(c.flag), c.useTime, static_cast<std::uint8_t>(c.kind)),
              c.expected)
        << c.flag << " " << c.useTime << " " << c.kind;
}

// Two-digit years 26 and 75 become 2026 and 1975. A single-digit day or month is padded. Text that
// is not a valid date, including 31 Feb and empty text, shows the current date instead.
TEST(PurgeFilterValues, DateOnLeaving) {
  const TDateTime current = at(2026, 12, 14);
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {"01/02/26", "01/02/2026"},  {"01/02/75", "01/02/1975"}, {"1/2/2026", "01/02/2026"},
      {"31/02/2026", "14/12/2026"}, {"abc", "14/12/2026"},
      {"", "14/12/2026"},           {" 05/06/2027 ", "05/06/2027"},
  };
  for (const Case& c : cases) EXPECT_EQ(purgeDateOnLeave(c.typed, current), c.shown) << c.typed;
  // Only a full short date parses; a day and month without a year gives nullopt.
  EXPECT_EQ(shortDateValue("05/06/2027"), std::optional<TDateTime>(at(2027, 6, 5)));
  EXPECT_EQ(shortDateValue("5/6"), std::nullopt);
}

// The fields, as filled here, are the successful count, the failed count and a cancelled flag. A
// cancel wins over the error text even when one file failed.
TEST(MarkedReception, EndTexts) {
  struct Case {
    MarkedReception r;
    const char* text;
  };
  const Case cases[] = {
      {{0, 0, false, {}}, "Nenhum arquivo recebido"},
      {{3, 0, false, {}}, "Recep\u00E7\u00E3o executada com sucesso"},
      {{2, 1, false, {}},
       "* Houve erro na recep\u00E7\u00E3o *\n >> Quantidade de arquivos recebidos com sucesso: 2\n >> Quantidade de "
       "arquivos em que houve erro: 1"},
      {{0, 1, true, {}}, "* Recep\u00E7\u00E3o cancelada pelo operador *\nNenhum arquivo recebido com sucesso."},
  };
  for (const Case& c : cases) EXPECT_EQ(receptionEndText(c.r), c.text);
}

}  // namespace
}  // namespace velmar
