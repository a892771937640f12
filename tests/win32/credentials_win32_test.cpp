// The credential commands on the real Wine credential store.
#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <string>

#include "lib/credentials.h"
#include "platform/secret_store.h"
#include "platform/win32/text_win32.h"

namespace qb {
namespace {

// Each entry's target name is the key, a dot, then this identifier, as the raw reads below show.
constexpr const char* kIdentifier = "kr.sorvanehold.desktopchat";

class CredentialsWin32 : public ::testing::Test {
 protected:
  // Deletes every key the tests use, whether or not a test saved it, so no test sees another's
  // entry; deleting a missing entry is accepted.
  void TearDown() override {
    for (const char* key : {"desktop_jwt", "empty", "long", "odd", "astral"}) secret_delete(*store, kIdentifier, key);
  }
  // A fresh store for each test, since googletest builds the fixture anew for every test.
  std::unique_ptr<SecretStore> store = make_system_secret_store();
};

TEST_F(CredentialsWin32, SavedTextReadsBackAsTheEntryTheSystemHolds) {
  // A non-BMP character travels as a surrogate pair in the blob.
  const std::string token = "eyJ.토큰.\xF0\x9F\x98\x80";
  ASSERT_TRUE(secret_save(*store, kIdentifier, "desktop_jwt", token).ok);
  CommandAnswer loaded = secret_load(*store, kIdentifier, "desktop_jwt");
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.value, token);

  PCREDENTIALW record = nullptr;
  // Read straight from the credential store to check what the commands wrote, not only what they
  // read back.
  ASSERT_TRUE(CredReadW(L"desktop_jwt.kr.sorvanehold.desktopchat", CRED_TYPE_GENERIC, 0, &record));
  EXPECT_EQ(record->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(record->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  EXPECT_STREQ(record->UserName, L"desktop_jwt");
  std::wstring expected = win32::widen(token);
  // The blob is UTF-16 with no terminator: the token is 9 units (four ASCII, two Hangul, a dot and
  // a surrogate pair for the emoji), so 18 bytes.
  ASSERT_EQ(record->CredentialBlobSize, expected.size() * 2);
  EXPECT_EQ(std::wstring(reinterpret_cast<wchar_t*>(record->CredentialBlob), expected.size()), expected);
  CredFree(record);

  // Writing again replaces the entry.
  ASSERT_TRUE(secret_save(*store, kIdentifier, "desktop_jwt", "second").ok);
  EXPECT_EQ(secret_load(*store, kIdentifier, "desktop_jwt").value, "second");
}

TEST_F(CredentialsWin32, EmptyValueIsTheEmptyTextNotNull) {
  ASSERT_TRUE(secret_save(*store, kIdentifier, "empty", "").ok);
  CommandAnswer loaded = secret_load(*store, kIdentifier, "empty");
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.value, "");
}

TEST_F(CredentialsWin32, MissingEntryLoadsAndDeletesAsNull) {
  CommandAnswer loaded = secret_load(*store, kIdentifier, "desktop_jwt");
  EXPECT_TRUE(loaded.ok);
  EXPECT_TRUE(loaded.value.is_null());
  ASSERT_TRUE(secret_save(*store, kIdentifier, "desktop_jwt", "x").ok);
  // Deleting twice: the second call finds nothing and still answers ok with null.
  for (int i = 0; i < 2; ++i) {
    CommandAnswer deleted = secret_delete(*store, kIdentifier, "desktop_jwt");
    EXPECT_TRUE(deleted.ok);
    EXPECT_TRUE(deleted.value.is_null());
  }
  EXPECT_TRUE(secret_load(*store, kIdentifier, "desktop_jwt").value.is_null());
}

// Wine takes longer blobs than the system's 2,560 bytes, so these limits
// hold only because the commands check them first.
TEST_F(CredentialsWin32, LimitsAreCheckedBeforeTheStore) {
  // 1281 ASCII characters are 1281 UTF-16 units, or 2562 bytes, two more than 2560.
  CommandAnswer too_long = secret_save(*store, kIdentifier, "long", std::string(1281, 'a'));
  EXPECT_FALSE(too_long.ok);
  EXPECT_EQ(too_long.error, "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
  // The refused save stored nothing.
  EXPECT_TRUE(secret_load(*store, kIdentifier, "long").value.is_null());

  // 640 astral characters are 1,280 UTF-16 units: just within the limit.
  std::string astral;
  for (int i = 0; i < 640; ++i) astral += "\xF0\x9F\x98\x80";
  ASSERT_TRUE(secret_save(*store, kIdentifier, "astral", astral).ok);
  EXPECT_EQ(secret_load(*store, kIdentifier, "astral").value, astral);
  // One more unit makes 1281, and it is refused the same way.
  EXPECT_FALSE(secret_save(*store, kIdentifier, "astral", astral + "a").ok);

  // One over the 513-character limit for the user name; the read below confirms nothing reached
  // the store.
  std::string long_key(514, 'k');
  CommandAnswer bad_key = secret_save(*store, kIdentifier, long_key, "v");
  EXPECT_EQ(bad_key.error, "Attribute 'user' is longer than platform limit of 513 chars");
  PCREDENTIALW record = nullptr;
  std::wstring target = win32::widen(long_key + "." + kIdentifier);
  EXPECT_FALSE(CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &record));
}

TEST_F(CredentialsWin32, BlobOfAnotherProgramThatIsNotUtf16IsAnEncodingError) {
  std::wstring target = L"odd.kr.sorvanehold.desktopchat";
  std::wstring user = L"odd";
  // Writes a blob directly, bypassing the commands' checks; a failing ASSERT here returns from the
  // lambda only.
  auto write_raw = [&](const void* bytes, DWORD size) {
    CREDENTIALW record{};
    record.Type = CRED_TYPE_GENERIC;
    record.TargetName = target.data();
    record.UserName = user.data();
    record.Persist = CRED_PERSIST_ENTERPRISE;
    record.CredentialBlobSize = size;
    record.CredentialBlob = static_cast<BYTE*>(const_cast<void*>(bytes));
    ASSERT_TRUE(CredWriteW(&record, 0));
  };
  // Three bytes cannot be whole two-byte UTF-16 units.
  const char odd[3] = {'a', 0, 'b'};
  write_raw(odd, 3);
  CommandAnswer loaded = secret_load(*store, kIdentifier, "odd");
  EXPECT_FALSE(loaded.ok);
  EXPECT_EQ(loaded.error, kBadEncodingText);

  // A high surrogate with no low surrogate after it.
  const wchar_t lone_surrogate[2] = {L'a', static_cast<wchar_t>(0xD83D)};
  write_raw(lone_surrogate, sizeof lone_surrogate);
  CommandAnswer surrogate = secret_load(*store, kIdentifier, "odd");
  EXPECT_FALSE(surrogate.ok);
  EXPECT_EQ(surrogate.error, kBadEncodingText);
}

}  // namespace
}  // namespace qb
