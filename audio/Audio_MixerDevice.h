#pragma once

// Audio devices: one device by identifier and name (TMixerDevice), the list of the devices of one
// direction that finds a stored device again when its identifier changed (TMixerDevices), and the
// process-wide lists filled from the sound server.
//
// On Linux a device is a PulseAudio sink (output) or source (input, monitors left out): ID is its
// name, Name its description, Tag its index. Play lists end with the built-in "Null Output", which
// consumes audio at real-time rate without a server; it is the system default when no server
// answers, so that headless runs play.

#include "audio/Audio_MixerInterface.h"
#include "foundation/DataLists.h"
#include "foundation/DataObjects.h"
#include "foundation/WaveFormat.h"

#include <QHash>
#include <QStringList>

#include <atomic>
#include <mutex>

/// The direction of a device list (values as stored by the Windows program).
enum _tagEDataFlow { eRender = 0, eCapture = 1 };

/// The roles of the device settings.
enum TMixerDeviceID { midFirst, midSecond, midHeadphones, midOver, midRetransmit, midPersonal };

/// The ID of the built-in null output; no sound-server device name can hold a ":".
inline constexpr const char *NullOutputID = "talvenor:null-output";
inline constexpr const char *NullOutputName = "Null Output";

/// AValue with every "/" written as "\/".
QString EscapeSlash(const QString &AValue);
/// AValue split at every "/" without a backslash before it (at most AMaxParts parts when above
/// 0: the last part keeps the rest); "\/" becomes "/" in every part; empty parts are kept.
QStringList SplitEscaped(const QString &AValue, int AMaxParts = 0);

/// One audio device. The SystemDefault mark may be written by one thread (a device timer) while
/// others read it; everything else belongs to the thread that owns the device.
class TMixerDevice : public TBasicProp {
  TALVENOR_DATA_OBJECT(TMixerDevice)
public:
  QString ID;
  QString Name;
  int32_t Tag = 0;

  explicit TMixerDevice(const QString &APrefix = QString());

  const QString &Prefix() const { return FPrefix; }
  bool SystemDefault() const { return FSystemDefault.load(std::memory_order_relaxed); }
  void SetSystemDefault(bool AValue) { FSystemDefault.store(AValue, std::memory_order_relaxed); }

  /// ID and Name joined by "/", a "/" inside either written "\/".
  QString FullID() const;
  /// Splits at the first unescaped "/" (no "/": all of it is the ID, the name empty).
  void SetFullID(const QString &AValue);
  /// ID without a leading "{digits and points}." part.
  QString ShortID() const;
  bool IsReal() const { return !ID.isEmpty(); }
  /// PCM, 2 channels, 16 bits, 44100 Hz.
  TWaveFormatEx GetAudioFormat() const;
  /// Name with "Default", "[Playback]" and "[Record]" translated.
  QString GetCaption() const override;
  /// The built-in null output.
  bool IsNullOutput() const { return ID == QLatin1String(NullOutputID); }

  void Clear() override;
  /// Takes Prefix + "ID" as FullID.
  bool Read(const QString &AParam, const QString &AValue) override;
  void Write(QStringList &SL, bool AddSection) override;
  /// ID, Name, Tag and SystemDefault (not the prefix).
  void Assign(const TAbstractData &Value) override;

private:
  QString FPrefix;
  std::atomic<bool> FSystemDefault{false};
};

/// The devices of one direction (owned), "Default" first, sorted by name, then ID (the null output last).
/// Filled and changed by one thread; FindDevice, FindDefault and UpdateDefaultDevice may run on
/// other threads meanwhile only while the items stay (the marks are guarded).
class TMixerDevices : public TBasicPropList<TMixerDevice> {
  TALVENOR_DATA_LIST(TMixerDevices)
public:
  explicit TMixerDevices(_tagEDataFlow ADeviceType = eRender);

  _tagEDataFlow DeviceType() const { return FDeviceType; }

  void Clear() override;
  void Remove(TAbstractData *Value) override;
  void Assign(const TPropList &List, bool Copy) override;

  /// Adds "Default" (no ID) to an empty list.
  void AddDefault();
  void AddHashDevice(TMixerDevice *ADevice);
  void ClearHash();

  TMixerDevice *DeviceByID(const QString &AID) const;
  TMixerDevice *DeviceByShortID(const QString &AShortID) const;
  TMixerDevice *DeviceByName(const QString &AName) const;
  TMixerDevice *DeviceByFullID(const QString &AFullID) const;

  TMixerDevice *FindDevice(const QString &AFullID, const QString &AID, const QString &AName, bool NeedRealDevice,
                           bool NonEmpty) const;
  /// ASaveID is a stored FullID.
  TMixerDevice *FindDevice(const QString &ASaveID, bool NeedRealDevice, bool NonEmpty) const;
  TMixerDevice *FindDevice(const TMixerDevice *ADevice, bool NeedRealDevice, bool NonEmpty) const;
  TMixerDevice *FindDefault(bool NeedRealDevice, bool NonEmpty) const;
  /// Marks the server's current default device of the list's direction.
  void UpdateDefaultDevice();
  /// Marks the device whose ID equals ADefaultID (ignoring case).
  void MarkDefault(const QString &ADefaultID);

  bool HasReal() const;
  int IndexOfDevice(const TMixerDevice *ADevice, bool NeedRealDevice) const;
  int IndexOfID(const QString &AFullID, bool NeedRealDevice) const;
  /// Every device's caption appended.
  void FillStrings(QStringList &Lines) const;

  /// The list order: "Default" first, the null output last, else by name, then ID (ignoring case).
  static int Compare(TMixerDevice *A, TMixerDevice *B);

protected:
  /// Every addition sorts, whatever the caller asked, and enters the device into the maps.
  void InsertItem(TAbstractData *Value, bool DoSort, int Index) override;

private:
  _tagEDataFlow FDeviceType;
  QHash<QString, TMixerDevice *> FHashID, FHashShortID, FHashName, FHashFullID;
  mutable std::mutex FMarkLock;  ///< UpdateDefaultDevice against FindDefault
};

// ---------------------------------------------------------------------------------------------
// Enumeration and the process-wide lists

/// Clears the list, adds "Default", then the server's devices of the list's direction; a play
/// list ends with the null output. A server that does not answer leaves "Default" (and the null
/// output, marked as the default).
void FillMixerDevices(TMixerDevices &AList);
/// The sound server's default device name of the direction, upper-cased; the null output's ID for
/// outputs and empty for inputs when no server answers.
QString GetDefaultDeviceID(_tagEDataFlow ADataFlow);

/// The play list shared by the players' back ends and the capture list shared by the line
/// back ends, filled on first use. Refill them with UpdateBassDevices on the main thread only.
TMixerDevices &BassPlayDevices();
TMixerDevices &BassRecordDevices();
TMixerDevices &DirectShowRenderDevices();
/// The capture devices of the line capture.
TMixerDevices &DSCaptureDevices();
/// Refills the play and the capture list.
void UpdateBassDevices();
