/*
 * Runs the user's add, copy, edit, delete and clear actions on the typed lists of a TCommonData.
 * The owner widget is the parent for messages and, when it is a TKZListView or TDataComboBox, also
 * gives the selection and shows the result. Add and Copy meet in addThroughDialog, which shares
 * the dialog loop runDialog with Edit. A confirmed change goes to the list first, then through
 * DoUpdate and Save, so that what is saved already holds it.
 */
#include "config/gui/CommonData_Gui.h"

#include "components/gui/KZListView.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "foundation/Language_Functions.h"

#include <QAbstractButton>

namespace {

// Without settings everything is allowed. With warn the owner is handed on to the check; Edit asks
// without it, because there a missing right only turns off the dialog's editable flag.
bool hasAccess(QWidget *owner, TUserAccess access, bool warn) {
  const TSettings *settings = SettingsPtr();
  if (!settings)
    return true;
  return warn ? settings->HasAccess(owner, access) : settings->HasAccess(access);
}

/// Another item of the list holds the identifier.
bool idTaken(TPropList &list, const TBasicProp &item) {
  // Items or lists without identifiers cannot clash. An edited item is already in the list, so
  // finding the item itself does not count.
  const auto *id = dynamic_cast<const TBasicIDProp *>(&item);
  auto *ids = dynamic_cast<TIDPropList *>(&list);
  if (!id || !ids)
    return false;
  const TBasicIDProp *holder = ids->FindByID(id->ID());
  return holder && holder != id;
}

/// The list takes the item over.
TBasicProp *addOwned(TPropList &list, std::unique_ptr<TBasicProp> item) {
  return static_cast<TBasicProp *>(list.Add(std::unique_ptr<TAbstractData>(std::move(item)), true));
}

// The row count is set before the selection, since a newly added item's row must exist to be
// selected. An owner of another type is left alone.
void showItem(QWidget *owner, TPropList &list, TBasicProp *item) {
  if (auto *view = qobject_cast<TKZListView *>(owner)) {
    view->SetRowCount(list.Count());
    view->SelectSingleItem(list.IndexOf(item), true);
  } else if (auto *combo = qobject_cast<TDataComboBox *>(owner)) {
    combo->UpdateData(item);
  }
}

/// The dialog until it is cancelled or confirmed with an identifier no other item holds. An edited
/// item (AnEdit) takes its previous identifier back before the warning; a new one keeps what the
/// user typed, so that the editor opens again on it.
bool runDialog(TCommonData &data, QWidget *owner, QWidget *dialogOwner, TDataType type, TBasicProp &item, bool editable,
               bool AnEdit, const TDataID &oldID) {
  for (;;) {
    if (!data.Dialog(dialogOwner ? dialogOwner : owner, type, item, editable))
      return false;
    if (!idTaken(data.List(type), item))
      return true;
    // The cast holds because idTaken answers true only for an item that is a TBasicIDProp.
    auto &id = static_cast<TBasicIDProp &>(item);
    // Copied before SetID overwrites it, so the message names the refused identifier. Renaming "A"
    // to a taken "B" puts "A" back, warns about "B" and opens the dialog again.
    const TDataID taken = id.ID();
    if (AnEdit)
      id.SetID(oldID);
    TMessageBox::Ok(owner, LangFormat(QStringLiteral("DuplicateValue"), taken), mbiWarning);
  }
}

TBasicProp *addThroughDialog(TCommonData &data, QWidget *owner, TDataType type, std::unique_ptr<TBasicProp> item,
                             QWidget *dialogOwner) {
  // Until addOwned the item belongs to this function, so a cancelled dialog destroys it and the
  // list stays untouched.
  data.DoBeforeAdd(type, item.get());
  if (!runDialog(data, owner, dialogOwner, type, *item, true, false, TDataID()))
    return nullptr;
  TPropList &list = data.List(type);
  // The unique_ptr is empty after this line; the rest must use the pointer the list returned.
  TBasicProp *added = addOwned(list, std::move(item));
  data.UpdateDefault(type, added);
  data.DoUpdate(type);
  data.Save(type);
  data.DoAfterAdd(type, added);
  data.DoChanged(type, added);
  showItem(owner, list, added);
  return added;
}

std::unique_ptr<TBasicProp> newItem(TPropList &list) {
  std::unique_ptr<TAbstractData> made = list.NewItem();
  // Two owners hold the object for a moment. If the cast succeeds, made lets go; if it fails, item
  // is null and made frees the object during the throw.
  std::unique_ptr<TBasicProp> item(dynamic_cast<TBasicProp *>(made.get()));
  if (item)
    made.release();
  else
    throw EDataError(QStringLiteral("The list %1 makes no items").arg(list.ClassName()));
  item->InitNewItem();
  return item;
}

}  // namespace

TBasicProp *TCommonDataGui::SelectedItem(TCommonData &AData, QWidget *AOwner, TDataType DataType) {
  TPropList &list = AData.List(DataType);
  if (auto *view = qobject_cast<TKZListView *>(AOwner)) {
    const int index = view->SelectedIndex();
    // A negative index or one beyond the list gives none, so a view whose rows differ from the
    // list cannot lead past its end.
    return index >= 0 && index < list.Count() ? list.Items(index) : nullptr;
  }
  if (auto *combo = qobject_cast<TDataComboBox *>(AOwner))
    return combo->IsDataSelected() ? combo->SelectedData() : nullptr;
  return nullptr;
}

// Owns NewValue from the call on: a refused right or a cancelled dialog destroys it, and null is
// returned.
TBasicProp *TCommonDataGui::Add(TCommonData &AData, QWidget *AOwner, TDataType DataType,
                                std::unique_ptr<TBasicProp> NewValue, QWidget *DialogOwner) {
  if (!hasAccess(AOwner, uaAddData, true))
    return nullptr;
  if (!NewValue)
    NewValue = newItem(AData.List(DataType));
  return addThroughDialog(AData, AOwner, DataType, std::move(NewValue), DialogOwner);
}

TBasicProp *TCommonDataGui::Copy(TCommonData &AData, QWidget *AOwner, const TBasicProp *Value, TDataType DataType,
                                 QWidget *DialogOwner) {
  const TBasicProp *source = Value ? Value : SelectedItem(AData, AOwner, DataType);
  if (!source)
    return nullptr;
  // The values go into a fresh item, so the dialog does not touch the source. If the copy still
  // has the source's identifier on confirmation, runDialog refuses it until the user changes it.
  auto item = newItem(AData.List(DataType));
  item->Assign(*source);
  return addThroughDialog(AData, AOwner, DataType, std::move(item), DialogOwner);
}

bool TCommonDataGui::Edit(TCommonData &AData, QWidget *AOwner, TBasicProp *Value, TDataType DataType,
                          QWidget *DialogOwner) {
  TBasicProp *item = Value ? Value : SelectedItem(AData, AOwner, DataType);
  if (!item)
    return false;
  AData.DoBeforeEdit(DataType, item);
  const auto *id = dynamic_cast<const TBasicIDProp *>(item);
  // Saved before the dialog, which works on the list's own item and may change the identifier. It
  // serves both to undo a clash and to tell RenameID what the item was called.
  const TDataID oldID = id ? id->ID() : TDataID();
  if (!runDialog(AData, AOwner, DialogOwner, DataType, *item, hasAccess(AOwner, uaEditData, false), true, oldID))
    return false;
  TPropList &list = AData.List(DataType);
  AData.UpdateDefault(DataType, item);
  // Sorting comes before showItem, which looks up the item's row by IndexOf; the other way round
  // the selection could land on the wrong row.
  list.Sort();
  AData.DoUpdate(DataType);
  AData.Save(DataType);
  showItem(AOwner, list, item);
  AData.DoAfterEdit(DataType, item);
  AData.DoChanged(DataType, item);
  if (id)
    AData.RenameID(DataType, item, oldID);
  return true;
}

bool TCommonDataGui::Delete(TCommonData &AData, QWidget *AOwner, TBasicProp *Value, TDataType DataType) {
  if (!hasAccess(AOwner, uaDeleteData, true))
    return false;
  TPropList &list = AData.List(DataType);
  QList<TBasicProp *> items;
  auto *view = qobject_cast<TKZListView *>(AOwner);
  int selected = -1;
  // With a list view the selected rows decide and Value is ignored; Value counts only for other
  // owners. The items are collected first because removing one shifts the rows after it.
  if (view) {
    selected = view->SelectedIndex();
    for (int i = 0; i < list.Count(); ++i)
      if (view->IsSelected(i))
        items << list.Items(i);
  } else if (Value) {
    items << Value;
  }
  if (items.isEmpty())
    return false;
  // In a list that may not be empty, selecting 3 of 3 items is refused as a whole, while 2 of 3
  // goes on to the question.
  if (!list.AllowEmpty() && items.size() == list.Count()) {
    TMessageBox::Warning(AOwner, LangText(QStringLiteral("WarningListCantBeEmpty")));
    return false;
  }
  if (!TMessageBox::OkCancel(AOwner, LangText(QStringLiteral("DeleteSelected")), mbiWarning))
    return false;
  for (TBasicProp *item : std::as_const(items)) {
    // An empty identifier takes the place of the deleted one. RenameID and DoDelete both get the
    // item while the list still holds it, so Remove has to stay last.
    AData.RenameID(DataType, item, TDataID());
    AData.DoDelete(DataType, item);
    list.Remove(item);
  }
  if (view) {
    view->SetRowCount(list.Count());
    // Asks for the row before the one selected earlier: 4 gives 3, and 0 gives -1.
    view->SelectSingleOrFirst(selected - 1);
  }
  AData.UpdateDefault(DataType, nullptr);
  AData.DoUpdate(DataType);
  AData.Save(DataType);
  return true;
}

void TCommonDataGui::Clear(TCommonData &AData, QWidget *AOwner, TDataType DataType) {
  if (!TMessageBox::YesNo(AOwner, LangText(QStringLiteral("ClearList")), mbiWarning))
    return;
  AData.List(DataType).Clear();
  AData.DoUpdate(DataType);
  AData.Save(DataType);
}

void TCommonDataGui::SetupDataCombo(TCommonData &AData, TDataType DataType, TDataComboBox *Combo,
                                    QAbstractButton *EditButton, QAbstractButton *AddButton,
                                    TDataComboBoxOptions ComboOptions) {
  Combo->SetData(&AData.List(DataType), ComboOptions);
  // The combo is the context object, so the connections end with it; AData is captured by
  // reference and must live at least as long. Either button may be null. A second call with the
  // same buttons would connect them twice, and one click would act twice.
  if (AddButton)
    QObject::connect(AddButton, &QAbstractButton::clicked, Combo,
                     [&AData, Combo, DataType] { TCommonDataGui::Add(AData, Combo, DataType); });
  if (EditButton)
    QObject::connect(EditButton, &QAbstractButton::clicked, Combo, [&AData, Combo, DataType] {
      // Checked here because Edit would just return false without a selection, and the user would
      // see nothing happen.
      if (Combo->IsDataSelected())
        TCommonDataGui::Edit(AData, Combo, Combo->SelectedData(), DataType);
      else
        TMessageBox::Warning(Combo, LangText(QStringLiteral("WarningNoDataSelected")));
    });
}
