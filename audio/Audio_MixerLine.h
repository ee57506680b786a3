#pragma once

// A live input used like a medium: a "mixer://" line (a capture device for the meters plus a
// system-mixer source whose volume is the line's volume) or a "relay://" line (a capture device
// played on). A plain value object of one thread.

#include "audio/Audio_MixerDevice.h"

#include <memory>

enum TMixerLineType { mltNone, mltMixer, mltRelay };

/// "mixer://", "relay://", or empty.
QString MixerLinePrefix(TMixerLineType AType);
/// The setting value: "Mixer", "Relay", or empty.
QString MixerLineTypeText(TMixerLineType AType);

class TMixerLine {
public:
  explicit TMixerLine(TMixerLineType ALineType = mltNone);
  TMixerLine(const TMixerLine &) = delete;
  TMixerLine &operator=(const TMixerLine &) = delete;

  TMixerLineType LineType = mltNone;
  /// 0..100 as stored; not clamped (a stored line keeps what it had).
  int32_t MixerVolumePercent = 0;
  bool Mute = false;

  /// The system-mixer source: ID = the source's ID, Name = its FullName. Key prefix "Mixer".
  TMixerDevice &Mixer() { return *FMixer; }
  const TMixerDevice &Mixer() const { return *FMixer; }
  /// The capture device metered or relayed. Key prefix "Capture".
  TMixerDevice &Capture() { return *FCapture; }
  const TMixerDevice &Capture() const { return *FCapture; }

  /// Both devices cleared, volume 100, mute off; the type stays.
  void Clear();
  /// Devices, volume and mute; the type stays.
  void Assign(const TMixerLine &Value);

  /// The media name of the line.
  QString FullID() const;
  /// Reads a media name of the line's own type; anything else changes nothing.
  void SetFullID(const QString &AValue);
  /// The settings form: true when the pair was used.
  bool Read(const QString &AParam, const QString &AValue);
  void Write(QStringList &SL) const;
  /// The setting value of the type, "/" and the capture device's name.
  QString MediaName() const;

private:
  std::unique_ptr<TMixerDevice> FMixer;
  std::unique_ptr<TMixerDevice> FCapture;
};
