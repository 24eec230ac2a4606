/*
 * Checks the greeting that is built in memory from three sound files (a beep, the greeting, a
 * second beep) and the check that decides whether a file may serve as a greeting. Before each test
 * the fixture writes three short PCM tones into a temporary folder, each with a different rate or
 * channel count, so every build has to convert its inputs to one output format. The tests check
 * that format, the output's length in frames, and where the build stops when a file fails. They
 * also check which file the build names and what is logged. Several cases run sox, lame and
 * espeak-ng to make real files and assert that those commands succeed.
 */
#include "audio/greeting_memory.h"

#include <gtest/gtest.h>

#include <random>

#include "audio/wave_utils.h"
#include "platform/text.h"
#include "tests/audio/audio_test_support.h"
#include "tests/support/temp_dir.h"

using namespace qav;
using namespace qav::test;

namespace {

class GreetingMemoryTest : public ::testing::Test {
 protected:
  // The inputs differ on purpose: 44100 Hz mono for 0.1 s, 22050 Hz mono for 0.5 s and 44100 Hz
  // stereo for 0.2 s. A failed write aborts the test before any build runs.
  void SetUp() override {
    ASSERT_TRUE(WriteWav(beep1_, WaveUtilsMakePCMFormat(1, 16, 44100), ToBytes(Tone(44100, 1, 880, 0.1))));
    ASSERT_TRUE(WriteWav(greeting_, WaveUtilsMakePCMFormat(1, 16, 22050), ToBytes(Tone(22050, 1, 440, 0.5))));
    ASSERT_TRUE(WriteWav(beep2_, WaveUtilsMakePCMFormat(2, 16, 44100), ToBytes(Tone(44100, 2, 1000, 0.2))));
  }

  // The output is 16-bit mono, so each frame takes two bytes. For example, 0.8 s at 44100 Hz is
  // 35280 frames, which is 70560 bytes. The division holds only for that format, which the first
  // test checks.
  static uint64_t Frames(const GreetingBuild& build) { return build.memFile->GetFile()->GetLength() / 2; }

  // dir_ must stay declared before the three paths, because members are initialised in declaration
  // order and each path asks dir_ for a file name.
  TempDir dir_;
  const std::string beep1_ = dir_.File("beep1.wav");
  const std::string greeting_ = dir_.File("greeting.wav");
  const std::string beep2_ = dir_.File("beep2.wav");
};

TEST_F(GreetingMemoryTest, HoldsTheBeepsAroundTheGreetingIn44100MonoPcm) {
  const GreetingBuild build = BuildGreetingMemFile({U16(beep1_), U16(greeting_), U16(beep2_)});
  // An empty failedFile means every file loaded.
  EXPECT_TRUE(build.failedFile.empty());
  WAVEFORMATEX format{};
  uint32_t size = kWaveFormatExSize;
  ASSERT_EQ(build.memFile->GetFormat(&format, &size), 18);
  // The output is 44100 Hz mono 16-bit even though the greeting is 22050 Hz and the second beep is
  // stereo.
  EXPECT_EQ(format.nSamplesPerSec, 44100u);
  EXPECT_EQ(format.nChannels, 1);
  EXPECT_EQ(format.wBitsPerSample, 16);
  // 0.1 s + 0.5 s (resampled) + 0.2 s, within a few frames of the resampler.
  EXPECT_NEAR(static_cast<double>(Frames(build)), 0.8 * 44100, 64);
  // The build leaves the file's position at its start, so the next reader begins with the first
  // beep.
  EXPECT_EQ(build.memFile->GetFile()->GetPosition(), 0u);
}

// Each case puts a file that cannot be read at a chosen place. The build must name exactly that
// file and keep only what came before it. The .ogg path is never written, so, like the others, it
// does not exist.
TEST_F(GreetingMemoryTest, TheFirstFileThatFailsEndsTheGreeting) {
  struct Case {
    std::vector<std::string> files;
    size_t failed;  // index of the failing file
    double seconds;
  } cases[] = {
      {{dir_.File("missing-beep1.wav"), greeting_, beep2_}, 0, 0.0},  // an empty greeting
      {{beep1_, dir_.File("missing.wav"), beep2_}, 1, 0.1},
      {{beep1_, dir_.File("greeting.ogg"), beep2_}, 1, 0.1},
  };
  // The expected length is that of the files before the failing one: nothing for index 0, and 0.1
  // × 44100 = 4410 frames for index 1. beep2 is never appended, even though it exists.
  for (const auto& c : cases) {
    const GreetingBuild build = BuildGreetingMemFile({U16(c.files[0]), U16(c.files[1]), U16(c.files[2])});
    EXPECT_EQ(build.failedFile, U16(c.files[c.failed]));
    EXPECT_NEAR(static_cast<double>(Frames(build)), c.seconds * 44100, 64);
    uint32_t size = 0;
    EXPECT_EQ(build.memFile->GetFormat(nullptr, &size), 18);  // the format is set even when empty
  }
}

// A greeting that fails part way through must be dropped whole, even though its first half
// decoded.
TEST_F(GreetingMemoryTest, AGreetingThatFailsPartWayLeavesNothingOfItself) {
  // An MP3 whose sample rate changes in the middle: its first half decodes, the second fails.
  const std::string first = dir_.File("first.mp3"), second = dir_.File("second.mp3");
  const std::string greeting = dir_.File("greeting.mp3");
  // sox makes two half-second sine MP3s, one at 44100 Hz and one at 22050 Hz, and cat joins them
  // byte for byte into one file.
  ASSERT_EQ(RunCommand("sox -n -r 44100 -c 1 " + Quote(first) + " synth 0.5 sine 440"), 0);
  ASSERT_EQ(RunCommand("sox -n -r 22050 -c 1 " + Quote(second) + " synth 0.5 sine 440"), 0);
  ASSERT_EQ(RunCommand("cat " + Quote(first) + " " + Quote(second) + " > " + Quote(greeting)), 0);
  const GreetingBuild build = BuildGreetingMemFile({U16(beep1_), U16(greeting), U16(beep2_)});
  EXPECT_EQ(build.failedFile, U16(greeting));
  // Only beep1's 4410 frames remain: neither the decoded 0.5 s half nor beep2 is in the output.
  EXPECT_NEAR(static_cast<double>(Frames(build)), 0.1 * 44100, 64) << "beep1 alone";
}

// LoadsAsGreeting is checked on its own, without a build, over files that do and do not hold
// sound.
TEST_F(GreetingMemoryTest, AFileLoadsAsAGreetingOnlyWhenItHoldsSound) {
  // An empty data string writes a WAV header with no samples.
  ASSERT_TRUE(WriteWav(dir_.File("silent.wav"), WaveUtilsMakePCMFormat(1, 16, 16000), ""));
  ASSERT_TRUE(WriteFileBytes(dir_.File("notes.wav"), "Notes, not a sound."));
  ASSERT_EQ(RunCommand("sox -n -r 44100 -c 1 " + Quote(dir_.File("tone.mp3")) + " synth 0.3 sine 440"), 0);
  // The MP3's bytes are copied under a .wav name, and this file must not load.
  ASSERT_TRUE(WriteFileBytes(dir_.File("tone-named.wav"), ReadFileBytes(dir_.File("tone.mp3"))));
  const std::pair<std::string, bool> cases[] = {
      {greeting_, true},           {dir_.File("tone.mp3"), true},       {dir_.File("silent.wav"), false},
      {dir_.File("notes.wav"), false}, {dir_.File("tone-named.wav"), false}, {dir_.File("missing.wav"), false},
      {"", false},
  };
  // Each failing case prints its path.
  for (const auto& [file, loads] : cases) EXPECT_EQ(LoadsAsGreeting(U16(file)), loads) << file;
}

// A greeting must decode to sound: bytes that only pass for MP3 frames here and there (a file
// overwritten with random bytes), digital silence, or a blip shorter than 20 ms are refused as a
// damaged greeting is, and the log names the file. Real greetings, however short or quiet, in WAV
// and MP3 as sox, lame and espeak-ng make them, load.
TEST_F(GreetingMemoryTest, AGreetingLoadsOnlyWhenItDecodesToSoundYetShortAndQuietOnesDo) {
  // Made by the tools; the file's path.
  const auto made = [&](const std::string& name, const std::string& command) {
    // The path is built before the command runs and is returned even if the command fails. The
    // EXPECT records the failure but lets the table go on.
    const std::string path = dir_.File(name);
    EXPECT_EQ(RunCommand(command), 0) << command;
    return path;
  };
  const auto mp3Of = [&](const std::string& wav, const std::string& name) {
    return made(name, "lame -t --quiet " + Quote(wav) + " " + Quote(dir_.File(name)));
  };
  // A fixed seed per file makes the bytes identical on every run, so a failing case can be
  // repeated. Each generator() value is cut to its low byte.
  const auto random = [&](const std::string& name, size_t bytes, uint32_t seed) {
    std::mt19937 generator(seed);
    std::string noise(bytes, '\0');
    for (char& c : noise) c = static_cast<char>(generator());
    EXPECT_TRUE(WriteFileBytes(dir_.File(name), noise));
    return dir_.File(name);
  };
  const std::string hello =
      made("hello.wav", "espeak-ng -w " + Quote(dir_.File("hello.wav")) + " 'Hello, please leave a message.'");
  // Peaks near -53 dBFS.
  const std::string quiet = made("quiet.wav", "sox " + Quote(hello) + " " + Quote(dir_.File("quiet.wav")) + " vol 0.003");
  // The && chain resamples to 8000 Hz and 8 bits only if espeak-ng succeeded. The path returned is
  // the resampled file's.
  const std::string word = made("hi-8k-8bit.wav", "espeak-ng -w " + Quote(dir_.File("hi.wav")) + " Hi && sox " +
                                                      Quote(dir_.File("hi.wav")) + " -r 8000 -b 8 " +
                                                      Quote(dir_.File("hi-8k-8bit.wav")));
  const std::string beepWav =
      made("beep.wav", "sox -n -r 44100 -c 1 -b 16 " + Quote(dir_.File("beep.wav")) + " synth 0.1 sine 880");
  // With sox's null input, trim 0 2 yields two seconds of zero samples.
  const std::string silentWav =
      made("silent.wav", "sox -n -r 16000 -c 1 -b 16 " + Quote(dir_.File("silent.wav")) + " trim 0 2");
  // At 16000 Hz, 5 ms is 80 frames and 30 ms is 480, one on each side of the 320 frames that 20 ms
  // takes.
  ASSERT_TRUE(WriteWav(dir_.File("blip.wav"), WaveUtilsMakePCMFormat(1, 16, 16000), ToBytes(Tone(16000, 1, 440, 0.005))));
  ASSERT_TRUE(WriteWav(dir_.File("short.wav"), WaveUtilsMakePCMFormat(1, 16, 16000), ToBytes(Tone(16000, 1, 440, 0.03))));

  const struct Case {
    const char* name;
    std::string file;
    bool loads;
  } cases[] = {
      {"a spoken greeting, WAV", hello, true},
      {"a spoken greeting, MP3", mp3Of(hello, "hello.mp3"), true},
      {"a quiet greeting, WAV", quiet, true},
      {"a quiet greeting, MP3", mp3Of(quiet, "quiet.mp3"), true},
      {"one word at 8 kHz, 8 bits", word, true},
      {"a 0.1 s beep, WAV", beepWav, true},
      {"a 0.1 s beep, MP3", mp3Of(beepWav, "beep.mp3"), true},
      {"30 ms of tone", dir_.File("short.wav"), true},
      {"random bytes as an MP3, 2 KB", random("random-2k.mp3", 2048, 1), false},
      {"random bytes as an MP3, 40 KB", random("random-40k.mp3", 40 * 1024, 2), false},
      {"random bytes as an MP3, 400 KB", random("random-400k.mp3", 400 * 1024, 3), false},
      {"random bytes as a WAV", random("random.wav", 40 * 1024, 4), false},
      {"digital silence, WAV", silentWav, false},
      {"digital silence, MP3", mp3Of(silentWav, "silent.mp3"), false},
      {"5 ms of tone", dir_.File("blip.wav"), false},
  };
  // Each case builds with its file as the greeting between the fixture's beeps, and
  // LoadsAsGreeting must agree with the build's result.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case means the log check sees only this case's lines.
    LogCapture log;
    const GreetingBuild build = BuildGreetingMemFile({U16(beep1_), U16(c.file), U16(beep2_)});
    EXPECT_EQ(build.loaded, c.loads);
    EXPECT_EQ(LoadsAsGreeting(U16(c.file)), c.loads);
    if (!c.loads) {
      EXPECT_EQ(build.failedFile, U16(c.file));
      EXPECT_NEAR(static_cast<double>(Frames(build)), 0.1 * 44100, 64) << "beep1 alone, as for a damaged greeting";
      EXPECT_TRUE(Logged(log, U16(c.file))) << LogText(log);
    }
  }
}

}  // namespace
