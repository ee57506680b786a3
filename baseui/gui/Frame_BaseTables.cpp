/*
 * Builds one list frame and one tree node for each entry of TableOrder, and keeps the node, the
 * stacked panel and the list frame in step. Each node carries the pointer of its frame, and each
 * frame knows its node, so a choice can start from either side. A change of the current node runs
 * through Tree_TableChange to DisplayFrame, which brings the frame to the front and reloads its
 * rows; ShowFrame and SelectTable enter the same path from code. SettingsLoad ends by choosing a
 * table, so it has to follow the construction of the frames.
 */
#include "baseui/gui/Frame_BaseTables.h"

#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QStackedLayout>
#include <QTreeWidget>

// Artist has to stay first and the list must not be empty: SelectTable falls back to the first
// frame built from it.
const QList<TBaseTableType> TFrameBaseTables::TableOrder = {
    tblArtist, tblAlbum, tblComposer, tblTextAuthor, tblProducer, tblStyle,   tblMood,
    tblRate,   tblTempo, tblType,     tblInfo,       tblFade,     tblCountry, tblSex,
};

namespace {
// Serves both as the object name and as the suffix of the ini section, so a new value would leave
// the stored widths and choice unread.
const QString kName = QStringLiteral("FrameBaseTables");
constexpr int kDefaultLeftWidth = 200;
}  // namespace

TFrameBaseTables::TFrameBaseTables(QWidget *AOwner) : QWidget(nullptr) {
  setObjectName(kName);
  EmbedForm(this, AOwner, alClient);

  Splitter_Table = new QSplitter(Qt::Horizontal, this);
  Splitter_Table->setObjectName(QStringLiteral("Splitter_Table"));
  Splitter_Table->setChildrenCollapsible(false);
  Tree_Table = new QTreeWidget(Splitter_Table);
  Tree_Table->setObjectName(QStringLiteral("Tree_Table"));
  Tree_Table->setHeaderHidden(true);
  Tree_Table->setRootIsDecorated(false);
  Tree_Table->setIndentation(19);
  Tree_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Tree_Table->setMinimumWidth(10);
  Panel_Table_Right = new QWidget(Splitter_Table);
  Panel_Table_Right->setObjectName(QStringLiteral("Panel_Table_Right"));
  Panel_Table_Right->setMinimumWidth(10);
  // AddFrame casts this panel's layout to QStackedLayout, so it must be in place before the first
  // frame is added.
  new QStackedLayout(Panel_Table_Right);
  Splitter_Table->setStretchFactor(1, 1);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Splitter_Table);

  for (TBaseTableType table : TableOrder)
    AddFrame(table);

  auto *language = new TLanguage(this);
  language->Section = QStringLiteral("Base.Frame.BaseTables");
  language->OnAfterLoadLanguage = [this](TLanguage *) { LanguageAfterLoadLanguage(); };
  TranslateForm(this);
  SetTreeItemHeight(Tree_Table, 18);
  Splitter_Table->setSizes({FLeftWidth, std::max(10, width() - FLeftWidth)});
  // Only a drag of the handle emits this signal, so FLeftWidth keeps the width the user chose and
  // not one that came from setSizes.
  connect(Splitter_Table, &QSplitter::splitterMoved, this, [this] { FLeftWidth = Splitter_Table->sizes().value(0); });
  // A mouse press makes the node current before it selects it: the change names the node to show.
  connect(Tree_Table, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem *current) { Tree_TableChange(current); });
}

TFrameBaseTables::~TFrameBaseTables() = default;

void TFrameBaseTables::AddFrame(TBaseTableType Table) {
  auto *frame = new TFrameBaseDataList(Panel_Table_Right, Table);
  static_cast<QStackedLayout *>(Panel_Table_Right->layout())->addWidget(frame);
  frame->OnDataChanged = [this](TBaseTableType changed) { DoDataChange(changed); };
  auto *node = new QTreeWidgetItem(Tree_Table, {TBaseTableType::GetCaption(Table)});
  // The pointer goes in as void and FrameOfNode casts it back to the same class; both places must
  // name the same type.
  node->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(frame)));
  frame->TreeNode = node;
  Frames.append(frame);
  FrameHash.insert(Table, frame);
}

// Qt keeps the current item and the selection apart: a node can be current without being selected,
// and then this is false.
bool TFrameBaseTables::HasSelection() const {
  return Tree_Table->currentItem() && Tree_Table->currentItem()->isSelected();
}

TFrameBaseDataList *TFrameBaseTables::SelectedFrame() const {
  return HasSelection() ? FrameOfNode(Tree_Table->currentItem()) : nullptr;
}

void TFrameBaseTables::ShowFrame(TFrameBaseDataList *Frame) {
  if (!Frame)
    return;
  // setCurrentItem emits the change only when the current item really differs. For a node that is
  // already current, the selection and the display are done directly below.
  if (Tree_Table->currentItem() != Frame->TreeNode) {
    Tree_Table->setCurrentItem(Frame->TreeNode);  // the tree's change event shows it
    return;
  }
  Frame->TreeNode->setSelected(true);
  DisplayFrame(Frame);
}

void TFrameBaseTables::DisplayFrame(TFrameBaseDataList *Frame) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  static_cast<QStackedLayout *>(Panel_Table_Right->layout())->setCurrentWidget(Frame);
  for (TFrameBaseDataList *frame : Frames)
    frame->setVisible(frame == Frame);
  // The rows are read on every display, so a frame that was hidden shows the present records when
  // it comes back.
  Frame->UpdateFrame();
  QApplication::restoreOverrideCursor();
}

TFrameBaseDataList *TFrameBaseTables::FrameOfNode(const QTreeWidgetItem *Node) {
  return Node ? static_cast<TFrameBaseDataList *>(Node->data(0, Qt::UserRole).value<void *>()) : nullptr;
}

void TFrameBaseTables::Tree_TableChange(QTreeWidgetItem *Current) {
  // The node is null when the tree loses its current item; the frame shown last then stays.
  if (TFrameBaseDataList *frame = FrameOfNode(Current))
    DisplayFrame(frame);
}

void TFrameBaseTables::SelectTable(const QString &TableName) {
  TFrameBaseDataList *frame = FrameHash.value(TBaseTableType::Parse(TableName));
  ShowFrame(frame ? frame : Frames.first());
}

void TFrameBaseTables::UpdateFrame() {
  if (TFrameBaseDataList *frame = SelectedFrame())
    frame->UpdateFrame();
}

void TFrameBaseTables::DoDataChange(TBaseTableType Table) {
  if (OnDataChange)
    OnDataChange(Table);
}

void TFrameBaseTables::LanguageAfterLoadLanguage() {
  for (TFrameBaseDataList *frame : Frames)
    frame->CreateColumns();
}

void TFrameBaseTables::SettingsLoad(const QString &Section) {
  const QString section = Section + QLatin1Char('.') + kName;
  for (TFrameBaseDataList *frame : Frames)
    frame->SettingsLoad(section);
  TIniFile32 *ini = SettingsPtr() ? SettingsPtr()->IniFile_User : nullptr;
  int left = kDefaultLeftWidth;
  QString selected;
  if (ini) {
    // The frame fills its page whatever the stored position and size say; they are kept for peers.
    left = ini->IntegerRead(section, QStringLiteral("Left_Width"), kDefaultLeftWidth);
    selected = ini->StringRead(section, QStringLiteral("Selected_Data"), QString());
  }
  FLeftWidth = std::max(10, left);
  // The splitter may still be narrower than the stored width. With left 200 and a splitter of 100
  // the total becomes 210 and the sizes 200 and 10; with 800 they are 200 and 600.
  const int total = std::max(Splitter_Table->width(), left + 10);
  Splitter_Table->setSizes({FLeftWidth, std::max(10, total - FLeftWidth)});
  // Comes last because it fills the chosen list, which by then has its own settings. Without an
  // ini file the name is empty.
  SelectTable(selected);
}

void TFrameBaseTables::SettingsSave(const QString &Section) {
  const QString section = Section + QLatin1Char('.') + kName;
  for (TFrameBaseDataList *frame : Frames)
    frame->SettingsSave(section);
  TIniFile32 *ini = SettingsPtr() ? SettingsPtr()->IniFile_User : nullptr;
  if (!ini)
    return;
  ini->StateWrite(section, this, TStateOptions{soPosition, soSize});
  ini->IntegerWrite(section, QStringLiteral("Left_Width"), FLeftWidth);
  // Without a selected node an empty name is stored.
  const TFrameBaseDataList *frame = SelectedFrame();
  ini->StringWrite(section, QStringLiteral("Selected_Data"),
                   frame ? TBaseTableType::GetTableName(frame->Table) : QString());
}
