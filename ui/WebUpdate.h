#pragma once
// The update check: the maker's site answers "Key=Value" lines about the newest version; a newer one is
// announced by a desktop notification (automatic checks) or a message box with the download and change
// list buttons. One check at a time, driven from the main thread's event loop; a manual check asked for
// while one runs is told so and gets that one's result.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QCheckBox;
class TIniFile32;

/// The fields of one answer of the version document.
struct TUpdateAnswer {
  QString Version, AppName, DownloadSiteURL, ChangelogSiteURL, DateStr;
};

/// Lines split at their first "=", values unquoted once; keys matched ignoring case, later lines win.
TUpdateAnswer ParseUpdateAnswer(const QString &Text);

enum class TUpdateDecision { Nothing, Notice, NoUpdateMessage };
/// What a finished check shows: a notice for a newer version (an automatic check only for one newer than
/// the last seen), the "no update" message for a manual check otherwise.
TUpdateDecision DecideUpdate(const QString &CurrentVersion, const QString &Version, bool AutoUpdate,
                             const QString &LastVersion);

/// An automatic check is due at least 30 s after start and a day after the last check; a last check in
/// the future (a clock set back) does not hold checks off.
bool IsAutoCheckDue(double NowDateTime, double LastCheckTime, qint64 MsSinceStart);

/// Only an https address with a host may be opened from an answer.
bool IsWebAddress(const QString &URL);

/// Answer bytes to text: a byte-order mark, else UTF-8 when valid, else the Windows-1251 code page.
QString DecodeAnswer(const QByteArray &Body);

/// The limits of one fetch; tests shorten them and name their own CA.
struct TUHTTPOptions {
  int DeadlineMs = 30000;       ///< the whole fetch, redirections included
  int LowSpeedBytes = 64;       ///< fewer bytes a second than this ...
  int LowSpeedSeconds = 15;     ///< ... for this long ends the fetch
  qint64 MaxBytes = 64 * 1024;  ///< of the body, decoded
  QString CaFile;               ///< PEM file of the CAs trusted instead of the system's; empty: the system's
};

class TUHTTP {
public:
  using TDone = std::function<void(const QString &Text, const QString &ErrorText)>;
  TUHTTP() = delete;
  /// GET over https only, through libcurl on a worker thread (TLS 1.2 or later, certificate and host
  /// checked, up to 5 https redirections, the options' deadline, low-speed limit and bound of the decoded
  /// body; a body without length or chunks is whole only when the server's TLS close ends it); not run
  /// at all when libcurl refuses one of these options. Done runs later on the context's thread with the
  /// text (lines ended by CR LF) or an error text that says the kind of trouble in the program's
  /// language (libcurl's own words go to the error log); never if the context is destroyed first or the
  /// application is quitting (the fetch is then cancelled).
  static void LoadFromURL(const QString &URL, const QString &UserAgent, QObject *Context, TDone Done,
                          const TUHTTPOptions &Options = {});
  /// URL encoding of ASrc in the given encoding ("UTF-8" or an iconv name), blanks as "+".
  static QString ParamsEncode(const QString &ASrc, const QByteArray &Encoding = "UTF-8");
  /// The agent sent: UserAgent (or "Quarvelix HttpClient") + "/" + the program's version.
  static QString UserAgentText(const QString &UserAgent);
};

class TWebUpdate : public QObject {
  Q_OBJECT
public:
  TWebUpdate();

  double LastCheckTime = 0;  ///< start of the last check; 0 = never
  QString LastVersion;       ///< Version of the last answer that had one

  void Initialize(QCheckBox *ACheckBox);
  bool IsAutoUpdates() const;
  void CheckUpdates(bool AutoUpdate);
  void SettingsLoad(TIniFile32 *IniFile, const QString &Section);
  void SettingsSave(TIniFile32 *IniFile, const QString &Section) const;
  bool IsRunning() const { return FRunning; }

  const QString &VersionURL() const { return FVersionURL; }
  const TUpdateAnswer &Answer() const { return FAnswer; }

  // Seams for tests: the wall clock (TDateTime), the milliseconds since start (monotonic) and the limits
  // of the fetch.
  std::function<double()> Clock;
  std::function<qint64()> MsSinceStart;
  TUHTTPOptions HttpOptions;
  /// Set for tests: the address asked instead of Info_WebSite + "/version/".
  void SetVersionURL(const QString &URL) { FVersionURL = URL; }
  void SetCurrentVersion(const QString &V) { FCurrentVersion = V; }

signals:
  /// A check ended (whatever it found); for tests and the status of the menu item.
  void Finished();

private:
  void Execute();
  void JoinRunningCheck();
  void Done(const QString &Text, const QString &ErrorText);
  void ShowUpdateNotice();
  void ShowUpdateBox();
  void ShowNoUpdateMessage();

  QString FVersionURL, FCurrentVersion;
  TUpdateAnswer FAnswer;
  QPointer<QCheckBox> FCheckBox;
  bool FAutoUpdate = false;
  bool FRunning = false;
};

/// The one update checker, made on first use (on the main thread, after the application object).
TWebUpdate &WebUpdate();
