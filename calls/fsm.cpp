/*
 * Runs every machine event through one of two routes to Dispatch: window messages on the engine's
 * window (WM_FSM_EVENT dispatched at once, WM_FSM_HOLD_EVENT carrying a delayed event over to the
 * GUI thread), or the held set m_pending, served by a single window timer. Hold stamps an absolute
 * due time and ArmTimer sets the timer for the earliest entry. OnTimer dispatches everything
 * already due and re-arms it. StopObjStateTimer and PurgeObjEvents remove entries and re-arm,
 * since the earliest may be gone. Dispatch runs a cell's exit, transition and entry functions in a
 * fixed order.
 */
#include "calls/fsm.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "foundation/logger.h"

CFSM* g_pFSM = nullptr;

namespace {

using EventPayload = qav::PayloadOf<std::unique_ptr<CFSMEv>>;

// Ownership of the event moves into the payload that the window message carries.
std::unique_ptr<qav::Payload> Wrap(std::unique_ptr<CFSMEv> event) {
  return qav::MakePayload<std::unique_ptr<CFSMEv>>(std::move(event));
}

// Null when the message carries no such payload; otherwise the event is moved out, leaving an
// empty pointer behind.
std::unique_ptr<CFSMEv> Unwrap(qav::Msg& message) {
  auto* held = message.Get<std::unique_ptr<CFSMEv>>();
  return held ? std::move(*held) : nullptr;
}

}  // namespace

// The constructing thread is recorded as the GUI thread, and OnGuiThread compares against it; the
// window's handler captures this.
CFSM::CFSM(qav::MessageLoop& guiLoop) : m_clock(guiLoop.clock()), m_guiThread(std::this_thread::get_id()) {
  if (!m_window.Create(guiLoop, "QAVFSMEngine", u"", qav::WindowKind::kLocal,
                       [this](qav::Msg& message) { return OnMessage(message); })) {
    QAV_LOG(LOG_SEVERE, u"CFSM::CFSM - Unable to create window.");
  }
}

CFSM::~CFSM() {
  // Instances that outlive the engine must not purge their events through a dead pointer.
  if (g_pFSM == this) g_pFSM = nullptr;
  m_pending.clear();
  m_window.Destroy();
}

int CFSM::SendEvent(std::unique_ptr<CFSMEv> event) {
  if (!event) return 0;
  if (!IsReady()) {
    QAV_LOG(LOG_WARNING, u"CFSM::SendEvent - no engine window, event %d dropped", event->GetEvent());
    return 0;
  }
  // Only a message result of exactly 1, meaning OnFSMEvent dispatched it, counts as success; a
  // dropped event answers 0.
  return qav::SendMessage(m_window.handle(), WM_FSM_EVENT, 0, 0, Wrap(std::move(event))) == 1 ? 1 : 0;
}

int CFSM::PostEvent(std::unique_ptr<CFSMEv> event) {
  if (!event) return 0;
  if (!IsReady()) {
    QAV_LOG(LOG_WARNING, u"CFSM::PostEvent - no engine window, event %d dropped", event->GetEvent());
    return 0;
  }
  // Timeouts are always held, even without a delay, so that a change of state can still cancel
  // them; only ordinary events without a delay travel as plain window messages.
  if (event->GetDelay() <= 0 && event->GetEvent() != CFSMEv::kTimeout) {
    return qav::PostMessage(m_window.handle(), WM_FSM_EVENT, 0, 0, Wrap(std::move(event))) ? 1 : 0;
  }
  if (!OnGuiThread()) {
    // The held set belongs to the GUI thread; an event from elsewhere is handed over first.
    return qav::PostMessage(m_window.handle(), WM_FSM_HOLD_EVENT, 0, 0, Wrap(std::move(event))) ? 1 : 0;
  }
  Hold(std::move(event));
  return 1;
}

std::function<void()> CFSM::MakeOneShotPost(std::unique_ptr<CFSMEv> event) const {
  struct Slot {
    std::mutex mutex;
    std::unique_ptr<CFSMEv> event;
  };
  // The slot is shared by every copy of the returned function, and the mutex lets exactly one call
  // take the event; every later call finds it empty and posts nothing.
  auto slot = std::make_shared<Slot>();
  slot->event = std::move(event);
  // The window's handle, not the engine: a handle outlives its window, and a post to one that is
  // gone fails and frees the event.
  return [slot, window = m_window.handle()] {
    std::unique_ptr<CFSMEv> taken;
    {
      std::lock_guard lock(slot->mutex);
      taken = std::move(slot->event);
    }
    if (taken && window != 0) qav::PostMessage(window, WM_FSM_EVENT, 0, 0, Wrap(std::move(taken)));
  };
}

void CFSM::Hold(std::unique_ptr<CFSMEv> event) {
  int32_t delay = event->GetDelay();
  if (delay < 0) {
    QAV_LOG(LOG_WARNING, u"CFSM::PostEvent - negative delay %d taken as 0", delay);
    delay = 0;
  }
  // Due times are absolute: at a clock reading of 1000 ms, a delay of 250 gives a due time of
  // 1250.
  m_pending.push_back({m_clock.MonotonicMs() + delay, std::move(event)});
  ArmTimer();
}

void CFSM::StopObjStateTimer(const CFSMObject* instance) {
  std::erase_if(m_pending, [&](const Pending& pending) {
    if (pending.event->GetTarget() != instance || pending.event->GetEvent() != CFSMEv::kTimeout) return false;
    QAV_LOG(LOG_FINE, u"CFSM::StopObjStateTimer()");
    return true;
  });
  ArmTimer();
}

void CFSM::PurgeObjEvents(const CFSMObject* instance) {
  const size_t removed =
      std::erase_if(m_pending, [&](const Pending& pending) { return pending.event->GetTarget() == instance; });
  if (removed > 0) {
    QAV_LOG(LOG_FINE, u"CFSM::PurgeObjEvents - %u events of Obj[%s] dropped", static_cast<uint32_t>(removed),
            instance->GetName());
  }
  ArmTimer();
}

size_t CFSM::GetNextPendingEvent() const {
  size_t next = std::numeric_limits<size_t>::max();
  for (size_t index = 0; index < m_pending.size(); ++index) {
    // The strict less-than keeps the first of equal due times, so ties are served in the order
    // they were held.
    if (next == std::numeric_limits<size_t>::max() || m_pending[index].dueMs < m_pending[next].dueMs) next = index;
  }
  return next;
}

void CFSM::ArmTimer() {
  if (!IsReady()) return;
  const size_t next = GetNextPendingEvent();
  if (next == std::numeric_limits<size_t>::max()) {
    if (m_bTimerArmed) qav::KillTimer(m_window.handle(), kTimerId);
    m_bTimerArmed = false;
    return;
  }
  // A due time already past gives a period of 0, and a very long wait is clamped to the timer's
  // 32-bit range. For example, due 1250 at now 1100 gives a period of 150.
  const int64_t remaining = std::max<int64_t>(0, m_pending[next].dueMs - m_clock.MonotonicMs());
  const uint32_t period = static_cast<uint32_t>(std::min<int64_t>(remaining, std::numeric_limits<uint32_t>::max()));
  // A failed SetTimer leaves m_bTimerArmed false, so the next ArmTimer does not kill a timer that
  // never ran.
  m_bTimerArmed = qav::SetTimer(m_window.handle(), kTimerId, period) != 0;
}

void CFSM::OnTimer() {
  qav::KillTimer(m_window.handle(), kTimerId);
  m_bTimerArmed = false;
  // Events that the dispatched functions hold meanwhile join the set and are served here when due.
  for (;;) {
    const size_t next = GetNextPendingEvent();
    if (next == std::numeric_limits<size_t>::max()) break;
    if (m_pending[next].dueMs > m_clock.MonotonicMs()) break;
    // The entry is erased before dispatching because Dispatch may call StopObjStateTimer, whose
    // filter reads each pending event; a moved-out null left in the set would be dereferenced
    // there.
    std::unique_ptr<CFSMEv> event = std::move(m_pending[next].event);
    m_pending.erase(m_pending.begin() + static_cast<ptrdiff_t>(next));
    Dispatch(std::move(event));
  }
  ArmTimer();
}

qav::LResult CFSM::OnFSMEvent(qav::Msg& message) {
  std::unique_ptr<CFSMEv> event = Unwrap(message);
  return event && Dispatch(std::move(event)) ? 1 : 0;
}

qav::LResult CFSM::OnMessage(qav::Msg& message) {
  switch (message.message) {
    case WM_FSM_EVENT:
      return OnFSMEvent(message);
    case WM_FSM_HOLD_EVENT: {
      std::unique_ptr<CFSMEv> event = Unwrap(message);
      if (event) Hold(std::move(event));
      return 0;
    }
    case qav::WM_TIMER:
      if (message.wParam == kTimerId) OnTimer();
      return qav::DefWindowProc(message);
    default:
      return qav::DefWindowProc(message);
  }
}

bool CFSM::Dispatch(std::unique_ptr<CFSMEv> event) {
  CFSMObject* instance = event->GetTarget();
  if (instance == nullptr || !event->TargetAlive()) {
    QAV_LOG(LOG_FINE, u"FSM: Ev[%2d] dropped, its instance is gone", event->GetEvent());
    return false;
  }
  const FSMTable* table = instance->GetTable();
  const int32_t current = instance->GetState();
  // The generic timeout id becomes this table's timeout column; without a table it stays as sent
  // and the range check below drops it.
  if (event->GetEvent() == CFSMEv::kTimeout && table != nullptr) event->SetEvent(table->TimeoutColumn());
  const int32_t column = event->GetEvent();
  // Senders use the machine's own numbers; anything else (or a machine whose table was never
  // built) is refused here rather than read out of the matrix.
  if (table == nullptr || !table->IsBuilt() || current < 0 || current >= table->stateCount || column < 0 ||
      column > table->TimeoutColumn()) {
    QAV_LOG(LOG_WARNING, u"FSM: Obj[%14s] Ev[%2d] in St[%2d] is outside its table, dropped", instance->GetName(),
            column, current);
    return false;
  }
  QAV_LOG(LOG_INFO, u"FSM: Obj[%14s] Got Ev[%2d - %s] in St[%2d - %s]", instance->GetName(), column,
          table->EventName(column), current, table->StateName(current));

  const FSMCell& cell = table->Cell(current, column);
  // The next state is read before any function runs, so a function that posts or sends further
  // events cannot change where this transition lands.
  const int32_t next = cell.nextState;
  const bool changes = next != current;
  if (changes) {
    // Pending timeouts are dropped before the exit function, so a timeout that the exit or entry
    // function holds again survives.
    StopObjStateTimer(instance);
    if (FSMDoFunc onExit = table->Cell(current, table->ExitColumn()).function) onExit(*event);
  }
  if (cell.function != nullptr) cell.function(*event);
  // The cell function may end the instance; when its target is gone, neither the state nor the
  // entry function is touched. An ST_CALL_INPROGRESS instance getting EV_SKYPE_FINISHED runs
  // CleanUp, and only if it still lives moves to ST_CALL_DONE and runs CallDoneNotifyEvents.
  if (changes && event->TargetAlive()) {
    QAV_LOG(LOG_INFO, u"FSM: Obj[%14s] Moving from St[%2d - %s] to new St[%2d - %s]", instance->GetName(), current,
            table->StateName(current), next, table->StateName(next));
    instance->SetState(next);
    if (FSMDoFunc onEntry = table->Cell(next, table->EntryColumn()).function) onEntry(*event);
  }
  return true;
}
