#pragma once

// Helpers shared by the tests that drive the real windows offscreen.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QString>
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

}  // namespace ionlog::testing
