/*
 * Feeds TAudioFrame raw PCM bytes or ready 16-bit values and checks the stereo steps it builds,
 * together with the peak and mean it keeps for each channel. Small helpers make the wave format
 * and little-endian input, then flatten the resulting steps into pairs of ints that gtest can
 * compare. Peaks and means are magnitudes, so negative input shows up as positive volume.
 */
#include "audio/AudioSamples.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A blockAlign of -1 keeps the value Init derives. Zero or more overrides it, which lets a case
// describe a format whose block size contradicts its channels and width.
TWaveFormatEx Format(int channels, int bits, int blockAlign = -1) {
  TWaveFormatEx f;
  f.Init(channels, bits, 44100);
  if (blockAlign >= 0)
    f.nBlockAlign = uint16_t(blockAlign);
  return f;
}

// Low byte first: -300 is 0xFED4 in 16 bits, so it is stored as D4 FE.
QByteArray Le16(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
  }
  return b;
}

using Steps = std::vector<std::pair<int, int>>;

Steps StepsOf(const TAudioFrame &f) {
  Steps out;
  for (const TAudioSample &s : f.Samples.Samples)
    out.emplace_back(s.Left(), s.Right());
  return out;
}

}  // namespace

// The peak of -32768 is 32767, because int16_t has no 32768. Means use integer division: the first
// case gives (32767 + 10) / 2 = 16388. Unsigned 8-bit input is centred on 128, so 255 becomes (255
// - 128) * 256 = 32512. At volume -1.0, -32768 would scale to 32768, which does not fit and
// becomes 0.
TEST(AudioFrame, FromBytesByWidthAndVolume) {
  // clang-format off
  struct Case {
    const char *name;
    QByteArray bytes;
    TWaveFormatEx format;
    double volume;
    Steps samples;
    std::pair<int, int> maxVolume, avgVolume;
  } cases[] = {
      {"stereo 16", Le16({-32768, 100, 10, -300}), Format(2, 16), 1.0, {{-32768, 100}, {10, -300}}, {32767, 300},
       {(32767 + 10) / 2, 200}},
      {"mono 16 has equal channels", Le16({-5, 7}), Format(1, 16), 1.0, {{-5, -5}, {7, 7}}, {7, 7}, {6, 6}},
      {"8-bit silence", QByteArray(6, char(128)), Format(1, 8), 1.0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
       {0, 0}, {0, 0}},
      {"8-bit", QByteArray("\x00\xff", 2), Format(2, 8), 1.0, {{-32768, 32512}}, {32767, 32512}, {32767, 32512}},
      {"24-bit takes the high bytes", QByteArray("\x99\x34\x12\x00\x00\x80", 6), Format(2, 24), 1.0,
       {{0x1234, -32768}}, {0x1234, 32767}, {0x1234, 32767}},
      {"32-bit divided", QByteArray("\x78\x56\x34\x12\xff\xff\xfe\xff", 8), Format(2, 32), 1.0, {{0x1234, -1}},
       {0x1234, 1}, {0x1234, 1}},
      {"half volume truncates", Le16({101, -101}), Format(2, 16), 0.5, {{50, -50}}, {50, 50}, {50, 50}},
      {"unity", Le16({101, -101}), Format(2, 16), 1.0, {{101, -101}}, {101, 101}, {101, 101}},
      {"above unity is unscaled", Le16({101, -101}), Format(2, 16), 2.0, {{101, -101}}, {101, 101}, {101, 101}},
      {"scaled out of range gives 0", Le16({-32768, 100}), Format(2, 16), -1.0, {{0, -100}}, {0, 100}, {0, 100}},
      {"odd width is silent", Le16({1000, 1000}), Format(2, 12, 4), 1.0, {{0, 0}}, {0, 0}, {0, 0}},
      {"third channel skipped", Le16({1, 2, 3, 4, 5, 6}), Format(3, 16), 1.0, {{1, 2}, {4, 5}}, {4, 5}, {2, 3}},
      {"partial frame ignored", Le16({1, 2, 3}), Format(2, 16), 1.0, {{1, 2}}, {1, 2}, {1, 2}},
      // A block too small for its width: reads stop at the buffer's end.
      {"block align below width", Le16({7}), Format(2, 16, 2), 1.0, {{7, 0}}, {7, 0}, {7, 0}},
      {"no block align", Le16({7, 7}), Format(2, 16, 0), 1.0, {}, {0, 0}, {0, 0}},
      {"no channels", Le16({7, 7}), Format(0, 16, 4), 1.0, {{0, 0}}, {0, 0}, {0, 0}},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TAudioFrame frame;
    const QByteArray heap = c.bytes;  // exact size, so ASan sees any over-read
    std::vector<char> buffer(heap.begin(), heap.end());
    frame.FromBytes(buffer.data(), buffer.size(), c.format, c.volume);
    EXPECT_EQ(StepsOf(frame), c.samples);
    EXPECT_EQ(frame.SamplesCount(), int(c.samples.size()));
    EXPECT_EQ((std::pair<int, int>{frame.MaxVolume.Left(), frame.MaxVolume.Right()}), c.maxVolume);
    EXPECT_EQ((std::pair<int, int>{frame.AvgVolume.Left(), frame.AvgVolume.Right()}), c.avgVolume);
  }
  TAudioFrame frame;
  // A null buffer yields no steps even when the stated size is not zero.
  frame.FromBytes(nullptr, 4, Format(2, 16), 1.0);
  EXPECT_EQ(frame.SamplesCount(), 0);
}

TEST(AudioFrame, FromWaveData) {
  TAudioFrame frame;
  // The fifth value has no partner in a stereo format and is dropped. The right mean is (100 + 7)
  // / 2 = 53.
  frame.FromWaveData({-32768, 100, 5, -7, 9}, Format(2, 16));
  EXPECT_EQ(StepsOf(frame), (Steps{{-32768, 100}, {5, -7}}));
  EXPECT_EQ(frame.MaxVolume.Left(), 32767);
  EXPECT_EQ(frame.AvgVolume.Right(), 53);
  // Reusing the frame shows that new data replaces the old. Mono values fill only the left side
  // here, whereas FromBytes copies them to both.
  frame.FromWaveData({3, -4}, Format(1, 16));
  EXPECT_EQ(StepsOf(frame), (Steps{{3, 0}, {-4, 0}}));
  EXPECT_EQ(frame.MaxVolume.Left(), 4);
  EXPECT_EQ(frame.MaxVolume.Right(), 0);
  frame.Clear();
  EXPECT_EQ(frame.SamplesCount(), 0);
  EXPECT_EQ(frame.MaxVolume.Left(), 0);
}
