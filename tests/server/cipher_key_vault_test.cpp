/*
 * Checks the vault round trip: a sealed key hides its text, differs on each seal, and opens again
 * with any vault built over the same data directory but not with one built over another. It also
 * checks that the key file has no group or other permissions, that empty maps to empty, and that
 * altered, cut or unsealed input throws StoreError.
 */
#include "server/cipher_key_vault.h"

#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "server/store_error.h"

namespace velmar::server {
namespace {

TEST(CipherKeyVault, SealedKeysOpenOnlyWithTheirDataDirectorysKey) {
  test::TempFolder one, other;
  const std::string key = "chave secreta \xC3\xA7 123";
  const std::string sealed = CipherKeyVault(one.path()).seal(key);
  EXPECT_EQ(sealed.find("secreta"), std::string::npos);
  EXPECT_NE(sealed, CipherKeyVault(one.path()).seal(key));  // a new nonce each time
  // The key file is made once, owner only, and read again by later vaults.
  EXPECT_EQ(CipherKeyVault(one.path()).open(sealed), key);
  const auto perms = std::filesystem::status(one.path() / "file-key").permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  EXPECT_EQ(CipherKeyVault(one.path()).seal(""), "");
  EXPECT_EQ(CipherKeyVault(one.path()).open(""), "");

  EXPECT_THROW(CipherKeyVault(other.path()).open(sealed), StoreError);
  std::string tampered = sealed;
  // Swaps the last character between '0' and '1', so the length stays the same and only the
  // content is altered.
  tampered.back() = tampered.back() == '0' ? '1' : '0';
  for (const std::string& bad : {tampered, std::string("v1:00"), key, sealed.substr(0, sealed.size() - 1)})
    EXPECT_THROW(CipherKeyVault(one.path()).open(bad), StoreError) << bad;
}

}  // namespace
}  // namespace velmar::server
