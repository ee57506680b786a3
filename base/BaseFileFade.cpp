// The file record's fade: waveform and marks into the fade record's fade and back.
#include "base/BaseFile.h"

#include "base/BaseFilePrivate.h"

using talvenor::base::kFileMarks;
using talvenor::base::peaksText;

namespace {
const QString kBaseLinkPrefix = QStringLiteral("DB=");
}  // namespace

// Runs after the record's own values are set, as parseRow and ToMedia do, because it copies
// WaveForm and the marks into the fade.
void TBaseFile::ToFade() {
  BaseFade.ToFade();
  TFade &fade = BaseFade.Fade;
  if (WaveForm.IsNotNullCommon()) {
    fade.HasWaveForm = true;
    if (IsWaveFormLink()) {
      fade.WaveFormLink = WaveForm.AsString();
      // Link and samples exclude each other: whichever form WaveForm holds, the other is emptied
      // so that no earlier waveform survives.
      fade.AudioSamples.Clear();
    } else {
      fade.WaveFormLink.clear();
      TAudioSamples samples;
      samples.FromString(WaveForm.AsString());
      fade.StoreWaveFormData(samples);
      fade.HasWaveForm = true;
    }
  } else {
    fade.HasWaveForm = false;
    fade.WaveFormLink.clear();
    fade.AudioSamples.Clear();
  }
  for (const auto &mark : kFileMarks)
    fade.ExtraMarks.SetValue(mark.type, (this->*mark.field).AsInteger());
}

void TBaseFile::FromFade() {
  BaseFade.FromFade();
  const TFade &fade = BaseFade.Fade;
  QString text;
  // Loaded peaks win over a link. Without peaks only a link starting with "DB=", in either case,
  // is kept; otherwise the waveform becomes null.
  if (peaksText(fade, text))
    WaveForm = text;
  else if (fade.WaveFormLink.startsWith(kBaseLinkPrefix, Qt::CaseInsensitive))
    WaveForm = fade.WaveFormLink;  // the stored waveform, not loaded: it stays as it is
  else
    WaveForm = TString();
  for (const auto &mark : kFileMarks) {
    // Zero stands for no mark here, so a mark at 0 comes back as null.
    const qint64 value = fade.ExtraMarks.GetValue(mark.type);
    this->*mark.field = value != 0 ? TInteger(int(value)) : TInteger();
  }
}
