// The settings dialog on a logged-in base of the private server: who may open it, the users page
// (names taken in any letter case, the last administrator, delete with OK and Cancel, a user
// another workstation removed), and pictures of every page in Russian and English.
#include "baseui/gui/BaseUi_Settings.h"
#include "base/BaseRecords.h"
#include "base/BaseUserStore.h"
#include "baseui/gui/Form_Base_User.h"
#include "components/gui/KZListView.h"
#include "config/gui/Class_SettingTree.h"
#include "config/gui/Form_Settings.h"
#include "foundation/gui/Language_Forms.h"
#include "tests/base/scratchrestore.h"
#include "tests/baseui/gui/reftables_fixture.h"
#include "tests/support/screenshot.h"

#include "components/gui/JXHeadLabel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QListWidget>
#include <QTest>
#include <QToolBar>

#include <optional>

using namespace talvenor::test;

namespace {

class SettingsUsers : public RefTablesTest {
protected:
  void SetUp() override {
    RefTablesTest::SetUp();
    InstallSettingsFormBase();
  }
  void TearDown() override {
    TSettingsForm::SetBaseHooks({});
    RefTablesTest::TearDown();
  }

  /// The user editor: types the name, sets the flag and confirms (or cancels).
  static ModalDriver::Step editor(const QString &name, bool admin, bool ok = true) {
    return {"TFormBaseUser", [=](QWidget *w) {
              auto *form = static_cast<TFormBaseUser *>(w);
              form->Edit_Name->setText(name);
              form->Check_Admin->setChecked(admin);
              (ok ? form->Button_Ok : form->Button_Cancel)->click();
            }};
  }
  /// A message box: records its text and answers (OK by default).
  static ModalDriver::Step box(QString &text, int answer = mrOk) {
    return {"TDialogMessage", [&text, answer](QWidget *w) {
              text = messageText(w).trimmed();
              static_cast<QDialog *>(w)->done(answer);
            }};
  }
  QStringList storedUsers() {
    QStringList names;
    auto lock = Session().Lock();
    Session().ExecuteQuery(
        QStringLiteral("SELECT CONCAT(User_Name, IF(Admin <> 0, '*', '')) FROM User ORDER BY User_Id"), QString(), {});
    for (TDBQuery &q = Session().Query(); !q.Eof(); q.Next())
      names << q.Value(0).toString();
    return names;
  }
  static TBaseUserList &users(TSettingsForm &form) { return *::SettingsUsers(form); }
  static int rowOf(TSettingsForm &form, const QString &name) { return users(form).IndexOfName(name, 0, false); }
  /// The dialog shown on the users page, which reads the users as it opens.
  static void showUsersPage(TSettingsForm &form) {
    form.resize(760, 540);
    form.SettingsLoad();
    form.show();
    form.SettingsTree().ActivateControl(form.Settings_Users);
    QApplication::processEvents();
  }
  /// The page's list read as the page reads it when it opens (for anyone: a refused command then
  /// has a row to act on).
  static void openPage(TSettingsForm &form) {
    form.Users()->Load();
    form.ListView_Users->SetRowCount(form.Users()->Count());
  }
  void addUser(const QString &name, bool admin) {
    TBaseUser user;
    user.Name = name;
    user.IsAdmin = admin;
    TBaseRecords(Session()).SaveBaseData(user);
  }
};

}  // namespace

TEST_F(SettingsUsers, OpeningNeedsTheSettingsRight) {
  struct Case {
    const char *who;
    bool admin;
    TBaseUserRights rights;
    bool opens;
    bool usersPage;
  };
  const Case cases[] = {{"Admin", true, {}, true, true},
                        {"Keeper", false, TBaseUserRights{urSettings}, true, false},
                        {"Guest", false, TBaseUserRights{urAddFile, urEditObject}, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.who);
    if (!c.admin)
      loginAs(QString::fromLatin1(c.who), c.rights);
    TSettingsForm form;
    QString refused;
    bool users = false;
    QList<ModalDriver::Step> steps;
    if (c.opens)
      steps << ModalDriver::Step{"TSettingsForm", [&](QWidget *w) {
                                   auto *f = static_cast<TSettingsForm *>(w);
                                   users = f->NodeAdmin &&
                                           f->SettingsTree().GetActiveNodeName() == QLatin1String("Settings_Users");
                                   f->reject();
                                 }};
    else
      steps << box(refused);
    ModalDriver driver(steps);
    EXPECT_EQ(form.Execute(nullptr, QStringLiteral("Settings_Users")), c.opens);
    EXPECT_TRUE(driven(driver));
    EXPECT_EQ(users, c.usersPage);
    if (!c.opens)
      EXPECT_FALSE(refused.isEmpty());
  }
}

TEST_F(SettingsUsers, AddRefusesANameTakenInAnyLetterCase) {
  TSettingsForm form;
  openPage(form);
  QString warning;
  ModalDriver driver({editor(QStringLiteral("aDMIN"), false), box(warning), editor(QStringLiteral("Editor"), false)});
  form.ToolButton_Users_AddClick();
  EXPECT_TRUE(driven(driver));
  EXPECT_TRUE(warning.contains(LangFormat(QStringLiteral("BaseUserExists"), QStringLiteral("aDMIN"))));
  EXPECT_EQ(storedUsers(), QStringList({"Admin*", "Editor"}));
  EXPECT_EQ(form.ListView_Users->RowCount(), 2);
  // The administrator column says "Yes" for administrators and "No" for the others.
  for (int row : {0, 1}) {
    TKZCellParams params;
    form.ListView_Users->OnCellData(*form.ListView_Users, row, 1, 1, params);
    EXPECT_EQ(params.Text,
              users(form).Items(row)->IsAdmin ? LangText(QStringLiteral("Yes")) : LangText(QStringLiteral("No")));
  }
  // Cancelling the editor adds nothing.
  ModalDriver cancel({editor(QStringLiteral("Nobody"), false, false)});
  form.ToolButton_Users_AddClick();
  EXPECT_TRUE(driven(cancel));
  EXPECT_EQ(storedUsers(), QStringList({"Admin*", "Editor"}));
}

TEST_F(SettingsUsers, EditToATakenNameReopensAndCancelChangesNothing) {
  addUser(QStringLiteral("Editor"), false);
  TSettingsForm form;
  openPage(form);
  form.ListView_Users->SelectSingleItem(rowOf(form, QStringLiteral("Editor")));
  QString warning;
  ModalDriver driver({editor(QStringLiteral("ADMIN"), false), box(warning), editor(QStringLiteral("x"), false, false)});
  form.ToolButton_Users_EditClick();
  EXPECT_TRUE(driven(driver));
  EXPECT_FALSE(warning.isEmpty());
  EXPECT_EQ(storedUsers(), QStringList({"Admin*", "Editor"}));
  EXPECT_EQ(users(form).Items(rowOf(form, QStringLiteral("Editor")))->Name.AsString(), "Editor");
  // Its own name in another case is no conflict.
  ModalDriver own({editor(QStringLiteral("EDITOR"), false)});
  form.ToolButton_Users_EditClick();
  EXPECT_TRUE(driven(own));
  EXPECT_EQ(storedUsers(), QStringList({"Admin*", "EDITOR"}));
}

TEST_F(SettingsUsers, TheLastAdministratorKeepsTheFlagAndStays) {
  TSettingsForm form;
  openPage(form);
  form.ListView_Users->SelectSingleItem(rowOf(form, QStringLiteral("Admin")));
  QString flag, del;
  ModalDriver driver({editor(QStringLiteral("Admin"), false), box(flag)});
  form.ToolButton_Users_EditClick();
  EXPECT_TRUE(driven(driver));
  EXPECT_EQ(flag, LangText(QStringLiteral("UnableUnsetAdmin")));
  EXPECT_TRUE(users(form).Items(rowOf(form, QStringLiteral("Admin")))->IsAdmin);
  ModalDriver deleting({box(del)});
  form.ToolButton_Users_DeleteClick();
  EXPECT_TRUE(driven(deleting));
  EXPECT_EQ(del, LangText(QStringLiteral("UnableDeleteUser")));
  EXPECT_EQ(storedUsers(), QStringList({"Admin*"}));
}

TEST_F(SettingsUsers, AnAdministratorRemovedElsewhereIsCountedAsGone) {
  addUser(QStringLiteral("Boss"), true);
  TSettingsForm form;
  openPage(form);
  form.ListView_Users->SelectSingleItem(rowOf(form, QStringLiteral("Admin")));
  // Another workstation removes Boss; this one still lists two administrators.
  exec(QStringLiteral("DELETE FROM User WHERE User_Name = 'Boss'"));
  ASSERT_EQ(users(form).CountAdmins(), 2);
  QString flag, question, del;
  ModalDriver unflag({editor(QStringLiteral("Admin"), false), box(flag)});
  form.ToolButton_Users_EditClick();
  EXPECT_TRUE(driven(unflag));
  EXPECT_EQ(flag, LangText(QStringLiteral("UnableUnsetAdmin")));
  // The refusal read the users again: the page knows Admin is the last administrator now.
  EXPECT_LT(rowOf(form, QStringLiteral("Boss")), 0);
  form.ListView_Users->SelectSingleItem(rowOf(form, QStringLiteral("Admin")));
  ModalDriver deleting({box(del)});
  form.ToolButton_Users_DeleteClick();
  EXPECT_TRUE(driven(deleting));
  EXPECT_EQ(del, LangText(QStringLiteral("UnableDeleteUser")));
  EXPECT_EQ(storedUsers(), QStringList({"Admin*"}));
  EXPECT_GE(rowOf(form, QStringLiteral("Admin")), 0);
}

TEST_F(SettingsUsers, DeleteAsksAndOnlyOkDeletes) {
  addUser(QStringLiteral("Temp"), false);
  addUser(QStringLiteral("Boss"), true);
  TSettingsForm form;
  openPage(form);
  qsizetype stored = 3;
  for (const char *name : {"Temp", "Admin"}) {
    form.ListView_Users->SelectSingleItem(rowOf(form, QString::fromLatin1(name)));
    QString question;
    ModalDriver cancel({box(question, mrCancel)});
    form.ToolButton_Users_DeleteClick();
    EXPECT_TRUE(driven(cancel));
    EXPECT_TRUE(question.contains(LangFormat(QStringLiteral("QuestionDeleteUser"), QString::fromLatin1(name))));
    EXPECT_EQ(storedUsers().size(), stored);
    ModalDriver ok({box(question)});
    form.ToolButton_Users_DeleteClick();
    EXPECT_TRUE(driven(ok));
    EXPECT_EQ(storedUsers().size(), --stored);
    EXPECT_LT(rowOf(form, QString::fromLatin1(name)), 0);
    EXPECT_EQ(form.ListView_Users->RowCount(), users(form).Count());
  }
  EXPECT_EQ(storedUsers(), QStringList({"Boss*"}));
}

TEST_F(SettingsUsers, NobodyButAnAdministratorChangesUsers) {
  addUser(QStringLiteral("Temp"), false);
  loginAs(QStringLiteral("Keeper"), TBaseUserRights{urSettings});
  TSettingsForm form;
  openPage(form);
  form.ListView_Users->SelectSingleItem(rowOf(form, QStringLiteral("Temp")));
  form.ToolButton_Users_AddClick();
  form.ToolButton_Users_EditClick();
  form.ToolButton_Users_DeleteClick();  // no window opens: a driver would wait for none
  EXPECT_EQ(storedUsers(), QStringList({"Admin*", "Temp", "Keeper"}));
}

TEST_F(SettingsUsers, PicturesOfEveryPage) {
  const QString folder = qEnvironmentVariable("TALVENOR_SHOTS");
  addUser(QStringLiteral("Editor"), false);
  TSettingsForm form;
  form.resize(760, 540);
  form.SettingsLoad();
  form.show();
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    for (int i = 0; i < form.PageControl_Settings->count(); ++i) {
      QWidget *page = form.PageControl_Settings->widget(i);
      form.SettingsTree().ActivateControl(page);
      QApplication::processEvents();
      EXPECT_EQ(form.PageControl_Settings->currentWidget(), page);
      const QImage image = form.grab().toImage();
      EXPECT_FALSE(image.isNull());
      if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(folder + QStringLiteral("/%1-%2.png").arg(locale, page->objectName()));
      }
      if (locale == QLatin1String("ENG")) {
        // No Russian text is left on an English page.
        QStringList texts{form.windowTitle(), form.Label_Settings_Top->Caption()};
        for (QWidget *w : page->findChildren<QWidget *>()) {
          if (auto *b = qobject_cast<QAbstractButton *>(w))
            texts << b->text();
          if (auto *l = qobject_cast<QLabel *>(w))
            texts << l->text();
          if (auto *g = qobject_cast<QGroupBox *>(w))
            texts << g->title();
        }
        for (QTreeWidgetItemIterator it(form.Tree_Settings); *it; ++it)
          texts << (*it)->text(0);
        for (const QString &t : texts)
          EXPECT_FALSE(t.contains(QRegularExpression(QStringLiteral("[\\x{0400}-\\x{04FF}]")))) << t.toStdString();
      }
    }
  }
  LanguageManager().ChangeLocale(QStringLiteral("RUS"));
  TranslateOpenForms();
  form.hide();
}

// Administrator B changes an editor while administrator A's page still shows the users as read at
// A's login; A then ticks a right of that editor with the mouse. B's new password and the right B
// took away stay; a name both changed is refused by the user's name in A's language.
TEST_F(SettingsUsers, AnOlderUsersPageWritesOnlyWhatWasChangedOnIt) {
  const auto clickAction = [](QAction *action) {
    for (QObject *object : action->associatedObjects())
      if (auto *bar = qobject_cast<QToolBar *>(object); bar && bar->widgetForAction(action))
        QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
  };
  for (const QString &l : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(l.toStdString());
    LanguageManager().ChangeLocale(l);
    const QString editorName = QStringLiteral("Editor") + l;
    {
      TBaseUser user;
      user.Name = editorName;
      user.NewPassword = QStringLiteral("leaked");
      user.Rights = TBaseUserRights{urAddFile, urDelFile};
      TBaseRecords(Session()).SaveBaseData(user);
    }
    TSettingsForm form;
    form.resize(760, 540);
    form.SettingsLoad();
    form.show();
    TranslateOpenForms();
    form.SettingsTree().ActivateControl(form.Settings_Users);
    openPage(form);
    QApplication::processEvents();

    otherRuns(QStringLiteral("UPDATE User SET Password = '%1', Allow_Delete_Files = 0 WHERE User_Name = '%2'")
                  .arg(MySQLPasswordHash(QStringLiteral("secret")), editorName));
    form.ListView_Users->SelectSingleItem(rowOf(form, editorName));
    QString shot;
    ModalDriver tick({{"TFormBaseUser", [&](QWidget *w) {
                         auto *editor = static_cast<TFormBaseUser *>(w);
                         QListWidget *rights = editor->CheckList_Rights;
                         rights->setFocus();
                         rights->setCurrentRow(static_cast<int>(urEditFile));
                         QTest::keyClick(rights, Qt::Key_Space);
                         SaveShot(w, QStringLiteral("older-users-page-%1-editor").arg(l));
                         QTest::mouseClick(editor->Button_Ok, Qt::LeftButton);
                       }}});
    clickAction(form.ToolButton_Users_Edit);
    ASSERT_TRUE(driven(tick));
    EXPECT_EQ(scalar(QStringLiteral("SELECT CONCAT(Password = '%1', Allow_Add_Files, Allow_Delete_Files, "
                                    "Allow_Edit_Files) FROM User WHERE User_Name = '%2'")
                         .arg(MySQLPasswordHash(QStringLiteral("secret")), editorName))
                  .toString(),
              QStringLiteral("1101"));
    EXPECT_FALSE(TBaseUserStore(Session()).UserLogin(editorName, QStringLiteral("leaked")));
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
    openPage(form);

    // B renames the editor; A renames the editor as its page shows it.
    otherRuns(QStringLiteral("UPDATE User SET User_Name = 'Chief%1' WHERE User_Name = '%2'").arg(l, editorName));
    form.ListView_Users->SelectSingleItem(rowOf(form, editorName));
    QString refusal;
    ModalDriver rename({editor(QStringLiteral("Boss") + l, false),
                        {"TDialogMessage", [&](QWidget *w) {
                           refusal = messageText(w);
                           SaveShot(w, QStringLiteral("older-users-page-%1-refused").arg(l));
                           static_cast<QDialog *>(w)->done(mrOk);
                         }}});
    clickAction(form.ToolButton_Users_Edit);
    ASSERT_TRUE(driven(rename));
    EXPECT_TRUE(
        refusal.contains(LangFormat(QStringLiteral("Error.Record.ChangedMeanwhile"),
                                    QStringLiteral("%1 \"%2\"").arg(LangText(QStringLiteral("Data_User")), editorName),
                                    LangText(QStringLiteral("SaveConflict.Field.Name")))))
        << refusal.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM User WHERE User_Name = 'Chief%1'").arg(l)).toInt(), 1);
    SaveShot(&form, QStringLiteral("older-users-page-%1").arg(l));
    form.hide();
  }
  LanguageManager().ChangeLocale(QStringLiteral("RUS"));
  TranslateOpenForms();
}

namespace {

/// The user editor: a new password typed, confirmed.
ModalDriver::Step newPassword(const QString &password) {
  return {"TFormBaseUser", [=](QWidget *w) {
            auto *form = static_cast<TFormBaseUser *>(w);
            form->Edit_Password->selectAll();
            QTest::keyClicks(form->Edit_Password, password);
            QTest::mouseClick(form->Button_Ok, Qt::LeftButton);
          }};
}

void clickAction(QAction *action) {
  for (QObject *object : action->associatedObjects())
    if (auto *bar = qobject_cast<QToolBar *>(object); bar && bar->widgetForAction(action))
      QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
}

}  // namespace

// Another administrator adds a user, takes a right away and changes a password while this page is
// open: F5 shows it all, and after the refusal of a password change the next one goes through.
TEST_F(SettingsUsers, ThePageReadsTheUsersWhenItOpensOnF5AndAfterARefusal) {
  addUser(QStringLiteral("Editor"), false);
  exec(QStringLiteral("UPDATE User SET Allow_Delete_Files = 1 WHERE User_Name = 'Editor'"));
  TSettingsForm form;
  showUsersPage(form);
  ASSERT_GE(rowOf(form, QStringLiteral("Editor")), 0);
  otherRuns(QStringLiteral("INSERT INTO User (User_Name) VALUES ('Newcomer')"));
  otherRuns(QStringLiteral("UPDATE User SET Allow_Delete_Files = 0 WHERE User_Name = 'Editor'"));
  QTest::keyClick(form.ListView_Users, Qt::Key_F5);
  EXPECT_GE(rowOf(form, QStringLiteral("Newcomer")), 0);
  EXPECT_EQ(form.ListView_Users->RowCount(), 3);
  ASSERT_GE(rowOf(form, QStringLiteral("Editor")), 0);
  EXPECT_FALSE(users(form).Items(rowOf(form, QStringLiteral("Editor")))->Rights.contains(urDelFile));

  otherRuns(QStringLiteral("UPDATE User SET Password = '%1' WHERE User_Name = 'Editor'")
                .arg(MySQLPasswordHash(QStringLiteral("by the other"))));
  // This page replaces the password another administrator changed: refused once for that change,
  // after which the page shows the row as stored and the next try goes through.
  form.ListView_Users->SelectSingleItem(rowOf(form, QStringLiteral("Editor")));
  QString refusal;
  ModalDriver first({newPassword(QStringLiteral("replaced")), box(refusal)});
  clickAction(form.ToolButton_Users_Edit);
  ASSERT_TRUE(driven(first));
  EXPECT_TRUE(refusal.contains(LangText(QStringLiteral("SaveConflict.Field.Password")))) << refusal.toStdString();
  ModalDriver second({newPassword(QStringLiteral("replaced"))});
  clickAction(form.ToolButton_Users_Edit);
  ASSERT_TRUE(driven(second));
  EXPECT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Editor"), QStringLiteral("replaced")));
  form.hide();
}

// Each dialog's users page keeps the list it read: a second dialog that reads the users after
// another workstation deleted one leaves the first showing what it read, until its own F5.
TEST_F(SettingsUsers, EachDialogKeepsTheListItRead) {
  addUser(QStringLiteral("Editor"), false);
  const auto rows = [](TSettingsForm &form) {
    return form.ListView_Users->AsText(QStringLiteral("\n"), QStringLiteral("|"));
  };
  TSettingsForm first;
  showUsersPage(first);
  const QString read = rows(first);
  ASSERT_TRUE(read.contains(QStringLiteral("Editor"))) << read.toStdString();
  otherRuns(QStringLiteral("DELETE FROM User WHERE User_Name = 'Editor'"));
  TSettingsForm second;
  showUsersPage(second);
  EXPECT_FALSE(rows(second).contains(QStringLiteral("Editor"))) << rows(second).toStdString();
  EXPECT_EQ(rows(first), read);
  EXPECT_GE(rowOf(first, QStringLiteral("Editor")), 0);
  QTest::keyClick(first.ListView_Users, Qt::Key_F5);
  EXPECT_EQ(rows(first), rows(second));
  second.hide();
  first.hide();
}

// A delete from a page read earlier: a user another administrator renamed and gave a right, and a
// user another administrator deleted, are each refused by name in the user's language; the page
// then lists the users as stored.
TEST_F(SettingsUsers, ADeleteFromAnOlderPageRefusesAUserChangedOrGoneByName) {
  for (const QString &l : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(l.toStdString());
    LanguageManager().ChangeLocale(l);
    exec(QStringLiteral("DELETE FROM User WHERE Admin = 0"));
    addUser(QStringLiteral("Temp"), false);
    addUser(QStringLiteral("Gone"), false);
    TSettingsForm form;
    showUsersPage(form);
    otherRuns(QStringLiteral("UPDATE User SET User_Name = 'Chief', Allow_Settings = 1 WHERE User_Name = 'Temp'"));
    otherRuns(QStringLiteral("DELETE FROM User WHERE User_Name = 'Gone'"));
    QString question, changed, gone;
    form.ListView_Users->SelectSingleItem(rowOf(form, QStringLiteral("Temp")));
    ModalDriver deleteChanged({box(question), box(changed)});
    clickAction(form.ToolButton_Users_Delete);
    ASSERT_TRUE(driven(deleteChanged));
    EXPECT_EQ(changed, LangFormat(QStringLiteral("Error.User.ChangedMeanwhile"), QStringLiteral("Temp"),
                                  QStringLiteral("Chief")));
    EXPECT_EQ(storedUsers(), QStringList({"Admin*", "Chief"}));
    EXPECT_GE(rowOf(form, QStringLiteral("Chief")), 0);
    // The page read the users again: "Gone" is no longer listed, so delete it as an older page would.
    TBaseUser stale;
    stale.Name = QStringLiteral("Gone");
    stale.DBID = 999999;
    EXPECT_THROW(TBaseUserStore(Session()).DeleteBaseUser(stale), Exception);
    try {
      TBaseUserStore(Session()).DeleteBaseUser(stale);
    } catch (const Exception &e) {
      gone = e.message();
    }
    EXPECT_EQ(gone, LangFormat(QStringLiteral("Error.User.Gone"), QStringLiteral("Gone")));
  }
  LanguageManager().ChangeLocale(QStringLiteral("RUS"));
}

// An administrator renames himself on the users page: his next write is his, not refused as a
// user deleted elsewhere, and the session is not sent to the login.
TEST_F(SettingsUsers, AnAdministratorWhoRenamesHimselfWritesOnUnderHisNewName) {
  addUser(QStringLiteral("Temp"), false);
  TSettingsForm form;
  showUsersPage(form);
  form.ListView_Users->SelectSingleItem(rowOf(form, QStringLiteral("Admin")));
  ModalDriver rename({editor(QStringLiteral("Chief"), true)});
  clickAction(form.ToolButton_Users_Edit);
  ASSERT_TRUE(driven(rename));
  EXPECT_EQ(Session().BaseUser().Name.AsString(), QStringLiteral("Chief"));
  form.ListView_Users->SelectSingleItem(rowOf(form, QStringLiteral("Temp")));
  QString question;
  ModalDriver remove({box(question)});
  clickAction(form.ToolButton_Users_Delete);
  ASSERT_TRUE(driven(remove));
  EXPECT_EQ(storedUsers(), QStringList({"Chief*"}));
  EXPECT_FALSE(Session().MustLogInAgain());
}

// The login page offers the user saved last: after the logged-in administrator renames himself on
// the users page, that is his new name, which the base holds; a saved user who is somebody else,
// or the user of another base, stays as saved.
TEST_F(SettingsUsers, TheLoginPageOffersTheAdministratorWhoRenamedHimselfByHisNewName) {
  struct Case {
    const char *savedBase;  // empty: this base
    const char *savedUser;
    const char *offered;
  };
  const Case cases[] = {{"", "admin", "Chief"}, {"", "Temp", "Temp"}, {"other_base", "Admin", "Admin"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.savedBase) + "/" + c.savedUser);
    exec(QStringLiteral("DELETE FROM `User` WHERE `User_Name` <> 'Admin' AND `User_Name` <> 'Chief'"));
    exec(QStringLiteral("UPDATE `User` SET `User_Name` = 'Admin'"));
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
    addUser(QStringLiteral("Temp"), false);
    Settings().Login_Base = *c.savedBase ? QString::fromLatin1(c.savedBase) : Session().Database();
    Settings().Login_User = QString::fromLatin1(c.savedUser);
    Settings().LoginSettingsSave();
    TSettingsForm form;
    showUsersPage(form);
    form.ListView_Users->SelectSingleItem(rowOf(form, QStringLiteral("Admin")));
    ModalDriver rename({editor(QStringLiteral("Chief"), true)});
    clickAction(form.ToolButton_Users_Edit);
    ASSERT_TRUE(driven(rename));
    EXPECT_EQ(Settings().Login_User, QString::fromLatin1(c.offered));
    Settings().Login_User.clear();
    Settings().LoginSettingsLoad();
    EXPECT_EQ(Settings().Login_User, QString::fromLatin1(c.offered));
    EXPECT_EQ(TBaseUserStore(Session()).HoldsUser(Settings().Login_User), *c.savedBase == 0);
  }
}

// Another workstation replaces the base or deletes this administrator while the users page's
// editor is open: the page says why and the workstation goes to the login page, as the file
// window's does, in either language.
TEST_F(SettingsUsers, ToldToLogInAgainTheUsersPageGoesToTheLoginPage) {
  ForEachLogInAgainCase([&](const LogInAgainCase &c) {
    const QString chief = c.User(QStringLiteral("Chief"));
    ASSERT_NO_FATAL_FAILURE(logInForRound(chief, {}, true));
    TSettingsForm form;
    showUsersPage(form);
    std::optional<TScratchRestore> restore;
    const QString added = c.User(QStringLiteral("New"));
    QString told;
    ModalDriver driver({{"TFormBaseUser",
                         [&](QWidget *w) {
                           auto *editor = static_cast<TFormBaseUser *>(w);
                           editor->Edit_Name->setText(added);
                           replaceBaseOrDeleteUser(c.Replaced, chief, restore);
                           QTest::mouseClick(editor->Button_Ok, Qt::LeftButton);
                         }},
                        {"TDialogMessage", [&](QWidget *w) {
                           told = messageText(w).trimmed();
                           SaveShot(w, QStringLiteral("users-page-login-again-%1-%2").arg(c.Kind(), c.Locale));
                           static_cast<QDialog *>(w)->done(mrOk);
                         }}});
    QTest::mouseClick(form.ToolBar_Users->widgetForAction(form.ToolButton_Users_Add), Qt::LeftButton);
    ASSERT_TRUE(driven(driver));
    EXPECT_EQ(told, toldToLogInAgain(c.Replaced, chief));
    EXPECT_TRUE(wentToLoginPage());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `User` WHERE `User_Name` = :N"), {QStringLiteral("N"), added})
                  .toInt(),
              0);
  });
}
