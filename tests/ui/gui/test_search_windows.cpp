// The search windows offscreen on a fresh base of the private server: the condition editor per
// field kind, the values a search finds, the file search window's keys, commands, warnings and
// partitions, the result window's answers, templates through their file, and the main window's
// Search menu.
#include "base/BaseFileSearch.h"
#include "tests/baseui/gui/reftables_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/testsupport.h"

#include "base/BaseFile.h"
#include "base/BaseSearch.h"
#include "base/BaseSearchTemplate.h"
#include "components/gui/Dialog_Message.h"
#include "components/gui/KZButtonEdits.h"
#include "components/gui/KZListView.h"
#include "components/gui/KZSpin.h"
#include "components/gui/KZTimeEdit.h"
#include "foundation/gui/VCL_Functions.h"
#include "data/gui/Class_DB_Login_Common.h"
#include "data/gui/Frame_DB_Login.h"
#include "media/gui/Form_TextEdit.h"
#include "ui/Form_Main.h"
#include "ui/Frame_BaseFileView.h"
#include "ui/Form_Base_FileSearch.h"
#include "ui/Form_Base_SearchParam.h"
#include "ui/Form_Base_SearchResult.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <limits>

using namespace talvenor::test;

namespace {

using Editor = TFormBaseSearchParam;
using Cmd = TFileSearchCommand;
using Place = TFileSearchKeyPlace;

/// Saves a picture of the widget when TALVENOR_SHOTS names a folder (for looking at, not checked).
void shot(QWidget *w, const QString &name) {
  // An unset variable and an empty one both read as an empty string, so an ordinary run grabs
  // nothing. With a folder given, the picture goes to `<folder>/<name>.png`.
  const QString folder = qEnvironmentVariable("TALVENOR_SHOTS");
  if (!folder.isEmpty())
    w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

/// Runs the condition editor on the condition; `step` looks at the open editor and ends it.
bool runEditor(TBaseSearchParam &param, bool allowDivider, bool focus, const std::function<void(Editor &)> &step,
               bool *inPartition = nullptr, bool showPartition = false) {
  // `Execute` gets a reference to this local, so callers with no interest in the partition flag
  // can pass nothing. When a pointer is given, the flag is copied back after OK and after Cancel
  // alike.
  bool flag = inPartition ? *inPartition : false;
  // The driver has to exist before `Execute`, which returns once the dialog has ended: the step is
  // what looks at the open editor and closes it. A step that neither clicks OK nor Cancel would
  // leave the dialog open.
  ModalDriver driver({{"TFormBaseSearchParam", [step](QWidget *w) { step(*static_cast<Editor *>(w)); }}});
  const bool ok = Editor::Execute(nullptr, param, flag, showPartition, allowDivider, focus);
  // The checks inside a step count for nothing if the editor never opened, so a step that did not
  // run is itself a failure.
  EXPECT_TRUE(driver.done());
  if (inPartition)
    *inPartition = flag;
  return ok;
}

// Goes through the button rather than a direct accept, so the code behind OK that reads the
// controls into the condition runs as it does for a user.
void confirm(Editor &e) { e.Button_Ok->click(); }

// Builds one condition from its three parts. The kind of value follows the field: the tests give
// `qint64` for numbers, sizes, times and the divider, `QString` for texts and folders, and
// `std::monostate{}` for a condition whose value is not set.
TBaseSearchParam condition(TBaseSearchFieldType field, TBaseSearchOperator op, TBaseSearchParam::TValue value) {
  TBaseSearchParam p;
  p.SearchField = field;
  p.SearchOperator = op;
  p.SetValue(value);
  return p;
}

// The list makes its own item and takes the values over from `param`, so a temporary from
// `condition()` can be passed straight in.
void add(TBaseSearchParamList &list, const TBaseSearchParam &param) { list.Add()->Assign(&param); }

// Gives each test a small known base, loaded tables and message boxes that report instead of
// waiting. The usual path is `windowWith` to open the search window on conditions, `RunCommand` to
// act, then `told` for what was said; `find` skips the windows and asks the search directly.
class SearchWindows : public RefTablesTest {
protected:
  // Filled by the hook set in `SetUp`. It grows for the whole test, so a test clears it before the
  // step it checks; otherwise `told` could be satisfied by an earlier message.
  QStringList reports;

  void SetUp() override {
    RefTablesTest::SetUp();
    // A fatal failure or a skip in the parent's `SetUp` only returns from that function. Without
    // this check the inserts below would run with no usable base.
    if (HasFatalFailure() || IsSkipped())
      return;
    // Disco (30) is a child of Pop (20), which gives the partition tests a parent with a
    // sub-partition; Rock (10) stands alone.
    exec("INSERT INTO `Partition` (`Partition_Id`, `Partition_Name`, `Partition_FId`) VALUES "
         "(10, 'Rock', NULL), (20, 'Pop', NULL), (30, 'Disco', 20)");
    exec("INSERT INTO `Artist` (`Artist_Id`, `Artist_Name`) VALUES (5, 'Queen'), (6, 'Abba')");
    // Each name carries one trap: a quote, a backslash, `%`, `_`, `*`, Cyrillic in both cases, an
    // emoji. The four backslashes become two in the SQL text and one in the stored name. big.wav
    // has a size over 32 bits (5 * 1024^3 = 5368709120), and the party file has no partition,
    // which puts it in the archive.
    exec("INSERT INTO `File` (`File_Name`, `File_Path`, `Partition_Id`, `Artist_Id`, `File_Year`, `File_Size`, "
         "`File_Sample_Rate`, `File_Intro_Time`, `File_Channels`) VALUES "
         "('a''quote.mp3', '/m/rock/', 10, 5, 1999, 1000, 44100, 0, 1), "
         "('back\\\\slash.mp3', '/m/rock/', 10, NULL, NULL, 1000, 44100, 0, 1), "
         "('100%.mp3', '/m/pop/', 20, 6, 1999, 1000, 44100, 0, 2), "
         "('a_b.mp3', '/m/pop/', 20, NULL, NULL, 1000, 44100, 0, 4), "
         "('star*.mp3', '/m/disco/', 30, 6, NULL, 1000, 44100, 0, 1), "
         "('Ёлка.mp3', '/m/rock/', 10, NULL, NULL, 1000, 44100, 0, 1), "
         "('ёлка.mp3', '/m/pop/', 20, NULL, NULL, 1000, 44100, 0, 1), "
         "('big.wav', '/m/pop/', 20, NULL, NULL, 5368709120, 96000, 15000, 1), "
         "('🎉 party.mp3', '/archive/', NULL, NULL, NULL, 1000, 44100, 0, 1)");
    // Comes after the inserts, since `partition()` looks through the loaded tables and would not
    // find rows added later.
    Data().LoadAllTables();
    // While this hook is set a message box records its text and answers by itself. A test that
    // wants to press a button in a real box has to clear the hook first.
    TMessageBox::SetUnattendedReport([this](const QString &text) { reports << text; });
  }

  void TearDown() override {
    // The hook captures `this`, so it goes first: a box raised while the windows are being freed
    // must not write into a fixture that is on its way out.
    TMessageBox::SetUnattendedReport({});
    TFormBaseFileSearch::FreeInstance();
    // The windows are gathered before the first one is deleted, and held by `QPointer`, because
    // deleting a widget also deletes its children. An entry that went that way reads as null, and
    // deleting null does nothing.
    QList<QPointer<QWidget>> results;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (qobject_cast<TFormBaseSearchResult *>(w))
        results << w;
    for (const QPointer<QWidget> &w : results)
      delete w.data();
    // The parent's clean-up comes last, when the windows working on its session are gone.
    RefTablesTest::TearDown();
  }

  /// The names of the files the conditions find in the partitions, sorted.
  QStringList find(const TBaseSearchParamList &params, const TBasePartitions *partitions = nullptr) {
    // With `partitions` null the search covers the whole base. The list lives just for this call,
    // so the names are copied out of it.
    TBaseFileList files;
    TBaseFileSearch(Session()).FindFiles(params, partitions, files);
    QStringList names;
    for (int i = 0; i < files.Count(); ++i)
      names << files.Items(i)->Name.AsString();
    // Sorting makes the answer independent of the order the server gives. `QString` order goes by
    // character code, so "Ёлка" comes before "ёлка"; expected lists are sorted in the same way
    // before they are compared.
    names.sort();
    return names;
  }
  QStringList find(const TBaseSearchParam &param, const TBasePartitions *partitions = nullptr) {
    TBaseSearchParamList list;
    list.Add()->Assign(&param);
    return find(list, partitions);
  }

  /// Did a message box say the language text of the key?
  bool told(const char *key) const {
    // The text is looked up at call time, so it is in the language set at that moment. Matching
    // the end of the report leaves room for other text in front of it.
    const QString text = LangText(QString::fromLatin1(key));
    for (const QString &r : reports)
      if (r.endsWith(text))
        return true;
    return false;
  }

  // Returns the record held by the loaded tables, not a copy, or null for an unknown id. The
  // pointer is good until the next `LoadAllTables`, so look the partition up again after a reload.
  TBasePartition *partition(int id) {
    for (int i = 0; i < Data().BasePartitions->Count(); ++i)
      if (Data().BasePartitions->Items(i)->DBID.AsInteger() == id)
        return Data().BasePartitions->Items(i);
    return nullptr;
  }

  /// A template "T" holding the conditions, selected in the shown window.
  TFormBaseFileSearch *windowWith(const std::vector<TBaseSearchParam> &params, QList<TBasePartition *> parts = {}) {
    // The template goes into the shared list directly, behind the window's back. That is why
    // `UpdateTemplates` has to run before the selection, which takes the last row: the one just
    // added.
    TBaseSearchTemplate *t = Data().BaseSearchTemplateList->Add();
    t->Name = QStringLiteral("T");
    for (const TBaseSearchParam &p : params)
      t->Params.Add()->Assign(&p);
    // If the search window is already open, this call just brings it forward and `parts` has no
    // effect. Free the instance first when a test needs other partitions.
    TFormBaseFileSearch *form = TFormBaseFileSearch::ShowSearch(nullptr, parts);
    form->UpdateTemplates();
    form->ListView_Template->SelectSingleItem(Data().BaseSearchTemplateList->Count() - 1);
    return form;
  }
};

}  // namespace

// ---- the condition editor ----------------------------------------------------------------------

// The condition editor's buttons keep the gap the rows above keep to the window's sides and bottom,
// not flush at its edge, in both languages.
TEST_F(SearchWindows, EditorButtonsKeepAGapToTheWindowsEdge) {
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    // The language is changed before the editor is built, so its captions and widths come from
    // that language. English is last in the list, which leaves it set when the test ends.
    LanguageManager().ChangeLocale(locale);
    TBaseSearchParam param = condition(prmFileName, opLike, QStringLiteral("a"));
    runEditor(param, false, false, [&](Editor &e) {
      // Buttons may sit inside panels, so their corners are mapped into the dialog's own
      // coordinates. `QRect::right()` is the last pixel inside, hence the `- 1` below: in a dialog
      // 400 wide, a button whose right is 393 leaves 400 - 1 - 393 = 6 pixels, the smallest gap
      // accepted.
      const QRect cancel(e.Button_Cancel->mapTo(&e, QPoint(0, 0)), e.Button_Cancel->size());
      const QRect ok(e.Button_Ok->mapTo(&e, QPoint(0, 0)), e.Button_Ok->size());
      EXPECT_GE(e.width() - 1 - cancel.right(), 6);
      EXPECT_GE(e.height() - 1 - cancel.bottom(), 4);
      EXPECT_GT(cancel.left(), ok.right());
      SaveShot(&e, QStringLiteral("search-condition-") + locale);
      QTest::mouseClick(e.Button_Cancel, Qt::LeftButton);
    });
  }
}

TEST_F(SearchWindows, EditorOffersTheFieldsAndOperatorsOfEachKind) {
  TBaseSearchParam p;
  // Without the divider the field list has 28 rows and row 0 is the partition name. A default
  // condition opens on the file name.
  bool ok = runEditor(p, false, true, [](Editor &e) {
    EXPECT_EQ(e.Combo_Field->count(), 28);
    EXPECT_EQ(e.CurrentField(), prmFileName);
    e.Combo_Field->setCurrentIndex(0);
    EXPECT_EQ(e.CurrentField(), prmPartitionName);
    e.Button_Cancel->click();
  });
  EXPECT_FALSE(ok);
  // Allowing the divider adds it as row 0 and makes 29 rows. From then on a field's row equals its
  // enum value, which is why the tests that select by `int(field)` open the editor with
  // `allowDivider` true.
  runEditor(p, true, false, [](Editor &e) {
    EXPECT_EQ(e.Combo_Field->count(), 29);
    e.Combo_Field->setCurrentIndex(0);
    EXPECT_EQ(e.CurrentField(), prmDivider);
    // A divider has no value to type, so the value panel gives way to the choice of logic.
    EXPECT_TRUE(e.Group_Logic->isVisibleTo(&e));
    EXPECT_FALSE(e.Panel_Value->isVisibleTo(&e));
    e.Combo_Field->setCurrentIndex(int(prmFileYear));
    // A number field offers six operators starting with `opEqual`; a text field offers eight. The
    // case box belongs to free text: the artist name shows it, the type name does not.
    EXPECT_EQ(e.SearchOperators().size(), 6);
    EXPECT_EQ(e.SearchOperators().first(), opEqual);
    e.Combo_Field->setCurrentIndex(int(prmArtistName));
    EXPECT_EQ(e.SearchOperators().size(), 8);
    EXPECT_TRUE(e.Check_CaseSensitive->isVisibleTo(&e));
    e.Combo_Field->setCurrentIndex(int(prmTypeName));
    EXPECT_FALSE(e.Check_CaseSensitive->isVisibleTo(&e));
    e.Button_Cancel->click();
  });
  EXPECT_EQ(p.SearchField, prmFileName);  // a cancel leaves the condition alone
}

TEST_F(SearchWindows, EditorOpensAndConfirmsEachKindOfValue) {
  // Stored with a Windows line end on purpose: the memo shows it as "\n", and that is also what
  // comes back after OK.
  const QString twoLines = QStringLiteral("Queen\r\nAbba");
  // One condition put through the editor and confirmed untouched. `check` looks at the controls
  // while it is open and may be empty, as for 96000 Hz.
  struct Case {
    const char *what;
    TBaseSearchParam param;
    std::function<void(Editor &)> check;
    TBaseSearchParam::TValue confirmed;  // the value after OK without a touch
  };
  const std::vector<Case> cases{
      {"null text", condition(prmArtistName, opLike, std::monostate{}),
       [](Editor &e) { EXPECT_TRUE(e.Check_NotAssign->isChecked()); }, std::monostate{}},
      {"operator the field does not offer", condition(prmFileYear, opLike, qint64(1999)),
       [](Editor &e) {
         // A year does not offer `opLike`, so the editor falls back to the first operator in its
         // list, `opEqual`. The value 1999 is kept, and the "not set" box stays off.
         EXPECT_EQ(e.Combo_Operator->currentIndex(), 0);
         EXPECT_EQ(e.SearchOperators().at(0), opEqual);
         EXPECT_FALSE(e.Check_NotAssign->isChecked());
       },
       qint64(1999)},
      {"two lines", condition(prmArtistName, opEqual, twoLines),
       [](Editor &e) {
         // A value with a line break opens as a group: the memo takes the place of the single box,
         // which still holds the first line, "Queen".
         EXPECT_TRUE(e.Button_String_Value_Modify->isChecked());
         EXPECT_TRUE(e.Memo_Value->isVisibleTo(&e));
         EXPECT_FALSE(e.Combo_Value->isVisibleTo(&e));
         EXPECT_EQ(e.Memo_Value->toPlainText(), "Queen\nAbba");
         EXPECT_EQ(e.Combo_Value->currentText(), "Queen");
       },
       // The memo gives "\n"; the search splits a value at any line end.
       QStringLiteral("Queen\nAbba")},
      {"channels", condition(prmFileChannels, opEqual, qint64(3)),
       [](Editor &e) {
         // Channels are picked from four fixed choices, not typed. Values count from 1 and rows
         // from 0, so the value 3 is row 2.
         EXPECT_FALSE(e.Combo_Value->isEditable());
         EXPECT_EQ(e.Combo_Value->count(), 4);
         EXPECT_EQ(e.Combo_Value->currentIndex(), 2);
         EXPECT_FALSE(e.Panel_String_Value_Modify->isVisibleTo(&e));
       },
       qint64(3)},
      {"intro 15000 ms", condition(prmFileIntroTime, opEqual, qint64(15000)),
       [](Editor &e) {
         // The intro time is edited as plain milliseconds, unlike the duration, which has a time
         // box. Its upper bound is that of a signed 32-bit number, 2147483647.
         EXPECT_EQ(e.Edit_Value_Int->text(), "15000");
         EXPECT_EQ(e.Edit_Value_Int->MaxValue(), double(std::numeric_limits<qint32>::max()));
       },
       qint64(15000)},
      {"5 GB", condition(prmFileSize, opGreaterOrEqual, qint64(5368709120)),
       [](Editor &e) { EXPECT_EQ(e.Edit_Value_Int->text(), "5368709120"); }, qint64(5368709120)},
      {"96000 Hz", condition(prmFileSampleRate, opEqual, qint64(96000)), {}, qint64(96000)},
      {"duration", condition(prmFileDuration, opLess, qint64(185500)),
       [](Editor &e) { EXPECT_EQ(e.Edit_Time_Value->TimeMs(), 185500); }, qint64(185500)},
      {"folder", condition(prmFilePath, opEqual, QStringLiteral("/m/pop/")),
       [](Editor &e) { EXPECT_EQ(e.Edit_Value_Folder->Text(), "/m/pop/"); }, QStringLiteral("/m/pop/")},
      {"divider Or", condition(prmDivider, opLike, qint64(1)), [](Editor &e) { EXPECT_TRUE(e.Radio_Or->isChecked()); },
       qint64(1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The editor writes its answer into the condition, so it works on a copy and `c.param` stays
    // as the reading to compare with.
    TBaseSearchParam p = c.param;
    const bool ok = runEditor(p, true, true, [&](Editor &e) {
      if (c.check)
        c.check(e);
      if (qstrcmp(c.what, "two lines") == 0)
        shot(&e, QStringLiteral("editor-text-group"));
      if (qstrcmp(c.what, "channels") == 0)
        shot(&e, QStringLiteral("editor-channels"));
      if (qstrcmp(c.what, "5 GB") == 0)
        shot(&e, QStringLiteral("editor-number"));
      if (qstrcmp(c.what, "duration") == 0)
        shot(&e, QStringLiteral("editor-duration"));
      if (qstrcmp(c.what, "folder") == 0)
        shot(&e, QStringLiteral("editor-folder"));
      if (qstrcmp(c.what, "divider Or") == 0)
        shot(&e, QStringLiteral("editor-divider"));
      confirm(e);
    });
    // The operator is left out of the comparison because the year case goes in with `opLike`,
    // which its field does not offer. The field must stay, and the value must equal `confirmed`.
    EXPECT_TRUE(ok);
    EXPECT_EQ(p.SearchField, c.param.SearchField);
    EXPECT_EQ(p.Value(), c.confirmed);
  }
}

TEST_F(SearchWindows, OnlyTheUsersEditsUntickNotSet) {
  // The program filling the controls leaves the box as the condition says.
  TBaseSearchParam p = condition(prmArtistName, opLike, std::monostate{});
  // Starts from a condition with no value, so the box is ticked on opening. Filling the controls
  // sends change signals too, and these must not be taken for an edit.
  runEditor(p, true, false, [](Editor &e) {
    EXPECT_TRUE(e.Check_NotAssign->isChecked());
    e.Combo_Field->setCurrentIndex(int(prmFileTitle));  // a field change is no value
    EXPECT_TRUE(e.Check_NotAssign->isChecked());
    // Typed as key events into the combo's line edit, the way a user would enter it; the first
    // letter is enough to untick the box.
    QTest::keyClicks(e.Combo_Value->lineEdit(), "x");
    EXPECT_FALSE(e.Check_NotAssign->isChecked());
    e.Button_Cancel->click();
  });
  struct Touch {
    TBaseSearchFieldType field;
    std::function<void(Editor &)> edit;
  };
  // One field for each of the other value controls: the number box, the time box and the folder
  // box. Each has its own signal, so each needs its own proof that an edit unticks "not set".
  const std::vector<Touch> touches{
      {prmFileTrack, [](Editor &e) { QTest::keyClicks(e.Edit_Value_Int, "7"); }},
      {prmFileDuration, [](Editor &e) { e.Edit_Time_Value->Groups().front()->SetValue(1); }},
      {prmFilePath, [](Editor &e) { e.Edit_Value_Folder->SetText("/x/"); }},
  };
  for (const Touch &t : touches) {
    TBaseSearchParam q = condition(t.field, opEqual, std::monostate{});
    TBaseSearchParam before = q;
    runEditor(q, true, false, [&](Editor &e) {
      EXPECT_TRUE(e.Check_NotAssign->isChecked());
      t.edit(e);
      EXPECT_FALSE(e.Check_NotAssign->isChecked()) << int(t.field);
      confirm(e);
    });
    // The box and the stored condition have to agree: once it is unticked, OK must write a real
    // value and not leave the condition null.
    EXPECT_FALSE(q.IsNull()) << int(t.field);
  }
}

TEST_F(SearchWindows, EachFieldsBoundIsItsColumnsRange) {
  TBaseSearchParam p = condition(prmFileIntroTime, opEqual, qint64(15000));
  runEditor(p, true, false, [](Editor &e) {
    // The field changes before the number is typed. The intro time's bound of 2147483647 would cut
    // 5368709120 down, so this also shows that the bound moves with the field.
    e.Combo_Field->setCurrentIndex(int(prmFileSize));
    EXPECT_EQ(e.Edit_Value_Int->MaxValue(), double(std::numeric_limits<qint64>::max()));
    e.Edit_Value_Int->setText("5368709120");
    confirm(e);
  });
  EXPECT_EQ(p.SearchField, prmFileSize);
  EXPECT_EQ(p.ValueInt(), 5368709120LL);  // 64-bit through the number box
  TBaseSearchParam b = condition(prmFileBitRate, opEqual, qint64(320));
  runEditor(b, true, false, [](Editor &e) {
    // A number over the bound is cut to it rather than refused: 99999999 goes in, OK still works,
    // and 32767 comes out.
    e.Edit_Value_Int->setText("99999999");
    confirm(e);
  });
  EXPECT_EQ(b.ValueInt(), 32767);  // smallint column
}

TEST_F(SearchWindows, ValuesAreReadOncePerFieldChoice) {
  TBaseSearchParam p = condition(prmArtistName, opLike, QString());
  runEditor(p, true, false, [](Editor &e) {
    // The list is filled when it drops down. Opening it twice on the same field must read the
    // server once, so the counter stays at 1.
    e.Combo_Value->showPopup();
    e.Combo_Value->hidePopup();
    e.Combo_Value->showPopup();
    e.Combo_Value->hidePopup();
    EXPECT_EQ(e.ValueReads(), 1);
    EXPECT_EQ(e.Combo_Value->count(), 2);  // Abba, Queen
    EXPECT_EQ(e.Combo_Value->itemText(0), "Abba");
    e.Combo_Field->setCurrentIndex(int(prmFileYear));
    e.Combo_ValueDropDown();
    // Years run from the current one down to 1900, both included, hence the `+ 1`: in 2024 that is
    // 2024 - 1900 + 1 = 125 rows.
    const int years = QDate::currentDate().year() - 1900 + 1;
    EXPECT_EQ(e.Combo_Value->count(), years);
    EXPECT_EQ(e.Combo_Value->itemText(0), QString::number(QDate::currentDate().year()));
    EXPECT_EQ(e.Combo_Value->itemText(years - 1), "1900");
    e.Combo_Field->setCurrentIndex(int(prmArtistName));
    e.Combo_ValueDropDown();
    // Three fillings but two reads: the artists, the years, which are worked out without the
    // server, and the artists again. Coming back to a field is a new choice, so its values are
    // read anew.
    EXPECT_EQ(e.ValueReads(), 2);
    e.Button_Cancel->click();
  });
}

TEST_F(SearchWindows, EditorKeys) {
  // Enter in the memo starts a line; Ctrl+Enter confirms; Ctrl+M switches one value / a group.
  TBaseSearchParam p = condition(prmFileTitle, opLike, QStringLiteral("a"));
  const bool ok = runEditor(p, true, true, [](Editor &e) {
    QTest::keyClick(e.Combo_Value, Qt::Key_M, Qt::ControlModifier);
    // Ctrl+M has pressed the group button, so the memo is now the control that supplies the value.
    EXPECT_TRUE(e.Button_String_Value_Modify->isChecked());
    e.Memo_Value->setFocus();
    e.Memo_Value->setPlainText("a");
    // `setPlainText` leaves the cursor at the start. Without this move, Return and "b" would go in
    // front of the "a" and give "\nba" instead of "a\nb".
    e.Memo_Value->moveCursor(QTextCursor::End);
    QTest::keyClick(e.Memo_Value, Qt::Key_Return);
    QTest::keyClicks(e.Memo_Value, "b");
    // A plain Return must not reach the default button: the editor is still open after it.
    EXPECT_TRUE(e.isVisible());
    QTest::keyClick(e.Memo_Value, Qt::Key_Return, Qt::ControlModifier);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(p.GetValueStr(), "a\nb");
  EXPECT_TRUE(p.IsGroupSearch());
}

TEST_F(SearchWindows, ValuesFindTheRowsTheSearchRulesGive) {
  // `typed` is entered in the control that suits the field, `found` is what the whole base should
  // answer. Each case therefore covers the path from the control through the condition to the SQL.
  struct Case {
    const char *what;
    TBaseSearchFieldType field;
    TBaseSearchOperator op;
    QString typed;
    bool caseSensitive;
    QStringList found;
  };
  // A text under `opLike` is found anywhere in the name: "100%" finds 100%.mp3 without stars
  // around it. `*` stands for any text and `**` for a real star, so both "st*.mp3" and "star**"
  // find star*.mp3. In "\n100%\n\n" just the middle line counts.
  const std::vector<Case> cases{
      {"quote", prmFileName, opLike, "'", false, {"a'quote.mp3"}},
      {"backslash", prmFileName, opLike, "\\", false, {"back\\slash.mp3"}},
      {"percent keeps its meaning", prmFileName, opLike, "100%", false, {"100%.mp3"}},
      {"underscore is any one letter", prmFileName, opLike, "a_b", false, {"a_b.mp3"}},
      {"** is a star", prmFileName, opLike, "star**", false, {"star*.mp3"}},
      {"* is any text", prmFileName, opLike, "st*.mp3", false, {"star*.mp3"}},
      {"emoji", prmFileName, opLike, "🎉", false, {"🎉 party.mp3"}},
      {"Cyrillic, case ignored", prmFileName, opLike, "ёлка", false, {"ёлка.mp3", "Ёлка.mp3"}},
      {"Cyrillic, case counts", prmFileName, opLike, "ёлка", true, {"ёлка.mp3"}},
      {"10,000 characters", prmFileName, opLike, QString(10000, QLatin1Char('x')), false, {}},
      {"empty and trailing lines", prmFileName, opLike, "\n100%\n\n", false, {"100%.mp3"}},
      {"two lines", prmFileName, opEqual, "a_b.mp3\nbig.wav", false, {"a_b.mp3", "big.wav"}},
      {"5 GB", prmFileSize, opGreaterOrEqual, "5368709120", false, {"big.wav"}},
      {"96000 Hz", prmFileSampleRate, opEqual, "96000", false, {"big.wav"}},
      {"intro 15000 ms", prmFileIntroTime, opEqual, "15000", false, {"big.wav"}},
      {"artist", prmArtistName, opEqual, "Abba", false, {"100%.mp3", "star*.mp3"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from an empty text, not from a null value, so the condition counts as set even before
    // something is typed.
    TBaseSearchParam p = condition(c.field, c.op, QString());
    runEditor(p, true, true, [&](Editor &e) {
      if (Editor::IsNumberField(c.field)) {
        e.Edit_Value_Int->setText(c.typed);
      } else if (c.typed.contains('\n')) {
        // The button is a toggle, so it is clicked only when it is up; a click on a pressed one
        // would switch back to the single box. The memo is needed here because a single-line box
        // cannot hold the line break.
        if (!e.Button_String_Value_Modify->isChecked())
          e.Button_String_Value_Modify->click();
        e.Memo_Value->setPlainText(c.typed);
      } else {
        e.Combo_Value->setEditText(c.typed);
      }
      // Set in both directions, so a case never depends on what the box showed on opening. With it
      // ticked "ёлка" finds one file; without it, "Ёлка" as well.
      e.Check_CaseSensitive->setChecked(c.caseSensitive);
      confirm(e);
    });
    QStringList expected = c.found;
    expected.sort();
    EXPECT_EQ(find(p), expected);
  }
}

// ---- the file search window --------------------------------------------------------------------

TEST_F(SearchWindows, OneKeyTableForHandlersAndHints) {
  struct Key {
    Place place;
    int key;
    Qt::KeyboardModifiers mods;
    Cmd command;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier,
                              alt = Qt::AltModifier;
  // The rules this table pins down: the keypad flag is ignored, so either Enter key searches;
  // Shift changes nothing for Return and Insert in the conditions but blocks Delete and Alt+Up
  // there; Ctrl+Shift+Enter runs nothing in the form or the conditions. `KeyCommand` is static, so
  // no window is needed yet.
  const std::vector<Key> keys{
      {Place::Form, Qt::Key_Return, ctrl, Cmd::Search},
      {Place::Form, Qt::Key_Enter, ctrl | Qt::KeypadModifier, Cmd::Search},
      {Place::Form, Qt::Key_Return, ctrl | shift, Cmd::None},
      {Place::Params, Qt::Key_Return, ctrl | shift, Cmd::None},
      {Place::Form, Qt::Key_Escape, none, Cmd::Close},
      {Place::Params, Qt::Key_Return, none, Cmd::ParamEdit},
      {Place::Params, Qt::Key_Return, shift, Cmd::ParamEdit},
      {Place::Params, Qt::Key_Insert, shift | alt, Cmd::ParamAdd},
      {Place::Params, Qt::Key_Delete, none, Cmd::ParamDelete},
      {Place::Params, Qt::Key_Delete, ctrl, Cmd::ParamClear},
      {Place::Params, Qt::Key_Delete, shift, Cmd::None},
      {Place::Params, Qt::Key_Up, alt, Cmd::ParamUp},
      {Place::Params, Qt::Key_Down, alt, Cmd::ParamDown},
      {Place::Params, Qt::Key_Up, alt | shift, Cmd::None},
      {Place::Templates, Qt::Key_Insert, none, Cmd::TemplateAdd},
      {Place::Templates, Qt::Key_Delete, shift, Cmd::TemplateDelete},
      {Place::Templates, Qt::Key_F2, none, Cmd::TemplateEdit},
      {Place::Templates, Qt::Key_Plus, none, Cmd::None},
      {Place::Templates, Qt::Key_Minus, none, Cmd::None},
  };
  for (const Key &k : keys)
    EXPECT_EQ(TFormBaseFileSearch::KeyCommand(k.place, k.key, k.mods), k.command)
        << int(k.place) << " " << k.key << " " << k.mods;

  // Every hint names a key that runs its button's command.
  TFormBaseFileSearch *form = TFormBaseFileSearch::ShowSearch(nullptr, {});
  const std::vector<std::tuple<QAction *, Place, Cmd>> buttons{
      {form->ToolButton_Template_Add, Place::Templates, Cmd::TemplateAdd},
      {form->ToolButton_Template_Delete, Place::Templates, Cmd::TemplateDelete},
      {form->ToolButton_Template_Edit, Place::Templates, Cmd::TemplateEdit},
      {form->ToolButton_Param_Up, Place::Params, Cmd::ParamUp},
      {form->ToolButton_Param_Down, Place::Params, Cmd::ParamDown},
      {form->ToolButton_Param_Add, Place::Params, Cmd::ParamAdd},
      {form->ToolButton_Param_Delete, Place::Params, Cmd::ParamDelete},
      {form->ToolButton_Param_Clear, Place::Params, Cmd::ParamClear},
      {form->ToolButton_Param_Edit, Place::Params, Cmd::ParamEdit},
  };
  for (const auto &[action, place, command] : buttons) {
    const QStringList lines = action->toolTip().split('\n');
    // The hint is the caption, a line break and the key. The count is asserted because `lines[1]`
    // is read next.
    ASSERT_EQ(lines.size(), 2) << action->objectName().toStdString();
    // Drops the "[ " in front and the " ]" behind: "[ Ctrl + Enter ]" has 16 characters, and the
    // 12 from position 2 are "Ctrl + Enter".
    QString keyText = lines[1].mid(2, lines[1].size() - 4);
    // Turns the shown text into the form `QKeySequence` reads. "Enter" becomes "Return" because Qt
    // reads "Enter" as the keypad key, while the key table lists the conditions' edit command
    // under `Key_Return`.
    const QKeySequence seq = QKeySequence::fromString(keyText.replace(" + ", "+").replace("Enter", "Return"));
    ASSERT_FALSE(seq.isEmpty()) << lines[1].toStdString();
    EXPECT_EQ(TFormBaseFileSearch::KeyCommand(place, seq[0].key(), seq[0].keyboardModifiers()), command)
        << lines[1].toStdString();
  }
  EXPECT_TRUE(form->Button_Search->toolTip().endsWith("[ Ctrl + Enter ]"));
  shot(form, QStringLiteral("search-empty"));
}

TEST_F(SearchWindows, ConditionCommandsNeedATemplate) {
  TFormBaseFileSearch *form = TFormBaseFileSearch::ShowSearch(nullptr, {});
  ASSERT_EQ(form->CurrentTemplate(), nullptr);
  // With no template chosen there is nothing these commands could act on, the search included. The
  // reports are cleared in every round, so each command has to give the warning itself.
  for (Cmd c :
       {Cmd::ParamAdd, Cmd::ParamEdit, Cmd::ParamDelete, Cmd::ParamClear, Cmd::ParamUp, Cmd::ParamDown, Cmd::Search}) {
    reports.clear();
    form->RunCommand(c);
    EXPECT_TRUE(told("WarningNoSelectedTemplate")) << int(c);
  }
  EXPECT_EQ(form->ListView_Param->RowCount(), 0);
}

TEST_F(SearchWindows, ConditionCommands) {
  TFormBaseFileSearch *form = windowWith({condition(prmFileName, opLike, QStringLiteral("a")),
                                          condition(prmFileName, opLike, QStringLiteral("b")),
                                          condition(prmFileName, opLike, QStringLiteral("c"))});
  // A reference to the live list in the template, not a copy, so `values()` shows the effect of
  // each command at once. It holds as long as the template is not deleted.
  TBaseSearchParamList &params = form->CurrentTemplate()->Params;
  // A condition without a value is written as "null", which keeps it apart from one whose text is
  // empty.
  const auto values = [&] {
    QStringList v;
    for (int i = 0; i < params.Count(); ++i)
      v << (params[i]->IsNull() ? QStringLiteral("null") : params[i]->GetValueStr());
    return v;
  };
  // Add with the third row selected: the new condition becomes the third; with the first: last.
  form->ListView_Param->SelectSingleItem(2);
  // One driver with two steps, used in order: the first `ParamAdd` confirms the new condition as
  // it stands, the second types "z". The driver must outlive both commands.
  ModalDriver add({{"TFormBaseSearchParam",
                    [](QWidget *w) {
                      auto *e = static_cast<Editor *>(w);
                      EXPECT_TRUE(e->Check_NotAssign->isChecked());  // a new condition has no value
                      e->Button_Ok->click();
                    }},
                   {"TFormBaseSearchParam", [](QWidget *w) {
                      auto *e = static_cast<Editor *>(w);
                      e->Combo_Value->setEditText("z");
                      e->Button_Ok->click();
                    }}});
  form->RunCommand(Cmd::ParamAdd);
  EXPECT_EQ(values(), QStringList({"a", "b", "null", "c"}));
  form->ListView_Param->SelectSingleItem(0);
  form->RunCommand(Cmd::ParamAdd);
  EXPECT_EQ(values(), QStringList({"a", "b", "null", "c", "z"}));
  EXPECT_TRUE(driven(add));
  EXPECT_EQ(form->ListView_Param->RowCount(), 5);

  form->ListView_Param->SelectSingleItem(1);
  // "a" at row 1 changes places with "b". The selection follows the moved condition to row 0, so
  // repeating the command keeps moving the same one.
  form->RunCommand(Cmd::ParamUp);
  EXPECT_EQ(values(), QStringList({"b", "a", "null", "c", "z"}));
  EXPECT_EQ(form->ListView_Param->SelectedIndex(), 0);
  form->RunCommand(Cmd::ParamUp);  // the first stays first
  form->ListView_Param->SelectSingleItem(4);
  form->RunCommand(Cmd::ParamDown);  // the last stays last
  // Row 3 is "c", which goes below "z" and stays selected. The delete that follows therefore
  // removes "c" and not the "z" that took its old row.
  form->ListView_Param->SelectSingleItem(3);
  form->RunCommand(Cmd::ParamDown);
  EXPECT_EQ(values(), QStringList({"b", "a", "null", "z", "c"}));
  form->RunCommand(Cmd::ParamDelete);
  EXPECT_EQ(values(), QStringList({"b", "a", "null", "z"}));

  // Ctrl+Del without a selected row does nothing; with one, it asks (No keeps, Yes clears).
  form->ListView_Param->ClearSelection();
  // Sent as a key to the list rather than through `RunCommand`, so the list's own handling of
  // Ctrl+Del is covered as well.
  QTest::keyClick(form->ListView_Param, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(params.Count(), 4);
  form->ListView_Param->SelectSingleItem(0);
  reports.clear();
  QTest::keyClick(form->ListView_Param, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(told("ConfirmClearParams"));
  EXPECT_EQ(params.Count(), 4);  // the unattended answer is No
  // The hook answers No by itself, so it has to go before the real question can open and be
  // answered. Button 0 is Yes here. From this point on, `reports` receives nothing.
  TMessageBox::SetUnattendedReport({});
  ModalDriver yes(
      {{"TDialogMessage", [](QWidget *w) { static_cast<TDialogMessage *>(w)->ButtonList().at(0)->click(); }}});
  QTest::keyClick(form->ListView_Param, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(driven(yes));
  EXPECT_EQ(params.Count(), 0);
  EXPECT_EQ(form->ListView_Param->RowCount(), 0);
}

TEST_F(SearchWindows, DividerWarnings) {
  const TBaseSearchParam field = condition(prmFileName, opLike, QStringLiteral("a"));
  const TBaseSearchParam divider = condition(prmDivider, opLike, qint64(1));
  struct Case {
    std::vector<TBaseSearchParam> params;
    const char *warning;
  };
  const std::vector<Case> cases{
      {{divider}, "WarningFirstDivider"},
      {{field, divider, divider, field}, "WarningSeveralDividers"},
      {{field, divider}, "WarningLastDivider"},
  };
  // The divider joins the conditions on its two sides, so it may not stand first, last or next to
  // another one. A lone divider is both first and last; the warning about the first place is the
  // one given.
  for (const Case &c : cases) {
    // The window goes before the templates it shows. Starting over also keeps the list at a single
    // "T", so the case under test is the template that gets searched.
    TFormBaseFileSearch::FreeInstance();
    Data().BaseSearchTemplateList->Clear();
    TFormBaseFileSearch *form = windowWith(c.params);
    reports.clear();
    form->RunCommand(Cmd::Search);
    EXPECT_TRUE(told(c.warning)) << c.warning;
    EXPECT_TRUE(form->isVisible());
    // The check comes before the search: after a warning the window stays open and no result
    // window has been made.
    EXPECT_EQ(form->ResultWindow(), nullptr);
  }
  // The window of the last case is still open and its template still in the list, so this one
  // becomes the second "T" and `windowWith` selects it. A divider between two conditions is the
  // valid form, kept for the picture.
  TFormBaseFileSearch *form = windowWith({field, divider, field});
  shot(form, QStringLiteral("search-divider"));
}

TEST_F(SearchWindows, TemplateNames) {
  TFormBaseFileSearch *form = TFormBaseFileSearch::ShowSearch(nullptr, {});
  // Runs a command that asks for a name and answers with `typed`. Reports are cleared first, so a
  // `told` after the call speaks of this attempt alone.
  const auto name = [&](Cmd command, const QString &typed) {
    reports.clear();
    ModalDriver driver({{"TFormTextEdit", [typed](QWidget *w) {
                           auto *edit = static_cast<TFormTextEdit *>(w);
                           edit->Edit_Text->setText(typed);
                           edit->Button_Ok->click();
                         }}});
    form->RunCommand(command);
    EXPECT_TRUE(driven(driver));
  };
  const auto names = [] {
    QStringList n;
    for (int i = 0; i < Data().BaseSearchTemplateList->Count(); ++i)
      n << Data().BaseSearchTemplateList->Items(i)->Name;
    return n;
  };
  // Names are trimmed before they are stored or judged: "  Pop  " is kept as "Pop", and a name of
  // spaces alone ends up empty and is refused.
  name(Cmd::TemplateAdd, "  Pop  ");
  EXPECT_EQ(names(), QStringList({"Pop"}));
  EXPECT_EQ(form->ListView_Template->SelectedIndex(), 0);
  EXPECT_EQ(form->CurrentTemplate(), Data().BaseSearchTemplateList->Items(0));
  name(Cmd::TemplateAdd, "   ");
  EXPECT_TRUE(told("WarningWrongTemplateName"));
  // Names are compared without regard to case, so "POP" clashes with "Pop". The template being
  // renamed counts too: changing "Pop" to "pop" is answered with the same warning.
  name(Cmd::TemplateAdd, "POP");
  EXPECT_TRUE(told("WarningTemplateExists"));
  name(Cmd::TemplateEdit, "pop");
  EXPECT_TRUE(told("WarningTemplateExists"));
  name(Cmd::TemplateAdd, "Rock");
  EXPECT_EQ(names(), QStringList({"Pop", "Rock"}));
  EXPECT_EQ(form->ListView_Template->SelectedIndex(), 1);
  // Editing acts on the selected template, and adding "Rock" had selected row 1. The rename keeps
  // the row and the count.
  name(Cmd::TemplateEdit, "Hard rock");
  EXPECT_EQ(names(), QStringList({"Pop", "Hard rock"}));
  EXPECT_EQ(form->ListView_Template->RowCount(), 2);

  // The question before a deletion names the template, in each language.
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    LanguageManager().ChangeLocale(locale);
    // The unattended answer is No, so the deletion never happens and the second language finds the
    // same template in the last row.
    form->ListView_Template->SelectLast();
    const QString selected = names().value(form->ListView_Template->SelectedIndex());
    reports.clear();
    form->RunCommand(Cmd::TemplateDelete);
    ASSERT_FALSE(reports.isEmpty()) << locale.toStdString();
    EXPECT_TRUE(reports.first().contains(LangFormat(QStringLiteral("ConfirmDelTemplate"), {selected})))
        << reports.first().toStdString();
    EXPECT_TRUE(reports.first().contains(selected)) << reports.first().toStdString();
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
  name(Cmd::TemplateAdd, "Hard rock");

  // A line break would forge lines of the template file: refused, also when pasted into the box.
  reports.clear();
  ModalDriver paste({{"TFormTextEdit", [](QWidget *w) {
                        auto *edit = static_cast<TFormTextEdit *>(w);
                        edit->Edit_Text->setText("Evil");
                        // `insert` puts the text at the cursor, as a paste does, so it takes
                        // another way into the box than `setText`.
                        edit->Edit_Text->insert("\n[Template]");
                        edit->Button_Ok->click();
                      }}});
  form->RunCommand(Cmd::TemplateAdd);
  EXPECT_TRUE(driven(paste));
  // What is checked is the outcome, not the way to it: whatever became of the pasted text, no
  // stored name may hold a line break.
  for (const QString &n : names())
    EXPECT_FALSE(n.contains('\n') || n.contains('\r')) << n.toStdString();
}

TEST_F(SearchWindows, TemplatesSavedByTheDataObjectReadBackEqual) {
  // One condition of each awkward kind: a group whose value itself has a line break, a divider,
  // and a number over 32 bits. The case flag is added on the next line, so the file has to carry
  // that too.
  TFormBaseFileSearch *form = windowWith({condition(prmArtistName, opLike, QStringLiteral("Queen\nAbba")),
                                          condition(prmDivider, opLike, qint64(1)),
                                          condition(prmFileSize, opGreaterOrEqual, qint64(5368709120))});
  form->CurrentTemplate()->Params[0]->CaseSensitive = true;
  Data().SaveAllBaseData();
  TBaseSearchTemplateList read;
  QStringList saved, again;
  // Both sides are compared in written form, the list in memory against the one read from the
  // file. Something `SaveToStrings` left out would be missing on both sides, so the group and the
  // 64-bit size are also checked on the objects below.
  Data().BaseSearchTemplateList->SaveToStrings(saved);
  const QString file = Settings().Ini_Search_Template;
  ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
  ASSERT_TRUE(read.LoadFromFile(file));
  read.SaveToStrings(again);
  EXPECT_EQ(again, saved);
  ASSERT_EQ(read.Count(), 1);
  EXPECT_TRUE(read.Items(0)->Params[0]->IsGroupSearch());
  EXPECT_EQ(read.Items(0)->Params[2]->ValueInt(), 5368709120LL);
}

TEST_F(SearchWindows, PartitionsAreCopiesThatOutliveTheTree) {
  // The window searches the partitions the tree had selected when it opened, by identity: a
  // rebuilt tree (its records freed) changes nothing, a deleted partition finds nothing.
  struct Case {
    const char *what;
    QList<int> ids;  // 0: the archive
    QStringList found;
  };
  // clang-format off
  const std::vector<Case> cases{
      {"none: the whole base", {}, {"100%.mp3", "a'quote.mp3", "a_b.mp3", "back\\slash.mp3", "big.wav", "star*.mp3", "ёлка.mp3", "Ёлка.mp3", "🎉 party.mp3"}},
      {"one", {30}, {"star*.mp3"}},
      {"a parent with its sub-partition", {20, 30}, {"100%.mp3", "a_b.mp3", "big.wav", "star*.mp3", "ёлка.mp3"}},
      {"the archive", {0}, {"🎉 party.mp3"}},
      {"the archive and one", {0, 30}, {"star*.mp3", "🎉 party.mp3"}},
  };
  // clang-format on
  const TBaseSearchParam any = condition(prmFileName, opLike, QStringLiteral("*"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // An open window would keep the partitions of the case before, since `ShowSearch` then just
    // brings it forward.
    TFormBaseFileSearch::FreeInstance();
    QList<TBasePartition *> selected;
    // The archive has no row in the partition table and is taken from the session; other ids are
    // looked up afresh, because the previous round's reload freed the records.
    for (int id : c.ids)
      selected << (id ? partition(id) : &Session().ArchivePartition());
    TFormBaseFileSearch *form = TFormBaseFileSearch::ShowSearch(nullptr, selected);
    // Must come after `ShowSearch`: from here on the pointers in `selected` are dead, and a window
    // that had kept them instead of copies would read freed memory.
    Data().LoadAllTables();  // the tree's records are freed and made anew
    QStringList expected = c.found;
    expected.sort();
    EXPECT_EQ(find(any, form->Partitions()), expected);
  }
  TFormBaseFileSearch::FreeInstance();
  TFormBaseFileSearch *form = TFormBaseFileSearch::ShowSearch(nullptr, {partition(30)});
  // A second call while it is open only brings it forward: its partitions stay.
  TFormBaseFileSearch::ShowSearch(nullptr, {partition(10)});
  EXPECT_EQ(find(any, form->Partitions()), QStringList({"star*.mp3"}));
  // star*.mp3 was the one file in Disco. With the partition gone as well, the window's list names
  // something that no longer exists; the answer must be empty and must not widen to the whole
  // base.
  exec("DELETE FROM `File` WHERE `Partition_Id` = 30");
  exec("DELETE FROM `Partition` WHERE `Partition_Id` = 30");
  EXPECT_EQ(find(any, form->Partitions()), QStringList());
}

// ---- the result window ------------------------------------------------------------------------

TEST_F(SearchWindows, BackShowsTheSameSearchAgain) {
  TFormBaseFileSearch *form = windowWith({condition(prmFileName, opLike, QStringLiteral("a_b"))});
  // Kept as a pointer, so the later check proves that the same template object is selected again
  // and not a look-alike.
  TBaseSearchTemplate *chosen = form->CurrentTemplate();
  form->ListView_Param->SelectSingleItem(0);
  form->RunCommand(Cmd::Search);
  TFormBaseSearchResult *result = form->ResultWindow();
  ASSERT_NE(result, nullptr);
  // A search hides the window instead of freeing it; that is what lets Back show the same template
  // and selected row.
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(result->isVisible());
  EXPECT_EQ(result->FrameBaseFile->BaseFiles().Count(), 1);
  EXPECT_TRUE(result->FrameBaseFile->ToolButton_Add->isVisible() == false);
  shot(result, QStringLiteral("result"));
  QTest::keyClick(result->FrameBaseFile->FileView, Qt::Key_Backspace);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->CurrentTemplate(), chosen);
  EXPECT_EQ(form->ListView_Param->SelectedIndex(), 0);
  EXPECT_EQ(form->CurrentTemplate()->Params.Count(), 1);
  // The result window does not have to be gone the moment the key is handled, so the test waits
  // for the form to let go of it before searching again.
  EXPECT_TRUE(waitFor([&] { return form->ResultWindow() == nullptr; }));

  // Escape in the results is done: the search window stays hidden.
  form->RunCommand(Cmd::Search);
  ASSERT_NE(form->ResultWindow(), nullptr);
  QTest::keyClick(form->ResultWindow()->FrameBaseFile->FileView, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());

  // Nothing found: no window; the box offers Back and Close (unattended: Close, the search ends).
  form->CurrentTemplate()->Params[0]->SetValue(QStringLiteral("no such file"));
  // The previous search ended with the form hidden. Showing it again gives the check after the
  // empty search a visible window to start from.
  TFormBaseFileSearch::ShowSearch(nullptr, {});
  reports.clear();
  form->RunCommand(Cmd::Search);
  EXPECT_TRUE(told("FilesNotFound"));
  EXPECT_EQ(form->ResultWindow(), nullptr);
  EXPECT_FALSE(form->isVisible());
  // Back brings the search window again.
  TFormBaseFileSearch::ShowSearch(nullptr, {});
  // With the hook gone the real box opens, so its buttons can be read and Back pressed.
  TMessageBox::SetUnattendedReport({});
  QString buttons;
  ModalDriver back({{"TDialogMessage", [&buttons](QWidget *w) {
                       auto *box = static_cast<TDialogMessage *>(w);
                       for (QPushButton *b : box->ButtonList())
                         buttons += b->text() + ";";
                       box->ButtonList().at(0)->click();
                     }}});
  form->RunCommand(Cmd::Search);
  EXPECT_TRUE(driven(back));
  // The order matters as well as the texts: it confirms that button 0, the one clicked above, was
  // Back.
  EXPECT_EQ(buttons, LangText("Back") + ";" + LangText("Close") + ";");
  EXPECT_EQ(form->ResultWindow(), nullptr);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(SearchWindows, AFailingSearchIsToldAndTheSearchWindowComesBack) {
  TFormBaseFileSearch *form = windowWith({condition(prmArtistName, opLike, QStringLiteral("Queen"))});
  // With the table away, a search by artist name fails on the server. The name is put back
  // straight after the command, ahead of the checks, so the base is whole again for the second
  // search.
  exec("RENAME TABLE `Artist` TO `Artist_gone`");
  reports.clear();
  form->RunCommand(Cmd::Search);
  exec("RENAME TABLE `Artist_gone` TO `Artist`");
  EXPECT_FALSE(reports.isEmpty());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->ResultWindow(), nullptr);
  form->RunCommand(Cmd::Search);  // and it works once the server does
  ASSERT_NE(form->ResultWindow(), nullptr);
  // Queen belongs to one file, a'quote.mp3.
  EXPECT_EQ(form->ResultWindow()->FrameBaseFile->BaseFiles().Count(), 1);
}

// Another workstation replaces the base (a restore; an import swaps its tables in the same way)
// while the search window is open: the search goes through the windows' one guard, which reads
// nothing of the new base, says the base was replaced and goes to the login page, in either
// language; no result window opens and the search window does not come back.
TEST_F(SearchWindows, ASearchAfterTheBaseWasReplacedGoesToTheLoginPage) {
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    // Being sent to the login page makes sense only for someone who is logged in, and the round
    // before ended on that page, so every round logs in anew.
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
    // Reset in every round, so a restart mode left by the first language cannot pass for the
    // second one's result.
    Settings().RestartMode = rmNone;
    TFormBaseFileSearch *form = windowWith({condition(prmArtistName, opLike, QStringLiteral("Queen"))});
    // Declared outside the call that fills it, so the restore object lives to the end of the
    // round, past all the checks.
    std::optional<TScratchRestore> restore;
    replaceBaseOrDeleteUser(true, {}, restore);
    reports.clear();
    QTest::mouseClick(form->Button_Search, Qt::LeftButton);
    EXPECT_TRUE(told("BaseRestored"));
    EXPECT_TRUE(wentToLoginPage());
    EXPECT_EQ(form->ResultWindow(), nullptr);
    EXPECT_FALSE(form->isVisible());
    // Frees the hidden window so the next language builds a new one.
    TFormBaseFileSearch::FreeInstance();
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

TEST_F(SearchWindows, ResultWindowStateComesBackNextTime) {
  TBaseSearchParamList params;
  add(params, condition(prmFileName, opLike, QStringLiteral("*")));
  int answers = 0;
  // Starts as the answer that is not expected, so `fsrClose` below can only come from the
  // callback.
  TFormSearchShowResult last = fsrBack;
  TFormBaseSearchResult *first =
      TFormBaseSearchResult::Execute(nullptr, params, nullptr, [&](TFormSearchShowResult r) { ++answers, last = r; });
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // Qt hides a window when its flags change. The visible check after the click therefore proves
  // that the window is shown again.
  first->Check_StayOnTop->click();
  EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(first->isVisible());
  first->resize(640, 420);
  // Closing this way gives one answer, `fsrClose`. The size and the flag have to be stored by now,
  // because the second window is opened right after it and must come up with both.
  first->Button_Cancel->click();
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(last, fsrClose);
  TFormBaseSearchResult *second = TFormBaseSearchResult::Execute(nullptr, params, nullptr, {});
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->Check_StayOnTop->isChecked());
  EXPECT_TRUE(second->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(second->size(), QSize(640, 420));
  second->close();
}

TEST_F(SearchWindows, TheDragTextNamesAPartitionOnlyForOneThatIsNotTheArchive) {
  struct Case {
    const char *what;
    QList<int> ids;  // 0: the archive
    bool base;
  };
  // "[Base]" at the start is expected for exactly one real partition. None, two, or the archive
  // alone leave it out.
  const std::vector<Case> cases{
      {"whole base", {}, false}, {"one", {10}, true}, {"two", {10, 20}, false}, {"the archive", {0}, false}};
  TBaseSearchParamList params;
  add(params, condition(prmFileName, opLike, QStringLiteral("*")));
  for (const Case &c : cases) {
    QList<TBasePartition *> selected;
    for (int id : c.ids)
      selected << (id ? partition(id) : &Session().ArchivePartition());
    // The window gets a bare pointer from `copies.get()`, so the copies are kept until the window
    // has been closed at the end of the round.
    const auto copies = CopySearchPartitions(selected);
    TFormBaseSearchResult *result = TFormBaseSearchResult::Execute(nullptr, params, copies.get(), {});
    ASSERT_NE(result, nullptr) << c.what;
    EXPECT_EQ(result->FrameBaseFile->DragText().startsWith("[Base]"), c.base) << c.what;
    result->close();
  }
}

// ---- the main window's Search menu ------------------------------------------------------------

TEST_F(SearchWindows, QuickSearchBackKeepsValueAndFlag) {
  {
    // The inner block makes the main window go before `FreeDBLoginUtil` is called below.
    TTalvenor main;
    // Counts visible windows only, since a closed one can stay among the top-level widgets until
    // it is really deleted.
    const auto results = [] {
      QList<TFormBaseSearchResult *> list;
      for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *r = qobject_cast<TFormBaseSearchResult *>(w); r && r->isVisible())
          list << r;
      return list;
    };
    // The quick search is one condition asked through the same editor, so the divider is not
    // offered: 28 rows, not 29. It also opens with "not set" off, ready for typing.
    ModalDriver first({{"TFormBaseSearchParam", [](QWidget *w) {
                          auto *e = static_cast<Editor *>(w);
                          EXPECT_EQ(e->CurrentField(), prmArtistName);
                          EXPECT_EQ(e->Combo_Field->count(), 28);
                          EXPECT_FALSE(e->Check_NotAssign->isChecked());
                          EXPECT_TRUE(e->Check_Partition->isVisibleTo(e));
                          e->Combo_Value->setEditText("Queen");
                          e->Check_Partition->setChecked(true);
                          e->Button_Ok->click();
                        }}});
    main.Search_ByParam(prmArtistName);
    EXPECT_TRUE(driven(first));
    ASSERT_EQ(results().size(), 1);
    EXPECT_EQ(results().first()->FrameBaseFile->BaseFiles().Count(), 1);
    bool again = false;
    // Back must ask again with the text and the partition box as they were left. Cancel in this
    // second editor ends the quick search.
    ModalDriver second({{"TFormBaseSearchParam", [&again](QWidget *w) {
                           auto *e = static_cast<Editor *>(w);
                           again = true;
                           EXPECT_EQ(e->Combo_Value->currentText(), "Queen");
                           EXPECT_TRUE(e->Check_Partition->isChecked());
                           e->Button_Cancel->click();
                         }}});
    results().first()->Button_Back->click();
    EXPECT_TRUE(driven(second));
    EXPECT_TRUE(again);
    // The object running the quick search is a child of the main window and goes a little later.
    // Waiting for it keeps its windows out of the counts in the next part.
    EXPECT_TRUE(waitFor([&] { return main.findChildren<QObject *>("QuickSearch").isEmpty(); }));

    // Closing the main window with the search window and a result window open closes both first.
    TFormBaseFileSearch *form = TFormBaseFileSearch::ShowSearch(&main, {});
    TBaseSearchTemplate *t = Data().BaseSearchTemplateList->Add();
    t->Name = "All";
    add(t->Params, condition(prmFileName, opLike, QStringLiteral("*")));
    form->UpdateTemplates();
    form->ListView_Template->SelectSingleItem(0);
    form->RunCommand(Cmd::Search);
    ASSERT_EQ(results().size(), 1);
    // The windows are closed by the main window itself and not by the test's clean-up, so nothing
    // may be left when `close` returns.
    main.close();
    EXPECT_EQ(TFormBaseFileSearch::Instance(), nullptr);
    EXPECT_TRUE(results().isEmpty());
  }
  FreeDBLoginUtil();
}

// An edit in the result window is saved and the search runs again, so a file the edit takes out
// of the conditions leaves the list.
TEST_F(SearchWindows, AnEditInTheResultsRunsTheSearchAgain) {
  // Stands in for the file editor's dialog: it changes the title and reports OK, so the edit runs
  // through without a window. With no file it reports a cancel.
  class RetitlingEditor : public IBaseFileEditor {
  public:
    bool Execute_File(QWidget *, TBaseFile *ABaseFile, TBaseFileGroup *, bool) override {
      if (ABaseFile)
        ABaseFile->Title = QStringLiteral("New title");
      return ABaseFile != nullptr;
    }
  };
  // The factory is shared by all file views, so it is taken off again right after the edit; left
  // in place, it would serve later tests too.
  TFrameBaseFileView::SetFileEditorFactory([] { return std::make_unique<RetitlingEditor>(); });
  exec("UPDATE `File` SET `File_Title` = 'Old title' WHERE `File_Name` IN ('a_b.mp3', '100%.mp3')");
  TFormBaseFileSearch *form = windowWith({condition(prmFileTitle, opLike, QStringLiteral("Old*"))});
  form->RunCommand(Cmd::Search);
  TFormBaseSearchResult *result = form->ResultWindow();
  ASSERT_NE(result, nullptr);
  TFrameBaseFileView *frame = result->FrameBaseFile;
  ASSERT_EQ(frame->BaseFiles().Count(), 2);
  frame->FileView->SelectFirst();
  // Read before the edit, because the search runs again inside it and the list then holds other
  // items.
  const QString edited = frame->BaseFiles().Items(0)->Name.AsString();
  EXPECT_TRUE(frame->EditSelected(false));
  TFrameBaseFileView::SetFileEditorFactory({});
  ASSERT_EQ(frame->BaseFiles().Count(), 1);
  EXPECT_NE(frame->BaseFiles().Items(0)->Name.AsString(), edited);
  // Asks the base and not the window: the new title was saved, and for the edited file alone.
  EXPECT_EQ(find(condition(prmFileTitle, opLike, QStringLiteral("New title"))), QStringList{edited});
}

TEST_F(SearchWindows, WithNothingSavedTheWindowsOpenOverTheMainWindowWithTheirColumnsWhole) {
  QWidget main;
  main.setGeometry(40, 60, 480, 300);  // its centre is not the screen's
  main.show();
  // New windows take their place from the main form. It is a local widget here, so the setting is
  // cleared at the end of the test, before the pointer goes stale.
  SetApplicationMainForm(&main);
  // Every text a column shows must fit its default width.
  const auto clipped = [](TKZListView *view, const QList<int> &columns, const QStringList &cells) {
    QStringList out;
    const QFontMetrics metrics = view->horizontalHeader()->fontMetrics();
    for (int column : columns) {
      // The 8 pixels are kept for the cell's margins: in a column 100 wide a text may take 92, and
      // one of 93 is listed. An empty result means that everything fits.
      const int room = view->horizontalHeader()->sectionSize(column) - 8;
      QStringList texts = cells;
      texts << view->model()->headerData(column, Qt::Horizontal).toString();
      for (const QString &text : texts)
        if (metrics.horizontalAdvance(text) > room)
          out << text;
    }
    return out;
  };
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    TFormBaseFileSearch::FreeInstance();
    // Done after the window is freed, so a state it may save on its way out is deleted as well.
    // Both windows must then open with their default places and widths.
    for (TIniFile32 *ini : {Settings().IniFile_User, Settings().IniColumns_User}) {
      ini->DeleteSections(QStringLiteral("FileSearchForm"));
      ini->DeleteSections(QStringLiteral("FormSearchResult"));
    }
    LanguageManager().ChangeLocale(locale);
    QStringList conditions;
    // The captions of all eight operators are measured, because any of them can stand in the
    // condition column, whatever the one condition shown below uses.
    for (TBaseSearchOperator op :
         {opLike, opNotLike, opEqual, opNotEqual, opLess, opLessOrEqual, opGreater, opGreaterOrEqual})
      conditions << SearchOperatorCaption(op);
    TFormBaseFileSearch *form = windowWith({condition(prmFileName, opGreaterOrEqual, QStringLiteral("a"))});
    // Compared on the frame, title bar included. Two pixels are allowed for rounding when the
    // heights are halved.
    EXPECT_NEAR(form->frameGeometry().center().y(), main.frameGeometry().center().y(), 2);
    EXPECT_NE(form->pos(), QPoint(0, 0));
    EXPECT_EQ(clipped(form->ListView_Param, {1}, conditions), QStringList());
    EXPECT_EQ(clipped(form->ListView_Param, {0, 2, 3}, {}), QStringList());
    // The columns together must fit the view, so nothing has to be scrolled sideways.
    EXPECT_LE(form->ListView_Param->FullHeaderWidth(), form->ListView_Param->viewport()->width());
    SaveShot(form, QStringLiteral("search-") + locale);

    form->RunCommand(Cmd::Search);
    TFormBaseSearchResult *result = form->ResultWindow();
    ASSERT_NE(result, nullptr);
    TKZListView *view = result->FrameBaseFile->FileView;
    QList<int> shown;
    int duration = -1;
    // The duration column is found by its tag, since its position is not fixed here. If no column
    // has the tag, `duration` stays -1 and the assertion below stops before it is used as an
    // index.
    for (int i = 0; i < view->ListColumns().Count(); ++i) {
      shown << i;
      if (view->ListColumns()[i].Tag == 6)
        duration = i;  // the file's duration
    }
    EXPECT_EQ(clipped(view, shown, {}), QStringList());
    ASSERT_GE(duration, 0);
    // The column's left edge plus its width is its right edge: one at 500 with a width of 60 needs
    // a view of at least 560.
    EXPECT_LE(view->horizontalHeader()->sectionViewportPosition(duration) +
                  view->horizontalHeader()->sectionSize(duration),
              view->viewport()->width());
    EXPECT_NE(result->pos(), QPoint(0, 0));
    SaveShot(result, QStringLiteral("result-") + locale);
    result->close();
  }
  SetApplicationMainForm(nullptr);
}
