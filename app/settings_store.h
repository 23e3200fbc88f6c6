#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ionlog {

inline constexpr std::string_view kSettingsFileName = "INI.ini";
inline constexpr std::string_view kSettingsSection = "Main";

// Stored values and their defaults.
inline constexpr std::string_view kComPortValue = "ComPort";
inline constexpr std::string_view kBaudRateValue = "BaudRate";

// Keys of the main window's size and position.
inline constexpr std::string_view kMainFormHeightKey = "MainForm_Height";
inline constexpr std::string_view kMainFormWidthKey = "MainForm_Width";
inline constexpr std::string_view kMainFormLeftKey = "MainForm_Left";
inline constexpr std::string_view kMainFormTopKey = "MainForm_Top";

// The main window's size and position, as read from it before saving: its client area (without
// the window manager's frame), the same rectangle that restoring sets.
struct WindowGeometry {
  int height = 0;
  int width = 0;
  int left = 0;
  int top = 0;
};

// The size and position found in the file: a missing key leaves that property of the window as
// it is; a value that is no decimal whole number reads as 0.
struct RestoredGeometry {
  std::optional<int> height;
  std::optional<int> width;
  std::optional<int> left;
  std::optional<int> top;
};

// The main window's settings store `IniPropStorage1`: the stored values (`ComPort`, `BaudRate`,
// `DB`, and any added by name) and the window geometry, kept in the section "Main" of the
// settings file. The file name carries no folder, so it is taken relative to the working
// directory at the moment of each read and write.
//
// The window drives it and keeps the order of its own handlers:
//
//   First showing of the window:
//     try {
//       apply store.Restore() to the window;
//     } catch (const Error& e) {
//       show e.what();  // the file exists but cannot be read; the store will not save
//     }
//     IniPropStorage1RestoreProperties(...);  // port list and selection, also after an error
//
//   Closing of the window:
//     if (store.restored()) {
//       IniPropStorage1SavingProperties(...);  // ComPort and BaudRate from the controls
//       try {
//         store.Save(geometry of the window);
//       } catch (const Error& e) {
//         show e.what();  // the old file is unchanged; the window closes all the same
//       }
//     }
//
// A file that could not be read at start is never overwritten: its settings (possibly there,
// just locked or not permitted for a moment) would otherwise be replaced by defaults.
class IniPropStorage {
 public:
  explicit IniPropStorage(std::string file_name = std::string(kSettingsFileName));

  // The stored value of that name (ignoring ASCII letter case), or "" when there is none.
  std::string StoredValue(std::string_view name) const;
  // Sets a stored value, adding it when there is none of that name.
  void SetStoredValue(std::string_view name, std::string_view value);

  // Reads the file once at start. Every stored value whose key is in section "Main" takes the
  // key's value (in the order ComPort, BaudRate, DB, then values added by name); the others keep
  // theirs. No file: everything keeps its default. Returns the window geometry found in the file
  // and marks the settings restored.
  // Throws ionlog::Error when the file exists but cannot be read; then nothing changes and the
  // settings stay unrestored, so Save will do nothing in this run.
  RestoredGeometry Restore();

  bool restored() const { return restored_; }

  // Writes the settings when they were restored in this run, else does nothing and returns false.
  // Reads the file anew so that everything else in it survives, sets the geometry keys (Height,
  // Width, Left, Top) and the stored values in their order (an empty value removes its key), and
  // replaces the file atomically. Throws ionlog::Error when the file cannot be read or written;
  // the old file is then unchanged.
  bool Save(const WindowGeometry& geometry);

 private:
  std::string file_name_;
  std::vector<std::pair<std::string, std::string>> stored_values_;
  bool restored_ = false;
};

// A geometry value as the window takes it: a decimal whole number with an optional sign, and 0
// for anything else (also for a number out of range).
int ParseGeometryValue(std::string_view text);

}  // namespace ionlog
