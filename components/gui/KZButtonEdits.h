#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;
class TDialogSelectFolder;
class TIniFile32;

enum TKZButtonEditIcon { beiFolder, beiFile, beiAudio, beiVideo, beiImage, beiMedia, beiExe, beiText, beiPlayList };

/// Makes an edit box read-only or editable again, greyed while read-only so that it is seen at once
/// not to take typing; its text can still be selected and copied.
void SetEditReadOnly(QLineEdit *edit, bool readOnly);

/// Called around a button edit's dialog with the text it will take; clearing `action` vetoes.
using TKZButtonEditEvent = std::function<void(QWidget &sender, QString &text, bool &action)>;

/// An edit box with an image button at its right edge that opens a dialog and puts the dialog's
/// answer into the box. Main thread only.
class TKZButtonEdit : public QWidget {
  Q_OBJECT

public:
  explicit TKZButtonEdit(QWidget *parent = nullptr);
  ~TKZButtonEdit() override;

  TKZButtonEditIcon ButtonIcon() const { return buttonIcon_; }
  virtual void SetButtonIcon(TKZButtonEditIcon value);
  const QString &DialogTitle() const { return dialogTitle_; }
  void SetDialogTitle(const QString &value) { dialogTitle_ = value; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  QString Text() const;
  void SetText(const QString &value);

  TKZButtonEditEvent OnAfterDialog;
  TKZButtonEditEvent OnBeforeDialog;
  std::function<void(TKZButtonEdit &)> OnChange;

  /// The dialog round: settings loaded, the dialog run between the two events, the answer taken.
  void ButtonClick();
  /// The section of the in-memory store: parent's name, ".", own name (own name alone without a named parent).
  QString DefaultSection() const;
  virtual void SettingsLoad(TIniFile32 &iniFile, const QString &iniSection);
  virtual void SettingsSave(TIniFile32 &iniFile, const QString &iniSection);

  QLineEdit *Edit() const { return edit_; }
  QToolButton *Button() const { return button_; }

protected:
  bool AfterDialogAllowed(QString &text);
  bool BeforeDialogAllowed(QString &text);
  /// Runs the dialog with `text`; true with the answer in `text`.
  virtual bool RunDialog(QString &text);
  void changeEvent(QEvent *event) override;

private:
  TKZButtonEditIcon buttonIcon_ = beiFolder;
  QString dialogTitle_;
  bool readOnly_ = false;
  QLineEdit *edit_;
  QToolButton *button_;
};

/// A button edit for paths: a file dialog, or the folder picker for `beiFolder`.
class TKZPathEdit : public TKZButtonEdit {
  Q_OBJECT

public:
  explicit TKZPathEdit(QWidget *parent = nullptr);
  ~TKZPathEdit() override;

  /// "caption|mask|caption|mask..."; empty: the icon's default filter.
  const QString &Filter() const { return filter_; }
  void SetFilter(const QString &value) { filter_ = value; }
  /// 1-based number of the chosen filter (0 = the first).
  int FilterIndex() const { return filterIndex_; }
  void SetFilterIndex(int value) { filterIndex_ = value; }
  /// The filter the file dialog offers.
  QString EffectiveFilter() const;
  /// The folder picker, made on first use and owned by the path edit.
  TDialogSelectFolder &FolderDialog();

  void SettingsLoad(TIniFile32 &iniFile, const QString &iniSection) override;
  void SettingsSave(TIniFile32 &iniFile, const QString &iniSection) override;

  /// The "caption|mask" pairs as file-dialog name filters.
  static QStringList NameFilters(const QString &filter);

protected:
  bool RunDialog(QString &text) override;

private:
  QString filter_;
  int filterIndex_ = 0;
  TDialogSelectFolder *folderDialog_ = nullptr;  // child of the path edit
};
