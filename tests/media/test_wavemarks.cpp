/*
 * Pins down the behaviour of two mark containers: a list of positioned level marks read as an
 * envelope, and a small set of typed marks that each carry one value. The envelope and crop tests
 * run tables of cases, where marks go in through Fill and a level or the resulting points are
 * compared. The editing and extra-mark tests instead run one long sequence on the same objects, so
 * each expectation depends on the calls before it and reordering them changes the results.
 */
#include "media/WaveMarks.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>
#include <vector>

namespace {

constexpr TDurationMs kMax = std::numeric_limits<int64_t>::max();
using Point = std::pair<TDurationMs, TDurationMs>;  // position, value

// Goes through Add, which clamps, so table values have to lie within 0 to 100000 to arrive
// unchanged.
void Fill(TWaveMarkList &list, const std::vector<Point> &points) {
  for (auto [pos, value] : points)
    list.Add(pos, value, wmNone);
}

// Leaves out the mark type, so tests that care about types check MarkType separately.
std::vector<Point> Points(const TWaveMarkList &list) {
  std::vector<Point> out;
  for (int i = 0; i < list.Count(); ++i)
    out.emplace_back(list.Items(i)->Position(), list.Items(i)->Value());
  return out;
}

}  // namespace

// The -7 is the caller's fallback, returned for an empty list or a position before the first mark;
// past the last mark its level is held. At the step, 1000 gives the later 80000, and 1500 gives
// 80000 + 20000 * 500 / 1000 = 90000. In the far apart case the product of level and distance
// exceeds 64 bits, and since kMax is odd the exact result lies just under 50000, so it also needs
// rounding.
TEST(WaveMarks, EnvelopeLevelBetweenMarks) {
  struct Case {
    const char *name;
    std::vector<Point> marks;
    TDurationMs position, expected;
  } cases[] = {
      {"empty list", {}, 500, -7},
      {"before the first", {{1000, 100}, {2000, 0}}, 999, -7},
      {"at the first", {{1000, 100}, {2000, 0}}, 1000, 100},
      {"halfway", {{0, 0}, {1000, 100000}}, 500, 50000},
      {"rounded to nearest", {{0, 0}, {3, 100}}, 1, 33},
      {"at the last", {{0, 0}, {1000, 100000}}, 1000, 100000},
      {"after the last", {{0, 0}, {1000, 70000}}, 5000, 70000},
      {"vertical step takes the later mark", {{0, 0}, {1000, 20000}, {1000, 80000}, {2000, 100000}}, 1000, 80000},
      {"line continues from the step", {{0, 0}, {1000, 20000}, {1000, 80000}, {2000, 100000}}, 1500, 90000},
      {"far apart positions", {{0, 0}, {kMax, 100000}}, kMax / 2, 50000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TWaveMarkList list;
    Fill(list, c.marks);
    EXPECT_EQ(list.GetMarkValue(c.position, -7), c.expected);
  }
}

// Edge levels are interpolated: 2000 is halfway from 0 at 1000 to 100000 at 3000, hence 50000. An
// edge that falls on a source mark adds no second point there. Ahead of the first mark the edges
// take that mark's level, here 0.
TEST(WaveMarks, CropWindowsGetEdgeMarksOnTheSourceLines) {
  const std::vector<Point> source = {{1000, 0}, {3000, 100000}, {6000, 100000}};
  struct Case {
    const char *name;
    TDurationMs start, stop;
    std::vector<Point> window;
  } cases[] = {
      {"inside", 2000, 5000, {{2000, 50000}, {3000, 100000}, {5000, 100000}}},
      {"starts at the first mark", 1000, 5000, {{1000, 0}, {3000, 100000}, {5000, 100000}}},
      {"ends at the last mark", 2000, 6000, {{2000, 50000}, {3000, 100000}, {6000, 100000}}},
      {"before everything", 0, 500, {{0, 0}, {500, 0}}},
      {"whole", 1000, 6000, {{1000, 0}, {3000, 100000}, {6000, 100000}}},
  };
  TWaveMarkList src;
  Fill(src, source);
  TWaveMarkList window(false);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    window.CropMarks(src, c.start, c.stop);  // a second crop frees the previous edge marks
    EXPECT_EQ(Points(window), c.window);
  }
  // The window holds the source's marks by reference and leaves their owner alone.
  window.CropMarks(src, 2000, 5000);
  // Inner marks are the very objects of the source, so src has to outlive their use through the
  // window; only the edge marks belong to the window.
  EXPECT_EQ(window.Items(1), src.Items(1));
  EXPECT_EQ(window.Items(1)->Owner(), &src);
  EXPECT_EQ(window.Items(0)->Owner(), &window);
  window.Clear();
  EXPECT_EQ(src.Count(), 3);
  TWaveMarkList empty;
  window.CropMarks(empty, 0, 100);
  EXPECT_TRUE(window.IsEmpty());
}

TEST(WaveMarks, PositionedMarks) {
  TWaveMarkList list;
  TWaveMark *a = list.Add(2000, 150000, wmInStart);
  EXPECT_EQ(a->Value(), 100000);  // Add clamps to a level
  a->Setup(2000, 150000, wmInStart);
  EXPECT_EQ(a->Value(), 150000);  // Setup does not
  a->SetValue(-5);
  EXPECT_EQ(a->Value(), 0);
  // Measured back from the total length: 10000 - 2000 = 8000.
  EXPECT_EQ(a->ToAbsolute(10000)->Position(), 8000);
  TWaveMark *b = list.Add(kMax, 1, wmNone);
  // kMax passes through as it is instead of turning into the negative 10000 - kMax.
  EXPECT_EQ(b->ToAbsolute(10000)->Position(), kMax);
  b->SetPosition(std::numeric_limits<int64_t>::min());
  EXPECT_EQ(b->ToAbsolute(10000)->Position(), kMax);  // saturates

  EXPECT_EQ(a->Index(), 0);
  EXPECT_TRUE(a->IsFirst());
  EXPECT_TRUE(b->IsLast());
  EXPECT_EQ(a->Next(), b);
  EXPECT_EQ(b->Previous(), a);
  EXPECT_EQ(a->Previous(), nullptr);
  EXPECT_EQ(b->Next(), nullptr);
  // A mark in no list reports index -1, but asking whether it is first throws.
  TWaveMark loose;
  EXPECT_EQ(loose.Index(), -1);
  EXPECT_THROW(loose.IsFirst(), ERangeError);
  EXPECT_THROW(list.UpdateMark(2, 0, 0), ERangeError);
  EXPECT_THROW(list.Items(-1), ERangeError);

  loose.Point = QPoint(10, 20);
  EXPECT_EQ(loose.PointRect(3), QRect(7, 17, 6, 6));
  loose.SetPositionDouble(1.2345);
  EXPECT_EQ(loose.Position(), 1234);  // ties to even
  EXPECT_EQ(loose.PositionDouble(), 1.234);
}

TEST(WaveMarks, ListEditing) {
  TWaveMarkList list;
  Fill(list, {{0, 1}, {1000, 2}, {2000, 3}, {2000, 4}, {5000, 5}});
  // With two marks at 2000 the exact search gives the first, index 2, while the search backwards
  // from 2500 gives the second, index 3.
  EXPECT_EQ(list.FindMarkIndex(2000), 2);
  EXPECT_EQ(list.FindMarkIndex_Previous(2500), 3);
  EXPECT_EQ(list.FindMark_Previous(-1), nullptr);
  EXPECT_EQ(list.FindMarkIndex_Delta(500, 3000, 3, 10), 2);
  EXPECT_EQ(list.FindMarkIndex_Delta(500, 3000, 5, 10), -1);
  EXPECT_EQ(list.MaxPosition(), 5000);
  // Removes one mark per call: of the two at 2000 the one with value 4 stays.
  list.DeleteMark(2000);
  EXPECT_EQ(Points(list), (std::vector<Point>{{0, 1}, {1000, 2}, {2000, 4}, {5000, 5}}));
  list.DeleteMarks_After(1500);
  EXPECT_EQ(Points(list), (std::vector<Point>{{0, 1}, {1000, 2}}));
  // The first call adds the typed mark and the second moves it, so two marks become three, not
  // four.
  list.SetMark(300, 7, wmInStart);
  list.SetMark(400, 8, wmInStart);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Find(wmInStart)->Position(), 400);
  list.SortMarks();
  EXPECT_EQ(Points(list), (std::vector<Point>{{0, 1}, {400, 8}, {1000, 2}}));
  list.UpdateMark(1, 500, 200000);
  EXPECT_EQ(Points(list)[1], (Point{500, 100000}));
  TWaveMarkList copy;
  copy.Assign(list);
  EXPECT_EQ(Points(copy), Points(list));
  EXPECT_EQ(copy.Items(1)->MarkType(), wmInStart);
  // Keeps the marks and their types; only positions become 42 and values 0.
  copy.ClearMarks(42);
  EXPECT_EQ(Points(copy), (std::vector<Point>{{42, 0}, {42, 0}, {42, 0}}));
  EXPECT_EQ(copy.Items(1)->MarkType(), wmInStart);
  TWaveMarkList negative;
  Fill(negative, {{-5, 0}});
  // The maximum starts from 0, so a list with only negative positions yields 0.
  EXPECT_EQ(negative.MaxPosition(), 0);
}

TEST(WaveMarks, ExtraMarks) {
  TExtraMarks marks;
  ASSERT_EQ(marks.Count(), 4);
  EXPECT_EQ(marks.Items(0)->MarkType(), wmIntro);
  EXPECT_EQ(marks.Items(3)->MarkType(), wmTrimEnd);
  QStringList sl;
  // Marks with value 0 are not written, so a fresh set produces no lines.
  marks.Write(sl);
  EXPECT_TRUE(sl.isEmpty());
  EXPECT_FALSE(marks.HasTrimFade());
  marks.SetValue(wmTrimStart, 350);
  marks.Write(sl);
  // Values are held in milliseconds and written as seconds with a decimal comma: 350 becomes 0,35.
  // Read below also takes a point and ignores the case of the name.
  EXPECT_EQ(sl, QStringList{"TrimStart=0,35"});
  EXPECT_TRUE(marks.HasTrimFade());
  EXPECT_DOUBLE_EQ(marks.TrimStartSec(), 0.35);
  // One held type among those listed is enough; wmVolume alone fails because this set has no such
  // mark.
  EXPECT_TRUE(marks.IsValid({wmIntro, wmVolume}));
  EXPECT_FALSE(marks.IsValid({wmVolume}));
  EXPECT_EQ(marks.GetValue(wmVolume), 0);
  marks.SetValue(wmVolume, 5);  // not held: nothing

  EXPECT_TRUE(marks.Read("outro", "2.5"));
  EXPECT_EQ(marks.GetValue(wmOutro), 2500);
  EXPECT_FALSE(marks.Read("InStart", "1"));
  QVariant v;
  EXPECT_TRUE(marks.ReportValue("Fade.TrimStart", v, "Fade"));
  EXPECT_DOUBLE_EQ(v.toDouble(), 0.35);
  QStringList fields;
  TExtraMarks::ReportFields(fields, "Fade");
  EXPECT_EQ(fields, (QStringList{"Fade.Intro", "Fade.Outro", "Fade.TrimStart", "Fade.TrimEnd"}));

  EXPECT_THROW(marks.Add(std::make_unique<TSimpleWaveMark>(wmIntro)), EWaveMarkDuplicate);
  EXPECT_EQ(marks.Count(), 4);
  TExtraMarks other;
  other.SetValue(wmIntro, 9);
  // Zeros are copied too, which is why the trim start of 350 is gone afterwards.
  marks.AssignValues(other);
  EXPECT_EQ(marks.GetValue(wmIntro), 9);
  EXPECT_EQ(marks.GetValue(wmTrimStart), 0);
  marks.Remove(marks.GetMark(wmIntro));
  EXPECT_FALSE(marks.ContainsType(wmIntro));
  EXPECT_EQ(marks.Count(), 3);
  // Unlike AssignValues, this takes over which marks exist, so other shrinks from four to three.
  other.Assign(marks);
  EXPECT_EQ(other.Count(), 3);
  other.ClearValues(1);
  EXPECT_EQ(other.GetValue(wmOutro), 1);
  // A removed mark's type can be added again; marks of both origins go with the list.
  marks.Add(std::make_unique<TSimpleWaveMark>(wmIntro))->SetValue(7);
  EXPECT_EQ(marks.Count(), 4);
  EXPECT_EQ(marks.GetValue(wmIntro), 7);
  other.Clear();
  EXPECT_EQ(other.GetValue(wmOutro), 0);
  other.Assign(marks);
  EXPECT_EQ(other.Count(), 4);
}
