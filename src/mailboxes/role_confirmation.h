#pragma once
// Playing another user's role in the inbox: before a query, a release, a
// marking as not received or an approval, the role field is checked. A
// blank field is reset to the logged-on user; a field naming another user,
// when the user may be asked, shows the role tab and asks
// "Confirma que nesta transação você fará o papel do usuário "<user>"?"
// ("Atenção operador"); No cancels the operation. Removal neither asks
// nor touches the field (it acts as the logged-on user).
//
// The query (inbox_listing.h) and the file operations share this rule.

#include <functional>
#include <string>
#include <string_view>

namespace velmar {

enum class RoleOperation { Query, Release, MarkNotReceived, Approval, Removal };

inline constexpr const char* c_TituloPapel = "Atenção operador";
// The question for `user`.
std::string f_PerguntaPapel(std::string_view user);

// True when the role field names a user other than `loggedOnUser` (blanks
// around it and letter case do not count).
bool f_OutroPapel(std::string_view roleField, std::string_view loggedOnUser);

// Applies the rule to `roleField` (the field's text, reset in place when
// blank). `showRoleTab` brings the "Fazer o papel do usuário" tab forward
// before the question (may be empty); the question goes through the message
// boxes (f_Pergunta). False when the operation is cancelled.
bool f_ConfirmaPapel(RoleOperation operation, std::string& roleField, const std::string& loggedOnUser,
                     bool mayInteract, const std::function<void()>& showRoleTab);

}  // namespace velmar
