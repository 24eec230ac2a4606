// A mail server that misbehaves on purpose (sim/programs/sim_stalling_smtp_server.py) on 127.0.0.1
// with a free port, in a process of its own that ends with this object: it never answers, drips
// its greeting a byte at a time, stalls once the message's end has arrived, answers MAIL FROM with
// endless continuation lines, sends lines without a reply code (as its greeting, after the first
// line of its EHLO reply, or during the message and then takes the mail late), greets with 421
// (busy) and goes, goes when the EHLO comes, or answers every step late and then takes the mail. It reports each step of a connection ("connected",
// "data-end", "accepted", "closed") so a test can time the client against them.
#pragma once

#include "tests/support/script_peer.h"

namespace qav::test {

enum class SmtpMisbehaviour {
  kSilent,
  kDrip,
  kStallAfterData,
  kEndlessReply,
  kCodelessGreeting,
  kCodelessEhloLines,
  kCodelessDataLines,
  kBusy,
  kHangUp,
  kLateReplies,
};

class StallingSmtpServer : public ScriptPeer {
 public:
  // `delayMs`: the pause between the greeting's bytes (kDrip), between continuation lines
  // (kEndlessReply) or lines without a code (kCodelessGreeting, kCodelessEhloLines), or before each
  // reply (kLateReplies); `endDelayMs`: before the reply to the message's end (kLateReplies,
  // kCodelessDataLines; -1: delayMs).
  explicit StallingSmtpServer(SmtpMisbehaviour mode, int delayMs = 1000, int endDelayMs = -1);
};

}  // namespace qav::test
