// Saving a group of files edited at once: their references, the one update and the personal
// fades the update frees, in one transaction.
#include "base/BaseFileStore.h"
#include "base/BaseRecords.h"
#include "base/BaseReferenceLookup.h"
#include "base/BaseReferenceNameLock.h"

#include "base/BaseFileGroup.h"
#include "base/BaseFilePrivate.h"

void TBaseFileStore::SaveBaseGroup(TBaseFileGroup &BaseGroup) {
  auto lock = FSession.Lock();
  // Resolving names fills the group's identifiers, some of rows its own write makes: the run's
  // journal puts them back when the server gives the run up, before it runs once more.
  RunBaseWriteLockingFirst(FSession, [&] { saveBaseGroupOnce(BaseGroup); });
}

void TBaseFileStore::saveBaseGroupOnce(TBaseFileGroup &BaseGroup) {
  auto lock = FSession.Lock();
  BaseGroup.CheckFiles();
  // Names typed for the group are found or made under the names' lock, taken before the rows'.
  // The columns the group writes: only their names are looked up and locked.
  QSet<QString> written;
  talvenor::base::forEachFileReference([&](auto Member, const QString &Column) {
    if (Column == talvenor::base::filecol::FadeId ? BaseGroup.WritesFade()
                                                  : (BaseGroup.CommonFile.*Member).DBID.IsMarked)
      written.insert(Column);
  });
  const std::vector<const TBaseData *> typed = ResolvedNames(BaseGroup.CommonFile, &written);
  const TReferenceNameLock names(FSession, FSession.InTransaction() ? std::vector<const TBaseData *>{} : typed,
                                 TReferenceNameLock::TNameUse::Referred);
  TBaseWrite write(FSession);
  LockFileRows(BaseGroup.FileIDs());
  // The personal fades the files give up: those their rows name now (another workstation may
  // have given one a fade of its own since the list was read), and those the list read.
  QList<int> freed;
  if (BaseGroup.WritesFade()) {
    freed = lockNamedPersonalFades(BaseGroup.FileIDs());
    for (const int id : BaseGroup.FreedPersonalFadeIDs())
      if (!freed.contains(id))
        freed << id;
  }
  UpdateFileIDs(BaseGroup.CommonFile, &typed);
  confirmReferences(BaseGroup.CommonFile, written, FSession.InTransaction() ? std::vector<const TBaseData *>{} : typed);
  TBaseRecords(FSession).SaveBaseData(BaseGroup);
  // Only after the files no longer name them can the fade rows go; the kept one stays named.
  dropUnnamedPersonalFades(freed);
  write.Commit();
}
