#pragma once

// Helpers for the acquisition worker's tests: a receiver that records the worker's reports, and a
// port that forwards to a simulated meter with hooks into an exchange.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/acquisition/acquisition_events.h"
#include "device/acquisition/ion_rs_thread.h"
#include "device/protocol/frame.h"
#include "device/transport/serial_port.h"
#include "device/transport/simulated_meter.h"

namespace ionlog::testing {

// Records the worker's reports as the window's effects they stand for. Everything runs on the
// test thread, which plays the GUI thread.
class RecordingEvents final : public AcquisitionEvents {
 public:
  void OnCreated() override { events.push_back("disable"); }
  void OnBusy(bool busy) override { events.push_back(busy ? "busy" : "idle"); }
  void OnReading(const RecordValues& values) override {
    if (on_append) on_append(values);
    records.push_back(values);
    events.push_back("append");
  }
  void OnConfiguration(const std::vector<std::uint8_t>& body) override {
    fills.push_back(body);
    events.push_back("fill");
  }
  void OnConfigurationDelivered(std::uint32_t command) override {
    if (command != kCommandReadConfiguration) {
      events.push_back("repaint");
      return;
    }
    events.push_back("show");
    if (on_show) on_show();
  }
  // Kept apart from `events`: the reports of the window's effects keep their order there.
  void OnNoConfiguration(std::uint32_t command, NoConfigurationReason reason) override {
    no_configuration.emplace_back(command, reason);
  }
  // The window's answer: a port that cannot be opened ends the program still locked.
  void OnFailure(const WorkerFailure& failure) override {
    if (!failure.status_text.empty()) events.push_back("status " + failure.status_text);
    if (!failure.message.empty()) events.push_back("message " + failure.message);
    events.push_back(failure.reason == WorkerFailure::Reason::kPortNotOpened ? "quit" : "enable");
  }
  void OnEnded(TIonRSThread* worker, std::exception_ptr error) override {
    ended.push_back(worker);
    errors.push_back(error);
    events.push_back("enable");
    events.push_back("ended");
  }

  int Count(const std::string& event) const {
    int count = 0;
    for (const std::string& e : events) count += e == event ? 1 : 0;
    return count;
  }
  bool HasEnded(const TIonRSThread* worker) const {
    for (const TIonRSThread* w : ended) {
      if (w == worker) return true;
    }
    return false;
  }

  std::vector<std::string> events;
  std::vector<RecordValues> records;
  std::vector<std::vector<std::uint8_t>> fills;
  std::vector<TIonRSThread*> ended;
  std::vector<std::exception_ptr> errors;
  std::vector<std::pair<std::uint32_t, NoConfigurationReason>> no_configuration;
  std::function<void(const RecordValues&)> on_append;
  std::function<void()> on_show;
};

// Forwards to a simulated meter; the hooks run on the worker's thread inside an exchange.
class HookedPort final : public SerialPort {
 public:
  explicit HookedPort(std::shared_ptr<SimulatedMeter> meter) : meter_(std::move(meter)) {}

  void Open(const std::string& name) override { meter_->Open(name); }
  bool Configure() override { return meter_->Configure(); }
  bool Dsr() override {
    if (on_dsr) on_dsr();
    return meter_->Dsr();
  }
  void Discard() override { meter_->Discard(); }
  bool Write(std::span<const std::uint8_t> bytes) override {
    const bool written = meter_->Write(bytes);
    if (on_write) on_write();
    return written;
  }
  std::optional<std::uint8_t> ReadByte(std::chrono::milliseconds timeout) override {
    return meter_->ReadByte(timeout);
  }
  std::size_t Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    if (on_body_read) on_body_read();
    return meter_->Read(buffer, timeout);
  }
  void Close() noexcept override { meter_->Close(); }
  bool IsOpen() const override { return meter_->IsOpen(); }

  std::function<void()> on_dsr;
  std::function<void()> on_write;
  std::function<void()> on_body_read;

 private:
  std::shared_ptr<SimulatedMeter> meter_;
};

}  // namespace ionlog::testing
