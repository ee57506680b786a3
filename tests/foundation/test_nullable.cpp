/*
 * Checks the nullable value types, an integer list, the wave format record and notify events
 * through their public calls. The nullable tests build a value from nothing, a plain value or a
 * QVariant, then read back the value, its nullness and the flags IsCommon and IsMarked, which
 * assignment, SetNull, copying and CheckCommon treat in different ways. Null takes part in sums
 * and comparisons as zero or empty text, so IsNull is what tells it from a real zero. The tests
 * work on local objects and share no state.
 */
#include "foundation/Nullable.h"
#include "foundation/NotifyEvent.h"
#include "foundation/WaveFormat.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(Nullable, NullCountsAsZero) {
  const TInteger null;
  EXPECT_TRUE(null.IsNull());
  // A value that was never assigned is not common, whereas the result of a sum is, even when one
  // side was null.
  EXPECT_FALSE(null.IsCommon);
  // Equality takes null for 0, so it cannot be used to find out whether a value is null.
  EXPECT_EQ(null, TInteger(0));
  EXPECT_EQ(null.CompareTo(0), 0);
  EXPECT_EQ(null.AsInteger(), 0);
  EXPECT_EQ(null.AsString(), "");
  EXPECT_EQ((null + 5).AsInteger(), 5);
  EXPECT_TRUE((null + 5).IsCommon);
  EXPECT_LT(null, TInteger(1));
  // 5000000000 lies above the 32-bit limit of 2147483647, so a detour through int would spoil the
  // text.
  EXPECT_EQ(TInt64(5000000000LL).AsString(), "5000000000");
  EXPECT_EQ((TInt64(7) - TInt64()).AsInt64(), 7);

  // White space alone counts as empty here, although the value is not null.
  const TString blanks(" \t ");
  EXPECT_FALSE(blanks.IsNull());
  EXPECT_TRUE(blanks.IsNullOrEmpty());
  EXPECT_EQ(TString(), TString(""));
  // Equality heeds case but CompareTo does not, so a CompareTo result of 0 does not mean that two
  // texts are equal.
  EXPECT_NE(TString("a"), TString("A"));
  EXPECT_EQ(TString("a").CompareTo(TString("A")), 0);
  EXPECT_EQ(TString().CompareTo(TString("")), 0);
  EXPECT_EQ((TString("a") + TString()).AsString(), "a");

  // The date value 0.0 prints as empty text just as null does, so the text cannot tell the two
  // apart.
  EXPECT_EQ(TDTime(0.0).AsString(), "");
  EXPECT_EQ(TDTime().AsString(), "");
  EXPECT_FALSE(TDTime(45000.5).AsString().isEmpty());
  EXPECT_DOUBLE_EQ((TDTime(2.0) - TDTime(0.5)).AsDateTime(), 1.5);
}

TEST(Nullable, FlagsOnAssignment) {
  TInteger v;
  // Marked before the assignment to show that assigning sets IsCommon and leaves the mark alone.
  v.IsMarked = true;
  v = 3;
  EXPECT_TRUE(v.IsCommon);
  EXPECT_TRUE(v.IsMarked);
  v.SetNull();
  EXPECT_TRUE(v.IsNull());
  // SetNull counts as an assignment: this null is common, unlike the one of a default-constructed
  // value.
  EXPECT_TRUE(v.IsCommon);
  EXPECT_TRUE(VarIsNull(v.AsVariant()));
  EXPECT_FALSE(TInteger(5).IsNotNullCommon() == false);
  const TInteger copy = v;
  EXPECT_TRUE(copy.IsMarked);
  EXPECT_EQ(VarIfThen(true, 1, 2), QVariant(1));
}

TEST(Nullable, Booleans) {
  TBoolean b;
  // The spelling matters: "true" gives a false that is not null, "True" gives true, and empty text
  // gives null.
  b.FromString("true");
  EXPECT_FALSE(b.IsNull());
  EXPECT_FALSE(b.AsBoolean());
  b.FromString("True");
  EXPECT_TRUE(b.AsBoolean());
  EXPECT_EQ(b.AsInteger(), 1);
  b.FromString("");
  EXPECT_TRUE(b.IsNull());
  EXPECT_EQ(b.AsString(), "");
  EXPECT_TRUE(TBoolean::NullValue().IsNull());
  // Read compares the two names without regard to case and reports whether it took the value. The
  // refused "False" must leave the True in place, which Write then shows.
  EXPECT_TRUE(b.Read("Flag", "FLAG", "True"));
  EXPECT_FALSE(b.Read("Flag", "Other", "False"));
  QStringList sl;
  b.Write(sl, "Flag");
  EXPECT_EQ(sl, QStringList{"Flag=True"});
  EXPECT_TRUE(TBoolean(true) && TBoolean(true));
  // Null counts as false in the logical operators.
  EXPECT_FALSE(TBoolean(true) && TBoolean());
  EXPECT_TRUE(TBoolean() || TBoolean(true));
  EXPECT_TRUE(!TBoolean());
  EXPECT_EQ(TBoolean(false).CompareTo(true), -1);
}

TEST(Nullable, GatheringAGroup) {
  struct Case {
    QList<QVariant> values;
    bool common;
  };
  const QVariant null = QVariant::fromValue(nullptr);
  // The first value starts the group and the rest are checked against it, so order matters. {5, 7,
  // 5} stays uncommon although the last value matches again, {null, 5, 7} stays common although 5
  // and 7 differ, and the text "5" matches the number 5.
  const Case cases[] = {
      {{5, 5}, true},       {{5, 5, 7}, false}, {{5, null}, false},
      {{null, 5, 7}, true}, {{5, 7, 5}, false}, {{QString("5"), 5}, true},
  };
  for (const auto &c : cases) {
    TInteger common(c.values.first());
    for (qsizetype i = 1; i < c.values.size(); ++i)
      common.CheckCommon(c.values[i]);
    EXPECT_EQ(common.IsCommon, c.common) << c.values.size();
  }
  TBoolean flag(true);
  EXPECT_FALSE(flag.CheckCommon(false));
  // This hands in the value the flag started with and still gets false, because one mismatch is
  // final.
  EXPECT_FALSE(flag.CheckCommon(true));
  const TDateTime when = DateToDateTime(QDate(2024, 2, 1)) + TimeToDateTime(QTime(10, 30));
  TDTime time(when);
  EXPECT_TRUE(time.CheckCommon(when));
  TString text("a");
  // The check heeds case, as equality does and CompareTo does not.
  EXPECT_FALSE(text.CheckCommon(QString("A")));
}

TEST(Nullable, AValueKeepsTheFormItArrivedInThroughCopies) {
  // Values of the record's own type are held in place, others as they came: each must give back
  // the same QVariant, the same value and the same nullness after copies and reassignments.
  struct Case {
    const char *name;
    QVariant arrived;
    bool null;
    int value;
  };
  const Case cases[] = {
      {"nothing", QVariant(), true, 0},
      {"nullptr", QVariant::fromValue(nullptr), true, 0},
      {"own type", QVariant(7), false, 7},
      {"64-bit", QVariant(qlonglong(8)), false, 8},
      {"text", QVariant(QString("9")), false, 9},
      {"null pointer of another type", QVariant::fromValue(static_cast<QObject *>(nullptr)), true, 0},
  };
  for (const Case &c : cases) {
    TInteger held(c.arrived);
    const TInteger copy = held;
    // Starts with a text so that the assignment has to replace a foreign form; the next object
    // starts with a value of its own type for the same reason.
    TInteger assigned(QVariant(QString("other")));
    assigned = copy;
    TInteger reassigned(5);
    reassigned = c.arrived;
    for (const TInteger *v : std::initializer_list<const TInteger *>{&held, &copy, &assigned, &reassigned}) {
      EXPECT_EQ(v->AsVariant(), c.arrived) << c.name;
      // Equal variants can differ in type, since QVariant compares numbers by value: an int 8
      // equals a 64-bit 8. Only the type check shows that the form was kept.
      EXPECT_EQ(v->AsVariant().metaType(), c.arrived.metaType()) << c.name;
      EXPECT_EQ(v->IsNull(), c.null) << c.name;
      EXPECT_EQ(v->AsInteger(), c.value) << c.name;
      EXPECT_TRUE(v->IsCommon) << c.name;
    }
  }
  TString text("kept");
  text.SetNull();
  EXPECT_TRUE(text.IsNull());
  // SetNull leaves a variant that holds nullptr, not an invalid one.
  EXPECT_EQ(text.AsVariant().metaType(), QMetaType::fromType<std::nullptr_t>());
  text = QStringLiteral("again");
  EXPECT_EQ(text.AsString(), "again");
}

TEST(Nullable, ConversionAndDivisionErrors) {
  EXPECT_THROW(TInteger(QVariant(QString("abc"))).AsInteger(), EVariantTypeCastError);
  // 1e12 does not fit into 32 bits, and the conversion raises instead of cutting it off.
  EXPECT_THROW(TInteger(QVariant(1e12)).AsInteger(), EVariantTypeCastError);
  EXPECT_EQ(TInteger(QVariant(QString("42"))).AsInteger(), 42);
  EXPECT_EQ(TInteger(QVariant(2.5)).AsInteger(), 2);  // ties to even
  EXPECT_THROW(TBoolean(QVariant(QString("maybe"))).AsBoolean(), EVariantTypeCastError);
  EXPECT_THROW(TDTime(QVariant(QString("when"))).AsDateTime(), EVariantTypeCastError);
  EXPECT_DOUBLE_EQ(TInteger(3) / TInteger(2), 1.5);
  // A null divisor counts as zero. A nonzero number over zero raises EZeroDivide, zero over zero
  // raises EInvalidOp, so callers have two errors to expect.
  EXPECT_THROW(TInteger(3) / TInteger(), EZeroDivide);
  EXPECT_THROW(TInteger() / TInteger(0), EInvalidOp);
  EXPECT_THROW(TDTime(1.0) / TDTime(0.0), EZeroDivide);
}

TEST(Nullable, IntListJoins) {
  EXPECT_EQ(TIntList({1, 2, 3}).GetSeparatedList(","), "1,2,3");
  EXPECT_EQ(TIntList().GetSeparatedList(","), "");
}

TEST(WaveFormat, PcmArithmetic) {
  TWaveFormatEx wf;
  wf.Init(2, 16, 44100);
  EXPECT_EQ(wf.wFormatTag, 1);
  // 2 channels of 16 / 8 = 2 bytes make a block of 4 bytes, and 44100 blocks a second make 176400
  // bytes.
  EXPECT_EQ(wf.nBlockAlign, 4);
  EXPECT_EQ(wf.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(wf.MsToBytes(10), 1764);
  EXPECT_EQ(wf.MsToBytes(1), 176);  // 176.4 aligned down to whole blocks
  EXPECT_EQ(wf.BytesToMs(176400), 1000);
  EXPECT_EQ(wf.AlignBytes(7), 4);
  EXPECT_EQ(wf.ToString(), "Channels: 2, Bitrate: 16, SampleRate: 44100");
  TWaveFormatEx other;
  other.Init(2, 16, 44100);
  // The tag alone differs now, and SameFormat must overlook it.
  other.wFormatTag = 3;
  EXPECT_TRUE(wf.SameFormat(other));
  unsigned char buffer[4] = {1, 2, 3, 4};
  wf.FillSilence(buffer, 4);
  EXPECT_EQ(buffer[3], 0);
  wf.Init(1, 8, 8000);
  wf.FillSilence(buffer, 4);
  // Samples of 8 bits are unsigned, so silence is the middle value 128; at 16 bits it is 0.
  EXPECT_EQ(buffer[0], 128);
  wf.Clear();
  // With the fields cleared the byte rate is zero, and both conversions must answer 0 instead of
  // dividing by it.
  EXPECT_EQ(wf.BytesToMs(100), 0);
  EXPECT_EQ(wf.MsToBytes(100), 0);
}

TEST(NotifyEvent, ClosureLivesWithItsOwner) {
  auto owner = std::make_unique<QObject>();
  QObject sender;
  QObject *seen = nullptr;
  const TNotifyEvent handler = MakeNotifyEvent(owner.get(), [&](QObject *s) { seen = s; });
  handler(&sender);
  EXPECT_EQ(seen, &sender);
  owner.reset();
  // Cleared so that a handler still running after its owner's end would show up as a new value
  // here.
  seen = nullptr;
  handler(&sender);
  EXPECT_EQ(seen, nullptr);
}

}  // namespace
