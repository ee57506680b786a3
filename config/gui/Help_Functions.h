#pragma once

// The user's guide: HTML pages in the language folder's "Help/" (the contents page is
// `TBasicSettings::HelpFileName`), opened in the desktop's browser. A window names its topic with
// the property "helpKeyword"; F1 opens the topic of the focused control or its nearest parent that
// has one. Main thread only.

#include <QString>
#include <QUrl>

class QObject;
class QWidget;

/// The URL of the keyword's page in the current language (the contents for an empty or unknown one).
QUrl HelpTopicUrl(const QString &AKeyword);
/// The keyword of the widget or of its nearest parent that carries one; empty when none does.
QString HelpKeywordOf(const QWidget *AWidget);
/// Opens the keyword's page (the contents for an empty or unknown one) in the desktop's browser.
/// When the guide is not installed, a warning over AParent names the missing page. True when the
/// page was handed to the browser.
bool ShowHelpTopic(QWidget *AParent, const QString &AKeyword);
/// Makes F1 open the topic of the focused control in every window of the program, modal
/// dialogs included. The key handler lives as long as AOwner.
void InstallHelpKey(QObject *AOwner);
