#pragma once

// Helpers shared by the tests that drive the real windows offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QObject>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>

namespace ionlog::testing {

// Works off events until `done` holds; the generous safety deadline only fails the test.
inline void PumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "condition never held";
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
}

// The child of `parent` with the object name `name` (a test failure when there is none).
template <typename T = QWidget>
T* Child(const QObject* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// One press and release of `key` sent to `target`, carrying `text` as typed.
inline void Key(QWidget* target, int key, const QString& text = QString(),
                Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &release);
}

// Types `text` into whatever has the keyboard focus, one character (or surrogate pair) a key.
inline void Type(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype length = text[i].isHighSurrogate() ? 2 : 1;
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    Key(focus, Qt::Key_unknown, text.mid(i, length));
    i += length - 1;
  }
}

}  // namespace ionlog::testing
