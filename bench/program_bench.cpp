// The qav program against the simulated call client, both real processes on a private desktop.
// Targets (printed, not asserted):
//   - from the start of qav to attached, with the client running: under 300 ms;
//   - CPU while idle and attached (over $QAV_BENCH_IDLE_SECONDS, default 60 s): under 0.5 %;
//   - back-to-back calls that really record (the greeting, then 2 s of message; the stored
//     messages are counted): the audio thread's CPU during the calls at most 1 % of a core and
//     within 3 times the call-path block cost that call_audio_bench measures; resident memory after
//     the last call at most 5 MB above that after the first. $QAV_BENCH_CALLS calls (default 100,
//     some 15 minutes; 10 for a routine run);
//   - beside it, the floor: what the system alone charges a bare thread woken once a block (no
//     target);
//   - ring to ANSWER with 0 and with 100,000 stored voice messages: within 2 ms of each other;
//   - 100,000 stored voice messages loaded (the program's own loading code, in this process):
//     under 1 s, with the memory each loaded message takes;
//   - from /shutdown to the program's end while a voice message's mail hangs on a server that
//     never answers, and on one that stalls after the message: under 3 s.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "calls/message_collection.h"
#include "calls/recordings.h"
#include "foundation/logger.h"
#include "foundation/mem_buf_log_handler.h"
#include "foundation/settings.h"
#include "platform/text.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string g_buildDir = QAV_BINARY_DIR;

// A private desktop for the run: every folder the programs use points into one temporary folder.
struct PrivateDesktop {
  PrivateDesktop() {
    char pattern[] = "/tmp/qav-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    root = made ? made : "/tmp";
    for (const char* name : {"DESKTOP", "REGISTRY", "DATA", "CONFIG", "STATE", "TEMP", "RUNTIME"}) {
      setenv((std::string("QAV_") + name + "_DIR").c_str(), (root + "/" + name).c_str(), 1);
    }
    std::system(("mkdir -p " + root + "/TEMP").c_str());
  }
  ~PrivateDesktop() { std::system(("rm -rf " + root).c_str()); }
  std::string root;
};

// A child process with its standard output read line by line.
class Child {
 public:
  explicit Child(std::vector<std::string> argv, bool pipeStdin = false) {
    int out[2], in[2];
    pipe2(out, O_CLOEXEC);
    pipe2(in, O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (pipeStdin) posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    out_ = out[0];
    in_ = in[1];
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(in_);
  }
  pid_t pid() const { return pid_; }
  void Send(const std::string& line) { (void)!write(in_, (line + "\n").data(), line.size() + 1); }
  // Reads until a line that holds `part` arrives; false after `boundMs`.
  bool WaitLine(const std::string& part, int boundMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
      size_t end;
      while ((end = buffer_.find('\n')) != std::string::npos) {
        const std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (line.find(part) != std::string::npos) {
          lastLine_ = line;
          return true;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      char chunk[4096];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Appends what arrives within `boundMs`; false at the end of the output or after the bound.
  bool ReadSome(std::string* out, int boundMs) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, boundMs) <= 0) return false;
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return false;
    out->append(chunk, static_cast<size_t>(n));
    return true;
  }
  // The line the last successful WaitLine found.
  const std::string& LastLine() const { return lastLine_; }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
  std::string buffer_;
  std::string lastLine_;
};

std::string Qav() { return g_buildDir + "/app/qav"; }
std::string CallClient() { return g_buildDir + "/sim/qav-sim-callclient"; }

// Starts qav and waits until the client reports it attached; null (and the run skipped) when not.
std::unique_ptr<Child> StartAttached(benchmark::State& state, Child& client) {
  auto qav = std::make_unique<Child>(std::vector<std::string>{Qav()});
  if (client.WaitLine("attached ", 10000)) return qav;
  state.SkipWithError("qav did not attach");
  return nullptr;
}

void ShutDownQav(Child& qav) {
  Child shutdown({Qav(), "/shutdown"});
  shutdown.Wait();
  qav.Wait();
}

// The user and system time in a /proc stat file (a process's or one of its threads'), in seconds; 0
// when the file is gone.
double CpuSecondsInStat(const std::string& statPath) {
  std::ifstream in(statPath);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (text.empty()) return 0;
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double CpuSeconds(pid_t pid) { return CpuSecondsInStat("/proc/" + std::to_string(pid) + "/stat"); }

double ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
  }
  return 0;
}

void BM_StartToAttached(benchmark::State& state) {
  PrivateDesktop desktop;
  Child client({CallClient(), "--stdin"}, true);
  if (!client.WaitLine("ready ", 5000)) {
    state.SkipWithError("the simulated call client did not start");
    return;
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    auto qav = StartAttached(state, client);
    if (!qav) return;
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    ShutDownQav(*qav);
  }
  state.SetLabel("target: under 300 ms");
}
BENCHMARK(BM_StartToAttached)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IdleCpuAttached(benchmark::State& state) {
  const char* configured = std::getenv("QAV_BENCH_IDLE_SECONDS");
  const int seconds = configured ? std::atoi(configured) : 60;
  PrivateDesktop desktop;
  Child client({CallClient(), "--stdin"}, true);
  client.WaitLine("ready ", 5000);
  for (auto _ : state) {
    auto qav = StartAttached(state, client);
    if (!qav) return;
    const double before = CpuSeconds(qav->pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double used = CpuSeconds(qav->pid()) - before;
    state.counters["cpu_percent"] = 100.0 * used / seconds;
    ShutDownQav(*qav);
  }
  state.SetLabel("target: under 0.5 %");
}
BENCHMARK(BM_IdleCpuAttached)->Iterations(1)->Unit(benchmark::kSecond);

// ---- Calls that record -----------------------------------------------------------------------

constexpr char kUser[] = "owner.one";  // the simulated client's user

std::string MessagesFolder(const PrivateDesktop& desktop) {
  return desktop.root + "/DATA/QAV/My Received Voice Messages/" + kUser;
}

// Answer at once; the recording is long enough for every call here.
void WriteAnsweringSettings(const PrivateDesktop& desktop) {
  std::system(("mkdir -p " + desktop.root + "/DATA/QAV && printf '[Settings]\\nAnswerAllowed=1\\nAnswerAllowedOnline=1\\n"
               "SecB4AnsweringOnline=0\\nMaxRecordingDurationSec=60\\nAudioFileRecordingFormat=0\\nWinStartUp=0\\n' > " +
               desktop.root + "/DATA/QAV/QAV.ini")
                  .c_str());
}

// Stored voice messages: every file but the one being recorded.
int CountMessages(const std::string& folder) {
  int count = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && name.rfind("lastvoicemsg", 0) != 0 && name.compare(name.size() - 4, 4, ".wav") == 0) ++count;
    }
    closedir(dir);
  }
  return count;
}

// `count` voice messages of one second from 1000 callers, as files of the program's naming.
void SeedMessages(const std::string& folder, int count) {
  std::system(("mkdir -p '" + folder + "'").c_str());
  for (int i = 0; i < count; ++i) {
    char name[160];
    std::snprintf(name, sizeof name, "%s/caller%03d.2024.%02d.%02d.%02d.%02d.%02d.1.s.wav", folder.c_str(), i % 1000,
                  1 + i / 100000 % 12, 1 + i / 3600 % 28, i / 60 % 24, i % 60, i / 1440 % 60);
    const int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  }
}

// Seconds of audio in a PCM WAV file (its data chunk over its byte rate); 0 when unreadable.
double WavSeconds(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const auto u32 = [&](size_t at) {
    uint32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  uint32_t byteRate = 0;
  for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + ((u32(at + 4) + 1) & ~1u)) {
    if (bytes.compare(at, 4, "fmt ") == 0) byteRate = u32(at + 16);
    if (bytes.compare(at, 4, "data") == 0 && byteRate) return double(u32(at + 4)) / byteRate;
  }
  return 0;
}

// The greeting a caller hears: the two beeps around the program's greeting.
double GreetingSeconds() {
  const std::string dir = g_buildDir + "/app/";
  return WavSeconds(dir + "beep1.wav") + WavSeconds(dir + "greeting.wav") + WavSeconds(dir + "beep2.wav");
}

// A thread of the process by its name: its id, or 0.
pid_t ThreadByName(pid_t pid, const std::string& wanted) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  pid_t found = 0;
  if (DIR* dir = opendir(tasks.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      if (name == wanted) found = static_cast<pid_t>(std::atoi(entry->d_name));
    }
    closedir(dir);
  }
  return found;
}

// User plus system time of one thread, from /proc/<pid>/task/<tid>/stat.
double ThreadCpuSeconds(pid_t pid, pid_t tid) {
  return CpuSecondsInStat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
}

// call_audio_bench's cost of one 40 ms block on the call path, as a percentage of the block: what
// the audio thread would spend on a call's blocks alone. Negative when it cannot be had.
double RunBlockMicroBenchmark() {
  Child bench({g_buildDir + "/bench/call_audio_bench", "--benchmark_filter=BM_CallPathBlockWav",
               "--benchmark_format=json"});
  std::string json;
  // Read the whole output: the figure is a counter of the one benchmark it runs.
  for (int i = 0; i < 200000 && bench.ReadSome(&json, 60000); ++i) {
  }
  bench.Wait();
  const size_t at = json.find("\"median_pct_of_block\":");
  return at == std::string::npos ? -1 : std::atof(json.c_str() + at + 22);
}

// Measured once a run: the recorded calls and the floor both print it beside their figures.
double BlockMicroBenchmarkPercent() {
  static const double percent = RunBlockMicroBenchmark();
  return percent;
}

// Rings a call, waits for the program to answer it and returns the time from ring to ANSWER in
// milliseconds (negative when it was not answered); the caller is silent.
double RingUntilAnswered(Child& client, int callId) {
  const std::string id = std::to_string(callId);
  const auto rung = Clock::now();
  client.Send("ring " + id + " caller1");
  if (!client.WaitLine("ALTER CALL " + id + " ANSWER", 20000)) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - rung).count();
}

bool HangUp(Child& client, int callId) {
  const std::string id = std::to_string(callId);
  client.Send("hangup " + id);
  return client.WaitLine("CALL " + id + " STATUS FINISHED", 20000);
}

void BM_RecordedCalls(benchmark::State& state) {
  const char* configured = std::getenv("QAV_BENCH_CALLS");
  const int calls = std::max(2, configured ? std::atoi(configured) : 100);
  const double blockPercent = BlockMicroBenchmarkPercent();
  const double greeting = GreetingSeconds();
  const int callMs = static_cast<int>((greeting + 2.0) * 1000);
  PrivateDesktop desktop;
  WriteAnsweringSettings(desktop);
  Child client({CallClient(), "--stdin"}, true);
  client.WaitLine("ready ", 5000);
  for (auto _ : state) {
    auto qav = StartAttached(state, client);
    if (!qav) return;
    // Calls ring once the program knows its user: it asks for the audio devices right after.
    client.WaitLine("AUDIO_OUT ", 10000);
    pid_t audioThread = 0;
    double audioCpu = 0, callSeconds = 0, rssFirst = 0;
    for (int call = 1; call <= calls; ++call) {
      const int id = 1000 + call;
      const auto rung = Clock::now();
      if (RingUntilAnswered(client, id) < 0) {
        state.SkipWithError("a call was not answered");
        ShutDownQav(*qav);
        return;
      }
      if (audioThread == 0) audioThread = ThreadByName(qav->pid(), "QAVAudio");
      const double cpuBefore = ThreadCpuSeconds(qav->pid(), audioThread);
      // The greeting, then a message of some seconds.
      client.Send("wait " + std::to_string(callMs));
      if (!HangUp(client, id)) {
        state.SkipWithError("a call did not end");
        ShutDownQav(*qav);
        return;
      }
      // The message is stored once the call has ended: wait for it, so each call records whole.
      const auto stored = Clock::now() + std::chrono::seconds(10);
      while (CountMessages(MessagesFolder(desktop)) < call && Clock::now() < stored) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      audioCpu += ThreadCpuSeconds(qav->pid(), audioThread) - cpuBefore;
      callSeconds += std::chrono::duration<double>(Clock::now() - rung).count();
      if (call == 1) rssFirst = ResidentKiB(qav->pid());
    }
    const double rssLast = ResidentKiB(qav->pid());
    const int stored = CountMessages(MessagesFolder(desktop));
    const double audioPercent = 100.0 * audioCpu / callSeconds;
    state.counters["calls"] = calls;
    state.counters["messages_stored"] = stored;
    state.counters["audio_thread_cpu_pct"] = audioPercent;
    state.counters["block_bench_pct"] = blockPercent;
    state.counters["rss_first_call_kib"] = rssFirst;
    state.counters["rss_last_call_kib"] = rssLast;
    state.counters["rss_growth_kib"] = rssLast - rssFirst;
    if (stored != calls) state.SkipWithError("not every call stored its message");
    ShutDownQav(*qav);
  }
  state.SetLabel("target: audio thread <= 1 % of a core and <= 3 x block_bench_pct; rss_growth <= 5120 KiB");
}
BENCHMARK(BM_RecordedCalls)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// What the system alone charges a thread that records a call: a bare thread, none of the program's
// code, woken once a 40 ms block by the block arriving on a socket, which it receives, appends to a
// file and sends back, as the audio thread does with a caller's message. Its CPU in % of a core is
// the least the audio thread can cost, beside the block's own work (block_bench_pct); the audio
// thread wakes more often than this (the greeting's pieces, the sound devices).
void BM_OneWakeUpABlockFloor(benchmark::State& state) {
  constexpr int kBlocks = 125;  // 5 s
  constexpr auto kBlock = std::chrono::milliseconds(40);
  const double blockPercent = BlockMicroBenchmarkPercent();
  PrivateDesktop desktop;
  for (auto _ : state) {
    int in[2], out[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0) {
      state.SkipWithError("no socket pair");
      return;
    }
    fcntl(in[0], F_SETFL, O_NONBLOCK);
    const int file = open((desktop.root + "/floor.raw").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::thread caller([&] {
      const std::vector<char> block(1280);
      auto due = Clock::now();
      for (int i = 0; i < kBlocks; ++i) {
        due += kBlock;
        std::this_thread::sleep_until(due);
        if (send(in[1], block.data(), block.size(), MSG_NOSIGNAL) < 0) break;
      }
    });
    std::thread client([&] {
      char sink[4096];
      while (recv(out[1], sink, sizeof sink, 0) > 0) {
      }
    });
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    epoll_event watch{};
    watch.events = EPOLLIN;
    epoll_ctl(epoll, EPOLL_CTL_ADD, in[0], &watch);
    timespec before{}, after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    char block[4096];
    for (int got = 0; got < kBlocks;) {
      epoll_event ready{};
      if (epoll_wait(epoll, &ready, 1, 1000) <= 0) break;
      for (ssize_t n; (n = recv(in[0], block, sizeof block, 0)) > 0;) {
        got += static_cast<int>(n / 1280);
        if (write(file, block, static_cast<size_t>(n)) != n) break;
        send(out[0], block, static_cast<size_t>(n), MSG_NOSIGNAL);
      }
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    caller.join();
    shutdown(out[0], SHUT_WR);
    client.join();
    for (int fd : {in[0], in[1], out[0], out[1], file, epoll}) close(fd);
    const double cpu = static_cast<double>(after.tv_sec - before.tv_sec) + (after.tv_nsec - before.tv_nsec) / 1e9;
    const double percent = 100.0 * cpu / (kBlocks * 0.040);
    state.counters["floor_cpu_pct"] = percent;
    state.counters["block_bench_pct"] = blockPercent;
    state.counters["floor_x_block"] = blockPercent > 0 ? percent / blockPercent : 0;
  }
  state.SetLabel("no target: the system's cost of one wake-up a block, beside the block's work");
}
BENCHMARK(BM_OneWakeUpABlockFloor)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Ring to ANSWER on a program that holds `stored` voice messages: the median of 9 calls (each hung
// up once answered), after a first call that lets the loading finish.
double MedianRingToAnswerMs(benchmark::State& state, int stored) {
  PrivateDesktop desktop;
  WriteAnsweringSettings(desktop);
  SeedMessages(MessagesFolder(desktop), stored);
  Child client({CallClient(), "--stdin"}, true);
  client.WaitLine("ready ", 5000);
  auto qav = StartAttached(state, client);
  if (!qav) return -1;
  client.WaitLine("AUDIO_OUT ", 30000);
  std::vector<double> times;
  for (int call = 0; call < 10; ++call) {
    const double ms = RingUntilAnswered(client, 2000 + call);
    HangUp(client, 2000 + call);
    if (ms < 0) break;
    if (call > 0) times.push_back(ms);
  }
  ShutDownQav(*qav);
  if (times.empty()) return -1;
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void BM_RingToAnswer(benchmark::State& state) {
  for (auto _ : state) {
    const double empty = MedianRingToAnswerMs(state, 0);
    const double full = MedianRingToAnswerMs(state, 100'000);
    if (empty < 0 || full < 0) {
      state.SkipWithError("the calls were not answered");
      return;
    }
    state.counters["with_0_ms"] = empty;
    state.counters["with_100000_ms"] = full;
    state.counters["difference_ms"] = full - empty;
  }
  state.SetLabel("target: difference within 2 ms");
}
BENCHMARK(BM_RingToAnswer)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The program's loading of a user's stored voice messages, in this process.
void BM_Load100000Messages(benchmark::State& state) {
  PrivateDesktop desktop;
  SeedMessages(MessagesFolder(desktop), 100'000);
  CRecordings recordings;
  // The program's memory log, which takes every level: what the loading logs costs as it does there.
  CMemBufLogHandler ring(LOG_ALL, 50'000);
  g_Logger.AddHandler(&ring);
  for (auto _ : state) {
    malloc_trim(0);
    const size_t heapBefore = mallinfo2().uordblks;
    const auto start = Clock::now();
    g_MessageCollection.init(qav::U16(kUser));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const size_t heapAfter = mallinfo2().uordblks;
    state.SetIterationTime(seconds);
    state.counters["loaded"] = static_cast<double>(g_MessageCollection.GetCount());
    state.counters["heap_bytes_per_message"] = double(heapAfter - heapBefore) / 100'000;
    state.PauseTiming();
    recordings.DeleteAll();
    state.ResumeTiming();
  }
  g_Logger.RemoveHandler(&ring);
  state.SetLabel("target: under 1 s");
}
BENCHMARK(BM_Load100000Messages)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Exit while a mail hangs ---------------------------------------------------------------

// From /shutdown to the end of the program while the voice message's mail hangs at `hangsAt` on a
// server that misbehaves in `mode` (sim/programs/sim_stalling_smtp_server.py, its pace `delay`
// seconds), the exit coming `laterMs` after the server reports that step; negative when the mail
// never got there.
double ShutdownWhileMailHangsMs(benchmark::State& state, const std::string& mode, const std::string& hangsAt,
                                const std::string& delay = "1", int laterMs = 0) {
  PrivateDesktop desktop;
  Child server({"/usr/bin/python3", QAV_SOURCE_DIR "/sim/programs/sim_stalling_smtp_server.py", "--mode", mode,
                "--delay", delay});
  if (!server.WaitLine("ready ", 10000)) return -1;
  const std::string port = server.LastLine().substr(6);
  WriteAnsweringSettings(desktop);
  std::system(("printf 'EMailNotificationAllowed=1\\nEMailAttachmentAllowed=1\\nYourEMailAddress=owner@example.org\\n"
               "SMTPServerAddress=127.0.0.1\\nSMTPServerPort=" + port + "\\n' >> " + desktop.root + "/DATA/QAV/QAV.ini")
                  .c_str());
  Child client({CallClient(), "--stdin"}, true);
  client.WaitLine("ready ", 5000);
  auto qav = StartAttached(state, client);
  if (!qav) return -1;
  client.WaitLine("AUDIO_OUT ", 10000);
  if (RingUntilAnswered(client, 3001) < 0) return -1;
  client.Send("wait " + std::to_string(static_cast<int>((GreetingSeconds() + 2.0) * 1000)));
  HangUp(client, 3001);
  if (!server.WaitLine(hangsAt, 30000)) return -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(laterMs));
  const auto told = Clock::now();
  ShutDownQav(*qav);
  return std::chrono::duration<double, std::milli>(Clock::now() - told).count();
}

void BM_ShutdownWhileAMailHangs(benchmark::State& state) {
  for (auto _ : state) {
    const double silent = ShutdownWhileMailHangsMs(state, "silent", "connected");
    // 5 s into a greeting that comes a byte every 15 s.
    const double dripped = ShutdownWhileMailHangsMs(state, "drip", "connected", "15", 5000);
    const double stalled = ShutdownWhileMailHangsMs(state, "stall-data", "data-end");
    // Half-way between two of libcurl's own looks at the stop (once a second from the message's
    // end) while it waits for the reply to the end.
    const double stalledMidway = ShutdownWhileMailHangsMs(state, "stall-data", "data-end", "1", 500);
    if (silent < 0 || dripped < 0 || stalled < 0 || stalledMidway < 0) {
      state.SkipWithError("the mail did not reach the hanging server");
      return;
    }
    state.counters["server_never_answers_ms"] = silent;
    state.counters["greeting_dripped_ms"] = dripped;
    state.counters["server_stalls_after_data_ms"] = stalled;
    state.counters["server_stalls_after_data_midway_ms"] = stalledMidway;
  }
  state.SetLabel("target: under 3000 ms each");
}
BENCHMARK(BM_ShutdownWhileAMailHangs)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
