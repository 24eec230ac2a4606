/*
 * The constructor starts a thread that waits up to boundMs for the destructor to set done_ under
 * the mutex and notify. A timeout prints a test-style failure and ends the process.
 */
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace qav::test {

Watchdog::Watchdog(std::string what, int boundMs) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "the test";
  thread_ = std::thread([this, what = std::move(what), name = std::move(name), boundMs] {
    std::unique_lock lock(mutex_);
    // The predicate also catches a disarm that came before the wait began, and it ignores spurious
    // wakeups.
    if (disarmed_.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return done_; })) return;
    std::fprintf(stderr, "Failure\n%s did not end within %d ms\n[  FAILED  ] %s (ended by its watchdog)\n",
                 what.c_str(), boundMs, name.c_str());
    std::fflush(stderr);
    std::fflush(stdout);
    // _Exit runs no destructors, so a hung join cannot stop the exit. The flushes come first
    // because _Exit does not flush.
    std::_Exit(1);
  });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  disarmed_.notify_all();
  thread_.join();
}

}  // namespace qav::test
