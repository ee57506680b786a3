#pragma once

// The program's global data object: the registry of ini-backed lists (config/Class_CommonData.h)
// plus the music base: its session and the in-memory lists of its tables, their loading at
// login and the mirror of the profile's folders in the base's table `Storage`.
//
// It lives in its own library (data/, above base/ and config/) because it needs both: base/ links
// config's database layer, so config/ cannot know the base's record classes. config/ sees the
// object as the TCommonDataMedia of Class_Globals.h; code above base/ reaches it typed through
// Data().
//
// Main thread, as BaseSession is: an add or a sync works on a session of its own on its worker (see
// base/BaseSession.h), and the tables it inserted into have their lists reloaded here, on the
// main thread, through BaseSession's insert notifier.

#include "base/BaseArtist.h"
#include "base/BaseDataList.h"
#include "base/BaseFade.h"
#include "base/BasePartition.h"
#include "base/BaseReference.h"
#include "base/BaseSession.h"
#include "base/BaseSearchTemplate.h"
#include "base/BaseTableType.h"
#include "config/Class_CommonData_Media.h"

#include <QString>
#include <QStringList>

#include <memory>

class TData : public TCommonDataMedia {
public:
  /// Makes the session and the lists, installs the session's insert notifier, the settings'
  /// right check (AllowAction) and the session the about box reads.
  TData();
  /// Frees the session first, then the lists; removes what the constructor installed.
  ~TData() override;

  /// The workstation's session with the music base (owned). Main thread.
  std::unique_ptr<TBaseSession> BaseSession;

  // The lists of the music base tables, all owning their records.
  std::unique_ptr<TBaseFadeList> BaseFadeList;
  std::unique_ptr<TBaseAlbumList> BaseAlbumList;
  std::unique_ptr<TBaseArtistList> BaseArtistList;
  std::unique_ptr<TBaseComposerList> BaseComposerList;
  std::unique_ptr<TBaseCountryList> BaseCountryList;
  std::unique_ptr<TBaseInfoList> BaseInfoList;
  std::unique_ptr<TBaseMoodList> BaseMoodList;
  std::unique_ptr<TBaseProducerList> BaseProducerList;
  std::unique_ptr<TBaseRateList> BaseRateList;
  std::unique_ptr<TBaseStyleList> BaseStyleList;
  std::unique_ptr<TBaseSexList> BaseSexList;
  std::unique_ptr<TBaseTypeList> BaseTypeList;
  std::unique_ptr<TBaseTempoList> BaseTempoList;
  std::unique_ptr<TBaseTextAuthorList> BaseTextAuthorList;
  std::unique_ptr<TBasePartitions> BasePartitions;

  // Search templates
  /// The user's search templates (Settings().Ini_Search_Template), read at the end of
  /// LoadAllBaseData and written first by SaveAllBaseData, unless the file could not be read.
  std::unique_ptr<TBaseSearchTemplateList> BaseSearchTemplateList = std::make_unique<TBaseSearchTemplateList>();

  /// The list of a table; none for tblNone, tblFile and tblUser.
  TBaseDataListCommon *BaseDataFromTable(TBaseTableType Table) const;
  /// Reloads the table's list from the base (nothing for a table without one).
  void LoadBaseData(TBaseTableType Table);
  /// LoadBaseData for every table from tblFile to tblProducer: fifteen lists.
  void LoadAllTables();

  /// After a login: the data and ini folders back from `Storage` (newer local files kept), the
  /// main ini file reread, Upgrade, LoadAllTables.
  void LoadAllBaseData();
  /// The data folder (top level, "Version.ini" only) and the ini folder (recursive) into
  /// `Storage`, both aliases replaced in one write (TBaseWrite: refused whole when the base was
  /// replaced since the login). Nothing when the base has no `Storage`, nor after the session
  /// was told to log in again (MustLogInAgain).
  void SaveAllBaseData();
  /// The music base upgrade (TBaseDataUpgrade) with backups allowed.
  void Upgrade();

  /// Answers false: no media item is looked up in the music base.
  virtual bool GetBaseMedia(const QString &FilePath, QObject *Media);
};

/// The mirror of a profile's folders in the base's table `Storage` (the version file of
/// DataFolder, IniFolder's files but the private ones), both aliases replaced in one write that is
/// refused whole when the base was replaced since Base's login.
void MirrorFoldersToStorage(TBaseSession &Base, const QString &DataFolder, const QString &IniFolder);

/// The global data object; raises when there is none (before start-up made it, after exit freed
/// it) or when the global object is not a TData.
TData &Data();
/// The global data object, or none.
TData *DataOrNull();

/// The one way on for a workstation told to log in again (its base replaced or its user deleted on
/// another workstation: the session's MustLogInAgain): Text is said, naming as not saved NotSaved
/// and the edits the shown windows still hold (TSettingsUi::EditsHeld), and the program goes to
/// the login page, closing those windows. False, and nothing said, when the session was not told.
bool LogInAgainIfTold(QObject *Owner, const QString &Text, QStringList NotSaved = {});
