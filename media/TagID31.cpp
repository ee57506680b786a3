#include "media/TagKinds.h"
#include "media/MediaContent.h"

#include <QFileInfo>

QString TagFileExt(const QString &AFileName) {
  // Every item of a list read asks this: a dot inside the last name part (not leading it) gives
  // the suffix from the text itself; any other form is left to QFileInfo.
  const qsizetype slash = AFileName.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = AFileName.lastIndexOf(QLatin1Char('.'));
  if (dot > slash + 1) {
    if (dot + 1 == AFileName.size())
      return QString();
    QString ext = AFileName.sliced(dot);
    return std::move(ext).toLower();
  }
  const QString suffix = QFileInfo(AFileName).suffix().toLower();
  return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

TTagID31::TTagID31() {
  SetTagType(tagID31);
  CreateValues(0x007F);
}

bool TTagID31::IsWritable(const QString &AFileName) const { return ContentFileExt(AFileName) == QLatin1String(".mp3"); }

bool TTagID31::LoadBlock(const QString &AFileName) { return takeBlock(AFileName, nullptr); }

bool TTagID31::LoadBlock(QIODevice &AFile, const QString &AFileName) { return takeBlock(AFileName, &AFile); }

void TTagID31::Prepare(const QString &AFileName, TID3v1Tag &ATag) const {
  ATag.ReadFromFile(AFileName);
  putValues(ATag);
}

void TTagID31::SaveTag(const QString &AFileName) {
  TID3v1Tag tag;
  Prepare(AFileName, tag);
  if (tag.WriteToFile(AFileName) != ID3_OK)
    throw ETagError(tag.LastError.isEmpty() ? AFileName + QStringLiteral(": ") + ID3ResultText(ID3_WriteError)
                                            : tag.LastError);
}
