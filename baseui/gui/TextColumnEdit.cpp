#include "baseui/gui/TextColumnEdit.h"

#include "base/BaseTextColumns.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QValidator>

namespace {

using talvenor::base::FitText;
using talvenor::base::TextChars;

/// Text of which the part up to Cursor was just put in, fitted to Chars: what was put in is cut
/// (at a whole character) before anything there already is.
QString fitInserted(const QString &Text, qsizetype &Cursor, qsizetype Chars) {
  if (Text.size() <= Chars || TextChars(Text) <= Chars)
    return Text;
  const QString after = Text.mid(Cursor);
  const qsizetype room = Chars - TextChars(after);
  if (room < 0) {
    Cursor = 0;
    return FitText(after, Chars);
  }
  const QString before = room == 0 ? QString() : FitText(Text.left(Cursor), room);
  Cursor = before.size();
  return before + after;
}

class TColumnTextValidator : public QValidator {
public:
  TColumnTextValidator(qsizetype Chars, QObject *Parent) : QValidator(Parent), FChars(Chars) {}

  State validate(QString &Input, int &Pos) const override {
    qsizetype cursor = Pos;
    Input = fitInserted(Input, cursor, FChars);
    Pos = int(cursor);
    return Acceptable;
  }

private:
  qsizetype FChars;
};

}  // namespace

void LimitToColumn(QLineEdit *Edit, const QString &Column) {
  const qsizetype chars = talvenor::base::TextColumnChars(Column);
  if (!Edit || chars <= 0)
    return;
  // Two UTF-16 units at most per character: the edit's own bound never refuses what fits.
  Edit->setMaxLength(int(qMin<qsizetype>(chars * 2, 32767)));
  Edit->setValidator(new TColumnTextValidator(chars, Edit));
}

void LimitToColumn(QComboBox *Combo, const QString &Column) {
  if (Combo && Combo->lineEdit())
    LimitToColumn(Combo->lineEdit(), Column);
}

void LimitToColumns(QWidget *Window, const QList<std::pair<QString, QString>> &EditsAndColumns) {
  for (const auto &[name, column] : EditsAndColumns) {
    auto *widget = Window->findChild<QWidget *>(name);
    if (auto *combo = qobject_cast<QComboBox *>(widget))
      LimitToColumn(combo, column);
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
      LimitToColumn(edit, column);
    else if (widget)
      LimitToColumn(widget->findChild<QLineEdit *>(), column);
  }
}

void LimitToColumn(QPlainTextEdit *Edit, const QString &Column) {
  const qsizetype chars = talvenor::base::TextColumnChars(Column);
  if (!Edit || chars <= 0)
    return;
  QObject::connect(Edit, &QPlainTextEdit::textChanged, Edit, [Edit, chars] {
    const QString text = Edit->toPlainText();
    if (text.size() <= chars || TextChars(text) <= chars)
      return;
    qsizetype cursor = Edit->textCursor().position();
    const QString fitted = fitInserted(text, cursor, chars);
    // Taking back what went past the end is one more change, which finds the text fitting.
    QTextCursor all(Edit->document());
    all.select(QTextCursor::Document);
    all.insertText(fitted);
    QTextCursor at(Edit->document());
    at.setPosition(int(qMin<qsizetype>(cursor, fitted.size())));
    Edit->setTextCursor(at);
  });
}
