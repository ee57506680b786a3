#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QMenuBar;
class QTabWidget;
#include <QTimer>

class QWidget;
class TFrameDBLogin;
class TLoginHost;

/// The login page controller: owns the login frame, switches between the loading, login and
/// content pages, disables the main menu until the login, runs the splash and load timers.
/// Main thread; the timers fire there once.
class TDBLoginUtil : public QObject {
  Q_OBJECT
public:
  TDBLoginUtil();
  ~TDBLoginUtil() override;

  /// Sorts the host's pages by object name, embeds a new login frame in "Sheet_Login", shows only
  /// "Sheet_Loading", makes the "SplashTimer" (2000 ms) and "LoadTimer" (500 ms).
  void Init(TLoginHost &AHost);
  /// Splash, both timers, the saved login into the frame.
  void InitializeLogin();

  void ShowLoadingTab();
  void ShowLoginTab();
  void ShowMainContent();
  void SetMenuEnabled(bool AEnabled);
  /// The page of exactly that object name is shown after the login; empty or unknown: none.
  void SetSavedActivePage(const QString &ATabName);

  bool LoggedIn() const { return FLoggedIn; }
  TFrameDBLogin *Frame() const { return FFrame; }
  QWidget *LoginPage() const { return FLoginPage; }
  QWidget *LoadingPage() const { return FLoadingPage; }
  QTimer *SplashTimer() const { return FSplashTimer; }
  QTimer *LoadTimer() const { return FLoadTimer; }
  TLoginHost *Host() const { return FHost; }

  // Forwarded from the frame (TAppLogin sets them).
  std::function<void(QObject *Sender, bool &ASuccess)> OnLogin;
  std::function<void(QObject *Sender)> OnCreateDB;
  std::function<void(QObject *Sender)> OnDeleteDB;
  std::function<void(QObject *Sender, class TDBSchemas &ASchemas)> OnUpdateDatabases;
  /// As TFrameDBLogin::OnHoldsUser.
  std::function<bool(const QString &Base, const QString &User)> OnHoldsUser;

private:
  void onLoadTimer();
  void onSplashTimer();
  QList<QWidget *> contentPages() const;
  void showOnly(QWidget *APage);

  TLoginHost *FHost = nullptr;
  QPointer<TFrameDBLogin> FFrame;
  QPointer<QWidget> FLoginPage;
  QPointer<QWidget> FLoadingPage;
  QPointer<QTimer> FSplashTimer;
  QPointer<QTimer> FLoadTimer;
  QString FSavedPage;
  bool FLoggedIn = false;
};

/// The one page controller, made at first use; freed by FreeDBLoginUtil (or at exit).
TDBLoginUtil &DBLoginUtil();
void FreeDBLoginUtil();
