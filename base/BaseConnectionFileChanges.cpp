// Saving what one user changed in a stored file while other workstations may have changed the
// same row since it was read: only the changed columns are written, under a lock on the row, and
// a column both sides changed is decided by the user. The file's own personal fade is saved the
// same way, value by value.
#include "base/Class_Base_Connection.h"

#include "base/BaseReferenceLookup.h"
#include "base/Class_Base_File.h"
#include "base/Class_Base_FilePrivate.h"
#include "foundation/Exceptions.h"
#include "foundation/Values.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>
#include <type_traits>

namespace {

namespace col = talvenor::base::filecol;

using TColumnValues = QList<std::pair<QString, QVariant>>;
/// What a locked row holds, by column.
using TStoredRow = QHash<QString, QVariant>;

/// The values a save of the whole record would write, by column (the key column left out).
template <class R>
TColumnValues columnValues(TDBConnection &Connection, const R &Record) {
  R copy;  // filling the statement tidies the record (a file's folder)
  copy.Assign(Record);
  if constexpr (std::is_same_v<R, TBaseFade>)
    copy.Fade.Assign(Record.Fade);
  copy.FillFields();
  const QString key = copy.Fields.Names().first();
  TDBQuery query(Connection);
  query.SetSQL(TDBQuery::UpdateSQL(copy.TableName(), copy.Fields.Names(), key));
  copy.FillQuery(query);
  TColumnValues values;
  for (const QString &column : copy.Fields.Names())
    if (column != key)
      values.append({column, query.ParamByName(column).Value()});
  return values;
}

QVariant valueOf(const TColumnValues &Values, const QString &Column) {
  for (const auto &[column, value] : Values)
    if (column == Column)
      return value;
  return {};
}

bool isNullValue(const QVariant &Value) { return !Value.isValid() || Value.isNull(); }

/// Whether a column holds the same value, exactly: texts by their characters (the column's
/// collation takes "the beatles", "The Beatles" and "THE BÉATLES" for one), numbers by value,
/// times to the second the column keeps.
bool sameValue(const QVariant &A, const QVariant &B) {
  if (isNullValue(A) || isNullValue(B))
    return isNullValue(A) && isNullValue(B);
  if (A.typeId() == QMetaType::QDateTime || B.typeId() == QMetaType::QDateTime) {
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return A.toDateTime().toString(format) == B.toDateTime().toString(format);
  }
  return A.toString() == B.toString();
}

/// The columns this user changed: the value before names were resolved into identifiers differs
/// from the record as read, or, for a reference, the name does. (Resolving the name of a
/// reference nobody touched may find an identifier the row does not hold: that is no change.)
QSet<QString> editedColumns(const TBaseFile &Edited, const TColumnValues &Before, const TBaseFile &Original,
                            const TColumnValues &Old) {
  QSet<QString> edited;
  for (const auto &[column, value] : Before) {
    const TBaseData *mine = talvenor::base::fileReference(Edited, column);
    const TBaseData *read = talvenor::base::fileReference(Original, column);
    if (!sameValue(valueOf(Old, column), value) || (mine && read && mine->Name.AsString() != read->Name.AsString()))
      edited.insert(column);
  }
  return edited;
}

/// The columns to write. A column the read record leaves out (its own waveform, never fetched)
/// is written as it is.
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
    // The time of the change is this save's own: it never conflicts.
    if (old == Old.cend() || column == col::TimeChange) {
      if (old == Old.cend() || !sameValue(old->second, value))
        changed.unchecked.append({column, value});
    } else if (Edited.contains(column) && !sameValue(old->second, value)) {
      changed.checked.append({column, value});
    }
  }
  return changed;
}

/// The values of Mine that differ from Old: what this window changed in a record.
TColumnValues differing(const TColumnValues &Mine, const TColumnValues &Old) {
  TColumnValues result;
  for (const auto &[column, value] : Mine)
    if (!sameValue(valueOf(Old, column), value))
      result.append({column, value});
  return result;
}

QString plainText(const QVariant &Value) {
  if (Value.typeId() == QMetaType::QDateTime)
    return Value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  return Value.toString();
}

/// Reads the columns of the row, by name, with a lock held until the commit, so that nobody
/// changes them between this read and the update. False without the row.
bool readLockedRow(TDBQuery &Query, const QString &Table, int ID, const QStringList &Columns, TStoredRow &Row) {
  QStringList quoted;
  for (const QString &column : Columns)
    quoted << QuoteIdentifier(column);
  Query.SetSQL(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :Id FOR UPDATE")
                   .arg(quoted.join(u','), QuoteIdentifier(Table), QuoteIdentifier(Table + QStringLiteral("_Id"))));
  Query.ParamByName(QStringLiteral("Id")).SetAsInteger(ID);
  Query.Execute();
  const bool found = !Query.Eof();
  for (const QString &column : Columns)
    if (found)
      Row.insert(column, Query.Value(Query.FieldIndex(column)));
  Query.Close();
  return found;
}

/// What the locked row says about the columns this user changed.
struct TRowVerdict {
  TColumnValues written;    ///< unchanged since read, or answered "keep mine"
  TColumnValues contested;  ///< changed by another workstation, not answered yet: the stored value
};

/// Sorts the changed columns by what the row holds now.
void judgeRow(const TColumnValues &Checked, const TColumnValues &Old, const TStoredRow &Row,
              const TFileSaveAnswers &Answers, TRowVerdict &Verdict) {
  for (const auto &[column, mine] : Checked) {
    const QVariant stored = Row.value(column);
    if (sameValue(stored, mine))
      continue;
    const auto answer = Answers.constFind(column);
    const bool answered = answer != Answers.cend() && sameValue(answer->first, stored);
    if (sameValue(stored, valueOf(Old, column)) || (answered && answer->second))
      Verdict.written.append({column, mine});
    else if (!answered)
      Verdict.contested.append({column, stored});
  }
}

/// One update of the columns of a row; the time of the change alone is no change and writes nothing.
void writeColumns(TDBQuery &Query, const QString &Table, int ID, const TColumnValues &Columns) {
  if (Columns.isEmpty() || (Columns.size() == 1 && Columns.first().first == col::TimeChange))
    return;
  QStringList assignments;
  for (const auto &pair : Columns)
    assignments << QuoteIdentifier(pair.first) + QStringLiteral(" = :") + pair.first;
  const QString key = Table + QStringLiteral("_Id");
  Query.SetSQL(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :%4")
                   .arg(QuoteIdentifier(Table), assignments.join(u','), QuoteIdentifier(key), key));
  for (const auto &[column, value] : Columns)
    Query.ParamByName(column).SetValue(value);
  Query.ParamByName(key).SetAsInteger(ID);
  Query.Execute();
}

/// The window edits the values of the file's own personal fade row, which stays the file's.
bool editsOwnFade(const TBaseFile &Original, const TBaseFile &Edited) {
  const TBaseFade &read = Original.BaseFade;
  const TBaseFade &mine = Edited.BaseFade;
  return read.Fade.IsPersonal && read.DBID.IsNotNull() && mine.Fade.IsPersonal && mine.OldPersonal &&
         mine.DBID.IsNotNull() && mine.DBID.AsInteger() == read.DBID.AsInteger();
}

/// The fade column the file row holds after the save: written, or as locked; none when unknown.
std::optional<QVariant> namedFade(const TColumnValues &Written, const TStoredRow &Row) {
  for (const auto &[column, value] : Written)
    if (column == col::FadeId)
      return value;
  if (Row.contains(col::FadeId))
    return Row.value(col::FadeId);
  return std::nullopt;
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
TFadeVerdict judgeOwnFade(TBaseConnection &Session, const TBaseFile &BaseFile, const TColumnValues &Old,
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
  if (!sameValue(named, own.AsVariant()) ||
      !readLockedRow(Session.Query(), QStringLiteral("Fade"), own.AsInteger(), columns, fadeRow)) {
    const auto answer = Answers.constFind(col::FadeId);
    if (answer == Answers.cend() || !sameValue(answer->first, named))
      verdict.replaced = named;
    else
      verdict.remake = answer->second;
    return verdict;
  }
  TRowVerdict values;
  judgeRow(Changed, Old, fadeRow, Answers, values);
  verdict.written = values.written;
  verdict.contested = values.contested;
  return verdict;
}

/// A new personal row of this window's fade, for a file whose own row another workstation
/// replaced; its identifier.
QVariant remakeOwnFade(TBaseConnection &Session, TBaseFile &BaseFile) {
  TBaseFade &fade = BaseFile.BaseFade;
  fade.DBID = TInteger();
  fade.Fade.IsPersonal = true;
  Session.SaveBaseData(fade);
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

void TBaseConnection::SaveBaseFileChanges(const TBaseFile &Original, TBaseFile &BaseFile, const TFileSaveAsk &Ask) {
  if (BaseFile.DBID.IsNull()) {
    SaveBaseFile(BaseFile);
    return;
  }
  TFileSaveAnswers answers;
  QList<TFileSaveConflict> conflicts;
  // Each answer holds for the value the row held when asked: a row changed again while the
  // question was open asks again.
  while (!trySaveFileChanges(Original, BaseFile, answers, conflicts))
    for (const TFileSaveConflict &conflict : std::as_const(conflicts))
      answers.insert(conflict.Column, {conflict.StoredValue, !Ask || Ask(conflict)});
  FillFile(BaseFile.DBID.AsInteger(), BaseFile);
  BaseFile.BaseFade.StoreOldValues();
}

bool TBaseConnection::trySaveFileChanges(const TBaseFile &Original, TBaseFile &BaseFile,
                                         const TFileSaveAnswers &Answers, QList<TFileSaveConflict> &Conflicts) {
  Conflicts.clear();
  auto lock = Lock();
  if (InTransaction())
    throw Exception(QStringLiteral("A file's changes are saved in a transaction of their own"));
  // Resolving names may make reference rows, which a rolled-back try takes back: the record
  // returns to its state before the try.
  TBaseFile before;
  before.Assign(BaseFile);
  const bool stateChanged = BaseFile.IsStateChanged();
  // Before any row lock: a typed name another workstation makes at the same moment is one row.
  const TReferenceNameLock names(*this, ResolvesNames(BaseFile));
  std::optional<TBaseWrite> write;
  write.emplace(*this);
  const auto takeBack = [&] {
    write.reset();
    BaseFile.Assign(before);
  };
  try {
    const int id = BaseFile.DBID.AsInteger();
    const TColumnValues old = columnValues(*this, Original);
    QSet<QString> edited = editedColumns(BaseFile, columnValues(*this, BaseFile), Original, old);
    // A fade made personal or given up changes the file's fade row whatever its name.
    if (BaseFile.BaseFade.OldPersonal != BaseFile.BaseFade.Fade.IsPersonal)
      edited.insert(col::FadeId);
    const TFadePlan fadePlan = planFade(*this, Original, BaseFile, [&] { return saveFileFade(BaseFile); });
    const TColumnValues &fadeOld = fadePlan.old;
    const TColumnValues &fadeChanged = fadePlan.changed;
    UpdateFileIDs(BaseFile);
    if (stateChanged)
      BaseFile.DBTimeChange = QDateTimeToDateTime(QDateTime::currentDateTime());
    const TColumnValues mine = columnValues(*this, BaseFile);
    const TChanged changed = changedColumns(mine, old, edited);

    QStringList locked;
    for (const auto &pair : changed.checked)
      locked << pair.first;
    if (!fadeChanged.isEmpty() && !locked.contains(col::FadeId))
      locked << col::FadeId;
    TStoredRow row;
    if (!locked.isEmpty() && !readLockedRow(Query(), QStringLiteral("File"), id, locked, row))
      throw Exception(QStringLiteral("The file \"%1\" is no longer in the music base").arg(BaseFile.FullFileName()));
    TRowVerdict verdict;
    verdict.written = changed.unchecked;
    judgeRow(changed.checked, old, row, Answers, verdict);
    const TFadeVerdict fade = judgeOwnFade(*this, BaseFile, fadeOld, fadeChanged, row, Answers);

    for (const auto &[column, stored] : std::as_const(verdict.contested))
      Conflicts.append(conflictOf(BaseFile, column, stored, valueOf(mine, column)));
    for (const auto &[column, stored] : fade.contested)
      Conflicts.append(fadeConflict(BaseFile, column, stored, valueOf(fadeChanged, column)));
    if (fade.replaced)
      Conflicts.append(conflictOf(BaseFile, col::FadeId, *fade.replaced, BaseFile.BaseFade.DBID.AsVariant()));
    if (!Conflicts.isEmpty()) {
      // The row is held: values of a base replaced since the login are no other workstation's
      // change to ask about.
      CheckNotRestored();
      takeBack();
      return false;
    }
    if (fade.remake)
      verdict.written.append({col::FadeId, remakeOwnFade(*this, BaseFile)});
    writeColumns(Query(), QStringLiteral("File"), id, verdict.written);
    writeColumns(Query(), QStringLiteral("Fade"), Original.BaseFade.DBID.AsInteger(), fade.written);
    // A fade row this save gave up or made goes when the file does not name it in the end.
    if (const std::optional<QVariant> named = namedFade(verdict.written, row))
      for (const TInteger &fadeRow : {fadePlan.givenUp, fadePlan.made})
        if (fadeRow.IsNotNull() && !sameValue(*named, fadeRow.AsVariant()))
          dropGivenUpFade(fadeRow);
    write->Commit();
    return true;
  } catch (...) {
    takeBack();
    throw;
  }
}

TFileSaveConflict TBaseConnection::conflictOf(const TBaseFile &BaseFile, const QString &Column, const QVariant &Stored,
                                              const QVariant &Mine) {
  TFileSaveConflict conflict;
  conflict.FileName = BaseFile.FullFileName();
  conflict.Column = Column;
  conflict.StoredValue = Stored;
  if (const TBaseData *reference = talvenor::base::fileReference(BaseFile, Column)) {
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

QString TBaseConnection::referenceName(const TBaseData &Reference, const QVariant &ID) {
  if (ID.isNull())
    return QString();
  TDBQuery &query = Query();
  query.SetSQL(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :Id")
                   .arg(QuoteIdentifier(Reference.NameColumn()), QuoteIdentifier(Reference.TableName()),
                        QuoteIdentifier(Reference.IdColumn())));
  query.ParamByName(QStringLiteral("Id")).SetValue(ID);
  query.Execute();
  const QString name = query.Eof() ? ID.toString() : query.AsString(0);
  query.Close();
  return name;
}
