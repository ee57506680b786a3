// Saving a group of files edited at once: their references, the one update and the personal
// fades the update frees, in one transaction.
#include "base/Class_Base_Connection.h"
#include "base/BaseReferenceLookup.h"

#include "base/Class_Base_File_Group.h"

void TBaseConnection::SaveBaseGroup(TBaseFileGroup &BaseGroup) {
  auto lock = Lock();
  BaseGroup.CheckFiles();
  // The personal fades the files give up; known before the update repoints them.
  const TIntList freed = BaseGroup.FreedPersonalFadeIDs();
  // Names typed for the group are found or made under the names' lock, taken before the rows'.
  const TReferenceNameLock names(*this, !InTransaction() && ResolvesNames(BaseGroup.CommonFile));
  TBaseWrite write(*this);
  UpdateFileIDs(BaseGroup.CommonFile);
  SaveBaseData(BaseGroup);
  // Only after the files no longer name them can the fade rows go; a refusal undoes the update too.
  if (!freed.isEmpty())
    DeleteBaseDataList(tblFade, freed.GetSeparatedList(QStringLiteral(",")));
  write.Commit();
}
