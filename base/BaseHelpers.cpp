// Small helpers the sources of the music base share.
#include "base/Class_Base_Private.h"

#include "foundation/System_Functions.h"

#include <QStringList>

namespace talvenor::base {

QString sqlIdList(const QList<int> &Ids) {
  QStringList parts;
  parts.reserve(Ids.size());
  for (const int id : Ids)
    parts << QString::number(id);
  return parts.join(u',');
}

TWaitCursor::TWaitCursor() { SysUtil.SetWait(); }

TWaitCursor::~TWaitCursor() { SysUtil.ReleaseWait(); }

}  // namespace talvenor::base
