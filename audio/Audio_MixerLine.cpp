/*
 * Converts a live input line to and from two text forms: a one-line media name with
 * slash-separated fields, and settings of the form "Param=Value". FullID and SetFullID handle the
 * first, Write and Read the second. The line type decides which fields are written. SetFullID
 * accepts only names of the current type, whereas Read can change the type.
 */
#include "audio/Audio_MixerLine.h"

#include "foundation/Values.h"

QString MixerLinePrefix(TMixerLineType AType) {
  switch (AType) {
  case mltMixer: return QStringLiteral("mixer://");
  case mltRelay: return QStringLiteral("relay://");
  default: return {};
  }
}

QString MixerLineTypeText(TMixerLineType AType) {
  switch (AType) {
  case mltMixer: return QStringLiteral("Mixer");
  case mltRelay: return QStringLiteral("Relay");
  default: return {};
  }
}

TMixerLine::TMixerLine(TMixerLineType ALineType)
    : LineType(ALineType),
      FMixer(std::make_unique<TMixerDevice>(QStringLiteral("Mixer"))),
      FCapture(std::make_unique<TMixerDevice>(QStringLiteral("Capture"))) {}

void TMixerLine::Clear() {
  FMixer->Clear();
  FCapture->Clear();
  MixerVolumePercent = 100;
  Mute = false;
}

void TMixerLine::Assign(const TMixerLine &Value) {
  FMixer->Assign(*Value.FMixer);
  FCapture->Assign(*Value.FCapture);
  MixerVolumePercent = Value.MixerVolumePercent;
  Mute = Value.Mute;
}

QString TMixerLine::FullID() const {
  QStringList parts{EscapeSlash(FCapture->ID), EscapeSlash(FCapture->Name)};
  if (LineType == mltMixer)
    parts << EscapeSlash(FMixer->ID) << EscapeSlash(FMixer->Name) << QString::number(MixerVolumePercent)
          << (Mute ? QStringLiteral("True") : QStringLiteral("False"));
  else if (LineType == mltRelay)
    parts << QString::number(MixerVolumePercent);
  else
    return {};
  return MixerLinePrefix(LineType) + parts.join(u'/');
}

void TMixerLine::SetFullID(const QString &AValue) {
  const QString prefix = MixerLinePrefix(LineType);
  if (prefix.isEmpty() || !AValue.startsWith(prefix, Qt::CaseInsensitive))
    return;
  const QStringList parts = SplitEscaped(AValue.mid(prefix.size()));
  if (LineType == mltMixer) {
    // Fields are taken group by group, as far as the name reaches. A name with four parts sets
    // both devices and leaves volume and mute as they were.
    if (parts.size() >= 2) {
      FCapture->ID = parts[0];
      FCapture->Name = parts[1];
    }
    if (parts.size() >= 4) {
      FMixer->ID = parts[2];
      FMixer->Name = parts[3];
    }
    if (parts.size() >= 5) {
      bool ok = false;
      const int v = parts[4].toInt(&ok);
      // Text that is not a number counts as full volume; a number is kept without limits, so 250
      // stays 250.
      MixerVolumePercent = ok ? v : 100;
    }
    if (parts.size() >= 6)
      Mute = parts[5].compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
  } else if (parts.size() >= 3) {
    FCapture->ID = parts[0];
    FCapture->Name = parts[1];
  }
}

bool TMixerLine::Read(const QString &AParam, const QString &AValue) {
  if (SameKey(AParam, QStringLiteral("MixerType"))) {
    if (AValue.compare(QLatin1String("Mixer"), Qt::CaseInsensitive) == 0)
      LineType = mltMixer;
    else if (AValue.compare(QLatin1String("Relay"), Qt::CaseInsensitive) == 0)
      LineType = mltRelay;
    else
      LineType = mltNone;
    // The key is used up even when its value is unknown; the type then becomes mltNone, and Write
    // puts out nothing for such a line.
    return true;
  }
  // The devices are asked first, so the volume and mute keys below are reached only when both
  // devices refuse them, although these keys also begin with "Mixer".
  if (FCapture->Read(AParam, AValue) || FMixer->Read(AParam, AValue))
    return true;
  if (SameKey(AParam, QStringLiteral("MixerVolume"))) {
    bool ok = false;
    const int v = AValue.toInt(&ok);
    MixerVolumePercent = ok ? v : 0;
    return true;
  }
  if (SameKey(AParam, QStringLiteral("MixerMute"))) {
    Mute = AValue.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    return true;
  }
  return false;
}

void TMixerLine::Write(QStringList &SL) const {
  if (LineType == mltNone)
    return;
  SL << QStringLiteral("MixerType=") + MixerLineTypeText(LineType);
  FCapture->Write(SL, false);
  if (LineType != mltMixer)
    return;
  FMixer->Write(SL, false);
  // Mute off and volume 100 are left out. Read does not reset what is absent, so the reader has to
  // call Clear first for a missing key to mean these values.
  if (Mute)
    SL << QStringLiteral("MixerMute=True");
  if (MixerVolumePercent != 100)
    SL << QStringLiteral("MixerVolume=") + QString::number(MixerVolumePercent);
}

QString TMixerLine::MediaName() const { return MixerLineTypeText(LineType) + u'/' + FCapture->Name; }
