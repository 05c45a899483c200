/*
 * Applies the role-playing rule before inbox operations. An empty role field is filled with the
 * logged-on user; a field naming another user is confirmed by a question when interaction is
 * allowed.
 */
#include "mailboxes/role_confirmation.h"

#include "common/message_box.h"
#include "common/text_routines.h"
#include "common/utf8_text.h"

namespace velmar {

std::string f_PerguntaPapel(std::string_view user) {
  return "Confirma que nesta transação você fará o papel do usuário \"" + std::string(user) + "\"?";
}

bool f_OutroPapel(std::string_view roleField, std::string_view loggedOnUser) {
  const std::string role = f_Texto(roleField);
  // Both sides are trimmed and upper-cased, so " abc " and "ABC" match; an empty role never counts
  // as another user.
  return !role.empty() && upperText(role) != upperText(f_Texto(loggedOnUser));
}

bool f_ConfirmaPapel(RoleOperation operation, std::string& roleField, const std::string& loggedOnUser,
                     bool mayInteract, const std::function<void()>& showRoleTab) {
  if (operation == RoleOperation::Removal) return true;
  if (f_Texto(roleField).empty()) {
    roleField = loggedOnUser;
    return true;
  }
  // Without interaction, another user's role is accepted without asking.
  if (!mayInteract || !f_OutroPapel(roleField, loggedOnUser)) return true;
  if (showRoleTab) showRoleTab();
  // The question quotes the trimmed name from the role field.
  return f_Pergunta(f_PerguntaPapel(f_Texto(roleField)), c_TituloPapel);
}

}  // namespace velmar
