/*
 * Joins a continuation line onto its value: "=", SOH, "n", "abc" appends LF and "abc"; "=abc"
 * appends CR LF and "abc".
 */
#include "foundation/KeyLineBreaks.h"

void AppendContinuation(QString &Value, QStringView Line) {
  if (Line.size() >= 3 && Line[1] == u'\x01') {
    const QChar kind = Line[2];
    if (kind == u'n' || kind == u'r' || kind == u'=') {
      Value.append(kind == u'n' ? u"\n" : kind == u'r' ? u"\r" : u"\r\n");
      Value.append(Line.sliced(3));
      return;
    }
  }
  Value.append(u"\r\n").append(Line.sliced(1));
}
