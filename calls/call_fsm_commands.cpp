/*
 * Turns the call machine's requests into commands queued to the client through QueueSkypeCmd, each
 * lambda filling a DeviceToSkypeCmd with the call's id. CallFSMAnswerCall uses the outcome-keeping
 * queue, and the id it returns is what CallFSMClientIsBack later checks for a dropped answer. Both
 * sweeps walk g_CallCollection by id. One sends EV_CLIENT_BACK to calls still ringing whose answer
 * was dropped. The other puts routed calls back on the sound card.
 */
#include "calls/call_fsm_commands.h"

#include <memory>

#include "audio/video_driver.h"
#include "calls/call.h"
#include "calls/call_audio_requests.h"
#include "calls/call_collection.h"
#include "calls/call_fsm_states.h"
#include "calls/fsm.h"
#include "foundation/logger.h"
#include "skype/link/device_to_skype_cmd.h"
#include "skype/link/skype_client_info.h"
#include "skype/link/skype_transport.h"
#include "skype/link/skype_vocabulary.h"
#include "skype/link/user.h"

namespace {

// Number of RecordSkypeInsertBeep attempts before CallFSMInsertBeep gives up.
constexpr int kBeepTries = 3;

// Anything outside 1..65535 becomes 0: 5000 stays 5000, while 70000 or -1 gives 0.
int32_t PortOrNone(int32_t port) { return port >= 1 && port <= 65535 ? port : 0; }

}  // namespace

// Output is queued before input, as two separate commands for the same call id.
void SetCallAudio(const CCall& call, bool soundCard, int32_t outputPort, int32_t inputPort) {
  QueueSkypeCmd([&](DeviceToSkypeCmd& cmd) {
    cmd.AlterCallSetIo(call.GetCallId(), SkypeCallProp::SET_OUTPUT, soundCard, PortOrNone(outputPort));
  });
  QueueSkypeCmd([&](DeviceToSkypeCmd& cmd) {
    cmd.AlterCallSetIo(call.GetCallId(), SkypeCallProp::SET_INPUT, soundCard, PortOrNone(inputPort));
  });
}

void CallFSMSetVideoInToWebcam() {
  QueueSkypeCmd([](DeviceToSkypeCmd& cmd) { cmd.SetVideoIn(kVirtualWebcamDeviceName); });
}

void CallFSMRestoreVideoIn() {
  // The device name is read into a local string first, and the lambda refers to it by reference.
  const std::u16string own = GetSkypeUserVideoInDevice();
  QueueSkypeCmd([&](DeviceToSkypeCmd& cmd) { cmd.SetVideoIn(own); });
}

void CallFSMAskCall(const CCall& call, int32_t property) {
  QueueSkypeCmd([&](DeviceToSkypeCmd& cmd) { cmd.GetCall(call.GetCallId(), property); });
}

void CallFSMAlterCall(const CCall& call, int32_t action) {
  QueueSkypeCmd([&](DeviceToSkypeCmd& cmd) { cmd.AlterCall(call.GetCallId(), action); });
}

// Returns the queue's result directly, so a caller keeps it as the answer's command id.
int32_t CallFSMAnswerCall(const CCall& call) {
  return QueueSkypeCmdKeepingOutcome(
      [&](DeviceToSkypeCmd& cmd) { cmd.AlterCall(call.GetCallId(), SkypeCallProp::ANSWER); });
}

bool CallFSMInsertBeep() {
  for (int i = 0; i < kBeepTries; ++i) {
    // Only a result above zero counts as taken; otherwise it tries again, three calls at most.
    if (CallAudio().RecordSkypeInsertBeep() > 0) return true;
  }
  return false;
}

bool CallFSMSendChatText(const CCall& call, std::u16string_view text) {
  const CUser* partner = call.GetPartner();
  // A call with no partner or with a telephone-number partner returns false with nothing queued.
  if (partner == nullptr || partner->IsPstnNumber()) return false;
  const std::u16string handle = partner->GetHandle();
  return QueueSkypeCmd([&](DeviceToSkypeCmd& cmd) { cmd.Message(handle, text); }) != 0;
}

void CallFSMClientIsBack() {
  // Without the machine there is nowhere to send events, so the sweep does nothing.
  if (g_pFSM == nullptr) return;
  for (const int32_t callId : g_CallCollection.GetCallIds()) {
    const CCall* call = g_CallCollection.Get(callId);
    if (call == nullptr || call->GetState() != ST_CALL_RINGING) continue;
    const int32_t status = call->GetStatus();
    if (status != SkypeCallStatus::RINGING && status != SkypeCallStatus::EARLYMEDIA) continue;
    // Only an answer whose kept outcome is kDropped qualifies; any other outcome leaves the call
    // to the client.
    if (GetSkypeCmdOutcome(call->GetAnswerCmdId()) != SkypeCmdOutcome::kDropped) continue;
    QAV_LOG(LOG_INFO, u"[CallId: %d] Still ringing with the client back, its answer never sent: answered as any "
            u"ringing call", callId);
    g_pFSM->SendEvent(std::make_unique<CFSMEv>(call->GetMachine(), EV_CLIENT_BACK));
  }
}

void CallFSMGiveBackRoutedCalls() {
  for (const int32_t callId : g_CallCollection.GetCallIds()) {
    const CCall* call = g_CallCollection.Get(callId);
    if (call == nullptr) continue;
    const int32_t state = call->GetState();
    // Only calls recording a voice message or a conversation have their sound routed to the
    // program's ports.
    if (state != ST_MESSAGE_RECORDING && state != ST_CONV_RECORDING) continue;
    QAV_LOG(LOG_INFO, u"[CallId: %d] The call's sound goes back to the sound card before the link ends", callId);
    SetCallAudio(*call, true, 0, 0);
    // A conversation call stops here and goes on via the sound card. A voice-message call also
    // gets its video input back, when a video driver exists, and is then hung up.
    if (state != ST_MESSAGE_RECORDING) continue;
    if (CallAudio().HasVideoDriver()) CallFSMRestoreVideoIn();
    CallFSMAlterCall(*call, SkypeCallProp::HANGUP);
  }
}
