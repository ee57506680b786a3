#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

/// Asks for one line of text, optionally hidden as a password. Main thread only.
class TFormTextEdit : public QDialog {
  Q_OBJECT
public:
  /// True and the new text in AText when the user confirms; AText unchanged otherwise.
  static bool Execute(QWidget *AOwner, const QString &ATitle, const QString &AQuestion, QString &AText,
                      bool isPassword = false);

  explicit TFormTextEdit(QWidget *AOwner);

  /// The client width for a title: its width in the label's font + 20, kept between 300 and the
  /// screen width less 50 (96-dpi pixels scaled to the screen).
  int WidthForTitle(const QString &ATitle) const;
  /// The summed height of the visible controls.
  int ControlsHeight() const;

  QLabel *Label_Text = nullptr;
  QLineEdit *Edit_Text = nullptr;
  QWidget *Panel_Buttons = nullptr;
  QPushButton *Button_Ok = nullptr;
  QPushButton *Button_Cancel = nullptr;

protected:
  void showEvent(QShowEvent *event) override;

private:
  QPointer<QWidget> FOwner;
};
