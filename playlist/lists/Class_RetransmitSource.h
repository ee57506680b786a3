#pragma once

// The retransmission source of a ptSource list: the relay of a recording device's input, a
// network stream by URL, or a line of a mixer device, with the fade preset of the retransmission;
// section "[Retransmit]" of the list file. Used on the thread that loads or saves its list.

#include "audio/Audio_MixerLine.h"
#include "foundation/DataObjects.h"

#include <QString>
#include <QStringList>

#include <cstdint>

enum TRetransmitSourceType : std::uint8_t { rsRelay, rsStream, rsMixer };

struct TRetransmitSourceTypeHelper {
  /// "Relay", "Stream", "Mixer"; empty outside the three.
  static QString ToString(TRetransmitSourceType AValue);
  /// The first kind whose text equals AText ignoring case; rsRelay otherwise.
  static TRetransmitSourceType FromString(const QString &AText);
  static bool Read(TRetransmitSourceType &AValue, const QString &Key, const QString &Param, const QString &Value);
  /// Always writes the line.
  static void Write(TRetransmitSourceType AValue, QStringList &SL, const QString &Key);
};

class TRetransmitSource : public TBasicProp {
  TALVENOR_DATA_OBJECT(TRetransmitSource)
public:
  /// The fade preset of the retransmission.
  TDataID FadeID;
  /// Devices, volume and mute of a relay or mixer source.
  TMixerLine MixerLine{mltMixer};
  QString StreamURL;
  /// Kept for the users of the source: reset by Clear, copied by Assign, never stored.
  bool IsValid = false;

  /// Not cleared here: its owner clears it before use.
  TRetransmitSource();

  TRetransmitSourceType RetransmitType() const { return FRetransmitType; }
  /// Also the mixer line's type: relay, none (stream), mixer.
  void SetRetransmitType(TRetransmitSourceType AValue);

  /// A relay source with the retransmission fade preset and an empty relay line.
  void Clear() override;
  /// The source must be a TRetransmitSource (EInvalidCast).
  void Assign(const TAbstractData &Value) override;
  bool Read(const QString &AParam, const QString &AValue) override;
  /// Reads the section over the current values. A section with "Type" but no "MixerType" gives
  /// the line the type that follows the kind (older files, and writers that leave it out).
  void ReadStrings(const TTextLines &SL) override;
  void Write(QStringList &SL, bool AddSection) override;

  /// The name under which the audio engine opens the source.
  QString MediaName() const;
  QString Caption() const;
  /// The same media name, exactly.
  bool Same(const TRetransmitSource &Source) const { return Source.MediaName() == MediaName(); }

private:
  TRetransmitSourceType FRetransmitType = rsRelay;
  bool FTypeRead = false;
  bool FMixerTypeRead = false;
};
