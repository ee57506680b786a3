/*
 * Pins down how audio devices are named, stored, ordered and found again. A device is stored as
 * one string, ID and name joined by a slash, which TMixerDevice splits back into its fields.
 * TMixerDevices resolves such a string to one of its entries and falls back to the system default
 * when nothing matches. Lookups are compared by pointer with what addDevice returned, so the list
 * must outlive those pointers.
 */
#include "audio/Audio_MixerDevice.h"
#include "audio/Audio_MixerInterface.h"
#include "foundation/Language_Functions.h"
#include "tests/support/testsupport.h"

namespace {

// Ownership moves into the list; the returned pointer only refers to the entry and must not be
// deleted.
TMixerDevice *addDevice(TMixerDevices &list, const QString &id, const QString &name, bool isDefault = false) {
  auto d = std::make_unique<TMixerDevice>();
  d->ID = id;
  d->Name = name;
  d->SetSystemDefault(isDefault);
  return list.Add(std::move(d));
}

const QString Guid = QStringLiteral("{E3B5A1C2-7F00-4D1B-9C3A-0A1B2C3D4E5F}");
// Must stay below Guid, since objects in one file are initialised in order of definition.
const QString CoreAudioID = QStringLiteral("{0.0.0.00000000}.") + Guid;

}  // namespace

TEST(MixerDevice, FullIDEscapesAndSplitsAtTheFirstPlainSlash) {
  // A slash inside a part is written as \/, so a/b with c becomes a\/b/c and the first bare slash
  // is the split. Two empty parts still give a single slash.
  struct Case {
    QString id, name, full;
  } cases[] = {
      {"a/b", "c", "a\\/b/c"},
      {"out", "TestOut", "out/TestOut"},
      {"", "", "/"},
      {CoreAudioID, "Speakers (High/Low)", CoreAudioID + "/Speakers (High\\/Low)"},
  };
  for (const Case &c : cases) {
    TMixerDevice d;
    d.ID = c.id;
    d.Name = c.name;
    EXPECT_EQ(d.FullID(), c.full);
    TMixerDevice back;
    back.SetFullID(c.full);
    EXPECT_EQ(back.ID, c.id);
    EXPECT_EQ(back.Name, c.name);
  }
  TMixerDevice noSlash;
  noSlash.SetFullID("just-an-id");
  EXPECT_EQ(noSlash.ID, "just-an-id");
  EXPECT_EQ(noSlash.Name, "");
}

TEST(MixerDevice, ShortIDDropsTheEndpointPrefixOnly) {
  TMixerDevice d;
  // {0.a}.{x} resembles an endpoint ID but stays whole: braces and a dot alone do not make a
  // prefix.
  for (const auto &[id, shortId] : {std::pair{CoreAudioID, Guid},
                                    {Guid, Guid},
                                    {QString("out"), QString("out")},
                                    {QString("{0.a}.{x}"), QString("{0.a}.{x}")}}) {
    d.ID = id;
    EXPECT_EQ(d.ShortID(), shortId) << id.toStdString();
  }
}

TEST(MixerDevice, SettingKeyCarriesThePrefixAndCaptionIsTranslated) {
  TMixerDevice d(QStringLiteral("Capture"));
  // The constructor's prefix decides the key, in any letter case; MixerID is refused and the ID
  // read before survives.
  EXPECT_TRUE(d.Read("captureid", "a\\/b/Line 1"));
  EXPECT_FALSE(d.Read("MixerID", "x/y"));
  EXPECT_EQ(d.ID, "a/b");
  QStringList lines;
  d.Write(lines, false);
  EXPECT_EQ(lines, QStringList{"CaptureID=a\\/b/Line 1"});

  LanguageManager().SetVar("Device.Default", "По умолчанию");
  LanguageManager().SetVar("Playback", "Воспроизведение");
  d.Name = "Default";
  EXPECT_EQ(d.GetCaption(), "По умолчанию");
  // The built-in output by its ID: a sound server's own device of that name stays as it is named.
  LanguageManager().SetVar("Device.NullOutput", "Без звука");
  d.ID = NullOutputID;
  d.Name = NullOutputName;
  EXPECT_EQ(d.GetCaption(), "Без звука");
  d.ID = "alsa_output.null";
  EXPECT_EQ(d.GetCaption(), NullOutputName);
  // Just the first [Playback] is translated; [Record], given no text here, only loses its
  // brackets.
  d.Name = "Card [Playback] [Playback] [Record]";
  EXPECT_EQ(d.GetCaption(), "Card Воспроизведение [Playback] Record");
}

TEST(MixerDevices, OrderAndDefaultEntry) {
  TMixerDevices list(eRender);
  list.AddDefault();
  list.AddDefault();
  EXPECT_EQ(list.Count(), 1);
  addDevice(list, NullOutputID, NullOutputName);
  addDevice(list, "b", "zeta");
  addDevice(list, "a", "Alpha");
  addDevice(list, "c", "alpha");
  QStringList names;
  for (TMixerDevice *d : list)
    names << d->Name + "/" + d->ID;
  // Names sort without regard to case, but the default entry stays first and the null output last,
  // although N comes before z.
  EXPECT_EQ(names, (QStringList{"Default/", "Alpha/a", "alpha/c", "zeta/b", "Null Output/talvenor:null-output"}));
}

TEST(MixerDevices, FindDeviceFindsStoredDevicesAgain) {
  TMixerDevices list(eRender);
  list.AddDefault();
  TMixerDevice *speakers = addDevice(list, Guid, "Speakers (Realtek)");
  TMixerDevice *out = addDevice(list, "out", "TestOut", true);
  TMixerDevice *firstTwin = addDevice(list, "twin1", "Twin");
  addDevice(list, "twin2", "Twin");
  TMixerDevice *def = list.First();

  // The first case can match by ID alone, as the stored name lacks "(Realtek)": CoreAudioID
  // without its endpoint prefix equals Guid. With needReal, "/Default" gives the marked device,
  // without it the Default entry itself.
  struct Case {
    const char *what;
    QString stored;
    bool needReal, nonEmpty;
    TMixerDevice *expected;
  } cases[] = {
      {"Core Audio endpoint finds the DirectSound GUID", CoreAudioID + "/Speakers", true, false, speakers},
      {"changed ID, same name", "{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}/TestOut", true, false, out},
      {"ID in other case", "OUT/whatever", true, false, out},
      {"same name twice: the first added", "gone/Twin", true, false, firstTwin},
      {"unknown device: the system default", "gone/Gone", true, false, out},
      {"Default choice resolves to the marked device", "/Default", true, false, out},
      {"Default choice itself without NeedRealDevice", "/Default", false, false, def},
  };
  for (const Case &c : cases)
    EXPECT_EQ(list.FindDevice(c.stored, c.needReal, c.nonEmpty), c.expected) << c.what;

  EXPECT_EQ(list.FindDevice(speakers, true, false), speakers);
  EXPECT_EQ(list.IndexOfID(CoreAudioID + "/x", false), list.IndexOf(speakers));
  // With false, an unknown ID yields the default device's index; with true, as in the next test,
  // -1.
  EXPECT_EQ(list.IndexOfID("gone/Gone", false), list.IndexOf(out));
}

TEST(MixerDevices, OnlyDefaultGivesNoRealDevice) {
  TMixerDevices list(eCapture);
  list.AddDefault();
  // needReal rules out the Default entry, so callers must expect null unless nonEmpty is set,
  // which returns that entry although it is no real device.
  EXPECT_EQ(list.FindDevice("x/y", true, false), nullptr);
  EXPECT_EQ(list.FindDevice("x/y", true, true), list.First());
  EXPECT_EQ(list.FindDevice(static_cast<const TMixerDevice *>(nullptr), true, true), list.First());
  EXPECT_FALSE(list.HasReal());
  EXPECT_EQ(list.IndexOfID("x/y", true), -1);
}

TEST(MixerDevices, MarkDefaultIgnoresCaseAndCopiesKeepTheMarks) {
  TMixerDevices list(eRender);
  list.AddDefault();
  addDevice(list, "out", "TestOut");
  addDevice(list, "feed", "TestFeed");
  list.MarkDefault("FEED");
  EXPECT_EQ(list.FindDefault(true, false)->ID, "feed");
  TMixerDevices copy(eRender);
  copy.AssignCopy(list);
  EXPECT_EQ(copy.FindDefault(true, false)->ID, "feed");
  EXPECT_EQ(copy.DeviceByName("testout")->ID, "out");
  // An empty ID removes the mark, so no real default is left.
  list.MarkDefault(QString());
  EXPECT_EQ(list.FindDefault(true, false), nullptr);
  EXPECT_EQ(list.FindDefault(false, true), list.First());
}

TEST(MixerInterface, PlayStatusTextsAndMeta) {
  EXPECT_EQ(ToString(psStop), "Stop");
  EXPECT_EQ(ToString(psPlay), "Play");
  EXPECT_EQ(ToString(psPause), "Pause");
  EXPECT_EQ(ToString(psLoad), "Load");
  TMixerMeta meta;
  EXPECT_EQ(meta.GetParam("StreamTitle"), "");
  meta.SetInfo_StreamTitle("one");
  // Both setters share one key: "two" replaces "one" and the size stays 1.
  meta.SetParam("StreamTitle", "two");
  EXPECT_EQ(meta.Info_StreamTitle(), "two");
  EXPECT_EQ(meta.size(), 1);
  EXPECT_TRUE(EndlessDurationMs.IsMax());
}
