/*
 * Adds sex, country and comment rows to the name editor and moves them to and from an artist
 * record. The inherited run calls DataToControls before the window shows and ControlsToData after
 * OK, both virtual, so the base class drives this one. Each override checks the record's class
 * first, then lets the base handle the name, then treats its own fields.
 */
#include "baseui/gui/Form_Base_Artist.h"

#include "base/BaseArtist.h"
#include "base/BaseData.h"
#include "base/BaseTableType.h"
#include "baseui/gui/BaseUi_Data.h"
#include "baseui/gui/TextColumnEdit.h"
#include "components/gui/DataComboBox.h"
#include "foundation/DataObjects.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

TBaseArtist &asArtist(TBaseData &AData) {
  auto *artist = dynamic_cast<TBaseArtist *>(&AData);
  // Both overrides call this before anything else, so a wrong record raises while the controls and
  // the record are still untouched.
  if (!artist)
    throw EInvalidCast(QStringLiteral("Invalid class typecast: %1 is no TBaseArtist").arg(AData.ClassName()));
  return *artist;
}

/// The record takes over the combo's choice: the pseudo item (and no choice) clears it.
void takeChoice(TBaseData &Target, const TDataComboBox *Combo) {
  // Clearing first leaves nothing of the former reference behind, whether or not a new choice
  // follows.
  Target.Clear();
  if (Combo->IsDataSelected())
    Target.Assign(*Combo->SelectedData());
}

}  // namespace

TFormBaseArtist::TFormBaseArtist(QWidget *AOwner) : TFormBaseData(AOwner) {
  auto addRow = [this](int row, QLabel *&label, const char *name, const QString &caption, QWidget *editor) {
    label = new QLabel(caption, Panel_Object);
    label->setObjectName(QString::fromLatin1(name));
    label->setBuddy(editor);
    ObjectGrid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
    ObjectGrid->addWidget(editor, row, 1);
  };
  Combo_Sex = new TDataComboBox(Panel_Object);
  Combo_Sex->setObjectName(QStringLiteral("Combo_Sex"));
  Combo_Country = new TDataComboBox(Panel_Object);
  Combo_Country->setObjectName(QStringLiteral("Combo_Country"));
  Edit_Comment = new QPlainTextEdit(Panel_Object);
  Edit_Comment->setObjectName(QStringLiteral("Edit_Comment"));
  Edit_Comment->setMinimumHeight(56);
  // Tab moves on to the next control instead of typing a tab into the comment.
  Edit_Comment->setTabChangesFocus(true);
  LimitToColumn(Edit_Comment, QStringLiteral("Artist_Comment"));
  addRow(1, Label_Sex, "Label_Sex", QStringLiteral("Пол"), Combo_Sex);
  addRow(2, Label_Country, "Label_Country", QStringLiteral("Страна"), Combo_Country);
  addRow(3, Label_Comment, "Label_Comment", QStringLiteral("Комментарий"), Edit_Comment);
  ObjectGrid->setRowStretch(3, 1);
  resize(width(), 171 + 10);
  // Replaces the section the base constructor set and translates again, now that the three added
  // labels exist.
  SetSection(QStringLiteral("Base.Form.Artist"));

  Combo_Country->SetData(BaseDataListOf(tblCountry), dcoNone);
  Combo_Sex->SetData(BaseDataListOf(tblSex), dcoNone);
}

void TFormBaseArtist::DataToControls(TBaseData &AData) {
  TBaseArtist &artist = asArtist(AData);
  TFormBaseData::DataToControls(AData);
  Edit_Comment->setPlainText(artist.Comment.AsString());
  // The combos are refreshed before the IDs are selected, so the selection is made among the items
  // as they are now.
  Combo_Country->UpdateData(0);
  Combo_Sex->UpdateData(0);
  Combo_Country->SetSelectedDataID(artist.Country.ID());
  Combo_Sex->SetSelectedDataID(artist.Sex.ID());
}

void TFormBaseArtist::ControlsToData(TBaseData &AData) {
  TBaseArtist &artist = asArtist(AData);
  TFormBaseData::ControlsToData(AData);
  artist.Comment = Edit_Comment->toPlainText().trimmed();
  takeChoice(artist.Country, Combo_Country);
  takeChoice(artist.Sex, Combo_Sex);
}
