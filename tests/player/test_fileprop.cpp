/*
 * Checks the positions and volumes that TAudioFileProp works out from fade settings; no sound is
 * played. Each test first fills SimpleFade, then calls CreatePlayMarks, and reads the results from
 * the position fields and VolumeMarks. The second test also lays a fade-out over marks that
 * already exist. Times are in milliseconds, and a volume of 100000 is full level.
 */
#include "audio/player/Audio_FileProp.h"
#include "tests/support/testsupport.h"

#include <vector>

namespace {

struct EnvelopeCase {
  const char *name;
  // With outStart 2000, outLength 1000 and a duration of 10000 the fade runs from 8000 to 9000, so
  // 8500 is halfway down.
  TDurationMs outStart, outLength, outVolume;  // stored form: OutStart counts back from the end
  bool keepEndVolume;
  TDurationMs duration;  // -1: endless
  TDurationMs expectedDuration;
  std::vector<std::pair<TDurationMs, TDurationMs>> volumes;  // position -> volume
};

}  // namespace

TEST(AudioFileProp, EnvelopeGivesTheFadeVolumeAtEveryPosition) {
  const TDurationMs endless = TDurationMs::Max();
  // clang-format off
  const std::vector<EnvelopeCase> cases = {
      {"fade in and out", 2000, 1000, 0, false, 10000, 10000,
       {{-1, 0}, {0, 0}, {500, 50000}, {5000, 100000}, {8000, 100000}, {8500, 50000}, {9000, 0}, {12000, 0}}},
      {"fade-out past the end lengthens the play", 500, 1500, 0, false, 10000, 11000,
       {{9500, 100000}, {10250, 50000}, {11000, 0}}},
      {"end volume above 0 drops to silence after the end", 2000, 1000, 20000, false, 10000, 10000,
       {{8500, 60000}, {8999, 20080}, {9000, 0}, {9500, 0}}},
      {"kept end volume stays after the end", 2000, 1000, 20000, true, 10000, 10000,
       {{8500, 60000}, {9000, 20000}, {9500, 20000}, {20000, 20000}}},
      {"endless media only fades in", 2000, 1000, 0, false, -1, endless,
       {{500, 50000}, {1000, 100000}, {9000, 100000}, {endless - 1, 100000}}},
  };
  // clang-format on
  for (const EnvelopeCase &c : cases) {
    SCOPED_TRACE(c.name);
    TAudioFileProp prop;
    prop.SimpleFade.SetValue(wmInStart, 0);
    prop.SimpleFade.SetValue(wmInLength, 1000);
    prop.SimpleFade.SetValue(wmInVolume, 0);
    prop.SimpleFade.SetValue(wmOutStart, c.outStart);
    prop.SimpleFade.SetValue(wmOutLength, c.outLength);
    prop.SimpleFade.SetValue(wmOutVolume, c.outVolume);
    prop.SimpleFade.KeepEndVolume = c.keepEndVolume;
    prop.CreatePlayMarks(0, c.duration, false);
    // No mix value is set, so mix and stop both fall at the end of play. A fade that starts at
    // 9500 and lasts 1500 moves all three to 11000.
    EXPECT_EQ(prop.DurationMs, c.expectedDuration);
    EXPECT_EQ(prop.MixPositionMs, c.expectedDuration);
    EXPECT_EQ(prop.StopPositionMs, c.expectedDuration);
    for (const auto &[position, volume] : c.volumes)
      EXPECT_EQ(prop.VolumeMarks.GetMarkValue(position, 0), volume) << "at " << qint64(position);
    EXPECT_FALSE(prop.IsUpdating.load());
  }
}

TEST(AudioFileProp, FadeOutRunsFromNowWithTheStopValues) {
  TAudioFileProp prop;
  prop.SimpleFade.SetValue(wmStopLength, 2000);
  prop.SimpleFade.SetValue(wmStopMix, 500);
  prop.SimpleFade.SetValue(wmStopVolume, 0);
  prop.CreatePlayMarks(0, 60000, false);
  // 80000 is the level to fade from and 10000 the current position; the stop length of 2000 then
  // ends the play at 12000, well before the 60000 of the file.
  prop.CreateFadeOutMarks(80000, 10000);
  EXPECT_EQ(prop.MixFade.OutStart(), 10000);
  EXPECT_EQ(prop.MixFade.OutEnd(), 12000);
  EXPECT_EQ(prop.StopPositionMs, 12000);
  EXPECT_EQ(prop.MixPositionMs, 12000);                      // the larger of OutEnd and OutMix (11500)
  EXPECT_EQ(prop.VolumeMarks.GetMarkValue(5000, 0), 90000);  // from the level before, down to now
  // Halfway from 80000 at 10000 down to 0 at 12000.
  EXPECT_EQ(prop.VolumeMarks.GetMarkValue(11000, 0), 40000);
  EXPECT_EQ(prop.VolumeMarks.GetMarkValue(13000, 0), 0);
}
