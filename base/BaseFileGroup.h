#pragma once

// Several files of the music base edited at once: the values they share (CommonFile), the files
// (BaseFiles) and the one UPDATE that writes the values the user changed into every file.
//
// Commonness: a value of CommonFile is common (IsCommon) only when every file holds the same
// value, null included, for every column the update can write (and for the name and fade name
// the editor shows). The editor sets IsMarked on the values the user changed; FillQuery writes
// exactly those.
//
// Saving: TBaseRecords::SaveBaseData runs FillQuery (nothing when it answers false), checks
// that every file's row was matched, and rolls back otherwise. Threads: one thread at a time, as
// the files it holds.

#include "base/BaseFile.h"
#include "foundation/Nullable.h"

/// The group cannot be written (a file without identifier); raised before any statement.
TALVENOR_DECLARE_EXCEPTION(EBaseFileGroupError, Exception);

class TBaseFileGroup : public TBaseData {
  TALVENOR_DATA_OBJECT(TBaseFileGroup)
public:
  /// The common values: the first file's values, IsCommon cleared where another file differs.
  TBaseFile CommonFile;
  /// The files in the order they were added. Not owned: they must outlive the group.
  TBaseFileRefList BaseFiles;

  TBaseFileGroup();
  /// Frees CommonFile and the list, never the files.
  ~TBaseFileGroup() override;
  TBaseFileGroup(const TBaseFileGroup &) = delete;
  TBaseFileGroup &operator=(const TBaseFileGroup &) = delete;

  /// Appends a file (not owned). The first file's values become CommonFile's, flags included;
  /// each later one clears IsCommon of every value it does not share.
  void AddFile(TBaseFile &AFile);

  /// Raises EBaseFileGroupError when the group cannot be written: a file without identifier
  /// (never stored). FillQuery calls it first; SaveBaseGroup calls it before its first statement.
  void CheckFiles() const;
  /// Fade_Id takes part in the update: its DBID is marked and, for a personal fade, the group
  /// holds one file (a personal fade row belongs to one file).
  bool WritesFade() const;
  /// The personal fade rows the update frees: when WritesFade, the distinct identifiers of the
  /// files' personal fades, never the row the update sets; else none.
  TIntList FreedPersonalFadeIDs() const;
  /// The distinct identifiers of the files, in list order.
  TIntList FileIDs() const;

  /// Writes "UPDATE `File` SET c= :c, ... where `File_Id` in (ids)" with one parameter per
  /// marked column, in a fixed column order; false with no files or nothing marked. Raises as
  /// CheckFiles. File_UseTime is 1 or 0, never NULL.
  bool FillQuery(TDBQuery &Query) override;
};
