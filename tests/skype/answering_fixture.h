// The answering machine from end to end, as the tests that need all of it set it up: the simulated
// call client in a process of its own, with its audio peers on real loopback sockets; the
// dispatcher, the real link, the call machine and the recordings in this process; and the real
// audio thread. The GUI thread's loop runs on the virtual clock; the audio thread and the client's
// voices run eight times faster than real time. The recordings are read back by sox.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_driver.h"
#include "audio/playback_notice.h"
#include "audio/wave_mem_file.h"
#include "calls/call.h"
#include "calls/call_audio_requests.h"
#include "calls/call_collection.h"
#include "calls/call_fsm_states.h"
#include "calls/conversation.h"
#include "calls/conversation_collection.h"
#include "calls/conversation_data_file.h"
#include "calls/message.h"
#include "calls/message_collection.h"
#include "calls/recording_file_names.h"
#include "foundation/settings.h"
#include "foundation/settings_folders.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/wave_format.h"
#include "platform/window.h"
#include "skype/dispatcher/skype_msg_hndl.h"
#include "skype/link/skype_client_info.h"
#include "skype/link/stl_transport.h"
#include "skype/link/user.h"
#include "skype/link/user_collection.h"
#include "tests/skype/fat_name_stand_in.h"
#include "tests/skype/link_sign_in.h"
#include "tests/skype/recording_host.h"
#include "tests/support/call_model_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/exfat_mount.h"
#include "tests/support/pump.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/temp_dir.h"

namespace answering {

using qav::test::CallModelFixture;
using qav::test::ChildProcess;

constexpr double kSpeed = 8.0;
constexpr double kCallerVoiceSeconds = 3.0;
constexpr double kGreetingSeconds = 0.5;

// Runs a shell command and returns what it printed (standard output and error).
inline std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

inline std::string Quote(const std::string& path) { return "'" + path + "'"; }

// A number that sox prints after `label`.
inline double SoxValue(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  return at == std::string::npos ? -1 : std::atof(text.c_str() + text.find(':', at) + 1);
}

// The commands the client received, in order, without their "#n " and their NUL.
inline std::vector<std::string> ReceivedCommands(const std::vector<std::string>& transcript) {
  std::vector<std::string> commands;
  for (const std::string& line : transcript) {
    if (!line.starts_with("<- \"") || !line.ends_with("\\0\"")) continue;
    std::string text = line.substr(4, line.size() - 4 - 3);
    std::string unquoted;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size()) ++i;
      unquoted += text[i];
    }
    if (unquoted.starts_with("#")) unquoted = unquoted.substr(unquoted.find(' ') + 1);
    commands.push_back(unquoted);
  }
  return commands;
}

// The greetings as the application builds them when the user becomes known: here half a second of
// a 1000 Hz tone at 44100 Hz, for contacts and other callers alike.
class GreetingHost : public qav::test::RecordingHost {
 public:
  explicit GreetingHost(qav::test::RecordingCallMachineHost& machineHost) : machineHost_(machineHost) {}
  int LoadGreetingMemFileBuddy() override {
    machineHost_.contactsGreeting = Tone();
    return 1;
  }
  int LoadGreetingMemFileNonBuddy() override {
    machineHost_.otherCallersGreeting = Tone();
    return 1;
  }

  static std::shared_ptr<CWaveMemFile> Tone(double seconds = kGreetingSeconds) {
    auto greeting = std::make_shared<CWaveMemFile>();
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = 88200;
    greeting->SetFormat(&format);
    std::vector<int16_t> samples(static_cast<size_t>(44100 * seconds));
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 44100));
    }
    greeting->GetFile()->Write(samples.data(), samples.size() * 2);
    greeting->GetFile()->SeekToBegin();
    return greeting;
  }

 private:
  qav::test::RecordingCallMachineHost& machineHost_;
};

class AnsweringEndToEndTest : public CallModelFixture {
 protected:
  static constexpr const char* kUserSettings =
      "[Settings]\nSecB4AnsweringOnline=0\nAudioFileRecordingFormat=0\nAudioFileRecordingQuality=1\n"
      "GreetingTextMsg=Hello from QAV\nRecConvAudioNotificationAllowed=0\n"
      "RecConvTextNotificationStartAllowed=0\n";

  void SetUp() override {
    CallModelFixture::SetUp();
    SetCallAudioRequests(nullptr);  // the real audio thread, not the fixture's double
    SetInstalledSkypeVersion(0x03080000);
    std::filesystem::create_directories(temp_.path() + "/QAV/owner.one");
    ASSERT_TRUE(qav::test::WriteFileBytes(temp_.path() + "/QAV/owner.one/QAV.ini", kUserSettings));
    CSettingsHooks hooks;
    hooks.currentUserHandle = [] { return GetCurrentUserHandleCopy(); };
    SetSettingsHooks(hooks);
    callerWav_ = temp_.File("caller.wav");
    ASSERT_EQ(std::system(("sox -q -n -r 16000 -c 1 -b 16 " + Quote(callerWav_) + " synth " +
                           std::to_string(kCallerVoiceSeconds) + " sine 440 vol 0.5")
                              .c_str()),
              0);
    ASSERT_EQ(audioDriver_.Start(audioClock_), 1);
    g_pAudioDriver = &audioDriver_;
  }
  void TearDown() override {
    if (dispatcher_) dispatcher_->Shutdown();
    dispatcher_.reset();
    g_pAudioDriver = nullptr;
    SetSettingsHooks({});
    CallModelFixture::TearDown();
  }

  // The helpers below report a failure to their caller, who stops the test there (ASSERT_TRUE):
  // nothing after a failed step reaches for a call or a message that may not be there.

  // The program starts its link and waits until the client's user is its current user.
  testing::AssertionResult StartProgram(const std::u16string& user = u"owner.one") {
    dispatcher_ = std::make_unique<CSkypeMsgHndl>(virtualLoop.loop(), host_);
    return qav::test::StartLinkUntilSignedIn(
        *dispatcher_, virtualLoop.loop(), [this](const std::function<bool()>& done) { return ServeUntil(done); }, user);
  }
  // The client in a process of its own, ready, and the program attached to it.
  testing::AssertionResult StartClientAndProgram(ChildProcess& client, const std::u16string& user = u"owner.one") {
    if (!client.started()) return testing::AssertionFailure() << "the client does not start";
    if (!client.WaitForLine("ready ")) return testing::AssertionFailure() << "the client never got ready";
    return StartProgram(user);
  }
  // Ends it as the program's exit does.
  void StopProgram() {
    dispatcher_->Shutdown();
    dispatcher_.reset();
  }

  // Serves the GUI loop until `done` holds, at most 20 s.
  bool ServeUntil(const std::function<bool()>& done) { return qav::test::PumpUntil(virtualLoop, done, 20000); }
  bool ClientSays(ChildProcess& client, const std::string& prefix) {
    return client.WaitForLine(prefix, [&] { virtualLoop.RunUntilIdle(); }, virtualLoop.loop().PollFd(), 20000)
        .has_value();
  }
  // Waits until the client has received a command that holds `text`.
  bool ClientReceives(ChildProcess& client, const std::string& text) {
    for (;;) {
      const std::optional<std::string> line =
          client.WaitForLine("<- ", [&] { virtualLoop.RunUntilIdle(); }, virtualLoop.loop().PollFd(), 20000);
      if (!line) return false;
      if (line->find(text) != std::string::npos) return true;
    }
  }
  int32_t StateOf(int32_t callId) {
    const CCall* call = g_CallCollection.Get(callId);
    return call ? call->GetState() : -1;
  }
  std::string MessagesFolder() { return qav::U8(g_MessageCollection.GetMessagesFolder()); }
  // True when one line the program logged holds every one of `parts`.
  bool Logged(std::initializer_list<std::u16string_view> parts) const {
    for (const auto& line : log.Lines()) {
      if (std::ranges::all_of(parts, [&](std::u16string_view part) {
            return line.message.find(part) != std::u16string::npos;
          })) {
        return true;
      }
    }
    return false;
  }

  // The call's voice message and conversation; null when the call (or what is asked for) is gone.
  static const CMessage* MessageOf(int32_t callId) {
    const CCall* call = g_CallCollection.Get(callId);
    return call ? call->GetMessage() : nullptr;
  }
  static CConversation* ConversationOf(int32_t callId) {
    const CCall* call = g_CallCollection.Get(callId);
    return call ? call->GetConversation() : nullptr;
  }

  // A ringing call (of the client's call `type`, when one is named) that the machine has all it
  // needs to decide on, its answer timer running.
  testing::AssertionResult RingUntilTimed(ChildProcess& client, int32_t callId, const std::string& caller,
                                          const std::string& type = "") {
    const std::string typeWord = type.empty() ? "" : " " + type;
    client.WriteLine("ring " + std::to_string(callId) + " " + caller + typeWord + " audio=" + callerWav_);
    if (!ServeUntil([&] {
          const CCall* call = g_CallCollection.Get(callId);
          return call && call->GetState() == ST_WAIT_ANSWERING_TIMER_EXPIRE && call->IsCallInfoComplete();
        })) {
      return testing::AssertionFailure() << "call " << callId << " never waited for its answer (state "
                                         << StateOf(callId) << ")";
    }
    return testing::AssertionSuccess();
  }
  // A call rings, the timer of 0 s answers it, and the greeting and the recording start.
  testing::AssertionResult RingAndAnswer(ChildProcess& client, int32_t callId, const std::string& caller,
                                         const std::string& type = "") {
    if (testing::AssertionResult timed = RingUntilTimed(client, callId, caller, type); !timed) return timed;
    virtualLoop.AdvanceMs(10);
    if (!ServeUntil([&] { return StateOf(callId) == ST_MESSAGE_RECORDING; })) {
      return testing::AssertionFailure() << "call " << callId << " never recorded its message (state "
                                         << StateOf(callId) << ")";
    }
    if (!ClientSays(client, "audio " + std::to_string(callId) + " input PORT=")) {
      return testing::AssertionFailure() << "the client never sent call " << callId << " to the program";
    }
    return testing::AssertionSuccess();
  }
  // The file the voice message being recorded is written into: the one under a temporary name that
  // no listed message has kept as its own (a message whose final name the folder refused keeps its
  // temporary name, and the next one records under another). Empty while there is none.
  std::string RecordingFile() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(MessagesFolder(), error)) {
      const std::u16string name = qav::U16(entry.path().filename().string());
      if (!entry.is_regular_file(error) || !name.starts_with(kVoiceMessageTemporaryBase)) continue;
      bool kept = false;
      for (const CMessage* message : g_MessageCollection.GetMessages()) kept |= message->GetFileName() == name;
      if (!kept) return entry.path().string();
    }
    return {};
  }
  // Waits until the voice message being recorded (into `file`, when one is named) holds `seconds`
  // of the caller (16 kHz, 16-bit mono WAV: 32000 bytes a second after the 44 bytes of header).
  testing::AssertionResult WaitForVoice(double seconds, const std::string& file = "") {
    std::string recording;
    if (!ServeUntil([&] {
          recording = file.empty() ? RecordingFile() : MessagesFolder() + file;
          std::error_code error;
          const uintmax_t size = recording.empty() ? 0 : std::filesystem::file_size(recording, error);
          return !error && size >= 44 + seconds * 32000;
        })) {
      return testing::AssertionFailure() << "the caller's voice never reached "
                                         << (recording.empty() ? "a recording" : recording);
    }
    return testing::AssertionSuccess();
  }
  // The caller hangs up, and the program has finished the message.
  testing::AssertionResult HangUp(ChildProcess& client, int32_t callId) {
    client.WriteLine("hangup " + std::to_string(callId));
    if (!ServeUntil([&] { return StateOf(callId) == ST_CALL_DONE; })) {
      return testing::AssertionFailure() << "call " << callId << " never ended (state " << StateOf(callId) << ")";
    }
    if (!ClientReceives(client, "ALTER CALL " + std::to_string(callId) + " SET_INPUT SOUNDCARD")) {
      return testing::AssertionFailure() << "call " << callId << " was never given back to the sound card";
    }
    return testing::AssertionSuccess();
  }

  // The commands the client has received since its transcript held `from` lines, read so far.
  static std::vector<std::string> CommandsSince(const ChildProcess& client, size_t from) {
    return ReceivedCommands({client.AllLines().begin() + static_cast<long>(from), client.AllLines().end()});
  }
  static size_t CountStartingWith(const std::vector<std::string>& commands, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(commands.begin(), commands.end(),
                                             [&](const std::string& c) { return c.starts_with(prefix); }));
  }
  // The voice message's file read back: its length in seconds by soxi, and the caller's 440 Hz in it.
  static void ExpectCallersVoice(const CMessage& message, double atLeastSeconds) {
    const std::string path = qav::U8(message.GetFilePath());
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const double seconds = std::atof(Output("soxi -D " + Quote(path)).c_str());
    EXPECT_GE(seconds, atLeastSeconds) << path;
    EXPECT_EQ(message.GetDuration(), static_cast<int32_t>(std::ceil(seconds))) << path;
    const std::string voice = Output("sox " + Quote(path) + " -n trim 0 1 stat");
    EXPECT_NEAR(SoxValue(voice, "Rough   frequency"), 440, 20) << voice;
  }

  struct Listed {
    std::u16string caller;
    int64_t time;
    int32_t duration;
    bool seen;
    int64_t size;
    bool operator==(const Listed&) const = default;
  };
  static std::vector<Listed> ListedMessages() {
    std::vector<Listed> listed;
    for (const CMessage* m : g_MessageCollection.GetMessages()) {
      listed.push_back({m->GetUser()->GetHandle(), m->GetTimeOfCall(), m->GetDuration(), m->IsSeen(), m->GetSize()});
    }
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.caller < b.caller; });
    return listed;
  }
  static std::vector<std::u16string> ListedConversations() {
    std::vector<std::u16string> listed;
    for (const CConversation* c : g_ConversationCollection.GetConversations()) {
      std::u16string handles, names;
      c->GetPartnerNames(handles, names);
      listed.push_back(c->GetAudioFileName() + u" " + qav::Format(u"%d", c->GetDuration()) + u" " + handles);
    }
    return listed;
  }

  // The program's data in `dataRoot` (as portable mode keeps it on a removable drive), the signed-in
  // user and the callers with handles of the form "live:name", which FAT and exFAT refuse in names
  // as they stand: the user's settings, messages and conversations folders and every message get
  // names the drive takes, and everything lists again after a restart with its caller, time, length
  // and mark.
  void RecordLiveHandlesAndListThemAgain(const std::string& dataRoot) {
    qav::test::ScopedEnv dataOnTheDrive{"QAV_DATA_DIR", dataRoot};
    const std::string program = dataRoot + "/QAV/";
    std::filesystem::create_directories(program + "live%3Ame");
    ASSERT_TRUE(qav::test::WriteFileBytes(program + "live%3Ame/QAV.ini",
                                          std::string(kUserSettings) + "ConversationAutoRecordMode=1\n"));

    ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin", "--user", "live:me"});
    ASSERT_TRUE(StartClientAndProgram(client, u"live:me"));
    EXPECT_EQ(qav::U8(GetUserIniPath()), program + "live%3Ame/QAV.ini");
    EXPECT_EQ(g_ConversationAutoRecordMode, 1);  // the user's settings were read from there
    EXPECT_EQ(MessagesFolder(), program + "My Received Voice Messages/live%3Ame/");

    for (const auto& [id, caller] : {std::pair{1401, "live:bob"}, std::pair{1402, "live:carol"}}) {
      ASSERT_TRUE(RingAndAnswer(client, id, caller));
      ASSERT_TRUE(WaitForVoice(kCallerVoiceSeconds - kGreetingSeconds));
      ASSERT_TRUE(HangUp(client, id));
    }
    ASSERT_EQ(g_MessageCollection.GetCount(), 2u);
    for (CMessage* message : g_MessageCollection.GetMessages()) {
      const std::string name = qav::U8(message->GetFileName());
      EXPECT_TRUE(name.starts_with(qav::U8(u"live%3A" + message->GetUser()->GetHandle().substr(5)) + ".")) << name;
      ExpectCallersVoice(*message, kCallerVoiceSeconds - kGreetingSeconds);
      if (message->GetUser()->GetHandle() == u"live:bob") message->SetSeen(true);
    }

    // The user picks a call up, and its conversation is recorded on the drive too.
    ASSERT_TRUE(RingUntilTimed(client, 1403, "live:dave"));
    client.WriteLine("status 1403 INPROGRESS");
    ASSERT_TRUE(ServeUntil([&] { return StateOf(1403) == ST_CONV_RECORDING; }));
    const std::string conversationFile = qav::U8(g_ConversationCollection.GetConversationsFolder() +
                                                 g_CallCollection.Get(1403)->GetConversation()->GetAudioFileName());
    EXPECT_TRUE(conversationFile.starts_with(program + "My Recorded Conversations/live%3Ame/")) << conversationFile;
    ASSERT_TRUE(ServeUntil([&] {
      std::error_code error;
      return std::filesystem::file_size(conversationFile, error) > 44 + 32000 && !error;
    }));
    client.WriteLine("hangup 1403");
    ASSERT_TRUE(ServeUntil([&] { return StateOf(1403) == ST_CALL_DONE; }));

    const std::vector<Listed> messages = ListedMessages();
    const std::vector<std::u16string> conversations = ListedConversations();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].caller, u"live:bob");
    EXPECT_TRUE(messages[0].seen);
    EXPECT_EQ(messages[1].caller, u"live:carol");
    EXPECT_FALSE(messages[1].seen);
    ASSERT_EQ(conversations.size(), 1u);
    EXPECT_TRUE(conversations[0].ends_with(u" live:dave")) << qav::U8(conversations[0]);
    StopProgram();
    ASSERT_TRUE(StartProgram(u"live:me"));
    EXPECT_EQ(ListedMessages(), messages);
    EXPECT_EQ(ListedConversations(), conversations);
    StopProgram();
  }

  qav::test::ScopedEnv desktop_{"QAV_DESKTOP_DIR", temp_.File("desktop")};
  qav::test::ScopedEnv registry_{"QAV_REGISTRY_DIR", temp_.File("registry")};
  qav::test::ScopedEnv sound_{"QAV_SOUND_DEVICE", "virtual"};
  qav::test::ScopedEnv speed_{"QAV_SIM_AUDIO_SPEED", std::to_string(kSpeed)};
  qav::test::ScopedEnv heard_{"QAV_SIM_AUDIO_RECORD_DIR", temp_.path()};
  // What the user's speakers play (set before the audio thread starts, which reads it).
  qav::test::ScopedEnv speaker_{"QAV_VIRTUAL_SPEAKER_FILE", temp_.File("speaker.raw")};
  qav::ScaledClock audioClock_{kSpeed};
  CAudioDriver audioDriver_;
  GreetingHost host_{machineHost};
  std::unique_ptr<CSkypeMsgHndl> dispatcher_;
  std::string callerWav_;
};

}  // namespace answering
