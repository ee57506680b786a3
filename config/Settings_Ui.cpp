/*
 * Sends messages and questions for the user to installed hooks, or to a fallback when nobody can
 * answer. One hook table and one unattended flag are shared by the static methods. live() tests
 * both at each call, so a change to either counts from the next box on.
 */
#include "config/Settings_Ui.h"

#include "foundation/Exception_Functions.h"

#include <QDateTime>
#include <QFile>

#include <atomic>
#include <cstdio>

namespace {

// Built on first use, so hooks can be installed even during static initialisation.
TSettingsUiHooks &hooks() {
  static TSettingsUiHooks h;
  return h;
}

std::atomic<bool> unattended{false};

/// The hook when someone may answer it, else nothing.
template <typename F>
const F *live(const F &hook) {
  // The pointer leads into the shared table, so it is good only until that hook is replaced.
  return (!unattended.load() && hook) ? &hook : nullptr;
}

}  // namespace

// Replaces the whole table, so a status hook set earlier is lost unless AHooks carries it.
void TSettingsUi::SetHooks(TSettingsUiHooks AHooks) { hooks() = std::move(AHooks); }
void TSettingsUi::SetStatusHook(std::function<void(const QString &status)> AHook) {
  hooks().SetStatus = std::move(AHook);
}
bool TSettingsUi::Unattended() { return unattended.load(); }
void TSettingsUi::SetUnattended(bool AValue) { unattended = AValue; }

void TSettingsUi::Report(const QString &AText) {
  std::fprintf(stderr, "%s\n", AText.toLocal8Bit().constData());
  std::fflush(stderr);
  QFile log(ExceptionUtil.GetLogFileName());
  // A log that cannot be opened is skipped silently; standard error already has the text.
  if (log.open(QIODevice::WriteOnly | QIODevice::Append))
    log.write((QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QStringLiteral(" ") +
               AText + QStringLiteral("\r\n"))
                  .toUtf8());
}

void TSettingsUi::Error(QObject *AOwner, const QString &AText) {
  if (auto *h = live(hooks().Error))
    (*h)(AOwner, AText);
  else
    Report(AText);
}

void TSettingsUi::Warning(QObject *AOwner, const QString &AText) {
  if (auto *h = live(hooks().Warning))
    (*h)(AOwner, AText);
  else
    Report(AText);
}

QStringList TSettingsUi::EditsHeld() {
  if (auto *h = live(hooks().EditsHeld))
    return (*h)();
  return {};
}

bool TSettingsUi::YesNo(QObject *AOwner, const QString &AText) {
  if (auto *h = live(hooks().YesNo))
    return (*h)(AOwner, AText);
  Report(AText);
  return false;
}

bool TSettingsUi::OkCancel(QObject *AOwner, const QString &AText) {
  if (auto *h = live(hooks().OkCancel))
    return (*h)(AOwner, AText);
  Report(AText);
  return false;
}

bool TSettingsUi::InputText(QObject *AOwner, const QString &ATitle, const QString &APrompt, QString &AText) {
  if (auto *h = live(hooks().InputText))
    return (*h)(AOwner, ATitle, APrompt, AText);
  // Only the prompt is logged, and AText keeps its preset.
  Report(APrompt);
  return false;
}

bool TSettingsUi::SelectFont(QObject *AControl) {
  if (auto *h = live(hooks().SelectFont))
    return (*h)(AControl);
  return false;
}

void TSettingsUi::SetStatus(const QString &AStatus) {
  // Tested without live(), so the status still reaches its hook in an unattended run.
  if (hooks().SetStatus)
    hooks().SetStatus(AStatus);
}
