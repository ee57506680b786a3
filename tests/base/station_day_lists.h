#pragma once

// A workstation's lists of names, as its data object holds them: read at the login, read again on
// the workstation's own session when it is told that a write inserted names. After every step they
// are compared with the base: a list may lack names others made meanwhile, but it offers no name
// the base never stored.

#include "base/BaseDataList.h"
#include "base/BaseRecords.h"
#include "base/BaseSession.h"
#include "tests/base/station_day_checks.h"
#include "tests/base/station_day_ledger.h"

#include <QHash>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace talvenor::test::station {

inline const QString kListsAsStored = QStringLiteral(
    "a workstation's list offers no name the base never stored: no row a rolled-back write made, no name "
    "a row does not hold that no step changed");

class TWorkstationLists {
public:
  /// RestoreEdges counts the replacements' edges (TStation::RestoreEdges): a list read in one
  /// stretch between them is of that base. Checker: the workstation's own, as another workstation
  /// reads the base.
  TWorkstationLists(const std::atomic<int> &ARestoreEdges, TTicks &ATicks, const TLedger &ALedger,
                    TDBConnection &AChecker)
      : FRestoreEdges(ARestoreEdges), FTicks(ATicks), FLedger(ALedger), FChecker(AChecker) {}

  /// As the data object does on the thread that drives Session: its lists read again when told.
  /// A call from another thread (told on the main thread) is read again after the step.
  void Install(TBaseSession &Session) {
    FSession = &Session;
    FThread = std::this_thread::get_id();
    Session.SetUpdateIDNotifier([this](TBaseTableType Table) {
      if (std::this_thread::get_id() == FThread) {
        load(Table);
        return;
      }
      std::lock_guard lock(FToldMutex);
      FToldElsewhere.insert(int(Table));
    });
  }
  bool Installed() const { return FSession != nullptr; }

  /// After a step, on the workstation's thread: a new login reads every list (the program started
  /// anew), then each list of this base is compared with the rows the base holds now.
  void Check(qint64 LoginTick, const TReport &Report) {
    if (!FSession)
      return;
    if (LoginTick != FLoginTick) {
      FLoginTick = LoginTick;
      for (TBaseTableType table : tables())
        load(table);
    }
    std::set<int> told;
    {
      std::lock_guard lock(FToldMutex);
      told.swap(FToldElsewhere);
    }
    for (int table : told)
      load(TBaseTableType(TBaseTableType::Value(table)));
    compare(Report);
  }

private:
  /// The tables whose names the file window makes by name: their rows are deleted only with the
  /// whole base, so a listed row the base lacks was never stored.
  static const std::vector<TBaseTableType> &tables() {
    static const std::vector<TBaseTableType> list{tblAlbum,    tblArtist, tblComposer, tblCountry,   tblInfo,
                                                  tblProducer, tblSex,    tblType,     tblTextAuthor};
    return list;
  }
  struct TList {
    std::unique_ptr<TBaseDataListCommon> Names;
    int Edges = -1;  ///< the replacements' count it was read in; -1: across a replacement
    qint64 Tick = 0;
  };
  static std::unique_ptr<TBaseDataListCommon> make(TBaseTableType Table) {
    switch (Table) {
    case tblAlbum: return std::make_unique<TBaseAlbumList>();
    case tblArtist: return std::make_unique<TBaseArtistList>();
    case tblComposer: return std::make_unique<TBaseComposerList>();
    case tblCountry: return std::make_unique<TBaseCountryList>();
    case tblInfo: return std::make_unique<TBaseInfoList>();
    case tblProducer: return std::make_unique<TBaseProducerList>();
    case tblSex: return std::make_unique<TBaseSexList>();
    case tblType: return std::make_unique<TBaseTypeList>();
    case tblTextAuthor: return std::make_unique<TBaseTextAuthorList>();
    default: return {};
    }
  }
  /// Read through the workstation's session, wherever it stands: inside a write's transaction it
  /// sees that write's own rows, as the data object would.
  void load(TBaseTableType Table) {
    auto names = make(Table);
    if (!names)
      return;
    TList &list = FLists[int(Table)];
    const int edges = FRestoreEdges;
    const qint64 tick = FTicks.Next();
    try {
      TBaseRecords(*FSession).LoadBaseDataList(*names);
    } catch (const std::exception &) {
      // A list the data object could not read keeps nothing the check could judge.
      list = {};
      return;
    }
    list.Names = std::move(names);
    list.Edges = edges % 2 == 0 && FRestoreEdges == edges ? edges : -1;
    list.Tick = tick;
  }
  void compare(const TReport &Report) {
    const int edges = FRestoreEdges;
    if (edges % 2 != 0)
      return;
    std::map<int, QHash<int, QString>> stored;
    auto lock = FChecker.Lock();
    FChecker.ExecuteRaw("START TRANSACTION WITH CONSISTENT SNAPSHOT");
    for (TBaseTableType table : tables()) {
      const QString name = TBaseTableType::GetTableName(table);
      for (const QStringList &r :
           readRows(FChecker, QStringLiteral("SELECT `%1_Id`, `%1_Name` FROM `%1`").arg(name), 2))
        stored[int(table)].insert(r[0].toInt(), r[1]);
    }
    FChecker.ExecuteRaw("COMMIT");
    const qint64 now = FTicks.Next();
    // A replacement that began while the base was read may have swapped the tables under it.
    if (FRestoreEdges != edges)
      return;
    for (TBaseTableType table : tables()) {
      const TList &list = FLists[int(table)];
      if (!list.Names || list.Edges != edges)
        continue;
      const QString name = TBaseTableType::GetTableName(table);
      const QHash<int, QString> &rows = stored[int(table)];
      for (int i = 0; i < list.Names->Count(); ++i) {
        const TBaseData *item = list.Names->Items(i);
        const int id = item->DBID.AsInteger();
        const QString listed = item->Name.AsString();
        const auto row = rows.constFind(id);
        if (row == rows.cend())
          Report(kListsAsStored,
                 QStringLiteral("%1 %2 \"%3\" is listed; the base holds no such row").arg(name).arg(id).arg(listed));
        else if (*row != listed &&
                 !FLedger.MayHaveChanged(rowEntity(name, id), name + QStringLiteral("_Name"), list.Tick, now))
          Report(kListsAsStored, QStringLiteral("%1 %2 is listed as \"%3\"; the base holds \"%4\", which no step wrote")
                                     .arg(name)
                                     .arg(id)
                                     .arg(listed, *row));
      }
    }
  }

  const std::atomic<int> &FRestoreEdges;
  TTicks &FTicks;
  const TLedger &FLedger;
  TDBConnection &FChecker;
  TBaseSession *FSession = nullptr;
  std::thread::id FThread;
  qint64 FLoginTick = -1;
  std::map<int, TList> FLists;
  std::mutex FToldMutex;
  std::set<int> FToldElsewhere;
};

}  // namespace talvenor::test::station
