// The reference tables page on a logged-in base: the commands of the list frames with the rights
// they ask, the quick search, the chosen table, the column layouts and names the server must
// keep as typed.
#include "baseui/gui/Form_Base_Data.h"
#include "baseui/gui/Form_Base_Artist.h"
#include "base/BaseRecords.h"
#include "base/BaseValue.h"
#include "baseui/gui/Form_Base_Value.h"
#include "baseui/gui/Frame_BaseTables.h"
#include "components/gui/DataComboBox.h"
#include "components/gui/KZListView.h"
#include "components/gui/KZSpin.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/Exception_Functions.h"
#include "tests/base/scratchrestore.h"
#include "tests/baseui/gui/reftables_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <limits>
#include <optional>

using namespace talvenor::test;

namespace {

// Fixture for one page of reference tables on a hidden-free host window. The base class gives the
// logged-in base and its helpers; this class adds the page, a record of its change reports, and
// steps that answer modal windows. A test usually seeds a table, shows its list, hands a
// ModalDriver the expected windows and then runs the command.
class FrameTest : public RefTablesTest {
protected:
  // Builds the page after the base class has set up, since the page reads the session and the
  // lists.
  void SetUp() override {
    RefTablesTest::SetUp();
    // A skip or a fatal failure in the base class's SetUp returns from that function alone, so it
    // is asked for here before any widget is made.
    if (IsSkipped() || HasFatalFailure())
      return;
    host = std::make_unique<QWidget>();
    host->resize(900, 500);
    // The host owns the page as its Qt parent, so the raw pointer is never deleted by hand and is
    // valid just as long as host.
    tables = new TFrameBaseTables(host.get());
    // Notes each reported table in the order of the reports. Tests clear the list before a command
    // and then compare it whole, so a missing, doubled or foreign report shows.
    tables->OnDataChange = [this](TBaseTableType table) { changes.append(table); };
    host->show();
  }
  void TearDown() override {
    // The page goes first, while the fixture below still holds what the page's lists refer to.
    // From here on tables points to a deleted object.
    host.reset();
    RefTablesTest::TearDown();
  }

  // Brings the list of the table to the front without a mouse click and returns it. The frame
  // belongs to the page, so callers must not delete it.
  TFrameBaseDataList *show(TBaseTableType table) {
    TFrameBaseDataList *frame = tables->FrameOf(table);
    tables->ShowFrame(frame);
    return frame;
  }
  /// Stores records of the table straight into the base and reloads its list.
  void seed(TBaseTableType table, const QStringList &names) {
    // Count() is the length of the list as loaded before the loop, because the reload comes at the
    // end. An empty value table seeded with A, B, C therefore gets the values 0, 1, 2, and a
    // second seed of two names onto a loaded list of two gets 2 and 3. A name given twice would
    // get one value twice, as indexOf finds the first.
    for (const QString &name : names) {
      std::unique_ptr<TAbstractData> item = Data().BaseDataFromTable(table)->NewItem();
      auto &record = static_cast<TBaseData &>(*item);
      record.Name = name;
      if (auto *value = dynamic_cast<TBaseValue *>(&record))
        value->Value = Data().BaseDataFromTable(table)->Count() + int(names.indexOf(name));
      // The record is a temporary owned by item and dies at the end of the pass, so it is cut from
      // the list before the save. The list gets its own copy from the reload below.
      record.List = nullptr;
      TBaseRecords(Session()).SaveBaseData(record);
    }
    // The reload replaces the record objects of the list, so a record pointer taken before a seed
    // must not be used after it.
    Data().LoadBaseData(table);
  }
  // Counts in the base and not in the loaded list, so a test can tell a stored row from one merely
  // shown.
  int rows(TBaseTableType table) {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(TBaseTableType::GetTableName(table))).toInt();
  }
  // Names in the order the view shows them, which depends on the sort column and direction.
  // Compare with storedNames() to see whether view and base agree.
  QStringList viewNames(TFrameBaseDataList *frame) {
    QStringList names;
    for (int i = 0; i < frame->ViewList().Count(); ++i)
      names << frame->ViewList().Items(i)->Name.AsString();
    return names;
  }
  // Reads the names straight from the base. The order text goes into the statement as it is: a
  // column such as Temp_Value, or 1 for the first selected column, which is the name itself.
  QStringList storedNames(TBaseTableType table, const QString &order) {
    QStringList names;
    // The rows are read from the session's own query object, so the lock is held until the last
    // one is taken; another statement on the session in between would replace the result.
    auto lock = Session().Lock();
    const QString t = TBaseTableType::GetTableName(table);
    Session().ExecuteQuery(QStringLiteral("SELECT `%1_Name` FROM `%1` ORDER BY %2").arg(t, order), QString());
    for (TDBQuery &q = Session().Query(); !q.Eof(); q.Next())
      names << q.Value(0).toString();
    return names;
  }
  // Selects by name in the loaded list, not in the base. Several tests rely on that to pick a row
  // which another workstation has already deleted or renamed.
  void selectRow(TFrameBaseDataList *frame, const QString &name) {
    frame->ListView->SelectSingleItem(frame->ViewList().IndexOfName(name, 0, false));
  }
  /// The editor step: types a name (and a value) and confirms.
  static constexpr int kNoValue = std::numeric_limits<int>::min();
  // The default for value is the smallest int and not 0 or -1, because 0 and negative numbers are
  // values a test may want to type. With the default the value field keeps what the editor put
  // there.
  static ModalDriver::Step type(const QString &name, int value = kNoValue) {
    return {"TFormBaseData", [name, value](QWidget *w) {
              auto *form = static_cast<TFormBaseData *>(w);
              form->Edit_Data->setText(name);
              // The cast gives null for an editor without a value field, so one step serves both
              // kinds of table and a value given for a plain table is ignored.
              if (auto *valueForm = qobject_cast<TFormBaseValue *>(form); valueForm && value != kNoValue)
                valueForm->Edit_Value->SetValueInt(value);
              form->Button_Ok->click();
            }};
  }
  // Closes a message window with the given result without pressing a button. The text is read
  // first, as the window may be gone after done(). A string passed in must outlive the driver that
  // runs the step.
  static ModalDriver::Step answer(int result, QString *text = nullptr) {
    return {"TDialogMessage", [result, text](QWidget *w) {
              if (text)
                *text = messageText(w);
              static_cast<QDialog *>(w)->done(result);
            }};
  }

  // Owner of the page and of the lists in it.
  std::unique_ptr<QWidget> host;
  TFrameBaseTables *tables = nullptr;
  // Tables reported through OnDataChange since the last clear().
  QList<TBaseTableType> changes;
};

}  // namespace

// Tree node, frame and TableOrder entry of one index must belong together, as the other tests walk
// TableOrder and expect to reach the matching list.
TEST_F(FrameTest, TreeListsTheFourteenTablesInOrder) {
  ASSERT_EQ(tables->Tree_Table->topLevelItemCount(), 14);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(tables->Tree_Table->topLevelItem(i)->text(0),
              TBaseTableType::GetCaption(TFrameBaseTables::TableOrder[i]));
    EXPECT_EQ(tables->FrameList()[i]->Table, TFrameBaseTables::TableOrder[i]);
  }
  // A page that has not loaded its settings has no table chosen, so SelectedFrame-dependent code
  // must cope with that state.
  EXPECT_FALSE(tables->HasSelection());
  tables->UpdateFrame();  // nothing without a selection
  show(tblTempo);
  EXPECT_TRUE(tables->FrameOf(tblTempo)->isVisible());
  EXPECT_FALSE(tables->FrameOf(tblArtist)->isVisible());
  EXPECT_TRUE(tables->FrameOf(tblTempo)->ToolButton_SortUp->isVisible());
  EXPECT_FALSE(tables->FrameOf(tblStyle)->ToolButton_SortUp->isVisible());
}

TEST_F(FrameTest, AMouseClickOnATableShowsItsListAndAddWritesThere) {
  QTreeWidget *tree = tables->Tree_Table;
  // From the last table back to the first, so that every click changes the table.
  for (auto table = TFrameBaseTables::TableOrder.rbegin(); table != TFrameBaseTables::TableOrder.rend(); ++table) {
    const std::string name = TBaseTableType::GetTableName(*table).toStdString();
    SCOPED_TRACE(name);
    TFrameBaseDataList *frame = tables->FrameOf(*table);
    // Clicks the real tree node at its middle in viewport coordinates, so the test covers the path
    // from the mouse to the shown list that show() skips.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(frame->TreeNode).center());
    ASSERT_EQ(tables->SelectedFrame(), frame);
    // Exactly one list may be visible; a list left standing from the previous click would take
    // commands for the wrong table.
    for (TFrameBaseDataList *other : tables->FrameList())
      EXPECT_EQ(other->isVisible(), other == frame) << other->Table;
    if (*table == tblFade)
      continue;  // presets are added in the file properties window
    const int before = rows(*table);
    changes.clear();
    // The driver has to exist before the click: the click opens a modal editor and does not return
    // until that window is closed.
    ModalDriver add({type(QStringLiteral("Clicked"))});
    // The toolbar button that stands for the action is clicked, so the button's visibility and
    // enabled state count too, unlike in a direct call of ToolButton_AddClick().
    QTest::mouseClick(frame->ToolBar->widgetForAction(frame->ToolButton_Add), Qt::LeftButton);
    ASSERT_TRUE(driven(add));
    EXPECT_EQ(rows(*table), before + 1);
    // One report for the clicked table alone shows that the Add did not reach the list shown
    // before.
    EXPECT_EQ(changes, QList<TBaseTableType>{*table});
    EXPECT_TRUE(viewNames(frame).contains(QStringLiteral("Clicked")));
  }
  // Artist is first in the order and so was visited last. A total of one row means that no earlier
  // Add landed there, which the before and after counts of the loop would not tell.
  EXPECT_EQ(rows(tblArtist), 1);
  // The page in both languages, Style clicked.
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(tables->FrameOf(tblStyle)->TreeNode).center());
    EXPECT_TRUE(tables->FrameOf(tblStyle)->isVisible());
    SaveShot(host.get(), QStringLiteral("reftables-style-") + locale);
  }
}

// Takes every table through its commands and ends with the row count it began with, so the tables
// do not disturb one another.
TEST_F(FrameTest, AddEditDeleteRefreshOnEveryTable) {
  for (TBaseTableType table : TFrameBaseTables::TableOrder) {
    SCOPED_TRACE(TBaseTableType::GetTableName(table).toStdString());
    TFrameBaseDataList *frame = show(table);
    // Serves twice: as the count to return to, and as the value expected of an appended record.
    const int before = rows(table);
    changes.clear();
    if (table == tblFade) {
      // Presets are edited in the file properties window; without it, no Add or Edit.
      EXPECT_FALSE(frame->ToolButton_Add->isEnabled());
      EXPECT_FALSE(frame->ToolButton_Edit->isEnabled());
      // Stored by statement, so the list does not know the row until the Refresh further down.
      exec(QStringLiteral("INSERT INTO Fade (Fade_Name) VALUES ('Soft')"));
    } else {
      ModalDriver add({type(QStringLiteral("First"))});
      frame->ToolButton_AddClick();
      ASSERT_TRUE(driven(add));
      EXPECT_EQ(rows(table), before + 1);
      ASSERT_NE(frame->SelectedData(), nullptr);
      EXPECT_EQ(frame->SelectedData()->Name.AsString(), QStringLiteral("First"));
      EXPECT_TRUE(frame->SelectedData()->DBID.IsNotNull());
      if (auto *value = dynamic_cast<TBaseValue *>(frame->SelectedData())) {
        // Values count from 0, so the next free one equals the number of rows before: with rows at
        // 0, 1 and 2 the new record gets 3.
        EXPECT_EQ(value->Value.AsInteger(), before);  // appended
      }
      ModalDriver edit({type(QStringLiteral("Second"))});
      frame->ToolButton_EditClick();
      ASSERT_TRUE(driven(edit));
      EXPECT_TRUE(storedNames(table, QStringLiteral("1")).contains(QStringLiteral("Second")));
      // One report from the Add and one from the Edit, both for this table.
      EXPECT_EQ(changes, (QList<TBaseTableType>{table, table}));
    }
    // Refresh shows rows stored by someone else; it reports no change.
    changes.clear();
    frame->ToolButton_RefreshClick();
    // The view must show as many rows as the base holds, including the Fade row stored behind its
    // back.
    EXPECT_EQ(frame->ViewList().Count(), rows(table));
    EXPECT_TRUE(changes.isEmpty());
    selectRow(frame, table == tblFade ? QStringLiteral("Soft") : QStringLiteral("Second"));
    // One step is enough: the question is confirmed, and as nothing uses the record no refusal
    // follows.
    ModalDriver remove({answer(mrOk)});
    frame->ToolButton_DeleteClick();
    ASSERT_TRUE(driven(remove));
    EXPECT_EQ(rows(table), before);
    EXPECT_EQ(frame->ViewList().Count(), before);
    EXPECT_EQ(changes, (QList<TBaseTableType>{table}));
  }
}

// Runs each command twice, once with all rights but its own and once with its own alone. The first
// shows that no other right opens it, the second that it needs no further one.
TEST_F(FrameTest, CommandsAskTheirRights) {
  struct Case {
    const char *command;
    TBaseUserRight right;
  };
  // The order matters, as the cases share the Style table. The granted add stores Added beside
  // Jazz, the granted edit turns Jazz into Edited, and the granted delete then looks for Added.
  const Case cases[] = {{"add", urAddObject}, {"edit", urEditObject}, {"delete", urDelObject}, {"move", urEditObject}};
  seed(tblStyle, {QStringLiteral("Jazz")});
  seed(tblTempo, {QStringLiteral("Slow"), QStringLiteral("Fast")});
  // Numbers the users, so that each of the eight logins gets an account name of its own.
  int user = 0;
  for (const Case &c : cases)
    for (bool granted : {false, true}) {
      SCOPED_TRACE(std::string(c.command) + (granted ? " with the right" : " without it"));
      // Every other right, and this one only when granted.
      TBaseUserRights rights = AllBaseUserRights() - TBaseUserRights{c.right};
      if (granted)
        rights = TBaseUserRights{c.right};
      loginAs(QStringLiteral("user%1").arg(++user), rights);
      const QString command = QString::fromLatin1(c.command);
      const bool move = command == QLatin1String("move");
      TFrameBaseDataList *frame = show(move ? tblTempo : tblStyle);
      // A move changes no name, so for it the names are read in value order; for the other
      // commands the names sorted by themselves are enough.
      const QStringList before =
          storedNames(move ? tblTempo : tblStyle, move ? QStringLiteral("Temp_Value") : QStringLiteral("1"));
      QString message;
      // Stays empty for a granted move, which opens no window. A refused command must open just
      // the message, before any editor or question.
      QList<ModalDriver::Step> steps;
      if (!granted)
        steps << answer(mrOk, &message);
      else if (command == QLatin1String("add"))
        steps << type(QStringLiteral("Added"));
      else if (command == QLatin1String("edit"))
        steps << type(QStringLiteral("Edited"));
      else if (command == QLatin1String("delete"))
        steps << answer(mrOk);
      ModalDriver driver(steps);
      if (move) {
        selectRow(frame, QStringLiteral("Slow"));  // ordered Slow, Fast by their values
        frame->ToolButton_SortDownClick();
      } else if (command == QLatin1String("add"))
        frame->ToolButton_AddClick();
      else {
        selectRow(frame, command == QLatin1String("edit") ? QStringLiteral("Jazz") : QStringLiteral("Added"));
        if (command == QLatin1String("edit"))
          frame->ToolButton_EditClick();
        else
          frame->ToolButton_DeleteClick();
      }
      ASSERT_TRUE(driven(driver));
      const QStringList after =
          storedNames(move ? tblTempo : tblStyle, move ? QStringLiteral("Temp_Value") : QStringLiteral("1"));
      // The stored state may differ exactly when the right was granted: a refusal that still
      // wrote, or a granted command without effect, both fail here.
      EXPECT_EQ(after == before, !granted);
      if (!granted) {
        EXPECT_FALSE(message.isEmpty());
      }
    }
  // Refresh asks none.
  loginAs(QStringLiteral("nobody"), {});
  // Stored after the login and past the list, so that Blues can reach the view through the Refresh
  // and nothing else.
  exec(QStringLiteral("INSERT INTO Style (Style_Name) VALUES ('Blues')"));
  TFrameBaseDataList *frame = show(tblStyle);
  frame->ToolButton_RefreshClick();
  EXPECT_TRUE(viewNames(frame).contains(QStringLiteral("Blues")));
}

// The list's toolbar shows a user only what his rights allow, after a click on Refresh as after
// the page is made; both languages' pictures of a settings-only user's page.
TEST_F(FrameTest, TheToolbarEnablesOnlyWhatTheUsersRightsAllow) {
  // One right per user, with the state expected of the three buttons. The two move buttons have no
  // field of their own, since they are compared with edit.
  struct Case {
    const char *user;
    TBaseUserRights rights;
    bool add, edit, del;
  };
  const Case cases[] = {{"settingsonly", {urSettings}, false, false, false},
                        {"adder", {urAddObject}, true, false, false},
                        {"editor", {urEditObject}, false, true, false},
                        {"deleter", {urDelObject}, false, false, true}};
  seed(tblTempo, {QStringLiteral("Slow")});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.user);
    loginAs(QString::fromLatin1(c.user), c.rights);
    TFrameBaseDataList *frame = show(tblTempo);
    // The enabled states are read after the Refresh, because a reload updates the toolbar and
    // could switch a forbidden command on again.
    QTest::mouseClick(frame->ToolBar->widgetForAction(frame->ToolButton_Refresh), Qt::LeftButton);
    EXPECT_EQ(frame->ToolButton_Add->isEnabled(), c.add);
    EXPECT_EQ(frame->ToolButton_Edit->isEnabled(), c.edit);
    EXPECT_EQ(frame->ToolButton_Delete->isEnabled(), c.del);
    // Moving a row stores new values in existing records, so it goes with the right to edit.
    EXPECT_EQ(frame->ToolButton_SortUp->isEnabled(), c.edit);
    EXPECT_EQ(frame->ToolButton_SortDown->isEnabled(), c.edit);
    // Compared as a string: user is a char pointer, and comparing it with the literal directly
    // would compare addresses.
    if (std::string(c.user) == "settingsonly")
      for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
        // RUS comes first so that the page is back in ENG for the users that follow.
        LanguageManager().ChangeLocale(locale);
        TranslateOpenForms();
        SaveShot(host.get(), QStringLiteral("reftables-settings-only-") + locale);
      }
  }
}

// The header shows the list sorted by its title: a record added by a click on Add takes its place
// in that order, in both directions, not the end of the list.
TEST_F(FrameTest, AnAddedRecordTakesItsPlaceInTheOrderTheHeaderShows) {
  seed(tblStyle, {QStringLiteral("Blues"), QStringLiteral("Disco")});
  TFrameBaseDataList *frame = show(tblStyle);
  // The rest of the test builds on the list starting out sorted by title, ascending; if that
  // default changes, this fails before the order checks mislead.
  ASSERT_EQ(frame->SortColumn(), int(TFrameBaseDataList::ColTitle));
  ASSERT_TRUE(frame->SortUp());
  EXPECT_EQ(viewNames(frame), QString("Blues Disco").split(' '));
  ModalDriver add({type(QStringLiteral("Country"))});
  QTest::mouseClick(frame->ToolBar->widgetForAction(frame->ToolButton_Add), Qt::LeftButton);
  ASSERT_TRUE(driven(add));
  // Appended at the end, Country would stand after Disco. It must stand between its neighbours and
  // be the selected record as well.
  EXPECT_EQ(viewNames(frame), QString("Blues Country Disco").split(' '));
  ASSERT_NE(frame->SelectedData(), nullptr);
  EXPECT_EQ(frame->SelectedData()->Name.AsString(), QStringLiteral("Country"));
  // The title's header clicked: descending.
  QHeaderView *header = frame->ListView->horizontalHeader();
  // The title section is found by its caption, since its position depends on the column layout. If
  // no caption matches it stays -1 and the assertion after the loop stops the test.
  int section = -1;
  for (int i = 0; i < header->count() && section < 0; ++i)
    if (frame->ListView->model()->headerData(i, Qt::Horizontal).toString() == LangText(QStringLiteral("Column_Title")))
      section = i;
  ASSERT_GE(section, 0);
  // The middle of the section is clicked, because near its edges a header takes the mouse for a
  // change of width.
  QTest::mouseClick(
      header->viewport(), Qt::LeftButton, {},
      QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2));
  ASSERT_FALSE(frame->SortUp());
  // The list was sorted by title already, so one click on that header turns the direction and does
  // not choose a new column.
  EXPECT_EQ(viewNames(frame), QString("Disco Country Blues").split(' '));
  ModalDriver addMore({type(QStringLiteral("Ambient"))});
  QTest::mouseClick(frame->ToolBar->widgetForAction(frame->ToolButton_Add), Qt::LeftButton);
  ASSERT_TRUE(driven(addMore));
  // Ambient is the smallest of the four names, so its place in descending order is the last.
  EXPECT_EQ(viewNames(frame), QString("Disco Country Blues Ambient").split(' '));
}

// Names are compared without regard to case, and a refused name brings the editor back with the
// text as typed instead of throwing it away.
TEST_F(FrameTest, NamesTakenAlreadyAreRefusedOnAddAndEdit) {
  seed(tblStyle, {QStringLiteral("rock"), QStringLiteral("Pop")});
  TFrameBaseDataList *frame = show(tblStyle);
  QString warning, reopened;
  // Three windows in a row: the editor, the warning, and the editor again. The last step rejects
  // it, otherwise the command would go on asking.
  ModalDriver add({type(QStringLiteral("Rock")),
                   answer(mrOk, &warning),
                   {"TFormBaseData", [&](QWidget *w) {
                      reopened = static_cast<TFormBaseData *>(w)->Edit_Data->text();  // as entered
                      static_cast<QDialog *>(w)->reject();
                    }}});
  frame->ToolButton_AddClick();
  ASSERT_TRUE(driven(add));
  EXPECT_TRUE(warning.contains(QStringLiteral("Rock")));
  EXPECT_EQ(reopened, QStringLiteral("Rock"));
  // Still the two seeded rows, so the refused name was not stored before the check.
  EXPECT_EQ(rows(tblStyle), 2);

  // Renaming Pop to ROCK is refused the same way; renaming a record to its own name is not.
  selectRow(frame, QStringLiteral("Pop"));
  ModalDriver edit({type(QStringLiteral("ROCK")), answer(mrOk), {"TFormBaseData", [](QWidget *w) {
                                                                   static_cast<QDialog *>(w)->reject();
                                                                 }}});
  frame->ToolButton_EditClick();
  ASSERT_TRUE(driven(edit));
  // Ordered by identifier, the rows keep their places whatever they are called, so the list tells
  // which record has which name.
  EXPECT_EQ(storedNames(tblStyle, QStringLiteral("Style_Id")),
            (QStringList{QStringLiteral("rock"), QStringLiteral("Pop")}));
  EXPECT_EQ(frame->ViewList().Items(frame->ViewList().IndexOfName(QStringLiteral("Pop"), 0, false))->Name.AsString(),
            QStringLiteral("Pop"));  // the list's record is untouched by the cancelled edit
  selectRow(frame, QStringLiteral("rock"));
  // The name differs from the record's own in case alone. The record must not count as its own
  // duplicate, and the new spelling must be stored: rock becomes Rock.
  ModalDriver own({type(QStringLiteral("Rock"))});
  frame->ToolButton_EditClick();
  ASSERT_TRUE(driven(own));
  EXPECT_EQ(storedNames(tblStyle, QStringLiteral("Style_Id")),
            (QStringList{QStringLiteral("Rock"), QStringLiteral("Pop")}));
}

// Covers the ways a record of a value table gets its place: appended by Add, moved by one step, or
// put at a typed value.
TEST_F(FrameTest, ValueTablesAppendMoveAndPlaceTypedValues) {
  seed(tblTempo,
       {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E")});
  TFrameBaseDataList *frame = show(tblTempo);
  ModalDriver add({type(QStringLiteral("F"))});
  frame->ToolButton_AddClick();
  ASSERT_TRUE(driven(add));
  // Reads the stored order anew at each call, to be held against the order the view shows.
  const auto order = [&] { return storedNames(tblTempo, QStringLiteral("Temp_Value")); };
  EXPECT_EQ(order(), QString("A B C D E F").split(' '));
  EXPECT_EQ(viewNames(frame).last(), QStringLiteral("F"));
  // Five rows hold the values 0 to 4, so F is appended with 5.
  EXPECT_EQ(scalar(QStringLiteral("SELECT Temp_Value FROM Temp WHERE Temp_Name = 'F'")).toInt(), 5);

  // The second row up becomes the first, and stays so after Refresh; the first up stays put.
  frame->ToolButton_RefreshClick();
  frame->ListView->SelectSingleItem(1);
  // Alt+Up on the list is the keyboard form of the move up, so this goes through the list's key
  // handling and not through the button.
  QTest::keyClick(frame->ListView, Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(viewNames(frame).mid(0, 2), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
  frame->ToolButton_RefreshClick();
  EXPECT_EQ(viewNames(frame).mid(0, 2), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
  EXPECT_EQ(order().mid(0, 2), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
  // The first row has no neighbour above it; the command must leave the order as it is and open no
  // window.
  frame->ListView->SelectSingleItem(0);
  frame->ToolButton_SortUpClick();
  EXPECT_EQ(order(), QString("B A C D E F").split(' '));

  // A typed value is the record's new place, clamped to the table.
  struct Case {
    const char *name;
    int typed;
    const char *expected;
  };
  // Each case starts from the order the one before left. From B A C D E F, E typed as 1 gives B E
  // A C D F. B typed as 99 is held to the last place and gives E A C D F B. F typed as -3 is held
  // to 0 and gives F E A C D B.
  const Case cases[] = {{"E", 1, "B E A C D F"}, {"B", 99, "E A C D F B"}, {"F", -3, "F E A C D B"}};
  for (const Case &c : cases) {
    selectRow(frame, QString::fromLatin1(c.name));
    // The name is typed unchanged along with the value, so the edit also passes the check for
    // taken names.
    ModalDriver edit({type(QString::fromLatin1(c.name), c.typed)});
    frame->ToolButton_EditClick();
    ASSERT_TRUE(driven(edit));
    EXPECT_EQ(order(), QString::fromLatin1(c.expected).split(' ')) << c.name;
    EXPECT_EQ(viewNames(frame), QString::fromLatin1(c.expected).split(' ')) << c.name;
  }
}

// A delete of several rows is not all or nothing: the rows nobody uses go, and the others stay and
// are named in one message.
TEST_F(FrameTest, DeleteRemovesWhatCanGoAndNamesTheRest) {
  seed(tblArtist, {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
  // The file refers to Two by its identifier, which makes Two the one artist that the base will
  // not let go.
  exec(QStringLiteral(
      "INSERT INTO File (File_Name, Artist_Id) SELECT 'song.mp3', Artist_Id FROM Artist WHERE Artist_Name = 'Two'"));
  TFrameBaseDataList *frame = show(tblArtist);
  frame->ListView->SelectAll();
  QString warning;
  // The first answer confirms the question, the second closes the refusal that follows it.
  ModalDriver driver({answer(mrOk), answer(mrOk, &warning)});
  frame->ToolButton_DeleteClick();
  ASSERT_TRUE(driven(driver));
  EXPECT_EQ(storedNames(tblArtist, QStringLiteral("1")), QStringList{QStringLiteral("Two")});
  EXPECT_EQ(viewNames(frame), QStringList{QStringLiteral("Two")});
  EXPECT_TRUE(warning.contains(QStringLiteral("Two")));
  // One report for the whole command, although two records were deleted and one refused.
  EXPECT_EQ(changes, QList<TBaseTableType>{tblArtist});
}

TEST_F(FrameTest, ARefusedDeleteSaysWhatUsesTheRecordInTheUsersLanguage) {
  seed(tblArtist, {QStringLiteral("Two")});
  seed(tblCountry, {QStringLiteral("Norway")});
  exec(QStringLiteral("INSERT INTO File (File_Name, Artist_Id) SELECT 'song.mp3', Artist_Id FROM Artist"));
  // Joins the single country with the numbers 1 and 2, which stores the artists a1 and a2 in
  // Norway. That is where the count of 2 in the expected text comes from.
  exec(QStringLiteral("INSERT INTO Artist (Artist_Name, Country_Id) SELECT CONCAT('a', n), Country_Id FROM Country, "
                      "(SELECT 1 n UNION SELECT 2) two"));
  // The two artists were stored by statement, so the loaded list is brought up to date before rows
  // are picked from it.
  Data().LoadBaseData(tblArtist);
  struct Case {
    const char *locale;
    TBaseTableType table;
    const char *name;
    const char *expected;  // the line of the record in the warning
  };
  const Case cases[] = {
      {"ENG", tblArtist, "Two", "Artist \"Two\": still used by files (1)"},
      {"ENG", tblCountry, "Norway", "Country \"Norway\": still used by artists (2)"},
      {"RUS", tblArtist, "Two", "Исполнитель \"Two\": используется в файлах (1)"},
      {"RUS", tblCountry, "Norway", "Страна \"Norway\": используется у исполнителей (2)"},
  };
  const QString log = ExceptionUtil.GetLogFileName();
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.name);
    LanguageManager().ChangeLocale(QString::fromLatin1(c.locale));
    TranslateOpenForms();
    // The log is removed before each case, so that the constraint text found in it afterwards
    // comes from this refusal and not from an earlier one.
    QFile::remove(log);
    TFrameBaseDataList *frame = show(c.table);
    selectRow(frame, QString::fromLatin1(c.name));
    const QString shot = QStringLiteral("refused-delete-%1-%2")
                             .arg(QString::fromLatin1(c.locale), TBaseTableType::GetTableName(c.table));
    QString warning;
    ModalDriver driver({answer(mrOk), {"TDialogMessage", [&](QWidget *w) {
                                         warning = messageText(w);
                                         SaveShot(w, shot);
                                         static_cast<QDialog *>(w)->done(mrOk);
                                       }}});
    frame->ToolButton_DeleteClick();
    ASSERT_TRUE(driven(driver));
    EXPECT_TRUE(warning.contains(QString::fromUtf8(c.expected))) << warning.toStdString();
    // The user's message must not carry the server's wording; the same wording is then looked for
    // in the log.
    EXPECT_FALSE(warning.contains(QStringLiteral("foreign key"), Qt::CaseInsensitive)) << warning.toStdString();
    // The server's own words are kept for whoever reads the log.
    EXPECT_TRUE(QString::fromUtf8(readFile(log)).contains(QStringLiteral("foreign key constraint")))
        << log.toStdString();
  }
  // Two, a1 and a2 are still there, as is Norway below: none of the four confirmed deletes removed
  // anything.
  EXPECT_EQ(rows(tblArtist), 3);
  EXPECT_EQ(rows(tblCountry), 1);
}

// The view does not own the records it shows, so after a reload it has to fetch the new ones
// before it paints or answers for its selection.
TEST_F(FrameTest, RowsFollowAReloadOfTheirList) {
  seed(tblStyle, {QStringLiteral("a"), QStringLiteral("b")});
  TFrameBaseDataList *frame = show(tblStyle);
  exec(QStringLiteral("INSERT INTO Style (Style_Name) VALUES ('c')"));
  Data().LoadBaseData(tblStyle);  // frees every record the rows pointed to
  frame->grab();                  // a paint reads the rows
  EXPECT_EQ(viewNames(frame), QString("a b c").split(' '));
  // Selected before the second reload on purpose. SelectedData() must then lead to the new object
  // for c and not to the one just freed.
  frame->ListView->SelectSingleItem(2);
  Data().LoadBaseData(tblStyle);
  ASSERT_NE(frame->SelectedData(), nullptr);
  EXPECT_EQ(frame->SelectedData()->Name.AsString(), QStringLiteral("c"));
}

// The search ignores case, matches anywhere in a name and goes on from the selected row, starting
// over after the last one.
TEST_F(FrameTest, QuickSearchWalksTheMatches) {
  seed(tblStyle, {QStringLiteral("Pop"), QStringLiteral("Rock"), QStringLiteral("Euro"), QStringLiteral("Retro")});
  TFrameBaseDataList *frame = show(tblStyle);
  // Sorted by title the rows would be Euro, Pop, Retro, Rock, and the walk expected below would
  // not hold.
  frame->ListView->SetSortTag(TFrameBaseDataList::ColID);  // the rows in the order they were stored
  frame->ListView->Sort();
  ASSERT_EQ(viewNames(frame), QString("Pop Rock Euro Retro").split(' '));
  frame->ListView->ClearSelection();
  // Gives an empty text when nothing is selected, so a lost selection shows as a failed comparison
  // and not as a crash.
  const auto selected = [&] { return frame->SelectedData() ? frame->SelectedData()->Name.AsString() : QString(); };
  QLineEdit *edit = frame->Edit_QuickSearch;
  QTest::keyClicks(edit, QStringLiteral("r"));
  EXPECT_EQ(selected(), QStringLiteral("Rock"));
  // The text is now ro. Rock matches it too, but the search moves on from the selected row, so
  // Euro is next.
  QTest::keyClicks(edit, QStringLiteral("o"));
  EXPECT_EQ(selected(), QStringLiteral("Euro"));
  // Return looks for the next match without a change of the text: first Retro, then round the end
  // of the list to Rock, passing over Pop.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(selected(), QStringLiteral("Retro"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(selected(), QStringLiteral("Rock"));
  // Escape must leave the row that was found selected.
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(selected(), QStringLiteral("Rock"));
  // The usual background depends on the style in use, so it is read here and not written down as a
  // colour.
  const QColor normal = edit->palette().color(QPalette::Base);
  QTest::keyClicks(edit, QStringLiteral("zz"));
  EXPECT_EQ(edit->palette().color(QPalette::Base), TFrameBaseDataList::NotFoundColor);
  // An emptied field is no failed search, so the colour has to go back to the usual one.
  edit->clear();
  EXPECT_EQ(edit->palette().color(QPalette::Base), normal);
}

TEST_F(FrameTest, SortingByTitleKeepsEqualTitlesByIdentifier) {
  // Two rows of one name come only from older programs: stored by statement, as they left them.
  for (const char *name : {"Same", "b", "Same", "a"})
    exec(QStringLiteral("INSERT INTO Album (Album_Name) VALUES ('%1')").arg(QLatin1String(name)));
  // The rows were inserted past the list, which learns of them here.
  Data().LoadBaseData(tblAlbum);
  TFrameBaseDataList *frame = show(tblAlbum);
  frame->ListView->SetSortTag(TFrameBaseDataList::ColTitle);
  frame->ListView->SetSortUp(false);
  frame->ListView->Sort();
  ASSERT_EQ(viewNames(frame), QString("Same Same b a").split(' '));
  // The direction turns the titles but not the tie between equal ones: of the two rows named Same,
  // the one stored first stays on top in descending order as well.
  EXPECT_LT(frame->ViewList().Items(0)->DBID.AsInteger(), frame->ViewList().Items(1)->DBID.AsInteger());
}

// The chosen table is kept in the user's settings by name. A stored name that the page cannot use
// leads to Artist, the first list, and never to a page without a selection.
TEST_F(FrameTest, ChosenTableIsRestoredByName) {
  struct Case {
    const char *stored;
    TBaseTableType chosen;
    const char *saved;
  };
  // temp shows that case does not matter on loading, while saving writes the table's own spelling,
  // Temp. File is a table of the base and still falls back to Artist.
  const Case cases[] = {{"temp", tblTempo, "Temp"},         {"File", tblArtist, "Artist"},
                        {"Partition", tblArtist, "Artist"}, {"", tblArtist, "Artist"},
                        {"../x", tblArtist, "Artist"},      {"TextAuthor", tblTextAuthor, "TextAuthor"}};
  TIniFile32 &ini = *Settings().IniFile_User;
  const QString section = QStringLiteral("MainForm.FrameBaseTables");
  for (const Case &c : cases) {
    ini.StringWrite(section, QStringLiteral("Selected_Data"), QString::fromLatin1(c.stored));
    // The argument is the prefix of the section: MainForm becomes MainForm.FrameBaseTables, the
    // section the test writes and reads directly.
    tables->SettingsLoad(QStringLiteral("MainForm"));
    ASSERT_NE(tables->SelectedFrame(), nullptr) << c.stored;
    EXPECT_EQ(tables->SelectedFrame()->Table, c.chosen) << c.stored;
    // Saved again straight after loading, so an unusable name in the settings is replaced by the
    // name of the table really shown.
    tables->SettingsSave(QStringLiteral("MainForm"));
    EXPECT_EQ(ini.StringRead(section, QStringLiteral("Selected_Data")), QString::fromLatin1(c.saved));
  }
  // Without a selection the saved choice is empty.
  tables->Tree_Table->clearSelection();
  tables->SettingsSave(QStringLiteral("MainForm"));
  EXPECT_EQ(ini.StringRead(section, QStringLiteral("Selected_Data")), QString());
}

TEST_F(FrameTest, LanguageSwitchRenamesAndKeepsColumnLayouts) {
  TFrameBaseDataList *frame = show(tblArtist);
  QHeaderView *header = frame->ListView->horizontalHeader();
  // Finds the title column by its tag, as its index may change with the layout. The loop has no
  // end check and relies on the list having such a column.
  int title = 0;
  while (frame->ListView->ListColumns()[title].Tag != TFrameBaseDataList::ColTitle)
    ++title;
  header->resizeSection(title, 321);
  // Tag and width together in display order, so one comparison notices a column that was moved,
  // lost or resized.
  const auto layout = [&] {
    QList<QPair<int, int>> columns;  // tag and width in display order
    const TKZListColumns &shown = frame->ListView->ListColumns();
    for (int i = 0; i < shown.Count(); ++i)
      columns.append({shown[i].Tag, shown[i].Width});
    return columns;
  };
  frame->CreateColumns();  // reads the live layout back, as a language load does
  // Taken after the columns were made anew, so it already holds the width of 321 and is a fair
  // measure for the switches below.
  const auto before = layout();
  const QString caption = tables->Tree_Table->topLevelItem(0)->text(0);
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    // The captions must follow the language while the layout stays, although both are set when the
    // columns are made.
    EXPECT_EQ(tables->Tree_Table->topLevelItem(0)->text(0), LangText(QStringLiteral("Data_Artist")));
    EXPECT_EQ(layout(), before) << locale.toStdString();
  }
  // The loop ends in RUS, and the first caption must then be the one the page had at the start.
  EXPECT_EQ(tables->Tree_Table->topLevelItem(0)->text(0), caption);
  // Saved and loaded layouts survive too.
  tables->SettingsSave(QStringLiteral("MainForm"));
  // A second page on the same host that has seen nothing of the resizing, so the width can come
  // from the saved settings alone. It is a local object and leaves the host when the test ends,
  // before the host deletes its children.
  TFrameBaseTables other(host.get());
  other.SettingsLoad(QStringLiteral("MainForm"));
  EXPECT_EQ(other.FrameOf(tblArtist)->ListView->ListColumnOfTag(TFrameBaseDataList::ColTitle)->Width, 321);
}

TEST_F(FrameTest, HostileNamesReadBackAsTyped) {
  // Each name strains one thing: quotes and a trailing backslash the statement text, the clef and
  // the note characters that need four bytes in UTF-8, then Cyrillic letters, outer blanks, and a
  // length one over the limit.
  const QStringList names = {QStringLiteral("O'Brien \"Live\""), QStringLiteral("back\\slash\\"),
                             QStringLiteral("𝄞 Clef 🎵"),         QStringLiteral("Чайковский"),
                             QStringLiteral("  padded  "),       QString(256, QLatin1Char('w'))};
  TFrameBaseDataList *frame = show(tblAlbum);
  for (const QString &name : names) {
    ModalDriver add({type(name)});
    frame->ToolButton_AddClick();
    ASSERT_TRUE(driven(add));
  }
  // What is kept is the name without outer blanks, cut to 255 characters: the padded name is
  // stored as padded, and of the 256 letters w one is dropped.
  QStringList expected;
  for (const QString &name : names)
    expected << name.trimmed().left(255);
  // In identifier order the rows stand as they were added, so they can be compared with the list
  // position by position.
  EXPECT_EQ(storedNames(tblAlbum, QStringLiteral("Album_Id")), expected);
  frame->ToolButton_RefreshClick();
  // After the Refresh the names come from the base, so this checks the way back into the list as
  // well.
  for (const QString &name : expected)
    EXPECT_GE(frame->ViewList().IndexOfName(name, 0, false), 0) << name.toStdString();
}

// Looks for the preset's colour in the painted cell itself, since the swatch is drawn and is not
// part of the title's text.
TEST_F(FrameTest, FadeTitlesShowThePresetColour) {
  exec(QStringLiteral("INSERT INTO Fade (Fade_Name, Fade_Color) VALUES ('Red', 255)"));  // a Windows colour: red
  Data().LoadBaseData(tblFade);
  TFrameBaseDataList *frame = show(tblFade);
  const int row = frame->ViewList().IndexOfName(QStringLiteral("Red"), 0, false);
  ASSERT_GE(row, 0);
  const TKZListColumn *title = frame->ListView->ListColumnOfTag(TFrameBaseDataList::ColTitle);
  ASSERT_NE(title, nullptr);
  // Grabbing the viewport makes it paint, and its coordinates are those visualRect() uses, so no
  // offset is needed for the pixels.
  const QImage image = frame->ListView->viewport()->grab().toImage();
  int column = 0;
  while (frame->ListView->ListColumns()[column].Tag != TFrameBaseDataList::ColTitle)
    ++column;
  const QRect cell = frame->ListView->visualRect(frame->ListView->model()->index(row, column));
  bool red = false;
  // Searches the middle line of the cell from its left edge over a width equal to its height, the
  // square where the swatch belongs. The pixel must be pure red, so text in another colour does
  // not count.
  for (int x = cell.left(); x < cell.left() + cell.height() && !red; ++x)
    red = image.pixelColor(x, cell.center().y()) == QColor(255, 0, 0);
  EXPECT_TRUE(red);
  // The pictures are made for people to look at and check nothing, so they are skipped unless the
  // variable names a directory.
  if (const QByteArray dir = qgetenv("TALVENOR_SHOTS"); !dir.isEmpty()) {
    // A Windows colour has red in its lowest byte, then green, then blue. So 65280 is full green,
    // 16711680 full blue, and 49407 is red 255 with green 192.
    exec(QStringLiteral(
        "INSERT INTO Fade (Fade_Name, Fade_Color) VALUES ('Green', 65280), ('Blue', 16711680), ('Amber', 49407)"));
    seed(tblArtist, {QStringLiteral("Abba"), QStringLiteral("Чайф"), QStringLiteral("Queen")});
    Data().LoadBaseData(tblFade);
    show(tblFade);
    host->grab().save(QString::fromUtf8(dir) + QStringLiteral("/page-fade.png"));
    show(tblArtist);
    host->grab().save(QString::fromUtf8(dir) + QStringLiteral("/page-artist.png"));
  }
}

// After a failed save neither the page nor the base may show a half-done change. The list is read
// again, and no change is reported to the other parts of the program.
TEST_F(FrameTest, FailedSavesChangeNoRecordAndTheListIsReadAgain) {
  seed(tblTempo, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
  TFrameBaseDataList *frame = show(tblTempo);
  // Another workstation deleted A: moving B above it fails, and neither record changes.
  exec(QStringLiteral("DELETE FROM Temp WHERE Temp_Name = 'A'"));
  // Name and value of each shown record, so that a value changed in memory but never stored is
  // noticed.
  const auto values = [&] {
    QStringList list;
    for (int i = 0; i < frame->ViewList().Count(); ++i) {
      // The cast is sound because the rows of the tempo list are value records; on a plain table
      // it would not be.
      const auto *value = static_cast<const TBaseValue *>(frame->ViewList().Items(i));
      list << QStringLiteral("%1=%2").arg(value->Name.AsString()).arg(value->Value.AsInteger());
    }
    return list;
  };
  QString error;
  ModalDriver move({answer(mrOk, &error)});
  selectRow(frame, QStringLiteral("B"));
  // A, B and C hold 0, 1 and 2. Moving B up means exchanging the values of B and A, and with A
  // gone the exchange must fail as a whole.
  frame->ToolButton_SortUpClick();
  ASSERT_TRUE(driven(move));
  // Named as the user knows the record, never by its table and key.
  EXPECT_TRUE(error.contains(LangFormat(QStringLiteral("Error.Record.Deleted"),
                                        QStringLiteral("%1 \"A\"").arg(LangText(QStringLiteral("Data_Temp"))))))
      << error.toStdString();
  // Neither record changed; the list is read again, without the deleted one.
  EXPECT_EQ(values(), QString("B=1 C=2").split(' '));
  // B keeps 1 although 0 is free now: the reload shows what is stored and does not close the gap.
  EXPECT_EQ(scalar(QStringLiteral("SELECT Temp_Value FROM Temp WHERE Temp_Name = 'B'")).toInt(), 1);
  EXPECT_TRUE(changes.isEmpty());

  // Renaming a record deleted meanwhile fails; the name typed is nowhere, the list as stored.
  exec(QStringLiteral("DELETE FROM Temp WHERE Temp_Name = 'C'"));
  // C can still be picked because the list was last read before the statement above deleted it.
  selectRow(frame, QStringLiteral("C"));
  // Just the editor and the message: after a record has turned out to be deleted, the editor does
  // not open again.
  ModalDriver edit({type(QStringLiteral("Renamed")), answer(mrOk)});
  frame->ToolButton_EditClick();
  ASSERT_TRUE(driven(edit));
  EXPECT_EQ(values(), QStringList{QStringLiteral("B=1")});
  EXPECT_TRUE(changes.isEmpty());
}

// The page shows the list as it was read; another workstation stores and deletes rows meanwhile. A
// command the base refuses reads the list again, so that the page shows what the refusal is about.
TEST_F(FrameTest, AfterARefusalThePageReadsItsListAgain) {
  // The names are sorted here, so the test depends on which rows are shown and not on the view's
  // own order.
  const auto sorted = [this](TFrameBaseDataList *frame) {
    QStringList names = viewNames(frame);
    names.sort();
    return names;
  };
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    // Clears what the round in the other language left behind, so both rounds begin with an empty
    // list.
    exec(QStringLiteral("DELETE FROM `Style`"));
    Data().LoadBaseData(tblStyle);
    TFrameBaseDataList *styles = show(tblStyle);
    ASSERT_TRUE(viewNames(styles).isEmpty());
    // An add of a name stored meanwhile.
    otherRuns(QStringLiteral("INSERT INTO `Style` (`Style_Name`) VALUES ('Soul'), ('Funk'), ('Rock')"));
    QString told;
    // Two steps and not three as for a name already in the list: Soul is missing from the page's
    // list, so the base finds the clash, and the command ends with the message.
    ModalDriver add({type(QStringLiteral("Soul")), answer(mrOk, &told)});
    QTest::mouseClick(styles->ToolBar->widgetForAction(styles->ToolButton_Add), Qt::LeftButton);
    ASSERT_TRUE(driven(add));
    EXPECT_TRUE(told.contains(QStringLiteral("Soul"))) << told.toStdString();
    // Funk and Rock had nothing to do with the refusal. That they appear too shows that the whole
    // list was read and not just the clashing row added.
    EXPECT_EQ(sorted(styles), QString("Funk Rock Soul").split(' '));
    // An edit of a row deleted meanwhile, while another was stored.
    otherRuns(QStringLiteral("DELETE FROM `Style` WHERE `Style_Name` = 'Rock'"));
    otherRuns(QStringLiteral("INSERT INTO `Style` (`Style_Name`) VALUES ('Disco')"));
    // Rock is gone from the base but still shown, which is the state the edit has to deal with.
    selectRow(styles, QStringLiteral("Rock"));
    ModalDriver edit({type(QStringLiteral("Metal")), answer(mrOk, &told)});
    QTest::mouseClick(styles->ToolBar->widgetForAction(styles->ToolButton_Edit), Qt::LeftButton);
    ASSERT_TRUE(driven(edit));
    // Neither Rock nor the typed Metal may be left, and Disco, stored by the other workstation,
    // has come in.
    EXPECT_EQ(sorted(styles), QString("Disco Funk Soul").split(' '));
    EXPECT_EQ(storedNames(tblStyle, QStringLiteral("Style_Name")), QString("Disco Funk Soul").split(' '));
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
  TranslateOpenForms();
}

// After a delete the selection is the row after the last one deleted, or none: never the records
// that came under the deleted rows' numbers, which a second Delete would take.
TEST_F(FrameTest, AfterADeleteTheSelectionIsTheNextRowOrNone) {
  struct Case {
    QStringList selected;
    QStringList after;  // selected after the delete
  };
  // Deleting A and C selects D, the row after the last deleted one, and not B, which lay between
  // them. When E is among the deleted rows nothing follows, so nothing is selected.
  const Case cases[] = {
      {{"A", "C"}, {"D"}},
      {{"B"}, {"C"}},
      {{"D", "E"}, {}},
      {{"A", "B", "C", "D", "E"}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.selected.join(' ').toStdString());
    exec(QStringLiteral("DELETE FROM `Style`"));
    seed(tblStyle, QString("A B C D E").split(' '));
    TFrameBaseDataList *styles = show(tblStyle);
    styles->ListView->ClearSelection();
    // Adds the row to the selection instead of replacing it, which is why the selection is cleared
    // before the loop.
    for (const QString &name : c.selected)
      styles->ListView->SetSelected(styles->ViewList().IndexOfName(name, 0, false), true, false, false);
    ModalDriver driver({answer(mrOk)});
    QTest::keyClick(styles->ListView, Qt::Key_Delete);
    ASSERT_TRUE(driven(driver));
    QStringList selected;
    // A selected row number can outlive the rows, so it is checked against the new length before
    // the record is read.
    for (int row : styles->ListView->SelectedRows())
      if (row < styles->ViewList().Count())
        selected << styles->ViewList().Items(row)->Name.AsString();
    EXPECT_EQ(selected, c.after);
  }
}

// A refusal says "delete it again if meant": the refused rows stay selected for that, and the
// selection never moves on to a record the user did not pick.
TEST_F(FrameTest, ARefusedDeleteKeepsTheRefusedRowsSelected) {
  struct Case {
    QStringList clicked;  // the first clicked, the others Ctrl+clicked
    QStringList after;    // selected after the delete
  };
  // Files use B and D, so these two are refused. Of A, B, C the outer two go and B stays selected.
  // A alone is deleted, and the selection moves to the next row, B.
  const Case cases[] = {
      {{"B"}, {"B"}},
      {{"A", "B", "C"}, {"B"}},
      {{"B", "D"}, {"B", "D"}},
      {{"A"}, {"B"}},  // nothing refused: the next row, as before
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.clicked.join(' ').toStdString());
    // Files go before artists, because the base refuses to delete an artist that a file refers to.
    exec(QStringLiteral("DELETE FROM `File`"));
    exec(QStringLiteral("DELETE FROM `Artist`"));
    seed(tblArtist, QString("A B C D E").split(' '));
    exec(QStringLiteral("INSERT INTO File (File_Name, Artist_Id) SELECT CONCAT(Artist_Name, '.mp3'), Artist_Id FROM "
                        "Artist WHERE Artist_Name IN ('B', 'D')"));
    TFrameBaseDataList *frame = show(tblArtist);
    frame->ListView->ClearSelection();
    for (const QString &name : c.clicked) {
      const int row = frame->ViewList().IndexOfName(name, 0, false);
      const QRect cell = frame->ListView->visualRect(frame->ListView->model()->index(row, 0));
      // The first click is plain and replaces the selection, the others are made with Ctrl and add
      // to it. This is how a user picks rows, so the list's current row moves along as well.
      QTest::mouseClick(frame->ListView->viewport(), Qt::LeftButton,
                        name == c.clicked.first() ? Qt::KeyboardModifiers() : Qt::ControlModifier, cell.center());
    }
    // The question, and the refusal where one was refused.
    const bool refused = c.clicked.contains(QStringLiteral("B")) || c.clicked.contains(QStringLiteral("D"));
    // The number of answers has to match the windows: the question comes up in each case, the
    // refusal only when B or D was picked.
    ModalDriver driver(refused ? QList<ModalDriver::Step>{answer(mrOk), answer(mrOk)}
                               : QList<ModalDriver::Step>{answer(mrOk)});
    QTest::mouseClick(frame->ToolBar->widgetForAction(frame->ToolButton_Delete), Qt::LeftButton);
    ASSERT_TRUE(driven(driver));
    QStringList selected;
    for (int row : frame->ListView->SelectedRows())
      if (row < frame->ViewList().Count())
        selected << frame->ViewList().Items(row)->Name.AsString();
    EXPECT_EQ(selected, c.after);
  }
}

// Each key is checked by the window it opens. Every window is rejected, so the cases leave the
// table as it was and can share one row.
TEST_F(FrameTest, KeysOfTheListRunTheirCommands) {
  seed(tblStyle, {QStringLiteral("Jazz")});
  TFrameBaseDataList *frame = show(tblStyle);
  struct Case {
    Qt::Key key;
    const char *window;  // the window the command opens
  };
  const Case cases[] = {{Qt::Key_Insert, "TFormBaseData"},
                        {Qt::Key_Plus, "TFormBaseData"},
                        {Qt::Key_Delete, "TDialogMessage"},
                        {Qt::Key_Minus, "TDialogMessage"},
                        {Qt::Key_Return, "TFormBaseData"}};
  for (const Case &c : cases) {
    // Delete, Minus and Return act on the selected row, so Jazz is picked again before each key.
    selectRow(frame, QStringLiteral("Jazz"));
    bool opened = false;
    ModalDriver driver({{c.window, [&](QWidget *w) {
                           opened = true;
                           static_cast<QDialog *>(w)->reject();
                         }}});
    QTest::keyClick(frame->ListView, c.key);
    EXPECT_TRUE(driven(driver) && opened) << c.window << " after key " << c.key;
  }
  // Rejecting the editor must store nothing and rejecting the question must delete nothing.
  EXPECT_EQ(rows(tblStyle), 1);
  exec(QStringLiteral("INSERT INTO Style (Style_Name) VALUES ('Soul')"));
  // F5 opens no window and needs no driver; the row stored by statement appearing in the view
  // shows that it ran.
  QTest::keyClick(frame->ListView, Qt::Key_F5);
  EXPECT_EQ(frame->ViewList().Count(), 2);
}

TEST_F(FrameTest, MovingInASortedViewKeepsItsOrderAfterAPaint) {
  seed(tblTempo, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
  TFrameBaseDataList *frame = show(tblTempo);
  frame->ListView->SetSortTag(TFrameBaseDataList::ColTitle);
  frame->ListView->SetSortUp(false);
  frame->ListView->Sort();
  ASSERT_EQ(viewNames(frame), QString("C B A").split(' '));
  frame->ListView->SelectSingleItem(0);
  // A move goes by the neighbour in the view, not by the neighbour in value. C is shown first and
  // trades its value 2 with the 1 of B below it, so the base then holds A 0, C 1, B 2.
  frame->ToolButton_SortDownClick();
  // A paint reads the rows and could bring the title sort back, which would show C B A again
  // instead of B C A.
  frame->grab();
  EXPECT_EQ(viewNames(frame), QString("B C A").split(' '));
  EXPECT_EQ(storedNames(tblTempo, QStringLiteral("Temp_Value")), QString("A C B").split(' '));
}

// The page was loaded before another workstation changed the rows; the user then works on it with
// the mouse. What the user changed is saved, what the other changed stays, and a save the base
// refuses says why by the record's name in the user's language.
TEST_F(FrameTest, AnOlderPageSavesOnlyWhatTheUserChanged) {
  // Goes through the toolbar button, as a user would, so a disabled button would make the command
  // fail to run.
  const auto click = [](TFrameBaseDataList *frame, QAction *button) {
    QTest::mouseClick(frame->ToolBar->widgetForAction(button), Qt::LeftButton);
  };
  // Like answer(mrOk), but takes a picture of the message before closing it.
  const auto shotOf = [](QString *text, const QString &name) -> ModalDriver::Step {
    return {"TDialogMessage", [text, name](QWidget *w) {
              *text = messageText(w);
              SaveShot(w, name);
              static_cast<QDialog *>(w)->done(mrOk);
            }};
  };
  // The two rounds do not clear the tables. Each name ends in the language code instead, and the
  // queries below pick the rows of their own round by that ending.
  for (const QString &l : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(l.toStdString());
    LanguageManager().ChangeLocale(l);
    TranslateOpenForms();
    seed(tblArtist, {QStringLiteral("Art") + l});
    seed(tblStyle, {QStringLiteral("Rock") + l, QStringLiteral("Blues") + l, QStringLiteral("Soul") + l});
    seed(tblTempo, {QStringLiteral("Slow") + l, QStringLiteral("Fast") + l});
    TFrameBaseDataList *artists = show(tblArtist);
    TFrameBaseDataList *styles = show(tblStyle);
    TFrameBaseDataList *tempos = show(tblTempo);

    // An artist renamed here keeps the comment another workstation wrote meanwhile.
    otherRuns(QStringLiteral("UPDATE Artist SET Artist_Comment = 'theirs' WHERE Artist_Name = 'Art%1'").arg(l));
    show(tblArtist);
    selectRow(artists, QStringLiteral("Art") + l);
    // Only the name is typed. The editor was filled from a record without the comment, so saving
    // the whole record would wipe out what the other workstation wrote.
    ModalDriver rename({type(QStringLiteral("Artist ") + l)});
    click(artists, artists->ToolButton_Edit);
    ASSERT_TRUE(driven(rename));
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT Artist_Comment FROM Artist WHERE Artist_Name = 'Artist %1'").arg(l)).toString(),
        QStringLiteral("theirs"));

    // A tempo moved here keeps the name another workstation gave it meanwhile.
    otherRuns(QStringLiteral("UPDATE Temp SET Temp_Name = 'Quick%1' WHERE Temp_Name = 'Fast%1'").arg(l));
    show(tblTempo);
    selectRow(tempos, QStringLiteral("Slow") + l);
    // The move writes to both records, and the list still knows the second one as Fast. Just the
    // values may be stored, or Quick would be overwritten.
    click(tempos, tempos->ToolButton_SortDown);
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(Temp_Name ORDER BY Temp_Value) FROM Temp WHERE Temp_Name "
                                    "LIKE '%%1'")
                         .arg(l))
                  .toString(),
              QStringLiteral("Quick%1,Slow%1").arg(l));

    show(tblStyle);
    // One refused save. The entries run in order on the same rows, and each starts from what the
    // one before left in the base and in the list.
    struct Refusal {
      const char *shot;
      QString theirs;      // the other workstation's statement
      QString row, typed;  // the row edited (empty: Add) and the name typed
      QString expected;    // the message
      QString stored;      // the names of the styles of this language afterwards
    } refusals[] = {
        {"stored-meanwhile", QStringLiteral("INSERT INTO Style (Style_Name) VALUES ('Jazz%1')").arg(l), QString(),
         QStringLiteral("Jazz") + l,
         LangFormat(QStringLiteral("BaseDataExists"), LangText(QStringLiteral("Data_Style")),
                    QStringLiteral("Jazz") + l),
         QStringLiteral("Rock%1,Blues%1,Soul%1,Jazz%1").arg(l)},
        // The refusal before read the list again: the name stored now is another one.
        {"renamed-to-a-name-stored-meanwhile",
         QStringLiteral("INSERT INTO Style (Style_Name) VALUES ('Gospel%1')").arg(l), QStringLiteral("Blues") + l,
         QStringLiteral("gospel") + l,
         LangFormat(QStringLiteral("BaseDataExists"), LangText(QStringLiteral("Data_Style")),
                    QStringLiteral("gospel") + l),
         QStringLiteral("Rock%1,Blues%1,Soul%1,Jazz%1,Gospel%1").arg(l)},
        {"renamed-on-both", QStringLiteral("UPDATE Style SET Style_Name = 'Pop%1' WHERE Style_Name = 'Rock%1'").arg(l),
         QStringLiteral("Rock") + l, QStringLiteral("Metal") + l,
         LangFormat(QStringLiteral("Error.Record.ChangedMeanwhile"),
                    QStringLiteral("%1 \"Rock%2\"").arg(LangText(QStringLiteral("Data_Style")), l),
                    LangText(QStringLiteral("SaveConflict.Field.Name"))),
         QStringLiteral("Pop%1,Blues%1,Soul%1,Jazz%1,Gospel%1").arg(l)},
        {"deleted-meanwhile", QStringLiteral("DELETE FROM Style WHERE Style_Name = 'Soul%1'").arg(l),
         QStringLiteral("Soul") + l, QStringLiteral("Funk") + l,
         LangFormat(QStringLiteral("Error.Record.Deleted"),
                    QStringLiteral("%1 \"Soul%2\"").arg(LangText(QStringLiteral("Data_Style")), l)),
         QStringLiteral("Pop%1,Blues%1,Jazz%1,Gospel%1").arg(l)},
    };
    // The names go from Rock, Blues, Soul to the same with Jazz, then with Gospel; after that Rock
    // has become Pop, and at last Soul is gone. None of the names typed here gets stored by this
    // page.
    for (const Refusal &r : refusals) {
      SCOPED_TRACE(r.shot);
      if (!r.theirs.isEmpty())
        otherRuns(r.theirs);
      QString message;
      ModalDriver driver(
          {type(r.typed), shotOf(&message, QStringLiteral("older-page-%1-%2").arg(l, QLatin1String(r.shot)))});
      // An entry without a row stands for an Add; the others select the row by the name the list
      // still shows.
      if (r.row.isEmpty()) {
        click(styles, styles->ToolButton_Add);
      } else {
        selectRow(styles, r.row);
        click(styles, styles->ToolButton_Edit);
      }
      ASSERT_TRUE(driven(driver));
      EXPECT_TRUE(message.contains(r.expected)) << message.toStdString();
      // A sentence ends as one; the field is named as the list's column and the dialog name it.
      EXPECT_TRUE(r.expected.endsWith(u'.')) << r.expected.toStdString();
      if (QLatin1String(r.shot) == QLatin1String("renamed-on-both"))
        EXPECT_TRUE(message.contains(u'(' + LangText(QStringLiteral("Column_Title")) + u')')) << message.toStdString();
      // Ordered by identifier a renamed row keeps its place, so Pop stands where Rock stood and
      // the change is easy to tell from a delete and an insert.
      EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(Style_Name ORDER BY Style_Id) FROM Style WHERE Style_Name "
                                      "LIKE '%%1'")
                           .arg(l))
                    .toString(),
                r.stored);
    }
  }
  LanguageManager().ChangeLocale(QStringLiteral("RUS"));
  TranslateOpenForms();
}

// A delete from a list read earlier: another workstation renamed "Soul" to "Neo Soul" and deleted
// "Funk". The question names what is deleted; the renamed row stays and is named with its new name,
// the deleted one is named as gone, the untouched one goes; the list then shows the base.
TEST_F(FrameTest, ADeleteFromAnOlderListKeepsARowRenamedMeanwhileAndNamesEach) {
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    exec(QStringLiteral("DELETE FROM `Style`"));
    seed(tblStyle, {QStringLiteral("Soul"), QStringLiteral("Funk"), QStringLiteral("Disco")});
    TFrameBaseDataList *frame = show(tblStyle);
    // All three rows are selected while the list and the base still agree; the other workstation
    // acts after that.
    frame->ListView->SelectAll();
    otherRuns(QStringLiteral("UPDATE `Style` SET `Style_Name` = 'Neo Soul' WHERE `Style_Name` = 'Soul'"));
    otherRuns(QStringLiteral("DELETE FROM `Style` WHERE `Style_Name` = 'Funk'"));
    QString question, warning;
    // The first window is the question with the names as the list knows them, the second the
    // account of what was not deleted.
    ModalDriver driver({answer(mrOk, &question), {"TDialogMessage", [&](QWidget *w) {
                                                    warning = messageText(w);
                                                    SaveShot(w, QStringLiteral("reference-delete-older-") + locale);
                                                    static_cast<QDialog *>(w)->done(mrOk);
                                                  }}});
    QTest::mouseClick(frame->ToolBar->widgetForAction(frame->ToolButton_Delete), Qt::LeftButton);
    ASSERT_TRUE(driven(driver));
    const QString style = TBaseTableType::GetCaption(tblStyle);
    for (const char *name : {"Soul", "Funk", "Disco"})
      EXPECT_TRUE(question.contains(QStringLiteral("%1 \"%2\"").arg(style, QLatin1String(name))))
          << question.toStdString();
    // Disco was deleted by this command and Funk by the other workstation. Soul was confirmed
    // under its old name, so under the new one it stays.
    EXPECT_EQ(storedNames(tblStyle, QStringLiteral("1")), QStringList{QStringLiteral("Neo Soul")});
    EXPECT_TRUE(warning.contains(LangFormat(QStringLiteral("BaseDataRenamedMeanwhile"),
                                            QStringLiteral("%1 \"Soul\"").arg(style), QStringLiteral("Neo Soul"))))
        << warning.toStdString();
    EXPECT_TRUE(
        warning.contains(LangFormat(QStringLiteral("BaseDataGoneMeanwhile"), QStringLiteral("%1 \"Funk\"").arg(style))))
        << warning.toStdString();
    // The list was read again after the command, so it shows the new name and not the one picked
    // for deletion.
    EXPECT_EQ(viewNames(frame), QStringList{QStringLiteral("Neo Soul")});
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// An artist's window holds a country or sex that another workstation deletes before the user
// confirms. Where a row of that name is stored again it is the one taken; else the save is
// refused by the name in the user's language and the window opens again on the edits, its lists
// as stored now.
TEST_F(FrameTest, AnArtistsCountryOrSexDeletedWhileItsWindowHoldsItIsFoundByNameOrRefusedByName) {
  // add chooses between a new artist and an edit of Art. madeAgain decides the outcome: with it
  // the save goes through at once, without it there is a refusal and a second try.
  struct Case {
    const char *what;
    bool add;  // a new artist, else the one stored edited
    TBaseTableType table;
    bool madeAgain;  // the other workstation stores the name again after the delete
  } cases[] = {
      {"an edit, the country deleted", false, tblCountry, false},
      {"an add, the sex deleted", true, tblSex, false},
      {"an edit, the sex deleted and made again", false, tblSex, true},
      {"an add, the country deleted and made again", true, tblCountry, true},
  };
  for (const QString &l : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    LanguageManager().ChangeLocale(l);
    TranslateOpenForms();
    for (const Case &c : cases) {
      SCOPED_TRACE(l.toStdString() + ", " + c.what);
      // Artists go first, as they may refer to the countries or sexes deleted next.
      exec(QStringLiteral("DELETE FROM `Artist`"));
      const QString table = TBaseTableType::GetTableName(c.table);
      const QString column = table + QStringLiteral("_Id");
      exec(QStringLiteral("DELETE FROM `%1`").arg(table));
      const QString chosen = QStringLiteral("Chosen ") + l, other = QStringLiteral("Other ") + l;
      // Two rows, so that one can be deleted while chosen and the other is left to pick on the
      // second try.
      seed(c.table, {chosen, other});
      seed(tblArtist, {QStringLiteral("Art")});
      TFrameBaseDataList *artists = show(tblArtist);
      const QString typed = QStringLiteral("Typed ") + l;
      // Both start with the value that would fail, so the checks at the end cannot pass if the
      // window never opens again.
      bool listedAgain = true, editsKept = false;
      QString message;
      // The order inside the step is the point: the row is chosen first, then deleted behind the
      // window, and OK comes last.
      const auto confirm = [&](QWidget *w) {
        auto *form = static_cast<TFormBaseArtist *>(w);
        form->Edit_Data->setText(typed);
        TDataComboBox *combo = c.table == tblCountry ? form->Combo_Country : form->Combo_Sex;
        combo->setCurrentIndex(combo->findText(chosen));
        // The other workstation, while the window holds the row.
        otherRuns(QStringLiteral("DELETE FROM `%1` WHERE `%1_Name` = '%2'").arg(table, chosen));
        // The row stored again has the same name but is a new row, so the save can find it by its
        // name and not by the identifier the window holds.
        if (c.madeAgain)
          otherRuns(QStringLiteral("INSERT INTO `%1` (`%1_Name`) VALUES ('%2')").arg(table, chosen));
        QTest::mouseClick(form->Button_Ok, Qt::LeftButton);
      };
      QList<ModalDriver::Step> steps{{"TFormBaseArtist", confirm}};
      if (!c.madeAgain) {
        steps << ModalDriver::Step{"TDialogMessage", [&](QWidget *w) {
                                     message = messageText(w);
                                     SaveShot(w, QStringLiteral("artist-reference-gone-%1-%2").arg(l, table));
                                     static_cast<QDialog *>(w)->done(mrOk);
                                   }};
        steps << ModalDriver::Step{"TFormBaseArtist", [&](QWidget *w) {
                                     auto *form = static_cast<TFormBaseArtist *>(w);
                                     TDataComboBox *combo =
                                         c.table == tblCountry ? form->Combo_Country : form->Combo_Sex;
                                     editsKept = form->Edit_Data->text() == typed;
                                     // Asked before another row is chosen: the lists of the
                                     // reopened window must have been filled anew, without the
                                     // deleted name.
                                     listedAgain = combo->findText(chosen) >= 0;
                                     combo->setCurrentIndex(combo->findText(other));
                                     QTest::mouseClick(form->Button_Ok, Qt::LeftButton);
                                   }};
      }
      ModalDriver driver(steps);
      if (c.add) {
        QTest::mouseClick(artists->ToolBar->widgetForAction(artists->ToolButton_Add), Qt::LeftButton);
      } else {
        selectRow(artists, QStringLiteral("Art"));
        QTest::mouseClick(artists->ToolBar->widgetForAction(artists->ToolButton_Edit), Qt::LeftButton);
      }
      // Kept in a variable so that the message is compared first. If the steps did not run as
      // planned, the text that was shown is reported before the test stops.
      const bool done = driven(driver);
      if (!c.madeAgain)
        EXPECT_EQ(message.trimmed(), LangFormat(QStringLiteral("Error.Reference.Gone"),
                                                LangText(QStringLiteral("SaveConflict.Field.") + column), chosen));
      ASSERT_TRUE(done);
      // Follows the stored identifier to the name it stands for, so an artist pointing to no row
      // or to the wrong one gives another text.
      const QString stored =
          scalar(QStringLiteral("SELECT `%1`.`%1_Name` FROM `Artist` JOIN `%1` USING (`%2`) WHERE `Artist_Name` = '%3'")
                     .arg(table, column, typed))
              .toString();
      // An add leaves Art and the new artist, an edit just the one. The refused first try must not
      // have stored a row of its own.
      EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Artist`")).toInt(), c.add ? 2 : 1);
      if (c.madeAgain) {
        EXPECT_EQ(stored, chosen);
        continue;
      }
      EXPECT_TRUE(editsKept);
      EXPECT_FALSE(listedAgain);
      EXPECT_EQ(stored, other);
    }
  }
  LanguageManager().ChangeLocale(QStringLiteral("RUS"));
  TranslateOpenForms();
}

// Another workstation replaces the base or deletes this user while the list's editor or its
// delete question is open: the command says why, and the workstation goes to the login page as
// the file window's does, in either language.
TEST_F(FrameTest, ToldToLogInAgainAListCommandGoesToTheLoginPage) {
  // Two causes, a replaced base and a deleted user, each met at an edit and at a delete. Both must
  // end the same way, with a message of their own.
  struct Case {
    const char *what;
    bool replaced;
    bool edit;  // else a delete
  };
  const Case cases[] = {{"replaced at an edit", true, true},
                        {"replaced at a delete", true, false},
                        {"deleted at an edit", false, true},
                        {"deleted at a delete", false, false}};
  // Goes into the user's and the style's name, so no round meets an account or a record of an
  // earlier one.
  int round = 0;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    for (const Case &c : cases) {
      SCOPED_TRACE((locale + QStringLiteral(": ") + QString::fromLatin1(c.what)).toStdString());
      ++round;
      // The round before left the session with a user who was told to log in again, so Admin is
      // logged in before the next user is made.
      ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
      const QString user = QStringLiteral("Ed%1").arg(round);
      loginAs(user, {urEditObject, urDelObject});
      // Cleared so that a restart asked for in the round before is not taken for one asked for by
      // this command.
      Settings().RestartMode = rmNone;
      const QString style = QStringLiteral("Style %1").arg(round);
      seed(tblStyle, {style});
      TFrameBaseDataList *frame = show(tblStyle);
      selectRow(frame, style);
      // Declared outside the steps, so that what is put into it while the window is open lasts
      // until the checks of this round are done.
      std::optional<TScratchRestore> restore;
      const auto otherSide = [&] { replaceBaseOrDeleteUser(c.replaced, user, restore); };
      QString told;
      const QString shot = QStringLiteral("reftables-login-again-%1-%2-%3")
                               .arg(c.replaced ? "replaced" : "deleted", c.edit ? "edit" : "delete", locale);
      QList<ModalDriver::Step> steps;
      if (c.edit)
        steps << ModalDriver::Step{"TFormBaseData", [&](QWidget *w) {
                                     auto *form = static_cast<TFormBaseData *>(w);
                                     form->Edit_Data->setText(style + QStringLiteral(" renamed"));
                                     // The window is open and the new name typed when the other
                                     // side acts, so it is the save that has to notice.
                                     otherSide();
                                     QTest::mouseClick(form->Button_Ok, Qt::LeftButton);
                                   }};
      else
        steps << ModalDriver::Step{"TDialogMessage", [&](QWidget *w) {
                                     // For a delete the same moment lies between the question and
                                     // its answer: the rows are chosen, but nothing has been sent
                                     // yet.
                                     otherSide();
                                     static_cast<QDialog *>(w)->done(mrOk);
                                   }};
      // The second window is the message about logging in again. No step follows it, so the editor
      // must not come back.
      steps << ModalDriver::Step{"TDialogMessage", [&](QWidget *w) {
                                   told = messageText(w);
                                   SaveShot(w, shot);
                                   static_cast<QDialog *>(w)->done(mrOk);
                                 }};
      ModalDriver driver(steps);
      QTest::mouseClick(frame->ToolBar->widgetForAction(c.edit ? frame->ToolButton_Edit : frame->ToolButton_Delete),
                        Qt::LeftButton);
      ASSERT_TRUE(driven(driver));
      EXPECT_EQ(told.trimmed(), toldToLogInAgain(c.replaced, user));
      EXPECT_TRUE(wentToLoginPage());
      // The style is there once under its old name: the rename was not stored, and the delete took
      // nothing.
      EXPECT_EQ(
          scalar(QStringLiteral("SELECT COUNT(*) FROM `Style` WHERE `Style_Name` = :N"), {QStringLiteral("N"), style})
              .toInt(),
          1);
    }
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}
