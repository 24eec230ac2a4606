/*
 * Turns scenario text into ScenarioStep values. ParseScenario cuts the text into lines, skips
 * blank and "#" lines, and hands every other line to ParseScenarioStep. That function looks up the
 * first word in kVerbs, then reads that verb's arguments with NextWord and ReadNumber. Attach
 * script words go through the kScripts table in both directions. Every failure goes through Fail,
 * which sets the message and returns false, so a parser can end with `return Fail(...)`.
 */
#include "sim/call_client_scenario.h"

#include <array>
#include <utility>

#include "platform/text.h"
#include "sim/call_client_call.h"

namespace qav::sim {

namespace {

// Word-to-script table used both ways; it lists each of the five AttachScript values once, so
// AttachScriptName finds every one of them.
constexpr std::array<std::pair<std::string_view, AttachScript>, 5> kScripts = {{
    {"success", AttachScript::kSuccess},
    {"pending", AttachScript::kPending},
    {"refused", AttachScript::kRefused},
    {"not-available", AttachScript::kNotAvailable},
    {"silence", AttachScript::kSilence},
}};

// Maps each step's first word to its verb; the match is exact and case-sensitive, so "Wait" is an
// unknown step.
constexpr std::array<std::pair<std::string_view, ScenarioVerb>, 22> kVerbs = {{
    {"wait", ScenarioVerb::kWait},
    {"wait-attach", ScenarioVerb::kWaitAttach},
    {"wait-command", ScenarioVerb::kWaitCommand},
    {"wait-call", ScenarioVerb::kWaitCall},
    {"notify", ScenarioVerb::kNotify},
    {"ring", ScenarioVerb::kRing},
    {"hangup", ScenarioVerb::kHangup},
    {"status", ScenarioVerb::kStatus},
    {"user-status", ScenarioVerb::kUserStatus},
    {"conn-status", ScenarioVerb::kConnStatus},
    {"contact", ScenarioVerb::kContact},
    {"device", ScenarioVerb::kDevice},
    {"error68", ScenarioVerb::kError68},
    {"silence", ScenarioVerb::kSilence},
    {"attach", ScenarioVerb::kAttach},
    {"announce", ScenarioVerb::kAnnounce},
    {"authorize", ScenarioVerb::kAuthorize},
    {"hold-command", ScenarioVerb::kHoldCommand},
    {"hold-reply", ScenarioVerb::kHoldReply},
    {"release", ScenarioVerb::kRelease},
    {"die", ScenarioVerb::kDie},
    {"quit", ScenarioVerb::kQuit},
}};

// Splits off the first blank-separated word; `rest` is what follows, leading blanks removed.
std::string_view NextWord(std::string_view* rest) {
  // Example: with rest "  ring 3 bob", start skips to 2 and end stops at 6, so the word is "ring"
  // and rest becomes "3 bob"; a rest of only blanks gives an empty word and an empty rest.
  size_t start = 0;
  while (start < rest->size() && IsBlank(static_cast<char16_t>((*rest)[start]))) ++start;
  size_t end = start;
  while (end < rest->size() && !IsBlank(static_cast<char16_t>((*rest)[end]))) ++end;
  std::string_view word = rest->substr(start, end - start);
  size_t next = end;
  while (next < rest->size() && IsBlank(static_cast<char16_t>((*rest)[next]))) ++next;
  *rest = rest->substr(next);
  return word;
}

bool ReadNumber(std::string_view word, int64_t low, int64_t high, int64_t* number) {
  // Digits only, so a sign, a blank or a missing (empty) argument fails before ParseInt64 is
  // asked; on any failure `number` is left untouched.
  if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos) return false;
  std::optional<int64_t> value = ParseInt64(word);
  // Both bounds are inclusive.
  if (!value || *value < low || *value > high) return false;
  *number = *value;
  return true;
}

bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

}  // namespace

std::optional<AttachScript> ParseAttachScript(std::string_view word) {
  for (const auto& [name, script] : kScripts) {
    if (name == word) return script;
  }
  return std::nullopt;
}

std::string_view AttachScriptName(AttachScript script) {
  for (const auto& [name, s] : kScripts) {
    if (s == script) return name;
  }
  // Reached only for a value not listed in kScripts.
  return "";
}

bool ParseScenarioStep(std::string_view line, ScenarioStep* step, std::string* error) {
  *step = ScenarioStep();
  step->source = Trim(line);
  std::string_view rest = step->source;
  const std::string_view verbWord = NextWord(&rest);
  bool known = false;
  for (const auto& [name, verb] : kVerbs) {
    if (name == verbWord) {
      step->verb = verb;
      known = true;
    }
  }
  // ParseScenario never passes an empty line, but a direct caller with a blank line lands here
  // with an empty verb word.
  if (!known) return Fail(error, "unknown step \"" + std::string(verbWord) + "\"");
  const std::string verb(verbWord);
  auto callId = [&](std::string_view word) {
    // Call ids must lie in 1..0x7FFFFFFF, which keeps them within int32_t for the cast Do makes;
    // the id is stored in step->number.
    return ReadNumber(word, 1, 0x7FFFFFFF, &step->number) ? true : Fail(error, verb + ": a call id (1 or more) is needed");
  };
  // Used by verbs with a fixed argument count: any leftover word fails and is quoted in the
  // message.
  auto nothingMore = [&] { return rest.empty() ? true : Fail(error, verb + ": unexpected \"" + std::string(rest) + "\""); };

  switch (step->verb) {
    case ScenarioVerb::kWait:
      // 0 to 86,400,000 ms (24 h); "wait 0" is accepted and passes at once when run.
      if (!ReadNumber(NextWord(&rest), 0, 24LL * 3600 * 1000, &step->number)) {
        return Fail(error, "wait: a number of milliseconds is needed");
      }
      return nothingMore();
    case ScenarioVerb::kWaitAttach:
    case ScenarioVerb::kAnnounce:
    case ScenarioVerb::kAuthorize:
    case ScenarioVerb::kRelease:
    case ScenarioVerb::kDie:
    case ScenarioVerb::kQuit:
      return nothingMore();
    case ScenarioVerb::kWaitCommand:
    case ScenarioVerb::kHoldCommand:
    case ScenarioVerb::kHoldReply:
    case ScenarioVerb::kNotify:
      // These keep the whole rest of the line, inner blanks included; only leading blanks were
      // stripped by NextWord.
      if (rest.empty()) return Fail(error, verb + ": a line is needed");
      step->text = std::string(rest);
      return true;
    case ScenarioVerb::kWaitCall:
    case ScenarioVerb::kStatus:
      if (!callId(NextWord(&rest))) return false;
      // Upper-cased so "ringing" is accepted; IsSimCallStatus decides which words count.
      step->word = ToUpperAscii(NextWord(&rest));
      if (!IsSimCallStatus(step->word)) return Fail(error, verb + ": a call status (RINGING, INPROGRESS, ...) is needed");
      return nothingMore();
    case ScenarioVerb::kHangup:
      if (!callId(NextWord(&rest))) return false;
      return nothingMore();
    case ScenarioVerb::kRing: {
      if (!callId(NextWord(&rest))) return false;
      step->handle = std::string(NextWord(&rest));
      if (step->handle.empty()) return Fail(error, "ring: the caller's handle is needed");
      // INCOMING_P2P unless an option names a type; options come in any order and a later one
      // replaces an earlier one, e.g. "ring 2 bob audio=hi.wav incoming_pstn" gives type
      // INCOMING_PSTN and audio "hi.wav".
      step->type = "INCOMING_P2P";
      while (!rest.empty()) {
        const std::string_view option = NextWord(&rest);
        // A bare "audio=" (six characters) falls through to the error branch.
        if (option.rfind("audio=", 0) == 0 && option.size() > 6) {
          step->audio = std::string(option.substr(6));
        } else if (ToUpperAscii(option) == "INCOMING_P2P" || ToUpperAscii(option) == "INCOMING_PSTN") {
          step->type = ToUpperAscii(option);
        } else {
          return Fail(error, "ring: \"" + std::string(option) + "\" is neither INCOMING_P2P, INCOMING_PSTN nor audio=<file>");
        }
      }
      return true;
    }
    case ScenarioVerb::kUserStatus:
    case ScenarioVerb::kConnStatus:
      step->word = ToUpperAscii(NextWord(&rest));
      if (step->word.empty()) return Fail(error, verb + ": a status is needed");
      return nothingMore();
    case ScenarioVerb::kContact:
      step->handle = std::string(NextWord(&rest));
      step->word = ToUpperAscii(NextWord(&rest));
      if (step->handle.empty() || step->word.empty()) return Fail(error, "contact: a handle and a property are needed");
      step->text = std::string(rest);  // the value, possibly empty
      return true;
    case ScenarioVerb::kDevice:
      // Upper-cased first, so "audio_in" is accepted; the rest of the line, possibly empty, is the
      // device name.
      step->word = ToUpperAscii(NextWord(&rest));
      if (step->word != "AUDIO_IN" && step->word != "AUDIO_OUT" && step->word != "VIDEO_IN") {
        return Fail(error, "device: AUDIO_IN, AUDIO_OUT or VIDEO_IN is needed");
      }
      step->text = std::string(rest);
      return true;
    case ScenarioVerb::kError68:
      // Any rest, including none, is taken as the text.
      step->text = std::string(rest);
      return true;
    case ScenarioVerb::kSilence: {
      const std::string_view what = NextWord(&rest);
      if (what == "on") {
        // The number doubles as the mode: -1 stays silent until told otherwise, 0 ends silence,
        // and 1 to 1,000,000 counts commands to leave unanswered.
        step->number = -1;
      } else if (what == "off") {
        step->number = 0;
      } else if (!ReadNumber(what, 1, 1'000'000, &step->number)) {
        return Fail(error, "silence: on, off or a number of commands is needed");
      }
      return nothingMore();
    }
    case ScenarioVerb::kAttach: {
      std::optional<AttachScript> script = ParseAttachScript(NextWord(&rest));
      if (!script) return Fail(error, "attach: success, pending, refused, not-available or silence is needed");
      step->attach = *script;
      return nothingMore();
    }
  }
  // Reached only for a verb value that none of the cases above handle.
  return Fail(error, "unknown step");
}

bool ParseScenario(std::string_view text, std::vector<ScenarioStep>* steps, std::string* error) {
  steps->clear();
  int lineNumber = 0;
  size_t at = 0;
  while (at <= text.size()) {
    // With no newline left, find gives npos, clamped to the text's end, so the last line is read
    // too; `at` then passes size() and the loop ends. Text ending in "\n" yields one more empty
    // line, which is skipped.
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = Trim(text.substr(at, end - at));
    // Blank and comment lines still count, so reported numbers match the text's own lines;
    // trimming first lets an indented "#" start a comment.
    ++lineNumber;
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    ScenarioStep step;
    std::string why;
    if (!ParseScenarioStep(line, &step, &why)) {
      *error = "line " + std::to_string(lineNumber) + ": " + why;
      return false;
    }
    steps->push_back(std::move(step));
  }
  return true;
}

}  // namespace qav::sim
