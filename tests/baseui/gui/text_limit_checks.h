#pragma once

// An edit of a text column driven as a user drives it, by keys and a paste: it holds up to the
// column's length in characters as the server counts them, whichever letters they are.

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace talvenor::test {

/// Chars times Unit.
inline QString repeatedText(const QString &Unit, qsizetype Chars) {
  QString text;
  for (qsizetype i = 0; i < Chars; ++i)
    text += Unit;
  return text;
}

/// A key that types Text (one character, outside the basic plane too) into the focused widget.
inline void typeCharacter(QWidget *Widget, const QString &Text) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, Text);
  QApplication::sendEvent(Widget, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, Text);
  QApplication::sendEvent(Widget, &release);
}

/// Pastes Text by the paste keys.
inline void pasteText(QWidget *Widget, const QString &Text) {
  QApplication::clipboard()->setText(Text);
  QTest::keySequence(Widget, QKeySequence::Paste);
}

/// The letters the cases are spelled in: one UTF-16 unit, a precomposed accented one, one
/// outside the basic plane (two units, one character to the column).
inline const QList<std::pair<const char *, QString>> &textUnits() {
  static const QList<std::pair<const char *, QString>> units{{"ASCII", QStringLiteral("a")},
                                                             {"accented", QStringLiteral("\u00e9")},
                                                             {"outside the basic plane", QStringLiteral("\U0001D11E")}};
  return units;
}

/// Text of the edit (a QLineEdit or a QPlainTextEdit).
inline QString editText(QWidget *Edit) {
  if (auto *line = qobject_cast<QLineEdit *>(Edit))
    return line->text();
  return static_cast<QPlainTextEdit *>(Edit)->toPlainText();
}

/// Drives the edit of a column of Chars characters with each letter of textUnits: a paste
/// longer than the column keeps what fits, whole characters only (a letter with its combining
/// mark is kept or left whole); a key past the column's end, or typed before the text, changes
/// nothing; a key typed after one is deleted fits again.
inline void expectEditHoldsItsColumn(QWidget *Edit, qsizetype Chars) {
  Edit->setFocus();
  // A text of several lines wraps: its start and end are the document's.
  const Qt::KeyboardModifier whole = qobject_cast<QLineEdit *>(Edit) ? Qt::NoModifier : Qt::ControlModifier;
  const auto clear = [Edit] {
    QTest::keySequence(Edit, QKeySequence::SelectAll);
    QTest::keyClick(Edit, Qt::Key_Delete);
    ASSERT_EQ(editText(Edit), QString());
  };
  for (const auto &[kind, unit] : textUnits()) {
    SCOPED_TRACE(kind);
    clear();
    const QString full = repeatedText(unit, Chars);
    pasteText(Edit, repeatedText(unit, Chars + 3));
    EXPECT_EQ(editText(Edit), full);
    typeCharacter(Edit, unit);
    EXPECT_EQ(editText(Edit), full);
    QTest::keyClick(Edit, Qt::Key_Home, whole);
    typeCharacter(Edit, QStringLiteral("z"));
    EXPECT_EQ(editText(Edit), full);
    QTest::keyClick(Edit, Qt::Key_End, whole);
    QTest::keyClick(Edit, Qt::Key_Backspace);
    EXPECT_EQ(editText(Edit), repeatedText(unit, Chars - 1));
    typeCharacter(Edit, unit);
    EXPECT_EQ(editText(Edit), full);
    // The last character that would fit is a letter with its combining mark: left whole.
    clear();
    pasteText(Edit, repeatedText(unit, Chars - 1) + QStringLiteral("e\u0301"));
    EXPECT_EQ(editText(Edit), repeatedText(unit, Chars - 1));
  }
  clear();
}

}  // namespace talvenor::test
