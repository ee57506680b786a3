/*
 * Lets the user choose and order the columns of a list view in a modal dialog. The constructor
 * splits the list view's own column objects into two non-owning lists by whether they are showing,
 * and the two list widgets read their captions straight from those lists. Buttons, the Delete key,
 * double clicks and drops end in the same few methods, which move pointers between the lists and
 * then call Refresh to bring the row counts back in step. The new visibility and order reach the
 * columns in ApplyToListView, which Execute calls after the dialog was accepted.
 */
#include "components/gui/KZColumnsForm.h"

#include "components/gui/KZListView.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

bool TColumnsForm::Execute(TKZListView &listView) {
  // The form lives on the stack and holds a reference to the list view, so the list view must
  // outlive this call. Leaving by any result but Accepted drops the two lists without touching the
  // columns.
  TColumnsForm form(listView);
  if (ShowModalNormalized(&form) != QDialog::Accepted)
    return false;
  form.ApplyToListView();
  return true;
}

TKZListView *TColumnsForm::MakeList(TKZColumnList &columns) {
  auto *list = new TKZListView(this);
  list->SetColumnClick(false);
  list->SetAutoDrag(true);
  list->setAcceptDrops(true);
  list->viewport()->setAcceptDrops(true);
  // Both the viewport and the list are filtered because Qt sends mouse and drag events to the
  // viewport, but key presses to the list that has the focus.
  list->viewport()->installEventFilter(this);
  list->installEventFilter(this);
  list->CreateColumn(0, 100, Qt::AlignLeft, true, LangText(QStringLiteral("Column_Title")), true);
  list->UpdateColumns();
  // The handler keeps a reference to the column list and looks the caption up at each call, so
  // moving a column needs no copying of text. The bounds check covers the time between a change to
  // the list and the next Refresh, when the widget may still ask for a row that has gone.
  list->OnCellData = [&columns](TKZListView &, int row, int, int, TKZCellParams &params) {
    if (row < columns.Count())
      params.Text = columns[row]->Caption;
  };
  return list;
}

TColumnsForm::TColumnsForm(TKZListView &listView) : QDialog(&listView), listView_(listView) {
  setObjectName(QStringLiteral("ColumnsForm"));
  setWindowTitle(QStringLiteral("Настройка колонок"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setMinimumSize(300, 300);

  SourceListView = MakeList(sourceColumns_);
  SourceListView->setObjectName(QStringLiteral("SourceListView"));
  SourceListView->SetMultiSelect(true);
  DestListView = MakeList(destColumns_);
  DestListView->setObjectName(QStringLiteral("DestListView"));
  // Keeps destColumns_ in the same order as the rows when the widget swaps two of them; without it
  // the moved rows would show their old captions and ApplyToListView would store the old order.
  DestListView->OnSwap = [this](TKZListView &, int from, int to) { destColumns_.Exchange(from, to); };

  ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setOrientation(Qt::Vertical);
  ToolBar->setIconSize(QSize(16, 16));
  QStyle *style = this->style();
  auto action = [this, style](const char *name, QStyle::StandardPixmap icon, const QString &hint,
                              void (TColumnsForm::*slot)()) {
    QAction *a = ToolBar->addAction(style->standardIcon(icon), hint);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  Button_Add = action("Button_Add", QStyle::SP_ArrowRight, QStringLiteral("Добавить"), &TColumnsForm::Add);
  Button_AddAll =
      action("Button_AddAll", QStyle::SP_MediaSeekForward, QStringLiteral("Добавить все"), &TColumnsForm::AddAll);
  ToolBar->addSeparator();
  Button_Remove = action("Button_Remove", QStyle::SP_ArrowLeft, QStringLiteral("Удалить"), &TColumnsForm::Remove);
  Button_RemoveAll =
      action("Button_RemoveAll", QStyle::SP_MediaSeekBackward, QStringLiteral("Удалить все"), &TColumnsForm::RemoveAll);
  ToolBar->addSeparator();
  Button_MoveUp =
      action("Button_MoveUp", QStyle::SP_ArrowUp, QStringLiteral("Переместить вверх"), &TColumnsForm::MoveUp);
  Button_MoveDown =
      action("Button_MoveDown", QStyle::SP_ArrowDown, QStringLiteral("Переместить вниз"), &TColumnsForm::MoveDown);
  Separator_Reset = ToolBar->addSeparator();
  Button_Reset = action("Button_Reset", QStyle::SP_BrowserReload, QStringLiteral("Сбросить настройки колонок"),
                        &TColumnsForm::Reset);

  Panel_Bottom = new QWidget(this);
  auto *bottom = new QHBoxLayout(Panel_Bottom);
  bottom->addStretch(1);
  Button_Ok = new QPushButton(QStringLiteral("OK"), Panel_Bottom);
  Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
  Button_Cancel = new QPushButton(QStringLiteral("Отмена"), Panel_Bottom);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  for (QPushButton *b : {Button_Ok, Button_Cancel}) {
    b->setFixedSize(100, 26);
    // Buttons in a QDialog are auto-default from the start, so a focused Cancel would take the
    // Enter key; switching that off leaves OK as the one default button.
    b->setAutoDefault(false);
    bottom->addWidget(b);
  }
  Button_Ok->setDefault(true);
  connect(Button_Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto *grid = new QHBoxLayout;
  grid->addWidget(SourceListView, 1);
  grid->addWidget(ToolBar, 0);
  grid->addWidget(DestListView, 1);
  auto *main = new QVBoxLayout(this);
  main->addLayout(grid, 1);
  main->addWidget(Panel_Bottom, 0);

  auto *language = new TLanguage(this);
  language->Section = QStringLiteral("Common.ColumnsForm");
  TranslateForm(this);
  SetFormSizeCapped(this, 500, 300, 1.0, false);

  // Reset has nothing to go back to when no default columns were registered, so the button and its
  // separator are hidden together.
  const bool hasDefaults = !listView_.KZDefaultColumns().IsEmpty();
  Separator_Reset->setVisible(hasDefaults);
  Button_Reset->setVisible(hasDefaults);
  // Each registered column goes into exactly one of the two lists. Both lists hold bare pointers,
  // since the list view goes on owning the columns.
  for (TKZColumn *column : listView_.KZColumns())
    (listView_.KZColumns().IsShowing(column) ? destColumns_ : sourceColumns_).Add(column);
  sourceColumns_.SortColumnsByCreateIndex();
  destColumns_.SortColumnsByVisualIndex();
  Refresh();
}

TColumnsForm::~TColumnsForm() = default;

void TColumnsForm::Refresh() {
  SourceListView->SetRowCount(sourceColumns_.Count());
  DestListView->SetRowCount(destColumns_.Count());
  SourceListView->viewport()->update();
  DestListView->viewport()->update();
}

// Asks for 18 pixels per row of the longer list, plus 18 more and the button panel, held between
// 300 and 600. With a 44-pixel panel, 20 rows give 44 + 360 + 18 = 422, while 5 rows give 152,
// which is raised to 300.
void TColumnsForm::UpdateHeight() {
  const int rows = std::max(sourceColumns_.Count(), destColumns_.Count());
  const int client = std::clamp(Panel_Bottom->sizeHint().height() + 18 * rows + 18, 300, 600);
  resize(width(), client);
}

void TColumnsForm::showEvent(QShowEvent *event) {
  // The height is settled before centring, because centring works from the size the form has at
  // that moment.
  UpdateHeight();
  CenterOnOwner(this, &listView_);
  QDialog::showEvent(event);
}

void TColumnsForm::Add() {
  if (!SourceListView->HasSelection())
    return;
  const std::vector<int> rows = SourceListView->SelectedRows();
  const int first = rows.front();
  const int p = DestListView->SelectedIndex();
  // The pointers are gathered before anything moves: each removal shifts the later positions in
  // sourceColumns_, so the selected row numbers hold only until the first one.
  std::vector<TKZColumn *> moving;
  for (int row : rows)
    moving.push_back(sourceColumns_[row]);
  // Both ways the added columns keep their order.
  int at = p == -1 ? destColumns_.Count() : p;
  // Columns go in front of the selected shown row, or at the end when none is selected. With row 2
  // selected, two added columns land at 2 and 3, and the old row 2 becomes row 4.
  for (TKZColumn *column : moving) {
    sourceColumns_.Remove(column);
    destColumns_.Insert(at++, column);
  }
  Refresh();
  SourceListView->SelectSingleItem(first);
  DestListView->SelectSingleItem(p);
}

// Takes the first column each time, so the available columns are appended to the shown ones in the
// order they had.
void TColumnsForm::AddAll() {
  while (!sourceColumns_.IsEmpty()) {
    TKZColumn *column = sourceColumns_[0];
    sourceColumns_.Remove(column);
    destColumns_.Add(column);
  }
  Refresh();
}

void TColumnsForm::Remove() {
  if (!DestListView->HasSelection())
    return;
  const std::vector<int> rows = DestListView->SelectedRows();
  const int first = rows.front();
  // Works from the last selected row to the first so that the remaining row numbers stay right:
  // with rows 1 and 3, removing 3 first leaves row 1 where it was.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    TKZColumn *column = destColumns_[*it];
    destColumns_.Remove(column);
    sourceColumns_.Add(column);
  }
  // Columns were appended in removal order; sorting puts them back in creation order, whatever
  // order they were shown in.
  sourceColumns_.SortColumnsByCreateIndex();
  Refresh();
  DestListView->SelectSingleItem(first - 1);
}

void TColumnsForm::RemoveAll() {
  while (!destColumns_.IsEmpty()) {
    TKZColumn *column = destColumns_[destColumns_.Count() - 1];
    destColumns_.Remove(column);
    sourceColumns_.Add(column);
  }
  sourceColumns_.SortColumnsByCreateIndex();
  Refresh();
}

void TColumnsForm::MoveUp() {
  DestListView->MoveSelectedRows(-1);
  Refresh();
}

void TColumnsForm::MoveDown() {
  DestListView->MoveSelectedRows(1);
  Refresh();
}

// Starts by emptying the shown list, so that every column can be found by tag in sourceColumns_.
// The defaults are then walked in their own order, and that order becomes the new display order. A
// default whose tag has no registered column is passed over.
void TColumnsForm::Reset() {
  RemoveAll();
  resetTags_.clear();
  for (const TKZColumn *defaults : listView_.KZDefaultColumns()) {
    if (!defaults->Visible)
      continue;
    TKZColumn *column = sourceColumns_.GetTagColumn(defaults->Tag);
    if (!column)
      continue;
    sourceColumns_.Remove(column);
    destColumns_.Add(column);
    // Only the tag is noted here; the column itself keeps its present values until
    // ApplyToListView.
    resetTags_.push_back(defaults->Tag);
  }
  Refresh();
}

void TColumnsForm::ApplyToListView() {
  // The registered values come back only now, so that Cancel after Reset changes nothing.
  for (int tag : resetTags_) {
    TKZColumn *column = listView_.KZColumns().GetTagColumn(tag);
    const TKZColumn *defaults = listView_.KZDefaultColumns().GetTagColumn(tag);
    if (column && defaults)
      column->Assign(*defaults);
  }
  // Runs after the defaults were assigned, so the choice made in the dialog has the last word on
  // visibility and order. With A and C shown in that order, A gets index 0, C gets 1, and a hidden
  // B gets Visible false and index -1.
  for (TKZColumn *column : listView_.KZColumns()) {
    const int d = destColumns_.IndexOf(column);
    column->Visible = d >= 0;
    column->VisualIndex = d;
  }
}

void TColumnsForm::DropOnDest(TKZListView *source, int row) {
  if (!source || !source->HasSelection())
    return;
  // A drop below the last row arrives as -1 and is treated as a drop on the last row; with an
  // empty shown list the target itself becomes -1.
  const int target = DestListView->IsValidIndex(row) ? row : DestListView->RowCount() - 1;
  if (source == SourceListView) {
    // Add takes its insert position from the selection of the shown list, so the drop target has
    // to be selected first.
    DestListView->SelectSingleItem(target);
    Add();
  } else if (source == DestListView) {
    // A drag within the shown list is replayed as single steps, so it takes the same path as the
    // move buttons. Going from row 4 to row 1 takes three upward moves, with the position read
    // again after each.
    int at = DestListView->SelectedIndex();
    while (at >= 0 && target >= 0 && at != target) {
      if (at > target)
        MoveUp();
      else
        MoveDown();
      at = DestListView->SelectedIndex();
    }
  }
}

void TColumnsForm::DropOnSource(TKZListView *source) {
  if (source == DestListView)
    Remove();
}

bool TColumnsForm::eventFilter(QObject *watched, QEvent *event) {
  // MakeList installs this filter before the constructor has stored both list pointers, so events
  // can arrive while one of them is still null.
  if (!SourceListView || !DestListView)
    return QDialog::eventFilter(watched, event);
  const bool onDest = watched == DestListView->viewport() || watched == DestListView;
  const bool onSource = watched == SourceListView->viewport() || watched == SourceListView;
  switch (event->type()) {
  case QEvent::KeyPress:
    if (watched == DestListView && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete &&
        static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
      Remove();
      return true;
    }
    break;
  case QEvent::MouseButtonDblClick:
    if (watched == SourceListView->viewport()) {
      Add();
      return true;
    }
    if (watched == DestListView->viewport()) {
      Remove();
      return true;
    }
    break;
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    // Drag enter and drag move events both derive from QDropEvent, so one cast serves both. The
    // source is null when the drag comes from another program, and that drag is refused.
    auto *drag = static_cast<QDropEvent *>(event);
    auto *from = qobject_cast<TKZListView *>(drag->source());
    const bool accept =
        from && from->HasSelection() &&
        ((onDest && (from == SourceListView || from == DestListView)) || (onSource && from == DestListView));
    if (accept)
      drag->acceptProposedAction();
    else
      drag->ignore();
    // Returning true keeps the event from the table view, whose own drag handling would otherwise
    // decide again.
    return true;
  }
  case QEvent::Drop: {
    auto *drop = static_cast<QDropEvent *>(event);
    auto *from = qobject_cast<TKZListView *>(drop->source());
    if (onDest)
      DropOnDest(from, DestListView->rowAt(drop->position().toPoint().y()));
    else if (onSource)
      DropOnSource(from);
    drop->acceptProposedAction();
    return true;
  }
  default: break;
  }
  return QDialog::eventFilter(watched, event);
}
