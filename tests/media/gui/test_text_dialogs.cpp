/*
 * Opens the text viewer and the text prompt through their static Execute calls, presses keys and
 * buttons in them, and checks the visible result, the answer and the bytes left on disk. The
 * fixture lends the dialogs a fresh ini file through the shared DialogEnvironment. Windows opened
 * without blocking are held in a QPointer, which turns null once the window has deleted itself, so
 * the tests wait for that after closing. A blocking call needs its answer queued beforehand with
 * onModal.
 */
#include "media/gui/DialogEnvironment.h"
#include "media/gui/Form_TextEdit.h"
#include "media/gui/Form_TextView.h"

#include "foundation/IniFiles32.h"
#include "foundation/Text_Functions.h"

#include "tests/support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using talvenor::test::readFile;
using talvenor::test::waitFor;
using talvenor::test::writeFile;

namespace {

using talvenor::test::screenshotPath;

// A user ini file for the dialogs while a test runs.
class TextDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ini_ = std::make_unique<TIniFile32>(dir_.filePath("user.ini"));
    // The environment holds a bare pointer while ini_ stays the owner, so TearDown has to clear it
    // before the members of the fixture are destroyed.
    DialogEnvironment().UserIniFile = ini_.get();
  }
  void TearDown() override { DialogEnvironment().UserIniFile = nullptr; }
  QString file(const QString &name) const { return dir_.filePath(name); }

  // Runs `act` on the modal window that the next call opens.
  static void onModal(const std::function<void(QWidget *)> &act) {
    // The timer fires once events are processed, which for a blocking call means inside its own
    // event loop; so this has to be queued before the call. The function is copied into the lambda
    // because the caller's object may be gone by then.
    QTimer::singleShot(0, [act] {
      QWidget *modal = nullptr;
      waitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; });
      act(modal);
    });
  }

  // Declared before ini_ and so destroyed after it: the ini object is gone before its folder is
  // deleted.
  QTemporaryDir dir_;
  std::unique_ptr<TIniFile32> ini_;
};

TEST_F(TextDialogs, TextViewButtonsKeysAndFontSize) {
  ini_->IntegerWrite("TextViewForm", "FontSize", 10);
  QPointer<TTextViewForm> plain = TTextViewForm::Execute(nullptr, QString("<b>not bold</b>\nline 2"), {}, {}, false);
  ASSERT_TRUE(plain);
  // The slider runs against the font size and the two add up to 38: the stored size 10 gives 28
  // here, and the slider at 0 gives 38 points below.
  EXPECT_EQ(plain->TrackBar_FontSize->value(), 28);
  EXPECT_EQ(plain->RichEdit->font().pointSize(), 10);
  EXPECT_EQ(plain->RichEdit->toPlainText(), "<b>not bold</b>\nline 2");  // shown as it is, no markup
  EXPECT_TRUE(plain->Button_Ok->isHidden());
  EXPECT_TRUE(plain->Button_Save->isHidden());
  plain->TrackBar_FontSize->setValue(0);
  EXPECT_EQ(plain->RichEdit->font().pointSize(), 38);
  QTest::keyClick(plain->RichEdit, Qt::Key_Return);  // Enter alone does nothing
  EXPECT_TRUE(plain && plain->isVisible());
  QTest::keyClick(plain->RichEdit, Qt::Key_Return, Qt::ControlModifier);  // no Next: just closes
  EXPECT_TRUE(waitFor([&] { return plain.isNull(); }));
  EXPECT_EQ(ini_->IntegerRead("TextViewForm", "FontSize", 0), 38);

  QObject *nextSender = nullptr;
  int keys = 0;
  // The key handler counts F5 and returns true for it; with another key the && stops before the
  // count and the result is false, so Ctrl+Enter still reaches the form.
  QPointer<TTextViewForm> next = TTextViewForm::Execute(
      nullptr, QStringList{"one", "two"},
      [&](QObject *sender) {
        nextSender = sender;
        EXPECT_FALSE(static_cast<TTextViewForm *>(sender)->Button_Ok->isEnabled());
      },
      [&](QKeyEvent *e) { return e->key() == Qt::Key_F5 && ++keys; }, false);
  EXPECT_FALSE(next->Button_Ok->isHidden());
  EXPECT_EQ(next->RichEdit->toPlainText(), "one\ntwo");
  QTest::keyClick(next->RichEdit, Qt::Key_F5);
  EXPECT_EQ(keys, 1);
  QTest::keyClick(next->RichEdit, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(waitFor([&] { return next.isNull(); }));
  EXPECT_NE(nextSender, nullptr);

  QPointer<TTextViewForm> cancelled = TTextViewForm::Execute(nullptr, QString("x"), {}, {}, false);
  QTest::keyClick(cancelled->RichEdit, Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return cancelled.isNull(); }));

  // Modal: the call returns once the window is closed and gone.
  bool seen = false;
  // The click ends the event loop in which Execute is waiting; without it the call below would not
  // return.
  onModal([&](QWidget *w) {
    seen = qobject_cast<TTextViewForm *>(w) != nullptr;
    static_cast<TTextViewForm *>(w)->Button_Cancel->click();
  });
  EXPECT_EQ(TTextViewForm::Execute(nullptr, QString("modal")), nullptr);
  EXPECT_TRUE(seen);
}

TEST_F(TextDialogs, TextViewSavesOnlyFilesReadWholeAsText) {
  // The bytes of ansi.txt are not valid UTF-8. The length 3 for nul.txt is needed because a plain
  // string would end at the zero byte. letter.doc holds ordinary text, so it is refused for its
  // name and not for its content.
  const struct {
    const char *name;
    QByteArray bytes;
    bool saveable;
  } cases[] = {
      {"crlf.txt", "first\r\nsecond\r\n", true},        {"bom.txt", "\xEF\xBB\xBFwith BOM\n", true},
      {"ansi.txt", "\xcf\xf0\xe8\xe2\xe5\xf2\n", true}, {"nul.txt", QByteArray("a\0b", 3), false},
      {"letter.rtf", "{\\rtf1 hello}", false},          {"letter.doc", "plain words", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeFile(file(c.name), c.bytes));
    QPointer<TTextViewForm> form = TTextViewForm::ExecuteFile(nullptr, file(c.name), {}, {}, true, false);
    EXPECT_EQ(form->CanSave(), c.saveable);
    EXPECT_EQ(form->Button_Save->isHidden(), !c.saveable);
    if (c.saveable) {
      // The word goes in at the end, so a correct save gives the old bytes plus "more", with line
      // ends, BOM and encoding as they were.
      form->RichEdit->moveCursor(QTextCursor::End);
      form->RichEdit->insertPlainText("more");
      form->Button_Save->click();
      EXPECT_TRUE(form->LastSaveError().isEmpty()) << form->LastSaveError().toStdString();
    }
    form->close();
    EXPECT_TRUE(waitFor([&] { return form.isNull(); }));
  }
  EXPECT_EQ(readFile(file("crlf.txt")), "first\r\nsecond\r\nmore");
  EXPECT_EQ(readFile(file("bom.txt")), "\xEF\xBB\xBFwith BOM\nmore");
  EXPECT_EQ(readFile(file("ansi.txt")), "\xcf\xf0\xe8\xe2\xe5\xf2\nmore");
  EXPECT_EQ(readFile(file("nul.txt")), QByteArray("a\0b", 3));

  // A file that cannot be read shows nothing and offers no Save.
  QPointer<TTextViewForm> missing = TTextViewForm::ExecuteFile(nullptr, file("none.txt"), {}, {}, true, false);
  EXPECT_TRUE(missing->RichEdit->toPlainText().isEmpty());
  EXPECT_TRUE(missing->Button_Save->isHidden());
  missing->close();
  EXPECT_TRUE(waitFor([&] { return missing.isNull(); }));

  // A file gone before Save: nothing is written, and the user is told.
  ASSERT_TRUE(writeFile(file("gone.txt"), "text"));
  QPointer<TTextViewForm> gone = TTextViewForm::ExecuteFile(nullptr, file("gone.txt"), {}, {}, true, false);
  QFile::remove(file("gone.txt"));
  QString shown;
  onModal([&](QWidget *box) {
    shown = QStringLiteral("box");
    box->close();
  });
  EXPECT_FALSE(gone->Save());
  EXPECT_FALSE(gone->LastSaveError().isEmpty());
  EXPECT_EQ(shown, "box");
  EXPECT_FALSE(QFile::exists(file("gone.txt")));
  gone->close();
  EXPECT_TRUE(waitFor([&] { return gone.isNull(); }));
}

TEST_F(TextDialogs, TextEditAnswersAndSizes) {
  QString text = "old";
  onModal([](QWidget *w) {
    auto *form = qobject_cast<TFormTextEdit *>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->focusWidget(), form->Edit_Text);
    // The true passed last to Execute below asks for this; the second call leaves it out.
    EXPECT_EQ(form->Edit_Text->echoMode(), QLineEdit::Password);
    EXPECT_GE(form->width(), 300);
    EXPECT_GE(form->height(), form->ControlsHeight());
    EXPECT_TRUE(form->grab().save(screenshotPath("text-edit")));
    form->Edit_Text->setText("secret");
    QTest::keyClick(form->Edit_Text, Qt::Key_Return);
  });
  EXPECT_TRUE(TFormTextEdit::Execute(nullptr, "Password", "Enter the password of the database:", text, true));
  EXPECT_EQ(text, "secret");
  EXPECT_TRUE(ini_->ReadSections().contains("FormTextEdit"));

  onModal([](QWidget *w) {
    static_cast<TFormTextEdit *>(w)->Edit_Text->setText("typed");
    QTest::keyClick(static_cast<TFormTextEdit *>(w)->Edit_Text, Qt::Key_Escape);
  });
  // text comes in as "secret" from the first call, and Esc must leave it so although the field
  // held "typed".
  EXPECT_FALSE(TFormTextEdit::Execute(nullptr, "Title", "Question", text));
  EXPECT_EQ(text, "secret");

  TFormTextEdit form(nullptr);
  const int screenWidth = form.screen()->availableGeometry().width();
  // The title bar shows the program's name after the title: the window is wide enough for both.
  const QString name = QGuiApplication::applicationDisplayName();
  // This name belongs to the whole process, so the old one is put back before the test ends; the
  // EXPECT checks in between do not leave the function.
  QGuiApplication::setApplicationDisplayName("Talvenor 3");
  EXPECT_EQ(form.WidthForTitle("Short"), 300);
  QFont bold = form.font();
  bold.setBold(true);
  const QString title = QString::fromUtf8("Создание базы данных");
  // Beside the title bar's icon and buttons, at least 100 px of it.
  EXPECT_GE(form.WidthForTitle(title),
            QFontMetrics(bold).horizontalAdvance(title + QString::fromUtf8(" — Talvenor 3")) + 100);
  QGuiApplication::setApplicationDisplayName(name);
  // The title has 18 × 200 = 3600 characters, so the upper limit decides: on a screen 1920 px wide
  // that is 1870.
  EXPECT_EQ(form.WidthForTitle(QString("A very long title ").repeated(200)), screenWidth - 50);
}

TEST_F(TextDialogs, Screenshots) {
  const QString path = file("spoken.txt");
  ASSERT_TRUE(writeFile(path, QString::fromUtf8("Доброе утро! Вы слушаете утреннее шоу.\r\n"
                                                "Сейчас 8 часов 15 минут, в эфире прогноз погоды.\r\n")
                                  .toUtf8()));
  // A callback that does nothing is enough to make Button_Ok appear; in the first test an empty
  // one hides it.
  QPointer<TTextViewForm> form = TTextViewForm::ExecuteFile(
      nullptr, path, [](QObject *) {}, {}, true, false);
  form->resize(560, 300);
  EXPECT_TRUE(waitFor([&] { return form->isVisible(); }));
  EXPECT_FALSE(form->Button_Save->isHidden());
  EXPECT_FALSE(form->Button_Ok->isHidden());
  EXPECT_TRUE(form->grab().save(screenshotPath("text-view")));
  form->close();
  EXPECT_TRUE(waitFor([&] { return form.isNull(); }));
}

}  // namespace
