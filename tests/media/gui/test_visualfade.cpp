// The visual fade editor on real files, with the program's settings and fade presets.
#include "media/gui/Frame_VisualFade.h"

#include "audio/player/Audio_UniPlayer.h"
#include "components/gui/DataComboBox.h"
#include "foundation/Language_Functions.h"
#include "media/Class_TagData.h"
#include "media/FadeIDList.h"
#include "media/gui/WaveFormEdit.h"
#include "media/gui/WaveFormView.h"
#include "tests/config/gui/modal_driver.h"
#include "tests/config/settings_sandbox.h"
#include "tests/media/gui/waveformfixtures.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QToolButton>

#include <functional>

#include <unistd.h>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

using namespace talvenor::test;
using namespace waveform;

namespace {

/// A WAV file of silence (seconds), quick to make at any length.
QString silenceWav(int seconds) {
  // The length is part of the name, so files of different lengths do not replace each other. At
  // 8000 Hz, mono and 16 bits a second takes 16,000 bytes, so 180 s come to about 2.9 MB.
  return fixture(QStringLiteral("silence%1.wav").arg(seconds),
                 {{QStringLiteral("sox"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                   QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                   QStringLiteral("%o"), QStringLiteral("trim"), QStringLiteral("0"), QString::number(seconds)}});
}

QString copyTo(const QString &ASource, const QString &AFolder, const QString &AName) {
  const QString target = AFolder + QLatin1Char('/') + AName;
  // QFile::copy does not overwrite, so a file left under this name has to go first.
  QFile::remove(target);
  QFile::copy(ASource, target);
  // The copy takes over the source's permissions; the tests rewrite its tags, so the owner must be
  // able to write.
  QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
  return target;
}

/// The fade text TagLib finds among the file's properties, or empty.
QString TagLibFade(const QString &AFile) {
  // Goes through TagLib directly and not through TTagData, so what the frame wrote is confirmed by
  // a second reader. The fade is recognised by its text, whatever property it is stored under; the
  // first match is returned.
  TagLib::FileRef f(QFile::encodeName(AFile).constData());
  if (f.isNull() || !f.file())
    return {};
  for (const auto &[key, values] : f.file()->properties())
    for (const auto &v : values) {
      // to8Bit(true) gives UTF-8, which is what fromStdString expects.
      const QString text = QString::fromStdString(v.to8Bit(true));
      if (IsFadeTagString(text))
        return text;
    }
  return {};
}

// Gives each test a frame on top of the settings sandbox, with one preset, "Jingle", in the
// program's list and the sound sent to the null output. Times are in milliseconds. In times count
// from the start of the file and out times back from its end, so OutStart 5000 in a 200 s file
// lies at 195 s. Many of the expected numbers in the tests are worked out from this preset.
class VisualFadeTest : public SettingsSandbox {
protected:
  void SetUp() override {
    SettingsSandbox::SetUp();
    start({"/Data=" + root() + "d"});
    DataPtr()->InitData();
    InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                        root() + QStringLiteral("lang/"));
    LanguageManager().ChangeLocale(QStringLiteral("ENG"));
    auto jingle = std::make_unique<TFade>();
    jingle->SetID(QStringLiteral("Jingle"));
    jingle->Simple.SetValue(wmInStart, 1000);
    jingle->Simple.SetValue(wmInLength, 2000);
    jingle->Simple.SetValue(wmOutStart, 5000);
    jingle->Simple.SetValue(wmOutLength, 3000);
    DataPtr()->Fades->Add(std::move(jingle), true);
    frame = std::make_unique<TFrameVisualFade>();
    frame->resize(900, 700);
    frame->show();  // laid out: the waveform gets its size
    frame->WaveFormView->UniPlayer()->SetDevice(BassPlayDevices().DeviceByID(QLatin1String(NullOutputID)));
  }
  void TearDown() override {
    // The base class takes the sandbox down next, so the frame has to be destroyed here and not
    // with the fixture's members, which would be after it.
    frame.reset();
    SettingsSandbox::TearDown();
  }

  /// A fade following "Jingle" on a 200 s file with trim marks of 4 s and 6 s.
  void FollowJingle() {
    // The duration gives the out marks an end to count from: 5 s of OutStart plus 6 s of trim put
    // that mark 11 s before the end, at 189 s.
    frame->SetDuration(200000);
    TFade fade;
    fade.AssignFadeID(QStringLiteral("Jingle"));
    fade.IsPersonal = false;
    fade.ExtraMarks.SetValue(wmTrimStart, 4000);
    fade.ExtraMarks.SetValue(wmTrimEnd, 6000);
    frame->SetFade(fade);
  }

  void Key(int AKey, Qt::KeyboardModifiers AMods) {
    // Sent straight to the view, so it needs no focus, and handled before sendEvent returns, so
    // the checks can follow at once.
    QKeyEvent e(QEvent::KeyPress, AKey, AMods);
    QApplication::sendEvent(frame->WaveFormView, &e);
  }

  std::unique_ptr<TFrameVisualFade> frame;
};

}  // namespace

// While the fade follows a preset there are two sets of numbers: the view shows the preset moved
// by the trim marks, and GetFade returns the preset's own.
TEST_F(VisualFadeTest, APresetIsShownMovedByTheTrimMarksOnce) {
  FollowJingle();
  TWaveFormView &view = *frame->WaveFormView;
  EXPECT_FALSE(frame->Check_Personal->isChecked());
  EXPECT_EQ(view.SimpleFade().GetValue(wmInStart), 5000) << "1 s + 4 s of silence";
  EXPECT_EQ(view.SimpleFade().GetValue(wmOutStart), 11000);
  // Further refreshes (a host's call, a trim-only change) never move them again.
  frame->UpdateFromFade();
  frame->UpdateFromFade();
  EXPECT_EQ(view.SimpleFade().GetValue(wmInStart), 5000);
  EXPECT_EQ(frame->GetFade(false).Simple.GetValue(wmInStart), 1000) << "the fade keeps the preset's values";

  // A trim drag does not make the fade personal.
  const QPoint trim = view.ShownMark(wmTrimStart)->Point;
  mouseDrag(&view, trim, trim + QPoint(20, 0));
  EXPECT_FALSE(frame->Check_Personal->isChecked());
  // Only the direction is checked, because the time that 20 pixels stand for depends on the width
  // of the waveform.
  EXPECT_GT(view.ExtraMarks.GetValue(wmTrimStart), 4000);

  // A fade drag does; unchecking restores the preset, moved by the (new) trim marks.
  const TDurationMs trimStart = view.ExtraMarks.GetValue(wmTrimStart);
  const QPoint in = view.ShownMark(wmInStart)->Point;
  mouseDrag(&view, in, in + QPoint(30, 0));
  EXPECT_TRUE(frame->Check_Personal->isChecked());
  EXPECT_TRUE(frame->GetFade(false).IsPersonal);
  // A personal fade holds the numbers as shown, trim included, and no longer the preset's 1000.
  EXPECT_GT(frame->GetFade(false).Simple.GetValue(wmInStart), 5000);
  frame->Check_Personal->setChecked(false);
  // trimStart was read after the trim drag, so this is the preset's 1 s plus the new mark and not
  // the old 4 s.
  EXPECT_EQ(view.SimpleFade().GetValue(wmInStart), 1000 + trimStart);
  EXPECT_EQ(frame->GetFade(false).Simple.GetValue(wmInStart), 1000);
}

TEST_F(VisualFadeTest, FlagsAreKeptOnlyForAPersonalFade) {
  FollowJingle();
  frame->Check_DeleteFromPlayer->setChecked(true);
  EXPECT_FALSE(frame->GetFade(false).Simple.DeleteFromPlayer) << "a fade following a preset keeps its flags";
  frame->Check_Personal->setChecked(true);
  frame->Check_DeleteFromPlayer->setChecked(true);
  EXPECT_TRUE(frame->GetFade(false).Simple.DeleteFromPlayer);
  // A value typed into a field makes it personal too, and reaches the fade.
  FollowJingle();
  // Fields work in seconds and the fade in milliseconds: 2.5 becomes 2500.
  frame->Edit_Fade_In_Length->SetValue(2.5);
  EXPECT_TRUE(frame->Check_Personal->isChecked());
  EXPECT_EQ(frame->GetFade(false).Simple.GetValue(wmInLength), 2500);
}

TEST_F(VisualFadeTest, PlayEndStartsASecondBeforeTheFadeOut) {
  const QString file = silenceWav(180);
  ASSERT_FALSE(file.isEmpty());
  frame->SetFileName(file);
  frame->SetDuration(180000);
  TFade fade;
  fade.IsPersonal = true;
  fade.Simple.SetValue(wmOutStart, 10000);
  frame->SetFade(fade);
  frame->Play_End_Click();
  TUniPlayer *player = frame->WaveFormView->UniPlayer();
  ASSERT_EQ(player->Status(), psPlay) << frame->WaveFormView->LastError.toStdString();
  // The fade-out starts at 180 − 10 = 170 s and playing a second earlier, at 169 s. The range is a
  // second wide because the player has already moved on when its position is read.
  EXPECT_GE(player->PositionMs(), 169000);
  EXPECT_LT(player->PositionMs(), 170000);
  saveShot(*frame, QStringLiteral("frame-playing"));
  frame->Stop();
  EXPECT_EQ(player->Status(), psStop);
  // Play_Start: from the fade's InStart.
  fade.Simple.SetValue(wmInStart, 30000);
  frame->SetFade(fade);
  frame->Play_Start_Click();
  EXPECT_GE(player->PositionMs(), 30000);
  EXPECT_LT(player->PositionMs(), 31000);
  frame->Stop();
}

TEST_F(VisualFadeTest, CreateModeShowsTheDefaultPresetReadOnly) {
  frame->SetCreateMode(true);
  TFade fade;
  fade.SetIsDefault(true);
  frame->SetFade(fade);
  // The default preset shows a translated name in place of an ID, and that name cannot be edited;
  // "Night" below can be renamed through the same field.
  EXPECT_TRUE(frame->Edit_FadeName->isReadOnly());
  EXPECT_EQ(frame->Edit_FadeName->text(), LangText(QStringLiteral("Default")));
  EXPECT_TRUE(frame->GetFade(false).IsDefault());
  EXPECT_FALSE(frame->Panel_FadeType->isVisibleTo(frame.get()));
  EXPECT_TRUE(frame->Panel_FadeName->isVisibleTo(frame.get()));
  EXPECT_FALSE(frame->WaveFormView->ViewOptions().contains(wfoTrimMarks));
  TFade other;
  other.SetID(QStringLiteral("Night"));
  frame->SetFade(other);
  EXPECT_FALSE(frame->Edit_FadeName->isReadOnly());
  frame->Edit_FadeName->setText(QStringLiteral("Night 2"));
  EXPECT_EQ(QString(frame->GetFade(false).ID()), "Night 2");
  saveShot(*frame, QStringLiteral("frame-create"));
  frame->SetCreateMode(false);
  frame->SetPlayerMode(true);
  frame->SetDuration(20000);
  // Two thousand samples at 100 a second make 20 s. Those from 500 to 1499 are loud, so sound lies
  // between 5 s and 15 s, with levels from 8000 to 8000 + 6 × 2000 = 20000, inside the 16-bit
  // range.
  frame->WaveFormView->SetAudioSamples([] {
    TAudioSamples s;
    s.SamplesPerSecond = 100;
    s.DurationMs = 20000;
    s.SetCount(2000);
    for (int i = 500; i < 1500; ++i)
      s.Samples[std::size_t(i)].Channel[0] = s.Samples[std::size_t(i)].Channel[1] = std::int16_t(8000 + (i % 7) * 2000);
    return s;
  }());
  frame->WaveFormView->PlayPositionMs = 9000;
  saveShot(*frame, QStringLiteral("frame-player"));
  frame->WaveFormView->PlayPositionMs = -1;
  // The waveform keeps to the top of the frame at 200 pixels, whatever the frame's height.
  frame->layout()->activate();
  EXPECT_EQ(frame->Panel_Fade->height(), 200);
  EXPECT_LE(frame->Panel_Fade->y(), frame->layout()->contentsMargins().top());
  EXPECT_FALSE(frame->Panel_FadeParams->isVisibleTo(frame.get()));
  EXPECT_EQ(frame->WaveFormView->ViewOptions(),
            (TWaveFormOptions{wfoProgressBar, wfoPositionLabel, wfoDimPlayed, wfoPositionMark}));
}

TEST_F(VisualFadeTest, ClearQuestionRemembersItsChoices) {
  FollowJingle();
  // Gives the fade a waveform, so that keeping it can be told from never having had one.
  frame->GetFade(false).StoreWaveFormData([] {
    TAudioSamples s;
    s.SamplesPerSecond = 100;
    s.DurationMs = 1000;
    s.SetCount(100);
    return s;
  }());
  // Set up before Clear_Click, which does not return until the dialog is answered.
  ModalDriver driver({{"QDialog", [](QWidget *w) {
                         const auto boxes = w->findChildren<QCheckBox *>();
                         ASSERT_EQ(boxes.size(), 2);
                         boxes[0]->click();  // keep the waveform
                         QMetaObject::invokeMethod(w, "accept");
                       }}});
  frame->Clear_Click();
  EXPECT_TRUE(driver.done());
  EXPECT_FALSE(frame->ClearWaveFormAnswer());
  EXPECT_TRUE(frame->ClearFadeAnswer());
  EXPECT_TRUE(frame->GetFade(false).HasWaveFormData());
  EXPECT_FALSE(frame->WaveFormView->AudioSamples().IsEmpty()) << "the view shows the waveform the fade kept";
  // Across runs through the settings.
  frame->SettingsSave(QStringLiteral("Test"));
  TFrameVisualFade other;
  // A new frame starts with true, so the false after loading comes from the saved settings.
  EXPECT_TRUE(other.ClearWaveFormAnswer());
  other.SettingsLoad(QStringLiteral("Test"));
  EXPECT_FALSE(other.ClearWaveFormAnswer());
  EXPECT_TRUE(other.ClearFadeAnswer());
}

TEST_F(VisualFadeTest, FadeInTheTagsOfMp3OggAndFlac) {
  QTemporaryDir dir;
  const QString mp3Source = silenceToneSilenceMp3();
  const QString oggSource =
      fixture(QStringLiteral("t.ogg"), {soxSignal(44100, 2, 3),
                                        {QStringLiteral("oggenc"), QStringLiteral("-Q"), QStringLiteral("-o"),
                                         QStringLiteral("%o"), QStringLiteral("%t")}});
  const QString flacSource =
      fixture(QStringLiteral("t.flac"), {soxSignal(44100, 2, 3),
                                         {QStringLiteral("flac"), QStringLiteral("-s"), QStringLiteral("-o"),
                                          QStringLiteral("%o"), QStringLiteral("%t")}});
  for (const QString &source : {mp3Source, oggSource, flacSource}) {
    ASSERT_FALSE(source.isEmpty());
    const QString file = copyTo(source, dir.path(), QFileInfo(source).fileName());
    const QByteArray audio = audioMd5(file);
    TTagData tags;
    tags.LoadFromFile(file);
    int changes = 0;
    frame->SetFileName(file);
    frame->SetDuration(3000);
    frame->SetTagData(&tags, [&] { ++changes; });
    TFade fade;
    fade.IsPersonal = true;
    fade.Simple.SetValue(wmInLength, 1500);
    frame->SetFade(fade);
    ASSERT_TRUE(frame->ToolButton_Tag_Save->isEnabled()) << file.toStdString();
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(changes, 1) << file.toStdString();
    TTagData back;
    back.LoadFromFile(file);
    EXPECT_TRUE(back.HasFade) << file.toStdString();
    EXPECT_EQ(back.Fade().Simple.GetValue(wmInLength), 1500);
    // The text has seconds with a decimal comma, so 1500 ms reads 1,5.
    EXPECT_TRUE(TagLibFade(file).contains(QStringLiteral("InLength=1,5"))) << TagLibFade(file).toStdString();
    EXPECT_EQ(audioMd5(file), audio) << "audio unchanged";
    // Load from the tag.
    frame->SetFade(TFade());
    frame->UpdateVisibility();
    Key(Qt::Key_L, Qt::ControlModifier);
    // The empty fade set above took the value away, so 1500 has to come from the tag.
    EXPECT_EQ(frame->GetFade(false).Simple.GetValue(wmInLength), 1500);
    // Clear the tag fade.
    Key(Qt::Key_D, Qt::ControlModifier);
    // One for the save and one for the clear: loading counts as no change.
    EXPECT_EQ(changes, 2);
    TTagData cleared;
    cleared.LoadFromFile(file);
    EXPECT_FALSE(cleared.HasFade) << file.toStdString();
    EXPECT_EQ(audioMd5(file), audio);
    // The frame has been given the address of tags and a callback that uses changes; both end with
    // this turn of the loop, so the frame is cleared first.
    frame->ClearFrame();
  }
}

TEST_F(VisualFadeTest, AFailedTagWriteWarnsAndChangesNothing) {
  QTemporaryDir dir;
  const QString source = silenceToneSilenceMp3();
  // Each way a write is refused, done to the file after its tags were read.
  const std::pair<const char *, std::function<void(const QString &)>> refusals[] = {
      // A hard link: the rewrite refuses it.
      {"hard",
       [&](const QString &AFile) {
         ASSERT_EQ(::link(QFile::encodeName(AFile).constData(), QFile::encodeName(AFile + ".link").constData()), 0);
       }},
      // Gone since its tags were read: nothing is saved, so the host hears of no change.
      {"gone", [](const QString &AFile) { ASSERT_TRUE(QFile::remove(AFile)); }},
  };
  for (const auto &[name, refuse] : refusals) {
    const QString file = copyTo(source, dir.path(), QLatin1String(name) + QStringLiteral(".mp3"));
    TTagData tags;
    tags.LoadFromFile(file);
    int changes = 0;
    frame->SetFileName(file);
    frame->SetDuration(20000);
    frame->SetTagData(&tags, [&] { ++changes; });
    TFade fade;
    fade.IsPersonal = true;
    fade.Simple.SetValue(wmInLength, 1500);
    frame->SetFade(fade);
    refuse(file);
    // A missing file counts as empty bytes here and in the check below, so for "gone" the check
    // also fails if a save puts content back under that name.
    const QByteArray before = QFile::exists(file) ? readFile(file) : QByteArray();
    QString warning;
    // The warning is modal and holds up the key press, so its answer must be ready before.
    ModalDriver driver({{"QDialog", [&](QWidget *w) {
                           warning = messageText(w);
                           QMetaObject::invokeMethod(w, "accept");
                         }}});
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(driver.done()) << name;
    EXPECT_TRUE(warning.contains(QFileInfo(file).fileName())) << name << ": " << warning.toStdString();
    EXPECT_EQ(changes, 0) << name << ": no change event for a failed write";
    EXPECT_EQ(QFile::exists(file) ? readFile(file) : QByteArray(), before) << name;
    frame->ClearFrame();
  }
}

// The silence is a WAV file, for which the frame offers no tag saving. The shortcut is sent to the
// view and not to the button, so it has to respect the disabled state by itself.
TEST_F(VisualFadeTest, CtrlSWithoutWritableTagsDoesNothing) {
  const QString file = silenceWav(5);
  TTagData tags;
  tags.LoadFromFile(file);
  int changes = 0;
  frame->SetFileName(file);
  frame->SetTagData(&tags, [&] { ++changes; });
  const QByteArray before = readFile(file);
  EXPECT_FALSE(frame->ToolButton_Tag_Save->isEnabled());
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(readFile(file), before);
}

TEST_F(VisualFadeTest, TwentyFieldsBoundToTheView) {
  saveShot(*frame, QStringLiteral("frame-empty"));
  FollowJingle();
  ASSERT_EQ(frame->Editors().size(), 20);
  EXPECT_EQ(frame->Edit_Fade_In_Start->Value(), 5.0) << "the shown (trimmed) value";
  EXPECT_EQ(frame->Edit_TrimEnd->Value(), 6.0);
  EXPECT_EQ(frame->Edit_Fade_Volume->DecimalDigits(), 0);
  // The clear button restores 100 in the volume field and 0 elsewhere.
  frame->Edit_Fade_Volume->SetValue(50);
  frame->Edit_Fade_Volume->ClearButton()->click();
  // The field counts in percent and the view in thousandths of a percent, so 100 becomes 100000.
  EXPECT_EQ(frame->WaveFormView->SimpleFade().GetValue(wmVolume), 100000);
  frame->Edit_Fade_In_Length->ClearButton()->click();
  EXPECT_EQ(frame->WaveFormView->SimpleFade().GetValue(wmInLength), 0);
  EXPECT_FALSE(frame->Edit_Fade_In_Volume->SetButton()->isVisibleTo(frame->Edit_Fade_In_Volume));
  // The set button takes the cursor mark.
  frame->WaveFormView->CursorMs = 7000;
  // The cursor stands at 7000 ms; the mark in the view and the field, in seconds, both have to
  // follow.
  frame->Edit_Fade_In_Mix->SetButton()->click();
  EXPECT_EQ(frame->WaveFormView->SimpleFade().GetValue(wmInMix), 7000);
  EXPECT_EQ(frame->Edit_Fade_In_Mix->Value(), 7.0);
}
