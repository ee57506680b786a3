/*
 * Builds and fills one tab page per tag, and copies what the user edited back into the tag
 * objects. CreatePageControl must run before the other methods have anything to work on; ToEditors
 * then loads values from the tags and FromEditors stores them. The parallel vectors in each page
 * link an edit box to its value type by position. The check box drives what is visible through
 * UpdateEditorState, while ApplyReadOnly decides what can be changed.
 */
#include "media/gui/TagPages.h"

#include "components/gui/KZButtonEdits.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <memory>

TTagPages::TTagPages(TTagData &AData, QTabWidget *APageControl) : FData(AData), FPageControl(APageControl) {}

void TTagPages::CreatePageControl() {
  // The page records go first because they hold plain pointers to widgets that the loop below
  // deletes.
  FPages.clear();
  while (FPageControl->count() > 0) {
    // Removing a tab does not free its page: the page goes here.
    const std::unique_ptr<QWidget> page(FPageControl->widget(0));
    FPageControl->removeTab(0);
  }
  for (int i = 0; i < FData.Tags().Count(); ++i) {
    Page page;
    page.tag = FData.Tags().Items(i);
    page.tab = new QWidget(FPageControl);
    FPageControl->addTab(page.tab, TagTypeCaption(page.tag->TagType));
    CreateEditors(page);
    FPages.push_back(std::move(page));
    // Runs only after the push, since it looks the page up in FPages by index.
    UpdateEditorState(i);
  }
}

void TTagPages::CreateEditors(Page &APage) {
  auto *grid = new QGridLayout(APage.tab);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setColumnMinimumWidth(0, 100);
  grid->setColumnMinimumWidth(2, 100);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  // Two heading rows plus the value rows: five values give 5 / 2 + 3 = 5, so the values fill rows
  // 2 to 4 and the stretch goes to row 5.
  const int rows = int(APage.tag->TagValues.Items().size()) / 2 + 3;
  for (int row = 0; row < rows; ++row)
    grid->setRowMinimumHeight(row, row == 1 ? 10 : 25);

  APage.check = new QCheckBox(TagTypeCaption(APage.tag->TagType), APage.tab);
  grid->addWidget(APage.check, 0, 0, 1, 4);
  APage.bevel = new QFrame(APage.tab);
  APage.bevel->setFrameShape(QFrame::HLine);
  APage.bevel->setFrameShadow(QFrame::Sunken);
  grid->addWidget(APage.bevel, 1, 0, 1, 4);

  int cell = 0;
  for (const auto &value : APage.tag->TagValues.Items()) {
    auto *label = new QLabel(TagValueCaption(value->ValueType()), APage.tab);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *edit = new QLineEdit(APage.tab);
    // Cell 3, for example, lands in row 3 with its label in column 2 and its box in column 3.
    const int row = 2 + cell / 2, column = (cell % 2) * 2;
    grid->addWidget(label, row, column);
    grid->addWidget(edit, row, column + 1);
    APage.editors.emplace_back(label, edit);
    APage.types.push_back(value->ValueType());
    ++cell;
  }
  grid->setRowStretch(rows, 1);
  ApplyReadOnly(APage);
  // The page is not in FPages yet, so the current size is the index it will get. The handler keeps
  // this index and not a reference, because the record is moved into the vector afterwards.
  const int index = int(FPages.size());
  QObject::connect(APage.check, &QCheckBox::toggled, APage.check, [this, index] { UpdateEditorState(index); });
}

void TTagPages::UpdateEditorState(int APage) {
  const Page &page = FPages.at(size_t(APage));
  const bool checked = page.check->isChecked();
  const int tab = FPageControl->indexOf(page.tab);
  const QString caption = TagTypeCaption(page.tag->TagType);
  if (tab >= 0)
    FPageControl->setTabText(tab, checked ? caption + QStringLiteral(" *") : caption);
  page.bevel->setVisible(checked);
  for (const auto &[label, edit] : page.editors) {
    label->setVisible(checked);
    edit->setVisible(checked);
  }
}

void TTagPages::SetReadOnly(bool AValue) {
  FReadOnly = AValue;
  for (const Page &page : FPages)
    ApplyReadOnly(page);
}

void TTagPages::ApplyReadOnly(const Page &APage) {
  // A tag kind this program only reads is disabled whoever looks at it.
  const bool writable = !APage.tag->ReadOnly;
  APage.check->setEnabled(writable && !FReadOnly);
  for (const auto &[label, edit] : APage.editors) {
    edit->setEnabled(writable);
    if (writable)
      SetEditReadOnly(edit, FReadOnly);
  }
}

void TTagPages::ToEditors(const QString &AFileName) {
  for (size_t i = 0; i < FPages.size(); ++i) {
    Page &page = FPages[i];
    const int tab = FPageControl->indexOf(page.tab);
    const bool visible = page.tag->IsVisible(AFileName);
    if (tab >= 0)
      FPageControl->setTabVisible(tab, visible);
    if (!visible)
      continue;
    // An exception ends the filling of this page only: its later boxes also keep their text, and
    // the loop goes on with the next page.
    try {
      page.check->setChecked(page.tag->TagExists);
      for (size_t v = 0; v < page.editors.size(); ++v)
        page.editors[v].second->setText(page.tag->GetStrValue(page.types[v]));
    } catch (const std::exception &) {
      // A value that cannot be shown leaves its box as it was.
    }
    // Called explicitly because toggled is not emitted when the check state stays the same.
    UpdateEditorState(int(i));
  }
}

void TTagPages::FromEditors() {
  for (Page &page : FPages) {
    page.tag->TagExists = page.check->isChecked();
    for (size_t v = 0; v < page.editors.size(); ++v)
      page.tag->SetStrValue(page.types[v], page.editors[v].second->text());
  }
}

// Returns null when the page has no value of this type; a page index out of range throws.
QLineEdit *TTagPages::Edit(int APage, TTagValueType AType) const {
  const Page &page = FPages.at(size_t(APage));
  for (size_t v = 0; v < page.types.size(); ++v)
    if (page.types[v] == AType)
      return page.editors[v].second;
  return nullptr;
}
