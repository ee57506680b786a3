#pragma once

// The program's settings dialog: a navigation tree beside the pages (program, debug, files,
// synchronisation, users, backup, import) under a heading, OK and Cancel below. The entry point
// makes it at start-up and keeps it for the whole run. Its controls write through to
// Settings().DialogModel as the user changes them; TSettings and workers read the model, never a
// widget. Keys: section [Settings] of the user's ini file, the size under [SettingsForm], the
// debug page's keys in the section "". Main thread only.

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QAction;
class QTreeWidget;
class QTreeWidgetItem;
class TDataComboBox;
class TFrameDataConfig;
class TFrameDebug;
class TJXHeadLabel;
class TKZHMSTimePicker;
class TKZListView;
class TKZSpinEdit;
class TLanguage;
class TSettingTree;

/// The users page's list of the users of the music base: each dialog keeps its own, made by
/// TSettingsFormBaseHooks::NewUsers.
class ISettingsUsers {
public:
  virtual ~ISettingsUsers() = default;
  /// Reads the users as the base holds them now.
  virtual void Load() = 0;
  /// The users as last read, in list order (none before the first Load).
  virtual int Count() const = 0;
  virtual QString Name(int Row) const = 0;
  virtual bool IsAdmin(int Row) const = 0;
  /// Editor, checks and saving; true when the list changed.
  virtual bool Add(QWidget *AOwner) = 0;
  virtual bool Edit(QWidget *AOwner, int Row) = 0;
  virtual bool Delete(QWidget *AOwner, int Row) = 0;
};

/// What the dialog needs of the music base, installed by the layer that knows it (the users
/// page, the right to open, the import of an older base). Without them the dialog does not open.
struct TSettingsFormBaseHooks {
  /// The logged-in user may open the settings (warns when not).
  std::function<bool()> AllowSettings;
  /// Used in place of AllowSettings when set: false when refused (warned); true with Unreachable
  /// empty when the user may open the settings, or with why the base could not be read (in the
  /// user's language) when the server cannot tell: the dialog then opens with this workstation's
  /// own pages only and says why.
  std::function<bool(QString &Unreachable)> AllowSettingsOrLocal;
  /// The logged-in user is an administrator.
  std::function<bool()> IsAdmin;
  /// A new, empty list for a dialog's users page; none: the page stays empty.
  std::function<std::unique_ptr<ISettingsUsers>()> NewUsers;
  /// Imports a base of the earlier generation.
  std::function<void(QWidget *AOwner)> ImportV2;
};

class TSettingsForm : public QDialog {
  Q_OBJECT
public:
  explicit TSettingsForm(QWidget *AOwner = nullptr);
  ~TSettingsForm() override;

  static void SetBaseHooks(TSettingsFormBaseHooks AHooks);

  /// Opens modally at the page named AActiveSettings (empty: the page shown last), unless the
  /// user lacks the right to. False when refused.
  bool Execute(QWidget *AOwner, const QString &AActiveSettings = {});
  void InitSettingsTree();
  /// The tree keeps the width its longest caption needs.
  void FitSettingsTree();
  /// From the ini files into the controls and the model, then SettingsApply.
  void SettingsLoad();
  void SettingsSave();
  void SettingsApply();

  /// The main window refreshes its views after Apply (set by the main window).
  std::function<void()> OnUpdateViews;
  /// Whether the desktop shows tray icons (replaceable for tests).
  std::function<bool()> TrayHostAvailable;

  // The dialog
  QSplitter *Splitter_Settings;
  QWidget *Panel_SettingsTree;
  QTreeWidget *Tree_Settings;
  TJXHeadLabel *Label_Settings_Top;
  QStackedWidget *PageControl_Settings;
  QPushButton *Button_Ok;
  QPushButton *Button_Cancel;
  TLanguage *Language;
  // Program
  QWidget *Settings_Program;
  QCheckBox *Check_ConfirmOnExit;
  QCheckBox *Check_Main_AutoUpdates;
  QCheckBox *Check_UseRecycleBin;
  TDataComboBox *Combo_PlayDevices;
  QGroupBox *Group_Program_Icon;
  QButtonGroup *Group_Program_Icon_Items;
  QLineEdit *Edit_Program_Title;
  QComboBox *Combo_Accuracy_Show;
  QComboBox *Combo_Accuracy_Edit;
  QCheckBox *Check_Main_UseArchive;
  QCheckBox *Check_Main_ConfirmMove;
  // Debug
  QWidget *Settings_Debug;
  TFrameDebug *FrameDebug;
  // Files
  QWidget *Settings_File;
  QLineEdit *Edit_MusicFiles;
  QLineEdit *Edit_TextFiles;
  QLineEdit *Edit_VideoFiles;
  QCheckBox *Check_Tag_PreserveTimeStamp;
  // Synchronisation
  QWidget *Settings_Synch;
  QCheckBox *Check_AutoSynch_ShowProgress;
  TKZSpinEdit *Edit_Synch_Interval;
  TKZHMSTimePicker *Edit_Synch_Time;
  QRadioButton *Radio_Synch_Hour;
  QRadioButton *Radio_Synch_Day;
  QPushButton *Button_Sync_Create;
  QPushButton *Button_Sync_Delete;
  QPushButton *Button_Sync_Show;
  QCheckBox *Check_Info_TagFade;
  QCheckBox *Check_Info_Tag;
  QCheckBox *Check_Info_WaveForm;
  QCheckBox *Check_Info_TrimFade;
  QCheckBox *Check_Info_Info;
  QCheckBox *Check_Synch_ByNameSize;
  // Users
  QWidget *Settings_Users;
  QToolBar *ToolBar_Users;
  QAction *ToolButton_Users_Add;
  QAction *ToolButton_Users_Delete;
  QAction *ToolButton_Users_Edit;
  TKZListView *ListView_Users;
  // Backup and import
  QWidget *Settings_Config;
  /// The backup page: owns the backup manager and its timer for the whole run.
  TFrameDataConfig *FrameDataConfig;
  QWidget *Settings_ImportConfig;
  QPushButton *Button_Import_Version2;

  TSettingTree &SettingsTree() { return *FSettingsTree; }
  /// The users page's tree item; none once it left the tree.
  /// The pages that read or write the music base, hidden while it cannot be reached.
  std::vector<QTreeWidgetItem *> FBaseNodes;
  /// This opening shows the workstation's own pages only (the base could not be read).
  bool FLocalOnly = false;
  QTreeWidgetItem *NodeAdmin = nullptr;
  /// The import page: an administrator's only.
  QTreeWidgetItem *NodeImport = nullptr;

  /// The task's name and what it runs: the program with "/Data=<folder>" and "/Synch".
  static QString SynchTaskName();
  void Button_Ok_Click();
  void Button_Cancel_Click();
  void Button_Sync_CreateClick();
  void Button_Sync_DeleteClick();
  void Button_Sync_ShowClick();
  void ToolButton_Users_AddClick();
  void ToolButton_Users_DeleteClick();
  void ToolButton_Users_EditClick();
  /// The users page's list (made on first use; none without TSettingsFormBaseHooks::NewUsers).
  ISettingsUsers *Users();
  /// An administrator's page reads the users again, then shows the rows, the selected user kept
  /// by name: when the dialog opens, on F5 and after each of the page's commands.
  void ReloadUsers();
  void LanguageAfterLoadLanguage();
  /// Escape and closing the window: Cancel.
  void reject() override;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
  QWidget *newPage(const char *AName, const char *ACaption, const char *AHelpKeyword);
  void createProgramPage();
  void createFilesPage();
  void createSynchPage();
  void createUsersPage();
  void bindModel();
  void modelToControls();
  void Group_Program_IconClick();
  void Radio_Synch_HourClick();
  void editMaskFinished(QLineEdit *AEdit, QString &AModelValue);
  void updateUsers();

  std::unique_ptr<TSettingTree> FSettingsTree;
  std::unique_ptr<ISettingsUsers> FUsers;
  bool FLoading = false;
  bool FFiltering = false;
};

/// The settings dialog while it exists.
extern QPointer<TSettingsForm> SettingsForm;
