/*
 * Lets the user keep named search templates, each an ordered list of conditions, and run a file
 * search from the selected one. The templates stay in the program's shared data: the window holds
 * a borrowed pointer to the current one, and both lists draw their cells straight from the
 * records, so a change to the records is followed by a refresh of the row counts. Toolbar clicks,
 * double clicks and keys end in the same handlers. A search hides the window and opens a result
 * window, whose answer either closes this window or brings it back. Settings are read at the end
 * of construction and written on destruction.
 */
#include "ui/Form_Base_FileSearch.h"

#include "base/BasePartition.h"
#include "base/BaseSearch.h"
#include "base/BaseSearchTemplate.h"
#include "components/gui/KZColumnWidth.h"
#include "components/gui/KZListView.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"
#include "media/gui/Form_TextEdit.h"
#include "ui/Form_Base_SearchParam.h"
#include "ui/Form_Base_SearchResult.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Names the section in both settings files, for loading and saving alike. With another name, the
// widths, position and selection saved so far would no longer be found.
const QString kSection = QStringLiteral("FileSearchForm");
// The one search window. The pointer turns null by itself when the window's owner deletes it, and
// the next ShowSearch then builds a new one.
QPointer<TFormBaseFileSearch> GInstance;

using Cmd = TFileSearchCommand;
using Place = TFileSearchKeyPlace;

/// How the modifiers of a key must be: exactly the named ones, or any (for the list keys that the
/// original program took with any modifier) except Ctrl, which belongs to the window's own keys.
enum class Mods { Exact, AnyButCtrl };

// One key of one place. The field mods counts for Exact rows; an AnyButCtrl row ignores it and
// tests Ctrl alone.
struct KeyRow {
  Place place;
  int key;
  Qt::KeyboardModifiers mods;
  Mods match;
  Cmd command;
  const char *text;  // the hint's key line; null for a second key of the same command
};

// The one key table: the handlers look keys up here and the hints print these texts.
const KeyRow kKeys[] = {
    {Place::Form, Qt::Key_Return, Qt::ControlModifier, Mods::Exact, Cmd::Search, "Ctrl + Enter"},
    {Place::Form, Qt::Key_Enter, Qt::ControlModifier, Mods::Exact, Cmd::Search, nullptr},
    {Place::Form, Qt::Key_Escape, Qt::NoModifier, Mods::Exact, Cmd::Close, "Esc"},
    {Place::Templates, Qt::Key_Insert, Qt::NoModifier, Mods::AnyButCtrl, Cmd::TemplateAdd, "Ins"},
    {Place::Templates, Qt::Key_Delete, Qt::NoModifier, Mods::AnyButCtrl, Cmd::TemplateDelete, "Del"},
    {Place::Templates, Qt::Key_F2, Qt::NoModifier, Mods::AnyButCtrl, Cmd::TemplateEdit, "F2"},
    {Place::Params, Qt::Key_Return, Qt::NoModifier, Mods::AnyButCtrl, Cmd::ParamEdit, "Enter"},
    {Place::Params, Qt::Key_Enter, Qt::NoModifier, Mods::AnyButCtrl, Cmd::ParamEdit, nullptr},
    {Place::Params, Qt::Key_Insert, Qt::NoModifier, Mods::AnyButCtrl, Cmd::ParamAdd, "Ins"},
    {Place::Params, Qt::Key_Up, Qt::AltModifier, Mods::Exact, Cmd::ParamUp, "Alt + Up"},
    {Place::Params, Qt::Key_Down, Qt::AltModifier, Mods::Exact, Cmd::ParamDown, "Alt + Down"},
    {Place::Params, Qt::Key_Delete, Qt::ControlModifier, Mods::Exact, Cmd::ParamClear, "Ctrl + Del"},
    {Place::Params, Qt::Key_Delete, Qt::NoModifier, Mods::Exact, Cmd::ParamDelete, "Del"},
};

// Makes a button without a caption: the hint carries its meaning, and the style's standard icon
// stands in when the icon theme lacks the named one. The hint is read as UTF-8 because it holds
// Cyrillic text.
QAction *toolAction(QToolBar *Bar, const char *Name, const char *Hint, const char *Theme,
                    QStyle::StandardPixmap Fallback) {
  QAction *action =
      Bar->addAction(QIcon::fromTheme(QString::fromLatin1(Theme), Bar->style()->standardIcon(Fallback)), QString());
  action->setObjectName(QString::fromLatin1(Name));
  action->setToolTip(QString::fromUtf8(Hint));
  return action;
}

QToolBar *toolBar(QWidget *parent, const char *name) {
  auto *bar = new QToolBar(parent);
  bar->setObjectName(QString::fromLatin1(name));
  bar->setIconSize(QSize(16, 16));
  return bar;
}

bool hasLineBreak(const QString &s) { return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')); }

// The window edits the program's own list, not a copy. The list must exist whenever the window is
// in use, since the pointer is followed without a test.
TBaseSearchTemplateList &templates() { return *Data().BaseSearchTemplateList; }

}  // namespace

// Finds the command by going down the key table; the first row whose place, key and modifiers fit
// wins, and None means the key is not one of the window's. The caller picks the place, so one key
// can mean different things in the two lists.
TFileSearchCommand TFormBaseFileSearch::KeyCommand(TFileSearchKeyPlace APlace, int AKey,
                                                   Qt::KeyboardModifiers AModifiers) {
  // Qt marks keys of the numeric pad with a modifier of their own. Left in, Ctrl and the pad's
  // Enter would not equal plain Ctrl, and the exact match would fail.
  const Qt::KeyboardModifiers mods = AModifiers & ~Qt::KeypadModifier;
  for (const KeyRow &row : kKeys) {
    if (row.place != APlace || row.key != AKey)
      continue;
    // For example, Shift + Del deletes a template, as that row takes any modifier but Ctrl, yet
    // does nothing to a condition, whose two Del rows want exactly Ctrl or exactly nothing.
    const bool fits = row.match == Mods::Exact ? mods == row.mods : !(mods & Qt::ControlModifier);
    if (fits)
      return row.command;
  }
  return Cmd::None;
}

// Returns the text of the command's first row that has one, so a second key with a null text never
// shows in a hint. A command without a text gives an empty string.
QString TFormBaseFileSearch::KeyText(TFileSearchCommand ACommand) {
  for (const KeyRow &row : kKeys)
    if (row.command == ACommand && row.text)
      return QString::fromLatin1(row.text);
  return {};
}

TFormBaseFileSearch *TFormBaseFileSearch::Instance() { return GInstance; }

// Does nothing when no window exists. Otherwise the destructor saves the settings and the pointer
// clears itself.
void TFormBaseFileSearch::FreeInstance() { delete GInstance.data(); }

// Shows the one window, building it on first use; the owner passed later has no effect while that
// window lives.
TFormBaseFileSearch *TFormBaseFileSearch::ShowSearch(QWidget *AOwner, const QList<TBasePartition *> &APartitions) {
  if (!GInstance)
    GInstance = new TFormBaseFileSearch(AOwner);
  TFormBaseFileSearch *form = GInstance;
  // A window already on screen is just raised: it keeps the partitions it was shown with, and the
  // ones passed now are dropped.
  if (form->isVisible()) {
    BringFormToTop(form);
    return form;
  }
  // A copy is kept because the search starts later, when the caller's list may have changed.
  form->FPartitions = CopySearchPartitions(APartitions);
  // The first template is chosen when none is selected; a selection restored from the settings or
  // left from the last showing stays.
  if (form->ListView_Template->RowCount() > 0 && !form->ListView_Template->HasSelection()) {
    form->ListView_Template->SelectFirst();
    TrySetFocus(form->ListView_Template);
  }
  form->show();
  BringFormToTop(form);
  return form;
}

// Builds the controls, then connects them, translates the texts, fills the lists and loads the
// settings. The order matters: the cell callbacks must be set before rows appear, and the saved
// selection can be restored once the templates have rows. Despite its parent it is a separate
// window, and it is deleted with that parent.
TFormBaseFileSearch::TFormBaseFileSearch(QWidget *AOwner) : QWidget(AOwner, Qt::Window) {
  setObjectName(QStringLiteral("FileSearchForm"));
  setWindowTitle(QStringLiteral("Поиск файлов"));
  setProperty("helpKeyword", QStringLiteral("Base.Form.FileSearch"));
  setMinimumSize(560, 375);

  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  // Neither pane can be dragged down to nothing.
  Splitter->setChildrenCollapsible(false);

  Panel_Template = new QWidget(Splitter);
  Panel_Template->setObjectName(QStringLiteral("Panel_Template"));
  auto *templateLayout = new QVBoxLayout(Panel_Template);
  templateLayout->setContentsMargins(0, 0, 0, 0);
  templateLayout->setSpacing(0);
  ToolBar_Template = toolBar(Panel_Template, "ToolBar_Template");
  ToolButton_Template_Add = toolAction(ToolBar_Template, "ToolButton_Template_Add", "Добавить шаблон", "list-add",
                                       QStyle::SP_FileDialogNewFolder);
  ToolButton_Template_Delete =
      toolAction(ToolBar_Template, "ToolButton_Template_Delete", "Удалить шаблон", "list-remove", QStyle::SP_TrashIcon);
  ToolButton_Template_Edit = toolAction(ToolBar_Template, "ToolButton_Template_Edit", "Переименовать шаблон",
                                        "document-edit", QStyle::SP_FileDialogDetailedView);
  ListView_Template = new TKZListView(Panel_Template);
  ListView_Template->setObjectName(QStringLiteral("ListView_Template"));
  ListView_Template->CreateColumn(0, 180, Qt::AlignLeft, true, LangText(QStringLiteral("Column_Template")), true);
  ListView_Template->UpdateColumns();
  templateLayout->addWidget(ToolBar_Template);
  templateLayout->addWidget(ListView_Template, 1);

  Panel_Field = new QWidget(Splitter);
  Panel_Field->setObjectName(QStringLiteral("Panel_Field"));
  Panel_Field->setMinimumHeight(244);
  auto *fieldLayout = new QVBoxLayout(Panel_Field);
  fieldLayout->setContentsMargins(0, 0, 0, 0);
  fieldLayout->setSpacing(0);
  ToolBar_Param = toolBar(Panel_Field, "ToolBar_Param");
  ToolButton_Param_Up =
      toolAction(ToolBar_Param, "ToolButton_Param_Up", "Переместить вверх", "go-up", QStyle::SP_ArrowUp);
  ToolButton_Param_Down =
      toolAction(ToolBar_Param, "ToolButton_Param_Down", "Переместить вниз", "go-down", QStyle::SP_ArrowDown);
  ToolBar_Param->addSeparator();
  ToolButton_Param_Add = toolAction(ToolBar_Param, "ToolButton_Param_Add", "Добавить параметр", "list-add",
                                    QStyle::SP_FileDialogNewFolder);
  ToolButton_Param_Delete =
      toolAction(ToolBar_Param, "ToolButton_Param_Delete", "Удалить параметр", "list-remove", QStyle::SP_TrashIcon);
  ToolButton_Param_Clear = toolAction(ToolBar_Param, "ToolButton_Param_Clear", "Удалить все", "edit-clear-all",
                                      QStyle::SP_DialogResetButton);
  ToolBar_Param->addSeparator();
  ToolButton_Param_Edit = toolAction(ToolBar_Param, "ToolButton_Param_Edit", "Изменить параметр", "document-properties",
                                     QStyle::SP_FileDialogDetailedView);
  ListView_Param = new TKZListView(Panel_Field);
  ListView_Param->setObjectName(QStringLiteral("ListView_Param"));
  // The rows stand for positions in the template's list, and the order has a meaning: the
  // divider's place is checked before a search, and Up and Down change it. Sorting would break the
  // match between row and record.
  ListView_Param->SetSortEnabled(false);
  ListView_Param->SetColumnClick(false);
  CreateParamColumns();
  fieldLayout->addWidget(ToolBar_Param);
  fieldLayout->addWidget(ListView_Param, 1);
  // Extra width goes to the conditions; the templates' pane keeps its size when the window grows.
  Splitter->setStretchFactor(0, 0);
  Splitter->setStretchFactor(1, 1);

  Panel_Buttons = new QWidget(this);
  Panel_Buttons->setObjectName(QStringLiteral("Panel_Buttons"));
  auto *buttonsLayout = new QHBoxLayout(Panel_Buttons);
  buttonsLayout->setContentsMargins(6, 4, 6, 4);
  Check_Partition = new QCheckBox(QStringLiteral("Искать только в выбранном разделе "), Panel_Buttons);
  Check_Partition->setObjectName(QStringLiteral("Check_Partition"));
  Button_Search = new QPushButton(
      QIcon::fromTheme(QStringLiteral("edit-find"), style()->standardIcon(QStyle::SP_FileDialogContentsView)),
      QStringLiteral("Поиск"), Panel_Buttons);
  Button_Search->setObjectName(QStringLiteral("Button_Search"));
  Button_Search->setToolTip(QStringLiteral("Начать поиск"));
  Button_Search->setMinimumSize(100, 26);
  buttonsLayout->addWidget(Check_Partition);
  buttonsLayout->addStretch(1);
  buttonsLayout->addWidget(Button_Search);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Splitter, 1);
  layout->addWidget(Panel_Buttons);
  // By default the conditions' columns show whole beside the templates.
  const int width = std::max(713, 185 + ListView_Param->FullHeaderWidth() + 2 * ListView_Param->frameWidth() +
                                      style()->pixelMetric(QStyle::PM_ScrollBarExtent) + Splitter->handleWidth() + 4);
  // The templates' pane takes 185 of the width and the conditions the rest: at the least width,
  // 713, that leaves 528. SettingsLoad may replace these sizes afterwards.
  resize(width, 370);
  Splitter->setSizes({185, width - 185});

  connect(ToolButton_Template_Add, &QAction::triggered, this, &TFormBaseFileSearch::ToolButton_Template_AddClick);
  connect(ToolButton_Template_Delete, &QAction::triggered, this, &TFormBaseFileSearch::ToolButton_Template_DeleteClick);
  connect(ToolButton_Template_Edit, &QAction::triggered, this, &TFormBaseFileSearch::ToolButton_Template_EditClick);
  connect(ToolButton_Param_Up, &QAction::triggered, this, &TFormBaseFileSearch::ToolButton_Param_UpClick);
  connect(ToolButton_Param_Down, &QAction::triggered, this, &TFormBaseFileSearch::ToolButton_Param_DownClick);
  connect(ToolButton_Param_Add, &QAction::triggered, this, &TFormBaseFileSearch::ToolButton_Param_AddClick);
  connect(ToolButton_Param_Delete, &QAction::triggered, this, &TFormBaseFileSearch::ToolButton_Param_DeleteClick);
  connect(ToolButton_Param_Clear, &QAction::triggered, this, &TFormBaseFileSearch::ToolButton_Param_ClearClick);
  connect(ToolButton_Param_Edit, &QAction::triggered, this, &TFormBaseFileSearch::ToolButton_Param_EditClick);
  connect(Button_Search, &QPushButton::clicked, this, &TFormBaseFileSearch::Button_SearchClick);
  connect(ListView_Param, &QAbstractItemView::doubleClicked, this, &TFormBaseFileSearch::ToolButton_Param_EditClick);
  // The signal comes for selections made in code too, so SelectSingleItem also switches the
  // current template. It is tied to the selection model the list has now; giving the list another
  // one would need a new connection.
  connect(ListView_Template->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TFormBaseFileSearch::SelectTemplate);

  // The row is tested because deleting a template shortens the list before the view learns its new
  // row count.
  ListView_Template->OnCellData = [](TKZListView &, int row, int, int, TKZCellParams &params) {
    if (row >= 0 && row < templates().Count())
      params.Text = templates().Items(row)->Name;
  };
  // Draws the conditions of the current template. With no template, or a row past the end of its
  // list, the cell stays as it was given.
  ListView_Param->OnCellData = [this](TKZListView &, int row, int, int tag, TKZCellParams &params) {
    if (!FCurrentTemplate || row < 0 || row >= FCurrentTemplate->Params.Count())
      return;
    const TBaseSearchParam *param = FCurrentTemplate->Params.Items(row);
    // A divider is no condition: it has no operator or case to show, so its caption stands between
    // dashes in the first column and the others stay empty.
    if (param->SearchField == prmDivider) {
      if (tag == 0)
        params.Text = QStringLiteral("--- ") + param->ValueCaption() + QStringLiteral(" ---");
      return;
    }
    // The tags are those given to the columns in CreateParamColumns; the two must change together.
    switch (tag) {
    case 0: params.Text = param->SearchField.GetCaption(); break;
    case 1: params.Text = SearchOperatorCaption(param->SearchOperator); break;
    case 2: params.Text = param->ValueCaption(); break;
    case 3: params.Text = param->CaseCaption(); break;
    default: break;
    }
  };
  ListView_Template->EnablePopup(ToolBar_Template, false);
  ListView_Param->EnablePopup(ToolBar_Param, true);
  // The filter sees a key before the list does, so the window's commands come ahead of the list's
  // own handling.
  ListView_Template->installEventFilter(this);
  ListView_Param->installEventFilter(this);

  auto *language = new TLanguage(this);
  language->Section = QStringLiteral("Base.Form.FileSearch");
  // The hints' key lines come from the key table, after every translation.
  language->OnAfterLoadLanguage = [this](TLanguage *) { AddKeyHints(); };
  TranslateForm(this);
  AddKeyHints();

  // Goes before SettingsLoad, which checks the saved selection against the number of rows.
  UpdateTemplates();
  SettingsLoad();
}

void TFormBaseFileSearch::CreateParamColumns() {
  // Default widths that show the captions and every condition whole, in the language of the day.
  QStringList conditions{LangText(QStringLiteral("Column_Operator"))};
  for (TBaseSearchOperator op :
       {opLike, opNotLike, opEqual, opNotEqual, opLess, opLessOrEqual, opGreater, opGreaterOrEqual})
    conditions << SearchOperatorCaption(op);
  // The first text of each set becomes the column's caption and all of them are measured for the
  // width, so the caption must stay first.
  const auto column = [this](int tag, int width, const QStringList &texts) {
    ListView_Param->CreateColumn(tag, FitColumnTextWidth(ListView_Param->horizontalHeader(), texts, width),
                                 Qt::AlignLeft, true, texts.first());
  };
  column(0, 120, {LangText(QStringLiteral("Column_Param"))});
  column(1, 60, conditions);
  column(2, 100, {LangText(QStringLiteral("Column_Value"))});
  column(3, 100,
         {LangText(QStringLiteral("Column_CaseSensitive")), LangText(QStringLiteral("Yes")),
          LangText(QStringLiteral("No"))});
  ListView_Param->UpdateColumns();
}

// Takes the result window down first, then saves the settings while the child controls they are
// read from still exist; QWidget's destructor deletes them after this body.
TFormBaseFileSearch::~TFormBaseFileSearch() {
  if (FResultWindow) {
    // Cuts the search's callback off before the result window goes. Its own null test would not
    // help here, because the guarded pointer is cleared later, in the base class's destructor.
    disconnect(FResultWindow, &TFormBaseSearchResult::Finished, nullptr, nullptr);
    delete FResultWindow.data();
  }
  SettingsSave();
}

// Adds the key to each hint as a second line. It may run any number of times, since it keeps the
// hint's first line and writes the second anew: "Ins" gives "[ Ins ]" once, not twice. A command
// listed here needs a text in the key table, or its brackets would be empty.
void TFormBaseFileSearch::AddKeyHints() {
  const std::pair<QAction *, Cmd> buttons[] = {
      {ToolButton_Template_Add, Cmd::TemplateAdd},   {ToolButton_Template_Delete, Cmd::TemplateDelete},
      {ToolButton_Template_Edit, Cmd::TemplateEdit}, {ToolButton_Param_Up, Cmd::ParamUp},
      {ToolButton_Param_Down, Cmd::ParamDown},       {ToolButton_Param_Add, Cmd::ParamAdd},
      {ToolButton_Param_Delete, Cmd::ParamDelete},   {ToolButton_Param_Clear, Cmd::ParamClear},
      {ToolButton_Param_Edit, Cmd::ParamEdit},
  };
  for (const auto &[action, command] : buttons) {
    const QString first = action->toolTip().section(QLatin1Char('\n'), 0, 0);
    action->setToolTip(first + QStringLiteral("\n[ ") + KeyText(command) + QStringLiteral(" ]"));
  }
  const QString first = Button_Search->toolTip().section(QLatin1Char('\n'), 0, 0);
  Button_Search->setToolTip(first + QStringLiteral("\n[ ") + KeyText(Cmd::Search) + QStringLiteral(" ]"));
}

// Calls the handlers the buttons use, so a key passes through the same checks, warnings and
// questions as a click.
void TFormBaseFileSearch::RunCommand(TFileSearchCommand ACommand) {
  switch (ACommand) {
  case Cmd::None: break;
  case Cmd::Search: Button_SearchClick(); break;
  case Cmd::Close: close(); break;
  case Cmd::TemplateAdd: ToolButton_Template_AddClick(); break;
  case Cmd::TemplateDelete: ToolButton_Template_DeleteClick(); break;
  case Cmd::TemplateEdit: ToolButton_Template_EditClick(); break;
  case Cmd::ParamAdd: ToolButton_Param_AddClick(); break;
  case Cmd::ParamEdit: ToolButton_Param_EditClick(); break;
  case Cmd::ParamDelete: ToolButton_Param_DeleteClick(); break;
  case Cmd::ParamClear: ToolButton_Param_ClearClick(); break;
  case Cmd::ParamUp: ToolButton_Param_UpClick(); break;
  case Cmd::ParamDown: ToolButton_Param_DownClick(); break;
  }
}

// Handles the keys of the two lists. A key that runs a command is swallowed, so it reaches neither
// the list nor keyPressEvent and the command runs once.
bool TFormBaseFileSearch::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress && (watched == ListView_Template || watched == ListView_Param)) {
    auto *key = static_cast<QKeyEvent *>(event);
    // The window's own keys are tried first, then those of the list with the focus: Ctrl + Enter
    // over the conditions starts the search, while plain Enter there edits a condition.
    Cmd command = KeyCommand(Place::Form, key->key(), key->modifiers());
    if (command == Cmd::None)
      command = KeyCommand(watched == ListView_Param ? Place::Params : Place::Templates, key->key(), key->modifiers());
    if (command != Cmd::None) {
      RunCommand(command);
      return true;
    }
    // The lists' own Enter would start an edit of a cell; nothing else of theirs is taken away.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
      return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Takes the keys that the focused control passed up, such as Esc on the check box. Only the
// window's own keys are looked up, so Del outside the lists deletes nothing.
void TFormBaseFileSearch::keyPressEvent(QKeyEvent *event) {
  const Cmd command = KeyCommand(Place::Form, event->key(), event->modifiers());
  if (command != Cmd::None) {
    RunCommand(command);
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- templates --------------------------------------------------------------------------------

void TFormBaseFileSearch::UpdateTemplates() {
  // Setting the same count again, as after a renaming, need not redraw anything, so the repaint is
  // asked for separately.
  ListView_Template->SetRowCount(templates().Count());
  ListView_Template->viewport()->update();
  // Called directly because the selection may stay on the same row while another template takes
  // that place, and then no selection signal would come.
  SelectTemplate();
}

// Turns the selected row into the current template and shows its conditions. No selection, or a
// row past the end, gives no template and an empty condition list. The pointer is borrowed, so it
// must be set again whenever templates are deleted.
void TFormBaseFileSearch::SelectTemplate() {
  const int row = ListView_Template->SelectedIndex();
  TBaseSearchTemplate *current = row >= 0 && row < templates().Count() ? templates().Items(row) : nullptr;
  FCurrentTemplate = current;
  UpdateParams();
}

// Brings the condition list in line with the current template. The repaint matters after an edit
// or a swap, which change the contents but not the count.
void TFormBaseFileSearch::UpdateParams() {
  ListView_Param->SetRowCount(FCurrentTemplate ? FCurrentTemplate->Params.Count() : 0);
  ListView_Param->viewport()->update();
}

// Guards the condition commands and the search, which all use the current template without a
// further null test.
bool TFormBaseFileSearch::CheckTemplate(bool AShowWarning) {
  if (FCurrentTemplate)
    return true;
  if (AShowWarning)
    TMessageBox::Ok(this, LangText(QStringLiteral("WarningNoSelectedTemplate")), mbiWarning);
  return false;
}

// Asks for a name, starting from the one passed in. AName changes only when the answer is true; a
// cancelled or refused name leaves it as it was.
bool TFormBaseFileSearch::AskTemplateName(QString &AName) {
  QString text = AName;
  if (!TFormTextEdit::Execute(ListView_Template, LangText(QStringLiteral("Template")),
                              LangText(QStringLiteral("TemplateName")), text))
    return false;
  // A name is one line of the template file: blanks around it are dropped, and an empty name or
  // one with a line break (which would forge lines of the file) is refused.
  text = text.trimmed();
  // Trimming comes first, so a name of blanks alone counts as empty, and a line break at either
  // end is dropped rather than refused: what is refused is a break inside the name.
  if (text.isEmpty() || hasLineBreak(text)) {
    TMessageBox::Ok(ListView_Template, LangText(QStringLiteral("WarningWrongTemplateName")), mbiWarning);
    return false;
  }
  if (templates().HasTemplate(text)) {
    TMessageBox::Ok(ListView_Template, LangText(QStringLiteral("WarningTemplateExists")), mbiWarning);
    return false;
  }
  AName = text;
  return true;
}

void TFormBaseFileSearch::ToolButton_Template_AddClick() {
  QString name;
  if (!AskTemplateName(name))
    return;
  TBaseSearchTemplate *added = templates().Add();
  added->Name = name;
  // The view needs the new row before it can be selected: with three templates before, the count
  // becomes 4 and row 3 is selected, which makes the new template the current one.
  ListView_Template->SetRowCount(templates().Count());
  ListView_Template->SelectSingleItem(templates().Count() - 1);
  UpdateTemplates();
}

void TFormBaseFileSearch::ToolButton_Template_EditClick() {
  const int row = ListView_Template->SelectedIndex();
  if (row < 0 || row >= templates().Count())
    return;
  QString name = templates().Items(row)->Name;
  if (!AskTemplateName(name))
    return;
  templates().Items(row)->Name = name;
  UpdateTemplates();
}

void TFormBaseFileSearch::ToolButton_Template_DeleteClick() {
  const int row = ListView_Template->SelectedIndex();
  if (row < 0 || row >= templates().Count())
    return;
  if (!TMessageBox::YesNo(ListView_Template,
                          LangFormat(QStringLiteral("ConfirmDelTemplate"), {templates().Items(row)->Name}), mbiWarning))
    return;
  // Dropped before the record goes, so that no repaint in between reads a deleted template.
  // UpdateTemplates then finds the current one anew.
  FCurrentTemplate = nullptr;
  templates().Delete(row);
  UpdateTemplates();
}

// ---- conditions -------------------------------------------------------------------------------

void TFormBaseFileSearch::ToolButton_Param_AddClick() {
  if (!CheckTemplate(true))
    return;
  // Remembered to see after the dialog whether the same template is still the current one.
  TBaseSearchTemplate *current = FCurrentTemplate;
  // Filled in apart from the template, so cancelling leaves the template untouched.
  auto param = std::make_unique<TBaseSearchParam>();
  bool inPartition = false;
  // The editor wants a place for its partition answer, but it is not used here: the window's own
  // check box decides that.
  if (!TFormBaseSearchParam::Execute(this, *param, inPartition, false, true, false))
    return;
  // The template may have gone while the editor was open (not by this window, which was blocked).
  if (current != FCurrentTemplate)
    return;
  TBaseSearchParamList &params = current->Params;
  // Read before the new condition is added, so that it names a row of the list the user saw.
  const int selected = ListView_Param->SelectedIndex();
  params.Add(std::move(param));
  // For example, with four conditions and row 2 selected, the new one is added at 4 and swapped
  // with 3, then with 2. It ends at 2, and the old rows 2 and 3 become 3 and 4 in unchanged order.
  if (selected > 0 && selected < params.Count() - 1) {
    // Before the selected condition: the new one moves up from the end.
    for (int i = params.Count() - 1; i > selected; --i)
      std::swap(*params.Items(i), *params.Items(i - 1));
  }
  UpdateParams();
}

// Also reached by a double click and by Enter. The editor gets the template's own record, not a
// copy, so nothing is written back here and a confirmed edit needs just a redraw.
void TFormBaseFileSearch::ToolButton_Param_EditClick() {
  if (!CheckTemplate(true))
    return;
  const int row = ListView_Param->SelectedIndex();
  if (row < 0 || row >= FCurrentTemplate->Params.Count())
    return;
  bool inPartition = false;
  if (TFormBaseSearchParam::Execute(this, *FCurrentTemplate->Params.Items(row), inPartition, false, true, true))
    UpdateParams();
}

// Removes the selected condition without a question, unlike Clear, which asks first.
void TFormBaseFileSearch::ToolButton_Param_DeleteClick() {
  if (!CheckTemplate(true))
    return;
  const int row = ListView_Param->SelectedIndex();
  if (row < 0 || row >= FCurrentTemplate->Params.Count())
    return;
  FCurrentTemplate->Params.Delete(row);
  UpdateParams();
}

void TFormBaseFileSearch::ToolButton_Param_ClearClick() {
  if (!CheckTemplate(true))
    return;
  // Without a selected condition the command stops here, before the question, although it removes
  // the whole list and not just that row.
  if (ListView_Param->SelectedIndex() < 0)
    return;
  if (!TMessageBox::YesNo(ListView_Param, LangText(QStringLiteral("ConfirmClearParams")), mbiWarning))
    return;
  // Tested again because the question runs its own event loop, during which the current template
  // may have changed.
  if (FCurrentTemplate)
    FCurrentTemplate->Params.Clear();
  // The selected row no longer exists, so its selection is dropped before the row count falls to
  // zero.
  ListView_Param->ClearSelection();
  UpdateParams();
}

// Swaps the contents of two neighbouring records; the records themselves keep their places in the
// list. The top row, or no selection, is left alone.
void TFormBaseFileSearch::ToolButton_Param_UpClick() {
  if (!CheckTemplate(true))
    return;
  TBaseSearchParamList &params = FCurrentTemplate->Params;
  const int row = ListView_Param->SelectedIndex();
  if (row <= 0 || row >= params.Count())
    return;
  std::swap(*params.Items(row), *params.Items(row - 1));
  // Selection and focus follow the condition, so pressing Alt + Up again moves the same one
  // further: from row 2 to 1, then to 0, where it stops.
  ListView_Param->SelectSingleItem(row - 1);
  ListView_Param->SetFocusedIndex(row - 1);
  UpdateParams();
}

// The mirror of Up. The last row has no neighbour below: with four conditions, row 3 meets the
// limit of 3 and nothing moves.
void TFormBaseFileSearch::ToolButton_Param_DownClick() {
  if (!CheckTemplate(true))
    return;
  TBaseSearchParamList &params = FCurrentTemplate->Params;
  const int row = ListView_Param->SelectedIndex();
  if (row < 0 || row >= params.Count() - 1)
    return;
  std::swap(*params.Items(row), *params.Items(row + 1));
  ListView_Param->SelectSingleItem(row + 1);
  ListView_Param->SetFocusedIndex(row + 1);
  UpdateParams();
}

// ---- search -----------------------------------------------------------------------------------

void TFormBaseFileSearch::Button_SearchClick() {
  if (!CheckTemplate(true))
    return;
  const TBaseSearchParamList &params = FCurrentTemplate->Params;
  // A template without conditions starts no search and gives no message.
  if (params.Count() == 0)
    return;
  // A divider must stand between conditions and there may be one at most; a list that breaks this
  // is reported and not searched. None at all is fine.
  switch (params.GetDividerPosition()) {
  case dpFirst: TMessageBox::Ok(this, LangText(QStringLiteral("WarningFirstDivider")), mbiError); return;
  case dpSeveral: TMessageBox::Ok(this, LangText(QStringLiteral("WarningSeveralDividers")), mbiWarning); return;
  case dpLast: TMessageBox::Ok(this, LangText(QStringLiteral("WarningLastDivider")), mbiWarning); return;
  case dpNone: break;
  }
  // One result window per search window: a new search replaces the last one's.
  if (FResultWindow) {
    // Closing the old result window must not run its callback, which would close this window or
    // show it again in the middle of a new search.
    disconnect(FResultWindow, &TFormBaseSearchResult::Finished, nullptr, nullptr);
    FResultWindow->close();
  }
  hide();
  // The callback comes later, when this window may be gone. A plain pointer would then dangle,
  // while this one reads as null and the callback returns.
  QPointer<TFormBaseFileSearch> self(this);
  // With the box unticked no partitions are passed; otherwise it is the copy taken when the window
  // was shown.
  FResultWindow = TFormBaseSearchResult::Execute(
      this, params, Check_Partition->isChecked() ? FPartitions.get() : nullptr, [self](TFormSearchShowResult AResult) {
        if (!self)
          return;
        // An answer of fsrClose ends the search window too; any other answer brings it back with
        // its templates and conditions as they were.
        if (AResult == fsrClose) {
          self->close();
        } else {
          self->show();
          BringFormToTop(self);
        }
      });
}

// ---- settings ---------------------------------------------------------------------------------

void TFormBaseFileSearch::SettingsLoad() {
  // Without user settings the sizes and defaults set in the constructor stay.
  TSettings *settings = SettingsPtr();
  if (!settings || !settings->IniFile_User)
    return;
  TIniFile32 &ini = *settings->IniFile_User;
  // The window's size is restored before the splitter, whose right part is worked out from the
  // window's width.
  ini.StateRead(kSection, this, TStateOptions{soPosition, soSize});
  const int width = ini.IntegerRead(kSection, QStringLiteral("Panel_Template.Width"), 185);
  // The conditions get what the templates leave, but at least 100 is asked for: a width of 713
  // with 185 saved gives 528, while 240 would leave 55 and so asks for 100.
  Splitter->setSizes({width, std::max(100, this->width() - width)});
  Check_Partition->setChecked(ini.BoolRead(kSection, QStringLiteral("Check_Partition.Checked"), false));
  const int selected = ini.IntegerRead(kSection, QStringLiteral("SelectedTemplate"), 0);
  // The number of templates may have shrunk since the last save, so a row past the end is ignored.
  // A saved negative index means no selection, and ShowSearch then picks the first template.
  // Selecting a row here also fills the condition list through the selection signal.
  if (selected >= 0 && selected < ListView_Template->RowCount())
    ListView_Template->SelectSingleItem(selected);
  if (settings->IniColumns_User)
    ListView_Param->LoadColumns(*settings->IniColumns_User, kSection, QStringLiteral("FileView"), true);
}

// Writes what SettingsLoad reads, so the key names in the two must stay the same. Called from the
// destructor, while the controls still exist.
void TFormBaseFileSearch::SettingsSave() {
  TSettings *settings = SettingsPtr();
  if (!settings || !settings->IniFile_User)
    return;
  TIniFile32 &ini = *settings->IniFile_User;
  ini.StateWrite(kSection, this, TStateOptions{soPosition, soSize});
  ini.IntegerWrite(kSection, QStringLiteral("Panel_Template.Width"), Panel_Template->width());
  ini.BoolWrite(kSection, QStringLiteral("Check_Partition.Checked"), Check_Partition->isChecked());
  // Saved as a position, not a name, so it points to whichever template stands in that row at the
  // next start.
  ini.IntegerWrite(kSection, QStringLiteral("SelectedTemplate"), ListView_Template->SelectedIndex());
  if (settings->IniColumns_User)
    ListView_Param->SaveColumns(*settings->IniColumns_User, kSection, QStringLiteral("FileView"));
}
