// Several files edited at once: the common values and the one update of the marked columns.
#include "base/BaseFileGroup.h"

#include "base/BaseFilePrivate.h"

#include <QSet>
#include <QStringList>

namespace col = talvenor::base::filecol;

namespace {

/// Common stays common only when both values are null or both hold the same value.
template <typename N>
void keepCommon(N &Common, const N &Other) {
  if (!Common.IsCommon)
    return;
  if (Common.IsNull() || Other.IsNull())
    Common.IsCommon = Common.IsNull() && Other.IsNull();
  else
    Common.IsCommon = Common.AsValue() == Other.AsValue();
}

/// Calls F(common value, file value) for every value whose commonness the editor shows: each
/// column the group update can write, the name and the fade record's name.
template <typename F>
void forEachGroupValue(TBaseFile &Common, const TBaseFile &File, F &&f) {
  f(Common.Name, File.Name);
  f(Common.Title, File.Title);
  f(Common.Folder, File.Folder);
  f(Common.Song, File.Song);
  f(Common.DurationMs, File.DurationMs);
  f(Common.FixedDuration, File.FixedDuration);
  f(Common.CD, File.CD);
  f(Common.Track, File.Track);
  f(Common.Year, File.Year);
  f(Common.TextFile, File.TextFile);
  talvenor::base::forEachFileReference([&](auto Member, const QString &Column) {
    // A group's files are never moved by the group: the window has no partition.
    if (Column != col::PartitionId)
      f((Common.*Member).DBID, (File.*Member).DBID);
  });
  f(Common.BaseFade.Name, File.BaseFade.Name);
  f(Common.IntroMs, File.IntroMs);
  f(Common.OutroMs, File.OutroMs);
  f(Common.TrimStartMs, File.TrimStartMs);
  f(Common.TrimEndMs, File.TrimEndMs);
  f(Common.DBTimeCreate, File.DBTimeCreate);
}

bool hasIdentifier(const TBaseFile &File) { return File.DBID.IsNotNull() && File.DBID.AsInteger() > 0; }

}  // namespace

TBaseFileGroup::TBaseFileGroup() = default;

TBaseFileGroup::~TBaseFileGroup() = default;

void TBaseFileGroup::AddFile(TBaseFile &AFile) {
  if (BaseFiles.IsEmpty()) {
    CommonFile.Assign(AFile);
    // One file shares every value with itself, null ones included (a null read from a row is
    // not flagged common).
    forEachGroupValue(CommonFile, CommonFile, [](auto &Value, const auto &) { Value.IsCommon = true; });
  } else {
    forEachGroupValue(CommonFile, AFile, [](auto &Value, const auto &Other) { keepCommon(Value, Other); });
  }
  BaseFiles.Add(&AFile);
}

void TBaseFileGroup::CheckFiles() const {
  for (const TBaseFile *file : BaseFiles)
    if (!hasIdentifier(*file))
      throw EBaseFileGroupError(
          QStringLiteral("The file \"%1\" has no identifier in the music base (it was never stored); "
                         "the group is not written")
              .arg(file->FullFileName()));
}

bool TBaseFileGroup::WritesFade() const {
  return CommonFile.BaseFade.DBID.IsMarked && (!CommonFile.BaseFade.Fade.IsPersonal || BaseFiles.Count() == 1);
}

TIntList TBaseFileGroup::FreedPersonalFadeIDs() const {
  TIntList result;
  if (!WritesFade())
    return result;
  const TInteger &kept = CommonFile.BaseFade.DBID;
  for (const TBaseFile *file : BaseFiles) {
    const TInteger &id = file->BaseFade.DBID;
    if (!file->BaseFade.Fade.IsPersonal || id.IsNull() || id.AsInteger() <= 0)
      continue;
    if (kept.IsNotNull() && id.AsInteger() == kept.AsInteger())
      continue;
    if (!result.contains(id.AsInteger()))
      result.append(id.AsInteger());
  }
  return result;
}

TIntList TBaseFileGroup::FileIDs() const {
  TIntList result;
  QSet<int> seen;
  for (const TBaseFile *file : BaseFiles) {
    const int id = file->DBID.AsInteger();
    if (!seen.contains(id)) {
      seen.insert(id);
      result.append(id);
    }
  }
  return result;
}

bool TBaseFileGroup::FillQuery(TDBQuery &Query) {
  if (BaseFiles.IsEmpty())
    return false;
  CheckFiles();
  const TBaseFile &c = CommonFile;
  QList<std::pair<QString, QVariant>> values;
  const auto add = [&values](bool Marked, const QString &Column, const QVariant &Value) {
    if (Marked)
      values.append({Column, Value});
  };
  add(c.Title.IsMarked, col::Title, c.Title.AsVariant());
  add(c.Folder.IsMarked, col::Path, c.Folder.AsVariant());
  add(c.Song.IsMarked, col::Song, c.Song.AsVariant());
  add(c.DurationMs.IsMarked, col::Time, talvenor::base::durationColumn(c.DurationMs));
  // As a single save writes it: a null flag is "not fixed".
  add(c.FixedDuration.IsMarked, col::UseTime, QVariant(c.FixedDuration.AsBoolean() ? 1 : 0));
  add(c.CD.IsMarked, col::CD, c.CD.AsVariant());
  add(c.Track.IsMarked, col::Track, c.Track.AsVariant());
  add(c.Year.IsMarked, col::Year, c.Year.AsVariant());
  add(c.TextFile.IsMarked, col::TextFile, c.TextFile.AsVariant());
  talvenor::base::forEachFileReference([&](auto Member, const QString &Column) {
    const TBaseData &reference = c.*Member;
    if (Column == col::FadeId)  // a personal fade row belongs to one file: never shared
      add(WritesFade(), Column, reference.DBID.AsVariant());
    else if (Column != col::PartitionId)
      add(reference.DBID.IsMarked, Column, reference.DBID.AsVariant());
  });
  add(c.IntroMs.IsMarked, col::IntroTime, c.IntroMs.AsVariant());
  add(c.OutroMs.IsMarked, col::OutroTime, c.OutroMs.AsVariant());
  add(c.TrimStartMs.IsMarked, col::TrimStart, c.TrimStartMs.AsVariant());
  add(c.TrimEndMs.IsMarked, col::TrimEnd, c.TrimEndMs.AsVariant());
  add(c.DBTimeCreate.IsMarked, col::TimeCreate, talvenor::base::timeColumn(c.DBTimeCreate));
  if (values.isEmpty())
    return false;

  QStringList assignments;
  for (const auto &[column, value] : values)
    assignments << column + QStringLiteral("= :") + column;
  Query.SetSQL(QStringLiteral("UPDATE `File` SET ") + assignments.join(QStringLiteral(", ")) +
               QStringLiteral(" where `File_Id` in (") + FileIDs().GetSeparatedList(QStringLiteral(",")) +
               QStringLiteral(")"));
  for (const auto &[column, value] : values)
    Query.ParamByName(column).SetValue(value);
  return true;
}
