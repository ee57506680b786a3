#pragma once

// The profile manager: the list of profiles with add, edit, remove, default and desktop link, and
// the start of the program on the chosen profile. A run of the manager never reaches the main
// program. Main thread.

#include "config/Class_Profile.h"
#include "foundation/IniFiles32.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QMenu;
class QPushButton;
class QToolBar;
class TFormProfiler;
class TKZImageList;
class TKZListView;

namespace profiler {

/// What the manager works on: the path of "Profiles.ini" and the profiles (owned).
class TProfilerSettings {
public:
  QString Ini_Profiles;
  std::unique_ptr<TProfileList> Data_Profiles;

  TProfilerSettings();
  void Save_Profiles();
  /// The properties dialog on Value; when confirmed: the default, sorting, the view and the file.
  bool Modity_Profile(TFormProfiler *AOwner, TProfile &Value);
};

/// The holder made by the start-up check; none before it.
TProfilerSettings *ProfilerSettings();
/// Makes the holder on the current Settings (the start-up check does it first).
void InitProfilerSettings();

}  // namespace profiler

class TFormProfiler : public QMainWindow {
  Q_OBJECT
public:
  QMenu *Menu_File = nullptr;
  QAction *Menu_File_Exit = nullptr;
  QMenu *Menu_Language = nullptr;
  QToolBar *ToolBar = nullptr;
  QAction *ToolButton_Add = nullptr;
  QAction *ToolButton_Remove = nullptr;
  QAction *ToolButton_Edit = nullptr;
  QAction *ToolButton_Default = nullptr;
  QAction *ToolButton_Link = nullptr;
  TKZListView *ProfileView = nullptr;
  std::unique_ptr<TKZImageList> ProfileViewImageList;
  QWidget *Panel_Buttons = nullptr;
  QPushButton *Button_Ok = nullptr;
  QPushButton *Button_Cancel = nullptr;

  explicit TFormProfiler(QWidget *parent = nullptr);
  /// Writes the column set and the window state to "ProfilerForm.ini".
  ~TFormProfiler() override;

  TProfileList &Profiles() const;
  TProfile *SelectedProfile() const;
  /// The view shows the list again (row count, repaint) and the buttons follow.
  void RefreshView();
  void UpdateButtons();
  void SelectProfile(const TProfile *Profile);

  /// Starts the program on the selected profile and closes the window.
  void Button_OkClick();
  /// Renames a new profile that has the name or the folder of one in the list.
  void OfferFreeName(TProfile &AProfile) const;
  void ToolButton_AddClick();
  void ToolButton_EditClick();
  void ToolButton_DefaultClick();
  void ToolButton_LinkClick();
  void ToolButton_RemoveClick();

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void createColumns();
  void afterLanguage();

  std::unique_ptr<TIniFile32> FFormIni;
};

/// The start-up check, right after Settings.Initialize: with "/Profile", or a data folder that is
/// missing (and is not the default one that can be made), the manager is the whole run and the
/// process ends with code 0 (unattended: the reason goes to standard error, code 2). A missing
/// default folder is made and Settings made anew on it; then the normal start goes on.
void InitializeProfiler();
