/*
 * Builds the settings dialog and keeps its controls, the settings model and the user's ini file in
 * step. User edits go into the model at once through bindModel. SettingsLoad runs from the ini
 * file through the model to the controls and then applies them; SettingsApply hands the values to
 * the rest of the program, and SettingsSave writes the model back. OK applies and then saves,
 * while Cancel loads again, which undoes the edits already in the model. Rights, users and import
 * come through shared hooks that may be unset.
 */
#include "config/gui/Form_Settings.h"

#include "audio/Audio_MixerDevice.h"
#include "components/gui/DataComboBox.h"
#include "components/gui/JXHeadLabel.h"
#include "components/gui/KZListView.h"
#include "components/gui/KZSpin.h"
#include "components/gui/KZTimeEdit.h"
#include "components/gui/MessageBox_Functions.h"
#include "components/gui/TrayComp.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/database/Class_DB_Types.h"
#include "config/gui/Class_SettingTree.h"
#include "config/gui/Frame_DataConfig.h"
#include "config/gui/Frame_Debug.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Extension_Functions.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/Scheduler_Functions.h"
#include "foundation/Termination.h"
#include "foundation/TimeUtil.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/TimeAccuracyCombo.h"
#include "foundation/gui/VCL_Functions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QStackedWidget>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

// A QPointer turns null by itself when the form is destroyed, so it can be tested before use.
QPointer<TSettingsForm> SettingsForm;

namespace {

const QString kSection = QStringLiteral("Settings");
const QString kFormSection = QStringLiteral("SettingsForm");
constexpr int ColUserName = 0;
constexpr int ColUserAdmin = 1;

// One set for the whole program, empty until SetBaseHooks is called. Each hook is therefore tested
// before it is called.
TSettingsFormBaseHooks &baseHooks() {
  static TSettingsFormBaseHooks hooks;
  return hooks;
}

// Looked up at each use and not kept, because the Settings object can be replaced or absent;
// callers test for null.
TSettingsDialogModel *model() { return SettingsPtr() ? &SettingsPtr()->DialogModel : nullptr; }

// Without Settings the devices come straight from BASS, so the combo box can be filled all the
// same.
TMixerDevices &playDevices() { return SettingsPtr() ? SettingsPtr()->Devices_Play() : BassPlayDevices(); }

QCheckBox *check(QWidget *parent, QLayout *layout, const char *name, const char *caption) {
  auto *box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  layout->addWidget(box);
  return box;
}

// Push buttons in a QDialog are auto-default, so Enter in a field would click one of them. With
// that off, Enter just finishes the field, and the dialog is confirmed with Ctrl+Enter in
// eventFilter.
QPushButton *button(QWidget *parent, const char *name, const char *caption) {
  auto *b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

// The buddy gets the focus when the label's shortcut is pressed, which matters once a caption
// holds an "&".
QLabel *label(QWidget *parent, const char *name, const char *caption, QWidget *buddy) {
  auto *l = new QLabel(QString::fromUtf8(caption), parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setBuddy(buddy);
  return l;
}

QLineEdit *edit(QWidget *parent, const char *name) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

/// The tray icon of the main window (none before it exists).
TTrayComp *mainTray() {
  QWidget *main = ApplicationMainForm();
  return main ? main->findChild<TTrayComp *>(QStringLiteral("TrayComp")) : nullptr;
}

}  // namespace

// Replaces the whole set, so a hook left out of AHooks is gone afterwards. A form that has already
// made its users object keeps it.
void TSettingsForm::SetBaseHooks(TSettingsFormBaseHooks AHooks) { baseHooks() = std::move(AHooks); }

// The order matters: pages first, then the translation, then the tree that shows the pages, and
// last the bindings and the first filling of the controls. The ini file is not read here but in
// SettingsLoad.
TSettingsForm::TSettingsForm(QWidget *AOwner) : QDialog(AOwner) {
  setObjectName(QStringLiteral("SettingsForm"));
  setWindowTitle(QStringLiteral("Настройки"));
  setProperty("helpKeyword", QStringLiteral("Base.Settings"));
  setProperty("helpContext", 116);
  resize(820, 600);  // the backup page, the tallest, whole without scrolling
  setMinimumSize(560, 420);
  // A replaceable function, set before modelToControls asks it whether the tray icon can be
  // offered.
  TrayHostAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

  Splitter_Settings = new QSplitter(Qt::Horizontal, this);
  Splitter_Settings->setObjectName(QStringLiteral("Splitter_Settings"));
  Splitter_Settings->setChildrenCollapsible(false);
  Panel_SettingsTree = new QWidget(Splitter_Settings);
  Panel_SettingsTree->setObjectName(QStringLiteral("Panel_SettingsTree"));
  Panel_SettingsTree->setMinimumWidth(100);
  Tree_Settings = new QTreeWidget(Panel_SettingsTree);
  Tree_Settings->setObjectName(QStringLiteral("Tree_Settings"));
  auto *treeLayout = new QVBoxLayout(Panel_SettingsTree);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  treeLayout->addWidget(Tree_Settings);

  auto *right = new QWidget(Splitter_Settings);
  right->setObjectName(QStringLiteral("Panel_Settings"));
  right->setMinimumWidth(300);
  Label_Settings_Top = new TJXHeadLabel(right);
  Label_Settings_Top->setObjectName(QStringLiteral("Label_Settings_Top"));
  Label_Settings_Top->SetAlignment(Qt::AlignLeft);
  Label_Settings_Top->setFixedHeight(26);
  QFont heading = Label_Settings_Top->font();
  heading.setBold(true);
  heading.setPointSize(heading.pointSize() + 2);
  Label_Settings_Top->setFont(heading);
  Label_Settings_Top->Gradient().SetStyle(gsLeft);
  PageControl_Settings = new QStackedWidget(right);
  PageControl_Settings->setObjectName(QStringLiteral("PageControl_Settings"));
  auto *rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(4, 0, 0, 0);
  rightLayout->addWidget(Label_Settings_Top);
  rightLayout->addWidget(PageControl_Settings, 1);
  Splitter_Settings->setStretchFactor(0, 0);
  Splitter_Settings->setStretchFactor(1, 1);
  Splitter_Settings->setSizes({180, 580});

  Button_Ok = button(this, "Button_Ok", "OK");
  Button_Cancel = button(this, "Button_Cancel", "Отмена");
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button_Ok);
  buttons->addWidget(Button_Cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Splitter_Settings, 1);
  layout->addLayout(buttons);
  connect(Button_Ok, &QPushButton::clicked, this, &TSettingsForm::Button_Ok_Click);
  connect(Button_Cancel, &QPushButton::clicked, this, &TSettingsForm::Button_Cancel_Click);

  // Pages in tree order.
  Settings_Program = newPage("Settings_Program", "Программа", "Base.Settings.Program");
  createProgramPage();
  Settings_Debug = newPage("Settings_Debug", "Отладка", "Common.Frame.Debug");
  auto *debugLayout = new QVBoxLayout(Settings_Debug);
  debugLayout->setContentsMargins(0, 0, 0, 0);
  FrameDebug = new TFrameDebug(Settings_Debug);
  debugLayout->addWidget(FrameDebug);
  // Opens this dialog on the debug page when the frame asks for it, but not while the dialog is
  // already on screen, as it would then be run modally inside itself.
  FrameDebug->OpenDebugSettings = [this] {
    if (!isVisible())
      Execute(ApplicationMainForm(), QStringLiteral("Settings_Debug"));
  };
  Settings_File = newPage("Settings_File", "Файлы", "Base.Settings.Files");
  createFilesPage();
  Settings_Synch = newPage("Settings_Synch", "Синхронизация", "Base.Settings.Synch");
  createSynchPage();
  Settings_Users = newPage("Settings_Users", "Пользователи", "Base.Settings.Users");
  createUsersPage();
  Settings_Config = newPage("Settings_Config", "Резервное копирование", "Base.Settings.Config");
  // The backup page is taller than the dialog: it scrolls.
  auto *configScroll = new QScrollArea(Settings_Config);
  configScroll->setObjectName(QStringLiteral("ScrollBox_Config"));
  configScroll->setWidgetResizable(true);
  configScroll->setFrameShape(QFrame::NoFrame);
  auto *configHost = new QWidget(configScroll);
  configHost->setObjectName(QStringLiteral("Panel_Config"));
  (new QVBoxLayout(configHost))->setContentsMargins(0, 0, 0, 0);
  FrameDataConfig = new TFrameDataConfig(configHost);
  // A missing IsAdmin hook counts as yes here, whereas showEvent and the users commands count it
  // as no. The hook is asked at each call, so a later login is taken into account.
  FrameDataConfig->LoggedInAsAdministrator = [] {
    const TSettingsFormBaseHooks &hooks = baseHooks();
    return !hooks.IsAdmin || hooks.IsAdmin();
  };
  configScroll->setWidget(configHost);
  auto *configLayout = new QVBoxLayout(Settings_Config);
  configLayout->setContentsMargins(0, 0, 0, 0);
  configLayout->addWidget(configScroll);
  Settings_ImportConfig = newPage("Settings_ImportConfig", "Импорт", "Common.Frame.DataConfig");
  Button_Import_Version2 = button(Settings_ImportConfig, "Button_Import_Version2", "Импортировать базу версии 2.2");
  auto *importLayout = new QVBoxLayout(Settings_ImportConfig);
  importLayout->addWidget(Button_Import_Version2, 0, Qt::AlignLeft);
  importLayout->addStretch(1);
  // The import itself lives behind the hook; without one the button does nothing.
  connect(Button_Import_Version2, &QPushButton::clicked, this, [this] {
    if (baseHooks().ImportV2)
      baseHooks().ImportV2(this);
  });

  Language = new TLanguage(this);
  Language->setObjectName(QStringLiteral("Language"));
  Language->Section = QStringLiteral("Base.Form.Settings");
  // The handler can run during TranslateForm below, when the tree does not exist yet, so
  // LanguageAfterLoadLanguage tests for it.
  Language->OnAfterLoadLanguage = [this](TLanguage *) { LanguageAfterLoadLanguage(); };
  TranslateForm(this);

  InitSettingsTree();
  FitSettingsTree();
  // Bound before the controls are filled, so filling them fires the handlers. The check boxes
  // merely write back the value they were given; the handlers where that would do harm test
  // FLoading.
  bindModel();
  modelToControls();
}

void TSettingsForm::FitSettingsTree() {
  // The widest page caption, indented as it stands, stays whole: the pages of a longer language
  // would otherwise squeeze the tree to its least width.
  const QAbstractItemView *view = Tree_Settings;  // where the widest row's measure is public
  const int needed = view->sizeHintForColumn(0) + 2 * Tree_Settings->frameWidth() + ScaleByPPI(this, 8);
  // At least 100 scaled pixels, more when a caption needs it.
  Panel_SettingsTree->setMinimumWidth(std::max(ScaleByPPI(this, 100), needed));
  const QList<int> sizes = Splitter_Settings->sizes();
  // A pane narrower than the new minimum is widened at the cost of the right side, so the sum
  // stays the same: 120 and 580 with a minimum of 160 become 160 and 540. A width of 0 is left
  // alone.
  if (sizes.value(0) > 0 && sizes.value(0) < Panel_SettingsTree->minimumWidth())
    Splitter_Settings->setSizes({Panel_SettingsTree->minimumWidth(),
                                 std::max(1, sizes.value(0) + sizes.value(1) - Panel_SettingsTree->minimumWidth())});
}

// The tree object works on widgets that are children of the dialog, so it is released while they
// still exist.
TSettingsForm::~TSettingsForm() {
  qApp->removeEventFilter(this);
  FSettingsTree.reset();
}

// The caption is kept as the page's window title, since NewSetting is given only the page and no
// caption. The object name is what Execute can be asked to open.
QWidget *TSettingsForm::newPage(const char *AName, const char *ACaption, const char *AHelpKeyword) {
  auto *page = new QWidget(PageControl_Settings);
  page->setObjectName(QString::fromLatin1(AName));
  page->setWindowTitle(QString::fromUtf8(ACaption));
  page->setProperty("helpKeyword", QString::fromLatin1(AHelpKeyword));
  PageControl_Settings->addWidget(page);
  return page;
}

// Only makes the controls; their values come from modelToControls and their handlers from
// bindModel. The same holds for the files page.
void TSettingsForm::createProgramPage() {
  QWidget *page = Settings_Program;
  auto *layout = new QVBoxLayout(page);
  Check_ConfirmOnExit = check(page, layout, "Check_ConfirmOnExit", "Подтверждать выход из программы");
  Check_Main_AutoUpdates = check(page, layout, "Check_Main_AutoUpdates", "Автоматически проверять обновления");
  Check_UseRecycleBin = check(page, layout, "Check_UseRecycleBin", "Удалять файлы в корзину");
  Check_Main_UseArchive = check(page, layout, "Check_Main_UseArchive", "Перемещать удаляемые файлы в архив");
  Check_Main_ConfirmMove = check(page, layout, "Check_Main_ConfirmMove", "Подтверждать перемещение файлов в раздел");

  auto *form = new QFormLayout;
  Combo_PlayDevices = new TDataComboBox(page);
  Combo_PlayDevices->setObjectName(QStringLiteral("Combo_PlayDevices"));
  Combo_PlayDevices->SetOwnerDraw(false);
  // No device is chosen on its own: modelToControls selects the stored one.
  Combo_PlayDevices->AutoSelectDefault = false;
  Combo_PlayDevices->SetData(&playDevices());
  form->addRow(label(page, "Label_PlayDevices", "Устройство прослушивания:", Combo_PlayDevices), Combo_PlayDevices);
  Edit_Program_Title = edit(page, "Edit_Program_Title");
  form->addRow(label(page, "Label_Program_Title", "Заголовок программы:", Edit_Program_Title), Edit_Program_Title);
  Combo_Accuracy_Show = new QComboBox(page);
  Combo_Accuracy_Show->setObjectName(QStringLiteral("Combo_Accuracy_Show"));
  TimeAccuracyCombo::FillCombo(Combo_Accuracy_Show);
  form->addRow(label(page, "Label_Accuracy_Show", "Точность отображения времени:", Combo_Accuracy_Show),
               Combo_Accuracy_Show);
  Combo_Accuracy_Edit = new QComboBox(page);
  Combo_Accuracy_Edit->setObjectName(QStringLiteral("Combo_Accuracy_Edit"));
  TimeAccuracyCombo::FillCombo(Combo_Accuracy_Edit);
  form->addRow(label(page, "Label_Accuracy_Edit", "Точность редактирования времени:", Combo_Accuracy_Edit),
               Combo_Accuracy_Edit);
  layout->addLayout(form);

  Group_Program_Icon = new QGroupBox(QStringLiteral("Режим окна"), page);
  Group_Program_Icon->setObjectName(QStringLiteral("Group_Program_Icon"));
  // The ids 0 and 1 are the values stored in Main_Icon, so the order of the two captions must not
  // change.
  Group_Program_Icon_Items = new QButtonGroup(Group_Program_Icon);
  auto *iconLayout = new QVBoxLayout(Group_Program_Icon);
  const char *items[] = {"Кнопка на панели задач", "Значок рядом с часами"};
  for (int i = 0; i < 2; ++i) {
    auto *radio = new QRadioButton(QString::fromUtf8(items[i]), Group_Program_Icon);
    radio->setObjectName(QStringLiteral("Group_Program_Icon_%1").arg(i));
    Group_Program_Icon_Items->addButton(radio, i);
    iconLayout->addWidget(radio);
  }
  layout->addWidget(Group_Program_Icon);
  layout->addStretch(1);
}

// The three fields hold file masks, which editMaskFinished checks before the model takes them.
void TSettingsForm::createFilesPage() {
  QWidget *page = Settings_File;
  auto *layout = new QVBoxLayout(page);
  auto *form = new QFormLayout;
  Edit_MusicFiles = edit(page, "Edit_MusicFiles");
  form->addRow(label(page, "Label_MusicFiles", "Музыкальные файлы:", Edit_MusicFiles), Edit_MusicFiles);
  Edit_TextFiles = edit(page, "Edit_TextFiles");
  form->addRow(label(page, "Label_TextFiles", "Текстовые файлы:", Edit_TextFiles), Edit_TextFiles);
  Edit_VideoFiles = edit(page, "Edit_VideoFiles");
  form->addRow(label(page, "Label_VideoFiles", "Видеофайлы:", Edit_VideoFiles), Edit_VideoFiles);
  layout->addLayout(form);
  Check_Tag_PreserveTimeStamp =
      check(page, layout, "Check_Tag_PreserveTimeStamp", "Сохранять время изменения файла при записи тегов");
  layout->addStretch(1);
}

void TSettingsForm::createSynchPage() {
  QWidget *page = Settings_Synch;
  auto *layout = new QVBoxLayout(page);
  auto *task = new QGroupBox(QStringLiteral("Автоматическая синхронизация"), page);
  task->setObjectName(QStringLiteral("Group_Synch_Task"));
  auto *taskLayout = new QVBoxLayout(task);
  Check_AutoSynch_ShowProgress =
      check(task, taskLayout, "Check_AutoSynch_ShowProgress", "Показывать ход синхронизации");
  auto *period = new QHBoxLayout;
  // Both buttons have the same parent, so Qt lets only one of them be checked, and toggled of the
  // hour button also reports a change to days.
  Radio_Synch_Hour = new QRadioButton(QStringLiteral("Каждые N часов"), task);
  Radio_Synch_Hour->setObjectName(QStringLiteral("Radio_Synch_Hour"));
  Radio_Synch_Day = new QRadioButton(QStringLiteral("Каждые N дней"), task);
  Radio_Synch_Day->setObjectName(QStringLiteral("Radio_Synch_Day"));
  period->addWidget(Radio_Synch_Hour);
  period->addWidget(Radio_Synch_Day);
  period->addStretch(1);
  taskLayout->addLayout(period);
  auto *form = new QFormLayout;
  Edit_Synch_Interval = new TKZSpinEdit(task);
  Edit_Synch_Interval->setObjectName(QStringLiteral("Edit_Synch_Interval"));
  Edit_Synch_Interval->SetMinValue(1);
  // The range for days; Radio_Synch_HourClick narrows it to 23 for hours.
  Edit_Synch_Interval->SetMaxValue(365);
  Edit_Synch_Interval->SetIncrement(1);
  Edit_Synch_Interval->setMaximumWidth(90);
  form->addRow(label(task, "Label_Synch_Interval", "Интервал (N):", Edit_Synch_Interval), Edit_Synch_Interval);
  Edit_Synch_Time = new TKZHMSTimePicker(task);
  Edit_Synch_Time->setObjectName(QStringLiteral("Edit_Synch_Time"));
  Edit_Synch_Time->setMaximumWidth(110);
  form->addRow(label(task, "Label_Synch_Time", "Время запуска:", Edit_Synch_Time), Edit_Synch_Time);
  taskLayout->addLayout(form);
  auto *taskButtons = new QHBoxLayout;
  Button_Sync_Create = button(task, "Button_Sync_Create", "Создать задание");
  Button_Sync_Delete = button(task, "Button_Sync_Delete", "Удалить задание");
  Button_Sync_Show = button(task, "Button_Sync_Show", "Планировщик заданий");
  for (QPushButton *b : {Button_Sync_Create, Button_Sync_Delete, Button_Sync_Show})
    taskButtons->addWidget(b);
  taskButtons->addStretch(1);
  taskLayout->addLayout(taskButtons);
  layout->addWidget(task);

  auto *reading = new QGroupBox(QStringLiteral("Чтение информации из файлов"), page);
  reading->setObjectName(QStringLiteral("Group_Synch_Info"));
  auto *readingLayout = new QVBoxLayout(reading);
  Check_Info_Info = check(reading, readingLayout, "Check_Info_Info", "Параметры файла (длительность, битрейт)");
  Check_Info_Tag = check(reading, readingLayout, "Check_Info_Tag", "Название и исполнитель из тега");
  Check_Info_TagFade = check(reading, readingLayout, "Check_Info_TagFade", "Фейд из тега");
  Check_Info_WaveForm = check(reading, readingLayout, "Check_Info_WaveForm", "Волновая форма");
  Check_Info_TrimFade = check(reading, readingLayout, "Check_Info_TrimFade", "Находить начало и конец звука по тишине");
  Check_Synch_ByNameSize =
      check(reading, readingLayout, "Check_Synch_ByNameSize", "Узнавать перемещённые файлы по имени и размеру");
  layout->addWidget(reading);
  layout->addStretch(1);

  // Connected before the handler in bindModel, and Qt calls slots in the order of connection: the
  // interval is brought into its new range first, then the model learns which unit is chosen.
  connect(Radio_Synch_Hour, &QRadioButton::toggled, this, &TSettingsForm::Radio_Synch_HourClick);
  connect(Button_Sync_Create, &QPushButton::clicked, this, &TSettingsForm::Button_Sync_CreateClick);
  connect(Button_Sync_Delete, &QPushButton::clicked, this, &TSettingsForm::Button_Sync_DeleteClick);
  connect(Button_Sync_Show, &QPushButton::clicked, this, &TSettingsForm::Button_Sync_ShowClick);
}

// The list holds no data of its own: OnCellData reads names and rights from FUsers while painting,
// and the row number is the index into it.
void TSettingsForm::createUsersPage() {
  QWidget *page = Settings_Users;
  ToolBar_Users = new QToolBar(page);
  ToolBar_Users->setObjectName(QStringLiteral("ToolBar_Users"));
  ToolBar_Users->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ToolBar_Users->setIconSize(QSize(16, 16));
  const auto action = [this](const char *name, const char *caption, const char *theme,
                             QStyle::StandardPixmap fallback) {
    QAction *a = ToolBar_Users->addAction(QIcon::fromTheme(QString::fromLatin1(theme), style()->standardIcon(fallback)),
                                          QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  ToolButton_Users_Add = action("ToolButton_Users_Add", "Добавить", "list-add", QStyle::SP_FileDialogNewFolder);
  ToolButton_Users_Delete = action("ToolButton_Users_Delete", "Удалить", "list-remove", QStyle::SP_TrashIcon);
  ToolBar_Users->addSeparator()->setObjectName(QStringLiteral("ToolButton_Users_Separator"));
  ToolButton_Users_Edit =
      action("ToolButton_Users_Edit", "Редактировать", "document-properties", QStyle::SP_FileDialogDetailedView);
  ListView_Users = new TKZListView(page);
  ListView_Users->setObjectName(QStringLiteral("ListView_Users"));
  ListView_Users->CreateColumn(ColUserName, 250, Qt::AlignLeft, true, LangText(QStringLiteral("Settings_Column_User")));
  ListView_Users->CreateColumn(ColUserAdmin, 140, Qt::AlignLeft, true,
                               LangText(QStringLiteral("Settings_Column_Admin")));
  ListView_Users->UpdateColumns();
  ListView_Users->OnCellData = [this](TKZListView &, int row, int, int tag, TKZCellParams &params) {
    // Takes FUsers directly and not through Users(), so painting never creates the users object.
    const ISettingsUsers *users = FUsers.get();
    if (!users || row < 0 || row >= users->Count())
      return;
    if (tag == ColUserName)
      params.Text = users->Name(row);
    else if (tag == ColUserAdmin)
      params.Text = LangText(users->IsAdmin(row) ? QStringLiteral("Yes") : QStringLiteral("No"));
  };
  ListView_Users->EnablePopup(ToolBar_Users, false);
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar_Users);
  layout->addWidget(ListView_Users, 1);
  connect(ToolButton_Users_Add, &QAction::triggered, this, &TSettingsForm::ToolButton_Users_AddClick);
  connect(ToolButton_Users_Delete, &QAction::triggered, this, &TSettingsForm::ToolButton_Users_DeleteClick);
  connect(ToolButton_Users_Edit, &QAction::triggered, this, &TSettingsForm::ToolButton_Users_EditClick);
  connect(ListView_Users, &QAbstractItemView::doubleClicked, this, &TSettingsForm::ToolButton_Users_EditClick);
}

// Must run after all pages exist. It also fills the node pointers that Execute hides and showEvent
// removes.
void TSettingsForm::InitSettingsTree() {
  FSettingsTree = std::make_unique<TSettingTree>(Label_Settings_Top, Tree_Settings, PageControl_Settings);
  TSettingTree &tree = *FSettingsTree;
  QTreeWidgetItem *program = tree.NewSetting(Settings_Program, nullptr, 0, {});
  tree.NewSetting(Settings_Debug, program, 0, {});
  QTreeWidgetItem *file = tree.NewSetting(Settings_File, nullptr, 0, {});
  QTreeWidgetItem *synch = tree.NewSetting(Settings_Synch, nullptr, 0, {});
  NodeAdmin = tree.NewSetting(Settings_Users, nullptr, 0, {});
  QTreeWidgetItem *config = tree.NewSetting(Settings_Config, nullptr, 0, {});
  // A child of the backup page, so it disappears along with it and needs no place of its own in
  // FBaseNodes.
  NodeImport = tree.NewSetting(Settings_ImportConfig, config, 0, {});
  // The user's rights in the base guard these: they wait for a base that answers.
  FBaseNodes = {file, synch, NodeAdmin, config};
  tree.ActivateControl(Settings_Program);
  tree.FullExpand();
}

// ---------------------------------------------------------------------------------------------
// The model

void TSettingsForm::bindModel() {
  // Every change the user makes is in force at once: the model is what the program reads.
  const auto bindCheck = [this](QCheckBox *box, bool TSettingsDialogModel::*field) {
    connect(box, &QCheckBox::toggled, this, [field](bool on) {
      if (TSettingsDialogModel *m = model())
        m->*field = on;
    });
  };
  bindCheck(Check_ConfirmOnExit, &TSettingsDialogModel::Main_ConfirmOnExit);
  bindCheck(Check_Main_AutoUpdates, &TSettingsDialogModel::Main_AutoUpdates);
  bindCheck(Check_UseRecycleBin, &TSettingsDialogModel::Main_UseRecycleBin);
  bindCheck(Check_Main_UseArchive, &TSettingsDialogModel::Main_UseArchive);
  bindCheck(Check_Main_ConfirmMove, &TSettingsDialogModel::Main_ConfirmMove);
  bindCheck(Check_Tag_PreserveTimeStamp, &TSettingsDialogModel::Tag_PreserveTimeStamp);
  bindCheck(Check_AutoSynch_ShowProgress, &TSettingsDialogModel::AutoSynch_ShowProgress);
  bindCheck(Check_Info_TagFade, &TSettingsDialogModel::Info_TagFade);
  bindCheck(Check_Info_Tag, &TSettingsDialogModel::Info_Tag);
  bindCheck(Check_Info_WaveForm, &TSettingsDialogModel::Info_WaveForm);
  bindCheck(Check_Info_TrimFade, &TSettingsDialogModel::Info_TrimFade);
  bindCheck(Check_Info_Info, &TSettingsDialogModel::Info_Info);
  bindCheck(Check_Synch_ByNameSize, &TSettingsDialogModel::Synch_ByNameSize);

  // Only a device the user picks replaces the stored one: an unplugged device is not lost.
  connect(Combo_PlayDevices, &QComboBox::activated, this, [](int index) {
    TMixerDevices &devices = playDevices();
    // The rows of the combo box are taken as indexes into the device list; the model stores the
    // device's identifier and not its row, as rows can shift when devices come and go.
    if (TSettingsDialogModel *m = model(); m && index >= 0 && index < devices.Count())
      m->Play_Headphones_ID = devices[index]->FullID();
  });
  // idClicked is sent for clicks only, so checking a button from modelToControls neither changes
  // Main_Icon nor touches the tray.
  connect(Group_Program_Icon_Items, &QButtonGroup::idClicked, this, [this](int id) {
    if (TSettingsDialogModel *m = model())
      m->Main_Icon = id;
    Group_Program_IconClick();
  });
  // Only the model follows each letter; the main window gets its new title in SettingsApply.
  connect(Edit_Program_Title, &QLineEdit::textChanged, this, [](const QString &text) {
    if (TSettingsDialogModel *m = model())
      m->Main_Title = text;
  });
  const auto bindAccuracy = [this](QComboBox *combo, QString TSettingsDialogModel::*field) {
    // The model holds the accuracy as text, so the chosen row is converted on its way there.
    connect(combo, &QComboBox::currentIndexChanged, this, [this, combo, field] {
      if (TSettingsDialogModel *m = model(); m && !FLoading)
        m->*field = TimeAccuracy::ToString(TimeAccuracyCombo::FromCombo(combo));
    });
  };
  bindAccuracy(Combo_Accuracy_Show, &TSettingsDialogModel::TimeAccuracy_Show);
  bindAccuracy(Combo_Accuracy_Edit, &TSettingsDialogModel::TimeAccuracy_Edit);
  const auto bindMask = [this](QLineEdit *e, QString TSettingsDialogModel::*field) {
    // Checked when editing ends, by Enter or by leaving the field, because a half-typed mask would
    // be refused at nearly every letter.
    connect(e, &QLineEdit::editingFinished, this, [this, e, field] {
      if (TSettingsDialogModel *m = model())
        editMaskFinished(e, m->*field);
    });
  };
  bindMask(Edit_MusicFiles, &TSettingsDialogModel::Ext_MusicFiles);
  bindMask(Edit_TextFiles, &TSettingsDialogModel::Ext_TextFiles);
  bindMask(Edit_VideoFiles, &TSettingsDialogModel::Ext_VideoFiles);
  connect(Radio_Synch_Hour, &QRadioButton::toggled, this, [](bool on) {
    if (TSettingsDialogModel *m = model()) {
      m->AutoSynch_Hour = on;
      m->AutoSynch_Day = !on;
    }
  });
  connect(Edit_Synch_Interval, &QLineEdit::textChanged, this, [this] {
    if (TSettingsDialogModel *m = model(); m && !FLoading)
      m->AutoSynch_Interval = Edit_Synch_Interval->ValueInt();
  });
  connect(Edit_Synch_Time, &TKZHMSTimePicker::OnChange, this, [this] {
    // Milliseconds become seconds of the day: 01:30:00 is 5400000 ms and is stored as 5400. The
    // upper limit 86399 is 23:59:59.
    if (TSettingsDialogModel *m = model(); m && !FLoading)
      m->AutoSynch_Time = std::clamp(static_cast<int>(Edit_Synch_Time->TimeMs() / 1000), 0, 86399);
  });
}

void TSettingsForm::editMaskFinished(QLineEdit *AEdit, QString &AModelValue) {
  // A mask that is empty or not a list of "*.ext" is refused: the field shows the last good one.
  const QString text = AEdit->text().trimmed();
  // AModelValue is the model's own field, so the assignment is already the storing. setText does
  // not raise editingFinished, so putting the old mask back does not lead here again.
  if (TSettingsDialogModel::IsValidMask(text))
    AModelValue = text;
  else
    AEdit->setText(AModelValue);
}

// Without a model the controls keep what they show.
void TSettingsForm::modelToControls() {
  const TSettingsDialogModel *m = model();
  if (!m)
    return;
  // Guards values that a handler would spoil half-way. Say the dialog shows 100 days and the model
  // holds 12 hours: switching to hours trims the field to 23, and without the flag that 23 would
  // replace the 12 before it is read below.
  FLoading = true;
  Check_ConfirmOnExit->setChecked(m->Main_ConfirmOnExit);
  Check_Main_AutoUpdates->setChecked(m->Main_AutoUpdates);
  Check_UseRecycleBin->setChecked(m->Main_UseRecycleBin);
  Check_Main_UseArchive->setChecked(m->Main_UseArchive);
  Check_Main_ConfirmMove->setChecked(m->Main_ConfirmMove);
  Check_Tag_PreserveTimeStamp->setChecked(m->Tag_PreserveTimeStamp);
  Check_AutoSynch_ShowProgress->setChecked(m->AutoSynch_ShowProgress);
  Check_Info_TagFade->setChecked(m->Info_TagFade);
  Check_Info_Tag->setChecked(m->Info_Tag);
  Check_Info_WaveForm->setChecked(m->Info_WaveForm);
  Check_Info_TrimFade->setChecked(m->Info_TrimFade);
  Check_Info_Info->setChecked(m->Info_Info);
  Check_Synch_ByNameSize->setChecked(m->Synch_ByNameSize);
  // The device list is refreshed before a row is looked up in it.
  Combo_PlayDevices->UpdateData(-1);
  // Setting the index from code does not send activated, so the stored identifier stays in the
  // model even when no row matches it.
  Combo_PlayDevices->setCurrentIndex(playDevices().IndexOfID(m->Play_Headphones_ID, false));
  // Without a tray host the icon beside the clock could never bring the window back.
  const bool tray = TrayHostAvailable && TrayHostAvailable();
  Group_Program_Icon_Items->button(1)->setEnabled(tray);
  // Without a tray the first button is checked but Main_Icon stays 1, so the user's choice comes
  // back on a desktop that has one.
  Group_Program_Icon_Items->button(m->Main_Icon == 1 && tray ? 1 : 0)->setChecked(true);
  Edit_Program_Title->setText(m->Main_Title);
  TimeAccuracyCombo::ToCombo(TimeAccuracy::FromString(m->TimeAccuracy_Show), Combo_Accuracy_Show);
  TimeAccuracyCombo::ToCombo(TimeAccuracy::FromString(m->TimeAccuracy_Edit), Combo_Accuracy_Edit);
  Edit_MusicFiles->setText(m->Ext_MusicFiles);
  Edit_TextFiles->setText(m->Ext_TextFiles);
  Edit_VideoFiles->setText(m->Ext_VideoFiles);
  (m->AutoSynch_Hour ? Radio_Synch_Hour : Radio_Synch_Day)->setChecked(true);
  // Called directly as well, because toggled is not sent when the button already had this state.
  // The range has to fit before the interval is put in on the next line.
  Radio_Synch_HourClick();
  Edit_Synch_Interval->SetValueInt(m->AutoSynch_Interval);
  // The model counts seconds and the control milliseconds; the product is worked out in 64 bits.
  Edit_Synch_Time->SetTimeMs(static_cast<qint64>(m->AutoSynch_Time) * 1000);
  FLoading = false;
}

// ---------------------------------------------------------------------------------------------
// Load, save, apply

void TSettingsForm::SettingsLoad() {
  // Does nothing without Settings or a user ini file. Otherwise it ends by applying what was read,
  // so after Cancel the whole program is back on the stored values.
  TSettings *settings = SettingsPtr();
  if (!settings || !settings->IniFile_User)
    return;
  TIniFile32 &ini = *settings->IniFile_User;
  FrameDebug->SettingsLoad(kSection);
  // The size is restored first, because the width of the tree pane is limited by the dialog's
  // width below.
  ini.StateRead(kFormSection, this, TStateOptions{soSize});
  TSettingsDialogModel &m = settings->DialogModel;
  // The accuracies in force are the defaults of their keys.
  m.TimeAccuracy_Show = TimeAccuracy::ToString(TimeUtil.AccuracyShow);
  m.TimeAccuracy_Edit = TimeAccuracy::ToString(TimeUtil.AccuracyEdit);
  // Reads over the values just set, which remain for keys the file does not have.
  m.Load(ini, kSection);
  // Kept inside the dialog, so that the pages stay in reach.
  // Before the first showing the splitter has not laid the pane out yet: its design width then.
  const int current = Splitter_Settings->sizes().value(0);
  const int stored = ini.IntegerReadDPI(kSection, QStringLiteral("Settings_Width"),
                                        current > Panel_SettingsTree->minimumWidth() ? current : 180, this);
  // At least 320 pixels stay for the pages: an 820 wide dialog limits the tree to 500, so a stored
  // 700 becomes 500. The inner maximum keeps the upper limit from falling below the lower one,
  // which std::clamp requires: with a minimum of 300 and a width of 560 both are 300.
  const int width = std::clamp(stored, Panel_SettingsTree->minimumWidth(),
                               std::max(Panel_SettingsTree->minimumWidth(), this->width() - 320));
  Splitter_Settings->setSizes({width, std::max(1, Splitter_Settings->width() - width)});
  // Has to come before SettingsApply, which reads most values from the controls and not from the
  // model.
  modelToControls();
  FrameDataConfig->SettingsLoad(kSection);
  SettingsApply();
}

// Writes the model, not the controls, and shows nothing to the user. It does nothing without
// Settings or a user ini file.
void TSettingsForm::SettingsSave() {
  TSettings *settings = SettingsPtr();
  if (!settings || !settings->IniFile_User)
    return;
  TIniFile32 &ini = *settings->IniFile_User;
  FrameDebug->SettingsSave(kSection);
  ini.StateWrite(kFormSection, this, TStateOptions{soSize});
  TSettingsDialogModel &m = settings->DialogModel;
  // Taken from the accuracies in force and not from the combo boxes, so SettingsApply must have
  // run for a new choice to be saved.
  m.TimeAccuracy_Show = TimeAccuracy::ToString(TimeUtil.AccuracyShow);
  m.TimeAccuracy_Edit = TimeAccuracy::ToString(TimeUtil.AccuracyEdit);
  // Stored independently of the screen's scaling, as the counterpart of IntegerReadDPI in
  // SettingsLoad.
  ini.IntegerWriteDPI(kSection, QStringLiteral("Settings_Width"), Panel_SettingsTree->width(), this);
  m.Save(ini, kSection);
  FrameDataConfig->SettingsSave(kSection);
}

// Called at the end of loading and by OK. It can throw, and both button handlers catch that. The
// views are updated last, so an error there finds the other settings already in force.
void TSettingsForm::SettingsApply() {
  TSettings *settings = SettingsPtr();
  FrameDebug->SettingsApply();
  FrameDataConfig->SettingsApply();
  // Set before the views are updated, so that they show times in the new accuracy.
  TimeUtil.AccuracyShow = TimeAccuracyCombo::FromCombo(Combo_Accuracy_Show);
  TimeUtil.AccuracyEdit = TimeAccuracyCombo::FromCombo(Combo_Accuracy_Edit);
  // Without Settings only the two frames and the time accuracies take effect.
  if (!settings)
    return;
  TSettingsDialogModel &m = settings->DialogModel;
  // A field left with a refused mask shows the one in force again.
  editMaskFinished(Edit_VideoFiles, m.Ext_VideoFiles);
  editMaskFinished(Edit_MusicFiles, m.Ext_MusicFiles);
  editMaskFinished(Edit_TextFiles, m.Ext_TextFiles);
  // The masks are handed over after the check above, so an unconfirmed bad text never gets this
  // far.
  TExtension::SetMask(extVideo, m.Ext_VideoFiles);
  TExtension::SetMask(extMusic, m.Ext_MusicFiles);
  TExtension::SetMask(extText, m.Ext_TextFiles);
  if (QWidget *main = ApplicationMainForm()) {
    const QString title = Edit_Program_Title->text().trimmed();
    // A title of nothing but blanks falls back to the program's full name; any other is used as
    // typed, with its blanks.
    main->setWindowTitle(title.isEmpty() ? settings->Info_FullProgramName : Edit_Program_Title->text());
  }
  Group_Program_IconClick();
  TMediaReadMode &load = settings->Mode_MediaLoad;
  // Starts from a cleared mode, so options not set below do not survive from an earlier call.
  load.Clear();
  load.Info_ReadInfo = Check_Info_Info->isChecked();
  // The tag is read when the title or the fade comes from it.
  load.Info_ReadTag = Check_Info_Tag->isChecked() || Check_Info_TagFade->isChecked();
  load.Info_ReadWaveForm = Check_Info_WaveForm->isChecked();
  load.Info_TrimFade = Check_Info_TrimFade->isChecked();
  load.Tag_PreserveFileTime = Check_Tag_PreserveTimeStamp->isChecked();
  load.Tag_Fade = Check_Info_TagFade->isChecked();
  load.Tag_Title = Check_Info_Tag->isChecked();
  // Playing uses a copy of the same options, taken once they are complete; a new option has to be
  // set above this line.
  settings->Mode_MediaPlay = load;
  updateUsers();
  // Once the end is asked the views close: nothing is read for them, the local save comes first.
  if (OnUpdateViews && !TerminationAsked())
    OnUpdateViews();
}

void TSettingsForm::Group_Program_IconClick() {
  TTrayComp *tray = mainTray();
  // There is no tray before the main window exists; SettingsApply calls this again later, so the
  // choice is not lost.
  if (!tray)
    return;
  // The icon needs both the user's choice and a tray that can show it. The taskbar button is the
  // exact opposite, so the window keeps one of the two ways back.
  const bool icon = Group_Program_Icon_Items->checkedId() == 1 && TrayHostAvailable && TrayHostAvailable();
  tray->SetShowInTaskBar(!icon);
  tray->SetShowIcon(icon);
}

void TSettingsForm::Radio_Synch_HourClick() {
  Edit_Synch_Interval->SetMinValue(1);
  // Hours run from 1 to 23, because 24 hours are already one day.
  Edit_Synch_Interval->SetMaxValue(Radio_Synch_Hour->isChecked() ? 23 : 365);
  // The value follows its range: an interval of 100 days is no interval of hours.
  const int value = Edit_Synch_Interval->ValueInt();
  // Switching from 100 days to hours gives 23. Switching to days only widens the range, so the
  // value stays.
  if (value > Edit_Synch_Interval->MaxValue())
    Edit_Synch_Interval->SetValueInt(static_cast<int>(Edit_Synch_Interval->MaxValue()));
}

ISettingsUsers *TSettingsForm::Users() {
  // Made at the first need and then kept. While the hook is missing the result is null, and each
  // later call tries again, so hooks may be set after the form is made.
  if (!FUsers && baseHooks().NewUsers)
    FUsers = baseHooks().NewUsers();
  return FUsers.get();
}

void TSettingsForm::updateUsers() {
  // An object that was never made counts as an empty list; this method does not create one.
  ListView_Users->SetRowCount(FUsers ? FUsers->Count() : 0);
  ListView_Users->viewport()->update();
}

// Reads the users from the base and puts the selection back. Only an administrator's list is read;
// for others the view is just brought in line with what is already held.
void TSettingsForm::ReloadUsers() {
  const TSettingsFormBaseHooks &hooks = baseHooks();
  ISettingsUsers *users = Users();
  if (!users || !hooks.IsAdmin || !hooks.IsAdmin())
    return updateUsers();
  const int row = ListView_Users->SelectedIndex();
  // The name is remembered and not the row, since loading can shift the rows. An empty name means
  // nothing was selected.
  const QString selected = row >= 0 && row < users->Count() ? users->Name(row) : QString();
  try {
    // A failed load is reported and does not leave this method, so the dialog can still open; the
    // view then shows what the users object holds.
    users->Load();
  } catch (const std::exception &e) {
    TMessageBox::Error(this, QString::fromUtf8(e.what()));
  }
  // The row count must be right before a row is selected below.
  updateUsers();
  // The first user of that name is selected; when it was deleted meanwhile nothing is selected
  // anew.
  for (int i = 0; i < users->Count() && !selected.isEmpty(); ++i)
    if (users->Name(i) == selected) {
      ListView_Users->SelectSingleItem(i);
      break;
    }
}

// ---------------------------------------------------------------------------------------------
// Opening, keys, OK and Cancel

bool TSettingsForm::Execute(QWidget *AOwner, const QString &AActiveSettings) {
  const TSettingsFormBaseHooks &hooks = baseHooks();
  // Filled by AllowSettingsOrLocal with the reason when the base does not answer; an empty text
  // means that it does.
  QString unreachable;
  // The newer question wins when both hooks are set, and AllowSettings is asked only without it.
  // With neither hook the dialog does not open.
  if (hooks.AllowSettingsOrLocal ? !hooks.AllowSettingsOrLocal(unreachable)
                                 : (!hooks.AllowSettings || !hooks.AllowSettings()))
    return false;
  // With the base out of reach this workstation's own pages stay in reach; the others show again
  // once it answers.
  const bool localOnly = FLocalOnly = !unreachable.isEmpty();
  // Sets the state both ways, so pages hidden by an earlier opening show again when the base is
  // back.
  for (QTreeWidgetItem *node : FBaseNodes)
    node->setHidden(localOnly);
  CenterOnOwner(this, AOwner);
  EnsureFormOnScreen(this);
  // Comes after the hiding, so the page asked for may be one that is now hidden; the check below
  // then moves to the program page.
  FSettingsTree->ActivateByControlName(AActiveSettings);
  if (localOnly) {
    // isHidden tells only an item's own state, so the parent is looked at too: the import page
    // counts as hidden when the backup page is.
    if (const QTreeWidgetItem *current = Tree_Settings->currentItem();
        !current || current->isHidden() || (current->parent() && current->parent()->isHidden()))
      FSettingsTree->ActivateControl(Settings_Program);
    // Said over the dialog once it shows, so that the user sees what it offers.
    QTimer::singleShot(0, this, [this, unreachable] {
      TMessageBox::Ok(this, LangFormat(QStringLiteral("Settings.BaseUnreachable"), unreachable), mbiWarning);
    });
  }
  // Returns once the dialog is closed. Its result is not needed, as the OK and Cancel handlers
  // have done the work by then; true only says that the dialog was shown.
  ShowModalNormalized(this);
  return true;
}

void TSettingsForm::showEvent(QShowEvent *event) {
  // Once a non-administrator opens the dialog, the users page and the import (it replaces the
  // whole base, the users among it) cannot be reached any more.
  if (!(baseHooks().IsAdmin && baseHooks().IsAdmin()))
    for (QTreeWidgetItem **node : {&NodeAdmin, &NodeImport})
      if (*node) {
        // Taken out of the list before the node goes, or the next Execute would call setHidden on
        // an item that no longer exists. For the import node, which is not in the list, this does
        // nothing.
        std::erase(FBaseNodes, *node);
        FSettingsTree->RemoveSetting(*node);
        *node = nullptr;
      }
  // When the base is out of reach the users are not read, which could only fail or wait.
  if (!FLocalOnly)
    ReloadUsers();
  // The filter sits on the application, since key events go to the focused control and not to the
  // dialog. A repeated show does no harm: Qt moves a filter that is already installed and does not
  // add it twice.
  qApp->installEventFilter(this);
  QDialog::showEvent(event);
}

// Removed while hidden, so that the keys of other windows do not pass through here.
void TSettingsForm::hideEvent(QHideEvent *event) {
  qApp->removeEventFilter(this);
  QDialog::hideEvent(event);
}

bool TSettingsForm::eventFilter(QObject *AWatched, QEvent *AEvent) {
  // The dialog sees its keys before its controls do.
  if (AEvent->type() == QEvent::KeyPress && !FFiltering) {
    auto *widget = qobject_cast<QWidget *>(AWatched);
    // The application filter sees every window's keys, and only those of this dialog count. An
    // open combo box list is a window of its own, so Escape there closes just the list.
    if (widget && widget->window() == this) {
      auto *key = static_cast<QKeyEvent *>(AEvent);
      const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
      // Enter on the keypad carries the keypad flag, and without this Ctrl with that key would not
      // equal Ctrl alone.
      const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
      if (enter && mods == Qt::ControlModifier) {
        // Goes through the button, so a disabled button also disables its key.
        Button_Ok->click();
        return true;
      }
      if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        Button_Cancel->click();
        return true;
      }
      // F5 reloads the users only while their page is shown; on other pages the key goes on to the
      // control.
      if (key->key() == Qt::Key_F5 && mods == Qt::NoModifier &&
          PageControl_Settings->currentWidget() == Settings_Users) {
        ReloadUsers();
        return true;
      }
    }
  }
  return QDialog::eventFilter(AWatched, AEvent);
}

// QDialog also comes here when the window is closed by its frame, so that way out restores the
// settings just like the button.
void TSettingsForm::reject() { Button_Cancel_Click(); }

void TSettingsForm::Button_Ok_Click() {
  // The settings are the workstation's own and saved whatever the base says; what fails there is
  // the views showing them from the base, which the user may leave for later.
  QString failed;
  try {
    SettingsApply();
  } catch (const std::exception &e) {
    ExceptionUtil.Log(e);
    // The client library's own errors (2000-2999: no connection, or one lost) are in its English:
    // the user reads why in the program's language, the words stay in the log.
    const auto *server = dynamic_cast<const EMyError *>(&e);
    // For example, 2006 lies in the range and gets the program's own sentence, while 1045 is the
    // server's answer and is shown in its words. An error of another type gives a null pointer and
    // is shown as it is.
    failed = server && server->ErrorCode() >= 2000 && server->ErrorCode() < 3000
                 ? LangText(QStringLiteral("CantConnectToServer.Other"))
                 : QString::fromUtf8(e.what());
  }
  // Runs after the attempt to apply, because the saved accuracies are those SettingsApply has put
  // in force.
  SettingsSave();
  // Answering no keeps the dialog open, for instance to try again; the settings are saved by then
  // in either case.
  if (!failed.isEmpty() &&
      !TMessageBox::YesNo(this, LangFormat(QStringLiteral("Settings.ViewsNotRead"), failed), mbiWarning))
    return;
  QDialog::accept();
}

void TSettingsForm::Button_Cancel_Click() {
  // Cancel always closes: the settings in force come from the ini files again, and a view that
  // cannot be read from the base again (the server gone) keeps what it shows.
  try {
    // Needed because bindModel has put each edit into the model already; reading the ini file
    // replaces them and applies the old values.
    SettingsLoad();
  } catch (const std::exception &e) {
    ExceptionUtil.Log(e);
  }
  // Names the base class on purpose: the form's own reject calls this handler, and the two would
  // call each other without end.
  QDialog::reject();
}

// Renews the texts that are fetched once and then kept: tree captions, column titles and group
// names. It can run while the constructor is still at work, so the tree is tested first.
void TSettingsForm::LanguageAfterLoadLanguage() {
  if (FSettingsTree) {
    FSettingsTree->UpdateCaptions();
    // New captions can be wider, so the least width of the tree is measured again.
    FitSettingsTree();
  }
  ListView_Users->SetColumnCaption(ColUserName, LangText(QStringLiteral("Settings_Column_User")));
  ListView_Users->SetColumnCaption(ColUserAdmin, LangText(QStringLiteral("Settings_Column_Admin")));
  ListView_Users->viewport()->update();  // "Yes" and "No" are read as the cells are painted
  // The backup groups are named in the language of their making.
  if (FrameDataConfig)
    FrameDataConfig->RecreateGroups();
}

// ---------------------------------------------------------------------------------------------
// The synchronisation task

QString TSettingsForm::SynchTaskName() { return Settings().Info_TaskName(QStringLiteral("Synchronize")); }

// Registers a task that runs this program on the same data folder with "/Synch". Time, interval
// and unit are taken from the controls as they stand, so OK need not be pressed first.
void TSettingsForm::Button_Sync_CreateClick() {
  TSettings &settings = Settings();
  QString folder = settings.Folder_Data;
  // "/srv/base/" becomes "/srv/base", while a lone "/" stays because of the size test.
  if (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
    folder.chop(1);
  const TScheduledCommand command = ScheduledProgramCommand(
      QCoreApplication::applicationFilePath(), {QStringLiteral("/Data=") + folder, QStringLiteral("/Synch")});
  // The time is built from midnight: 5400000 ms are 5400 s, which gives 01:30.
  const QString report = CreateScheduledTask(
      SynchTaskName(), command.Program, command.Params, QTime(0, 0).addSecs(Edit_Synch_Time->TimeMs() / 1000),
      Edit_Synch_Interval->ValueInt(), Radio_Synch_Hour->isChecked() ? tstHourly : tstDaily);
  // The report is shown as returned, whatever the outcome.
  TMessageBox::Info(this, report);
}

// Uses the same SynchTaskName as the creation, which is how it finds that task.
void TSettingsForm::Button_Sync_DeleteClick() { TMessageBox::Info(this, DeleteScheduledTask(SynchTaskName())); }

void TSettingsForm::Button_Sync_ShowClick() {
  if (!OpenTaskScheduler())
    TMessageBox::Error(this, LangText(QStringLiteral("TaskSchedulerNotFound")));
}

// ---------------------------------------------------------------------------------------------
// Users

void TSettingsForm::ToolButton_Users_AddClick() {
  // The right is asked again at each command, because the toolbar buttons stay enabled and the
  // answer may have changed since the dialog was opened.
  const TSettingsFormBaseHooks &hooks = baseHooks();
  ISettingsUsers *users = Users();
  if (!hooks.IsAdmin || !hooks.IsAdmin() || !users)
    return;
  users->Add(this);
  // Changed or refused, the page shows the users as the base holds them now.
  ReloadUsers();
}

void TSettingsForm::ToolButton_Users_DeleteClick() {
  const TSettingsFormBaseHooks &hooks = baseHooks();
  ISettingsUsers *users = Users();
  // The row is also the index into the users object; it holds only until ReloadUsers, which may
  // put another user there.
  const int row = ListView_Users->SelectedIndex();
  if (!hooks.IsAdmin || !hooks.IsAdmin() || !users || row < 0)
    return;
  users->Delete(this, row);
  // Changed or refused, the page shows the users as the base holds them now.
  ReloadUsers();
}

// Reached from the toolbar and by a double click in the list, so it tests for itself that a row is
// selected and that the right is there.
void TSettingsForm::ToolButton_Users_EditClick() {
  const TSettingsFormBaseHooks &hooks = baseHooks();
  ISettingsUsers *users = Users();
  const int row = ListView_Users->SelectedIndex();
  if (!hooks.IsAdmin || !hooks.IsAdmin() || !users || row < 0)
    return;
  users->Edit(this, row);
  // Changed or refused, the page shows the users as the base holds them now.
  ReloadUsers();
}
