#pragma once

// The program's model of the system mixer: sound devices ("mixers"), their playback and recording
// sides ("destinations") and the controllable inputs and outputs on them ("sources"), each with a
// volume (0..100000) and a mute switch. Filled from the sound server when one answers, else from
// the ALSA mixer of the sound cards (Audio_SystemMixerReaders.h).
//
// The model belongs to the thread that made it; the controls behind the sources may be called
// from any thread.

#include "foundation/DataLists.h"
#include "foundation/DataObjects.h"

#include <QStringList>

#include <memory>
#include <vector>

class TWin7AudioMixer;
class TWinXPSystemMixer;
class TAudioDestination;
class TAudioMixer;
class TSystemMixers;

/// The control of one source. Volumes 0..100000; a control without a device reads 0 and ignores
/// writes. Every implementation may be called from any thread.
class IAudioInterface {
public:
  virtual ~IAudioInterface() = default;
  virtual bool GetMute() = 0;
  virtual int32_t GetVolume() = 0;
  virtual void SetMute(bool AValue) = 0;
  virtual void SetVolume(int32_t AValue) = 0;
};

enum TAudioSourceType {
  astUnknown,
  astDigital,
  astLine,
  astMicrophone,
  astSynthesizer,
  astCompactDisk,
  astTelephone,
  astAuxiliary,
  astAnalog,
  astRemote,
  astSpeakers,
  astHeadphones
};
enum TAudioDestinationType { adtOutput, adtInput };

QString SourceTypeStr(TAudioSourceType AType);
QString DestTypeStr(TAudioDestinationType AType);
/// AValue limited to 0..100000.
int32_t ClampVolume(int64_t AValue);

class TAudioSource : public TBasicProp {
  TALVENOR_DATA_OBJECT(TAudioSource)
public:
  TAudioSource();

  /// Remembered state, 0..100000 (clamped on every way in).
  bool FStoredMute = false;
  int32_t FStoredVolume = 100000;
  std::shared_ptr<IAudioInterface> AudioInterface;
  /// The destination holding the source (not owned); null for sources read from a file.
  TAudioDestination *Destination = nullptr;
  /// Mixer name, "\", destination name, "\", source name.
  QString FullName;
  /// The server's stable name of the source; empty for sources of the ALSA reader.
  QString ID;
  QString Name;
  TAudioSourceType SourceType = astUnknown;

  /// The live values through the control (off and 0 without one).
  bool Mute() const;
  int32_t Volume() const;
  void SetMute(bool AValue);
  void SetVolume(int32_t AValue);

  void Clear() override;
  bool Read(const QString &AParam, const QString &AValue) override;
  void Write(QStringList &SL, bool AddSection) override;
  /// Also ID, the stored volume and mute and FullName.
  void Assign(const TAbstractData &Value) override;
  /// Only the stored volume and mute.
  void AssignSettings(const TAudioSource &Source);
  QString SourceTypeStr() const { return ::SourceTypeStr(SourceType); }
};

/// Sources in the text section "[Mixers]", items beginning at "ID"; sorted by Name, then ID,
/// ordinal. Duplicates are kept.
class TAudioSources : public TBasicPropList<TAudioSource> {
  TALVENOR_DATA_LIST(TAudioSources)
public:
  TAudioSources();
  bool IsDuplicate(TAbstractData *) override { return false; }
};

class TAudioDestination {
public:
  TAudioDestination(TAudioMixer *AMixer, const QString &AName, TAudioDestinationType AType);
  TAudioDestinationType DestType;
  QString Name;
  TAudioSources Sources;
  TAudioMixer *Mixer;  ///< the owning mixer
  QString DestTypeStr() const { return ::DestTypeStr(DestType); }
};

class TAudioMixer {
public:
  TAudioMixer(TSystemMixers *AMixers, const QString &AName) : Name(AName), Mixers(AMixers) {}
  QString Name;
  /// Sorted by name (ordinal) when the model is built.
  std::vector<std::unique_ptr<TAudioDestination>> Destinations;
  TSystemMixers *Mixers;  ///< the owning model
  /// The first destination named exactly AName, or null.
  TAudioDestination *Find(const QString &AName) const;
};

class TSystemMixers {
public:
  /// Builds the model at once.
  TSystemMixers();
  ~TSystemMixers();
  TSystemMixers(const TSystemMixers &) = delete;
  TSystemMixers &operator=(const TSystemMixers &) = delete;

  /// The ALSA reader, or null.
  TWinXPSystemMixer *MixerXP() const { return FMixerXP.get(); }
  /// The sound-server reader, or null.
  TWin7AudioMixer *Mixer7() const { return FMixer7.get(); }
  std::vector<std::unique_ptr<TAudioMixer>> Mixers;
  /// Every source of every destination of every mixer, in that order (not owning).
  TBasicPropRefList<TAudioSource> AllSources;
  /// ALSA devices the ALSA reader opens; empty: every sound card.
  QStringList AlsaDevices;

  /// Rebuilds the model from the sound server, or from ALSA when no server answers, then StateRead.
  void Update();
  /// Rebuilds from the ALSA reader only.
  void UpdateFromAlsa();
  bool Ready() const { return !Mixers.empty(); }
  TAudioMixer *FindMixer(const QString &AName) const;

  /// By ID (when not blank), else by FullName; both ignore case.
  TAudioSource *FindSource(const QString &AID, const QString &AFullName) const;
  TAudioSource *FindSourceByID(const QString &AID) const;
  TAudioSource *FindSourceByName(const QString &AFullName) const;
  TAudioSource *FindSourceByType(TAudioDestinationType ADestType, TAudioSourceType ASourceType,
                                 const QStringList &ANames) const;
  /// Stored values := live values.
  void StateRead();
  /// Live mute := stored mute, then live volume := stored volume.
  void StateWrite();
  void LoadFromFile(const QString &AFileName, bool DoWriteState);
  void SaveToFile(const QString &AFileName, bool DoReadState);
  /// Opens the desktop's sound settings when installed.
  static bool OpenSystemMixer();

private:
  void buildFromPulse();
  void buildFromAlsa();
  void finish();

  std::unique_ptr<TWinXPSystemMixer> FMixerXP;
  std::unique_ptr<TWin7AudioMixer> FMixer7;
};
