/*
 * Turns the small records of a media item into "key=value" lines and back: marks, origins, flags,
 * descriptive texts and card identifiers. Tables tie a key to a member, and writing, reading and
 * reporting of texts and identifiers walk the same table, so their keys agree. Empty texts and
 * false flags are not written, so a record should be cleared before its lines are read. Read
 * returns false for a foreign key, which lets the item offer the line to its next part.
 */
#include "media/Class_Media.h"

#include "foundation/Exceptions.h"
#include "foundation/LineSink.h"
#include "foundation/Text_Functions.h"
#include "foundation/Text_Compare.h"

#include <array>

namespace {

// The position is the enum's value, so the order has to follow TMediaMark: "CycleStop" stands at
// 3. A new mark needs its text at the matching place.
const std::array<const char *, 7> kMarkTexts = {"", "Cycle", "CycleStart", "CycleStop", "Stop", "Break", "Lock"};
// Ordered by the values of TMediaOrigin in the same way: "Jingle" stands at 2.
const std::array<const char *, 4> kOriginTexts = {"", "Card", "Jingle", "AddOn"};

// Case does not matter: "cycle" gives 1. An unknown text gives 0, the same as an empty one, so a
// misspelt value reads as the default instead of failing.
template <size_t N>
int indexOfText(const std::array<const char *, N> &texts, const QString &text) {
  for (size_t i = 0; i < N; ++i)
    if (text.compare(QLatin1String(texts[i]), Qt::CaseInsensitive) == 0)
      return int(i);
  return 0;
}

bool is(const QString &name, const char *key) { return SameLatin1Key(name, QLatin1String(key)); }
bool is(const QString &name, QLatin1StringView key) { return SameLatin1Key(name, key); }

}  // namespace

QString MediaMarkToString(TMediaMark AValue) {
  // The cast turns a negative value into a huge one, so a single comparison catches both ends of
  // the range.
  if (size_t(AValue) >= kMarkTexts.size())
    throw Exception(QStringLiteral("No ToString for TMediaMark = ") + QString::number(int(AValue)));
  return QLatin1String(kMarkTexts[AValue]);
}

TMediaMark MediaMarkFromString(const QString &AText) { return TMediaMark(indexOfText(kMarkTexts, AText)); }

QString MediaOriginToString(TMediaOrigin AValue) {
  // Checked before indexing, as for the marks; an origin without a text throws rather than reading
  // past the table.
  if (size_t(AValue) >= kOriginTexts.size())
    throw Exception(QStringLiteral("No ToString for TMediaOrigin = ") + QString::number(int(AValue)));
  return QLatin1String(kOriginTexts[AValue]);
}

TMediaOrigin MediaOriginFromString(const QString &AText) { return TMediaOrigin(indexOfText(kOriginTexts, AText)); }

// --- TMediaFlag ---

void TMediaFlag::Write(QStringList &SL) const {
  // Goes through the sink form, so the two forms of Write cannot drift apart.
  TStringListSink sink(SL);
  Write(sink);
}

void TMediaFlag::Write(TLineSink &Sink) const {
  if (IsSelected)
    Sink.PutLine(QStringLiteral("Selected=True"));
  if (IsFocused)
    Sink.PutLine(QStringLiteral("Focused=True"));
  if (IsAutoJingle)
    Sink.PutLine(QStringLiteral("AutoJingle=True"));
  if (IsReserve)
    Sink.PutLine(QStringLiteral("Reserve=True"));
}

// Finds the member that belongs to the key, or null for a foreign key. Reading "False" switches
// the flag off, though Write does not produce such a line.
bool TMediaFlag::Read(const QString &Param, const QString &Value) {
  bool *field = is(Param, "Selected")     ? &IsSelected
                : is(Param, "Focused")    ? &IsFocused
                : is(Param, "AutoJingle") ? &IsAutoJingle
                : is(Param, "Reserve")    ? &IsReserve
                                          : nullptr;
  if (!field)
    return false;
  *field = BoolFromString(Value);
  return true;
}

// --- TMediaInfo ---

namespace {

// Ties a text key to a member through a member pointer, so one loop serves the twelve texts. A new
// text needs a row in the table below and a name in ReportFields.
struct InfoField {
  QLatin1StringView key;
  QString TMediaInfo::*field;
};

// Key order of the text form; Genre is stored as "Style". The keys' lengths are known when
// compiled: every line of a list that reaches this table is compared with it.
constexpr std::array<InfoField, 12> kInfoFields = {{{QLatin1StringView("Album"), &TMediaInfo::Album},
                                                    {QLatin1StringView("Artist"), &TMediaInfo::Artist},
                                                    {QLatin1StringView("Composer"), &TMediaInfo::Composer},
                                                    {QLatin1StringView("Copyright"), &TMediaInfo::Copyright},
                                                    {QLatin1StringView("Style"), &TMediaInfo::Genre},
                                                    {QLatin1StringView("Info"), &TMediaInfo::Info},
                                                    {QLatin1StringView("Link"), &TMediaInfo::Link},
                                                    {QLatin1StringView("Partition"), &TMediaInfo::Partition},
                                                    {QLatin1StringView("Producer"), &TMediaInfo::Producer},
                                                    {QLatin1StringView("Song"), &TMediaInfo::Song},
                                                    {QLatin1StringView("TextAuthor"), &TMediaInfo::TextAuthor},
                                                    {QLatin1StringView("Year"), &TMediaInfo::Year}}};

// Ties a text to the tag value that holds it.
struct TagPair {
  QString TMediaInfo::*field;
  TTagValueType tag;
};

// The names differ in places: the song is the tag's title and the text author its lyricist. Info
// and Partition have no row, so tags neither fill nor receive them.
const std::array<TagPair, 10> kTagPairs = {{{&TMediaInfo::Album, tvAlbum},
                                            {&TMediaInfo::Artist, tvArtist},
                                            {&TMediaInfo::Composer, tvComposer},
                                            {&TMediaInfo::Copyright, tvCopyright},
                                            {&TMediaInfo::Genre, tvGenre},
                                            {&TMediaInfo::Link, tvLink},
                                            {&TMediaInfo::Producer, tvProducer},
                                            {&TMediaInfo::Song, tvTitle},
                                            {&TMediaInfo::TextAuthor, tvLyricist},
                                            {&TMediaInfo::Year, tvYear}}};

}  // namespace

void TMediaInfo::Write(QStringList &SL) const {
  TStringListSink sink(SL);
  Write(sink);
}

// Lines come out in table order, so equal records give equal text.
void TMediaInfo::Write(TLineSink &Sink) const {
  for (const InfoField &f : kInfoFields)
    if (!(this->*f.field).isEmpty())
      Sink.KeyLine(f.key, this->*f.field);
}

// Finds the key's row and stores the value unchanged. An empty value is stored too and clears the
// text.
bool TMediaInfo::Read(const QString &Param, const QString &Value) {
  for (const InfoField &f : kInfoFields)
    if (is(Param, f.key)) {
      this->*f.field = Value;
      return true;
    }
  return false;
}

// Offers the names that ReportValue answers to. The list is kept apart from the table, so a key
// added to one has to be added to the other; the genre is listed as "Style", its key in the table.
void TMediaInfo::ReportFields(QStringList &Fields, const QString &Prefix) {
  for (const char *name : {"Album", "Artist", "Composer", "Copyright", "Info", "Link", "Partition", "Producer", "Song",
                           "Style", "TextAuthor", "Year"})
    AddDottedName(Fields, QLatin1String(name), Prefix);
}

bool TMediaInfo::ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) const {
  // Works on a copy because stripping the prefix changes the name. A name without the prefix
  // belongs to another record: the result is false and Value stays untouched.
  QString name = VarName;
  if (!StripDottedPrefix(name, Prefix))
    return false;
  for (const InfoField &f : kInfoFields)
    if (is(name, f.key)) {
      Value = this->*f.field;
      return true;
    }
  return false;
}

QString TMediaInfo::GetArtistTitle() const {
  // The dash is put in only when both texts are there, so an artist alone gives no trailing " - ".
  // With both empty the result is empty, and the item's title falls back to the file name.
  if (!Artist.isEmpty() && !Song.isEmpty())
    return Artist + QStringLiteral(" - ") + Song;
  return !Artist.isEmpty() ? Artist : Song;
}

void TMediaInfo::FillFromTag(const TTagData &ATagData, bool EmptyOnly) {
  // Without a tag nothing is touched; otherwise EmptyOnly = false would overwrite the texts with
  // values from a tag that is not there.
  if (!ATagData.HasTag())
    return;
  for (const TagPair &p : kTagPairs)
    if (!EmptyOnly || (this->*p.field).isEmpty())
      this->*p.field = ATagData.GetStrValue(p.tag);
}

void TMediaInfo::WriteToTag(TTagData &ATagData) const {
  // Empty texts are passed on as well, so the tag receives the whole set of paired values and not
  // just the filled ones.
  for (const TagPair &p : kTagPairs)
    ATagData.SetStrValue(p.tag, this->*p.field);
}

// --- TCardInfo ---

namespace {

// The same scheme as for the texts, but the members are identifiers of type TDataID.
struct CardField {
  QLatin1StringView key;
  TDataID TCardInfo::*field;
};

// The keys are part of the stored text, "GridTempletID" included: respelling one would make lists
// already written lose that value on reading.
constexpr std::array<CardField, 9> kCardFields = {{{QLatin1StringView("AdvertiserID"), &TCardInfo::AdvertiserID},
                                                   {QLatin1StringView("AnnouncerID"), &TCardInfo::AnnouncerID},
                                                   {QLatin1StringView("CustomerID"), &TCardInfo::CustomerID},
                                                   {QLatin1StringView("GridTempletID"), &TCardInfo::GridTempletID},
                                                   {QLatin1StringView("GroupID"), &TCardInfo::GroupID},
                                                   {QLatin1StringView("ManagerID"), &TCardInfo::ManagerID},
                                                   {QLatin1StringView("PositionID"), &TCardInfo::PositionID},
                                                   {QLatin1StringView("SectionID"), &TCardInfo::SectionID},
                                                   {QLatin1StringView("TariffID"), &TCardInfo::TariffID}}};

}  // namespace

void TCardInfo::Write(QStringList &SL) const {
  TStringListSink sink(SL);
  Write(sink);
}

// Identifiers that are empty are skipped, so an item without card data adds no lines.
void TCardInfo::Write(TLineSink &Sink) const {
  for (const CardField &f : kCardFields)
    if (!(this->*f.field).isEmpty())
      Sink.KeyLine(f.key, this->*f.field);
}

// Returns false for a foreign key; the item then discards the record it made for the trial.
bool TCardInfo::Read(const QString &Param, const QString &Value) {
  for (const CardField &f : kCardFields)
    if (is(Param, f.key)) {
      this->*f.field = Value;
      return true;
    }
  return false;
}

void TCardInfo::ReportFields(QStringList &Fields, const QString &Prefix) {
  // The order here differs from the table's, which does no harm because values are looked up by
  // name. The two must hold the same nine names.
  for (const char *name : {"ManagerID", "PositionID", "GroupID", "SectionID", "GridTempletID", "CustomerID",
                           "AdvertiserID", "TariffID", "AnnouncerID"})
    AddDottedName(Fields, QLatin1String(name), Prefix);
}

bool TCardInfo::ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) const {
  // As for the texts, the prefix is cut from a copy, and a name without it is left to other
  // records.
  QString name = VarName;
  if (!StripDottedPrefix(name, Prefix))
    return false;
  for (const CardField &f : kCardFields)
    if (is(name, f.key)) {
      // Converted to QString first, so the variant holds plain text and not a TDataID, which a
      // reader of the value would have to know.
      Value = QString(this->*f.field);
      return true;
    }
  return false;
}
