#pragma once

#include "foundation/Values.h"
#include "foundation/Exceptions.h"
#include "media/WaveMarkType.h"

#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QVariant>

#include <array>
#include <map>
#include <memory>
#include <vector>

class TLineSink;

/// A second mark of a type that a simple mark list already holds.
TALVENOR_DECLARE_EXCEPTION(EWaveMarkDuplicate, Exception);

/// A typed value on a file's time line (milliseconds, or thousandths of a percent for levels).
class TSimpleWaveMark {
public:
  explicit TSimpleWaveMark(TWaveMarkType AMarkType = wmNone) : FMarkType(AMarkType) {}
  virtual ~TSimpleWaveMark() = default;
  TSimpleWaveMark(const TSimpleWaveMark &) = delete;
  TSimpleWaveMark &operator=(const TSimpleWaveMark &) = delete;

  TWaveMarkType MarkType() const { return FMarkType; }
  TDurationMs Value() const { return FValue; }
  virtual void SetValue(TDurationMs AValue) { FValue = AValue; }
  /// The value / 1000, rounded to 3 decimals (seconds or percent).
  double DoubleValue() const;
  void SetDoubleValue(double AValue);

  /// Copies value and type.
  virtual void Assign(const TSimpleWaveMark &AMark);
  /// Takes the key when it is this mark's text key (not for wmNone): the value in seconds.
  virtual bool Read(const QString &AParam, const QString &AValue);
  /// Appends "Key=seconds" unless the type is wmNone or the value 0.
  void Write(QStringList &ASL) const;
  void Write(TLineSink &ASink) const;
  virtual bool ReportValue(const QString &AVarName, QVariant &AValue, const QString &APrefix) const;

protected:
  TWaveMarkType FMarkType;
  TDurationMs FValue = 0;
};

/// Owning list of simple marks, at most one per type.
class TSimpleWaveMarkList {
public:
  TSimpleWaveMarkList() = default;
  virtual ~TSimpleWaveMarkList() = default;
  TSimpleWaveMarkList(const TSimpleWaveMarkList &) = delete;
  TSimpleWaveMarkList &operator=(const TSimpleWaveMarkList &) = delete;

  int Count() const { return int(FItems.size()); }
  /// Raises ERangeError outside 0..Count-1.
  TSimpleWaveMark *Items(int AIndex) const;

  /// Appends the mark; raises EWaveMarkDuplicate (the mark is then freed) when its type is held.
  TSimpleWaveMark *Add(std::unique_ptr<TSimpleWaveMark> AValue);
  /// Drops and frees the mark.
  void Remove(TSimpleWaveMark *AValue);
  void Clear();
  void Reserve(int ACount) { FItems.reserve(size_t(ACount)); }
  void Assign(const TSimpleWaveMarkList &AList);
  /// Takes the values of AList's types that this list holds.
  void AssignValues(const TSimpleWaveMarkList &AList);
  void ClearValues(TDurationMs AValue);
  bool ContainsType(TWaveMarkType AType) const { return find(AType) != nullptr; }
  virtual TSimpleWaveMark *GetMark(TWaveMarkType AMarkType) const;
  TDurationMs GetValue(TWaveMarkType AMarkType) const;
  void SetValue(TWaveMarkType AMarkType, TDurationMs AValue);
  double GetDoubleValue(TWaveMarkType AMarkType) const;
  void SetDoubleValue(TWaveMarkType AMarkType, double AValue);
  /// The list holds a mark of at least one type of the set.
  bool IsValid(const TWaveMarkTypes &ATypes) const;
  bool Read(const QString &AParam, const QString &AValue);
  void Write(QStringList &ASL) const;
  void Write(TLineSink &ASink) const;
  virtual bool ReportValue(const QString &AVarName, QVariant &AValue, const QString &APrefix) const;

protected:
  /// Lists a mark the derived list holds in place: it is never freed by the list.
  TSimpleWaveMark *AddHeld(TSimpleWaveMark &AValue);

private:
  /// Frees a listed mark unless a derived list holds it in place.
  struct TMarkRelease {
    bool Owned = true;
    void operator()(TSimpleWaveMark *AMark) const {
      if (Owned)
        delete AMark;
    }
  };
  /// Raises when the mark cannot join the list (type out of range, or held already).
  void checkNew(const TSimpleWaveMark &AMark) const;
  TSimpleWaveMark *list(std::unique_ptr<TSimpleWaveMark, TMarkRelease> AMark);
  /// The mark of the type, or none. A list holds a few marks (a fade's four): a look along them
  /// is all a look-up needs, and every fade of a list of thousands of items keeps no index.
  TSimpleWaveMark *find(TWaveMarkType AType) const;

  std::vector<std::unique_ptr<TSimpleWaveMark, TMarkRelease>> FItems;
};

/// The intro, outro and trim lengths that a fade keeps beside its simple values.
class TExtraMarks : public TSimpleWaveMarkList {
public:
  /// Holds four marks, all 0: Intro, Outro, TrimStart, TrimEnd.
  TExtraMarks();
  double IntroSec() const { return GetDoubleValue(wmIntro); }
  double OutroSec() const { return GetDoubleValue(wmOutro); }
  double TrimStartSec() const { return GetDoubleValue(wmTrimStart); }
  double TrimEndSec() const { return GetDoubleValue(wmTrimEnd); }
  /// TrimStart or TrimEnd is not 0.
  bool HasTrimFade() const;
  static void ReportFields(QStringList &AFields, const QString &APrefix);

private:
  // Every fade has these four: held in place, not allocated one by one.
  std::array<TSimpleWaveMark, 4> FHeld{TSimpleWaveMark(wmIntro), TSimpleWaveMark(wmOutro), TSimpleWaveMark(wmTrimStart),
                                       TSimpleWaveMark(wmTrimEnd)};
};

class TWaveMarkList;

/// A level (0..100000) at a position of a volume envelope.
class TWaveMark : public TSimpleWaveMark {
public:
  explicit TWaveMark(TWaveMarkType AMarkType = wmNone) : TSimpleWaveMark(AMarkType) {}

  TDurationMs Position() const { return FPosition; }
  void SetPosition(TDurationMs APosition) { FPosition = APosition; }
  double PositionDouble() const;
  void SetPositionDouble(double AValue);
  /// Where the view last drew the mark; only the view writes it.
  QPoint Point;

  /// Clamped to 0..100000: a positioned mark is always a level.
  void SetValue(TDurationMs AValue) override;
  /// Position, value and type, without the clamp.
  void Setup(TDurationMs APosition, TDurationMs AValue, TWaveMarkType AWaveMarkType);
  void Assign(const TSimpleWaveMark &AMark) override;
  void Clear();

  /// The list this mark was added to (not owned), or none.
  TWaveMarkList *Owner() const { return FOwner; }
  int Index() const;
  /// Raise ERangeError when the mark has no owner or the owner is empty.
  bool IsFirst() const;
  bool IsLast() const;
  TWaveMark *Next() const;
  TWaveMark *Previous() const;
  QRect PointRect(int ASize) const;
  /// Position := Duration − position, unless it holds the no-limit marker; gives the mark back.
  TWaveMark *ToAbsolute(TDurationMs ADuration);

private:
  friend class TWaveMarkList;
  TWaveMarkList *FOwner = nullptr;
  TDurationMs FPosition = 0;
};

/// A volume envelope: marks in time order, the level running in straight lines between them.
/// A list made with AOwnsObjects false (a cropped window) holds its marks by reference; marks
/// the list makes itself (edge marks, Add with values) are always freed with it.
/// Used by one thread at a time.
class TWaveMarkList {
public:
  explicit TWaveMarkList(bool AOwnsObjects = true) : FOwnsObjects(AOwnsObjects) {}
  TWaveMarkList(const TWaveMarkList &) = delete;
  TWaveMarkList &operator=(const TWaveMarkList &) = delete;

  int Count() const { return int(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  /// Raises ERangeError outside 0..Count-1.
  TWaveMark *Items(int AIndex) const;
  bool OwnsObjects() const { return FOwnsObjects; }

  /// Appends the mark, which the list keeps alive, and becomes its owner.
  TWaveMark *Add(std::unique_ptr<TWaveMark> AMark);
  /// A new mark at APosition, its value clamped to a level.
  TWaveMark *Add(TDurationMs APosition, TDurationMs AValue, TWaveMarkType AMarkType);
  void Assign(const TWaveMarkList &AList);
  void Clear();
  void ClearMarks(TDurationMs AValue);
  /// This list becomes the window of ASource between two positions, with edge marks on the
  /// source's lines where the window's ends hold no mark. The window must not outlive ASource.
  void CropMarks(const TWaveMarkList &ASource, TDurationMs AStartDuration, TDurationMs AStopDuration);
  void DeleteMark(TDurationMs APosition);
  void DeleteMarks_After(TDurationMs APosition);
  TWaveMark *Find(TWaveMarkType AMarkType) const;
  TWaveMark *FindMark(TDurationMs APosition) const;
  int FindMarkIndex(TDurationMs APosition) const;
  int FindMarkIndex_Delta(TDurationMs AFromPosition, TDurationMs AToPosition, TDurationMs AFromValue,
                          TDurationMs AToValue) const;
  int FindMarkIndex_Previous(TDurationMs APosition) const;
  TWaveMark *FindMark_Previous(TDurationMs APosition) const;
  /// The envelope's level at a position (ADefaultValue before the first mark).
  TDurationMs GetMarkValue(TDurationMs APosition, TDurationMs ADefaultValue) const;
  TDurationMs MaxPosition() const;
  TWaveMark *SetMark(const TWaveMark &AMark);
  TWaveMark *SetMark(TDurationMs APosition, TDurationMs AValue, TWaveMarkType AMarkType);
  void SetList(const TWaveMarkList &AList);
  void SortMarks();
  void UpdateMark(int AIndex, TDurationMs ANewPosition, TDurationMs ANewValue);

private:
  void Append(TWaveMark *AMark, bool ATakeOwner);
  void RemoveAt(int AIndex);
  void CheckIndex(int AIndex) const;

  bool FOwnsObjects;
  std::vector<TWaveMark *> FItems;
  /// The marks this list keeps alive (all of them when it owns its marks).
  std::vector<std::unique_ptr<TWaveMark>> FOwned;
  /// The edge marks of the last CropMarks.
  std::vector<std::unique_ptr<TWaveMark>> FEdgeMarks;
};
