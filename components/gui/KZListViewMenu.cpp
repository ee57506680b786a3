// The list view's context menu: a View submenu of its own, then the mirrored tool-bar commands.
#include "components/gui/KZListView.h"
#include "components/gui/KZPopupMenu.h"
#include "foundation/Language_Functions.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QToolBar>

void TKZListView::SetKZPopupMenu(TKZPopupMenu *menu) {
  if (popupMenu_ == menu)
    return;
  if (popupMenu_)
    disconnect(popupMenu_, nullptr, this, nullptr);
  popupMenu_ = menu;
  if (menu)
    connect(menu, &TKZPopupMenu::OnClose, this, [this](TKZPopupMenu *sender, bool) {
      // The mirrored shortcuts must not compete with the tool bar's while the menu is hidden.
      if (toolBar_)
        sender->ClearMenu(nullptr, true);
    });
}

void TKZListView::EnablePopup(QToolBar *toolBar, bool showColumnMenu, TKZPopupMenu *popupMenu) {
  if (!popupMenu) {
    if (!ownMenu_)
      ownMenu_ = new TKZPopupMenu(this);
    popupMenu = ownMenu_;
  }
  SetKZPopupMenu(popupMenu);
  toolBar_ = toolBar;
  if (viewMenu_) {
    // Enabled again: the previous View submenu gives way to the new one.
    viewMenu_->menuAction()->deleteLater();
    viewMenu_->deleteLater();
    if (viewSeparator_)
      viewSeparator_->deleteLater();
  }
  viewMenu_ = new QMenu(LangText(QStringLiteral("Menu_View")), popupMenu);
  auto add = [this](const char *key, const QKeySequence &keys, void (TKZListView::*slot)()) {
    QAction *action = viewMenu_->addAction(LangText(QString::fromLatin1(key)));
    action->setObjectName(QString::fromLatin1(key));
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetShortcut);  // the list handles these keys itself
    connect(action, &QAction::triggered, this, slot);
  };
  add("Menu_AutoSizeColumns", QKeySequence(Qt::CTRL | Qt::Key_J), &TKZListView::AutoSizeColumns);
  if (showColumnMenu)
    add("Menu_ModifyColumns", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_C), &TKZListView::ModifyColumns);
  add("Menu_ModifyFont", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F), &TKZListView::OnSelectFont);
  const QList<QAction *> actions = popupMenu->actions();
  QAction *first = actions.isEmpty() ? nullptr : actions.first();
  popupMenu->insertMenu(first, viewMenu_);
  viewSeparator_ = new QAction(popupMenu);
  viewSeparator_->setSeparator(true);
  popupMenu->insertAction(first, viewSeparator_);

  horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  // Qt refuses a unique connection to a lambda (and then makes none): enabling the menu again
  // replaces the one connection by hand.
  disconnect(headerMenuConnection_);
  headerMenuConnection_ =
      connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
              [this](const QPoint &pos) { PopupMenuAt(horizontalHeader()->mapToGlobal(pos), true); });
}

void TKZListView::PopupMenuAt(const QPoint &screenPos, bool isHeader) {
  if (!popupMenu_)
    return;
  if (toolBar_) {
    if (OnBeforeMenuPopup)
      OnBeforeMenuPopup(*this);
    if (isHeader)
      popupMenu_->ClearMenu(nullptr, false);
    else
      popupMenu_->FillMenu(toolBar_, nullptr, true, true);
  }
  if (OnPopupMenu)
    OnPopupMenu(*this, isHeader);
  popupMenu_->Popup(screenPos.x(), screenPos.y());
}

void TKZListView::contextMenuEvent(QContextMenuEvent *event) {
  if (!popupMenu_) {
    QTableView::contextMenuEvent(event);
    return;
  }
  PopupMenuAt(event->globalPos(), IsHeaderFromScreen(event->globalPos()));
}
