/*
 * Turns a list key into the text messages show, falling back to "dt" plus the number, as in "dt7".
 */
#include "config/Class_DataType.h"

QString DataTypeName(TDataType AType) {
  switch (AType) {
  case dtUser: return QStringLiteral("dtUser");
  case dtFade: return QStringLiteral("dtFade");
  case dtMiniBase: return QStringLiteral("dtMiniBase");
  case dtPlaylist: return QStringLiteral("dtPlaylist");
  case dtPlaylistSettings: return QStringLiteral("dtPlaylistSettings");
  }
  // Reached only by a value outside the enumerators.
  return QStringLiteral("dt%1").arg(int(AType));
}
