#pragma once

// What the login needs of the main window. The main window implements it and hands itself to
// TAppLogin; tests use a plain window. Main thread.

class QMenuBar;
class QTabWidget;
class QWidget;

class TLoginHost {
public:
  virtual ~TLoginHost() = default;

  /// The main form: owner of the login's messages, shown and raised after the splash.
  virtual QWidget *LoginForm() = 0;
  /// The page control: "Sheet_Login" and "Sheet_Loading" by object name, every other page content.
  virtual QTabWidget *LoginPageControl() = 0;
  /// The main menu, disabled until the login succeeded (none: nothing to disable).
  virtual QMenuBar *LoginMainMenu() = 0;

  /// Runs a pending "Patch.sql" of the data folder once (renamed "Patch.sql.failed" and the error
  /// shown when it fails).
  virtual void ExecutePatch() = 0;
  /// Loads the settings and, through Data().LoadAllBaseData, the music base. Raises on failure.
  virtual void Initialize() = 0;
  /// After Initialize, once the window shows its content: reads what the shown pages list and
  /// Initialize left for later, the longest read of the login, so the window comes first.
  /// Raises on failure.
  virtual void LoadShownContent() {}
  /// The splash window; FreeSplash does nothing when it is gone.
  virtual void ShowSplash() = 0;
  virtual void FreeSplash() = 0;
  /// Synchronises every partition marked for automatic synchronisation (unattended run). False
  /// when one failed or was cancelled.
  virtual bool SynchronizeAuto(bool ShowProgress) = 0;
};
