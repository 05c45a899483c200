/*
 * Tests two session helpers: f_ConectadoMonitor decides from a T_InfoMaquina's remote program name
 * whether the peer is the monitor, and keptFragmentLimit turns the logon answer's fragment limit
 * into the value kept.
 */
#include "wire/session_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmar {
namespace {

TEST(SessionRecords, MonitorIsRecognisedByTheProgramName) {
  const std::pair<const char*, bool> cases[] = {
      {"RUDUDOVA", true},   {"rududova", true},  {"RudUdova Monitor", true},
      {"RUDUDOV", false},   {"", false},         {" RUDUDOVA", false},
      {"RUD\u00DADOVA", false}, {"VelmarSrv", false},
  };
  // A name matches when it starts with the expected name in any ASCII case. Longer names still
  // match, but a shorter name, a leading blank or an accented letter does not.
  for (const auto& [name, monitor] : cases) {
    T_InfoMaquina answer;
    answer.v_NomeProgRemoto = name;
    EXPECT_EQ(f_ConectadoMonitor(answer), monitor) << name;
  }
  // As it arrives: a program name read from the wire.
  std::vector<std::uint8_t> wire(202, 0);
  const char name[] = "rududovaSrv";
  // Offset 96 is v_NomeProgRemoto's length byte; its 11 characters follow from offset 97.
  wire[96] = sizeof name - 1;
  std::copy(name, name + sizeof name - 1, wire.begin() + 97);
  EXPECT_TRUE(f_ConectadoMonitor(decodeRecord<T_InfoMaquina>(wire)));
}

TEST(SessionRecords, ZeroFragmentLimitIsKeptAsNoLimit) {
  std::vector<std::uint8_t> wire(568, 0);
  const T_RespLogonOk answer = decodeRecord<T_RespLogonOk>(wire);
  // A zero limit and -1 both become 2147483647, while positive values are kept, even those past 32
  // bits.
  EXPECT_EQ(keptFragmentLimit(answer.v_LimiteTamArqFragmentar), 2147483647);
  EXPECT_EQ(keptFragmentLimit(-1), 2147483647);
  EXPECT_EQ(keptFragmentLimit(1), 1);
  EXPECT_EQ(keptFragmentLimit(std::int64_t{5} << 32), std::int64_t{5} << 32);
}

}  // namespace
}  // namespace velmar
