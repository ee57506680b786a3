/*
 * Carries one text as drag data under two MIME types. Both constructors reduce their input to a
 * single string; retrieveData hands it out, encoding it only for a type that hasFormat accepts.
 */
#include "baseui/DragDropText.h"

#include "foundation/Text_Functions.h"

namespace {
const QString TextPlain = QStringLiteral("text/plain");
const QString TextPlainUtf8 = QStringLiteral("text/plain;charset=utf-8");
}  // namespace

TDataObjectText::TDataObjectText(const QString &Text) : FText(Text) {}

TDataObjectText::TDataObjectText(const QStringList &StringList) : FText(StringsToText(StringList)) {}

// The type naming its charset comes first, for targets that take the first match.
QStringList TDataObjectText::formats() const { return {TextPlainUtf8, TextPlain}; }

bool TDataObjectText::hasFormat(const QString &MimeType) const {
  return MimeType.compare(TextPlain, Qt::CaseInsensitive) == 0 ||
         MimeType.compare(TextPlainUtf8, Qt::CaseInsensitive) == 0;
}

QVariant TDataObjectText::retrieveData(const QString &MimeType, QMetaType Type) const {
  if (!hasFormat(MimeType))
    return {};
  // Rendered on request: a drag that nobody takes never encodes its text.
  if (Type.id() == QMetaType::QString)
    return FText;
  return FText.toUtf8();
}
