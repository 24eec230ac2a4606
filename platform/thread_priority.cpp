/*
 * Maps each priority to a Linux nice value and applies it to the calling thread alone, while a
 * thread-local variable remembers what the thread asked for.
 */
#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qav {

namespace {

int NiceValue(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::kLowest: return 19;
    case ThreadPriority::kBelowNormal: return 5;
    case ThreadPriority::kNormal: return 0;
    case ThreadPriority::kAboveNormal: return -5;
    case ThreadPriority::kHighest: return -15;
  }
  // Reached only for a value outside the enumerators, which is treated as normal.
  return 0;
}

thread_local ThreadPriority t_askedPriority = ThreadPriority::kNormal;

}  // namespace

ThreadPriority CurrentThreadAskedPriority() { return t_askedPriority; }

bool SetCurrentThreadPriority(ThreadPriority priority) {
  // Stored before the call, so the asked priority is still reported when the system refuses.
  t_askedPriority = priority;
  // With PRIO_PROCESS and a thread id, setpriority changes that one thread on Linux.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  return setpriority(PRIO_PROCESS, tid, NiceValue(priority)) == 0;
}

}  // namespace qav
