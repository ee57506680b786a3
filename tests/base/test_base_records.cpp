// The records and lists of the music base without a server: tables, identifiers, the order of a
// list, look-ups by name and DBID, the selection across a reload, fade captions and presets, the
// partition tree.
#include "base/BaseArtist.h"
#include "base/BaseData.h"
#include "base/BaseDataList.h"
#include "base/BaseFade.h"
#include "base/BasePartition.h"
#include "base/BaseReference.h"
#include "base/BaseValue.h"
#include "base/BaseTableType.h"
#include "foundation/Language_Functions.h"
#include "media/FadeIDList.h"

#include "tests/support/testsupport.h"

#include <QLocale>

namespace {

/// Pins the Qt default locale (which orders and lower-cases names) for the test's lifetime.
class PinnedLocale {
public:
  // The default locale belongs to the whole process, so it stays changed for code far from the
  // test. The destructor goes back to the system locale, not to the one in force before, so these
  // objects are not meant to be nested.
  explicit PinnedLocale(const QLocale &locale) { QLocale::setDefault(locale); }
  ~PinnedLocale() { QLocale::setDefault(QLocale::system()); }
};

// Creates the record through the list itself, so one helper serves artists, styles, fades and the
// rest, each getting its own class. A `dbid` of 0 leaves DBID unset, which makes the record look
// unsaved. The list takes ownership, and the returned pointer is for further set-up only.
template <typename List>
auto *addNamed(List &list, const QVariant &name, int dbid = 0) {
  auto item = list.NewTypedItem();
  item->Name = TString(name);
  if (dbid)
    item->DBID = dbid;
  return list.Add(std::move(item));
}

// Reads the names in the list's current order. A null name is written as "<null>" so that it can
// be told from an empty one.
template <typename List>
QStringList names(const List &list) {
  QStringList result;
  for (const auto *item : list)
    result << (item->Name.IsNull() ? QStringLiteral("<null>") : item->Name.AsString());
  return result;
}

}  // namespace

TEST(BaseTableType, NamesCaptionsAndParse) {
  EXPECT_EQ(TBaseTableType::GetTableName(tblTextAuthor), "TextAuthor");
  EXPECT_EQ(TBaseTableType::GetTableName(tblNone), "");
  EXPECT_EQ(TBaseTableType::Parse("textauthor"), tblTextAuthor);
  EXPECT_EQ(TBaseTableType::Parse("FADE"), tblFade);
  EXPECT_EQ(TBaseTableType::Parse(""), tblNone);
  EXPECT_EQ(TBaseTableType::Parse("Files"), tblNone);
  EXPECT_EQ(TBaseTableType::GetCaption(tblProducer), LangText("Data_Producer"));
  // Caught by hand rather than with EXPECT_THROW because the message is compared too. The same
  // tblNone gave an empty string from GetTableName above, so only the caption treats it as an
  // error.
  try {
    TBaseTableType::GetCaption(tblNone);
    FAIL() << "no exception";
  } catch (const Exception &e) {
    EXPECT_EQ(e.message(), "Unknown Table type tblNone");
  }
  // A number cast to the enumeration without being one of its members raises instead of returning
  // an empty name.
  EXPECT_THROW(TBaseTableType::GetTableName(TBaseTableType::Value(18)), Exception);
  for (int i = 1; i < TBaseTableType::Count; ++i) {  // every name parses back to its member
    const TBaseTableType type{TBaseTableType::Value(i)};
    EXPECT_EQ(TBaseTableType::Parse(TBaseTableType::GetTableName(type).toUpper()), type);
  }
}

TEST(BaseData, IdentifierCaptionAndColumns) {
  TBaseSex sex;
  // A null DBID and a DBID of 0 both read as "no identifier", so ID() is empty for either.
  EXPECT_EQ(sex.ID(), "");
  sex.DBID = 0;
  EXPECT_EQ(sex.ID(), "");
  sex.DBID = 42;
  EXPECT_EQ(sex.ID(), "42");
  sex.SetID("17");
  EXPECT_EQ(sex.DBID.AsInteger(), 17);
  // SetID keeps the identifier it replaces: after 42 became 17, OldID still holds "42".
  EXPECT_EQ(sex.OldID, "42");
  // Empty text, text that is no number and a number beyond 32 bits (the largest is 2147483647) all
  // leave DBID null. The first pass also shows that the earlier 17 is dropped, not kept.
  for (const char *bad : {"", "x1", "99999999999"}) {
    sex.SetID(bad);
    EXPECT_TRUE(sex.DBID.IsNull()) << bad;
  }
  sex.DBID = 5;
  // The caption falls back to the identifier while there is no name; once a name is set, it wins.
  EXPECT_EQ(sex.GetCaption(), "5");
  sex.Name = QStringLiteral("female");
  EXPECT_EQ(sex.GetCaption(), "female");

  // Filling twice must give the same columns as filling once: two names are expected below, not
  // four.
  sex.FillFields();
  sex.FillFields();
  EXPECT_EQ(sex.Fields.Names(), (QStringList{"Sex_Id", "Sex_Name"}));
  TBaseTextAuthor author;
  author.FillFields();
  EXPECT_EQ(author.Fields.Names(), (QStringList{"TextAuthor_Id", "TextAuthor_Name"}));
  TBaseMood mood;
  mood.FillFields();
  EXPECT_EQ(mood.Fields.Names(), (QStringList{"Mood_Id", "Mood_Name", "Mood_Value"}));
  TBaseArtist artist;
  artist.FillFields();
  EXPECT_EQ(artist.Fields.Names(), (QStringList{"Artist_Id", "Artist_Name", "Country_Id", "Sex_Id", "Artist_Comment"}));
  TBasePartition partition;
  partition.FillFields();
  EXPECT_EQ(partition.Fields.Names(),
            (QStringList{"Partition_Id", "Partition_Name", "Partition_FId", "Partition_Folder", "Partition_Synch"}));
  TBaseFade fade;
  fade.FillFields();
  EXPECT_EQ(fade.Fields.Count(), 24);
  EXPECT_EQ(fade.Fields.Names().first(), "Fade_Id");
  EXPECT_EQ(fade.Fields.Names().last(), "Fade_TagFade");

  // Without an editor the record answers false.
  EXPECT_FALSE(sex.Modify(nullptr));
  // The hook is shared by the whole program. This one accepts only records of the Sex table, so
  // the same call answers true for `sex` and false for `fade`.
  SetEditBaseDataHook([](QObject *, TBaseData &data) { return data.Table == tblSex; });
  EXPECT_TRUE(sex.Modify(nullptr));
  EXPECT_FALSE(fade.Modify(nullptr));
  // An empty function removes the hook, so later tests meet records without an editor again.
  SetEditBaseDataHook({});
}

TEST(BaseData, NewRecordsClearAndAssign) {
  // The vector is built inside a lambda because an initializer list copies its elements and
  // unique_ptr cannot be copied; this way the result can still be const.
  const std::vector<std::pair<std::unique_ptr<TBaseData>, TBaseTableType>> records = [] {
    std::vector<std::pair<std::unique_ptr<TBaseData>, TBaseTableType>> r;
    r.emplace_back(std::make_unique<TBaseSex>(), tblSex);
    r.emplace_back(std::make_unique<TBaseCountry>(), tblCountry);
    r.emplace_back(std::make_unique<TBaseArtist>(), tblArtist);
    r.emplace_back(std::make_unique<TBaseAlbum>(), tblAlbum);
    r.emplace_back(std::make_unique<TBaseType>(), tblType);
    r.emplace_back(std::make_unique<TBaseTempo>(), tblTempo);
    r.emplace_back(std::make_unique<TBaseRate>(), tblRate);
    r.emplace_back(std::make_unique<TBaseMood>(), tblMood);
    r.emplace_back(std::make_unique<TBaseComposer>(), tblComposer);
    r.emplace_back(std::make_unique<TBaseTextAuthor>(), tblTextAuthor);
    r.emplace_back(std::make_unique<TBaseProducer>(), tblProducer);
    r.emplace_back(std::make_unique<TBaseStyle>(), tblStyle);
    r.emplace_back(std::make_unique<TBaseInfo>(), tblInfo);
    r.emplace_back(std::make_unique<TBaseFade>(), tblFade);
    r.emplace_back(std::make_unique<TBasePartition>(), tblPartition);
    return r;
  }();
  for (const auto &[record, table] : records) {
    EXPECT_EQ(record->Table, table);
    EXPECT_TRUE(record->DBID.IsNull());
    // A fade passes here whatever its name holds; the null name of a new fade is asserted in the
    // fade test below.
    EXPECT_TRUE(record->Name.IsNull() || table == tblFade);
    // Only the records derived from TBaseValue carry a Value, so the cast picks them out of the
    // mixed set.
    if (auto *value = dynamic_cast<TBaseValue *>(record.get())) {
      EXPECT_TRUE(value->Value.IsNull());
    }
    // NewInstance gives the same class (lists and copies rely on it).
    EXPECT_EQ(record->NewInstance()->ClassName(), record->ClassName());
  }

  // The artist holds whole Sex and Country records, not just their identifiers. Assign has to
  // carry those nested records over and Clear has to empty them, which is why the checks look at
  // one field inside each.
  TBaseArtist artist;
  artist.DBID = 3;
  artist.Name = QStringLiteral("Zemfira");
  artist.Comment = QStringLiteral("from Ufa");
  artist.Sex.DBID = 2;
  artist.Country.Name = QStringLiteral("Russia");
  TBaseArtist copy;
  copy.Assign(artist);
  EXPECT_EQ(copy.Comment.AsString(), "from Ufa");
  EXPECT_EQ(copy.Sex.DBID.AsInteger(), 2);
  EXPECT_EQ(copy.Country.Name.AsString(), "Russia");
  artist.Clear();
  EXPECT_TRUE(artist.DBID.IsNull() && artist.Name.IsNull() && artist.Sex.DBID.IsNull() && artist.Country.Name.IsNull());
  EXPECT_TRUE(artist.Comment.IsNull());  // a cleared artist carries no one's comment

  // Assign keeps the target's table and list; another class is refused.
  TBaseSexList list;
  TBaseSex *sex = addNamed(list, "male", 9);
  TBaseSex other;
  other.Assign(*sex);
  EXPECT_EQ(other.DBID.AsInteger(), 9);
  EXPECT_EQ(other.List, nullptr);
  EXPECT_EQ(sex->List, &list.AsDataList());
  TBaseCountry country;
  // `artist` was cleared above, so a null identifier is the value being handed over here.
  country.Assign(artist);  // any record gives identifier and name
  EXPECT_TRUE(country.DBID.IsNull());
  // A TFade holds fade settings and is not a base record, so there is no identifier or name to
  // take from it.
  TFade notARecord;
  EXPECT_THROW(country.Assign(notARecord), EInvalidCast);
  TBaseMood mood;
  // A mood is stricter than the country above: it refuses a record of another reference table.
  EXPECT_THROW(mood.Assign(country), EInvalidCast);
}

TEST(BaseDataList, NameOrderUnderPinnedLocales) {
  // The user's locale decides where Cyrillic goes: after Latin in English, before it in Russian.
  const struct {
    QLocale locale;
    bool cyrillicFirst;
  } locales[] = {{QLocale(QLocale::English, QLocale::UnitedStates), false},
                 {QLocale(QLocale::Russian, QLocale::Russia), true}};
  for (const auto &[locale, cyrillicFirst] : locales) {
    PinnedLocale pin(locale);
    TBaseArtistList list;
    // Eight names: one null, one empty, three Latin and three Cyrillic. Two of the Latin ones
    // differ only in letter case, which gives a tie to check.
    for (const QVariant &name : {QVariant("beta"), QVariant("Alpha"), QVariant("ёжик"), QVariant("Яблоко"), QVariant(),
                                 QVariant("alpha"), QVariant("Ежевика"), QVariant("")})
      addNamed(list, name);
    list.Sort();
    const QStringList got = names(list);
    SCOPED_TRACE(got.join(u',').toStdString());
    // Null and empty first (either order); ties in either order; letter case ignored.
    EXPECT_EQ(QSet<QString>({got[0], got[1]}), QSet<QString>({"<null>", ""}));
    // Null and empty take places 0 and 1, and each alphabet then fills a block of three. The
    // blocks start at 2 and 5, and the locale decides which alphabet gets which.
    const int latin = cyrillicFirst ? 5 : 2, cyrillic = cyrillicFirst ? 2 : 5;
    EXPECT_EQ(QSet<QString>({got[latin], got[latin + 1]}), QSet<QString>({"Alpha", "alpha"}));
    EXPECT_EQ(got[latin + 2], "beta");
    // Compared as a set, so the test fixes only that both names come before the third Cyrillic
    // one, not their order between themselves.
    EXPECT_EQ(QSet<QString>({got[cyrillic], got[cyrillic + 1]}), QSet<QString>({"ёжик", "Ежевика"}));
    EXPECT_EQ(got[cyrillic + 2], "Яблоко");
    // Names differing only in case compare as exactly 0, not merely as neighbours. The next two
    // checks cover a real difference inside a block and the step from the unnamed records to the
    // first named one.
    EXPECT_EQ(list.CompareItems(list[latin], list[latin + 1]), 0);
    EXPECT_LT(list.CompareItems(list[latin + 1], list[latin + 2]), 0);
    EXPECT_LT(list.CompareItems(list[1], list[2]), 0);
  }
}

TEST(BaseDataList, ValueOrderAndCommonView) {
  TBaseMoodList moods;
  // Added as 2, null, 1. The name repeats the value so that names() shows the order; sorted by
  // name, "null" would come after the digits, so finding it first proves that the value decides.
  for (const QVariant &value : {QVariant(2), QVariant(), QVariant(1)}) {
    auto mood = moods.NewTypedItem();
    mood->Value = TInteger(value);
    mood->Name = value.isValid() ? value.toString() : QStringLiteral("null");
    moods.Add(std::move(mood));
  }
  TBaseDataListCommon &common = moods.AsDataList();
  common.Sort();  // the view reaches the list's own order
  EXPECT_EQ(names(moods), (QStringList{"null", "1", "2"}));
  EXPECT_TRUE(common.IsValueTable());
  EXPECT_EQ(common.GetTable(), tblMood);
  EXPECT_EQ(common.GetCaption(), LangText("Data_Mood"));
  // The text is returned with its `:Table` placeholder still in it; the table name is not filled
  // in at this point.
  EXPECT_EQ(common.GetSelectSQL(), "SELECT * FROM `:Table`");
  EXPECT_EQ(common.NewItem()->ClassName(), "TBaseMood");

  TBaseArtistList artists;
  EXPECT_FALSE(artists.IsValueTable());
  // Loading artists also joins Country and Sex, the two references an artist record holds. The
  // joins are left joins, so an artist lacking either one still gives a row.
  EXPECT_EQ(artists.AsDataList().GetSelectSQL(),
            "SELECT * FROM `:Table`  LEFT JOIN `Country` on (`Country`.`Country_Id` = `Artist`.`Country_Id`) "
            "LEFT JOIN `Sex` on (`Sex`.`Sex_Id` = `Artist`.`Sex_Id`)");
  EXPECT_EQ(artists.GetCaption(), LangText("Data_Artist"));

  // A view has no table of its own until SetTable is called, and asking for its caption before
  // that raises.
  TBaseDataListCommon view(false);  // a view of records owned elsewhere
  EXPECT_EQ(view.GetTable(), tblNone);
  EXPECT_THROW(view.GetCaption(), Exception);
  view.SetTable(tblArtist);
  EXPECT_EQ(view.GetTable(), tblArtist);
  // The mood still belongs to `moods`. The view is declared later and so is destroyed first,
  // before the record it points to.
  view.Add(moods[0]);
  EXPECT_EQ(view.Count(), 1);
}

// The list is left unsorted, so indexes follow `styles` and each DBID is its index plus 1: DBID 3
// is "Rock" at index 2. The locale is pinned because matching Cyrillic letters without regard to
// case depends on it.
TEST(BaseDataList, IndexOfNameAndFindByDBID) {
  PinnedLocale pin(QLocale(QLocale::Russian, QLocale::Russia));
  TBaseStyleList list;
  const QStringList styles{"Pop", "Jazz", "Rock", "Рок", "Blues", "", "Folk", "Рок-н-ролл"};
  int id = 1;
  for (const QString &name : styles)
    addNamed(list, name, id++);
  // The arguments are the name, the index to start from and whether to match loosely. Without the
  // loose match the whole name must agree.
  EXPECT_EQ(list.IndexOfName("ROCK", 0, false), 2);
  EXPECT_EQ(list.IndexOfName("РОК", 0, false), -1);  // exact apart from A..Z
  EXPECT_EQ(list.IndexOfName("РОК", 0, true), 3);
  // Loose matching also accepts a longer name that begins with the text. Starting at 4 skips the
  // exact "Рок" at 3, so "Рок-н-ролл" at 7 is found.
  EXPECT_EQ(list.IndexOfName("рок", 4, true), 7);
  EXPECT_EQ(list.IndexOfName("rock", 5, true), 2);  // wraps once
  EXPECT_EQ(list.IndexOfName("nothing", 0, true), -1);
  EXPECT_EQ(list.IndexOfName("nothing", 5, true), -1);
  // Every name begins with the empty text, so without a special case this would return 0.
  EXPECT_EQ(list.IndexOfName("", 0, true), 5);  // only the empty name
  EXPECT_EQ(list.IndexOfName("", 6, true), 5);
  // A negative start counts as the beginning of the list.
  EXPECT_EQ(list.IndexOfName("jazz", -3, false), 1);
  EXPECT_EQ(list.FindByName("folk"), list[6]);
  EXPECT_EQ(list.FindByName("none"), nullptr);

  EXPECT_EQ(list.FindByDBID(TInteger(3)), list[2]);
  EXPECT_TRUE(list.HasDBID(TInteger(3)));
  addNamed(list, "unsaved");  // no DBID: not in the index
  // Neither null nor 0 may find the record just added without a DBID; otherwise any empty
  // reference would resolve to it.
  EXPECT_EQ(list.FindByDBID(TInteger()), nullptr);
  EXPECT_EQ(list.FindByDBID(TInteger(0)), nullptr);
  EXPECT_FALSE(list.HasDBID(TInteger()));
  EXPECT_FALSE(list.HasDBID(TInteger(0)));
  EXPECT_EQ(list.FindByDBID(TInteger(99)), nullptr);
}

TEST(BaseFade, CaptionsDefaultsAndPresets) {
  TBaseFade fade;
  EXPECT_TRUE(fade.Name.IsNull());
  // The default fade is recognised by its name, and its caption is the translated word rather than
  // the stored one.
  fade.SetDefault();
  EXPECT_TRUE(fade.IsDefault());
  EXPECT_EQ(fade.GetCaption(), LangText("Default"));
  fade.Name = QStringLiteral("Evening");
  // A personal fade is marked by a star after its name.
  fade.Fade.IsPersonal = true;
  EXPECT_EQ(fade.GetCaption(), "Evening*");
  // The comparison minds letter case: "default" is an ordinary fade name.
  fade.Name = QStringLiteral("default");
  EXPECT_FALSE(fade.IsDefault());
  // ToFade carries the record's name into the identifier of the inner fade, and FromFade carries
  // it back. Neither side follows the other by itself, so call the matching one after a change.
  fade.ToFade();
  EXPECT_EQ(fade.Fade.ID(), "default");
  fade.Fade.SetID("Night");
  fade.FromFade();
  EXPECT_EQ(fade.Name.AsString(), "Night");

  TBaseFadeList list;
  // An empty list has no default. Otherwise the fade named "Default" is chosen wherever it stands,
  // and failing that the first record: 4 while only A and B exist, then 6.
  EXPECT_TRUE(list.GetDefaultFadeID().IsNull());
  EXPECT_EQ(list.GetSelectSQL(),
            "SELECT * FROM `:Table` WHERE (`Fade_Personal` IS NULL OR `Fade_Personal` = 0) ORDER BY `Fade_Id`");
  addNamed(list, "A", 4);
  addNamed(list, "B", 5);
  EXPECT_EQ(list.GetDefaultFadeID().AsInteger(), 4);
  addNamed(list, "Default", 6);
  EXPECT_EQ(list.GetDefaultFadeID().AsInteger(), 6);

  // The program-wide presets: rebuilt from the list, the first of two equal names kept, and the
  // default preset found again (or made) afterwards.
  TFadeIDList presets;
  FadeEnvironment().Presets = &presets;
  list[0]->Fade.Simple.SetValue(wmInLength, 1500);
  // The list now holds four records but only three different names, hence three presets. The value
  // 1500 shows that the earlier "A" was kept.
  addNamed(list, "A", 7)->Fade.Simple.SetValue(wmInLength, 9999);
  list.UpdateCommonFades();
  EXPECT_EQ(presets.Count(), 3);
  ASSERT_NE(presets.DefaultFade(), nullptr);
  EXPECT_EQ(presets.DefaultFade(), presets.FindByID("Default"));
  EXPECT_EQ(presets.FindByID("A")->Simple.GetValue(wmInLength), 1500);

  TBaseFadeList noDefault;
  // This list has no "Default", so the two presets counted below are "Only" and the default made
  // for it. Nothing is left of the three presets from before.
  addNamed(noDefault, "Only", 8);
  noDefault.UpdateCommonFades();
  EXPECT_EQ(presets.Count(), 2);
  ASSERT_NE(presets.DefaultFade(), nullptr);
  EXPECT_EQ(presets.DefaultFade()->ID(), "Default");
  // `presets` is local to this test, so the shared pointer must be reset before it goes out of
  // scope.
  FadeEnvironment().Presets = nullptr;
  noDefault.UpdateCommonFades();  // no presets yet: nothing to do
}

namespace {

/// Partitions with the given (id, parent id) pairs, 0 for no parent, in that list order.
void fillPartitions(TBasePartitions &list, const std::vector<std::pair<int, int>> &rows) {
  // Rows are added first and linked afterwards, so a child may stand before its parent. The index
  // by DBID is refreshed before the tree is built, since parents are given as identifiers.
  for (const auto &[id, parent] : rows) {
    auto partition = list.NewTypedItem();
    partition->DBID = id;
    partition->Name = QString::number(id);
    if (parent)
      partition->ParentID = parent;
    list.Add(std::move(partition));
  }
  list.UpdateHash();
  list.UpdateTree();
}

QStringList childNames(const TBasePartition *partition) {
  QStringList result;
  for (const TBasePartition *child : partition->Children)
    result << child->Name.AsString();
  return result;
}

// Gathers into a list of references, which leaves ownership with the original list. The starting
// partition itself is not part of the result.
QStringList subtree(const TBasePartition *partition, bool recurse) {
  TBasePartitionRefList gathered;
  gathered.AddChildren(partition, recurse);
  QStringList result;
  for (const TBasePartition *p : gathered)
    result << p->Name.AsString();
  return result;
}

}  // namespace

TEST(BasePartitions, TreeWithMissingParentsAndLoops) {
  TBasePartitions list;
  // 1 has children 2 (with child 4) and 3; 5 names a missing parent; 6 is its own parent;
  // 7 -> 8 -> 9 -> 7 loop, 10 hangs below the loop.
  fillPartitions(list, {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 77}, {6, 6}, {7, 9}, {8, 7}, {9, 8}, {10, 8}});
  const auto at = [&](int id) { return list.FindByDBID(TInteger(id)); };
  // Children keep the order their records have in the list.
  EXPECT_EQ(childNames(at(1)), (QStringList{"2", "3"}));
  EXPECT_EQ(at(4)->Parent, at(2));
  EXPECT_EQ(at(5)->Parent, nullptr);
  EXPECT_EQ(at(6)->Parent, nullptr);
  EXPECT_TRUE(at(6)->Children.isEmpty());
  // Each member of the loop loses its parent and becomes top level, so no path runs in a circle.
  // Partition 10 only leads into the loop and is not part of it, so it stays below 8.
  for (int id : {7, 8, 9})
    EXPECT_EQ(at(id)->Parent, nullptr) << id;
  EXPECT_EQ(at(10)->Parent, at(8));
  // The walk goes down before it goes sideways: 4, the child of 2, comes before 3.
  EXPECT_EQ(subtree(at(1), true), (QStringList{"2", "4", "3"}));
  EXPECT_EQ(subtree(at(1), false), (QStringList{"2", "3"}));
  EXPECT_TRUE(subtree(at(6), true).isEmpty());

  // Links made by hand into a loop are still walked once.
  at(4)->Children.append(at(1));
  // Partition 1 is now a child of 4 as well, yet the walk neither starts over nor lists its own
  // starting point.
  EXPECT_EQ(subtree(at(1), true), (QStringList{"2", "4", "3"}));
  TBasePartitions owning;
  // An owning list refuses to gather partitions that already belong to another list, since both
  // would then claim them.
  EXPECT_THROW(owning.AddChildren(at(1), true), EListOwnershipError);

  // A second build starts from scratch; the partition keeps its children through Clear.
  list.UpdateTree();
  EXPECT_EQ(childNames(at(2)), (QStringList{"4"}));
  TBasePartition alone;
  alone.Children.append(at(1));
  alone.Clear();
  EXPECT_EQ(alone.Children.size(), 1);
  EXPECT_FALSE(alone.IsFolder());
  // A folder of blanks and tabs counts as no folder.
  alone.Folder = QStringLiteral(" \t");
  EXPECT_FALSE(alone.IsFolder());
  alone.Folder = QStringLiteral("/music/");
  // Synchronising needs both a folder and the Sync flag; a folder alone is not enough.
  EXPECT_FALSE(alone.IsSyncFolder());
  alone.Sync = true;
  EXPECT_TRUE(alone.IsSyncFolder());
}

// Guards against building or walking the tree with one nested call per level, which a chain this
// deep could turn into a stack overflow.
TEST(BasePartitions, TenThousandDeepChain) {
  constexpr int depth = 10000;
  std::vector<std::pair<int, int>> rows;
  // Produces the pairs (10000, 9999) down to (1, 0). The 0 means no parent, which makes partition
  // 1 the top.
  for (int id = depth; id >= 1; --id)  // children before parents in the list
    rows.emplace_back(id, id - 1);
  TBasePartitions list;
  fillPartitions(list, rows);
  const TBasePartition *top = list.FindByDBID(TInteger(1));
  EXPECT_EQ(top->Parent, nullptr);
  const QStringList all = subtree(top, true);
  // One less than the depth because the top is not listed among its own descendants: 9999 names,
  // from "2" to "10000".
  ASSERT_EQ(all.size(), depth - 1);
  EXPECT_EQ(all.first(), "2");
  EXPECT_EQ(all.last(), QString::number(depth));

  // Closing the chain into one loop leaves all of it at top level.
  list.FindByDBID(TInteger(1))->ParentID = depth;
  list.UpdateTree();
  int topLevel = 0;
  // The comparison adds 1 for each partition without a parent, so the sum must equal the full
  // depth.
  for (const TBasePartition *p : list)
    topLevel += p->Parent == nullptr;
  EXPECT_EQ(topLevel, depth);
}
