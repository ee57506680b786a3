#pragma once

// Edits limited to the length of the text column they fill (TextColumnChars), counted as the
// server counts it, in characters (code points), not in UTF-16 units as QLineEdit::setMaxLength
// counts: a name of letters outside the basic plane fits up to the column's length as well.

#include <QList>
#include <QString>

#include <utility>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

/// Typing past the column's length is refused; a paste keeps what fits, up to its last whole
/// character. A column of no known length leaves the edit as it is.
void LimitToColumn(QLineEdit *Edit, const QString &Column);
/// The same for an editable combo box's edit.
void LimitToColumn(QComboBox *Combo, const QString &Column);
/// LimitToColumn on the window's edits by object name and column: a QLineEdit, an editable combo
/// box, or a widget around one QLineEdit (a path edit).
void LimitToColumns(QWidget *Window, const QList<std::pair<QString, QString>> &EditsAndColumns);
/// The same for a text of several lines: what goes past the column's length is taken back.
void LimitToColumn(QPlainTextEdit *Edit, const QString &Column);
