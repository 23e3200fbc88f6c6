// The install folder the setup program registers, read back from the registry (the test writes
// the machine's key itself, as the setup program does; Wine lets its user write there).

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/file.h"
#include "platform/install_folder.h"
#include "platform/utf16_win.h"

namespace ionlog {
namespace {

class InstallFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = "IonLog test " + std::to_string(CurrentProcessId());
    path_ = L"Software\\" + Utf8ToUtf16(key_);
  }
  void TearDown() override { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, path_.c_str()); }

  void Register(DWORD type, const std::wstring& text) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_WRITE,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(::RegSetValueExW(key, nullptr, 0, type, bytes, size), ERROR_SUCCESS);
    ::RegCloseKey(key);
  }

  std::string key_;
  std::wstring path_;
};

TEST_F(InstallFolderTest, ReadsTheDefaultValueTheSetupProgramWrote) {
  const std::string folder =
      "C:\\Program Files\\IonLog \xd0\xa1\xd0\xb1\xd0\xbe\xd1\x80";  // "Сбор"
  Register(REG_SZ, Utf8ToUtf16(folder));
  EXPECT_EQ(RegisteredInstallFolder(key_), folder);
}

TEST_F(InstallFolderTest, NothingWithoutAKeyOrATextValue) {
  EXPECT_EQ(RegisteredInstallFolder(key_), "");
  Register(REG_MULTI_SZ, L"C:\\Program Files\\IonLog");
  EXPECT_EQ(RegisteredInstallFolder(key_), "");
}

}  // namespace
}  // namespace ionlog
