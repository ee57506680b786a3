/*
 * Runs the profile manager window and decides at start-up whether it is needed. One
 * TProfilerSettings, kept in a function-local static, owns the profile list and the path it is
 * saved to; the window reads that list by row index and holds no copy. Each command changes the
 * list, brings the view up to date and saves the file. InitProfilerSettings must run before a
 * TFormProfiler is made, because its constructor loads the profiles through the holder.
 * InitializeProfiler does both in that order and ends the process once the window is closed.
 */
#include "config/gui/Form_Profiler.h"

#include "components/gui/KZImageList.h"
#include "components/gui/KZListView.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "config/gui/Form_Buttons.h"
#include "config/gui/Form_Profile.h"
#include "foundation/File_Functions.h"
#include "foundation/Process_Functions.h"
#include "foundation/System_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdio>

namespace profiler {

namespace {
// Made on first use, and empty until InitProfilerSettings fills it.
std::unique_ptr<TProfilerSettings> &holder() {
  static std::unique_ptr<TProfilerSettings> h;
  return h;
}
}  // namespace

TProfilerSettings *ProfilerSettings() { return holder().get(); }

// A second call replaces the holder and destroys the earlier profile list, so pointers to its
// profiles must not be kept across it.
void InitProfilerSettings() { holder() = std::make_unique<TProfilerSettings>(); }

// Only takes the path and makes an empty list; the window's constructor loads the file. Settings
// must exist by now.
TProfilerSettings::TProfilerSettings()
    : Ini_Profiles(Settings().Ini_Profiles()), Data_Profiles(std::make_unique<TProfileList>()) {}

void TProfilerSettings::Save_Profiles() { Data_Profiles->SaveToFile(Ini_Profiles); }

// Value must be a profile of Data_Profiles, since its address is handed to SetDefaultProfile.
// Cancel leaves the list, the view and the file as they were. AOwner may be null, and then no view
// is refreshed.
bool TProfilerSettings::Modity_Profile(TFormProfiler *AOwner, TProfile &Value) {
  if (!TFormProfile::Execute(AOwner, Value, false))
    return false;
  if (Value.IsDefault)
    Data_Profiles->SetDefaultProfile(&Value);
  // A changed name can move the profile to another row, so the view is refreshed after this, and
  // the caller selects by pointer and not by the old index.
  Data_Profiles->Sort();
  if (AOwner)
    AOwner->RefreshView();
  Save_Profiles();
  return true;
}

}  // namespace profiler

using profiler::ProfilerSettings;

namespace {

// Positions in ProfileViewImageList, so they depend on the order of the Add calls in the
// constructor: default 0, folder 1, invalid 2, profile 3.
enum { ImageDefault = 0, ImageInvalid = 2, ImageProfile = 3 };

// The style's own picture stands in when the icon theme lacks the name.
QPixmap icon(const QWidget *w, const char *theme, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(QString::fromLatin1(theme), w->style()->standardIcon(fallback)).pixmap(16, 16);
}

QAction *toolAction(QToolBar *bar, const char *name, const char *caption, const QIcon &icon) {
  QAction *action = bar->addAction(icon, QString::fromLatin1(caption));
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

}  // namespace

TFormProfiler::TFormProfiler(QWidget *parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("FormProfiler"));
  setWindowTitle(QStringLiteral("Profiles"));
  // InitializeProfiler keeps the window on the stack, so closing it must not delete it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto *language = new TLanguage(this);
  // afterLanguage rebuilds the columns, so ProfileView has to exist by the time a language is
  // loaded.
  language->OnAfterLoadLanguage = [this](TLanguage *) { afterLanguage(); };

  Menu_File = menuBar()->addMenu(QStringLiteral("File"));
  Menu_File->setObjectName(QStringLiteral("Menu_File"));
  Menu_File_Exit = Menu_File->addAction(QStringLiteral("Exit"));
  Menu_File_Exit->setObjectName(QStringLiteral("Menu_File_Exit"));
  connect(Menu_File_Exit, &QAction::triggered, this, &QWidget::close);
  Menu_Language = menuBar()->addMenu(QStringLiteral("Language"));
  Menu_Language->setObjectName(QStringLiteral("Menu_Language"));

  ToolBar = addToolBar(QStringLiteral("ToolBar"));
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setMovable(false);
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ToolButton_Add = toolAction(ToolBar, "ToolButton_Add", "Add",
                              QIcon::fromTheme("list-add", style()->standardIcon(QStyle::SP_FileDialogNewFolder)));
  ToolButton_Remove = toolAction(ToolBar, "ToolButton_Remove", "Remove",
                                 QIcon::fromTheme("list-remove", style()->standardIcon(QStyle::SP_TrashIcon)));
  ToolButton_Edit =
      toolAction(ToolBar, "ToolButton_Edit", "Properties",
                 QIcon::fromTheme("document-properties", style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
  ToolButton_Default =
      toolAction(ToolBar, "ToolButton_Default", "Default",
                 QIcon::fromTheme("emblem-default", style()->standardIcon(QStyle::SP_DialogApplyButton)));
  ToolButton_Link = toolAction(ToolBar, "ToolButton_Link", "Desktop link",
                               QIcon::fromTheme("insert-link", style()->standardIcon(QStyle::SP_DesktopIcon)));
  connect(ToolButton_Add, &QAction::triggered, this, &TFormProfiler::ToolButton_AddClick);
  connect(ToolButton_Remove, &QAction::triggered, this, &TFormProfiler::ToolButton_RemoveClick);
  connect(ToolButton_Edit, &QAction::triggered, this, &TFormProfiler::ToolButton_EditClick);
  connect(ToolButton_Default, &QAction::triggered, this, &TFormProfiler::ToolButton_DefaultClick);
  connect(ToolButton_Link, &QAction::triggered, this, &TFormProfiler::ToolButton_LinkClick);

  auto *central = new QWidget(this);
  auto *layout = new QVBoxLayout(central);
  ProfileView = new TKZListView(central);
  ProfileView->setObjectName(QStringLiteral("ProfileView"));
  ProfileView->SetMultiSelect(true);
  layout->addWidget(ProfileView, 1);
  const TOkCancelPanel panel = MakeOkCancelPanel(central, QStringLiteral("Start"));
  Panel_Buttons = panel.Panel;
  Button_Ok = panel.Ok;
  Button_Cancel = panel.Cancel;
  layout->addWidget(Panel_Buttons);
  setCentralWidget(central);
  connect(Button_Ok, &QPushButton::clicked, this, &TFormProfiler::Button_OkClick);
  connect(Button_Cancel, &QPushButton::clicked, this, &QWidget::close);

  ProfileViewImageList = std::make_unique<TKZImageList>(16, 16);
  ProfileViewImageList->Add(icon(this, "emblem-default", QStyle::SP_DialogApplyButton), QStringLiteral("Default"));
  ProfileViewImageList->Add(icon(this, "folder", QStyle::SP_DirIcon), QStringLiteral("Folder"));
  ProfileViewImageList->Add(icon(this, "dialog-error", QStyle::SP_MessageBoxCritical), QStringLiteral("Invalid"));
  ProfileViewImageList->Add(icon(this, "folder", QStyle::SP_DirIcon), QStringLiteral("Profile"));

  createColumns();
  SetLanguageMenu(Menu_Language);
  ProfileView->EnablePopup(ToolBar, true);
  // The cells are read from the profile list while painting, so a changed profile needs only a
  // repaint. The tag is the number given in createColumns.
  ProfileView->OnCellData = [this](TKZListView &, int row, int, int tag, TKZCellParams &params) {
    // The view may still paint an old row count after the list has become shorter.
    if (row < 0 || row >= Profiles().Count())
      return;
    const TProfile *profile = Profiles().Items(row);
    params.FontColor = palette().color(profile->IsValid ? QPalette::WindowText : QPalette::Dark);
    switch (tag) {
    case 0:
      params.Text = profile->ID();
      params.ImageList[0] = ProfileViewImageList.get();
      // Invalid goes before default: a default profile whose folder is missing shows the error
      // icon.
      params.ImageIndex[0] = !profile->IsValid ? ImageInvalid : profile->IsDefault ? ImageDefault : ImageProfile;
      break;
    case 1: params.Text = profile->Version_Data; break;
    case 2: params.Text = profile->Version_App; break;
    case 3: params.Text = profile->Folder; break;
    }
  };
  ProfileView->installEventFilter(this);
  connect(ProfileView, &QAbstractItemView::doubleClicked, this, [this] {
    if (SelectedProfile())
      Button_OkClick();
  });
  if (ProfileView->selectionModel())
    connect(ProfileView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateButtons(); });

  TProfileList &profiles = Profiles();
  profiles.LoadFromFile(ProfilerSettings()->Ini_Profiles, true);
  profiles.CreateDefaultProfile(Settings(), QString());
  RefreshView();
  TranslateForm(this);
  // Room for at least 5 and at most 20 rows: 2 profiles give 5 rows, 40 give 20. With a row height
  // of 20, 8 profiles take 8 * 22 = 176 pixels, to which the bars, the header and 30 spare pixels
  // are added.
  const int rows = std::clamp(profiles.Count(), 5, 20);
  const int height = rows * (ProfileView->GetRealRowHeight() + 2) + ToolBar->sizeHint().height() +
                     Panel_Buttons->sizeHint().height() + ProfileView->GetHeaderHeight() + 30;
  SetFormSizeCapped(this, 640, height, 1.0, false);
  CenterOnScreen(this);
  FFormIni = std::make_unique<TIniFile32>(Settings().Ini_ProfilerForm());
  // Comes after the columns are made, because createColumns starts by clearing them. The window
  // state is read last, over the size and place worked out above.
  ProfileView->LoadColumns(*FFormIni, QStringLiteral("FormProfiler"), QStringLiteral("ProfileView"), true);
  FFormIni->StateRead(QStringLiteral("FormProfiler"), this, TStateOptions{soAll}, Panel_Buttons);
}

TFormProfiler::~TFormProfiler() {
  // An exception leaving a destructor would end the program.
  try {
    ProfileView->SaveColumns(*FFormIni, QStringLiteral("FormProfiler"), QStringLiteral("ProfileView"));
    FFormIni->StateWrite(QStringLiteral("FormProfiler"), this, TStateOptions{soAll}, Panel_Buttons);
    FFormIni->SaveIfChanged();
  } catch (...) {
    // The window state is a convenience; a folder that cannot be written loses it.
  }
}

TProfileList &TFormProfiler::Profiles() const { return *ProfilerSettings()->Data_Profiles; }

// Also called after a language change, because the captions are fetched when the columns are made.
// The first argument is the tag OnCellData switches on.
void TFormProfiler::createColumns() {
  ProfileView->ClearKZColumns();
  ProfileView->CreateColumn(0, 200, Qt::AlignLeft, true, LangText(QStringLiteral("Column_Title")));
  ProfileView->CreateColumn(1, 110, Qt::AlignRight, true, LangText(QStringLiteral("Column_Version_Data")));
  ProfileView->CreateColumn(2, 110, Qt::AlignRight, false, LangText(QStringLiteral("Column_Vesrion_Application")));
  ProfileView->CreateColumn(3, 350, Qt::AlignLeft, true, LangText(QStringLiteral("Column_Folder")));
  ProfileView->UpdateColumns();
}

// Adds the program name and version to the translated title and makes the columns anew in the new
// language.
void TFormProfiler::afterLanguage() {
  const TSettings &settings = Settings();
  const QString suffix =
      QStringLiteral(" - ") + settings.Info_FullProgramName + QStringLiteral(" - v.") + settings.Info_Version_Build;
  QString caption = windowTitle();
  // The title may still carry the suffix from an earlier load; it is cut off first, or each
  // language change would append it once more.
  if (caption.endsWith(suffix))
    caption.chop(suffix.size());
  if (!settings.Info_FullProgramName.isEmpty())
    caption += suffix;
  setWindowTitle(caption);
  createColumns();
}

// Null when nothing is selected or the view's index lies beyond the list. With several rows
// selected it still gives a single profile; only removal goes through the whole selection.
TProfile *TFormProfiler::SelectedProfile() const {
  const int index = ProfileView->SelectedIndex();
  return index >= 0 && index < Profiles().Count() ? Profiles().Items(index) : nullptr;
}

void TFormProfiler::RefreshView() {
  ProfileView->SetRowCount(Profiles().Count());
  ProfileView->RepaintVisibleRows();
  UpdateButtons();
}

// Start needs a profile whose folder is valid, while the other commands need just a selection, so
// an invalid profile can still be inspected or removed.
void TFormProfiler::UpdateButtons() {
  const TProfile *profile = SelectedProfile();
  Button_Ok->setEnabled(profile && profile->IsValid);
  ToolButton_Edit->setEnabled(profile);
  ToolButton_Link->setEnabled(profile);
  ToolButton_Remove->setEnabled(profile);
}

// Finds the row by pointer, which still works after sorting. A profile that is not in the list
// leaves the selection alone, and the buttons are updated either way.
void TFormProfiler::SelectProfile(const TProfile *Profile) {
  const int index = Profiles().IndexOf(Profile);
  if (index >= 0)
    ProfileView->SelectSingleItem(index, true);
  UpdateButtons();
}

// The default profile is selected at each showing, so that Start is ready to use when it is valid.
void TFormProfiler::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  if (Profiles().Count() > 0)
    SelectProfile(Profiles().GetDefaultProfile());
}

bool TFormProfiler::eventFilter(QObject *watched, QEvent *event) {
  if (watched != ProfileView || event->type() != QEvent::KeyPress)
    return QMainWindow::eventFilter(watched, event);
  const auto *key = static_cast<QKeyEvent *>(event);
  // The keypad flag is masked out, so Enter on the keypad counts as plain Enter.
  const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  switch (key->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    // Ctrl+Enter starts the program; Enter with any other modifiers, or none, opens the
    // properties.
    if (mods == Qt::ControlModifier)
      Button_OkClick();
    else
      ToolButton_EditClick();
    return true;
  case Qt::Key_Insert: ToolButton_AddClick(); return true;
  case Qt::Key_Delete: ToolButton_RemoveClick(); return true;
  case Qt::Key_L:
    // Without exactly Ctrl the letter goes on to the view; Ctrl+P below works the same way.
    if (mods != Qt::ControlModifier)
      break;
    ToolButton_LinkClick();
    return true;
  case Qt::Key_P:
    if (mods != Qt::ControlModifier)
      break;
    ToolButton_DefaultClick();
    return true;
  default: break;
  }
  return QMainWindow::eventFilter(watched, event);
}

// The chosen folder reaches the new process as its "/Data=" parameter. Closing the window then
// lets InitializeProfiler end this process.
void TFormProfiler::Button_OkClick() {
  const TProfile *profile = SelectedProfile();
  if (!profile)
    return;
  ExecuteFile(Settings().ExeFileName(), {QStringLiteral("/Data=") + profile->Folder});
  close();
}

void TFormProfiler::ToolButton_AddClick() {
  std::unique_ptr<TProfile> profile = TProfileList::CreateNewProfile(Settings(), QString(), true);
  OfferFreeName(*profile);
  // A duplicate brings the dialog back with what the user entered, because Execute has written it
  // into the profile. Only Cancel or a free name and folder leaves the loop.
  for (;;) {
    if (!TFormProfile::Execute(this, *profile, true))
      return;
    if (!Profiles().HasProfile(*profile))
      break;
    TMessageBox::Warning(this, LangText(QStringLiteral("DuplicateProfile")));
  }
  // Read before the move, after which the local pointer is empty.
  const bool isDefault = profile->IsDefault;
  TProfile *added = Profiles().Add(std::move(profile), true);
  if (isDefault)
    Profiles().SetDefaultProfile(added);
  added->LoadVesions();
  // The view needs the new row before SelectProfile can select it.
  RefreshView();
  SelectProfile(added);
  ProfilerSettings()->Save_Profiles();
}

void TFormProfiler::OfferFreeName(TProfile &AProfile) const {
  // "Profile", else "Profile 2", "Profile 3"...: the first name no profile has, with its folder.
  const QString base = AProfile.ID();
  // cleanPath drops the trailing slash so that path() gives the parent: "/d/Profile/" becomes
  // "/d/Profile", then "/d", then "/d/".
  const QString parent = TFileUtil::AddSlash(QFileInfo(QDir::cleanPath(AProfile.Folder)).path());
  // Name and folder are built from the first name and parent at every turn, so the second try
  // gives "Profile 3" and not "Profile 2 3".
  for (int n = 2; Profiles().HasProfile(AProfile); ++n) {
    AProfile.SetID(base + QLatin1Char(' ') + QString::number(n));
    AProfile.Folder = TFileUtil::AddSlash(parent + TBasicSettings::SafeFolderName(AProfile.ID()));
  }
}

void TFormProfiler::ToolButton_EditClick() {
  TProfile *profile = SelectedProfile();
  if (!profile)
    return;
  ProfilerSettings()->Modity_Profile(this, *profile);
  // The edit may have sorted the list, so the same profile is looked up again at its new row.
  SelectProfile(profile);
}

void TFormProfiler::ToolButton_DefaultClick() {
  TProfile *profile = SelectedProfile();
  if (!profile)
    return;
  Profiles().SetDefaultProfile(profile);
  ProfilerSettings()->Save_Profiles();
  // The order and number of rows stay the same, so a repaint is enough to move the default icon.
  ProfileView->RepaintVisibleRows();
}

// The link carries the same "/Data=" parameter that Button_OkClick passes, so it opens the profile
// without the manager.
void TFormProfiler::ToolButton_LinkClick() {
  const TProfile *profile = SelectedProfile();
  if (!profile)
    return;
  const TSettings &settings = Settings();
  TFileUtil::CreateLink(settings.ExeFileName(), {QStringLiteral("/Data=") + profile->Folder},
                        profile->ID() + QStringLiteral(" - ") + settings.Info_FullProgramName,
                        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

// Removes every selected row after one question; the box for deleting from disk starts cleared and
// holds for all of them.
void TFormProfiler::ToolButton_RemoveClick() {
  if (!SelectedProfile())
    return;
  QCheckBox fromDisk(LangText(QStringLiteral("QuestionProfilerDeleteFromDisk")));
  fromDisk.setChecked(false);
  if (!TMessageBox::YesNo(this, LangText(QStringLiteral("QuestionProfilerDelete")), TCheckBoxes{&fromDisk}))
    return;
  SysUtil.SetWait();
  TProfileList &profiles = Profiles();
  // Goes from the last row up, because the view keeps its old rows until RefreshView: with rows 1
  // and 3 selected, removing 3 first leaves the other profile at index 1.
  for (int i = profiles.Count() - 1; i >= 0; --i) {
    if (!ProfileView->IsSelected(i))
      continue;
    TProfile *profile = profiles.Items(i);
    // Only a folder that looks like a profile's goes, and to the trash, never deleted outright.
    if (fromDisk.isChecked() && profiles.MayRemoveFolder(*profile, Settings().Folder_Exe))
      QFile::moveToTrash(TFileUtil::RemoveSlash(profile->Folder));
    // Comes last in the loop, since the folder above is still read from the profile.
    profiles.Remove(profile);
  }
  SysUtil.ReleaseWait();
  RefreshView();
  ProfilerSettings()->Save_Profiles();
}

void InitializeProfiler() {
  profiler::InitProfilerSettings();
  TSettings &settings = Settings();
  // With the parameter the manager opens whether or not the data folder exists.
  bool wanted = settings.HasParam(QStringLiteral("Profile"));
  if (!wanted && !TFileUtil::FolderExists(settings.Folder_Data)) {
    // A folder is made only when it is the default path; any other missing folder, or a failed
    // creation, leads to the manager with an error.
    if (settings.Folder_Data == settings.Folder_AppData + QStringLiteral("Data/") &&
        TFileUtil::CreateFolder(settings.Folder_Data)) {
      // Copied out first, because SetSettings replaces the object they come from. The reference
      // settings must not be used after it.
      const QStringList arguments = settings.Arguments();
      const QString title = settings.ApplicationTitle();
      SetSettings(std::make_unique<TSettings>(arguments));
      Settings().Initialize(title);
    } else {
      wanted = true;
      TSettingsUi::Error(nullptr, LangFormat(QStringLiteral("ProfileFolderNotFound"), settings.Folder_Data));
    }
  }
  if (!wanted)
    return;
  if (TSettingsUi::Unattended()) {
    // Nobody could choose a profile: the run cannot start.
    TSettingsUi::Report(LangText(QStringLiteral("Unattended.Profiler")));
    SysUtil.ExitProcess(2);
  }
  {
    // The inner block destroys the window before the process ends, so that its destructor still
    // writes the columns and the window state.
    TFormProfiler form;
    SetApplicationMainForm(&form);
    form.show();
    QApplication::exec();
    SetApplicationMainForm(nullptr);
  }
  Settings().SaveSettingsToFile();
  // Flushes all open C output streams before the process is ended.
  std::fflush(nullptr);
  SysUtil.ExitProcess(0);
}
