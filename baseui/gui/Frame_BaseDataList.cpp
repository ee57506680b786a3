/*
 * Shows one reference table as a sortable list with quick search, and runs the commands that add,
 * edit, delete and reorder its records. FDataList is the data object's list; FViewList holds the
 * same record pointers in the order on screen. CheckReload compares the first with the
 * FLoadedItems snapshot and rebuilds the view when they differ, so it must run before rows are
 * read. Commands check the user's right, write through TBaseRecords, change the lists once the
 * base has accepted, and rebuild through UpdateFrame. BaseDataAdd and BaseDataEdit need no frame
 * and work on a list passed to them.
 */
#include "baseui/gui/Frame_BaseDataList.h"
#include "base/BaseArtist.h"
#include "base/BaseValue.h"
#include "data/gui/Data_Gui.h"
#include "base/BaseRecords.h"

#include "base/BaseDataUses.h"
#include "base/BaseFileStore.h"
#include "base/BaseReferenceLookup.h"
#include "baseui/gui/BaseUi_Data.h"
#include "baseui/gui/Class_Base_Editors.h"
#include "components/gui/KZListView.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Debug.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/database/Class_DB_Types.h"
#include "foundation/Exception_Functions.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"

#include <QApplication>
#include <QCollator>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <vector>

const QColor TFrameBaseDataList::NotFoundColor = QColor(255, 238, 238);

namespace {

QAction *toolAction(QToolBar *Bar, const char *Name, const QString &Caption, const QString &Hint, const char *Theme,
                    QStyle::StandardPixmap Fallback) {
  // The desktop theme's icon is preferred; the style's standard icon stands in where the theme has
  // none.
  QAction *action =
      Bar->addAction(QIcon::fromTheme(QString::fromLatin1(Theme), Bar->style()->standardIcon(Fallback)), Caption);
  action->setObjectName(QString::fromLatin1(Name));
  action->setToolTip(Hint);
  return action;
}

// Reduced to -1, 0 or 1, a result can be negated for a descending sort without overflow.
int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

/// The first records of a question, one a line, "..." for more.
QString firstRecords(const QStringList &Names) {
  // Twelve names give ten lines and then "..."; exactly ten give no dots. Each line begins with a
  // line break, so the text can follow directly after the question.
  constexpr qsizetype shown = 10;
  QString text;
  for (qsizetype i = 0; i < Names.size() && i < shown; ++i)
    text += QLatin1Char('\n') + Names.at(i);
  if (Names.size() > shown)
    text += QStringLiteral("\n...");
  return text;
}

// Compares instead of subtracting, which could overflow for numbers far apart.
int compareInts(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

int dbidOf(const TBaseData *Data) { return Data->DBID.AsInteger(); }

const TBaseArtist *asArtist(const TBaseData *Data) { return dynamic_cast<const TBaseArtist *>(Data); }

/// The text a sort column compares; empty for tags without a text key.
QString sortText(int Tag, const TBaseData *Data) {
  switch (Tag) {
  case TFrameBaseDataList::ColTitle: return Data->Name.AsString();
  case TFrameBaseDataList::ColSex:
    // A record that is no artist has an empty key here; rows with equal keys are then ordered by
    // name.
    if (const TBaseArtist *artist = asArtist(Data))
      return artist->Sex.Name.AsString();
    return {};
  case TFrameBaseDataList::ColCountry:
    if (const TBaseArtist *artist = asArtist(Data))
      return artist->Country.Name.AsString();
    return {};
  case TFrameBaseDataList::ColComment:
    if (const TBaseArtist *artist = asArtist(Data))
      return artist->Comment.AsString();
    return {};
  default: return {};
  }
}

// Has to name the same tags sortText has a case for: a text column left out here would sort by
// name only.
bool isTextTag(int Tag) {
  return Tag == TFrameBaseDataList::ColTitle || Tag == TFrameBaseDataList::ColSex ||
         Tag == TFrameBaseDataList::ColCountry || Tag == TFrameBaseDataList::ColComment;
}

// A record without an order value counts as 0.
int valueOf(const TBaseData *Data) {
  const auto *value = dynamic_cast<const TBaseValue *>(Data);
  return value ? value->Value.AsInteger() : 0;
}

/// The comparison of texts of the record lists: lower-cased and collated by the user's locale.
QCollator textCollator() {
  // The collator itself stays case-sensitive; letter case drops out because callers lower-case the
  // texts first. CompareItems and ListViewColumnSort both use it, which keeps their orders alike.
  QCollator collator{QLocale()};
  collator.setCaseSensitivity(Qt::CaseSensitive);
  return collator;
}

}  // namespace

TFrameBaseDataList::TFrameBaseDataList(QWidget *AOwner, TBaseTableType ATable)
    : QWidget(nullptr), Table(ATable), FViewList(std::make_unique<TBaseDataListCommon>(false)) {
  // The widget is built without a parent, and EmbedForm places it into AOwner.
  EmbedForm(this, AOwner, alClient);
  // Fetched once and kept for the frame's life, so this list object has to outlive the frame;
  // reloading changes what it holds.
  FDataList = BaseDataListOf(ATable);
  if (!FDataList)
    throw Exception(QStringLiteral("No record list for table %1").arg(TBaseTableType::MemberName(ATable)));
  // SettingsLoad and SettingsSave use this name in their key, so each table keeps its own column
  // layout.
  setObjectName(QStringLiteral("Frame") + TBaseTableType::GetTableName(FDataList->GetTable()));
  FViewList->SetTable(ATable);

  ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ToolBar->setIconSize(QSize(16, 16));
  ToolButton_Add =
      toolAction(ToolBar, "ToolButton_Add", QStringLiteral("Добавить"), QStringLiteral("Добавить запись\n[ Ins, + ]"),
                 "list-add", QStyle::SP_FileDialogNewFolder);
  ToolButton_Delete = toolAction(ToolBar, "ToolButton_Delete", QStringLiteral("Удалить объект"),
                                 QStringLiteral("Удалить запись\n[ Del, - ]"), "list-remove", QStyle::SP_TrashIcon);
  ToolBar->addSeparator()->setObjectName(QStringLiteral("ToolButton_2"));
  ToolButton_Edit = toolAction(ToolBar, "ToolButton_Edit", QStringLiteral("Редактировать"),
                               QStringLiteral("Изменить запись\n[ Enter ]"), "document-properties",
                               QStyle::SP_FileDialogDetailedView);
  ToolBar->addSeparator()->setObjectName(QStringLiteral("ToolButton_1"));
  ToolButton_Refresh = toolAction(ToolBar, "ToolButton_Refresh", QString(), QStringLiteral("Обновить список\n[ F5 ]"),
                                  "view-refresh", QStyle::SP_BrowserReload);
  ToolButton_Separator_Sort = ToolBar->addSeparator();
  ToolButton_Separator_Sort->setObjectName(QStringLiteral("ToolButton_Separator_Sort"));
  ToolButton_SortDown = toolAction(ToolBar, "ToolButton_SortDown", QString(),
                                   QStringLiteral("Переместить вниз\n[ Alt + Down ]"), "go-down", QStyle::SP_ArrowDown);
  ToolButton_SortUp = toolAction(ToolBar, "ToolButton_SortUp", QString(),
                                 QStringLiteral("Переместить вверх\n[ Alt + Up ]"), "go-up", QStyle::SP_ArrowUp);
  connect(ToolButton_Add, &QAction::triggered, this, &TFrameBaseDataList::ToolButton_AddClick);
  connect(ToolButton_Delete, &QAction::triggered, this, &TFrameBaseDataList::ToolButton_DeleteClick);
  connect(ToolButton_Edit, &QAction::triggered, this, &TFrameBaseDataList::ToolButton_EditClick);
  connect(ToolButton_Refresh, &QAction::triggered, this, &TFrameBaseDataList::ToolButton_RefreshClick);
  connect(ToolButton_SortDown, &QAction::triggered, this, &TFrameBaseDataList::ToolButton_SortDownClick);
  connect(ToolButton_SortUp, &QAction::triggered, this, &TFrameBaseDataList::ToolButton_SortUpClick);

  Panel_Table_Search = new QWidget(this);
  Panel_Table_Search->setObjectName(QStringLiteral("Panel_Table_Search"));
  auto *searchLayout = new QHBoxLayout(Panel_Table_Search);
  searchLayout->setContentsMargins(4, 2, 4, 2);
  Label_Table_Search = new QLabel(QStringLiteral("Поиск:"), Panel_Table_Search);
  Label_Table_Search->setObjectName(QStringLiteral("Label_Table_Search"));
  Label_Table_Search->setFixedWidth(80);
  Edit_QuickSearch = new QLineEdit(Panel_Table_Search);
  Edit_QuickSearch->setObjectName(QStringLiteral("Edit_QuickSearch"));
  Edit_QuickSearch->setToolTip(
      QStringLiteral("Быстрый поиск по названию\nEnter - следующее совпадение\nEsc - первое совпадение"));
  Edit_QuickSearch->setAutoFillBackground(true);
  Label_Table_Search->setBuddy(Edit_QuickSearch);
  searchLayout->addWidget(Label_Table_Search);
  searchLayout->addWidget(Edit_QuickSearch, 1);
  connect(Edit_QuickSearch, &QLineEdit::textChanged, this, &TFrameBaseDataList::Edit_QuickSearchChange);
  Edit_QuickSearch->installEventFilter(this);

  ListView = new TKZListView(this);
  ListView->setObjectName(QStringLiteral("ListView"));
  ListView->SetMultiSelect(true);
  ListView->SetSortEnabled(true);
  ListView->SetColumnClick(true);
  // The list view is given only a row count and asks here for a cell's content, so the texts
  // always come from FViewList.
  ListView->OnCellData = [this](TKZListView &, int row, int, int tag, TKZCellParams &params) {
    ListViewCellData(row, tag, params);
  };
  ListView->OnColumnSort = [this](TKZListView &, const TKZListColumn *, bool) { ListViewColumnSort(); };
  // MoveSelectedRows reports each exchange of two rows here; that is where a move is saved.
  ListView->OnSwap = [this](TKZListView &, int from, int to) { ListViewSwap(from, to); };
  connect(ListView, &QAbstractItemView::doubleClicked, this, [this] { ToolButton_EditClick(); });
  // Key presses arrive at the list view but paint events at its viewport, so both need the filter.
  ListView->installEventFilter(this);
  ListView->viewport()->installEventFilter(this);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar);
  layout->addWidget(Panel_Table_Search);
  layout->addWidget(ListView, 1);

  auto *language = new TLanguage(this);
  language->Section = QStringLiteral("Base.Frame.BaseDataList");
  TranslateForm(this);

  // The columns have to exist before the sort column is chosen below.
  CreateColumns();
  SetEnableSorting(FDataList->IsValueTable());
  // Tables with an order value open in that order, the others by title.
  ListView->SetSortTagDefault(FEnableSorting ? ColValue : ColTitle);
  ListView->SetSortTag(ListView->SortTagDefault());
  ListView->EnablePopup(ToolBar, true);
  UpdateButtons();
}

TFrameBaseDataList::~TFrameBaseDataList() = default;

void TFrameBaseDataList::CreateColumns() {
  if (ListView->KZColumns().Count() > 0)
    ListView->ReadColumns(true);
  const bool values = FDataList->IsValueTable();
  const bool artist = Table == tblArtist;
  struct Column {
    int tag, width;
    Qt::Alignment align;
    bool shown;
    const char *key;
  };
  // clang-format off
  const Column columns[] = {
      {ColNumber, 50, Qt::AlignRight, true, "Column_Number"},   {ColID, 50, Qt::AlignRight, false, "Data_ID"},
      {ColTitle, 200, Qt::AlignLeft, true, "Column_Title"},     {ColValue, 100, Qt::AlignRight, values, "Data_Value"},
      {ColSex, 100, Qt::AlignRight, artist, "Data_Sex"},        {ColCountry, 200, Qt::AlignRight, artist, "Data_Country"},
      {ColComment, 200, Qt::AlignRight, artist, "Data_Comment"},
  };
  // clang-format on
  for (const Column &c : columns) {
    // Columns that do not fit the table are not created at all, unlike the ID column, which is
    // created hidden. An artist table gets number, ID, title, sex, country and comment; a value
    // table gets number, ID, title and value.
    if (c.tag == ColValue && !values)
      continue;
    if ((c.tag == ColSex || c.tag == ColCountry || c.tag == ColComment) && !artist)
      continue;
    ListView->CreateColumn(c.tag, c.width, c.align, c.shown, LangText(QString::fromLatin1(c.key)));
  }
  ListView->UpdateColumns();
  if (TreeNode)
    TreeNode->setText(0, TBaseTableType::GetCaption(Table));
}

void TFrameBaseDataList::SetEnableSorting(bool Value) {
  // The flag matters beyond the buttons: Alt+Up and Alt+Down still reach the handlers when these
  // are hidden, and there it decides between moving the record and moving the selection.
  FEnableSorting = Value;
  for (QAction *action : {ToolButton_SortUp, ToolButton_SortDown, ToolButton_Separator_Sort})
    action->setVisible(Value);
}

int TFrameBaseDataList::SortColumn() const { return ListView->SortTag(); }
bool TFrameBaseDataList::SortUp() const { return ListView->SortUp(); }

bool TFrameBaseDataList::HasEditor() const {
  // Fade presets are edited in the file properties window; without it they cannot be added or edited.
  return Table != tblFade || BaseEditors::HasFadeEditor();
}

void TFrameBaseDataList::UpdateButtons() {
  const bool editable = HasEditor();
  // What the user's rights do not let him do is shown disabled (the rights of his login: each
  // command asks the base again when it runs).
  const TSettings *settings = SettingsPtr();
  // Without settings no right is granted, and the buttons stay disabled.
  const auto may = [settings](TBaseUserRight right) { return settings && settings->AllowAction(right, false); };
  ToolButton_Add->setEnabled(editable && may(urAddObject));
  ToolButton_Edit->setEnabled(editable && may(urEditObject));
  // Deleting needs no editor, so HasEditor plays no part here.
  ToolButton_Delete->setEnabled(may(urDelObject));
  for (QAction *move : {ToolButton_SortUp, ToolButton_SortDown})
    move->setEnabled(may(urEditObject));
}

TBaseData *TFrameBaseDataList::SelectedData() {
  // Run first so that the selected index and FViewList speak of the same rows. The pointer
  // returned belongs to the data object's list and is valid only until that record is removed or
  // reloaded.
  CheckReload();
  const int row = ListView->SelectedIndex();
  return row >= 0 && row < FViewList->Count() ? FViewList->Items(row) : nullptr;
}

void TFrameBaseDataList::SettingsLoad(const QString &Section) {
  if (!SettingsPtr() || !SettingsPtr()->IniColumns_User)
    return;
  // The key joins the caller's section and the frame's name, in the form "Section.FrameTable".
  ListView->LoadColumns(*SettingsPtr()->IniColumns_User, Section + QLatin1Char('.') + objectName(),
                        QStringLiteral("ListView"), true);
}

void TFrameBaseDataList::SettingsSave(const QString &Section) {
  if (!SettingsPtr() || !SettingsPtr()->IniColumns_User)
    return;
  ListView->SaveColumns(*SettingsPtr()->IniColumns_User, Section + QLatin1Char('.') + objectName(),
                        QStringLiteral("ListView"));
}

// Rebuilds the view from the data object's list. It is needed after an edit in place too, because
// CheckReload sees only which records the list holds and in what order.
void TFrameBaseDataList::UpdateFrame() {
  FViewList->Clear();
  // The snapshot must be current before Sort below: sorting comes back through ListViewColumnSort,
  // whose CheckReload would otherwise find a difference and call this method again.
  FLoadedItems = FDataList->ItemList();
  for (TAbstractData *item : FLoadedItems)
    FViewList->Add(item);
  FViewList->SetTable(FDataList->GetTable());
  // The row count is set before sorting, so the control and FViewList agree when the sort runs.
  ListView->SetRowCount(FViewList->Count());
  // The rows in the order the header shows (an added record among the others, not at the end).
  ListView->Sort();
  UpdateButtons();
  ListView->viewport()->update();
}

void TFrameBaseDataList::CheckReload() {
  // Compared by hand: QList's own comparison hands memcmp the null data of two empty lists.
  const QList<TAbstractData *> &now = FDataList->ItemList();
  // Pointers and their order are compared, not the records' contents. The size test comes first
  // because std::equal reads as many items from the snapshot as the current list has.
  if (now.size() != FLoadedItems.size() || !std::equal(now.cbegin(), now.cend(), FLoadedItems.cbegin()))
    UpdateFrame();
}

void TFrameBaseDataList::DoDataChanged() {
  if (OnDataChanged)
    OnDataChanged(FDataList->GetTable());
}

// Runs a command under GuardCommand and rereads the list if it failed. The flag is set only when
// the command returned normally, which lets the last callback tell a failure from a success or a
// plain cancel.
void TFrameBaseDataList::Guard(const std::function<void()> &Command) {
  bool done = false;
  GuardCommand(
      this,
      [&] {
        Command();
        done = true;
      },
      [&] {
        // The refusal may come from what another workstation changed since the list was read: the
        // list is read again before the refusal is said. A base replaced or a user deleted is read
        // no more: the login page comes.
        if (!done && !MainBaseSession().MustLogInAgain())
          ReadAgain();
      });
}

void TFrameBaseDataList::ReadAgain() {
  try {
    // A failed reload is only logged: the user is already about to read why the command itself
    // failed. The view is rebuilt either way, from whatever the list holds then.
    ReloadBaseData(FDataList->GetTable());
  } catch (const std::exception &e) {
    ExceptionUtil.Log(e);
  }
  UpdateFrame();
}

// Finds rows by ID, because the view has been rebuilt and the old indexes no longer fit. Kept rows
// take precedence over the neighbour, and a NextId of 0 means there is none.
void TFrameBaseDataList::SelectAfterDelete(int NextId, const QList<int> &KeptIds) {
  ListView->ClearSelection();
  // A refusal keeps the rows that stayed selected: the user deletes them again, or not, from there.
  if (!KeptIds.isEmpty()) {
    bool first = true;
    for (int i = 0; i < FViewList->Count(); ++i)
      if (KeptIds.contains(dbidOf(FViewList->Items(i)))) {
        // The first kept row gets true for the last two arguments and the further ones false, so
        // they join the selection one after another.
        ListView->SetSelected(i, true, first, first);
        first = false;
      }
    return;
  }
  // If the neighbour has disappeared as well, the loop ends without a match and nothing is
  // selected.
  for (int i = 0; NextId > 0 && i < FViewList->Count(); ++i)
    if (dbidOf(FViewList->Items(i)) == NextId) {
      ListView->SelectSingleItem(i, true);
      return;
    }
}

// ---------------------------------------------------------------------------------------------
// Cells and order

QString TFrameBaseDataList::GetCellText(int Tag, int Row, const TBaseData &Data) const {
  switch (Tag) {
  // A record without an ID shows an empty cell, not 0; the value column treats a null the same
  // way.
  case ColID: return Data.DBID.IsNull() ? QString() : QString::number(Data.DBID.AsInteger());
  case ColTitle: return Data.GetCaption();
  case ColValue: {
    const auto *value = dynamic_cast<const TBaseValue *>(&Data);
    return value && value->Value.IsNotNull() ? QString::number(value->Value.AsInteger()) : QString();
  }
  case ColSex:
  case ColCountry:
  case ColComment: return sortText(Tag, &Data);
  // The number is the place on screen, counted from 1, so it changes with the sort order and does
  // not belong to the record.
  case ColNumber: return QString::number(Row + 1);
  default: return {};
  }
}

void TFrameBaseDataList::ListViewCellData(int Row, int Tag, TKZCellParams &Params) {
  // A row outside the view leaves Params as it came.
  if (Row < 0 || Row >= FViewList->Count())
    return;
  const TBaseData *data = FViewList->Items(Row);
  Params.Text = GetCellText(Tag, Row, *data);
  if (Tag == ColTitle)
    if (const auto *fade = dynamic_cast<const TBaseFade *>(data)) {
      // The title cell of a fade preset also carries the color of its fade.
      Params.BoxColor = ToQColor(fade->Fade.GetColor());
      Params.BoxWidth = -1;
    }
}

// Compares by the chosen column, then by name, then by ID. ListViewColumnSort repeats these rules
// on prepared keys, so a change to one has to be made in the other.
int TFrameBaseDataList::CompareItems(const TBaseData *Left, const TBaseData *Right) const {
  const int tag = ListView->SortTag();
  int result = 0;
  if (tag == ColID)
    result = compareInts(dbidOf(Left), dbidOf(Right));
  else if (tag == ColValue)
    result = compareInts(valueOf(Left), valueOf(Right));
  else if (isTextTag(tag)) {
    const QLocale locale;
    result = sign(textCollator().compare(locale.toLower(sortText(tag, Left)), locale.toLower(sortText(tag, Right))));
  }
  // Only the chosen column is reversed. Sorted downwards by value, records "A" and "B" that both
  // hold 3 still appear as A, then B, because the comparisons below are made after the negation.
  if (!ListView->SortUp())
    result = -result;
  if (result == 0) {
    const QLocale locale;
    result =
        sign(textCollator().compare(locale.toLower(Left->Name.AsString()), locale.toLower(Right->Name.AsString())));
  }
  if (result == 0)
    result = compareInts(dbidOf(Left), dbidOf(Right));
  return result;
}

void TFrameBaseDataList::ListViewColumnSort() {
  CheckReload();
  // The order of CompareItems, with each row's keys made once instead of at every comparison.
  const int n = FViewList->Count();
  const int tag = ListView->SortTag();
  const bool up = ListView->SortUp();
  const QCollator collator = textCollator();
  const QLocale locale;
  // Keeps the record pointers while FViewList is emptied and refilled further down.
  std::vector<TBaseData *> rows(static_cast<size_t>(n));
  // The title column is left out because the names keys, needed for ties anyway, already serve it.
  const bool byText = isTextTag(tag) && tag != ColTitle;
  const bool byNumber = tag == ColID || tag == ColValue;
  std::vector<QCollatorSortKey> names, texts;
  std::vector<int> ids(static_cast<size_t>(n)), numbers(static_cast<size_t>(n));
  names.reserve(size_t(n));
  if (byText)
    texts.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    TBaseData *row = FViewList->Items(i);
    rows[size_t(i)] = row;
    names.push_back(collator.sortKey(locale.toLower(row->Name.AsString())));
    if (byText)
      texts.push_back(collator.sortKey(locale.toLower(sortText(tag, row))));
    ids[size_t(i)] = dbidOf(row);
    // For columns sorted neither by ID nor by value these numbers are filled but not compared.
    numbers[size_t(i)] = tag == ColValue ? valueOf(row) : ids[size_t(i)];
  }
  // Columns without a key of their own, such as the row number, give 0, so the name decides.
  const auto key = [&](int i, int j) {
    if (byNumber)
      return compareInts(numbers[size_t(i)], numbers[size_t(j)]);
    if (tag == ColTitle)
      return sign(names[size_t(i)].compare(names[size_t(j)]));
    if (byText)
      return sign(texts[size_t(i)].compare(texts[size_t(j)]));
    return 0;
  };
  // Indexes are sorted instead of records, so the key vectors stay in place. For the names c, a, b
  // sorted upwards, order becomes 1, 2, 0, and the refill below adds a, b, c.
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int i, int j) {
    int result = key(i, j);
    if (!up)
      result = -result;
    if (result == 0)
      result = sign(names[size_t(i)].compare(names[size_t(j)]));
    if (result == 0)
      result = compareInts(ids[size_t(i)], ids[size_t(j)]);
    // Equal rows must give false: the sort requires a strict order. Different IDs settle equal
    // names, and rows equal in everything keep their former order because the sort is stable.
    return result < 0;
  });
  // Emptying the view must not free the records, as the same pointers are added back at once.
  FViewList->Clear();
  for (int i : order)
    FViewList->Add(rows[size_t(i)]);
  ListView->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Selection and quick search

void TFrameBaseDataList::SelectData(const TBaseData *Data) {
  const int row = FViewList->IndexOf(Data);
  // A record the view does not hold leaves the selection as it is, so callers run UpdateFrame
  // first after adding one.
  if (row >= 0)
    ListView->SelectSingleItem(row, true);
}

int TFrameBaseDataList::NextSearchRow() const {
  const int row = ListView->SelectedIndex();
  // Starts behind the selected row, so repeating a search moves on: with row 4 selected it starts
  // at 5, with no selection at 0.
  return row < 0 ? 0 : row + 1;
}

void TFrameBaseDataList::QuickSearch(int StartIndex) {
  CheckReload();
  QPalette palette = Edit_QuickSearch->palette();
  // The normal color is put back first, so the mark of an earlier miss disappears on a hit or when
  // the text is emptied. An empty text changes no selection.
  palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
  const QString text = Edit_QuickSearch->text();
  if (!text.isEmpty()) {
    const int row = FViewList->IndexOfName(text, StartIndex, true);
    if (row >= 0)
      ListView->SelectSingleItem(row, true);
    else
      palette.setColor(QPalette::Base, NotFoundColor);
  }
  Edit_QuickSearch->setPalette(palette);
}

void TFrameBaseDataList::Edit_QuickSearchChange() { QuickSearch(NextSearchRow()); }

bool TFrameBaseDataList::Edit_QuickSearchKeyDown(QKeyEvent *Event) {
  switch (Event->key()) {
  case Qt::Key_Return:
  // Returning true stops the event, so Enter does not reach the edit or a default button of the
  // surrounding window.
  case Qt::Key_Enter: QuickSearch(NextSearchRow()); return true;
  case Qt::Key_Escape: QuickSearch(0); return true;
  default: return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Keys

bool TFrameBaseDataList::ListViewKeyDown(QKeyEvent *Event) {
  // Arrows of the numeric keypad carry an extra modifier; without masking it, Alt with such an
  // arrow would fail the test below.
  const Qt::KeyboardModifiers mods = Event->modifiers() & ~Qt::KeypadModifier;
  switch (Event->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter: ToolButton_EditClick(); return true;
  case Qt::Key_Insert:
  case Qt::Key_Plus: ToolButton_AddClick(); return true;
  case Qt::Key_Delete:
  case Qt::Key_Minus: ToolButton_DeleteClick(); return true;
  case Qt::Key_F5: ToolButton_RefreshClick(); return true;
  case Qt::Key_Up:
  case Qt::Key_Down:
    // Without exactly Alt the key is left to the list view, which moves its own selection.
    if (mods != Qt::AltModifier)
      return false;
    if (Event->key() == Qt::Key_Up)
      ToolButton_SortUpClick();
    else
      ToolButton_SortDownClick();
    return true;
  default: return false;
  }
}

bool TFrameBaseDataList::eventFilter(QObject *Watched, QEvent *Event) {
  // The check runs before the viewport receives its paint event, so a list changed elsewhere is
  // rebuilt before its rows are drawn. The event is not consumed, and painting goes on.
  if (Watched == ListView->viewport() && Event->type() == QEvent::Paint)
    CheckReload();
  else if (Event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(Event);
    if (Watched == ListView && ListViewKeyDown(key))
      return true;
    if (Watched == Edit_QuickSearch && Edit_QuickSearchKeyDown(key))
      return true;
  } else if (Event->type() == QEvent::ShortcutOverride && Watched == Edit_QuickSearch) {
    // Esc in the search edit searches from the top instead of closing a window around the frame.
    auto *key = static_cast<QKeyEvent *>(Event);
    if (key->key() == Qt::Key_Escape) {
      // Accepting the override makes Qt deliver Esc as an ordinary key press, which comes back
      // through this filter to Edit_QuickSearchKeyDown.
      Event->accept();
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------------------------
// Commands

// ---------------------------------------------------------------------------------------------
// Adding and editing a record (also the reference rows of the file properties window)

namespace {

/// Names compare as the server's collation compares them: letter case folded in every script and
/// trailing blanks ignored. Two names it takes for one would make look-ups by name pick either record.
QString nameKey(const QString &Name) {
  // Only blanks at the end are cut, so "Rock  " and "ROCK" both become "rock", while a leading
  // blank still makes a different name.
  qsizetype end = Name.size();
  while (end > 0 && Name.at(end - 1) == QLatin1Char(' '))
    --end;
  return Name.left(end).toCaseFolded();
}

/// Another record of the list (not Self) holds the name.
bool nameTaken(const TBaseDataListCommon &List, const QString &Name, const TBaseData *Self) {
  // The key of the searched name is made once, those of the records in the loop. Self is skipped
  // so that a record can keep its own name or change only its letter case; an added record passes
  // null.
  const QString key = nameKey(Name);
  for (int i = 0; i < List.Count(); ++i) {
    const TBaseData *item = List.Items(i);
    if (item != Self && nameKey(item->Name.AsString()) == key)
      return true;
  }
  return false;
}

/// Saves the record edited in its window. A save refused for a reference deleted on another
/// workstation says so by name, and is false: the window opens again on the edits, its lists as
/// stored now.
bool savedFromWindow(QWidget *AOwner, TBaseData &Record, const TBaseData &Original) {
  try {
    // Other exceptions than a missing reference pass through to the caller and end the command.
    TBaseRecords(MainBaseSession()).SaveBaseData(Record, Original);
    return true;
  } catch (const EBaseReferenceGone &e) {
    TMessageBox::Error(AOwner, e.message());
    // The tables of the record's chosen references are read again, so the reopened window fills
    // its combos from the current lists.
    for (const TBaseData *reference : ChosenReferences(Record))
      ReloadBaseData(reference->Table);
    return false;
  }
}

}  // namespace

// Adds a record through its window and returns it, now owned by the list, or null when the right
// is missing or the user cancels. A taken name or a missing reference opens the window again on
// the same record, so what was typed is kept.
TBaseData *BaseDataAdd(QWidget *AOwner, TBaseDataListCommon &AList) {
  if (!BaseUserAllowed(urAddObject))
    return nullptr;
  // Lives until the function returns, so it spans the window as well as the save.
  const TBaseCommandRights commandRights(MainBaseSession(), {urAddObject});
  std::unique_ptr<TAbstractData> item = AList.NewItem();
  auto *data = static_cast<TBaseData *>(item.get());
  // As read: nothing, a new record.
  const std::unique_ptr<TAbstractData> none = AList.NewItem();
  for (;;) {
    if (!data->Modify(AOwner))
      return nullptr;
    if (nameTaken(AList, data->Name.AsString(), nullptr)) {
      TMessageBox::Ok(AOwner, LangFormat(QStringLiteral("BaseDataExists"), AList.GetCaption(), data->Name.AsString()),
                      mbiWarning);
      continue;
    }
    // A new record goes to the end of a value table, whatever value was typed: in a table of five
    // with places 0 to 4 it gets 5.
    if (auto *value = dynamic_cast<TBaseValue *>(data))
      value->Value = AList.Count();
    if (savedFromWindow(AOwner, *data, static_cast<const TBaseData &>(*none)))
      break;
  }
  // The list takes the record only after the save, so cancelling or a failed save frees it without
  // a trace in the list. The pointer stays valid, since only the ownership moves.
  AList.Add(std::move(item), false, -1);
  return data;
}

// Edits a record of the list and returns true once the base holds the change. Ordinary records are
// saved inside the loop; records with an order value leave it and are saved after being moved to
// the typed place. A failed save of the latter undoes the move and rethrows.
bool BaseDataEdit(QWidget *AOwner, TBaseDataListCommon &AList, TBaseData *data) {
  if (!BaseUserAllowed(urEditObject))
    return false;
  const TBaseCommandRights commandRights(MainBaseSession(), {urEditObject});
  // The editor works on a copy: the record in the list changes only once the base holds it.
  std::unique_ptr<TAbstractData> item = AList.NewItem();
  auto *copy = static_cast<TBaseData *>(item.get());
  copy->Assign(*data);
  auto *value = dynamic_cast<TBaseValue *>(copy);
  for (;;) {
    if (!copy->Modify(AOwner))
      return false;
    if (nameTaken(AList, copy->Name.AsString(), data)) {
      TMessageBox::Ok(AOwner, LangFormat(QStringLiteral("BaseDataExists"), AList.GetCaption(), copy->Name.AsString()),
                      mbiWarning);
      continue;
    }
    // The name is settled at this point; what follows the loop deals with the place and the save.
    if (value)
      break;
    if (savedFromWindow(AOwner, *copy, *data)) {
      // Copied into the existing object, so pointers to the listed record stay valid.
      data->Assign(*copy);
      return true;
    }
  }
  TBaseSession &Session = MainBaseSession();
  // The typed value is a place in the table: the record moves there (clamped to the table)
  // before the save, whose renumbering would otherwise undo it.
  const int from = AList.IndexOf(data);
  // In a table of five, a typed 9 becomes 4 and -2 becomes 0. The inner max keeps the upper limit
  // from falling below the lower one, which std::clamp does not allow.
  const int to = std::clamp(value->Value.AsInteger(), 0, std::max(0, AList.Count() - 1));
  std::unique_ptr<TAbstractData> backup = AList.NewItem();
  // Serves twice: as the record's state as read for the save, and as the source for restoring it
  // after a failure.
  backup->Assign(*data);
  // The values of the whole table are remembered, not just the moved record's, because the save
  // renumbers and a failure may leave other rows changed.
  QList<QPair<TBaseValue *, TInteger>> oldValues;
  for (int i = 0; i < AList.Count(); ++i) {
    auto *record = static_cast<TBaseValue *>(AList.Items(i));
    oldValues.append({record, record->Value});
  }
  // Moves one record by exchanging neighbours, which keeps the others in order; at most one of the
  // loops runs. From 1 to 3, A B C D becomes A C B D and then A C D B, and the call with both
  // arguments swapped reverses it.
  const auto moveTo = [&AList](int a, int b) {
    for (int i = a; i < b; ++i)
      AList.Exchange(i, i + 1);
    for (int i = a; i > b; --i)
      AList.Exchange(i, i - 1);
  };
  moveTo(from, to);
  data->Assign(*copy);
  // The clamped place replaces the typed number, so the value matches the record's position in the
  // list.
  static_cast<TBaseValue *>(data)->Value = to;
  try {
    TBaseRecords(Session).SaveBaseData(*data, static_cast<const TBaseData &>(*backup));
  } catch (...) {
    // The order, the record's fields and the remembered values are put back before the exception
    // goes on, so the list again shows what it held before the edit.
    moveTo(to, from);
    data->Assign(*backup);
    for (auto &[record, old] : oldValues)
      record->Value = old;
    throw;
  }
  return true;
}

void TFrameBaseDataList::ToolButton_AddClick() {
  // Without an editor nothing can be added; without the right, the add itself says so.
  if (!HasEditor())
    return;
  // Brings the view up to date before the list is changed by the command.
  CheckReload();
  Guard([this] {
    TBaseData *data = BaseDataAdd(this, *FDataList);
    if (!data)
      return;
    DoDataChanged();
    // The new record is in the view only after the rebuild, so it can be selected only then.
    UpdateFrame();
    SelectData(data);
  });
}

void TFrameBaseDataList::ToolButton_EditClick() {
  if (!HasEditor())
    return;
  // A null here covers both an empty selection and a row beyond the view.
  TBaseData *data = SelectedData();
  if (!data)
    return;
  Guard([this, data] {
    bool stored = false;
    try {
      stored = BaseDataEdit(this, *FDataList, data);
    } catch (...) {
      UpdateFrame();  // a value table's failed move was undone in the list
      throw;
    }
    if (!stored)
      return;
    // The edit changed the record in place, which CheckReload cannot notice, so the rebuild is
    // asked for directly; it also sorts the row to its new position.
    UpdateFrame();
    SelectData(data);
    DoDataChanged();
  });
}

void TFrameBaseDataList::ToolButton_DeleteClick() {
  CheckReload();
  if (!ListView->HasSelection() || !BaseUserAllowed(urDelObject))
    return;
  const TBaseCommandRights commandRights(MainBaseSession(), {urDelObject});
  const std::vector<int> rows = ListView->SelectedRows();
  // The row below the lowest selected one is to be selected afterwards: with rows 2 and 5 of eight
  // chosen, that is row 6. It is remembered by ID, since indexes shift; 0 stands for no such row.
  const int nextId = rows.back() + 1 < FViewList->Count() ? dbidOf(FViewList->Items(rows.back() + 1)) : 0;
  QStringList names;
  for (int row : rows)
    if (row < FViewList->Count())
      names << recordName(*FViewList->Items(row));
  if (!TMessageBox::OkCancel(this, LangFormat(QStringLiteral("DeleteTheseRecords"), firstRecords(names)), mbiWarning))
    return;
  QStringList refused;
  QList<int> keptIds;
  QString toldToLogInAgain;
  int deleted = 0;
  bool changedMeanwhile = false;
  TBaseSession &Session = MainBaseSession();
  // Goes from the bottom up, so removing a row does not shift the indexes still to come: row 2
  // stays row 2 after row 5 is gone.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    if (*row >= FViewList->Count())
      continue;
    TBaseData *data = FViewList->Items(*row);
    // The list may be older than the row: what is deleted is the record the user saw.
    QString stored;
    TBaseRecords::TShownDelete done;
    try {
      // The result tells a deletion from a record renamed or already gone in the base; for a
      // renamed one, stored supplies the name for the message.
      done = TBaseRecords(Session).DeleteBaseDataAsShown(*data, stored);
    } catch (const std::exception &e) {
      // A replaced base or a deleted user ends the command: no other row is this login's to delete.
      if (Session.MustLogInAgain()) {
        // The text is kept and shown after the loop, once the view no longer holds removed rows.
        toldToLogInAgain = QString::fromUtf8(e.what());
        break;
      }
      // Prepended because the rows are visited in reverse: the message then lists them from top to
      // bottom as on screen.
      refused.prepend(DeleteRefusal(*data, e));
      keptIds << dbidOf(data);
      continue;
    }
    if (done == TBaseRecords::TShownDelete::Renamed) {
      refused.prepend(LangFormat(QStringLiteral("BaseDataRenamedMeanwhile"), recordName(*data), stored));
      keptIds << dbidOf(data);
      changedMeanwhile = true;
      continue;
    }
    // A record already gone leaves the lists like a deleted one but is reported and not counted as
    // deleted, so this branch does not skip the removal below.
    if (done == TBaseRecords::TShownDelete::Gone) {
      refused.prepend(LangFormat(QStringLiteral("BaseDataGoneMeanwhile"), recordName(*data)));
      changedMeanwhile = true;
    } else {
      ++deleted;
    }
    // The view lets go of the pointer before the data object's list frees the record; the other
    // way round it would hold a dangling one.
    FViewList->Remove(data);
    FDataList->Remove(data);  // frees it
  }
  if (!toldToLogInAgain.isEmpty()) {
    // Here the view is rebuilt from memory without reading the base again, as this login can no
    // longer be used.
    UpdateFrame();
    SelectAfterDelete(0);
    SayCommandFailed(this, toldToLogInAgain);
    return;
  }
  // The rows are rebuilt before any window can paint them again; after a refusal or a change
  // another workstation made, as the base holds them now.
  if (changedMeanwhile || !refused.isEmpty())
    ReadAgain();
  else
    UpdateFrame();
  // Works by IDs because rereading may have replaced the record objects.
  SelectAfterDelete(nextId, keptIds);
  // Listeners hear of it when something left or changed in the table, not when the rows were
  // merely refused.
  if (deleted > 0 || changedMeanwhile)
    DoDataChanged();
  if (!refused.isEmpty())
    TMessageBox::Warning(this, LangFormat(QStringLiteral("BaseDataNotDeleted"), refused.join(QLatin1Char('\n'))));
}

QString TFrameBaseDataList::recordName(const TBaseData &Data) {
  return QStringLiteral("%1 \"%2\"").arg(TBaseTableType::GetCaption(Data.Table), Data.GetCaption());
}

// Turns a failed deletion into one line for the user. Errors other than the two reference codes
// get a general text; for those two, the uses are counted and the text names artists or files as
// the holder.
QString TFrameBaseDataList::DeleteRefusal(const TBaseData &Data, const std::exception &Error) {
  // The server's words go to the error log; the user reads why in the program's language.
  ExceptionUtil.Log(Error);
  const QString record = recordName(Data);
  const auto *server = dynamic_cast<const EMyError *>(&Error);
  // 1451 and 1217: a row of another table still refers to this one.
  if (!server || (server->ErrorCode() != 1451 && server->ErrorCode() != 1217))
    return LangFormat(QStringLiteral("BaseDataDeleteFailed"), {record});
  // Keeps its initial state if the count fails, and the files text is then the one chosen unless
  // the table was already set to artists.
  TBaseDataUses uses;
  try {
    uses = BaseDataUses(MainBaseSession(), Data.Table, Data.DBID);
  } catch (const std::exception &) {
    // Without the count the refusal still says what holds the record.
  }
  if (uses.Table == tblArtist)
    return LangFormat(QStringLiteral("BaseDataUsedByArtists"), {record, uses.Count});
  return LangFormat(QStringLiteral("BaseDataUsedByFiles"), {record, uses.Count});
}

// Rereads the table and measures the time, which is written to the log only in debug mode and
// after a successful read.
void TFrameBaseDataList::ToolButton_RefreshClick() {
  QElapsedTimer timer;
  timer.start();
  // The list shows what was read, whether the read ended or failed.
  if (!GuardCommand(
          this, [this] { ReloadBaseData(FDataList->GetTable()); }, [this] { UpdateFrame(); }))
    return;
  if (TDebug::DebugEnabled())
    TDebug::Log(QStringLiteral("Refresh %1: %2 rows, %3 ms")
                    .arg(FDataList->GetCaption())
                    .arg(FDataList->Count())
                    .arg(timer.elapsed()));
}

void TFrameBaseDataList::ToolButton_SortUpClick() {
  CheckReload();
  // The view is not tied to an order value here, so nothing is saved and no right is needed. At
  // the first row the selection stays.
  if (!FEnableSorting) {
    // In the other tables the move keys only move the selection.
    const int row = ListView->SelectedIndex();
    if (row > 0)
      ListView->SelectSingleItem(row - 1, true);
    return;
  }
  if (!ListView->HasSelection() || !BaseUserAllowed(urEditObject))
    return;
  const TBaseCommandRights commandRights(MainBaseSession(), {urEditObject});
  runMove(-1);
}

void TFrameBaseDataList::ToolButton_SortDownClick() {
  CheckReload();
  if (!FEnableSorting) {
    const int row = ListView->SelectedIndex();
    // At the last row the selection stays where it is.
    if (row >= 0 && row + 1 < FViewList->Count())
      ListView->SelectSingleItem(row + 1, true);
    return;
  }
  if (!ListView->HasSelection() || !BaseUserAllowed(urEditObject))
    return;
  // Held while runMove saves the exchanges.
  const TBaseCommandRights commandRights(MainBaseSession(), {urEditObject});
  runMove(+1);
}

// Moves the selected rows one place, up for -1 and down for +1. MoveSelectedRows calls
// ListViewSwap for each exchange, and the two methods talk through FMoveError, FMoveFailed and
// FMoved, which is why these are reset first.
void TFrameBaseDataList::runMove(int Delta) {
  FMoveError = nullptr;
  FMoveFailed = false;
  FMoved = false;
  Guard([&] {
    ListView->MoveSelectedRows(Delta);
    // Exchanges saved before a failure remain saved, so the change is announced even if an error
    // follows.
    if (FMoved)
      DoDataChanged();
    // The stored error is thrown only now, inside Guard and after the list view has finished, so
    // it is reported and the list reread like any failed command. The exchange also empties the
    // member.
    if (FMoveError)
      std::rethrow_exception(std::exchange(FMoveError, nullptr));
  });
}

void TFrameBaseDataList::ListViewSwap(int FromIndex, int ToIndex) {
  // After one failed exchange the remaining ones of the same move are ignored, so no further rows
  // are written.
  if (!FEnableSorting || FMoveFailed)
    return;
  if (FromIndex < 0 || ToIndex < 0 || FromIndex >= FViewList->Count() || ToIndex >= FViewList->Count())
    return;
  // The casts rest on FEnableSorting, which the constructor turns on only for tables with an order
  // value.
  auto *moving = static_cast<TBaseValue *>(FViewList->Items(FromIndex));
  auto *neighbour = static_cast<TBaseValue *>(FViewList->Items(ToIndex));
  // Positions in the data object's list, which can differ from the rows on screen.
  const int a = FDataList->IndexOf(moving), b = FDataList->IndexOf(neighbour);
  const auto swapBoth = [&] {
    // Rows holding 2 and 3 then hold 3 and 2. Calling swapBoth a second time restores everything,
    // which is how a failed save is undone.
    std::swap(moving->Value, neighbour->Value);
    // If either record is missing from the data object's list, only the values change places.
    if (a < 0 || b < 0)
      return;
    FDataList->Exchange(a, b);
    // The rows' own exchange is no reload: the rows keep their order.
    if (a < FLoadedItems.size() && b < FLoadedItems.size())
      FLoadedItems.swapItemsAt(a, b);
  };
  // As read: the saves write the order only, whatever else the rows hold meanwhile.
  const std::unique_ptr<TAbstractData> movingRead = FDataList->NewItem(), neighbourRead = FDataList->NewItem();
  // Copied before the exchange, so these hold the old values the save compares against.
  movingRead->Assign(*moving);
  neighbourRead->Assign(*neighbour);
  swapBoth();
  try {
    // Both rows in one write: a failure leaves neither changed.
    TBaseRecords(MainBaseSession())
        .SaveSwappedValues(*moving, static_cast<const TBaseValue &>(*movingRead), *neighbour,
                           static_cast<const TBaseValue &>(*neighbourRead));
  } catch (const std::exception &) {
    swapBoth();
    // The error is stored rather than thrown through the list view, which is still in the middle
    // of its move; runMove raises it afterwards.
    FMoveFailed = true;
    FMoveError = std::current_exception();
    return;
  }
  // The view follows only after the save, so a refused exchange leaves its rows in place.
  FViewList->Exchange(FromIndex, ToIndex);
  FMoved = true;
}
