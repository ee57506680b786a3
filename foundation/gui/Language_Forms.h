#pragma once

// The widget side of translation: how the property names of the language files reach Qt widgets,
// translating forms, and the language menu. Main thread only.
//
// Property names of the language files and what they set:
//   Caption  window title of a window, tab text of a tab page, text of buttons, labels and actions,
//            title of group boxes and menus
//   Hint     tool tip;   Text  text (line edits, labels, buttons) or plain text (text edits)
//   TextHint placeholder text
//   Items    items of combo boxes and list widgets, nodes of tree widgets in their flat order
//   Lines    lines of plain text edits;   Columns  header texts of tree, table and item views
//   any other name: the Qt property of that name (first letter in either case)
// List values are ";"-separated; part i replaces item i where it exists.

#include "foundation/Language_Functions.h"

class QMenu;
class QWidget;

/// Translates the form's `TLanguage` components, then, for a window, `FixFormControls`.
void TranslateForm(QWidget *form);
/// Translates every top-level window of the application.
void TranslateOpenForms();
/// Builds the language menu in `menu`: one radio item per locale, hidden with fewer than two.
void SetLanguageMenu(QMenu *menu);
/// Menu bars of Qt have no right-justified items: nothing to do here.
void ChangeLanguageMenuAlignment();
/// What a click on a locale's item does: the locale becomes current and the open forms follow.
void ChooseMenuLanguage(int localeIndex);
/// Qt's own texts follow the program's language (TranslateForm and TranslateOpenForms do it too).
void FollowLanguageInQt();
/// Makes sure the widget bridge is installed and Qt's texts follow the language (TranslateForm
/// does it too).
void InstallLanguageWidgetBridge();
