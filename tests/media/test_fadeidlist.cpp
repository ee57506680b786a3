/*
 * Checks the list of fade presets: reading it from text, saving it to a file and looking presets
 * up by identifier. The first test runs a table of texts through one loop. The second saves a
 * list, loads the file into a new one and keeps changing that, so its later checks depend on the
 * steps before them.
 */
#include "media/FadeIDList.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList Text(std::initializer_list<const char *> lines) {
  QStringList out;
  for (const char *l : lines)
    out.append(QString::fromUtf8(l));
  return out;
}

}  // namespace

TEST(FadeIDList, ReadsPresetFilesWithAndWithoutDefault) {
  struct Case {
    const char *name;
    QStringList text;
    QStringList ids;  // in list order after reading (sorted)
    TDurationMs defaultInLength;
  } cases[] = {
      {"empty", {}, {"Default"}, 0},
      {"no default", Text({"[Fades]", "FadeID=Jingle", "InLength=0,5"}), {"Default", "Jingle"}, 0},
      {"default read",
       Text({"[Fades]", "FadeID=Jingle", "", "FadeID=Default", "InLength=1"}),
       {"Default", "Jingle"},
       1000},
      {"duplicate dropped with its keys",
       Text({"[Fades]", "FadeID=Jingle", "InLength=0,5", "FadeID=Jingle", "InLength=9", "OutLength=9"}),
       {"Default", "Jingle"},
       0},
      {"old item key", Text({"[Fades]", "FilePropType=News", "FilePropColor=clRed"}), {"Default", "News"}, 0},
      {"default sorts first",
       Text({"[Fades]", "FadeID=Zeta", "FadeID=Alpha", "FadeID=Default"}),
       {"Default", "Alpha", "Zeta"},
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TFadeIDList list;
    if (!c.text.isEmpty())
      list.DefaultFade()->Simple.FValues[wmOutLength] = 1;  // must not survive a read
    // Reading replaces the list's contents, but a Default entry is there afterwards whether or not
    // the text has one, and it comes first even when the text puts it last.
    list.LoadFromStrings(c.text);
    QStringList ids;
    for (const TFade *f : list)
      ids.append(f->ID());
    EXPECT_EQ(ids, c.ids);
    ASSERT_NE(list.DefaultFade(), nullptr);
    EXPECT_EQ(list.IndexOf(list.DefaultFade()), 0);
    EXPECT_EQ(list.DefaultFade()->Simple.InLength(), c.defaultInLength);
    EXPECT_EQ(list.DefaultFade()->Simple.OutLength(), 0);
    EXPECT_EQ(list.DefaultFade()->GetCaption(), "Fade_Default");
  }
  TFadeIDList list;
  list.LoadFromStrings(Text({"[Fades]", "FadeID=Jingle", "InLength=0,5", "FadeID=Jingle", "InLength=9"}));
  // 500 and not 9000: the keys after a repeated identifier are skipped with it instead of
  // overwriting the first entry.
  EXPECT_EQ(list.FindFade("Jingle", false)->Simple.InLength(), 500);
}

TEST(FadeIDList, SavesThePresetFormAndLooksUpPresets) {
  QTemporaryDir dir;
  const QString file = dir.filePath("DefFades.ini");
  {
    TFadeIDList list;
    auto jingle = std::make_unique<TFade>();
    jingle->SetID("Jingle");
    jingle->Color = clYellow;
    jingle->Simple.FValues[wmInLength] = 500;
    jingle->Simple.FValues[wmOutLength] = 1500;
    jingle->Simple.DeleteFromPlayer = true;
    list.Add(std::move(jingle), true);
    // One preset with DeleteFromPlayer is enough; Default does not set it here.
    EXPECT_TRUE(list.AllowDeleteFromPlayer());
    list.SaveToFile(file);
    QStringList lines;
    ASSERT_TRUE(StringsLoadFromFile(lines, file));
    // A saved preset writes its values although it is not personal, and a blank line separates the
    // entries.
    EXPECT_EQ(lines, Text({"[Fades]", "FadeID=Default", "", "FadeID=Jingle", "FadeColor=clYellow", "InLength=0,5",
                           "OutLength=1,5", "DeleteFromPlayer=True"}));
    // After saving a preset writes the media form again: not personal, so no values.
    QStringList media;
    list.FindFade("Jingle", false)->Write(media, false);
    EXPECT_EQ(media, Text({"FadeID=Jingle", "FadeColor=clYellow"}));
  }
  TFadeIDList list;
  ASSERT_TRUE(list.LoadFromFile(file));
  // Two and not three: the Default in the file does not add to one already in the list.
  ASSERT_EQ(list.Count(), 2);
  TFade *jingle = list.FindFade("Jingle", false);
  ASSERT_NE(jingle, nullptr);
  EXPECT_EQ(jingle->Simple.OutLength(), 1500);
  EXPECT_FALSE(jingle->IsPersonal);
  // Identifiers are matched with exact letter case. The second argument chooses what a miss
  // returns: the Default preset or null.
  EXPECT_EQ(list.FindFade("jingle", false), nullptr);
  EXPECT_EQ(list.FindFade("Missing", true), list.DefaultFade());
  EXPECT_EQ(list.FindFade("Missing", false), nullptr);
  EXPECT_EQ(list.FindRetransmitFade(), list.DefaultFade());
  auto retransmit = std::make_unique<TFade>();
  retransmit->SetID("Retransmitting");
  TFade *added = list.Add(std::move(retransmit));
  EXPECT_EQ(list.FindRetransmitFade(), added);
  auto russian = std::make_unique<TFade>();
  russian->SetID(QString::fromUtf8("Ретрансляционный"));
  TFade *first = list.Add(std::move(russian));
  // The Russian name wins over "Retransmitting" although it was added later; with neither present
  // the search gave Default.
  EXPECT_EQ(list.FindRetransmitFade(), first);

  TFade fade;
  fade.SetID("Jingle");
  EXPECT_TRUE(list.FillFade(fade));
  EXPECT_EQ(fade.Simple.InLength(), 500);
  fade.SetID("None");
  fade.Simple.FValues[wmInLength] = 1;
  // An unknown identifier returns false and leaves the fade's values as they were, so the 1 stays.
  EXPECT_FALSE(list.FillFade(fade));
  EXPECT_EQ(fade.Simple.InLength(), 1);

  EXPECT_THROW(list.Add(std::make_unique<TFade>()), EPropDuplicateError);  // a second "Default"
  EXPECT_EQ(list.NewTypedItem()->ID(), "Data_Fade");
  // Kept for the end, because the checks above need the Default preset. Once it is removed
  // DefaultFade returns null, while GetDefault still supplies a fade.
  list.Remove(list.DefaultFade());
  EXPECT_EQ(list.DefaultFade(), nullptr);
  EXPECT_NE(list.GetDefault(), nullptr);
}
