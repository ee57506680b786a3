#include "data/gui/Data_Gui.h"

#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"
#include "data/Class_DataUpgrade.h"
#include "data/LogInAgain.h"
#include "data/gui/Form_DB_SelectDataBase.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exception_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Thread_Functions.h"

#include <QApplication>

#include <utility>

void InstallDataGui() {
  TDataUpgradeUi ui = TDataUpgradeUi::Get();
  ui.Ask = [](const QString &Text, const std::vector<std::pair<QString, int>> &Buttons) {
    TButtonPairs pairs;
    for (const auto &[caption, id] : Buttons)
      pairs << qMakePair(caption, id);
    return TMessageBox::Warning(QApplication::activeWindow(), Text, pairs);
  };
  TDataUpgradeUi::Set(std::move(ui));
}

void SayCommandFailed(QWidget *Owner, const QString &Text, const QString &Context) {
  if (!LogInAgainIfTold(Owner, Text))
    TMessageBox::Error(Owner, Context.isEmpty() ? Text : Context + u'\n' + Text);
}

bool GuardCommand(QWidget *Owner, const std::function<void()> &Command, const std::function<void()> &Then,
                  const QString &Context) {
  QString failure;
  bool failed = false;
  const auto run = [&](const std::function<void()> &Step) {
    try {
      Step();
    } catch (const std::exception &e) {
      ExceptionUtil.Log(e);
      if (!std::exchange(failed, true))
        failure = QString::fromUtf8(e.what());
    }
  };
  run([&] {
    // One short statement before the command reads or writes anything; a session nobody logged
    // in to is asked nothing.
    if (TData *data = DataOrNull();
        data && data->BaseSession && data->BaseSession->Connected() && !data->BaseSession->MustLogInAgain())
      data->BaseSession->CheckNotRestored();
    Command();
  });
  if (Then)
    run(Then);
  if (!failed)
    return true;
  SayCommandFailed(Owner, failure, Context);
  return false;
}

bool Import_V2(QWidget *AOwner) {
  if (!TMessageBox::OkCancel(AOwner, LangText(QStringLiteral("Question.Base.ImportV2")), mbiQuestion))
    return false;
  TData &data = Data();
  TDBSchema source;
  if (!TFormDBSelectDataBase::Execute(AOwner, source, data.BaseSession->DBLogin(), TDBTypes{dbTalvenor},
                                      QStringLiteral("1.8"), QStringLiteral("1.8")))
    return false;
  TSettings &settings = Settings();
  if (!TFileUtil::CreateFolder(settings.Folder_Temp)) {
    TMessageBox::Error(AOwner, LangFormat(QStringLiteral("CantCreateFolder"), settings.Folder_Temp));
    return false;
  }
  QString error;
  bool imported = false;
  {
    // Off the window's thread, as a restore runs: the program answers meanwhile, the progress
    // names each step, and a cancel before the swap changes nothing.
    const std::shared_ptr<IProcessDisplay> display =
        CreateProcessDisplay(LangText(QStringLiteral("Import.Title")), true);
    display->ProcessStart();
    auto upgrade = TCommonDataUpgrade::Make<TBaseDataUpgrade>(data.BaseSession.get());
    const QString temp = TFileUtil::AddSlash(settings.Folder_Temp);
    ThreadUtil.RunWait([&] { imported = upgrade->ImportFrom(source.ID(), temp, error, display.get()); });
    display->ProcessStop();
  }
  if (!imported) {
    SayCommandFailed(AOwner, error);
    return false;
  }
  settings.RestartApplication(false, true);
  return true;
}
