#pragma once

#include "audio/AudioSamples.h"
#include "foundation/DataObjects.h"
#include "media/SimpleFade.h"
#include "media/WaveMarks.h"

class TFadeIDList;
class TLineSink;

/// What fades take from the program's settings and data object. The configuration layer sets it
/// on the main thread at start-up, before fades are used elsewhere; fades only read it.
struct TFadeEnvironment {
  /// Settings "WaveFormCache": fades keep their peaks in the waveform cache and hold a link.
  bool WaveFormCache = false;
  /// Mode_MediaLoad.Fade_ReadWaveForm: "WaveForm" peaks of a fade text are parsed and kept.
  bool ReadWaveForm = true;
  /// Mode_Fade_Personal_Color (clNone: a personal fade keeps its own colour) and _FontColor.
  TColor PersonalColor = clNone;
  TColor PersonalFontColor = clBlue;
  /// The program-wide fade presets (not owned); none until the data object made them.
  TFadeIDList *Presets = nullptr;
};

/// The process-wide fade environment.
TFadeEnvironment &FadeEnvironment();

/// The fade of one audio item, or one fade preset: simple values (stored form), extra marks, the
/// waveform (inline or by link) and whether the values are the item's own ("personal") or those
/// of the preset named by its identifier. Used by one thread at a time.
class TFade : public TColorProp {
  TALVENOR_DATA_OBJECT(TFade)
public:
  /// Waveform peaks held inline; empty when there are none or only a link is held.
  TAudioSamples AudioSamples;
  TExtraMarks ExtraMarks;
  /// A waveform exists for the file: inline, by link, or announced by a text without being kept.
  bool HasWaveForm = false;
  bool IsPersonal = false;
  TSimpleFade Simple;
  /// "CACHE=<key>" (the waveform cache) or "DB=<file id>" (the music base); empty otherwise.
  QString WaveFormLink;

  TFade();

  /// The identifier is "Default" (exact case).
  bool IsDefault() const;
  /// true: AssignFadeID("Default"); false does nothing.
  void SetIsDefault(bool AValue);

  void Clear() override;
  bool Read(const QString &AParam, const QString &AValue) override;
  /// Version 0.
  void Write(QStringList &SL, bool AddSection) override;
  /// 0 and 2: the current form; 1: the old list form (no extra marks, no waveform).
  void WriteVersion(QStringList &SL, bool AddSection, int AVersion);
  /// The same lines into a sink, without a section.
  void WriteVersion(TLineSink &Sink, int AVersion);
  void Assign(const TAbstractData &Value) override;
  QString GetCaption() const override;
  TColor GetColor() const override;
  TColor GetFontColor() const override;
  bool ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) override;
  static void ReportFields(QStringList &AFields, const QString &APrefix);

  /// Simple values, colours and the personal flag of another fade.
  void AssignFade(const TFade &AData);
  void AssignColors(const TFade &AFade);
  /// Sets the identifier, then ValidateFade.
  void AssignFadeID(const TDataID &AFadeID);
  /// Takes what the preset of this identifier gives, when the presets hold one: only its colours
  /// for a personal fade, else its values, colours and personal flag.
  void ValidateFade();
  /// The presets hold this identifier.
  bool IsValidFade() const;
  /// Applies the trim marks once and becomes personal.
  void MakePersonal();
  /// When not personal: the trim marks move the simple values (stored form).
  void ApplyTrimMarks();
  /// A value of the simple fade with the trim marks applied when not personal.
  TDurationMs GetTrimValue(TWaveMarkType AType) const;
  TDurationMs GetMixDurationMs(TDurationMs ADuration) const;
  TDateTime GetMixDuration(TDateTime ADuration) const;
  /// A colour of 0 becomes clWindow; the simple values are clamped to the duration.
  void Check(TDateTime ADuration);

  /// Keeps new peaks: in the waveform cache when so set and possible, else inline.
  void StoreWaveFormData(const TAudioSamples &ASamples);
  /// The inline peaks, or those of the cache link; false when neither is there.
  bool LoadWaveFormData(TAudioSamples &ASamples) const;
  void AssignWaveFormData(const TFade &ASource);
  void ClearWaveFormData();
  bool IsCacheLink() const;
  bool HasWaveFormData() const;

  /// One line "key=value;...": FadeID (unless Default), extra marks, simple values. A ";" inside
  /// the identifier is written as "\;" so that it cannot split the text.
  QString ToTagString() const;
  /// Reads such a text on top of the current values (a FadeID part first takes its preset);
  /// the fade is personal afterwards.
  void FromTagString(const QString &ATextFade);

protected:
  const TIniSetup *IniSetup() const override;

private:
  friend class TFadeIDList;
  /// Set only while the preset list writes itself: the text takes the preset form.
  bool IsFade = false;
};
