// A bound on a test step whose fault is a hang (an exit that waits for a stuck thread, a join):
// when the step breaks, the test fails within the bound with a message that names the step,
// instead of holding the whole suite until the runner's time-out kills it without a word.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace qav::test {

class Watchdog {
 public:
  // Armed at once. Past `boundMs` of real time without being disarmed, it prints the failure
  // ("<what> did not end within <boundMs> ms") for the current test and ends the test process with
  // status 1: a step that hangs cannot be stopped any other way.
  Watchdog(std::string what, int boundMs);
  // Disarms it.
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable disarmed_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace qav::test
