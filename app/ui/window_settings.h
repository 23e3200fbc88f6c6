#pragma once

#include <string>

class QWidget;

namespace ionlog {

class Dialogs;
class IniPropStorage;
class PortControls;

// The main window and its settings store ("INI.ini" in the working directory): the geometry (the
// client area's size and position), the port and the baud rate restored at the first showing and
// saved at every closing.
class WindowSettings {
 public:
  // `start_port`, when not empty, is selected at every start whatever the store holds, and is
  // never stored itself: the port stored before stays for the next program that reads the file.
  WindowSettings(QWidget* window, IniPropStorage* store, PortControls* ports, Dialogs* dialogs,
                 std::string start_port = {});

  // The first showing restores the geometry and the controls; later ones do nothing.
  void RestoreAtFirstShow();
  // Saves the controls and the geometry, once a restore has read the file (an error is shown).
  void SaveAtClose();

  // The port list built and the stored port selected; the line's baud rate selected.
  void RestoreProperties();
  // The port and the baud rate into the store.
  void SaveProperties();

 private:
  QWidget* window_;
  PortControls* ports_;
  Dialogs* dialogs_;
  IniPropStorage* store_;
  std::string start_port_;
  bool restore_attempted_ = false;
};

}  // namespace ionlog
