#pragma once

// The visual fade editor: the waveform view with play, waveform, trim and tag commands, a field
// for every fade value, the fade's flags, the preset it follows and the play device. It works on
// a fade of its own; the host hands a fade in (SetFade) and takes the result back (GetFade).
// Three modes: normal (a file's fade, following a preset unless personal), create (a preset is
// edited: name and colour instead of the preset choice) and player (only the waveform with
// playback). Main thread only.

#include "media/Fade.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class TDataComboBox;
class TTagData;
class TWaveFormEdit;
class TWaveFormView;

class TFrameVisualFade : public QWidget {
  Q_OBJECT
public:
  explicit TFrameVisualFade(QWidget *AOwner = nullptr);
  ~TFrameVisualFade() override;

  // Controls (the object names are these names).
  TWaveFormView *WaveFormView;
  QWidget *Panel_Fade, *Panel_ToolBar;
  QToolBar *ToolBar_Play, *ToolBar_Fade, *ToolBar_Tag;
  QToolButton *ToolButton_Play, *ToolButton_Play_Start, *ToolButton_Play_End, *ToolButton_Stop;
  QLabel *Label_MixDuration, *Label_Duration;
  QToolButton *ToolButton_Tag_Load, *ToolButton_Tag_Save, *ToolButton_Tag_Clear;
  QToolButton *ToolButton_Reload, *ToolButton_Trim, *ToolButton_TrimFade, *ToolButton_Clear;
  QLabel *Image_Warning;
  QWidget *Panel_FadeParams, *GridPanel_Trim, *GridPanel_IntroOutro, *GridPanel_Fades, *GridPanel_Advanced;
  TWaveFormEdit *Edit_TrimStart, *Edit_TrimEnd;
  QCheckBox *Check_AutoLoad;
  TWaveFormEdit *Edit_Fade_Volume, *Edit_Intro, *Edit_Outro;
  QGroupBox *Group_In, *Group_Out, *Group_Stop, *Group_Additional, *Group_Autofade;
  TWaveFormEdit *Edit_Fade_In_Start, *Edit_Fade_In_Volume, *Edit_Fade_In_Length, *Edit_Fade_In_Mix;
  TWaveFormEdit *Edit_Fade_Out_Length, *Edit_Fade_Out_Volume, *Edit_Fade_Out_Mix, *Edit_Fade_Out_Start;
  TWaveFormEdit *Edit_Fade_Stop_Length, *Edit_Fade_Stop_Volume, *Edit_Fade_Stop_Mix;
  QCheckBox *Check_ShowStopFade;
  QCheckBox *Check_DoNotUsePlugins, *Check_UseTagFade, *Check_DeleteFromPlayer, *Check_DeleteFromDisk,
      *Check_KeepEndVolume, *Check_AutoFade;
  TWaveFormEdit *Edit_AutoFade_Length, *Edit_AutoFade_Volume, *Edit_AutoFade_Delay, *Edit_AutoFade_DelayOn;
  QWidget *Panel_FadeType;
  QLabel *Label_Type;
  TDataComboBox *Combo_Fade;
  QPushButton *Button_Fade_Edit, *Button_Fade_Add;
  QCheckBox *Check_Personal;
  QWidget *Panel_Device;
  QLabel *Label_Device;
  QComboBox *Combo_Device;
  QWidget *Panel_FadeName;
  QLabel *Label_FadeName;
  QLineEdit *Edit_FadeName;
  QLabel *Label_Color;
  QFrame *Shape_Color;
  QPushButton *Button_Random;

  /// Every value field (the five level fields first).
  QList<TWaveFormEdit *> Editors() const;
  /// The fifteen time fields.
  QList<TWaveFormEdit *> TimeEditors() const;

  void SetFileName(const QString &AFileName);
  QString FileName() const { return FFileName; }
  void SetDuration(TDurationMs ADurationMs);
  /// Links the file's tag data (not owned) and the event raised after the tags were written.
  void SetTagData(TTagData *ATagData, std::function<void()> AOnTagChange);
  /// The editor's fade takes a copy of AFade.
  void SetFade(const TFade &AFade);
  void SetFadeID(const TDataID &AFadeID);
  /// The editor's fade (owned by the editor) with the controls' values.
  TFade &GetFade(bool UpdateAudioSamples);
  void LoadWaveForm(bool AutoLoad);
  void ClearFade(bool AClearWaveForm, bool AClearFade);
  void ClearFrame();
  void MakePersonal();
  void StartPlay();
  void Stop();
  void UpdateFades();
  void UpdateFrame() { UpdateFades(); }
  void UpdateFromFade();
  void UpdateSelectedFade();
  void UpdateAccuracy();
  void UpdateVisibility();
  void UpdateWarning();
  void OnDataUpdate(int ADataType);
  bool IsCreateMode() const { return FIsCreateMode; }
  void SetCreateMode(bool AValue);
  bool PlayerMode() const { return FPlayerMode; }
  void SetPlayerMode(bool AValue);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue);
  void SetShowDevice(bool AValue);
  void SetAllowEditFades(bool AValue);
  void SetShowAdvanced(bool AValue);
  /// The user ini file, section "<ASection>.FadeEditor".
  void SettingsLoad(const QString &ASection);
  void SettingsSave(const QString &ASection);
  bool HasFile() const { return !FFileName.isEmpty(); }
  /// The remembered answers of the clear question.
  bool ClearFadeAnswer() const { return FClearFade; }
  bool ClearWaveFormAnswer() const { return FClearWaveForm; }

  // Tool bar commands (the buttons' clicks; the keys act through them).
  void Play_Click();
  void Play_Start_Click();
  void Play_End_Click();
  void Reload_Click();
  void Trim_Click();
  void TrimFade_Click();
  void Clear_Click();
  void Tag_Load_Click();
  void Tag_Save_Click();
  void Tag_Clear_Click();
  void Fade_Add_Click();
  void Fade_Edit_Click();
  void Random_Click();

protected:
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
  void BuildControls();
  void OnFadeChanged(const TWaveMarkTypes &ATypes);
  /// The controls' values into the fade (the core of GetFade).
  void ControlsToFade();
  void UpdateDurationLabels();
  bool CheckFileExists();
  void SetShapeColor(TColor AColor);
  TFade *SelectedPreset() const;
  void FillDevices();
  void ApplyPlayDevice();
  bool HandleKey(int AKey, Qt::KeyboardModifiers AMods);
  bool WriteTags(bool ARemoveFade);

  QAction *FWarningAction = nullptr;
  std::unique_ptr<TFade> FFade;
  QString FFileName;
  TTagData *FTagData = nullptr;
  std::function<void()> FOnTagChange;
  bool FIsCreateMode = false, FPlayerMode = false, FReadOnly = false, FShowDevice = true, FAllowEditFades = false;
  bool FClearFade = true, FClearWaveForm = true;
  int FLock = 0;
  TColor FShapeColor = clWindow;
  QString FPlayDeviceID;
  bool FPlayDeviceSet = false;
};
