/*
 * Starts the misbehaving SMTP script through ScriptPeer. It translates the chosen mode into the
 * script's --mode word and the delays from milliseconds into seconds.
 */
#include "tests/support/stalling_smtp_server.h"

#include <string>

namespace qav::test {

namespace {

const char* ModeName(SmtpMisbehaviour mode) {
  switch (mode) {
    case SmtpMisbehaviour::kSilent: return "silent";
    case SmtpMisbehaviour::kDrip: return "drip";
    case SmtpMisbehaviour::kStallAfterData: return "stall-data";
    case SmtpMisbehaviour::kEndlessReply: return "endless";
    case SmtpMisbehaviour::kCodelessGreeting: return "codeless-greeting";
    case SmtpMisbehaviour::kCodelessEhloLines: return "codeless-ehlo";
    case SmtpMisbehaviour::kCodelessDataLines: return "codeless-data";
    case SmtpMisbehaviour::kBusy: return "busy";
    case SmtpMisbehaviour::kHangUp: return "hang-up";
    case SmtpMisbehaviour::kLateReplies: return "late";
  }
  // Reached only for a value outside the listed enumerators.
  return "silent";
}

}  // namespace

// Delays become decimal seconds through std::to_string, e.g. 1500 ms becomes "1.500000". An
// endDelayMs of -1 reuses delayMs.
StallingSmtpServer::StallingSmtpServer(SmtpMisbehaviour mode, int delayMs, int endDelayMs)
    : ScriptPeer(QAV_SIM_STALLING_SMTP_SERVER,
                 {"--mode", ModeName(mode), "--delay", std::to_string(delayMs / 1000.0), "--end-delay",
                  std::to_string((endDelayMs < 0 ? delayMs : endDelayMs) / 1000.0)}) {}

}  // namespace qav::test
