// Writing a file group: one update of the marked columns for every file, checked row by row.
#include "base/BaseSession.h"
#include "base/BaseFileGroup.h"
#include "base/BaseFileGroupPrivate.h"

void talvenor::base::saveFileGroup(TBaseSession &Connection, TBaseFileGroup &Group) {
  Group.CheckFiles();
  TDBQuery &query = Connection.Query();
  TBaseWrite write(Connection);
  if (!Group.FillQuery(query))
    return;
  query.Execute();
  // A file another client deleted must not pass as saved. The count is a locking read: it sees
  // the rows as they are now, where a plain read would see the snapshot an earlier read of the
  // transaction (the lookup of a reference name) fixed, deleted rows and all. The updated rows
  // are locked already: the rows it finds are the rows the update matched.
  const TIntList ids = Group.FileIDs();
  query.SetSQL(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `File_Id` IN (") +
               ids.GetSeparatedList(QStringLiteral(",")) + QStringLiteral(") FOR UPDATE"));
  query.Execute();
  const qint64 matched = query.Eof() ? 0 : query.Value(0).toLongLong();
  query.Close();
  if (matched < ids.size())
    throw Exception(QStringLiteral("%1 of the %2 files of the group no longer exist in the music base; "
                                   "nothing was changed")
                        .arg(ids.size() - matched)
                        .arg(ids.size()));
  write.Commit();
}
