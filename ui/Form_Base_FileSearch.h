#pragma once

// The extended search of the music base: the saved search templates on the left, the conditions
// of the chosen template on the right, and the search with that template over the whole base or
// only over the partitions that the partition tree had selected. The window edits
// Data().BaseSearchTemplateList in place; the template file is written when the main window saves
// its state. One window per run, shown and hidden; it never waits for anything: ShowSearch shows
// or raises it and returns, and the result window answers through a callback. Main thread only.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QKeyEvent;
class QPushButton;
class QSplitter;
class QToolBar;
class TBasePartition;
class TBasePartitions;
class TBaseSearchTemplate;
class TFormBaseSearchResult;
class TKZListView;

/// What a key of the search window does. One table (KeyCommand) drives both the handlers and the
/// key line of the tool buttons' hints.
enum class TFileSearchCommand {
  None,
  Search,
  Close,
  TemplateAdd,
  TemplateDelete,
  TemplateEdit,
  ParamAdd,
  ParamEdit,
  ParamDelete,
  ParamClear,
  ParamUp,
  ParamDown,
};

/// Where a key is pressed: anywhere in the window (checked first), the template list, the
/// condition list.
enum class TFileSearchKeyPlace { Form, Templates, Params };

class TFormBaseFileSearch : public QWidget {
  Q_OBJECT
public:
  /// Shows the window (made on the first call as a window of AOwner) with copies of the
  /// partitions, or, when it is visible already, only brings it to the front (the partitions of
  /// the first call stay). Returns at once.
  static TFormBaseFileSearch *ShowSearch(QWidget *AOwner, const QList<TBasePartition *> &APartitions);
  /// The window while it exists.
  static TFormBaseFileSearch *Instance();
  /// Closes its result window and frees the window, which saves its state: before the settings
  /// write their files.
  static void FreeInstance();

  /// The command of a key at a place; None for keys that do nothing.
  static TFileSearchCommand KeyCommand(TFileSearchKeyPlace APlace, int AKey, Qt::KeyboardModifiers AModifiers);
  /// The key text of a command's hint ("Ctrl + Del"); empty when no key runs it.
  static QString KeyText(TFileSearchCommand ACommand);

  explicit TFormBaseFileSearch(QWidget *AOwner);
  ~TFormBaseFileSearch() override;

  /// The template whose conditions are listed; none without a selected row.
  TBaseSearchTemplate *CurrentTemplate() const { return FCurrentTemplate; }
  /// The partitions of the search (owned copies; the archive stays the archive).
  const TBasePartitions *Partitions() const { return FPartitions.get(); }
  /// The result window of the last search while it is open.
  TFormBaseSearchResult *ResultWindow() const { return FResultWindow; }
  /// Runs a command as its key or button does.
  void RunCommand(TFileSearchCommand ACommand);

  QWidget *Panel_Template = nullptr;
  QToolBar *ToolBar_Template = nullptr;
  QAction *ToolButton_Template_Add = nullptr;
  QAction *ToolButton_Template_Delete = nullptr;
  QAction *ToolButton_Template_Edit = nullptr;
  TKZListView *ListView_Template = nullptr;
  QSplitter *Splitter = nullptr;
  QWidget *Panel_Field = nullptr;
  QToolBar *ToolBar_Param = nullptr;
  QAction *ToolButton_Param_Up = nullptr;
  QAction *ToolButton_Param_Down = nullptr;
  QAction *ToolButton_Param_Add = nullptr;
  QAction *ToolButton_Param_Delete = nullptr;
  QAction *ToolButton_Param_Clear = nullptr;
  QAction *ToolButton_Param_Edit = nullptr;
  TKZListView *ListView_Param = nullptr;
  QWidget *Panel_Buttons = nullptr;
  QCheckBox *Check_Partition = nullptr;
  QPushButton *Button_Search = nullptr;

  void ToolButton_Template_AddClick();
  void ToolButton_Template_DeleteClick();
  void ToolButton_Template_EditClick();
  void ToolButton_Param_UpClick();
  void ToolButton_Param_DownClick();
  void ToolButton_Param_AddClick();
  void ToolButton_Param_DeleteClick();
  void ToolButton_Param_ClearClick();
  void ToolButton_Param_EditClick();
  void Button_SearchClick();

  /// Row count of the template list, repaint, SelectTemplate.
  void UpdateTemplates();
  /// Row count of the condition list.
  void UpdateParams();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  bool CheckTemplate(bool AShowWarning);
  void SelectTemplate();
  void AddKeyHints();
  void CreateParamColumns();
  /// The template name the user typed, trimmed; empty after a warning or a cancel.
  bool AskTemplateName(QString &AName);
  void SettingsLoad();
  void SettingsSave();

  std::unique_ptr<TBasePartitions> FPartitions;
  TBaseSearchTemplate *FCurrentTemplate = nullptr;  // an item of Data().BaseSearchTemplateList
  QPointer<TFormBaseSearchResult> FResultWindow;
};
