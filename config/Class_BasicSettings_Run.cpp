// The end of a run: temporary folder, saving, restart, and the program's autostart entries.
#include "config/Class_BasicSettings.h"

#include "audio/AudioSampleCache.h"
#include "config/AutoStart_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/Process_Functions.h"

#include <algorithm>

namespace {

std::function<void()> &closeMainWindowHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void TBasicSettings::SetCloseMainWindowHook(std::function<void()> AHook) { closeMainWindowHook() = std::move(AHook); }

TBasicSettings::~TBasicSettings() {
  FSelf.reset();
  if (!IsExitWithoutSaving) {
    try {
      SaveVersions();
    } catch (...) {
      // A data folder that cannot be written loses the versions; the run ends anyway.
    }
  }
  if (!FRunFolder.Folder().isEmpty())
    AudioSampleCache().Shutdown();
  if (IsExitWithoutSaving)
    for (auto *ini : {IniFile_Main.get(), IniFile_User_Tmp.get(), IniColumns_Main.get(), IniColumns_User_Tmp.get()})
      if (ini)
        ini->SetChanged(false);
  IniFile_User = nullptr;
  IniColumns_User = nullptr;
  // Each saves itself when changed (errors swallowed there).
  IniFile_Main.reset();
  IniFile_User_Tmp.reset();
  IniColumns_Main.reset();
  IniColumns_User_Tmp.reset();
  FRunFolder.Release();
  // Started only now, so that the new process reads what this run saved.
  if (RestartMode == rmApplication || RestartMode == rmProfiler)
    ExecuteFile(ExeFileName(), RestartArguments(), Folder_Exe);
}

QStringList TBasicSettings::RestartArguments() const {
  if (RestartMode == rmApplication) {
    QStringList arguments{QStringLiteral("/Data=") + Folder_Data, QStringLiteral("/Restart")};
    // The switches the run was started with go on (the debug log's among them), but those the
    // restart names itself, a wait meant for the start of a session, and those that make a run of
    // their own.
    static const QStringList notKept{QStringLiteral("Data"),           QStringLiteral("Restart"),
                                     QStringLiteral("Delay"),          QStringLiteral("Profile"),
                                     QStringLiteral("Backup"),         QStringLiteral("Synch"),
                                     QStringLiteral("RemoveAutoStart")};
    for (qsizetype i = 1; i < FArguments.size(); ++i)
      if (std::none_of(notKept.begin(), notKept.end(), [&](const QString &name) {
            return TFileUtil::HasParam(QStringList{QString(), FArguments[i]}, name);
          }))
        arguments << FArguments[i];
    if (FRestartToLoginPage && !TFileUtil::HasParam(arguments, QStringLiteral("Login")))
      arguments << QStringLiteral("/Login");
    return arguments;
  }
  if (RestartMode == rmProfiler)
    return {QStringLiteral("/Profile")};
  return {};
}

void TBasicSettings::DeleteTemp() {
  if (!FRunFolder.Folder().isEmpty())
    TFileUtil::DeleteFolder(FRunFolder.Folder());
}

void TBasicSettings::RestartApplication(bool AStartProfiler, bool AExitWithoutSaving) {
  RestartMode = AStartProfiler ? rmProfiler : rmApplication;
  IsExitWithoutSaving = AExitWithoutSaving;
  if (closeMainWindowHook())
    closeMainWindowHook()();
}

void TBasicSettings::RestartToLoginPage() {
  FRestartToLoginPage = true;
  RestartApplication(false, false);
}

bool TBasicSettings::IsAutoStart() const {
  return AutoStartUtil.IsAutoStart(Info_FullProgramName, ExeFileName(), {}) ||
         AutoStartUtil.IsAutoStart(Info_FullProgramName, ExeFileName(), {QStringLiteral("/Data=") + Folder_Data});
}

void TBasicSettings::SetAutoStart(bool Disable) {
  AutoStartUtil.AutoStart(Info_FullProgramName, ExeFileName(), {}, true);
  AutoStartUtil.AutoStart(Info_FullProgramName, ExeFileName(), {QStringLiteral("/Data=") + Folder_Data}, Disable);
}

void TBasicSettings::RemoveAutoStart() {
  AutoStartUtil.AutoStart(Info_FullProgramName, ExeFileName(), {}, false, true);
}
