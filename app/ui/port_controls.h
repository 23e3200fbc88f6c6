#pragma once

#include <functional>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QMenu;

namespace ionlog {

// The port list and the baud-rate controls of the main window: the Ports menu and PortComboBox
// follow each other, and so do the hidden Baud rate menu and BaudRateComboBox.
class PortControls {
 public:
  struct Widgets {
    QMenu* ports_menu = nullptr;  // starts with MIRefreshP and the separator N3
    QComboBox* port_combo_box = nullptr;
    QMenu* baud_rate_menu = nullptr;
    QComboBox* baud_rate_combo_box = nullptr;
  };

  // `list_serial_ports` gives the system's port names, unordered; `connect_port_entry` wires each
  // port entry the list makes to the window's handler.
  PortControls(Widgets widgets, std::function<std::vector<std::string>()> list_serial_ports,
               std::function<void(QAction*)> connect_port_entry);

  // Rebuilds the menu's port entries and the list from the system's ports, nothing selected.
  void FillPortList();
  // The list rebuilt and its first port selected.
  void Refresh();
  // A port entry picked in the menu selects its port in the list.
  void SelectPortOfEntry(QAction* entry);
  // Marks the menu entry of the port the list shows.
  void MarkSelectedPort();
  // A rate picked in the menu selects it in the list.
  void SelectRateOfEntry(QAction* entry);
  // Marks the menu entry of the rate the list shows.
  void MarkSelectedRate();

  QAction* refresh_entry() const;
  QActionGroup* port_group() const { return port_group_; }
  QComboBox* port_combo_box() const { return widgets_.port_combo_box; }
  QComboBox* baud_rate_combo_box() const { return widgets_.baud_rate_combo_box; }

 private:
  Widgets widgets_;
  std::function<std::vector<std::string>()> list_serial_ports_;
  std::function<void(QAction*)> connect_port_entry_;
  QActionGroup* port_group_;  // radio group 97 of the port entries
};

}  // namespace ionlog
