#pragma once

// The file list: the music base files of the partitions chosen in the tree, or of a search, one
// record a row, with a tool bar of file commands, an information line, dragging rows out as text
// and dropping files, folders and media list text in. The commands live in
// Frame_BaseFileViewCommands.cpp.
//
// Main thread only, except RepaintFrame, which any thread may call. While a pass over the rows
// (read, save or clear) runs, the rows stay as they are: loads asked meanwhile are refused.

#include "base/BaseFile.h"
#include "base/BaseFileInfo.h"
#include "base/BasePartition.h"
#include "base/BaseSearch.h"

#include <QPoint>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMimeData;
class QToolBar;
struct TAddResult;
class TBaseFileGroup;
class TKZListView;
class TMediaList;
class TThreadTimer;
struct TKZCellParams;
enum class TTagPassKind;

/// What the frame shows: the files of partitions, or the result of search conditions.
enum TFrameBaseFileMode { fbFile, fbSearch };

/// What a delete command of the file list or the tree does with the files' rows the user asked
/// about: the archive, unless Shift was held as the command started and the setting "use the
/// archive" is off (no settings: off).
TFileRemoval RemovalOnDelete(bool ShiftHeld);
/// What the question of such a delete says of the rows: to the archive, or deleted from the base.
QString RemovalText(TFileRemoval Removal);

/// The file properties window as the file list uses it (the window itself lives elsewhere and
/// is made through TFrameBaseFileView::SetFileEditorFactory).
class IBaseFileEditor {
public:
  virtual ~IBaseFileEditor() = default;
  /// Edits one file (ABaseFile set, ABaseFileGroup none) or a group (ABaseFile none,
  /// ABaseFileGroup set); StartPlay starts playback and shows the playback page. True when the
  /// user confirmed; the window never saves. AOwner: the control to centre over.
  virtual bool Execute_File(QWidget *AOwner, TBaseFile *ABaseFile, TBaseFileGroup *ABaseFileGroup, bool StartPlay) = 0;
};

/// What the file list asks of the partition tree it sits beside.
class IBasePartitionFrame {
public:
  virtual ~IBasePartitionFrame() = default;
  /// Rebuilds the tree keeping its selection (which reloads the file list through LoadPartitions).
  virtual void UpdateFrame() = 0;
};

class TFrameBaseFileView : public QWidget {
  Q_OBJECT
public:
  /// Makes one file properties window for a frame; the frame owns it for its lifetime.
  using TFileEditorFactory = std::function<std::unique_ptr<IBaseFileEditor>()>;
  /// Installed by the file properties window's unit at start-up (main thread). Without one, Edit
  /// and Play warn and change nothing.
  static void SetFileEditorFactory(TFileEditorFactory AFactory);
  static bool HasFileEditorFactory();

  /// Embedded into AOwner, filling its client area.
  explicit TFrameBaseFileView(QWidget *AOwner);
  ~TFrameBaseFileView() override;

  // Controls (object names as the language file knows them).
  QToolBar *ToolBar = nullptr;
  QAction *ToolButton_Add = nullptr;
  QAction *ToolButton_AddFolder = nullptr;
  QAction *ToolButton_Delete = nullptr;
  QAction *Separator_1 = nullptr;
  QAction *ToolButton_Edit = nullptr;
  QAction *Separator_3 = nullptr;
  QAction *ToolButton_Headphones = nullptr;
  QAction *ToolButton_2 = nullptr;
  QAction *ToolButton_SelectNonExistent = nullptr;
  QAction *ToolButton_DeleteUnexistent = nullptr;
  QAction *Separator_2 = nullptr;
  QAction *ToolButton_ReadTag = nullptr;
  QAction *ToolButton_SaveTag = nullptr;
  QAction *ToolButton_Clear = nullptr;
  QAction *ToolButton_1 = nullptr;
  QAction *ToolButton_Copy = nullptr;
  QAction *ToolButton_Paste = nullptr;
  TKZListView *FileView = nullptr;
  QLabel *Label_Info = nullptr;

  /// What reading files (adding, the read pass) takes from the audio files.
  TBaseFileInfoTypes LoadInfos;
  /// What the save pass writes into the tags.
  TBaseFileInfoTypes SaveInfos;
  /// What the clear pass clears in the records.
  TBaseFileInfoTypes ClearInfos;
  /// The folder the file dialogs last used (ends with "/"); kept in the settings.
  QString LastFolder;
  /// The filter last chosen in the open-file dialog; kept in the settings.
  int LastFilterIndex = 0;

  /// The partition tree to rebuild after files were added; none in the search window. Not owned.
  IBasePartitionFrame *FrameBasePartition() const { return FFrameBasePartition; }
  void SetFrameBasePartition(IBasePartitionFrame *Value) { FFrameBasePartition = Value; }
  TFrameBaseFileMode Mode() const { return FMode; }
  /// fbSearch hides the add buttons, their separator and Paste.
  void SetMode(TFrameBaseFileMode Value);
  /// The column tag the rows are sorted by.
  int SortColumn() const;
  void SetSortColumn(int Value);
  bool SortUp() const;
  void SetSortUp(bool Value);

  /// The rows, in display order (owned by the frame; replaced by every load).
  const TBaseFileList &BaseFiles() const { return *FFileRows; }
  /// Copies of the partitions shown (fbFile) or searched in (fbSearch).
  const TBasePartitions &Partitions() const { return *FPartitions; }
  /// A pass over the rows is running.
  bool IsBusy() const { return FBusy; }

  /// Shows nothing.
  void Clear();
  /// Shows the files of these partitions (the frame keeps copies; the caller's list may go).
  void LoadPartitions(const TBasePartitions &APartitions);
  void LoadPartitions(const QList<TBasePartition *> &APartitions);
  /// Switches to fbSearch for good and runs the search within the partitions (none: the whole
  /// base). True when files were found; the first row is then selected.
  bool InitSearch(const TBaseSearchParamList &AParams, const TBasePartitions *APartitions);
  /// Loads the rows anew for the current mode (nothing is sent without partitions in fbFile).
  void UpdateFrame();
  /// Until ReleaseReads, UpdateFrame only notes that the rows are due (the login chooses the
  /// partition before its window is shown, and reads its files after).
  void HoldReads();
  /// Reads the rows a held UpdateFrame left due, and selects the first.
  void ReleaseReads();
  /// Asks for one repaint within 50 ms. Any thread.
  void RepaintFrame();
  /// The repaint timer's handler (main thread).
  void OnTimerRepaint();
  /// The rows' order: the sort column's comparison, then name, then DBID.
  int OnCompareFiles(const TBaseFile &File1, const TBaseFile &File2) const;

  /// State under ASection + ".FrameBaseFileView" of the user's ini files.
  void SettingsLoad(const QString &Section);
  void SettingsSave(const QString &Section);

  /// The drag text of the selected rows: "[Base]" with the shown partition when exactly one
  /// partition other than the archive is shown, then the media list (CR LF line ends).
  QString DragText();
  /// What a drop of this data would do: accepted exactly when files may be added and edited here
  /// and the data holds file names or text.
  bool CanDrop(const QMimeData *Data);
  /// Adds what the data carries (`AddMimeData`) where files may be added and edited here.
  void DropData(const QMimeData *Data);
  /// Adds what dropped or pasted data carries: media list text holding "[Files]", else file
  /// names, folders with their files; data that names no file is said as such.
  void AddMimeData(const QMimeData *Data);

  // The commands of the tool bar, also run by the keys and the context menu.
  void ToolButton_AddClick();
  void ToolButton_AddFolderClick();
  void ToolButton_DeleteClick();
  /// The delete command with Shift as the key that ran it says.
  void DeleteClick(bool ShiftDown);
  void ToolButton_DeleteUnexistentClick();
  void ToolButton_EditClick();
  void ToolButton_HeadphonesClick();
  void ToolButton_SelectNonExistentClick();
  void ToolButton_CopyClick();
  void ToolButton_PasteClick();
  void ToolButton_ReadTagClick();
  void ToolButton_SaveTagClick();
  void ToolButton_ClearClick();

  // Operations of the commands, public for the drop handlers of other windows and for tests.
  /// Adds the files (after the information chooser); names that are no absolute paths of
  /// regular files are skipped and counted in one message.
  void AddFileNames(const QStringList &Names);
  void AddFolderFiles(const QString &Folder);
  void AddMediaList(TMediaList *Medias);
  /// After an add: one warning naming what the last add left out and the files it could not take.
  void TellWhatWasNotAdded(const TAddResult &Added);
  /// The write pass's summary: counts, and each file not written into with its reason.
  void TellWhatWasWritten(int Written, int Unchanged, const QStringList &Failed, const QStringList &Reasons);
  void AddMediaText(const QString &Value);
  /// Deletes the selected rows (NonExisting: those whose file is missing), to the archive as
  /// RemovalOnDelete(ShiftDown) says where AllowArchive and the archive is not shown, else from
  /// the base. ShiftDown: Shift as read once when the command started.
  void DeleteSelected(bool NonExisting, bool AllowArchive, bool ShiftDown);
  bool EditSelected(bool Play);

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  // Conditions.
  bool IsSinglePartition() const;
  const TBasePartition *CurrentPartition() const;
  /// Where the add-files dialog opens: the shown partition's folder when it has one, else the
  /// folder files were last added from.
  QString AddFilesFolder() const;
  bool IsArchiveShown() const;
  bool CanAddFiles(bool ShowMessage) const;
  bool CanEditFiles(bool ShowMessage) const;
  bool CanDeleteFiles(bool ShowMessage) const;
  bool CheckSelection();
  TBaseFile *SelectedFile() const;

  void RunSearch();
  TMediaList &GetSelectedMedias();
  void UpdateInfo();
  void UpdatePartitionFrame();
  void UpdateAddButtons();
  void setPartitions(const QList<const TBasePartition *> &APartitions);

  // Handlers.
  void FileViewCellData(int ARow, int ACol, int ATag, TKZCellParams &Params);
  void FileViewColumnSort();
  bool FileViewKeyDown(QKeyEvent *Event);
  void FileViewMouseDown(QMouseEvent *Event);
  /// True when it started a drag.
  bool FileViewMouseMove(QMouseEvent *Event);
  void Language1AfterLoadLanguage();

  /// The pass of the read, save and clear commands (Frame_BaseFileViewCommands.cpp).
  void RunPass(TTagPassKind Kind);
  /// After a refused save of Row: the row as the list read it (AsRead), then as the base holds it
  /// where it can still be read.
  void PutRowBack(TBaseFile &Row, const TBaseFile &AsRead);
  /// Runs a command through the window commands' one guard (GuardCommand).
  void Guard(const std::function<void()> &Command);
  /// The file properties window, made on first use; none without a factory.
  IBaseFileEditor *FileEditor();

  QPoint DragPoint{-1, -1};
  int StartY = -1;
  std::unique_ptr<IBaseFileEditor> FTFormBaseFile;
  std::unique_ptr<TBaseFileList> FFileRows;
  IBasePartitionFrame *FFrameBasePartition = nullptr;
  TFrameBaseFileMode FMode = fbFile;
  std::unique_ptr<TBaseSearchParamList> FParams;
  std::unique_ptr<TBasePartitions> FPartitions;
  std::unique_ptr<TThreadTimer> FRepaintTimer;
  std::unique_ptr<TMediaList> FSelectedMedias;
  bool FBusy = false;
  bool FReadsHeld = false;
  bool FReadDue = false;
};
