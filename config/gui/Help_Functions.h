#pragma once

// The user's guide: HTML pages in the language folder's "Help/" (the contents page is
// `TBasicSettings::HelpFileName`), shown in the program's own guide window. A window names its topic with
// the property "helpKeyword"; F1 opens the topic of the focused control or its nearest parent that
// has one. Main thread only.

#include <QString>
#include <QUrl>

class QObject;
class QTextBrowser;
class QWidget;

/// The URL of the keyword's page in the current language (the contents for an empty or unknown one).
QUrl HelpTopicUrl(const QString &AKeyword);
/// The keyword of the widget or of its nearest parent that carries one; empty when none does.
QString HelpKeywordOf(const QWidget *AWidget);
/// Shows the keyword's page (the contents for an empty or unknown one) in the guide's window, one
/// for the program, which takes input while a modal dialog runs. When the guide is not installed,
/// a warning over AParent names the missing page. True when the page is shown.
bool ShowHelpTopic(QWidget *AParent, const QString &AKeyword);
/// The browser of the guide's window while it is shown; nullptr otherwise.
QTextBrowser *HelpBrowser();
/// Makes F1 open the topic of the focused control in every window of the program, modal
/// dialogs included. The key handler lives as long as AOwner.
void InstallHelpKey(QObject *AOwner);
