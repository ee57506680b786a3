/*
 * Runs the daily or manual check for a newer program version and tells the user the result.
 * Initialize must come before the first check, since CheckUpdates returns at once while the
 * version address is empty. From there Execute starts the fetch, and its callback Done parses the
 * text, lets DecideUpdate choose, and shows a toast, a box or nothing. FRunning keeps a second
 * fetch from starting, while FAutoUpdate decides at the end how much the user is told.
 * LastCheckTime and LastVersion carry over between runs through SettingsLoad and SettingsSave.
 */
#include "ui/WebUpdate.h"

#include "ui/Form_About.h"
#include "ui/WinToastNotification.h"

#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "foundation/File_Functions.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/Process_Functions.h"
#include "foundation/Text_Functions.h"
#include "foundation/Thread_Functions.h"
#include "foundation/Values.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QUrl>

namespace {

// Null while none of the program's windows is active, so the boxes may get no parent.
QWidget *mainForm() { return QApplication::activeWindow(); }

}  // namespace

TUpdateAnswer ParseUpdateAnswer(const QString &Text) {
  TUpdateAnswer a;
  // Runs parallel to keys: the same index must name the same field in both, and the loop bound 5
  // is their common length.
  QString *const fields[] = {&a.Version, &a.AppName, &a.DownloadSiteURL, &a.ChangelogSiteURL, &a.DateStr};
  static const QString keys[] = {QStringLiteral("Version"), QStringLiteral("AppName"),
                                 QStringLiteral("DownloadSiteURL"), QStringLiteral("ChangelogSiteURL"),
                                 QStringLiteral("Date")};
  for (const QString &raw : Text.split(u'\n')) {
    QString line = raw;
    if (line.endsWith(u'\r'))
      line.chop(1);
    QString name, value;
    SplitNameValue(line, QStringLiteral("="), name, value, false, false);
    value = StrUnquote(value, u'"');
    for (int i = 0; i < 5; ++i) {
      if (name.compare(keys[i], Qt::CaseInsensitive) == 0) {
        *fields[i] = value;
        break;
      }
    }
  }
  return a;
}

TUpdateDecision DecideUpdate(const QString &CurrentVersion, const QString &Version, bool AutoUpdate,
                             const QString &LastVersion) {
  // With 2.0 installed and 2.1 offered, a manual check gives a notice. An automatic one does so
  // only if LastVersion is empty or below 2.1. An empty Version counts as no update.
  if (!Version.isEmpty() && CompareVersions(CurrentVersion, Version) < 0) {
    if (AutoUpdate && !LastVersion.isEmpty() && CompareVersions(LastVersion, Version) >= 0)
      return TUpdateDecision::Nothing;
    return TUpdateDecision::Notice;
  }
  return AutoUpdate ? TUpdateDecision::Nothing : TUpdateDecision::NoUpdateMessage;
}

// Both times are in days, so 1.0 is 24 hours: a check at 45000.25 makes the next one due at
// 45001.25.
bool IsAutoCheckDue(double NowDateTime, double LastCheckTime, qint64 MsSinceStart) {
  if (MsSinceStart < 30000)
    return false;
  if (LastCheckTime <= 0 || NowDateTime < LastCheckTime)
    return true;
  return NowDateTime >= LastCheckTime + 1.0;
}

bool IsWebAddress(const QString &URL) {
  const QUrl url(URL, QUrl::StrictMode);
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QString DecodeAnswer(const QByteArray &Body) {
  if (Body.startsWith("\xEF\xBB\xBF") || Body.startsWith("\xFF\xFE") || Body.startsWith("\xFE\xFF")) {
    // The mark FF FE also begins a UTF-32 little-endian text, so Qt looks at more bytes to pick
    // the encoding.
    auto enc = QStringConverter::encodingForData(Body);
    QStringDecoder dec(enc.value_or(QStringConverter::Utf8));
    return dec.decode(Body);
  }
  // Stateless makes a character cut off at the end count as an error, rather than being held back
  // for a next call that never comes.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString text = utf8.decode(Body);
  if (!utf8.hasError())
    return text;
  return AnsiToString(Body);
}

TWebUpdate::TWebUpdate() {
  // Shared because std::function needs a copyable lambda; the timer lives as long as the clock
  // function does.
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  Clock = [] { return NowDateTime(); };
  MsSinceStart = [started] { return started->elapsed(); };
}

void TWebUpdate::Initialize(QCheckBox *ACheckBox) {
  FVersionURL = Settings().Info_WebSite + QStringLiteral("/version/");
  FCurrentVersion = Settings().Info_Version;
  FCheckBox = ACheckBox;
  AboutForm().EnableUpdates();
}

// The pointer turns null when the check box is destroyed, which switches automatic checks off.
bool TWebUpdate::IsAutoUpdates() const { return FCheckBox && FCheckBox->isChecked(); }

void TWebUpdate::CheckUpdates(bool AutoUpdate) {
  if (FVersionURL.isEmpty() || TSettingsUi::Unattended())
    return;
  if (FRunning) {
    if (!AutoUpdate)
      JoinRunningCheck();
    return;
  }
  if (AutoUpdate && (!IsAutoUpdates() || !IsAutoCheckDue(Clock(), LastCheckTime, MsSinceStart())))
    return;
  // Set before the fetch, so a failed check also uses up the day, and a manual one postpones the
  // next automatic check.
  LastCheckTime = Clock();
  FAutoUpdate = AutoUpdate;
  Execute();
}

// A manual check while one runs: the running one ends as a manual check ends, with its result or error.
void TWebUpdate::JoinRunningCheck() {
  // Done reads this flag when the fetch ends, so it must change before the message is shown.
  FAutoUpdate = false;
  TMessageBox::Info(mainForm(), LangText(QStringLiteral("ServerUpdateRunning")));
}

void TWebUpdate::Execute() {
  FRunning = true;
  // AppName is left alone, because Done falls back on it when the new answer has none.
  FAnswer.Version.clear();
  FAnswer.DownloadSiteURL.clear();
  FAnswer.ChangelogSiteURL.clear();
  FAnswer.DateStr.clear();
  const QString address = FVersionURL + QStringLiteral("?lang=") + LanguageLocale(2).toLower();
  TUHTTP::LoadFromURL(
      address, Settings().Info_FullProgramName, this,
      [this](const QString &Text, const QString &ErrorText) { Done(Text, ErrorText); }, HttpOptions);
}

void TWebUpdate::Done(const QString &Text, const QString &ErrorText) {
  // Cleared before anything is shown, so a check requested from then on starts a new fetch instead
  // of joining a finished one.
  FRunning = false;
  if (!ErrorText.isEmpty() && !FAutoUpdate)
    TMessageBox::Ok(mainForm(), ErrorText, mbiError);
  // A failed fetch brings empty text, so the answer is not parsed and LastVersion stays as it was.
  if (!Text.trimmed().isEmpty()) {
    const QString appName = FAnswer.AppName;
    FAnswer = ParseUpdateAnswer(Text);
    if (FAnswer.AppName.isEmpty())
      FAnswer.AppName = appName;  // kept from an earlier answer
    switch (DecideUpdate(FCurrentVersion, FAnswer.Version, FAutoUpdate, LastVersion)) {
    case TUpdateDecision::Notice: ShowUpdateNotice(); break;
    case TUpdateDecision::NoUpdateMessage: ShowNoUpdateMessage(); break;
    case TUpdateDecision::Nothing: break;
    }
    if (!FAnswer.Version.isEmpty())
      LastVersion = FAnswer.Version;
  }
  emit Finished();
}

void TWebUpdate::ShowUpdateNotice() {
  if (FAutoUpdate && TWinToastNotification::IsEnabled()) {
    try {
      TWinToastNotification toast(Settings().Info_FullProgramName);
      toast.CreateShortcut();
      // A flat list in which each caption is followed by the address it opens.
      QStringList buttons;
      if (IsWebAddress(FAnswer.ChangelogSiteURL))
        buttons << LangText(QStringLiteral("ServerUpdateShowLog")) << FAnswer.ChangelogSiteURL;
      if (IsWebAddress(FAnswer.DownloadSiteURL))
        buttons << LangText(QStringLiteral("ServerUpdateDownload")) << FAnswer.DownloadSiteURL;
      toast.ShowNotification(LangText(QStringLiteral("ServerUpdate")), Settings().Info_FullProgramName,
                             LangFormat(QStringLiteral("ToastUpdateDetails"), FAnswer.Version, FAnswer.DateStr),
                             buttons, TFileUtil::ExeFolder() + QStringLiteral("Image/Update.png"),
                             QStringLiteral("medium"));
      // Leaving here keeps the box for manual checks, disabled toasts and toasts that threw.
      return;
    } catch (const std::exception &e) {
      qWarning("update notice: the notification failed (%s), a message box instead", e.what());
    }
  }
  ShowUpdateBox();
}

void TWebUpdate::ShowUpdateBox() {
  // Copied because a check started while the box is open would clear FAnswer, and the buttons must
  // open the addresses that were offered.
  const QString download = FAnswer.DownloadSiteURL, changelog = FAnswer.ChangelogSiteURL;
  TButtonPairs buttons;
  if (IsWebAddress(download))
    buttons << qMakePair(LangText(QStringLiteral("ServerUpdateDownload")), 6);
  if (IsWebAddress(changelog))
    buttons << qMakePair(LangText(QStringLiteral("ServerUpdateShowLog")), 1);
  // Result 2 matches neither test below, so nothing is opened.
  buttons << qMakePair(LangText(QStringLiteral("Cancel")), 2);
  TCheckBoxes checks;
  if (FCheckBox)
    checks << FCheckBox.data();
  const int r = TMessageBox::Custom(mainForm(),
                                    LangFormat(QStringLiteral("ServerUpdateAvailable"), FAnswer.AppName,
                                               FCurrentVersion, FAnswer.Version, FAnswer.DateStr),
                                    buttons, mbiQuestion, checks, LangText(QStringLiteral("ServerUpdate")));
  // Addresses from the answer open only as https pages: a path or another scheme could start a program.
  if (r == 6)
    QDesktopServices::openUrl(QUrl(download));
  if (r == 1)
    QDesktopServices::openUrl(QUrl(changelog));
}

void TWebUpdate::ShowNoUpdateMessage() { TMessageBox::Info(mainForm(), LangText(QStringLiteral("ServerNoUpdate"))); }

void TWebUpdate::SettingsLoad(TIniFile32 *IniFile, const QString &Section) {
  if (!IniFile)
    return;
  LastCheckTime = IniFile->DateTimeRead(Section, QStringLiteral("WebUpdate_LastCheckTime"), 0);
  LastVersion = IniFile->StringRead(Section, QStringLiteral("WebUpdate_LastVersion"));
}

// Unset values are not written, so entries already in the file stay.
void TWebUpdate::SettingsSave(TIniFile32 *IniFile, const QString &Section) const {
  if (!IniFile)
    return;
  if (!LastVersion.isEmpty())
    IniFile->StringWrite(Section, QStringLiteral("WebUpdate_LastVersion"), LastVersion);
  if (LastCheckTime > 0)
    IniFile->DateTimeWrite(Section, QStringLiteral("WebUpdate_LastCheckTime"), LastCheckTime);
}

// The object is never deleted, so no destructor runs after the application object has gone.
TWebUpdate &WebUpdate() {
  static TWebUpdate *instance = new TWebUpdate;  // lives to the end of the run
  return *instance;
}
