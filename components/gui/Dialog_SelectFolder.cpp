/*
 * Lets the user pick a folder from a tree, type its path, create one or rename one in place. The
 * tree's current index is the answer: Folder() reads it and Synchronise copies it to the path edit
 * and the OK button, so a typed path counts only once SelectPath has moved the tree there. A
 * rename runs from RenameSelected through the name editor and its delegate to ConfirmRename.
 * Create goes the same way, with createdFolder_ sparing the question and namingFolder_ letting
 * ResumeNaming reopen an editor that a model update closed.
 */
#include "components/gui/Dialog_SelectFolder.h"

#include "components/gui/MessageBox_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

/// The in-place editor of a folder's name: a confirmed name goes to the picker, which asks the user
/// before anything changes on disk.
class TFolderNameDelegate : public QStyledItemDelegate {
public:
  explicit TFolderNameDelegate(TDialogSelectFolder *dialog) : QStyledItemDelegate(dialog), dialog_(dialog) {}

  // Leaves the model untouched: the base version would write the name into it, and the writable
  // model would rename on disk at once. An empty or unchanged name ends here. The persistent index
  // follows the row if the model changes before the timer fires, and the call is dropped if the
  // dialog is gone by then.
  void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override {
    auto *edit = qobject_cast<QLineEdit *>(editor);
    const QString name = edit ? edit->text().trimmed() : QString();
    if (name.isEmpty() || name == index.data(Qt::EditRole).toString())
      return;
    // Asked once the editor has closed: a question box would take its focus and commit it again.
    QTimer::singleShot(0, dialog_, [dialog = dialog_, target = QPersistentModelIndex(index), name] {
      dialog->ConfirmRename(target, name);
    });
  }

private:
  TDialogSelectFolder *dialog_;
};

}  // namespace

TDialogSelectFolder::TDialogSelectFolder(QWidget *owner) : QDialog(owner), owner_(owner) {
  setObjectName(QStringLiteral("DialogSelectFolder"));
  setWindowTitle(QStringLiteral("Выбор каталога"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // The minimum width set next wins over the 334, so the dialog starts 350 wide.
  resize(334, 361);
  setMinimumWidth(350);

  Label_Title = new QLabel(this);
  Label_Title->setObjectName(QStringLiteral("Label_Title"));
  Label_Title->setContentsMargins(0, 10, 0, 5);
  Edit_Folder = new QLineEdit(this);
  Edit_Folder->setObjectName(QStringLiteral("Edit_Folder"));
  Edit_Folder->installEventFilter(this);

  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setReadOnly(false);  // a confirmed rename in the tree renames the folder on disk
  model_->setRootPath(QStringLiteral("/"));
  Tree_Folder = new QTreeView(this);
  Tree_Folder->setObjectName(QStringLiteral("Tree_Folder"));
  Tree_Folder->setModel(model_);
  // Column 0 holds the name; the model's further columns are hidden.
  for (int column = 1; column < model_->columnCount(); ++column)
    Tree_Folder->hideColumn(column);
  Tree_Folder->header()->hide();
  // No click or key opens the editor by itself; only the edit() call in RenameSelected does, and
  // that needs the model to be writable.
  Tree_Folder->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto *names = new TFolderNameDelegate(this);
  Tree_Folder->setItemDelegate(names);
  // The user ended the naming (Enter, Escape, leaving it): nothing more to name.
  connect(names, &QAbstractItemDelegate::closeEditor, this, [this] { namingFolder_.clear(); });
  // The model takes in a folder made a moment ago on its own time, and its update may close the
  // open name editor: the naming of that folder then starts again.
  for (auto signal : {&QFileSystemModel::rowsInserted, &QFileSystemModel::rowsRemoved})
    connect(model_, signal, this, [this] { QTimer::singleShot(0, this, [this] { ResumeNaming(); }); });
  // Deferred like the row signals, so that the tree is not touched while the model is still
  // changing. Several signals may queue several calls; the extra ones end at once when an editor
  // is open again.
  connect(model_, &QFileSystemModel::layoutChanged, this,
          [this] { QTimer::singleShot(0, this, [this] { ResumeNaming(); }); });
  Tree_Folder->setIndentation(19);
  Tree_Folder->setContextMenuPolicy(Qt::PreventContextMenu);
  Tree_Folder->installEventFilter(this);
  // Keys arrive at the tree but mouse events at its viewport, so both are filtered.
  Tree_Folder->viewport()->installEventFilter(this);
  SetTreeItemHeight(Tree_Folder, 18);
  // Must follow setModel, which gives the tree a new selection model.
  connect(Tree_Folder->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { Synchronise(); });
  // A rename changes the path of the current folder without moving the current index, so
  // currentChanged would not report it.
  connect(model_, &QFileSystemModel::fileRenamed, this, [this] { Synchronise(); });

  Check_DoubleClick = new QCheckBox(QStringLiteral("Выбор по двойному клику"), this);
  Check_DoubleClick->setObjectName(QStringLiteral("Check_DoubleClick"));
  Check_DoubleClick->hide();
  Check_Recurse = new QCheckBox(QStringLiteral("С подкаталогами"), this);
  Check_Recurse->setObjectName(QStringLiteral("Check_Recurse"));

  Panel_Buttons = new QWidget(this);
  Panel_Buttons->setObjectName(QStringLiteral("Panel_Buttons"));
  auto *buttons = new QHBoxLayout(Panel_Buttons);
  buttons->setContentsMargins(0, 0, 0, 0);
  Button_CreateFolder = new QPushButton(QStringLiteral("Создать"), Panel_Buttons);
  Button_CreateFolder->setObjectName(QStringLiteral("Button_CreateFolder"));
  Button_Ok = new QPushButton(QStringLiteral("OK"), Panel_Buttons);
  Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
  Button_Cancel = new QPushButton(QStringLiteral("Отмена"), Panel_Buttons);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  // Push buttons in a dialog are auto-default otherwise, and Enter could then press Create or
  // Cancel when one of them has the focus.
  for (QPushButton *b : {Button_CreateFolder, Button_Ok, Button_Cancel})
    b->setAutoDefault(false);
  buttons->addWidget(Button_CreateFolder);
  buttons->addStretch(1);
  buttons->addWidget(Button_Ok);
  buttons->addWidget(Button_Cancel);
  connect(Button_CreateFolder, &QPushButton::clicked, this, &TDialogSelectFolder::Button_CreateFolderClick);
  connect(Button_Ok, &QPushButton::clicked, this, &TDialogSelectFolder::Button_OkClick);
  // A typed path can be taken as soon as it names a folder.
  connect(Edit_Folder, &QLineEdit::textEdited, this,
          [this](const QString &text) { Button_Ok->setEnabled(IsSelectable(text)); });
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Label_Title);
  layout->addWidget(Edit_Folder);
  layout->addWidget(Tree_Folder, 1);
  layout->addWidget(Check_DoubleClick);
  layout->addWidget(Check_Recurse);
  layout->addWidget(Panel_Buttons);
  auto *language = new TLanguage(this);
  language->Section = QStringLiteral("Dialog.SelectFolder");
  TranslateForm(this);
  Arrange();
  Synchronise();
}

TDialogSelectFolder::~TDialogSelectFolder() = default;

void TDialogSelectFolder::Arrange() {
  Check_Recurse->setVisible(showRecurse_);
  Label_Title->setVisible(!Label_Title->text().isEmpty());
  Button_CreateFolder->setVisible(allowEdit_);
}

void TDialogSelectFolder::SetAllowEdit(bool value) {
  allowEdit_ = value;
  Arrange();
}

void TDialogSelectFolder::SetShowRecurse(bool value) {
  showRecurse_ = value;
  Arrange();
}

QString TDialogSelectFolder::Title() const { return Label_Title->text(); }

void TDialogSelectFolder::SetTitle(const QString &value) {
  Label_Title->setText(value);
  Arrange();
}

bool TDialogSelectFolder::Recurse() const { return Check_Recurse->isChecked(); }

void TDialogSelectFolder::SetRecurse(bool value) { Check_Recurse->setChecked(value); }

bool TDialogSelectFolder::HasSelection() const { return Tree_Folder->currentIndex().isValid(); }

QString TDialogSelectFolder::Folder() const {
  const QModelIndex current = Tree_Folder->currentIndex();
  return current.isValid() ? model_->filePath(current) : QString();
}

// Opens the branches above the folder and makes it current, which brings Synchronise in through
// currentChanged. A path the model does not know leaves the selection as it was.
void TDialogSelectFolder::SelectPath(const QString &path) {
  const QModelIndex index = model_->index(path);
  if (!index.isValid())
    return;
  for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
    Tree_Folder->expand(parent);
  Tree_Folder->setCurrentIndex(index);
}

// An empty value or a lone backslash keeps the present selection and only scrolls to it.
void TDialogSelectFolder::SetFolder(const QString &value) {
  QString v = value == QLatin1String("\\") ? QString() : value;
  if (!v.isEmpty()) {
    v = TFileUtil::GetExistingFolder(v);
    // "/home/user/" becomes "/home/user", while the root "/" stays because of the size check.
    if (v.size() > 1 && v.endsWith(QLatin1Char('/')))
      v.chop(1);
    if (TFileUtil::FolderExists(v))
      SelectPath(v);
  }
  Tree_Folder->scrollTo(Tree_Folder->currentIndex());
  // Needed although SelectPath may have synchronised already: when the current index did not
  // change no signal came, and the edit would keep the typed text.
  Synchronise();
}

// The file test comes first, so it applies to network paths too. A path such as "//server/share"
// then passes without a check that it exists.
bool TDialogSelectFolder::IsSelectable(const QString &path) {
  if (path.isEmpty() || QFileInfo(path).isFile())
    return false;
  return path.startsWith(QLatin1String("//")) || TFileUtil::FolderExists(path);
}

// setText does not emit textEdited, so the OK button is set here explicitly.
void TDialogSelectFolder::Synchronise() {
  Edit_Folder->setText(Folder());
  Button_Ok->setEnabled(IsSelectable(Folder()));
}

bool TDialogSelectFolder::Execute() {
  const QString folder = Folder();
  // Drops text typed in an earlier run that never became the selection.
  Edit_Folder->setText(folder);
  Arrange();
  CenterOnOwner(this, owner_.data());
  return ShowModalNormalized(this) == QDialog::Accepted;
}

void TDialogSelectFolder::Button_OkClick() {
  // Folder() reads the tree, not the edit, so a typed folder has to be selected before it can be
  // accepted. "/home/user/../data/" is looked up as "/home/data".
  if (TFileUtil::FolderExists(Edit_Folder->text()))
    SelectPath(QDir::cleanPath(Edit_Folder->text()));
  if (HasSelection() && IsSelectable(Folder()))
    accept();
}

void TDialogSelectFolder::Button_CreateFolderClick() {
  if (!allowEdit_ || !HasSelection() || !TFileUtil::FolderExists(Folder()))
    return;
  QString base = Folder();
  // The root already ends with a slash; a second one would give "//New folder", which IsSelectable
  // takes for a network path.
  if (!base.endsWith(QLatin1Char('/')))
    base += QLatin1Char('/');
  const QString path = base + LangText(QStringLiteral("New folder"));
  QDir().mkpath(path);  // an existing folder of that name is simply used
  // The result of mkpath is not used: whether the folder is there now decides.
  if (!TFileUtil::FolderExists(path))
    return;
  // Cleaned, because ConfirmRename and ResumeNaming compare it with paths from the model. It is
  // set before the editor opens, so that the confirmed name finds it.
  createdFolder_ = QDir::cleanPath(path);
  SetFolder(path);
  RenameSelected();
  // Remembered only if an editor really opened; otherwise ResumeNaming would open one later, out
  // of the blue.
  if (IsNaming())
    namingFolder_ = createdFolder_;
}

// The tree's name editors are children of its viewport. A closed one is hidden first and deleted
// later, so only a visible one counts.
bool TDialogSelectFolder::IsNaming() const {
  const QList<QLineEdit *> editors = Tree_Folder->viewport()->findChildren<QLineEdit *>();
  return std::any_of(editors.begin(), editors.end(), [](const QLineEdit *e) { return e->isVisible(); });
}

void TDialogSelectFolder::ResumeNaming() {
  if (namingFolder_.isEmpty() || IsNaming())
    return;
  // The folder has vanished meanwhile: forgetting it ends the attempts.
  if (!TFileUtil::FolderExists(namingFolder_)) {
    namingFolder_.clear();
    return;
  }
  SelectPath(namingFolder_);
  // If the model does not find the folder yet, another one is still current and must not be opened
  // for naming. namingFolder_ stays set, so the next model update tries again.
  if (Folder() == namingFolder_)
    RenameSelected();
}

void TDialogSelectFolder::RenameSelected() {
  if (!allowEdit_ || !HasSelection())
    return;
  FocusControlSafe(this, Tree_Folder);
  Tree_Folder->edit(Tree_Folder->currentIndex());
}

void TDialogSelectFolder::ConfirmRename(const QPersistentModelIndex &index, const QString &newName) {
  // The index turns invalid when its row was removed between the closing of the editor and this
  // call.
  if (!allowEdit_ || !index.isValid())
    return;
  // Read before the question: events run while the box is open and the model may change, so
  // nothing after it relies on the index.
  const QString oldPath = model_->filePath(index);
  const bool created = QDir::cleanPath(oldPath) == createdFolder_;
  if (!created && !TMessageBox::YesNo(this, LangFormat(QStringLiteral("QuestionRenameFolder"), oldPath, newName)))
    return;
  // Renamed here rather than through the model, whose node of a folder made a moment ago may not
  // know its details yet; the model follows the disk.
  const QFileInfo old(oldPath);
  // A slash would move the folder instead of renaming it. When the rename fails, for instance
  // because the name is taken, the tree still shows the old name, as the model was never written
  // to. For "/home/user/New folder" and "Music", the rename runs inside "/home/user" and
  // "/home/user/Music" is selected afterwards.
  if (newName.contains(QLatin1Char('/')) || !old.dir().rename(old.fileName(), newName))
    return;
  // A successful rename ends the exemption, so the next one asks. A failed one returns earlier and
  // keeps it.
  createdFolder_.clear();
  SetFolder(old.dir().filePath(newName));
}

QString TDialogSelectFolder::DefaultSection() const {
  if (!owner_ || owner_->objectName().isEmpty())
    return QStringLiteral("DialogSelectFolder");
  return owner_->objectName() + QStringLiteral(".DialogSelectFolder");
}

// Gets the keys the focused control has left unhandled. Enter and Escape go through the buttons
// and not to QDialog.
void TDialogSelectFolder::keyPressEvent(QKeyEvent *event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::ControlModifier) {
    Button_Ok->click();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    Button_Cancel->click();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Button_Ok->click();  // nothing while no folder can be chosen (the button is off then)
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TDialogSelectFolder::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == Edit_Folder && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        key->modifiers() == Qt::NoModifier) {
      // The typed folder is chosen when it is one; otherwise the tree goes to its nearest parent
      // and the dialog stays for the user to see where.
      const bool typedFolder = IsSelectable(Edit_Folder->text());
      // Overwrites the edit through Synchronise, which is why the typed text was judged before.
      // With "/home/user/typo" typed and only "/home/user" existing, the tree and the edit go to
      // "/home/user" and OK is not pressed.
      SetFolder(Edit_Folder->text());
      if (typedFolder)
        Button_Ok->click();
      // Swallowed, or Enter would travel on to keyPressEvent and accept the parent folder just
      // shown.
      return true;
    }
    if (watched == Tree_Folder && key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
      RenameSelected();
      return true;
    }
  }
  if (watched == Tree_Folder->viewport() && event->type() == QEvent::MouseButtonDblClick)
    return true;  // a double click chooses nothing
  if (watched == Tree_Folder->viewport() && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
    // The event's position is relative to the viewport, as indexAt expects. A right click beside
    // the rows keeps the selection.
    const QModelIndex index = Tree_Folder->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
    if (index.isValid())
      Tree_Folder->setCurrentIndex(index);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
