/*
 * Turns a play status into its log text and throws for a number that is none of the named values.
 */
#include "audio/Audio_PlayStatus.h"

#include "foundation/Exceptions.h"

QString ToString(TPlayStatus AValue) {
  switch (AValue) {
  case psStop: return QStringLiteral("Stop");
  case psPlay: return QStringLiteral("Play");
  case psPause: return QStringLiteral("Pause");
  case psLoad: return QStringLiteral("Load");
  }
  throw Exception(QStringLiteral("No ToString for TPlayStatus = %1").arg(int(AValue)));
}
