// The inbox's filters without a window: the request bytes each filter puts
// at its offset, the date normalisation, the initial values and field rules,
// role confirmation, and the purge filter's values, enabling and fields.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <variant>

#include "../support/scripted_boxes.h"
#include "../support/temp_folder.h"
#include "mailboxes/inbox_filters.h"
#include "mailboxes/inbox_query.h"
#include "mailboxes/purge_filter.h"
#include "mailboxes/query_date.h"
#include "mailboxes/role_confirmation.h"
#include "wire/wire_format.h"

namespace velmar {
namespace {

// Dereferences encodeDateTime's optional unchecked, so only valid civil dates may be passed.
TDateTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  return *encodeDateTime({y, m, d, h, mi, s, 0});
}
// Returns a clock time as a fraction of a day: 8:30 gives 30600 / 86400 ≈ 0.354.
TDateTime timeOf(int h, int mi, int s) { return (h * 3600 + mi * 60 + s) / 86400.0; }

// ---- The request ----

// A value expected at an offset of the 445-byte request.
struct Bytes {
  // Position in the encoded 445-byte request where the value must start.
  std::size_t offset;
  // The alternative chosen sets how many bytes are compared: 1 for uint8, 4 for int32, 8 for int64
  // or double (a TDateTime). A string is read as a length byte plus its characters.
  std::variant<std::uint8_t, std::int32_t, std::int64_t, double, std::string> value;
};

// Strings are checked as a one-byte length prefix followed by exactly that many characters. Every
// other type is copied raw from the offset and compared, so the check only holds on a
// little-endian host.
void expectAt(const std::vector<std::uint8_t>& raw, const Bytes& b) {
  SCOPED_TRACE("offset " + std::to_string(b.offset));
  const std::uint8_t* p = raw.data() + b.offset;
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) {
          EXPECT_EQ(p[0], v.size());
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 1), p[0]), v);
        } else {
          V got;
          std::memcpy(&got, p, sizeof got);  // little-endian host
          EXPECT_EQ(got, v);
        }
      },
      b.value);
}

// Each case starts from default filters and purge values, changes a few of them, and checks only
// the listed offsets. A field a case does not set is therefore not checked there.
TEST(InboxRequest, EachFilterGoesToItsOffset) {
  struct Case {
    const char* name;
    std::function<void(InboxFilters&, PurgeFilterValues&)> set;
    bool sortOnServer;
    std::vector<Bytes> expected;
  } cases[] = {
      {"a plain query: any codes empty, the date zero normalised, the pattern",
       [](InboxFilters& f, PurgeFilterValues& p) {
         // The date flag is fdAsterisco, so the 6 May date set below is not sent. Offset 174
         // instead carries zero normalised to 1 Jan 1980.
         f.v_Destino = "ANA";
         f.v_Origem = "(QUALQUER)";
         f.v_UsuarioLogon = "ANA";
         f.v_FlagData = fdAsterisco;
         f.v_DataRef = at(2024, 5, 6);
         p.v_OrigemExclusao = "(QUALQUER)";
       },
       true,
       {{0, std::string("ANA")},
        {26, std::string()},
        {52, std::string()},
        {173, std::uint8_t(rxNaoRecebido)},
        {174, at(1980, 1, 1)},
        {182, std::uint8_t(6)},
        {191, std::string("ANA")},
        {217, std::int32_t(0)},
        {221, std::int32_t(0)},
        {226, std::string("*.*")},
        {274, std::string()},
        {374, std::uint8_t(0)}}},
      {"'*' and a text starting with the first eight characters of (QUALQUER) are any; TODOS goes as typed",
       [](InboxFilters& f, PurgeFilterValues& p) {
         f.v_Destino = "*";
         f.v_Origem = "(QUALQUExyz";
         p.v_OrigemExclusao = "TODOS";
       },
       true,
       {{0, std::string()}, {26, std::string()}, {274, std::string("TODOS")}}},
      {"between with times: start date plus time, end date plus end time",
       [](InboxFilters& f, PurgeFilterValues&) {
         // Offset 374 comes out 1 here, with sortOnServer false. The cases with sortOnServer true
         // expect 0 there.
         f.v_FlagData = fdEntre;
         f.v_DataRef = at(2024, 2, 1);
         f.v_HoraEntrada = timeOf(8, 30, 0);
         f.v_UsaHora = true;
         f.v_DataRefFinal = at(2024, 2, 3);
         f.v_HoraEntradaFinal = timeOf(17, 0, 15);
         f.v_Status = c_StatusRxLiberado;
         f.v_StatusDestinatario = rxJaRecebido;
       },
       false,
       {{173, std::uint8_t(3)},
        {174, at(2024, 2, 1, 8, 30)},
        {182, std::uint8_t(7)},
        {225, std::uint8_t(1)},
        {267, std::uint8_t(1)},
        {358, at(2024, 2, 3, 17, 0, 15)},
        {374, std::uint8_t(1)}}},
      {"a time typed but not ticked does not count; a two-digit year is normalised",
       [](InboxFilters& f, PurgeFilterValues&) {
         // Year 24 falls in the two-digit window and becomes 2024. Offset 267 stays 0 because
         // v_UsaHora is unset, so the 09:00 is ignored.
         f.v_FlagData = fdMaiorIgual;
         f.v_DataRef = at(24, 7, 1);
         f.v_HoraEntrada = timeOf(9, 0, 0);
       },
       true,
       {{174, at(2024, 7, 1)}, {182, std::uint8_t(3)}, {267, std::uint8_t(0)}}},
      {"numbers: ISN, control number, 64-bit sizes; a field that is no number is 0",
       [](InboxFilters& f, PurgeFilterValues&) {
         // The ISN text is trimmed before parsing. "12a" is not wholly a number and is sent as 0
         // at offset 436.
         f.v_Isn = " 123456 ";
         f.v_NumControle = "77";
         f.v_TamMin = "5000000000";
         f.v_TamMax = "12a";
         f.v_TipoArqCons = 2;
         f.v_Assunto = "Relatório";
         f.v_RefArquivo = "*.pdf";
       },
       true,
       {{268, std::int32_t(77)},
        {352, std::uint8_t(2)},
        {354, std::int32_t(123456)},
        {375, std::string("Relat\xF3rio")},  // Windows-1252 on the wire
        {226, std::string("*.pdf")},
        {428, std::int64_t(5000000000)},
        {436, std::int64_t(0)}}},
      {"purge: whole days, the times added only with 'Filtrar com horário'",
       [](InboxFilters& f, PurgeFilterValues& p) {
         // Offsets 272, 273, 308 and 309 carry the purge search flag, purge kind, purge date flag
         // and purge time flag. The purge start and end datetimes go at offsets 300 and 366.
         f.v_PesquisaExpurgo = true;
         p.v_FlagDataExclusao = fdEntre;
         p.v_TipoExclusao = 1;
         p.v_OrigemExclusao = "CARLA";
         p.v_DataExclusao = at(2024, 3, 1, 22, 0);  // a stray time is dropped
         p.v_HoraExclusao = timeOf(6, 0, 0);
         p.v_DataExclusaoFinal = at(2024, 3, 9, 5, 0);
         p.v_HoraExclusaoFinal = timeOf(23, 59, 59);
         p.v_HabConsHorExclusao = true;
       },
       true,
       {{272, std::uint8_t(1)},
        {273, std::uint8_t(1)},
        {274, std::string("CARLA")},
        {300, at(2024, 3, 1, 6, 0)},
        {308, std::uint8_t(7)},
        {309, std::uint8_t(1)},
        {366, at(2024, 3, 9, 23, 59, 59)},
        {426, std::uint8_t(0)}}},
      {"purge without times: the dates alone",
       [](InboxFilters& f, PurgeFilterValues& p) {
         // History sets offset 426. Even with the purge search off, the purge dates still reach
         // offsets 300 and 366, cut to whole days.
         f.v_PesquisaHistorico = true;
         p.v_DataExclusao = at(2024, 3, 1, 22, 0);
         p.v_HoraExclusao = timeOf(6, 0, 0);
         p.v_DataExclusaoFinal = at(2024, 3, 9, 5, 0);
       },
       true,
       {{272, std::uint8_t(0)}, {300, at(2024, 3, 1)}, {309, std::uint8_t(0)}, {366, at(2024, 3, 9)},
        {426, std::uint8_t(1)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InboxFilters f;
    PurgeFilterValues p;
    c.set(f, p);
    const std::vector<std::uint8_t> raw = encodeRecord(f_MontaConsultaArquivos(f, p, c.sortOnServer));
    // Checks the length first, because expectAt reads at fixed offsets without bounds checks.
    ASSERT_EQ(raw.size(), 445u);
    for (const Bytes& b : c.expected) expectAt(raw, b);
    // The bytes no field owns stay zero.
    for (std::size_t zero : {183u, 190u, 310u, 351u, 353u, 427u, 444u}) EXPECT_EQ(raw[zero], 0) << zero;
  }
}

// Headless filters carry the time inside each date, while the inbox filters split date and time
// into separate fields. Both must encode to the same record.
TEST(InboxRequest, TheHeadlessFiltersGoThroughTheSameBuilder) {
  t_FiltrosConsulta h;
  h.v_Destinatario = "BRUNO";
  h.v_Origem = "*";
  h.v_FlagData = fdMenor;
  h.v_Data = at(2024, 4, 2, 10, 0);
  h.v_UsaHora = true;
  h.v_DataFinal = at(2024, 4, 3, 11, 0);
  h.v_UsuarioLogon = "ANA";
  InboxFilters f;
  f.v_Destino = "BRUNO";
  f.v_Origem = "*";
  f.v_FlagData = fdMenor;
  f.v_DataRef = at(2024, 4, 2);
  f.v_HoraEntrada = timeOf(10, 0, 0);
  f.v_UsaHora = true;
  f.v_DataRefFinal = at(2024, 4, 3);
  f.v_HoraEntradaFinal = timeOf(11, 0, 0);
  f.v_UsuarioLogon = "ANA";
  PurgeFilterValues neutral;
  // Clears the purge origin so the purge part matches what f_MontaConsulta builds.
  neutral.v_OrigemExclusao.clear();
  EXPECT_EQ(f_MontaConsulta(h), f_MontaConsultaArquivos(f, neutral, true));
}

// 2 May to 1 May is refused. A final date on the start day passes, with its 23:00 end time. Under
// a flag other than between, the final date is never looked at.
TEST(InboxRequest, BetweenRefusesAnEndBeforeTheStart) {
  InboxFilters f;
  f.v_FlagData = fdEntre;
  f.v_DataRef = at(2024, 5, 2);
  f.v_DataRefFinal = at(2024, 5, 1);
  f.v_HoraEntradaFinal = timeOf(23, 0, 0);
  EXPECT_EQ(f_VerificaIntervalo(f), std::optional<std::string>(c_MsgIntervaloInvalido));
  f.v_DataRefFinal = at(2024, 5, 2);
  EXPECT_FALSE(f_VerificaIntervalo(f));
  f.v_FlagData = fdIgual;  // only "Entre" has an end
  f.v_DataRefFinal = at(2020, 1, 1);
  EXPECT_FALSE(f_VerificaIntervalo(f));
}

// ---- Date normalisation ----

TEST(QueryDate, NormalisationTable) {
  // Zero becomes 1 Jan 1980. Years 0–49 gain 2000 and years 50–99 gain 1900. Years 2050 and later
  // in the table drop back by 100, so 2071 becomes 1971. Year 100, 2049 and dates before the base
  // day are kept unchanged.
  struct Case {
    TDateTime in;
    TDateTime out;
  } cases[] = {
      {0, at(1980, 1, 1)},
      {at(2024, 3, 5, 10, 20, 30), at(2024, 3, 5, 10, 20, 30)},
      {at(2049, 12, 31, 23, 59, 59), at(2049, 12, 31, 23, 59, 59)},
      {at(2050, 1, 1, 7, 0), at(1950, 1, 1, 7, 0)},
      {at(2071, 6, 1), at(1971, 6, 1)},
      {at(24, 5, 6, 12, 0), at(2024, 5, 6, 12, 0)},
      {at(49, 12, 31), at(2049, 12, 31)},
      {at(50, 1, 1, 0, 0, 1), at(1950, 1, 1, 0, 0, 1)},
      {at(99, 7, 4), at(1999, 7, 4)},
      {at(4, 2, 29), at(2004, 2, 29)},
      {at(1, 1, 1), at(2001, 1, 1)},
      {at(100, 1, 1), at(100, 1, 1)},
      {at(1899, 12, 29, 6, 0), at(1899, 12, 29, 6, 0)},  // before the base day, time kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(f_AjustaData(c.in), c.out);
  }
  // An impossible date becomes now.
  for (TDateTime bad : {std::nan(""), 1e9, -1e9, std::numeric_limits<double>::infinity()}) {
    const TDateTime before = nowDateTime();
    const TDateTime got = f_AjustaData(bad);
    EXPECT_GE(got, before);
    EXPECT_LE(got, nowDateTime());
  }
}

// ---- Initial values and field rules ----

TEST(InboxFilterFields, InitialValuesFollowTheLogonAnswerAndTheConfiguration) {
  // The current time is 14:15:16 on 10 June. Three days back gives 7 June for both dates, and the
  // clock time is kept apart in v_HoraEntrada.
  const TDateTime now = at(2024, 6, 10, 14, 15, 16);
  struct Case {
    const char* name;
    std::string origemPadrao, usrOrigemAut, usrDestinoAut;
    bool arvoreDestino;
    std::string origem, destino;
  } cases[] = {
      {"the logon's default sender", "carla", "DAVI", "", false, "carla", "BRUNO"},
      {"a default starting with * gives way to the configured one", "*X", " DAVI ", "", false, "DAVI", "BRUNO"},
      {"neither: any", "  ", "", "", false, "(QUALQUER)", "BRUNO"},
      {"the configured destination when the field is editable", "", "", "EQUIPE", true, "(QUALQUER)", "EQUIPE"},
      {"not when it is not", "", "", "EQUIPE", false, "(QUALQUER)", "BRUNO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T_RegCfgCliente cfg;
    cfg.v_FlagDataAut = fdMaiorIgual;
    cfg.v_DiasDifData = 3;
    cfg.v_UsrOrigemAut = c.usrOrigemAut;
    cfg.v_UsrDestinoAut = c.usrDestinoAut;
    T_RespLogonOk logon;
    logon.v_Usuario = "bruno";
    logon.v_UserOrigemPadrao = c.origemPadrao;
    logon.v_ArvoreUserDestino = c.arvoreDestino;
    // The destination defaults to the logon answer's v_Usuario uppercased. A configured sender is
    // trimmed, so " DAVI " becomes "DAVI".
    const InboxFilters f = f_FiltrosIniciais(cfg, logon, "/home/bruno/rx/", now);
    EXPECT_EQ(f.v_Origem, c.origem);
    EXPECT_EQ(f.v_Destino, c.destino);
    EXPECT_EQ(f.v_FlagData, fdMaiorIgual);
    EXPECT_EQ(f.v_DataRef, at(2024, 6, 7));
    EXPECT_EQ(f.v_DataRefFinal, at(2024, 6, 7));
    EXPECT_NEAR(f.v_HoraEntrada, timeOf(14, 15, 16), 1e-9);
    EXPECT_FALSE(f.v_UsaHora);
    EXPECT_EQ(f.v_Status, rxNaoRecebido);
    EXPECT_EQ(f.v_RefArquivo, "*.*");
    EXPECT_EQ(f.v_UsuarioLogon, "bruno");
    EXPECT_EQ(f.v_Diretorio, "/home/bruno/rx/");
  }
}

TEST(InboxFilterFields, KeysAndLeavingRules) {
  // Space in the sender field gives "(QUALQUER)"; other keys give nothing.
  EXPECT_EQ(f_TeclaOrigem(U' '), std::optional<std::string>("(QUALQUER)"));
  EXPECT_FALSE(f_TeclaOrigem(U'a'));
  struct Key {
    std::string text;
    char32_t key;
    std::optional<std::string> result;
  } keys[] = {
      {"", U'*', "TODOS"},
      {"AN", U'*', std::nullopt},  // "*" only on an empty field
      {"ANA", U' ', "(QUALQUER)"},
      {"", U'x', std::nullopt},
  };
  for (const Key& k : keys) EXPECT_EQ(f_TeclaDestino(k.text, k.key), k.result) << k.text;
  EXPECT_EQ(f_DestinoAoSair("  ", "BRUNO"), "BRUNO");
  EXPECT_EQ(f_DestinoAoSair("EQUIPE", "BRUNO"), "EQUIPE");
  EXPECT_EQ(f_OrigemEscolhida("carla"), "CARLA");
  EXPECT_EQ(f_OrigemEscolhida("todos"), "(QUALQUER)");
  // Same user once trailing space and case are ignored, so the addressee status stays disabled.
  EXPECT_FALSE(f_StatusDestinatarioHabilitado("bruno ", "BRUNO"));
  EXPECT_TRUE(f_StatusDestinatarioHabilitado("EQUIPE", "BRUNO"));

  // A default logon answer allows editing none of sender, destination and logon user, yet allows
  // the purge search. v_BloqConsultaExpurgados removes the purge search even for an administrator,
  // who gains the logon user field.
  const InboxFieldAccess none = f_AcessoFiltros(T_RespLogonOk{});
  EXPECT_FALSE(none.v_Origem || none.v_Destino || none.v_UsuarioLogon);
  EXPECT_TRUE(none.v_Expurgo);
  T_RespLogonOk admin;
  admin.v_Administrador = true;
  admin.v_BloqConsultaExpurgados = true;
  EXPECT_TRUE(f_AcessoFiltros(admin).v_UsuarioLogon);
  EXPECT_FALSE(f_AcessoFiltros(admin).v_Expurgo);
}

// f_PastaAoSair takes the typed text, the text shown before and the current default folder. A
// missing or blank folder restores the earlier text with a beep. An existing folder is completed
// with a slash.
TEST(InboxFilterFields, FolderFieldKeepsOnlyExistingFolders) {
  test::TempFolder dir;
  const std::string existing = (dir / "rx").string();
  std::filesystem::create_directories(existing);
  struct Case {
    std::string typed;
    std::string shown;
    bool beep, newDefault;
  } cases[] = {
      {existing, existing + "/", false, false},  // the default already, once completed
      {existing + "/", existing + "/", false, false},
      {(dir / "missing").string(), "/old/", true, false},
      {"   ", "/old/", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const FolderFieldLeave r = f_PastaAoSair(c.typed, "/old/", existing + "/");
    EXPECT_EQ(r.v_Texto, c.shown);
    EXPECT_EQ(r.v_Beep, c.beep);
    EXPECT_EQ(r.v_NovoPadrao, c.newDefault);
  }
  // An existing folder that differs from the default marks a new default.
  EXPECT_TRUE(f_PastaAoSair(existing, "/old/", "/elsewhere/").v_NovoPadrao);
}

// ---- Role confirmation ----

class RoleConfirmation : public ::testing::Test {
 protected:
  // Installs the scripted message presenter and keeps a raw pointer to it, so tests can queue
  // answers and read the texts shown.
  void SetUp() override {
    auto owned = std::make_unique<test::ScriptedBoxes>();
    boxes = owned.get();
    setMessagePresenter(std::move(owned));
  }
  // Removes the presenter so later tests do not reach this fixture's object after it is freed.
  void TearDown() override { setMessagePresenter(nullptr); }
  test::ScriptedBoxes* boxes = nullptr;
};

// Only another user, with interaction allowed and an operation other than removal, is asked about.
// A blank field is reset to the logged-on user. The user named in another case proceeds without a
// question.
TEST_F(RoleConfirmation, AsksOnlyForAnotherUserWhenTheUserMayBeAsked) {
  struct Case {
    const char* name;
    RoleOperation op;
    std::string field;
    bool interact;
    std::optional<bool> answer;  // the question's answer when it is asked
    bool proceeds;
    std::string fieldAfter;
  } cases[] = {
      {"blank field: reset, no question", RoleOperation::Query, "  ", true, std::nullopt, true, "BRUNO"},
      {"oneself in another case", RoleOperation::Release, "bruno", true, std::nullopt, true, "bruno"},
      {"another user, Yes", RoleOperation::Query, "ANA", true, true, true, "ANA"},
      {"another user, No", RoleOperation::Approval, "ANA", true, false, false, "ANA"},
      {"marking asks too", RoleOperation::MarkNotReceived, "ANA", true, false, false, "ANA"},
      {"nobody to ask", RoleOperation::Query, "ANA", false, std::nullopt, true, "ANA"},
      {"removal never asks", RoleOperation::Removal, "ANA", true, std::nullopt, true, "ANA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes->shown.clear();
    boxes->answers.clear();
    // Exactly one answer is queued, and only when the question is expected.
    if (c.answer) boxes->answers.push_back(*c.answer);
    int tabShown = 0;
    std::string field = c.field;
    // The callback counts how often the caller's tab is shown; it must run once exactly when the
    // question is asked.
    EXPECT_EQ(f_ConfirmaPapel(c.op, field, "BRUNO", c.interact, [&] { ++tabShown; }), c.proceeds);
    EXPECT_EQ(field, c.fieldAfter);
    if (c.answer) {
      ASSERT_EQ(boxes->shown.size(), 1u);
      EXPECT_EQ(boxes->shown[0], "Confirma que nesta transação você fará o papel do usuário \"ANA\"?");
      EXPECT_EQ(tabShown, 1);
    } else {
      EXPECT_TRUE(boxes->shown.empty());
      EXPECT_EQ(tabShown, 0);
    }
  }
}

// ---- Purge filter ----

TEST(PurgeFilter, EnablingTable) {
  struct Case {
    std::uint8_t flag;
    bool withTime;
    std::uint8_t kind;
    PurgeFilterEnabling expected;  // start, end date, end time, origin
  } cases[] = {
      {fdAsterisco, false, 0, {false, false, false, false}},
      {fdAsterisco, true, 2, {false, false, false, false}},
      {fdIgual, false, 0, {true, false, false, false}},
      {fdIgual, true, 1, {true, false, false, true}},
      {fdEntre, false, 0, {true, true, false, false}},
      {fdEntre, true, 0, {true, true, true, false}},
      {fdMaior, true, 2, {true, false, false, false}},
      {fdEntre, true, 1, {true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flag) + " " + std::to_string(c.withTime) + " " + std::to_string(c.kind));
    PurgeFilterValues v;
    v.v_FlagDataExclusao = c.flag;
    v.v_HabConsHorExclusao = c.withTime;
    v.v_TipoExclusao = c.kind;
    EXPECT_EQ(f_HabilitacaoExpurgo(v), c.expected);
    // The dialog shows the same state whatever order the controls changed in.
    PurgeFilterDialogState d(PurgeFilterValues{});
    d.setTipoExclusao(c.kind);
    d.setFlagData(c.flag);
    d.setHabConsHorExclusao(c.withTime);
    EXPECT_EQ(d.enabling(), c.expected);
  }
}

// The initial flag is fdAsterisco, so the start date starts out disabled. The time option then
// enables or disables the end time straight away, as long as the flag is fdEntre.
TEST(PurgeFilter, TickingTheTimeEnablesTheEndTimeAtOnce) {
  PurgeFilterDialogState d(f_ValoresExpurgoIniciais(at(2024, 1, 1)));
  EXPECT_FALSE(d.enabling().v_DataInicial);
  d.setFlagData(fdEntre);
  EXPECT_TRUE(d.enabling().v_DataFinal);
  EXPECT_FALSE(d.enabling().v_HoraFinal);
  d.setHabConsHorExclusao(true);
  EXPECT_TRUE(d.enabling().v_HoraFinal);
  d.setHabConsHorExclusao(false);
  EXPECT_FALSE(d.enabling().v_HoraFinal);
  // "Expurgo automático" disables the origin but keeps its text.
  d.setTipoExclusao(1);
  // The origin is uppercased as it is set. Kind 2 then disables the field without erasing the
  // text.
  d.setOrigemExclusao("carla");
  d.setTipoExclusao(2);
  EXPECT_FALSE(d.enabling().v_Origem);
  EXPECT_EQ(d.values().v_OrigemExclusao, "CARLA");
}

TEST(PurgeFilter, OkCopiesEveryControlAndCancelNone) {
  // The initial values keep only the day of the 09:00 time, set the end time to 23:59:59, and use
  // "(QUALQUER)" for the origin.
  const PurgeFilterValues initial = f_ValoresExpurgoIniciais(at(2024, 8, 20, 9, 0));
  EXPECT_EQ(initial.v_FlagDataExclusao, fdAsterisco);
  EXPECT_EQ(initial.v_DataExclusao, at(2024, 8, 20));
  EXPECT_EQ(initial.v_DataExclusaoFinal, at(2024, 8, 20));
  EXPECT_NEAR(initial.v_HoraExclusaoFinal, timeOf(23, 59, 59), 1e-9);
  EXPECT_EQ(initial.v_OrigemExclusao, "(QUALQUER)");

  PurgeFilterValues inbox = initial;
  // The dialog works on its own copy. The inbox values change only through copyTo, which is how a
  // cancel leaves them as they were.
  PurgeFilterDialogState d(inbox);
  EXPECT_EQ(d.values(), inbox);
  d.setFlagData(fdEntre);
  d.setDataExclusao(at(2024, 8, 1));
  d.setHoraExclusao(timeOf(1, 2, 3));
  d.setHabConsHorExclusao(true);
  d.setDataExclusaoFinal(at(2024, 8, 2));
  d.setHoraExclusaoFinal(timeOf(4, 5, 6));
  d.setTipoExclusao(1);
  d.setOrigemExclusao("um nome de usuário longo demais para caber");
  // Cancel: the dialog goes away, the inbox keeps its values.
  EXPECT_EQ(inbox, initial);
  d.copyTo(inbox);
  EXPECT_EQ(inbox.v_FlagDataExclusao, fdEntre);
  EXPECT_EQ(inbox.v_DataExclusao, at(2024, 8, 1));
  EXPECT_EQ(inbox.v_HoraExclusao, timeOf(1, 2, 3));
  EXPECT_TRUE(inbox.v_HabConsHorExclusao);
  EXPECT_EQ(inbox.v_DataExclusaoFinal, at(2024, 8, 2));
  EXPECT_EQ(inbox.v_HoraExclusaoFinal, timeOf(4, 5, 6));
  EXPECT_EQ(inbox.v_TipoExclusao, 1);
  // The origin is uppercased and cut to its first 25 characters, so the trailing space at the cut
  // remains.
  EXPECT_EQ(inbox.v_OrigemExclusao, "UM NOME DE USUÁRIO LONGO ");  // 25 characters
  EXPECT_EQ(f_TeclaOrigemExclusao(U' '), std::optional<std::string>("(QUALQUER)"));
  EXPECT_FALSE(f_TeclaOrigemExclusao(U'C'));
}

// A rewrite is returned when the text is not exactly the ten-character dd/mm/yyyy form or when the
// year needs normalising. A correctly written date needs none.
TEST(PurgeFilter, LeavingADateFieldRewritesItWhenNeeded) {
  struct Case {
    TDateTime date;
    std::string text;
    std::optional<TDateTime> rewrite;
  } cases[] = {
      {at(2024, 3, 5), "05/03/2024", std::nullopt},
      {at(24, 3, 5), "05/03/24", at(2024, 3, 5)},        // two-digit year
      {at(2024, 3, 5), "5/3/2024", at(2024, 3, 5)},      // shorter than 10
      {at(2024, 3, 5), "05-03-2024", at(2024, 3, 5)},    // not the short date form
      {at(2071, 1, 2), "02/01/2071", at(1971, 1, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(f_DataAoSair(c.date, c.text), c.rewrite);
  }
}

}  // namespace
}  // namespace velmar
