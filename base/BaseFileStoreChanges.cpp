// Saving what one user changed in a stored file while other workstations may have changed the
// same row since it was read: only the changed columns are written, under a lock on the row, and
// a column both sides changed is decided by the user. The file's own personal fade is saved the
// same way, value by value.
#include "base/BaseFileStore.h"
#include "base/BaseRecords.h"

#include "base/BaseRecordChanges.h"
#include "base/BaseReferenceLookup.h"
#include "base/BaseReferenceNameLock.h"
#include "base/BaseFile.h"
#include "base/BaseFilePrivate.h"
#include "base/BaseFilesAtPaths.h"
#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Values.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>
#include <type_traits>

namespace {

namespace col = talvenor::base::filecol;

using namespace talvenor::base::record;

/// The values a save of the whole record would write, by column (the key column left out).
template <class R>
TColumnValues columnValues(TDBConnection &Connection, const R &Record) {
  R copy;  // filling the statement tidies the record (a file's folder)
  copy.Assign(Record);
  if constexpr (std::is_same_v<R, TBaseFade>)
    copy.Fade.Assign(Record.Fade);
  return recordValues(Connection, copy);
}

bool hasColumn(const TColumnValues &Values, const QString &Column) {
  return std::any_of(Values.cbegin(), Values.cend(), [&](const auto &pair) { return pair.first == Column; });
}

/// The columns this user changed: the value before names were resolved into identifiers differs
/// from the record as read, or, for a reference, the name does. (Resolving the name of a
/// reference nobody touched may find an identifier the row does not hold: that is no change.)
/// The waveform that the record read only as the link to its row is changed unless it is the
/// text the window loaded from that row.
QSet<QString> editedColumns(const TBaseFile &Edited, const TColumnValues &Before, const TBaseFile &Original,
                            const TColumnValues &Old) {
  QSet<QString> edited;
  for (const auto &[column, value] : Before) {
    if (column == col::WaveForm && !hasColumn(Old, column)) {
      if (isNullValue(value) || !Edited.IsLoadedWaveForm(value.toString()))
        edited.insert(column);
      continue;
    }
    const TBaseData *mine = talvenor::base::fileReference(Edited, column);
    const TBaseData *read = talvenor::base::fileReference(Original, column);
    if (!sameValue(valueOf(Old, column), value) || (mine && read && mine->Name.AsString() != read->Name.AsString()))
      edited.insert(column);
  }
  return edited;
}

/// Whether the stored waveform is the one the row held when it was read as a link to its own
/// row: the text the window loaded from the row, when it loaded one. A waveform never looked at
/// is replaced by the one the user asked for whichever is stored (a row without one loses
/// nothing), but a row that lost the waveform the window loaded is asked about.
bool linkedWaveFormAsRead(const TBaseFile &Edited, const QVariant &Stored) {
  if (isNullValue(Stored))
    return !Edited.HasLoadedWaveForm();
  return !Edited.HasLoadedWaveForm() || Edited.IsLoadedWaveForm(Stored.toString());
}

/// The columns to write.
struct TChanged {
  TColumnValues checked;    ///< compared with the row before they are written
  TColumnValues unchecked;  ///< written when anything else is
};

TChanged changedColumns(const TColumnValues &Mine, const TColumnValues &Old, const QSet<QString> &Edited) {
  TChanged changed;
  for (const auto &pair : Mine) {
    const QString &column = pair.first;
    const QVariant &value = pair.second;
    const auto old = std::find_if(Old.cbegin(), Old.cend(), [&](const auto &read) { return read.first == column; });
    const bool differs = old == Old.cend() || !sameValue(old->second, value);
    // The time of the change is this save's own: it never conflicts.
    if (column == col::TimeChange) {
      if (differs)
        changed.unchecked.append({column, value});
    } else if (Edited.contains(column) && differs) {
      changed.checked.append({column, value});
    }
  }
  return changed;
}

QString plainText(const QVariant &Value) {
  if (Value.typeId() == QMetaType::QDateTime)
    return Value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  return Value.toString();
}

/// What the locked row says about the columns this user changed.
struct TRowVerdict {
  TColumnValues written;    ///< unchanged since read, or answered "keep mine"
  TColumnValues contested;  ///< changed by another workstation, not answered yet: the stored value
};

/// Whether a column's stored value is the one read.
using TAsRead = std::function<bool(const QString &Column, const QVariant &Stored)>;

TAsRead readAs(const TColumnValues &Old) {
  return [&Old](const QString &Column, const QVariant &Stored) { return sameValue(Stored, valueOf(Old, Column)); };
}

/// Sorts the changed columns by what the row holds now.
void judgeRow(const TColumnValues &Checked, const TAsRead &AsRead, const TStoredRow &Row,
              const TFileSaveAnswers &Answers, TRowVerdict &Verdict) {
  for (const auto &[column, mine] : Checked) {
    const QVariant stored = Row.value(column);
    if (sameValue(stored, mine))
      continue;
    const auto answer = Answers.constFind(column);
    const bool answered = answer != Answers.cend() && sameValue(answer->first, stored);
    if (AsRead(column, stored) || (answered && answer->second))
      Verdict.written.append({column, mine});
    else if (!answered)
      Verdict.contested.append({column, stored});
  }
}

/// One update of the columns of a row; the time of the change alone is no change and writes nothing.
void writeFileColumns(TDBQuery &Query, const QString &Table, int ID, const TColumnValues &Columns) {
  if (Columns.size() == 1 && Columns.first().first == col::TimeChange)
    return;
  writeColumns(Query, Table, ID, Columns);
}

/// The window edits the values of the file's own personal fade row, which stays the file's.
bool editsOwnFade(const TBaseFile &Original, const TBaseFile &Edited) {
  const TBaseFade &read = Original.BaseFade;
  const TBaseFade &mine = Edited.BaseFade;
  return read.Fade.IsPersonal && read.DBID.IsNotNull() && mine.Fade.IsPersonal && mine.OldPersonal &&
         mine.DBID.IsNotNull() && mine.DBID.AsInteger() == read.DBID.AsInteger();
}

/// The fade column the file row holds after the save: written, or as locked.
QVariant namedFade(const TColumnValues &Written, const TStoredRow &Row) {
  for (const auto &[column, value] : Written)
    if (column == col::FadeId)
      return value;
  return Row.value(col::FadeId);
}

/// What one try of a save decided about the file's own personal fade.
struct TFadeVerdict {
  TColumnValues written;    ///< values of the fade row to write
  TColumnValues contested;  ///< values both sides changed, not answered yet
  /// The file row names another fade now and this window changed its fade: the stored fade's
  /// identifier, asked about as the file's fade.
  std::optional<QVariant> replaced;
  /// Answered "keep mine" for a replaced fade: the file gets a personal row of this window's fade.
  bool remake = false;
};

/// What the locked rows say about the values of the file's own fade this window changed
/// (Changed, Old as read); FileRow holds the file's fade column.
TFadeVerdict judgeOwnFade(TBaseSession &Session, const TBaseFile &BaseFile, const TColumnValues &Old,
                          const TColumnValues &Changed, const TStoredRow &FileRow, const TFileSaveAnswers &Answers) {
  TFadeVerdict verdict;
  if (Changed.isEmpty())
    return verdict;
  const TInteger own = BaseFile.BaseFade.DBID;
  const QVariant named = FileRow.value(col::FadeId);
  TStoredRow fadeRow;
  QStringList columns;
  for (const auto &pair : Changed)
    columns << pair.first;
  // Another workstation gave the file another fade (a common one in a group edit, whose save
  // deleted this row): this window's fade is then a change of the file's fade, asked about.
  const bool otherFade = !sameValue(named, own.AsVariant());
  if (!otherFade)
    Session.NoteLock(TLockRank::FadeRow);
  if (otherFade || !readLockedRow(Session.Query(), QStringLiteral("Fade"), own.AsInteger(), columns, fadeRow)) {
    const auto answer = Answers.constFind(col::FadeId);
    if (answer == Answers.cend() || !sameValue(answer->first, named))
      verdict.replaced = named;
    else
      verdict.remake = answer->second;
    return verdict;
  }
  TRowVerdict values;
  judgeRow(Changed, readAs(Old), fadeRow, Answers, values);
  verdict.written = values.written;
  verdict.contested = values.contested;
  return verdict;
}

/// A new personal row of this window's fade, for a file whose own row another workstation
/// replaced; its identifier.
QVariant remakeOwnFade(TBaseSession &Session, TBaseFile &BaseFile) {
  TBaseFade &fade = BaseFile.BaseFade;
  Session.KeepForRollback(fade.DBID);
  Session.KeepForRollback(fade.Fade.IsPersonal);
  fade.DBID = TInteger();
  fade.Fade.IsPersonal = true;
  TBaseRecords(Session).SaveBaseData(fade);
  return fade.DBID.AsVariant();
}

/// The question about a value of the file's own fade.
TFileSaveConflict fadeConflict(const TBaseFile &BaseFile, const QString &Column, const QVariant &Stored,
                               const QVariant &Mine) {
  TFileSaveConflict conflict;
  conflict.FileName = BaseFile.FullFileName();
  conflict.Column = Column;
  conflict.StoredValue = Stored;
  conflict.Stored = plainText(Stored);
  conflict.Mine = plainText(Mine);
  return conflict;
}

/// How a save treats the file's fade. The own personal fade is saved value by value (old, the
/// values as read; changed, those this window changed); any other change of the fade makes a
/// personal row (made) or gives one up (givenUp), and the file's fade column carries it.
struct TFadePlan {
  TColumnValues old, changed;
  TInteger givenUp, made;
};

/// The plan of a save of the file's fade. SaveFade stores a fade that is not the file's own
/// personal row as before (making or giving up a row) and returns the row given up.
TFadePlan planFade(TDBConnection &Connection, const TBaseFile &Original, TBaseFile &BaseFile,
                   const std::function<TInteger()> &SaveFade) {
  TFadePlan plan;
  if (editsOwnFade(Original, BaseFile)) {
    plan.old = columnValues(Connection, Original.BaseFade);
    plan.changed = differing(columnValues(Connection, BaseFile.BaseFade), plan.old);
    return plan;
  }
  plan.givenUp = SaveFade();
  const TBaseFade &fade = BaseFile.BaseFade;
  if (fade.Fade.IsPersonal && fade.DBID.IsNotNull() &&
      (Original.BaseFade.DBID.IsNull() || Original.BaseFade.DBID.AsInteger() != fade.DBID.AsInteger()))
    plan.made = fade.DBID;
  return plan;
}

}  // namespace

void TBaseFileStore::SaveBaseFileChanges(const TBaseFile &Original, TBaseFile &BaseFile, const TFileSaveAsk &Ask) {
  if (BaseFile.DBID.IsNull()) {
    SaveBaseFile(BaseFile);
    return;
  }
  RequireFileTextsFit(FSession, BaseFile);
  TFileSaveAnswers answers;
  QList<TFileSaveConflict> conflicts;
  // Each answer holds for the value the row held when asked: a row changed again while the
  // question was open asks again. A try the server chose to break a deadlock was rolled back
  // whole and took its edits back.
  for (;;) {
    bool saved = false;
    RunBaseWriteLockingFirst(FSession, [&] { saved = trySaveFileChanges(Original, BaseFile, answers, conflicts); });
    if (saved)
      break;
    for (const TFileSaveConflict &conflict : std::as_const(conflicts))
      answers.insert(conflict.Column, {conflict.StoredValue, !Ask || Ask(conflict)});
  }
  FillFile(BaseFile.DBID.AsInteger(), BaseFile);
  BaseFile.BaseFade.StoreOldValues();
}

bool TBaseFileStore::trySaveFileChanges(const TBaseFile &Original, TBaseFile &BaseFile, const TFileSaveAnswers &Answers,
                                        QList<TFileSaveConflict> &Conflicts) {
  Conflicts.clear();
  auto lock = FSession.Lock();
  if (FSession.InTransaction())
    throw Exception(QStringLiteral("A file's changes are saved in a transaction of their own"));
  // Resolving names may make reference rows, which a rolled-back try takes back: the record
  // returns to its state before the try.
  TBaseFile before;
  before.Assign(BaseFile);
  const bool stateChanged = BaseFile.IsStateChanged();
  // Before any row lock: a typed name another workstation makes at the same moment is one row.
  const TColumnValues old = columnValues(FSession, Original);
  QSet<QString> edited = editedColumns(BaseFile, columnValues(FSession, BaseFile), Original, old);
  // A fade made personal or given up changes the file's fade row whatever its name.
  if (BaseFile.BaseFade.OldPersonal != BaseFile.BaseFade.Fade.IsPersonal)
    edited.insert(col::FadeId);
  // Only the names of the fields this user edited are stored: a save that types none takes no
  // names' lock and looks nothing up by name.
  const std::vector<const TBaseData *> typed = ResolvedNames(BaseFile, &edited);
  // A path edited onto another row's file would give that file two rows: the new folder is locked
  // as an add into it locks it, and the row already there refuses the save.
  QList<talvenor::base::TFilePath> path;
  if (edited.contains(col::Path) || edited.contains(col::Name))
    path << talvenor::base::TFilePath{BaseFile.Name.AsString(), BaseFolderPath(BaseFile.Folder.AsString())};
  const TReferenceNameLock names(FSession, typed, TReferenceNameLock::TNameUse::Referred,
                                 talvenor::base::FolderLocksOf(FSession, path));
  std::optional<TBaseWrite> write;
  write.emplace(FSession);
  const auto takeBack = [&] {
    write.reset();
    BaseFile.Assign(before);
  };
  try {
    const int id = BaseFile.DBID.AsInteger();
    const TFadePlan fadePlan = planFade(FSession, Original, BaseFile, [&] { return saveFileFade(BaseFile); });
    const TColumnValues &fadeOld = fadePlan.old;
    const TColumnValues &fadeChanged = fadePlan.changed;
    UpdateFileIDs(BaseFile, &typed);
    confirmReferences(BaseFile, edited, typed);
    talvenor::base::RequirePathsFree(FSession, path, {id});
    if (stateChanged)
      BaseFile.DBTimeChange = QDateTimeToDateTime(QDateTime::currentDateTime());
    const TColumnValues mine = columnValues(FSession, BaseFile);
    const TChanged changed = changedColumns(mine, old, edited);

    // Every save reads its row with a lock, whatever it changed: a file deleted meanwhile is
    // said, and the fade the row names now is known.
    QStringList locked;
    for (const auto &pair : changed.checked)
      locked << pair.first;
    if (!locked.contains(col::FadeId))
      locked << col::FadeId;
    TStoredRow row;
    FSession.NoteLock(TLockRank::FileRow);
    if (!readLockedRow(FSession.Query(), QStringLiteral("File"), id, locked, row))
      throw Exception(LangFormat(QStringLiteral("Error.File.Gone"), BaseFile.FullFileName()));
    TRowVerdict verdict;
    verdict.written = changed.unchecked;
    const TAsRead asReadOld = readAs(old);
    judgeRow(
        changed.checked,
        [&](const QString &Column, const QVariant &Stored) {
          if (Column == col::WaveForm && !hasColumn(old, Column))
            return linkedWaveFormAsRead(BaseFile, Stored);
          return asReadOld(Column, Stored);
        },
        row, Answers, verdict);
    const TFadeVerdict fade = judgeOwnFade(FSession, BaseFile, fadeOld, fadeChanged, row, Answers);

    for (const auto &[column, stored] : std::as_const(verdict.contested))
      Conflicts.append(conflictOf(BaseFile, column, stored, valueOf(mine, column)));
    for (const auto &[column, stored] : fade.contested)
      Conflicts.append(fadeConflict(BaseFile, column, stored, valueOf(fadeChanged, column)));
    if (fade.replaced)
      Conflicts.append(conflictOf(BaseFile, col::FadeId, *fade.replaced, BaseFile.BaseFade.DBID.AsVariant()));
    if (!Conflicts.isEmpty()) {
      // The row is held: values of a base replaced since the login are no other workstation's
      // change to ask about.
      FSession.CheckNotRestored();
      takeBack();
      return false;
    }
    if (fade.remake)
      verdict.written.append({col::FadeId, remakeOwnFade(FSession, BaseFile)});
    writeFileColumns(FSession.Query(), QStringLiteral("File"), id, verdict.written);
    writeFileColumns(FSession.Query(), QStringLiteral("Fade"), Original.BaseFade.DBID.AsInteger(), fade.written);
    // A personal fade row goes when the file does not name it in the end: one this save gave up
    // or made, and the one the row named when locked (another workstation may have given the
    // file one of its own since it was read).
    const QVariant named = namedFade(verdict.written, row);
    QList<int> unnamed;
    for (const QVariant &fadeRow : {fadePlan.givenUp.AsVariant(), fadePlan.made.AsVariant(), row.value(col::FadeId)})
      if (!isNullValue(fadeRow) && !sameValue(named, fadeRow))
        unnamed << fadeRow.toInt();
    dropUnnamedPersonalFades(unnamed);
    write->Commit();
    return true;
  } catch (...) {
    takeBack();
    throw;
  }
}

TFileSaveConflict TBaseFileStore::conflictOf(const TBaseFile &BaseFile, const QString &Column, const QVariant &Stored,
                                             const QVariant &Mine) {
  TFileSaveConflict conflict;
  conflict.FileName = BaseFile.FullFileName();
  conflict.Column = Column;
  conflict.StoredValue = Stored;
  if (Column == col::WaveForm) {
    // A waveform is no text to read: the question says whose it is.
    conflict.Stored = isNullValue(Stored) ? QString() : LangText(QStringLiteral("SaveConflict.WaveForm.Stored"));
    conflict.Mine = isNullValue(Mine) ? QString() : LangText(QStringLiteral("SaveConflict.WaveForm.Mine"));
  } else if (const TBaseData *reference = talvenor::base::fileReference(BaseFile, Column)) {
    conflict.Stored = referenceName(*reference, Stored);
    if (Column == col::FadeId && BaseFile.BaseFade.Fade.IsPersonal)
      conflict.Mine = BaseFile.BaseFade.GetCaption();  // the file's own fade: "name*"
    else
      conflict.Mine =
          reference->Name.AsString().isEmpty() ? referenceName(*reference, Mine) : reference->Name.AsString();
  } else {
    conflict.Stored = plainText(Stored);
    conflict.Mine = plainText(Mine);
  }
  return conflict;
}

QString TBaseFileStore::referenceName(const TBaseData &Reference, const QVariant &ID) {
  if (ID.isNull())
    return QString();
  TDBQuery &query = FSession.Query();
  query.SetSQL(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :Id")
                   .arg(QuoteIdentifier(Reference.NameColumn()), QuoteIdentifier(Reference.TableName()),
                        QuoteIdentifier(Reference.IdColumn())));
  query.ParamByName(QStringLiteral("Id")).SetValue(ID);
  query.Execute();
  const QString name = query.Eof() ? ID.toString() : query.AsString(0);
  query.Close();
  return name;
}
