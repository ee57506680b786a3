// The record combo box over real data lists: pseudo items, selection by record and by identifier.

#include "components/gui/DataComboBox.h"
#include "foundation/ColorUtil.h"
#include "foundation/DataLists.h"
#include "foundation/IniFiles32.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs a TDataComboBox over real lists: SetData attaches a list with its option flags, a selection
// is made by record, identifier or index, and the checks read it back through the combo. The combo
// doesn't own the list but goes on reading it, so the tests declare the list first to make it
// outlive the combo. A list may change while attached; UpdateData then rebuilds the rows. addColor
// hands its record to the list and returns a plain pointer, which is good until the list is
// cleared.
TColorProp *addColor(TPropList &list, const QString &id) {
  auto item = std::make_unique<TColorProp>();
  item->SetID(id);
  return static_cast<TColorProp *>(list.Add(std::move(item)));
}

/// A list whose default record is the one with the identifier "b".
class TListWithDefault : public TBasicIDPropList<TColorProp> {
public:
  // Searched for at each call, not remembered, so a reloaded list never yields an old record.
  TAbstractData *GetDefault() override { return FindByID(QStringLiteral("b")); }
};

QStringList shownTexts(const TDataComboBox &combo) {
  QStringList out;
  for (int i = 0; i < combo.count(); ++i)
    out << combo.itemText(i);
  return out;
}

TEST(DataComboBox, PseudoItemsComeFirstForIdentifiedData) {
  TBasicIDPropList<TColorProp> list;
  addColor(list, "a");
  addColor(list, "b");
  TDataComboBox combo;
  combo.SetData(&list, dcoAll | dcoNone);
  EXPECT_TRUE(combo.IsIDData());
  EXPECT_EQ(shownTexts(combo), (QStringList{"[ All ]", "[ None ]", "a", "b"}));
  // An empty identifier picks the none item and IDAll the all item, and both read back as the same
  // identifier.
  combo.SetSelectedDataID(TDataID());
  EXPECT_TRUE(combo.IsNoneSelected());
  EXPECT_EQ(combo.SelectedDataID(), TDataID());
  combo.SetSelectedDataID(IDAll);
  EXPECT_TRUE(combo.IsAllSelected());
  EXPECT_EQ(combo.SelectedDataID(), IDAll);
  combo.SetSelectedDataID("b");
  EXPECT_TRUE(combo.IsDataSelected());
  // Combo rows and list positions differ by the pseudo items: "b" is row 3 here but record 1 of
  // the list.
  EXPECT_EQ(combo.SelectedData(), list.Items(1));

  TBasicPropList<TBasicProp> plain;
  auto item = std::make_unique<TBasicProp>();
  item->FCaption = "plain";
  plain.Add(std::move(item));
  TDataComboBox plainCombo;
  // The same flags have no effect on records without identifiers.
  plainCombo.SetData(&plain, dcoAll | dcoNone);
  EXPECT_FALSE(plainCombo.IsIDData());
  EXPECT_EQ(shownTexts(plainCombo), QStringList{"plain"});
  EXPECT_EQ(plainCombo.SelectedDataID(), TDataID());
}

TEST(DataComboBox, SelectionFallsBackToTheDefaultOrTheFirstRecord) {
  TListWithDefault list;
  addColor(list, "a");
  addColor(list, "b");
  addColor(list, "c");
  TDataComboBox combo;
  combo.SetData(&list);
  // Starts from "c", so that landing on "b" shows a real fallback and not a selection left alone.
  combo.SetSelectedDataID("c");
  combo.SetSelectedDataID("unknown");
  EXPECT_EQ(combo.SelectedDataID(), TDataID("b"));
  combo.AutoSelectDefault = false;
  combo.SetSelectedDataID("c");
  combo.SetSelectedDataID("unknown");
  EXPECT_EQ(combo.currentIndex(), 0);
  combo.SetSelectedData(nullptr);
  EXPECT_EQ(combo.currentIndex(), 0);  // never an empty selection while there are items
  // A row past the end is brought back to the last one: 5 becomes 2 with three records.
  combo.UpdateData(5);
  EXPECT_EQ(combo.currentIndex(), 2);
  EXPECT_EQ(combo.maxVisibleItems(), 3);
  combo.UpdateData(list.Items(1));
  EXPECT_EQ(combo.currentIndex(), 1);
  combo.SetOptions(dcoLineNumbers);
  combo.UpdateData(-1);
  EXPECT_EQ(combo.itemText(2), "3: c");

  // With no records and no pseudo items there is nothing to fall back on, so the selection stays
  // empty.
  TBasicIDPropList<TColorProp> empty;
  TDataComboBox none;
  none.SetData(&empty);
  EXPECT_FALSE(none.HasSelection());
  EXPECT_EQ(none.SelectedDataID(), TDataID());
}

TEST(DataComboBox, TypedCaptionOfAnEditableComboNamesItsRecord) {
  TBasicIDPropList<TColorProp> list;
  addColor(list, "first");
  addColor(list, "second");
  TDataComboBox combo;
  combo.SetOwnerDraw(false);
  combo.setEditable(true);
  combo.SetData(&list);
  // Drops the selected row, leaving the typed text to name the record.
  combo.setCurrentIndex(-1);
  combo.lineEdit()->setText("second");
  EXPECT_EQ(combo.SelectedDataID(), TDataID("second"));
  // The whole caption has to match; a beginning of it names nothing.
  combo.lineEdit()->setText("secon");
  EXPECT_EQ(combo.SelectedDataID(), TDataID());
}

TEST(DataComboBox, AReloadedListIsReadAsItIsNowNeverThroughFreedRecords) {
  TBasicIDPropList<TColorProp> list;
  addColor(list, "a");
  addColor(list, "b");
  TDataComboBox combo;
  combo.SetData(&list, dcoNone);
  combo.SetSelectedDataID("b");
  // The list reloads (its records freed and made anew) before its owner calls UpdateData.
  list.Clear();
  addColor(list, "c");
  TColorProp *b = addColor(list, "b");
  b->Color = RGBColor(0, 0, 255);
  EXPECT_EQ(combo.SelectedDataID(), TDataID("b"));
  // The identifier leads to the new object, though the row was chosen while the old one existed.
  EXPECT_EQ(combo.SelectedData(), b);
  combo.resize(200, 24);
  combo.showPopup();  // paints every shown item from the list as it is now
  // grab renders the viewport at once, so the rows are really painted before the popup closes.
  const QImage popup = combo.view()->viewport()->grab().toImage();
  combo.hidePopup();
  EXPECT_FALSE(popup.isNull());
  // The rows are still those built before the reload: none, "a" and "b". No record is called "a"
  // now, so its row gives nullptr, and the new "c" has no row until UpdateData.
  EXPECT_EQ(combo.VisibleDataList(), (QList<TBasicProp *>{combo.VisibleItem(0), nullptr, b}));
  list.Clear();
  EXPECT_FALSE(combo.HasSelection());
  combo.UpdateData(-1);
  EXPECT_EQ(combo.count(), 1);  // only the none item is left

  // Without identifiers a row can be tied to its record by position alone.
  TBasicPropList<TBasicProp> plain;
  for (const char *caption : {"one", "two"}) {
    auto item = std::make_unique<TBasicProp>();
    item->FCaption = caption;
    plain.Add(std::move(item));
  }
  TDataComboBox byPosition;
  byPosition.SetData(&plain);
  byPosition.setCurrentIndex(1);
  plain.Clear();
  auto only = std::make_unique<TBasicProp>();
  only->FCaption = "only";
  plain.Add(std::move(only));
  EXPECT_EQ(byPosition.SelectedData(), nullptr);  // the second record is gone
  // Row 0 was built as "one", yet its text comes from the record now at position 0.
  EXPECT_EQ(byPosition.ItemText(0), "only");
}

TEST(DataComboBox, OwnerDrawingPaintsASwatchForColouredRecords) {
  TBasicIDPropList<TColorProp> list;
  TColorProp *red = addColor(list, "red");
  red->Color = RGBColor(255, 0, 0);
  TDataComboBox combo;
  combo.SetData(&list);
  combo.resize(200, 24);
  combo.showPopup();
  QWidget *view = combo.view()->viewport();
  const QImage image = view->grab().toImage();
  bool hasRed = false;
  // Looks through the left 30 columns, where the swatch is expected, and stops at the first pure
  // red pixel.
  for (int x = 0; x < 30 && !hasRed; ++x)
    for (int y = 0; y < image.height() && !hasRed; ++y)
      hasRed = image.pixelColor(x, y) == QColor(255, 0, 0);
  EXPECT_TRUE(hasRed);
  combo.hidePopup();
}

}  // namespace

TEST(DataComboBox, ChoiceIsKeptInTheIniFileByIdentifier) {
  TBasicIDPropList<TColorProp> list;
  addColor(list, "a");
  addColor(list, "b");
  TDataComboBox combo;
  combo.SetData(&list, dcoNone);
  combo.SetSelectedDataID("b");
  TIniFile32 ini;
  // Stores the identifier and not the row, which would be 2 here and would shift with the list or
  // the flags.
  ini.DataComboWriteID("Form", "Combo_Color", &combo);
  EXPECT_EQ(ini.StringRead("Form", "Combo_Color"), QStringLiteral("b"));

  TDataComboBox restored;
  restored.SetData(&list, dcoNone);
  // Begins on the none item, so finding "b" afterwards proves that the value came from the
  // settings.
  restored.SetSelectedDataID(TDataID());
  ini.DataComboReadID("Form", "Combo_Color", &restored);
  EXPECT_EQ(restored.SelectedData(), list.Items(1));
}
