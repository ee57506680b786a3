/*
 * Connects the configuration core, which knows its owners only as QObject, to the widget message
 * boxes, font dialog and windows. InstallSettingsGui fills one set of hooks, hands it to
 * TSettingsUi, and gives TBasicSettings the routine that closes the program's windows for a
 * restart. The hooks capture nothing, so they depend on no object's lifetime.
 */
#include "config/gui/Settings_Gui.h"

#include "components/gui/MessageBox_Functions.h"
#include "config/Class_BasicSettings.h"
#include "config/Settings_Ui.h"
#include "foundation/gui/VCL_Functions.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace {

// Gives nullptr for a null owner or one that is not a widget.
QWidget *widgetOf(QObject *owner) { return qobject_cast<QWidget *>(owner); }

/// A restart asked from within a modal window (a restore from the settings dialog) ends the
/// modal windows first: a main window closed under them would leave them alone on screen.
void closeForRestart() {
  // Each round ends the active modal window, so a message box over a settings dialog takes two
  // rounds. Without the visibility check, a window that refuses to close would keep the loop
  // running forever.
  while (QWidget *modal = QApplication::activeModalWidget()) {
    if (auto *dialog = qobject_cast<QDialog *>(modal))
      dialog->reject();
    else
      modal->close();
    if (modal->isVisible())
      break;  // it refused to go: the main window still closes
  }
  if (QWidget *form = ApplicationMainForm())
    form->close();
}

}  // namespace

void InstallSettingsGui() {
  TSettingsUiHooks hooks;
  hooks.Error = [](QObject *owner, const QString &text) { TMessageBox::Error(widgetOf(owner), text); };
  hooks.Warning = [](QObject *owner, const QString &text) { TMessageBox::Warning(widgetOf(owner), text); };
  hooks.YesNo = [](QObject *owner, const QString &text) { return TMessageBox::YesNo(widgetOf(owner), text); };
  hooks.OkCancel = [](QObject *owner, const QString &text) {
    return TMessageBox::OkCancel(widgetOf(owner), text, mbiWarning);
  };
  hooks.InputText = [](QObject *owner, const QString &title, const QString &prompt, QString &text) {
    // Edits a copy, so the caller's text is unchanged unless the user confirms with OK.
    QString edited = text;
    TMessageBoxButtons buttons;
    buttons.Fill(TMessageBoxButtonSet(mbxOK) | mbxCancel);
    if (TMessageBox::Text(widgetOf(owner), prompt, mbiQuestion, edited, buttons, {}, title) != mrOk)
      return false;
    text = edited;
    return true;
  };
  hooks.SelectFont = [](QObject *control) {
    auto *widget = widgetOf(control);
    return widget && SelectControlFont(widget, false);
  };
  // Returns one entry per visible top-level window whose "editsHeld" property is not empty; an
  // empty list means none reports any.
  hooks.EditsHeld = [] {
    QStringList held;
    for (const QWidget *window : QApplication::topLevelWidgets())
      if (window->isVisible())
        if (const QString edits = window->property("editsHeld").toString(); !edits.isEmpty())
          held << edits;
    return held;
  };
  TSettingsUi::SetHooks(std::move(hooks));
  TBasicSettings::SetCloseMainWindowHook(closeForRestart);
}
