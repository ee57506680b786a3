// The record editors, the user editor and the dispatcher that picks them, on a logged-in base.
#include "baseui/gui/Form_Base_Artist.h"
#include "base/BaseRecords.h"
#include "baseui/gui/Form_Base_Data.h"
#include "baseui/gui/Form_Base_User.h"
#include "baseui/gui/Form_Base_Value.h"
#include "components/gui/DataComboBox.h"
#include "components/gui/KZSpin.h"
#include "tests/baseui/gui/reftables_fixture.h"
#include "tests/baseui/gui/text_limit_checks.h"
#include "tests/components/gui/gui_checks.h"
#include "tests/support/screenshot.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace talvenor::test;

namespace {

// Adds nothing to the fixture but a suite name. SetUp builds a new base and logs in as Admin
// before each test, so no test sees another's records. The tests below share one pattern: a
// ModalDriver is set up first, then Modify opens a modal window and blocks until a driver step
// closes it.
class EditorsTest : public RefTablesTest {};

/// Closes the next window after recording its class.
ModalDriver::Step cancelRecording(const char *cls, QString &seen) {
  // The step holds a reference to the caller's string and runs later, inside Modify, so that
  // string has to outlive the driver.
  return {cls, [&seen](QWidget *w) {
            // The meta object names the actual class of the window. That lets a step ask for plain
            // "QDialog" and still record, say, "TFormBaseArtist".
            seen = QString::fromLatin1(w->metaObject()->className());
            // Pictures are taken only when the variable names a folder. The file is named after
            // the window class, so a later case with the same class overwrites the earlier
            // picture.
            if (const QByteArray dir = qgetenv("TALVENOR_SHOTS"); !dir.isEmpty())
              w->grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + seen + QStringLiteral(".png"));
            // Rejecting ends the modal loop and makes Modify return false, which the caller
            // checks.
            static_cast<QDialog *>(w)->reject();
          }};
}

}  // namespace

TEST_F(EditorsTest, DispatcherPicksTheWindowByTheRecordsClass) {
  // The cases hold factories rather than records, so each round starts with a new record of the
  // concrete class, seen only through the TBaseData pointer the dispatcher gets.
  struct Case {
    std::function<std::unique_ptr<TBaseData>()> make;
    const char *window;  // none: no window opens
  };
  const Case cases[] = {
      {[] { return std::make_unique<TBaseArtist>(); }, "TFormBaseArtist"},
      {[] { return std::make_unique<TBaseTempo>(); }, "TFormBaseValue"},
      {[] { return std::make_unique<TBaseRate>(); }, "TFormBaseValue"},
      {[] { return std::make_unique<TBaseMood>(); }, "TFormBaseValue"},
      {[] { return std::make_unique<TBaseStyle>(); }, "TFormBaseData"},
      {[] { return std::make_unique<TBaseSex>(); }, "TFormBaseData"},
      {[] { return std::make_unique<TBasePartition>(); }, "TFormBaseData"},
      {[] { return std::make_unique<TBaseUser>(); }, "TFormBaseUser"},
      {[] { return std::make_unique<TBaseFade>(); }, nullptr},  // until the file properties window installs its editor
  };
  for (const Case &c : cases) {
    std::unique_ptr<TBaseData> record = c.make();
    // Declared before the driver, so that it is destroyed after the driver whose step writes to
    // it.
    QString seen;
    std::unique_ptr<ModalDriver> driver;
    // A driver exists only where a window is expected. For TBaseFade nothing stands ready to close
    // one, so Modify has to return by itself.
    if (c.window)
      driver = std::make_unique<ModalDriver>(QList<ModalDriver::Step>{cancelRecording("QDialog", seen)});
    // False is right for both kinds of case: the window was cancelled, or there was none to
    // confirm.
    EXPECT_FALSE(record->Modify(nullptr)) << record->ClassName().toStdString();
    if (c.window) {
      EXPECT_EQ(seen, QString::fromLatin1(c.window)) << record->ClassName().toStdString();
    }
  }
  // A descendant window refuses a record of another class before it shows anything.
  TBaseStyle style;
  // A style fits the base editor but is neither a value nor an artist. No driver is set up here,
  // so the exception has to come before a modal window would wait for an answer.
  EXPECT_THROW(TFormBaseData::Execute<TFormBaseValue>(nullptr, style), EInvalidCast);
  EXPECT_THROW(TFormBaseData::Execute<TFormBaseArtist>(nullptr, style), EInvalidCast);
}

TEST_F(EditorsTest, UserEditorOpensForAdministratorsOnly) {
  loginAs(QStringLiteral("editor"), AllBaseUserRights());  // every right, but no administrator
  TBaseUser user;
  QString text;
  ModalDriver driver({{"TDialogMessage", [&](QWidget *w) {
                         text = messageText(w);
                         static_cast<QDialog *>(w)->done(mrOk);
                       }}});
  // The refusal is a message box instead of the editor. Modify returns false although the box
  // itself was closed with mrOk, so the box's result must not be taken for a confirmed edit.
  EXPECT_FALSE(user.Modify(nullptr));
  // Confirms that the message step ran before its text is judged; without the box the text would
  // just be empty.
  EXPECT_TRUE(driven(driver));
  EXPECT_TRUE(text.contains(LangText(QStringLiteral("UserEditorAdminOnly"))));
}

TEST_F(EditorsTest, NameEditorTrimsLimitsAndRefusesBlankNames) {
  struct Case {
    TBaseTableType table;
    QString typed;
    bool confirmed;
    QString stored;
  };
  // One character more than the album limit of 255 and far more than the style limit of 63, so the
  // same input shows that the limit depends on the table: it is cut to 63 for a style and to 255
  // for an album.
  const QString long256(256, QLatin1Char('x'));
  const Case cases[] = {
      {tblStyle, QStringLiteral("  Rock  "), true, QStringLiteral("Rock")},
      {tblStyle, QStringLiteral("   "), false, QStringLiteral("old")},  // blank: OK does nothing
      {tblStyle, long256, true, long256.left(63)},
      {tblAlbum, long256, true, long256.left(255)},
      {tblAlbum, QStringLiteral("Ёлка \"'\\ 𝄞"), true, QStringLiteral("Ёлка \"'\\ 𝄞")},
  };
  for (const Case &c : cases) {
    std::unique_ptr<TAbstractData> item = Data().BaseDataFromTable(c.table)->NewItem();
    auto &record = static_cast<TBaseData &>(*item);
    // A known earlier name shows whether a refused edit left the record alone: after the blank
    // input it must still read "old".
    record.Name = QStringLiteral("old");
    bool okIgnored = false;
    ModalDriver driver({{"TFormBaseData", [&](QWidget *w) {
                           auto *form = static_cast<TFormBaseData *>(w);
                           form->Edit_Data->setText(c.typed);
                           form->Button_Ok->click();
                           // A dialog that accepted is hidden by the time click returns, so one
                           // still visible means that OK did nothing. With three blanks typed,
                           // okIgnored becomes true, the window is rejected, Modify returns false
                           // and the name stays "old".
                           okIgnored = form->isVisible();
                           // Without this the blank case would stay in the modal loop and Modify
                           // would not return.
                           if (okIgnored)
                             form->reject();
                         }}});
    EXPECT_EQ(record.Modify(nullptr), c.confirmed) << c.typed.toStdString();
    EXPECT_EQ(okIgnored, !c.confirmed);
    EXPECT_EQ(record.Name.AsString(), c.stored);
  }
}

TEST_F(EditorsTest, ValueEditorShowsNullAsZeroAndWritesTheNumber) {
  // Value is deliberately left unset: the editor has to show it as "0", and confirming after
  // entering 7 has to store 7.
  TBaseTempo temp;
  temp.Name = QStringLiteral("Slow");
  QString shown;
  ModalDriver driver({{"TFormBaseValue", [&](QWidget *w) {
                         auto *form = static_cast<TFormBaseValue *>(w);
                         shown = form->Edit_Value->text();
                         form->Edit_Value->SetValueInt(7);
                         form->Button_Ok->click();
                       }}});
  ASSERT_TRUE(temp.Modify(nullptr));
  EXPECT_EQ(shown, QStringLiteral("0"));
  EXPECT_EQ(temp.Value.AsInteger(), 7);
}

TEST_F(EditorsTest, EditorsShowTheirOwnCaptionsInTheProgramsLanguage) {
  // The descendant editors translate again with their own section right after the base editor did.
  struct Case {
    const char *locale;
    TBaseTableType table;
    // A flat list read in pairs: "Label_Sex" at index 0 goes with "Sex" at index 1, and so on,
    // which is why the check below advances by two.
    QStringList labels;  // object name, then its caption
  };
  const Case cases[] = {
      {"ENG", tblArtist, {"Label_Sex", "Sex", "Label_Country", "Country", "Label_Comment", "Comment"}},
      {"ENG", tblTempo, {"Label_Value", "Value"}},
      {"RUS", tblArtist, {"Label_Sex", "Пол", "Label_Country", "Страна", "Label_Comment", "Комментарий"}},
      {"RUS", tblTempo, {"Label_Value", "Значение"}},
  };
  for (const Case &c : cases) {
    const QString locale = QString::fromLatin1(c.locale);
    SCOPED_TRACE(locale.toStdString() + " " + TBaseTableType::GetTableName(c.table).toStdString());
    // The language is switched before the editor is opened, since the captions are read from the
    // window as it first appears.
    LanguageManager().ChangeLocale(locale);
    std::unique_ptr<TAbstractData> item = Data().BaseDataFromTable(c.table)->NewItem();
    auto &record = static_cast<TBaseData &>(*item);
    record.Name = QStringLiteral("Name");
    QMap<QString, QString> shown;
    QStringList russian;
    // The step asks for the base class although artists and tempos open descendants of it; a step
    // also accepts windows derived from the class it names.
    ModalDriver driver({{"TFormBaseData", [&](QWidget *w) {
                           for (auto *label : w->findChildren<QLabel *>())
                             shown.insert(label->objectName(), label->text());
                           // Gathers the Cyrillic texts of the window. Only the English rounds
                           // check them, where one left over would be a caption that was not
                           // translated.
                           russian = CyrillicTexts(w);
                           SaveShot(w,
                                    QStringLiteral("editor-%1-%2").arg(TBaseTableType::GetTableName(c.table), locale));
                           static_cast<QDialog *>(w)->reject();
                         }}});
    record.Modify(nullptr);
    // Stops here if the window did not appear, as the map of captions would be empty and each
    // comparison below would fail for the wrong reason.
    ASSERT_TRUE(driven(driver));
    for (qsizetype i = 0; i + 1 < c.labels.size(); i += 2)
      EXPECT_EQ(shown.value(c.labels[i]), c.labels[i + 1]);
    if (locale == QLatin1String("ENG")) {
      EXPECT_EQ(russian, QStringList());
    }
  }
}

TEST_F(EditorsTest, ArtistEditorRoundTripsSexAndCountry) {
  TBaseCountry country;
  country.Name = QStringLiteral("Norway");
  // Saving gives the record its id, which the second window needs to select the country.
  TBaseRecords(Session()).SaveBaseData(country);
  // The save went straight to the base, so the country list is loaded again for the editor to
  // offer Norway.
  Data().LoadBaseData(tblCountry);

  // No country, no sex: the pseudo items are chosen, and confirming keeps the artist without them.
  TBaseArtist artist;
  artist.Name = QStringLiteral("A");
  bool noneShown = false;
  ModalDriver keep({{"TFormBaseArtist", [&](QWidget *w) {
                       auto *form = static_cast<TFormBaseArtist *>(w);
                       // Read before OK is clicked, while the window still shows what the empty
                       // references were turned into.
                       noneShown = form->Combo_Country->IsNoneSelected() && form->Combo_Sex->IsNoneSelected();
                       form->Button_Ok->click();
                     }}});
  ASSERT_TRUE(artist.Modify(nullptr));
  EXPECT_TRUE(noneShown);
  EXPECT_TRUE(artist.Country.DBID.IsNull());
  EXPECT_TRUE(artist.Sex.DBID.IsNull());

  // Choosing the country sets its id and name; the comment is trimmed.
  ModalDriver choose({{"TFormBaseArtist", [&](QWidget *w) {
                         auto *form = static_cast<TFormBaseArtist *>(w);
                         form->Combo_Country->SetSelectedDataID(country.ID());
                         form->Edit_Comment->setPlainText(QStringLiteral(" notes \n"));
                         form->Button_Ok->click();
                       }}});
  ASSERT_TRUE(artist.Modify(nullptr));
  EXPECT_EQ(artist.Country.DBID.AsInteger(), country.DBID.AsInteger());
  EXPECT_EQ(artist.Country.Name.AsString(), QStringLiteral("Norway"));
  EXPECT_EQ(artist.Comment.AsString(), QStringLiteral("notes"));

  // Back to the pseudo item removes the reference.
  ModalDriver clear({{"TFormBaseArtist", [&](QWidget *w) {
                        auto *form = static_cast<TFormBaseArtist *>(w);
                        // Index 0 is the pseudo item that stands for no country. The same artist
                        // has passed through all three windows, so it enters this one with Norway
                        // set.
                        form->Combo_Country->setCurrentIndex(0);
                        form->Button_Ok->click();
                      }}});
  ASSERT_TRUE(artist.Modify(nullptr));
  EXPECT_TRUE(artist.Country.DBID.IsNull());
}

TEST_F(EditorsTest, EachTablesEditorKeepsItsOwnPlace) {
  // Both records open the same window class, so only the table can tell their stored places apart.
  TBaseStyle style;
  style.Name = QStringLiteral("s");
  TBaseSex sex;
  sex.Name = QStringLiteral("x");
  ModalDriver driver({{"TFormBaseData",
                       [](QWidget *w) {
                         w->resize(420, 120);
                         static_cast<QDialog *>(w)->reject();
                       }},
                      {"TFormBaseData", [](QWidget *w) { static_cast<QDialog *>(w)->reject(); }}});
  style.Modify(nullptr);
  sex.Modify(nullptr);
  ASSERT_TRUE(driven(driver));
  TIniFile32 &ini = *Settings().IniFile_User;
  // The width is written although the window was cancelled. A missing entry would read as 0 and
  // fail here. The sex editor opened second and was not resized, so a place shared by both would
  // show up as 420 in its section.
  EXPECT_EQ(ini.IntegerRead(QStringLiteral("FormStyle"), QStringLiteral("Width"), 0), 420);
  EXPECT_NE(ini.IntegerRead(QStringLiteral("FormSex"), QStringLiteral("Width"), 0), 420);
}

TEST_F(EditorsTest, UserEditorPasswordAndRights) {
  struct Case {
    const char *what;
    // Null and empty differ here: a null string skips the typing, while an empty one still deletes
    // the field's content and then types nothing.
    QString typed;  // keys typed into the cleared password field; null: untouched
    bool admin;
    QString newPassword;  // expected NewPassword
    bool passwordCleared;
  };
  const Case cases[] = {
      {"placeholder kept", QString(), false, QString(), false},
      {"new password", QStringLiteral("s3cr\"et"), false, QStringLiteral("s3cr\"et"), false},
      {"cleared", QStringLiteral(""), false, QString(), true},
      {"ten asterisks typed", QStringLiteral("**********"), true, QStringLiteral("**********"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TBaseUser user;
    // The first three letters of the case name keep the user names distinct: u_pla, u_new, u_cle
    // and u_ten.
    user.Name = QStringLiteral("u_%1").arg(QString::fromLatin1(c.what).left(3));
    user.NewPassword = QStringLiteral("old");
    user.Rights = {urAddObject, urSettings};
    TBaseRecords(Session()).SaveBaseData(user);
    // Puts the stored hash into the record, so that the editor starts from a user who already has
    // a password.
    user.Password = scalar(QStringLiteral("SELECT Password FROM User WHERE User_Id = :Id"),
                           {QStringLiteral("Id"), user.DBID.AsString()})
                        .toString();
    // Reset after the save, so that whatever NewPassword holds later came from the editor.
    user.NewPassword = TString();
    QString shown;
    bool listEnabled = true;
    ModalDriver driver({{"TFormBaseUser", [&](QWidget *w) {
                           auto *form = static_cast<TFormBaseUser *>(w);
                           shown = form->Edit_Password->text();
                           if (!c.typed.isNull()) {
                             // The field opens with the placeholder in it. Selecting and deleting
                             // it first makes the typed keys replace it rather than extend it.
                             form->Edit_Password->selectAll();
                             QTest::keyClick(form->Edit_Password, Qt::Key_Delete);
                             QTest::keyClicks(form->Edit_Password, c.typed);
                           }
                           if (c.admin)
                             form->Check_Admin->click();
                           // Read after the administrator box was clicked: the rights list must be
                           // disabled for an administrator, yet the rights themselves are kept.
                           listEnabled = form->CheckList_Rights->isEnabled();
                           form->Button_Ok->click();
                         }}});
    ASSERT_TRUE(user.Modify(nullptr));
    EXPECT_EQ(shown, TFormBaseUser::PasswordPlaceholder);
    // Qt compares null and empty strings as equal, so this cannot tell an untouched field from a
    // cleared one; the check of Password on the next line does.
    EXPECT_EQ(user.NewPassword.AsString(), c.newPassword);
    EXPECT_EQ(user.Password.AsString().isEmpty(), c.passwordCleared);
    EXPECT_TRUE(user.Password.AsString().isEmpty() || user.Password.AsString().startsWith(QLatin1Char('*')))
        << "the hash field never holds typed text";
    EXPECT_EQ(user.IsAdmin, c.admin);
    EXPECT_EQ(listEnabled, !c.admin);
    EXPECT_EQ(user.Rights, (TBaseUserRights{urAddObject, urSettings}));  // kept for an administrator too
    TBaseRecords(Session()).SaveBaseData(user);
    const QString stored = scalar(QStringLiteral("SELECT Password FROM User WHERE User_Id = :Id"),
                                  {QStringLiteral("Id"), user.DBID.AsString()})
                               .toString();
    // The order matters, because a cleared password also has a null newPassword. Cleared expects
    // an empty column, untouched expects the old hash, and typed text expects what the server's
    // own PASSWORD function makes of it, so ten typed asterisks count as a real password.
    const QString expected =
        c.passwordCleared ? QString()
        : c.newPassword.isNull()
            ? user.Password.AsString()
            : scalar(QStringLiteral("SELECT PASSWORD(:P)"), {QStringLiteral("P"), c.newPassword}).toString();
    EXPECT_EQ(stored, expected);
  }
}

// Each editor holds what its column holds, counted in characters as the server counts them: a
// name of letters outside the basic plane is no shorter than one of plain letters.
TEST_F(EditorsTest, EachEditorHoldsWhatItsColumnHoldsTypedOrPasted) {
  struct Case {
    const char *what;
    std::function<std::unique_ptr<TBaseData>()> make;
    const char *window;
    // Finds the field inside the open window. The result is a plain QWidget because names and the
    // artist's comment use different kinds of edit.
    std::function<QWidget *(QWidget *)> edit;
    // Counted in characters, not in QChar units: 63 letters outside the basic plane take 126 units
    // and must still fit a style's name.
    qsizetype chars;
  };
  // Serves the artist window too, as that one derives from TFormBaseData and inherits its name
  // field.
  const auto nameEdit = [](QWidget *w) -> QWidget * { return static_cast<TFormBaseData *>(w)->Edit_Data; };
  const Case cases[] = {
      {"a style's name", [] { return std::make_unique<TBaseStyle>(); }, "TFormBaseData", nameEdit, 63},
      {"an album's name", [] { return std::make_unique<TBaseAlbum>(); }, "TFormBaseData", nameEdit, 255},
      {"an artist's name", [] { return std::make_unique<TBaseArtist>(); }, "TFormBaseArtist", nameEdit, 255},
      {"an artist's comment", [] { return std::make_unique<TBaseArtist>(); }, "TFormBaseArtist",
       [](QWidget *w) -> QWidget * { return static_cast<TFormBaseArtist *>(w)->Edit_Comment; }, 511},
      {"a user's name", [] { return std::make_unique<TBaseUser>(); }, "TFormBaseUser",
       [](QWidget *w) -> QWidget * { return static_cast<TFormBaseUser *>(w)->Edit_Name; }, 30},
  };
  // Restores English on leaving the test, even by an exception, since the last round leaves the
  // program in Russian.
  const auto english = qScopeGuard([] { LanguageManager().ChangeLocale(QStringLiteral("ENG")); });
  for (const char *language : {"ENG", "RUS"}) {
    LanguageManager().ChangeLocale(QString::fromLatin1(language));
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(language) + ": " + c.what);
      std::unique_ptr<TBaseData> record = c.make();
      record->Name = QStringLiteral("old");
      ModalDriver driver({{c.window, [&](QWidget *w) {
                             // Typing and pasting go to the active window, so the editor is
                             // activated before its field is tried.
                             w->activateWindow();
                             expectEditHoldsItsColumn(c.edit(w), c.chars);
                             static_cast<QDialog *>(w)->reject();
                           }}});
      // The result is ignored because the step cancels the window; the checks are made inside the
      // step, and the next line confirms that it ran.
      record->Modify(nullptr);
      EXPECT_TRUE(driven(driver));
    }
  }
}
