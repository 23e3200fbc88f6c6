#pragma once

#include <QString>
#include <exception>
#include <utility>

#include "app/error_text.h"
#include "widgets/dialogs.h"

namespace ionlog {

// Wraps an event handler (the signal's arguments are dropped) so that an exception escaping it is
// shown in the error box and the event loop carries on; exceptions must never unwind through Qt's
// own frames.
template <typename Fn>
auto Guarded(QWidget* parent, Dialogs* dialogs, Fn fn) {
  return [parent, dialogs, fn = std::move(fn)](auto&&...) {
    try {
      fn();
    } catch (const std::exception& error) {
      dialogs->ShowError(parent, QString::fromStdString(ErrorBoxText(error)));
    }
  };
}

}  // namespace ionlog
