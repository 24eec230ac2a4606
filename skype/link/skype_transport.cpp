/*
 * Holds the program's one command sink in an atomic pointer, and offers free functions that build
 * a command, catch builder refusals and forward it to the sink. A null sink makes each queueing
 * function return 0 and each outcome query return kUnknown. Builders run on a stack record before
 * it is queued.
 */
#include "skype/link/skype_transport.h"

#include <atomic>
#include <utility>

#include "foundation/logger.h"
#include "skype/link/device_to_skype_cmd.h"
#include "skype/link/skype_protocol_error.h"

namespace {

std::atomic<CSkypeCmdSink*> g_transport{nullptr};

}  // namespace

void SetSkypeTransport(CSkypeCmdSink* transport) { g_transport.store(transport, std::memory_order_release); }

CSkypeCmdSink* GetSkypeTransport() { return g_transport.load(std::memory_order_acquire); }

// Only qav::SkypeProtocolError is caught; any other exception from the builder leaves this
// function.
bool BuildSkypeCmd(const SkypeCmdBuilder& build, DeviceToSkypeCmd& cmd, std::u16string_view refusal) {
  try {
    build(cmd);
    return true;
  } catch (const qav::SkypeProtocolError& error) {
    QAV_LOG(LOG_WARNING, u"%s: %s", refusal, error.what());
    return false;
  }
}

namespace {

constexpr char16_t kQueueRefusal[] = u"QueueSkypeCmd - command not sent";

}  // namespace

// This default builds immediately and queues the ordinary way, so nothing here gives way to other
// commands.
int CSkypeCmdSink::SendCmdWhenIdle(SkypeCmdBuilder build) {
  DeviceToSkypeCmd cmd;
  return BuildSkypeCmd(build, cmd, kQueueRefusal) ? SendCmdAcknowledged(cmd) : 0;
}

int QueueSkypeCmd(const SkypeCmdBuilder& build) {
  DeviceToSkypeCmd cmd;
  // The builder runs before the transport is looked up, so a refusal is logged even when no link
  // exists.
  if (!BuildSkypeCmd(build, cmd, kQueueRefusal)) return 0;
  CSkypeCmdSink* transport = GetSkypeTransport();
  if (transport == nullptr) {
    QAV_LOG(LOG_WARNING, u"QueueSkypeCmd - no Skype link, command dropped: %s", cmd.GetText());
    return 0;
  }
  return transport->SendCmdAcknowledged(cmd);
}

int32_t QueueSkypeCmdKeepingOutcome(const SkypeCmdBuilder& build) {
  int32_t id = 0;
  // If the builder throws, KeepOutcome and the id capture are skipped and QueueSkypeCmd returns 0.
  const int queued = QueueSkypeCmd([&](DeviceToSkypeCmd& cmd) {
    build(cmd);
    cmd.KeepOutcome();
    id = cmd.GetId();
  });
  return queued != 0 ? id : 0;
}

SkypeCmdOutcome GetSkypeCmdOutcome(int32_t cmdId) {
  CSkypeCmdSink* transport = GetSkypeTransport();
  // An id of 0 is what QueueSkypeCmdKeepingOutcome returns when nothing was queued, so it never
  // reaches the transport.
  return transport != nullptr && cmdId != 0 ? transport->GetCmdOutcome(cmdId) : SkypeCmdOutcome::kUnknown;
}

SkypeCmdOutcome WithdrawSkypeCmd(int32_t cmdId) {
  CSkypeCmdSink* transport = GetSkypeTransport();
  return transport != nullptr && cmdId != 0 ? transport->WithdrawCmd(cmdId) : SkypeCmdOutcome::kUnknown;
}

int QueueSkypeCmdWhenIdle(SkypeCmdBuilder build) {
  CSkypeCmdSink* transport = GetSkypeTransport();
  if (transport == nullptr) {
    QAV_LOG(LOG_WARNING, u"QueueSkypeCmdWhenIdle - no Skype link, command dropped");
    return 0;
  }
  // `build` is not run here; the transport runs it when the command's turn comes.
  return transport->SendCmdWhenIdle(std::move(build));
}
