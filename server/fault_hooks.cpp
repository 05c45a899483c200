#include "server/fault_hooks.h"

#include <charconv>
#include <stdexcept>

namespace velmar::server {

namespace {

std::uint64_t parseNumber(std::string_view text, std::string_view what, std::uint64_t max) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > max)
    throw std::invalid_argument(std::string(what) + " must be a number from 0 to " + std::to_string(max) +
                                ", not \"" + std::string(text) + "\"");
  return value;
}

}  // namespace

RequestSelector parseRequestSelector(std::string_view text) {
  if (text == "*") return {};
  RequestSelector s;
  const auto slash = text.find('/');
  s.code = static_cast<int>(parseNumber(text.substr(0, slash), "a transaction code", 65535));
  if (s.code == 0) throw std::invalid_argument("a transaction code cannot be 0 (use * for every request)");
  if (slash != std::string_view::npos) {
    s.nth = parseNumber(text.substr(slash + 1), "the request number after /", UINT32_MAX);
    if (s.nth == 0) throw std::invalid_argument("requests are counted from 1");
  }
  return s;
}

void FaultHooks::addRequestRule(std::string_view kind, std::string_view argument) {
  static const std::pair<std::string_view, RequestFault> kinds[] = {
      {"close", RequestFault::Close}, {"withhold", RequestFault::Withhold}, {"error", RequestFault::Error},
      {"oversized", RequestFault::Oversized}, {"corrupt", RequestFault::Corrupt},
      {"delay", RequestFault::Delay}, {"double", RequestFault::Double}};
  std::optional<RequestFault> fault;
  for (const auto& [name, f] : kinds)
    if (name == kind) fault = f;
  if (!fault) throw std::invalid_argument("unknown fault \"" + std::string(kind) + "\"");

  const bool takesValue = *fault == RequestFault::Error || *fault == RequestFault::Delay;
  const auto eq = argument.find('=');
  if (takesValue != (eq != std::string_view::npos))
    throw std::invalid_argument("--fault-" + std::string(kind) +
                                (takesValue ? " needs SELECTOR=VALUE" : " takes a selector only"));
  int value = 0;
  if (takesValue)
    value = static_cast<int>(parseNumber(argument.substr(eq + 1),
                                         *fault == RequestFault::Error ? "an error code" : "a delay",
                                         *fault == RequestFault::Error ? 65535 : 3600000));
  v_Rules.push_back({*fault, parseRequestSelector(argument.substr(0, eq)), value});
}

RequestFaultDecision FaultHooks::onRequest(int code) {
  if (!enabled) return {};
  const std::uint64_t count = ++v_Received[code];
  // The order of the kinds decides which of several matching rules applies.
  for (RequestFault kind : {RequestFault::Close, RequestFault::Withhold, RequestFault::Error, RequestFault::Oversized,
                            RequestFault::Corrupt, RequestFault::Delay, RequestFault::Double})
    for (const Rule& r : v_Rules)
      if (r.fault == kind && (r.selector.code == 0 || r.selector.code == code) &&
          (r.selector.nth == 0 || r.selector.nth == count))
        return {r.fault, r.value};
  return {};
}

std::optional<std::uint64_t> FaultHooks::onUploadStart() {
  if (!enabled) return std::nullopt;
  const std::uint64_t index = v_Uploads++;
  if (index < cutUploads.size()) return cutUploads[index];
  return std::nullopt;
}

std::optional<std::uint64_t> FaultHooks::onDownloadStart() {
  if (!enabled) return std::nullopt;
  const std::uint64_t index = v_Downloads++;
  if (index < cutDownloads.size()) return cutDownloads[index];
  return std::nullopt;
}

bool FaultHooks::withholdsPacket(int code) {
  if (!enabled) return false;
  const std::uint64_t count = ++v_Sent[code];
  for (const Rule& r : v_Rules)
    if (r.fault == RequestFault::Withhold && r.selector.code == code && (r.selector.nth == 0 || r.selector.nth == count))
      return true;
  return false;
}

}  // namespace velmar::server
