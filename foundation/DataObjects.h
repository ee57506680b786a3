#pragma once

// Data objects: every settings object, catalogue record and list item derives from TAbstractData.
// A data object reads itself one key and value at a time (Read), writes itself as key=value lines
// (Write, a field with a default only when it differs from the default), and takes part in the
// section/ID text format through the parser it owns (TIniParser).
//
// A data class declares itself with TALVENOR_DATA_OBJECT(Class) (its class name for reports and
// errors, and its virtual constructor) and overrides Read/Write/Assign/Clear as needed, calling
// the ancestor first.
//
// None of these classes locks anything: an object is used by one thread at a time.

#include "foundation/Exceptions.h"
#include "foundation/TextLines.h"
#include "foundation/Text_Functions.h"
#include "foundation/Values.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class TIniParser;
class TBasicIDProp;
class TLineSink;

/// An identifier of an identified item is already in an identified list.
TALVENOR_DECLARE_EXCEPTION(EPropDuplicateError, Exception);
/// An object is not of the class an operation needs.
TALVENOR_DECLARE_EXCEPTION(EInvalidCast, Exception);
/// An operation that only descendants implement was called.
TALVENOR_DECLARE_EXCEPTION(EAbstractError, Exception);
/// A file that must exist does not.
TALVENOR_DECLARE_EXCEPTION(EFileNotFoundException, EFileError);

/// Declares the class name and the virtual constructor of a data class (which must be default
/// constructible).
#define TALVENOR_DATA_OBJECT(Class)                                                                 \
public:                                                                                             \
  static QString StaticClassName() { return QStringLiteral(#Class); }                               \
  QString ClassName() const override { return StaticClassName(); }                                  \
  std::unique_ptr<TAbstractData> NewInstance() const override { return std::make_unique<Class>(); } \
                                                                                                    \
private:

// ---------------------------------------------------------------------------------------------

/// The identifier of an identified item: a text. "[ALL]" stands for all items, the empty text for
/// none; comparisons with them are exact (case-sensitive).
class TDataID : public QString {
public:
  using QString::QString;
  TDataID() = default;
  TDataID(const QString &s) : QString(s) {}
  TDataID(QString &&s) : QString(std::move(s)) {}

  bool IsAll() const;
  bool IsNone() const { return isEmpty(); }
  const TDataID &SetAll();
  const TDataID &SetNone();
  /// Becomes ToID when equal to FromID; true when replaced.
  bool Replace(const TDataID &FromID, const TDataID &ToID);
  /// "[ All ]" / "[ None ]" with the translated words for the special identifiers, else itself.
  QString Caption() const;
};

extern const TDataID IDAll;
extern const TDataID IDNone;

/// Takes Value when Key equals Name (ignoring the case of A..Z).
bool ReadParam(TDataID &ID, const QString &Name, const QString &Key, const QString &Value);
bool ReadParam(TDataID &ID, const QStringList &Names, const QString &Key, const QString &Value);
/// Always writes the line, also for the empty identifier.
void WriteParam(const TDataID &ID, TKeyLines SL, const QString &Name);
void WriteParam(const TDataID &ID, TKeyLines SL, const QString &Name, const TDataID &Default);

// ---------------------------------------------------------------------------------------------

/// The file a data object or list was last read from or written to, and its last-write time then.
class TDataFile {
public:
  /// The file's last-write time right after the last read or write.
  TDateTime FileCreateTime = 0;
  /// File mask of a folder-backed list ("*.ini").
  QString FileMask;
  /// The name part of FileName.
  QString FileNameOnly;
  /// The folder part of FileName (ending with "/"); for a folder-backed list the folder itself.
  QString Folder;

  const QString &FileName() const { return FFileName; }
  /// Stores the full name and derives Folder and FileNameOnly.
  void SetFileName(const QString &Name);
  void Assign(const TDataFile &Value) { *this = Value; }
  void Clear() { *this = TDataFile(); }
  bool Exists() const;
  /// FileCreateTime := the file's last-write time (0 when missing).
  void ReadFileCreateTime();
  /// Sets the file's last-write time to now, then reads it back. EFileNotFoundException when the
  /// file does not exist.
  void WriteFileCreateTime();
  /// Someone changed the file since this object last read or wrote it.
  bool IsChanged() const;
  /// Same FileName (exactly) and same FileCreateTime.
  bool SameFile(const TDataFile &AFile) const;

private:
  QString FFileName;
};

/// The DataFile of a data object: a TDataFile made on first change. Most data objects (the rows
/// of a music-base list, a hundred thousand at a time) never have a file of their own, so they
/// hold only a pointer; reading one that has none sees an empty TDataFile. Its fields are reached
/// through "->" (DataFile->Folder); converts to TDataFile where one is asked for.
class TDataFileSlot {
public:
  TDataFileSlot() noexcept = default;
  TDataFileSlot(const TDataFileSlot &Other) { *this = Other; }
  TDataFileSlot &operator=(const TDataFileSlot &Other) {
    if (this != &Other)
      *this = Other.get();
    return *this;
  }
  /// Taking an empty file when none is held keeps none.
  TDataFileSlot &operator=(const TDataFile &Value);

  /// The file, made now when there is none.
  TDataFile &get();
  const TDataFile &get() const { return FFile ? *FFile : Empty(); }
  TDataFile *operator->() { return &get(); }
  const TDataFile *operator->() const { return &get(); }
  operator TDataFile &() { return get(); }
  operator const TDataFile &() const { return get(); }

  const QString &FileName() const { return get().FileName(); }
  void SetFileName(const QString &Name) { get().SetFileName(Name); }
  void Assign(const TDataFile &Value) { *this = Value; }
  void Assign(const TDataFileSlot &Value) { *this = Value; }
  void Clear() { FFile.reset(); }
  bool Exists() const { return get().Exists(); }
  void ReadFileCreateTime() { get().ReadFileCreateTime(); }
  void WriteFileCreateTime() { get().WriteFileCreateTime(); }
  bool IsChanged() const { return get().IsChanged(); }
  bool SameFile(const TDataFile &AFile) const { return get().SameFile(AFile); }

private:
  static const TDataFile &Empty();
  std::unique_ptr<TDataFile> FFile;
};

// ---------------------------------------------------------------------------------------------

/// A text that most data objects leave null (a caption, an identifier that a catalogue row keeps
/// in its key column instead): held out of line, so that a null one costs a pointer, not a whole
/// QString, in each of the hundred thousand rows of a list. Reads as the text (null until a text
/// that is not null is taken; an empty but not null text is kept as such).
template <class T>
class TOutOfLineText {
public:
  TOutOfLineText() noexcept = default;
  TOutOfLineText(const T &Value) { set(Value); }
  TOutOfLineText(const TOutOfLineText &Other) { set(Other.get()); }
  TOutOfLineText(TOutOfLineText &&) noexcept = default;
  TOutOfLineText &operator=(const TOutOfLineText &Other) {
    if (this != &Other)
      set(Other.get());
    return *this;
  }
  TOutOfLineText &operator=(TOutOfLineText &&) noexcept = default;
  TOutOfLineText &operator=(const T &Value) {
    set(Value);
    return *this;
  }
  TOutOfLineText &operator=(T &&Value) {
    set(std::move(Value));
    return *this;
  }
  template <class U>
  requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
           !std::is_same_v<std::remove_cvref_t<U>, TOutOfLineText>) TOutOfLineText &
  operator=(U &&Value) {
    set(T(std::forward<U>(Value)));
    return *this;
  }

  const T &get() const { return FValue ? *FValue : null(); }
  operator const T &() const { return get(); }
  const T *operator->() const { return &get(); }

  friend bool operator==(const TOutOfLineText &A, const TOutOfLineText &B) { return A.get() == B.get(); }
  friend bool operator==(const TOutOfLineText &A, const T &B) { return A.get() == B; }
  friend bool operator==(const TOutOfLineText &A, const char *B) { return A.get() == QString::fromUtf8(B); }

private:
  void set(T Value) {
    if (Value.isNull())
      FValue.reset();
    else if (FValue)
      *FValue = std::move(Value);
    else
      FValue = std::make_unique<T>(std::move(Value));
  }
  static const T &null() {
    static const T value;
    return value;
  }
  std::unique_ptr<T> FValue;
};

// ---------------------------------------------------------------------------------------------

/// Root of every data object.
class TAbstractData {
public:
  TDataFileSlot DataFile;

  TAbstractData() = default;
  virtual ~TAbstractData() = default;
  TAbstractData(const TAbstractData &) = delete;
  TAbstractData &operator=(const TAbstractData &) = delete;

  static QString StaticClassName() { return QStringLiteral("TAbstractData"); }
  virtual QString ClassName() const { return StaticClassName(); }
  /// A new default object of this object's own class.
  virtual std::unique_ptr<TAbstractData> NewInstance() const;

  /// Copies DataFile (descendants copy their fields after calling this).
  virtual void Assign(const TAbstractData &Value);
  virtual void Clear() {}
  /// A fresh object of its own kind for copying, or nothing (lists then use their item factory).
  virtual std::unique_ptr<TAbstractData> New() const { return nullptr; }
  virtual void OnAfterRead(const TTextLines &SL);
  virtual void OnAfterWrite(QStringList &SL);
  /// Setting Loaded takes over the reading of the text.
  virtual void OnBeforeRead(const TTextLines &SL, bool &Loaded);
  virtual void OnBeforeWrite(QStringList &SL);
  virtual void OnCheckAfterRead() {}
  virtual void OnCheckBeforeWrite() {}
  /// Takes one key and value; true when a field took it.
  virtual bool Read(const QString &AParam, const QString &AValue);
  /// Reads the object from lines (its section of them).
  virtual void ReadStrings(const TTextLines &SL);
  virtual bool SameData(const TAbstractData &Data) const { return DataFile.SameFile(Data.DataFile); }
  /// Writes the object's lines (its section line first when AddSection).
  virtual void Write(QStringList &SL, bool AddSection);
  /// The lines Write gives, into a sink. By default through Write; a class written by the
  /// thousand (list items) writes into the sink itself.
  virtual void WriteTo(TLineSink &Sink, bool AddSection);
  /// Writes only the identifying line.
  virtual void WriteID(QStringList &SL, bool AddSection);
};

// ---------------------------------------------------------------------------------------------

/// The section and item keys a data class's parser starts with (made once per class, kept for
/// the program's run): brackets and an empty key list are completed as TIniParser::Setup does.
struct TIniSetup {
  TIniSetup(const QString &ASection, const QStringList &AItemIDs, bool AIgnoreID = false);
  QString Section;
  QStringList ItemIDs;
  bool IgnoreID = false;
};

/// A named item with caption, selection flag and its own text form; root of every settings and
/// catalogue record.
class TBasicProp : public TAbstractData {
  TALVENOR_DATA_OBJECT(TBasicProp)
public:
  /// What GetCaption gives; empty unless a descendant fills it.
  TOutOfLineText<QString> FCaption;
  bool Selected = false;

  TBasicProp();
  ~TBasicProp() override;

  void Clear() override;
  void ReadStrings(const TTextLines &SL) override;
  void Write(QStringList &SL, bool AddSection) override;
  /// The root part, then Selected (the parser and FCaption are not copied).
  void Assign(const TAbstractData &Value) override;

  /// The object's own parser (section, item keys), made here on first use with IniSetup().
  TIniParser &Ini();
  /// A list's item keys for its new item, taken only when the item's parser has none.
  void TakeListItemIDs(const QStringList &AItemIDs);

  virtual QString GetCaption() const { return FCaption; }
  virtual TColor GetColor() const { return TColor(0xFFFFFF); }
  /// The file an item stored on its own goes to; raises unless a class overrides it.
  virtual QString GetDefaultFileName(const QString &AFolder) const;
  /// The normal text colour of the light theme.
  virtual TColor GetFontColor() const;
  /// Fills the defaults of an item the user is about to add.
  virtual void InitNewItem() {}
  /// Lists drop invalid items before writing.
  virtual bool IsValid() const { return true; }
  virtual bool LoadFromFile(const QString &AFileName = QString());
  virtual bool LoadFromStrings(const QStringList &AStrings);
  /// LoadFromStrings of lines seen in place (a list file's decoded text).
  virtual bool LoadFromLines(const TTextLines &ALines);
  /// The value of a report variable. Name is first tested against Prefix: an empty Prefix keeps
  /// it, a name equal to Prefix becomes empty, "Prefix.X" becomes "X", any other name answers
  /// false. A class answers its own variables and otherwise asks its ancestor without prefix.
  virtual bool ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix);
  bool GetReportValue(const QString &VarName, QVariant &Value) { return ReportValue(VarName, Value, QString()); }
  virtual bool LoadFromString(const QString &AString);
  virtual void SaveToDefaultFile(const QString &AFolder);
  /// An empty name keeps the file last used.
  virtual void SaveToFile(const QString &AFileName = QString());
  /// A non-empty name becomes DataFile's file name.
  virtual void SetDataFileName(const QString &AFileName);

  /// Appends the object to its file (a non-empty name becomes the data file name first).
  void AppendToFile(const QString &AFileName = QString());
  /// The object as an identified item; EInvalidCast when it is none.
  TBasicIDProp &AsIDProp();
  /// A new object of the object's own class holding a copy.
  std::unique_ptr<TBasicProp> Clone() const;
  /// Loads the object from one text and gives it back.
  TBasicProp &FromString(const QString &Value);
  TDataFile GetDataFile() const { return DataFile.get(); }
  /// The value of a report variable; an invalid QVariant when no class knows the name.
  QVariant ReportValueOf(const QString &VarName, const QString &Prefix = QString());
  /// The text form with its section line.
  QString ToString();

protected:
  /// The set-up a new parser of this object takes; none by default. A class whose objects come
  /// by the thousand (list items) names a static one here instead of setting up its parser in its
  /// constructor, so an object that is never written on its own never makes a parser.
  virtual const TIniSetup *IniSetup() const { return nullptr; }
  /// A parser already made takes IniSetup() again (a class whose set-up depends on its state).
  void ApplyIniSetup();
  /// The item keys and IgnoreID of the parser, without making one while IniSetup() names them.
  const QStringList &IniItemIDs();
  bool IniIgnoreID();

private:
  // Most records (the rows of a music-base list, thousands at a time) never read or write their
  // text form, so they do not pay for a parser until something asks for it.
  std::unique_ptr<TIniParser> FIni;
  /// Keys a list handed over before the parser was made; the parser takes them when made.
  std::unique_ptr<QStringList> FListItemIDs;
};

/// A TBasicProp with an identifier and colours.
class TBasicIDProp : public TBasicProp {
  TALVENOR_DATA_OBJECT(TBasicIDProp)
public:
  /// The identifier before the last change through SetID.
  TOutOfLineText<TDataID> OldID;
  TColor Color;
  TColor ColorFont;

  TBasicIDProp();

  virtual TDataID GetID() const { return FID.get(); }
  /// OldID := the current identifier, then the new one.
  virtual void SetID(const TDataID &Value);
  TDataID ID() const { return GetID(); }

  void Clear() override;
  bool Read(const QString &AParam, const QString &AValue) override;
  /// The identifier line first (under the first item key), also when empty.
  void Write(QStringList &SL, bool AddSection) override;
  void WriteID(QStringList &SL, bool AddSection) override;
  /// Also ID, OldID, Color and ColorFont; the source must be an identified item (EInvalidCast).
  void Assign(const TAbstractData &Value) override;
  QString GetCaption() const override { return FID->Caption(); }
  /// clNone for the identifiers of all and none.
  TColor GetColor() const override;
  TColor GetFontColor() const override { return ColorFont; }
  bool ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) override;

protected:
  /// Sets the identifier without touching OldID (reading, clearing).
  void SetIDDirect(const TDataID &Value) { FID = Value; }
  /// Raises unless the parser has item keys.
  void CheckItemIDs();

private:
  TOutOfLineText<TDataID> FID;
};

/// An identified item whose colours are part of its stored data.
class TColorProp : public TBasicIDProp {
  TALVENOR_DATA_OBJECT(TColorProp)
public:
  /// The key under which Color is stored and reported.
  QString ColorIDParamName = QStringLiteral("Color");

  TColorProp();
  bool Read(const QString &AParam, const QString &AValue) override;
  void Write(QStringList &SL, bool AddSection) override;
  bool ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) override;

protected:
  const TIniSetup *IniSetup() const override;
};
