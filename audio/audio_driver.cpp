// The audio thread's life, its request mechanism and the dispatch to the job that runs.
#include "audio/audio_driver.h"

#include <cassert>

#include "audio/conversation_job.h"
#include "audio/microphone_recording_job.h"
#include "audio/va_in.h"
#include "audio/va_out.h"
#include "audio/voice_message_job.h"
#include "audio/wave_mem_file.h"
#include "foundation/logger.h"
#include "platform/message_loop.h"
#include "platform/sound/sound_device_watch.h"
#include "platform/sound/sound_devices.h"
#include "platform/sound/wave_device.h"
#include "platform/thread_priority.h"

// Null until the application assigns it; nothing in this file sets it.
CAudioDriver* g_pAudioDriver = nullptr;

namespace {

// The thread's own message that brings it to rest before it is joined.
constexpr uint32_t WM_AUDIO_SHUTDOWN = 1786;

// Element counts for the three context buffers, which InitInstance zero-fills once on the audio
// thread before any job runs.
constexpr size_t kReadBufferSize = 20000;
constexpr size_t kPlaybackConversionBufferSize = 100000;
constexpr size_t kRecordingConversionBufferSize = 20000;

// Carries a request record to the audio thread. It is freed when the handler is done with the
// record, or without the record being handled at all (the thread has ended, the post failed);
// either way the requester's event is set then, so no requester waits for ever.
struct RequestTicket final : qav::Payload {
  // The ticket takes its own reference to the event, so the destructor can still call Set after
  // the requester has woken and its stack record is gone.
  explicit RequestTicket(AudioDriverRequest* r) : record(r), event(r->event) {}
  // The ticket is destroyed with its message, so the event is set after the handler has returned,
  // or when the message is dropped unhandled.
  ~RequestTicket() override { event->Set(); }
  // Points into the requester's stack, and is valid only until the event is set, because the
  // requester blocks until then.
  AudioDriverRequest* record;
  std::shared_ptr<qav::Event> event;
};

// The range holds only because the request constants are consecutive; an unused value inside it,
// such as 1783, reaches OnRequest's default branch. WM_AUDIO_SHUTDOWN lies outside the range.
bool IsRequest(uint32_t message) {
  return message >= WM_AUDIO_PLAY_FILE_START && message <= WM_AUDIO_REC_SKYPE_INSERT_BEEP;
}

// Covers every enumerator declared between these two, so it depends on the order of
// AudioDriverState.
bool IsCallJobState(AudioDriverState state) {
  return state >= AudioDriverState::kPlayingGreeting && state <= AudioDriverState::kRecordingConversation;
}

}  // namespace

CAudioDriver::CAudioDriver() = default;

// Waits without limit, because the running thread still uses this object.
CAudioDriver::~CAudioDriver() { Shutdown(qav::kInfinite); }

bool CAudioDriver::Shutdown(int timeoutMs) {
  // Only the first caller logs and posts the shutdown message; a later call, for example after a
  // timed-out Join, only tries the join again.
  if (!m_destroying.exchange(true, std::memory_order_acq_rel)) {
    QAV_LOG(LOG_INFO, u"~CAudioDriver()");
    // A thread id of 0 means the thread never started, so there is no loop to post to or join.
    if (m_thread.threadId() != 0) m_thread.PostThreadMessage(WM_AUDIO_SHUTDOWN);
  }
  // On timeout the job and state are left as they are, because the still-running thread owns them.
  if (m_thread.threadId() != 0 && !m_thread.Join(timeoutMs)) return false;
  m_job.reset();  // (a thread that never ran has none)
  // Stored straight into m_state because no thread is left to do it; this also covers a driver
  // that was never started, so Request then refuses.
  m_state.store(AudioDriverState::kDestroyed, std::memory_order_release);
  return true;
}

int CAudioDriver::Start(qav::Clock& clock) {
  // Refuses a second start, and any start once Shutdown has begun.
  if (m_thread.threadId() != 0 || m_destroying.load()) return 0;
  // Set before the thread is created, so the thread's first messages see the clock.
  m_context.clock = &clock;
  // The jobs open devices by name from what was last probed; the probing is done here, off the
  // audio thread, at start and whenever a device comes or goes.
  if (!qav::VirtualSoundForced()) m_deviceWatch = std::make_unique<qav::SoundDeviceWatch>();
  // InitInstance runs on the new thread with that thread's loop. On failure the device watch made
  // above stays in place.
  const bool started = m_thread.Start("QAVAudio", [this](qav::MessageLoop& loop) { InitInstance(loop); }, clock);
  return started ? 1 : 0;
}

void CAudioDriver::InitInstance(qav::MessageLoop& loop) {
  m_context.SetState(AudioDriverState::kIdle);
  m_context.thread = loop.threadId();
  m_context.readBuffer.assign(kReadBufferSize, 0);
  m_context.playbackConversionBuffer.assign(kPlaybackConversionBufferSize, 0);
  m_context.recordingConversionBuffer.assign(kRecordingConversionBufferSize, 0);
  // Above the other threads, so device and socket buffers are refilled in time; without the
  // privilege for it the thread keeps the normal priority.
  qav::SetCurrentThreadPriority(qav::ThreadPriority::kHighest);
  // From here on, every message goes through OnThreadMessage: requests, device and socket
  // messages, and the shutdown message.
  loop.SetThreadMessageHandler([this](qav::Msg& msg) { OnThreadMessage(msg); });
}

void CAudioDriver::ExitInstance() {
  // Ends a running job as its stop request would, finishing its file.
  if (m_job) m_job->Shutdown();
  m_job.reset();
  AudioThreadContext::RemoveAndReleaseAudioWaveBufferFromQ();
  m_context.SetState(AudioDriverState::kDestroyed);
  // Ends the loop, which is what lets Join in Shutdown return.
  qav::PostQuitMessage(0);
}

int CAudioDriver::Request(uint32_t message, AudioDriverRequest& request) {
  // A refused request returns 0 without posting or waiting.
  if (m_destroying.load(std::memory_order_acquire) || GetState() == AudioDriverState::kDestroyed ||
      m_thread.threadId() == 0) {
    return 0;
  }
  // Cleared first so that any handler path that returns early, or a message never handled, leaves
  // 0.
  request.result = 0;
  qav::MessageLoop* current = qav::MessageLoop::Current();
  // Made before branching, so on every path the ticket's destruction sets the event.
  auto ticket = std::make_unique<RequestTicket>(&request);
  // A request made on the audio thread cannot be posted and waited on, because the thread that
  // would handle it is the one waiting.
  if (current && current->threadId() == m_thread.threadId()) {
    // Made on the audio thread itself: handled at once, as a send to one's own window is.
    qav::Msg msg;
    msg.message = message;
    msg.payload = std::move(ticket);
    OnThreadMessage(msg);
    return request.result;
  }
  // When the post fails the ticket is freed, setting the event, and 0 is returned without waiting.
  if (!m_thread.PostThreadMessage(message, 0, 0, std::move(ticket))) return 0;
  // Wakes when the ticket dies. If the thread ended with the message still queued, result is still
  // 0 from the assignment above.
  request.event->Wait();
  return request.result;
}

void CAudioDriver::OnThreadMessage(qav::Msg& msg) {
  if (IsRequest(msg.message)) {
    // A payload that is not a ticket yields null, and the request is ignored.
    if (auto* ticket = msg.Get<RequestTicket>()) OnRequest(msg.message, *ticket->record);
    return;  // the ticket is freed with the message: the requester goes on
  }
  if (msg.message == WM_AUDIO_SHUTDOWN) return ExitInstance();
  if (!m_job) return;  // a buffer of a job that has ended: freed with its message
  switch (msg.message) {
    case WM_AUDIO_PLAY_NEXT_BUFFER: m_job->OnNextBlock(); break;
    case qav::MM_WOM_DONE: m_job->OnSpeakerBlockDone(msg); break;
    case qav::MM_WIM_DATA: m_job->OnMicrophoneData(msg); break;
    case WM_VAIN_DATA: m_job->OnVAInData(msg); break;
    case WM_VAOUT_DONE: m_job->OnVAOutDone(msg); break;
    default: break;
  }
  // Any of these messages may have let the job return the thread to idle, for example after the
  // last block played, so the finished job is dropped here.
  DropEndedJob();
}

void CAudioDriver::OnRequest(uint32_t message, AudioDriverRequest& r) {
  // Jobs own devices and sockets served by this thread's loop: never touched from another thread.
  assert(qav::MessageLoop::Current() && qav::MessageLoop::Current()->threadId() == m_thread.threadId());
  // Taken once and used by the offset and beep cases; a start case changes the state through
  // BeginJob.
  const AudioDriverState state = GetState();
  switch (message) {
    case WM_AUDIO_PLAY_FILE_START: {
      QAV_LOG(LOG_INFO, u"CAudioDriver::OnPlayAudioFileStart");
      // A refused start returns with result 0 and skips DropEndedJob.
      if (!BeginJob(AudioDriverState::kPlayingFile)) return;
      auto job = std::make_unique<CFilePlaybackJob>(m_context, r.client);
      const bool started = job->Start(r.path, m_pendingSeek);
      // Only a start that has the device open used the seek: after a failed one the user's
      // position still waits for the next try.
      if (started) m_pendingSeek = 0;
      EndStart(std::move(job), started, r);
      break;
    }
    case WM_AUDIO_PLAY_FILE_STOP:
      QAV_LOG(LOG_INFO, u"CAudioDriver::OnPlayAudioFileStop");
      // Null when no job runs or a different kind runs, and the result then stays 0.
      if (auto* playback = RunningJob<CFilePlaybackJob>()) {
        playback->Stop();
        r.result = 1;
      }
      break;
    case WM_AUDIO_PLAY_FILE_SET_OFFSET:
      QAV_LOG(LOG_INFO, u"CAudioDriver::OnPlayAudioFileSetOffset");
      // Checked again on the thread, because any sender reaches this path, not only
      // PlayAudioFileSetOffset.
      if (!(r.seekFraction >= 0.0 && r.seekFraction <= 1.0)) return;
      // For example, SetOffset(0.5) while idle makes the next file start half way in, and the
      // start then clears it. When the driver is neither idle nor playing a file, for instance
      // during a call, the result stays 0.
      if (state == AudioDriverState::kIdle) {
        m_pendingSeek = r.seekFraction;
        r.result = 1;
      } else if (auto* playback = RunningJob<CFilePlaybackJob>()) {
        r.result = playback->SetOffset(r.seekFraction) ? 1 : 0;
      }
      break;
    case WM_AUDIO_REC_FILE_START: {
      QAV_LOG(LOG_INFO, u"CAudioDriver::OnRecAudioFileStart");
      if (!BeginJob(AudioDriverState::kRecordingMicrophone)) return;
      auto job = std::make_unique<CMicrophoneRecordingJob>(m_context);
      const bool started = job->Start(r.path);
      EndStart(std::move(job), started, r);
      break;
    }
    case WM_AUDIO_REC_FILE_STOP:
      QAV_LOG(LOG_INFO, u"CAudioDriver::OnRecAudioFileStop");
      if (auto* recording = RunningJob<CMicrophoneRecordingJob>()) r.result = recording->Finish() ? 1 : 0;
      break;
    case WM_AUDIO_REC_SKYPE_MSG_START: {
      QAV_LOG(LOG_INFO, u"CAudioDriver::OnRecSkypeMsgStart [Mute: %s]", r.monitor ? u"OFF" : u"ON");
      // Runs before BeginJob so that a sound-card job that gives way has already returned the
      // state to idle and the call's start is accepted.
      GiveWayToCall();
      if (!BeginJob(AudioDriverState::kPlayingGreeting)) return;
      auto job = std::make_unique<CVoiceMessageJob>(m_context);
      // The ports go by address, so the job can write the bound ports back into the record for the
      // requester to read.
      const bool started = job->Start(&r.inPort, &r.outPort, r.greeting, r.path, r.monitor != 0,
                                      std::move(r.onFileCut));
      EndStart(std::move(job), started, r);
      break;
    }
    case WM_AUDIO_REC_SKYPE_MSG_STOP:
      QAV_LOG(LOG_INFO, u"CAudioDriver::OnRecSkypeMsgStop");
      if (auto* message = RunningJob<CVoiceMessageJob>()) r.result = message->Finish(&r.seconds) ? 1 : 0;
      break;
    case WM_AUDIO_REC_SKYPE_CONV_START: {
      QAV_LOG(LOG_INFO, u"CAudioDriver::OnRecSkypeConvStart");
      GiveWayToCall();
      if (!BeginJob(AudioDriverState::kRecordingConversation)) return;
      std::u16string outputDevice, inputDevice;
      {
        // The names are copied under the lock, because SetSkypeSoundDevices may run on any thread
        // at the same time.
        std::lock_guard lock(m_skypeDevicesMutex);
        outputDevice = m_skypeOutputDevice;
        inputDevice = m_skypeInputDevice;
      }
      auto job = std::make_unique<CConversationJob>(m_context);
      const bool started = job->Start(&r.inPort, &r.outPort, r.path, outputDevice, inputDevice);
      EndStart(std::move(job), started, r);
      break;
    }
    case WM_AUDIO_REC_SKYPE_CONV_STOP:
      QAV_LOG(LOG_INFO, u"CAudioDriver::OnRecSkypeConvStop");
      if (auto* conversation = RunningJob<CConversationJob>()) r.result = conversation->Finish(&r.seconds) ? 1 : 0;
      break;
    case WM_AUDIO_REC_SKYPE_INSERT_BEEP:
      QAV_LOG(LOG_INFO, u"CAudioDriver::OnRecSkypeInsertBeep");
      // Needs both a call job and a call state; otherwise the result stays 0.
      if (auto* call = RunningJob<CCallAudioJob>(); call && IsCallJobState(state)) {
        call->InsertBeep();
        r.result = 1;
      }
      break;
    default:
      QAV_LOG(LOG_WARNING, u"CAudioDriver [request %d is not served by this build]", message);
      break;
  }
  // A stop may have returned the thread to idle, and if so the job is dropped now.
  DropEndedJob();
}

void CAudioDriver::GiveWayToCall() {
  const AudioDriverState state = GetState();
  const bool soundCardJob = state == AudioDriverState::kPlayingFile ||
                            state == AudioDriverState::kPlayingFileLastBlocks ||
                            state == AudioDriverState::kRecordingMicrophone;
  // Only file playback or microphone recording gives way; a call job, or no job at all, is left
  // alone.
  if (!m_job || !soundCardJob) return;
  QAV_LOG(LOG_INFO, u"CAudioDriver [the %s on the sound card gives way to a call (%d)]",
          state == AudioDriverState::kRecordingMicrophone ? u"greeting recording" : u"playback",
          static_cast<int>(state));
  m_job->Shutdown();
  // Drops the job only if its Shutdown left the state idle.
  DropEndedJob();
}

bool CAudioDriver::BeginJob(AudioDriverState state) {
  // Every start goes through this check, so two jobs never run together.
  if (GetState() != AudioDriverState::kIdle) {
    QAV_LOG(LOG_WARNING, u"CAudioDriver [ERROR state not INIT (%d)]", static_cast<int>(GetState()));
    return false;
  }
  m_context.SetState(state);
  return true;
}

void CAudioDriver::EndStart(std::unique_ptr<CAudioJob> job, bool started, AudioDriverRequest& r) {
  // A failed start releases what the job left behind and goes back to idle, so the next start is
  // accepted.
  if (!started) {
    job.reset();
    AudioThreadContext::RemoveAndReleaseAudioWaveBufferFromQ();
    m_context.SetState(AudioDriverState::kIdle);
    r.result = 0;
    return;
  }
  m_job = std::move(job);
  r.result = 1;
}

void CAudioDriver::DropEndedJob() {
  // A job that is still running keeps the state away from idle, so it is kept.
  if (!m_job || GetState() != AudioDriverState::kIdle) return;
  m_job.reset();
  AudioThreadContext::RemoveAndReleaseAudioWaveBufferFromQ();
}

int CAudioDriver::PlayFileRequest(std::u16string_view path, const PlaybackClient& client) {
  // The record lives in this frame; Request returns only once the event is set, after which the
  // handler no longer touches it.
  AudioDriverRequest r;
  r.path = std::u16string(path);
  r.client = client;
  return Request(WM_AUDIO_PLAY_FILE_START, r);
}

int CAudioDriver::PlayAudioFileStart(std::u16string_view path, qav::Hwnd clientWindow, uint32_t clientMessage,
                                     uint32_t eventMask) {
  // Exactly one of the window and the thread is non-zero, and it tells the playback job where its
  // notices go.
  return PlayFileRequest(path, PlaybackClient{clientWindow, 0, clientMessage, eventMask});
}

int CAudioDriver::PlayAudioFileStart(std::u16string_view path, qav::ThreadId clientThread, uint32_t clientMessage,
                                     uint32_t eventMask) {
  return PlayFileRequest(path, PlaybackClient{0, clientThread, clientMessage, eventMask});
}

int CAudioDriver::PlayAudioFileStop() {
  AudioDriverRequest r;
  return Request(WM_AUDIO_PLAY_FILE_STOP, r);
}

int CAudioDriver::PlayAudioFileSetOffset(double fraction) {
  // A NaN fails both comparisons, so it is refused here.
  if (!(fraction >= 0.0 && fraction <= 1.0)) return 0;  // (NaN included)
  AudioDriverRequest r;
  r.seekFraction = fraction;
  return Request(WM_AUDIO_PLAY_FILE_SET_OFFSET, r);
}

int CAudioDriver::RecAudioFileStart(std::u16string_view path) {
  AudioDriverRequest r;
  r.path = std::u16string(path);
  return Request(WM_AUDIO_REC_FILE_START, r);
}

int CAudioDriver::RecAudioFileStop() {
  AudioDriverRequest r;
  return Request(WM_AUDIO_REC_FILE_STOP, r);
}

int CAudioDriver::RecordSkypeMsgStart(int* inPort, int* outPort, std::shared_ptr<const CWaveMemFile> greeting,
                                      std::u16string_view path, int monitor, std::function<void()> onFileCut) {
  AudioDriverRequest r;
  r.onFileCut = std::move(onFileCut);
  // A null pointer asks for port 0, which lets the system choose the port.
  r.inPort = inPort ? *inPort : 0;
  r.outPort = outPort ? *outPort : 0;
  r.greeting = std::move(greeting);
  r.path = std::u16string(path);
  r.monitor = monitor;
  const int result = Request(WM_AUDIO_REC_SKYPE_MSG_START, r);
  r.greeting.reset();  // the job holds its own reference
  // The ports are written back only on success, so a failed start leaves the caller's values
  // untouched.
  if (result > 0) {
    if (inPort) *inPort = r.inPort;
    if (outPort) *outPort = r.outPort;
  }
  return result;
}

int CAudioDriver::RecordSkypeMsgStop(int* seconds) {
  AudioDriverRequest r;
  const int result = Request(WM_AUDIO_REC_SKYPE_MSG_STOP, r);
  // A failed stop reports 0 seconds.
  if (seconds) *seconds = result > 0 ? r.seconds : 0;
  return result;
}

int CAudioDriver::RecordSkypeConvStart(int* inPort, int* outPort, std::u16string_view path) {
  AudioDriverRequest r;
  r.inPort = inPort ? *inPort : 0;
  r.outPort = outPort ? *outPort : 0;
  r.path = std::u16string(path);
  const int result = Request(WM_AUDIO_REC_SKYPE_CONV_START, r);
  if (result > 0) {
    if (inPort) *inPort = r.inPort;
    if (outPort) *outPort = r.outPort;
  }
  return result;
}

int CAudioDriver::RecordSkypeConvStop(int* seconds) {
  AudioDriverRequest r;
  const int result = Request(WM_AUDIO_REC_SKYPE_CONV_STOP, r);
  if (seconds) *seconds = result > 0 ? r.seconds : 0;
  return result;
}

int CAudioDriver::RecordSkypeInsertBeep() {
  AudioDriverRequest r;
  return Request(WM_AUDIO_REC_SKYPE_INSERT_BEEP, r);
}

void CAudioDriver::SetSkypeSoundDevices(std::u16string outputDevice, std::u16string inputDevice) {
  // Guards against a conversation start copying the names on the audio thread at the same moment.
  std::lock_guard lock(m_skypeDevicesMutex);
  m_skypeOutputDevice = std::move(outputDevice);
  m_skypeInputDevice = std::move(inputDevice);
}
