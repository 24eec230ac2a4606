#include "foundation/mem_buf_log_handler.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/fd/fd_write.h"
#include "platform/fd/regular_file.h"
#include "platform/thread_priority.h"
#include "foundation/log_record_text.h"

namespace {

std::mutex g_memoryHandlersMutex;

// A record in the ring: this header, then the logger name, source file and message. Each string's
// length has kWideFlag set when it is stored as UTF-16 units, otherwise it is one byte a unit.
struct StoredHeader {
  uint32_t totalBytes;  // 0 marks the place where the ring goes back to offset 0
  int32_t level;
  int64_t timeSeconds;
  int32_t milliseconds;
  uint32_t sequence;
  int32_t sourceLine;
  uint32_t threadId;
  uint32_t processId;
  uint32_t nameLength;
  uint32_t fileLength;
  uint32_t messageLength;
};

constexpr uint32_t kWideFlag = 0x8000'0000u;
constexpr size_t kWrapMarkerBytes = sizeof(uint32_t);
// Even a ring of few slots starts with room for a long record, and may grow to hold several of the
// longest.
constexpr size_t kMinimumBytes = 64 * 1024;
constexpr size_t kMinimumMaxBytes = 1024 * 1024;
// What one call stores of the records that waited while the ring was frozen, beside its own.
constexpr size_t kPendingBytesPerCall = 64 * 1024;

bool FitsInBytes(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
}

uint32_t StoredLength(std::u16string_view text) {
  return static_cast<uint32_t>(text.size()) | (FitsInBytes(text) ? 0 : kWideFlag);
}

size_t StoredBytes(uint32_t storedLength) {
  const size_t units = storedLength & ~kWideFlag;
  return (storedLength & kWideFlag) ? units * 2 : units;
}

unsigned char* StoreText(unsigned char* out, std::u16string_view text, uint32_t storedLength) {
  if (storedLength & kWideFlag) {
    std::memcpy(out, text.data(), text.size() * 2);
    return out + text.size() * 2;
  }
  for (char16_t c : text) *out++ = static_cast<unsigned char>(c);
  return out;
}

const unsigned char* LoadText(const unsigned char* in, uint32_t storedLength, std::u16string& text) {
  const size_t units = storedLength & ~kWideFlag;
  text.resize(units);
  if (storedLength & kWideFlag) {
    std::memcpy(text.data(), in, units * 2);
    return in + units * 2;
  }
  for (size_t i = 0; i < units; ++i) text[i] = in[i];
  return in + units;
}

uint32_t ReadSize(const std::vector<unsigned char>& bytes, size_t offset) {
  uint32_t size = 0;
  std::memcpy(&size, bytes.data() + offset, sizeof size);
  return size;
}

// The offset of the record after the one at `offset`, or of the ring's start where it goes back.
size_t NextRecord(const std::vector<unsigned char>& bytes, size_t offset) {
  offset += ReadSize(bytes, offset);
  return bytes.size() - offset < kWrapMarkerBytes || ReadSize(bytes, offset) == 0 ? 0 : offset;
}

}  // namespace

CMemBufLogHandler::CMemBufLogHandler(int32_t level, int32_t slotCount) : CLogHandler(level) {
  if (slotCount < 2) {
    throw std::invalid_argument(qav::FormatUtf8("CMemBufLogHandler needs at least 2 slots, got %d", slotCount));
  }
  m_maxRecords = static_cast<size_t>(slotCount) - 1;
  m_maxBytes = std::max(static_cast<size_t>(slotCount) * kMaxBytesPerSlot, kMinimumMaxBytes);
  // Value-initialised, so the pages are touched now, not by the first records.
  m_ring = std::make_shared<std::vector<unsigned char>>(
      std::max(static_cast<size_t>(slotCount) * kBytesPerSlot, kMinimumBytes), 0);
}

size_t CMemBufLogHandler::RecordCount() const {
  std::lock_guard lock(g_memoryHandlersMutex);
  return m_count + m_pending.size();
}

size_t CMemBufLogHandler::CapacityBytes() const {
  std::lock_guard lock(g_memoryHandlersMutex);
  return m_ring->size();
}

void CMemBufLogHandler::SetGrowthObserver(std::function<void()> observer) {
  std::lock_guard lock(g_memoryHandlersMutex);
  m_growthObserver = std::move(observer);
}

void CMemBufLogHandler::DropOldest() {
  m_oldest = NextRecord(*m_ring, m_oldest);
  if (--m_count == 0) m_oldest = m_end = 0;
}

// Whether the ring must grow to take a record of `total` bytes without pushing out more records
// than the count bound asks (the oldest goes first when the ring holds its most).
bool CMemBufLogHandler::NeedsGrowth(size_t total) {
  if (m_count == m_maxRecords) DropOldest();
  return !FitsWithoutDropping(total) && m_ring->size() < m_maxBytes;
}

// Whether a record of `total` bytes finds room without pushing older records out: after the newest
// or, going back to the ring's start, before the oldest; in a ring that has gone back, between them.
bool CMemBufLogHandler::FitsWithoutDropping(size_t total) const {
  const size_t size = m_ring->size();
  if (m_count == 0) return total <= size;
  if (m_oldest < m_end) return size - m_end >= total || m_oldest >= total;
  return m_oldest - m_end >= total;
}

// Half as large again, or more when the record needs it, up to the bound; the records move to the
// start of the new ring in their order. The ring is frozen meanwhile and the lock let go, so the
// new ring's pages are touched and the records copied while other threads go on logging (into the
// pending list): a logging thread, the audio thread among them, never waits for a copy of the ring.
void CMemBufLogHandler::Grow(std::unique_lock<std::mutex>& lock, size_t total) {
  const std::shared_ptr<const std::vector<unsigned char>> ring = m_ring;
  const size_t oldest = m_oldest;
  const size_t count = m_count;
  const std::function<void()> observer = m_growthObserver;
  ++m_frozen;
  lock.unlock();
  size_t used = 0;
  for (size_t i = 0, offset = oldest; i < count; ++i, offset = NextRecord(*ring, offset)) {
    used += ReadSize(*ring, offset);
  }
  const size_t wanted = std::max(ring->size() + ring->size() / 2, used + total + kWrapMarkerBytes);
  auto grown = std::make_shared<std::vector<unsigned char>>(std::min(wanted, m_maxBytes), 0);
  size_t end = 0;
  for (size_t i = 0, offset = oldest; i < count; ++i, offset = NextRecord(*ring, offset)) {
    const size_t size = ReadSize(*ring, offset);
    std::memcpy(grown->data() + end, ring->data() + offset, size);
    end += size;
  }
  if (observer) observer();
  lock.lock();
  // The old ring is let go of after the lock (freeing megabytes takes its time); a dump may still be
  // reading it.
  m_retired = std::exchange(m_ring, std::move(grown));
  m_oldest = 0;
  m_end = end;
  --m_frozen;
}

// Puts one record's bytes into the ring, pushing the oldest out where it must.
void CMemBufLogHandler::StoreInRing(const unsigned char* bytes, size_t total) {
  std::vector<unsigned char>& ring = *m_ring;
  size_t at = m_end;
  if (ring.size() - at < total) {
    // The record goes to the ring's start; the older records between here and the end go first.
    while (m_count > 0 && m_oldest >= at) DropOldest();
    if (ring.size() - at >= kWrapMarkerBytes) std::memset(ring.data() + at, 0, kWrapMarkerBytes);
    at = 0;
  }
  while (m_count > 0 && m_oldest >= at && m_oldest < at + total) DropOldest();
  if (m_count == 0) m_oldest = at;
  std::memcpy(ring.data() + at, bytes, total);
  m_end = at + total;
  ++m_count;
}

// Stores pending records in their order, about `budget` bytes of them (what a flood left waiting is
// taken a share at each call, so no one call copies it all), growing the ring first where one needs
// it; nothing is stored while the ring is frozen. The thread that asked for the highest priority
// (the audio thread, which must keep the call's sound flowing) never copies the ring: the records
// that need a larger one wait for the next call of another thread.
void CMemBufLogHandler::StorePending(std::unique_lock<std::mutex>& lock, size_t budget) {
  const bool mayGrow = qav::CurrentThreadAskedPriority() != qav::ThreadPriority::kHighest;
  size_t stored = 0;
  while (m_frozen == 0 && !m_pending.empty() && stored < budget) {
    const size_t total = m_pending.front().size();
    if (NeedsGrowth(total)) {
      if (!mayGrow) break;
      Grow(lock, total);
      continue;
    }
    StoreInRing(m_pending.front().data(), total);
    m_pendingBytes -= total;
    stored += total;
    m_pending.pop_front();
  }
}

int CMemBufLogHandler::Log(CLogRecord& record) {
  if (!Accepts(record)) return 1;

  std::u16string_view message = record.message;
  std::u16string cutMessage;
  if (message.size() > kMaxMessageUnits) {
    // Not inside a surrogate pair, so the kept text is whole UTF-16.
    size_t kept = kMaxMessageUnits;
    if (message[kept - 1] >= 0xD800 && message[kept - 1] <= 0xDBFF) --kept;
    cutMessage = std::u16string(message.substr(0, kept)) +
                 qav::Format(u" [... %u more characters cut]", static_cast<uint32_t>(message.size() - kept));
    message = cutMessage;
  }
  const std::u16string_view name = record.loggerName.substr(0, kMaxNameUnits);
  const std::u16string_view file = record.sourceFile.substr(0, kMaxNameUnits);

  StoredHeader header{};
  header.level = record.level;
  header.timeSeconds = record.timeSeconds;
  header.milliseconds = record.milliseconds;
  header.sourceLine = record.sourceLine;
  header.threadId = record.threadId;
  header.processId = record.processId;
  header.nameLength = StoredLength(name);
  header.fileLength = StoredLength(file);
  header.messageLength = StoredLength(message);
  const size_t total = sizeof header + StoredBytes(header.nameLength) + StoredBytes(header.fileLength) +
                       StoredBytes(header.messageLength);
  header.totalBytes = static_cast<uint32_t>(total);

  // The record is laid out before the lock is taken; under it, only its sequence is set and its
  // bytes copied. The buffer is the thread's own, so a record costs no allocation once warm.
  thread_local std::vector<unsigned char> laidOut;
  laidOut.resize(total);
  unsigned char* out = laidOut.data();
  std::memcpy(out, &header, sizeof header);
  out += sizeof header;
  out = StoreText(out, name, header.nameLength);
  out = StoreText(out, file, header.fileLength);
  StoreText(out, message, header.messageLength);

  std::unique_lock lock(g_memoryHandlersMutex);
  record.sequence = NextSequence();
  std::memcpy(laidOut.data() + offsetof(StoredHeader, sequence), &record.sequence, sizeof record.sequence);
  if (m_frozen == 0 && m_pending.empty() && !NeedsGrowth(total)) {
    StoreInRing(laidOut.data(), total);
    return 1;
  }
  m_pending.emplace_back(laidOut.begin(), laidOut.end());
  // A flood while the ring is frozen keeps no more than the ring could hold.
  m_pendingBytes += total;
  while (m_pending.size() > m_maxRecords || m_pendingBytes > m_maxBytes) {
    m_pendingBytes -= m_pending.front().size();
    m_pending.pop_front();
  }
  StorePending(lock, total + kPendingBytesPerCall);
  const std::shared_ptr<std::vector<unsigned char>> retired = std::move(m_retired);
  lock.unlock();
  return 1;
}

int CMemBufLogHandler::DumpToFile(std::u16string_view path) const {
  // The ring is frozen while it is read, not copied: new records wait in the pending list, and
  // logging threads wait for neither a copy, the formatting nor the disk.
  std::shared_ptr<const std::vector<unsigned char>> ringHeld;
  size_t offset = 0;
  size_t count = 0;
  std::vector<std::vector<unsigned char>> pendingBefore;
  {
    std::lock_guard lock(g_memoryHandlersMutex);
    ringHeld = m_ring;
    offset = m_oldest;
    count = m_count;
    pendingBefore.assign(m_pending.begin(), m_pending.end());
    ++m_frozen;
  }
  const std::vector<unsigned char>& ring = *ringHeld;

  std::string bytes = "\xFF\xFE";
  CLogRecord record;
  std::u16string name, file, message, text;
  const auto append = [&](const unsigned char* stored) {
    StoredHeader header{};
    std::memcpy(&header, stored, sizeof header);
    record.level = header.level;
    record.timeSeconds = header.timeSeconds;
    record.milliseconds = header.milliseconds;
    record.sequence = header.sequence;
    record.sourceLine = header.sourceLine;
    record.threadId = header.threadId;
    record.processId = header.processId;
    const unsigned char* in = stored + sizeof header;
    in = LoadText(in, header.nameLength, name);
    in = LoadText(in, header.fileLength, file);
    LoadText(in, header.messageLength, message);
    record.loggerName = name;
    record.sourceFile = file;
    record.message = message;
    text.clear();
    AppendLogRecordText(record, text);
    bytes += qav::TextToUtf16LeBytes(text);
  };
  for (size_t i = 0; i < count; ++i, offset = NextRecord(ring, offset)) append(ring.data() + offset);
  for (const auto& pending : pendingBefore) append(pending.data());
  {
    // What waits in the pending list goes into the ring with the next record.
    std::lock_guard lock(g_memoryHandlersMutex);
    --m_frozen;
  }

  const int fd = qav::OpenRegularFile(qav::U8(path), O_WRONLY | O_CREAT | O_TRUNC, nullptr, 0600);
  if (fd < 0) return 0;
  const bool written = qav::WriteAllToFd(fd, bytes);
  const bool closed = close(fd) == 0;
  return written && closed ? 1 : 0;
}
