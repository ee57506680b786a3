/*
 * Builds the backup page and runs its commands, while owning the backup manager and the timer that
 * drives automatic backups. Page state travels from the widgets into the manager through
 * FrameToDataConfig and back through DataConfigToFrame; the check boxes for the backup groups are
 * rebuilt from the manager's groups by RecreateGroups. Backup, restore and reset first push the
 * page into the manager, so they act on what the user sees, saved or not. The timer's tick uses
 * the manager directly, so the timer has to be stopped before the manager goes. InstallUiHooks
 * stands apart from any page: it hands the backup code the dialogs it asks its questions with.
 */
#include "config/gui/Frame_DataConfig.h"

#include "components/gui/Dialog_Message.h"
#include "components/gui/KZButtonEdits.h"
#include "components/gui/KZSpin.h"
#include "components/gui/KZTimeEdit.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "config/database/Class_DB_Types.h"
#include "foundation/File_Functions.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/Scheduler_Functions.h"
#include "foundation/ThreadTimer.h"
#include "foundation/gui/Language_Forms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <tuple>

namespace {

// SettingsLoad and SettingsSave use this section whatever section name their caller passes.
const QString kSection = QStringLiteral("Settings");
// Used both for each group check box and for the height of the panel around them in
// RecreateGroups, so the two stay in step.
constexpr int kRowHeight = 22;

// Gives null for a null owner or one that is not a widget; the dialogs below then open without a
// parent.
QWidget *ownerWidget(QObject *owner) { return qobject_cast<QWidget *>(owner); }

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption) {
  auto *button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

QCheckBox *makeCheck(QWidget *parent, const char *name, const QString &caption) {
  auto *check = new QCheckBox(caption, parent);
  check->setObjectName(QString::fromLatin1(name));
  return check;
}

QGroupBox *makeGroup(QWidget *parent, const char *name, const QString &caption) {
  auto *group = new QGroupBox(caption, parent);
  group->setObjectName(QString::fromLatin1(name));
  return group;
}

/// A titled row of buttons, each stored where its pointer says.
QGroupBox *makeButtonGroup(QWidget *parent, const char *name, const QString &caption,
                           std::initializer_list<std::tuple<QPushButton **, const char *, QString>> buttons) {
  QGroupBox *group = makeGroup(parent, name, caption);
  auto *row = new QHBoxLayout(group);
  // The list's order is the order in the row. The pointers address the frame's own members, so
  // those are valid as soon as this returns and buildControls can connect them.
  for (const auto &[button, buttonName, buttonCaption] : buttons) {
    *button = makeButton(group, buttonName, buttonCaption);
    row->addWidget(*button);
  }
  return group;
}

/// A count of days or archives: whole numbers from 1.
TKZSpinEdit *makeCountEdit(QWidget *parent, const char *name) {
  auto *edit = new TKZSpinEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  // FrameToDataConfig clamps to the same range, 1 to 99999; change both together.
  edit->SetMinValue(1);
  edit->SetMaxValue(99999);
  edit->SetIncrement(1);
  edit->setMaximumWidth(80);
  return edit;
}

/// A radio group of Columns columns; the ids are the item numbers.
QButtonGroup *makeRadios(QGroupBox *box, const QStringList &captions, const QString &prefix, int columns = 2) {
  auto *buttons = new QButtonGroup(box);
  auto *layout = new QGridLayout(box);
  // Fills the grid row by row: with two columns item 1 lands at row 0, column 1, with one column
  // at row 1, column 0.
  for (int i = 0; i < captions.size(); ++i) {
    auto *radio = new QRadioButton(captions[i], box);
    radio->setObjectName(prefix + QString::number(i));
    buttons->addButton(radio, i);
    layout->addWidget(radio, i / columns, i % columns);
  }
  // One button is checked from the start, so checkedId() has an answer before any settings are
  // shown. This needs at least one caption, as button(0) would be null without it.
  buttons->button(0)->setChecked(true);
  return buttons;
}

}  // namespace

TFrameDataConfig::TFrameDataConfig(QWidget *AOwner) : QWidget(AOwner) {
  setObjectName(QStringLiteral("FrameDataConfig"));
  auto *language = new TLanguage(this);
  language->Section = QStringLiteral("Common.Frame.DataConfig");
  // The controls have to exist before TranslateForm runs below. The handlers connected here may
  // refer to DataConfig although it is made later, because they use it only once the user acts.
  buildControls();
  if (AOwner) {
    // A host page that already has a layout keeps it; otherwise it gets a new one, since the frame
    // can only be added to a layout.
    auto *host = AOwner->layout() ? AOwner->layout() : new QVBoxLayout(AOwner);
    host->setContentsMargins(0, 0, 0, 0);
    host->addWidget(this);
  }
  TranslateForm(this);

  DataConfig = std::make_unique<TDataConfig>();
  SetActiveDataConfig(DataConfig.get());
  // The manager can change this setting by itself; without the callback the box would show the old
  // state and FrameToDataConfig would write that back.
  DataConfig->OnWarningChanged = [this] {
    Check_Backup_Warning->setChecked(DataConfig->DataConfigSettings().Backup_Warning);
  };
  // The tick captures the manager and not the frame, so it touches no widget. The manager must
  // therefore outlive the timer.
  TDataConfig *config = DataConfig.get();
  Timer_Backup = std::make_unique<TThreadTimer>(QStringLiteral("TFrameDataConfig.Timer_Backup"), false, 1000,
                                                [config](TThreadTimer *) { config->Backup_Auto(); });
  RecreateGroups();
  DataConfigToFrame();
  // Started last, so that no tick runs while the constructor is still building the groups.
  Timer_Backup->Start();
}

TFrameDataConfig::~TFrameDataConfig() {
  Timer_Backup.reset();  // waits for a tick that is running
  // Clears the global pointer only while it still points to this manager, so one installed since
  // by someone else stays.
  if (ActiveDataConfig() == DataConfig.get())
    SetActiveDataConfig(nullptr);
  // Comes after the timer has stopped, because a tick calls into this object.
  DataConfig.reset();
}

// Makes the widgets with English captions and wires them at the end. It fills in no settings;
// DataConfigToFrame does that, and the grid of group boxes stays empty until RecreateGroups.
void TFrameDataConfig::buildControls() {
  auto *layout = new QVBoxLayout(this);

  // The folder, its mode and where it leads in one group: the page fits the dialog's default
  // size without scrolling.
  Panel_Backup_Folder = makeGroup(this, "Panel_Backup_Folder", QStringLiteral("Backup folder"));
  auto *folderBox = new QVBoxLayout(Panel_Backup_Folder);
  auto *folderRow = new QHBoxLayout;
  Edit_BackupFolder = new TKZPathEdit(Panel_Backup_Folder);
  Edit_BackupFolder->setObjectName(QStringLiteral("Edit_BackupFolder"));
  Edit_BackupFolder->SetButtonIcon(beiFolder);
  Button_Backup_ShowFolder = makeButton(Panel_Backup_Folder, "Button_Backup_ShowFolder", QStringLiteral("Show"));
  folderRow->addWidget(Edit_BackupFolder, 1);
  folderRow->addWidget(Button_Backup_ShowFolder);
  folderBox->addLayout(folderRow);
  Group_Backup_FolderMode =
      makeGroup(Panel_Backup_Folder, "Group_Backup_FolderMode", QStringLiteral("Folder of a relative path"));
  FolderModeButtons =
      makeRadios(Group_Backup_FolderMode, {QStringLiteral("Profile folder"), QStringLiteral("Documents")},
                 QStringLiteral("Group_Backup_FolderMode_Item"));
  Group_Backup_CurrentPath =
      makeGroup(Panel_Backup_Folder, "Group_Backup_CurrentPath", QStringLiteral("Current folder"));
  auto *pathRow = new QHBoxLayout(Group_Backup_CurrentPath);
  Label_Backup_CurrentPath = new TElidedLabel(Group_Backup_CurrentPath);
  Label_Backup_CurrentPath->setObjectName(QStringLiteral("Label_Backup_CurrentPath"));
  Label_Backup_CurrentPath->setMinimumWidth(50);
  // The label's own width is ignored by the layout, so a long path cannot widen the page.
  Label_Backup_CurrentPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  pathRow->addWidget(Label_Backup_CurrentPath);
  auto *modeRow = new QHBoxLayout;
  modeRow->addWidget(Group_Backup_FolderMode, 2);
  modeRow->addWidget(Group_Backup_CurrentPath, 3);
  folderBox->addLayout(modeRow);
  layout->addWidget(Panel_Backup_Folder);

  Check_Backup_Warning = makeCheck(this, "Check_Backup_Warning", QStringLiteral("Suggest a backup"));
  Check_Backup_CreateOnExit = makeCheck(this, "Check_Backup_CreateOnExit", QStringLiteral("Back up on exit"));
  layout->addWidget(Check_Backup_Warning);
  layout->addWidget(Check_Backup_CreateOnExit);

  auto *autoRow = new QHBoxLayout;
  Check_Backup_Auto = makeCheck(this, "Check_Backup_Auto", QStringLiteral("Back up every (days)"));
  Edit_Backup_Interval = makeCountEdit(this, "Edit_Backup_Interval");
  Edit_Backup_Time = new TKZHMSTimePicker(this);
  Edit_Backup_Time->setObjectName(QStringLiteral("Edit_Backup_Time"));
  // As on the synchronisation page: the picker at its own width keeps its digits together.
  Edit_Backup_Time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  Edit_Backup_Time->setMaximumWidth(110);
  autoRow->addWidget(Check_Backup_Auto);
  autoRow->addWidget(Edit_Backup_Interval);
  autoRow->addWidget(Edit_Backup_Time);
  autoRow->addStretch();
  layout->addLayout(autoRow);

  auto *oldRow = new QHBoxLayout;
  Check_Backup_DeleteOld = makeCheck(this, "Check_Backup_DeleteOld", QStringLiteral("Keep at most"));
  Edit_Backup_DeleteOld_Count = makeCountEdit(this, "Edit_Backup_DeleteOld_Count");
  oldRow->addWidget(Check_Backup_DeleteOld);
  oldRow->addWidget(Edit_Backup_DeleteOld_Count);
  oldRow->addStretch();
  layout->addLayout(oldRow);
  Check_Backup_OnePerDay = makeCheck(this, "Check_Backup_OnePerDay", QStringLiteral("One archive a day"));
  layout->addWidget(Check_Backup_OnePerDay);

  Group_TaskScheduler = makeButtonGroup(this, "Group_TaskScheduler", QStringLiteral("Scheduled backup"),
                                        {{&Button_Synch_Create, "Button_Synch_Create", QStringLiteral("Schedule")},
                                         {&Button_Synch_Delete, "Button_Synch_Delete", QStringLiteral("Delete")},
                                         {&Button_Synch_Show, "Button_Synch_Show", QStringLiteral("Show")}});
  // This row goes into the page now but gets its second widget, the archive format, only further
  // down, where that group is made.
  auto *taskRow = new QHBoxLayout;
  taskRow->addWidget(Group_TaskScheduler, 1);
  layout->addLayout(taskRow);

  Group_Backup_Settings = makeGroup(this, "Group_Backup_Settings", QStringLiteral("What to back up"));
  auto *settingsBox = new QVBoxLayout(Group_Backup_Settings);
  settingsBox->setContentsMargins(6, 2, 6, 2);
  GridPanel_Backup_Data = new QWidget(Group_Backup_Settings);
  GridPanel_Backup_Data->setObjectName(QStringLiteral("GridPanel_Backup_Data"));
  FGroupGrid = new QGridLayout(GridPanel_Backup_Data);
  FGroupGrid->setContentsMargins(0, 0, 0, 0);
  FGroupGrid->setColumnStretch(0, 1);
  FGroupGrid->setColumnStretch(1, 1);
  settingsBox->addWidget(GridPanel_Backup_Data);
  layout->addWidget(Group_Backup_Settings);

  Group_Backup_Actions =
      makeButtonGroup(this, "Group_Backup_Actions", QStringLiteral("Actions"),
                      {{&Button_BackupConfig_Save, "Button_BackupConfig_Save", QStringLiteral("Back up")},
                       {&Button_BackupData_Load, "Button_BackupData_Load", QStringLiteral("Restore")},
                       {&Button_Config_Reset, "Button_Config_Reset", QStringLiteral("Reset")}});
  layout->addWidget(Group_Backup_Actions);

  Group_Backup_ArchiveExt = makeGroup(this, "Group_Backup_ArchiveExt", QStringLiteral("Archive"));
  ArchiveExtButtons = makeRadios(Group_Backup_ArchiveExt, {QStringLiteral("Zip (.zip)"), QStringLiteral("7-Zip (.7z)")},
                                 QStringLiteral("Group_Backup_ArchiveExt_Item"), 1);
  taskRow->addWidget(Group_Backup_ArchiveExt, 0);
  layout->addStretch();

  Edit_BackupFolder->OnChange = [this](TKZButtonEdit &) { updateFolder(); };
  // idClicked comes from clicks only, not from setChecked, which is why DataConfigToFrame calls
  // updateFolder itself.
  connect(FolderModeButtons, &QButtonGroup::idClicked, this, [this] { updateFolder(); });
  // The folder dialog starts at the resolved folder, because the text in the edit may be a
  // relative path.
  Edit_BackupFolder->OnBeforeDialog = [this](QWidget &, QString &text, bool &) {
    text = TFileUtil::RemoveSlash(EffectiveFolder());
  };
  // Turns the folder picked in the dialog into the text to keep for the current mode before it
  // reaches the edit.
  Edit_BackupFolder->OnAfterDialog = [this](QWidget &, QString &text, bool &) {
    const auto mode = static_cast<TBackupFolderMode>(std::clamp(FolderModeButtons->checkedId(), 0, 1));
    text = TDataConfigSettings::GetBackupFolderText(mode, text);
  };
  connect(Button_Backup_ShowFolder, &QPushButton::clicked, this, [this] { onShowFolder(); });
  connect(Button_Synch_Create, &QPushButton::clicked, this, [this] { onTaskCreate(); });
  connect(Button_Synch_Delete, &QPushButton::clicked, this, [this] { onTaskDelete(); });
  // Where no scheduler window can be opened, the user is shown the command that edits the
  // scheduled tasks by hand.
  connect(Button_Synch_Show, &QPushButton::clicked, this, [this] {
    if (!OpenTaskScheduler())
      TMessageBox::Info(this, QStringLiteral("crontab -e"));
  });
  connect(Button_BackupConfig_Save, &QPushButton::clicked, this, [this] { onBackup(); });
  connect(Button_BackupData_Load, &QPushButton::clicked, this, [this] { onRestore(); });
  connect(Button_Config_Reset, &QPushButton::clicked, this, [this] { onReset(); });
}

// Resolves the edit's text under the chosen mode, from the widgets as they stand now and not from
// the manager's settings. The label, the Show button, the folder dialog and FrameToDataConfig all
// take the folder from here.
QString TFrameDataConfig::EffectiveFolder() const {
  // The radio ids are cast straight to the enum, so the order of the captions in buildControls has
  // to match its values. With no button checked checkedId() is -1, which the clamp turns into 0.
  const auto mode = static_cast<TBackupFolderMode>(std::clamp(FolderModeButtons->checkedId(), 0, 1));
  return TDataConfigSettings::GetBackupFolder(mode, Edit_BackupFolder->Text());
}

void TFrameDataConfig::updateFolder() {
  const QString folder = EffectiveFolder();
  Label_Backup_CurrentPath->SetFullText(folder);
  // The mode concerns relative paths, so it can be chosen only while the text is not a custom
  // folder.
  Group_Backup_FolderMode->setEnabled(!TDataConfigSettings::IsBackupFolderCustom(Edit_BackupFolder->Text()));
}

void TFrameDataConfig::onShowFolder() {
  const QString folder = EffectiveFolder();
  // The resolved folder may not exist yet, for instance while the user is still typing a new path,
  // so this is tested before anything is opened.
  if (!TFileUtil::FolderExists(folder)) {
    TMessageBox::Error(this, LangText(QStringLiteral("FolderNotFound")) + QStringLiteral("\r\n") + folder);
    return;
  }
  ShowInFolderOrSay(this, folder);
}

// Creating and deleting the task both take the name from here; if they differed, deleting would
// miss the task that was created.
QString TFrameDataConfig::BackupTaskName() { return Settings().Info_TaskName(QStringLiteral("Backup")); }

// Returns the parameters and puts the program into AExeName. The two belong together, as
// ScheduledProgramCommand decides both.
QStringList TFrameDataConfig::BackupTaskCommand(QString &AExeName) {
  const TScheduledCommand command = ScheduledProgramCommand(
      Settings().ExeFileName(),
      {QStringLiteral("/Data=") + TFileUtil::RemoveSlash(Settings().Folder_Data), QStringLiteral("/Backup")});
  AExeName = command.Program;
  return command.Params;
}

void TFrameDataConfig::onTaskCreate() {
  QString exe;
  const QStringList params = BackupTaskCommand(exe);
  // Read from the widgets, as the interval is below, so the task follows the page even when
  // nothing has been saved.
  const double time = Edit_Backup_Time->Time();
  // The time is a fraction of a day: 0.75 * 86400000 gives 64800000 ms, which is 18:00.
  // Subtracting the floor drops whole days. A fraction just below 1 can round up to 86400000, and
  // the remainder turns that into 0, midnight, instead of a time outside the day.
  const QTime start =
      QTime(0, 0).addMSecs(static_cast<int>(std::llround((time - std::floor(time)) * 86400000.0)) % 86400000);
  TMessageBox::Info(
      this, CreateScheduledTask(BackupTaskName(), exe, params, start, Edit_Backup_Interval->ValueInt(), tstDaily));
}

void TFrameDataConfig::onTaskDelete() { TMessageBox::Info(this, DeleteScheduledTask(BackupTaskName())); }

// Brings the manager, the program's settings and the ini file up to date in this order before the
// backup starts, so the settings on disk match the page by then.
void TFrameDataConfig::onBackup() {
  SettingsApply();
  Settings().SettingsSave();
  SettingsSave(kSection);
  // The main ini file may be absent; the backup goes ahead without this step.
  if (Settings().IniFile_Main)
    Settings().IniFile_Main->SaveIfChanged();
  DataConfig->Backup(this, true, true);
}

void TFrameDataConfig::onRestore() {
  // Has to come before the check for the right, which looks at the groups that are enabled and so
  // depends on the boxes having been taken over.
  SettingsApply();
  if (refusedToNonAdministrator())
    return;
  DataConfig->Restore(this, false);
}

void TFrameDataConfig::onReset() {
  SettingsApply();
  if (refusedToNonAdministrator())
    return;
  DataConfig->Reset(this);
}

bool TFrameDataConfig::refusedToNonAdministrator() {
  // Whoever never was an administrator is refused before the archive and the question, not after
  // his answer: a reset and a restore replace the base alike and ask the same right.
  if (!LoggedInAsAdministrator || LoggedInAsAdministrator() || !resetsTheMusicBase())
    return false;
  TMessageBox::Error(this, LangText(QStringLiteral("Config_Base_AdminOnly")));
  return true;
}

// True as soon as one enabled group holds a database item whose connection is open and names a
// database. A disabled group, or an item with a closed connection, does not count.
bool TFrameDataConfig::resetsTheMusicBase() const {
  for (const auto &group : DataConfig->Groups)
    if (group->Enabled())
      for (const auto &item : group->Items)
        if (const auto *base = dynamic_cast<const TConfigDataBase *>(item.get());
            base && base->DBConnection && base->DBConnection->Connected() && !base->DBConnection->Database().isEmpty())
          return true;
  return false;
}

void TFrameDataConfig::SettingsLoad(const QString &) {
  DataConfig->SettingsLoad(kSection);
  DataConfigToFrame();
}

// Takes the page over first, so what is written is what the user sees even when SettingsApply was
// not called before.
void TFrameDataConfig::SettingsSave(const QString &) {
  FrameToDataConfig();
  DataConfig->SettingsSave(kSection);
}

// Updates the manager in memory only; SettingsSave writes the ini file.
void TFrameDataConfig::SettingsApply() {
  FrameToDataConfig();
  RecreateGroups();
}

bool TFrameDataConfig::IsBackuping() const { return DataConfig->BackupInProgress(); }

void TFrameDataConfig::FrameToDataConfig() {
  // Starts from a copy of the manager's settings, so a field without a control on this page keeps
  // its value when the whole set is handed back.
  TDataConfigSettings settings = DataConfig->DataConfigSettings();
  settings.Backup_FolderMode = static_cast<TBackupFolderMode>(std::clamp(FolderModeButtons->checkedId(), 0, 1));
  // Text of blanks alone counts as empty and falls back to "Backup/".
  const QString text = Edit_BackupFolder->Text().trimmed();
  settings.Backup_FolderPath =
      text.isEmpty() ? QStringLiteral("Backup/") : TDataConfigSettings::FolderPathFromText(text);
  settings.Backup_Folder = EffectiveFolder();
  settings.Backup_Warning = Check_Backup_Warning->isChecked();
  settings.Backup_CreateOnExit = Check_Backup_CreateOnExit->isChecked();
  settings.Backup_Auto = Check_Backup_Auto->isChecked();
  settings.Backup_Interval = std::clamp(Edit_Backup_Interval->ValueInt(), 1, 99999);
  settings.Backup_Time = Edit_Backup_Time->Time();
  settings.Backup_DeleteOld = Check_Backup_DeleteOld->isChecked();
  settings.Backup_DeleteOld_Count = std::clamp(Edit_Backup_DeleteOld_Count->ValueInt(), 1, 99999);
  settings.Backup_OnePerDay = Check_Backup_OnePerDay->isChecked();
  // Only id 1 selects 7-Zip; any other answer, including -1 for no button, gives zip.
  settings.Backup_ArchiveExt = ArchiveExtButtons->checkedId() == 1 ? QStringLiteral(".7z") : QStringLiteral(".zip");
  DataConfig->SetDataConfigSettings(settings);
  // The check boxes of the groups.
  for (QCheckBox *check : FGroupChecks)
    if (TConfigGroup *group = DataConfig->Groups.Find(check->objectName()))
      group->Enable(check->isChecked());
}

// Counterpart of FrameToDataConfig: a setting added to one needs its line in the other, or the
// page would overwrite or lose it.
void TFrameDataConfig::DataConfigToFrame() {
  RecreateGroups();
  const TDataConfigSettings settings = DataConfig->DataConfigSettings();
  // Any mode other than bfmDocuments selects the first button.
  FolderModeButtons->button(settings.Backup_FolderMode == bfmDocuments ? 1 : 0)->setChecked(true);
  Edit_BackupFolder->SetText(settings.Backup_FolderPath);
  Check_Backup_Warning->setChecked(settings.Backup_Warning);
  Check_Backup_CreateOnExit->setChecked(settings.Backup_CreateOnExit);
  Check_Backup_Auto->setChecked(settings.Backup_Auto);
  Edit_Backup_Interval->SetValueInt(settings.Backup_Interval);
  Edit_Backup_Time->SetTime(settings.Backup_Time);
  Check_Backup_DeleteOld->setChecked(settings.Backup_DeleteOld);
  Edit_Backup_DeleteOld_Count->SetValueInt(settings.Backup_DeleteOld_Count);
  Check_Backup_OnePerDay->setChecked(settings.Backup_OnePerDay);
  ArchiveExtButtons->button(settings.Backup_ArchiveExt == QLatin1String(".7z") ? 1 : 0)->setChecked(true);
  // The mode was set by code, which raises no idClicked, so the folder label and the mode group
  // are refreshed here.
  updateFolder();
}

// Rebuilds the manager's groups and then one check box for each. Afterwards the old group objects
// must be taken as gone, which is why boxes are tied to groups by name and not by pointer.
void TFrameDataConfig::RecreateGroups() {
  // The boxes' states go into the groups first, so that a rebuild keeps them by name.
  for (QCheckBox *check : FGroupChecks)
    if (TConfigGroup *group = DataConfig->Groups.Find(check->objectName()))
      group->Enable(check->isChecked());
  if (!DataConfig->Recreate())
    return;  // a backup runs: its groups stay as they are
  // Deleting a box also takes it out of the grid and drops its connection. The list is cleared
  // right after, so that no later loop meets a deleted box.
  for (QCheckBox *check : FGroupChecks)
    delete check;
  FGroupChecks.clear();
  const int count = DataConfig->Groups.Count();
  // Two boxes to a row, rounded up: 5 groups give (5 + 1) / 2 = 3 rows. With no groups one empty
  // row remains, so the panel does not collapse.
  const int rows = std::max(1, (count + 1) / 2);
  for (int i = 0; i < count; ++i) {
    TConfigGroup &group = DataConfig->Groups[i];
    auto *check = new QCheckBox(group.Title, GridPanel_Backup_Data);
    // The group's name is the key with which the boxes find their group again through Groups.Find.
    check->setObjectName(group.Name);
    check->setChecked(group.Enabled());
    check->setFixedHeight(kRowHeight);
    // Captures the name and looks the group up on each toggle, as a reference would dangle after a
    // rebuild. It is connected after setChecked, so filling the box does not count as a toggle.
    connect(check, &QCheckBox::toggled, this, [this, name = group.Name](bool on) {
      if (TConfigGroup *g = DataConfig->Groups.Find(name))
        g->Enable(on);
    });
    // Left to right, then down: the box with i = 3 goes to row 1, column 1.
    FGroupGrid->addWidget(check, i / 2, i % 2);
    FGroupChecks.push_back(check);
  }
  // For 5 groups this is 3 * 22 = 66 pixels; the surrounding group box below adds 20 and the
  // height of its title's font.
  GridPanel_Backup_Data->setFixedHeight(rows * kRowHeight);
  Group_Backup_Settings->setFixedHeight(rows * kRowHeight + 20 + Group_Backup_Settings->fontMetrics().height());
}

// Makes the backup on exit if the box on the page is checked, whether or not that has been saved.
// Nothing happens when the program leaves without saving or nobody is logged in.
void TFrameDataConfig::ExitBackup() {
  if (!DataConfig || Settings().IsExitWithoutSaving || !Check_Backup_CreateOnExit->isChecked())
    return;
  if (!TCommonDataConfig::MusicBaseLoggedIn())
    return;              // no exit backup without a login
  Timer_Backup.reset();  // no automatic backup beside it
  // The manager reads its own settings, so the page's current state is handed over first. The
  // timer stopped above is not started again; automatic backups end with this call.
  FrameToDataConfig();
  // No owner widget here, unlike the backup from the button.
  DataConfig->Backup(nullptr, false, false);
}

// The hooks capture nothing of a page, so they remain usable whether or not a TFrameDataConfig
// exists.
void TFrameDataConfig::InstallUiHooks() {
  TDataConfigUiHooks hooks;
  hooks.YesNoCancel = [](QObject *owner, const QString &text) {
    switch (TMessageBox::YesNoCancel(ownerWidget(owner), text)) {
    case mrYes: return dcaYes;
    case mrNo: return dcaNo;
    // Closing the box, or any answer other than yes or no, cancels.
    default: return dcaCancel;
    }
  };
  hooks.BackupDone = [](QObject *owner, const QString &text, const QString &archive) {
    // An id of the box's own, needed only to tell the button that shows the archive from mrOk.
    constexpr int showId = 100;
    const int answer = TMessageBox::Custom(
        ownerWidget(owner), text,
        TButtonPairs{{LangText(QStringLiteral("ShowInExplorer")), showId}, {LangText(QStringLiteral("Ok")), mrOk}},
        mbiInformation, {}, {}, mrOk);
    if (answer == showId)
      ShowInFolderOrSay(ownerWidget(owner), archive);
  };
  hooks.OpenArchive = [](QObject *owner, const QString &folder, const QString &fileName, const QStringList &filters,
                         const QString &selected) {
    // One entry may yield several name filters. They are joined with ";;", the separator Qt
    // expects: "A (*.zip)" and "B (*.7z)" become "A (*.zip);;B (*.7z)".
    QStringList names;
    for (const QString &filter : filters)
      names << TKZPathEdit::NameFilters(filter);
    // The filter selected at first. value(0) gives an empty string when there is none, where
    // indexing the list would fail.
    QString chosen = TKZPathEdit::NameFilters(selected).value(0);
    // A cancelled dialog returns an empty name, which the caller has to handle.
    return QFileDialog::getOpenFileName(ownerWidget(owner), LangText(QStringLiteral("RestoreBackup")),
                                        TFileUtil::AddSlash(folder) + fileName, names.join(QStringLiteral(";;")),
                                        &chosen);
  };
  // Asks a yes or no question with a check box and reports through onAnswer: first whether the
  // answer was yes, then whether the box was checked. The answer may come long after this function
  // has returned, so what the callbacks need is captured by value.
  hooks.Suggest = [](const QString &textKey, const QString &checkKey, std::function<void(bool, bool)> onAnswer) {
    auto *check = new QCheckBox(LangText(checkKey));
    // Reads the check box before deleting it, and deletes it before calling onAnswer. It may run
    // only once, since a second call would use the deleted box.
    TModalResultProc answered = [check, onAnswer](TModalResult result) {
      const bool checked = check->isChecked();
      delete check;
      onAnswer(result == mrYes, checked);
    };
    const TButtonPairs pairs{{LangText(QStringLiteral("Yes")), mrYes}, {LangText(QStringLiteral("No")), mrNo}};
    // With nobody at the screen the question goes through TMessageBox::Custom with the same
    // callback, so the answer takes the same path as a user's.
    if (TMessageBox::Unattended()) {
      TMessageBox::Custom(nullptr, LangText(textKey), pairs, mbiWarning, {check}, {}, mrYes, mdmNonModal, answered);
      return;
    }
    TMessageBoxButtons buttons;
    buttons.Fill(pairs);
    buttons.DefaultID = mrYes;
    auto *box = new TDialogMessage(nullptr);  // frees itself when closed
    box->NonModal = true;
    box->Unasked = true;  // asked some seconds after the login, into whatever the user does then
    // Moving the callback is fine here, because the branch that also uses it has already returned.
    box->OnNonModalClose = std::move(answered);
    box->ShowMessage(TMessageBox::DefaultTitle(mbiWarning), LangText(textKey), buttons, mbiWarning, {check});
    // The box waits for its answer over a session in which the language may be switched.
    box->FollowLanguage([textKey, checkKey](TDialogMessage &dialog) {
      dialog.setWindowTitle(TMessageBox::DefaultTitle(mbiWarning));
      dialog.MessageLabel()->setText(LangText(textKey));
      for (QCheckBox *shown : dialog.CheckBoxPanel()->findChildren<QCheckBox *>())
        shown->setText(LangText(checkKey));
      // The buttons are told apart by the result they carry, since their captions are what is
      // being replaced.
      for (QPushButton *button : dialog.ButtonList())
        button->setText(
            LangText(button->property("modalResult").toInt() == mrYes ? QStringLiteral("Yes") : QStringLiteral("No")));
    });
  };
  // Replaces the hooks for the whole program, not for one page.
  TDataConfigUi::SetHooks(std::move(hooks));
}
