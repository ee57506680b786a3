/*
 * Links each row's check box, editors and buttons to one rule for when they are usable, and moves
 * a table reference between a record and an editable combo. The set builds the rows and frees
 * them, and passes group mode, refills and unticking on to them. Check box changes and calls to
 * SetGroupMode and SetRights all end in UpdateEnabled, which works from the stored flags. A
 * reference travels through ShowReference into the combo and back through ReadReference, with a
 * kept id and name standing in when the list lacks the record.
 */
#include "ui/Class_Base_ComboAdapter.h"

#include "baseui/gui/BaseUi_Data.h"
#include "baseui/gui/Frame_BaseDataList.h"
#include "baseui/gui/TextColumnEdit.h"
#include "components/gui/DataComboBox.h"
#include "data/gui/Data_Gui.h"
#include "components/gui/MessageBox_Functions.h"
#include "foundation/gui/VCL_Functions.h"
#include "media/gui/Class_Resources.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

enum { RowHeight = 26, ButtonWidth = 30 };

/// The picture of the shared edit image list (add 0, edit 1, clear 2), a theme icon without it.
QIcon editIcon(int Index) {
  // An index beyond the shared list falls through to the theme names, which have three entries, so
  // Index must stay within 0 to 2.
  if (TCommonResources *res = TCommonResources::Instance(); res && Index < res->Images_Edit.Count())
    return QIcon(res->Images_Edit.Image(Index));
  static const char *const names[] = {"list-add", "document-edit", "edit-clear"};
  return QIcon::fromTheme(QString::fromLatin1(names[Index]));
}

/// Without any picture the buttons say what they do.
const char16_t *const kButtonTexts[] = {u"+", u"…", u"×"};

}  // namespace

// ---------------------------------------------------------------------------------------------
// One row

TBaseComboAdapter::TBaseComboAdapter(TBaseDataListCommon *ADataList, QCheckBox *ACheckBox, TDataComboBox *ACombo,
                                     QAbstractButton *AButtonAdd, QAbstractButton *AButtonEdit,
                                     QAbstractButton *AButtonClear)
    : FEditor(ACombo),
      FButtonAdd(AButtonAdd),
      FButtonClear(AButtonClear),
      FButtonEdit(AButtonEdit),
      FCheckBox(ACheckBox),
      FCombo(ACombo),
      FDataList(ADataList),
      FContext(std::make_unique<QObject>()) {
  FCombo->SetData(FDataList, {});
  QObject::connect(FButtonAdd, &QAbstractButton::clicked, FContext.get(), [this] { ButtonAddClick(); });
  QObject::connect(FButtonEdit, &QAbstractButton::clicked, FContext.get(), [this] { ButtonEditClick(); });
  QObject::connect(FButtonClear, &QAbstractButton::clicked, FContext.get(), [this] { ButtonClearClick(); });
  bindCheckBox();
}

// The combo, buttons and list stay null here, so ShowReference and ReadReference return without
// touching the controls or the record. The check box is used untested and must exist.
TBaseComboAdapter::TBaseComboAdapter(QCheckBox *ACheckBox, QWidget *AEditor, QWidget *AEditor2)
    : FEditor(AEditor), FEditor2(AEditor2), FCheckBox(ACheckBox), FContext(std::make_unique<QObject>()) {
  bindCheckBox();
}

// Defined here because the header only declares QObject, and destroying the unique_ptr needs the
// complete type.
TBaseComboAdapter::~TBaseComboAdapter() = default;

void TBaseComboAdapter::bindCheckBox() {
  // toggled, not clicked: a state set by program code runs the rule too.
  QObject::connect(FCheckBox, &QCheckBox::toggled, FContext.get(), [this] { CheckBoxClick(); });
}

void TBaseComboAdapter::SetGroupMode(bool AGroupMode) {
  FGroupMode = AGroupMode;
  FCheckBox->setVisible(AGroupMode);
  UpdateEnabled();
}

// In a reference row FEditor is the combo itself, so the loop covers it. Example: in group mode
// with the box ticked and FMayAdd false, the combo and the clear button are enabled and the add
// button is not.
void TBaseComboAdapter::UpdateEnabled() {
  // The mode, not the box's visibility: a box of a hidden window reports itself invisible.
  const bool enabled = !FGroupMode || FCheckBox->isChecked();
  for (QWidget *w : {FEditor, FEditor2, static_cast<QWidget *>(FButtonClear)})
    if (w)
      w->setEnabled(enabled);
  // Shown disabled rather than refusing at the click, as the reference tables' toolbar does.
  if (FButtonAdd)
    FButtonAdd->setEnabled(enabled && FMayAdd);
  if (FButtonEdit)
    FButtonEdit->setEnabled(enabled && FMayEdit);
}

void TBaseComboAdapter::SetRights(bool AMayAdd, bool AMayEdit) {
  FMayAdd = AMayAdd;
  FMayEdit = AMayEdit;
  UpdateEnabled();
}

void TBaseComboAdapter::CheckBoxClick() { UpdateEnabled(); }

TBaseData *TBaseComboAdapter::SelectedRecord() const {
  if (!FCombo)
    return nullptr;
  // Qt keeps the index while the user types over the text: the item counts only while its name stands.
  const int index = FCombo->currentIndex();
  // With "Smith" chosen and "Smithe" typed over it, the index still points at Smith, but the texts
  // differ and no record is returned.
  if (index < 0 || FCombo->currentText() != FCombo->ItemText(index))
    return nullptr;
  return dynamic_cast<TBaseData *>(FCombo->VisibleItem(index));
}

// The kept id and name are dropped first, so nothing of a previously shown record can reach a
// later ReadReference.
void TBaseComboAdapter::ShowReference(const TBaseData &ARef) {
  FKeptID = TInteger();
  FKeptName.clear();
  if (!FCombo)
    return;
  if (ARef.DBID.IsNull() || !ARef.DBID.IsCommon) {
    FCombo->setCurrentIndex(-1);
    FCombo->setEditText(QString());
    return;
  }
  FCombo->setCurrentIndex(-1);
  FCombo->SetSelectedDataID(TDataID(QString::number(ARef.DBID.AsInteger())));
  // The result of the lookup is checked by reading the selection back: only a record with the
  // wanted id counts as found.
  if (const TBaseData *record = SelectedRecord(); record && record->DBID.AsInteger() == ARef.DBID.AsInteger())
    return;
  // Not in the loaded list (added elsewhere since): its name stands, its id is kept.
  FCombo->setCurrentIndex(-1);
  // The text is set after the index is reset, because resetting the index of an editable combo
  // empties its text.
  FKeptID = ARef.DBID;
  FKeptName = ARef.Name.AsString();
  FCombo->setEditText(FKeptName);
}

// The chosen item wins over the kept id. Example: id 42, "Smith", is missing from the list and was
// kept. Unchanged text gives back 42; "Smithe" gives a null id with the name "Smithe"; typing
// "Smith" again gives 42, since typing does not drop the kept values.
void TBaseComboAdapter::ReadReference(TBaseData &ARef) const {
  if (!FCombo)
    return;
  const QString text = FCombo->currentText();
  ARef.Name = text;
  // Values, not records, are assigned: the field keeps its group marks.
  if (const TBaseData *record = SelectedRecord(); record && !record->DBID.IsNull())
    ARef.DBID = record->DBID.AsInteger();
  else if (!FKeptID.IsNull() && text == FKeptName)
    ARef.DBID = FKeptID.AsInteger();
  else
    ARef.DBID.SetNull();
}

void TBaseComboAdapter::ButtonAddClick() {
  GuardCommand(FButtonEdit->parentWidget(), [this] {
    TBaseData *data = BaseDataAdd(FButtonEdit->parentWidget(), *FDataList);
    if (!data)
      return;
    // Sorted before the combo is updated, so that the combo takes over the list in its final
    // order.
    FDataList->Sort();
    FCombo->UpdateData(data);
  });
}

// Does nothing while the typed text differs from the chosen item's name, as SelectedRecord then
// returns none.
void TBaseComboAdapter::ButtonEditClick() {
  TBaseData *data = SelectedRecord();
  if (!data)
    return;
  QWidget *owner = FButtonAdd->parentWidget();
  // Declared outside both lambdas so the second one knows whether the edit succeeded, even if the
  // sort after it failed.
  bool edited = false;
  // The box shows the list as it is after a failure too.
  GuardCommand(
      owner,
      [&] {
        edited = BaseDataEdit(owner, *FDataList, data);
        if (edited && !FDataList->IsValueTable())
          FDataList->Sort();
      },
      [&] {
        // The record is selected again by pointer, not by index, because the sort may have moved
        // it.
        FCombo->UpdateData(-1);
        if (edited)
          FCombo->SetSelectedData(data);
      });
}

void TBaseComboAdapter::ButtonClearClick() {
  FCombo->setCurrentIndex(-1);
  FCombo->setEditText(QString());
  // Without this, a kept reference whose name is empty would match the emptied text and
  // ReadReference would still return its id.
  FKeptID = TInteger();
  FKeptName.clear();
}

// ---------------------------------------------------------------------------------------------
// The set

TBaseComboAdapters::TBaseComboAdapters() = default;

// Hash points to adapters that are also in the list. Deleting goes through the list because plain
// rows are found only there.
TBaseComboAdapters::~TBaseComboAdapters() {
  Hash.clear();
  qDeleteAll(*this);
}

void TBaseComboAdapters::UpdateCaptions() {
  for (auto it = Hash.cbegin(); it != Hash.cend(); ++it) {
    const TBaseTableType table(it.key());
    // Must be built exactly as AddAdapter names the label, or the caption is silently left as it
    // was.
    const QString name = QStringLiteral("Label_%1").arg(TBaseTableType::GetTableName(table));
    if (auto *label = it.value()->FCombo->parentWidget()->findChild<QLabel *>(name, Qt::FindDirectChildrenOnly))
      label->setText(TBaseTableType::GetCaption(table));
  }
}

TBaseComboAdapter *TBaseComboAdapters::AddAdapter(QCheckBox *ACheckBox, QWidget *AEditor, QWidget *AEditor2) {
  auto *adapter = new TBaseComboAdapter(ACheckBox, AEditor, AEditor2);
  append(adapter);
  return adapter;
}

TBaseComboAdapter *TBaseComboAdapters::AddAdapter(QWidget *APanel, TBaseTableType ADataType) {
  auto *grid = qobject_cast<QGridLayout *>(APanel->layout());
  if (!grid) {
    grid = new QGridLayout(APanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
  }
  // One row per adapter of the set, plain ones included, as the panel's rows are counted.
  const int row = static_cast<int>(size());
  grid->setRowMinimumHeight(row, RowHeight);
  TBaseDataListCommon *list = BaseDataListOf(ADataType);
  const auto place = [&](QWidget *w, int column) {
    SetScaledMargins(w, 3, 1, 0, 1);
    w->setFixedHeight(RowHeight - 2);
    grid->addWidget(w, row, column);
  };
  auto *label = new QLabel(list ? list->GetCaption() : TBaseTableType::GetCaption(ADataType), APanel);
  label->setObjectName(QStringLiteral("Label_%1").arg(TBaseTableType::GetTableName(ADataType)));
  place(label, 0);
  auto *check = new QCheckBox(APanel);
  check->setObjectName(QStringLiteral("Check_Group_%1").arg(TBaseTableType::GetTableName(ADataType)));
  place(check, 1);
  auto *combo = new TDataComboBox(APanel);
  combo->setObjectName(QStringLiteral("Combo_%1").arg(TBaseTableType::GetTableName(ADataType)));
  combo->setEditable(true);
  // Typed text stays text: pressing Enter must not add an item that has no record behind it.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->AutoSelectDefault = false;
  // A temporary record, needed only to ask for the name column of this table.
  TBaseData named;
  named.Table = ADataType;
  LimitToColumn(combo, named.NameColumn());
  place(combo, 2);
  label->setBuddy(combo);
  QAbstractButton *buttons[3];
  for (int i = 0; i < 3; ++i) {
    auto *button = new QPushButton(APanel);
    const QIcon icon = editIcon(i);
    if (icon.isNull())
      button->setText(QString::fromUtf16(kButtonTexts[i]));
    else
      button->setIcon(icon);
    button->setFixedWidth(ButtonWidth);
    // A click does not take the focus, so it stays in the editor in use; Tab still reaches the
    // button.
    button->setFocusPolicy(Qt::TabFocus);
    // Columns 3, 4 and 5 hold add, edit and clear. This order must match the icon names,
    // kButtonTexts and the constructor call below.
    place(button, 3 + i);
    buttons[i] = button;
  }
  auto *adapter = new TBaseComboAdapter(list, check, combo, buttons[0], buttons[1], buttons[2]);
  // A second row for the same table would replace the first in Hash, while the list would keep and
  // free both.
  Hash.insert(ADataType, adapter);
  append(adapter);
  return adapter;
}

void TBaseComboAdapters::ClearComboSelections() {
  for (TBaseComboAdapter *adapter : std::as_const(*this))
    if (adapter->FCombo)
      adapter->FCombo->ClearTextSelection();
}

void TBaseComboAdapters::SetGroupMode(bool IsGroupMode) {
  for (TBaseComboAdapter *adapter : std::as_const(*this))
    adapter->SetGroupMode(IsGroupMode);
}

void TBaseComboAdapters::UpdateData() {
  for (TBaseComboAdapter *adapter : std::as_const(*this)) {
    if (!adapter->FCombo)
      continue;
    // Refilling 10,000 items costs more than the whole rest of a use: only after the list changed.
    size_t digest = 0;
    // Each step seeds the next, so the digest depends on order too: a renamed record or a
    // re-sorted list leads to a refill.
    const TBaseDataListCommon &list = *adapter->FDataList;
    for (int i = 0; i < list.Count(); ++i) {
      const TBaseData *item = list.Items(i);
      digest = qHashMulti(digest, static_cast<const void *>(item), item->DBID.IsNull() ? -1 : item->DBID.AsInteger(),
                          item->Name.AsString());
    }
    auto filled = FFilledFrom.find(adapter);
    // The count is compared as well, which catches a combo whose items changed while its list did
    // not. A combo not seen before is filled even from an empty list.
    if (filled == FFilledFrom.end() || *filled != digest || adapter->FCombo->count() != list.Count()) {
      adapter->FCombo->UpdateData(-1);
      FFilledFrom.insert(adapter, digest);
    }
    // Unticking a ticked box emits toggled, so in group mode the row's editors are disabled at
    // once.
    adapter->FCheckBox->setChecked(false);
  }
}

void TBaseComboAdapters::UncheckAll() {
  for (TBaseComboAdapter *adapter : std::as_const(*this))
    adapter->FCheckBox->setChecked(false);
}
