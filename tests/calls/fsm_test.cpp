/*
 * Tests the table-driven state machine engine CFSM against a three-state table built in each SetUp
 * from kRows, with one CFSMObject starting in A. Events are either sent, which dispatches them
 * before the call returns, or posted, which queues them or delays them on a VirtualLoop whose
 * clock the tests advance by hand. Each table function appends a line to g_trace, so the order of
 * exit, action, change of state and entry can be compared as strings. Other tests cover refused
 * builds, time-outs cancelled by a change of state, events left by destroyed objects, and calls
 * made from other threads.
 */
#include "calls/fsm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/virtual_loop.h"
#include "platform/window.h"
#include "tests/support/log_capture.h"

namespace {

using qav::test::LogCapture;

// A small machine: states A, B, C; events GO (A->B), STAY (same state), PING (nothing listed in
// A), TICK; the timeout column. Every function records what ran and in which state.
enum : int32_t { A = 0, B = 1, C = 2, kStates = 3 };
enum : int32_t { GO = 0, STAY = 1, PING = 2, TICK = 3, kEvents = 4 };
const char16_t* const kStateNames[] = {u"A", u"B", u"C"};
// This array has one more name than kEvents, and that last name labels the time-out column.
const char16_t* const kEventNames[] = {u"GO", u"STAY", u"PING", u"TICK", u"TIMEOUT"};

// The table holds plain function pointers, which cannot capture anything, so the trace is a global
// that SetUp clears before each test.
std::vector<std::string> g_trace;

// Reads the target's state at the moment the function runs, so a trace shows whether it ran before
// the change of state ("in 0") or after it ("in 1").
std::string StateOf(const CFSMEv& event) { return std::to_string(event.GetTarget()->GetState()); }
void Default(CFSMEv& event) { g_trace.push_back("default ev" + std::to_string(event.GetEvent()) + " in " + StateOf(event)); }
void Action(CFSMEv& event) { g_trace.push_back("action in " + StateOf(event)); }
void ExitA(CFSMEv& event) { g_trace.push_back("exit A in " + StateOf(event)); }
void EnterB(CFSMEv& event) { g_trace.push_back("enter B in " + StateOf(event)); }
void OnTimeout(CFSMEv& event) { g_trace.push_back("timeout in " + StateOf(event)); }
void OnTick(CFSMEv& event) { g_trace.push_back("tick in " + StateOf(event)); }

// Each row gives a state, an event or special column, the next state and a function. Cells without
// a row keep Default and stay in the same state, and reading stops at kFsmEndRow.
const FSMTransition kRows[] = {
    {A, GO, B, &Action},
    {A, STAY, kFsmSameState, &Action},
    {A, kFsmExitColumn, kFsmSameState, &ExitA},
    {B, kFsmEntryColumn, kFsmSameState, &EnterB},
    {A, kFsmTimeoutColumn, kFsmSameState, &OnTimeout},
    {B, kFsmTimeoutColumn, kFsmSameState, &OnTimeout},
    {A, TICK, kFsmSameState, &OnTick},
    {B, TICK, kFsmSameState, &OnTick},
    {B, GO, C, nullptr},  // a null function keeps the default one
    kFsmEndRow,
    {C, GO, A, &Action},  // after the end row: never read
};

class FsmTest : public ::testing::Test {
 protected:
  // The members are destroyed in reverse order of declaration, so the object goes before the
  // engine, and the engine before the loop it was made on.
  void SetUp() override {
    g_trace.clear();
    // BuildFullTable returns 1 when it builds a table and 0 when it refuses.
    ASSERT_EQ(CFSM::BuildFullTable(kStates, kEvents, kStateNames, kEventNames, &Default, kRows, &table), 1);
    engine = std::make_unique<CFSM>(v.loop());
    g_pFSM = engine.get();
    object.Init(nullptr, u"Obj1", A, &table);
  }
  // g_pFSM is cleared because the engine it points to is destroyed with the fixture.
  void TearDown() override { g_pFSM = nullptr; }

  // SendEvent dispatches before it returns, while PostEvent only queues or holds the event.
  void Send(int32_t event) { engine->SendEvent(std::make_unique<CFSMEv>(&object, event)); }
  void Post(int32_t event, int32_t delay) { engine->PostEvent(std::make_unique<CFSMEv>(&object, event, delay)); }

  LogCapture log;
  qav::VirtualLoop v;
  FSMTable table;
  std::unique_ptr<CFSM> engine;
  CFSMObject object;
};

TEST_F(FsmTest, ATransitionRunsExitThenActionThenTheNewStateThenEntry) {
  Send(GO);
  // Exit and action both see state 0, and entry sees 1, so the state changes between the action
  // and the entry.
  EXPECT_EQ(g_trace, (std::vector<std::string>{"exit A in 0", "action in 0", "enter B in 1"}));
  EXPECT_EQ(object.GetState(), B);
  EXPECT_TRUE(log.Has(LOG_INFO, u"FSM: Obj[          Obj1] Got Ev[ 0 - GO] in St[ 0 - A]"));
  EXPECT_TRUE(log.Has(LOG_INFO, u"FSM: Obj[          Obj1] Moving from St[ 0 - A] to new St[ 1 - B]"));
}

// A has no row for PING, so Default runs and reports event 2.
TEST_F(FsmTest, SameStateRowsAndUnlistedCellsRunOnlyTheirFunction) {
  Send(STAY);
  Send(PING);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"action in 0", "default ev2 in 0"}));
  EXPECT_EQ(object.GetState(), A);
  Send(GO);
  g_trace.clear();
  Send(GO);  // B + GO has the default function and moves to C
  EXPECT_EQ(g_trace, (std::vector<std::string>{"default ev0 in 1"}));
  EXPECT_EQ(object.GetState(), C);
  Send(GO);  // the row after the end row was never read: C + GO stays in C
  EXPECT_EQ(object.GetState(), C);
}

// The five calls each lack one part: states, events, a default function, rows or an output table.
// Any of these refuses the whole build.
TEST_F(FsmTest, BuildRefusesMissingPartsAndLogsBadRowsByIndex) {
  FSMTable refused;
  EXPECT_EQ(CFSM::BuildFullTable(0, kEvents, kStateNames, kEventNames, &Default, kRows, &refused), 0);
  EXPECT_EQ(CFSM::BuildFullTable(kStates, 0, kStateNames, kEventNames, &Default, kRows, &refused), 0);
  EXPECT_EQ(CFSM::BuildFullTable(kStates, kEvents, kStateNames, kEventNames, nullptr, kRows, &refused), 0);
  EXPECT_EQ(CFSM::BuildFullTable(kStates, kEvents, kStateNames, kEventNames, &Default, {}, &refused), 0);
  EXPECT_EQ(CFSM::BuildFullTable(kStates, kEvents, kStateNames, kEventNames, &Default, kRows, nullptr), 0);
  EXPECT_FALSE(refused.IsBuilt());
  EXPECT_TRUE(log.Has(LOG_WARNING, u"FSM ASSERT ERROR. [0]"));

  const FSMTransition bad[] = {
      {A, GO, B, &Action},
      {3, GO, A, nullptr},    // state outside the table
      {A, 7, A, nullptr},     // column outside (4 events + 3 columns)
      {A, STAY, 5, nullptr},  // next state outside
      {A, -9, A, nullptr},    // no special column
      kFsmEndRow,
  };
  FSMTable built;
  log.Clear();
  // Bad rows do not refuse the build; each one is logged by its index, counted from 0, and
  // skipped.
  ASSERT_EQ(CFSM::BuildFullTable(kStates, kEvents, kStateNames, kEventNames, &Default, bad, &built), 1);
  EXPECT_TRUE(log.Has(LOG_WARNING, u"ERROR on line [  1]: St[ 3], Ev[ 0] (nextSt[ 0], doFunc[0])"));
  EXPECT_TRUE(log.Has(LOG_WARNING, u"ERROR on line [  2]: St[ 0], Ev[ 7] (nextSt[ 0], doFunc[0])"));
  EXPECT_TRUE(log.Has(LOG_WARNING, u"ERROR on line [  3]: St[ 0], Ev[ 1] (nextSt[ 5], doFunc[0])"));
  EXPECT_TRUE(log.Has(LOG_WARNING, u"ERROR on line [  4]: St[ 0], Ev[-9] (nextSt[ 0], doFunc[0])"));
  EXPECT_TRUE(log.Has(LOG_INFO, u"FSM full table processing allocated memory size of 180 bytes."));
  // The skipped rows left their cells at the default.
  EXPECT_EQ(built.Cell(A, STAY).nextState, A);
  EXPECT_EQ(built.Cell(A, STAY).function, &Default);
  EXPECT_EQ(built.Cell(A, GO).nextState, B);
  FreeFSMTable(&built);
  EXPECT_FALSE(built.IsBuilt());
  // Freeing sets stateCount to -1, and a null table is accepted.
  EXPECT_EQ(built.stateCount, -1);
  FreeFSMTable(nullptr);
}

TEST_F(FsmTest, DelayedEventsShareOneTimerArmedForTheEarliest) {
  // Both delays share one timer armed for 200 ms. After it fires it is armed again for the rest,
  // 500 - 200 = 300 ms.
  Post(TICK, 500);
  Post(TICK, 200);
  EXPECT_EQ(v.loop().NextTimerDelayMs(), 200);
  v.AdvanceMs(199);
  EXPECT_TRUE(g_trace.empty());
  v.AdvanceMs(1);
  EXPECT_EQ(g_trace.size(), 1u);
  EXPECT_EQ(v.loop().NextTimerDelayMs(), 300);
  v.AdvanceMs(299);
  EXPECT_EQ(g_trace.size(), 1u);
  v.AdvanceMs(1);
  EXPECT_EQ(g_trace.size(), 2u);
  EXPECT_EQ(engine->GetPendingCount(), 0u);
  EXPECT_EQ(v.loop().NextTimerDelayMs(), std::nullopt);
}

TEST_F(FsmTest, AChangeOfStateCancelsTimeoutsButNotOrdinaryDelayedEvents) {
  // The time-out and the TICK are both due at 100 ms. GO at 50 ms moves A to B, which drops the
  // time-out, so only the tick runs, now in state 1.
  Post(CFSMEv::kTimeout, 100);
  Post(TICK, 100);
  v.AdvanceMs(50);
  Send(GO);
  v.AdvanceMs(100);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"exit A in 0", "action in 0", "enter B in 1", "tick in 1"}));
  EXPECT_TRUE(log.Has(LOG_FINE, u"CFSM::StopObjStateTimer()"));

  // A transition to the same state keeps the time-out.
  g_trace.clear();
  // B has no STAY row, so Default runs and B stays B. Because the state did not change, the
  // time-out survives and runs.
  Post(CFSMEv::kTimeout, 100);
  Send(STAY);
  v.AdvanceMs(100);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"default ev1 in 1", "timeout in 1"}));
}

TEST_F(FsmTest, ATimeoutWithoutDelayIsStillHeldAndCancellable) {
  // A delay of 0 still counts as pending, which is why the change of state can cancel it.
  Post(CFSMEv::kTimeout, 0);
  EXPECT_EQ(engine->GetPendingCount(), 1u);
  Send(GO);
  v.RunUntilIdle();
  EXPECT_EQ(g_trace, (std::vector<std::string>{"exit A in 0", "action in 0", "enter B in 1"}));
}

// A posted event with no delay goes behind messages already queued on the loop, here the WM_USER
// for another window. A sent one runs at once.
TEST_F(FsmTest, PostedEventsRunAfterWhatIsQueuedAndSentOnesAtOnce) {
  std::vector<std::string> order;
  qav::Window other;
  ASSERT_TRUE(other.Create(v.loop(), "QAVTestOther", u"", qav::WindowKind::kLocal, [&](qav::Msg& message) {
    if (message.message == qav::WM_USER) order.push_back("queued before");
    return qav::LResult{0};
  }));
  qav::PostMessage(other.handle(), qav::WM_USER);
  Post(STAY, 0);
  EXPECT_TRUE(g_trace.empty());  // never inside the poster
  Send(PING);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"default ev2 in 0"}));  // before Send returned
  v.RunUntilIdle();
  order.insert(order.end(), g_trace.begin(), g_trace.end());
  EXPECT_EQ(order, (std::vector<std::string>{"queued before", "default ev2 in 0", "action in 0"}));
}

// The delayed events are counted as pending (three), but the zero-delay STAY is a queued message
// and is not. Destroying the object drops its own events, leaving only the fixture object's tick.
TEST_F(FsmTest, EventsOfADestroyedInstanceAreDroppedNotDispatched) {
  auto doomed = std::make_unique<CFSMObject>();
  doomed->Init(nullptr, u"Doomed", A, &table);
  engine->PostEvent(std::make_unique<CFSMEv>(doomed.get(), CFSMEv::kTimeout, 100));
  engine->PostEvent(std::make_unique<CFSMEv>(doomed.get(), TICK, 300));
  engine->PostEvent(std::make_unique<CFSMEv>(doomed.get(), STAY, 0));  // queued as a window message
  Post(TICK, 200);
  EXPECT_EQ(engine->GetPendingCount(), 3u);
  doomed.reset();
  EXPECT_EQ(engine->GetPendingCount(), 1u);
  v.AdvanceMs(1000);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"tick in 0"}));
}

TEST_F(FsmTest, NumbersOutsideTheTableAndUnbuiltTablesAreRefused) {
  // Event numbers above or below the table are refused, and nothing runs.
  Send(kEvents + 1);
  Send(-1);
  FSMTable unbuilt;
  CFSMObject orphan;
  orphan.Init(nullptr, u"Orphan", A, &unbuilt);
  // An object on an unbuilt table makes SendEvent return 0.
  EXPECT_EQ(engine->SendEvent(std::make_unique<CFSMEv>(&orphan, GO)), 0);
  EXPECT_TRUE(g_trace.empty());
  EXPECT_EQ(object.GetState(), A);
}

TEST_F(FsmTest, ASendFromAnotherThreadReturnsAfterDispatchAndSeesTheNewState) {
  std::atomic<int32_t> seen{-1};
  std::atomic<bool> done{false};
  // The sender blocks in SendEvent until the GUI loop dispatches the event, so the state it reads
  // afterwards is already B.
  std::thread sender([&] {
    engine->SendEvent(std::make_unique<CFSMEv>(&object, GO));
    seen = object.GetState();
    done = true;
  });
  // The main thread pumps the loop in 5 ms waits until the sender finishes, giving up after 10000
  // rounds.
  for (int round = 0; round < 10000 && !done; ++round) v.WaitForWork(5);
  sender.join();
  EXPECT_EQ(seen.load(), B);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"exit A in 0", "action in 0", "enter B in 1"}));
}

TEST_F(FsmTest, ADelayedPostFromAnotherThreadIsHeldOnTheGuiThread) {
  // The post crosses to the GUI thread, and it is held as pending there only once the loop runs.
  std::thread poster([&] { Post(TICK, 100); });
  poster.join();
  v.RunUntilIdle();
  EXPECT_EQ(engine->GetPendingCount(), 1u);
  v.AdvanceMs(100);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"tick in 0"}));
}

// A worker's notice, made on the GUI thread: called from another thread, and again, it dispatches
// its event once; made for an instance that is gone by then, or called after the engine has gone,
// it does nothing.
TEST_F(FsmTest, AOneShotPostFromAnotherThreadDispatchesOnceAndNeverAfterItsTargetOrEngineIsGone) {
  std::function<void()> notice = engine->MakeOneShotPost(std::make_unique<CFSMEv>(&object, TICK));
  std::thread worker([&] {
    notice();
    // The second call finds the one shot already used and does nothing.
    notice();
  });
  worker.join();
  v.RunUntilIdle();
  EXPECT_EQ(g_trace, (std::vector<std::string>{"tick in 0"}));

  auto doomed = std::make_unique<CFSMObject>();
  doomed->Init(nullptr, u"Doomed", A, &table);
  std::function<void()> orphaned = engine->MakeOneShotPost(std::make_unique<CFSMEv>(doomed.get(), TICK));
  doomed.reset();
  std::thread([&] { orphaned(); }).join();
  v.RunUntilIdle();
  EXPECT_EQ(g_trace.size(), 1u);

  std::function<void()> late = engine->MakeOneShotPost(std::make_unique<CFSMEv>(&object, TICK));
  // The global is cleared before the engine is destroyed, so the late notice runs with neither of
  // them left.
  g_pFSM = nullptr;
  engine.reset();
  std::thread([&] { late(); }).join();
  v.RunUntilIdle();
  EXPECT_EQ(g_trace.size(), 1u);
}

}  // namespace
