/*
 * Checks how translated texts are found and formatted, and whether the shipped language files are
 * complete. The Languages fixture writes small .lng files to a temporary folder; InitLanguage
 * reads them and picks a locale, ChangeLocale switches and stores the choice, and GetVar looks up
 * a key. The LangFormat tests cover the placeholders filled into such texts. The ShippedLanguages
 * tests compare the real files under TALVENOR_SOURCE_DIR with each other and with the keys found
 * in the sources. The file cache and the value captions outlive a single test, so the tests clear
 * or replace them.
 */
#include "foundation/Language_Functions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes UTF-8 with plain LF and no byte order mark. An existing file is replaced, which the
// caption test uses to change CommonRUS.lng.
void writeFile(const QString &path, const QString &text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text.toUtf8());
}

/// A language folder with Russian, English and a third language, and a data folder.
class Languages : public ::testing::Test {
protected:
  QTemporaryDir dir;
  // The slash at the end is needed because file names are appended directly.
  QString lang() const { return dir.filePath("Language/"); }
  QString data() const { return dir.filePath("Data/"); }
  void SetUp() override {
    QDir().mkpath(lang());
    QDir().mkpath(data());
    writeFile(lang() + "CommonRUS.lng", "[Messages]\nShared=Общий\n");
    // OnlyEnglish has no counterpart in the Russian or German files, so reading it shows which
    // languages fall back to English.
    writeFile(lang() + "CommonENG.lng", "[Messages]\nShared=Shared\nOnlyEnglish=English only\n");
    writeFile(lang() + "appRUS.lng", "[Language]\nLanguage=Русский\n[Messages]\nHello=Привет\nTwo=один ## два\n");
    writeFile(lang() + "appENG.lng", "[Language]\nLanguage=English\nLocale=ENG\n[Messages]\nHello=Hello\n");
    writeFile(lang() + "appDEU.lng", "[Language]\nLanguage=Deutsch\n[Messages]\nHello=Hallo\n");
    writeFile(lang() + "appXXX.lng", "[Messages]\nHello=no display name\n");
    // The cache is shared by the process; clearing it after the files are written keeps earlier
    // contents out of the test.
    LanguageCache().Clear();
  }
  TLanguageManager manager;
};

}  // namespace

TEST_F(Languages, ListsLocalesAndFallsBack) {
  manager.InitLanguage(lang(), "app", data(), {});
  // No Language.ini exists in either folder yet, so the built-in choice RUS applies.
  EXPECT_EQ(manager.Locale(), "RUS");
  QStringList codes;
  for (const TLocale &l : manager.Locales())
    codes << l.Locale;
  EXPECT_EQ(codes, QStringList({"DEU", "ENG", "RUS"}));  // a file without a display name is not offered
  EXPECT_EQ(manager.GetVar("Hello"), "Привет");
  EXPECT_EQ(manager.GetVar("hello"), "Привет");  // keys in any letter case
  // " ## " in a file stands for a line break, since an entry has just one line.
  EXPECT_EQ(manager.GetVar("Two"), "один\nдва");
  EXPECT_EQ(manager.GetVar("OnlyEnglish"), "OnlyEnglish");  // Russian does not fall back to English

  manager.ChangeLocale("DEU");
  EXPECT_EQ(manager.GetVar("Hello"), "Hallo");
  EXPECT_EQ(manager.GetVar("OnlyEnglish"), "English only");  // a third language falls back to English
  EXPECT_EQ(manager.GetVar("Shared"), "Shared");
  EXPECT_EQ(manager.GetVar("Two"), "один\nдва");  // kept from the previous language
  // The choice is stored in the data folder, not next to the language files.
  EXPECT_EQ(TIniFile32::StringRead(data() + "Language.ini", "Language", "Language", ""), "DEU");
}

TEST_F(Languages, ChoosesTheStoredLocaleOnlyWhenItIsThreeLetters) {
  // The code in the data folder wins over the one in the language folder. A code that is not three
  // letters is skipped and the next source asked, with RUS at the end: "DEU" with "EN" gives DEU,
  // and "ENGL" alone gives RUS.
  const struct {
    const char *folderCode, *dataCode, *want;
  } cases[] = {
      {nullptr, nullptr, "RUS"}, {"ENG", nullptr, "ENG"}, {"ENG", "DEU", "DEU"},    {"ENG", "../../etc/x", "ENG"},
      {"  ", nullptr, "RUS"},    {"DEU", "EN", "DEU"},    {"ENGL", nullptr, "RUS"},
  };
  for (const auto &c : cases) {
    // Both files must go first, or a case with nullptr would find the code of the case before it.
    QFile::remove(lang() + "Language.ini");
    QFile::remove(data() + "Language.ini");
    if (c.folderCode)
      writeFile(lang() + "Language.ini", QString("[Language]\nLanguage=%1\n").arg(c.folderCode));
    if (c.dataCode)
      writeFile(data() + "Language.ini", QString("[Language]\nLanguage=%1\n").arg(c.dataCode));
    // A new manager for each case carries no locale over from the last one.
    TLanguageManager m;
    m.InitLanguage(lang(), "app", data(), {});
    EXPECT_EQ(m.Locale(), c.want) << (c.folderCode ? c.folderCode : "-") << "/" << (c.dataCode ? c.dataCode : "-");
  }
  EXPECT_TRUE(IsValidLocaleCode("eng"));
  EXPECT_FALSE(IsValidLocaleCode("EN/"));
  // These are three letters, but Cyrillic ones; the code becomes part of a file name and must be
  // Latin.
  EXPECT_FALSE(IsValidLocaleCode("ЕНГ"));
}

TEST_F(Languages, NoFilesGiveTheKeys) {
  TLanguageManager m;
  // The language folder does not exist and the data path is empty, so the manager has nothing to
  // read and must still answer.
  m.InitLanguage(dir.filePath("none/"), "app", QString(), {});
  EXPECT_EQ(m.Locale(), "RUS");
  EXPECT_TRUE(m.Locales().isEmpty());
  EXPECT_EQ(m.GetVar("Hello"), "Hello");
}

TEST_F(Languages, LocaleCallbackAndMessagesSaved) {
  QString told;
  bool byUser = false;
  // The callback writes to the two locals above, so they must live as long as the manager may call
  // it. The flag tells a change asked for through ChangeLocale.
  manager.InitLanguage(lang(), "app", data(), [&](const QString &l, bool user) { told = l, byUser = user; });
  manager.ChangeLocale("ENG");
  EXPECT_EQ(told, "ENG");
  EXPECT_TRUE(byUser);
  manager.ChangeLocale("../x");  // never becomes part of a file name
  EXPECT_EQ(manager.Locale(), "ENG");

  TLanguage language;
  language.LanguageFile = dir.filePath("saved.lng");
  language.SetMessage("Multi", "a\nb");
  language.SaveMessages(true);
  // Saving turns the line break into " ## ", the reverse of what GetVar does in the first test.
  EXPECT_EQ(TIniFile32::StringRead(language.LanguageFile, "Messages", "Multi", ""), "a ## b");
}

// Arguments are checked against their specifier, not converted: text for %d or an integer for %f
// raises EConvertError, as does a missing argument. The width 1 << 33 has 32 zero low bits, so it
// would pass as 0 if it were narrowed before the bound is checked.
TEST(LangFormat, FormatsByCheckedSpecifiers) {
  // %n takes its group and decimal signs from the default locale; the C locale fixes them as comma
  // and point.
  QLocale::setDefault(QLocale::c());
  // An index also moves the position for what follows: "%1:s %0:s %s" takes arguments 1 and 0,
  // then the one after 0, which gives "y x y". A star takes the width or precision from the
  // arguments ahead of the value. Surplus arguments are ignored.
  const struct {
    const char *format;
    QVariantList args;
    const char *want;
  } cases[] = {
      {"%s and %d", {QString("a"), 5}, "a and 5"},
      {"%1:s %0:s %s", {QString("x"), QString("y")}, "y x y"},
      {"%5d|%-5d|%.3d", {42, 42, 7}, "   42|42   |007"},
      {"%x %p", {255, 16}, "FF 00000010"},
      {"%.2f %e", {2.5, 1234.5}, "2.50 1.23450000000000E+003"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%g", {0.5}, "0.5"},
      {"100%% %.2s", {QString("abc")}, "100% ab"},
      {"%*d", {4, 7}, "   7"},
      {"%*d|%.*s", {3, 7, 2, QString("abc")}, "  7|ab"},
      {"%d", {-3}, "-3"},
      {"%s", {QString("extra"), 1}, "extra"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CheckedFormat(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.want)) << c.format;

  // clang-format off
  const struct { const char *format; QVariantList args; } bad[] = {
      {"%d", {QString("x")}}, {"%s", {5}}, {"%s %s", {QString("one")}}, {"%f", {5}}, {"%d", {2.5}},
      {"%", {}}, {"%q", {1}}, {"%3:s", {QString("a")}}, {"%n", {}}, {"%%%s", {}},
      // Widths and precisions from arguments have the bound of written ones (100000).
      {"%200000d", {1}}, {"%*d", {200000, 1}}, {"%.*d", {200000, 1}}, {"%*d", {qlonglong(1) << 33, 1}},
      {"%*s", {-200000, QString("a")}},
  };
  // clang-format on
  for (const auto &c : bad)
    EXPECT_THROW(CheckedFormat(QString::fromUtf8(c.format), c.args), EConvertError) << c.format;
  // The default locale holds for the whole process, so it is put back for later tests.
  QLocale::setDefault(QLocale::system());
}

TEST(LangFormat, UsesTheMessageText) {
  LanguageManager().SetVar("Test.Files", "%d файлов в %s");
  EXPECT_EQ(LangFormat("Test.Files", 3, "папке"), "3 файлов в папке");
  // An unknown key comes back as itself and then serves as the format, so its placeholder is still
  // filled.
  EXPECT_EQ(LangFormat("Test.Unknown %s", QString("x")), "Test.Unknown x");
  LanguageManager().SetVar("Test.Bad", "%s %n");
  // The %n finds no second argument. A faulty translation raises here and does not yield a text
  // with a gap.
  EXPECT_THROW(LangFormat("Test.Bad", "only one"), EConvertError);
  EXPECT_EQ(LangText("No such key"), "No such key");
}

TEST_F(Languages, TranslatedValueCaptions) {
  writeFile(lang() + "CommonRUS.lng", "[Messages]\nYes=Да\nMonday=Понедельник\nEveryDay=Ежедневно\n");
  // CommonRUS.lng was replaced after SetUp had cleared the cache, so it is cleared again before
  // InitLanguage reads the file.
  LanguageCache().Clear();
  manager.InitLanguage(lang(), "app", data(), {});
  EXPECT_EQ(BoolCaption(true), "Да");
  EXPECT_EQ(TDayType(TDayType::dtMonday).Caption(), "Понедельник");
  EXPECT_EQ(TDayType(TDayType::dtEvery).Caption(), "Ежедневно");
  EXPECT_EQ(BoolCaption(false), "No");  // a missing key gives the key itself
  // InitLanguage set the captions for the free function and TDayType alike; without this, later
  // tests would see the Russian words.
  SetValueCaptions(TValueCaptions{});
}

TEST(ShippedLanguages, RussianAndEnglishHoldTheSameKeys) {
  const QString folder = QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/");
  for (const QString prefix : {"Common", "talvenor"}) {
    const TIniFile32 rus(folder + prefix + "RUS.lng", TTextEncoding::UTF8, false);
    const TIniFile32 eng(folder + prefix + "ENG.lng", TTextEncoding::UTF8, false);
    // Two files that could not be read would both give empty lists and compare as equal.
    ASSERT_FALSE(rus.ReadSections().isEmpty()) << prefix.toStdString();
    EXPECT_EQ(rus.ReadSections(), eng.ReadSections()) << prefix.toStdString();
    for (const QString &section : rus.ReadSections()) {
      QStringList r = rus.ReadSectionNames(section), e = eng.ReadSectionNames(section);
      // Keys may stand in a different order in each language. Sorting removes that difference,
      // while a key doubled in one file still shows.
      r.sort();
      e.sort();
      EXPECT_EQ(r, e) << prefix.toStdString() << " [" << section.toStdString() << "]";
    }
  }
  // Equal lists do not show a key that both languages lack, so a few are asked for by name.
  // English is enough, because the Russian file was just found to have the same keys.
  const TIniFile32 common(folder + "CommonENG.lng", TTextEncoding::UTF8, false);
  for (const QString key : {"Form.PinPosition", "Yes", "No", "None", "EveryDay", "Sunday"})
    EXPECT_TRUE(common.HasKey("Messages", key)) << key.toStdString();
}

TEST(ShippedLanguages, EveryKeyTheCodeAsksForIsInBothLanguages) {
  // Keys written literally in the program's sources: calls of LangText, LangFormat and their
  // wrappers whose whole key argument is one literal (a prefix joined to a name at run time is
  // not a key), and the caption keys of the extension table ("Mask.*").
  static const QRegularExpression call(QStringLiteral(
      R"re(\b(?:LangText|LangFormat|captionText)\s*\(\s*(?:QStringLiteral\s*\(\s*"([^"]+)"\s*\)|"([^"]+)")\s*[,)])re"));
  // This pattern has one group, while the one above has two, for a literal with and without
  // QStringLiteral. The insert below takes the second group when the first is empty.
  static const QRegularExpression tableKey(QStringLiteral(R"re("(Mask\.[A-Za-z0-9]+)")re"));
  const QString root = QStringLiteral(TALVENOR_SOURCE_DIR "/");
  QSet<QString> keys;
  for (const QString top : {"foundation", "components", "config", "audio", "media", "base", "playlist", "ui"}) {
    QDirIterator it(root + top, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile source(it.next());
      ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << it.filePath().toStdString();
      const QString text = QString::fromUtf8(source.readAll());
      for (const QRegularExpression *e : {&call, &tableKey})
        for (const QRegularExpressionMatch &m : e->globalMatch(text))
          keys.insert(m.captured(1).isEmpty() ? m.captured(2) : m.captured(1));
    }
  }
  // If the folders moved or a pattern stopped matching, the set would be nearly empty and the
  // checks below would pass without testing anything.
  ASSERT_GT(keys.size(), 30);
  // Two keys come from the table pattern and two from calls, so the failure of either pattern is
  // noticed.
  for (const QString key : {"Mask.Music", "Mask.AllFiles", "CantCreateFolder", "OpenIn"})
    EXPECT_TRUE(keys.contains(key));

  const QString folder = root + QStringLiteral("resources/Language/");
  for (const QString locale : {"RUS", "ENG"}) {
    const TIniFile32 common(folder + "Common" + locale + ".lng", TTextEncoding::UTF8, false);
    const TIniFile32 program(folder + "talvenor" + locale + ".lng", TTextEncoding::UTF8, false);
    // Either file of a locale may hold the key, but it must be that locale's own: Russian does not
    // fall back to English.
    for (const QString &key : std::as_const(keys))
      EXPECT_TRUE(common.HasKey("Messages", key) || program.HasKey("Messages", key))
          << locale.toStdString() << ": " << key.toStdString();
  }
}

TEST(ShippedLanguages, EveryLineIsASectionAKeyOrEmpty) {
  // A text broken over two lines loses its second line: the reader takes one line per key and
  // drops the rest. Line breaks inside a text are written " ## ".
  const QString folder = QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/");
  for (const QString name : {"CommonRUS.lng", "CommonENG.lng", "talvenorRUS.lng", "talvenorENG.lng"}) {
    QFile file(folder + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    // A byte order mark left in the text would stand before the first bracket, and that line would
    // fail.
    const QStringList lines = QString::fromUtf8(file.readAll()).remove(QChar(0xFEFF)).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
      // Trimming also takes off the CR that splitting at LF leaves behind, so an empty CRLF line
      // counts as empty.
      const QString line = lines[i].trimmed();
      EXPECT_TRUE(line.isEmpty() || line.startsWith(u'[') || line.startsWith(u';') || line.contains(u'='))
          << name.toStdString() << ":" << i + 1 << ": " << line.toStdString();
    }
  }
}

TEST(ShippedLanguages, RefusalsAndReportsEndAsSentences) {
  // Texts shown alone in a message box, or one a line in a list of refusals: each is a sentence in
  // both languages. (Texts that end in a question, a colon before a list or a value are not here.)
  const QStringList keys{"Error.Reference.Gone",  "Error.File.Gone",     "BaseDataRenamedMeanwhile",
                         "BaseDataGoneMeanwhile", "UserNotAdmin",        "UserEditorAdminOnly",
                         "UnableUnsetAdmin",      "UnableDeleteUser",    "DBSuccessfullyCreated",
                         "Config_Base_AdminOnly", "UserDeleted",         "BaseDataExists",
                         "InfoDeleteDBSucess",    "UserHasNoRights",     "LeftOut.Summary",
                         "DelFilesCount",         "IncorectUser",        "BaseDataUsedByFiles",
                         "BaseDataUsedByArtists", "BaseDataDeleteFailed"};
  const QString folder = QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/");
  for (const QString locale : {"RUS", "ENG"}) {
    const TIniFile32 program(folder + "talvenor" + locale + ".lng", TTextEncoding::UTF8, false);
    for (const QString &key : keys) {
      const QString text = program.StringRead("Messages", key).trimmed();
      // No default is passed above, so a missing key reads as empty and is reported here apart
      // from a missing full stop.
      EXPECT_FALSE(text.isEmpty()) << locale.toStdString() << ": " << key.toStdString();
      EXPECT_TRUE(text.endsWith(u'.')) << locale.toStdString() << ": " << key.toStdString() << "="
                                       << text.toStdString();
    }
  }
}
