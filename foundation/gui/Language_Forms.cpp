/*
 * Carries language texts into Qt widgets and keeps the language menus in step. A bridge object
 * without state maps property names to the fitting Qt setters and getters and leaves the rest to
 * the plain property functions of Language_Functions. Translating a form installs that bridge
 * first, hands the form to the language manager, and captions the language menus last, so that
 * their own caption wins over one from a language file. A click on a menu item changes the locale
 * and then takes the same path for the open windows. Qt's own texts follow through two translators
 * held by one static object.
 */
#include "foundation/gui/Language_Forms.h"

#include "foundation/Language_Functions.h"
#include "foundation/Language_Locale.h"
#include "foundation/gui/VCL_Functions.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTranslator>
#include <QTreeWidget>

namespace {

// Empty parts are dropped before counting: "a;;b" gives two parts, and "b" goes to item 1, so an
// empty part cannot be used to skip an item.
QStringList listParts(const QString &value) { return value.split(QLatin1Char(';'), Qt::SkipEmptyParts); }

/// The tab widget and index of a tab page, or null.
QTabWidget *tabOf(QObject *target, int *index) {
  // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the grandparent of
  // a page. If either cast fails the target is no tab page.
  auto *page = qobject_cast<QWidget *>(target);
  auto *stack = page ? qobject_cast<QStackedWidget *>(page->parentWidget()) : nullptr;
  auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
  if (tabs)
    *index = tabs->indexOf(page);
  // indexOf gives -1 for a widget that is not a page. `*index` is meaningful only when the result
  // is not null.
  return tabs && *index >= 0 ? tabs : nullptr;
}

// Depth first, each parent before its children: a tree A(A1, A2), B gives A, A1, A2, B. The parts
// of an Items value are numbered in this order.
void flatTreeItems(QTreeWidgetItem *item, QList<QTreeWidgetItem *> &out) {
  for (int i = 0; i < item->childCount(); ++i) {
    out << item->child(i);
    flatTreeItems(item->child(i), out);
  }
}

QList<QTreeWidgetItem *> flatTree(QTreeWidget *tree) {
  QList<QTreeWidgetItem *> out;
  flatTreeItems(tree->invisibleRootItem(), out);
  return out;
}

QAbstractItemModel *headerModel(QObject *target) {
  // Any item view qualifies, list widgets included. Null also stands for a view that has no model.
  auto *view = qobject_cast<QAbstractItemView *>(target);
  return view ? view->model() : nullptr;
}

// The same choice by property name and widget class is made in each method, so a name or class
// added to one usually has to be added to the others. Names are compared in lower case.
class WidgetBridge final : public TLanguagePropertyBridge {
public:
  bool SetProperty(QObject *target, const QString &property, const QString &value) override {
    const QString p = property.toLower();
    auto *widget = qobject_cast<QWidget *>(target);
    if (p == QLatin1String("caption")) {
      // The order of the casts matters. A tab page, menu, group box, button or label is also a
      // QWidget, and would take the text as its window title if the general case came before the
      // special ones.
      int index = -1;
      if (QTabWidget *tabs = tabOf(target, &index)) {
        tabs->setTabText(index, value);
        return true;
      }
      if (auto *menu = qobject_cast<QMenu *>(target))
        return menu->setTitle(value), true;
      if (auto *box = qobject_cast<QGroupBox *>(target))
        return box->setTitle(value), true;
      if (auto *button = qobject_cast<QAbstractButton *>(target))
        return button->setText(value), true;
      if (auto *label = qobject_cast<QLabel *>(target))
        return label->setText(value), true;
      if (auto *action = qobject_cast<QAction *>(target))
        return action->setText(value), true;
      if (widget)
        return widget->setWindowTitle(value), true;
    } else if (p == QLatin1String("hint")) {
      if (widget)
        return widget->setToolTip(value), true;
      if (auto *action = qobject_cast<QAction *>(target))
        return action->setToolTip(value), true;
    } else if (p == QLatin1String("texthint")) {
      if (auto *edit = qobject_cast<QLineEdit *>(target))
        return edit->setPlaceholderText(value), true;
    } else if (p == QLatin1String("items")) {
      // Only items that exist are replaced: "a;b;c" on a combo box of two items sets both and
      // drops "c", while "a" alone leaves the second item as it was.
      const QStringList parts = listParts(value);
      if (auto *combo = qobject_cast<QComboBox *>(target)) {
        for (int i = 0; i < parts.size() && i < combo->count(); ++i)
          combo->setItemText(i, parts[i]);
        // True says that the target was of the right kind, even when no part found an item.
        return true;
      }
      if (auto *list = qobject_cast<QListWidget *>(target)) {
        for (int i = 0; i < parts.size() && i < list->count(); ++i)
          list->item(i)->setText(parts[i]);
        return true;
      }
      if (auto *tree = qobject_cast<QTreeWidget *>(target)) {
        // Only column 0 of a node gets the new text; further columns keep theirs.
        const QList<QTreeWidgetItem *> items = flatTree(tree);
        for (int i = 0; i < parts.size() && i < items.size(); ++i)
          items[i]->setText(0, parts[i]);
        return true;
      }
    } else if (p == QLatin1String("lines")) {
      if (auto *edit = qobject_cast<QPlainTextEdit *>(target)) {
        // The whole text is split, patched and written back, so surplus lines survive: "one",
        // "two", "three" with the value "A;B" become "A", "B", "three". Setting the text anew also
        // resets the undo history.
        QStringList lines = edit->toPlainText().split(QLatin1Char('\n'));
        const QStringList parts = listParts(value);
        for (int i = 0; i < parts.size() && i < lines.size(); ++i)
          lines[i] = parts[i];
        edit->setPlainText(lines.join(QLatin1Char('\n')));
        return true;
      }
    } else if (p == QLatin1String("columns")) {
      if (QAbstractItemModel *model = headerModel(target)) {
        const QStringList parts = listParts(value);
        for (int i = 0; i < parts.size() && i < model->columnCount(); ++i)
          model->setHeaderData(i, Qt::Horizontal, parts[i]);
        return true;
      }
    }
    // Reached for unknown names and also when a known name met a class that its branch does not
    // handle. The property goes on in its original spelling, not in lower case.
    return SetPlainLanguageProperty(target, property, value);
  }

  // Uses the same order of casts as SetProperty, so the caption read is the one that a write would
  // replace. Joined list values are built in TextProperties instead.
  QString GetText(QObject *target, const QString &property) override {
    const QString p = property.toLower();
    if (p == QLatin1String("caption")) {
      int index = -1;
      if (QTabWidget *tabs = tabOf(target, &index))
        return tabs->tabText(index);
      if (auto *menu = qobject_cast<QMenu *>(target))
        return menu->title();
      if (auto *box = qobject_cast<QGroupBox *>(target))
        return box->title();
      if (auto *button = qobject_cast<QAbstractButton *>(target))
        return button->text();
      if (auto *label = qobject_cast<QLabel *>(target))
        return label->text();
      if (auto *action = qobject_cast<QAction *>(target))
        return action->text();
      if (auto *widget = qobject_cast<QWidget *>(target))
        return widget->windowTitle();
    }
    if (p == QLatin1String("hint")) {
      if (auto *widget = qobject_cast<QWidget *>(target))
        return widget->toolTip();
      if (auto *action = qobject_cast<QAction *>(target))
        return action->toolTip();
    }
    return PlainLanguageText(target, property);
  }

  // Answers by the class of the target, not by whether a text is set. Tab pages need no test of
  // their own here because they are widgets.
  bool HasProperty(QObject *target, const QString &property) override {
    const QString p = property.toLower();
    if (p == QLatin1String("caption") || p == QLatin1String("hint"))
      return qobject_cast<QWidget *>(target) || qobject_cast<QAction *>(target);
    if (p == QLatin1String("items"))
      return qobject_cast<QComboBox *>(target) || qobject_cast<QListWidget *>(target) ||
             qobject_cast<QTreeWidget *>(target);
    if (p == QLatin1String("lines"))
      return qobject_cast<QPlainTextEdit *>(target) != nullptr;
    if (p == QLatin1String("columns"))
      return headerModel(target) != nullptr;
    if (p == QLatin1String("texthint"))
      return qobject_cast<QLineEdit *>(target) != nullptr;
    return HasPlainLanguageProperty(target, property);
  }

  QList<std::pair<QString, QString>> TextProperties(QObject *target) override {
    QList<std::pair<QString, QString>> out;
    const auto add = [&](const char *name, const QString &text) { out.append({QString::fromLatin1(name), text}); };
    if (qobject_cast<QWidget *>(target) || qobject_cast<QAction *>(target)) {
      // Empty captions and hints are left out, whereas the text and list entries below are added
      // even when empty.
      if (const QString caption = GetText(target, QStringLiteral("Caption")); !caption.isEmpty())
        add("Caption", caption);
      if (const QString hint = GetText(target, QStringLiteral("Hint")); !hint.isEmpty())
        add("Hint", hint);
    }
    if (auto *edit = qobject_cast<QLineEdit *>(target))
      add("Text", edit->text());
    if (auto *combo = qobject_cast<QComboBox *>(target)) {
      QStringList items;
      for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
      add("Items", items.join(QLatin1Char(';')));
    }
    if (auto *list = qobject_cast<QListWidget *>(target)) {
      QStringList items;
      for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
      add("Items", items.join(QLatin1Char(';')));
    }
    if (auto *tree = qobject_cast<QTreeWidget *>(target)) {
      QStringList items;
      for (QTreeWidgetItem *item : flatTree(tree))
        items << item->text(0);
      add("Items", items.join(QLatin1Char(';')));
    }
    // The tests are not exclusive: a tree widget passes this one and the one above, and so adds
    // both Items and Columns.
    if (QAbstractItemModel *model = headerModel(target)) {
      QStringList columns;
      for (int i = 0; i < model->columnCount(); ++i)
        columns << model->headerData(i, Qt::Horizontal).toString();
      add("Columns", columns.join(QLatin1Char(';')));
    }
    return out;
  }
};

/// Qt's texts that Qt's own translations lack (the file dialog's "Folder" of Qt 6, whose catalogue
/// still has it under an older context), from the language files: the key is "Qt." + the context
/// + "." + the English text.
class LanguageFileQtTexts : public QTranslator {
public:
  // No catalogue is ever loaded into this translator, so the inherited answer would be true, and
  // installTranslator would then not announce a language change for it.
  bool isEmpty() const override { return false; }
  QString translate(const char *context, const char *sourceText, const char *, int) const override {
    if (!context || !sourceText)
      return {};
    const QString key =
        QStringLiteral("Qt.") + QLatin1String(context) + QLatin1Char('.') + QString::fromUtf8(sourceText);
    const QString text = LangText(key);
    // LangText giving back the key counts as not found. The null string makes Qt ask the next
    // translator; returning the key would put it on the screen.
    return text == key ? QString() : text;
  }
};

/// Qt's own texts (file dialogs, standard buttons, context menus) in the program's language.
class QtTranslations {
public:
  /// Loads the translations of the current language when it changed; installing them makes
  /// every open Qt dialog take the new texts.
  void Follow() {
    const QLocale locale = LanguageQLocale();
    // `loaded_` is needed beside the comparison: the default `locale_` may equal the first
    // language asked for, and the first call would then load nothing.
    if (loaded_ && locale == locale_)
      return;
    loaded_ = true;
    locale_ = locale;
    // Both translators come out before the new choice, or a switch to English would leave the
    // former language in place. Removing one that was never installed does no harm.
    QCoreApplication::removeTranslator(&translator_);
    QCoreApplication::removeTranslator(&missing_);
    // English is the language Qt's texts are written in; no file is needed for it.
    if (locale.language() == QLocale::English)
      return;
    // Tries the full locale name before shorter ones, for German in Germany qt_de_DE before qt_de.
    // When no file is found, `missing_` is still installed below.
    if (translator_.load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      QCoreApplication::installTranslator(&translator_);
    // Installed last, asked first; it answers only what the language files name.
    QCoreApplication::installTranslator(&missing_);
  }

private:
  // Qt keeps only pointers to installed translators, so these two must live as long as they are
  // installed; the static object in FollowLanguageInQt sees to that.
  QTranslator translator_;
  LanguageFileQtTexts missing_;
  QLocale locale_;
  bool loaded_ = false;
};

}  // namespace

// Without an application object nothing is built or remembered, so a later call still does the
// whole load.
void FollowLanguageInQt() {
  if (!QCoreApplication::instance())
    return;
  static QtTranslations translations;
  translations.Follow();
}

// The bridge is registered by address and therefore static. Repeated calls register the same
// object again and skip the translators unless the language changed.
void InstallLanguageWidgetBridge() {
  static WidgetBridge bridge;
  SetLanguagePropertyBridge(&bridge);
  FollowLanguageInQt();
}

namespace {

// Mark set by SetLanguageMenu. It lets every language menu be found, while the language manager
// holds only the one registered last.
const char *const kLanguageMenuProperty = "talvenorLanguageMenu";

/// Every language menu of the open windows: the main window's and the profile manager's are one
/// menu to the user.
QList<QMenu *> languageMenus() {
  // A dialog with a parent is a top-level widget and also a descendant of its parent window, so
  // its menus turn up twice; the `contains` test keeps each once.
  QList<QMenu *> menus;
  for (QWidget *window : QApplication::topLevelWidgets())
    for (QMenu *menu : window->findChildren<QMenu *>())
      if (menu->property(kLanguageMenuProperty).toBool() && !menus.contains(menu))
        menus << menu;
  // The registered menu may belong to no top-level window, in which case the search above misses
  // it.
  if (auto *registered = qobject_cast<QMenu *>(LanguageManager().LanguageMenu.data());
      registered && !menus.contains(registered))
    menus << registered;
  return menus;
}

bool isCurrentLocale(const TLocale &locale) {
  return locale.Locale.compare(LanguageManager().Locale(), Qt::CaseInsensitive) == 0;
}

// The menu is captioned with the language in use: an empty caption leaves nothing in the menu bar to
// click, and the language's own name is what a reader of the other language looks for. A window's
// language file never captions it.
void showCurrentLanguage(QMenu *menu) {
  const TLocales &locales = LanguageManager().Locales();
  for (const auto &locale : locales)
    if (isCurrentLocale(locale))
      menu->setTitle(locale.Name);
  // An action without data reads as index 0, so the test for checkable items keeps plain actions
  // out. The range test covers an index from a longer list of locales.
  for (QAction *item : menu->actions())
    if (item->isCheckable() && item->data().toInt() >= 0 && item->data().toInt() < locales.size())
      item->setChecked(isCurrentLocale(locales[item->data().toInt()]));
}

void showCurrentLanguageInMenus() {
  for (QMenu *menu : languageMenus())
    showCurrentLanguage(menu);
}

}  // namespace

void TranslateForm(QWidget *form) {
  InstallLanguageWidgetBridge();
  LanguageManager().TranslateControl(form);
  // A form embedded in another window is translated but its controls are not adjusted here.
  if (form && form->isWindow())
    FixFormControls(form);
  // Must come after TranslateControl, which may have given the menu a caption from the language
  // file.
  if (form)
    for (QMenu *menu : form->findChildren<QMenu *>())
      if (menu->property(kLanguageMenuProperty).toBool())
        showCurrentLanguage(menu);
}

void TranslateOpenForms() {
  InstallLanguageWidgetBridge();
  for (QWidget *window : QApplication::topLevelWidgets())
    LanguageManager().TranslateControl(window);
  // Runs once after all windows are translated, and also reaches a registered menu outside them.
  showCurrentLanguageInMenus();
  ChangeLanguageMenuAlignment();
}

void ChangeLanguageMenuAlignment() {}

void ChooseMenuLanguage(int localeIndex) {
  const TLocales &locales = LanguageManager().Locales();
  if (localeIndex < 0 || localeIndex >= locales.size())
    return;
  // The locale has to change first: the translation and the menu ticks read the current one.
  LanguageManager().ChangeLocale(locales[localeIndex].Locale);
  TranslateOpenForms();
}

// May be called again for the same menu, which is then rebuilt. Null only clears the registration.
void SetLanguageMenu(QMenu *menu) {
  LanguageManager().LanguageMenu = menu;
  if (!menu)
    return;
  menu->setProperty(kLanguageMenuProperty, true);
  menu->clear();
  // Clearing the menu removes its actions but not their group, which is a separate child. The old
  // group goes before the new one is made, so the search cannot catch the new one, and deleteLater
  // lets a signal still passing through it finish.
  for (QActionGroup *old : menu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly))
    old->deleteLater();
  auto *group = new QActionGroup(menu);  // owned by the menu
  const TLocales &locales = LanguageManager().Locales();
  for (int i = 0; i < locales.size(); ++i) {
    QAction *item = menu->addAction(locales[i].Name);
    item->setCheckable(true);
    // The index into Locales() is what showCurrentLanguage reads back to tick the item.
    item->setData(i);
    // An action group is exclusive by default, which makes the checkable items behave as radio
    // items.
    item->setActionGroup(group);
    QObject::connect(item, &QAction::triggered, menu, [i] { ChooseMenuLanguage(i); });
  }
  showCurrentLanguage(menu);
  // Hides the menu's entry in the menu bar; the menu itself stays filled.
  menu->menuAction()->setVisible(locales.size() > 1);
  ChangeLanguageMenuAlignment();
}
