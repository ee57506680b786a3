/*
 * Puts the texts of language files into the properties of an object tree and into a table of
 * messages, writes them back, and picks the locale that decides which files are used. The manager
 * chooses the locale and loads its own messages first; TranslateControl then finds the TLanguage
 * objects below a control, gives each its file names and has it load. Files are read from the
 * general to the specific, so a later file replaces the texts of an earlier one. Loads share
 * parsed files through LanguageCache, while saving opens its own copy. Message tables are read and
 * changed under a read/write lock.
 */
#include "foundation/Language_Functions.h"

#include "foundation/File_Functions.h"
#include "foundation/Language_Locale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaProperty>
#include <QRegularExpression>

#include <algorithm>

namespace {

// While this is null, loading uses the plain Qt properties alone and SaveProperties writes
// nothing.
TLanguagePropertyBridge *propertyBridge = nullptr;

/// Line breaks in language files are written as " ## ".
QString fromFileText(QString text) { return text.replace(QLatin1String(" ## "), QLatin1String("\n")); }
QString toFileText(QString text) {
  // CR LF goes first so that it becomes one mark; replacing LF first would leave a stray CR in the
  // file. Both kinds of break come back from fromFileText as LF.
  text.replace(QLatin1String("\r\n"), QLatin1String(" ## "));
  return text.replace(QLatin1Char('\n'), QLatin1String(" ## "));
}

/// The plain Qt property standing for a property name of the language files.
QByteArray qtPropertyOf(const QObject *target, const QString &property) {
  static const QHash<QString, QList<QByteArray>> map = {
      {QStringLiteral("caption"), {"title", "text", "windowTitle"}},
      {QStringLiteral("hint"), {"toolTip"}},
      {QStringLiteral("text"), {"text", "plainText"}},
  };
  // The first mapped name the object has wins: "Caption" on an object with both "text" and
  // "windowTitle" sets "text".
  const QMetaObject *meta = target->metaObject();
  for (const QByteArray &name : map.value(property.toLower()))
    if (meta->indexOfProperty(name.constData()) >= 0)
      return name;
  QByteArray own = property.toUtf8();
  if (meta->indexOfProperty(own.constData()) >= 0)
    return own;
  // Qt property names begin with a small letter by custom, so "Enabled" is tried as it stands and
  // then as "enabled". An empty result means that the object has no such property.
  if (!own.isEmpty())
    own[0] = static_cast<char>(QChar::toLower(static_cast<char16_t>(own[0])));
  return meta->indexOfProperty(own.constData()) >= 0 ? own : QByteArray();
}

}  // namespace

// False means that nothing was set: the property is missing, is neither a string nor an int, or
// refused the value.
bool SetPlainLanguageProperty(QObject *target, const QString &property, const QString &value) {
  const QByteArray name = qtPropertyOf(target, property);
  if (name.isEmpty())
    return false;
  const QMetaProperty meta = target->metaObject()->property(target->metaObject()->indexOfProperty(name.constData()));
  if (meta.typeId() == QMetaType::QString)
    return target->setProperty(name.constData(), value);
  if (meta.typeId() == QMetaType::Int) {
    bool ok = false;
    const int number = value.toInt(&ok);
    // A text that is not a whole number sets 0 rather than leaving the old number.
    return target->setProperty(name.constData(), ok ? number : 0);
  }
  return false;
}

QString PlainLanguageText(QObject *target, const QString &property) {
  const QByteArray name = qtPropertyOf(target, property);
  if (name.isEmpty())
    return {};
  // A property that exists but holds no string gives the same empty text as a missing one;
  // HasPlainLanguageProperty tells the two apart.
  const QVariant v = target->property(name.constData());
  return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

bool HasPlainLanguageProperty(QObject *target, const QString &property) {
  return !qtPropertyOf(target, property).isEmpty();
}

namespace {

/// A named object under `parent` (any depth), name compared ignoring case.
QObject *findNamed(QObject *parent, const QString &name) {
  // The direct children are all compared before any subtree is entered, so a direct child wins
  // over a deeper object of the same name.
  for (QObject *child : parent->children()) {
    if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
      return child;
  }
  for (QObject *child : parent->children())
    if (QObject *found = findNamed(child, name))
      return found;
  return nullptr;
}

bool hasRussianLetter(const QString &text) {
  static const QString letters = QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЬЫЪЭЮЯабвгдеёжзийклмнопрстуфхцчшщьыъэюя");
  return std::any_of(text.begin(), text.end(), [](QChar c) { return letters.contains(c); });
}

}  // namespace

bool IsValidLocaleCode(const QString &code) {
  static const QRegularExpression threeLetters(QStringLiteral("^[A-Za-z]{3}$"));
  return threeLetters.match(code).hasMatch();
}

void SetLanguagePropertyBridge(TLanguagePropertyBridge *bridge) { propertyBridge = bridge; }

// ---- TMessageValues

const TMessageValue *TMessageValues::Find(const QString &id) const {
  // FIndex maps the lower-case ID to a position in FItems, which makes the lookup ignore case. The
  // pointer leads into the list itself, so it must be used before the next change, under the lock
  // that guards the table.
  const auto it = FIndex.constFind(id.toLower());
  return it == FIndex.cend() ? nullptr : &FItems.at(*it);
}

void TMessageValues::Set(const QString &id, const QString &value) {
  const QString key = id.toLower();
  // A known ID keeps its place and its first spelling; only the value changes.
  if (const auto it = FIndex.constFind(key); it != FIndex.cend()) {
    FItems[*it].Value = value;
    return;
  }
  // The size before the append is the position the new item is about to get.
  FIndex.insert(key, static_cast<int>(FItems.size()));
  FItems.append({id, value});
}

void TMessageValues::SortByValue() {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const TMessageValue &a, const TMessageValue &b) { return a.ID < b.ID; });
  // The items are now ordered by ID and have moved, so the positions in the index must be built
  // again or Find would return other messages.
  Rehash();
}

void TMessageValues::Clear() {
  FItems.clear();
  FIndex.clear();
}

void TMessageValues::Rehash() {
  FIndex.clear();
  for (int i = 0; i < FItems.size(); ++i)
    FIndex.insert(FItems[i].ID.toLower(), i);
}

// ---- TLanguage

TLanguage::TLanguage(QObject *owner) : QObject(owner) {
  // The section is the owner's class name without its first letter: "TMainForm" reads
  // "[MainForm]". If the owner's constructor creates this object, the class is the one whose
  // constructor is running, not a descendant's, so a descendant has to set its own section.
  Section = owner ? QString::fromLatin1(owner->metaObject()->className()).mid(1) : QStringLiteral("Main");
}

TLanguage::~TLanguage() = default;

void TLanguage::LoadLanguage() { Load(false); }
void TLanguage::TestLanguage() { Load(true); }

void TLanguage::Load(bool isTestMode) {
  // The guard keeps a form from being translated twice in a row by its creation and a language
  // change; a load from other files (another language) or of other sections (a descendant form
  // naming its own) always goes through.
  const QStringList files{DefaultCommonFile, CommonFile, DefaultLanguageFile, LanguageFile};
  const QStringList source = files + QStringList{Section, MessagesSection};
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The same files and sections asked for again 300 ms later are skipped; after a full second they
  // load again.
  if (FLastLoad.isValid() && source == FLastFiles && FLastLoad.msecsTo(now) < 1000)
    return;
  FLastLoad = now;
  FLastFiles = source;  // the sections too
  try {
    if (OnBeforeLoadLanguage)
      OnBeforeLoadLanguage(this);
    LoadMainSettings(LanguageFile);
    // A text missing from the language file keeps what an earlier, more general file gave it, so
    // the order of this list matters.
    for (const QString &file : files)
      if (!file.isEmpty())
        LoadProperties(file, isTestMode);
    LoadMessages(isTestMode);
    if (OnAfterLoadLanguage)
      OnAfterLoadLanguage(this);
  } catch (const std::exception &) {
    // A broken language file leaves the texts the form had.
  }
}

void TLanguage::LoadMainSettings(const QString &languageFile) {
  if (languageFile.isEmpty() || !QFileInfo::exists(languageFile))
    return;
  const TIniFile32 *ini = LanguageCache().GetIniFile(languageFile, Encoding);
  const QString section = QStringLiteral("Language");
  // The present value is passed as the default, so a key the file lacks leaves the field as it
  // was.
  SavedLanguageName = ini->StringRead(section, QStringLiteral("Language"), SavedLanguageName);
  SavedLocale = ini->StringRead(section, QStringLiteral("Locale"), SavedLocale);
  HelpFile = ini->StringRead(section, QStringLiteral("HelpFile"), HelpFile);
}

void TLanguage::LoadProperties(const QString &languageFile, bool isTestMode) {
  QObject *owner = Owner();
  if (!owner || !QFileInfo::exists(languageFile))
    return;
  TIniFile32 *ini = LanguageCache().GetIniFile(languageFile, Encoding);
  const QStringList keys = ini->ReadSectionNames(Section);
  const QStringList values = ini->ReadSectionValues(Section);
  QStringList dropped;
  // Names and values are parallel lists: values[i] belongs to keys[i].
  for (qsizetype i = 0; i < keys.size(); ++i) {
    const QString fullKey = keys[i].trimmed();
    QString value = values[i];
    if (fullKey.isEmpty() || value.isEmpty())
      continue;
    QString key = fullKey;
    QObject *component = owner;
    QString componentName;
    // Each name before a dot narrows the search. "Panel.Ok.Caption" finds Panel under the owner,
    // then Ok under Panel, and ends with the key "Caption" and componentName "Ok". A name that is
    // not found makes component null and ends the loop.
    while (component && key.contains(QLatin1Char('.'))) {
      componentName = key.left(key.indexOf(QLatin1Char('.')));
      key = key.mid(componentName.size() + 1);
      component = findNamed(component, componentName);
    }
    bool applies = component && component != this;
    // Only the last component name counts here: for "Panel.Ok.Caption" the entries "Ok" and
    // "Ok.Caption" both match. A key without a dot belongs to the owner and is not compared with
    // the list.
    if (applies && !componentName.isEmpty())
      for (const QString &ignored : IngnoreList)
        if (ignored.compare(componentName, Qt::CaseInsensitive) == 0 ||
            ignored.compare(componentName + QLatin1Char('.') + key, Qt::CaseInsensitive) == 0)
          applies = false;
    if (!applies) {
      // The key is kept as the file spells it, untrimmed, because DeleteKey is given it below.
      dropped << keys[i];
      continue;
    }
    value = fromFileText(value);
    if (OnLoadLanguage) {
      const QString old = propertyBridge ? propertyBridge->GetText(component, key) : PlainLanguageText(component, key);
      OnLoadLanguage(this, component, key, old, value);
    }
    // A test run sets no property; it only collects the keys that lead to no component or
    // property.
    if (isTestMode) {
      if (!(propertyBridge ? propertyBridge->HasProperty(component, key) : HasPlainLanguageProperty(component, key)))
        dropped << keys[i];
      continue;
    }
    try {
      // The bridge has the first say; the plain Qt property is tried only when there is no bridge
      // or it returns false.
      if (!(propertyBridge && propertyBridge->SetProperty(component, key, value)))
        SetPlainLanguageProperty(component, key, value);
    } catch (const std::exception &) {
      // one broken item leaves the others
    }
  }
  // Deleting waits until the loop is done. The keys leave the cached file object that other loads
  // of this file share; this method does not save it.
  if (isTestMode)
    for (const QString &key : dropped)
      ini->DeleteKey(Section, key);
}

void TLanguage::LoadMessages(bool isTestMode) {
  // The same order as in Load, so a message in LanguageFile replaces one of the same ID from the
  // other three.
  for (const QString &file : {DefaultCommonFile, CommonFile, DefaultLanguageFile, LanguageFile})
    if (!file.isEmpty())
      LoadMessagesOf(file, isTestMode);
}

void TLanguage::LoadMessagesOf(const QString &fileName, bool isTestMode) {
  if (MessagesSection.isEmpty() || !QFileInfo::exists(fileName))
    return;
  const TIniFile32 *ini = LanguageCache().GetIniFile(fileName, Encoding);
  const QStringList keys = ini->ReadSectionNames(MessagesSection);
  const QStringList values = ini->ReadSectionValues(MessagesSection);
  // A test run leaves the message table as it is.
  if (isTestMode)
    return;
  // The lock is taken after the file has been read and held for the whole loop, so a reader waits
  // for no file access and sees all messages of one file or none.
  QWriteLocker lock(&FMessagesLock);
  for (qsizetype i = 0; i < keys.size(); ++i)
    if (!keys[i].isEmpty())
      FMessages.Set(keys[i], fromFileText(values[i]));
}

QString TLanguage::GetMessage(const QString &id, const QString &defaultValue) const {
  QReadLocker lock(&FMessagesLock);
  const TMessageValue *m = FMessages.Find(id);
  // The value is copied into the result before the lock is released; the pointer itself must not
  // leave this method.
  return m ? m->Value : defaultValue;
}

void TLanguage::SetMessage(const QString &id, const QString &value) {
  QWriteLocker lock(&FMessagesLock);
  FMessages.Set(id, value);
}

QStringList TLanguage::MessagesStrings() const {
  QReadLocker lock(&FMessagesLock);
  QStringList lines;
  for (int i = 0; i < FMessages.Count(); ++i)
    lines << FMessages.Item(i).ID + QLatin1Char('=') + FMessages.Item(i).Value;
  return lines;
}

void TLanguage::AddMessagesStrings(const QStringList &lines) {
  QWriteLocker lock(&FMessagesLock);
  for (const QString &line : lines) {
    // Only the first "=" divides: "Ok=a=b" gives the ID "Ok" and the value "a=b". A line without
    // "=" gives an empty value.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QString key = eq < 0 ? line : line.left(eq);
    // Messages already in the table win, and so does the first of two lines with the same ID.
    if (!key.isEmpty() && !FMessages.Find(key))
      FMessages.Set(key, eq < 0 ? QString() : line.mid(eq + 1));
  }
}

QString TLanguage::GetHelpFileName() const {
  // Uses a file object of its own instead of the cached one, and does not touch the HelpFile
  // field.
  return TIniFile32(LanguageFile, Encoding, false).StringRead(QStringLiteral("Language"), QStringLiteral("HelpFile"));
}

void TLanguage::SaveLanguage() {
  // Each step opens LanguageFile for itself and saves it, so they must run one after the other for
  // the second to start from what the first wrote.
  SaveProperties();
  SaveMessages(false);
}

void TLanguage::SaveMessages(bool clearSection) {
  TIniFile32 ini(LanguageFile, Encoding);
  if (clearSection)
    ini.DeleteSection(MessagesSection);
  {
    // The lock covers only the copying into ini and is released before the file is saved, so a
    // thread that sets a message does not wait for the disk.
    QReadLocker lock(&FMessagesLock);
    for (int i = 0; i < FMessages.Count(); ++i)
      ini.StringWrite(MessagesSection, FMessages.Item(i).ID, toFileText(FMessages.Item(i).Value));
  }
  ini.SaveToFile();
}

void TLanguage::SaveProperties() {
  QObject *owner = Owner();
  if (!owner || !propertyBridge)
    return;
  TIniFile32 ini(LanguageFile, Encoding);
  // The copy has to come before the section is deleted; "MainForm" is kept as "MainForm.Backup".
  if (CreateBackupSection && ini.HasSection(Section))
    ini.CopySection(Section, Section + QStringLiteral(".Backup"));
  // The section is written anew, so keys of components that no longer exist do not stay behind.
  ini.DeleteSection(Section);
  const auto write = [&](QObject *component, const QString &prefix) {
    // Empty texts and a lone "-" are left out; with SaveRussianOnly so is a text without a Russian
    // letter.
    for (const auto &[property, text] : propertyBridge->TextProperties(component))
      if (!text.isEmpty() && text != QLatin1String("-") && (!SaveRussianOnly || hasRussianLetter(text)))
        ini.StringWrite(Section, prefix + property, toFileText(text));
  };
  write(owner, QString());
  // findChildren goes to any depth, yet the key holds only the component's own name: Ok inside
  // Panel is written as "Ok.Caption". Loading finds it again because findNamed searches at any
  // depth too.
  for (QObject *component : owner->findChildren<QObject *>()) {
    const QString name = component->objectName();
    if (name.isEmpty() || component == this ||
        std::any_of(IngnoreList.begin(), IngnoreList.end(),
                    [&](const QString &i) { return i.compare(name, Qt::CaseInsensitive) == 0; }))
      continue;
    write(component, name + QLatin1Char('.'));
  }
  ini.SaveToFile();
}

// ---- TLanguageCache

TIniFile32 *TLanguageCache::GetIniFile(const QString &fileName, TTextEncoding encoding) {
  const QString key = fileName.toLower();
  auto &slot = FFiles[key];
  // The file object is made once and handed out until Clear. The key is the name alone, so the
  // encoding counts only in the call that creates it. The cache owns the object, and callers must
  // drop the pointer before Clear.
  if (!slot)
    slot = std::make_shared<TIniFile32>(fileName, encoding, false);
  return slot.get();
}

void TLanguageCache::Clear() { FFiles.clear(); }

TLanguageCache &LanguageCache() {
  static TLanguageCache cache;
  return cache;
}

// ---- TLanguageManager

TLanguageManager::TLanguageManager() : FLanguage(std::make_unique<TLanguage>()) {}
TLanguageManager::~TLanguageManager() = default;

void TLanguageManager::InitLanguage(const QString &languageFolder, const QString &languagePrefix,
                                    const QString &dataFolder, TLocaleChangeMethod method) {
  FLanguageFolder = languageFolder;
  // File names are later made by plain joining, so "lang" must become "lang/". An empty folder
  // stays empty, which for the data folder means that there is none.
  if (!FLanguageFolder.isEmpty() && !FLanguageFolder.endsWith(QLatin1Char('/')))
    FLanguageFolder += QLatin1Char('/');
  FLanguagePrefix = languagePrefix;
  FDataFolder = dataFolder;
  if (!FDataFolder.isEmpty() && !FDataFolder.endsWith(QLatin1Char('/')))
    FDataFolder += QLatin1Char('/');
  // Only stored here: the first choice of a locale does not call it, ChangeLocale does.
  FLocaleMethod = std::move(method);
  ListLocales();
  // Must come before the next two steps, since both work with FLocale.
  ChooseLocale();
  SetLanguageQLocale(FLocale);
  LoadManagerMessages();
}

void TLanguageManager::ListLocales() {
  FLocales.clear();
  const QDir dir(FLanguageFolder);
  const QStringList names = dir.entryList({FLanguagePrefix + QStringLiteral("*.lng")}, QDir::Files, QDir::Name);
  for (const QString &name : names) {
    if (!name.startsWith(FLanguagePrefix))  // the name filter ignores case
      continue;
    // The last three characters of the base name are the code: "AppRUS.lng" gives "RUS". The file
    // is listed only if it also passes the locale's own check.
    const QString base = QFileInfo(name).completeBaseName();
    const TIniFile32 *ini = LanguageCache().GetIniFile(dir.filePath(name), FLanguage->Encoding);
    TLocale locale{ini->StringRead(QStringLiteral("Language"), QStringLiteral("Language")).trimmed(),
                   base.right(3).trimmed()};
    if (locale.IsValid() && IsValidLocaleCode(locale.Locale))
      FLocales.append(locale);
  }
}

namespace {
/// The folder of the "Data" switch, made absolute against the program's folder; empty without it.
QString dataSwitchFolder() {
  // The program's folder can only be asked for once an application object exists.
  if (!QCoreApplication::instance())
    return {};
  const QString value = TFileUtil::GetParamValue(QStringLiteral("Data"));
  return value.isEmpty() ? QString()
                         : TFileUtil::GetFullPath(QCoreApplication::applicationDirPath() + QLatin1Char('/'), value);
}
}  // namespace

void TLanguageManager::ChooseLocale() {
  QString locale;
  const auto readFrom = [&](const QString &folder) {
    if (folder.isEmpty())
      return;
    // Read past the cache, so a code that ChangeLocale has saved meanwhile is seen.
    const TIniFile32 ini(QDir(folder).filePath(QStringLiteral("Language.ini")), TTextEncoding::UTF8, false);
    const QString code = ini.StringRead(QStringLiteral("Language"), QStringLiteral("Language")).trimmed();
    // The code becomes part of file names: anything but three letters is ignored.
    if (IsValidLocaleCode(code))
      locale = code;
  };
  // The last folder with a valid code wins: ENG in the language folder and DEU in the data folder
  // give DEU. A missing or invalid code leaves the earlier choice alone, and "RUS" stands in when
  // there is none.
  readFrom(FLanguageFolder);
  readFrom(FDataFolder);
  readFrom(dataSwitchFolder());
  FLocale = locale.isEmpty() ? QStringLiteral("RUS") : locale;
}

void TLanguageManager::SetFileNames(TLanguage *language) const {
  language->CommonFile = FLanguageFolder + QStringLiteral("Common") + FLocale + QStringLiteral(".lng");
  language->LanguageFile = FLanguageFolder + FLanguagePrefix + FLocale + QStringLiteral(".lng");
  // Other locales fall back to English: for DEU, CommonENG.lng and the prefixed ENG file load
  // before their DEU counterparts. For RUS and ENG the two default names are not touched.
  if (FLocale != QLatin1String("RUS") && FLocale != QLatin1String("ENG")) {
    language->DefaultCommonFile = FLanguageFolder + QStringLiteral("CommonENG.lng");
    language->DefaultLanguageFile = FLanguageFolder + FLanguagePrefix + QStringLiteral("ENG.lng");
  }
}

void TLanguageManager::LoadManagerMessages() {
  SetFileNames(FLanguage.get());
  // Called directly and not through Load, so the one-second guard does not apply and a change of
  // locale takes effect at once. The captions come after it because they are read from these
  // messages.
  FLanguage->LoadMessages(false);
  UpdateTypeConstants();
}

// An unknown message gives its own ID, so a missing translation shows up as its key.
QString TLanguageManager::GetVar(const QString &varName) const { return FLanguage->GetMessage(varName, varName); }

void TLanguageManager::SetVar(const QString &varName, const QString &varValue) {
  FLanguage->SetMessage(varName, varValue);
}

void TLanguageManager::TranslateControl(QObject *parentControl) {
  if (!parentControl)
    return;
  QList<TLanguage *> found;
  const std::function<void(QObject *)> walk = [&](QObject *control) {
    // Inner objects are walked before the object's own TLanguage is taken, so inner languages load
    // first and an outer one can replace their texts. Of several TLanguage children only the first
    // is used.
    for (QObject *child : control->children())
      if (!qobject_cast<TLanguage *>(child))
        walk(child);
    for (QObject *child : control->children())
      if (auto *language = qobject_cast<TLanguage *>(child)) {
        if (!found.contains(language))
          found << language;
        break;
      }
  };
  try {
    walk(parentControl);
    for (TLanguage *language : found) {
      // The names have to be set before each load, since the locale may have changed since the
      // last one.
      SetFileNames(language);
      language->LoadLanguage();
    }
  } catch (const std::exception &) {
    // the form keeps the texts it had
  }
}

void TLanguageManager::UpdateTypeConstants() {
  // The short day names of the language files have no counterpart among the value captions.
  TValueCaptions captions;
  captions.Yes = GetVar(QStringLiteral("Yes"));
  captions.No = GetVar(QStringLiteral("No"));
  // The bound must fit both DayCaptionKeys and captions.Days; change all three together.
  for (int i = 0; i < 9; ++i)
    captions.Days[i] = GetVar(QString::fromLatin1(DayCaptionKeys[i]));
  SetValueCaptions(captions);
}

void TLanguageManager::ChangeLocale(const QString &locale) {
  if (!IsValidLocaleCode(locale))
    return;
  FLocale = locale;
  SetLanguageQLocale(FLocale);
  LoadManagerMessages();
  if (!FDataFolder.isEmpty()) {
    // Only the locale is kept here, in the file that ChooseLocale reads from the data folder at
    // the next start.
    TIniFile32 ini(FDataFolder + QStringLiteral("Language.ini"));
    ini.StringWrite(QStringLiteral("Language"), QStringLiteral("Language"), FLocale);
    ini.SaveToFile();
  }
  // Called last, so the handler already finds the new messages and captions in place.
  if (FLocaleMethod)
    FLocaleMethod(FLocale, true);
}

TLanguageManager &LanguageManager() {
  static TLanguageManager manager;
  return manager;
}

// Before InitLanguageManager has loaded messages this returns the key itself, unless SetVar has
// set a value.
QString LangText(const QString &key) { return LanguageManager().GetVar(key); }

QString LangFormat(const QString &key, const QVariantList &args) { return CheckedFormat(LangText(key), args); }

// For "RUS", 2 gives "RU"; 3 or more gives the whole code.
QString LanguageLocale(int n) { return LanguageManager().Locale().left(n); }

void InitLanguageManager(const QString &languageFolder, const QString &languagePrefix, const QString &dataFolder,
                         TLocaleChangeMethod method) {
  LanguageManager().InitLanguage(languageFolder, languagePrefix, dataFolder, std::move(method));
}
