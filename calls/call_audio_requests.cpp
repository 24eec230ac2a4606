/*
 * Sends the calls' audio and video requests either to a double put in by SetCallAudioRequests or
 * to a default that passes each one on to the program's audio or video driver. When that driver is
 * absent, the default answers 0, or false. CallAudio reads the installed pointer on every request,
 * so installing or clearing a double takes effect at the next request.
 */
#include "calls/call_audio_requests.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/audio_driver.h"
#include "audio/video_driver.h"
#include "audio/wave_mem_file.h"
#include "skype/link/skype_client_info.h"

namespace {

// The program's audio thread, when there is one.
class AudioThreadRequests : public CCallAudioRequests {
 public:
  int RecordSkypeMsgStart(int* inPort, int* outPort, std::shared_ptr<const CWaveMemFile> greeting,
                          std::u16string_view path, int monitor, std::function<void()> onFileCut) override {
    // The greeting and the file-cut callback are moved through to the driver; with no audio
    // driver, 0 is returned and both are simply dropped.
    return g_pAudioDriver ? g_pAudioDriver->RecordSkypeMsgStart(inPort, outPort, std::move(greeting), path, monitor,
                                                                std::move(onFileCut))
                          : 0;
  }
  int RecordSkypeMsgStop(int* seconds) override {
    return g_pAudioDriver ? g_pAudioDriver->RecordSkypeMsgStop(seconds) : 0;
  }
  int RecordSkypeConvStart(int* inPort, int* outPort, std::u16string_view path) override {
    if (!g_pAudioDriver) return 0;
    // The devices the client reported at its last attach are the ones the conversation plays and
    // records on.
    g_pAudioDriver->SetSkypeSoundDevices(GetSkypeAudioOutDevice(), GetSkypeAudioInDevice());
    return g_pAudioDriver->RecordSkypeConvStart(inPort, outPort, path);
  }
  int RecordSkypeConvStop(int* seconds) override {
    return g_pAudioDriver ? g_pAudioDriver->RecordSkypeConvStop(seconds) : 0;
  }
  int RecordSkypeInsertBeep() override { return g_pAudioDriver ? g_pAudioDriver->RecordSkypeInsertBeep() : 0; }
  bool RecordingGreeting() override {
    // True only while a driver exists and is in the microphone-recording state; no request is
    // queued to the audio thread.
    return g_pAudioDriver && g_pAudioDriver->GetState() == AudioDriverState::kRecordingMicrophone;
  }
  // Only sleeps the calling thread for `ms` milliseconds; no driver is involved.
  void WaitWhileBeepPlays(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  bool HasVideoDriver() override { return ::HasVideoDriver(); }
  int PlayVideoFileStart(std::u16string_view path) override {
    // Loaded once, so the null check and the call use the same pointer even if another thread
    // changes it.
    CVideoDriver* driver = g_pVideoDriver.load(std::memory_order_acquire);
    return driver ? driver->PlayVideoFileStart(path) : 0;
  }
  int PlayVideoFileStop() override {
    CVideoDriver* driver = g_pVideoDriver.load(std::memory_order_acquire);
    return driver ? driver->PlayVideoFileStop() : 0;
  }
};

AudioThreadRequests g_audioThreadRequests;
std::atomic<CCallAudioRequests*> g_installed{nullptr};

}  // namespace

// The release store pairs with the acquire load in CallAudio, so a double built before installing
// is seen whole.
void SetCallAudioRequests(CCallAudioRequests* requests) { g_installed.store(requests, std::memory_order_release); }

CCallAudioRequests& CallAudio() {
  CCallAudioRequests* installed = g_installed.load(std::memory_order_acquire);
  // Null, the default, falls back to the driver-forwarding requests.
  return installed ? *installed : g_audioThreadRequests;
}
