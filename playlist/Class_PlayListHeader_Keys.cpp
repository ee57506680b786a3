// The header's key=value text: the reader with its aliases and old keys, and the writer of the
// current form (Version 0 or 2) and the old form (Version 1).
#include "playlist/Class_PlayListHeader.h"

#include "foundation/IniParser.h"

namespace {

// Used both for an empty fade value on reading and as the writer's default, so the two sides
// agree.
const TDataID kDefaultFade(QStringLiteral("Default"));

/// An old mode number: a number outside the enumeration reads as ordinal 0, like an unknown text,
/// so that no file can bring a value the writer cannot write.
template <typename E>
bool readOrdinal(E &field, const char *Name, const QString &Param, const QString &Value, int Count) {
  if (!SameKey(Param, QLatin1String(Name)))
    return false;
  // Parsed as 64 bits and checked before the cast: the enumerations are one byte wide, and 257
  // cast directly would become 1.
  const qint64 n = Int64FromString(Value, 0);
  field = static_cast<E>(n >= 0 && n < Count ? n : 0);
  return true;
}

/// Keys "<Prefix>N": sample N (1..5) of the event; no number means sample 1, other numbers are
/// taken and ignored.
bool readSample(TDetectorEvent &event, const QString &Prefix, const QString &Param, const QString &Value) {
  if (!Param.startsWith(Prefix, Qt::CaseInsensitive))
    return false;
  // The rest of the key after the prefix is the number: "DetectorStartSample3" sets Samples[2].
  // The bounds test below guards the array, as the number comes from the file.
  const int n = IntFromString(Param.mid(Prefix.size()), 1);
  if (n >= 1 && n <= 5)
    event.Samples[std::size_t(n - 1)] = IntFromString(Value, 0);
  return true;
}

// The key names of one detector event, shared by reader and writer so that both use the same
// spelling. The sample entry is a prefix to which a number is added, not a whole key.
struct DetectorKeys {
  const char *time, *delay, *wait, *autoKey, *sample;
};

// Filled by position: time, delay, wait, automatic flag, sample prefix. Two swapped strings would
// still compile, but values would land in the wrong field.
constexpr DetectorKeys kDetectorStart = {"DetectorStartTime", "DetectorStartDelay", "DetectorStartWait",
                                         "DetectorAutoStart", "DetectorStartSample"};
constexpr DetectorKeys kDetectorStop = {"DetectorStopTime", "DetectorStopDelay", "DetectorStopWait", "DetectorAutoStop",
                                        "DetectorStopSample"};
// Names of the old form. They are read by readOldKey after the current keys have failed and
// written only for Version 1.
constexpr DetectorKeys kOldStart = {"ChkStartTime", "StartDelay", "StartWait", "AutoStartList", "StartSample"};
constexpr DetectorKeys kOldStop = {"ChkStopTime", "StopDelay", "StopWait", "AutoStopList", "StopSample"};

// Stops at the first key that matches, so one line fills at most one field. Samples are not
// covered; callers try readSample next.
bool readDetector(TDetectorEvent &e, const DetectorKeys &k, const QString &Param, const QString &Value) {
  return ReadParam(e.TimeSec, QLatin1String(k.time), Param, Value) ||
         ReadParam(e.DelaySec, QLatin1String(k.delay), Param, Value) ||
         ReadParam(e.WaitSec, QLatin1String(k.wait), Param, Value) ||
         ReadParam(e.Auto, QLatin1String(k.autoKey), Param, Value);
}

// The defaults passed here equal the initial values in TDetectorEvent, so a missing line and a
// cleared event mean the same.
void writeDetector(const TDetectorEvent &e, const DetectorKeys &k, QStringList &SL) {
  WriteParam(e.TimeSec, SL, QLatin1String(k.time), 0);
  WriteParam(e.DelaySec, SL, QLatin1String(k.delay), 0);
  WriteParam(e.WaitSec, SL, QLatin1String(k.wait), 0.0);
  WriteParam(e.Auto, SL, QLatin1String(k.autoKey), false);
}

// Numbers start at 1 to mirror readSample: Samples[1] goes under "DetectorStartSample2" and comes
// back to index 1.
void writeSamples(const TDetectorEvent &e, const DetectorKeys &k, QStringList &SL) {
  for (std::size_t i = 0; i < e.Samples.size(); ++i)
    WriteParam(e.Samples[i], SL, QLatin1String(k.sample) + QString::number(i + 1), 0);
}

}  // namespace

// Offers the key to one reader after another; the first that takes it ends the search, and the old
// names come last. True means that the key was taken, not that its value made sense.
bool TPlayListHeader::Read(const QString &Param, const QString &Value) {
  const auto key = [&](const char *name) { return QString::fromLatin1(name); };
  // The event readers get only the prefixes "Start" and "Stop" and run before keys such as
  // "StartType" and "StopType". They have to turn those names down, or the later readers would
  // never see them.
  if (ReadParam(Title, key("Description"), Param, Value) ||
      TPlayTypeHelper::Read(PlayType, key("ListType"), Param, Value) ||
      ReadParam(IsAutoJingles, key("AutoJingles"), Param, Value) ||
      ReadParam(IsReserve, key("Reserve"), Param, Value) ||
      ReadParam(ReserveLevel, key("ReserveLevel"), Param, Value) ||
      ReadParam(AutoStart, key("AutoStart"), Param, Value) || Start.ReadEvent(key("Start"), Param, Value) ||
      TListStartTypeHelper::Read(StartType, key("StartType"), Param, Value) ||
      ReadParam(StartSplitSameType, key("StartSplitSameType"), Param, Value) ||
      ReadParam(AutoStop, key("UseStopTime"), Param, Value) || Stop.ReadEvent(key("Stop"), Param, Value) ||
      TListStopTypeHelper::Read(StopType, key("StopType"), Param, Value) ||
      ReadParam(AutoDeleteStart, key("AutoDelete"), Param, Value) ||
      ReadParam(AutoDeleteStop, key("AutoDeleteStop"), Param, Value) ||
      ReadParam(DeletePlayedFiles, key("DeleteBefore"), Param, Value) ||
      ReadParam(DeleteSameType, key("DeleteAfter"), Param, Value) ||
      ReadParam(DeleteSameType_Lists, key("DeleteAfter_Lists"), Param, Value) ||
      ReadParam(DisableDelete, key("DisableDelete"), Param, Value) ||
      ReadParam(StartLastFileOnStop, key("StartLastFileOnStop"), Param, Value) ||
      ReadParam(PlayLockedFilesOnStop, key("PlayLockedFilesOnStop"), Param, Value) ||
      ReadParam(DeleteListFilesOnStop, key("DeleteListFilesOnStop"), Param, Value) ||
      ReadParam(FilesCount, key("FilesCount"), Param, Value) ||
      ReadParamTime(Duration, key("FilesTime"), Param, Value) ||
      ReadParamTime(DurationMax, key("DefaultTime"), Param, Value) ||
      TContentTypeHelper::Read(ContentType, key("FilesType"), Param, Value))
    return true;
  // The current and the old name fill the same field. An empty value becomes the default ID, so
  // reading never leaves the ID empty.
  if (SameKey(Param, key("DefaultFadeID")) || SameKey(Param, key("FileDefType"))) {
    DefaultFadeID = Value.isEmpty() ? kDefaultFade : TDataID(Value);
    return true;
  }
  // FileRepeat uses the digit form, the counterpart of WriteParamDigit in WriteVersion; change the
  // two together.
  if (ReadParamDigit(FileRepeat, key("FileRepeat"), Param, Value) ||
      ReadParam(FileRepeatHours, key("FileRepeatHours"), Param, Value))
    return true;
  if (SameKey(Param, key("SortType"))) {
    // Numbers 3..255 of other players are kept and written back unchanged.
    const qint64 n = Int64FromString(Value, 0);
    // The range is that of the one-byte enumeration: 7 stays 7, while 300 becomes 0. Without the
    // test 258 would wrap to 2, sortAlpha.
    SortType = static_cast<TSortType>(n >= 0 && n <= 255 ? n : 0);
    return true;
  }
  // The auto-jingle settings at the end of this chain are read whatever IsAutoJingles holds, so
  // their keys may stand before the "AutoJingles" line.
  if (ReadParam(SortInfo, key("SortInfo"), Param, Value) || ReadParam(RandomCount, key("RandomCount"), Param, Value) ||
      ReadParamTime(RandomTime, key("RandomTime"), Param, Value) ||
      ReadParam(RandomDelete, key("RandomDelete"), Param, Value) ||
      ReadParam(UsePreload, key("UsePreload"), Param, Value) ||
      ReadParam(PreloadTime, key("PreloadTime"), Param, Value) ||
      readDetector(DetectorStart, kDetectorStart, Param, Value) ||
      readSample(DetectorStart, key(kDetectorStart.sample), Param, Value) ||
      TDetectorStopTypeHelper::Read(DetectorStopType, key("DetectorStopType"), Param, Value) ||
      readDetector(DetectorStop, kDetectorStop, Param, Value) ||
      readSample(DetectorStop, key(kDetectorStop.sample), Param, Value) ||
      ReadParam(NoteStart.TimeSec, key("NoteStart"), Param, Value) ||
      ReadParam(NoteStart.DelaySec, key("NoteDelay"), Param, Value) ||
      ReadParam(NoteStart.Auto, key("NoteAutoStart"), Param, Value) ||
      ReadParam(NoteStop.TimeSec, key("NoteStop"), Param, Value) ||
      ReadParam(NoteStop.DelaySec, key("NoteStopDelay"), Param, Value) ||
      ReadParam(NoteStop.Auto, key("NoteAutoStop"), Param, Value) || AutoJingleSettings.Read(Param, Value))
    return true;
  return readOldKey(Param, Value);
}

bool TPlayListHeader::readOldKey(const QString &Param, const QString &Value) {
  // 5 and 4 are the numbers of start and stop types and must grow with the enumerations. StopMode
  // 3 gives lstopDetector; 4 is out of range and gives lstopAfterCurrent.
  if (readOrdinal(StartType, "StartMode", Param, Value, 5) || readOrdinal(StopType, "StopMode", Param, Value, 4) ||
      readDetector(DetectorStart, kOldStart, Param, Value) ||
      readSample(DetectorStart, QString::fromLatin1(kOldStart.sample), Param, Value))
    return true;
  // Two old flags share one field. Only a true flag sets it, so a False line cannot undo what the
  // other flag chose.
  if (SameKey(Param, QLatin1String("CheckerStopAfterLast")) && BoolFromString(Value)) {
    DetectorStopType = TDetectorStopType::chkStopLastFile;
    return true;
  }
  // If both flags are true, the one that comes later in the file wins.
  if (SameKey(Param, QLatin1String("CheckerStopAfterLastLock")) && BoolFromString(Value)) {
    DetectorStopType = TDetectorStopType::chkStopLastLockFile;
    return true;
  }
  return readDetector(DetectorStop, kOldStop, Param, Value) ||
         readSample(DetectorStop, QString::fromLatin1(kOldStop.sample), Param, Value);
}

// Nothing is cleared first: fields without a line keep their values, so clear the header
// beforehand to get just what the file says. The result of reading a key is ignored, and unknown
// keys are passed over.
void TPlayListHeader::Read(const TTextLines &SL) {
  qsizetype first, end;
  // first and end are not initialised above; they may be used only after the search has succeeded.
  if (FindSectionLines(SL, u"Header", first, end))
    ForEachKeyLine(SL, first, end, [this](const QString &key, const QString &value) { Read(key, value); });
}

void TPlayListHeader::WriteVersion(QStringList &SL, bool AddSection, int Version) const {
  // Just 1 selects the old form; any other number gives the current one.
  const bool old = Version == 1;
  // Goes out before the section line, so with AddSection it stands outside "[Header]".
  if (old)
    SL.append(QStringLiteral("Version=2"));
  // Without the section line the caller has to supply the heading, since reading a whole list
  // looks for "[Header]".
  if (AddSection)
    SL.append(QStringLiteral("[Header]"));
  WriteParam(Title, SL, QStringLiteral("Description"));
  TPlayTypeHelper::Write(PlayType, SL, QStringLiteral("ListType"));
  WriteParam(IsAutoJingles, SL, QStringLiteral("AutoJingles"));
  WriteParam(IsReserve, SL, QStringLiteral("Reserve"));
  WriteParam(ReserveLevel, SL, QStringLiteral("ReserveLevel"));
  WriteParam(AutoStart, SL, QStringLiteral("AutoStart"));
  Start.WriteEvent(SL, QStringLiteral("Start"));
  // The old form stores the ordinal, lstartDetector as 4, which readOrdinal turns back. The text
  // form raises for a value outside the enumeration, and lines already added to SL then stay
  // there.
  if (old)
    WriteParam(static_cast<int>(StartType), SL, QStringLiteral("StartMode"));
  else
    TListStartTypeHelper::Write(StartType, SL, QStringLiteral("StartType"));
  WriteParam(AutoStop, SL, QStringLiteral("UseStopTime"));
  Stop.WriteEvent(SL, QStringLiteral("Stop"));
  if (old)
    WriteParam(static_cast<int>(StopType), SL, QStringLiteral("StopMode"));
  else
    TListStopTypeHelper::Write(StopType, SL, QStringLiteral("StopType"));

  // Where a default is passed, here and below, it must equal the field's initial value in
  // TPlayListHeader; otherwise a field without a line would read back changed.
  WriteParam(StartSplitSameType, SL, QStringLiteral("StartSplitSameType"), false);
  WriteParam(DisableDelete, SL, QStringLiteral("DisableDelete"), false);
  WriteParam(AutoDeleteStart, SL, QStringLiteral("AutoDelete"), false);
  WriteParam(AutoDeleteStop, SL, QStringLiteral("AutoDeleteStop"), false);
  WriteParam(DeletePlayedFiles, SL, QStringLiteral("DeleteBefore"), false);
  WriteParam(DeleteSameType, SL, QStringLiteral("DeleteAfter"), false);
  WriteParam(DeleteSameType_Lists, SL, QStringLiteral("DeleteAfter_Lists"), false);
  WriteParam(StartLastFileOnStop, SL, QStringLiteral("StartLastFileOnStop"), false);
  WriteParam(DeleteListFilesOnStop, SL, QStringLiteral("DeleteListFilesOnStop"), false);
  WriteParam(PlayLockedFilesOnStop, SL, QStringLiteral("PlayLockedFilesOnStop"), false);

  WriteParam(FilesCount, SL, QStringLiteral("FilesCount"), 0);
  WriteParamTime(Duration, SL, QStringLiteral("FilesTime"), 0);
  TContentTypeHelper::Write(ContentType, SL, QStringLiteral("FilesType"));
  WriteParamTime(DurationMax, SL, QStringLiteral("DefaultTime"), 0);
  // Only the key name differs between the forms; Read accepts both.
  WriteParam(DefaultFadeID, SL, old ? QStringLiteral("FileDefType") : QStringLiteral("DefaultFadeID"), kDefaultFade);

  // No line means false, the field's initial value.
  if (FileRepeat)
    WriteParamDigit(FileRepeat, SL, QStringLiteral("FileRepeat"));
  // The default is 24, not 0, to match the field's initial value.
  WriteParam(FileRepeatHours, SL, QStringLiteral("FileRepeatHours"), 24);
  // Written as a plain number, so a sort type such as 7, which has no enumerator, survives reading
  // and writing.
  WriteParam(static_cast<int>(SortType), SL, QStringLiteral("SortType"), 0);
  WriteParam(SortInfo, SL, QStringLiteral("SortInfo"), QString());
  WriteParam(RandomCount, SL, QStringLiteral("RandomCount"), 0);
  WriteParamTime(RandomTime, SL, QStringLiteral("RandomTime"), 0);
  WriteParam(RandomDelete, SL, QStringLiteral("RandomDelete"), false);
  WriteParam(UsePreload, SL, QStringLiteral("UsePreload"), false);
  WriteParam(PreloadTime, SL, QStringLiteral("PreloadTime"), 0);

  // From here the same writers serve both forms; only the set of key names changes.
  const DetectorKeys &startKeys = old ? kOldStart : kDetectorStart;
  const DetectorKeys &stopKeys = old ? kOldStop : kDetectorStop;
  writeDetector(DetectorStart, startKeys, SL);
  writeSamples(DetectorStart, startKeys, SL);
  // The old form has flags for two of the four stop types, so chkStopDelay and chkStopAtTime leave
  // no line there.
  if (!old)
    TDetectorStopTypeHelper::Write(DetectorStopType, SL, QStringLiteral("DetectorStopType"),
                                   TDetectorStopType::chkStopDelay);
  else if (DetectorStopType == TDetectorStopType::chkStopLastFile)
    SL.append(QStringLiteral("CheckerStopAfterLast=True"));
  else if (DetectorStopType == TDetectorStopType::chkStopLastLockFile)
    SL.append(QStringLiteral("CheckerStopAfterLastLock=True"));
  writeDetector(DetectorStop, stopKeys, SL);
  writeSamples(DetectorStop, stopKeys, SL);

  // The note keys are the same in both forms. The start delay is "NoteDelay", without "Start", and
  // must match Read.
  WriteParam(NoteStart.TimeSec, SL, QStringLiteral("NoteStart"), 0);
  WriteParam(NoteStart.DelaySec, SL, QStringLiteral("NoteDelay"), 0);
  WriteParam(NoteStart.Auto, SL, QStringLiteral("NoteAutoStart"), false);
  WriteParam(NoteStop.TimeSec, SL, QStringLiteral("NoteStop"), 0);
  WriteParam(NoteStop.DelaySec, SL, QStringLiteral("NoteStopDelay"), 0);
  WriteParam(NoteStop.Auto, SL, QStringLiteral("NoteAutoStop"), false);

  // Written only for an auto-jingle list: saving a header with IsAutoJingles off leaves its jingle
  // settings out of the file.
  if (IsAutoJingles)
    AutoJingleSettings.Write(SL);
}
