#pragma once

// The registry of the lists that live in ini files or folders of the profile, keyed by TDataType:
// loading (optionally on a worker thread), saving, the rename, update and default-item steps of
// every change, and a folder monitor. The commands that ask the user (add, copy, edit, delete,
// clear, the record combo box) live in config/gui/CommonData_Gui.h and drive these steps.
//
// Main thread, except the loading step of a list registered with ThreadLoad (none here), which runs
// on a worker while the list is marked as loading.

#include "config/Class_DataType.h"
#include "config/Class_UserProp.h"
#include "foundation/Class_DiskMonitor.h"
#include "foundation/DataLists.h"

#include <QHash>

#include <memory>
#include <vector>

/// One registered list.
struct TRegisteredList {
  TDataType DataType = dtUser;
  std::unique_ptr<TPropList> List;
  /// The file, or the folder, the list is loaded from and saved to.
  QString FileName;
  bool ThreadLoad = false;
};

TALVENOR_DECLARE_EXCEPTION(EDataError, Exception);

class TCommonData {
public:
  std::unique_ptr<TDiskMonitor> DiskMonitor;
  /// The local users (owned through their entry); none before InitData.
  TUserPropList *Users = nullptr;

  TCommonData();
  virtual ~TCommonData();
  TCommonData(const TCommonData &) = delete;
  TCommonData &operator=(const TCommonData &) = delete;

  /// The editor of one item; true when confirmed. A fade preset asks its name; other types have
  /// no editor here and raise "Data.Dialog(<type>) is not implemented!".
  virtual bool Dialog(QObject *AOwner, TDataType DataType, TBasicProp &Value, bool Editable);
  virtual void DoAfterAdd(TDataType, TBasicProp *) {}
  virtual void DoChanged(TDataType, TBasicProp *) {}
  virtual void DoAfterEdit(TDataType, TBasicProp *) {}
  virtual void DoAfterLoad(TDataType) {}
  virtual void DoBeforeAdd(TDataType, TBasicProp *) {}
  virtual void DoBeforeEdit(TDataType, TBasicProp *) {}
  virtual void DoDelete(TDataType, TBasicProp *) {}
  virtual void DoDiskChange(TDiskMonitor *, const TChangeEvent &) {}
  virtual void DoRenameID(TDataType, const TDataID &, const TDataID &) {}
  /// Empties the registry, then registers the users on the settings' "Users.ini".
  virtual void InitData();
  virtual void LoadAll();
  /// Copies the default ini files the ini folder lacks (never overwriting).
  virtual void LoadDefaultData();
  virtual void Save(TDataType DataType);
  virtual void SaveAll();
  virtual void Swap(TDataType DataType, int FromIndex, int ToIndex);
  /// Called on the main thread after every change and load.
  virtual void Update(TDataType) {}

  /// The entry; "Data not found. DataType = <type>" for an unregistered type.
  TRegisteredList &Get(TDataType ADataType) const;
  TPropList &List(TDataType ADataType) const { return *Get(ADataType).List; }
  QString FileName(TDataType DataType) const { return Get(DataType).FileName; }
  bool IsRegistered(TDataType ADataType) const { return FHash.contains(ADataType); }
  bool IsDataInited() const { return !FData.empty(); }
  /// Empties the registry, freeing the entries and their lists.
  virtual void ClearData();
  void ClearData(TDataType DataType);
  /// False before InitData, for an empty file name, and for users already loaded.
  bool Load(TDataType DataType);
  /// Adds a copy of the settings' administrator when no user is one.
  void CheckAdmin();
  void DoDiskMonitorChange(TDiskMonitor *Sender, const TChangeEvent &Event);

  /// Sorts, runs the list's update hook, then Update on the main thread.
  void DoUpdate(TDataType DataType);
  /// Hands the changed item (none after a delete) to the list's default-item rule.
  void UpdateDefault(TDataType DataType, TBasicProp *Item);
  /// Announces a renamed (or, with an empty OldID, deleted) identified item and re-indexes.
  void RenameID(TDataType DataType, TBasicProp *Item, const TDataID &OldID);

protected:
  /// Registers a list (the registry owns it) and answers it typed.
  template <typename L>
  L *Register(TDataType ADataType, std::unique_ptr<L> AList, const QString &AFileName, bool AThreadLoad = false) {
    L *list = AList.get();
    registerList(ADataType, std::move(AList), AFileName, AThreadLoad);
    return list;
  }

private:
  void registerList(TDataType ADataType, std::unique_ptr<TPropList> AList, const QString &AFileName, bool AThreadLoad);
  void loadStep(TDataType DataType);

  std::vector<std::unique_ptr<TRegisteredList>> FData;
  QHash<TDataType, TRegisteredList *> FHash;
};
