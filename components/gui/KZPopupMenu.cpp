/*
 * Builds menu items from a tool bar's actions and passes each click back to the action it came
 * from, so the commands themselves stay with the tool bar. Generated items carry a tag, and
 * clearing touches only tagged ones, which lets items added by hand share the same menu. The usual
 * order is fill, show, then the close signal, after which the owner may strip the shortcuts until
 * the next fill.
 */
#include "components/gui/KZPopupMenu.h"

#include <QKeySequence>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>

namespace {

const char *const kTagProperty = "tag";

QAction *newItem(QMenu *menu, const QAction *like) {
  auto *item = new QAction(menu);
  item->setProperty(kTagProperty, TKZPopupMenu::kGeneratedTag);
  if (like) {
    item->setText(like->text());
    item->setCheckable(like->isCheckable());
    item->setChecked(like->isChecked());
    item->setShortcut(like->shortcut());
    item->setActionGroup(like->actionGroup());
    item->setEnabled(like->isEnabled());
    item->setSeparator(like->isSeparator());
  }
  return item;
}

/// "[Ctrl+N, Insert]" on the second line of a hint gives the shortcut Ctrl+N.
QKeySequence shortcutFromHint(const QStringList &lines) {
  if (lines.size() < 2)
    return {};
  const QString line = lines.at(1);
  const int open = static_cast<int>(line.indexOf(QLatin1Char('[')));
  const int close = static_cast<int>(line.indexOf(QLatin1Char(']')));
  if (open < 0 || close < 0)
    return {};
  const int comma = static_cast<int>(line.indexOf(QLatin1Char(',')));
  // Only the first shortcut counts, so the text ends at a comma if there is one. Spaces are
  // removed next, which turns "Ctrl + N" into "Ctrl+N".
  const int end = comma >= 0 ? comma : close;
  QString text = line.mid(open + 1, end - open - 1).trimmed();
  text.remove(QLatin1Char(' '));
  return QKeySequence::fromString(text, QKeySequence::PortableText);
}

}  // namespace

TKZPopupMenu::TKZPopupMenu(QWidget *parent) : QMenu(parent) {}

bool TKZPopupMenu::IsGenerated(const QAction *action) {
  return action && action->property(kTagProperty).toInt() == kGeneratedTag;
}

void TKZPopupMenu::ClearMenu(QMenu *ownerItem, bool shortCutsOnly) {
  QMenu *target = ownerItem ? ownerItem : this;
  // The loop runs over a copy of the list, so removing actions from the menu does not disturb it.
  const QList<QAction *> actions = target->actions();
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    QAction *a = *it;
    if (!IsGenerated(a))
      continue;
    if (a->menu())
      ClearMenu(a->menu(), shortCutsOnly);
    if (shortCutsOnly) {
      a->setShortcut(QKeySequence());
    } else {
      target->removeAction(a);
      // The submenu is deleted before the item that refers to it, and both only when this menu
      // owns them; anything with another parent is merely taken out.
      if (a->menu() && a->menu()->parent() == target)
        delete a->menu();
      if (a->parent() == target || a->parent() == this)
        delete a;
    }
  }
}

void TKZPopupMenu::FillMenu(QToolBar *toolBar, QMenu *ownerItem, bool clear, bool hideInactive) {
  QMenu *target = ownerItem ? ownerItem : this;
  if (clear)
    ClearMenu(ownerItem, false);
  if (!toolBar)
    return;
  for (QAction *button : toolBar->actions()) {
    QWidget *widget = toolBar->widgetForAction(button);
    auto *toolButton = qobject_cast<QToolButton *>(widget);
    if (!button->isSeparator() && !toolButton)
      continue;  // not a tool button
    if (!button->isVisible() || (hideInactive && !button->isEnabled()))
      continue;
    // A separator is skipped at the top of the menu and directly after another one. This happens
    // when the buttons between two separators were left out as hidden or disabled.
    if (button->isSeparator()) {
      const QList<QAction *> existing = target->actions();
      if (existing.isEmpty() || existing.last()->isSeparator())
        continue;
    }
    QAction *item = newItem(target, nullptr);
    if (button->isSeparator()) {
      item->setSeparator(true);
    } else {
      const QString hint = button->toolTip().isEmpty() ? button->text() : button->toolTip();
      // Hints written with CR LF (or a lone CR) break lines too; no CR stays in a caption.
      const QStringList lines = hint.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")));
      item->setText(lines.value(0));
      const QKeySequence shortcut = shortcutFromHint(lines);
      if (!shortcut.isEmpty())
        item->setShortcut(shortcut);
      item->setIcon(button->icon());
    }
    item->setEnabled(button->isEnabled());
    bool clickable = !button->isSeparator();
    // A menu set on the button takes precedence over one set on its action.
    QMenu *dropDown = toolButton ? toolButton->menu() : nullptr;
    if (!dropDown)
      dropDown = button->menu();
    if (dropDown) {
      auto *sub = new QMenu(target);
      // Such a button has a command besides its arrow, but an item with a submenu only opens it.
      // The command therefore becomes the submenu's first entry, and clickable is cleared so that
      // the parent item is not connected as well.
      if (toolButton && toolButton->popupMode() == QToolButton::MenuButtonPopup) {
        QAction *self = newItem(sub, button);
        self->setText(item->text());
        self->setShortcut(item->shortcut());
        self->setIcon(QIcon());
        connect(self, &QAction::triggered, button, &QAction::trigger);
        sub->addAction(self);
        QAction *separator = newItem(sub, nullptr);
        separator->setSeparator(true);
        sub->addAction(separator);
        clickable = false;
      }
      emit dropDown->aboutToShow();  // lets the drop-down menu update itself
      for (QAction *entry : dropDown->actions()) {
        QAction *copy = newItem(sub, entry);
        copy->setIcon(entry->icon());
        // The copy triggers the original entry, so the handlers connected there run as if it had
        // been chosen itself.
        connect(copy, &QAction::triggered, entry, &QAction::trigger);
        sub->addAction(copy);
      }
      item->setMenu(sub);
    }
    if (clickable)
      connect(item, &QAction::triggered, button, &QAction::trigger);
    target->addAction(item);
  }
}

void TKZPopupMenu::Popup(int x, int y) {
  // exec waits until the menu is closed and returns null when it was dismissed, so OnClose comes
  // only after the choice has been made.
  QAction *chosen = exec(QPoint(x, y));
  emit OnClose(this, chosen == nullptr);
}
