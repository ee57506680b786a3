/*
 * Keeps property lists by data type and moves them between memory and their ini files. FData owns
 * the entries and FHash finds them, so both must change together. InitData() fills the registry,
 * and loading and saving work on what it registered. A load, on the calling thread or a worker,
 * ends with the after-load and update hooks run through ThreadUtil.Synchronize. Saving and the
 * disk-change handler pause the folder monitor while they work.
 */
#include "config/Class_CommonData.h"

#include "config/Class_Debug.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "foundation/Exception_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Thread_Functions.h"

#include <QDir>

TCommonData::TCommonData() : DiskMonitor(std::make_unique<TDiskMonitor>()) {
  DiskMonitor->Recursive = true;
  DiskMonitor->EventTypes = {TChangeEventType::ctCreate,     TChangeEventType::ctDelete,
                             TChangeEventType::ctRenameItem, TChangeEventType::ctRmDir,
                             TChangeEventType::ctUpdateDir,  TChangeEventType::ctUpdateItem,
                             TChangeEventType::ctUpdateFile};
  DiskMonitor->Interval = 30000;
  DiskMonitor->IntervalAuto = 2000;
  DiskMonitor->SetFilter(cefPreferFolder);
  DiskMonitor->OnChange = [this](TDiskMonitor *sender, const TChangeEvent &event) {
    DoDiskMonitorChange(sender, event);
  };
  // The monitor starts paused. Save() puts back the state it finds, so it does not start the
  // monitor by itself.
  DiskMonitor->Pause();
}

// Within a destructor the virtual ClearData() resolves to this class's version, so a derived class
// has to release its own data in its own destructor.
TCommonData::~TCommonData() {
  ClearData();
  DiskMonitor.reset();
}

// The type is tested before Editable, so an unsupported type raises even for a read-only call.
// Value changes only after a confirmed name that is not blank; every other way out leaves it as it
// was.
bool TCommonData::Dialog(QObject *AOwner, TDataType DataType, TBasicProp &Value, bool Editable) {
  auto *item = dynamic_cast<TBasicIDProp *>(&Value);
  if (DataType != dtFade || !item)
    throw EDataError(QStringLiteral("Data.Dialog(") + DataTypeName(DataType) + QStringLiteral(") is not implemented!"));
  // A fade preset is named here; its values are edited in the fade editor.
  if (!Editable)
    return false;
  QString name = item->ID();
  if (!TSettingsUi::InputText(AOwner, LangText(QStringLiteral("Data_Fade")), LangText(QStringLiteral("Data_FadeName")),
                              name))
    return false;
  name = name.trimmed();
  if (name.isEmpty())
    return false;
  item->SetID(name);
  return true;
}

void TCommonData::registerList(TDataType ADataType, std::unique_ptr<TPropList> AList, const QString &AFileName,
                               bool AThreadLoad) {
  // Registering a type again frees the old entry together with its list, so references from Get()
  // and list pointers taken earlier become invalid.
  if (auto *old = FHash.value(ADataType)) {
    std::erase_if(FData, [old](const auto &entry) { return entry.get() == old; });
    FHash.remove(ADataType);
  }
  auto entry = std::make_unique<TRegisteredList>();
  entry->DataType = ADataType;
  entry->List = std::move(AList);
  entry->FileName = AFileName;
  entry->ThreadLoad = AThreadLoad;
  // The raw pointer is taken before the move, which leaves entry empty. Growing FData moves only
  // the owning pointers, so the addresses in FHash hold.
  FHash.insert(ADataType, entry.get());
  FData.push_back(std::move(entry));
}

void TCommonData::InitData() {
  ClearData();
  // Without settings the file name is empty; the list then works in memory, as Load() refuses it
  // and Save() writes nothing.
  Users = Register(dtUser, std::make_unique<TUserPropList>(), SettingsPtr() ? Settings().Ini_Users : QString());
}

TRegisteredList &TCommonData::Get(TDataType ADataType) const {
  TRegisteredList *entry = FHash.value(ADataType);
  if (!entry)
    throw EDataError(QStringLiteral("Data not found. DataType = ") + DataTypeName(ADataType));
  return *entry;
}

void TCommonData::ClearData() {
  // The hash goes first because its pointers lead into the entries that FData frees next.
  FHash.clear();
  FData.clear();
  Users = nullptr;
}

// Empties the list but leaves it registered, so pointers to the list stay valid. An unregistered
// type is ignored.
void TCommonData::ClearData(TDataType DataType) {
  if (auto *entry = FHash.value(DataType))
    entry->List->Clear();
}

// True means that a load was started, not that it succeeded: loadStep() shows errors itself, and a
// threaded load may still be running on return.
bool TCommonData::Load(TDataType DataType) {
  if (!IsDataInited() || !IsRegistered(DataType))
    return false;
  TRegisteredList &entry = Get(DataType);
  if (entry.FileName.isEmpty())
    return false;
  // The users are read once: the administrator added after loading must not be lost.
  if (DataType == dtUser && !entry.List->IsEmpty())
    return false;
  if (entry.ThreadLoad) {
    // Marked before the worker starts, so the list does not look ready in the gap until loadStep()
    // runs.
    entry.List->IsLoading = true;
    ThreadUtil.Run([this, DataType] { loadStep(DataType); });
  } else {
    loadStep(DataType);
  }
  return true;
}

void TCommonData::loadStep(TDataType DataType) {
  TRegisteredList &entry = Get(DataType);
  entry.List->IsLoading = true;
  try {
    // The old items go before reading, so a failed load does not bring them back. The hooks below
    // run after a failure too.
    entry.List->Clear();
    entry.List->LoadFromPath(entry.FileName, false);
  } catch (...) {
    ExceptionUtil.Details(QStringLiteral("File: ") + entry.FileName);
    ExceptionUtil.Show(nullptr, std::current_exception());
  }
  entry.List->IsLoading = false;
  TDebug::Log(QStringLiteral("CommonData.Load"), {DataTypeName(DataType)}, QString::number(entry.List->Count()));
  ThreadUtil.Synchronize([this, DataType] {
    DoAfterLoad(DataType);
    Update(DataType);
  });
}

void TCommonData::LoadAll() {
  LoadDefaultData();
  // The types are copied first, because Load() runs hooks, and one that registers a list would
  // change FData during the loop.
  QList<TDataType> types;
  for (const auto &entry : FData)
    types << entry->DataType;
  for (TDataType type : types)
    Load(type);
}

void TCommonData::LoadDefaultData() {
  const TSettings *settings = SettingsPtr();
  if (!settings || !TFileUtil::FolderExists(settings->Folder_Data))
    return;
  const QDir defaults(settings->Folder_Default_Ini);
  for (const QString &name : defaults.entryList({QStringLiteral("*.ini")}, QDir::Files)) {
    const QString target = settings->Folder_Ini + name;
    if (!QFileInfo::exists(target))
      TFileUtil::CopyFile(defaults.filePath(name), target);
  }
}

void TCommonData::Save(TDataType DataType) {
  TRegisteredList &entry = Get(DataType);
  // The pause keeps the list's own write from being reported as a change on disk. A monitor that
  // was already paused, as inside DoDiskMonitorChange(), stays paused.
  const bool wasPaused = DiskMonitor->Paused();
  DiskMonitor->Pause();
  try {
    if (!entry.FileName.isEmpty())
      entry.List->SaveToPath(entry.FileName);
  } catch (...) {
    if (!wasPaused)
      DiskMonitor->Resume();
    throw;
  }
  if (!wasPaused)
    DiskMonitor->Resume();
}

void TCommonData::SaveAll() {
  // An exception from one list reaches the caller and leaves the lists after it unsaved.
  for (const auto &entry : FData)
    Save(entry->DataType);
}

void TCommonData::Swap(TDataType DataType, int FromIndex, int ToIndex) {
  List(DataType).Exchange(FromIndex, ToIndex);
  Save(DataType);
}

void TCommonData::CheckAdmin() {
  if (!Users || Users->FindAdmin() || !SettingsPtr())
    return;
  auto admin = std::make_unique<TUserProp>();
  admin->Assign(*Settings().UserAdmin);
  // The administrator is added in memory only; nothing is saved here.
  Users->Add(std::move(admin));
}

void TCommonData::DoDiskMonitorChange(TDiskMonitor *Sender, const TChangeEvent &Event) {
  DiskMonitor->Pause();
  try {
    DoDiskChange(Sender, Event);
  } catch (...) {
    DiskMonitor->Resume();
    throw;
  }
  DiskMonitor->Resume();
}

void TCommonData::DoUpdate(TDataType DataType) {
  TPropList &list = List(DataType);
  list.Sort();
  list.Update();
  ThreadUtil.Synchronize([this, DataType] { Update(DataType); });
}

void TCommonData::UpdateDefault(TDataType DataType, TBasicProp *Item) { List(DataType).SetDefault(Item); }

void TCommonData::RenameID(TDataType DataType, TBasicProp *Item, const TDataID &OldID) {
  // With OldID "a" and the current ID "b" the hook gets ("a", "b"); with an empty OldID it gets
  // ("b", ""), which means deleted. An unchanged ID is not announced, but the index is rebuilt all
  // the same.
  auto *item = dynamic_cast<TBasicIDProp *>(Item);
  if (!item)
    return;
  if (OldID.isEmpty())
    DoRenameID(DataType, item->ID(), TDataID());
  else if (item->ID() != OldID)
    DoRenameID(DataType, OldID, item->ID());
  if (auto *ids = dynamic_cast<TIDPropList *>(&List(DataType)))
    ids->UpdateHash();
}
