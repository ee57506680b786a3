#pragma once

// The properties window of the music base: one file, a group of files edited together, or a fade
// preset. The window moves values between a record and its controls and never saves: the caller
// saves when Execute_File / Execute_Fade answer true. A file is edited on a copy, so the caller's
// record changes only on OK. Main thread only.

#include "base/BaseFile.h"

#include <QDate>
#include <QDialog>
#include <QLocale>

#include <functional>
#include <memory>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TBaseComboAdapters;
class TBaseFileGroup;
class TDataComboBox;
class TFrameVisualFade;
class TJXHeadLabel;
class TKZFullTimePicker;
class TKZPathEdit;
class TKZSpinEdit;
class TTagPages;

/// A date picker with a check box: unchecked, it holds no date.
class TCheckedDatePicker : public QWidget {
  Q_OBJECT
public:
  explicit TCheckedDatePicker(QWidget *AParent = nullptr);
  bool IsEmpty() const;
  void SetEmpty(bool AEmpty);
  QDate Date() const;
  void SetDate(const QDate &ADate);
  /// Shows the date as the locale writes a short date, with a four-digit year.
  void SetDisplayLocale(const QLocale &ALocale);
  QCheckBox *Check = nullptr;
  QDateEdit *Edit = nullptr;
signals:
  void Changed();
};

class TFormBaseFile : public QDialog {
  Q_OBJECT
  /// What the shown window would lose closed now (TSettingsUi::EditsHeld).
  Q_PROPERTY(QString editsHeld READ EditsHeld)
public:
  /// ForFile adds the eleven reference rows (the file list's window); a fade preset's window has none.
  TFormBaseFile(QWidget *AOwner, bool ForFile);
  ~TFormBaseFile() override;

  /// Edits a fade preset in a window of its own; true when confirmed (the preset then holds the values).
  static bool Execute_Fade(QWidget *AOwner, TBaseFade &ABaseFade);
  /// Edits one file (ABaseFile set, ABaseFileGroup none) or a group (the other way round); StartPlay
  /// starts playback and shows the playback page. True when confirmed: the file then holds the
  /// edited values, or the group's common file holds them with the fields to write marked.
  bool Execute_File(QWidget *AOwner, TBaseFile *ABaseFile, TBaseFileGroup *ABaseFileGroup, bool StartPlay);
  /// Refills the reference combos and the fade lists.
  void UpdateData();
  void UpdateFades();

  bool IsFileMode() const { return FBaseFile != nullptr; }
  bool IsGroupMode() const { return FBaseFileGroup != nullptr; }
  bool IsFadeMode() const { return FBaseFade != nullptr; }
  /// The file edited (a group: the window's title) while the window shows; none for a fade preset.
  QString EditsHeld() const;
  /// The group check boxes and reference rows.
  TBaseComboAdapters &Adapters() const { return *FAdapters; }

  // Controls (object names are these names).
  TJXHeadLabel *Label_FileNotExist = nullptr;
  QTabWidget *PageControl = nullptr;
  QWidget *Sheet_Info = nullptr, *Sheet_Tag = nullptr, *Sheet_Fade = nullptr;
  class TPageScroll;
  /// The information page's rows, scrolled where the screen is too low for them.
  TPageScroll *Scroll_Info = nullptr;
  QWidget *Panel_Buttons = nullptr;
  QPushButton *Button_Ok = nullptr, *Button_Cancel = nullptr;

  QWidget *GridPanel_Info_File = nullptr, *GridPanel_Info_Tables = nullptr, *Panel_Info_Tag = nullptr;
  QLineEdit *Edit_DBID = nullptr;
  TKZPathEdit *Edit_Filename = nullptr;
  QCheckBox *Check_FileName = nullptr;
  TKZPathEdit *Edit_TextFileName = nullptr;
  QToolButton *Button_ViewText = nullptr;
  QCheckBox *Check_Group_TextFileName = nullptr;
  QLineEdit *Edit_CD = nullptr;
  QCheckBox *Check_Group_CD = nullptr;
  TKZSpinEdit *Edit_Track = nullptr;
  QCheckBox *Check_Group_Track = nullptr;
  TKZSpinEdit *Edit_Year = nullptr;
  QCheckBox *Check_Group_Year = nullptr;
  TKZFullTimePicker *Edit_Time = nullptr;
  QToolButton *Button_GetTime = nullptr;
  QCheckBox *Check_Group_Time = nullptr;
  QCheckBox *Check_FixedDuration = nullptr, *Check_Group_FixedDuration = nullptr;
  QLineEdit *Edit_Title = nullptr;
  QToolButton *Button_FillTitle = nullptr;
  QCheckBox *Check_Group_Title = nullptr;
  QLineEdit *Edit_Song = nullptr;
  QCheckBox *Check_Group_Song = nullptr;
  TCheckedDatePicker *Edit_DB_Time_Create_Date = nullptr;
  TKZFullTimePicker *Edit_DB_Time_Create_Time = nullptr;
  QCheckBox *Check_Group_DBTimeCreate = nullptr;
  QLineEdit *Edit_DB_Time_Change = nullptr;
  QToolButton *Button_Info_LoadTag = nullptr, *Button_Info_SaveTag = nullptr, *Button_Info_ClearTag = nullptr;

  QTabWidget *PageControl_Tag = nullptr;
  QWidget *Panel_Tag = nullptr;
  QPushButton *Button_Tag_Load = nullptr, *Button_Tag_Save = nullptr, *Button_Tag_Clear = nullptr;
  QGroupBox *Group_FileInfo_Common = nullptr;
  QLineEdit *Edit_Info_Size = nullptr, *Edit_Info_Duration = nullptr, *Edit_Info_Channels = nullptr,
            *Edit_Info_SampleRate = nullptr, *Edit_Info_Bitrate = nullptr, *Edit_Info_Created = nullptr,
            *Edit_Info_Changed = nullptr;
  QPushButton *Button_ReadFileInfo = nullptr;

  QWidget *GridPanel_Fade = nullptr;
  QLabel *Label_FadeType = nullptr;
  TDataComboBox *Combo_Fades = nullptr;
  QWidget *Panel_Fade = nullptr;
  QCheckBox *Check_Fade = nullptr, *Check_Group_Fade = nullptr;
  QWidget *GridPanel_Fade_Group = nullptr;
  TKZFullTimePicker *Edit_TrimStart = nullptr, *Edit_TrimEnd = nullptr, *Edit_Intro = nullptr, *Edit_Outro = nullptr;
  QCheckBox *Check_Group_TrimStart = nullptr, *Check_Group_TrimEnd = nullptr, *Check_Group_Intro = nullptr,
            *Check_Group_Outro = nullptr;
  TFrameVisualFade *FrameFade = nullptr;

  // Commands (the buttons' clicks).
  void Button_OkClick();
  void Button_CancelClick();
  void Button_FillTitleClick();
  void Button_GetTimeClick();
  void Button_ViewTextClick();
  void Button_Info_LoadTagClick();
  void Button_Info_SaveTagClick();
  void Button_Info_ClearTagClick();
  void Button_Tag_LoadClick();
  void Button_Tag_SaveClick();
  void Button_Tag_ClearClick();
  void Button_ReadFileInfoClick();
  /// The user picked a file in the file name's dialog (also called with a path by tests).
  void Edit_FilenameAfterDialog(const QString &APath);

protected:
  void showEvent(QShowEvent *AEvent) override;
  void closeEvent(QCloseEvent *AEvent) override;
  void keyPressEvent(QKeyEvent *AEvent) override;
  void resizeEvent(QResizeEvent *AEvent) override;
  /// Caps the information page's height at what the window's screen leaves it.
  void FitToScreen();
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
  /// Shows what the user's rights do not let him change read-only or disabled (after the mode's
  /// layout, which enables the rows it uses).
  void ApplyRights();

private:
  // The construction, page by page.
  void BuildControls();
  QWidget *BuildFileMissingLabel();
  void BuildInfoPage();
  QWidget *BuildInfoFileRows();
  QWidget *BuildInfoTagButtons();
  void BuildTagPage();
  QWidget *BuildFileInfoGroup();
  void BuildFadePage();
  QWidget *BuildFadeTimeRows();
  void BuildButtons();
  void ConnectControls();
  TBaseFile *EditedFile() const;
  bool CheckFileExists(bool Recheck);
  void FileToControls(TBaseFile &AFile);
  void ControlsToFile(TBaseFile &AFile);
  void ControlsToGroup();
  /// Ticks the group boxes of the values the group holds marked.
  void GroupMarksToControls();
  void FadeToControls(TBaseFade &ABaseFade);
  bool ControlsToFade(TBaseFade &ABaseFade);
  void UpdateFileInfo(bool ReloadFile);
  void ApplyModeLayout();
  void UpdateAssignFade();
  void UpdateRights();
  void SettingsLoad(QWidget *AOwner);
  void SettingsSave();
  void TagDataChanged();
  void Check_FadeClick();
  void Edit_CDChange();
  void Edit_DB_Time_Create_DateChange();
  /// Runs a command through the window commands' one guard (GuardCommand), an error naming the file.
  void Guard(const std::function<void()> &ACommand);
  /// The logged-in user may change the file (asks, with the warning, when AShowMessage).
  bool CanEditFile(bool AShowMessage) const;
  /// A name typed in a reference box that no row has yet: the user may add objects (asks, with
  /// the warning, and puts the focus on the box when not).
  bool MayAddTypedReferences();
  /// Shows or hides the page's tab.
  void ShowPage(QWidget *APage, bool AVisible);
  QString SettingsSection() const;
  void FinishUse();

  std::unique_ptr<TBaseComboAdapters> FAdapters;
  TBaseFade *FBaseFade = nullptr;            // not owned
  TBaseFile *FBaseFile = nullptr;            // the working copy (FWorkFile) in file mode
  TBaseFileGroup *FBaseFileGroup = nullptr;  // not owned
  /// The copy a file is edited on; the caller's record takes it on OK.
  std::unique_ptr<TBaseFile> FWorkFile;
  /// The tag pages over the edited file's tags.
  std::unique_ptr<TTagPages> FTagPages;
  bool FFileExists = false;
  bool FForFile = false;
  bool FCanEdit = true;
};

/// Makes the properties window the editor of fade presets (the record editor dispatcher's fade
/// editor) and the file list's window for Edit and Play. Called once at start-up.
void InstallFileProperties();
