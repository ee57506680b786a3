/*
 * Builds and runs an editor for the fade of one media file or, in create mode, for a preset. FFade
 * holds the fade being edited, WaveFormView the marks as drawn, and the check boxes and combos the
 * rest; ControlsToFade carries values from the widgets into FFade and UpdateFromFade carries them
 * back. A change on the waveform arrives in OnFadeChanged, which turns the fade personal, stores
 * it and refreshes the frame. FLock keeps such refreshes from being taken for user edits. A host
 * gives the tags with SetTagData before SetFade, which may take its values from them, and collects
 * the result with GetFade.
 */
#include "media/gui/Frame_VisualFade.h"

#include "audio/Audio_MixerDevice.h"
#include "audio/player/Audio_UniPlayer.h"
#include "components/gui/DataComboBox.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_CommonData_Media.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/gui/CommonData_Gui.h"
#include "foundation/ColorUtil.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"
#include "media/Class_TagData.h"
#include "media/FadeIDList.h"
#include "media/MarkArithmetic.h"
#include "media/gui/WaveFormEdit.h"
#include "media/gui/WaveFormView.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Holds the update lock for a scope: check boxes and the combo do not react meanwhile.
struct TLock {
  // Refers to the frame's FLock. It is a count and not a flag because locks nest:
  // UpdateSelectedFade raises it to 1, UpdateFromFade to 2 and back to 1, and the frame is still
  // locked until the outer scope ends.
  int &Counter;
  explicit TLock(int &ACounter) : Counter(ACounter) { ++Counter; }
  ~TLock() { --Counter; }
};

// May be null. Each caller here either skips its work then or uses a fixed value, such as 2205
// samples per second for reading and 100 for storing.
TSettings *SettingsOrNull() { return SettingsPtr(); }

// The list of the common data comes first, then the one of the fade environment. Either may be
// missing, so callers test the result for null.
TFadeIDList *Presets() {
  if (TCommonDataMedia *data = DataPtr(); data && data->Fades)
    return data->Fades;
  return FadeEnvironment().Presets;
}

// Negative times show as zero. The template argument is spelled out because the literal 0 is an
// int, and std::max needs both sides of one type.
QString TimeText(TDurationMs AMs) { return TTimeUtil::MSecToStr(TimeUtil.AccuracyShow, std::max<TDurationMs>(0, AMs)); }

}  // namespace

// Controls are built first, since every later step touches them; the translation needs its section
// name set before TranslateForm runs. The application filter goes in last, so that eventFilter
// does not run before the controls it compares with exist.
TFrameVisualFade::TFrameVisualFade(QWidget *AOwner) : QWidget(AOwner), FFade(std::make_unique<TFade>()) {
  // Held to the end of the constructor, so that filling the combo with presets does not start
  // UpdateSelectedFade on a half-prepared frame.
  TLock lock(FLock);
  setObjectName(QStringLiteral("FrameVisualFade"));
  BuildControls();
  auto *language = new TLanguage(this);
  language->Section = QStringLiteral("Common.Frame.VisualFade");
  TranslateForm(this);
  setProperty("helpKeyword", QStringLiteral("Common.Frame.MediaProperty.Play"));
  if (TFadeIDList *presets = Presets())
    Combo_Fade->SetData(presets);
  WaveFormView->PaintOnLoad = true;
  SetDuration(0);
  FillDevices();
  UpdateAccuracy();
  UpdateVisibility();
  UpdateWarning();
  // The frame sees keys before its controls.
  qApp->installEventFilter(this);
}

TFrameVisualFade::~TFrameVisualFade() {
  // Taken off first, so that events raised during the teardown no longer enter eventFilter. The
  // child widgets still live here, as QWidget's destructor deletes them later, so ClearFrame can
  // use the waveform.
  qApp->removeEventFilter(this);
  ClearFrame();
}

// The order matters: the five volume editors come first and the fifteen time editors after them.
// TimeEditors and BuildControls cut the list at index 5, so a new volume editor has to go into the
// front part and both cuts have to move with it.
QList<TWaveFormEdit *> TFrameVisualFade::Editors() const {
  return {Edit_Fade_Volume,     Edit_Fade_In_Volume,  Edit_Fade_Out_Volume, Edit_Fade_Stop_Volume,
          Edit_AutoFade_Volume, Edit_TrimStart,       Edit_TrimEnd,         Edit_Intro,
          Edit_Outro,           Edit_Fade_In_Start,   Edit_Fade_In_Length,  Edit_Fade_In_Mix,
          Edit_Fade_Out_Length, Edit_Fade_Out_Mix,    Edit_Fade_Out_Start,  Edit_Fade_Stop_Length,
          Edit_Fade_Stop_Mix,   Edit_AutoFade_Length, Edit_AutoFade_Delay,  Edit_AutoFade_DelayOn};
}

// Everything from index 5 on, that is from Edit_TrimStart.
QList<TWaveFormEdit *> TFrameVisualFade::TimeEditors() const { return Editors().mid(5); }

// ---------------------------------------------------------------------------------------------
// Controls

void TFrameVisualFade::BuildControls() {
  // Returns a plain QWidget pointer, so callers cast back with static_cast. That holds because the
  // argument is created in the same expression with the very type it is cast to.
  auto named = [](QWidget *w, const char *name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };
  // The slot is a member function without arguments; the lambda in between drops the checked flag
  // that clicked sends. The style's standard icon steps in where the desktop theme lacks the named
  // one.
  auto toolButton = [&](QToolBar *bar, const char *name, const char *theme, QStyle::StandardPixmap fallback,
                        void (TFrameVisualFade::*slot)()) {
    auto *b = new QToolButton(bar);
    named(b, name);
    b->setIcon(QIcon::fromTheme(QString::fromLatin1(theme), style()->standardIcon(fallback)));
    b->setAutoRaise(true);
    // A click leaves the keyboard focus where it was, so an editor does not lose it to the tool
    // bar.
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::clicked, this, [this, slot] { (this->*slot)(); });
    bar->addWidget(b);
    return b;
  };
  // The mark type ties the editor to one value of the waveform, and the loop at the end of
  // BuildControls also picks the upper limit by it.
  auto editor = [&](QWidget *parent, const char *name, TWaveMarkType type, const char *caption) {
    auto *e = new TWaveFormEdit(parent);
    named(e, name);
    e->SetMarkType(type);
    e->SetCaption(QString::fromUtf8(caption));
    return e;
  };
  // Makes no connection. Boxes that need a reaction get it at the end of BuildControls; the
  // others, such as Check_DeleteFromDisk, are just read by ControlsToFade.
  auto check = [&](QWidget *parent, const char *name, const char *caption) {
    auto *c = new QCheckBox(QString::fromUtf8(caption), parent);
    named(c, name);
    return c;
  };

  // The waveform with its tool bars.
  Panel_Fade = named(new QWidget(this), "Panel_Fade");
  Panel_ToolBar = named(new QWidget(Panel_Fade), "Panel_ToolBar");
  ToolBar_Play = static_cast<QToolBar *>(named(new QToolBar(Panel_ToolBar), "ToolBar_Play"));
  ToolBar_Fade = static_cast<QToolBar *>(named(new QToolBar(Panel_ToolBar), "ToolBar_Fade"));
  ToolBar_Tag = static_cast<QToolBar *>(named(new QToolBar(Panel_ToolBar), "ToolBar_Tag"));
  for (QToolBar *bar : {ToolBar_Play, ToolBar_Fade, ToolBar_Tag})
    bar->setIconSize(QSize(16, 16));
  ToolButton_Play = toolButton(ToolBar_Play, "ToolButton_Play", "media-playback-start", QStyle::SP_MediaPlay,
                               &TFrameVisualFade::Play_Click);
  ToolButton_Play_Start = toolButton(ToolBar_Play, "ToolButton_Play_Start", "media-seek-forward",
                                     QStyle::SP_MediaSeekForward, &TFrameVisualFade::Play_Start_Click);
  ToolButton_Play_End = toolButton(ToolBar_Play, "ToolButton_Play_End", "media-skip-forward",
                                   QStyle::SP_MediaSkipForward, &TFrameVisualFade::Play_End_Click);
  ToolButton_Stop =
      toolButton(ToolBar_Play, "ToolButton_Stop", "media-playback-stop", QStyle::SP_MediaStop, &TFrameVisualFade::Stop);
  Label_MixDuration = static_cast<QLabel *>(named(new QLabel(ToolBar_Play), "Label_MixDuration"));
  Label_Duration = static_cast<QLabel *>(named(new QLabel(ToolBar_Play), "Label_Duration"));
  for (QLabel *l : {Label_MixDuration, Label_Duration}) {
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumWidth(70);
    l->setAlignment(Qt::AlignCenter);
    ToolBar_Play->addWidget(l);
  }
  ToolButton_Reload = toolButton(ToolBar_Fade, "ToolButton_Reload", "view-refresh", QStyle::SP_BrowserReload,
                                 &TFrameVisualFade::Reload_Click);
  ToolButton_Trim = toolButton(ToolBar_Fade, "ToolButton_Trim", "zoom-fit-best", QStyle::SP_ArrowRight,
                               &TFrameVisualFade::Trim_Click);
  ToolButton_TrimFade = toolButton(ToolBar_Fade, "ToolButton_TrimFade", "format-justify-fill", QStyle::SP_ArrowUp,
                                   &TFrameVisualFade::TrimFade_Click);
  ToolButton_Clear = toolButton(ToolBar_Fade, "ToolButton_Clear", "edit-clear", QStyle::SP_DialogResetButton,
                                &TFrameVisualFade::Clear_Click);
  Image_Warning = static_cast<QLabel *>(named(new QLabel(ToolBar_Fade), "Image_Warning"));
  Image_Warning->setPixmap(
      QIcon::fromTheme(QStringLiteral("dialog-warning"), style()->standardIcon(QStyle::SP_MessageBoxWarning))
          .pixmap(16, 16));
  FWarningAction = ToolBar_Fade->addWidget(Image_Warning);
  ToolButton_Tag_Load = toolButton(ToolBar_Tag, "ToolButton_Tag_Load", "document-open", QStyle::SP_DialogOpenButton,
                                   &TFrameVisualFade::Tag_Load_Click);
  ToolButton_Tag_Save = toolButton(ToolBar_Tag, "ToolButton_Tag_Save", "document-save", QStyle::SP_DialogSaveButton,
                                   &TFrameVisualFade::Tag_Save_Click);
  ToolButton_Tag_Clear = toolButton(ToolBar_Tag, "ToolButton_Tag_Clear", "edit-delete", QStyle::SP_TrashIcon,
                                    &TFrameVisualFade::Tag_Clear_Click);
  auto *bars = new QHBoxLayout(Panel_ToolBar);
  bars->setContentsMargins(0, 0, 0, 0);
  bars->addWidget(ToolBar_Play);
  bars->addWidget(ToolBar_Fade);
  bars->addWidget(ToolBar_Tag);
  bars->addStretch(1);
  WaveFormView = new TWaveFormView(Panel_Fade);
  WaveFormView->setMinimumHeight(120);
  WaveFormView->OnFadeChanged = [this](TWaveFormView *, const TWaveMarkTypes &t) { OnFadeChanged(t); };
  // LastError may have changed once a file has been read, so the warning is brought up to date
  // from here too, not just by the methods that start a load.
  WaveFormView->OnAfterReadFile = [this](TWaveFormView *) { UpdateWarning(); };
  auto *fadeLayout = new QVBoxLayout(Panel_Fade);
  fadeLayout->setContentsMargins(0, 0, 0, 0);
  fadeLayout->setSpacing(2);
  fadeLayout->addWidget(Panel_ToolBar);
  fadeLayout->addWidget(WaveFormView, 1);

  // The values.
  Panel_FadeParams = named(new QWidget(this), "Panel_FadeParams");
  GridPanel_Trim = named(new QWidget(Panel_FadeParams), "GridPanel_Trim");
  Edit_TrimStart = editor(GridPanel_Trim, "Edit_TrimStart", wmTrimStart, "Начало файла (сек)");
  Edit_TrimEnd = editor(GridPanel_Trim, "Edit_TrimEnd", wmTrimEnd, "Конец файла (сек)");
  Check_AutoLoad = check(GridPanel_Trim, "Check_AutoLoad", "Автозагрузка волновой диаграммы");
  Check_AutoLoad->setChecked(true);
  auto *trim = new QHBoxLayout(GridPanel_Trim);
  trim->setContentsMargins(0, 0, 0, 0);
  trim->addWidget(Edit_TrimStart, 1);
  trim->addWidget(Edit_TrimEnd, 1);
  trim->addWidget(Check_AutoLoad, 1);
  GridPanel_IntroOutro = named(new QWidget(Panel_FadeParams), "GridPanel_IntroOutro");
  Edit_Fade_Volume = editor(GridPanel_IntroOutro, "Edit_Fade_Volume", wmVolume, "Громкость (%)");
  Edit_Intro = editor(GridPanel_IntroOutro, "Edit_Intro", wmIntro, "Интро (сек)");
  Edit_Outro = editor(GridPanel_IntroOutro, "Edit_Outro", wmOutro, "Аутро (сек)");
  auto *io = new QHBoxLayout(GridPanel_IntroOutro);
  io->setContentsMargins(0, 0, 0, 0);
  io->addWidget(Edit_Fade_Volume, 1);
  io->addWidget(Edit_Intro, 1);
  io->addWidget(Edit_Outro, 1);

  GridPanel_Fades = named(new QWidget(Panel_FadeParams), "GridPanel_Fades");
  Group_In =
      static_cast<QGroupBox *>(named(new QGroupBox(QStringLiteral("Начальный фейд"), GridPanel_Fades), "Group_In"));
  Edit_Fade_In_Start = editor(Group_In, "Edit_Fade_In_Start", wmInStart, "Начало (сек)");
  Edit_Fade_In_Volume = editor(Group_In, "Edit_Fade_In_Volume", wmInVolume, "Громкость (%)");
  Edit_Fade_In_Length = editor(Group_In, "Edit_Fade_In_Length", wmInLength, "Длительность (сек)");
  Edit_Fade_In_Mix = editor(Group_In, "Edit_Fade_In_Mix", wmInMix, "Начало микса (сек)");
  Group_Out =
      static_cast<QGroupBox *>(named(new QGroupBox(QStringLiteral("Конечный фейд"), GridPanel_Fades), "Group_Out"));
  Edit_Fade_Out_Length = editor(Group_Out, "Edit_Fade_Out_Length", wmOutLength, "Длительность (сек)");
  Edit_Fade_Out_Volume = editor(Group_Out, "Edit_Fade_Out_Volume", wmOutVolume, "Громкость (%)");
  Edit_Fade_Out_Mix = editor(Group_Out, "Edit_Fade_Out_Mix", wmOutMix, "Начало микса (сек)");
  Edit_Fade_Out_Start = editor(Group_Out, "Edit_Fade_Out_Start", wmOutStart, "Начало (сек)");
  Group_Stop = static_cast<QGroupBox *>(
      named(new QGroupBox(QStringLiteral("Принудительный фейд"), GridPanel_Fades), "Group_Stop"));
  Edit_Fade_Stop_Length = editor(Group_Stop, "Edit_Fade_Stop_Length", wmStopLength, "Длительность (сек)");
  Edit_Fade_Stop_Volume = editor(Group_Stop, "Edit_Fade_Stop_Volume", wmStopVolume, "Громкость (%)");
  Edit_Fade_Stop_Mix = editor(Group_Stop, "Edit_Fade_Stop_Mix", wmStopMix, "Начало микса (сек)");
  Check_ShowStopFade = check(Group_Stop, "Check_ShowStopFade", "Показать");
  // Set before the toggled signal is connected. Connected earlier, it would call UpdateVisibility
  // while the main layout and many controls do not exist yet.
  Check_ShowStopFade->setChecked(true);
  // Stacks the widgets at the top of the group; the stretch at the end takes the spare height, so
  // groups of different length still line up in a row.
  auto column = [](QGroupBox *g, QList<QWidget *> ws) {
    auto *v = new QVBoxLayout(g);
    v->setContentsMargins(4, 2, 4, 2);
    v->setSpacing(1);
    for (QWidget *w : ws)
      v->addWidget(w);
    v->addStretch(1);
  };
  column(Group_In, {Edit_Fade_In_Start, Edit_Fade_In_Volume, Edit_Fade_In_Length, Edit_Fade_In_Mix});
  column(Group_Out, {Edit_Fade_Out_Length, Edit_Fade_Out_Volume, Edit_Fade_Out_Mix, Edit_Fade_Out_Start});
  column(Group_Stop, {Edit_Fade_Stop_Length, Edit_Fade_Stop_Volume, Edit_Fade_Stop_Mix, Check_ShowStopFade});
  auto *fades = new QHBoxLayout(GridPanel_Fades);
  fades->setContentsMargins(0, 0, 0, 0);
  fades->addWidget(Group_In, 1);
  fades->addWidget(Group_Out, 1);
  fades->addWidget(Group_Stop, 1);

  GridPanel_Advanced = named(new QWidget(Panel_FadeParams), "GridPanel_Advanced");
  Group_Additional = static_cast<QGroupBox *>(
      named(new QGroupBox(QStringLiteral("Дополнительно"), GridPanel_Advanced), "Group_Additional"));
  Check_DoNotUsePlugins = check(Group_Additional, "Check_DoNotUsePlugins", "Отключить обработку звука (DSP)");
  Check_UseTagFade = check(Group_Additional, "Check_UseTagFade", "Загружать фейд из тега");
  Check_DeleteFromPlayer =
      check(Group_Additional, "Check_DeleteFromPlayer", "Удалить из проигрывателя после воспроизведения");
  Check_DeleteFromDisk =
      check(Group_Additional, "Check_DeleteFromDisk", "Удалить c диска после воспроизведения (ВНИМАНИЕ!!!)");
  Check_KeepEndVolume = check(Group_Additional, "Check_KeepEndVolume", "Сохранить громкость после конечного фейда");
  column(Group_Additional,
         {Check_DoNotUsePlugins, Check_UseTagFade, Check_DeleteFromPlayer, Check_DeleteFromDisk, Check_KeepEndVolume});
  Group_Autofade = static_cast<QGroupBox *>(
      named(new QGroupBox(QStringLiteral("Детектор начала/конца по тишине"), GridPanel_Advanced), "Group_Autofade"));
  Check_AutoFade = check(Group_Autofade, "Check_AutoFade", "Автоматическое определение");
  Edit_AutoFade_Length = editor(Group_Autofade, "Edit_AutoFade_Length", wmAutoLength, "Зона активности (сек)");
  Edit_AutoFade_Volume = editor(Group_Autofade, "Edit_AutoFade_Volume", wmAutoVolume, "Пороговая громкость (%)");
  Edit_AutoFade_Delay = editor(Group_Autofade, "Edit_AutoFade_Delay", wmAutoDelay, "Задержка (сек) (общая)");
  Edit_AutoFade_DelayOn =
      editor(Group_Autofade, "Edit_AutoFade_DelayOn", wmAutoDelayOn, "Задержка на выход (сек) (0 - общая)");
  column(Group_Autofade,
         {Check_AutoFade, Edit_AutoFade_Length, Edit_AutoFade_Volume, Edit_AutoFade_Delay, Edit_AutoFade_DelayOn});
  auto *adv = new QHBoxLayout(GridPanel_Advanced);
  adv->setContentsMargins(0, 0, 0, 0);
  adv->addWidget(Group_Additional, 1);
  adv->addWidget(Group_Autofade, 1);

  auto *params = new QVBoxLayout(Panel_FadeParams);
  params->setContentsMargins(0, 0, 0, 0);
  params->setSpacing(2);
  params->addWidget(GridPanel_Trim);
  params->addWidget(GridPanel_IntroOutro);
  params->addWidget(GridPanel_Fades);
  params->addWidget(GridPanel_Advanced);

  // The preset, the device and the name of a preset.
  Panel_FadeType = named(new QWidget(this), "Panel_FadeType");
  Label_Type = static_cast<QLabel *>(named(new QLabel(QStringLiteral("Тип фейда"), Panel_FadeType), "Label_Type"));
  Combo_Fade = new TDataComboBox(Panel_FadeType);
  named(Combo_Fade, "Combo_Fade");
  Button_Fade_Edit = static_cast<QPushButton *>(
      named(new QPushButton(QStringLiteral("Свойства"), Panel_FadeType), "Button_Fade_Edit"));
  Button_Fade_Add =
      static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("Добавить"), Panel_FadeType), "Button_Fade_Add"));
  Check_Personal = check(Panel_FadeType, "Check_Personal", "Персональный фейд");
  auto *type = new QHBoxLayout(Panel_FadeType);
  type->setContentsMargins(0, 0, 0, 0);
  type->addWidget(Label_Type);
  type->addWidget(Combo_Fade, 1);
  type->addWidget(Button_Fade_Edit);
  type->addWidget(Button_Fade_Add);
  type->addWidget(Check_Personal);
  Panel_Device = named(new QWidget(this), "Panel_Device");
  Label_Device = static_cast<QLabel *>(named(new QLabel(QStringLiteral("Устройство"), Panel_Device), "Label_Device"));
  Combo_Device = static_cast<QComboBox *>(named(new QComboBox(Panel_Device), "Combo_Device"));
  auto *device = new QHBoxLayout(Panel_Device);
  device->setContentsMargins(0, 0, 0, 0);
  device->addWidget(Label_Device);
  device->addWidget(Combo_Device, 1);
  Panel_FadeName = named(new QWidget(this), "Panel_FadeName");
  Label_FadeName =
      static_cast<QLabel *>(named(new QLabel(QStringLiteral("Название"), Panel_FadeName), "Label_FadeName"));
  Edit_FadeName = static_cast<QLineEdit *>(named(new QLineEdit(Panel_FadeName), "Edit_FadeName"));
  Label_Color = static_cast<QLabel *>(named(new QLabel(QStringLiteral("Цвет"), Panel_FadeName), "Label_Color"));
  Shape_Color = static_cast<QFrame *>(named(new QFrame(Panel_FadeName), "Shape_Color"));
  Shape_Color->setFrameShape(QFrame::Box);
  Shape_Color->setFixedSize(40, 20);
  // Without this the Window colour that SetShapeColor puts into the palette would not be painted.
  Shape_Color->setAutoFillBackground(true);
  // A QFrame has no clicked signal, so eventFilter catches the mouse release and opens the colour
  // dialog.
  Shape_Color->installEventFilter(this);
  Button_Random = static_cast<QPushButton *>(
      named(new QPushButton(QStringLiteral("Случайный цвет"), Panel_FadeName), "Button_Random"));
  auto *name = new QHBoxLayout(Panel_FadeName);
  name->setContentsMargins(0, 0, 0, 0);
  name->addWidget(Label_FadeName);
  name->addWidget(Edit_FadeName, 1);
  name->addWidget(Label_Color);
  name->addWidget(Shape_Color);
  name->addWidget(Button_Random);

  // Has to be a QVBoxLayout set on the frame itself: UpdateVisibility gets it back from layout()
  // with a static_cast.
  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(2, 2, 2, 2);
  main->setSpacing(3);
  main->addWidget(Panel_FadeName);
  main->addWidget(Panel_Fade, 1);
  main->addWidget(Panel_FadeParams);
  main->addWidget(Panel_FadeType);
  main->addWidget(Panel_Device);
  // Has to stay the last item, because UpdateVisibility addresses it as count() - 1, here 6 - 1 =
  // 5. A widget added below it would receive the stretch in its place.
  main->addStretch(0);  // takes the height below the waveform in player mode

  // Editors() returns the member pointers as they are now, so this loop has to come after the last
  // editor has been created.
  for (TWaveFormEdit *e : Editors()) {
    e->SetWaveForm(WaveFormView);
    e->SetShowClearButton(true);
    e->SetMinValue(0);
    // Volumes are percentages and end at 100. The other editors are captioned in seconds and end
    // at 86400, which is 24 hours.
    e->SetMaxValue(e->MarkType() == wmVolume || e->MarkType() == wmInVolume || e->MarkType() == wmOutVolume ||
                           e->MarkType() == wmStopVolume || e->MarkType() == wmAutoVolume
                       ? 100
                       : 86400);
  }
  // The five volume editors at the front of the list take whole percents in steps of one.
  for (TWaveFormEdit *e : Editors().mid(0, 5)) {
    e->SetDecimalDigits(0);
    e->SetIncrement(1);
  }
  // The clear button restores 100 % volume and 0 elsewhere; all but the four fade levels can be
  // set from the cursor.
  Edit_Fade_Volume->DefaultValue = 100;
  for (TWaveFormEdit *e : {Edit_Fade_Volume, Edit_Fade_In_Volume, Edit_Fade_Out_Volume, Edit_Fade_Stop_Volume})
    e->SetShowSetButton(false);

  // Reactions.
  connect(Check_AutoFade, &QCheckBox::toggled, this, [this] {
    // Only marks the fade as personal. The new state of the box enters FFade with the next
    // ControlsToFade, for instance the one in GetFade.
    if (!FLock)
      MakePersonal();
  });
  connect(Check_KeepEndVolume, &QCheckBox::toggled, this, [this] {
    if (FLock)
      return;
    // Has to come before ControlsToFade, which copies the check boxes only for a personal fade or
    // in create mode. In the other order the preset's KeepEndVolume would be stored, and
    // UpdateFromFade would set the box back at once.
    MakePersonal();
    ControlsToFade();
    TLock lock(FLock);
    UpdateFromFade();
  });
  connect(Check_Personal, &QCheckBox::toggled, this, [this](bool on) {
    // Ticking the box keeps the values as shown. Only clearing it acts: the personal values are
    // dropped and the selected preset is shown again.
    if (!FLock && !on)
      UpdateSelectedFade();
  });
  connect(Combo_Fade, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
    if (!FLock)
      UpdateSelectedFade();
  });
  connect(Check_ShowStopFade, &QCheckBox::toggled, this, [this] { UpdateVisibility(); });
  connect(Button_Random, &QPushButton::clicked, this, [this] { Random_Click(); });
  connect(Button_Fade_Add, &QPushButton::clicked, this, [this] { Fade_Add_Click(); });
  connect(Button_Fade_Edit, &QPushButton::clicked, this, [this] { Fade_Edit_Click(); });
}

// Entry 0 is the default device and the real devices follow in list order. With a real device A,
// an unreal B and a real C the entries are 0 default, 1 A and 2 C. A fade stores this position as
// DeviceIndex, so changing the order or the filter changes which device a stored fade means.
void TFrameVisualFade::FillDevices() {
  Combo_Device->clear();
  Combo_Device->addItem(LangText(QStringLiteral("Default")));
  TSettings *s = SettingsOrNull();
  TMixerDevices &devices = s ? s->Devices_Play() : BassPlayDevices();
  for (int i = 0; i < devices.Count(); ++i)
    if (devices[i]->IsReal())
      Combo_Device->addItem(devices[i]->GetCaption());
}

void TFrameVisualFade::ApplyPlayDevice() {
  // The preview device chosen in the settings; handed to the player only when it changed, so
  // that a refresh does not reopen the output.
  TSettings *s = SettingsOrNull();
  const TMixerDevice *device = s ? s->Device_Play(0) : nullptr;
  const QString id = device ? device->FullID() : QString();
  // FPlayDeviceSet lets the first call through even if the ID equals the initial value of
  // FPlayDeviceID; without it the player might never be given a device.
  if (FPlayDeviceSet && id == FPlayDeviceID)
    return;
  FPlayDeviceSet = true;
  FPlayDeviceID = id;
  TMixerDevice fallback;  // no settings: the player's default device
  WaveFormView->UniPlayer()->SetDevice(device ? device : &fallback);
}

// ---------------------------------------------------------------------------------------------
// Host operations

void TFrameVisualFade::SetFileName(const QString &AFileName) {
  // A new name closes the old media before it is stored. Setting the same name again leaves a
  // running preview alone.
  if (AFileName != FFileName)
    WaveFormView->CloseMedia();
  FFileName = AFileName;
  WaveFormView->SetFileName(AFileName);
  if (TSettings *s = SettingsOrNull())
    WaveFormView->UniPlayer()->SetDirectShowTypes(s->Mode_Play_DirectShowTypes());
  // The trim and reload buttons depend on whether there is a file, and the tag buttons on whether
  // this file's tags can be written.
  UpdateVisibility();
}

void TFrameVisualFade::SetDuration(TDurationMs ADurationMs) {
  WaveFormView->SetFileDurationMs(ADurationMs);
  UpdateDurationLabels();
}

// The frame keeps the bare pointer and does not delete it, so the tag data has to outlive its use
// here or be dropped with ClearFrame or a null. AOnTagChange runs after each successful write of
// the tags, not after a failed one.
void TFrameVisualFade::SetTagData(TTagData *ATagData, std::function<void()> AOnTagChange) {
  FTagData = ATagData;
  FOnTagChange = std::move(AOnTagChange);
  UpdateVisibility();
}

// Takes a copy, so AFade itself is not edited. The refresh runs under the lock, otherwise a report
// from the waveform could mark the fade personal just because it was shown.
void TFrameVisualFade::SetFade(const TFade &AFade) {
  FFade->Assign(AFade);
  // A fade that asks for it takes its values from the file's tags if they hold a fade. This works
  // only if SetTagData came first. In create mode the tags are left out, as a preset is being
  // edited.
  if (!FIsCreateMode && FFade->Simple.UseTagFade && FTagData && FTagData->HasFade)
    FFade->AssignFade(FTagData->Fade());
  {
    TLock lock(FLock);
    UpdateFromFade();
  }
  TAudioSamples peaks;
  // The peaks come from the fade passed in, not from the tags. If it has none, the waveform keeps
  // what it shows.
  if (AFade.LoadWaveFormData(peaks))
    WaveFormView->SetAudioSamples(peaks);
}

// An empty ID means the default preset. When the combo's index changes through this and no lock is
// held, UpdateSelectedFade copies the preset into the fade.
void TFrameVisualFade::SetFadeID(const TDataID &AFadeID) {
  TFadeIDList *presets = Presets();
  if (!presets)
    return;
  TFade *fade = AFadeID.isEmpty() ? presets->DefaultFade() : presets->FindFade(AFadeID, true);
  Combo_Fade->SetSelectedData(fade);
}

// With nothing selected the cast yields null and the default preset steps in. Without a preset
// list the result is null, which the callers test.
TFade *TFrameVisualFade::SelectedPreset() const {
  if (auto *f = dynamic_cast<TFade *>(Combo_Fade->SelectedData()))
    return f;
  TFadeIDList *presets = Presets();
  return presets ? presets->DefaultFade() : nullptr;
}

// The way from widgets to FFade. Outside create mode the fade first takes the ID and values of the
// selected preset, and only a personal fade then gets the shown values on top. A fade that is not
// personal must not take them: they are already moved by the file's silence, and storing them
// would move them again at the next refresh.
void TFrameVisualFade::ControlsToFade() {
  TFade &fade = *FFade;
  if (!FIsCreateMode) {
    if (TFade *preset = SelectedPreset()) {
      fade.SetID(preset->ID());
      fade.AssignFade(*preset);
    }
    fade.IsPersonal = Check_Personal->isChecked();
    // The extra marks belong to the file, so they are kept whether or not the fade is personal.
    // UpdateFromFade needs them to move a preset's positions.
    fade.ExtraMarks.AssignValues(WaveFormView->ExtraMarks);
  } else {
    // UpdateFromFade makes the name read-only for the default preset and shows a translated word
    // there. That word must not end up as the ID.
    if (Edit_FadeName->isReadOnly())
      fade.SetIsDefault(true);
    else
      fade.SetID(Edit_FadeName->text());
    fade.Color = FShapeColor;
  }
  if (FIsCreateMode || fade.IsPersonal) {
    // Starts from the marks and volumes of the waveform and adds the options that live only in
    // check boxes and in the device combo.
    TSimpleFade values = WaveFormView->SimpleFade();
    values.DoNotUsePlugins = Check_DoNotUsePlugins->isChecked();
    values.UseTagFade = Check_UseTagFade->isChecked();
    values.DeleteFromPlayer = Check_DeleteFromPlayer->isChecked();
    values.DeleteFromDisk = Check_DeleteFromDisk->isChecked();
    values.KeepEndVolume = Check_KeepEndVolume->isChecked();
    values.UseAutoFade = Check_AutoFade->isChecked();
    // An empty combo reports index -1, which is stored as 0, the default device.
    values.DeviceIndex = std::max(0, Combo_Device->currentIndex());
    fade.Simple = values;
  }
}

// Returns the frame's own fade, not a copy, so later edits show through the reference; a caller
// that wants to keep the state has to copy it.
TFade &TFrameVisualFade::GetFade(bool UpdateAudioSamples) {
  // Goes first because ControlsToFade reads the waveform and not the editors; a value still
  // waiting in an editor would otherwise be missed.
  WaveFormView->UpdateFromEditors();
  ControlsToFade();
  // Only complete peaks read from this file: else the fade keeps its own waveform or link.
  if (UpdateAudioSamples && WaveFormView->HasCompletePeaks()) {
    TAudioSamples low;
    // The view holds peaks at the high rate for drawing, while the fade stores a coarser copy.
    // Without settings, a file of 180 seconds is read as 180 * 2205 = 396900 samples and stored as
    // 180 * 100 = 18000.
    WaveFormView->AudioSamples().ResampleTo(low, SettingsOrNull() ? Settings().Mode_SamplesPerSecondLow() : 100);
    FFade->StoreWaveFormData(low);
  }
  return *FFade;
}

// The way from FFade to the widgets. The part that fills the waveform and the editors is outside
// the two inner locks, so a caller has to hold a lock of its own, as all of them here do. Without
// one, a change reported by the waveform would enter OnFadeChanged, which calls this method again.
void TFrameVisualFade::UpdateFromFade() {
  ApplyPlayDevice();
  {
    TLock lock(FLock);
    const TSimpleFade &s = FFade->Simple;
    Check_Personal->setChecked(FFade->IsPersonal);
    Check_KeepEndVolume->setChecked(s.KeepEndVolume);
    Check_UseTagFade->setChecked(s.UseTagFade);
    Check_DoNotUsePlugins->setChecked(s.DoNotUsePlugins);
    Check_DeleteFromDisk->setChecked(s.DeleteFromDisk);
    Check_DeleteFromPlayer->setChecked(s.DeleteFromPlayer);
    Check_AutoFade->setChecked(s.UseAutoFade);
    // A stored position can lie beyond the devices present now. With 3 entries, index 2 is
    // selected, but 5 or -1 falls back to 0, the default device.
    Combo_Device->setCurrentIndex(s.DeviceIndex >= 0 && s.DeviceIndex < Combo_Device->count() ? s.DeviceIndex : 0);
  }
  // A preset's positions are shown moved by this file's silence, on a copy: the fade itself
  // keeps the preset's values, so every further refresh shows them moved once, not again.
  TSimpleFade shown = FFade->Simple;
  // A personal fade already holds positions meant for this file, so it is shown as it is.
  if (!FFade->IsPersonal)
    shown.ApplyTrimMarks(FFade->ExtraMarks, false);
  WaveFormView->ExtraMarks.Assign(FFade->ExtraMarks);
  WaveFormView->SetSimpleFade(shown);
  WaveFormView->UpdateEditors();
  {
    TLock lock(FLock);
    if (FIsCreateMode) {
      // The default preset cannot be renamed, so its name is read-only, grey and translated.
      // ControlsToFade later recognises the default preset by that read-only state.
      const bool isDefault = FFade->IsDefault();
      Edit_FadeName->setReadOnly(isDefault);
      Edit_FadeName->setText(isDefault ? LangText(QStringLiteral("Default")) : QString(FFade->ID()));
      QPalette pal = Edit_FadeName->palette();
      pal.setColor(QPalette::Base, ToQColor(isDefault ? clBtnFace : clWindow));
      Edit_FadeName->setPalette(pal);
      SetShapeColor(FFade->Color);
    } else {
      Combo_Fade->SetSelectedDataID(FFade->ID());
    }
  }
  UpdateDurationLabels();
}

// Reads the mix length from FFade and not from the widgets, so it has to run after FFade has been
// brought up to date.
void TFrameVisualFade::UpdateDurationLabels() {
  const TDurationMs duration = WaveFormView->FileDurationMs();
  Label_Duration->setText(TimeText(duration));
  Label_MixDuration->setText(TimeText(FFade->GetMixDurationMs(duration)));
}

void TFrameVisualFade::UpdateSelectedFade() {
  if (FIsCreateMode)
    return;
  TLock lock(FLock);
  // Takes the personal flag and the file's extra marks from the controls first. The preset's
  // values are assigned after it and so replace any personal ones that this call has just copied.
  ControlsToFade();
  if (TFade *preset = SelectedPreset()) {
    FFade->SetID(preset->ID());
    FFade->AssignFade(*preset);
  }
  UpdateFromFade();
}

// An edit of a preset's values turns the fade into the file's own. In create mode the preset
// itself is being edited, and under a lock the change came from the frame, so both leave the box
// alone. Ticking the box does not reload the preset, as its handler acts only on clearing.
void TFrameVisualFade::MakePersonal() {
  if (FIsCreateMode || FLock)
    return;
  Check_Personal->setChecked(true);
}

// MakePersonal has to come first: for a fade that is not personal, ControlsToFade takes the
// preset's values again and the edit would be lost. A change that touches only extra marks leaves
// the preset in force; the refresh then shows its positions moved by the new marks.
void TFrameVisualFade::OnFadeChanged(const TWaveMarkTypes &ATypes) {
  if (TSimpleFade::Contains(ATypes))
    MakePersonal();
  ControlsToFade();
  UpdateDurationLabels();
  // Under a lock the call comes from a refresh already running. Leaving the second one out is what
  // ends the loop between the waveform and UpdateFromFade.
  if (!FLock) {
    TLock lock(FLock);
    UpdateFromFade();
  }
}

void TFrameVisualFade::LoadWaveForm(bool AutoLoad) {
  WaveFormView->ResetZoom();
  // An automatic load runs only when no peaks are there yet and the user has left the box ticked.
  // An explicit one ignores both. In either case a missing file is passed over without a message.
  const bool wanted = !AutoLoad || (WaveFormView->AudioSamples().IsEmpty() && Check_AutoLoad->isChecked());
  if (wanted && QFileInfo(FFileName).isFile())
    WaveFormView->LoadFromFile(FFileName, SettingsOrNull() ? Settings().Mode_SamplesPerSecondHigh() : 2205);
  UpdateWarning();
}

// Clears the fade's stored peaks and values, but not the peaks the waveform is drawing;
// Clear_Click replaces those afterwards.
void TFrameVisualFade::ClearFade(bool AClearWaveForm, bool AClearFade) {
  if (AClearWaveForm)
    FFade->ClearWaveFormData();
  if (AClearFade) {
    FFade->Simple.Clear();
    FFade->ExtraMarks.ClearValues(0);
  }
  {
    TLock lock(FLock);
    UpdateFromFade();
  }
  WaveFormView->ResetZoom();
}

// Lets go of what belongs to the host and does not delete it. The tag buttons are not refreshed
// here, so the tag commands test FTagData for null on their own.
void TFrameVisualFade::ClearFrame() {
  WaveFormView->ResetData();
  FTagData = nullptr;
  FOnTagChange = nullptr;
}

void TFrameVisualFade::StartPlay() {
  // Nothing happens while the waveform itself has the keyboard focus.
  if (WaveFormView->hasFocus())
    return;
  // The limit for the headphones is set before Play, so that it already holds for the first sound.
  if (TSettings *s = SettingsOrNull())
    WaveFormView->UniPlayer()->SetMaxVolumePercent(s->Device_VolumePercent(midHeadphones));
  // The fade as shown and played: a preset's start moved by this file's silence.
  WaveFormView->Play(WaveFormView->SimpleFade().InStart());
  WaveFormView->update();
}

void TFrameVisualFade::Stop() { WaveFormView->Stop(); }

void TFrameVisualFade::UpdateFades() {
  TLock lock(FLock);
  // Remembered before the refill, which can change the selection. The lock keeps such a change
  // from loading another preset into the fade.
  const TDataID id = FFade->ID();
  Combo_Fade->UpdateData(-1);
  if (!FIsCreateMode)
    Combo_Fade->SetSelectedDataID(id);
  WaveFormView->repaint();
}

void TFrameVisualFade::OnDataUpdate(int ADataType) {
  if (ADataType == dtFade)
    UpdateFades();
}

// Applies to times only; the volume editors keep the zero decimals they got in BuildControls.
void TFrameVisualFade::UpdateAccuracy() {
  TLock lock(FLock);
  WaveFormView->SetAccuracy(TimeUtil.AccuracyEdit);
  for (TWaveFormEdit *e : TimeEditors())
    e->SetAccuracy(TimeUtil.AccuracyEdit);
}

void TFrameVisualFade::SetCreateMode(bool AValue) {
  // Set first, because UpdateFades selects the fade's preset in the combo only outside create
  // mode.
  FIsCreateMode = AValue;
  UpdateFades();
  UpdateVisibility();
}

void TFrameVisualFade::SetPlayerMode(bool AValue) {
  FPlayerMode = AValue;
  UpdateVisibility();
}

void TFrameVisualFade::SetReadOnly(bool AValue) {
  FReadOnly = AValue;
  UpdateVisibility();
}

void TFrameVisualFade::SetShowDevice(bool AValue) {
  FShowDevice = AValue;
  UpdateVisibility();
}

void TFrameVisualFade::SetAllowEditFades(bool AValue) {
  FAllowEditFades = AValue;
  UpdateVisibility();
}

void TFrameVisualFade::SetShowAdvanced(bool AValue) { GridPanel_Advanced->setVisible(AValue); }

// Works out the state of the panels, buttons and waveform options from the mode flags, the file
// and the tags. The mode setters only store their flag and call this, so the order in which a host
// calls them does not change the outcome. Player mode outranks the others: of the panels only the
// one with the waveform is left.
void TFrameVisualFade::UpdateVisibility() {
  Panel_FadeName->setVisible(FIsCreateMode && !FPlayerMode);
  Panel_FadeType->setVisible(!FIsCreateMode && !FPlayerMode);
  Panel_Device->setVisible(!FPlayerMode && FShowDevice);
  const bool file = HasFile();
  for (QToolButton *b : {ToolButton_Trim, ToolButton_TrimFade, ToolButton_Reload})
    b->setEnabled(file);
  auto *main = static_cast<QVBoxLayout *>(layout());
  if (FPlayerMode) {
    WaveFormView->SetViewOptions(TWaveFormOptions{wfoProgressBar, wfoPositionLabel, wfoDimPlayed, wfoPositionMark});
    // The waveform keeps to the top at its own height; the empty rest lies below it.
    Panel_Fade->setFixedHeight(200);
    main->setStretchFactor(Panel_Fade, 0);
    main->setStretch(main->count() - 1, 1);
  } else {
    // Starts from the full set each time and takes options away, so nothing left over from player
    // mode or an earlier call survives.
    TWaveFormOptions options = AllWaveFormOptions();
    options.exclude(wfoDimPlayed);
    if (FIsCreateMode) {
      options.exclude(wfoIntro);
      options.exclude(wfoTrimMarks);
    }
    if (!Check_ShowStopFade->isChecked())
      options.exclude(wfoStopFade);
    WaveFormView->SetViewOptions(options);
    // The fixed height of player mode has set both the minimum and the maximum. Both have to be
    // released, or the waveform would stay 200 pixels high after leaving that mode.
    Panel_Fade->setMinimumHeight(0);
    Panel_Fade->setMaximumHeight(QWIDGETSIZE_MAX);
    main->setStretchFactor(Panel_Fade, 1);
    main->setStretch(main->count() - 1, 0);
  }
  Panel_FadeParams->setVisible(!FPlayerMode);
  Edit_Intro->setVisible(!FIsCreateMode);
  Edit_Outro->setVisible(!FIsCreateMode);
  GridPanel_Trim->setVisible(!FIsCreateMode);
  ToolBar_Tag->setVisible(FTagData && !FPlayerMode && !FReadOnly);
  ToolButton_Tag_Load->setEnabled(FTagData && FTagData->HasFade);
  // The null test comes first, so without tag data HasWritableTags is not called and both buttons
  // are disabled.
  const bool writable = FTagData && FTagData->HasWritableTags(FFileName);
  ToolButton_Tag_Save->setEnabled(writable);
  ToolButton_Tag_Clear->setEnabled(writable);
  Button_Fade_Edit->setVisible(FAllowEditFades && !FReadOnly);
  Button_Fade_Add->setVisible(FAllowEditFades && !FReadOnly);
  ToolBar_Fade->setVisible(!FPlayerMode && !FReadOnly);
  // Read-only mode disables these panels but does not hide them, so the values can still be read.
  // The tool bars that change something are hidden instead.
  for (QWidget *w : {Panel_FadeName, Panel_Device, Panel_FadeType, Panel_FadeParams})
    w->setEnabled(!FReadOnly);
  UpdateWarning();
}

// The text comes from the last error of the waveform. In create mode the sign stays hidden even if
// there is an error.
void TFrameVisualFade::UpdateWarning() {
  const QString error = WaveFormView->LastError;
  // A widget on a tool bar shows and hides through its action.
  FWarningAction->setVisible(!error.isEmpty() && !FIsCreateMode);
  Image_Warning->setToolTip(error);
}

void TFrameVisualFade::SetShapeColor(TColor AColor) {
  // The value that counts: ControlsToFade takes the preset's colour from here, and the palette
  // below only displays it. FFade does not change until then.
  FShapeColor = AColor;
  QPalette pal = Shape_Color->palette();
  pal.setColor(QPalette::Window, ToQColor(AColor));
  Shape_Color->setPalette(pal);
}

// Appended to the host's section, so "Player" becomes "Player.FadeEditor". Loading and saving have
// to use the same suffix and key names to find each other's values.
static constexpr const char *kFadeEditorSuffix = ".FadeEditor";

void TFrameVisualFade::SettingsLoad(const QString &ASection) {
  TSettings *s = SettingsOrNull();
  if (!s || !s->IniFile_User)
    return;
  const QString section = ASection + QLatin1String(kFadeEditorSuffix);
  TLock lock(FLock);
  // The present state of the box serves as the default, so a missing key changes nothing. The two
  // clear options below start as true instead.
  Check_AutoLoad->setChecked(
      s->IniFile_User->BoolRead(section, QStringLiteral("AutoLoad"), Check_AutoLoad->isChecked()));
  Check_ShowStopFade->setChecked(
      s->IniFile_User->BoolRead(section, QStringLiteral("ShowStopFade"), Check_ShowStopFade->isChecked()));
  FClearFade = s->IniFile_User->BoolRead(section, QStringLiteral("Option_ClearFade"), true);
  FClearWaveForm = s->IniFile_User->BoolRead(section, QStringLiteral("Option_ClearWaveForm"), true);
  // Called whether or not a box changed, since toggled is sent only for a real change of state.
  UpdateVisibility();
}

void TFrameVisualFade::SettingsSave(const QString &ASection) {
  TSettings *s = SettingsOrNull();
  if (!s || !s->IniFile_User)
    return;
  const QString section = ASection + QLatin1String(kFadeEditorSuffix);
  s->IniFile_User->BoolWrite(section, QStringLiteral("AutoLoad"), Check_AutoLoad->isChecked());
  s->IniFile_User->BoolWrite(section, QStringLiteral("ShowStopFade"), Check_ShowStopFade->isChecked());
  s->IniFile_User->BoolWrite(section, QStringLiteral("Option_ClearFade"), FClearFade);
  s->IniFile_User->BoolWrite(section, QStringLiteral("Option_ClearWaveForm"), FClearWaveForm);
}

// ---------------------------------------------------------------------------------------------
// Commands

bool TFrameVisualFade::CheckFileExists() {
  // A folder of that name does not count as a file either. The user is told about it here, so
  // callers just return.
  if (QFileInfo(FFileName).isFile())
    return true;
  TMessageBox::Warning(this, FileNotFoundText(FFileName));
  return false;
}

void TFrameVisualFade::Play_Click() {
  if (CheckFileExists())
    WaveFormView->Play(0);
}

void TFrameVisualFade::Play_Start_Click() {
  if (CheckFileExists())
    WaveFormView->Play(WaveFormView->SimpleFade().InStart());
}

// OutStart is a distance back from the end of the file. For a file of 200000 ms with OutStart at
// 5000, playback begins at 200000 - 5000 - 1000 = 194000, one second before the fade out.
void TFrameVisualFade::Play_End_Click() {
  if (!CheckFileExists())
    return;
  const TDurationMs outStart = WaveFormView->SimpleFade().OutStart();
  WaveFormView->Play(markmath::Sub(markmath::Sub(WaveFormView->FileDurationMs(), outStart), 1000));
}

void TFrameVisualFade::Reload_Click() {
  // The shortcuts call the commands directly, so each checks for itself whether its button is on
  // offer. The bar with this button is hidden in player and read-only mode, and F5 then has no
  // effect.
  if (!ToolButton_Reload->isVisible() && !ToolButton_Reload->isVisibleTo(this))
    return;
  WaveFormView->ReloadFromFile(SettingsOrNull() ? Settings().Mode_SamplesPerSecondHigh() : 2205);
  UpdateWarning();
}

void TFrameVisualFade::Trim_Click() {
  // isVisibleTo asks whether the bar would show if the frame did, so the answer follows the modes
  // and not whether the frame is on screen at the moment.
  if (ToolButton_Trim->isEnabled() && ToolBar_Fade->isVisibleTo(this))
    WaveFormView->TrimFade(false);
}

void TFrameVisualFade::TrimFade_Click() {
  if (ToolButton_TrimFade->isEnabled() && ToolBar_Fade->isVisibleTo(this))
    WaveFormView->TrimFade(true);
}

void TFrameVisualFade::Clear_Click() {
  if (!ToolBar_Fade->isVisibleTo(this))
    return;
  // A preset under construction is emptied at once, without the question and without regard to the
  // two remembered options.
  if (FIsCreateMode) {
    ClearFade(true, true);
    WaveFormView->SetAudioSamples(TAudioSamples());
    return;
  }
  // Brings the latest edits into the fade first. If only the waveform is cleared, the refresh in
  // ClearFade would otherwise bring older values back to the screen.
  ControlsToFade();
  // The box shows the check boxes; they stay the frame's until the answer is read.
  QPointer<QCheckBox> waveForm = new QCheckBox(LangText(QStringLiteral("Option.WaveForm")), this);
  QPointer<QCheckBox> values = new QCheckBox(LangText(QStringLiteral("Option.FadeSettings")), this);
  // They are children of the frame until the box takes them, so they are hidden to keep them from
  // appearing on it.
  waveForm->hide();
  values->hide();
  waveForm->setChecked(FClearWaveForm);
  values->setChecked(FClearFade);
  const bool ok =
      TMessageBox::OkCancel(this, LangText(QStringLiteral("Question.ClearFade")), TCheckBoxes{waveForm, values});
  // The box may have deleted the check boxes together with itself. QPointer is null then, the
  // option reads as off, and the deletes below do nothing.
  const bool clearWaveForm = waveForm && waveForm->isChecked();
  const bool clearValues = values && values->isChecked();
  delete waveForm.data();
  delete values.data();
  if (!ok)
    return;
  // Remembered only after OK, so a cancelled question does not change the next suggestion.
  // SettingsSave writes both options.
  FClearWaveForm = clearWaveForm;
  FClearFade = clearValues;
  ClearFade(FClearWaveForm, FClearFade);
  // The peaks are read back from the fade after clearing, so the drawing follows what the fade
  // still holds.
  TAudioSamples peaks;
  FFade->LoadWaveFormData(peaks);
  WaveFormView->SetAudioSamples(peaks);
}

void TFrameVisualFade::Tag_Load_Click() {
  // Ctrl+L arrives here whatever the state of the button, so the conditions of UpdateVisibility
  // are tested again. The save and clear commands do the same.
  if (!FTagData || !ToolButton_Tag_Load->isEnabled() || !ToolBar_Tag->isVisibleTo(this))
    return;
  TFade tagFade;
  tagFade.Assign(FTagData->Fade());
  SetFade(tagFade);
}

// Removes or applies the fade in the tag data and writes it to the file. FTagData must not be
// null, which both callers check. The host's callback and the refresh of the buttons follow only
// after a successful write; a failure is shown to the user and returned as false.
bool TFrameVisualFade::WriteTags(bool ARemoveFade) {
  const bool preserve = SettingsOrNull() && Settings().Mode_MediaPlay.Tag_PreserveFileTime;
  try {
    if (ARemoveFade)
      FTagData->ClearFade();
    else
      FTagData->ApplyFade();
    FTagData->SaveToFile(FFileName, preserve);
  } catch (const std::exception &E) {
    // The writer refused (a read-only or hard-linked file, a block it cannot rewrite): the file
    // is unchanged, so nobody is told of a change.
    const auto *own = dynamic_cast<const Exception *>(&E);
    // The program's own exceptions carry a QString. The text of any other is taken to be in the
    // local 8-bit encoding.
    TMessageBox::Warning(this, own ? own->message() : QString::fromLocal8Bit(E.what()));
    return false;
  }
  if (FOnTagChange)
    FOnTagChange();
  // The tags may have gained or lost their fade, which decides whether loading from them is
  // offered.
  UpdateVisibility();
  return true;
}

void TFrameVisualFade::Tag_Save_Click() {
  if (!FTagData || !ToolButton_Tag_Save->isEnabled() || !ToolBar_Tag->isVisibleTo(this))
    return;
  // Asks for the fade without storing peaks, so saving tags does not change the waveform kept in
  // the frame's own fade.
  FTagData->Fade().Assign(GetFade(false));
  // The copy may have brought older peaks along. They are dropped, so that the tag gets either
  // complete peaks read from this file or none.
  FTagData->Fade().ClearWaveFormData();
  if (WaveFormView->HasCompletePeaks())
    WaveFormView->AudioSamples().ResampleTo(FTagData->Fade().AudioSamples,
                                            SettingsOrNull() ? Settings().Mode_SamplesPerSecondLow() : 100);
  // Kept in step with the samples: false when the peaks were incomplete and nothing was copied.
  FTagData->Fade().HasWaveForm = !FTagData->Fade().AudioSamples.IsEmpty();
  WriteTags(false);
}

void TFrameVisualFade::Tag_Clear_Click() {
  if (!FTagData || !ToolButton_Tag_Clear->isEnabled() || !ToolBar_Tag->isVisibleTo(this))
    return;
  WriteTags(true);
}

void TFrameVisualFade::Fade_Add_Click() {
  TCommonDataMedia *data = DataPtr();
  if (!data)
    return;
  TBasicProp *added = nullptr;
  {
    // Adding and refilling can change the selection more than once. With the lock held the combo
    // does not react, and UpdateSelectedFade runs once afterwards with the final choice. It is
    // skipped if nothing was added.
    TLock lock(FLock);
    added = TCommonDataGui::Add(*data, Combo_Fade, dtFade);
    if (added)
      Combo_Fade->UpdateData(added);
  }
  if (added)
    UpdateSelectedFade();
}

void TFrameVisualFade::Fade_Edit_Click() {
  TCommonDataMedia *data = DataPtr();
  if (!data)
    return;
  bool changed = false;
  {
    TLock lock(FLock);
    TBasicProp *selected = Combo_Fade->SelectedData();
    changed = selected && TCommonDataGui::Edit(*data, Combo_Fade, selected, dtFade);
    if (changed)
      Combo_Fade->UpdateData(selected);
  }
  // The fade holds its own copy of the preset's values, so an edited preset has to be copied again
  // even though the same entry stays selected.
  if (changed)
    UpdateSelectedFade();
}

void TFrameVisualFade::Random_Click() {
  if (TFadeIDList *presets = Presets())
    SetShapeColor(presets->RandomColor());
  else
    SetShapeColor(ColorUtil.NextHSVColor());
}

// ---------------------------------------------------------------------------------------------
// Keys

bool TFrameVisualFade::HandleKey(int AKey, Qt::KeyboardModifiers AMods) {
  // Returns true for each shortcut it knows, even if the command then declines, so Ctrl+S in a
  // read-only frame goes no further.
  if (AKey == Qt::Key_F5 && AMods == Qt::NoModifier) {
    Reload_Click();
    return true;
  }
  // The modifiers have to match exactly, so Ctrl+Shift+S is left to others.
  if (AMods != Qt::ControlModifier)
    return false;
  switch (AKey) {
  case Qt::Key_Space: Play_Click(); return true;
  case Qt::Key_D: Tag_Clear_Click(); return true;
  case Qt::Key_F: TrimFade_Click(); return true;
  case Qt::Key_L: Tag_Load_Click(); return true;
  case Qt::Key_S: Tag_Save_Click(); return true;
  case Qt::Key_T: Trim_Click(); return true;
  case Qt::Key_W: Reload_Click(); return true;
  // Taken before the focused editor sees the key, so within the frame Ctrl+X clears the fade and
  // does not cut text.
  case Qt::Key_X: Clear_Click(); return true;
  default: return false;
  }
}

bool TFrameVisualFade::eventFilter(QObject *AWatched, QEvent *AEvent) {
  // The colour field reaches this filter both through the application and through its own
  // registration. Qt asks the application's filters first, and returning true stops there, so the
  // dialog opens once per click. The release is consumed even when the colour may not be changed.
  if (AWatched == Shape_Color && AEvent->type() == QEvent::MouseButtonRelease) {
    if (FIsCreateMode && !FReadOnly) {
      // Qt's own dialog: the platform one cannot be driven offscreen and differs per desktop.
      const QColor c =
          QColorDialog::getColor(ToQColor(FShapeColor), this, QString(), QColorDialog::DontUseNativeDialog);
      // A cancelled dialog returns an invalid colour, and the old one stays.
      if (c.isValid())
        SetShapeColor(FromQColor(c));
    }
    return true;
  }
  if (AEvent->type() == QEvent::KeyPress) {
    // The application filter also sees keys sent to objects that are not widgets, such as windows;
    // the cast gives null for them.
    auto *w = qobject_cast<QWidget *>(AWatched);
    // isAncestorOf is true only within the same window, so keys typed in a dialog opened over the
    // frame are not taken as shortcuts.
    if (w && (w == this || isAncestorOf(w))) {
      auto *key = static_cast<QKeyEvent *>(AEvent);
      // The keypad flag is removed because HandleKey compares the modifiers for equality; with it,
      // Ctrl and a key of the numeric block would not count as plain Ctrl.
      if (HandleKey(key->key(), key->modifiers() & ~Qt::KeypadModifier))
        return true;
    }
  }
  return QWidget::eventFilter(AWatched, AEvent);
}
