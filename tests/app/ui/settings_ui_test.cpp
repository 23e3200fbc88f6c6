#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QRect>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/ui/main_form.h"
#include "app/ui/main_form_fixture.h"

#ifdef _WIN32
#include <windows.h>
#endif

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QRect& rect, std::ostream* out) {
  *out << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height();
}

namespace ionlog {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Each test runs in a fresh working directory, where the window keeps "INI.ini".
class SettingsUiTest : public MainFormFixture {
 protected:
  SettingsUiTest() { system_ports_ = {"COM1", "COM3"}; }

  std::unique_ptr<TMainForm> MakeForm() {
    return MainFormFixture::MakeForm({.memory_settings = false});
  }

  static QString PortText(const TMainForm& form) {
    return form.findChild<QComboBox*>(QStringLiteral("PortComboBox"))->currentText();
  }
};

TEST_F(SettingsUiTest, FirstRunWritesTheFileFromScratch) {
  struct Case {
    const char* label;
    std::vector<std::string> ports;
    bool open_table;
    std::string expected;  // with "<DB>" for the path of the table opened
  };
  const Case cases[] = {
      {"ports and a table: eight lines",
       {"COM3", "COM1"},
       true,
       "[Main]\r\nMainForm_Height=480\r\nMainForm_Width=700\r\nMainForm_Left=25\r\n"
       "MainForm_Top=35\r\nComPort=COM1\r\nBaudRate=9600\r\nDB=<DB>\r\n"},
      {"no port and no table: no ComPort, no DB",
       {},
       false,
       "[Main]\r\nMainForm_Height=480\r\nMainForm_Width=700\r\nMainForm_Left=25\r\n"
       "MainForm_Top=35\r\nBaudRate=9600\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove("INI.ini");
    system_ports_ = c.ports;
    const std::string table = File("log.dbf");
    auto form = MakeForm();
    form->show();
    if (c.open_table) form->CreateLogTable(QString::fromStdString(table));
    form->setGeometry(25, 35, 700, 480);  // the client area, which the keys hold
    form->close();

    std::string expected = c.expected;
    if (std::size_t at = expected.find("<DB>"); at != std::string::npos) {
      expected.replace(at, 4, table);
    }
    EXPECT_EQ(ReadFile("INI.ini"), expected);
    EXPECT_THAT(dialogs_.errors, IsEmpty());
  }
}

TEST_F(SettingsUiTest, SaveKeepsCommentsOtherSectionsAndKeyCase) {
  system_ports_ = {"COM1", "COM3"};
  WriteFile("INI.ini",
            "; ion logger\r\n"
            "[main]\r\n"
            "MainForm_Width=640\r\n"
            "  comport = COM3  \r\n"
            "; rate of the line\r\n"
            "BaudRate=19200\r\n"
            "DB=old/log.dbf\r\n"
            "[Other]\r\n"
            "Key=Value\r\n");
  auto form = MakeForm();
  form->show();
  EXPECT_EQ(form->width(), 640);
  EXPECT_EQ(form->height(), 575);
  EXPECT_EQ(PortText(*form), "COM3");
  EXPECT_FALSE(form->log_table().IsOpen());  // DB is only recorded, never reopened
  form->setGeometry(QRect(QPoint(5, 6), form->size()));
  form->close();

  EXPECT_EQ(ReadFile("INI.ini"),
            "; ion logger\r\n"
            "[main]\r\n"
            "MainForm_Width=640\r\n"
            "comport=COM3\r\n"
            "; rate of the line\r\n"
            "BaudRate=9600\r\n"
            "DB=old/log.dbf\r\n"
            "MainForm_Height=575\r\n"
            "MainForm_Left=5\r\n"
            "MainForm_Top=6\r\n"
            "\r\n"
            "[Other]\r\n"
            "Key=Value\r\n");
  EXPECT_THAT(dialogs_.errors, IsEmpty());
}

TEST_F(SettingsUiTest, GeometryRoundTripsAndIsRestoredOnce) {
  const std::string stored =
      "[Main]\r\nMainForm_Height=480\r\nMainForm_Width=700\r\nMainForm_Left=-8\r\n"
      "MainForm_Top=35\r\nComPort=COM1\r\nBaudRate=9600\r\n";
  WriteFile("INI.ini", stored);
  auto form = MakeForm();
  form->show();
  EXPECT_EQ(form->geometry(), QRect(-8, 35, 700, 480));
  form->close();
  EXPECT_EQ(ReadFile("INI.ini"), stored);

  // Shown again in the same run: the file is not read again, but every closing saves.
  WriteFile("INI.ini", "[Main]\r\nMainForm_Height=300\r\nMainForm_Width=400\r\n");
  form->show();
  EXPECT_EQ(form->size(), QSize(700, 480));
  form->close();
  EXPECT_EQ(ReadFile("INI.ini"), stored);

  // Keys that are missing leave the window as it is.
  WriteFile("INI.ini", "[Main]\r\nComPort=COM1\r\n");
  auto next_run = MakeForm();
  next_run->move(12, 13);
  next_run->show();
  EXPECT_EQ(next_run->size(), QSize(1072, 575));
  EXPECT_EQ(next_run->pos(), QPoint(12, 13));
  EXPECT_THAT(dialogs_.errors, IsEmpty());
}

// Under a window manager the frame is known only once the window is on the screen, after the
// settings were restored: start after start must still leave the window where it was. Needs an
// X display with a window manager (scripts/dev.sh runs it under Xvfb with openbox).
TEST_F(SettingsUiTest, RestartsUnderAWindowManagerLeaveTheWindowWhereItWas) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    GTEST_SKIP() << "needs an X display with a window manager";
  }
  const std::string stored =
      "[Main]\r\nMainForm_Height=480\r\nMainForm_Width=700\r\nMainForm_Left=140\r\n"
      "MainForm_Top=125\r\nComPort=COM1\r\nBaudRate=9600\r\n";
  WriteFile("INI.ini", stored);
  // Now and then Qt's xcb layer keeps the frame margins it read before openbox reparented the
  // window and never learns the frame; such a start still has to keep the geometry, and the
  // test needs at least one start that knew its frame to have shown anything.
  int framed_starts = 0;
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("start " + std::to_string(run));
    auto form = MakeForm();
    form->show();
    if (WaitForTheFrame(*form)) ++framed_starts;
    EXPECT_EQ(form->geometry(), QRect(140, 125, 700, 480));
    form->close();
    EXPECT_EQ(ReadFile("INI.ini"), stored);
  }
  EXPECT_THAT(dialogs_.errors, IsEmpty());
  if (framed_starts == 0) GTEST_SKIP() << "no window manager frames the window";
}

TEST_F(SettingsUiTest, UnreadableFileIsShownStillListsPortsAndIsNotSaved) {
  fs::create_directory("INI.ini");
  auto form = MakeForm();
  form->show();
  ASSERT_THAT(dialogs_.errors, SizeIs(1));
  EXPECT_THAT(dialogs_.errors[0].toStdString(), HasSubstr("INI.ini"));
  EXPECT_EQ(PortText(*form), "COM1");

  form->close();
  EXPECT_THAT(dialogs_.errors, SizeIs(1));
  EXPECT_TRUE(fs::is_directory("INI.ini"));
  EXPECT_FALSE(form->isVisible());
}

TEST_F(SettingsUiTest, FailedWriteAtCloseIsShownAndTheWindowCloses) {
  auto form = MakeForm();
  form->show();
  ASSERT_THAT(dialogs_.errors, IsEmpty());
#ifdef _WIN32
  // Windows (and Wine alike) refuses to remove a folder that is a process's working directory.
  // There the file cannot be replaced instead: another program holds INI.ini open without
  // sharing its deletion, so the new file cannot be renamed over it.
  const HANDLE holder = ::CreateFileW(L"INI.ini", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  form->close();
  ::CloseHandle(holder);
#else
  fs::remove_all(Folder());  // the working directory is gone: nothing can be written there
  form->close();
#endif
  ASSERT_THAT(dialogs_.errors, SizeIs(1));
  EXPECT_THAT(dialogs_.errors[0].toStdString(), HasSubstr("INI.ini"));
  EXPECT_FALSE(form->isVisible());
}

}  // namespace
}  // namespace ionlog
