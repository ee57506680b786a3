#pragma once

// The data object of a drag that the file list starts: one text, offered as UTF-8 text/plain
// only and rendered when a target asks for it. No file names travel with it, so a file manager
// taking the drop can never move or delete the audio files themselves.

#include <QMimeData>
#include <QString>
#include <QStringList>

class TDataObjectText : public QMimeData {
  Q_OBJECT
public:
  explicit TDataObjectText(const QString &Text);
  /// The lines, each followed by CR LF.
  explicit TDataObjectText(const QStringList &StringList);

  /// "text/plain" and "text/plain;charset=utf-8".
  QStringList formats() const override;
  bool hasFormat(const QString &MimeType) const override;
  /// The text held.
  const QString &Text() const { return FText; }

protected:
  /// The UTF-8 bytes for the two text types, nothing for any other.
  QVariant retrieveData(const QString &MimeType, QMetaType Type) const override;

private:
  QString FText;
};
