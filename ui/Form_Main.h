#pragma once

// The program's main window: the login, loading, music base and reference-table pages, the main
// menu and the state of the whole window. The login controller decides which pages show and
// when the window appears; after each successful login it runs the patch script and Initialize,
// which loads the user's settings and the music base. Main thread only.

#include "data/gui/Class_DB_Login_Host.h"

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class TBaseSession;
class TFrameBaseFileManager;
class TFrameBaseTables;
class TFrameDataConfig;
class TLanguage;
class TTrayComp;
class TWQHint;
enum class TBaseSearchFieldType : std::uint8_t;

class TTalvenor : public QMainWindow, public TLoginHost {
  Q_OBJECT
public:
  explicit TTalvenor(QWidget *AOwner = nullptr);
  ~TTalvenor() override;

  /// The frames of the content pages; none until their windows exist (not owned here).
  TFrameBaseFileManager *FrameBaseFileManager = nullptr;
  TFrameBaseTables *FrameBaseTables = nullptr;
  /// The backup page (not owned; its host is made by the entry point); none without it.
  QPointer<TFrameDataConfig> FrameDataConfig;

  QTabWidget *PageControl;
  QWidget *Sheet_Login;
  QWidget *Sheet_Loading;
  QLabel *Label_Loading;
  QWidget *Sheet_Base;
  QWidget *Sheet_Tables;
  QMenuBar *MainMenu;
  QMenu *Menu_File;
  QAction *Menu_File_Profiler;
  QAction *Menu_File_NewLogin;
  QAction *Menu_File_Restart;
  QAction *Menu_File_Exit;
  QMenu *Menu_Search;
  QAction *Menu_Search_Template;
  QList<QAction *> SearchFieldItems;
  QMenu *Menu_Tools;
  QAction *Menu_Tools_Settings;
  QMenu *Menu_Help;
  QAction *Menu_Help_Contents;
  QAction *Menu_Help_Start;
  QMenu *Menu_About;
  QMenu *Menu_Language;
  TWQHint *WQHint;
  TLanguage *Language;
  TTrayComp *TrayComp;

  // The login's host.
  QWidget *LoginForm() override { return this; }
  QTabWidget *LoginPageControl() override { return PageControl; }
  QMenuBar *LoginMainMenu() override { return MainMenu; }
  void ExecutePatch() override;
  /// After every successful login, after ExecutePatch: loads the settings and the music base.
  void Initialize() override;
  /// The saved partition's files, read once the window is shown.
  void LoadShownContent() override;
  void ShowSplash() override;
  void FreeSplash() override;
  bool SynchronizeAuto(bool ShowProgress) override;

  /// The switch "Backup": connects with the saved server login, loads the backup settings and runs
  /// the configured backup without a window. The exit code: 0 done, 1 the backup failed, 2 it could
  /// not start (no saved base, no connection, no archiver, no backup page); the reason reported.
  int InitializeBackup();
  /// Runs "Patch.sql" of the data folder once on the data object's session, in one transaction
  /// (statements that commit by themselves, DDL, stay done); afterwards it is "Patch.sql.bak", or
  /// "Patch.sql.failed" when a statement failed (raised with the statement's number and line).
  /// Nothing when the file is missing; one that cannot be renamed is left alone and reported, so
  /// it can never run twice.
  void ExecutePatch(TBaseSession &Session);
  void SettingsLoad();
  void SettingsSave();
  /// Refreshes the reference tables, then the file manager (after the settings were applied).
  void UpdateViews();
  /// Opens the settings dialog at its debug page.
  void OnDebugSettings(QObject *Sender);

  /// A user is logged in (the window's content pages are in use).
  bool LoggedIn() const;
  /// The saved active page, as long as it names a content page; empty otherwise.
  QString ContentPageName(const QString &AName) const;
  /// Opens the guide's page of the keyword, the contents for an empty or unknown one; a guide that
  /// is not installed is a warning.
  bool ShowHelp(const QString &AKeyword);
  /// The help keyword of the active page.
  QString ActiveHelpKeyword() const;

  /// Closes as a normal exit (SIGTERM, logout): saves like a close, asks nothing.
  void CloseAsNormalExit();

  /// Window-closing rules, as the close event applies them.
  bool FormCloseQuery();
  void FormClose();
  void PageControlChange(int AIndex);

  // ---- Search menu ----
  /// Opens the file search window with the partition tree's selection (or brings it forward).
  void ShowSearch();
  /// Quick search on one field: the condition editor, then the result window; going back from the
  /// results opens the editor again with the same condition and partition flag. Returns at once
  /// once the results show.
  void Search_ByParam(TBaseSearchFieldType Param);
  /// Closes the search windows (the result windows first), saving their state.
  void CloseSearchWindows();

  /// An unattended run cannot wait on the login page: once it shows, the run ends with code 1.
  void SetEndOnLoginPage(bool AEnd) { FEndOnLoginPage = AEnd; }

protected:
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void createMenus();
  QWidget *createPage(const char *name, const QString &caption, const QString &helpKeyword);
  void newLogin();

  bool FEndOnLoginPage = false;
  bool FNoQuestion = false;
  bool FLoadingSettings = false;  // the login's settings load: the views are shown once it is done
  bool FRestartPlaced = false;    // placed where the run before the restart left it
};

/// The main window while it exists.
extern QPointer<TTalvenor> Talvenor;
