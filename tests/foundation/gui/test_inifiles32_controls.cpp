/*
 * Exercises TIniFile32 as a store for the state of Qt controls. A write call turns a control's
 * state into text under a section and key, and the matching read call puts it back. Most checks
 * disturb the control between the two, so that a read which did nothing would be noticed.
 * StringRead shows the stored text itself, which pins down the format as well as the round trip.
 * No file on disk is involved: the tests work on default-constructed objects, in one case filled
 * by LoadFromString.
 */
#include "foundation/IniFiles32.h"
#include "foundation/KZCrypt.h"
#include "foundation/gui/IniFiles32Gui.h"
#include "foundation/gui/VCL_Functions.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

/// A stand-in for the record combo box: it exposes its selection as the "SelectedID" property.
class IdCombo : public QComboBox {
  Q_OBJECT
  Q_PROPERTY(QString SelectedID READ id WRITE setId)
public:
  QString id() const { return currentText(); }
  // findText returns -1 for an id that is not in the list, so setting an unknown id clears the
  // selection.
  void setId(const QString &id) { setCurrentIndex(findText(id)); }
};

}  // namespace

TEST(IniControls, ControlsRoundTripThroughTheBuffer) {
  TIniFile32 ini;
  QCheckBox check;
  check.setChecked(true);
  QComboBox list;
  list.addItems({"Alpha", "Beta"});
  list.setCurrentIndex(1);
  QComboBox editable;
  editable.setEditable(true);
  editable.setEditText("typed");
  QSlider slider;
  slider.setRange(0, 100);
  slider.setValue(42);
  QWidget holder;
  QButtonGroup group;
  auto *r0 = new QRadioButton(&holder), *r1 = new QRadioButton(&holder);
  group.addButton(r0);
  group.addButton(r1);
  r1->setChecked(true);
  QAction item;
  item.setCheckable(true);
  item.setChecked(true);
  TShape shape;
  // Three different channel values make a swapped red and blue visible: the colour is stored as
  // $00030201, with blue 03 first, then green 02 and red 01.
  SetShapeColor(&shape, QColor(1, 2, 3));
  IdCombo ids;
  ids.addItems({"[ALL]", "id-7"});
  ids.setCurrentIndex(1);

  ini.CheckWrite("C", "Check", &check);
  ini.ComboWriteText("C", "List", &list);
  ini.ComboWriteIndex("C", "Index", &list);
  ini.ComboWriteText("C", "Edit", &editable);
  ini.TrackBarWrite("C", "Slider", &slider);
  ini.GroupWrite("C", "Group", &group);
  ini.MenuItemWrite("C", "Item", &item);
  ini.ShapeWrite("C", "Shape", &shape);
  ini.DataComboWriteID("C", "Record", &ids);
  EXPECT_EQ(ini.StringRead("C", "Check"), "True");
  EXPECT_EQ(ini.StringRead("C", "List"), "Beta");
  EXPECT_EQ(ini.StringRead("C", "Shape"), "$00030201");

  // Each control now gets a state other than the stored one, since the checks after the reads
  // would otherwise pass without any reading.
  check.setChecked(false);
  list.setCurrentIndex(0);
  editable.setEditText("");
  slider.setValue(0);
  // The button group is exclusive, so checking r0 also unchecks r1.
  r0->setChecked(true);
  item.setChecked(false);
  SetShapeColor(&shape, Qt::white);
  ids.setCurrentIndex(0);
  bool handled = false;
  // QAction emits triggered on activation but not from setChecked. The flag therefore proves that
  // MenuItemRead runs the item's handler, with checked being true, and does not just set the tick.
  QObject::connect(&item, &QAction::triggered, [&](bool checked) { handled = checked; });

  ini.CheckRead("C", "Check", &check);
  ini.ComboReadText("C", "List", &list);
  ini.ComboReadText("C", "Edit", &editable);
  ini.TrackBarRead("C", "Slider", &slider);
  ini.GroupRead("C", "Group", &group);
  ini.MenuItemRead("C", "Item", &item);
  ini.ShapeRead("C", "Shape", &shape);
  ini.DataComboReadID("C", "Record", &ids);
  EXPECT_TRUE(check.isChecked());
  EXPECT_EQ(list.currentIndex(), 1);
  EXPECT_EQ(editable.currentText(), "typed");
  EXPECT_EQ(slider.value(), 42);
  EXPECT_TRUE(r1->isChecked());
  EXPECT_TRUE(item.isChecked());
  EXPECT_TRUE(handled);
  EXPECT_EQ(GetShapeColor(&shape), QColor(1, 2, 3));
  EXPECT_EQ(ids.currentText(), "id-7");

  ini.StringWrite("C", "List", "beta");  // a drop-down list matches ignoring case
  list.setCurrentIndex(0);
  ini.ComboReadText("C", "List", &list);
  EXPECT_EQ(list.currentIndex(), 1);
  // A text that is in no item clears the selection: the index goes from 1 to -1 instead of staying
  // where it was.
  ini.StringWrite("C", "List", "Gamma");
  ini.ComboReadText("C", "List", &list);
  EXPECT_EQ(list.currentIndex(), -1);

  QCheckBox untouched;
  untouched.setChecked(true);
  ini.CheckRead("C", "Missing", &untouched);  // the control's state is the default
  EXPECT_TRUE(untouched.isChecked());
}

TEST(IniControls, EditsScrambledOrRelative) {
  TIniFile32 ini;
  QLineEdit edit;
  edit.setText("geheim");
  ini.EditWriteCrypt("DB", "Password", &edit);
  EXPECT_NE(ini.StringRead("DB", "Password"), "geheim");
  EXPECT_EQ(UnscrambleText(ini.StringRead("DB", "Password")), "geheim");
  // Writing a scrambled value has an effect beyond its own key: Private() must return true
  // afterwards.
  EXPECT_TRUE(ini.Private());
  edit.clear();
  ini.EditReadCrypt("DB", "Password", &edit, "");
  EXPECT_EQ(edit.text(), "geheim");

  edit.setText("/data/music/rock/");
  // The base folder is cut off before storing, so "/data/music/rock/" becomes "music/rock/".
  // Reading with another base puts that in front, which lets the stored folder move along with its
  // root.
  ini.EditWritePath("P", "Folder", &edit, "/data/");
  EXPECT_EQ(ini.StringRead("P", "Folder"), "music/rock/");
  edit.clear();
  ini.EditReadPath("P", "Folder", &edit, "/other/", "");
  EXPECT_EQ(edit.text(), "/other/music/rock/");

  QCheckBox notAnEdit;
  ini.EditRead("P", "Folder", &notAnEdit, "", false, "");  // other controls are left alone
  EXPECT_EQ(notAnEdit.text(), "");
}

TEST(IniControls, WindowStateAndOlderKeyNames) {
  TIniFile32 ini;
  // The position, size and page keys use the older underscore form, while the pin key already has
  // the dot. Reading has to accept both within one section.
  ini.LoadFromString("[Form]\nWin_Left=40\nWin_Top=50\nWin_Width=300\nWin_Height=200\nWin.PinPosition=True\n"
                     "Pages_PageIndex=1\n");
  QWidget form;
  form.resize(100, 100);
  QWidget pinPanel(&form);
  new QHBoxLayout(&pinPanel);
  ini.StateRead("Form", "Win", &form, {soAll}, &pinPanel, nullptr);
  EXPECT_EQ(form.pos(), QPoint(40, 50));
  EXPECT_EQ(form.size(), QSize(300, 200));
  QAbstractButton *pin = FindPinButton(&pinPanel);
  // The second search must return the same button, so looking for the pin button never adds
  // another one to the panel.
  EXPECT_EQ(pin, FindPinButton(&pinPanel));
  EXPECT_TRUE(pin->isChecked());
  EXPECT_EQ(pin->objectName(), "Button_PinButton");

  form.move(70, 80);
  // Writing uses the dotted names only. After the move, Win.Left holds 70 while Win_Left still
  // says 40.
  ini.StateWrite("Form", "Win", &form, {soAll}, &pinPanel);
  EXPECT_EQ(ini.StringRead("Form", "Win.Left"), "70");
  EXPECT_EQ(ini.StringRead("Form", "Win_Left"), "40");  // the older key stays in the file
  EXPECT_EQ(ini.StringRead("Form", "Win.Width"), "300");
  EXPECT_EQ(ini.StringRead("Form", "Win.PinPosition"), "True");
  EXPECT_EQ(ini.StringRead("Form", "Win.State"), "0");

  QWidget sized;
  sized.resize(10, 10);
  // With no stored size the widget keeps its own 10 by 10.
  ini.StateRead("Form", "Missing", &sized, {soSize});
  EXPECT_EQ(sized.size(), QSize(10, 10));

  QTabWidget pages;
  pages.addTab(new QWidget, "a");
  pages.addTab(new QWidget, "b");
  // Pages_PageIndex is the older name of this value; the write further down produces the name
  // ending in .ActivePageIndex.
  ini.ActivePageRead("Form", "Pages", &pages, 0);
  EXPECT_EQ(pages.currentIndex(), 1);
  // The page is still 1 from the read before, so reaching 0 shows that a missing key applies the
  // given default rather than leaving the control alone.
  ini.ActivePageRead("Form", "Other", &pages, 0);
  EXPECT_EQ(pages.currentIndex(), 0);
  ini.ActivePageWrite("Form", "Other", &pages);
  EXPECT_EQ(ini.StringRead("Form", "Other.ActivePageIndex"), "0");
}

TEST(IniControls, FontsThroughTheirStoredForm) {
  TIniFile32 ini;
  QFont font("DejaVu Sans", 11);
  font.setItalic(true);
  // The font is spread over several keys that begin with the given name, for example "List" plus
  // "Style". The style is written as a set in brackets.
  ini.FontWrite("F", "List", FontDataOf(font, clMaroon));
  EXPECT_EQ(ini.StringRead("F", "ListStyle"), "[fsItalic]");
  // Starting from the default font and black means that the family, size, italics and maroon
  // checked below have to come from the stored keys.
  TFontData data = FontDataOf(QFont(), clBlack);
  ini.FontRead("F", "List", data);
  QFont back;
  ApplyFontData(back, data);
  EXPECT_EQ(back.family(), "DejaVu Sans");
  EXPECT_EQ(back.pointSize(), 11);
  EXPECT_TRUE(back.italic());
  EXPECT_FALSE(back.bold());
  EXPECT_EQ(data.Color, clMaroon);
}

#include "test_inifiles32_controls.moc"
