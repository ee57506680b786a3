/*
 * Keeps typed values in two forms: plain lists with at most one mark per type, read and written as
 * key lines and report values, and volume envelopes whose marks also carry a position. The plain
 * list finds marks by walking along them and passes text on to the mark of the matching type. The
 * envelope keeps raw pointers in list order and, apart from them, the stores that free the marks
 * it made or was given; a cropped window borrows the rest from its source. Level look-ups and
 * trimming from the end count on ascending positions, yet adding or moving a mark does not sort,
 * so call SortMarks after changes that break the order.
 */
#include "media/WaveMarks.h"

#include "foundation/Exceptions.h"
#include "foundation/LineSink.h"
#include "foundation/Text_Functions.h"
#include "media/MarkArithmetic.h"

#include <algorithm>

namespace {
// 100 % in thousandths of a percent, the upper bound of the clamp in TWaveMark::SetValue.
constexpr TDurationMs kFullLevel = 100000;
}

// --- TSimpleWaveMark ---

double TSimpleWaveMark::DoubleValue() const { return markmath::ToSec(FValue); }

// Goes through the virtual SetValue, so a TWaveMark clamps here too: 150.0 becomes 150000 and is
// held at 100000.
void TSimpleWaveMark::SetDoubleValue(double AValue) { SetValue(markmath::FromSec(AValue)); }

void TSimpleWaveMark::Assign(const TSimpleWaveMark &AMark) {
  FValue = AMark.FValue;
  FMarkType = AMark.FMarkType;
}

bool TSimpleWaveMark::Read(const QString &AParam, const QString &AValue) {
  if (FMarkType == wmNone || WaveMarkTypeFromString(AParam) != FMarkType)
    return false;
  FValue = markmath::FromText(AValue);
  return true;
}

void TSimpleWaveMark::Write(QStringList &ASL) const {
  TStringListSink sink(ASL);
  Write(sink);
}

// As a 0 leaves no line, reading the lines back cannot reset a mark that already holds a value;
// the reader has to start from zeroed marks.
void TSimpleWaveMark::Write(TLineSink &ASink) const {
  if (FMarkType != wmNone && FValue != 0)
    markmath::PutKeyLine(ASink, ToString(FMarkType), FValue);
}

bool TSimpleWaveMark::ReportValue(const QString &AVarName, QVariant &AValue, const QString &APrefix) const {
  QString name = AVarName;
  if (!StripDottedPrefix(name, APrefix) || !StrSameText(name, ToString(FMarkType)))
    return false;
  AValue = DoubleValue();
  return true;
}

// --- TSimpleWaveMarkList ---

TSimpleWaveMark *TSimpleWaveMarkList::Items(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    throw ERangeError(QStringLiteral("Argument out of range"));
  return FItems[size_t(AIndex)].get();
}

// Runs before the list is touched, so a refused mark leaves it as it was. The range test matters
// because an int cast to the enum can hold a number without a key, on which ToString would raise
// later. wmNone passes, but like the other types only once.
void TSimpleWaveMarkList::checkNew(const TSimpleWaveMark &AMark) const {
  const TWaveMarkType type = AMark.MarkType();
  if (type < 0 || type >= kWaveMarkTypeCount)
    throw ERangeError(QStringLiteral("No TWaveMarkType = %1").arg(int(type)));
  if (find(type))
    throw EWaveMarkDuplicate(QStringLiteral("Duplicates not allowed"));
}

TSimpleWaveMark *TSimpleWaveMarkList::list(std::unique_ptr<TSimpleWaveMark, TMarkRelease> AMark) {
  TSimpleWaveMark *mark = AMark.get();
  FItems.push_back(std::move(AMark));
  return mark;
}

TSimpleWaveMark *TSimpleWaveMarkList::Add(std::unique_ptr<TSimpleWaveMark> AValue) {
  // The check comes before release(): if it raises, AValue still owns the mark and frees it.
  checkNew(*AValue);
  return list(std::unique_ptr<TSimpleWaveMark, TMarkRelease>(AValue.release(), TMarkRelease{true}));
}

TSimpleWaveMark *TSimpleWaveMarkList::AddHeld(TSimpleWaveMark &AValue) {
  checkNew(AValue);
  // The release object with Owned false makes Remove, Clear and the destructor only unlist this
  // mark. The caller must keep it alive as long as it is listed.
  return list(std::unique_ptr<TSimpleWaveMark, TMarkRelease>(&AValue, TMarkRelease{false}));
}

// Compares addresses, not types; a null or unlisted pointer changes nothing. After the call a
// pointer to an owned mark is dangling.
void TSimpleWaveMarkList::Remove(TSimpleWaveMark *AValue) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto &m) { return m.get() == AValue; });
  if (it == FItems.end())
    return;
  FItems.erase(it);
}

void TSimpleWaveMarkList::Clear() { FItems.clear(); }

void TSimpleWaveMarkList::Assign(const TSimpleWaveMarkList &AList) {
  // Without this test Clear would empty the source before it is copied.
  if (&AList == this)
    return;
  Clear();
  for (const auto &m : AList.FItems) {
    // The copies are allocated and owned by the list, even where the source's marks are held in
    // place. If this list held marks in place, Clear has unlisted them and the copies take over
    // their role.
    auto copy = std::make_unique<TSimpleWaveMark>();
    copy->Assign(*m);
    Add(std::move(copy));
  }
}

// Types missing here are skipped, and marks whose type AList lacks keep their value.
void TSimpleWaveMarkList::AssignValues(const TSimpleWaveMarkList &AList) {
  for (const auto &m : AList.FItems)
    SetValue(m->MarkType(), m->Value());
}

void TSimpleWaveMarkList::ClearValues(TDurationMs AValue) {
  for (const auto &m : FItems)
    m->SetValue(AValue);
}

TSimpleWaveMark *TSimpleWaveMarkList::find(TWaveMarkType AType) const {
  const auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto &m) { return m->MarkType() == AType; });
  return it == FItems.end() ? nullptr : it->get();
}

// GetValue, SetValue and their double forms look marks up through this virtual method, so an
// override redirects them; ContainsType and the duplicate check use find directly.
TSimpleWaveMark *TSimpleWaveMarkList::GetMark(TWaveMarkType AMarkType) const { return find(AMarkType); }

// A missing type and a mark holding 0 both give 0; ContainsType tells them apart.
TDurationMs TSimpleWaveMarkList::GetValue(TWaveMarkType AMarkType) const {
  const TSimpleWaveMark *m = GetMark(AMarkType);
  return m ? m->Value() : TDurationMs(0);
}

void TSimpleWaveMarkList::SetValue(TWaveMarkType AMarkType, TDurationMs AValue) {
  if (TSimpleWaveMark *m = GetMark(AMarkType))
    m->SetValue(AValue);
}

double TSimpleWaveMarkList::GetDoubleValue(TWaveMarkType AMarkType) const {
  return markmath::ToSec(GetValue(AMarkType));
}

void TSimpleWaveMarkList::SetDoubleValue(TWaveMarkType AMarkType, double AValue) {
  if (TSimpleWaveMark *m = GetMark(AMarkType))
    m->SetDoubleValue(AValue);
}

bool TSimpleWaveMarkList::IsValid(const TWaveMarkTypes &ATypes) const {
  return std::any_of(FItems.begin(), FItems.end(), [&](const auto &m) { return ATypes.contains(m->MarkType()); });
}

bool TSimpleWaveMarkList::Read(const QString &AParam, const QString &AValue) {
  // Only a mark of the key's own type takes it: the key is looked up once, not once per mark.
  const TWaveMarkType type = WaveMarkTypeFromString(AParam);
  if (type == wmNone)
    return false;
  return std::any_of(FItems.begin(), FItems.end(),
                     [&](const auto &m) { return m->MarkType() == type && m->Read(AParam, AValue); });
}

void TSimpleWaveMarkList::Write(QStringList &ASL) const {
  TStringListSink sink(ASL);
  Write(sink);
}

void TSimpleWaveMarkList::Write(TLineSink &ASink) const {
  for (const auto &m : FItems)
    m->Write(ASink);
}

bool TSimpleWaveMarkList::ReportValue(const QString &AVarName, QVariant &AValue, const QString &APrefix) const {
  return std::any_of(FItems.begin(), FItems.end(),
                     [&](const auto &m) { return m->ReportValue(AVarName, AValue, APrefix); });
}

// --- TExtraMarks ---

TExtraMarks::TExtraMarks() {
  // The held marks are members and already built when this body runs, so their addresses can be
  // listed.
  Reserve(int(FHeld.size()));
  for (TSimpleWaveMark &mark : FHeld)
    AddHeld(mark);
}

bool TExtraMarks::HasTrimFade() const { return GetValue(wmTrimStart) != 0 || GetValue(wmTrimEnd) != 0; }

void TExtraMarks::ReportFields(QStringList &AFields, const QString &APrefix) {
  // These names must match the text keys of the four types, because ReportValue answers only to
  // the key that ToString gives.
  for (const char *name : {"Intro", "Outro", "TrimStart", "TrimEnd"})
    AddDottedName(AFields, QString::fromLatin1(name), APrefix);
}

// --- TWaveMark ---

double TWaveMark::PositionDouble() const { return markmath::ToSec(FPosition); }

void TWaveMark::SetPositionDouble(double AValue) { FPosition = markmath::FromSec(AValue); }

void TWaveMark::SetValue(TDurationMs AValue) { FValue = std::clamp<TDurationMs>(AValue, 0, kFullLevel); }

void TWaveMark::Setup(TDurationMs APosition, TDurationMs AValue, TWaveMarkType AWaveMarkType) {
  FPosition = APosition;
  FValue = AValue;
  FMarkType = AWaveMarkType;
}

// A plain TSimpleWaveMark has no position, so the old one stays. Owner and Point are not copied:
// the copy belongs to whichever list it is added to.
void TWaveMark::Assign(const TSimpleWaveMark &AMark) {
  TSimpleWaveMark::Assign(AMark);
  if (const auto *mark = dynamic_cast<const TWaveMark *>(&AMark))
    FPosition = mark->FPosition;
}

void TWaveMark::Clear() {
  FPosition = 0;
  SetValue(0);
  FMarkType = wmNone;
}

// A walk along the owner's list, so its cost grows with the list, and Next and Previous pay it on
// each call. Gives -1 without an owner or when the owner no longer lists the mark.
int TWaveMark::Index() const {
  if (!FOwner)
    return -1;
  for (int i = 0; i < FOwner->Count(); ++i)
    if (FOwner->Items(i) == this)
      return i;
  return -1;
}

bool TWaveMark::IsFirst() const {
  if (!FOwner || FOwner->IsEmpty())
    throw ERangeError(QStringLiteral("Argument out of range"));
  return FOwner->Items(0) == this;
}

bool TWaveMark::IsLast() const {
  if (!FOwner || FOwner->IsEmpty())
    throw ERangeError(QStringLiteral("Argument out of range"));
  return FOwner->Items(FOwner->Count() - 1) == this;
}

TWaveMark *TWaveMark::Next() const {
  const int i = Index();
  // A mark without an owner has index -1, so the first test also keeps FOwner from being used
  // while null.
  if (i < 0 || FOwner->Count() < 2 || i == FOwner->Count() - 1)
    return nullptr;
  return FOwner->Items(i + 1);
}

TWaveMark *TWaveMark::Previous() const {
  const int i = Index();
  if (i <= 0 || FOwner->Count() < 2)
    return nullptr;
  return FOwner->Items(i - 1);
}

// A square centred on Point: with Point (50, 40) and ASize 10 it starts at (40, 30) and is 20 wide
// and high.
QRect TWaveMark::PointRect(int ASize) const {
  return QRect(Point.x() - ASize, Point.y() - ASize, 2 * ASize, 2 * ASize);
}

// Turns a distance from the end into a time from the start: with a duration of 200000, position
// 5000 becomes 195000. It changes the mark itself, so a second call would turn it back into a
// distance.
TWaveMark *TWaveMark::ToAbsolute(TDurationMs ADuration) {
  if (FPosition != markmath::kMax)
    FPosition = markmath::Sub(ADuration, FPosition);
  return this;
}

// --- TWaveMarkList ---

void TWaveMarkList::CheckIndex(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    throw ERangeError(QStringLiteral("Argument out of range"));
}

TWaveMark *TWaveMarkList::Items(int AIndex) const {
  CheckIndex(AIndex);
  return FItems[size_t(AIndex)];
}

// With ATakeOwner false the mark keeps its former owner, so Index, Next and Previous of a borrowed
// mark walk the source list, not this one.
void TWaveMarkList::Append(TWaveMark *AMark, bool ATakeOwner) {
  FItems.push_back(AMark);
  if (ATakeOwner)
    AMark->FOwner = this;
}

TWaveMark *TWaveMarkList::Add(std::unique_ptr<TWaveMark> AMark) {
  TWaveMark *mark = AMark.get();
  FOwned.push_back(std::move(AMark));
  Append(mark, true);
  return mark;
}

TWaveMark *TWaveMarkList::Add(TDurationMs APosition, TDurationMs AValue, TWaveMarkType AMarkType) {
  auto mark = std::make_unique<TWaveMark>(AMarkType);
  mark->SetPosition(APosition);
  mark->SetValue(AValue);
  return Add(std::move(mark));
}

// Makes independent copies, so copying a cropped window gives a list that no longer depends on the
// window's source.
void TWaveMarkList::Assign(const TWaveMarkList &AList) {
  if (&AList == this)
    return;
  Clear();
  for (const TWaveMark *m : AList.FItems) {
    auto copy = std::make_unique<TWaveMark>();
    copy->Assign(*m);
    Add(std::move(copy));
  }
}

void TWaveMarkList::Clear() {
  // The raw pointers go first, so the list never shows a mark that has been freed. Borrowed marks
  // live on in their source.
  FItems.clear();
  FOwned.clear();
  FEdgeMarks.clear();
}

// Unlists the mark and then frees it from the store that holds it, if either does; a borrowed mark
// is in neither and survives. AIndex is not checked, so callers must pass a valid one.
void TWaveMarkList::RemoveAt(int AIndex) {
  TWaveMark *mark = FItems[size_t(AIndex)];
  FItems.erase(FItems.begin() + AIndex);
  for (auto *store : {&FOwned, &FEdgeMarks}) {
    auto it = std::find_if(store->begin(), store->end(), [&](const auto &m) { return m.get() == mark; });
    if (it != store->end()) {
      store->erase(it);
      return;
    }
  }
}

// AValue is the new position, while the level becomes 0. In a cropped window this also changes the
// source's own marks.
void TWaveMarkList::ClearMarks(TDurationMs AValue) {
  for (TWaveMark *m : FItems) {
    m->SetValue(0);
    m->SetPosition(AValue);
  }
}

// ASource must be another list, as this one is emptied first. Example: the source runs from level
// 0 at 0 to 100000 at 10000 and the window is 2000..6000. No source mark lies inside, so the
// result is two edge marks with levels 20000 and 60000.
void TWaveMarkList::CropMarks(const TWaveMarkList &ASource, TDurationMs AStartDuration, TDurationMs AStopDuration) {
  Clear();
  if (ASource.IsEmpty())
    return;
  auto edge = [&](TDurationMs APosition) {
    auto mark = std::make_unique<TWaveMark>(wmNone);
    // The level is read off the source's line; a window that starts before the first source mark
    // gets 0 there.
    mark->Setup(APosition, ASource.GetMarkValue(APosition, 0), wmNone);
    Append(mark.get(), true);
    FEdgeMarks.push_back(std::move(mark));
  };
  if (ASource.FItems.front()->Position() != AStartDuration)
    edge(AStartDuration);
  for (TWaveMark *m : ASource.FItems)
    if (m->Position() >= AStartDuration && m->Position() <= AStopDuration)
      Append(m, false);
  if (ASource.FItems.back()->Position() != AStopDuration)
    edge(AStopDuration);
}

void TWaveMarkList::DeleteMark(TDurationMs APosition) {
  const int i = FindMarkIndex(APosition);
  if (i >= 0)
    RemoveAt(i);
}

void TWaveMarkList::DeleteMarks_After(TDurationMs APosition) {
  // Stops at the first mark from the end that is not later, so the marks must be sorted. A mark
  // exactly at APosition stays.
  while (!FItems.empty() && FItems.back()->Position() > APosition)
    RemoveAt(Count() - 1);
}

TWaveMark *TWaveMarkList::Find(TWaveMarkType AMarkType) const {
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](const TWaveMark *m) { return m->MarkType() == AMarkType; });
  return it == FItems.end() ? nullptr : *it;
}

int TWaveMarkList::FindMarkIndex(TDurationMs APosition) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[size_t(i)]->Position() == APosition)
      return i;
  return -1;
}

TWaveMark *TWaveMarkList::FindMark(TDurationMs APosition) const {
  const int i = FindMarkIndex(APosition);
  return i < 0 ? nullptr : FItems[size_t(i)];
}

// Both ranges include their ends; the first match in list order wins.
int TWaveMarkList::FindMarkIndex_Delta(TDurationMs AFromPosition, TDurationMs AToPosition, TDurationMs AFromValue,
                                       TDurationMs AToValue) const {
  for (int i = 0; i < Count(); ++i) {
    const TWaveMark *m = FItems[size_t(i)];
    if (m->Position() >= AFromPosition && m->Position() <= AToPosition && m->Value() >= AFromValue &&
        m->Value() <= AToValue)
      return i;
  }
  return -1;
}

// Searches from the end, so of several marks at one position the last listed is found, and
// GetMarkValue continues from that one.
int TWaveMarkList::FindMarkIndex_Previous(TDurationMs APosition) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[size_t(i)]->Position() <= APosition)
      return i;
  return -1;
}

TWaveMark *TWaveMarkList::FindMark_Previous(TDurationMs APosition) const {
  const int i = FindMarkIndex_Previous(APosition);
  return i < 0 ? nullptr : FItems[size_t(i)];
}

TDurationMs TWaveMarkList::GetMarkValue(TDurationMs APosition, TDurationMs ADefaultValue) const {
  const int i = FindMarkIndex_Previous(APosition);
  if (i < 0)
    return ADefaultValue;
  const TWaveMark *a = FItems[size_t(i)];
  // Behind the last mark the level stays flat.
  if (i == Count() - 1)
    return a->Value();
  const TWaveMark *b = FItems[size_t(i) + 1];
  if (a->Position() == b->Position())
    return ADefaultValue;
  // In floating point: positions and levels may be far apart (the no-limit marker) without overflow.
  const double l1 = double(a->Value()), l2 = double(b->Value());
  // The share of the way from a to b. With a at 1000 (level 0), b at 3000 (level 100000) and
  // APosition 1500, t is 500 / 2000 = 0.25 and the level 25000.
  const double t = (double(APosition) - double(a->Position())) / (double(b->Position()) - double(a->Position()));
  return markmath::FromReal(l1 + (l2 - l1) * t);
}

// Does not rely on the order. The start value makes 0 the result for an empty list and for
// positions below 0.
TDurationMs TWaveMarkList::MaxPosition() const {
  TDurationMs result = 0;
  for (const TWaveMark *m : FItems)
    result = std::max(result, m->Position());
  return result;
}

// Finds by type, not position: an existing mark of the type is moved, otherwise a new one goes to
// the end of the list. Setup stores the level without the clamp.
TWaveMark *TWaveMarkList::SetMark(TDurationMs APosition, TDurationMs AValue, TWaveMarkType AMarkType) {
  TWaveMark *mark = Find(AMarkType);
  if (!mark)
    mark = Add(std::make_unique<TWaveMark>(AMarkType));
  mark->Setup(APosition, AValue, AMarkType);
  return mark;
}

TWaveMark *TWaveMarkList::SetMark(const TWaveMark &AMark) {
  return SetMark(AMark.Position(), AMark.Value(), AMark.MarkType());
}

void TWaveMarkList::SetList(const TWaveMarkList &AList) {
  for (const TWaveMark *m : AList.FItems)
    SetMark(*m);
}

// Moves only the pointers, so marks stay valid for their holders. The stable sort keeps marks at
// equal positions in their listed order, which decides the level found there.
void TWaveMarkList::SortMarks() {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const TWaveMark *a, const TWaveMark *b) { return a->Position() < b->Position(); });
}

// The level is clamped, but the mark keeps its index even if the new position passes a neighbour.
void TWaveMarkList::UpdateMark(int AIndex, TDurationMs ANewPosition, TDurationMs ANewValue) {
  CheckIndex(AIndex);
  FItems[size_t(AIndex)]->SetPosition(ANewPosition);
  FItems[size_t(AIndex)]->SetValue(ANewValue);
}
