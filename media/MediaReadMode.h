#pragma once

#include <QString>

/// What loading a media item reads. A plain value, copied freely; the settings hold two of them.
struct TMediaReadMode {
  bool Info_ReadTag = true;
  bool Info_ReadInfo = true;
  bool Info_ReadWaveForm = false;
  bool Info_TrimFade = false;
  /// Durations are first taken from the file name.
  bool Info_FileNameTime = false;
  /// The "WaveForm" peaks of a fade text are parsed and kept.
  bool Fade_ReadWaveForm = true;
  bool Tag_Title = true;
  bool Tag_Fade = false;
  /// Writing tags keeps the audio file's times.
  bool Tag_PreserveFileTime = false;
  bool Base_Talvenor = false;
  bool Base_Mini = false;
  QString Base_Name;
  bool Base_FullPathOnly = false;
  bool Base_Title = false;
  bool Base_Fade = false;
  bool Base_PreservePersonal = false;

  /// The defaults: tag, file information, fade waveform and title read; everything else off.
  void Clear() { *this = TMediaReadMode(); }
  /// A music base is asked for the title or the fade.
  bool UseBaseInfo() const {
    return (Base_Mini || (Base_Talvenor && !Base_Name.isEmpty())) && (Base_Title || Base_Fade);
  }
  bool operator==(const TMediaReadMode &) const = default;
};
