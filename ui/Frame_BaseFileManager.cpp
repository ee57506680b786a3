/*
 * Puts the partition tree and the file list side by side and keeps them in step. A choice in the
 * tree reaches the list through two callbacks set at the end of the constructor, and the list
 * holds a pointer back to the tree; the destructor cuts both ways. Loading, saving and refreshing
 * are passed on to the two frames. The left width asked for is remembered apart from the width
 * shown, so narrowing the window limits the pane without forgetting the wish.
 */
#include "ui/Frame_BaseFileManager.h"

#include "base/BasePartition.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"
#include "ui/Frame_BasePartition.h"

#include "ui/Frame_BaseFileView.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

/// The narrowest a pane of the splitter may become through a stored width.
constexpr int kMinPane = 40;

QString ownSection(const QString &ASection) {
  return TIniFile32Common::Merge({ASection, QStringLiteral("FrameBaseFileManager")}, QStringLiteral("."));
}

}  // namespace

TFrameBaseFileManager::TFrameBaseFileManager(QWidget *AOwner) : QWidget(nullptr) {
  setObjectName(QStringLiteral("FrameBaseFileManager"));
  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  Splitter->setChildrenCollapsible(false);
  Panel_Left = new QWidget(Splitter);
  Panel_Left->setObjectName(QStringLiteral("Panel_Left"));
  Panel_Right = new QWidget(Splitter);
  Panel_Right->setObjectName(QStringLiteral("Panel_Right"));
  for (QWidget *panel : {Panel_Left, Panel_Right}) {
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  Splitter->addWidget(Panel_Left);
  Splitter->addWidget(Panel_Right);
  Splitter->setStretchFactor(0, 0);
  Splitter->setStretchFactor(1, 1);
  Splitter->setSizes({185, 600});
  // With a single handle its position is the left pane's width. Qt sends this signal for a moved
  // handle, not for setSizes, so a width limited by applyLeftWidth does not replace the one asked
  // for.
  connect(Splitter, &QSplitter::splitterMoved, this, [this](int APos) { FStoredLeftWidth = APos; });
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Splitter);

  FrameBasePartition = new TFrameBasePartition(Panel_Left);
  FrameBaseFile = new TFrameBaseFileView(Panel_Right);
  EmbedForm(this, AOwner, alClient);
  auto *language = new TLanguage(this);
  language->Section = QStringLiteral("Base.Frame.FileManager");
  TranslateForm(this);

  FrameBasePartition->OnLoadFiles = [this](const TBasePartitions &APartitions) {
    FrameBaseFile->LoadPartitions(APartitions);
  };
  FrameBasePartition->OnClearFiles = [this] { FrameBaseFile->Clear(); };
  FrameBaseFile->SetFrameBasePartition(FrameBasePartition);
}

TFrameBaseFileManager::~TFrameBaseFileManager() {
  // Either frame may go first: unlink them.
  FrameBasePartition->OnLoadFiles = nullptr;
  FrameBasePartition->OnClearFiles = nullptr;
  FrameBaseFile->SetFrameBasePartition(nullptr);
}

std::unique_ptr<TBasePartitions> TFrameBaseFileManager::GetSelectedPartitions() const {
  return FrameBasePartition->GetSelectedPartitions();
}

int TFrameBaseFileManager::LeftWidth() const {
  // A hidden splitter reports no usable sizes, so the remembered width stands in for them.
  return Splitter->isVisible() ? Splitter->sizes().value(0, FStoredLeftWidth) : FStoredLeftWidth;
}

void TFrameBaseFileManager::SetLeftWidth(int AValue) {
  FStoredLeftWidth = std::max(AValue, kMinPane);
  applyLeftWidth();
}

void TFrameBaseFileManager::applyLeftWidth() {
  const int total = Splitter->width();
  int left = FStoredLeftWidth;
  // Leaves the right pane its minimum: with 500 in all, a handle of 5 and 900 asked, the left gets
  // 455 and the right 40. When the splitter is too narrow for two minimum panes, as before the
  // first layout, the wish goes through unlimited. FStoredLeftWidth itself is not changed.
  if (total > 2 * kMinPane + Splitter->handleWidth())
    left = std::min(left, total - kMinPane - Splitter->handleWidth());
  Splitter->setSizes({left, std::max(total - left - Splitter->handleWidth(), kMinPane)});
}

void TFrameBaseFileManager::resizeEvent(QResizeEvent *AEvent) {
  QWidget::resizeEvent(AEvent);
  // The splitter keeps the left pane; a window made narrower must not push the list out.
  if (Splitter->sizes().value(0) != FStoredLeftWidth || !Splitter->isVisible())
    applyLeftWidth();
}

void TFrameBaseFileManager::SettingsLoad(const QString &ASection) {
  FrameBaseFile->SettingsLoad(ASection);
  FrameBasePartition->SettingsLoad(ASection);
  int width = DefaultLeftWidth;
  if (SettingsPtr() && Settings().IniFile_User)
    width = Settings().IniFile_User->IntegerRead(ownSection(ASection), QStringLiteral("Left_Width"), DefaultLeftWidth);
  SetLeftWidth(width);
}

void TFrameBaseFileManager::SettingsSave(const QString &ASection) {
  FrameBaseFile->SettingsSave(ASection);
  FrameBasePartition->SettingsSave(ASection);
  // Takes over the width on screen while the splitter is visible, so what is saved is what the
  // user last saw, even if a narrow window had limited it.
  FStoredLeftWidth = LeftWidth();
  if (SettingsPtr() && Settings().IniFile_User)
    Settings().IniFile_User->IntegerWrite(ownSection(ASection), QStringLiteral("Left_Width"), LeftWidth());
}

void TFrameBaseFileManager::UpdateFrame() {
  // A rebuilt tree whose selection moved to its new nodes has read the files already.
  const int loads = FrameBasePartition->LoadCount();
  FrameBasePartition->UpdateFrame();
  if (FrameBasePartition->LoadCount() == loads)
    FrameBaseFile->UpdateFrame();
}
