// The commands of the file list: adding files, folders and media list text, deleting rows,
// missing files, editing and playing, the clipboard, and the passes that read, write or clear
// file information.

#include "ui/Frame_BaseFileView.h"

#include "base/BaseSession.h"
#include "base/BaseAdding.h"
#include "base/BaseFileRemoval.h"
#include "base/BaseFileStore.h"
#include "base/BaseFileGroup.h"
#include "base/BaseTagPass.h"
#include "base/gui/BaseFileInfoDialog.h"
#include "baseui/DragDrop_Functions.h"
#include "components/gui/Dialog_SelectFolder.h"
#include "components/gui/KZButtonEdits.h"
#include "components/gui/KZListView.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Debug.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"
#include "data/gui/Data_Gui.h"
#include "baseui/gui/BaseUi_Data.h"
#include "ui/FileSaveQuestion.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exceptions.h"
#include "foundation/Extension_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/System_Functions.h"
#include "foundation/Thread_Functions.h"
#include "foundation/gui/InputState.h"
#include "media/Class_Media.h"

#include <QApplication>
#include <QCheckBox>
#include <QSet>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QScopeGuard>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>

namespace {

/// How many names a report lists before it only counts.
constexpr int ReportedNames = 10;

/// An absolute path of an existing regular file (links followed). Anything else would either
/// name no file of this machine (a URL, "mixer://...") or block the reader (a pipe, a device).
bool isAddableFile(const QString &Name) {
  if (!Name.startsWith(QLatin1Char('/')))
    return false;
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(Name.toStdString()), error);
}

QString firstNames(const QStringList &Names) {
  QString text;
  for (qsizetype i = 0; i < Names.size() && i < ReportedNames; ++i)
    text += QLatin1Char('\n') + Names.at(i);
  if (Names.size() > ReportedNames)
    text += QStringLiteral("\n...");
  return text;
}

/// Reloads the data object's ini-backed lists after files were added or edited.
void reloadFileListData() { Data().LoadAll(); }

/// Reads again from the base the lists the file window offers (every table a file refers to), as
/// another workstation left them. The partitions are left alone: the frame shows their rows.
void reloadReferenceLists() {
  TData &data = Data();
  for (int t = tblFile; t <= tblProducer; ++t)
    if (t != tblPartition)
      data.LoadBaseData(static_cast<TBaseTableType::Value>(t));
}

/// The wait cursor for the lifetime of the guard.
struct WaitCursor {
  WaitCursor() { SysUtil.SetWait(); }
  ~WaitCursor() { SysUtil.ReleaseWait(); }
  WaitCursor(const WaitCursor &) = delete;
  WaitCursor &operator=(const WaitCursor &) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Adding

void TFrameBaseFileView::ToolButton_AddClick() {
  if (!CanAddFiles(true))
    return;
  const TBaseCommandRights commandRights(MainBaseSession(), {urAddFile});
  QFileDialog dialog(FileView, LangText(QStringLiteral("AddFilesTitle")));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  const QString folder = AddFilesFolder();
  if (!folder.isEmpty())
    dialog.setDirectory(folder);
  const QStringList filters = TKZPathEdit::NameFilters(TExtension::Filters({extMedia, extAny}));
  dialog.setNameFilters(filters);
  if (!filters.isEmpty())
    dialog.selectNameFilter(filters.value(std::clamp(LastFilterIndex, 0, int(filters.size()) - 1)));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return;
  const QStringList files = dialog.selectedFiles();
  LastFolder = QFileInfo(files.first()).absolutePath() + QLatin1Char('/');
  LastFilterIndex = std::max(0, int(filters.indexOf(dialog.selectedNameFilter())));
  Guard([&] { AddFileNames(files); });
}

void TFrameBaseFileView::ToolButton_AddFolderClick() {
  if (!CanAddFiles(true))
    return;
  const TBaseCommandRights commandRights(MainBaseSession(), {urAddFile});
  TDialogSelectFolder dialog(FileView);
  dialog.SetTitle(LangText(QStringLiteral("SelectFolder")));
  dialog.SetFolder(LastFolder);
  if (!dialog.Execute() || dialog.Folder().isEmpty())
    return;
  LastFolder = dialog.Folder();
  if (!LastFolder.endsWith(QLatin1Char('/')))
    LastFolder += QLatin1Char('/');
  Guard([&] { AddFolderFiles(LastFolder); });
}

namespace {

/// The end of an add from the list: the list shows what the base holds now, what was not added
/// is said, and an add the server or the user's rights stopped before its end says how many files
/// it stored before the failure, which is then said as every command's. A list that cannot be read
/// again (the server still away) keeps what it showed; its failure is logged under the add's.
void endAdd(QWidget *Owner, const std::exception_ptr &Failed, const TAddResult &Added,
            const std::function<void()> &Refresh, const std::function<void()> &Tell) {
  try {
    Refresh();
  } catch (const std::exception &e) {
    if (!Failed)
      throw;
    TDebug::Log(QStringLiteral("File list: refresh after an add that stopped"), e);
  }
  if (Failed && Added.Added > 0)
    TMessageBox::Warning(Owner, LangFormat(QStringLiteral("AddStopped"), Added.Added));
  Tell();
  if (Failed)
    std::rethrow_exception(Failed);
}

}  // namespace

void TFrameBaseFileView::AddFileNames(const QStringList &Names) {
  QStringList names, skipped;
  for (const QString &name : Names)
    (isAddableFile(name) ? names : skipped).append(name);
  if (!skipped.isEmpty())
    TMessageBox::Warning(FileView,
                         LangFormat(QStringLiteral("FilesSkipped"), int(skipped.size()), firstNames(skipped)));
  if (names.isEmpty()) {
    if (skipped.isEmpty())
      TMessageBox::Warning(FileView, LangText(QStringLiteral("FilesNotFound")));
    return;
  }
  const TBasePartition *partition = CurrentPartition();
  if (!partition)
    return;
  if (SelectFileInfoTypes(this, LoadInfos, false, bfkRead, true, false) == mrCancel)
    return;
  // A copy: a reload while the add waits may replace the frame's partitions.
  TBasePartition copy;
  copy.Assign(*partition);
  std::exception_ptr failed;
  TBaseAdding adding(MainBaseSession());
  TAddResult added;
  try {
    added = adding.AddFiles(LoadInfos, names, copy, true, QString());
  } catch (...) {
    failed = std::current_exception();
    added = adding.SoFar();
  }
  endAdd(
      FileView, failed, added,
      [this] {
        reloadFileListData();
        UpdatePartitionFrame();
        UpdateFrame();
      },
      [&] { TellWhatWasNotAdded(added); });
}

void TFrameBaseFileView::AddFolderFiles(const QString &Folder) {
  const TBasePartition *partition = CurrentPartition();
  if (!partition)
    return;
  if (SelectFileInfoTypes(this, LoadInfos, false, bfkRead, true, TFileUtil::HasFolders(Folder)) == mrCancel)
    return;
  TBasePartition copy;
  copy.Assign(*partition);
  std::exception_ptr failed;
  TBaseAdding adding(MainBaseSession());
  TAddResult added;
  try {
    added = adding.AddFolder(LoadInfos, Folder, copy, true);
  } catch (...) {
    failed = std::current_exception();
    added = adding.SoFar();
  }
  endAdd(
      FileView, failed, added,
      [this] {
        UpdatePartitionFrame();
        UpdateFrame();
      },
      [&] { TellWhatWasNotAdded(added); });
}

// The write pass always ends with what it did, each file it could not write into named with the
// reason: a file refused for its content would otherwise look written.
void TFrameBaseFileView::TellWhatWasWritten(int Written, int Unchanged, const QStringList &Failed,
                                            const QStringList &Reasons) {
  QString text = LangFormat(QStringLiteral("PassWrite.Summary"), QString::number(Written), QString::number(Unchanged),
                            QString::number(Failed.size()));
  for (qsizetype i = 0; i < Failed.size() && i < ReportedNames; ++i)
    text += u'\n' + LangFormat(QStringLiteral("PassWrite.Item"), Failed.at(i), Reasons.value(i));
  if (Failed.size() > ReportedNames)
    text += u'\n' + LangFormat(QStringLiteral("PassWrite.More"), QString::number(Failed.size() - ReportedNames));
  if (Failed.isEmpty())
    TMessageBox::Info(this, text);
  else
    TMessageBox::Warning(this, text);
}

void TFrameBaseFileView::TellWhatWasNotAdded(const TAddResult &Added) {
  // Said also when the add as a whole failed after some files: the error log is not read by
  // the user who pressed the key.
  QStringList what;
  if (const QString leftOut = Added.LeftOut.Summary(); !leftOut.isEmpty())
    what << leftOut;
  if (const QString failed = Added.FailedFiles.Summary(); !failed.isEmpty())
    what << failed;
  if (const QString cut = Added.TextsCut.Summary(); !cut.isEmpty())
    what << cut;
  if (!what.isEmpty())
    TMessageBox::Warning(FileView, what.join(QStringLiteral("\n\n")));
}

void TFrameBaseFileView::AddMediaList(TMediaList *Medias) {
  if (!Medias)
    return;
  const TBasePartition *partition = CurrentPartition();
  if (!partition)
    return;
  QStringList skipped;
  for (int i = Medias->Count() - 1; i >= 0; --i) {
    TMedia *media = Medias->Items(i);
    if (isAddableFile(media->FileName()))
      continue;
    skipped.prepend(media->FileName());
    Medias->Remove(media);
  }
  if (!skipped.isEmpty())
    TMessageBox::Warning(FileView,
                         LangFormat(QStringLiteral("FilesSkipped"), int(skipped.size()), firstNames(skipped)));
  if (SelectFileInfoTypes(this, LoadInfos, false, bfkRead, true, false) == mrCancel)
    return;
  TBasePartition copy;
  copy.Assign(*partition);
  struct Refresh {
    TFrameBaseFileView *frame;
    ~Refresh() {
      try {
        frame->UpdatePartitionFrame();
        frame->UpdateFrame();
      } catch (const std::exception &e) {
        TDebug::Log(QStringLiteral("File list: refresh after an add"), e);
      }
    }
  } refresh{this};
  // The items' BaseID names a row of whatever base the text came from: the records enter the add
  // without identifier, which finds its rows by path.
  TBaseFileList files;
  files.FromMediaList(*Medias, false);
  if (files.Count() == 0)
    return;
  TellWhatWasNotAdded(TBaseAdding(MainBaseSession()).AddFiles(LoadInfos, files, copy, true, QString()));
}

void TFrameBaseFileView::AddMediaText(const QString &Value) {
  TBaseDragText text(Value);
  // Text that names no file adds nothing: said so, not asked what to read from no files.
  if (text.Medias().Count() == 0) {
    TMessageBox::Warning(FileView, LangText(QStringLiteral("TextNamesNoFiles")));
    return;
  }
  AddMediaList(&text.Medias());
}

// ---------------------------------------------------------------------------------------------
// Clipboard

void TFrameBaseFileView::ToolButton_CopyClick() {
  if (!CheckSelection())
    return;
  QApplication::clipboard()->setText(GetSelectedMedias().ToString());
}

void TFrameBaseFileView::ToolButton_PasteClick() {
  if (FMode == fbSearch || IsArchiveShown() || !CanAddFiles(true))
    return;
  const TBaseCommandRights commandRights(MainBaseSession(), {urAddFile});
  // What a drop would add: a copied list, or files copied in a file manager.
  AddMimeData(QApplication::clipboard()->mimeData());
}

// ---------------------------------------------------------------------------------------------
// Deleting

namespace {

/// The rows of those identifiers out of the list, the others kept in their order: in one pass,
/// for a list of a hundred thousand rows as for one of ten.
void removeRowsById(TBaseFileList &List, const QList<int> &Ids) {
  if (Ids.isEmpty())
    return;
  const QSet<int> gone(Ids.begin(), Ids.end());
  std::vector<std::unique_ptr<TAbstractData>> rows = List.ExtractAll();
  for (std::unique_ptr<TAbstractData> &row : rows) {
    auto *file = static_cast<TBaseFile *>(row.get());
    if (file->DBID.IsNull() || !gone.contains(file->DBID.AsInteger()))
      List.Add(std::unique_ptr<TBaseFile>(static_cast<TBaseFile *>(row.release())));
  }
}

}  // namespace

TFileRemoval RemovalOnDelete(bool ShiftHeld) {
  const TSettings *settings = SettingsPtr();
  return ShiftHeld && !(settings && settings->Mode_Base_UseArchive()) ? TFileRemoval::Delete : TFileRemoval::Archive;
}

QString RemovalText(TFileRemoval Removal) {
  return LangText(Removal == TFileRemoval::Archive ? QStringLiteral("BaseMoveToArchive")
                                                   : QStringLiteral("BaseDeleteDirect"));
}

void TFrameBaseFileView::ToolButton_DeleteClick() { DeleteClick(IsShiftDown()); }

void TFrameBaseFileView::DeleteClick(bool ShiftDown) { DeleteSelected(false, !ShiftDown, ShiftDown); }

void TFrameBaseFileView::ToolButton_DeleteUnexistentClick() { DeleteSelected(true, true, IsShiftDown()); }

void TFrameBaseFileView::DeleteSelected(bool NonExisting, bool AllowArchive, bool ShiftDown) {
  if (!CheckSelection() || !CanDeleteFiles(true))
    return;
  const TBaseCommandRights commandRights(MainBaseSession(), {urDelFile});
  TSettings *settings = SettingsPtr();
  const bool archiveShown = IsArchiveShown();
  TFileRemoval removal = AllowArchive && !archiveShown ? RemovalOnDelete(ShiftDown) : TFileRemoval::Delete;
  const QString tail = QStringLiteral("\n\n") + RemovalText(removal);
  bool fromDisk = false;
  if (NonExisting) {
    if (!TMessageBox::YesNo(this, LangText(QStringLiteral("DelUnexistFiles")) + tail, mbiWarning))
      return;
  } else {
    QCheckBox check(LangText(QStringLiteral("DelFromDisk")));
    check.setChecked(false);
    if (!TMessageBox::YesNo(FileView, LangText(QStringLiteral("ConfirmDelFiles")) + tail, {&check}, mbiWarning))
      return;
    fromDisk = check.isChecked();
  }
  // A file leaves the disk only with its row: its record is deleted, never archived pointing at
  // nothing, and a row the server keeps keeps its file.
  if (fromDisk)
    removal = TFileRemoval::Delete;
  const bool recycle = settings && settings->Mode_UseRecycleBin();
  int count = 0;
  // Rows the base refused to delete, kept in the archive: never counted as deleted.
  int archivedInstead = 0;
  QStringList kept, stayed, gone;
  std::vector<int> rows = FileView->SelectedRows();
  // What a removal stopped by the user or by the server left undone, said beside what it did.
  QString cut;
  // Many rows at a time, in the run frame: progress, a cancel between batches, the window
  // answering meanwhile. A failure after batches were committed ends the command there: the rows
  // done leave the list and are counted, and what was not done is said beside why.
  const auto deleteRows = [&] {
    std::vector<TFileRemovalRow> list;
    list.reserve(rows.size());
    // From the last row up, as the list was always deleted.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
      if (*it >= FFileRows->Count())
        continue;
      const TBaseFile *file = FFileRows->Items(*it);
      if (file->DBID.IsNull())
        continue;
      const bool personal = file->BaseFade.Fade.IsPersonal && file->BaseFade.DBID.IsNotNull();
      list.push_back({file->DBID.AsInteger(), file->FullFileName(), personal ? file->BaseFade.DBID.AsInteger() : 0});
    }
    TBaseFileRemoval run(MainBaseSession(), removal);
    run.MissingOnly = NonExisting;
    run.FromDisk = fromDisk;
    run.Recycle = recycle;
    run.Title = LangText(removal == TFileRemoval::Archive ? QStringLiteral("DelFiles.Title.Archive")
                                                          : QStringLiteral("DelFiles.Title.Delete"));
    const TFileRemovalResult done = run.Run(list);
    removeRowsById(*FFileRows, done.Removed + done.Gone);
    kept = done.KeptOnDisk;
    stayed = done.Stayed;
    gone = done.GoneNames;
    if (removal == TFileRemoval::Delete)
      archivedInstead = int(done.ArchivedInstead.size());
    count = int(done.Removed.size()) - archivedInstead;
    // Stopped before its end: what was done and what was not; the missing files' count says
    // what was done already, and a failure is said after it, as every command's.
    if (done.Cancelled || (done.Error && !NonExisting)) {
      const int total = int(list.size()), removed = int(done.Removed.size() + done.Gone.size());
      cut = LangFormat(removal == TFileRemoval::Archive ? QStringLiteral("DelFiles.Cut.Archive")
                                                        : QStringLiteral("DelFiles.Cut.Delete"),
                       removed, total, total - removed);
    }
    if (done.Error)
      std::rethrow_exception(done.Error);
  };
  const auto summary = [&] {
    FileView->ClearSelection();
    FileView->SetRowCount(FFileRows->Count());
    RepaintFrame();
    const QString archivedText =
        archivedInstead > 0 ? LangFormat(QStringLiteral("DelFilesArchivedInstead"), archivedInstead) : QString();
    QStringList warnings;
    if (!kept.isEmpty())
      warnings << LangFormat(QStringLiteral("FilesKeptOnDisk"), int(kept.size()), firstNames(kept));
    if (!NonExisting && archivedInstead > 0)
      warnings << archivedText;
    if (!cut.isEmpty() && !NonExisting)
      warnings.prepend(cut);
    // A delete from the disk leaves a row another workstation gave another path meanwhile.
    if (!NonExisting && !stayed.isEmpty())
      warnings << LangFormat(QStringLiteral("DelUnexistStayed"), int(stayed.size()), firstNames(stayed));
    if (!warnings.isEmpty())
      TMessageBox::Warning(FileView, warnings.join(QStringLiteral("\n\n")));
    if (NonExisting) {
      QString text = LangFormat(QStringLiteral("DelFilesCount"), count);
      if (!cut.isEmpty())
        text += QStringLiteral("\n\n") + cut;
      if (archivedInstead > 0)
        text += QStringLiteral("\n\n") + archivedText;
      if (!stayed.isEmpty())
        text += QStringLiteral("\n\n") +
                LangFormat(QStringLiteral("DelUnexistStayed"), int(stayed.size()), firstNames(stayed));
      if (!gone.isEmpty())
        text +=
            QStringLiteral("\n\n") + LangFormat(QStringLiteral("DelUnexistGone"), int(gone.size()), firstNames(gone));
      if (stayed.isEmpty() && gone.isEmpty() && archivedInstead == 0 && cut.isEmpty())
        TMessageBox::Info(this, text);
      else
        TMessageBox::Warning(this, text);
    }
  };
  if (!GuardCommand(FileView, deleteRows, summary))
    return;
  // A row kept for what changed meanwhile shows as the base holds it now.
  if (archiveShown || !stayed.isEmpty())
    Guard([this] { UpdateFrame(); });
}

void TFrameBaseFileView::ToolButton_SelectNonExistentClick() {
  QItemSelection selection;
  QAbstractItemModel *model = FileView->model();
  const int columns = model->columnCount();
  const int n = std::min(FFileRows->Count(), FileView->RowCount());
  for (int i = n - 1; i >= 0 && columns > 0; --i)
    if (!QFileInfo::exists(FFileRows->Items(i)->FullFileName()))
      selection.append(QItemSelectionRange(model->index(i, 0), model->index(i, columns - 1)));
  FileView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// ---------------------------------------------------------------------------------------------
// Editing and playing

void TFrameBaseFileView::ToolButton_EditClick() {
  Guard([this] { EditSelected(false); });
}

void TFrameBaseFileView::ToolButton_HeadphonesClick() {
  TBaseFile *file = SelectedFile();
  if (!file)
    return;
  const QString name = file->FullFileName();
  if (!QFileInfo::exists(name)) {
    TMessageBox::Warning(FileView, LangText(QStringLiteral("Error.FileNotFound")) + QLatin1Char('\n') + name);
    return;
  }
  Guard([this] { EditSelected(true); });
}

bool TFrameBaseFileView::EditSelected(bool Play) {
  if (!CheckSelection())
    return false;
  IBaseFileEditor *editor = FileEditor();
  if (!editor) {
    TMessageBox::Warning(FileView, LangText(QStringLiteral("FileEditorMissing")));
    return false;
  }
  QSet<int> ids;
  const std::vector<int> rows = FileView->SelectedRows();
  for (int row : rows)
    if (row < FFileRows->Count())
      ids.insert(FFileRows->Items(row)->DBID.AsInteger());
  bool confirmed = false;
  TBaseSession &Session = MainBaseSession();
  if (rows.size() < 2 || Play) {
    TBaseFile *file = SelectedFile();
    if (!file)
      return false;
    // Opening the window needs no right; keeping what was changed in it does. The record as the
    // list read it tells what the user changed, and only that is written.
    TBaseFile backup;
    backup.Assign(*file);
    // A save refused for a reference deleted on another workstation opens the window again on
    // its edits, until they are saved or cancelled.
    bool refused = false;
    for (;;) {
      confirmed = editor->Execute_File(FileView, file, nullptr, Play && !refused);
      if (!confirmed) {
        if (refused)
          PutRowBack(*file, backup);
        break;
      }
      if (!CanEditFiles(true)) {
        file->Assign(backup);
        confirmed = false;
        break;
      }
      TBaseFile edits;
      edits.Assign(*file);
      try {
        const TBaseCommandRights commandRights(Session, {urEditFile});
        TBaseFileStore(Session).SaveBaseFileChanges(backup, *file, FileSaveQuestion(FileView));
        break;
      } catch (const EBaseReferenceGone &e) {
        file->Assign(edits);
        refused = true;
        TMessageBox::Error(FileView, e.message());
        // The window lists the reference rows as stored now.
        reloadFileListData();
        reloadReferenceLists();
      } catch (const std::exception &e) {
        // The window copied its edits into the row: a refused save shows what the base holds.
        PutRowBack(*file, backup);
        // Told to log in again: the edits are said as not saved, as the window's would be.
        if (LogInAgainIfTold(FileView, QString::fromUtf8(e.what()), {edits.FullFileName()})) {
          confirmed = false;
          break;
        }
        throw;
      }
    }
    if (confirmed) {
      reloadFileListData();
      UpdateFrame();
    }
  } else {
    TBaseFileGroup group;
    for (int row : rows)
      if (row < FFileRows->Count())
        group.AddFile(*FFileRows->Items(row));
    // The group's edits live only here, not in any row: when the server refuses them, the
    // window opens again on them as they were confirmed, until they are saved or cancelled.
    for (;;) {
      confirmed = editor->Execute_File(FileView, nullptr, &group, false);
      if (!confirmed)
        break;
      if (!CanEditFiles(true)) {
        confirmed = false;
        break;
      }
      const TBaseCommandRights commandRights(Session, {urEditFile});
      // Saving resolves reference names into identifiers, which a rolled-back save leaves
      // pointing at rows that were never kept.
      TBaseFile edits;
      edits.Assign(group.CommonFile);
      try {
        TBaseFileStore(Session).SaveBaseGroup(group);
        break;
      } catch (const std::exception &e) {
        group.CommonFile.Assign(edits);
        if (LogInAgainIfTold(FileView, QString::fromUtf8(e.what()), {LangText(QStringLiteral("GroupFilesProp"))})) {
          confirmed = false;
          break;
        }
        TMessageBox::Error(FileView, QString::fromUtf8(e.what()));
        // The window lists the reference rows: none the rolled-back save had added, none deleted
        // meanwhile.
        reloadFileListData();
        reloadReferenceLists();
      }
    }
    if (confirmed) {
      reloadFileListData();
      UpdateFrame();
    }
  }
  QItemSelection selection;
  QAbstractItemModel *model = FileView->model();
  const int columns = model->columnCount();
  const int n = std::min(FFileRows->Count(), FileView->RowCount());
  for (int i = 0; i < n && columns > 0; ++i)
    if (ids.contains(FFileRows->Items(i)->DBID.AsInteger()))
      selection.append(QItemSelectionRange(model->index(i, 0), model->index(i, columns - 1)));
  FileView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  return confirmed;
}

void TFrameBaseFileView::PutRowBack(TBaseFile &Row, const TBaseFile &AsRead) {
  Row.Assign(AsRead);
  // Read again where the base still answers: the row then shows what another workstation stored
  // meanwhile too. A file deleted meanwhile, or a base that is gone, leaves the row as read.
  try {
    if (Row.DBID.IsNotNull())
      TBaseFileStore(MainBaseSession()).FillFile(Row.DBID.AsInteger(), Row);
  } catch (const std::exception &e) {
    TDebug::Log(QStringLiteral("File list: the row of a refused save was not read again"), e);
  }
  RepaintFrame();
}

// ---------------------------------------------------------------------------------------------
// Passes over the rows

void TFrameBaseFileView::ToolButton_ReadTagClick() { RunPass(TTagPassKind::Read); }
void TFrameBaseFileView::ToolButton_SaveTagClick() { RunPass(TTagPassKind::Save); }
void TFrameBaseFileView::ToolButton_ClearClick() { RunPass(TTagPassKind::Clear); }

void TFrameBaseFileView::RunPass(TTagPassKind Kind) {
  if (FBusy || !CanEditFiles(true))
    return;
  const TBaseCommandRights commandRights(MainBaseSession(), {urEditFile});
  TBaseFileInfoTypes &infos =
      Kind == TTagPassKind::Read ? LoadInfos : (Kind == TTagPassKind::Save ? SaveInfos : ClearInfos);
  const int kind = Kind == TTagPassKind::Read ? bfkRead : (Kind == TTagPassKind::Save ? bfkWrite : bfkClean);
  const int answer = SelectFileInfoTypes(this, infos, true, kind, false, false, FileView->HasSelection());
  if (Kind == TTagPassKind::Read &&
      !infos.ContainsAny(TBaseFileInfoTypes{bfiInfo, bfiTag, bfiTagFade, bfiWaveForm, bfiTrimFade}))
    return;
  if (Kind == TTagPassKind::Save && !infos.ContainsAny(TBaseFileInfoTypes{bfiTag, bfiTagFade}))
    return;
  if (answer == mrCancel)
    return;
  const bool selectedOnly = answer == mrNo;
  if (selectedOnly && !CheckSelection())
    return;
  const TBaseFileInfoTypes passInfos = infos;

  QList<TBaseFile *> rows;
  const int n = std::min(FFileRows->Count(), FileView->RowCount());
  std::vector<char> selected(size_t(n), 0);
  for (int row : FileView->SelectedRows())
    if (row < n)
      selected[size_t(row)] = 1;
  for (int i = 0; i < n; ++i)
    if (!selectedOnly || selected[size_t(i)])
      rows << FFileRows->Items(i);

  TTagPassResult result;
  bool ran = false;
  const auto runPass = [&] {
    TBaseTagPass pass(MainBaseSession(), Kind, passInfos);
    FBusy = true;
    const auto idle = qScopeGuard([this] { FBusy = false; });
    WaitCursor wait;
    pass.Display = CreateProcessDisplay(LangText(QStringLiteral("ProcessFiles")), true);
    // A window of the program's progress display is application-modal: nothing else in the program
    // starts while the pass holds its rows.
    if (auto *window = dynamic_cast<QWidget *>(pass.Display.get()))
      window->setWindowModality(Qt::ApplicationModal);
    pass.Ask = FileSaveQuestion(FileView);
    pass.Changed = [this] { RepaintFrame(); };
    result = pass.Run(rows);
    ran = true;
  };
  // What the pass did is said first; a pass the workstation's login ended then takes the one road
  // of a window's commands to the login page.
  const auto summary = [&] {
    if (!ran)
      return;
    const QStringList &failed = result.Failed;
    if (Kind == TTagPassKind::Save)
      TellWhatWasWritten(result.Written, result.Unchanged, failed, result.Reasons);
    else if (!failed.isEmpty())
      TMessageBox::Error(this, LangFormat(QStringLiteral("PassFailed"), int(failed.size()), firstNames(failed)));
    if (!result.StoppedBy.isEmpty())
      throw Exception(result.StoppedBy);
    if (Kind == TTagPassKind::Read)
      reloadFileListData();
    UpdateFrame();
  };
  GuardCommand(FileView, runPass, summary);
}
