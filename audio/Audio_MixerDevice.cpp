/*
 * Turns a device's identity into one line of settings text and back, and makes its caption for
 * display. FullID escapes and joins ID and Name, and SetFullID undoes that through SplitEscaped;
 * Write and Read carry the result under the key FPrefix + "ID". Captions are translated on the way
 * out only, so the stored Name stays the same in every language.
 */
#include "audio/Audio_MixerDevice.h"

#include "foundation/Language_Functions.h"

#include <QRegularExpression>

QString EscapeSlash(const QString &AValue) {
  QString s = AValue;
  return s.replace(QLatin1Char('/'), QLatin1String("\\/"));
}

// The escape is tested before the separator, so "\/" never splits. With AMaxParts 2, "a\/b/c/d"
// gives "a/b" and "c/d": the second plain "/" finds one part stored, 1 + 1 is not below 2, and it
// stays as text.
QStringList SplitEscaped(const QString &AValue, int AMaxParts) {
  QStringList parts;
  QString part;
  for (qsizetype i = 0; i < AValue.size(); ++i) {
    const QChar c = AValue[i];
    if (c == u'\\' && i + 1 < AValue.size() && AValue[i + 1] == u'/') {
      part += u'/';
      ++i;
    } else if (c == u'/' && (AMaxParts <= 0 || parts.size() + 1 < AMaxParts)) {
      parts << part;
      part.clear();
    } else {
      part += c;
    }
  }
  // Added even when empty, so the result has at least one part and "a/" gives "a" and "".
  parts << part;
  return parts;
}

// ---------------------------------------------------------------------------------------------

TMixerDevice::TMixerDevice(const QString &APrefix) : FPrefix(APrefix) {}

QString TMixerDevice::FullID() const { return EscapeSlash(ID) + u'/' + EscapeSlash(Name); }

void TMixerDevice::SetFullID(const QString &AValue) {
  const QStringList parts = SplitEscaped(AValue, 2);
  ID = parts.value(0);
  Name = parts.value(1);
}

// For example "{0.1}.abc" gives "abc", while "{x}.abc" stays whole.
QString TMixerDevice::ShortID() const {
  static const QRegularExpression prefix(QStringLiteral("^\\{[\\d.]+\\}\\."));
  QString s = ID;
  return s.remove(prefix);
}

TWaveFormatEx TMixerDevice::GetAudioFormat() const {
  TWaveFormatEx f;
  f.Init(2, 16, 44100);
  return f;
}

QString TMixerDevice::GetCaption() const {
  // The entries of the program's own making speak the user's language; a device's name is the system's.
  if (IsNullOutput())
    return LangText(QStringLiteral("Device.NullOutput"));
  QString s = Name == QLatin1String("Default") ? LangText(QStringLiteral("Device.Default")) : Name;
  for (const char *mark : {"Playback", "Record"}) {
    const QString tag = u'[' + QLatin1String(mark) + u']';
    const qsizetype at = s.indexOf(tag);
    if (at >= 0)
      s.replace(at, tag.size(), LangText(QLatin1String(mark)));
  }
  return s;
}

// FPrefix is kept, so a cleared device still reads and writes under its own key.
void TMixerDevice::Clear() {
  TBasicProp::Clear();
  ID.clear();
  Name.clear();
  Tag = 0;
  SetSystemDefault(false);
}

bool TMixerDevice::Read(const QString &AParam, const QString &AValue) {
  if (!SameKey(AParam, FPrefix + QStringLiteral("ID")))
    return TBasicProp::Read(AParam, AValue);
  SetFullID(AValue);
  return true;
}

void TMixerDevice::Write(QStringList &SL, bool AddSection) {
  TBasicProp::Write(SL, AddSection);
  const QString full = FullID();
  if (!full.isEmpty())
    SL << FPrefix + QStringLiteral("ID=") + full;
}

void TMixerDevice::Assign(const TAbstractData &Value) {
  TBasicProp::Assign(Value);
  // From another kind of data object only the base part is taken.
  if (const auto *d = dynamic_cast<const TMixerDevice *>(&Value)) {
    ID = d->ID;
    Name = d->Name;
    Tag = d->Tag;
    SetSystemDefault(d->SystemDefault());
  }
}
