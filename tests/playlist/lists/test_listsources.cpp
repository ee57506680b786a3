// Folder sources and the retransmission source: their keys, defaults and paths.
#include "playlist/lists/Class_FolderList.h"
#include "playlist/lists/Class_RetransmitSource.h"

#include "media/Fade.h"
#include "foundation/Text_Functions.h"
#include "media/FadeIDList.h"

#include <gtest/gtest.h>

namespace {

// Checks how folder sources and retransmission sources are read from the text of a list and
// written back to it. The folder tests wrap their keys in a whole list text under this fixed name,
// so relative paths have a known base and no list file is needed on disk. The retransmission tests
// start from a cleared source, change its kind or fields, and compare the written lines or the
// media name. The presets of the fade environment are shared state, lent only while one source is
// being created.
const QString kList = QStringLiteral("/data/Lists/list.mpl");

/// The sources a "[Folders]" text gives for a list file in /data/Lists/.
std::unique_ptr<TFolderLists> readSources(const QString &body) {
  auto lists = std::make_unique<TFolderLists>();
  // The name must be set before the text is read, because relative paths are resolved against its
  // folder during the read.
  lists->SetDataFileName(kList);
  lists->LoadFromStrings(StringsFromText(QStringLiteral("[Header]\r\nType=Mus\r\n\r\n[Folders]\r\n") + body));
  return lists;
}

// Passing false leaves out the section line, so the result holds the keys of this source alone.
QStringList written(TFolderList &source) {
  QStringList SL;
  source.Write(SL, false);
  return SL;
}

}  // namespace

TEST(FolderSources, ReadKeysAndPaths) {
  // "FolderPath" opens a new source and later keys belong to it. In the last case
  // "FolderRecurse=True" comes before any source, so it is lost and the flag stays false.
  struct Case {
    const char *body;
    // An empty path stands for the list's own folder, backslashes are read as slashes, and no
    // closing slash is added where the text has none.
    const char *path;
    // A missing key leaves 24, but a text that is no number gives 0 rather than the default.
    int hours;
    // The word "true" switches this on in either spelling used here; "1" and an empty value leave
    // it off.
    bool recurse;
    // A missing key and an empty one differ: the first gives "Default", the second an empty ID.
    const char *fade;
  } cases[] = {
      {"FolderPath=", "/data/Lists/", 24, false, "Default"},
      {"FolderPath=../Music/Rock/", "/data/Music/Rock/", 24, false, "Default"},
      {"FolderPath=..\\Rock\\", "/data/Rock/", 24, false, "Default"},
      {"FolderPath=/other/Jingles", "/other/Jingles", 24, false, "Default"},
      {"FolderPath=x\r\nFolderCheckHours=0", "/data/Lists/x", 0, false, "Default"},
      {"FolderPath=x\r\nFolderCheckHours=abc", "/data/Lists/x", 0, false, "Default"},
      {"FolderPath=x\r\nFolderRecurse=true", "/data/Lists/x", 24, true, "Default"},
      {"FolderPath=x\r\nFolderRecurse=1", "/data/Lists/x", 24, false, "Default"},
      {"FolderPath=x\r\nFolderRecurse=", "/data/Lists/x", 24, false, "Default"},
      {"FolderPath=x\r\nFolderFadeType=", "/data/Lists/x", 24, false, ""},
      {"FolderRecurse=True\r\nFolderPath=x", "/data/Lists/x", 24, false, "Default"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    auto listsOwned = readSources(QLatin1String(c.body));
    TFolderLists &lists = *listsOwned;
    ASSERT_EQ(lists.Count(), 1);
    TFolderList *s = lists[0];
    EXPECT_EQ(s->Path, QLatin1String(c.path));
    EXPECT_EQ(s->CheckHours, c.hours);
    EXPECT_EQ(s->Recurse, c.recurse);
    EXPECT_EQ(s->FadeID, QLatin1String(c.fade));
  }
  // A file's "[Header]" stands before any "FolderPath": no section, no sources.
  TFolderLists none;
  none.LoadFromStrings(StringsFromText(QStringLiteral("[Header]\r\nFolderPath=/x/\r\n")));
  EXPECT_EQ(none.Count(), 0);
}

TEST(FolderSources, WriteOnlyWhatDiffersFromTheClearedValues) {
  auto listsOwned = readSources(QStringLiteral("FolderPath=\r\n\r\nFolderPath=../Music/Rock/\r\n"
                                               "FolderRecurse=True\r\nFolderCount=3\r\nFolderCheckLog=True\r\n"
                                               "FolderCheckLists=True\r\nFolderCheckHours=0\r\nFolderMaxFiles=9\r\n"
                                               "FolderCyclic=True\r\nFolderFadeType=default\r\n\r\n"
                                               "FolderPath=/other/\r\nFolderFadeType=\r\n"));
  TFolderLists &lists = *listsOwned;
  ASSERT_EQ(lists.Count(), 3);
  // The list's own folder is written back as an empty path, and nothing else of this source
  // differs from its cleared values.
  EXPECT_EQ(written(*lists[0]), QStringList{QStringLiteral("FolderPath=")});
  // The path turns relative again, from /data/Music/Rock/ to ../Music/Rock/. Zero hours are
  // written because the cleared value is 24, and "default" because it differs from "Default" by
  // case.
  EXPECT_EQ(written(*lists[1]), QStringList({"FolderPath=../Music/Rock/", "FolderRecurse=True", "FolderCount=3",
                                             "FolderCheckLog=True", "FolderCheckLists=True", "FolderCheckHours=0",
                                             "FolderMaxFiles=9", "FolderCyclic=True", "FolderFadeType=default"}));
  // The empty fade must be written, since leaving the key out would read back as "Default". The
  // folder shares only the root with the list's folder and stays absolute.
  EXPECT_EQ(written(*lists[2]), QStringList({"FolderPath=/other/", "FolderFadeType="}));
  // One blank line between sources, none after the section line.
  QStringList SL;
  lists.Write(SL, true);
  EXPECT_EQ(SL.mid(0, 3), QStringList({"[Folders]", "FolderPath=", ""}));
  // Without a list file the path stays as it is.
  TFolderList loose;
  loose.Path = QStringLiteral("relative/x");
  EXPECT_EQ(written(loose), QStringList{QStringLiteral("FolderPath=relative/x")});
}

TEST(FolderSources, DuplicatesFindAndSort) {
  auto listsOwned = readSources(QStringLiteral("FolderPath=/m/b\r\nFolderCount=1\r\n\r\nFolderPath=/m/A\r\n\r\n"
                                               "FolderPath=/m/b\r\nFolderCount=2\r\n\r\nFolderPath=/m/c\r\n"));
  TFolderLists &lists = *listsOwned;
  ASSERT_EQ(lists.Count(), 4);
  // Two sources have this path; the count of 1 shows that the first of them is returned.
  EXPECT_EQ(lists.FindByPath(QStringLiteral("/m/b"))->FilesCount, 1);
  EXPECT_EQ(lists.FindByPath(QStringLiteral("/m/B")), nullptr);
  lists.SortFolders();
  QStringList order;
  for (TFolderList *s : lists)
    order << s->Path;
  // Sorting keeps duplicates: both /m/b sources are still there.
  EXPECT_EQ(order, QStringList({"/m/A", "/m/b", "/m/b", "/m/c"}));
  auto copy = std::make_unique<TFolderList>();
  copy->Assign(*lists[3]);
  EXPECT_EQ(copy->Path, QStringLiteral("/m/c"));
}

namespace {

std::unique_ptr<TRetransmitSource> cleared() {
  auto s = std::make_unique<TRetransmitSource>();
  s->Clear();
  return s;
}

// Passing true puts the section line first, which lets the result be fed straight back to
// LoadFromStrings.
QStringList writeSource(TRetransmitSource &s) {
  QStringList SL;
  s.Write(SL, true);
  return SL;
}

}  // namespace

TEST(RetransmitSource, ClearedSourcesWriteTheirKindAndLine) {
  TFadeIDList presets;
  auto retransmit = std::make_unique<TFade>();
  retransmit->SetID(QStringLiteral("Retransmitting"));
  presets.Add(std::move(retransmit));
  FadeEnvironment().Presets = &presets;
  auto sOwned = cleared();
  TRetransmitSource &s = *sOwned;
  // The source took its fade ID as text when it was made, so the pointer can be reset at once, and
  // "Retransmitting" still shows up in the lines below. The preset list is a local and must not
  // stay referenced.
  FadeEnvironment().Presets = nullptr;
  EXPECT_EQ(writeSource(s),
            QStringList({"[Retransmit]", "Type=Relay", "FadeID=Retransmitting", "MixerType=Relay", "CaptureID=/"}));
  // Changing the kind also switches the mixer line, so "MixerType" follows and "MixerID" joins the
  // written keys.
  s.SetRetransmitType(rsMixer);
  EXPECT_EQ(writeSource(s), QStringList({"[Retransmit]", "Type=Mixer", "FadeID=Retransmitting", "MixerType=Mixer",
                                         "CaptureID=/", "MixerID=/"}));
  auto streamOwned = cleared();
  TRetransmitSource &stream = *streamOwned;
  stream.SetRetransmitType(rsStream);
  stream.FadeID.clear();
  // A stream writes no mixer keys. An empty fade ID is left out, unlike in folder sources, while
  // the empty URL is still written.
  EXPECT_EQ(writeSource(stream), QStringList({"[Retransmit]", "Type=Stream", "StreamURL="}));
  EXPECT_TRUE(stream.MediaName().isEmpty());
  EXPECT_TRUE(stream.Caption().isEmpty());
  // No presets at all: the default fade.
  EXPECT_EQ(cleared()->FadeID, QStringLiteral("Default"));
}

TEST(RetransmitSource, ReadSections) {
  // An unknown or empty "Type" falls back to a relay, and "stream" is accepted in lower case. The
  // volume is 100 when its key is missing and 0 when its text is no number.
  struct Case {
    const char *section;
    TRetransmitSourceType kind;
    TMixerLineType line;
    // The start of the media name tells the kind; for a stream the name is the URL itself.
    const char *prefix;
    int volume;
  } cases[] = {
      {"Type=stream\r\nStreamURL=http://x/", rsStream, mltRelay, "http://x/", 100},
      {"Type=Line", rsRelay, mltRelay, "relay://", 100},
      {"Type=", rsRelay, mltRelay, "relay://", 100},
      {"Type=Mixer\r\nMixerType=Mixer\r\nMixerVolume=40", rsMixer, mltMixer, "mixer://", 40},
      // Without "MixerType" the line follows the kind.
      {"Type=Mixer\r\nCaptureID=in/Input", rsMixer, mltMixer, "mixer://", 100},
      {"Type=Relay\r\nMixerType=Relay\r\nMixerVolume=70", rsRelay, mltRelay, "relay://", 70},
      {"Type=Relay\r\nMixerVolume=abc", rsRelay, mltRelay, "relay://", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.section);
    auto sOwned = cleared();
    TRetransmitSource &s = *sOwned;
    s.LoadFromString(QStringLiteral("[Header]\r\nTitle=x\r\n\r\n[Retransmit]\r\n") + QLatin1String(c.section));
    EXPECT_EQ(s.RetransmitType(), c.kind);
    // The line type has no meaning for a stream, so it is compared for the other two kinds only.
    if (c.kind != rsStream)
      EXPECT_EQ(s.MixerLine.LineType, c.line);
    EXPECT_TRUE(s.MediaName().startsWith(QLatin1String(c.prefix))) << s.MediaName().toStdString();
    EXPECT_EQ(s.MixerLine.MixerVolumePercent, c.volume);
  }
}

TEST(RetransmitSource, RelayVolumeSurvivesTheFileAndSourcesCompareByMediaName) {
  auto relayOwned = cleared();
  TRetransmitSource &relay = *relayOwned;
  relay.MixerLine.Capture().SetFullID(QStringLiteral("in/Line In"));
  // The value must differ from 100: a cleared source writes no "MixerVolume", so a lost volume
  // would go unseen with the default.
  relay.MixerLine.MixerVolumePercent = 70;
  QStringList SL = writeSource(relay);
  EXPECT_TRUE(SL.contains(QStringLiteral("MixerVolume=70")));
  auto backOwned = cleared();
  TRetransmitSource &back = *backOwned;
  back.LoadFromStrings(SL);
  EXPECT_EQ(back.MediaName(), relay.MediaName());
  EXPECT_TRUE(back.Same(relay));

  auto mixerOwned = cleared();
  TRetransmitSource &mixer = *mixerOwned;
  mixer.Assign(relay);
  mixer.SetRetransmitType(rsMixer);
  EXPECT_FALSE(mixer.Same(relay));

  auto aOwned = cleared(), bOwned = cleared();
  TRetransmitSource &a = *aOwned, &b = *bOwned;
  a.SetRetransmitType(rsStream);
  b.SetRetransmitType(rsStream);
  // The URLs differ only in the case of the last letter, and that is enough to make them different
  // sources.
  a.StreamURL = QStringLiteral("http://x/A");
  b.StreamURL = QStringLiteral("http://x/a");
  EXPECT_FALSE(a.Same(b));
  // A section without "StreamURL" keeps the URL held.
  a.LoadFromString(QStringLiteral("[Retransmit]\r\nType=Stream\r\n"));
  EXPECT_EQ(a.StreamURL, QStringLiteral("http://x/A"));

  auto copyOwned = cleared();
  TRetransmitSource &copy = *copyOwned;
  copy.Assign(a);
  // The copy started with a relay line, so assigning a stream must reset it to mltNone. The next
  // assignment shows that a mixer brings its line type back.
  EXPECT_EQ(copy.MixerLine.LineType, mltNone);
  copy.Assign(mixer);
  EXPECT_EQ(copy.MixerLine.LineType, mltMixer);
}
