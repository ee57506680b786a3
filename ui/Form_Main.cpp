#include "ui/Form_Main.h"

#include "base/BaseDataList.h"
#include "base/BasePartition.h"
#include "base/BaseTableType.h"
#include "base/BaseUser.h"
#include "baseui/gui/Frame_BaseTables.h"
#include "components/gui/MessageBox_Functions.h"
#include "components/gui/TrayComp.h"
#include "components/gui/wqhint.h"
#include "config/Class_Debug.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "config/database/Class_DB_Private.h"
#include "config/database/Class_DB_Types.h"
#include "config/gui/Form_Settings.h"
#include "config/gui/Frame_DataConfig.h"
#include "config/gui/Help_Functions.h"
#include "base/BaseSearch.h"
#include "base/BaseUnattendedSync.h"
#include "data/Class_Data.h"
#include "data/gui/Class_DB_Login.h"
#include "data/gui/Class_DB_Login_Common.h"
#include "data/gui/Data_Gui.h"
#include "data/gui/Frame_DB_Login.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Exceptions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"
#include "ui/Form_Startup.h"
#include "ui/Form_About.h"
#include "ui/Form_Base_FileSearch.h"
#include "ui/Form_Base_SearchParam.h"
#include "ui/Form_Base_SearchResult.h"
#include "ui/WebUpdate.h"
#include "ui/Frame_BaseFileManager.h"
#include "ui/Frame_BaseFileView.h"
#include "ui/Startup_Clock.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

QPointer<TTalvenor> Talvenor;

namespace {

const QString kSection = QStringLiteral("MainForm");
const QString kActiveTab = QStringLiteral("PageControl.ActiveTab");
/// The settings dialog keeps its answers in this section of the user's ini file.
const QString kDialogSection = QStringLiteral("Settings");

QAction *item(QMenu *menu, const char *name, const char *caption, const QKeySequence &key = {}) {
  QAction *action = menu->addAction(QString::fromUtf8(caption));
  action->setObjectName(QString::fromLatin1(name));
  if (!key.isEmpty())
    action->setShortcut(key);
  return action;
}

QMenu *submenu(QMenuBar *bar, const char *name, const char *caption) {
  QMenu *menu = bar->addMenu(QString::fromUtf8(caption));
  menu->setObjectName(QString::fromLatin1(name));
  menu->menuAction()->setObjectName(QString::fromLatin1(name));
  return menu;
}

}  // namespace

TTalvenor::TTalvenor(QWidget *AOwner) : QMainWindow(AOwner) {
  setObjectName(QStringLiteral("Talvenor"));
  setWindowTitle(QStringLiteral("Talvenor 3"));
  setMinimumSize(610, 400);
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPointSize(8);
  setFont(tahoma);

  // The settings open for a logged-in user only: on the login page an error window offers no
  // button that would open nothing.
  ExceptionUtil.DebugSettingsAvailable = [this] { return LoggedIn(); };

  Language = new TLanguage(this);
  Language->setObjectName(QStringLiteral("Language"));
  Language->Section = QStringLiteral("Base.Main");
  Language->MessagesSection = QStringLiteral("Messages");

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setDocumentMode(true);
  PageControl->tabBar()->setExpanding(false);
  setCentralWidget(PageControl);
  Sheet_Login = createPage("Sheet_Login", QStringLiteral("Вход"), {});
  Sheet_Loading = createPage("Sheet_Loading", QStringLiteral("Загрузка"), {});
  Label_Loading = new QLabel(QStringLiteral("Загрузка..."), Sheet_Loading);
  Label_Loading->setObjectName(QStringLiteral("Label_Loading"));
  Label_Loading->setAlignment(Qt::AlignCenter);
  QFont loading(QStringLiteral("Segoe UI"));
  loading.setPixelSize(27);
  Label_Loading->setFont(loading);
  QPalette grey = Label_Loading->palette();
  grey.setColor(QPalette::WindowText, Qt::gray);
  Label_Loading->setPalette(grey);
  (new QVBoxLayout(Sheet_Loading))->addWidget(Label_Loading);
  Sheet_Base = createPage("Sheet_Base", QStringLiteral("База"), QStringLiteral("Base.Tab.Base"));
  // Music base page: the partition tree and the file list (the frame embeds itself into the layout).
  auto *baseLayout = new QVBoxLayout(Sheet_Base);
  baseLayout->setContentsMargins(0, 0, 0, 0);
  FrameBaseFileManager = new TFrameBaseFileManager(Sheet_Base);
  Sheet_Tables = createPage("Sheet_Tables", QStringLiteral("Справочники"), QStringLiteral("Base.Tab.Tables"));
  // The frame fills its page through the page's layout (it embeds itself into it).
  auto *tablesLayout = new QVBoxLayout(Sheet_Tables);
  tablesLayout->setContentsMargins(0, 0, 0, 0);
  FrameBaseTables = new TFrameBaseTables(Sheet_Tables);
  // Changed reference names show in the file list too.
  FrameBaseTables->OnDataChange = [this](TBaseTableType) {
    if (FrameBaseFileManager)
      FrameBaseFileManager->UpdateFrame();
  };
  connect(PageControl, &QTabWidget::currentChanged, this, &TTalvenor::PageControlChange);

  MainMenu = menuBar();
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  createMenus();
  InstallHelpKey(this);

  WQHint = new TWQHint(this);
  WQHint->setObjectName(QStringLiteral("WQHint"));
  WQHint->Style().HintStyle = hsRoundRect;
  WQHint->Style().RadiusWidth = 7;
  WQHint->Style().RadiusHeight = 7;
  WQHint->Style().ArrowWidth = 20;
  WQHint->Style().ArrowHeight = 15;
  WQHint->SetHintColor(QColor(255, 229, 255));
  WQHint->SetBorderColor(palette().color(QPalette::Dark));
  QFont hintFont(QStringLiteral("Tahoma"));
  hintFont.setPointSize(8);
  hintFont.setBold(true);
  WQHint->SetHintFont(hintFont);

  TrayComp = new TTrayComp(this);
  TrayComp->setObjectName(QStringLiteral("TrayComp"));

  TranslateForm(this);
  SetLanguageMenu(Menu_Language);

  // The login frame goes on the login page; only the loading page shows and the menus are off.
  SetAppLogin(std::make_unique<TAppLogin>(*this));
  DBLoginUtil().SetMenuEnabled(false);

  WQHint->SetActive(true);
  SetFormSizeCapped(this, 1024, 768, 0.9, false);
  CenterOnScreen(this);
  FRestartPlaced = TakeOverWindowPlace(this);
}

TTalvenor::~TTalvenor() {
  CloseSearchWindows();
  if (ExceptionUtil.OnDebugSettings)
    ExceptionUtil.OnDebugSettings = nullptr;
  ExceptionUtil.DebugSettingsAvailable = nullptr;
  if (AppLoginOrNull() && &AppLogin().Host() == this)
    SetAppLogin(nullptr);
}

QWidget *TTalvenor::createPage(const char *name, const QString &caption, const QString &helpKeyword) {
  auto *page = new QWidget(PageControl);
  page->setObjectName(QString::fromLatin1(name));
  if (!helpKeyword.isEmpty())
    page->setProperty("helpKeyword", helpKeyword);
  PageControl->addTab(page, caption);
  return page;
}

void TTalvenor::createMenus() {
  Menu_File = submenu(MainMenu, "Menu_File", "Файл");
  Menu_File_Profiler = item(Menu_File, "Menu_File_Profiler", "Запустить менеджер профилей");
  Menu_File_NewLogin = item(Menu_File, "Menu_File_NewLogin", "Сменить базу или пользователя");
  Menu_File->addSeparator();
  Menu_File_Restart = item(Menu_File, "Menu_File_Restart", "Перезапуск", QKeySequence(Qt::Key_F11));
  Menu_File_Exit = item(Menu_File, "Menu_File_Exit", "Выход", QKeySequence(Qt::ALT | Qt::Key_F4));
  connect(Menu_File_Profiler, &QAction::triggered, this, [] { Settings().RestartApplication(true, false); });
  connect(Menu_File_NewLogin, &QAction::triggered, this, &TTalvenor::newLogin);
  connect(Menu_File_Restart, &QAction::triggered, this, [] { Settings().RestartApplication(false, false); });
  connect(Menu_File_Exit, &QAction::triggered, this, &QWidget::close);

  // ---- Search menu: the file search window and the quick searches by one field ----
  Menu_Search = submenu(MainMenu, "Menu_Search", "Поиск");
  Menu_Search_Template =
      item(Menu_Search, "Menu_Search_Template", "Расширенный поиск", QKeySequence(Qt::CTRL | Qt::Key_F));
  connect(Menu_Search_Template, &QAction::triggered, this, &TTalvenor::ShowSearch);
  Menu_Search->addSeparator();
  struct Field {
    const char *name, *caption;
    int key;
    TBaseSearchFieldType field;
  };
  const Field fields[] = {
      {"Menu_Search_FileName", "По имени файла", Qt::Key_0, prmFileName},
      {"Menu_Search_Title", "По названию", Qt::Key_1, prmFileTitle},
      {"Menu_Search_Artist", "По исполнителю", Qt::Key_2, prmArtistName},
      {"Menu_Search_Album", "По альбому", Qt::Key_3, prmAlbumName},
      {"Menu_Search_Time", "По времени", Qt::Key_4, prmFileDuration},
      {"Menu_Search_Style", "По жанру", Qt::Key_5, prmStyleName},
      {"Menu_Search_Mood", "По настроению", Qt::Key_6, prmMoodName},
      {"Menu_Search_Temp", "По темпу", Qt::Key_7, prmTempName},
      {"Menu_Search_TextAuthor", "По автору текста", Qt::Key_8, prmTextAuthorName},
      {"Menu_Search_Composer", "По композитору", Qt::Key_9, prmComposerName},
      {"Menu_Search_Rate", "По рейтингу", 0, prmRateName},
      {"Menu_Search_FileType", "По типу", 0, prmTypeName},
      {"Menu_Search_Country", "По стране", 0, prmCountryName},
      {"Menu_Search_Info", "По инфо", 0, prmInfoName},
  };
  for (const Field &f : fields) {
    QAction *action = item(Menu_Search, f.name, f.caption, f.key ? QKeySequence(Qt::CTRL | f.key) : QKeySequence());
    const TBaseSearchFieldType field = f.field;
    connect(action, &QAction::triggered, this, [this, field] { Search_ByParam(field); });
    SearchFieldItems << action;
  }

  Menu_Tools = submenu(MainMenu, "Menu_Tools", "Инструменты");
  Menu_Tools_Settings = item(Menu_Tools, "Menu_Tools_Settings", "Настройки", QKeySequence(Qt::Key_F9));
  connect(Menu_Tools_Settings, &QAction::triggered, this, [this] {
    if (SettingsForm)
      SettingsForm->Execute(this);
  });

  Menu_Help = submenu(MainMenu, "Menu_Help", "Помощь");
  Menu_Help_Contents = item(Menu_Help, "Menu_Help_Contents", "Содержание", QKeySequence(Qt::SHIFT | Qt::Key_F1));
  Menu_Help->addSeparator();
  Menu_Help_Start = item(Menu_Help, "Menu_Help_Start", "Первоначальная настройка программы");
  connect(Menu_Help_Contents, &QAction::triggered, this, [this] { ShowHelp({}); });
  connect(Menu_Help_Start, &QAction::triggered, this, [this] { ShowHelp(QStringLiteral("Work.Startup")); });

  // Built by the about box once it exists.
  Menu_About = submenu(MainMenu, "Menu_About", "О программе");
  Menu_Language = submenu(MainMenu, "Menu_Language", "Language");
}

bool TTalvenor::LoggedIn() const { return DBLoginUtil().LoggedIn() && DBLoginUtil().Host() == this; }

QString TTalvenor::ContentPageName(const QString &AName) const {
  for (const QWidget *page : {Sheet_Base, Sheet_Tables})
    if (page->objectName() == AName)
      return AName;
  return {};
}

QString TTalvenor::ActiveHelpKeyword() const {
  const QWidget *page = PageControl->currentWidget();
  return page ? page->property("helpKeyword").toString() : QString();
}

bool TTalvenor::ShowHelp(const QString &AKeyword) { return ShowHelpTopic(this, AKeyword); }

void TTalvenor::newLogin() {
  // Not by clearing the automatic login: the user ticked it and finds it ticked on the page.
  Settings().RestartToLoginPage();
}

void TTalvenor::Initialize() {
  ExceptionUtil.OnDebugSettings = [this](QObject *sender) { OnDebugSettings(sender); };
  // About submenu and update checks; an unattended run shows and checks nothing.
  if (!TSettingsUi::Unattended()) {
    AboutForm().Initialize(Menu_About);
    WebUpdate().Initialize(SettingsForm ? SettingsForm->Check_Main_AutoUpdates : nullptr);
  }
  SettingsLoad();
  // The suggestion to switch an automatic backup on, once a user is in.
  if (FrameDataConfig && FrameDataConfig->DataConfig) {
    QPointer<TFrameDataConfig> page = FrameDataConfig;
    FrameDataConfig->DataConfig->Backup_Suggest(
        [page] { return page && !page->window()->isVisible() && Settings().AllowAction(urSettings, false); },
        [this] {
          if (SettingsForm && !SettingsForm->isVisible())
            SettingsForm->Execute(this, QStringLiteral("Settings_Config"));
        });
  }
}

void TTalvenor::ExecutePatch() { ExecutePatch(*Data().BaseSession); }

void TTalvenor::ShowSplash() { TStartupForm::Execute(); }

void TTalvenor::FreeSplash() { TStartupForm::FreeForm(); }

bool TTalvenor::SynchronizeAuto(bool ShowProgress) {
  // The base's own loop over the loaded partitions: no window takes part.
  if (Data().BaseSession && Data().BasePartitions)
    return TBaseUnattendedSync(*Data().BaseSession)
        .Run(*Data().BasePartitions, DefaultFileInfoTypes(), ShowProgress)
        .AllDone();
  TSettingsUi::Report(LangText(QStringLiteral("Synch.NotAvailable")));
  return false;
}

void TTalvenor::OnDebugSettings(QObject *) {
  if (SettingsForm && !SettingsForm->isVisible())
    SettingsForm->Execute(this, QStringLiteral("Settings_Debug"));
}

void TTalvenor::SettingsLoad() {
  TSettings &settings = Settings();
  settings.SetStatus(LangText(QStringLiteral("StatusLoadingSettings")));
  StartupStep(QStringLiteral("loading the music base"));
  TData &data = Data();
  // The backup settings first: an upgrade of the base may back up or restore.
  if (FrameDataConfig)
    FrameDataConfig->SettingsLoad(kDialogSection);
  data.LoadAllBaseData();
  for (int t = tblFile; t <= tblProducer; ++t)
    if (const TBaseDataListCommon *list = data.BaseDataFromTable(static_cast<TBaseTableType::Value>(t)))
      StartupStep(QStringLiteral("table ") + TBaseTableType::GetTableName(static_cast<TBaseTableType::Value>(t)),
                  list->Count());
  // The dialog's answers; the dialog loads them into its controls when it exists. Its refresh of
  // the views waits: the frames load their own settings below and show the base from them, the
  // saved partition's files read once.
  {
    const QScopedValueRollback<bool> loading(FLoadingSettings, true);
    if (SettingsForm)
      SettingsForm->SettingsLoad();
    else
      settings.DialogModel.Load(*settings.IniFile_User, kDialogSection);
  }
  // A restart without saving brought the place this window had; the saved one is older.
  if (!FRestartPlaced)
    settings.IniFile_User->StateRead(kSection, this, TStateOptions{soPosition, soSize});
  DBLoginUtil().SetSavedActivePage(ContentPageName(settings.IniFile_User->StringRead(kSection, kActiveTab)));
  if (FrameBaseFileManager) {
    // The partition is chosen here; its files are read by LoadShownContent.
    FrameBaseFileManager->FrameBaseFile->HoldReads();
    FrameBaseFileManager->SettingsLoad(kSection);
  }
  if (FrameBaseTables)
    FrameBaseTables->SettingsLoad(kSection);
  WebUpdate().SettingsLoad(settings.IniFile_User, kDialogSection);  // time and version of the last update check
}

void TTalvenor::LoadShownContent() {
  if (!FrameBaseFileManager)
    return;
  // The window shown just now paints before the read holds the thread; the user's input waits
  // for the list.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  FrameBaseFileManager->FrameBaseFile->ReleaseReads();
  StartupStep(QStringLiteral("files listed"), FrameBaseFileManager->FrameBaseFile->BaseFiles().Count());
}

void TTalvenor::SettingsSave() {
  TSettings &settings = Settings();
  if (FrameBaseFileManager)
    FrameBaseFileManager->SettingsSave(kSection);
  if (FrameBaseTables)
    FrameBaseTables->SettingsSave(kSection);
  // The dialog saves its pages, the backup page among them.
  if (SettingsForm) {
    SettingsForm->SettingsSave();
  } else {
    settings.DialogModel.Save(*settings.IniFile_User, kDialogSection);
    if (FrameDataConfig)
      FrameDataConfig->SettingsSave(kDialogSection);
  }
  WebUpdate().SettingsSave(settings.IniFile_User, kDialogSection);  // time and version of the last update check
  settings.IniFile_User->StateWrite(kSection, this, TStateOptions{soPosition, soSize});
  if (QWidget *page = PageControl->currentWidget(); page && !ContentPageName(page->objectName()).isEmpty())
    settings.IniFile_User->StringWrite(kSection, kActiveTab, page->objectName());
  // Last, after everything local is saved: a failing base must not keep the window open.
  try {
    Data().SaveAllBaseData();
  } catch (const std::exception &e) {
    // A base replaced elsewhere is no longer this workstation's to write to: nothing is said of it.
    if (Data().BaseSession && Data().BaseSession->MustLogInAgain())
      ExceptionUtil.Log(e);
    else
      TSettingsUi::Error(this, QString::fromUtf8(e.what()));
  }
}

void TTalvenor::UpdateViews() {
  if (FLoadingSettings)
    return;
  if (FrameBaseTables)
    FrameBaseTables->UpdateFrame();
  if (FrameBaseFileManager)
    FrameBaseFileManager->UpdateFrame();
}

int TTalvenor::InitializeBackup() {
  // The backup reads the music base: it needs the saved server login and database first. Nothing
  // else of a login runs (no lists, no `Storage` mirror, no upgrade, no patch script).
  TSettings &settings = Settings();
  settings.LoginSettingsLoad();
  if (settings.Login_Base.isEmpty()) {
    TSettingsUi::Report(LangText(QStringLiteral("Backup.NoBase")));
    return 2;
  }
  if (!FrameDataConfig || !FrameDataConfig->DataConfig) {
    TSettingsUi::Report(LangText(QStringLiteral("Backup.NoConfig")));
    return 2;
  }
  TDataConfig &config = *FrameDataConfig->DataConfig;
  if (!config.CheckBackupAvailable(false))
    return 2;
  try {
    TBaseSession &Session = *Data().BaseSession;
    Session.SetDBLogin(settings.DBLogin);
    Session.Connect(QString());
    // Only the base saved: a server's error for a missing one would not say which it was.
    if (!Session.SchemaExists(settings.Login_Base)) {
      TSettingsUi::Report(LangFormat(QStringLiteral("DBNotFound"), settings.Login_Base));
      return 2;
    }
    Session.Connect(settings.Login_Base);
    StartupStep(QStringLiteral("backup: connected"));
    FrameDataConfig->SettingsLoad(kDialogSection);
  } catch (const std::exception &e) {
    TSettingsUi::Report(LangFormat(QStringLiteral("Backup.Error"), QString::fromUtf8(e.what())));
    return 2;
  }
  const QString archive = config.Backup(nullptr, false, false);
  if (archive.isEmpty())
    return 1;
  StartupStep(QStringLiteral("backup: ") + archive);
  return 0;
}

void TTalvenor::ExecutePatch(TBaseSession &Session) {
  const QString path = Settings().Folder_Data + QStringLiteral("Patch.sql");
  if (!QFileInfo::exists(path))
    return;
  // The script is claimed by a rename before it runs: where that fails it could not be renamed
  // afterwards either and would run at every login, so it is left alone.
  const QString running = path + QStringLiteral(".running");
  TFileUtil::DeleteFile(running);
  if (!QFile::rename(path, running)) {
    TSettingsUi::Report(LangFormat(QStringLiteral("Patch.NotRenamed"), Settings().Folder_Data));
    return;
  }
  const auto settle = [&](const QString &ASuffix) {
    const QString target = path + ASuffix;
    TFileUtil::DeleteFile(target);
    if (!QFile::rename(running, target))
      TSettingsUi::Report(LangFormat(QStringLiteral("Patch.NotSettled"), target));
  };
  QString text;
  try {
    text = talvenor::db::readScriptFile(running);
  } catch (...) {
    settle(QStringLiteral(".failed"));
    throw;
  }
  const QStringList statements = TDBScript::SplitStatements(text);
  // One write on the road every write of the base takes: the base's generation checked before its
  // commit, run once more when the server gives it up, rolled back whole when a statement fails.
  int failed = -1;
  qsizetype from = 0;
  try {
    RunBaseWrite(Session, [&] {
      from = 0;
      for (int i = 0; i < statements.size(); ++i) {
        const qsizetype at = text.indexOf(statements[i].trimmed().left(40), from);
        if (at >= 0)
          from = at;
        failed = i;
        Session.Script().ClearMacros();
        Session.Script().SetText(statements[i]);
        Session.Script().Execute();
      }
      failed = -1;
    });
  } catch (const std::exception &e) {
    settle(QStringLiteral(".failed"));
    if (failed < 0)
      throw;
    throw Exception(QStringLiteral("Patch.sql, statement %1 (line %2): %3")
                        .arg(failed + 1)
                        .arg(text.left(from).count(QLatin1Char('\n')) + 1)
                        .arg(QString::fromUtf8(e.what())));
  }
  settle(QStringLiteral(".bak"));
}

bool TTalvenor::FormCloseQuery() {
  const TSettings &settings = Settings();
  if (!LoggedIn() || settings.IsExitWithoutSaving)
    return true;
  if (FNoQuestion || !settings.DialogModel.Main_ConfirmOnExit)
    return true;
  return TMessageBox::OkCancel(this, LangText(QStringLiteral("QuestionCloseProgram")), mbiWarning);
}

void TTalvenor::FormClose() {
  // A restart that saves nothing (after a restore) still opens the next run where this one is.
  if (Settings().IsExitWithoutSaving && Settings().RestartMode == rmApplication)
    HandOverWindowPlace(this);
  if (!LoggedIn() || Settings().IsExitWithoutSaving)
    return;
  SettingsSave();
}

void TTalvenor::CloseAsNormalExit() {
  FNoQuestion = true;
  close();
}

void TTalvenor::PageControlChange(int AIndex) {
  if (FEndOnLoginPage && PageControl->widget(AIndex) == Sheet_Login) {
    // The reason (no automatic login, a refused one) is reported already.
    TSettingsUi::Report(LangText(QStringLiteral("Unattended.LoginPage")));
    QCoreApplication::exit(1);
    return;
  }
  if (PageControl->widget(AIndex) == Sheet_Tables && FrameBaseTables)
    FrameBaseTables->UpdateFrame();
  // F1 on the window's own parts (menu bar, tabs) opens the shown page's topic.
  setProperty("helpKeyword", ActiveHelpKeyword());
}

void TTalvenor::closeEvent(QCloseEvent *event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  CloseSearchWindows();
  FormClose();
  event->accept();
}

void TTalvenor::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  StartupStep(QStringLiteral("main window shown"));
}

// ---- Search menu -------------------------------------------------------------------------------

namespace {

/// One quick search by one field: the editor, then the results; Back opens the editor again with
/// the same condition and flag. Lives as a child of the main window until the user is done.
class TQuickSearch : public QObject {
public:
  TQuickSearch(QWidget *AOwner, TBaseSearchFieldType AField, const QList<TBasePartition *> &APartitions)
      : QObject(AOwner), FOwner(AOwner), FPartitions(CopySearchPartitions(APartitions)) {
    setObjectName(QStringLiteral("QuickSearch"));
    FParam.SearchField = AField;
    // The empty value of the field's kind: the editor opens with "not set" unticked.
    FParam.SetValueStr(QString());
  }

  void Run() {
    if (!TFormBaseSearchParam::Execute(FOwner, FParam, FInPartition, true, false, true)) {
      deleteLater();
      return;
    }
    TBaseSearchParamList params;
    TBaseSearchParam *param = params.Add();
    param->Assign(&FParam);
    // The editor's empty choice stands for no value.
    param->SetValue(FParam.Value());
    TFormBaseSearchResult::Execute(FOwner, params, FInPartition ? FPartitions.get() : nullptr,
                                   [self = QPointer<TQuickSearch>(this)](TFormSearchShowResult AResult) {
                                     if (!self)
                                       return;
                                     // Back opens the editor once this answer has unwound.
                                     if (AResult == fsrBack)
                                       QTimer::singleShot(0, self, [self] { self->Run(); });
                                     else
                                       self->deleteLater();
                                   });
  }

private:
  QWidget *FOwner;
  std::unique_ptr<TBasePartitions> FPartitions;
  TBaseSearchParam FParam;
  bool FInPartition = false;
};

}  // namespace

namespace {

/// Hands the tree's selected partitions to AUse. The tree gives out copies that live only through
/// this call; the search windows copy what they keep.
template <typename F>
void WithSelectedPartitions(const TFrameBaseFileManager *AManager, F AUse) {
  const std::unique_ptr<TBasePartitions> selected = AManager ? AManager->GetSelectedPartitions() : nullptr;
  QList<TBasePartition *> partitions;
  if (selected)
    for (int i = 0; i < selected->Count(); ++i)
      partitions << (*selected)[i];
  AUse(partitions);
}

}  // namespace

void TTalvenor::ShowSearch() {
  GuardCommand(this, [this] {
    WithSelectedPartitions(FrameBaseFileManager, [this](const QList<TBasePartition *> &APartitions) {
      TFormBaseFileSearch::ShowSearch(this, APartitions);
    });
  });
}

void TTalvenor::Search_ByParam(TBaseSearchFieldType Param) {
  GuardCommand(this, [&] {
    TQuickSearch *search = nullptr;
    WithSelectedPartitions(FrameBaseFileManager, [&](const QList<TBasePartition *> &APartitions) {
      search = new TQuickSearch(this, Param, APartitions);
    });
    search->Run();
  });
}

void TTalvenor::CloseSearchWindows() {
  // The result windows answer first (they save their state), then the search window is freed,
  // saving its own, all before the settings write their files.
  for (TFormBaseSearchResult *result : findChildren<TFormBaseSearchResult *>())
    if (result->isVisible())
      result->close();
  TFormBaseFileSearch::FreeInstance();
  for (QObject *search : findChildren<QObject *>(QStringLiteral("QuickSearch"), Qt::FindDirectChildrenOnly))
    delete search;
}
