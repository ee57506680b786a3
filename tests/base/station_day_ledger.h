#pragma once

// What the workstations of a station's day were told, kept so that the base can be checked
// against it: the edits of file fields told "saved", refused or left in doubt (a killed session),
// and the folders adds and syncs read again. Times are ticks of one counter that every
// workstation and check advances, never the wall clock.

#include "tests/base/station_day_spellings.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace talvenor::test::station {

/// The order of events across threads.
class TTicks {
public:
  qint64 Next() { return ++FTick; }

private:
  std::atomic<qint64> FTick{0};
};

/// Steps hold it shared; a backup, the check after a restore and a step of a workstation that has
/// not logged in since the restore hold it alone. A waiting sole holder keeps new steps out.
class TGate {
public:
  void LockShared() {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return !FSole && FSoleWaiting == 0 && FClosed == 0; });
    ++FShared;
  }
  void UnlockShared() {
    std::lock_guard lock(FMutex);
    --FShared;
    FChanged.notify_all();
  }
  /// A workstation's step alone: after any replacement of the base that has begun.
  void Lock() {
    std::unique_lock lock(FMutex);
    ++FSoleWaiting;
    FChanged.wait(lock, [this] { return !FSole && FShared == 0 && FClosed == 0; });
    --FSoleWaiting;
    FSole = true;
  }
  /// The administrator's: new steps, shared or alone, wait from now on; those under way go on
  /// until LockClosed.
  void Close() {
    std::lock_guard lock(FMutex);
    ++FClosed;
  }
  /// After Close: waits for the steps under way, then holds the gate alone. WhileWaiting runs
  /// again and again meanwhile: on the main thread it answers what those steps ask of it (a
  /// waveform's read copies the fade presets there).
  void LockClosed(const std::function<void()> &WhileWaiting = {}) {
    std::unique_lock lock(FMutex);
    const auto free = [this] { return !FSole && FShared == 0; };
    while (!free()) {
      if (!WhileWaiting) {
        FChanged.wait(lock, free);
        break;
      }
      // The steps' ends come with a notification; what they ask of this thread comes without.
      FChanged.wait_for(lock, std::chrono::milliseconds(2), free);
      lock.unlock();
      WhileWaiting();
      lock.lock();
    }
    --FClosed;
    FSole = true;
  }
  void Unlock() {
    std::lock_guard lock(FMutex);
    FSole = false;
    FChanged.notify_all();
  }

private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  int FShared = 0;
  int FSoleWaiting = 0;  ///< workstations' steps waiting to run alone
  int FClosed = 0;       ///< the administrator's, from Close to LockClosed
  bool FSole = false;
};

/// A folder in one spelling for every spelling of it.
inline QString folderKey(const QString &Folder) { return QDir::cleanPath(Folder) + u'/'; }

enum class TTold { InFlight, Saved, Refused, InDoubt };

/// One write of one field of one file by one step.
struct TEdit {
  int Workstation = 0;
  qint64 Step = 0;
  QString Op;
  QString Value;
  qint64 Start = 0;
  qint64 End = 0;  ///< 0 while in flight
  TTold Told = TTold::InFlight;
};

/// A folder an add or a sync may have read again (its files' fields may change to their tags).
struct TFolderRead {
  QString Folder;
  bool Recurse = true;
  qint64 Start = 0;
  qint64 End = 0;
};

/// The result of checking one field.
struct TFieldVerdict {
  QString Rule;  ///< empty: held (or could not be judged)
  QString Rows;
};

/// A value that stands for SQL NULL in the ledger.
inline const QString kNull = QStringLiteral("\x01NULL");
/// An edit whose value the step cannot know (a common fade given to a group takes the preset's
/// values as the base holds them): any stored value may be its.
inline const QString kAny = QStringLiteral("\x01ANY");

class TLedger {
public:
  /// A benchmark's day keeps no ledger: its steps wait for no one's record, and nothing is judged
  /// by what the workstations were told (set before the day).
  bool Off = false;

  struct THandle {
    QString Key;
    int Index = -1;
    int Epoch = -1;
  };

  THandle Begin(int File, const QString &Field, const TEdit &Edit) { return Begin(QString::number(File), Field, Edit); }
  /// An edit of a row of another table: Entity is the table's name and the row's identifier.
  THandle Begin(const QString &Entity, const QString &Field, const TEdit &Edit) {
    if (Off)
      return {};
    std::lock_guard lock(FMutex);
    const QString key = keyOf(Entity, Field);
    FEdits[key].append(Edit);
    return {key, int(FEdits[key].size()) - 1, FEpoch};
  }
  void Finish(const THandle &Handle, TTold Told, qint64 End) {
    if (Off)
      return;
    std::lock_guard lock(FMutex);
    if (Handle.Epoch != FEpoch || !FEdits.contains(Handle.Key))
      return;
    TEdit &edit = FEdits[Handle.Key][Handle.Index];
    edit.Told = Told;
    edit.End = End;
  }
  /// A read's handle: the epoch and the read's place, in 64 bits (an hour's day replaces the
  /// base thousands of times).
  qint64 BeginRead(const QString &Folder, bool Recurse, qint64 Start) {
    if (Off)
      return -1;
    std::lock_guard lock(FMutex);
    FReads.append({folderKey(Folder), Recurse, Start, 0});
    return qint64(FEpoch) * 1000000 + FReads.size() - 1;
  }
  void FinishRead(qint64 Handle, qint64 End) {
    if (Off)
      return;
    std::lock_guard lock(FMutex);
    if (Handle / 1000000 == FEpoch)
      FReads[Handle % 1000000].End = End;
  }
  /// Whether an add or a sync read a folder between the ticks From and To: it may have given the
  /// row of a file gone from disk to a file of that name and size it found.
  bool ReadBetween(qint64 From, qint64 To) const {
    std::lock_guard lock(FMutex);
    return std::any_of(FReads.begin(), FReads.end(),
                       [&](const TFolderRead &r) { return r.Start < To && (r.End == 0 || r.End > From); });
  }
  /// A partition deleted without its subtree (noted before the delete is sent).
  void DeletedAlone(int Partition) {
    std::lock_guard lock(FMutex);
    FDeletedAlone.insert(Partition);
  }
  bool WasDeletedAlone(int Partition) const {
    std::lock_guard lock(FMutex);
    return FDeletedAlone.contains(Partition);
  }
  /// Whether a step other than Workstation's may have written Value into the field between the
  /// ticks From and To: an edit of that value, or a folder read of the file's folder.
  bool MayHaveWritten(int File, const QString &Field, const QString &Value, int Workstation, const QString &FileFolder,
                      qint64 From, qint64 To, bool CaseBlind) const {
    return MayHaveWritten(QString::number(File), Field, Value, Workstation, FileFolder, From, To, CaseBlind);
  }
  bool MayHaveWritten(const QString &Entity, const QString &Field, const QString &Value, int Workstation,
                      const QString &FileFolder, qint64 From, qint64 To, bool CaseBlind) const {
    std::lock_guard lock(FMutex);
    const auto overlaps = [&](qint64 Start, qint64 End) { return Start < To && (End == 0 || End > From); };
    for (const TFolderRead &r : FReads)
      if (overlaps(r.Start, r.End) && covers(r, FileFolder))
        return true;
    for (const TEdit &e : FEdits.value(keyOf(Entity, Field)) + renames(Entity, Field))
      if (e.Workstation != Workstation && e.Told != TTold::Refused &&
          (e.Value == kAny || sameValue(e.Value, Value, CaseBlind)) && overlaps(e.Start, e.End))
        return true;
    return false;
  }
  /// Whether a step, any workstation's, may have changed the row's field between the ticks From
  /// and To, whatever it wrote: an edit of it that was not refused.
  bool MayHaveChanged(const QString &Entity, const QString &Field, qint64 From, qint64 To) const {
    std::lock_guard lock(FMutex);
    const QList<TEdit> edits = FEdits.value(keyOf(Entity, Field));
    return std::any_of(edits.begin(), edits.end(), [&](const TEdit &e) {
      return e.Told != TTold::Refused && e.Start < To && (e.End == 0 || e.End > From);
    });
  }
  /// A rename of a row of Table on its page: every file that names the row shows the new name, and
  /// files are judged by the names. It covers files whose edits begin while it is under way too: a
  /// save that binds a file to the row before the rename's write waits for it shows the new name.
  THandle BeginRename(const QString &Table, const TEdit &Edit) {
    TEdit rename = Edit;
    rename.Value = kAny;
    return Begin(renamesOf(Table + QStringLiteral("_Id")), QString(), rename);
  }
  /// A restore: what was told before it no longer holds.
  void Restored() {
    std::lock_guard lock(FMutex);
    FEdits.clear();
    FReads.clear();
    FDeletedAlone.clear();
    ++FEpoch;
  }
  int Epoch() const {
    std::lock_guard lock(FMutex);
    return FEpoch;
  }
  QList<int> Files() const {
    std::lock_guard lock(FMutex);
    QList<int> files;
    for (auto it = FEdits.begin(); it != FEdits.end(); ++it) {
      bool number = false;
      const int file = it.key().section(u':', 0, 0).toInt(&number);
      if (number)
        files << file;
    }
    return files;
  }

  /// The stored value of a field in a snapshot taken between the ticks SnapFrom and SnapTo: the
  /// value of the last edit told "saved" before it, or of an edit that may have been committed
  /// after that one; a refused value never. Unjudged while a folder read may have written it.
  TFieldVerdict Check(int File, const QString &Field, const QString &FileFolder, const QString &Stored, qint64 SnapFrom,
                      qint64 SnapTo, bool CaseBlind) const {
    return Check(QString::number(File), Field, FileFolder, Stored, SnapFrom, SnapTo, CaseBlind);
  }
  /// The same for a row of another table (no folder read writes it: FileFolder empty).
  TFieldVerdict Check(const QString &Entity, const QString &Field, const QString &FileFolder, const QString &Stored,
                      qint64 SnapFrom, qint64 SnapTo, bool CaseBlind) const {
    std::lock_guard lock(FMutex);
    const auto found = FEdits.constFind(keyOf(Entity, Field));
    if (found == FEdits.constEnd())
      return {};
    const QList<TEdit> &edits = *found;
    qint64 lastSavedStart = -1;
    for (const TEdit &e : edits)
      if (e.Told == TTold::Saved && e.End < SnapFrom)
        lastSavedStart = std::max(lastSavedStart, e.Start);
    if (lastSavedStart < 0)
      return {};
    // An edit or read that ended before the start of a save told saved came before it.
    const auto mayBeLast = [&](qint64 Start, qint64 End) {
      return Start < SnapTo && (End == 0 || End > lastSavedStart);
    };
    for (const TFolderRead &r : FReads)
      if (mayBeLast(r.Start, r.End) && covers(r, FileFolder))
        return {};
    QStringList allowed;
    bool refusedMatches = false;
    const auto same = [&](const QString &A, const QString &B) { return sameValue(A, B, CaseBlind); };
    for (const TEdit &e : edits + renames(Entity, Field)) {
      if (e.Told == TTold::Refused) {
        refusedMatches = refusedMatches || same(e.Value, Stored);
        continue;
      }
      if (!mayBeLast(e.Start, e.End))
        continue;
      if (e.Value == kAny || same(e.Value, Stored))
        return {};
      allowed << e.Value;
    }
    TFieldVerdict verdict;
    verdict.Rule = refusedMatches ? QStringLiteral("nothing told refused is stored")
                                  : QStringLiteral("every edit told saved is stored");
    // The kind of loss, so that a fault known and being mended is told from a new one.
    bool caseOnly = false;
    for (const QString &value : allowed)
      caseOnly = caseOnly || value.compare(Stored, Qt::CaseInsensitive) == 0;
    if (caseOnly)
      verdict.Rule += QStringLiteral(": a case-only change");
    else if (Field.startsWith(QStringLiteral("Fade_")))
      verdict.Rule += QStringLiteral(": a fade value");
    verdict.Rows = QStringLiteral("%1 field %2 stored \"%3\", allowed {\"%4\"}; history:")
                       .arg(Entity.front().isDigit() ? QStringLiteral("file ") + Entity : Entity)
                       .arg(Field, Stored, allowed.join(u"\", \""));
    for (const TEdit &e : edits + renames(Entity, Field))
      verdict.Rows += QStringLiteral("\n      ws%1 step %2 %3 \"%4\" ticks %5..%6 told %7")
                          .arg(e.Workstation)
                          .arg(e.Step)
                          .arg(e.Op, e.Value)
                          .arg(e.Start)
                          .arg(e.End)
                          .arg(toldText(e.Told));
    return verdict;
  }

  /// Whether an edit's value is the stored one. A reference picked from a list is stored as
  /// "#<identifier>|<name>": an edit that picked the row ("#<identifier>|<name as listed>") is
  /// judged by the row, or by its name when that row was deleted before the save (the save then
  /// stores the row of that name); one that typed a name by the name (whatever the case).
  static bool sameValue(const QString &Edit, const QString &Stored, bool CaseBlind) {
    if (Stored.startsWith(u'#') && Stored.contains(u'|')) {
      if (Edit.startsWith(u'#')) {
        if (Edit.section(u'|', 0, 0) == Stored.section(u'|', 0, 0))
          return true;
        const QString listed = Edit.section(u'|', 1);
        return !listed.isEmpty() && collationKey(listed) == collationKey(Stored.section(u'|', 1));
      }
      const QString name = Stored.section(u'|', 1);
      return Edit == kNull ? name.isEmpty() : collationKey(Edit) == collationKey(name);
    }
    // A typed name is the row its column holds equal to it: in any case and spelling.
    return CaseBlind ? collationKey(Edit) == collationKey(Stored) : Edit == Stored;
  }

  static QString toldText(TTold Told) {
    switch (Told) {
    case TTold::InFlight: return QStringLiteral("in flight");
    case TTold::Saved: return QStringLiteral("saved");
    case TTold::Refused: return QStringLiteral("refused");
    case TTold::InDoubt: return QStringLiteral("in doubt");
    }
    return {};
  }

private:
  static QString keyOf(const QString &Entity, const QString &Field) { return Entity + u':' + Field; }
  /// Renames are kept under a key no file's or row's field has.
  static QString renamesOf(const QString &Field) { return QStringLiteral("renames of ") + Field; }
  /// The renames a file's field of that reference may show (a row of another table has none).
  QList<TEdit> renames(const QString &Entity, const QString &Field) const {
    return !Entity.isEmpty() && Entity.front().isDigit() ? FEdits.value(keyOf(renamesOf(Field), QString()))
                                                         : QList<TEdit>{};
  }
  static bool covers(const TFolderRead &Read, const QString &Folder) {
    if (Folder.isEmpty())
      return false;
    const QString folder = folderKey(Folder);
    return Read.Recurse ? folder.startsWith(Read.Folder) : folder == Read.Folder;
  }

  mutable std::mutex FMutex;
  QHash<QString, QList<TEdit>> FEdits;
  QList<TFolderRead> FReads;
  QSet<int> FDeletedAlone;
  int FEpoch = 0;
};

}  // namespace talvenor::test::station
