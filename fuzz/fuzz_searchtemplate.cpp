// Template files come from older versions, other editors and peers: reading one must never crash,
// its searches must come out in bounded time (or be refused), and what the writer makes of it
// must read back to the same lines.
#include "base/BaseSearchTemplate.h"

#include "foundation/Text_Functions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(AData), qsizetype(ASize));
  TBaseSearchTemplateList list;
  list.LoadFromStrings(StringsFromText(text));
  for (int i = 0; i < list.Count(); ++i) {
    try {
      (void)list.Items(i)->Params.GetSearchQuery();
    } catch (const EBaseSearchError &) {
      // a condition of an unknown field: refused, as it should be
    }
  }
  QStringList written;
  list.SaveToStrings(written);
  TBaseSearchTemplateList again;
  again.LoadFromStrings(written);
  QStringList rewritten;
  again.SaveToStrings(rewritten);
  if (written != rewritten)
    std::abort();
  return 0;
}
