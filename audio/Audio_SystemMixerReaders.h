#pragma once

// The two readers of the system mixer model (Audio_SystemMixer.h). Both scale volumes to
// 0..100000 and supply the control of every source they find.
//
// TWin7AudioMixer reads the sound server: its sinks and non-monitor sources are the endpoints,
// grouped by card; 0..100000 is 0..100 % of the server's normal volume (its slider), written
// keeping the balance. Each sink on an ALSA card also gets line parts: the playback-volume
// elements of that card, in decibels.
// TWinXPSystemMixer reads the ALSA mixer of the sound cards (or of the ALSA devices given) when no
// server answers: a playback and a record side per card, every element with a volume.
//
// The readers are built on the thread that owns the model; the controls (the endpoints and the
// sources) may be called from any thread: ALSA access is serialised process-wide.

#include "audio/Audio_SystemMixer.h"
#include "audio/PulseAudio.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Sound server

enum TWin7AudioDeviceType { w7dtOutput, w7dtInput };
enum TWin7EndpointFactor {
  w7etUnknown,
  w7etRemoteNetworkDevice,
  w7etSpeakers,
  w7etLineLevel,
  w7etHeadphones,
  w7etMicrophone,
  w7etHeadset,
  w7etHandset,
  w7etUnknownDigitalPassthrough,
  w7etSPDIF,
  w7etDigitalAudioDisplayDevice
};

/// The form factor of a server's "device.form_factor" text.
TWin7EndpointFactor EndpointFactorOf(const QString &AFormFactor);
QString EndpointFactorStr(TWin7EndpointFactor AValue);
/// A level of ALevelDB on a part whose top is AMaxDB as 0..100000 (rounded).
int32_t LevelDbToVolume(double ALevelDB, double AMaxDB);
/// The level to write for AValue (0..100000): AMinDB for 0.
double VolumeToLevelDb(int32_t AValue, double AMinDB, double AMaxDB);
/// An endpoint's ID + ".{" + the CRC-32 of the element's name and index in 8 upper-case hex digits + "}".
QString LinePartID(const QString &AEndpointID, const QString &AElementName, int AElementIndex);

/// One endpoint: a sink or source of the server, or a line part (an ALSA element of a sink's card).
class TWin7AudioEndpoint : public IAudioInterface {
public:
  /// Line parts: channel count and level range (dB) of the element.
  uint32_t Channels = 0;
  float MinLevelDB = 0, MaxLevelDB = 0, Stepping = 0;
  /// The card's description (the device's own without a card).
  QString InterfaceName;
  QString DeviceName;
  TPulseDirection DataFlow = TPulseDirection::pdSink;
  /// The server's name of the device; for a line part with ".{crc}" appended.
  QString ID;
  bool IsDefault = false;
  TWin7EndpointFactor FormFactor = w7etUnknown;
  /// The card's name on the server; empty without a card.
  QString InterfaceID;

  /// The server's device (a sink or source) to control.
  QString PulseName;
  /// A line part: the ALSA device, element name and index; empty AlsaDevice for a server device.
  QString AlsaDevice, ElementName;
  int ElementIndex = 0;

  TWin7AudioDeviceType DevType() const { return DataFlow == TPulseDirection::pdSource ? w7dtInput : w7dtOutput; }
  /// "[Playback]" or "[Record]".
  QString DeviceTypeName() const {
    return DevType() == w7dtInput ? QStringLiteral("[Record]") : QStringLiteral("[Playback]");
  }
  QString DevTypeStr() const {
    return DevType() == w7dtInput ? QStringLiteral("w7dtInput") : QStringLiteral("w7dtOutput");
  }
  QString FormFactorStr() const { return EndpointFactorStr(FormFactor); }
  QString FriendlyName() const { return InterfaceName + QStringLiteral(" [") + DeviceName + u']'; }
  bool IsLinePart() const { return !AlsaDevice.isEmpty(); }

  bool GetMute() override;
  int32_t GetVolume() override;
  void SetMute(bool AValue) override;
  void SetVolume(int32_t AValue) override;
};

class TWin7AudioMixer {
public:
  /// Reads the server at once.
  TWin7AudioMixer();
  /// Default first once Update has run.
  std::vector<std::shared_ptr<TWin7AudioEndpoint>> Endpoints;
  std::shared_ptr<TWin7AudioEndpoint> DefaultEndpoint;

  void Update();
  bool HasEndpoint(const QString &AInterfaceName, const QString &ADeviceName) const;

private:
  void addLineParts(const TWin7AudioEndpoint &AEndpoint, const QString &AAlsaCard);
};

// ---------------------------------------------------------------------------------------------
// ALSA

enum TWinXPDestinationType {
  xpdtUndefined,
  xpdtDigital,
  xpdtLine,
  xpdtMonitor,
  xpdtSpeakers,
  xpdtHeadphones,
  xpdtTelephone,
  xpdtWaveIn,
  xpdtVoiceIn
};
enum TWinXPSourceType {
  xpstUnknown,
  xpstUndefined,
  xpstDigital,
  xpstLine,
  xpstMicrophone,
  xpstSynthesizer,
  xpstCompactDisk,
  xpstTelephone,
  xpstWaveOut,
  xpstAuxiliary,
  xpstAnalog
};

/// The source type an ALSA element's name suggests ("Beep" and "PC Speaker" give xpstUnknown).
TWinXPSourceType AlsaSourceType(const QString &AElementName);
QString SourceTypeStr(TWinXPSourceType AValue);
QString DestTypeStr(TWinXPDestinationType AValue);
/// A raw volume of the range AMin..AMax as 0..100000 (truncated), like winmm's 0..65535.
int32_t AlsaRawToVolume(long ARaw, long AMin, long AMax);
/// The raw value written for AValue (0..100000, clamped), truncated.
long VolumeToAlsaRaw(int32_t AValue, long AMin, long AMax);

class TWinXPAudioDestination;

/// One element of one side of a card, with its cached volumes. GetMute answers the cached mute.
class TWinXPAudioSource : public IAudioInterface {
public:
  QString Name;
  QString FullName;
  /// The element's position among the side's sources.
  int SourceID = 0;
  bool Stereo = false;
  TWinXPSourceType SourceType = xpstUndefined;
  TWinXPAudioDestination *Destination = nullptr;  ///< not owned
  /// Where the element lives.
  QString AlsaDevice;
  QString ElementName;
  int ElementIndex = 0;
  bool Capture = false;

  QString SourceTypeStr() const { return ::SourceTypeStr(SourceType); }
  /// Reads the device into the cache; false when the element cannot be reached.
  bool ReadDevice();
  /// Writes the cached volumes and mute.
  bool WriteDevice();

  bool GetMute() override;
  int32_t GetVolume() override;
  void SetMute(bool AValue) override;
  void SetVolume(int32_t AValue) override;

private:
  bool readLocked();
  bool writeLocked();
  std::mutex FCS;  ///< the cached values
  bool FMute = false;
  int32_t FVolumeLeft = 0, FVolumeRight = 0;
};

class TWinXPAudioMixer;

class TWinXPAudioDestination {
public:
  QString Name;
  std::vector<std::shared_ptr<TWinXPAudioSource>> Sources;
  TWinXPDestinationType DestType = xpdtUndefined;
  int DestID = 0;
  TWinXPAudioMixer *Mixer = nullptr;  ///< the owning mixer
  QString DestTypeStr() const { return ::DestTypeStr(DestType); }
};

class TWinXPAudioMixer {
public:
  int MixerID = 0;
  /// The card's name (the ALSA device name when the device has no card).
  QString Name;
  QString AlsaDevice;
  std::vector<std::unique_ptr<TWinXPAudioDestination>> Destinations;
  class TWinXPSystemMixer *Owner = nullptr;
};

class TWinXPSystemMixer {
public:
  /// Reads at once: the given ALSA devices, or every sound card ("hw:N") when none is given.
  explicit TWinXPSystemMixer(const QStringList &AAlsaDevices = {});
  std::vector<std::unique_ptr<TWinXPAudioMixer>> Mixers;
  QStringList AlsaDevices;

  /// Every failure is swallowed; what could be read stays.
  void Read();
  bool Ready() const { return !Mixers.empty(); }
  /// Writes every source's cached values back.
  void Write();
};

/// Serialises every access to the ALSA mixer in the process (the readers' busy flag).
std::mutex &AlsaMixerLock();
