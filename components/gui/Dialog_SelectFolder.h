#pragma once

#include <QDialog>
#include <QPersistentModelIndex>
#include <QPointer>

class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class QWidget;
class TIniFile32;

/// The program's own folder picker: a tree of the file system's folders with an editable path.
/// Main thread only.
class TDialogSelectFolder : public QDialog {
  Q_OBJECT

public:
  /// `owner` (may be null) is the control the picker centres over and names its settings section after.
  explicit TDialogSelectFolder(QWidget *owner);
  ~TDialogSelectFolder() override;

  bool AllowEdit() const { return allowEdit_; }
  void SetAllowEdit(bool value);
  /// The selected folder; empty without a selection.
  QString Folder() const;
  /// Selects the folder, or its nearest existing parent.
  void SetFolder(const QString &value);
  bool Recurse() const;
  void SetRecurse(bool value);
  bool ShowRecurse() const { return showRecurse_; }
  void SetShowRecurse(bool value);
  QString Title() const;
  void SetTitle(const QString &value);

  /// Modal; true when closed with OK.
  bool Execute();
  bool HasSelection() const;
  /// Whether a folder can be chosen: not a file, and an existing folder (or a network path "//...").
  static bool IsSelectable(const QString &path);
  /// "owner.DialogSelectFolder", or "DialogSelectFolder" without a named owner.
  QString DefaultSection() const;
  void SettingsLoad(TIniFile32 &iniFile, const QString &iniSection);
  void SettingsSave(TIniFile32 &iniFile, const QString &iniSection);

  void Button_CreateFolderClick();
  void Button_OkClick();
  /// Starts renaming the selected folder in place (with `AllowEdit` and a selection). A folder the
  /// picker did not just create is renamed on disk only after the user agrees.
  void RenameSelected();
  /// Renames the folder at `index` to `newName` once the user agrees (no question for the folder
  /// this picker just created).
  void ConfirmRename(const QPersistentModelIndex &index, const QString &newName);

  QLabel *Label_Title = nullptr;
  QLineEdit *Edit_Folder = nullptr;
  QTreeView *Tree_Folder = nullptr;
  QCheckBox *Check_DoubleClick = nullptr;
  QCheckBox *Check_Recurse = nullptr;
  QWidget *Panel_Buttons = nullptr;
  QPushButton *Button_CreateFolder = nullptr;
  QPushButton *Button_Ok = nullptr;
  QPushButton *Button_Cancel = nullptr;

protected:
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Arrange();
  void Synchronise();
  void SelectPath(const QString &path);

  QFileSystemModel *model_ = nullptr;  // child of the dialog
  QPointer<QWidget> owner_;
  /// A folder's name editor is open.
  bool IsNaming() const;
  /// Opens the name editor again on the folder Create made when a model update closed it.
  void ResumeNaming();

  QString createdFolder_;  // the folder Create just made: renaming it asks nothing
  QString namingFolder_;   // that folder while its name editor should be open
  bool allowEdit_ = true;
  bool showRecurse_ = false;
};
