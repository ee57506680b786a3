/*
 * Checks the helper that turns play types into short identifiers, text lines, colours and report
 * values, and the property list built on top of it. Identifiers are what the text holds, so each
 * type must survive writing and reading. Values outside the enumeration are tried as well:
 * converting one to text throws, while asking for its colour gives white.
 */
#include "playlist/Class_PlayType.h"

#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

using PT = TPlayType;

TEST(PlayType, FromStringIgnoresCaseAndKnowsOnlyShortIdentifiers) {
  for (const char *text : {"Mus", "mus", "MUS"})
    EXPECT_EQ(TPlayTypeHelper::FromString(QString::fromLatin1(text)), PT::ptMusic) << text;
  for (const char *text : {"ListType_Music", "ptMusic", "Music", "", "x"})
    EXPECT_EQ(TPlayTypeHelper::FromString(QString::fromLatin1(text)), PT::ptNone) << text;
  // The identifiers do not follow the enumerator names: "Jin" is ptAdvertise and "Hot" is
  // ptJingle. Swapping them would change the meaning of stored text.
  EXPECT_EQ(TPlayTypeHelper::ToString(PT::ptAdvertise), "Jin");
  EXPECT_EQ(TPlayTypeHelper::ToString(PT::ptJingle), "Hot");
  EXPECT_THROW(TPlayTypeHelper::ToString(static_cast<PT>(8)), Exception);
  // This second call looks at the message. It would pass silently if nothing were thrown, so the
  // check above is needed too.
  try {
    TPlayTypeHelper::ToString(static_cast<PT>(8));
  } catch (const Exception &e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), "No ToString for TPlayType = 8");
  }
}

TEST(PlayType, WriteAndReadEveryValue) {
  for (int i = 0; i < PlayTypeCount; ++i) {
    QStringList SL;
    TPlayTypeHelper::Write(PT(i), SL, QStringLiteral("ListType"));
    ASSERT_EQ(SL.size(), 1);
    const qsizetype eq = SL[0].indexOf(u'=');
    // Starts at the last type, so a read that changes nothing is caught for the others.
    PT back = PT::ptSource;
    EXPECT_TRUE(TPlayTypeHelper::Read(back, QStringLiteral("ListType"), SL[0].left(eq), SL[0].mid(eq + 1)));
    EXPECT_EQ(back, PT(i));
  }
  QStringList SL;
  // No type is written as an empty value; the key itself stays.
  TPlayTypeHelper::Write(PT::ptNone, SL, QStringLiteral("ListType"));
  EXPECT_EQ(SL, QStringList{"ListType="});
  PT kept = PT::ptNews;
  // The key must match as a whole. This one merely ends in the expected name, so it is refused and
  // the variable keeps its value.
  EXPECT_FALSE(TPlayTypeHelper::Read(kept, QStringLiteral("ListType"), QStringLiteral("PlayListType"), "Mus"));
  EXPECT_EQ(kept, PT::ptNews);
}

TEST(PlayType, ExtensionsColoursAndReportValues) {
  EXPECT_EQ(TPlayTypeHelper::Extension(PT::ptNone), ".fpl");
  EXPECT_EQ(TPlayTypeHelper::Extension(PT::ptFile), ".fpl");
  EXPECT_EQ(TPlayTypeHelper::Extension(PT::ptSource), ".spl");
  EXPECT_EQ(TPlayTypeHelper::Color(static_cast<PT>(9), false), clWhite);

  QVariant v;
  EXPECT_TRUE(TPlayTypeHelper::ReportValue(PT::ptMusic, "Color", v, QString()));
  // The number holds red in its lowest byte, while the web form puts red first, so 0xAAAAFF and
  // #FFAAAA are the same colour.
  EXPECT_EQ(v.toInt(), 0xAAAAFF);
  EXPECT_TRUE(TPlayTypeHelper::ReportValue(PT::ptMusic, "colorwww", v, QString()));
  EXPECT_EQ(v.toString(), "#FFAAAA");
  EXPECT_TRUE(TPlayTypeHelper::ReportValue(PT::ptMusic, "ColorLightWWW", v, QString()));
  EXPECT_EQ(v.toString(), "#FFDDDD");
  // An empty name asks for the type itself, as its number.
  EXPECT_TRUE(TPlayTypeHelper::ReportValue(PT::ptMusic, "", v, QString()));
  EXPECT_EQ(v.toInt(), 2);
  EXPECT_TRUE(TPlayTypeHelper::ReportValue(PT::ptMusic, "PlayType.Name", v, "PlayType"));
  EXPECT_EQ(v.toString(), TPlayTypeHelper::Caption(PT::ptMusic));
  // The preset 7 shows that a refused name leaves the result alone.
  QVariant untouched = 7;
  EXPECT_FALSE(TPlayTypeHelper::ReportValue(PT::ptMusic, "Other.Name", untouched, "PlayType"));
  EXPECT_FALSE(TPlayTypeHelper::ReportValue(PT::ptMusic, "Unknown", untouched, QString()));
  EXPECT_EQ(untouched.toInt(), 7);

  QStringList fields;
  TPlayTypeHelper::ReportFields(fields, "PlayType");
  EXPECT_EQ(fields, QStringList({"PlayType.Name", "PlayType.Color", "PlayType.ColorLight", "PlayType.ColorWWW",
                                 "PlayType.ColorLightWWW"}));
}

TEST(PlayType, PropsHoldOneItemPerTypeInOrder) {
  TPlayTypeSet set;
  // Starts at 1 because ptNone is left out of the set, which gives 7 items and puts type i + 1 at
  // index i.
  for (int i = 1; i < PlayTypeCount; ++i)
    set.include(PT(i));
  TPlayTypeProps props(set);
  ASSERT_EQ(props.Count(), 7);
  const QStringList ids{"File", "Mus", "Prg", "Jin", "News", "Hot", "Src"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(props.Items(i)->ID(), ids[i]);
    EXPECT_EQ(props.Items(i)->PlayType, PT(i + 1));
    EXPECT_EQ(props.Items(i)->Color, TPlayTypeHelper::Color(PT(i + 1), false));
  }
  ASSERT_NE(props.FindByID(TDataID("Hot")), nullptr);
  EXPECT_EQ(props.FindByID(TDataID("Hot"))->PlayType, PT::ptJingle);
  // Unlike FromString, the search by identifier is case-sensitive.
  EXPECT_EQ(props.FindByID(TDataID("hot")), nullptr);

  TPlayTypeProp copy;
  copy.Assign(*props.Items(2));
  EXPECT_EQ(copy.PlayType, PT::ptProgram);
  EXPECT_EQ(copy.ID(), "Prg");
  TColorProp other;
  // Assign accepts this argument at compile time, so the mismatch of property types has to be
  // caught while running.
  EXPECT_THROW(copy.Assign(other), EInvalidCast);
}
