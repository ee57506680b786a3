// Stored value forms must read and write the same text under any process locale: every case
// runs under a locale with "," decimals and one with ".".
#include "foundation/Values.h"

#include "tests/support/testsupport.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Each TEST_P body runs once for every locale name in the instantiation below. Qt's default is set
// apart from the process locale, with the codeset cut off: "de_DE.UTF-8" becomes "de_DE".
class InLocale : public ::testing::TestWithParam<const char *> {
protected:
  void SetUp() override {
    scoped_ = std::make_unique<talvenor::test::ScopedLocale>(GetParam());
    // Qt's own locale data does not need the system's generated locales.
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam()).section(u'.', 0, 0)));
  }
  void TearDown() override { scoped_.reset(); }

private:
  // Held by pointer because the locale is switched only when SetUp runs, and so that TearDown can
  // end the switch before the fixture itself is destroyed.
  std::unique_ptr<talvenor::test::ScopedLocale> scoped_;
};

// gtest allows only letters, digits and underscores in these names, so the first five characters,
// such as de_DE, are used.
INSTANTIATE_TEST_SUITE_P(Locales, InLocale, ::testing::Values("de_DE.UTF-8", "en_US.UTF-8"),
                         [](const auto &info) { return std::string(info.param).substr(0, 5); });

// Adding the parts holds from 30 December 1899 on. Before that day the time fraction has to be
// subtracted, as the -1.25 case further down shows.
TDateTime dt(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  return DateToDateTime(QDate(y, m, d)) + TimeToDateTime(QTime(h, n, s, ms));
}

TEST_P(InLocale, RealsAreWrittenRoundedWithComma) {
  struct Case {
    double value;
    const char *text;
  };
  // Six decimals are kept, trailing zeros are dropped and a zero result loses its sign. The digit
  // after the cut is itself rounded first, so 0.12345646 goes up: the rest of 0.46 gives 4.6
  // tenths, which becomes 5, and 5 rounds up.
  const Case cases[] = {
      {0.5, "0,5"},
      {12, "12"},
      {1.25e-7, "0"},
      {2.0000005, "2,000001"},
      {2.4567891, "2,456789"},
      {0.12345656, "0,123457"},
      {0.12345646, "0,123457"},
      {123456.789, "123456,789"},
      {1e20, "1E20"},
      {-0.0000001, "0"},
      // Negative values round as their magnitude does.
      {-2.0000005, "-2,000001"},
      {-1.2345678, "-1,234568"},
      {-2.4567891, "-2,456789"},
  };
  for (const auto &c : cases) {
    QStringList sl;
    WriteParam(c.value, sl, "X");
    EXPECT_EQ(sl, QStringList{QStringLiteral("X=") + c.text}) << c.value;
  }
  // FloatToString does not round to six decimals: the value that WriteParam turned into 0 above
  // keeps its digits here.
  EXPECT_EQ(FloatToString(1.25e-7), "1,25E-7");
  EXPECT_EQ(FloatToString(-1.5), "-1,5");
  EXPECT_EQ(FloatToStrDecimals(2.5, 3), "2,500");
  // With zero decimals the value is cut towards zero, unlike the 1 to 25 decimals in the loop
  // below, which round.
  EXPECT_EQ(FloatRound(7.9, 0), 7);
  EXPECT_EQ(FloatRound(-7.9, 0), -7);
  // Every number of decimals rounds with the exact power of ten, within the table of them and
  // past it.
  for (int n = 1; n <= 25; ++n)
    for (const double v : {2.0000005, 123.456789, 0.1 + 0.2, 98765.4321}) {
      // For v = 2.0000005 and n = 6, whole is 2 and d is about 0.5. The whole part of d is 0 and
      // its next digit rounds to 5, so 1 is added and the result is 2.000001.
      const double scale = std::pow(10.0, n), whole = std::trunc(v), d = (v - whole) * scale;
      const double expected =
          whole + (std::trunc(d) + (std::nearbyint((d - std::trunc(d)) * 10.0) >= 5 ? 1 : 0)) / scale;
      // Compared exactly on purpose: a scale that is off in its last bit, or another order of the
      // operations, may show up here.
      EXPECT_EQ(FloatRound(v, n), expected) << v << " to " << n;
    }
}

TEST_P(InLocale, ThousandthsWriteAsTheirRoundedSeconds) {
  // Milliseconds written as seconds read the same whichever way the digits are made.
  struct Case {
    qint64 value;
    const char *text;
  };
  // The values are milliseconds and the texts are seconds, so 60050 becomes 60,05. Those next to
  // 10^12 lie on both sides of the bound that the loops below use, and the two extremes show at
  // most 15 significant digits.
  const Case cases[] = {
      {0, "0"},
      {1, "0,001"},
      {10, "0,01"},
      {-1, "-0,001"},
      {1500, "1,5"},
      {-1500, "-1,5"},
      {60'050, "60,05"},
      {999'999'999'999, "999999999,999"},
      {-999'999'999'999, "-999999999,999"},
      {1'000'000'000'000, "1000000000"},
      {123'456'789'012'345, "123456789012,345"},
      {std::numeric_limits<qint64>::max(), "9,22337203685478E15"},
      {std::numeric_limits<qint64>::min(), "-9,22337203685478E15"},
  };
  for (const auto &c : cases) {
    // The text in front must survive, because the function appends to its argument and does not
    // replace it.
    QString text = QStringLiteral("Intro=");
    AppendThousandthsText(text, c.value);
    EXPECT_EQ(text, QStringLiteral("Intro=") + c.text) << c.value;
  }
  // The reference way: divide, round to three decimals and write as a real. The other lambda
  // builds the text directly, and the two must agree character by character.
  const auto rounded = [](qint64 v) { return FloatToString(FloatRound(double(v) / 1000.0, 3)); };
  const auto made = [](qint64 v) {
    QString text;
    AppendThousandthsText(text, v);
    return text;
  };
  // Covers each millisecond from -20 s to 20 s, so every pattern of leading and trailing zeros in
  // the fraction occurs with both signs.
  for (qint64 v = -20'000; v <= 20'000; ++v)
    ASSERT_EQ(made(v), rounded(v)) << v;
  // v roughly triples each time, so 18 steps span the range up to 10^12. The products with 1000
  // stay far inside qint64, and the bounds check drops those outside the range under test.
  for (qint64 v = 1; v < 1'000'000'000'000; v = v * 3 + 7919)
    for (qint64 n : {v, -v, v + 999, v * 1000 + 1, v * 1000 - 1})
      if (n > -1'000'000'000'000 && n < 1'000'000'000'000)
        ASSERT_EQ(made(n), rounded(n)) << n;
}

// The fallback passed in is -1, so a -1 in the table means the text is refused. Two separators are
// refused instead of being taken as grouping, and 1e400 is refused as too large although the
// written word for infinity is accepted.
TEST_P(InLocale, RealsReadWithEitherSeparator) {
  struct Case {
    const char *text;
    double value;
  };
  // clang-format off
  const Case cases[] = {
      {"0.5", 0.5}, {"0,5", 0.5}, {"-2,5", -2.5}, {"1E3", 1000}, {"1,25E-7", 1.25e-7}, {" 7 ", 7},
      {"1,000.5", -1}, {"abc", -1}, {"", -1}, {"1.2.3", -1}, {"5e", -1},
      {",5", 0.5}, {"5,", 5}, {"+5", 5}, {"-,5", -0.5}, {"\t0000012.50\r", 12.5}, {"+-5", -1},
      {"12345678901234567", 12345678901234568.0}, {"000000000000000000001,5", 1.5}, {"1e400", -1},
      {"-Inf", -std::numeric_limits<double>::infinity()}, {" +inf", std::numeric_limits<double>::infinity()},
  };
  // clang-format on
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(FloatFromString(c.text, -1), c.value) << c.text;
  // NaN is unequal even to itself, so the way through text and back has to be checked with isnan.
  EXPECT_TRUE(std::isnan(FloatFromString(FloatToString(std::nan("")), 0)));
  EXPECT_TRUE(std::isnan(FloatFromString(QStringLiteral(" nan"), 0)));
}

TEST_P(InLocale, DatesAndDateTimes) {
  const TDateTime d = dt(2024, 12, 31);
  EXPECT_EQ(DateToString(d), "31.12.2024");
  EXPECT_EQ(DateFromString("31.12.2024"), d);
  EXPECT_EQ(DateTimeToString(dt(2024, 2, 1, 10, 30, 5)), "01.02.2024 10:30:05");
  EXPECT_DOUBLE_EQ(DateTimeFromString("01.02.2024 10:30:05"), dt(2024, 2, 1, 10, 30, 5));
  EXPECT_DOUBLE_EQ(DateTimeFromString("01.02.2024"), dt(2024, 2, 1));
  EXPECT_EQ(DateTimeToString(0), "30.12.1899 00:00:00");
  // Before the origin the fraction still counts forward from midnight.
  EXPECT_EQ(DateTimeToString(-1.25), "29.12.1899 06:00:00");
  // The whole part of -1.25 is the day before the origin, and the fraction's size, 0.25, is 06:00
  // on that day.
  EXPECT_DOUBLE_EQ(DateTimeFromString("29.12.1899 06:00:00"), -1.25);
  // The -7 is a fallback that no case here could yield as a date. Year-first order, empty text and
  // a day 32 all lead to it.
  EXPECT_EQ(DateFromString("2024-12-31", -7), -7);
  EXPECT_EQ(DateFromString("", -7), -7);
  EXPECT_EQ(DateFromString("32.01.2024", -7), -7);
  // The user's own short form is the second try.
  const QString local = QLocale().toString(QDate(2024, 12, 31), QLocale::ShortFormat);
  EXPECT_EQ(DateFromString(local, -7), d) << local.toStdString();
}

TEST_P(InLocale, TimesKeepDaysAndMilliseconds) {
  struct Case {
    TDateTime value;
    const char *text;
  };
  // The day count is written only when it is not zero, and the milliseconds only when they are not
  // zero, so 1.5 has no fraction behind its seconds.
  const Case cases[] = {
      {1.5, "[1] 12:00:00"},
      {0, "00:00:00"},
      {1.25 / 86400, "00:00:01.250"},
      {2 + 10.0 / 24 + 0.5 / 86400, "[2] 10:00:00.500"},
      // More than 1000 days keep their count.
      {1001 + 1.0 / 24, "[1001] 01:00:00"},
      {36525.75, "[36525] 18:00:00"},
      // Milliseconds keep their leading zeros; the last one of a day stays in it.
      {0.005 / 86400, "00:00:00.005"},
      {0.05 / 86400, "00:00:00.050"},
      {(86400 - 0.001) / 86400, "23:59:59.999"},
      {10 + 9.0 / 24 + 9 / 1440.0 + 9.009 / 86400, "[10] 09:09:09.009"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(TimeToString(c.value), c.text);
    // The tolerance of 1e-9 days is about 0.09 ms, so a text that lost one millisecond would still
    // fail.
    EXPECT_NEAR(TimeFromString(c.text, -1), c.value, 1e-9) << c.text;
  }
  // Written only: a negative value writes its time of day alone, what is no number writes zero.
  const Case writtenOnly[] = {
      {-1.5, "12:00:00"},         {-0.25 - 0.013 / 86400, "06:00:00.013"},
      {std::nan(""), "00:00:00"}, {std::numeric_limits<double>::infinity(), "00:00:00"},
      {1e15, "00:00:00"},
  };
  // These are not read back, because the text has lost information: 12:00:00 would return 0.5 and
  // not -1.5. A finite but huge 1e15 writes zero as well.
  for (const auto &c : writtenOnly)
    EXPECT_EQ(TimeToString(c.value), c.text) << c.text;
  struct Read {
    const char *text;
    TDateTime value;
  };
  // Without hours the fields count from the seconds upwards, so "1:30" is 90 s and "5" is 5 s, but
  // a lone "90" is refused. Up to three fraction digits are filled to milliseconds (.5 is 500),
  // while .1234 is read as 1234 ms. An unreadable day count adds no days.
  const Read reads[] = {
      {"1:30", 90.0 / 86400},
      {"5", 5.0 / 86400},
      {"00:00:01,5", 1.5 / 86400},
      {"[2] 10:00:00.5", 2 + 10.0 / 24 + 0.5 / 86400},
      {"00:00:01.25", 1.25 / 86400},
      {"00:00:00.1234", 1.234 / 86400},
      {"[x] 01:00:00", 1.0 / 24},
      {"90", -1},
      {"25:00:00", -1},
      {"", -1},
  };
  for (const auto &r : reads)
    EXPECT_NEAR(TimeFromString(r.text, -1), r.value, 1e-9) << r.text;
  // The stored form ("hh:mm:ss[.zzz]") is read on a short way; a day count in front takes the
  // general one, which must give the very same value.
  for (const char *hms : {"00:00:00", "00:02:01", "23:59:59", "12:34:56", "07:08:09"})
    for (const char *ms : {"", ".5", ",5", ".25", ".007", ".999", ",100"}) {
      // Five times with seven endings make 35 texts. Each is read plain and with "[0] " in front,
      // which adds no days, and the two results are compared without a tolerance.
      const QString text = QString::fromLatin1(hms) + QString::fromLatin1(ms);
      EXPECT_EQ(TimeFromString(text, -1), TimeFromString("[0] " + text, -1)) << text.toStdString();
    }
}

TEST_P(InLocale, KeyPrimitivesWriteOnlyNonDefaults) {
  QStringList sl;
  // Equal to its default, this writes nothing, while "ABC" on the next line differs by letter case
  // alone and is written.
  WriteParam(QStringLiteral("abc"), sl, "T", QStringLiteral("abc"));
  WriteParam("ABC", sl, "T", QStringLiteral("abc"));
  WriteParam(true, sl, "B", true);
  WriteParam(false, sl, "B", true);
  WriteParamDigit(true, sl, "D", false);
  WriteParam(5, sl, "I", 5);
  WriteParam(-5, sl, "I", 5);
  WriteParam(qint64(5000000000LL), sl, "L", qint64(0));
  WriteParam(0.5, sl, "R", 0.5);
  // A NaN default does not suppress a NaN value, since the two never compare equal; the pair of
  // 0.5 on the line before is left out.
  WriteParam(std::nan(""), sl, "R", std::nan(""));
  WriteParamDateTime(dt(2024, 2, 1, 10, 30), sl, "DT", 0);
  WriteParamTime(1.5, sl, "TM", 1.5);
  WriteParam(clRed, sl, "C", clWhite);
  // No default is passed, so the value is written whatever it is. Having no colour name, it is
  // stored as eight hex digits.
  WriteParam(TColor(0x0080FF00), sl, "C");
  WriteParam(TDayType::dtSunday, sl, "Day");
  WriteParam(TDurationMs(1500), sl, "Dur", TDurationMs(0));
  WriteParam(TDurationMs(1500), sl, "Dur", TDurationMs(1500));
  // The no-limit value goes through the same text as other durations, in seconds: the largest
  // qint64 divided by 1000, cut to 15 significant digits.
  WriteParam(TDurationMs::Max(), sl, "Max", TDurationMs(0));
  EXPECT_EQ(sl, (QStringList{"T=ABC", "B=False", "D=1", "I=-5", "L=5000000000", "R=NAN", "DT=01.02.2024 10:30:00",
                             "C=clRed", "C=$0080FF00", "Day=Sunday", "Dur=1,5", "Max=9,22337203685478E15"}));

  // Read everything back, with keys in other letter case.
  QString t;
  bool b = true, d = false;
  int i = 0;
  qint64 l = 0;
  double r = 0;
  TDateTime when = 0;
  TColor c = clBlack;
  TDayType day;
  TDurationMs dur, max;
  for (const QString &line : sl) {
    // Splits at the first "=" only, so a value may hold further ones.
    const QString key = line.section(u'=', 0, 0).toLower(), value = line.section(u'=', 1);
    // The chain stops at the first reader that takes the line, and the colour accepts either of
    // two names. A line that nobody takes fails the check below.
    const bool taken =
        ReadParam(t, "T", key, value) || ReadParam(b, "B", key, value) || ReadParamDigit(d, "D", key, value) ||
        ReadParam(i, "I", key, value) || ReadParam(l, "L", key, value) || ReadParam(r, "R", key, value) ||
        ReadParamDateTime(when, "DT", key, value) || ReadParam(c, QStringList{"X", "C"}, key, value) ||
        ReadParam(day, "Day", key, value) || ReadParam(dur, "Dur", key, value) || ReadParam(max, "Max", key, value);
    EXPECT_TRUE(taken) << line.toStdString();
  }
  EXPECT_EQ(t, "ABC");
  EXPECT_FALSE(b);
  EXPECT_TRUE(d);
  EXPECT_EQ(i, -5);
  EXPECT_EQ(l, 5000000000LL);
  EXPECT_TRUE(std::isnan(r));
  EXPECT_DOUBLE_EQ(when, dt(2024, 2, 1, 10, 30));
  EXPECT_EQ(c, TColor(0x0080FF00));
  EXPECT_EQ(day, TDayType::dtSunday);
  EXPECT_EQ(qint64(dur), 1500);
  EXPECT_TRUE(max.IsMax());  // the no-limit value survives its stored form
  // A key must match the whole name, so "TT" is not taken for "T"; an empty key matches an empty
  // name.
  EXPECT_FALSE(ReadParam(t, "T", "TT", "x"));
  EXPECT_TRUE(ReadParam(t, "", "", "empty"));
}

TEST_P(InLocale, BadTextFallsBack) {
  bool b = true;
  for (const char *text : {"true", "TRUE", "True"}) {
    ReadParam(b, "B", "B", text);
    EXPECT_TRUE(b) << text;
  }
  for (const char *text : {"1", "yes", ""}) {
    // Set to true before each read, so a false result must come from the text and not from the
    // round before.
    b = true;
    ReadParam(b, "B", "B", text);
    EXPECT_FALSE(b) << text;
  }
  ReadParamDigit(b, "B", "B", "1");
  EXPECT_TRUE(b);
  // The digit form accepts "1" for true; the word that the other form writes reads as false here.
  ReadParamDigit(b, "B", "B", "True");
  EXPECT_FALSE(b);

  int i = 0;
  // The last argument replaces the old value when the text is unreadable, so i leaves 0 for 42. A
  // number beyond 32 bits, as in the third read, counts as unreadable too, while "$FF" is read as
  // hexadecimal.
  ReadParam(i, "I", "I", "x12", 42);
  EXPECT_EQ(i, 42);
  ReadParam(i, "I", "I", "$FF", 42);
  EXPECT_EQ(i, 255);
  ReadParam(i, "I", "I", "99999999999", 42);
  EXPECT_EQ(i, 42);
  qint64 l = 0;
  ReadParam(l, "L", "L", "nope", 7);
  EXPECT_EQ(l, 7);
  TColor c = clBlue;
  // No fallback is passed, so c still holds clBlue after text that names no colour.
  ReadParam(c, "C", "C", "no colour");
  EXPECT_EQ(c, clBlue);
  ReadParam(c, "C", "C", "clbtnface");
  EXPECT_EQ(c, clBtnFace);
  // A plain decimal is accepted: 255 fills the lowest byte, which holds the red part.
  ReadParam(c, "C", "C", "255");
  EXPECT_EQ(c, clRed);
  TDateTime when = 5;
  // Starting from 5 shows that an unreadable date overwrites the old value with 0 instead of
  // keeping it.
  ReadParamDate(when, "D", "D", "garbage");
  EXPECT_EQ(when, 0);
  TDurationMs dur;
  // The fallback is given in seconds like the stored text, while the duration itself counts
  // milliseconds: 2.5 becomes 2500.
  ReadParam(dur, "Dur", "Dur", "x", 2.5);
  EXPECT_EQ(qint64(dur), 2500);
}

TEST(Values, DayTypes) {
  struct Case {
    const char *text;
    TDayType::Value day;
  };
  // Numbers 1 to 7 run from Monday to Sunday. Other numbers and unknown words mean every day, and
  // only empty text gives dtUnknown.
  const Case cases[] = {{"7", TDayType::dtSunday},    {"1", TDayType::dtMonday},      {"0", TDayType::dtEvery},
                        {"8", TDayType::dtEvery},     {"SUNDAY", TDayType::dtSunday}, {"", TDayType::dtUnknown},
                        {"every", TDayType::dtEvery}, {"Someday", TDayType::dtEvery}};
  for (const auto &c : cases)
    EXPECT_EQ(TDayType::FromString(c.text), c.day) << c.text;
  EXPECT_EQ(TDayType(TDayType::dtUnknown).ToString(), "");
  // A small number is taken as a weekday, here 3 for Wednesday. As a date, day 3 would be 2
  // January 1900, a Tuesday.
  EXPECT_EQ(TDayType::FromDate(3.7), TDayType::dtWednesday);
  EXPECT_EQ(TDayType::FromDate(dt(2024, 12, 29)), TDayType::dtSunday);
  EXPECT_EQ(TDayType(TDayType::dtMonday).CompareTo(TDayType::dtSunday), -1);
  // dtEvery counts as equal to a single day, so a comparison result of 0 does not mean that both
  // sides hold the same value.
  EXPECT_EQ(TDayType(TDayType::dtEvery).CompareTo(TDayType::dtSunday), 0);
  EXPECT_EQ(TDayType(TDayType::dtEvery).Caption(), "Every Day");
}

TEST(Values, Durations) {
  EXPECT_EQ(qint64(TDurationMs::FromSec(1.5)), 1500);
  EXPECT_EQ(qint64(TDurationMs::FromSec(0.0005)), 0);  // ties to even
  EXPECT_EQ(qint64(TDurationMs::FromSec(0.0015)), 2);
  EXPECT_DOUBLE_EQ(TDurationMs(1234).ToSec(1), 1.2);
  // Zero digits means no rounding at all, not rounding to whole seconds.
  EXPECT_DOUBLE_EQ(TDurationMs(1234).ToSec(0), 1.234);
  EXPECT_EQ(qint64(TDurationMs::MaxOf({3, 9, 4})), 9);
  TDurationMs d(300);
  // The argument is what gets subtracted from: 1000 - 300 leaves 700 in d.
  d.SubtractFrom(1000);
  EXPECT_EQ(qint64(d), 700);
  TDurationMs m = TDurationMs::Max();
  // The no-limit value is left alone, since a plain subtraction would turn it into an ordinary,
  // negative duration.
  m.SubtractFrom(1000);
  EXPECT_TRUE(m.IsMax());
}

TEST(Values, ColoursStylesAlignment) {
  EXPECT_EQ(ColorToString(clBtnFace), "clBtnFace");
  EXPECT_EQ(ColorToString(TColor(0x123456)), "$00123456");
  // A named system colour can also be read from its number, which has FF in the top byte.
  EXPECT_EQ(ColorFromString("$FF00000F", clBlack), clBtnFace);
  EXPECT_EQ(ColorFromString("$0080FF00", clBlack), TColor(0x0080FF00));
  // A TColor holds blue, green and red from high to low, so 80, FF and 00 come out in reverse as
  // 00, FF and 80.
  EXPECT_EQ(ColorToHtml(TColor(0x0080FF00)), "#00FF80");
  EXPECT_EQ(ColorToHtml(clWindow), "#FFFFFF");
  EXPECT_EQ(FontStylesToString({}), "[]");
  // The names come out in a fixed order, not the order in which the set was filled. Reading
  // ignores letter case and blanks and skips unknown names.
  EXPECT_EQ(FontStylesToString({fsStrikeOut, fsBold}), "[fsBold, fsStrikeOut]");
  EXPECT_EQ(FontStylesFromString("[ FSITALIC , nonsense,fsBold]"), (TFontStyles{fsBold, fsItalic}));
  EXPECT_EQ(AlignToString(alClient), "alClient");
  EXPECT_EQ(AlignFromString("ALRIGHT"), alRight);
  EXPECT_EQ(AlignFromString("middle", alTop), alTop);
}

TEST(Values, PackedBytesAreZlibInBase64) {
  // The pattern repeats every 251 bytes, so it packs well and yet contains many different byte
  // values.
  QByteArray big;
  for (int i = 0; i < 100000; ++i)
    big.append(char(i * 7 % 251));
  for (const QByteArray &bytes : {QByteArray(), QByteArray("a"), big}) {
    const QString text = BytesToPackedText(bytes);
    EXPECT_FALSE(text.contains(u'\n'));
    const QByteArray stream = BytesFromBase64(text);
    // Fatal, because the two header bytes are indexed right below.
    ASSERT_GE(stream.size(), 2);
    EXPECT_EQ(uchar(stream[0]), 0x78);  // zlib header: deflate, 32K window
    // zlib requires the first two bytes, read as one number, to be a multiple of 31; 0x789C, for
    // example, is 30876 = 31 * 996.
    EXPECT_EQ((uchar(stream[0]) * 256 + uchar(stream[1])) % 31, 0);
    // The second argument is the largest size allowed, not the expected one: the exact size and
    // one more both succeed, and one less gives nothing.
    EXPECT_EQ(BytesFromPackedText(text, bytes.size()), bytes);
    EXPECT_EQ(BytesFromPackedText(text, bytes.size() + 1), bytes);
    if (!bytes.isEmpty())
      EXPECT_EQ(BytesFromPackedText(text, bytes.size() - 1), QByteArray());  // one byte over the limit
  }
  // 64 MiB of zeros pack into about 64 KiB of text: inflating stops at the limit.
  const QString bomb = BytesToPackedText(QByteArray(64 << 20, '\0'));
  EXPECT_LT(bomb.size(), 100000);
  // The limit is 1 MiB, and going over it gives an empty array instead of the first MiB of the
  // data.
  EXPECT_EQ(BytesFromPackedText(bomb, 1 << 20), QByteArray());
  // Known stream for "hello" at the default level.
  EXPECT_EQ(BytesToPackedText("hello"), "eJzLSM3JyQcABiwCFQ==");
  EXPECT_EQ(BytesToBase64("hello"), "aGVsbG8=");
  EXPECT_EQ(BytesFromPackedText("not a stream", 1000), QByteArray());
  const QString packed = BytesToPackedText(big);
  // Half a stream gives nothing, even where its beginning could be inflated, so a caller does not
  // get partial data.
  EXPECT_EQ(BytesFromPackedText(packed.left(packed.size() / 2), big.size()), QByteArray());
}

TEST(Values, CompareVariants) {
  // Numbers compare by value, where text order would put "10" before "2". Against a number, text
  // is read as a number too, and text that is none compares as equal.
  EXPECT_EQ(CompareVariants(2, 10), -1);
  EXPECT_EQ(CompareVariants(2.5, QString("2,5")), 0);
  EXPECT_EQ(CompareVariants(10, QString("x")), 0);
  // Letter case is ignored: by character code "b" would also follow "A", but the next line's "abc"
  // and "ABC" would differ.
  EXPECT_GT(CompareVariants(QString("b"), QString("A")), 0);
  EXPECT_EQ(CompareVariants(QString("abc"), QString("ABC")), 0);
  // Not equal maps to -1, so that result alone does not say which side is smaller.
  EXPECT_EQ(VariantRelationToInt(vrNotEqual), -1);
  EXPECT_EQ(VariantRelationToInt(vrGreaterThan), 1);
}

TEST(Values, CaptionsFollowTheLanguage) {
  EXPECT_EQ(BoolCaption(true), "Yes");
  TValueCaptions c;
  c.Yes = QStringLiteral("Да");
  SetValueCaptions(c);
  EXPECT_EQ(BoolCaption(true), "Да");
  // The captions are shared by the whole process, so the defaults are put back for tests that run
  // later.
  SetValueCaptions(TValueCaptions());
}

}  // namespace
