#include "audio/Audio_MixerDevice.h"
#include "audio/PulseAudio.h"

namespace {

TPulseDirection directionOf(_tagEDataFlow AFlow) {
  return AFlow == eRender ? TPulseDirection::pdSink : TPulseDirection::pdSource;
}

/// The server's default device name of the direction; empty when it names none or does not answer.
QString serverDefault(_tagEDataFlow AFlow) {
  const auto info = TPulseAudio::Instance().ServerInfo();
  if (!info)
    return {};
  return AFlow == eRender ? info->DefaultSink : info->DefaultSource;
}

std::unique_ptr<TMixerDevices> filledList(_tagEDataFlow AFlow) {
  auto list = std::make_unique<TMixerDevices>(AFlow);
  FillMixerDevices(*list);
  return list;
}

}  // namespace

void FillMixerDevices(TMixerDevices &AList) {
  AList.Clear();
  AList.AddDefault();
  const _tagEDataFlow flow = AList.DeviceType();
  for (const TPulseDevice &p : TPulseAudio::Instance().Devices(directionOf(flow))) {
    // The Windows lists hold no loop-backs: a monitor only mirrors a sink.
    if (p.IsMonitor)
      continue;
    auto d = std::make_unique<TMixerDevice>();
    d->ID = p.Name;
    d->Name = p.Description;
    d->Tag = int32_t(p.Index);
    AList.Add(std::move(d));
  }
  if (flow == eRender) {
    auto null = std::make_unique<TMixerDevice>();
    null->ID = QLatin1String(NullOutputID);
    null->Name = QLatin1String(NullOutputName);
    AList.Add(std::move(null));
  }
  AList.MarkDefault(GetDefaultDeviceID(flow));
}

QString GetDefaultDeviceID(_tagEDataFlow ADataFlow) {
  QString id = serverDefault(ADataFlow);
  // Without a server (or without a default output) playback goes to the null output.
  if (id.isEmpty() && ADataFlow == eRender)
    id = QLatin1String(NullOutputID);
  return id.toUpper();
}

namespace {
std::unique_ptr<TMixerDevices> &playList() {
  static std::unique_ptr<TMixerDevices> list = filledList(eRender);
  return list;
}
std::unique_ptr<TMixerDevices> &captureList() {
  static std::unique_ptr<TMixerDevices> list = filledList(eCapture);
  return list;
}
}  // namespace

TMixerDevices &BassPlayDevices() { return *playList(); }
TMixerDevices &BassRecordDevices() { return *captureList(); }
TMixerDevices &DirectShowRenderDevices() { return *playList(); }
TMixerDevices &DSCaptureDevices() { return *captureList(); }

void UpdateBassDevices() {
  FillMixerDevices(*playList());
  FillMixerDevices(*captureList());
}
