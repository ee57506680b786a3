/*
 * Lists the files of the chosen partitions or the hits of a search, and turns buttons, keys, drags
 * and drops into commands on them. FPartitions and FParams say what to show, FFileRows holds the
 * records, and the list view asks for cells by row number, so its row count has to follow
 * FFileRows. A load goes through LoadPartitions and UpdateFrame, a search through InitSearch and
 * RunSearch; both sort, set the row count and ask the timer for a repaint. While FBusy is set,
 * clears, loads and searches are refused, and FReadsHeld puts loads off until ReleaseReads.
 */
#include "base/BaseFileSearch.h"
#include "data/gui/Data_Gui.h"
#include "ui/Frame_BaseFileView.h"
#include "foundation/File_Functions.h"

#include "base/BaseSession.h"
#include "base/BaseFileStore.h"
#include "base/BaseFileColumns.h"
#include "base/gui/BaseFileColumnsGui.h"
#include "baseui/DragDrop_Functions.h"
#include "baseui/DragDropText.h"
#include "components/gui/KZListView.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Debug.h"
#include "foundation/Termination.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "baseui/gui/BaseUi_Data.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/ThreadTimer.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"
#include "media/Class_Media.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <unordered_set>

namespace {

// One factory for all frames, empty until SetFileEditorFactory fills it. Being local to the
// function, it is built at the first call, so it can be registered even while other global objects
// are still being set up.
TFrameBaseFileView::TFileEditorFactory &editorFactory() {
  static TFrameBaseFileView::TFileEditorFactory factory;
  return factory;
}

QAction *toolAction(QToolBar *Bar, const char *Name, const QString &Hint, const char *Theme,
                    QStyle::StandardPixmap Fallback) {
  QAction *action =
      Bar->addAction(QIcon::fromTheme(QString::fromLatin1(Theme), Bar->style()->standardIcon(Fallback)), QString());
  action->setObjectName(QString::fromLatin1(Name));
  action->setToolTip(Hint);
  return action;
}

QAction *separator(QToolBar *Bar, const char *Name) {
  QAction *action = Bar->addSeparator();
  action->setObjectName(QString::fromLatin1(Name));
  return action;
}

/// The grave-accent key: the physical key left of 1, whatever the layout makes of it (the
/// X keycode 49 there; "`" on Latin layouts, "Ё" on Russian ones).
bool isGraveKey(const QKeyEvent *Event) {
  constexpr quint32 GraveScanCode = 49;
  constexpr int CyrillicIo = 0x401;
  // Qt's codes for letter keys are their Unicode capitals, hence 0x401 for Ё. Each of the three
  // tests is enough by itself, so the key is found by place or by character.
  return Event->nativeScanCode() == GraveScanCode || Event->key() == Qt::Key_QuoteLeft || Event->key() == CyrillicIo;
}

/// A copy of a partition that leans on nothing of the tree it came from.
std::unique_ptr<TBasePartition> partitionCopy(const TBasePartition &Source) {
  auto copy = std::make_unique<TBasePartition>();
  copy->Assign(Source);
  copy->ClearTree();
  return copy;
}

}  // namespace

void TFrameBaseFileView::SetFileEditorFactory(TFileEditorFactory AFactory) { editorFactory() = std::move(AFactory); }

bool TFrameBaseFileView::HasFileEditorFactory() { return static_cast<bool>(editorFactory()); }

TFrameBaseFileView::TFrameBaseFileView(QWidget *AOwner)
    : QWidget(nullptr),
      FFileRows(std::make_unique<TBaseFileList>()),
      FParams(std::make_unique<TBaseSearchParamList>()),
      FPartitions(std::make_unique<TBasePartitions>()),
      FSelectedMedias(std::make_unique<TMediaList>()) {
  setObjectName(QStringLiteral("FrameBaseFileView"));
  EmbedForm(this, AOwner, alClient);
  // Every load and search puts the rows in the sort column's order at once.
  FFileRows->SortByName = false;
  // A partition's list is long: an end asked meanwhile is not held up by the rest of it.
  FFileRows->StopAsked = [] { return TerminationAsked(); };

  ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setIconSize(QSize(20, 20));
  ToolButton_Add = toolAction(ToolBar, "ToolButton_Add", QStringLiteral("Добавить файл  с диска\n[ Ins ]"),
                              "document-new", QStyle::SP_FileIcon);
  ToolButton_AddFolder =
      toolAction(ToolBar, "ToolButton_AddFolder", QStringLiteral("Добавить каталог с диска\n[ Shift + Ins ]"),
                 "folder-new", QStyle::SP_FileDialogNewFolder);
  ToolButton_Delete = toolAction(ToolBar, "ToolButton_Delete", QStringLiteral("Удалить файлы\n[ Del ]"), "edit-delete",
                                 QStyle::SP_TrashIcon);
  Separator_1 = separator(ToolBar, "Separator_1");
  ToolButton_Edit = toolAction(ToolBar, "ToolButton_Edit", QStringLiteral("Свойства файла\n[ Enter ]"),
                               "document-properties", QStyle::SP_FileDialogDetailedView);
  Separator_3 = separator(ToolBar, "Separator_3");
  ToolButton_Headphones = toolAction(ToolBar, "ToolButton_Headphones", QStringLiteral("Воспроизвести файл\n[ ` ]"),
                                     "audio-headphones", QStyle::SP_MediaPlay);
  ToolButton_2 = separator(ToolBar, "ToolButton_2");
  ToolButton_SelectNonExistent =
      toolAction(ToolBar, "ToolButton_SelectNonExistent", QStringLiteral("Выделить несуществующие файлы"),
                 "edit-select-all", QStyle::SP_DialogApplyButton);
  ToolButton_DeleteUnexistent = toolAction(ToolBar, "ToolButton_DeleteUnexistent",
                                           QStringLiteral("Удалить несуществующие файлы \n[ Ctrl + Del ]"),
                                           "edit-clear", QStyle::SP_DialogDiscardButton);
  Separator_2 = separator(ToolBar, "Separator_2");
  ToolButton_ReadTag =
      toolAction(ToolBar, "ToolButton_ReadTag", QStringLiteral("Загрузить информацию в базу из файлов \n[ Ctrl + R ]"),
                 "document-open", QStyle::SP_DialogOpenButton);
  ToolButton_SaveTag = toolAction(ToolBar, "ToolButton_SaveTag",
                                  QStringLiteral("Сохранить информацию из базы в теги файлов \n[ Ctrl + S ]"),
                                  "document-save", QStyle::SP_DialogSaveButton);
  ToolButton_Clear =
      toolAction(ToolBar, "ToolButton_Clear", QStringLiteral("Очистить информацию в базе\n [ Ctrl + X ]"),
                 "edit-clear-all", QStyle::SP_DialogResetButton);
  ToolButton_1 = separator(ToolBar, "ToolButton_1");
  ToolButton_Copy = toolAction(ToolBar, "ToolButton_Copy", QStringLiteral("Копировать файлы в буфер\n[ Ctrl + C ]"),
                               "edit-copy", QStyle::SP_FileLinkIcon);
  ToolButton_Paste = toolAction(ToolBar, "ToolButton_Paste", QStringLiteral("Вставить файлы из буфера\n[ Ctrl + V ]"),
                                "edit-paste", QStyle::SP_DialogYesButton);

  connect(ToolButton_Add, &QAction::triggered, this, &TFrameBaseFileView::ToolButton_AddClick);
  connect(ToolButton_AddFolder, &QAction::triggered, this, &TFrameBaseFileView::ToolButton_AddFolderClick);
  connect(ToolButton_Delete, &QAction::triggered, this, &TFrameBaseFileView::ToolButton_DeleteClick);
  connect(ToolButton_Edit, &QAction::triggered, this, &TFrameBaseFileView::ToolButton_EditClick);
  connect(ToolButton_Headphones, &QAction::triggered, this, &TFrameBaseFileView::ToolButton_HeadphonesClick);
  connect(ToolButton_SelectNonExistent, &QAction::triggered, this,
          &TFrameBaseFileView::ToolButton_SelectNonExistentClick);
  connect(ToolButton_DeleteUnexistent, &QAction::triggered, this,
          &TFrameBaseFileView::ToolButton_DeleteUnexistentClick);
  connect(ToolButton_ReadTag, &QAction::triggered, this, &TFrameBaseFileView::ToolButton_ReadTagClick);
  connect(ToolButton_SaveTag, &QAction::triggered, this, &TFrameBaseFileView::ToolButton_SaveTagClick);
  connect(ToolButton_Clear, &QAction::triggered, this, &TFrameBaseFileView::ToolButton_ClearClick);
  connect(ToolButton_Copy, &QAction::triggered, this, &TFrameBaseFileView::ToolButton_CopyClick);
  connect(ToolButton_Paste, &QAction::triggered, this, &TFrameBaseFileView::ToolButton_PasteClick);

  FileView = new TKZListView(this);
  FileView->setObjectName(QStringLiteral("FileView"));
  FileView->SetMultiSelect(true);
  FileView->SetSortEnabled(true);
  FileView->SetColumnClick(true);
  FileView->OnCellData = [this](TKZListView &, int row, int col, int tag, TKZCellParams &params) {
    FileViewCellData(row, col, tag, params);
  };
  FileView->OnColumnSort = [this](TKZListView &, const TKZListColumn *, bool) { FileViewColumnSort(); };
  connect(FileView, &QAbstractItemView::doubleClicked, this, [this] { ToolButton_EditClick(); });
  // Key presses are delivered to the list itself, mouse and drop events to its viewport, so both
  // are watched and eventFilter tells them apart.
  FileView->installEventFilter(this);
  FileView->viewport()->installEventFilter(this);
  FileView->viewport()->setAcceptDrops(true);
  FileView->setAcceptDrops(true);

  Label_Info = new QLabel(QStringLiteral("Info: "), this);
  Label_Info->setObjectName(QStringLiteral("Label_Info"));
  Label_Info->setContentsMargins(4, 2, 4, 2);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar);
  layout->addWidget(FileView, 1);
  layout->addWidget(Label_Info);

  auto *language = new TLanguage(this);
  language->setObjectName(QStringLiteral("Language1"));
  language->Section = QStringLiteral("Base.Frame.BaseFile");
  language->OnAfterLoadLanguage = [this](TLanguage *) { Language1AfterLoadLanguage(); };
  TranslateForm(this);

  FRepaintTimer = std::make_unique<TThreadTimer>(QStringLiteral("TFrameBaseFileView.FRepaintTimer"), true, 50,
                                                 [this](TThreadTimer *) { OnTimerRepaint(); });

  FileView->EnablePopup(ToolBar, true);
  // The starting order is ascending by the column with tag 3. SortColumn and SortUp read it back
  // from the view, which keeps it for the frame.
  FileView->SetSortTagDefault(3);
  FileView->SetSortTag(3);
  FileView->SetSortUp(true);
  TBaseFileColumnsView::Update(*FileView);
  // These belong to the selection model of this moment: a setModel on the view would bring a new
  // one, and the info line would stop following the selection.
  connect(FileView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateInfo(); });
  connect(FileView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateInfo(); });

  LoadInfos.SetDefault();
  SaveInfos.SetDefault();
  UpdateAddButtons();
  UpdateInfo();
}

TFrameBaseFileView::~TFrameBaseFileView() {
  // The timer first: its tick reads the rows.
  FRepaintTimer.reset();
  FTFormBaseFile.reset();
}

// ---------------------------------------------------------------------------------------------
// Properties and conditions

void TFrameBaseFileView::SetMode(TFrameBaseFileMode Value) {
  // Shows or hides the adding buttons only. Whether they are enabled also depends on the mode,
  // through CanAddFiles, so a change of mode has to be followed by UpdateAddButtons, as InitSearch
  // does.
  FMode = Value;
  const bool files = Value == fbFile;
  for (QAction *action : {ToolButton_Add, ToolButton_AddFolder, Separator_1, ToolButton_Paste})
    action->setVisible(files);
}

int TFrameBaseFileView::SortColumn() const { return FileView->SortTag(); }
void TFrameBaseFileView::SetSortColumn(int Value) { FileView->SetSortTag(Value); }
bool TFrameBaseFileView::SortUp() const { return FileView->SortUp(); }
void TFrameBaseFileView::SetSortUp(bool Value) { FileView->SetSortUp(Value); }

bool TFrameBaseFileView::IsSinglePartition() const { return FPartitions->Count() == 1; }

const TBasePartition *TFrameBaseFileView::CurrentPartition() const {
  // The pointer leads into FPartitions and must not be kept across Clear or a new load, which
  // replace the copies there.
  return IsSinglePartition() ? FPartitions->Items(0) : nullptr;
}

QString TFrameBaseFileView::AddFilesFolder() const {
  const TBasePartition *partition = CurrentPartition();
  // A folder partition offers its own folder; when that yields nothing, the folder last used is
  // taken.
  if (partition && partition->IsFolder()) {
    const QString folder = TFileUtil::GetExistingFolder(partition->Folder.AsString().trimmed());
    if (!folder.isEmpty())
      return folder;
  }
  return TFileUtil::GetExistingFolder(LastFolder);
}

bool TFrameBaseFileView::IsArchiveShown() const { return IsSinglePartition() && FPartitions->Items(0)->IsArchive(); }

bool TFrameBaseFileView::CanAddFiles(bool ShowMessage) const {
  TSettings *settings = SettingsPtr();
  // ShowMessage reaches only the check of rights. No partition, several of them, the archive or a
  // search result refuse without a message.
  if (!settings || !settings->AllowAction(urAddFile, ShowMessage))
    return false;
  return IsSinglePartition() && !IsArchiveShown() && FMode == fbFile;
}

bool TFrameBaseFileView::CanEditFiles(bool ShowMessage) const {
  TSettings *settings = SettingsPtr();
  return settings && settings->AllowAction(urEditFile, ShowMessage);
}

bool TFrameBaseFileView::CanDeleteFiles(bool ShowMessage) const {
  TSettings *settings = SettingsPtr();
  return settings && settings->AllowAction(urDelFile, ShowMessage);
}

bool TFrameBaseFileView::CheckSelection() {
  if (FileView->HasSelection())
    return true;
  TMessageBox::Warning(FileView, LangText(QStringLiteral("WarningNoFilesSelected")));
  return false;
}

TBaseFile *TFrameBaseFileView::SelectedFile() const {
  const int row = FileView->SelectedIndex();
  // The view's row count can run ahead of the records for a moment, as between a load and its
  // SetRowCount, so the row is checked against the records.
  return row >= 0 && row < FFileRows->Count() ? FFileRows->Items(row) : nullptr;
}

void TFrameBaseFileView::UpdateAddButtons() {
  const bool allowed = CanAddFiles(false);
  ToolButton_Add->setEnabled(allowed);
  ToolButton_AddFolder->setEnabled(allowed);
  // Deletes likewise follow the rights of the login (each delete asks the base again).
  const bool deletes = CanDeleteFiles(false);
  ToolButton_Delete->setEnabled(deletes);
  ToolButton_DeleteUnexistent->setEnabled(deletes);
}

// ---------------------------------------------------------------------------------------------
// Loading

void TFrameBaseFileView::Clear() {
  // A running pass may be working on these records, so they must not vanish under it. The request
  // is dropped, not remembered.
  if (FBusy) {
    TDebug::Log(QStringLiteral("File list: a clear asked while a pass runs is refused"));
    return;
  }
  FPartitions->Clear();
  FFileRows->Clear();
  // Set at once and not left to the timer, or the view could ask for cells of rows that are gone.
  FileView->SetRowCount(0);
  UpdateAddButtons();
  RepaintFrame();
}

void TFrameBaseFileView::setPartitions(const QList<const TBasePartition *> &APartitions) {
  // The old copies go first, so the pointers passed in must not come from FPartitions itself.
  FPartitions->Clear();
  for (const TBasePartition *partition : APartitions) {
    if (!partition)
      continue;
    // A partition named twice is shown once (the archive, without identifier, likewise: its
    // identifier reads as 0, which no stored partition has).
    bool known = false;
    // Partitions 5, 7 and 5 give the copies 5 and 7, in the order of their first mention.
    for (int i = 0; i < FPartitions->Count() && !known; ++i)
      known = FPartitions->Items(i)->DBID.AsInteger() == partition->DBID.AsInteger();
    if (!known)
      FPartitions->Add(partitionCopy(*partition));
  }
}

void TFrameBaseFileView::LoadPartitions(const TBasePartitions &APartitions) {
  QList<const TBasePartition *> list;
  for (int i = 0; i < APartitions.Count(); ++i)
    list.append(APartitions.Items(i));
  // The const is dropped only to reach the other overload, which makes the pointers const again
  // and copies the partitions; nothing is written through them.
  QList<TBasePartition *> mutableList;
  for (const TBasePartition *p : list)
    mutableList.append(const_cast<TBasePartition *>(p));
  LoadPartitions(mutableList);
}

void TFrameBaseFileView::LoadPartitions(const QList<TBasePartition *> &APartitions) {
  if (FBusy) {
    TDebug::Log(QStringLiteral("File list: a reload asked while a pass runs is refused"));
    return;
  }
  QList<const TBasePartition *> list;
  for (TBasePartition *p : APartitions)
    list.append(p);
  // The copies are made before the read, since UpdateFrame reads from FPartitions. While reads are
  // held the partitions change at once but the old rows stay until ReleaseReads, which then
  // selects the first row itself.
  setPartitions(list);
  UpdateFrame();
  UpdateAddButtons();
  FileView->SelectFirstIfNoSelection();
}

// Reads again whatever the frame shows, by mode. The three early exits differ: a busy frame drops
// the request, held reads note it in FReadDue for later, and search mode hands over to RunSearch,
// which sorts and repaints by itself.
void TFrameBaseFileView::UpdateFrame() {
  if (FBusy) {
    TDebug::Log(QStringLiteral("File list: a reload asked while a pass runs is refused"));
    return;
  }
  if (FReadsHeld) {
    FReadDue = true;
    return;
  }
  if (FMode == fbSearch) {
    RunSearch();
    return;
  }
  if (FPartitions->Count() == 0) {
    FFileRows->Clear();
  } else {
    try {
      TBaseFileStore(MainBaseSession()).LoadFileList(*FFileRows, *FPartitions);
    } catch (const EReadStopped &) {
      // The run ends: the list stays empty, and the end comes as soon as the events are read.
      TDebug::Log(QStringLiteral("File list: the read stopped, the run ends"));
    }
  }
  // The rows keep the order of the list's sort column, as a header click leaves them.
  TBaseFileColumns::SortFiles(*FFileRows, SortColumn(), SortUp());
  FileView->SetRowCount(FFileRows->Count());
  RepaintFrame();
}

// A flag and not a counter: two holds end with the first release.
void TFrameBaseFileView::HoldReads() { FReadsHeld = true; }

void TFrameBaseFileView::ReleaseReads() {
  // The flag goes down first, or UpdateFrame would put the read off again. However many reads were
  // asked meanwhile, one is made, and none if none was asked.
  FReadsHeld = false;
  if (!std::exchange(FReadDue, false))
    return;
  UpdateFrame();
  FileView->SelectFirstIfNoSelection();
}

void TFrameBaseFileView::RunSearch() {
  // Rows and row count are emptied together before the search, so that the view has no row number
  // pointing past the records while the hits are collected.
  FFileRows->Clear();
  FileView->SetRowCount(0);
  // An empty choice of partitions is passed as null, not as an empty set.
  TBaseFileSearch(MainBaseSession())
      .FindFiles(*FParams, FPartitions->Count() > 0 ? FPartitions.get() : nullptr, *FFileRows);
  TBaseFileColumns::SortFiles(*FFileRows, SortColumn(), SortUp());
  FileView->SetRowCount(FFileRows->Count());
  RepaintFrame();
}

bool TFrameBaseFileView::InitSearch(const TBaseSearchParamList &AParams, const TBasePartitions *APartitions) {
  // False means either a busy frame or a search without hits. In the second case the frame stays
  // in search mode with the new conditions, and a later UpdateFrame runs them again.
  if (FBusy)
    return false;
  SetMode(fbSearch);
  FParams->Assign(AParams);
  QList<const TBasePartition *> list;
  if (APartitions)
    for (int i = 0; i < APartitions->Count(); ++i)
      list.append(APartitions->Items(i));
  setPartitions(list);
  UpdateAddButtons();
  FFileRows->Clear();
  // Called directly and not through UpdateFrame, so the search runs even while reads are held.
  RunSearch();
  if (FFileRows->Count() == 0)
    return false;
  FileView->SelectSingleItem(0, true);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Painting

void TFrameBaseFileView::RepaintFrame() {
  if (FRepaintTimer)
    FRepaintTimer->Start();
}

void TFrameBaseFileView::OnTimerRepaint() {
  // Stopped first, so that a request gives one repaint and not a tick every interval; a request
  // made later starts the timer again.
  FRepaintTimer->Stop();
  FileView->SetRowCount(FFileRows ? FFileRows->Count() : 0);
  if (TThreadUtil::IsMainThread())
    FileView->viewport()->update();
  UpdateInfo();
}

void TFrameBaseFileView::UpdateInfo() {
  Label_Info->setText(LangFormat(QStringLiteral("FileListInfo"), FileView->RowCount(), FileView->SelectedCount()));
}

void TFrameBaseFileView::FileViewCellData(int ARow, int ACol, int ATag, TKZCellParams &Params) {
  TBaseSession &Session = MainBaseSession();
  TBaseFileColumnsView::OnCellData(*FFileRows, ARow, ACol, ATag, Params, {&Session, Session.FadePresets()});
}

void TFrameBaseFileView::Language1AfterLoadLanguage() {
  TBaseFileColumnsView::Update(*FileView);
  UpdateInfo();  // the language file's caption would stand until the next change of the list
}

// ---------------------------------------------------------------------------------------------
// Sorting

int TFrameBaseFileView::OnCompareFiles(const TBaseFile &File1, const TBaseFile &File2) const {
  return TBaseFileColumns::CompareFiles(SortColumn(), SortUp(), File1, File2);
}

void TFrameBaseFileView::FileViewColumnSort() {
  // The selection follows the records, wherever the sort puts them (kept by record, which a
  // sort never replaces: the same as keeping their identifiers, without a look-up per row).
  std::unordered_set<const TBaseFile *> selected;
  const std::vector<int> rows = FileView->SelectedRows();
  selected.reserve(rows.size());
  for (int row : rows)
    if (row < FFileRows->Count())
      selected.insert(FFileRows->Items(row));
  TBaseFileColumns::SortFiles(*FFileRows, SortColumn(), SortUp());
  FileView->SetRowCount(FFileRows->Count());
  QItemSelection selection;
  QAbstractItemModel *model = FileView->model();
  const int columns = model->columnCount();
  int start = -1;
  const int n = FFileRows->Count();
  // Neighbouring selected rows are joined into ranges: rows 1, 2 and 4 of 6 give 1 to 2 and 4 to
  // 4. The loop runs one step past the end so that a run reaching the last row is closed too; with
  // 5 rows, 3 and 4 selected, i = 5 adds 3 to 4. Without columns there is no valid index to build
  // a range from.
  for (int i = 0; i <= n && columns > 0; ++i) {
    const bool in = i < n && selected.count(FFileRows->Items(i)) > 0;
    if (in && start < 0)
      start = i;
    if (!in && start >= 0) {
      selection.append(QItemSelectionRange(model->index(start, 0), model->index(i - 1, columns - 1)));
      start = -1;
    }
  }
  // One call for the whole selection, so that the info line is not updated once for every row. The
  // current row is not moved by it.
  FileView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  RepaintFrame();
}

// ---------------------------------------------------------------------------------------------
// Selection as media items, drag text

TMediaList &TFrameBaseFileView::GetSelectedMedias() {
  // The same list is filled anew at each call, so a reference kept from an earlier call shows the
  // later selection.
  FSelectedMedias->Clear();
  for (int row : FileView->SelectedRows()) {
    if (row >= FFileRows->Count())
      break;
    auto media = std::make_unique<TMedia>();
    FFileRows->Items(row)->ToMedia(*media);
    FSelectedMedias->Add(std::move(media));
  }
  return *FSelectedMedias;
}

QString TFrameBaseFileView::DragText() {
  // The text names a source partition only when exactly one partition other than the archive is
  // shown: 12 alone gives 12, while 12 with 15, none or the archive give NoPartition.
  const int partition =
      IsSinglePartition() && !IsArchiveShown() ? CurrentPartition()->DBID.AsInteger() : TBaseDragText::NoPartition;
  return TBaseDragText::Build(partition, GetSelectedMedias());
}

void TFrameBaseFileView::UpdatePartitionFrame() {
  // Null without a linked tree, as after the manager's destructor. The tree's refresh can come
  // back here as a new load through its OnLoadFiles.
  if (FFrameBasePartition)
    FFrameBasePartition->UpdateFrame();
}

// ---------------------------------------------------------------------------------------------
// Keys and mouse

bool TFrameBaseFileView::FileViewKeyDown(QKeyEvent *Event) {
  // Keeps the four real modifiers and drops the keypad flag, so Enter and Del on the number pad
  // match as plain keys. A handled key returns true; anything else goes on to the list, where
  // Shift with an arrow, say, can still extend the selection.
  const Qt::KeyboardModifiers mods =
      Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const int key = Event->key();
  if (mods == Qt::NoModifier) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: ToolButton_EditClick(); return true;
    case Qt::Key_Insert: ToolButton_AddClick(); return true;
    case Qt::Key_Delete: DeleteClick(false); return true;
    case Qt::Key_F5: ToolButton_ReadTagClick(); return true;
    default:
      // Tested outside the cases because the key may be known by its scan code alone.
      if (isGraveKey(Event)) {
        ToolButton_HeadphonesClick();
        return true;
      }
      return false;
    }
  }
  if (mods == Qt::ShiftModifier) {
    if (key == Qt::Key_Insert)
      ToolButton_AddFolderClick();
    else if (key == Qt::Key_Delete)
      DeleteClick(true);
    else
      return false;
    return true;
  }
  if (mods == Qt::ControlModifier) {
    switch (key) {
    case Qt::Key_Delete: ToolButton_DeleteUnexistentClick(); return true;
    case Qt::Key_C: ToolButton_CopyClick(); return true;
    case Qt::Key_R: ToolButton_ReadTagClick(); return true;
    // The keys the save and clear buttons' hints and the list's menu name.
    case Qt::Key_S: ToolButton_SaveTagClick(); return true;
    case Qt::Key_X: ToolButton_ClearClick(); return true;
    case Qt::Key_V: ToolButton_PasteClick(); return true;
    default: return false;
    }
  }
  return false;
}

void TFrameBaseFileView::FileViewMouseDown(QMouseEvent *Event) {
  const int row = FileView->rowAt(Event->position().toPoint().y());
  if (row >= 0 && row < FFileRows->Count()) {
    // StartY holds the pressed row, not a coordinate; -1 means that no drag can start from this
    // press.
    StartY = row;
    DragPoint = Event->position().toPoint();
  } else {
    StartY = -1;
  }
}

bool TFrameBaseFileView::FileViewMouseMove(QMouseEvent *Event) {
  // Only a plain left drag carries rows; with Ctrl or Shift held the movement is left to the
  // list's own selecting.
  if (Event->buttons() != Qt::LeftButton || Event->modifiers() != Qt::NoModifier)
    return false;
  if (StartY == -1 || !FileView->HasSelection())
    return false;
  const QPoint pos = Event->position().toPoint();
  // The drag starts once either axis has moved 5 pixels: a shift of 4 and 4 is still a click, 5
  // and 0 starts it.
  if (std::abs(pos.x() - DragPoint.x()) < 5 && std::abs(pos.y() - DragPoint.y()) < 5)
    return false;
  // Cleared before exec, which runs its own event loop; until the next press on a row no further
  // move starts a second drag.
  StartY = -1;
  const int selectedIndex = FileView->SelectedIndex();
  // Qt deletes the drag object itself after exec, and the drag owns its data, so neither is freed
  // here.
  auto *drag = new QDrag(FileView);
  drag->setMimeData(new TDataObjectText(DragText()));
  const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  // After a move the rows may have left the list, so the row at the old place is selected; its
  // number was read before exec because the list can change meanwhile.
  if (result == Qt::MoveAction)
    FileView->SelectSingleItem(selectedIndex, true);
  return true;
}

bool TFrameBaseFileView::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == FileView && Event->type() == QEvent::KeyPress) {
    if (FileViewKeyDown(static_cast<QKeyEvent *>(Event)))
      return true;
  } else if (Watched == FileView->viewport()) {
    switch (Event->type()) {
    case QEvent::MouseButtonPress: FileViewMouseDown(static_cast<QMouseEvent *>(Event)); break;
    case QEvent::MouseMove:
      if (FileViewMouseMove(static_cast<QMouseEvent *>(Event)))
        return true;
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto *drag = static_cast<QDragMoveEvent *>(Event);
      // Rows dragged out of this list are not taken back.
      const bool own = drag->source() == FileView || drag->source() == FileView->viewport();
      if (!own && CanDrop(drag->mimeData())) {
        // Copy is set as the action so that the source keeps its files.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      // Answered here in full: if the event were passed on, the list's own drag handling could
      // overrule the answer.
      return true;
    }
    case QEvent::Drop: {
      auto *drop = static_cast<QDropEvent *>(Event);
      const bool own = drop->source() == FileView || drop->source() == FileView->viewport();
      if (own) {
        drop->ignore();
        return true;
      }
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      // The data object lives only as long as the drop event: what it carries is read first.
      DropData(drop->mimeData());
      return true;
    }
    default: break;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------------------------
// Dropping

bool TFrameBaseFileView::CanDrop(const QMimeData *Data) {
  // Asked at every move of a drag, hence without messages. Taking a drop needs both the right to
  // edit and everything CanAddFiles asks, so search results and the archive refuse it.
  if (!Data || !CanEditFiles(false) || !CanAddFiles(false))
    return false;
  return TUDragDrop::IsFileData(Data) || TUDragDrop::IsTextData(Data);
}

void TFrameBaseFileView::DropData(const QMimeData *Data) {
  // The conditions are checked once more, as the drop branch comes here without asking CanDrop.
  if (!Data || !CanEditFiles(false) || !CanAddFiles(false))
    return;
  AddMimeData(Data);
}

void TFrameBaseFileView::AddMimeData(const QMimeData *Data) {
  QString text;
  const bool hasText = TUDragDrop::FillTextData(Data, text);
  // Text that is offered but could not be filled in, with no files beside it, is reported as too
  // large; the limit is shown in whole megabytes. With files beside it the file names below are
  // tried.
  if (!hasText && TUDragDrop::IsTextData(Data) && !TUDragDrop::IsFileData(Data)) {
    TMessageBox::Warning(FileView,
                         LangFormat(QStringLiteral("DropTextTooLarge"), TUDragDrop::MaxTextBytes / (1024 * 1024)));
    return;
  }
  // File managers put bare paths beside their file names as text: text counts only as a media
  // list.
  if (hasText && TBaseDragText::HasFiles(text)) {
    Guard([&] { AddMediaText(text); });
    return;
  }
  QStringList names;
  if (!TUDragDrop::FillFileData(Data, names)) {
    TMessageBox::Warning(FileView, LangText(QStringLiteral("TextNamesNoFiles")));
    return;
  }
  Guard([&] {
    // Backwards, because removeAt shifts the later entries. From a.mp3, Album/ and b.mp3 the
    // folder is added at i = 1 and removed, and AddFileNames gets a.mp3 and b.mp3. A trailing
    // slash settles that a name is a folder without asking the disk.
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
      const QString &name = names.at(i);
      if (name.endsWith(QLatin1Char('/')) || QFileInfo(name).isDir()) {
        AddFolderFiles(name);
        names.removeAt(i);
      }
    }
    if (!names.isEmpty())
      AddFileNames(names);
  });
}

// ---------------------------------------------------------------------------------------------
// Settings

void TFrameBaseFileView::SettingsLoad(const QString &Section) {
  TSettings *settings = SettingsPtr();
  if (!settings)
    return;
  // The parent's section with this object's name appended, the same in SettingsSave; renaming the
  // object would leave the stored values unread.
  const QString section = TIniFile32Common::Merge({Section, objectName()}, QStringLiteral("."));
  if (settings->IniColumns_User)
    FileView->LoadColumns(*settings->IniColumns_User, section, QStringLiteral("FileView"), true);
  if (TIniFile32 *ini = settings->IniFile_User) {
    LastFolder = ini->StringRead(section, QStringLiteral("LastFolder"), QString());
    LastFilterIndex = std::max(0, ini->IntegerRead(section, QStringLiteral("LastFilterIndex"), 0));
    // With a user file these replace the defaults set in the constructor; without one the defaults
    // stand.
    LoadInfos = TBaseFileInfoTypes::FromString(ini->StringRead(section, QStringLiteral("LoadInfo"), QString()));
    SaveInfos = TBaseFileInfoTypes::FromString(ini->StringRead(section, QStringLiteral("SaveInfo"), QString()));
    ClearInfos = TBaseFileInfoTypes::FromString(ini->StringRead(section, QStringLiteral("ClearInfos"), QString()));
  }
}

void TFrameBaseFileView::SettingsSave(const QString &Section) {
  TSettings *settings = SettingsPtr();
  if (!settings)
    return;
  const QString section = TIniFile32Common::Merge({Section, objectName()}, QStringLiteral("."));
  if (settings->IniColumns_User)
    FileView->SaveColumns(*settings->IniColumns_User, section, QStringLiteral("FileView"));
  if (TIniFile32 *ini = settings->IniFile_User) {
    // Section and keys are those SettingsLoad reads; a key changed on one side alone would lose
    // the value at the next start.
    ini->StringWrite(section, QStringLiteral("LastFolder"), LastFolder);
    ini->IntegerWrite(section, QStringLiteral("LastFilterIndex"), LastFilterIndex);
    ini->StringWrite(section, QStringLiteral("LoadInfo"), LoadInfos.GetString());
    ini->StringWrite(section, QStringLiteral("SaveInfo"), SaveInfos.GetString());
    ini->StringWrite(section, QStringLiteral("ClearInfos"), ClearInfos.GetString());
  }
}

void TFrameBaseFileView::Guard(const std::function<void()> &Command) { GuardCommand(FileView, Command); }

IBaseFileEditor *TFrameBaseFileView::FileEditor() {
  // Made at the first request and kept by the frame. Without a factory the result is null, and
  // since that is not remembered, a factory set later is still used by the next call.
  if (!FTFormBaseFile && editorFactory())
    FTFormBaseFile = editorFactory()();
  return FTFormBaseFile.get();
}
