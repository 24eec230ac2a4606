// The answering machine from end to end, on the set-up of tests/skype/answering_fixture.h: the
// simulated call client in a process of its own, the program's link, call machine and recordings
// here, the real audio thread, and the recordings read back by sox.
#include "tests/skype/answering_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "skype/link/skype_transport.h"
#include "skype/link/skype_vocabulary.h"
#include "tests/support/small_tmpfs.h"

namespace {

using namespace answering;
using qav::test::ChildProcess;

TEST_F(AnsweringEndToEndTest, ACallIsAnsweredGreetedAndRecordedAndTheListLoadsAgain) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));
  const size_t before = client.AllLines().size();

  ASSERT_TRUE(RingAndAnswer(client, 1234, "caller1"));
  // The caller speaks for 3 s from the moment the call is connected; the half second of greeting
  // is not recorded, so 2.5 s of the voice reach the file. Wait until they have (the audio thread
  // writes as it goes), then the caller hangs up.
  ASSERT_TRUE(WaitForVoice(kCallerVoiceSeconds - kGreetingSeconds));
  ASSERT_TRUE(HangUp(client, 1234));

  // On the wire: the answer; once the call is in progress its output to p1 and its input from
  // p2, the text greeting; and the sound card back at the end.
  const std::vector<std::string> transcript(client.AllLines().begin() + static_cast<long>(before),
                                            client.AllLines().end());
  std::vector<std::string> calls;
  for (const std::string& command : ReceivedCommands(transcript)) {
    if (command.starts_with("ALTER CALL 1234") || command.starts_with("MESSAGE ")) calls.push_back(command);
  }
  ASSERT_EQ(calls.size(), 7u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[0], "ALTER CALL 1234 ANSWER");
  EXPECT_EQ(calls[1], "ALTER CALL 1234 STOP_VIDEO_SEND");
  EXPECT_TRUE(calls[2].starts_with("ALTER CALL 1234 SET_OUTPUT PORT=\"")) << calls[2];
  EXPECT_TRUE(calls[3].starts_with("ALTER CALL 1234 SET_INPUT PORT=\"")) << calls[3];
  EXPECT_NE(calls[2].substr(31), calls[3].substr(30));
  EXPECT_EQ(calls[4], "MESSAGE caller1 Hello from QAV");
  EXPECT_EQ(calls[5], "ALTER CALL 1234 SET_OUTPUT SOUNDCARD=\"default\"");
  EXPECT_EQ(calls[6], "ALTER CALL 1234 SET_INPUT SOUNDCARD=\"default\"");
  size_t inprogress = 0, output = 0;
  for (size_t i = 0; i < transcript.size(); ++i) {
    if (transcript[i].find("CALL 1234 STATUS INPROGRESS") != std::string::npos && inprogress == 0) inprogress = i;
    if (transcript[i].find("SET_OUTPUT PORT=") != std::string::npos && output == 0) output = i;
  }
  EXPECT_LT(inprogress, output);

  // The file has the caller's voice, and its name the file's length.
  ASSERT_EQ(g_MessageCollection.GetCount(), 1u);
  const CMessage* message = g_MessageCollection.GetMessages()[0];
  const std::string path = qav::U8(message->GetFilePath());
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_FALSE(std::filesystem::exists(MessagesFolder() + "lastvoicemsg.wav"));
  const double seconds = std::atof(Output("soxi -D " + Quote(path)).c_str());
  EXPECT_GE(seconds, 2.5);
  EXPECT_EQ(message->GetDuration(), static_cast<int32_t>(std::ceil(seconds)));
  const std::optional<VoiceMessageFileName> name = ParseVoiceMessageFileName(message->GetFileName());
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->caller, u"caller1");
  EXPECT_EQ(name->duration, message->GetDuration());
  EXPECT_FALSE(name->seen);
  const std::string voice = Output("sox " + Quote(path) + " -n trim 0 2 stat");
  EXPECT_NEAR(SoxValue(voice, "Rough   frequency"), 440, 20) << voice;
  EXPECT_GT(SoxValue(voice, "Maximum amplitude"), 0.4) << voice;
  // The caller heard the greeting first.
  const std::string heard = Output("sox " + Quote(temp_.File("call-1234-input.wav")) + " -n trim 0 0.4 stat");
  EXPECT_NEAR(SoxValue(heard, "Rough   frequency"), 1000, 50) << heard;

  // Telephone numbers get the spoken greeting but never a chat text.
  for (const auto& [id, number] : {std::pair{1236, "+4930123"}, std::pair{1238, "0049301234"}}) {
    const size_t from = client.AllLines().size();
    ASSERT_TRUE(RingAndAnswer(client, id, number, "INCOMING_PSTN"));
    ASSERT_TRUE(WaitForVoice(1));
    ASSERT_TRUE(HangUp(client, id));
    for (const std::string& command : ReceivedCommands({client.AllLines().begin() + static_cast<long>(from),
                                                        client.AllLines().end()})) {
      EXPECT_FALSE(command.starts_with("MESSAGE ")) << command;
    }
  }

  // A call the user picks up, and records.
  client.WriteLine("ring 1240 caller2 audio=" + callerWav_);
  ASSERT_TRUE(ServeUntil([&] { return StateOf(1240) == ST_WAIT_ANSWERING_TIMER_EXPIRE; }));
  client.WriteLine("status 1240 INPROGRESS");
  ASSERT_TRUE(ServeUntil([&] { return StateOf(1240) == ST_CALL_INPROGRESS; }));
  ASSERT_TRUE(dispatcher_->PostRecordConversation(1240, true));
  ASSERT_TRUE(ServeUntil([&] { return StateOf(1240) == ST_CONV_RECORDING; }));
  ASSERT_TRUE(ClientSays(client, "audio 1240 input"));
  ASSERT_TRUE(ServeUntil([] {
    const CConversation* c = ConversationOf(1240);
    if (c == nullptr) return false;
    const std::string file = qav::U8(g_ConversationCollection.GetConversationsFolder() + c->GetAudioFileName());
    return std::filesystem::exists(file) && std::filesystem::file_size(file) > 44 + 32000;
  }));
  client.WriteLine("hangup 1240");
  ASSERT_TRUE(ServeUntil([&] { return StateOf(1240) == ST_CALL_DONE; }));
  ASSERT_NE(ConversationOf(1240), nullptr);
  EXPECT_EQ(ConversationOf(1240)->GetState(), CConversation::kEnded);

  // The next start finds the same messages and conversations.
  const std::vector<Listed> messages = ListedMessages();
  const std::vector<std::u16string> conversations = ListedConversations();
  ASSERT_EQ(messages.size(), 3u);
  ASSERT_EQ(conversations.size(), 1u);
  EXPECT_TRUE(conversations[0].ends_with(u" caller2")) << qav::U8(conversations[0]);
  StopProgram();
  EXPECT_EQ(g_MessageCollection.GetCount(), 0u);
  EXPECT_EQ(g_CallCollection.GetCount(), 0u);
  ASSERT_TRUE(StartProgram());
  EXPECT_EQ(ListedMessages(), messages);
  EXPECT_EQ(ListedConversations(), conversations);
  EXPECT_EQ(engine().GetPendingCount(), 0u);
}

// The sound card is busy when a call rings: the player plays a recording, a greeting page plays
// its greeting, or a greeting page records one from the microphone. Playback gives way to the call
// the machine answers, and its window is told it has ended; the call gets its greeting and its
// message. A greeting take holds the call ringing for the user, who is at the desk, and is kept
// whole; once the take ends the machine answers the call that still rings.
TEST_F(AnsweringEndToEndTest, ACallWhileTheSoundCardIsBusyIsGreetedAndRecorded) {
  qav::test::ScopedEnv microphone{"QAV_VIRTUAL_MIC_TONE", "700"};
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));

  const std::string played = temp_.File("played.wav");
  ASSERT_EQ(std::system(("sox -q -n -r 16000 -c 1 -b 16 " + Quote(played) + " synth 240 sine 300 vol 0.5").c_str()), 0);
  const std::string take = temp_.File("TempNewGreeting.wav");
  int endNotices = 0;
  int64_t endPosition = 0;
  qav::Window window;
  ASSERT_TRUE(window.Create(virtualLoop.loop(), "QAVTestPlayback", u"", qav::WindowKind::kLocal, [&](qav::Msg& m) {
    if (m.message == UM_AUDIONOTIFY && m.wParam == AUDIO_EVENT_PLAY_DONE) {
      ++endNotices;
      endPosition = m.lParam;
    }
    return qav::LResult{0};
  }));

  enum class Busy { kPlaying, kRecordingGreeting };
  struct Case {
    const char* name;
    Busy busy;
    uint32_t mask;  // the notices the page asks for
    int32_t callId;
  };
  const Case cases[] = {
      {"the player plays a recording", Busy::kPlaying, AUDIO_EVENT_PLAY_DONE | AUDIO_EVENT_BUFFER_PLAYED, 1300},
      {"a greeting page plays its greeting", Busy::kPlaying, AUDIO_EVENT_PLAY_DONE, 1302},
      {"a greeting page records a greeting", Busy::kRecordingGreeting, 0, 1304},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    endNotices = 0;
    if (c.busy == Busy::kPlaying) {
      ASSERT_EQ(audioDriver_.PlayAudioFileStart(qav::U16(played), window.handle(), UM_AUDIONOTIFY, c.mask), 1);
      ASSERT_TRUE(RingAndAnswer(client, c.callId, "caller1"));
      ASSERT_TRUE(ServeUntil([&] { return endNotices > 0; })) << "the page is told that playback has ended";
      EXPECT_EQ(endNotices, 1);
      EXPECT_GT(endPosition, 0) << "cut short by the call, not played to its end";
    } else {
      ASSERT_EQ(audioDriver_.RecAudioFileStart(qav::U16(take)), 1);
      ASSERT_TRUE(ServeUntil([&] {  // half a second of the user's voice
        return std::filesystem::exists(take) && std::filesystem::file_size(take) >= 46 + 16000;
      }));
      ASSERT_TRUE(RingUntilTimed(client, c.callId, "caller1"));
      for (int second = 0; second < 5; ++second) {
        virtualLoop.AdvanceMs(1000);
        virtualLoop.RunUntilIdle();
      }
      EXPECT_EQ(StateOf(c.callId), ST_WAIT_ANSWERING_TIMER_EXPIRE) << "the call rings on while the take runs";
      ASSERT_EQ(audioDriver_.GetState(), AudioDriverState::kRecordingMicrophone) << "the take was not cut off";
      const size_t beforeStop = client.AllLines().size();
      ASSERT_EQ(audioDriver_.RecAudioFileStop(), 1);
      const std::string heard = Output("sox " + Quote(take) + " -n stat");
      EXPECT_NEAR(SoxValue(heard, "Rough   frequency"), 700, 30) << heard;
      EXPECT_GE(SoxValue(heard, "Length (seconds)"), 0.5) << heard;
      // Once the take has ended, the call that still rings is answered.
      virtualLoop.AdvanceMs(1000);
      ASSERT_TRUE(ServeUntil([&] { return StateOf(c.callId) == ST_MESSAGE_RECORDING; }));
      ASSERT_TRUE(ClientSays(client, "audio " + std::to_string(c.callId) + " input PORT="));
      const std::vector<std::string> before =
          ReceivedCommands({client.AllLines().begin(), client.AllLines().begin() + static_cast<long>(beforeStop)});
      EXPECT_EQ(std::count(before.begin(), before.end(), "ALTER CALL " + std::to_string(c.callId) + " ANSWER"), 0)
          << "nothing was answered while the take ran";
    }
    ASSERT_TRUE(WaitForVoice(kCallerVoiceSeconds - kGreetingSeconds));
    ASSERT_TRUE(HangUp(client, c.callId));

    // The caller heard the greeting, and the message holds the caller.
    const std::string greeted =
        Output("sox " + Quote(temp_.File("call-" + std::to_string(c.callId) + "-input.wav")) + " -n trim 0 0.4 stat");
    EXPECT_NEAR(SoxValue(greeted, "Rough   frequency"), 1000, 50) << greeted;
    const CMessage* message = MessageOf(c.callId);
    ASSERT_NE(message, nullptr);
    const std::string voice = Output("sox " + Quote(qav::U8(message->GetFilePath())) + " -n trim 0 2 stat");
    EXPECT_NEAR(SoxValue(voice, "Rough   frequency"), 440, 20) << voice;
    EXPECT_GE(message->GetDuration(), 3);
    EXPECT_EQ(audioDriver_.GetState(), AudioDriverState::kIdle);
  }
}

// The user calls out and asks for the recording before the partner picks up: the program sends
// the answer (which the client refuses for a call out) and records from the pick-up. The partner
// puts the call on hold and hangs up while held: the conversation ends with its audio and side
// files, and the audio thread is free for the next caller, whose call is answered.
TEST_F(AnsweringEndToEndTest, ACallOutRecordedBeforeThePickUpEndsWithItsFilesWhenHungUpOnHold) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));

  ASSERT_EQ(g_UserCollection.FindOrCreate(u"caller2")->StartCall(), 1);
  int32_t id = 0;
  ASSERT_TRUE(ServeUntil([&] {
    for (int32_t call : g_CallCollection.GetCallIds()) {
      if (StateOf(call) == ST_NEW_OUT_CALL) id = call;
    }
    return id != 0;
  }));
  const std::string call = std::to_string(id);
  ASSERT_TRUE(dispatcher_->PostRecordConversation(id, true));
  ASSERT_TRUE(ClientReceives(client, "ALTER CALL " + call + " ANSWER"));
  ASSERT_TRUE(ServeUntil([&] { return StateOf(id) == ST_CONV_WAIT_INPROGRESS_REPLY; }));

  client.WriteLine("status " + call + " INPROGRESS");
  ASSERT_TRUE(ServeUntil([&] { return StateOf(id) == ST_CONV_RECORDING; }));
  ASSERT_TRUE(ClientSays(client, "audio " + call + " input"));
  CConversation* conversation = ConversationOf(id);
  ASSERT_NE(conversation, nullptr);
  const std::string folder = qav::U8(g_ConversationCollection.GetConversationsFolder());
  const std::string audio = folder + qav::U8(conversation->GetAudioFileName());
  ASSERT_TRUE(ServeUntil([&] { return std::filesystem::exists(audio) && std::filesystem::file_size(audio) > 44 + 32000; }));

  client.WriteLine("status " + call + " REMOTEHOLD");
  ASSERT_TRUE(ServeUntil([&] { return StateOf(id) == ST_CONV_RECORDING_ONHOLD; }));
  ASSERT_TRUE(ClientReceives(client, "ALTER CALL " + call + " SET_INPUT SOUNDCARD"));
  client.WriteLine("hangup " + call);
  ASSERT_TRUE(ServeUntil([&] { return StateOf(id) == ST_CALL_DONE; }));

  EXPECT_EQ(conversation->GetState(), CConversation::kEnded);
  const double seconds = std::atof(Output("soxi -D " + Quote(audio)).c_str());
  EXPECT_GE(seconds, 1.0);
  EXPECT_EQ(conversation->GetDuration(), static_cast<int32_t>(std::ceil(seconds)));
  std::u16string handles, names;
  conversation->GetPartnerNames(handles, names);
  EXPECT_EQ(handles, u"caller2");
  EXPECT_TRUE(std::filesystem::exists(folder + qav::U8(conversation->GetDataFileName())));

  // Nothing is held for the call any more: the next caller is answered and recorded.
  ASSERT_TRUE(RingAndAnswer(client, 1300, "caller1"));
  ASSERT_TRUE(WaitForVoice(1));
  ASSERT_TRUE(HangUp(client, 1300));
  EXPECT_EQ(engine().GetPendingCount(), 0u);
}

// What the user's speakers play while a message is recorded: by "MuteVolumeOnAnswer", 0 the
// caller always, 2 never, another value only while the user is online.
TEST_F(AnsweringEndToEndTest, TheSpeakersPlayTheCallerAsTheMuteOptionAndTheUsersStatusSay) {
  const std::string speaker = temp_.File("speaker.raw");
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));
  g_SecB4AnsweringAway = 0;  // the user's settings are loaded at the sign-in
  const auto played = [&] { return std::filesystem::exists(speaker) ? std::filesystem::file_size(speaker) : 0u; };
  struct Case {
    int32_t mute;
    const char* status;
    int32_t ownStatus;
    bool heard;
  };
  const Case cases[] = {
      {2, "ONLINE", SkypeOnlineStatus::ONLINE, false},
      {0, "ONLINE", SkypeOnlineStatus::ONLINE, true},
      {1, "ONLINE", SkypeOnlineStatus::ONLINE, true},
      {1, "AWAY", SkypeOnlineStatus::AWAY, false},
      {0, "AWAY", SkypeOnlineStatus::AWAY, true},
  };
  int32_t id = 1400;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "MuteVolumeOnAnswer " << c.mute << " while " << c.status);
    g_MuteVolumeOnAnswer = c.mute;
    client.WriteLine(std::string("user-status ") + c.status);
    ASSERT_TRUE(ServeUntil([&] { return g_CurrentUser.GetUserStatus() == c.ownStatus; }));
    const uintmax_t before = played();
    ASSERT_TRUE(RingAndAnswer(client, id, "caller1"));
    ASSERT_TRUE(WaitForVoice(1));
    ASSERT_TRUE(HangUp(client, id));
    ++id;
    // The file holds a second of the caller; the speakers have played half of that at the least
    // (16 kHz, 16-bit mono; a block is written out once it has played).
    if (c.heard) {
      EXPECT_GE(played() - before, 16000u);
    } else {
      EXPECT_EQ(played(), before);
    }
  }
}

// Two callers ring at the same moment: both answer timers fall due in one tick of the clock. The
// machine answers one of them; the other is not picked up while the first one's message records,
// and the first message keeps its file and its caller's voice.
TEST_F(AnsweringEndToEndTest, TwoCallsWhoseTimersFallDueInOneTickAreAnsweredOneAtATime) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));
  const size_t before = client.AllLines().size();

  ASSERT_TRUE(RingUntilTimed(client, 1301, "caller1"));
  ASSERT_TRUE(RingUntilTimed(client, 1302, "caller2"));
  virtualLoop.AdvanceMs(10);  // both timers of 10 ms are due now
  ASSERT_TRUE(ServeUntil([&] { return StateOf(1301) == ST_MESSAGE_RECORDING || StateOf(1302) == ST_MESSAGE_RECORDING; }));
  const int32_t first = StateOf(1301) == ST_MESSAGE_RECORDING ? 1301 : 1302;
  const int32_t second = first == 1301 ? 1302 : 1301;
  ASSERT_TRUE(ClientSays(client, "audio " + std::to_string(first) + " input PORT="));
  ASSERT_TRUE(WaitForVoice(kCallerVoiceSeconds - kGreetingSeconds));
  ASSERT_TRUE(HangUp(client, first));

  const std::vector<std::string> commands = CommandsSince(client, before);
  EXPECT_EQ(CountStartingWith(commands, "ALTER CALL " + std::to_string(first) + " ANSWER"), 1u);
  EXPECT_EQ(CountStartingWith(commands, "ALTER CALL " + std::to_string(second)), 0u) << ::testing::PrintToString(commands);
  ASSERT_EQ(g_MessageCollection.GetCount(), 1u);
  ExpectCallersVoice(*g_MessageCollection.GetMessages()[0], kCallerVoiceSeconds - kGreetingSeconds);
  EXPECT_EQ(g_MessageCollection.GetMessages()[0]->GetCall(), g_CallCollection.Get(first));
}

// A recording start while another voice message records is refused without touching the file the
// audio thread writes for the first one, or the note of its caller.
TEST_F(AnsweringEndToEndTest, ASecondMessageStartLeavesTheFileOfTheMessageBeingRecordedAlone) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));
  ASSERT_TRUE(RingAndAnswer(client, 1311, "caller1"));
  ASSERT_TRUE(WaitForVoice(0.5));
  const std::string note = qav::U8(g_MessageCollection.GetCallerNotePath());
  ASSERT_TRUE(std::filesystem::exists(note));

  CCall other;
  other.InitMessage(-1, g_UserCollection.FindOrCreate(u"caller2"), 0);
  auto second = std::make_unique<CMessage>();
  second->Init(&other, 0, u"");
  CMessage* added = g_MessageCollection.Add(std::move(second));
  int out = 0, in = 0;
  EXPECT_EQ(added->AudioCtrlTake(&out, &in), 0);
  EXPECT_NE(std::filesystem::exists(note) ? qav::test::ReadFileBytes(note).find("caller1") : std::string::npos,
            std::string::npos);
  g_MessageCollection.del(added);

  ASSERT_TRUE(WaitForVoice(kCallerVoiceSeconds - kGreetingSeconds));
  ASSERT_TRUE(HangUp(client, 1311));
  ASSERT_EQ(g_MessageCollection.GetCount(), 1u);
  ExpectCallersVoice(*g_MessageCollection.GetMessages()[0], kCallerVoiceSeconds - kGreetingSeconds);
}

// A call that rings during another call's answer delay finds, at its own timer, the first call's
// message being recorded. It rings on, and once the line is free it is answered after an answer
// delay of its own, like a call that rang while the other one was recorded.
TEST_F(AnsweringEndToEndTest, ACallTurnedAwayWhileTheLineIsInUseIsAnsweredOnceTheLineIsFree) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));

  ASSERT_TRUE(RingUntilTimed(client, 1321, "caller1"));
  virtualLoop.AdvanceMs(5);
  ASSERT_TRUE(RingUntilTimed(client, 1322, "caller2"));  // within the first call's 10 ms
  virtualLoop.AdvanceMs(5);
  ASSERT_TRUE(ServeUntil([&] { return StateOf(1321) == ST_MESSAGE_RECORDING; }));
  ASSERT_TRUE(ClientSays(client, "audio 1321 input PORT="));
  virtualLoop.AdvanceMs(5);  // the second call's timer: the line is in use
  ASSERT_TRUE(WaitForVoice(kCallerVoiceSeconds - kGreetingSeconds));
  virtualLoop.AdvanceMs(5000);
  EXPECT_EQ(StateOf(1322), ST_WAIT_ANSWERING_TIMER_EXPIRE);
  const size_t before = client.AllLines().size();
  ASSERT_TRUE(HangUp(client, 1321));

  // Within a second the line is seen free, and 10 ms later the call is answered.
  virtualLoop.AdvanceMs(1000);
  ASSERT_TRUE(ServeUntil([&] { return StateOf(1322) == ST_WAIT_ANSWERING_TIMER_EXPIRE; }));
  virtualLoop.AdvanceMs(10);
  ASSERT_TRUE(ServeUntil([&] { return StateOf(1322) == ST_MESSAGE_RECORDING; }));
  ASSERT_TRUE(ClientSays(client, "audio 1322 input PORT="));
  ASSERT_TRUE(WaitForVoice(kCallerVoiceSeconds - kGreetingSeconds));
  ASSERT_TRUE(HangUp(client, 1322));
  EXPECT_EQ(CountStartingWith(CommandsSince(client, before), "ALTER CALL 1322 ANSWER"), 1u);

  const std::vector<Listed> listed = ListedMessages();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].caller, u"caller1");
  EXPECT_EQ(listed[1].caller, u"caller2");
  for (const CMessage* message : g_MessageCollection.GetMessages()) {
    ExpectCallersVoice(*message, kCallerVoiceSeconds - kGreetingSeconds);
  }
}

// The folder refuses a message's final name (something is in its way). The message keeps its
// temporary name as its own, and the next calls record under other names: nothing is recorded
// over or deleted, every row has its file, and the next start lists the kept one as a recording
// a killed process left.
TEST_F(AnsweringEndToEndTest, AMessageWhoseFinalNameIsRefusedKeepsItsOwnNameAndIsNeverRecordedOver) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));

  ASSERT_TRUE(RingAndAnswer(client, 1341, "caller1"));
  ASSERT_NE(g_CallCollection.Get(1341), nullptr);
  const int64_t start = g_CallCollection.Get(1341)->GetStartTime();
  for (int32_t seconds = 1; seconds <= 8; ++seconds) {
    std::filesystem::create_directory(MessagesFolder() +
                                      qav::U8(BuildVoiceMessageFileName(u"caller1", start, seconds, false, u"wav")));
  }
  ASSERT_TRUE(WaitForVoice(kCallerVoiceSeconds - kGreetingSeconds));
  ASSERT_TRUE(HangUp(client, 1341));
  ASSERT_EQ(g_MessageCollection.GetCount(), 1u);
  EXPECT_EQ(qav::U8(g_MessageCollection.GetMessages()[0]->GetFileName()), "lastvoicemsg.wav");
  ExpectCallersVoice(*g_MessageCollection.GetMessages()[0], kCallerVoiceSeconds - kGreetingSeconds);
  EXPECT_TRUE(Logged({u"ERROR renaming", u"File exists"}));

  for (const auto& [id, caller] : {std::pair{1342, "caller2"}, std::pair{1343, "caller3"}}) {
    ASSERT_TRUE(RingAndAnswer(client, id, caller));
    ASSERT_TRUE(WaitForVoice(kCallerVoiceSeconds - kGreetingSeconds, "lastvoicemsg.1.wav"));
    ASSERT_TRUE(HangUp(client, id));
  }
  const std::vector<Listed> listed = ListedMessages();
  ASSERT_EQ(listed.size(), 3u);
  for (const CMessage* message : g_MessageCollection.GetMessages()) {
    ExpectCallersVoice(*message, kCallerVoiceSeconds - kGreetingSeconds);
  }

  StopProgram();
  ASSERT_TRUE(StartProgram());
  ASSERT_EQ(g_MessageCollection.GetCount(), 3u);
  std::vector<std::u16string> callers;
  for (const CMessage* message : g_MessageCollection.GetMessages()) {
    callers.push_back(message->GetUser()->GetHandle());
    ExpectCallersVoice(*message, kCallerVoiceSeconds - kGreetingSeconds);
  }
  std::sort(callers.begin(), callers.end());
  // The kept message is still from its caller.
  EXPECT_EQ(callers, (std::vector<std::u16string>{u"caller1", u"caller2", u"caller3"}));
}

// The program's exit, and the user's signing out, while a caller leaves a message: before the link
// ends or the user's objects go, the call is given back to the sound card and hung up, and the
// message is kept with the caller's voice.
TEST_F(AnsweringEndToEndTest, TheExitOrASignOutDuringAMessageGivesTheCallBackAndKeepsTheMessage) {
  for (const bool exit : {true, false}) {
    SCOPED_TRACE(exit ? "exit" : "signed out");
    std::filesystem::remove_all(temp_.path() + "/QAV/My Received Voice Messages");
    ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
    ASSERT_TRUE(StartClientAndProgram(client));
    ASSERT_TRUE(RingAndAnswer(client, 1351, "caller1"));
    const std::string folder = MessagesFolder();
    ASSERT_TRUE(WaitForVoice(kCallerVoiceSeconds - kGreetingSeconds));
    if (exit) {
      StopProgram();
    } else {
      client.WriteLine("user-status LOGGEDOUT");
      ASSERT_TRUE(ServeUntil([] { return g_CurrentUser.GetHandle().empty(); }));
    }
    ASSERT_TRUE(ClientReceives(client, "ALTER CALL 1351 SET_OUTPUT SOUNDCARD"));
    ASSERT_TRUE(ClientReceives(client, "ALTER CALL 1351 SET_INPUT SOUNDCARD"));
    ASSERT_TRUE(ClientReceives(client, "ALTER CALL 1351 HANGUP"));
    ASSERT_TRUE(ClientSays(client, "audio 1351 ended"));

    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      const std::optional<VoiceMessageFileName> parsed = ParseVoiceMessageFileName(qav::U16(name));
      if (!parsed) continue;
      kept.push_back(name);
      EXPECT_EQ(parsed->caller, u"caller1");
      const double seconds = std::atof(Output("soxi -D " + Quote(entry.path().string())).c_str());
      EXPECT_GE(seconds, kCallerVoiceSeconds - kGreetingSeconds);
      EXPECT_EQ(parsed->duration, static_cast<int32_t>(std::ceil(seconds)));
    }
    EXPECT_EQ(kept.size(), 1u) << ::testing::PrintToString(kept);
    if (!exit) StopProgram();
  }
}

// With automatic recording, the user picks up a call while another one goes on and is recorded:
// the second call joins the conversation, its partner is asked for, told that the recording
// starts, and listed in the side file beside the first call's.
TEST_F(AnsweringEndToEndTest, ASecondCallPickedUpDuringARecordedConversationHasItsPartnerAskedToldAndListed) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));
  g_ConversationAutoRecordMode = 1;
  g_RecConvTextNotificationStartAllowed = 1;
  g_RecConvTextNotificationTextMsgStart = u"Recording starts";
  g_SecB4AnsweringOnline = 60;

  ASSERT_TRUE(RingUntilTimed(client, 1361, "caller1"));
  client.WriteLine("status 1361 INPROGRESS");
  ASSERT_TRUE(ServeUntil([&] { return StateOf(1361) == ST_CONV_RECORDING; }));
  ASSERT_TRUE(ClientReceives(client, "MESSAGE caller1 Recording starts"));

  client.WriteLine("ring 1362 caller2 audio=" + callerWav_);
  ASSERT_TRUE(ServeUntil([&] { return StateOf(1362) == ST_NEW_IN_CALL; }));
  client.WriteLine("status 1362 INPROGRESS");
  ASSERT_TRUE(ServeUntil([&] { return StateOf(1362) == ST_CONV_RECORDING; }));
  ASSERT_TRUE(ClientReceives(client, "GET CALL 1362 PARTNER_HANDLE"));
  ASSERT_TRUE(ServeUntil([&] {
    const CCall* call = g_CallCollection.Get(1362);
    return call != nullptr && call->GetPartner() != nullptr;
  }));
  virtualLoop.AdvanceMs(1000);
  ASSERT_TRUE(ClientReceives(client, "MESSAGE caller2 Recording starts"));

  client.WriteLine("hangup 1362");
  client.WriteLine("hangup 1361");
  ASSERT_TRUE(ServeUntil([&] { return StateOf(1361) == ST_CALL_DONE && StateOf(1362) == ST_CALL_DONE; }));
  const CConversation* conversation = ConversationOf(1361);
  ASSERT_NE(conversation, nullptr);
  EXPECT_EQ(ConversationOf(1362), conversation);
  const std::string side = qav::U8(g_ConversationCollection.GetConversationsFolder() + conversation->GetDataFileName());
  const ConversationData data = ParseConversationData(qav::test::ReadFileBytes(side));
  EXPECT_EQ(data.partners, (std::vector<std::u16string>{u"caller1", u"caller2"}));
}

// The disk fills while a caller leaves a message. The file keeps what was recorded, whole and with
// a header that matches it, and the call ends as at the message's longest: the caller is hung up
// instead of speaking on into a message that records nothing more. The next start lists it again.
TEST_F(AnsweringEndToEndTest, ADiskThatFillsDuringAMessageKeepsItAndEndsTheCall) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));
  std::filesystem::create_directories(MessagesFolder());
  // A disk with room enough for a call to be answered; once the message records, something else
  // takes all of it but room for about two of the caller's three seconds (32000 bytes a second).
  qav::test::SmallDisk disk(MessagesFolder(), 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "a disk that fills needs a tmpfs of its own (root)";
  ASSERT_TRUE(RingAndAnswer(client, 1371, "caller1"));
  const std::string filler = MessagesFolder() + "filler";
  ASSERT_TRUE(qav::test::FillDiskLeaving(filler, 64 * 1024));
  ASSERT_TRUE(ServeUntil([&] { return StateOf(1371) == ST_CALL_DONE; })) << "the caller is never hung up";
  ASSERT_TRUE(ClientReceives(client, "ALTER CALL 1371 HANGUP"));
  std::filesystem::remove(filler);
  size_t cut = 0;
  for (const auto& line : log.Lines()) cut += line.message.find(u"cannot be written") != std::u16string::npos;
  EXPECT_EQ(cut, 1u);

  ASSERT_EQ(g_MessageCollection.GetCount(), 1u);
  ExpectCallersVoice(*g_MessageCollection.GetMessages()[0], 1.5);
  const std::string path = qav::U8(g_MessageCollection.GetMessages()[0]->GetFilePath());
  const double seconds = std::atof(Output("soxi -D " + Quote(path)).c_str());
  EXPECT_EQ(static_cast<uintmax_t>(std::lround(seconds * 32000)) + 46, std::filesystem::file_size(path))
      << "the header says what the file holds";
  const std::vector<Listed> listed = ListedMessages();
  StopProgram();
  ASSERT_TRUE(StartProgram());
  EXPECT_EQ(ListedMessages(), listed);
}

// A caller who hangs up during the greeting leaves a message without sound: 0 seconds and no file,
// in MP3 as in WAV, so the next start lists nothing (the encoder's flush alone once made a file of
// "1 sec" that held a few hundredths of silence, listed and mailed as a message).
TEST_F(AnsweringEndToEndTest, ACallerWhoHangsUpDuringTheGreetingLeavesNoFileInEitherFormat) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));
  for (const int format : {0, 1}) {
    SCOPED_TRACE(format == 0 ? "wav" : "mp3");
    g_AudioFileRecordingFormat = format;
    machineHost.contactsGreeting = GreetingHost::Tone(120);  // far longer than the test takes
    machineHost.otherCallersGreeting = machineHost.contactsGreeting;
    const int32_t id = 1381 + format;
    ASSERT_TRUE(RingAndAnswer(client, id, "caller1"));
    ASSERT_TRUE(HangUp(client, id));
    ASSERT_EQ(g_MessageCollection.GetCount(), 1u);
    EXPECT_EQ(g_MessageCollection.GetMessages()[0]->GetDuration(), 0);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(MessagesFolder())) {
      files.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(files.empty()) << ::testing::PrintToString(files);
    StopProgram();
    ASSERT_TRUE(StartProgram());
    EXPECT_EQ(g_MessageCollection.GetCount(), 0u);
  }
}

TEST_F(AnsweringEndToEndTest, LiveHandlesRecordOnAnExfatDriveAndListAgainAfterARestart) {
  qav::test::ExfatMount drive(temp_.path());
  if (!drive.mounted()) GTEST_SKIP() << drive.problem();
  RecordLiveHandlesAndListThemAgain(drive.path());
}

// The same on any machine, on a folder whose file layer refuses those names as vfat does.
TEST_F(AnsweringEndToEndTest, LiveHandlesRecordWhereNamesAreRefusedAsOnFatAndListAgainAfterARestart) {
  const std::string drive = temp_.File("fat");
  std::filesystem::create_directory(drive);
  qav::test::FatNamesRefusedUnder fat(drive);
  const int refusedBefore = qav::test::FatNamesRefused();
  RecordLiveHandlesAndListThemAgain(drive);
  EXPECT_EQ(qav::test::FatNamesRefused(), refusedBefore);  // nothing even tried such a name
}

// A messages folder that cannot be made (here a file stands where its parent would be): the call is
// not answered, it rings on for the user and the log says why; once the folder can be made, the
// next look answers it and the message is recorded.
TEST_F(AnsweringEndToEndTest, ACallWhoseMessageCannotBeRecordedRingsOnUntilItCan) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));
  const std::string blocked = temp_.File("blocked");
  ASSERT_TRUE(qav::test::WriteFileBytes(blocked, "a file, not a folder"));
  g_RcvdMsgsFolderPath = qav::U16(blocked + "/");

  ASSERT_TRUE(RingUntilTimed(client, 1501, "caller1"));
  const size_t before = client.AllLines().size();
  for (int second = 0; second < 3; ++second) {
    virtualLoop.AdvanceMs(1000);
    virtualLoop.RunUntilIdle();
  }
  EXPECT_EQ(StateOf(1501), ST_WAIT_ANSWERING_TIMER_EXPIRE);
  EXPECT_EQ(CountStartingWith(CommandsSince(client, before), "ALTER CALL 1501 ANSWER"), 0u);
  EXPECT_TRUE(Logged({u"No voice message can be recorded (the voice messages folder", u"rings on for the user"}));

  std::filesystem::remove(blocked);
  virtualLoop.AdvanceMs(1000);
  ASSERT_TRUE(ServeUntil([&] { return StateOf(1501) == ST_MESSAGE_RECORDING; }));
  ASSERT_TRUE(WaitForVoice(1));
  ASSERT_TRUE(HangUp(client, 1501));
  ASSERT_EQ(g_MessageCollection.GetCount(), 1u);
  ExpectCallersVoice(*g_MessageCollection.GetMessages()[0], 1);
}

// A conversation whose recording cannot start (its folder cannot be made) leaves the user's call
// alone: it goes on unrecorded, and the log says so.
TEST_F(AnsweringEndToEndTest, AConversationThatCannotBeRecordedLeavesTheUsersCallAlone) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));
  const std::string blocked = temp_.File("blocked");
  ASSERT_TRUE(qav::test::WriteFileBytes(blocked, "a file, not a folder"));
  g_RecConvsFolderPath = qav::U16(blocked + "/");
  g_ConversationAutoRecordMode = 1;
  g_SecB4AnsweringOnline = 60;

  ASSERT_TRUE(RingUntilTimed(client, 1601, "caller1"));
  const size_t before = client.AllLines().size();
  client.WriteLine("status 1601 INPROGRESS");
  ASSERT_TRUE(ServeUntil([&] { return Logged({u"[CallId: 1601] Failed to Take Audio Control"}); }));
  virtualLoop.AdvanceMs(1000);
  virtualLoop.RunUntilIdle();
  EXPECT_EQ(StateOf(1601), ST_CALL_INPROGRESS);
  EXPECT_EQ(CountStartingWith(CommandsSince(client, before), "ALTER CALL 1601 HANGUP"), 0u);
  EXPECT_TRUE(Logged({u"[CallId: 1601] The conversation could not be recorded: the call goes on unrecorded"}));
  client.WriteLine("hangup 1601");
  ASSERT_TRUE(ServeUntil([&] { return g_CallCollection.Get(1601) == nullptr; }));  // nothing recorded: it goes
  EXPECT_EQ(g_ConversationCollection.GetConversations().size(), 0u);
}

// ---- The link losing its client and finding it again -----------------------------------------

class LinkRecoveryTest : public AnsweringEndToEndTest {
 protected:
  // Lets `ms` of the program's time pass, 100 ms at a time, serving what the client sends meanwhile.
  void LetTimePass(int64_t ms) {
    for (int64_t passed = 0; passed < ms; passed += 100) {
      virtualLoop.AdvanceMs(100);
      virtualLoop.RunUntilIdle();
    }
  }
  // Lets the program's time pass until `done` holds, at most `limitMs` of it.
  bool PassTimeUntil(const std::function<bool()>& done, int64_t limitMs = 30000) {
    for (int64_t passed = 0; passed <= limitMs; passed += 100) {
      if (qav::test::PumpUntil(virtualLoop, done, 50)) return true;
      virtualLoop.AdvanceMs(100);
    }
    return false;
  }
  static int32_t LinkState() { return static_cast<CSTL*>(GetSkypeTransport())->GetConnectionState(); }
  // The caller is heard in the message being recorded, hangs up, and the message is listed.
  void ExpectTheCallerRecorded(ChildProcess& client, int32_t callId) {
    ASSERT_TRUE(WaitForVoice(kCallerVoiceSeconds - kGreetingSeconds));
    ASSERT_TRUE(HangUp(client, callId));
    ASSERT_EQ(g_MessageCollection.GetCount(), 1u);
    ExpectCallersVoice(*g_MessageCollection.GetMessages()[0], kCallerVoiceSeconds - kGreetingSeconds);
  }
  // What the caller of `callId` heard first: the greeting's 1000 Hz.
  void ExpectTheCallerGreeted(int32_t callId) {
    const std::string heard = Output("sox " + Quote(temp_.File("call-" + std::to_string(callId) + "-input.wav")) +
                                     " -n trim 0 0.4 stat");
    EXPECT_NEAR(SoxValue(heard, "Rough   frequency"), 1000, 50) << heard;
  }
  // The call's ANSWER as the machine last queued it: its command id.
  static int32_t AnswerOf(int32_t callId) {
    const CCall* call = g_CallCollection.Get(callId);
    return call ? call->GetAnswerCmdId() : 0;
  }
  // Whether the client has received the command with this id since its transcript held `from` lines.
  static bool ClientGotCommand(const ChildProcess& client, size_t from, int32_t cmdId) {
    const std::string prefix = "<- \"#" + std::to_string(cmdId) + " ";
    return std::any_of(client.AllLines().begin() + static_cast<long>(from), client.AllLines().end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
  }
  // A call the machine gave up on while the link had lost the client still rings when the link is
  // back (at the virtual time `back`): the machine answers it as any ringing call, once its answer
  // delay has run again, and the caller is greeted and leaves a message. The answer it gave up
  // (`givenUp`) never reaches the client.
  void ExpectAnsweredAgainAfterItsDelay(ChildProcess& client, int32_t callId, int64_t back, int32_t delaySeconds,
                                        int32_t givenUp, size_t from) {
    // The caller rings on for 30 s.
    ASSERT_TRUE(PassTimeUntil([&] { return StateOf(callId) == ST_MESSAGE_RECORDING; }, 30000))
        << "state " << StateOf(callId);
    EXPECT_GE(virtualLoop.NowMs() - back, delaySeconds * 1000);
    ASSERT_TRUE(ClientSays(client, "audio " + std::to_string(callId) + " input PORT="));
    ExpectTheCallerRecorded(client, callId);
    ExpectTheCallerGreeted(callId);
    const std::vector<std::string> commands = CommandsSince(client, from);
    EXPECT_EQ(CountStartingWith(commands, "ALTER CALL " + std::to_string(callId) + " ANSWER"), 1u)
        << ::testing::PrintToString(commands);
    EXPECT_FALSE(ClientGotCommand(client, from, givenUp)) << "the answer given up went out";
  }
};

// The user picks the call up in the client while the program's answer is on its way: the client
// carries out the user's pick-up first and answers the program's ANSWER with an error. The call is
// the user's: its sound stays on the sound card, and the caller gets neither greeting nor text.
TEST_F(LinkRecoveryTest, AUserPickUpWhileTheAnswerIsOnItsWayLeavesTheCallOnTheSoundCard) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));
  const size_t before = client.AllLines().size();
  client.WriteLine("hold-command ALTER CALL 1401 ANSWER");
  ASSERT_TRUE(RingUntilTimed(client, 1401, "caller1"));
  virtualLoop.AdvanceMs(10);
  ASSERT_TRUE(ClientSays(client, "   (held)"));
  client.WriteLine("status 1401 INPROGRESS");
  client.WriteLine("release");
  ASSERT_TRUE(ClientSays(client, "-> \"#"));
  ASSERT_TRUE(PassTimeUntil([&] { return StateOf(1401) == ST_CALL_INPROGRESS; }));
  LetTimePass(2000);

  const std::vector<std::string> commands = CommandsSince(client, before);
  EXPECT_EQ(CountStartingWith(commands, "ALTER CALL 1401 SET_OUTPUT PORT"), 0u) << ::testing::PrintToString(commands);
  EXPECT_EQ(CountStartingWith(commands, "ALTER CALL 1401 SET_INPUT PORT"), 0u);
  EXPECT_EQ(CountStartingWith(commands, "MESSAGE caller1"), 0u);
  EXPECT_EQ(g_MessageCollection.GetCount(), 0u);
  EXPECT_EQ(StateOf(1401), ST_CALL_INPROGRESS);
}

// The client carries the program's answer out and reports the call in progress before it replies
// to the ANSWER. The machine waits for that reply, looking every 100 ms, for 5 s from the INPROGRESS:
// a reply within them makes the pick-up the program's, and the caller is greeted and recorded;
// without one the call is the user's at 5 s, its sound left on the sound card, nothing routed.
TEST_F(LinkRecoveryTest, ThePickUpWaitsFiveSecondsForTheClientsReplyToTheProgramsAnswer) {
  const struct Case {
    const char* what;
    int32_t callId;
    int64_t replyAfterMs;  // -1: the client never replies
  } cases[] = {
      {"the reply comes 4.8 s after the INPROGRESS", 1461, 4800},
      {"no reply", 1462, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = std::to_string(c.callId);
    ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
    ASSERT_TRUE(StartClientAndProgram(client));
    client.WriteLine("hold-reply ALTER CALL " + id + " ANSWER");
    ASSERT_TRUE(RingUntilTimed(client, c.callId, "caller1"));
    const size_t before = client.AllLines().size();
    virtualLoop.AdvanceMs(10);  // the answer timer
    ASSERT_TRUE(ClientSays(client, "   (reply held)"));
    if (c.replyAfterMs < 0) {
      // Nor does it reply to the answer sent again after the link's reply time-out.
      client.WriteLine("silence on");
      ASSERT_TRUE(ClientSays(client, "step silence"));
    }
    ASSERT_TRUE(ServeUntil([&] {
      const CCall* call = g_CallCollection.Get(c.callId);
      return call && call->GetStatus() == SkypeCallStatus::INPROGRESS;
    }));
    if (c.replyAfterMs >= 0) {
      LetTimePass(c.replyAfterMs);
      ASSERT_EQ(StateOf(c.callId), ST_MESSAGE_WAIT_INPROGRESS_REPLY);
      client.WriteLine("release");
      ASSERT_TRUE(ServeUntil([&] { return GetSkypeCmdOutcome(AnswerOf(c.callId)) == SkypeCmdOutcome::kTaken; }));
      ASSERT_TRUE(PassTimeUntil([&] { return StateOf(c.callId) == ST_MESSAGE_RECORDING; }, 100));
      ASSERT_TRUE(ClientSays(client, "audio " + id + " input PORT="));
      ASSERT_TRUE(WaitForVoice(kCallerVoiceSeconds - kGreetingSeconds));
      ASSERT_TRUE(HangUp(client, c.callId));
      ASSERT_NE(MessageOf(c.callId), nullptr);
      ExpectCallersVoice(*MessageOf(c.callId), kCallerVoiceSeconds - kGreetingSeconds);
      ExpectTheCallerGreeted(c.callId);
    } else {
      LetTimePass(4900);
      EXPECT_EQ(StateOf(c.callId), ST_MESSAGE_WAIT_INPROGRESS_REPLY);
      LetTimePass(100);
      EXPECT_EQ(StateOf(c.callId), ST_CALL_INPROGRESS);
      LetTimePass(2000);
      const std::vector<std::string> commands = CommandsSince(client, before);
      EXPECT_EQ(CountStartingWith(commands, "ALTER CALL " + id + " SET_OUTPUT PORT"), 0u)
          << ::testing::PrintToString(commands);
      EXPECT_EQ(CountStartingWith(commands, "ALTER CALL " + id + " SET_INPUT PORT"), 0u);
      EXPECT_EQ(CountStartingWith(commands, "MESSAGE caller1"), 0u);
      EXPECT_EQ(MessageOf(c.callId), nullptr);
    }
    StopProgram();
  }
}

// The client drops the attachment and asks the user for consent again, for 50 s, while the call
// machine's answer waits in the link. The machine gives the answer up and leaves the call to ring;
// the answer leaves the link with it, so the consent does not carry it to the client on the
// machine's behalf long after it decided. With the client back, the call that still rings is
// answered as any ringing call: after its answer delay, once, and the caller is greeted and
// recorded.
TEST_F(LinkRecoveryTest, AnAnswerGivenUpWhileTheClientAsksForConsentNeverReachesItAfterwards) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin", "--authorize-ms", "600000"});
  ASSERT_TRUE(StartClientAndProgram(client));
  constexpr int32_t kDelaySeconds = 5;
  g_SecB4AnsweringOnline = kDelaySeconds;
  ASSERT_TRUE(RingUntilTimed(client, 1411, "caller1"));
  client.WriteLine("attach pending");
  client.WriteLine("error68");
  ASSERT_TRUE(ClientSays(client, "attach status 1 to"));
  const size_t before = client.AllLines().size();
  // Once its answer delay has run, the answer waits in the detached link.
  ASSERT_TRUE(PassTimeUntil([&] { return StateOf(1411) == ST_MESSAGE_WAIT_INPROGRESS_REPLY; }));
  LetTimePass(45000);
  ASSERT_EQ(StateOf(1411), ST_CALL_RINGING);
  const int32_t givenUp = AnswerOf(1411);
  ASSERT_NE(givenUp, 0);

  client.WriteLine("authorize");
  ASSERT_TRUE(PassTimeUntil([] { return LinkState() == SkypeLinkState::CONNECTED; }));
  ExpectAnsweredAgainAfterItsDelay(client, 1411, virtualLoop.NowMs(), kDelaySeconds, givenUp, before);
}

// The client stops answering for 45 s (frozen) and comes back: the program is attached again and
// answers the next call.
TEST_F(LinkRecoveryTest, AClientFrozenFor45sIsAttachedAgainAndTheNextCallIsAnswered) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));
  ASSERT_EQ(kill(client.pid(), SIGSTOP), 0);
  LetTimePass(45000);
  ASSERT_EQ(kill(client.pid(), SIGCONT), 0);
  ASSERT_TRUE(PassTimeUntil([] { return LinkState() == SkypeLinkState::CONNECTED; }));

  ASSERT_TRUE(RingAndAnswer(client, 1421, "caller1"));
  ExpectTheCallerRecorded(client, 1421);
}

// A call rings as the client freezes: the client has taken the program's answer but not carried it
// out, and the machine gives the answer up while the client says nothing. When the client comes
// back it carries the answer out: the pick-up is the program's, and the caller is greeted and
// recorded.
TEST_F(LinkRecoveryTest, AnAnswerAFrozenClientCarriesOutLateIsRecordedAsTheProgramsOwn) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));
  client.WriteLine("hold-command ALTER CALL 1431 ANSWER");
  ASSERT_TRUE(RingUntilTimed(client, 1431, "caller1"));
  virtualLoop.AdvanceMs(10);
  ASSERT_TRUE(ClientSays(client, "   (held)"));
  ASSERT_EQ(kill(client.pid(), SIGSTOP), 0);
  LetTimePass(45000);
  EXPECT_EQ(StateOf(1431), ST_CALL_RINGING);
  ASSERT_EQ(kill(client.pid(), SIGCONT), 0);
  client.WriteLine("release");

  ASSERT_TRUE(PassTimeUntil([&] { return StateOf(1431) == ST_MESSAGE_RECORDING; }));
  ASSERT_TRUE(ClientSays(client, "audio 1431 input PORT="));
  ExpectTheCallerRecorded(client, 1431);
}

// A caller leaves a message while the client freezes, and the message reaches its longest length
// during the 75 s the client says nothing: the program gives the call's sound back to the sound
// card and hangs the call up, but the client, frozen, still holds the call in progress, routed to
// the program's ports, which have closed. What the program queued for the call goes out once the
// client answers again, however long it was frozen: the call ends, and the message is kept.
TEST_F(LinkRecoveryTest, AMessageThatEndsWhileTheClientIsFrozenIsGivenBackAndHungUpWhenItAnswersAgain) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));
  g_MaxRecordingDurationSec = 10;
  ASSERT_TRUE(RingAndAnswer(client, 1441, "caller1"));
  ASSERT_TRUE(WaitForVoice(kCallerVoiceSeconds - kGreetingSeconds));
  const size_t before = client.AllLines().size();
  ASSERT_EQ(kill(client.pid(), SIGSTOP), 0);
  LetTimePass(75000);
  ASSERT_EQ(StateOf(1441), ST_CALL_DONE);  // the message ended at its longest meanwhile
  ASSERT_EQ(kill(client.pid(), SIGCONT), 0);

  ASSERT_TRUE(ClientReceives(client, "ALTER CALL 1441 HANGUP"));
  ASSERT_TRUE(ClientSays(client, "-> \"CALL 1441 STATUS FINISHED"));
  ASSERT_TRUE(ClientSays(client, "audio 1441 ended"));
  std::vector<std::string> actions;
  for (const std::string& command : CommandsSince(client, before)) {
    if (command.starts_with("ALTER CALL 1441")) actions.push_back(command);
  }
  EXPECT_EQ(actions, (std::vector<std::string>{"ALTER CALL 1441 SET_OUTPUT SOUNDCARD=\"default\"",
                                               "ALTER CALL 1441 SET_INPUT SOUNDCARD=\"default\"",
                                               "ALTER CALL 1441 HANGUP"}));
  ASSERT_EQ(g_MessageCollection.GetCount(), 1u);
  ExpectCallersVoice(*g_MessageCollection.GetMessages()[0], kCallerVoiceSeconds - kGreetingSeconds);
  ExpectTheCallerGreeted(1441);
}

// A call rings, and a second later the client freezes for 60 s, before the answer delay is over:
// the machine's answer waits in the link behind the program's unanswered question about the call,
// and is given up and withdrawn; the call is left to ring. When the client answers again, the call
// still rings for 30 s: the machine answers it as any ringing call, its answer delay counted again
// and the line free, and the caller hears the greeting and leaves a message.
TEST_F(LinkRecoveryTest, ACallStillRingingWhenAFrozenClientComesBackIsAnswered) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));
  constexpr int32_t kDelaySeconds = 8;
  g_SecB4AnsweringOnline = kDelaySeconds;
  ASSERT_TRUE(RingUntilTimed(client, 1451, "caller1"));
  LetTimePass(1000);
  const size_t before = client.AllLines().size();
  ASSERT_EQ(kill(client.pid(), SIGSTOP), 0);
  // The program's call-status timer asks about the ringing call (every 15 s); the frozen client
  // leaves the question unanswered, and the link holds what follows until the client is back.
  ASSERT_EQ(QueueSkypeCmd([](DeviceToSkypeCmd& cmd) { cmd.GetCall(1451, SkypeCallProp::STATUS); }), 1);
  const int64_t frozen = virtualLoop.NowMs();
  ASSERT_TRUE(PassTimeUntil([&] { return StateOf(1451) == ST_MESSAGE_WAIT_INPROGRESS_REPLY; }));
  LetTimePass(60000 - (virtualLoop.NowMs() - frozen));
  ASSERT_EQ(StateOf(1451), ST_CALL_RINGING);
  const int32_t givenUp = AnswerOf(1451);
  ASSERT_NE(givenUp, 0);
  ASSERT_EQ(kill(client.pid(), SIGCONT), 0);

  ASSERT_TRUE(PassTimeUntil([] { return LinkState() == SkypeLinkState::CONNECTED; }));
  ExpectAnsweredAgainAfterItsDelay(client, 1451, virtualLoop.NowMs(), kDelaySeconds, givenUp, before);
}

}  // namespace
