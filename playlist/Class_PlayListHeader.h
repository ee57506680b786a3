#pragma once

// The header of a list file: title, play type, when and how the list starts and stops, deletion,
// detector and note events, preload, random and sort settings, auto-jingle settings. A value
// record used on its owner's thread; the "[Header]" section of a list file.

#include "playlist/Class_ListEvents.h"
#include "playlist/Class_PlayType.h"

#include "foundation/DataObjects.h"
#include "foundation/Values.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

enum class TListStartType : std::uint8_t {
  lstartAddPriority,
  lstartNowPriority,
  lstartNow,
  lstartNote,
  lstartDetector
};
enum class TListStopType : std::uint8_t { lstopAfterCurrent, lstopNow, lstopNote, lstopDetector };
enum class TDetectorStopType : std::uint8_t { chkStopDelay, chkStopLastFile, chkStopLastLockFile, chkStopAtTime };
/// Stored as its number; numbers 3..255 from other players are kept as they are.
enum class TSortType : std::uint8_t { sortNone, sortRandom, sortAlpha };
enum class TContentType : std::uint8_t { ctFiles, ctFolders };

// Text forms of the header's enumerations. ToString raises "No ToString for <type> = <n>" for a
// value outside the enumeration; FromString gives ordinal 0 for an unknown text; Read answers only
// to its key; Write writes the line whatever the value. Instantiated for the enumerations below.
template <typename E>
struct TEnumTextHelper {
  static QString ToString(E value);
  static E FromString(const QString &text);
  static bool Read(E &value, const QString &Key, const QString &Param, const QString &Value);
  static void Write(E value, QStringList &SL, const QString &Key);
};

struct TListStartTypeHelper : TEnumTextHelper<TListStartType> {
  static QString Caption(TListStartType value);
};

/// FromString also takes "Checker" (exactly so) as lstopDetector.
struct TListStopTypeHelper : TEnumTextHelper<TListStopType> {
  static QString Caption(TListStopType value);
};

struct TDetectorStopTypeHelper : TEnumTextHelper<TDetectorStopType> {
  using TEnumTextHelper<TDetectorStopType>::Write;
  static void Write(TDetectorStopType value, QStringList &SL, const QString &Key, TDetectorStopType Default);
};

using TContentTypeHelper = TEnumTextHelper<TContentType>;

struct TSortTypeHelper {
  /// Empty for a number outside the enumeration.
  static QString Caption(TSortType value);
};

/// The first day from the date's day to seven days later that falls on the weekday; the date's
/// day for dtEvery and dtUnknown.
TDateTime NextWeekdayDate(TDayType Day, TDateTime Date);

struct TPlayListHeader {
  bool AutoDeleteStart = false;
  bool AutoDeleteStop = false;
  TAutoJingleSettings AutoJingleSettings;
  bool AutoStart = true;
  bool AutoStop = false;
  TContentType ContentType = TContentType::ctFiles;
  TDataID DefaultFadeID = QStringLiteral("Default");
  bool DeleteListFilesOnStop = false;
  bool DeletePlayedFiles = false;
  bool DeleteSameType = false;
  bool DeleteSameType_Lists = false;
  TDetectorEvent DetectorStart;
  TDetectorEvent DetectorStop;
  TDetectorStopType DetectorStopType = TDetectorStopType::chkStopDelay;
  bool DisableDelete = false;
  TDateTime Duration = 0;
  TDateTime DurationMax = 0;
  bool FileRepeat = false;
  int FileRepeatHours = 24;
  int FilesCount = 0;
  bool IsAutoJingles = false;
  bool IsReserve = false;
  int ReserveLevel = -1;
  TNoteEvent NoteStart;
  TNoteEvent NoteStop;
  bool PlayLockedFilesOnStop = false;
  TPlayType PlayType = TPlayType::ptNone;
  int PreloadTime = 0;  ///< seconds
  int RandomCount = 0;
  bool RandomDelete = false;
  TDateTime RandomTime = 0;
  TTimeEvent RealStart;  ///< worked out by SetRealTime only; never stored
  TTimeEvent RealStop;   ///< worked out by SetRealTime only; never stored
  QString SortInfo;
  TSortType SortType = TSortType::sortNone;
  TTimeEvent Start;
  bool StartLastFileOnStop = false;
  bool StartSplitSameType = false;
  TListStartType StartType = TListStartType::lstartAddPriority;
  TTimeEvent Stop;
  TListStopType StopType = TListStopType::lstopAfterCurrent;
  QString Title;
  bool UsePreload = false;

  /// Every stored field to its default; RealStart and RealStop stay.
  void Clear();
  TPlayListHeader &Assign(const TPlayListHeader &Header) { return *this = Header; }
  void AssignStartSettings(const TPlayListHeader &AHeader, bool ChangeAutoStart);

  /// One key; true when the key is one of the header's (current or old form).
  bool Read(const QString &Param, const QString &Value);
  /// The "[Header]" section of a list file's lines; nothing when there is none.
  void Read(const TTextLines &SL);
  void Read(const QStringList &SL) { Read(TTextLines(SL)); }
  void Write(QStringList &SL, bool AddSection) const { WriteVersion(SL, AddSection, 0); }
  /// Version 0 or 2: the current form; 1: the old form ("Version=2" first, numeric modes).
  void WriteVersion(QStringList &SL, bool AddSection, int Version) const;

  static void ReportFields(QStringList &Fields, const QString &Prefix);
  bool ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) const;

  bool IsRetransmit() const { return PlayType == TPlayType::ptSource; }
  bool IsNormalPlaylist() const { return !IsRetransmit() && !IsAutoJingles; }
  bool IsDelayStartStop() const;
  bool IsDetectorDelayStop() const;
  bool IsDetectorStartStop() const;
  /// Whole days from the start date to today (the playlist clock); 0 without a start date.
  int GetAgeDays() const;
  TDateTime GetDurationFree() const;
  TDateTime StartWaitDuration() const;
  void SetRealTime(TDateTime ACurDateTime);

  bool operator==(const TPlayListHeader &) const = default;

private:
  bool readOldKey(const QString &Param, const QString &Value);
};
