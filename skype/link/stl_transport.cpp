#include "skype/link/stl_transport.h"

#include <algorithm>
#include <chrono>

#include "foundation/logger.h"
#include "platform/registered_message.h"
#include "platform/text.h"
#include "platform/window.h"
#include "skype/link/skype_obj.h"
#include "skype/link/skype_protocol_error.h"
#include "skype/link/skype_to_device_cmd.h"
#include "skype/link/skype_vocabulary.h"

namespace {

// Record addresses appear in the log as the design's "%#x" shows them: their low 32 bits.
uint32_t Low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

using CmdPayload = std::unique_ptr<DeviceToSkypeCmd>;

// What a line says of a call's status ("CALL <id> STATUS <status>", a notification or a reply):
// the call, and whether the status ends it. nullopt for any other line, or a status not read.
struct CallStatusWord {
  int32_t callId;
  bool ended;
};

std::optional<CallStatusWord> CallStatusWordOf(const SkypeToDeviceCmd& received) {
  const auto* call = received.PayloadAs<CSkypeObjCall>();
  if (call == nullptr || call->m_nProperty != SkypeCallProp::STATUS) return std::nullopt;
  const std::optional<int32_t> callId = qav::ParseInt32(call->m_strId);
  if (!callId) return std::nullopt;
  switch (call->m_nStatus) {
    case SkypeCallStatus::FAILED:
    case SkypeCallStatus::FINISHED:
    case SkypeCallStatus::MISSED:
    case SkypeCallStatus::REFUSED:
    case SkypeCallStatus::BUSY:
    case SkypeCallStatus::CANCELLED: return CallStatusWord{*callId, true};
    case SkypeCallStatus::NONE: return std::nullopt;
    default: return CallStatusWord{*callId, false};
  }
}

bool IsActionOnCall(const DeviceToSkypeCmd& cmd, int32_t callId) {
  return cmd.GetCmdIndex() == SkypeCmd::ALTER_CALL && cmd.GetCallId() == callId;
}

}  // namespace

CSTL::CSTL(qav::MessageLoop& guiLoop) : m_loop(guiLoop), m_sender(guiLoop.clock()) { m_pingCmd.Ping(); }

CSTL::~CSTL() {
  if (m_bInitDone.load() && !m_bEnded.load()) End();
}

// ---- Calls from any thread ------------------------------------------------------------------

int CSTL::Init(int32_t maxAwaitingReplies, CSTLCallbackConnectionStateChange* stateCallback,
               CSTLCallbackReceivedSkypeCmd* receivedCallback) {
  if (m_bInitDone.load()) return 1;
  QAV_LOG(LOG_FINE, u"CSTL::Init");
  m_nMaxAwaitingReplies = maxAwaitingReplies < 1 ? 1 : maxAwaitingReplies;
  m_pStateCallback = stateCallback;
  m_pReceivedCallback = receivedCallback;
  m_guiThread = std::this_thread::get_id();

  m_msgDiscover = qav::RegisterWindowMessage(kDiscoverMessageName);
  m_msgAttach = qav::RegisterWindowMessage(kAttachMessageName);
  if (m_msgDiscover == 0 || m_msgAttach == 0) {
    QAV_LOG(LOG_SEVERE, u"CSTL::Init - the call client's API messages cannot be registered");
    return 0;
  }
  m_hWnd = qav::CreateWindow(m_loop, kWindowClass, u"", qav::WindowKind::kTopLevel,
                             [this](qav::Msg& message) { return WindowProc(message); });
  if (m_hWnd == 0) {
    QAV_LOG(LOG_SEVERE, u"CSTL::Init - the window \"%s\" cannot be created", kWindowClass);
    return 0;
  }
  if (!m_sender.Start()) {
    QAV_LOG(LOG_SEVERE, u"CSTL::Init - the sender thread does not start");
    qav::DestroyWindow(m_hWnd);
    m_hWnd = 0;
    return 0;
  }
  m_sender.SetMyhWnd(m_hWnd);
  ArmTimer(REPLY_TIMEOUT_CHECK, kReplyCheckPeriodMs);
  m_nState.store(1);
  m_bInitDone.store(true);
  return 1;
}

void CSTL::Connect() {
  if (!m_bInitDone.load()) {
    QAV_LOG(LOG_WARNING, u"CSTL::Connect - Init not done");
    return;
  }
  m_bAutoReconnect.store(true);
  qav::PostMessage(m_hWnd, WM_STL_CONNECT);
}

void CSTL::Disconnect() {
  if (!m_bInitDone.load()) {
    QAV_LOG(LOG_WARNING, u"CSTL::Disconnect - Init not done");
    return;
  }
  m_bAutoReconnect.store(false);
  qav::PostMessage(m_hWnd, WM_STL_DISCONNECT);
}

int32_t CSTL::GetConnectionState() { return m_bInitDone.load() ? m_nState.load() : -1; }

int CSTL::SendCmdAcknowledged(const DeviceToSkypeCmd& cmd) {
  if (!m_bInitDone.load()) {
    QAV_LOG(LOG_WARNING, u"CSTL::SendCmdAcknowledged - Init not done");
    return 0;
  }
  std::unique_lock lock(m_guardMutex);
  if (m_bEnded.load()) {
    QAV_LOG(LOG_WARNING, u"CSTL::SendCmdAcknowledged - the link has ended, command dropped: %s", cmd.GetText());
    return 0;
  }
  ++m_nCallersInside;
  // Only the GUI thread empties the queue, so it must never wait for room itself; other threads
  // wait until the GUI thread has sent some of it (or the link ends). What they leave free is the
  // GUI thread's reserve: a call's answer or routing is not refused because another thread filled
  // the queue.
  const bool onGuiThread = std::this_thread::get_id() == m_guiThread;
  const int limit = kMaxQueuedCmds + (onGuiThread ? kGuiReserveCmds : 0);
  auto hasRoom = [&] { return m_nQueued <= limit; };
  bool room = hasRoom();
  if (!room && !onGuiThread) {
    m_guardChanged.wait_for(lock, std::chrono::milliseconds(kQueueWaitMs), [&] { return m_bEnded.load() || hasRoom(); });
    room = !m_bEnded.load() && hasRoom();
  }
  if (!room) {
    --m_nCallersInside;
    m_guardChanged.notify_all();
    QAV_LOG(LOG_WARNING, u"CSTL::SendCmdAcknowledged - ERROR - Msg Q is too big for too long");
    return 0;
  }
  ++m_nQueued;
  lock.unlock();

  auto copy = std::make_unique<DeviceToSkypeCmd>(cmd);
  QAV_LOG(LOG_FINE, u"CSTL::QueueCtrlAckCmd [%s] [%#x]", copy->GetText(), Low32(copy.get()));
  const bool posted = qav::PostMessage(m_hWnd, WM_STL_QUEUE_CMD, 0, 0, qav::MakePayload<CmdPayload>(std::move(copy)));

  lock.lock();
  if (!posted) --m_nQueued;
  --m_nCallersInside;
  m_guardChanged.notify_all();
  return posted ? 1 : 0;
}

int CSTL::SendCmdWhenIdle(SkypeCmdBuilder build) {
  if (!m_bInitDone.load()) {
    QAV_LOG(LOG_WARNING, u"CSTL::SendCmdWhenIdle - Init not done");
    return 0;
  }
  {
    std::lock_guard lock(m_guardMutex);
    if (m_bEnded.load()) {
      QAV_LOG(LOG_WARNING, u"CSTL::SendCmdWhenIdle - the link has ended, command dropped");
      return 0;
    }
    ++m_nCallersInside;
  }
  const bool posted =
      qav::PostMessage(m_hWnd, WM_STL_QUEUE_IDLE_CMD, 0, 0, qav::MakePayload<SkypeCmdBuilder>(std::move(build)));
  std::lock_guard lock(m_guardMutex);
  --m_nCallersInside;
  m_guardChanged.notify_all();
  return posted ? 1 : 0;
}

int CSTL::End() {
  if (!m_bInitDone.load()) {
    QAV_LOG(LOG_WARNING, u"CSTL::End - Init not done");
    return 0;
  }
  if (m_bEnded.exchange(true)) return 1;
  {
    // Wake callers waiting for room and let every caller still inside leave before anything goes.
    std::unique_lock lock(m_guardMutex);
    m_guardChanged.notify_all();
    m_guardChanged.wait(lock, [&] { return m_nCallersInside == 0; });
  }
  // From here on nothing calls back: the owner may be ending too.
  m_pStateCallback = nullptr;
  m_pReceivedCallback = nullptr;
  m_bAutoReconnect.store(false);
  SendQueuedOnceBeforeEnd();
  if (m_nState.load() != 1) OnDisconnect();
  ClearAllCmdQueues();
  m_idleQueue.clear();
  // Commands posted but not yet handled are freed with their messages.
  m_loop.RemoveMessages(WM_STL_QUEUE_CMD, WM_STL_QUEUE_IDLE_CMD, m_hWnd);
  m_sender.EndThread();
  QAV_LOG(LOG_FINE, u"CCSTL::End()");
  qav::DestroyWindow(m_hWnd);
  m_armedTimers.clear();
  return 1;
}

// ---- The window (GUI thread) ----------------------------------------------------------------

qav::LResult CSTL::WindowProc(qav::Msg& message) {
  // The private messages and timers are this process's own; the desktop bus would let another
  // process post the same numbers.
  const bool fromHere = message.senderProcess == qav::WindowProcessId(m_hWnd);
  switch (message.message) {
    case WM_STL_CONNECT:
      if (fromHere) OnConnect();
      return 0;
    case WM_STL_DISCONNECT:
      if (fromHere) OnDisconnect();
      return 0;
    case WM_STL_QUEUE_CMD:
      if (auto* cmd = message.Get<CmdPayload>(); cmd && *cmd) OnQueueCmd(std::move(*cmd));
      return 0;
    case WM_STL_QUEUE_IDLE_CMD:
      if (auto* build = message.Get<SkypeCmdBuilder>(); build && *build) OnQueueIdleCmd(std::move(*build));
      return 0;
    case qav::WM_COPYDATA:
      return OnCopyData(message);
    case qav::WM_TIMER:
      if (fromHere && IsTimerArmed(message.wParam)) OnTimer(message.wParam);
      return 0;
    default:
      break;
  }
  if (message.message == m_msgAttach && m_msgAttach != 0) {
    OnSkypeAttach(message);
    return 0;
  }
  if (message.message == m_msgDiscover && m_msgDiscover != 0) return 0;  // our own broadcast
  return qav::DefWindowProc(message);
}

void CSTL::OnConnect() {
  QAV_LOG(LOG_FINE, u"CSTL::OnConnect (%d) ", m_nState.load());
  m_nDiscoverAttempts = 0;
  SetConnectionState(SkypeLinkState::CONNECTING);
  SendDiscover();
}

void CSTL::OnDisconnect() {
  QAV_LOG(LOG_FINE, u"CSTL::OnDisconnect (%d) ", m_nState.load());
  m_bAutoReconnect.store(false);
  for (uint64_t id : {SKYPEAPI_DISCOVER_FAILED, TRY_RECONNECT, SKYPEAPI_KEEPALIVE_SEND_PING, SKYPEAPI_KEEPALIVE_FAILED}) {
    StopTimer(id);
  }
  DropSkypeWindow();
  m_hWndAttachedClient = 0;  // the disconnect ends the client's calls itself
  m_bHoldUntilAttach = false;
  ClearAllCmdQueues();
  SetConnectionState(SkypeLinkState::DISCONNECTED);
}

void CSTL::OnQueueCmd(std::unique_ptr<DeviceToSkypeCmd> cmd) {
  if (m_bEnded.load()) {
    CountQueued(-1);
    return;
  }
  cmd->StampQueued(m_loop.clock().MonotonicMs(), m_hWndLastClient);
  if (cmd->KeepsOutcome()) SetOutcome(cmd->GetId(), SkypeCmdOutcome::kQueued);
  m_inQueue.push_back(std::move(cmd));
  SendNextAckCmdIfPossible();
}

void CSTL::OnQueueIdleCmd(SkypeCmdBuilder build) {
  if (m_bEnded.load()) return;
  m_idleQueue.push_back(std::move(build));
  SendNextAckCmdIfPossible();
}

void CSTL::OnSkypeAttach(const qav::Msg& message) {
  const int64_t status = message.lParam;
  QAV_LOG(LOG_FINE, u"CSTL::SkypeAPI Control Handle...(got %x at state %d)", status, m_nState.load());
  m_nDiscoverAttempts = 0;
  StopTimer(SKYPEAPI_DISCOVER_FAILED);
  switch (status) {
    case kAttachSuccess: {
      const int32_t state = m_nState.load();
      if (state != SkypeLinkState::PENDING_AUTHORIZATION && state != SkypeLinkState::CONNECTING &&
          state != SkypeLinkState::CONNECTED) {
        return;
      }
      const qav::Hwnd skype = message.wParam;
      // The window that will receive the program's commands must belong to the process that
      // answered; no other process on the desktop can redirect them.
      if (skype == 0 || qav::WindowProcessId(skype) != message.senderProcess) {
        QAV_LOG(LOG_WARNING, u"CSTL::OnSkypeAttach - ignored: window %#llx does not belong to process %u", skype,
                message.senderProcess);
        return;
      }
      // A client answering from another window is another client: the former one's calls ended
      // with it, and the callback hears so before the new client's lines.
      CheckClientGone(skype);
      m_hWndAttachedClient = skype;
      m_hWndLastClient = skype;
      if (m_hWndSkypeAPI != 0 && m_hWndSkypeAPI != skype) {
        // What awaits a reply went to the former window, which will not answer for this one:
        // send it again here instead of waiting out its time-out.
        ReQueAllWaitAckCmds();
      }
      QAV_LOG(LOG_FINE, u"!!! Connected");
      SetConnectionState(SkypeLinkState::CONNECTED);
      m_hWndSkypeAPI = skype;
      m_bHoldUntilAttach = false;
      m_sender.SetSkypehWnd(skype);
      ArmTimer(SKYPEAPI_KEEPALIVE_SEND_PING, kPingPeriodMs);
      SendNextAckCmdIfPossible();
      return;
    }
    case kAttachPendingAuthorization:
      SetConnectionState(SkypeLinkState::PENDING_AUTHORIZATION);
      QAV_LOG(LOG_FINE, u"!!! Pending authorization");
      return;
    case kAttachRefused:
      SetConnectionState(SkypeLinkState::REFUSED);
      QAV_LOG(LOG_FINE, u"!!! Connection refused");
      return;
    case kAttachNotAvailable:
      SetConnectionState(SkypeLinkState::API_NOT_AVAILABLE);
      QAV_LOG(LOG_FINE, u"!!! Skype API not available");
      return;
    case kAttachApiAvailable:
      QAV_LOG(LOG_FINE, u"!!! Try connect now (API available)");
      if (m_nState.load() == SkypeLinkState::DISCONNECTED) SetConnectionState(SkypeLinkState::API_AVAILABLE);
      ScheduleReconnect(kRetryDelayMs);
      return;
    default:
      QAV_LOG(LOG_FINER, u"!!! Check it out (%d)", status);
      return;
  }
}

qav::LResult CSTL::OnCopyData(const qav::Msg& message) {
  const auto* data = message.Get<qav::CopyDataPayload>();
  if (m_hWndSkypeAPI == 0 || message.wParam != m_hWndSkypeAPI || data == nullptr || data->bytes().empty()) return 0;
  ++m_counters.receivedLines;
  std::u16string line = SkypeToDeviceCmd::LineFromWire(data->bytes());
  QAV_LOG(LOG_INFO, u"<- S2D[#%d]: %s ", m_counters.receivedLines, line);
  Skype2DeviceMsgHandle(std::move(line));
  return 1;
}

void CSTL::OnTimer(uint64_t id) {
  switch (id) {
    case SKYPEAPI_DISCOVER_FAILED:
      StopTimer(SKYPEAPI_DISCOVER_FAILED);
      ++m_counters.discoverFailures;
      if (m_nDiscoverAttempts >= kMaxDiscoverAttempts && ClientHangs()) {
        // A client that hiccups must not leave the program detached for good: the link stays with
        // it (its calls, its queued commands, the lines it sends late) and asks again at a modest
        // pace, taking its answer whenever it comes.
        if (m_nState.load() != SkypeLinkState::CONNECTING) {
          QAV_LOG(LOG_WARNING, u"CSTL - the call client does not answer; asking again every %u ms", kHungClientRetryMs);
          SetConnectionState(SkypeLinkState::CONNECTING);
        }
        ScheduleReconnect(kHungClientRetryMs);
      } else if (m_nDiscoverAttempts >= kMaxDiscoverAttempts) {
        SetConnectionState(SkypeLinkState::API_NOT_AVAILABLE);
      } else {
        ScheduleReconnect(kRetryDelayMs);
      }
      return;
    case TRY_RECONNECT:
      StopTimer(TRY_RECONNECT);
      ++m_counters.reconnectAttempts;
      SendDiscover();
      return;
    case SKYPEAPI_KEEPALIVE_SEND_PING:
      if (!IsTimerArmed(SKYPEAPI_KEEPALIVE_FAILED)) ArmTimer(SKYPEAPI_KEEPALIVE_FAILED, kPongWaitMs);
      m_sender.PostSendCmd(m_pingCmd);
      return;
    case SKYPEAPI_KEEPALIVE_FAILED:
      ++m_counters.keepAliveFailures;
      StopTimer(SKYPEAPI_KEEPALIVE_SEND_PING);
      StopTimer(SKYPEAPI_KEEPALIVE_FAILED);
      CheckClientGone();
      ScheduleReconnect(0);
      return;
    case REPLY_TIMEOUT_CHECK:
      if (CheckIfTimeoutOnWaitingAckCmd()) {
        ++m_counters.replyTimeouts;
        CheckClientGone();
        // The client did not answer: mute the sender and hold every command until the client's
        // attach answer comes back, so none is spent on a sender that would drop it.
        m_sender.SetSkypehWnd(0);
        m_bHoldUntilAttach = true;
        ReQueAllWaitAckCmds();
        ScheduleReconnect(0);
      }
      return;
    default:
      return;
  }
}

// ---- Link steps ---------------------------------------------------------------------------

void CSTL::SendDiscover() {
  QAV_LOG(LOG_FINE, u"Send SkypeAPI Discover - sending HWND_BROADCAST( SkypeControlAPIDiscover )");
  ++m_nDiscoverAttempts;
  if (!IsTimerArmed(SKYPEAPI_DISCOVER_FAILED)) ArmTimer(SKYPEAPI_DISCOVER_FAILED, kDiscoverWaitMs);
  qav::PostMessage(qav::kHwndBroadcast, m_msgDiscover, m_hWnd, 0);
}

void CSTL::ScheduleReconnect(uint32_t delayMs) {
  if (m_bAutoReconnect.load() && !IsTimerArmed(TRY_RECONNECT)) ArmTimer(TRY_RECONNECT, delayMs);
}

void CSTL::Skype2DeviceMsgHandle(std::u16string line) {
  ArmTimer(SKYPEAPI_KEEPALIVE_SEND_PING, kPingPeriodMs);
  StopTimer(SKYPEAPI_KEEPALIVE_FAILED);

  SkypeToDeviceCmd received;
  bool parsed = true;
  try {
    received.Parse(std::move(line));
  } catch (const qav::SkypeProtocolError& error) {
    QAV_LOG(LOG_WARNING, u"CSTL::Skype2DeviceMsgHandle( Failed on SkypeToDeviceCmd - Last Skype message bad parsing] %s",
            error.what());
    parsed = false;
  }
  const auto* error = parsed ? received.PayloadAs<CSkypeObjError>() : nullptr;
  const std::optional<CallStatusWord> word = parsed ? CallStatusWordOf(received) : std::nullopt;
  if (word) NoteCallWord(word->callId, word->ended);
  if (received.GetNotifyIndex() == SkypeNotify::ERROR && error != nullptr &&
      error->m_nError == CSkypeObjError::kAttachmentDropped) {
    // The client has dropped the program's attachment: attach again and resend what waits.
    ++m_counters.error68Receipts;
    DropSkypeWindow();
    ReQueAllWaitAckCmds();
    ScheduleReconnect(0);
  } else if (received.GetId() >= 0) {
    NoteReply(received.GetId(), parsed && received.GetNotifyIndex() == SkypeNotify::ERROR);
    SettleCallQuestion(received.GetId(), word ? std::optional<int32_t>(word->callId) : std::nullopt);
  }
  if (!m_waitQueue.empty() && m_waitQueue.front()->IsReplyTo(received.GetId())) {
    // The id alone acknowledges the command, also when the rest of the reply does not parse
    // ("#15 OK"); otherwise the command would be resent and the link re-attached for nothing.
    QAV_LOG(LOG_FINE, u"CSTL::Removing and Delete Ack Skype CMD from Q [%#x]", Low32(m_waitQueue.front().get()));
    m_waitQueue.pop_front();
    SendNextAckCmdIfPossible();
  }
  if (parsed && m_pReceivedCallback != nullptr) m_pReceivedCallback->OnSkypeCmdReceived(received);
}

std::unique_ptr<DeviceToSkypeCmd> CSTL::TakeNextCmd() {
  while (!m_inQueue.empty()) {
    const DeviceToSkypeCmd& head = *m_inQueue.front();
    const Turn turn = TurnOf(head);
    if (turn == Turn::kAskFirst) {
      // The action, and everything queued behind it, waits for the client's word of its call.
      return AskAboutCall(*head.GetCallId(), m_loop.clock().MonotonicMs() - head.GetCallWordAtMs());
    }
    std::unique_ptr<DeviceToSkypeCmd> cmd = std::move(m_inQueue.front());
    m_inQueue.pop_front();
    CountQueued(-1);
    if (turn == Turn::kStale) {
      // Queued for the calls of a client that is no longer the one attached (it was restarted, or
      // another one answered): its call ids are that client's, and the new one may number a call
      // of its own alike.
      QAV_LOG(LOG_WARNING, u"CSTL::TakeNextCmd - stale command dropped unsent (queued for another client): %s",
              cmd->GetText());
      ++m_counters.staleActionsDropped;
      GiveUpCmd(*cmd);
      continue;
    }
    return cmd;
  }
  while (!m_idleQueue.empty()) {
    const SkypeCmdBuilder build = std::move(m_idleQueue.front());
    m_idleQueue.pop_front();
    auto cmd = std::make_unique<DeviceToSkypeCmd>();
    if (!BuildSkypeCmd(build, *cmd, u"CSTL::TakeNextCmd - command that gives way not sent")) continue;
    QAV_LOG(LOG_FINE, u"CSTL::QueueCtrlAckCmd [%s] [%#x]", cmd->GetText(), Low32(cmd.get()));
    return cmd;
  }
  return nullptr;
}

void CSTL::SendNextAckCmdIfPossible() {
  if (m_hWndSkypeAPI == 0 || m_bHoldUntilAttach) return;
  int sent = 0;
  while (static_cast<int32_t>(m_waitQueue.size()) < m_nMaxAwaitingReplies) {
    std::unique_ptr<DeviceToSkypeCmd> cmd = TakeNextCmd();
    if (!cmd) break;
    if (cmd->GetSendCount() < kMaxSends) {
      cmd->SetSendCount(cmd->GetSendCount() + 1);
      cmd->SetLastSendTimeMs(m_loop.clock().MonotonicMs());
      m_sender.PostSendCmd(*cmd);
      if (cmd->KeepsOutcome()) SetOutcome(cmd->GetId(), SkypeCmdOutcome::kSent);
      m_waitQueue.push_back(std::move(cmd));
      ++sent;
    } else {
      QAV_LOG(LOG_WARNING, u"CSTL::SendNextAckCmdIfPossible - Discarding CMD [%#x] after %d resending", Low32(cmd.get()),
              cmd->GetSendCount());
      GiveUpCmd(*cmd);
    }
  }
  if (sent > 0) QAV_LOG(LOG_FINE, u"CSTL::SendNextAckCmdIfPossible - Sent %d Ack CMD to Sender Thread", sent);
}

bool CSTL::CheckIfTimeoutOnWaitingAckCmd() {
  if (m_waitQueue.empty()) return false;
  const DeviceToSkypeCmd& head = *m_waitQueue.front();
  if (m_loop.clock().MonotonicMs() - head.GetLastSendTimeMs() <= kReplyTimeoutMs) return false;
  QAV_LOG(LOG_INFO, u"CSTL::CheckIfTimeoutOnWaitingAckCmd - Reply Timeout on Ack CMD [%#x]", Low32(&head));
  return true;
}

void CSTL::ReQueAllWaitAckCmds() {
  const int count = static_cast<int>(m_waitQueue.size());
  while (!m_waitQueue.empty()) {
    std::unique_ptr<DeviceToSkypeCmd> cmd = std::move(m_waitQueue.back());
    m_waitQueue.pop_back();
    cmd->SetLastSendTimeMs(0);
    m_inQueue.push_front(std::move(cmd));
    CountQueued(+1);
  }
  QAV_LOG(LOG_FINE, u"CSTL::ReQueAllWaitAckCmds - Re Qued %d Ack CMD", count);
}

void CSTL::SendQueuedOnceBeforeEnd() {
  // The last commands (the calls given back to the sound card as the program ends) still reach the
  // client: each one queued is sent once, without waiting for replies that nobody would read.
  for (qav::Msg& message : m_loop.TakeMessages(WM_STL_QUEUE_CMD, WM_STL_QUEUE_CMD, m_hWnd)) {
    if (auto* cmd = message.Get<CmdPayload>(); cmd && *cmd) m_inQueue.push_back(std::move(*cmd));
  }
  if (m_hWndSkypeAPI == 0 || m_bHoldUntilAttach || m_inQueue.empty()) return;
  // No time is left to ask about a call: an action goes unless it is another client's.
  for (const auto& cmd : m_inQueue) {
    if (TurnOf(*cmd) != Turn::kStale) m_sender.PostSendCmd(*cmd);
  }
  // The sender sends them in order and then ends, before the disconnect takes the client's window
  // from it (it would drop what it had not sent yet).
  m_sender.EndThread();
}

void CSTL::ClearAllCmdQueues() {
  for (const auto& cmd : m_inQueue) {
    QAV_LOG(LOG_FINE, u"CSTL::Removing and Delete Ack Skype CMD from IN Q [%#x]", Low32(cmd.get()));
    GiveUpCmd(*cmd);
  }
  CountQueued(-static_cast<int>(m_inQueue.size()));
  m_inQueue.clear();
  for (const auto& cmd : m_waitQueue) {
    QAV_LOG(LOG_FINE, u"CSTL::Removing and Delete Ack Skype CMD from WAIT Ack Q [%#x]", Low32(cmd.get()));
    GiveUpCmd(*cmd);
  }
  m_waitQueue.clear();
}

SkypeCmdOutcome CSTL::GetCmdOutcome(int32_t cmdId) {
  if (std::this_thread::get_id() != m_guiThread) return SkypeCmdOutcome::kUnknown;
  const auto found = m_outcomes.find(cmdId);
  return found != m_outcomes.end() ? found->second : SkypeCmdOutcome::kUnknown;
}

SkypeCmdOutcome CSTL::WithdrawCmd(int32_t cmdId) {
  if (std::this_thread::get_id() != m_guiThread) return SkypeCmdOutcome::kUnknown;
  auto matches = [&](const std::unique_ptr<DeviceToSkypeCmd>& cmd) { return cmd->GetId() == cmdId; };
  if (auto in = std::find_if(m_inQueue.begin(), m_inQueue.end(), matches); in != m_inQueue.end()) {
    QAV_LOG(LOG_INFO, u"CSTL::WithdrawCmd - withdrawn before its turn: %s", (*in)->GetText());
    GiveUpCmd(**in);
    m_inQueue.erase(in);
    CountQueued(-1);
  } else if (auto wait = std::find_if(m_waitQueue.begin(), m_waitQueue.end(), matches); wait != m_waitQueue.end()) {
    QAV_LOG(LOG_INFO, u"CSTL::WithdrawCmd - withdrawn while awaiting its reply: %s", (*wait)->GetText());
    GiveUpCmd(**wait);
    m_waitQueue.erase(wait);
    SendNextAckCmdIfPossible();
  }
  return GetCmdOutcome(cmdId);
}

void CSTL::GiveUpCmd(const DeviceToSkypeCmd& cmd) {
  // A question about a call given up unanswered: the call's actions ask again at their turn.
  m_callQuestions.erase(cmd.GetId());
  if (!cmd.KeepsOutcome()) return;
  SetOutcome(cmd.GetId(), cmd.GetSendCount() > 0 ? SkypeCmdOutcome::kLost : SkypeCmdOutcome::kDropped);
}

void CSTL::SetOutcome(int32_t cmdId, SkypeCmdOutcome outcome) {
  const auto found = m_outcomes.find(cmdId);
  if (found != m_outcomes.end()) {
    // The first reply decides: a resend's error after the client carried the command out (or the
    // other way round) changes nothing.
    if (found->second != SkypeCmdOutcome::kTaken && found->second != SkypeCmdOutcome::kRefused) found->second = outcome;
    return;
  }
  if (outcome != SkypeCmdOutcome::kQueued) return;  // not kept, or forgotten
  m_outcomes.emplace(cmdId, outcome);
  m_outcomeOrder.push_back(cmdId);
  while (m_outcomeOrder.size() > kKeptOutcomes) {
    m_outcomes.erase(m_outcomeOrder.front());
    m_outcomeOrder.pop_front();
  }
}

void CSTL::NoteReply(int32_t cmdId, bool error) {
  SetOutcome(cmdId, error ? SkypeCmdOutcome::kRefused : SkypeCmdOutcome::kTaken);
  // A command put back for a resend (the reply was late, the client hung) that the client has
  // answered after all is not sent again: the client would carry it out twice.
  auto answered = std::find_if(m_inQueue.begin(), m_inQueue.end(), [&](const std::unique_ptr<DeviceToSkypeCmd>& cmd) {
    return cmd->GetId() == cmdId && cmd->GetSendCount() > 0;
  });
  if (answered != m_inQueue.end()) {
    QAV_LOG(LOG_FINE, u"CSTL - answered late, not sent again: %s", (*answered)->GetText());
    m_inQueue.erase(answered);
    CountQueued(-1);
  }
}

CSTL::Turn CSTL::TurnOf(const DeviceToSkypeCmd& cmd) const {
  if (cmd.GetCmdIndex() != SkypeCmd::ALTER_CALL || !cmd.GetCallId()) return Turn::kSend;
  if (cmd.GetQueuedForClient() != 0 && cmd.GetQueuedForClient() != m_hWndSkypeAPI) return Turn::kStale;
  // Time alone ends no call (a frozen client's calls go on): it only makes the link ask.
  return m_loop.clock().MonotonicMs() - cmd.GetCallWordAtMs() > kCallWordMaxAgeMs ? Turn::kAskFirst : Turn::kSend;
}

std::unique_ptr<DeviceToSkypeCmd> CSTL::AskAboutCall(int32_t callId, int64_t silentMs) {
  for (const auto& [question, asked] : m_callQuestions) {
    if (asked == callId) return nullptr;
  }
  auto question = std::make_unique<DeviceToSkypeCmd>();
  question->GetCall(callId, SkypeCallProp::STATUS);
  question->StampQueued(m_loop.clock().MonotonicMs(), m_hWndLastClient);
  m_callQuestions.emplace(question->GetId(), callId);
  ++m_counters.callsAskedAbout;
  QAV_LOG(LOG_INFO, u"CSTL - no word of call %d for %lld ms: the client is asked whether it goes on before it is "
          u"acted on", callId, silentMs);
  return question;
}

void CSTL::NoteCallWord(int32_t callId, bool ended) {
  if (ended) {
    DropCallActions(callId, u"the client says the call has ended");
    return;
  }
  const int64_t now = m_loop.clock().MonotonicMs();
  for (const auto& cmd : m_inQueue) {
    if (IsActionOnCall(*cmd, callId)) cmd->SetCallWordAtMs(now);
  }
}

void CSTL::SettleCallQuestion(int32_t questionId, std::optional<int32_t> wordOfCallId) {
  const auto found = m_callQuestions.find(questionId);
  if (found == m_callQuestions.end()) return;
  const int32_t callId = found->second;
  m_callQuestions.erase(found);
  // A call going on has had its word already (NoteCallWord); an ended one has lost its actions.
  if (wordOfCallId != callId) DropCallActions(callId, u"the client does not know the call");
}

void CSTL::DropCallActions(int32_t callId, std::u16string_view why) {
  const size_t before = m_inQueue.size();
  std::erase_if(m_inQueue, [&](const std::unique_ptr<DeviceToSkypeCmd>& cmd) {
    if (!IsActionOnCall(*cmd, callId)) return false;
    QAV_LOG(LOG_WARNING, u"CSTL - stale command dropped unsent (%s): %s", why, cmd->GetText());
    ++m_counters.staleActionsDropped;
    GiveUpCmd(*cmd);
    return true;
  });
  CountQueued(-static_cast<int>(before - m_inQueue.size()));
}

bool CSTL::ClientHangs() const { return m_hWndAttachedClient != 0 && qav::IsWindow(m_hWndAttachedClient); }

void CSTL::CheckClientGone(qav::Hwnd replacedBy) {
  if (m_hWndAttachedClient == 0 || m_hWndAttachedClient == replacedBy) return;
  if (replacedBy == 0 && qav::IsWindow(m_hWndAttachedClient)) return;
  QAV_LOG(LOG_WARNING, u"CSTL - the call client's window %#llx is gone%s", m_hWndAttachedClient,
          replacedBy != 0 ? u" (another client answered)" : u"");
  m_hWndAttachedClient = 0;
  if (m_pStateCallback != nullptr) m_pStateCallback->ClientGone();
}

void CSTL::DropSkypeWindow() {
  m_hWndSkypeAPI = 0;
  m_sender.SetSkypehWnd(0);
}

void CSTL::SetConnectionState(int32_t state) {
  // Refused, not available and available all leave the link disconnected; only the callback
  // hears which of them it was.
  const bool disconnected = state >= SkypeLinkState::DISCONNECTED && state <= SkypeLinkState::API_AVAILABLE;
  m_nState.store(disconnected ? SkypeLinkState::DISCONNECTED : state);
  if (m_pStateCallback != nullptr) m_pStateCallback->ConnectionStateNotify(state);
}

void CSTL::ArmTimer(uint64_t id, uint32_t periodMs) {
  if (qav::SetTimer(m_hWnd, id, periodMs) != 0) m_armedTimers.insert(id);
}

void CSTL::StopTimer(uint64_t id) {
  if (m_armedTimers.erase(id) != 0) qav::KillTimer(m_hWnd, id);
}

void CSTL::CountQueued(int delta) {
  if (delta == 0) return;
  std::lock_guard lock(m_guardMutex);
  m_nQueued += delta;
  if (delta < 0) m_guardChanged.notify_all();
}
