#include "data/gui/Data_Gui.h"

#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"
#include "data/Class_DataUpgrade.h"
#include "data/gui/Form_DB_SelectDataBase.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"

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

bool Import_V2(QWidget *AOwner) {
  if (!TMessageBox::OkCancel(AOwner, LangText(QStringLiteral("Question.Base.ImportV2")), mbiQuestion))
    return false;
  TData &data = Data();
  TDBSchema source;
  if (!TFormDBSelectDataBase::Execute(AOwner, source, data.BaseDB->DBLogin(), TDBTypes{dbTalvenor},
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
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
      ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    auto upgrade = TCommonDataUpgrade::Make<TBaseDataUpgrade>(data.BaseDB.get());
    imported = upgrade->ImportFrom(source.ID(), TFileUtil::AddSlash(settings.Folder_Temp), error);
  }
  if (!imported) {
    TMessageBox::Error(AOwner, error);
    return false;
  }
  settings.RestartApplication(false, true);
  return true;
}
