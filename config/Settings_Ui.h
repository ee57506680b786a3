#pragma once

// How the configuration core reaches the user: boxes, a text input, the font dialog and the
// splash status. The widget layer installs the hooks (config/gui/Settings_Gui.h); without them,
// or in an unattended run (the entry point sets the flag for cron runs), a box writes its text to
// standard error and the error log and takes its default answer. Main thread.

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

struct TSettingsUiHooks {
  std::function<void(QObject *owner, const QString &text)> Error;
  std::function<void(QObject *owner, const QString &text)> Warning;
  /// Yes/No (question icon); true for Yes.
  std::function<bool(QObject *owner, const QString &text)> YesNo;
  /// OK/Cancel (warning icon); true for OK.
  std::function<bool(QObject *owner, const QString &text)> OkCancel;
  /// One text field preset with `text`; true on OK with the edited text in `text`.
  std::function<bool(QObject *owner, const QString &title, const QString &prompt, QString &text)> InputText;
  /// The font dialog on a control's font; true when the user chose one.
  std::function<bool(QObject *control)> SelectFont;
  /// The status line of the splash window.
  std::function<void(const QString &status)> SetStatus;
  /// What the shown windows hold that is not saved: each names it in its "editsHeld" property.
  std::function<QStringList()> EditsHeld;
};

class TSettingsUi {
public:
  static void SetHooks(TSettingsUiHooks AHooks);
  /// Replaces only the splash status hook (the splash belongs to the program's own window layer).
  static void SetStatusHook(std::function<void(const QString &status)> AHook);
  static bool Unattended();
  static void SetUnattended(bool AValue);

  static void Error(QObject *AOwner, const QString &AText);
  static void Warning(QObject *AOwner, const QString &AText);
  /// Unattended: No.
  static bool YesNo(QObject *AOwner, const QString &AText);
  /// Unattended: Cancel.
  static bool OkCancel(QObject *AOwner, const QString &AText);
  /// Unattended: cancelled.
  static bool InputText(QObject *AOwner, const QString &ATitle, const QString &APrompt, QString &AText);
  static bool SelectFont(QObject *AControl);
  static void SetStatus(const QString &AStatus);
  /// Without the widget layer: nothing.
  static QStringList EditsHeld();
  /// Writes a line to standard error and the error log (what an unattended box does).
  static void Report(const QString &AText);
};
