/*
 * Shows the records of a bound list as combo box rows and translates between rows and records.
 * UpdateData builds a table of rows (kind, position, identifier), pseudo rows first, then copies
 * their texts into the combo in the same order, so a row number means the same in both. Painting,
 * texts and SelectedData go through VisibleItem, which searches the bound list again at each call;
 * SelectedDataID reads the table alone. Changes to the list or the options reach the rows only
 * with the next UpdateData.
 */
#include "components/gui/DataComboBox.h"

#include "foundation/DataLists.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/VCL_Functions.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

/// Paints an item: a colour swatch for coloured records, the highlight mixed with the background.
class TDataComboDelegate : public QStyledItemDelegate {
public:
  explicit TDataComboDelegate(TDataComboBox *combo) : QStyledItemDelegate(combo), combo_(combo) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const int row = index.row();
    TBasicProp *item = combo_->VisibleItem(row);
    // Null when the record has left the list since the last UpdateData; its row then stays blank.
    if (!item)
      return;
    const int g = ScaleByPPI(combo_, 4);
    const QRect r = option.rect;
    int swatch = 0;
    // Unscaled, a 20-pixel row gives a 16-pixel swatch, and the text starts 16 + 4 + 4 = 24 pixels
    // in; without a colour it starts at 4.
    if (auto *colored = dynamic_cast<TColorProp *>(item); colored && colored->GetColor() != clNone)
      swatch = r.height() - g;
    QColor background = option.palette.color(QPalette::Base);
    if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver)) {
      // An even mix per channel: highlight 55 over base 255 gives 155. The text colour does not
      // change with the selection.
      const QColor highlight = option.palette.color(QPalette::Highlight);
      background = QColor((50 * highlight.red() + 50 * background.red()) / 100,
                          (50 * highlight.green() + 50 * background.green()) / 100,
                          (50 * highlight.blue() + 50 * background.blue()) / 100);
    }
    // The pen and clip set below must not carry over to the next item painted.
    painter->save();
    painter->fillRect(r, background);
    QColor text = ToQColor(item->GetFontColor());
    if (item == combo_->FDataNone.get())
      text = QColor(128, 128, 128);
    painter->setPen(text);
    const int left = r.left() + (swatch > 0 ? swatch + g : 0) + g;
    painter->setClipRect(r);
    painter->drawText(QRect(left, r.top(), r.right() - left, r.height()), Qt::AlignVCenter | Qt::TextSingleLine,
                      combo_->ItemText(row));
    if (swatch > 0)
      DrawColorSwatch(*painter, r.left() + g / 2, r.top() + (r.height() - swatch) / 2, swatch, swatch,
                      ToQColor(item->GetColor()));
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), ScaleByPPI(combo_, 16)));
    return size;
  }

private:
  TDataComboBox *combo_;
};

TDataComboBox::TDataComboBox(QWidget *parent) : QComboBox(parent) { SetOwnerDraw(true); }

TDataComboBox::~TDataComboBox() = default;

// The plain delegate shows the texts stored by the last UpdateData, while the owner-drawn one asks
// ItemText at each paint.
void TDataComboBox::SetOwnerDraw(bool on) {
  FOwnerDraw = on;
  if (on)
    setItemDelegate(new TDataComboDelegate(this));
  else
    setItemDelegate(new QStyledItemDelegate(this));
}

// The default item alone decides for the whole list; without one the data counts as unidentified.
bool TDataComboBox::IsIDData() const {
  return FDataList && dynamic_cast<TBasicIDProp *>(FDataList->GetDefault()) != nullptr;
}

// An empty option set cannot clear the options; SetOptions followed by UpdateData does. The row
// number is carried over, not the record: row 3 of the old list becomes row 3 of the new one.
void TDataComboBox::SetData(TPropList *ADataList, TDataComboBoxOptions AOptions) {
  FDataList = ADataList;
  if (AOptions)
    FOptions = AOptions;
  UpdateData(-1);
}

QString TDataComboBox::CaptionOf(const TBasicProp *Item) const {
  if (FDataAll && Item == FDataAll.get())
    return QStringLiteral("[ %1 ]").arg(LangText(QStringLiteral("All")));
  if (FDataNone && Item == FDataNone.get())
    return QStringLiteral("[ %1 ]").arg(LangText(QStringLiteral("None")));
  return Item ? Item->GetCaption() : QString();
}

// Numbers start at 1 and count the pseudo rows too: with "all" shown, the first record is number
// 2.
QString TDataComboBox::ItemText(int Index) const {
  const QString caption = CaptionOf(VisibleItem(Index));
  return (FOptions & dcoLineNumbers) ? QString::number(Index + 1) + QStringLiteral(": ") + caption : caption;
}

TBasicProp *TDataComboBox::VisibleItem(int Index) const {
  if (Index < 0 || Index >= FVisible.size())
    return nullptr;
  const TShownItem &shown = FVisible[Index];
  switch (shown.Kind) {
  case TShownItem::skAll: return static_cast<TBasicProp *>(FDataAll.get());
  case TShownItem::skNone: return static_cast<TBasicProp *>(FDataNone.get());
  case TShownItem::skRecord: break;
  }
  if (!FDataList)
    return nullptr;
  // Without an identifier the stored position must do, so after a reload this is whatever record
  // stands there now. The list may also have shrunk, hence the check against Count.
  if (shown.ID.isEmpty())
    return shown.Index < FDataList->Count() ? FDataList->Items(shown.Index) : nullptr;
  if (auto *identified = dynamic_cast<TIDPropList *>(FDataList))
    return identified->FindByID(shown.ID);
  for (int i = 0; i < FDataList->Count(); ++i)
    if (auto *item = dynamic_cast<TBasicIDProp *>(FDataList->Items(i)); item && item->ID() == shown.ID)
      return item;
  return nullptr;
}

// Nulls stay in the result, so an entry's position equals its row.
QList<TBasicProp *> TDataComboBox::VisibleDataList() const {
  QList<TBasicProp *> out;
  for (int i = 0; i < FVisible.size(); ++i)
    out << VisibleItem(i);
  return out;
}

// Compares addresses: a copy of a record with the same identifier is not found. Null is refused
// first, as it would match a row whose record is gone.
int TDataComboBox::IndexOfItem(const TBasicProp *Item) const {
  if (!Item)
    return -1;
  for (int i = 0; i < FVisible.size(); ++i)
    if (VisibleItem(i) == Item)
      return i;
  return -1;
}

// The hash entry takes the size before the append, which is the new row's number. Pseudo rows have
// no identifier and stay out of the hash; of equal identifiers the later row wins.
void TDataComboBox::AddItem(const TShownItem &Item) {
  if (!Item.ID.isEmpty())
    FHash.insert(Item.ID, static_cast<int>(FVisible.size()));
  FVisible << Item;
}

void TDataComboBox::UpdateData(int SelectIndex) {
  // Read before clear() below, which loses the current index.
  if (SelectIndex == -1)
    SelectIndex = currentIndex();
  FVisible.clear();
  FHash.clear();
  // Frees the old pseudo items, so pointers to them taken before a rebuild must not be used after
  // it.
  FDataAll.reset();
  FDataNone.reset();
  // Pseudo rows need identified data; for other lists dcoAll and dcoNone have no effect.
  if (FDataList && IsIDData()) {
    if (FOptions & dcoAll) {
      FDataAll = FDataList->NewItem();
      if (auto *all = dynamic_cast<TBasicIDProp *>(FDataAll.get())) {
        all->Clear();
        all->SetID(IDAll);
      }
      AddItem({TShownItem::skAll, -1, {}});
    }
    if (FOptions & dcoNone) {
      FDataNone = FDataList->NewItem();
      if (auto *none = dynamic_cast<TBasicIDProp *>(FDataNone.get()))
        none->SetID(IDNone);
      AddItem({TShownItem::skNone, -1, {}});
    }
  }
  if (FDataList) {
    const bool identified = IsIDData();
    for (int i = 0; i < FDataList->Count(); ++i) {
      auto *item = dynamic_cast<TBasicIDProp *>(FDataList->Items(i));
      AddItem({TShownItem::skRecord, i, identified && item ? item->ID() : TDataID()});
    }
  }
  {
    // Keeps the combo from reporting the passing index changes of clear and addItems. The block
    // ends before the final row is chosen.
    const QSignalBlocker block(this);
    clear();
    QStringList texts;
    for (int i = 0; i < FVisible.size(); ++i)
      texts << ItemText(i);
    addItems(texts);
  }
  // Must return here: with no rows the upper bound of the clamp below would be -1, under its lower
  // bound 0, which std::clamp does not allow.
  if (FVisible.isEmpty()) {
    setMaxVisibleItems(1);
    return;
  }
  // With 5 rows, index 9 becomes 4 and -1 becomes 0.
  SetComboItemIndex(this, std::clamp(SelectIndex, 0, static_cast<int>(FVisible.size()) - 1), 30);
}

// SelectData is looked up by address after the rebuild, so it has to be a record in the list, not
// a pseudo item. Null leaves the choice to the kept row number.
void TDataComboBox::UpdateData(TBasicProp *SelectData) {
  UpdateData(-1);
  if (SelectData) {
    const int index = IndexOfItem(SelectData);
    setCurrentIndex(index >= 0 ? index : (FVisible.isEmpty() ? -1 : 0));
  }
}

TBasicProp *TDataComboBox::SelectedData() const { return VisibleItem(currentIndex()); }

void TDataComboBox::SetSelectedData(TBasicProp *Value) {
  const int index = IndexOfItem(Value);
  if (index >= 0) {
    setCurrentIndex(index);
  } else {
    // Going through -1 makes the move to row 0 an index change even when row 0 was already
    // current.
    setCurrentIndex(-1);
    if (count() > 0)
      setCurrentIndex(0);
  }
  ClearTextSelection();
}

TDataID TDataComboBox::SelectedDataID() const {
  if (!IsIDData())
    return {};
  const int current = currentIndex();
  if (current >= 0 && current < FVisible.size()) {
    const TShownItem &shown = FVisible[current];
    // Needs no lookup, so the identifier is returned even after its record has left the list. The
    // "none" row gives an empty one.
    return shown.Kind == TShownItem::skAll ? IDAll : shown.ID;
  }
  // Without a current row, typed text counts if it equals a caption exactly. Captions have no line
  // number, so "2: Jazz" does not find "Jazz".
  if (isEditable()) {
    const QString typed = currentText();
    for (int i = 0; i < FVisible.size(); ++i)
      if (CaptionOf(VisibleItem(i)) == typed)
        return FVisible[i].Kind == TShownItem::skAll ? IDAll : FVisible[i].ID;
  }
  return {};
}

// Tries the pseudo rows first, as FHash does not hold them, then the identifier, then the list's
// default item if AutoSelectDefault is on. Failing all, the null at the end selects the first row.
void TDataComboBox::SetSelectedDataID(const TDataID &Value) {
  if (Value.isEmpty() && FDataNone) {
    SetSelectedData(static_cast<TBasicProp *>(FDataNone.get()));
    return;
  }
  if (Value == IDAll && FDataAll) {
    SetSelectedData(static_cast<TBasicProp *>(FDataAll.get()));
    return;
  }
  if (const auto found = FHash.constFind(Value); found != FHash.constEnd() && VisibleItem(*found)) {
    setCurrentIndex(*found);
    ClearTextSelection();
    return;
  }
  if (AutoSelectDefault && FDataList) {
    auto *def = dynamic_cast<TBasicProp *>(FDataList->GetDefault());
    if (def && IndexOfItem(def) >= 0) {
      SetSelectedData(def);
      return;
    }
  }
  SetSelectedData(nullptr);
}

void TDataComboBox::SelectFirst() {
  if (count() > 0)
    setCurrentIndex(0);
}

// The combo is the timer's context, so the call is dropped if the combo is destroyed first. A
// combo that is not editable has no line edit and ignores it.
void TDataComboBox::SetText(const QString &AText) {
  QTimer::singleShot(0, this, [this, AText] {
    if (QLineEdit *edit = lineEdit()) {
      edit->setText(AText);
      edit->setCursorPosition(0);
      edit->deselect();
    }
  });
}

void TDataComboBox::ClearTextSelection() {
  QTimer::singleShot(0, this, [this] {
    if (QLineEdit *edit = lineEdit()) {
      edit->setCursorPosition(0);
      edit->deselect();
    }
  });
}
