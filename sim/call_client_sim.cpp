/*
 * Plays the client's side of the desktop API on one message loop. Start registers the two named
 * messages and creates the windows; after that, WindowProc routes discover messages through the
 * attach script to AttachTo, and copydata from the attached window to the model, subject to the
 * silence and hold settings. Every line for the program goes through Queue into m_outgoing and is
 * sent by Flush, which runs on a WM_SIM_FLUSH the window posts to itself. Scenario steps run from
 * m_nextStep in RunSteps; a wait step stops the run, and attach, copydata and the wait timer each
 * call RunSteps again to recheck it. m_attached is the shared gate: AttachTo sets it,
 * InjectError68 and failed sends clear it, and Queue drops lines while it is zero.
 */
#include "sim/call_client_sim.h"

#include <cstdio>

#include "platform/registered_message.h"
#include "platform/text.h"

namespace qav::sim {

namespace {

// Posting to the sim's own window means queued lines are sent from a later message, not inside the
// handler that produced them.
constexpr uint32_t WM_SIM_FLUSH = WM_USER + 1;  // sends what is queued for the program
// Distinct timer ids, so WM_TIMER's wParam tells which one fired.
constexpr uint64_t kAuthorizeTimer = 1;
constexpr uint64_t kWaitTimer = 2;

std::string Hex(Hwnd h) {
  char buffer[24];
  // Lowercase hex with no prefix, e.g. handle 0x1A2B prints "1a2b"; 24 bytes hold 16 digits and
  // the NUL.
  std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(h));
  return buffer;
}

// Cuts at the first NUL; without one, find gives npos and the whole string is kept, e.g. "#1
// PING\0" becomes "#1 PING".
std::string TextOf(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

// The command without its "#<id>" tag.
std::string_view Untagged(std::string_view command) {
  // Example: "#5 GET USERSTATUS" gives "GET USERSTATUS", a lone "#5" gives an empty view, and an
  // untagged command is returned as it is.
  if (command.empty() || command[0] != '#') return command;
  const size_t space = command.find(' ');
  return space == std::string_view::npos ? std::string_view() : command.substr(space + 1);
}

// The verbs RunSteps tests with WaitHolds instead of carrying out with Do.
bool IsWait(ScenarioVerb verb) {
  return verb == ScenarioVerb::kWait || verb == ScenarioVerb::kWaitAttach || verb == ScenarioVerb::kWaitCommand ||
         verb == ScenarioVerb::kWaitCall;
}

const char* StatusName(SendStatus status) {
  switch (status) {
    case SendStatus::kOk: return "ok";
    case SendStatus::kNoWindow: return "no window";
    case SendStatus::kTimedOut: return "timed out";
    case SendStatus::kPeerGone: return "peer gone";
    case SendStatus::kRefused: return "refused";
    case SendStatus::kUnsupported: return "unsupported";
  }
  return "?";
}

}  // namespace

std::string QuoteBytes(std::string_view bytes) {
  std::string out = "\"";
  // Bytes are read as unsigned char, so 0x80 and above take the \xHH branch; e.g. the bytes A,
  // NUL, 0x01 print as "A\0\x01" in quotes. Eight bytes hold "\xff" and its NUL.
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == 0) {
      out += "\\0";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    }
  }
  return out + "\"";
}

CallClientSim::CallClientSim(MessageLoop& loop, CallClientSimOptions options)
    : m_loop(loop), m_options(options), m_model(loop.clock()) {}

CallClientSim::~CallClientSim() = default;

bool CallClientSim::Start() {
  // Registered ids are known only at run time; zero is treated as failure.
  m_msgDiscover = RegisterWindowMessage(kDiscoverMessageName);
  m_msgAttach = RegisterWindowMessage(kAttachMessageName);
  if (m_msgDiscover == 0 || m_msgAttach == 0) return false;
  // The API window must exist before Announce and RunSteps, since both use window() and RunSteps
  // returns at once without it.
  if (!m_window.Create(m_loop, kWindowClass, u"", WindowKind::kTopLevel, [this](Msg& m) { return WindowProc(m); })) {
    return false;
  }
  // The client's main window does nothing but show that the client runs.
  m_mainWindow.Create(m_loop, kMainWindowClass, u"Skype", WindowKind::kTopLevel, [](Msg& m) { return DefWindowProc(m); });
  if (m_options.announce) Announce();
  RunSteps();
  return true;
}

std::vector<std::string> CallClientSim::Commands() const {
  std::vector<std::string> commands;
  // Rebuilt on each call from the raw blocks in m_received.
  for (const std::string& bytes : m_received) commands.push_back(TextOf(bytes));
  return commands;
}

void CallClientSim::Say(const std::string& line) const {
  if (m_transcript) m_transcript(line);
}

// ---- The window ---------------------------------------------------------------------------------

LResult CallClientSim::WindowProc(Msg& message) {
  // Flush and timer messages count only when they come from this window's own process.
  const bool fromHere = message.senderProcess == WindowProcessId(window());
  // Registered message ids are run-time values, so they are tested before the switch and not as
  // case labels.
  if (message.message == m_msgDiscover) {
    OnDiscover(message);
    return 0;
  }
  if (message.message == m_msgAttach) return 0;  // our own announcement, or another client's
  switch (message.message) {
    case WM_COPYDATA:
      return OnCopyData(message);
    case WM_SIM_FLUSH:
      if (fromHere) Flush();
      return 0;
    case WM_TIMER:
      if (!fromHere) return 0;
      // Killed at the first tick, so both timers fire once; the wait timer counts only while a
      // wait is armed.
      KillTimer(window(), message.wParam);
      if (message.wParam == kAuthorizeTimer) OnAuthorized();
      if (message.wParam == kWaitTimer && m_waitArmed) {
        m_waitElapsed = true;
        RunSteps();
      }
      return 0;
    default:
      return DefWindowProc(message);
  }
}

void CallClientSim::OnDiscover(const Msg& message) {
  const Hwnd program = message.wParam;
  // The window in wParam must belong to the sending process; otherwise the discover is logged and
  // neither counted nor answered.
  if (program == 0 || WindowProcessId(program) != message.senderProcess) {
    Say("discover ignored: window " + Hex(program) + " is not the sender's");
    return;
  }
  ++m_discovers;
  Say("discover from " + Hex(program) + " (" + std::string(AttachScriptName(m_options.attach)) + ")");
  switch (m_options.attach) {
    case AttachScript::kSuccess:
      AttachTo(program);
      break;
    case AttachScript::kPending:
      // A program authorised earlier attaches at once; otherwise it gets status 1, becomes the
      // pending program (a later discover replaces it) and the authorisation timer starts.
      if (m_authorized.count(program) != 0) {
        AttachTo(program);
        break;
      }
      PostAttachStatus(program, 1);
      m_pendingProgram = program;
      SetTimer(window(), kAuthorizeTimer, static_cast<uint32_t>(m_options.authorizeDelayMs));
      break;
    case AttachScript::kRefused:
      PostAttachStatus(program, 2);
      break;
    case AttachScript::kNotAvailable:
      PostAttachStatus(program, 3);
      break;
    case AttachScript::kSilence:
      break;
  }
}

void CallClientSim::OnAuthorized() {
  // Nothing pending, e.g. an "authorize" step before any discover or a timer after one: nothing to
  // do.
  if (m_pendingProgram == 0) return;
  // Remembered so that later discovers from the same window attach at once.
  m_authorized.insert(m_pendingProgram);
  AttachTo(m_pendingProgram);
  m_pendingProgram = 0;
}

void CallClientSim::AttachTo(Hwnd program) {
  // Set before posting and before RunSteps, so a waiting wait-attach step passes in this same
  // call; a later attach replaces the earlier program.
  m_attached = program;
  PostAttachStatus(program, 0);
  Say("attached " + Hex(program));
  RunSteps();
}

void CallClientSim::PostAttachStatus(Hwnd program, int64_t status) {
  // A failed post is only logged; no attachment state changes here.
  if (!PostMessage(program, m_msgAttach, window(), status)) {
    Say("attach status " + std::to_string(status) + " not delivered to " + Hex(program));
    return;
  }
  Say("attach status " + std::to_string(status) + " to " + Hex(program));
}

void CallClientSim::SetAttachScript(AttachScript script) {
  m_options.attach = script;
  // Forgetting past authorisations makes every program go through status 1 again.
  if (script == AttachScript::kPending) m_authorized.clear();
}

void CallClientSim::Release() {
  std::vector<std::string> held;
  // Swapped out first, so m_held is empty once the held commands are answered, in the order they
  // arrived; held replies are queued after the released commands' lines.
  held.swap(m_held);
  for (const std::string& command : held) {
    Say("released " + QuoteBytes(command));
    Queue(m_model.Answer(command));
  }
  std::vector<std::string> replies;
  replies.swap(m_heldReplies);
  Queue(replies);
}

void CallClientSim::Announce() {
  Say("announce: API available");
  // Broadcast to every top-level window; whether the post succeeds is not checked.
  PostMessage(kHwndBroadcast, m_msgAttach, window(), kStatusApiAvailable);
}

LResult CallClientSim::OnCopyData(const Msg& message) {
  const auto* data = message.Get<CopyDataPayload>();
  if (data == nullptr) return 0;
  // Only the attached window's blocks are taken; zero tells the sender the block was refused.
  if (m_attached == 0 || message.wParam != m_attached) {
    Say("refused copydata from " + Hex(message.wParam) + " (not attached): " + QuoteBytes(data->bytes()));
    return 0;
  }
  m_received.push_back(data->bytes());
  Say("<- " + QuoteBytes(data->bytes()));
  const std::string text = TextOf(data->bytes());
  // Silence comes before the hold checks; -1 is never decremented, so it stays silent, while e.g.
  // 2 leaves two commands unanswered and the third is answered.
  if (m_silence != 0) {
    if (m_silence > 0) --m_silence;
    Say("   (silent)");
  } else if (!m_holdPrefix.empty() && StartsWithNoCase(U16(Untagged(text)), U16(m_holdPrefix))) {
    // The prefix is cleared, so only the first matching command is held; the match is
    // case-insensitive and ignores the "#<id>" tag.
    m_holdPrefix.clear();
    m_held.push_back(text);
    Say("   (held)");
  } else if (!m_holdReplyPrefix.empty() && StartsWithNoCase(U16(Untagged(text)), U16(m_holdReplyPrefix))) {
    m_holdReplyPrefix.clear();
    // The command is answered now; only its first line is kept back, and the remaining lines are
    // queued at once.
    CallClientModel::Lines lines = m_model.Answer(text);
    if (!lines.empty()) {
      m_heldReplies.push_back(lines.front());
      lines.erase(lines.begin());
    }
    Say("   (reply held)");
    Queue(lines);
  } else {
    Queue(m_model.Answer(text));
  }
  // Rerun so a waiting wait-command step can see the command just recorded.
  RunSteps();
  return 1;
}

// ---- Lines to the program -------------------------------------------------------------------

void CallClientSim::Notify(const std::string& line) { Queue(line); }

void CallClientSim::InjectError68(const std::string& text) {
  // Queued before m_attached is cleared, since Queue drops every line while nothing is attached;
  // e.g. empty text gives "ERROR 68", text "x" gives "ERROR 68 x".
  Queue("ERROR 68" + (text.empty() ? std::string() : " " + text));
  Say("attachment dropped");
  m_attached = 0;
}

void CallClientSim::Queue(const CallClientModel::Lines& lines) {
  for (const std::string& line : lines) Queue(line);
}

void CallClientSim::Queue(const std::string& line) {
  if (m_attached == 0) {
    Say("not attached, dropped: " + QuoteBytes(line));
    return;
  }
  // The target is fixed at queue time, so Flush sends to the window that was attached then.
  m_outgoing.push_back({m_attached, line});
  // Only one flush message is outstanding at a time; if the post fails the flag stays false and
  // the next Queue tries again.
  if (!m_flushPosted) m_flushPosted = PostMessage(window(), WM_SIM_FLUSH);
}

void CallClientSim::Flush() {
  // Cleared first, so a line queued during a send posts a new flush; that later flush may find the
  // queue already emptied by this loop.
  m_flushPosted = false;
  // Lines queued while a send waits (commands served meanwhile) join the end of the queue.
  while (!m_outgoing.empty()) {
    Outgoing next = std::move(m_outgoing.front());
    m_outgoing.pop_front();
    Say("-> " + QuoteBytes(next.line));
    std::string bytes = next.line;
    // Lines are sent with their terminating NUL.
    bytes.push_back('\0');
    const SendOutcome outcome = SendCopyData(next.target, window(), 0, bytes, m_options.sendTimeoutMs);
    // A timeout, a refusal or an unsupported send only skips that line; sending goes on with the
    // next one.
    if (outcome.ok()) continue;
    Say(std::string("   send failed: ") + StatusName(outcome.status));
    if (outcome.status == SendStatus::kPeerGone || outcome.status == SendStatus::kNoWindow) {
      // The program is gone: nothing more reaches it, and it must attach again.
      std::erase_if(m_outgoing, [&](const Outgoing& o) { return o.target == next.target; });
      if (m_attached == next.target) m_attached = 0;
    }
  }
}

// ---- The scenario -----------------------------------------------------------------------------

void CallClientSim::AddSteps(const std::vector<ScenarioStep>& steps) {
  m_steps.insert(m_steps.end(), steps.begin(), steps.end());
  // Before Start there is no window; Start then runs the steps.
  if (m_window) RunSteps();
}

void CallClientSim::RunSteps() {
  // A step's action can lead back here (a notification sent in-process); the outer run goes on.
  if (m_runningSteps || !m_window) return;
  m_runningSteps = true;
  bool ran = false;
  while (m_nextStep < m_steps.size() && m_window) {
    // A copy, so the step stays valid even if m_steps grows while it runs.
    const ScenarioStep step = m_steps[m_nextStep];
    if (IsWait(step.verb)) {
      // A wait that does not hold ends the run with m_nextStep still on it, so the next RunSteps
      // tests it again.
      if (!WaitHolds(step)) break;
    } else {
      Say("step " + step.source);
      Do(step);
    }
    ++m_nextStep;
    ran = true;
  }
  m_runningSteps = false;
  // Requiring `ran` stops later calls with no steps left, e.g. from each copydata, from reporting
  // the end again; steps added afterwards report it once more when they finish.
  if (ran && ScenarioDone() && m_onScenarioDone) m_onScenarioDone();
}

bool CallClientSim::WaitHolds(const ScenarioStep& step) {
  switch (step.verb) {
    case ScenarioVerb::kWait:
      // First visit arms the timer and logs the step; the timer sets m_waitElapsed and reruns, and
      // that visit clears both flags and passes. "wait 0" passes without a timer.
      if (m_waitElapsed || step.number == 0) {
        m_waitArmed = m_waitElapsed = false;
        return true;
      }
      if (!m_waitArmed) {
        Say("step " + step.source);
        m_waitArmed = true;
        SetTimer(window(), kWaitTimer, static_cast<uint32_t>(step.number));
      }
      return false;
    case ScenarioVerb::kWaitAttach:
      return m_attached != 0;
    case ScenarioVerb::kWaitCommand: {
      const std::vector<std::string> commands = Commands();
      // Scans from the cursor so each command satisfies at most one wait-command; e.g. with
      // commands "#1 PING" and "#2 GET USERSTATUS", cursor 0 and text "get", the match is at index
      // 1 and the cursor becomes 2.
      for (size_t i = m_commandCursor; i < commands.size(); ++i) {
        if (StartsWithNoCase(U16(Untagged(commands[i])), U16(step.text))) {
          m_commandCursor = i + 1;
          return true;
        }
      }
      return false;
    }
    case ScenarioVerb::kWaitCall: {
      const SimCall* call = m_model.FindCall(static_cast<int32_t>(step.number));
      // Exact comparison; the parser has already upper-cased the status word.
      return call != nullptr && call->status == step.word;
    }
    default:
      return true;
  }
}

void CallClientSim::Do(const ScenarioStep& step) {
  CallClientModel::Lines lines;
  std::string error;
  // The parser keeps call ids within 1..0x7FFFFFFF, so this cast preserves them.
  const auto id = static_cast<int32_t>(step.number);
  switch (step.verb) {
    case ScenarioVerb::kNotify:
      lines.push_back(step.text);
      break;
    case ScenarioVerb::kRing:
      error = m_model.Ring(id, step.handle, step.type, step.audio, &lines);
      break;
    case ScenarioVerb::kHangup:
      error = m_model.CallerHangsUp(id, &lines);
      break;
    case ScenarioVerb::kStatus:
      error = m_model.SetCallStatus(id, step.word, &lines);
      break;
    case ScenarioVerb::kUserStatus:
      if (m_model.SetUserStatus(step.word)) {
        // Reports the model's status after the change, not the step's word.
        lines.push_back("USERSTATUS " + m_model.UserStatus());
      } else {
        error = "\"" + step.word + "\" is no status the user can set";
      }
      break;
    case ScenarioVerb::kConnStatus:
      if (m_model.SetConnStatus(step.word)) {
        lines.push_back("CONNSTATUS " + step.word);
      } else {
        error = "\"" + step.word + "\" is no connection status";
      }
      break;
    case ScenarioVerb::kContact:
      if (m_model.SetUserProperty(step.handle, step.word, step.text)) {
        lines.push_back("USER " + step.handle + " " + step.word + " " + step.text);
      } else {
        error = "\"" + step.word + "\" is no user property that can be set";
      }
      break;
    case ScenarioVerb::kDevice:
      m_model.SetDevice(step.word, step.text);
      lines.push_back(step.word + " " + step.text);
      break;
    case ScenarioVerb::kError68:
      InjectError68(step.text);
      break;
    case ScenarioVerb::kSilence:
      SetSilence(step.number);
      break;
    case ScenarioVerb::kAttach:
      SetAttachScript(step.attach);
      break;
    case ScenarioVerb::kAnnounce:
      Announce();
      break;
    case ScenarioVerb::kAuthorize:
      Authorize();
      break;
    case ScenarioVerb::kHoldCommand:
      HoldCommand(step.text);
      break;
    case ScenarioVerb::kHoldReply:
      HoldReply(step.text);
      break;
    case ScenarioVerb::kRelease:
      Release();
      break;
    case ScenarioVerb::kDie:
      Say("dying");
      if (m_onDie) {
        m_onDie();
      } else {
        // With the window gone, the RunSteps loop stops before the next step.
        m_window.Destroy();
      }
      break;
    case ScenarioVerb::kQuit:
      Say("quitting");
      if (m_onQuit) {
        m_onQuit();
      } else {
        m_loop.PostQuit(0);
      }
      break;
    default:
      break;
  }
  // The error is logged before any lines the step produced are queued; those lines go out through
  // Queue and are dropped if nothing is attached.
  if (!error.empty()) Say("error: " + error);
  Queue(lines);
}

}  // namespace qav::sim
