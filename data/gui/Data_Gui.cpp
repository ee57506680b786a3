#include "data/gui/Data_Gui.h"

#include "components/gui/MessageBox_Functions.h"
#include "config/Class_CommonDataConfig.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"
#include "data/Class_DataUpgrade.h"
#include "data/gui/Form_DB_SelectDataBase.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Thread_Functions.h"
#include "foundation/gui/Form_ProcessDisplay.h"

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
  TData &data = Data();
  // The question names the base it replaces and its server, as a restore's and a reset's do.
  if (!TMessageBox::OkCancel(
          AOwner, LangText(QStringLiteral("Question.Base.ImportV2")) + BaseAndServerLine(data.BaseSession.get()),
          mbiQuestion))
    return false;
  TDBSchema source;
  if (!TFormDBSelectDataBase::Execute(AOwner, source, data.BaseSession->DBLogin(), TDBTypes{dbTalvenor},
                                      QStringLiteral("1.8"), QStringLiteral("1.8")))
    return false;
  TSettings &settings = Settings();
  QString error;
  QStringList leftOut;
  QString administrator;
  bool imported = false;
  {
    // Off the window's thread, as a restore runs: the program answers meanwhile, the progress
    // names each step, and a cancel before the swap changes nothing. The progress window stands
    // over the dialog the import was started from and keeps it from closing until the import ends.
    TFormProcessDisplay progress(AOwner, LangText(QStringLiteral("Import.Title")), false, true);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.ProcessStart();
    auto upgrade = TCommonDataUpgrade::Make<TBaseDataUpgrade>(data.BaseSession.get());
    ThreadUtil.RunWait(
        [&] { imported = upgrade->ImportFrom(source.ID(), error, &progress, &leftOut, &administrator); });
    progress.ProcessStop();
  }
  if (!imported) {
    SayCommandFailed(AOwner, error);
    return false;
  }
  // Who may log in after it, and with which password, before the program starts again.
  QString said = administrator;
  if (!leftOut.isEmpty())
    said += u'\n' + LangFormat(QStringLiteral("Import.LeftOut"), leftOut.join(QStringLiteral(", ")));
  if (!said.isEmpty())
    TMessageBox::Info(AOwner, said.trimmed());
  settings.RestartApplication(false, true);
  return true;
}
