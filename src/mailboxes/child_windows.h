#pragma once
// The list windows the main window opens as its children: one instance of
// each kind at most. Per kind: the caption, the folder-tree image that
// selects it (none for the message and protocol windows), the help topic its
// "Ajuda" opens (none for most), and whether it is an inbox window (the
// inbox and the sent-files list, on which the inbox commands act).

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace velmar {

enum class ChildKind : std::uint8_t {
  Inbox,
  Outbox,
  Receipts,
  IncomingHistory,
  OutgoingHistory,
  SentFiles,
  ReceivedMessages,
  SentMessages,
  ReceivedProtocols,
  SentProtocols,
};

inline constexpr std::size_t kChildKindCount = 10;

struct ChildWindowInfo {
  ChildKind kind;
  std::string_view caption;
  std::optional<int> treeImage;
  std::optional<int> helpTopic;
  bool inboxWindow;
};

// In the order of ChildKind.
inline constexpr std::array<ChildWindowInfo, kChildKindCount> kChildWindows{{
    {ChildKind::Inbox, "Arquivos disponíveis para o usuário corrente", 1, 12, true},
    {ChildKind::Outbox, "Preparação para Envio de Arquivos", 2, 8, false},
    {ChildKind::Receipts, "Recibos disponíveis localmente", 3, 201, false},
    {ChildKind::IncomingHistory, "Histórico de arquivos recebidos", 4, 136, false},
    {ChildKind::OutgoingHistory, "Histórico de arquivos enviados", 5, 139, false},
    {ChildKind::SentFiles, "Arquivos enviados pelo usuário corrente", 6, std::nullopt, true},
    {ChildKind::ReceivedMessages, "Histórico de mensagens recebidas", std::nullopt, std::nullopt, false},
    {ChildKind::SentMessages, "Histórico de mensagens enviadas", std::nullopt, std::nullopt, false},
    {ChildKind::ReceivedProtocols, "Protocolos de dados Recebidos disponívels localmente", std::nullopt,
     std::nullopt, false},
    {ChildKind::SentProtocols, "Protocolos de dados Enviados disponívels localmente", std::nullopt,
     std::nullopt, false},
}};

constexpr const ChildWindowInfo& childWindow(ChildKind kind) { return kChildWindows[static_cast<std::size_t>(kind)]; }

// The kind a tree node of image `image` opens; none for the root (0) and
// unknown images.
constexpr std::optional<ChildKind> childKindForImage(int image) {
  for (const ChildWindowInfo& w : kChildWindows)
    if (w.treeImage == image) return w.kind;
  return std::nullopt;
}

inline constexpr int kHelpTopicNoChild = 3;
inline constexpr int kHelpTopicGeneral = 1;

// The topic of "Ajuda" / "Tópico corrente...": the active window's, or 3
// with no child window; none for a window without help.
constexpr std::optional<int> helpTopicFor(std::optional<ChildKind> active) {
  return active ? childWindow(*active).helpTopic : std::optional<int>(kHelpTopicNoChild);
}

// A set of child kinds (open windows, registered windows).
class ChildKindSet {
 public:
  constexpr ChildKindSet() = default;
  constexpr ChildKindSet(std::initializer_list<ChildKind> kinds) {
    for (ChildKind k : kinds) insert(k);
  }
  static constexpr ChildKindSet all() {
    ChildKindSet s;
    s.v_Bits = (1u << kChildKindCount) - 1;
    return s;
  }
  constexpr void insert(ChildKind k) { v_Bits |= bit(k); }
  constexpr void erase(ChildKind k) { v_Bits &= ~bit(k); }
  constexpr bool contains(ChildKind k) const { return (v_Bits & bit(k)) != 0; }
  constexpr bool empty() const { return v_Bits == 0; }
  constexpr bool operator==(const ChildKindSet&) const = default;

 private:
  static constexpr std::uint32_t bit(ChildKind k) { return 1u << static_cast<unsigned>(k); }
  std::uint32_t v_Bits = 0;
};

}  // namespace velmar
