#pragma once

// Languages: message texts by key (`LangText`, `LangFormat`) and the `TLanguage` component that
// translates a form's properties by object name. Language files are ini files ("<prefix><CODE>.lng"
// and "Common<CODE>.lng" in the language folder; `Language.ini` names the chosen locale).
//
// The core here works on QObjects only. How a property name of the language files ("Caption",
// "Hint", "Items", ...) reaches a widget is told by a `TLanguagePropertyBridge` that the GUI layer
// installs (foundation/gui/Language_Forms.h); without it, plain Qt properties of the same meaning
// are set.

#include "foundation/CheckedFormat.h"
#include "foundation/IniFiles32.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

/// One available language: display name and three-letter code.
struct TLocale {
  QString Name;
  QString Locale;
  bool IsValid() const { return !Name.isEmpty() && !Locale.isEmpty(); }
};
using TLocales = QList<TLocale>;

/// One message: key and text.
struct TMessageValue {
  QString ID;
  QString Value;
};

/// Messages by key; keys are found in any letter case.
class TMessageValues {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const TMessageValue &Item(int index) const { return FItems.at(index); }
  /// Null when the key is missing.
  const TMessageValue *Find(const QString &id) const;
  /// Sets the text of the key, adding it when new.
  void Set(const QString &id, const QString &value);
  /// Sorts by key with an ordinal comparison.
  void SortByValue();
  void Clear();

private:
  void Rehash();
  QList<TMessageValue> FItems;
  QHash<QString, int> FIndex;  // lower-cased key -> position
};

/// Reaches the widget side of a property named in a language file. Installed once by the GUI layer.
class TLanguagePropertyBridge {
public:
  virtual ~TLanguagePropertyBridge() = default;
  /// Sets `property` of `target` from `value` (list properties as ";"-separated items); false when
  /// the target has no such property.
  virtual bool SetProperty(QObject *target, const QString &property, const QString &value) = 0;
  /// The current text of a text property, empty otherwise.
  virtual QString GetText(QObject *target, const QString &property) = 0;
  /// The target has a property of that name that a language file may set.
  virtual bool HasProperty(QObject *target, const QString &property) = 0;
  /// The translatable properties of `target` as (property name, text; lists joined by ";").
  virtual QList<std::pair<QString, QString>> TextProperties(QObject *target) = 0;
};
/// Installs the bridge (not owned; lives for the whole run). Null restores plain Qt properties.
void SetLanguagePropertyBridge(TLanguagePropertyBridge *bridge);
/// The plain Qt property standing for a language file's property name ("Caption" -> title, text or
/// windowTitle; "Hint" -> toolTip; otherwise the name itself): set, read, present.
bool SetPlainLanguageProperty(QObject *target, const QString &property, const QString &value);
QString PlainLanguageText(QObject *target, const QString &property);
bool HasPlainLanguageProperty(QObject *target, const QString &property);

/// The translation component of a form, or, without owner, the holder of the program's messages.
/// Main thread only, except `GetMessage`, which any thread may call.
class TLanguage : public QObject {
  Q_OBJECT
public:
  /// `owner` is the form (or frame) it translates; it becomes the QObject parent.
  explicit TLanguage(QObject *owner = nullptr);
  ~TLanguage() override;

  QString Section;
  QString MessagesSection = QStringLiteral("Messages");
  QString CommonFile, DefaultCommonFile, LanguageFile, DefaultLanguageFile;
  QString SavedLanguageName;
  QString SavedLocale = QStringLiteral("RUS");
  QString HelpFile;
  /// Component names, or component "." property, never translated (ignoring case).
  QStringList IngnoreList;
  bool CreateBackupSection = true;
  bool SaveRussianOnly = true;
  TTextEncoding Encoding = TTextEncoding::UTF8;

  std::function<void(TLanguage *)> OnBeforeLoadLanguage, OnAfterLoadLanguage;
  /// Called before a property is set; may change the new value.
  std::function<void(TLanguage *sender, QObject *component, const QString &propertyName, const QString &oldValue,
                     QString &newValue)>
      OnLoadLanguage;

  QObject *Owner() const { return parent(); }
  void LoadLanguage();
  /// Like LoadLanguage, but sets nothing: lines that would not apply are dropped from the cached files.
  void TestLanguage();
  void LoadMessages(bool isTestMode);
  void LoadProperties(const QString &languageFile, bool isTestMode);
  void LoadMainSettings(const QString &languageFile);
  QString GetMessage(const QString &id, const QString &defaultValue) const;
  void SetMessage(const QString &id, const QString &value);
  /// Lines of key, "=" and text.
  QStringList MessagesStrings() const;
  /// Adds the lines (key=text) whose keys are not present yet.
  void AddMessagesStrings(const QStringList &lines);
  QString GetHelpFileName() const;
  void SaveLanguage();
  void SaveMessages(bool clearSection);
  void SaveProperties();

private:
  void Load(bool isTestMode);
  void LoadMessagesOf(const QString &fileName, bool isTestMode);

  TMessageValues FMessages;
  mutable QReadWriteLock FMessagesLock;
  /// When and from which files this component was last loaded (the one-second guard).
  QDateTime FLastLoad;
  QStringList FLastFiles;
};

/// The language files opened so far, each kept (never written back) for the whole run. Main thread.
class TLanguageCache {
public:
  TIniFile32 *GetIniFile(const QString &fileName, TTextEncoding encoding);
  void Clear();

private:
  QHash<QString, std::shared_ptr<TIniFile32>> FFiles;
};
TLanguageCache &LanguageCache();

/// Called with the new locale code and whether the user chose it.
using TLocaleChangeMethod = std::function<void(const QString &newLocale, bool changeByUser)>;

/// The program's languages: folder, prefix, current locale, available locales and the messages.
/// Main thread only, except `GetVar`.
class TLanguageManager {
public:
  TLanguageManager();
  ~TLanguageManager();

  void InitLanguage(const QString &languageFolder, const QString &languagePrefix, const QString &dataFolder,
                    TLocaleChangeMethod method);
  QString GetVar(const QString &varName) const;
  void SetVar(const QString &varName, const QString &varValue);
  /// Sets the four file names of `language` for the current locale.
  void SetFileNames(TLanguage *language) const;
  /// Loads every `TLanguage` in the object tree under `parentControl`, children first.
  void TranslateControl(QObject *parentControl);
  /// Replaces the captions of the value text forms by their translations.
  void UpdateTypeConstants();
  /// Makes `locale` current: reloads the messages, stores the choice in the data folder's
  /// Language.ini and tells the locale callback (the user chose it). Forms are translated by the caller.
  void ChangeLocale(const QString &locale);

  const QString &Locale() const { return FLocale; }
  const TLocales &Locales() const { return FLocales; }
  const QString &LanguageFolder() const { return FLanguageFolder; }
  const QString &LanguagePrefix() const { return FLanguagePrefix; }
  const QString &DataFolder() const { return FDataFolder; }
  TLanguage *Messages() const { return FLanguage.get(); }
  /// The menu under which the language menu is built (not owned; cleared when it is destroyed).
  QPointer<QObject> LanguageMenu;

private:
  void ListLocales();
  void ChooseLocale();
  void LoadManagerMessages();

  QString FDataFolder;
  std::unique_ptr<TLanguage> FLanguage;
  QString FLanguageFolder;
  QString FLanguagePrefix;
  QString FLocale = QStringLiteral("RUS");
  TLocaleChangeMethod FLocaleMethod;
  TLocales FLocales;
};

/// The single manager, made on first use.
TLanguageManager &LanguageManager();
/// The message of `key`; the key itself when there is none. Any thread.
QString LangText(const QString &key);
/// `LangText` of `key` formatted by `CheckedFormat`; raises EConvertError when the text's
/// specifiers do not fit the arguments.
QString LangFormat(const QString &key, const QVariantList &args);
namespace language_detail {
inline QVariant toVariant(const char *text) { return QString::fromUtf8(text); }
inline QVariant toVariant(const QString &text) { return text; }
template <typename T>
QVariant toVariant(const T &value) {
  return QVariant::fromValue(value);
}
}  // namespace language_detail
template <typename... Args>
QString LangFormat(const QString &key, const Args &...args) {
  return LangFormat(key, QVariantList{language_detail::toVariant(args)...});
}
/// The first `n` characters of the current locale code.
QString LanguageLocale(int n);
void InitLanguageManager(const QString &languageFolder, const QString &languagePrefix, const QString &dataFolder,
                         TLocaleChangeMethod method = {});
/// True for a usable locale code: exactly three ASCII letters (it becomes part of file names).
bool IsValidLocaleCode(const QString &code);
