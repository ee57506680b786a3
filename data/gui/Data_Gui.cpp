#include "data/gui/Data_Gui.h"

#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"
#include "data/Class_DataUpgrade.h"
#include "data/LogInAgain.h"
#include "data/gui/Form_DB_SelectDataBase.h"
#include "config/Class_CommonDataConfig.h"
#include "foundation/gui/Form_ProcessDisplay.h"
#include "foundation/Language_Functions.h"
#include "foundation/Thread_Functions.h"

#include <QApplication>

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

void SayCommandFailed(QWidget *Owner, const QString &Text) {
  if (!LogInAgainIfTold(Owner, Text))
    TMessageBox::Error(Owner, Text);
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
  bool imported = false;
  {
    // Off the window's thread, as a restore runs: the program answers meanwhile, the progress
    // names each step, and a cancel before the swap changes nothing. The progress window stands
    // over the dialog the import was started from and keeps it from closing until the import ends.
    TFormProcessDisplay progress(AOwner, LangText(QStringLiteral("Import.Title")), false, true);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.ProcessStart();
    auto upgrade = TCommonDataUpgrade::Make<TBaseDataUpgrade>(data.BaseSession.get());
    ThreadUtil.RunWait([&] { imported = upgrade->ImportFrom(source.ID(), error, &progress, &leftOut); });
    progress.ProcessStop();
  }
  if (!imported) {
    SayCommandFailed(AOwner, error);
    return false;
  }
  if (!leftOut.isEmpty())
    TMessageBox::Info(AOwner, LangFormat(QStringLiteral("Import.LeftOut"), leftOut.join(QStringLiteral(", "))));
  settings.RestartApplication(false, true);
  return true;
}
