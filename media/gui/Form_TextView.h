#pragma once

#include "foundation/Text_Functions.h"

#include <QDialog>

#include <functional>

class QGroupBox;
class QKeyEvent;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QWidget;

/// Shows a text (the text file of a spoken item, say), optionally saves it back to its file, and
/// offers a Next button that hands control to the caller. Main thread only.
class TTextViewForm : public QDialog {
  Q_OBJECT
public:
  /// The caller's Next: runs with the window as sender before the window closes.
  using TNextClick = std::function<void(QObject *sender)>;
  /// The caller's key handler for keys the window does not use; true when it took the key.
  using TKeyDown = std::function<bool(QKeyEvent *event)>;

  /// Shows a text. Modal: returns null once the window has closed; otherwise shows it on top and
  /// returns the window at once, which deletes itself when closed.
  static TTextViewForm *Execute(QWidget *AOwner, const QString &AText, TNextClick AOnNextClick = {},
                                TKeyDown AOnKeyDown = {}, bool Modal = true);
  /// Shows the lines of a list.
  static TTextViewForm *Execute(QWidget *AOwner, const QStringList &AText, TNextClick AOnNextClick = {},
                                TKeyDown AOnKeyDown = {}, bool Modal = true);
  /// Shows the text of a file; Save is offered with AllowSave when the file read whole as text.
  static TTextViewForm *ExecuteFile(QWidget *AOwner, const QString &AFileName, TNextClick AOnNextClick = {},
                                    TKeyDown AOnKeyDown = {}, bool AllowSave = false, bool Modal = true);

  explicit TTextViewForm(QWidget *AOwner);
  ~TTextViewForm() override;

  /// 8 to 38 points; the slider stands at 30 - size + 8.
  int FontSize() const;
  void SetFontSize(int ASize);
  /// Whether the shown file may be saved back (read whole as text, no NUL bytes, not .doc/.rtf).
  bool CanSave() const { return FCanSave; }
  /// Writes the shown text to the file in the encoding and line ends it was read with; false and
  /// a message to the user when that fails or the file is gone.
  bool Save();
  /// The message of the last failed Save, else empty.
  const QString &LastSaveError() const { return FLastSaveError; }

  QPlainTextEdit *RichEdit = nullptr;
  QGroupBox *Group_Font = nullptr;
  QSlider *TrackBar_FontSize = nullptr;
  QWidget *Panel_Buttons = nullptr;
  QPushButton *Button_Save = nullptr;
  QPushButton *Button_Ok = nullptr;
  QPushButton *Button_Cancel = nullptr;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  /// Null after a modal run (the window is gone), else the window.
  TTextViewForm *Show(const QString &AText, TNextClick AOnNextClick, TKeyDown AOnKeyDown, bool Modal);
  void LoadFile(const QString &AFileName);
  void ApplyFontSize();
  void NextClick();
  bool HandleKey(QKeyEvent *event);

  QString FFileName;
  TNextClick FOnNextClick;
  TKeyDown FOnKeyDown;
  bool FCanSave = false;
  TTextEncoding FEncoding = TTextEncoding::UTF8;
  bool FHasBOM = false;
  bool FCRLF = false;
  QString FLastSaveError;
};
