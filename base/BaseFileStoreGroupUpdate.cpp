// Writing a file group: one update of the marked columns for every file, checked row by row.
#include "base/BaseSession.h"
#include "base/BaseFileGroup.h"
#include "base/BaseFileGroupPrivate.h"
#include "foundation/Language_Functions.h"

#include <QSet>
#include <QStringList>

void talvenor::base::saveFileGroup(TBaseSession &Session, TBaseFileGroup &Group) {
  Group.CheckFiles();
  TDBQuery &query = Session.Query();
  TBaseWrite write(Session);
  if (!Group.FillQuery(query))
    return;
  query.Execute();
  // A file another client deleted must not pass as saved. The count is a locking read: it sees
  // the rows as they are now, where a plain read would see the snapshot an earlier read of the
  // transaction (the lookup of a reference name) fixed, deleted rows and all. The updated rows
  // are locked already: the rows it finds are the rows the update matched. Read by the key: in a
  // base of a few files the server would rather walk a whole index, locking every other file.
  const TIntList ids = Group.FileIDs();
  query.SetSQL(QStringLiteral("SELECT `File_Id` FROM `File` WHERE `File_Id` IN (") +
               ids.GetSeparatedList(QStringLiteral(",")) + QStringLiteral(") ORDER BY `File_Id` FOR UPDATE"));
  query.Execute();
  QSet<int> present;
  for (; !query.Eof(); query.Next())
    present.insert(query.Value(0).toInt());
  query.Close();
  if (present.size() < ids.size()) {
    // Said in the user's language, naming the files: the user looks for them in the list.
    QStringList gone;
    for (int i = 0; i < Group.BaseFiles.Count(); ++i)
      if (const TBaseFile *file = Group.BaseFiles.Items(i);
          !present.contains(file->DBID.AsInteger()) && !gone.contains(file->FullFileName()))
        gone << file->FullFileName();
    throw Exception(LangFormat(QStringLiteral("Error.Group.FilesGone"), int(ids.size() - present.size()),
                               int(ids.size()), gone.join(QStringLiteral("\n"))));
  }
  write.Commit();
}
