/*
 * Keeps a sorted list of audio devices together with four lookup tables, and finds the best match
 * for a device remembered from earlier. Insertion adds a device to the tables, while removal and
 * assignment rebuild them from the list, so lookups depend on changes going through these methods.
 * A search falls back from exact keys to the device marked as system default. The default marks
 * are set and scanned under one lock, which does not cover the list or the tables.
 */
#include "audio/Audio_MixerDevice.h"

namespace {
const QString DefaultName = QStringLiteral("Default");

/// 0 for "Default", 2 for the null output, 1 for every other device.
int rank(const TMixerDevice *D) {
  if (D->Name == DefaultName)
    return 0;
  return D->IsNullOutput() ? 2 : 1;
}
}  // namespace

TMixerDevices::TMixerDevices(_tagEDataFlow ADeviceType) : FDeviceType(ADeviceType) {
  OnCompare = [](TBasicProp *A, TBasicProp *B) {
    return Compare(static_cast<TMixerDevice *>(A), static_cast<TMixerDevice *>(B));
  };
}

int TMixerDevices::Compare(TMixerDevice *A, TMixerDevice *B) {
  // The rank decides before any name does: "Default" against the null output gives 0 - 2 = -2, so
  // "Default" comes first and the null output last. The ID settles equal names, which keeps the
  // order stable between runs.
  if (const int r = rank(A) - rank(B))
    return r;
  if (const int c = A->Name.compare(B->Name, Qt::CaseInsensitive))
    return c;
  return A->ID.compare(B->ID, Qt::CaseInsensitive);
}

void TMixerDevices::InsertItem(TAbstractData *Value, bool, int Index) {
  TBasicPropList<TMixerDevice>::InsertItem(Value, true, Index);
  AddHashDevice(static_cast<TMixerDevice *>(Value));
}

void TMixerDevices::Clear() {
  // The tables hold plain pointers, so they are emptied before the base list lets go of the
  // devices.
  ClearHash();
  TBasicPropList<TMixerDevice>::Clear();
}

void TMixerDevices::Remove(TAbstractData *Value) {
  TBasicPropList<TMixerDevice>::Remove(Value);
  // Taking out only the removed device's keys would not do: if two devices share the name "USB",
  // the table knows just the first, and the second must take over the key once the first is gone.
  ClearHash();
  for (TMixerDevice *d : *this)
    AddHashDevice(d);
}

void TMixerDevices::Assign(const TPropList &List, bool Copy) {
  TBasicPropList<TMixerDevice>::Assign(List, Copy);
  ClearHash();
  for (TMixerDevice *d : *this)
    AddHashDevice(d);
}

void TMixerDevices::AddDefault() {
  if (Count() != 0)
    return;
  auto d = std::make_unique<TMixerDevice>();
  d->Name = DefaultName;
  Add(std::move(d));
}

void TMixerDevices::AddHashDevice(TMixerDevice *ADevice) {
  // The first device added keeps a shared key.
  FHashID.insert(ADevice->ID.toLower(), FHashID.value(ADevice->ID.toLower(), ADevice));
  FHashShortID.insert(ADevice->ShortID().toLower(), FHashShortID.value(ADevice->ShortID().toLower(), ADevice));
  FHashName.insert(ADevice->Name.toLower(), FHashName.value(ADevice->Name.toLower(), ADevice));
  // The full ID is the one key stored without lower-casing, so DeviceByFullID needs the exact
  // spelling.
  FHashFullID.insert(ADevice->FullID(), FHashFullID.value(ADevice->FullID(), ADevice));
}

void TMixerDevices::ClearHash() {
  FHashID.clear();
  FHashShortID.clear();
  FHashName.clear();
  FHashFullID.clear();
}

TMixerDevice *TMixerDevices::DeviceByID(const QString &AID) const { return FHashID.value(AID.toLower()); }
TMixerDevice *TMixerDevices::DeviceByShortID(const QString &AShortID) const {
  return FHashShortID.value(AShortID.toLower());
}
TMixerDevice *TMixerDevices::DeviceByName(const QString &AName) const { return FHashName.value(AName.toLower()); }
TMixerDevice *TMixerDevices::DeviceByFullID(const QString &AFullID) const { return FHashFullID.value(AFullID); }

TMixerDevice *TMixerDevices::FindDevice(const QString &AFullID, const QString &AID, const QString &AName,
                                        bool NeedRealDevice, bool NonEmpty) const {
  TMixerDevice *d = nullptr;
  if (!AID.isEmpty()) {
    d = DeviceByID(AID);
    if (!d) {
      // The probe derives the short ID from AID by the same rule the stored devices use, so a
      // device whose ID has changed but whose short ID has not is still found.
      TMixerDevice probe;
      probe.ID = AID;
      d = DeviceByShortID(probe.ShortID());
    }
  }
  if (!d && !AFullID.isEmpty())
    d = DeviceByFullID(AFullID);
  if (!d && !AName.isEmpty())
    d = DeviceByName(AName);
  // A match that is not real counts as no match when a real device is required; it is given up for
  // the system default, or for null if no real default is marked.
  if (!d || (NeedRealDevice && !d->IsReal()))
    d = FindDefault(NeedRealDevice, false);
  // The last resort drops the demand for a real device: with NonEmpty, null comes back only from
  // an empty list.
  if (!d && NonEmpty)
    d = FindDefault(false, true);
  return d;
}

TMixerDevice *TMixerDevices::FindDevice(const QString &ASaveID, bool NeedRealDevice, bool NonEmpty) const {
  TMixerDevice probe;
  probe.SetFullID(ASaveID);
  return FindDevice(ASaveID, probe.ID, probe.Name, NeedRealDevice, NonEmpty);
}

TMixerDevice *TMixerDevices::FindDevice(const TMixerDevice *ADevice, bool NeedRealDevice, bool NonEmpty) const {
  if (!ADevice) {
    TMixerDevice *d = FindDefault(NeedRealDevice, false);
    return d || !NonEmpty ? d : FindDefault(false, true);
  }
  // A device already in the list is returned as it is. Going through the keys could yield another
  // device that shares its ID or name.
  if (IndexOf(ADevice) >= 0 && (!NeedRealDevice || ADevice->IsReal()))
    return const_cast<TMixerDevice *>(ADevice);
  return FindDevice(ADevice->FullID(), ADevice->ID, ADevice->Name, NeedRealDevice, NonEmpty);
}

TMixerDevice *TMixerDevices::FindDefault(bool NeedRealDevice, bool NonEmpty) const {
  {
    // MarkDefault takes the same lock, so the scan never sees marks that are half updated. The
    // mutex is released before the fallback below.
    std::lock_guard lock(FMarkLock);
    for (TMixerDevice *d : *this)
      if (d->SystemDefault() && (!NeedRealDevice || d->IsReal()))
        return d;
  }
  return NonEmpty && Count() > 0 ? First() : nullptr;
}

void TMixerDevices::MarkDefault(const QString &ADefaultID) {
  std::lock_guard lock(FMarkLock);
  // Without the test for an empty default ID, a device that itself has an empty ID would be marked
  // as default.
  for (TMixerDevice *d : *this)
    d->SetSystemDefault(!ADefaultID.isEmpty() && d->ID.compare(ADefaultID, Qt::CaseInsensitive) == 0);
}

// The ID is fetched before MarkDefault takes the lock, so FindDefault does not have to wait for
// the query.
void TMixerDevices::UpdateDefaultDevice() { MarkDefault(GetDefaultDeviceID(FDeviceType)); }

bool TMixerDevices::HasReal() const {
  for (TMixerDevice *d : *this)
    if (d->IsReal())
      return true;
  return false;
}

int TMixerDevices::IndexOfDevice(const TMixerDevice *ADevice, bool NeedRealDevice) const {
  // An unknown device gives the index of the marked default, if there is a suitable one, so a
  // valid index does not prove that ADevice itself was found.
  return IndexOf(FindDevice(ADevice, NeedRealDevice, false));
}

int TMixerDevices::IndexOfID(const QString &AFullID, bool NeedRealDevice) const {
  return IndexOf(FindDevice(AFullID, NeedRealDevice, false));
}

void TMixerDevices::FillStrings(QStringList &Lines) const {
  for (TMixerDevice *d : *this)
    Lines << d->GetCaption();
}
