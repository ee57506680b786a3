#pragma once

// The program's ini files: every settings and language file is held whole in memory as a line
// buffer, read and written there, and saved in a normalised form (sections sorted, lines sorted,
// one blank line between sections) only when its text differs from the file on disk.
//
// `TIniFile32Common` is the buffer with its typed values and links Qt Core only. `TIniFile32` adds
// the routines that store and restore the state of controls and windows. Those routines take
// widgets, so this header only forward-declares the widget classes and their bodies live in
// foundation/gui/IniFiles32Controls.cpp, built into talvenor_foundation_gui: core code that uses
// `TIniFile32` for plain values never links Qt Widgets, and only GUI code that calls a control
// routine pulls the widget side in.

#include "foundation/ColorUtil.h"
#include "foundation/EnumSet.h"
#include "foundation/Text_Functions.h"
#include "foundation/Exceptions.h"
#include "foundation/TimeUtil.h"
#include "foundation/Values.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <initializer_list>

class QAbstractButton;
class QAbstractSlider;
class QAction;
class QButtonGroup;
class QComboBox;
class QObject;
class QTabWidget;
class QWidget;
class TShape;

/// Parts of a window's state: position, size, or both.
enum TStateOption { soAll, soPosition, soSize };
using TStateOptions = TEnumSet<TStateOption>;

/// A font as ini files store it: face name, size in points, style and colour.
struct TFontData {
  QString Name;
  int Size = 0;
  TFontStyles Style;
  TColor Color = clWindowText;
};

/// Saving an ini file failed after its folder was made (the file is locked or read-only).
TALVENOR_DECLARE_EXCEPTION(EFCreateError, EFileError);

/// One ini file in memory. An instance belongs to one thread at a time.
class TIniFile32Common {
public:
  /// Loads `fileName` when it is not empty; an empty name is an in-memory buffer that is never saved.
  explicit TIniFile32Common(const QString &fileName = {}, TTextEncoding encoding = TTextEncoding::UTF8,
                            bool autoSaveOnDestroy = true);
  /// Saves when automatic saving is on and the buffer changed (errors are swallowed here).
  virtual ~TIniFile32Common();
  TIniFile32Common(const TIniFile32Common &) = delete;
  TIniFile32Common &operator=(const TIniFile32Common &) = delete;

  const QString &FileName() const { return FFileName; }
  /// Saves pending changes under the old name first, then loads the new file; the same name does
  /// nothing, an empty name only forgets the name.
  void SetFileName(const QString &fileName);
  bool Changed() const { return FChanged; }
  void SetChanged(bool value) { FChanged = value; }
  bool AutoSaveOnDestroy() const { return FAutoSaveOnDestroy; }
  void SetAutoSaveOnDestroy(bool value) { FAutoSaveOnDestroy = value; }
  /// The whole buffer, every line ended by CR LF.
  QString Buffer() const;
  /// The file holds secrets (scrambled passwords): it is written readable by its owner only
  /// (mode 0600). Writing a scrambled value through this class turns it on.
  bool Private() const { return FPrivate; }
  void SetPrivate(bool value) { FPrivate = value; }

  void LoadFromFile();
  void LoadFromString(const QString &value);
  /// Normalises the buffer and writes it when its text differs from the file (through a temporary
  /// file and a rename). Raises EFCreateError when the file cannot be written.
  void SaveToFile();
  void SaveToFile(TTextEncoding encoding);
  void SaveIfChanged();
  void Clear();

  bool HasSection(const QString &section) const;
  bool HasKey(const QString &section, const QString &ident) const;
  bool ValueExists(const QString &section, const QString &ident) const { return HasKey(section, ident); }

  /// `ident` may list alternative names joined by "|": the first present one is read.
  QString StringRead(const QString &section, const QString &ident, const QString &defaultValue = {}) const;
  /// Line breaks in the section, key or value are stored as blanks, so a value can never add lines.
  void StringWrite(const QString &section, const QString &ident, const QString &value);

  bool BooleanRead(const QString &section, const QString &ident, bool defaultValue) const;
  void BooleanWrite(const QString &section, const QString &ident, bool value);
  bool BoolRead(const QString &section, const QString &ident, bool defaultValue) const;
  void BoolWrite(const QString &section, const QString &ident, bool value);
  int IntegerRead(const QString &section, const QString &ident, int defaultValue) const;
  void IntegerWrite(const QString &section, const QString &ident, int value);
  double DoubleRead(const QString &section, const QString &ident, double defaultValue) const;
  void DoubleWrite(const QString &section, const QString &ident, double value);
  TDateTime DateRead(const QString &section, const QString &ident, TDateTime defaultValue) const;
  void DateWrite(const QString &section, const QString &ident, TDateTime value);
  TDateTime DateTimeRead(const QString &section, const QString &ident, TDateTime defaultValue) const;
  void DateTimeWrite(const QString &section, const QString &ident, TDateTime value);
  TDateTime TimeRead(const QString &section, const QString &ident, TDateTime defaultValue) const;
  void TimeWrite(const QString &section, const QString &ident, TDateTime value);
  TColor ColorRead(const QString &section, const QString &ident, TColor defaultValue) const;
  void ColorWrite(const QString &section, const QString &ident, TColor value);
  TAlign AlignRead(const QString &section, const QString &ident, TAlign defaultValue) const;
  void AlignWrite(const QString &section, const QString &ident, TAlign value);
  /// Four keys: ident + "Name", "Size", "Style", "Color"; a missing key keeps the font's value.
  void FontRead(const QString &section, const QString &ident, TFontData &font) const;
  void FontWrite(const QString &section, const QString &ident, const TFontData &font);
  /// One value: every line followed by the two characters "\n", a backslash written as "\\".
  /// Reading replaces `lines` only when the key exists.
  void StringsRead(const QString &section, const QString &ident, QStringList &lines) const;
  void StringsWrite(const QString &section, const QString &ident, const QStringList &lines);

  /// Names of all section lines in buffer order, duplicates included.
  QStringList ReadSections() const;
  /// The key of every non-empty line of the section (empty for a line without "=").
  QStringList ReadSectionNames(const QString &section) const;
  /// The value of every non-empty line of the section, without its key.
  QStringList ReadSectionValues(const QString &section) const;
  void DeleteKey(const QString &section, const QString &ident);
  void DeleteSection(const QString &section);
  /// Deletes every section whose name begins with `startsWith` (ignoring case); "" deletes nothing.
  void DeleteSections(const QString &startsWith);
  void CopySection(const QString &fromSection, const QString &toSection);
  void MoveSection(const QString &fromSection, const QString &toSection);
  bool MoveKey(const QString &section, const QString &ident, const QString &newSection, const QString &newIdent,
               bool ifNotExists = false, bool keepOld = false);
  bool CopyKey(const QString &section, const QString &ident, const QString &newSection, const QString &newIdent,
               bool ifNotExists = false) {
    return MoveKey(section, ident, newSection, newIdent, ifNotExists, true);
  }
  bool RenameKey(const QString &section, const QString &ident, const QString &newIdent, const QString &valuePrefix = {},
                 const QString &valueSuffix = {});
  /// Replaces a plain value by its scrambled form (under `newIdent` when given); false when missing.
  bool EncryptKey(const QString &section, const QString &ident, const QString &newIdent = {});

  /// The non-empty texts joined by `delimiter`.
  static QString Merge(std::initializer_list<QString> values, const QString &delimiter);
  static QString Merge(const QStringList &values, const QString &delimiter);

protected:
  /// Index of the header line of `section`, -1 when missing.
  int FindSection(const QString &section) const;
  /// Index after the last line of the section whose header is at `header`.
  int SectionEnd(int header) const;
  /// Index of the first line of the section with exactly the key `ident`, -1 when missing.
  int FindKey(int header, const QString &ident) const;
  void Modified();

private:
  QString FFileName;
  TTextEncoding FEncoding;
  bool FAutoSaveOnDestroy;
  bool FChanged = false;
  bool FPrivate = false;
  QStringList FFileBuffer;
  /// Section key (name without surrounding blanks, upper-cased) -> line of its first header;
  /// rebuilt lazily after any change.
  mutable QHash<QString, int> FLineHash;
  mutable bool FLineHashValid = false;
};

/// The ini file with the control and window state routines (bodies in foundation/gui/, main thread
/// only). Each read takes the control's current state as its default. Controls of the components
/// subsystem are reached through Qt properties, so that this layer needs none of their classes:
/// a spin edit's "Value" (double), a time picker's "Time" (double, days), a record combo box's
/// "SelectedID" (text).
class TIniFile32 : public TIniFile32Common {
public:
  using TIniFile32Common::StringRead;
  using TIniFile32Common::TIniFile32Common;

  /// Stored at 96 dots per inch, read in the control's pixels.
  int IntegerReadDPI(const QString &section, const QString &ident, int defaultValue, const QWidget *control) const;
  void IntegerWriteDPI(const QString &section, const QString &ident, int value, const QWidget *control);

  void CheckRead(const QString &section, const QString &ident, QAbstractButton *check) const;
  void CheckWrite(const QString &section, const QString &ident, const QAbstractButton *check);
  void RadioRead(const QString &section, const QString &ident, QAbstractButton *radio) const {
    CheckRead(section, ident, radio);
  }
  void RadioWrite(const QString &section, const QString &ident, const QAbstractButton *radio) {
    CheckWrite(section, ident, radio);
  }
  void BitBtnDownRead(const QString &section, const QString &ident, QAbstractButton *button) const {
    CheckRead(section, ident, button);
  }
  void BitBtnDownWrite(const QString &section, const QString &ident, const QAbstractButton *button) {
    CheckWrite(section, ident, button);
  }
  void SpeedDownRead(const QString &section, const QString &ident, QAbstractButton *button) const {
    CheckRead(section, ident, button);
  }
  void SpeedDownWrite(const QString &section, const QString &ident, const QAbstractButton *button) {
    CheckWrite(section, ident, button);
  }
  /// After reading, the item's triggered handlers run with the new state.
  void MenuItemRead(const QString &section, const QString &ident, QAction *item) const;
  void MenuItemWrite(const QString &section, const QString &ident, const QAction *item);
  /// A radio group: the index of the checked button among the group's buttons.
  void GroupRead(const QString &section, const QString &ident, QButtonGroup *group) const;
  void GroupWrite(const QString &section, const QString &ident, const QButtonGroup *group);
  void RadioGroupRead(const QString &section, const QString &ident, QButtonGroup *group) const {
    GroupRead(section, ident, group);
  }
  void RadioGroupWrite(const QString &section, const QString &ident, const QButtonGroup *group) {
    GroupWrite(section, ident, group);
  }
  void ComboReadIndex(const QString &section, const QString &ident, QComboBox *combo) const;
  void ComboWriteIndex(const QString &section, const QString &ident, const QComboBox *combo);
  /// A drop-down list selects the item of that text (ignoring case; none when absent); an editable
  /// combo box takes the text.
  void ComboReadText(const QString &section, const QString &ident, QComboBox *combo) const;
  void ComboWriteText(const QString &section, const QString &ident, const QComboBox *combo);
  void DataComboReadID(const QString &section, const QString &ident, QObject *combo) const;
  void DataComboWriteID(const QString &section, const QString &ident, const QObject *combo);
  void TrackBarRead(const QString &section, const QString &ident, QAbstractSlider *trackBar) const;
  void TrackBarWrite(const QString &section, const QString &ident, const QAbstractSlider *trackBar);
  void ShapeRead(const QString &section, const QString &ident, TShape *shape) const;
  void ShapeWrite(const QString &section, const QString &ident, const TShape *shape);
  void SpinRead(const QString &section, const QString &ident, QObject *spin) const;
  void SpinWrite(const QString &section, const QString &ident, const QObject *spin);
  void EditTimeRead(const QString &section, const QString &ident, QObject *picker) const;
  void EditTimeWrite(const QString &section, const QString &ident, const QObject *picker);
  /// State key "Height"/"Width" under `ident`; nothing changes when the key is missing.
  void ControlHeightRead(const QString &section, const QString &ident, QWidget *control) const;
  void ControlHeightWrite(const QString &section, const QString &ident, const QWidget *control);
  void ControlWidthRead(const QString &section, const QString &ident, QWidget *control) const;
  void ControlWidthWrite(const QString &section, const QString &ident, const QWidget *control);
  /// State key "ActivePageIndex", also read under the older "PageIndex"; `defaultValue` without either.
  void ActivePageRead(const QString &section, const QString &ident, QTabWidget *pages, int defaultValue) const;
  void ActivePageWrite(const QString &section, const QString &ident, const QTabWidget *pages);

  /// An edit's text (line edits and button edits; other controls are left alone), made absolute
  /// against `basePath` or unscrambled (`crypt`), never both.
  void EditRead(const QString &section, const QString &ident, QWidget *edit, const QString &defaultValue, bool crypt,
                const QString &basePath) const;
  /// Made relative to `basePath` or scrambled; a scrambled value makes the file owner-only.
  void EditWrite(const QString &section, const QString &ident, const QWidget *edit, bool crypt,
                 const QString &basePath);
  void EditReadCrypt(const QString &section, const QString &ident, QWidget *edit, const QString &defaultValue) const {
    EditRead(section, ident, edit, defaultValue, true, QString());
  }
  void EditWriteCrypt(const QString &section, const QString &ident, const QWidget *edit) {
    EditWrite(section, ident, edit, true, QString());
  }
  void EditReadPath(const QString &section, const QString &ident, QWidget *edit, const QString &basePath,
                    const QString &defaultValue) const {
    EditRead(section, ident, edit, defaultValue, false, basePath);
  }
  void EditWritePath(const QString &section, const QString &ident, const QWidget *edit, const QString &basePath) {
    EditWrite(section, ident, edit, false, basePath);
  }

  /// Position ("Left", "Top"), size at 96 dpi ("Height", "Width"), pin state ("PinPosition") and
  /// window state ("State": 0 normal, 1 minimised, 2 maximised) under `ident`.
  void StateRead(const QString &section, const QString &ident, QWidget *form, TStateOptions options,
                 QWidget *pinPanel = nullptr, QObject *owner = nullptr) const;
  void StateRead(const QString &section, QWidget *form, TStateOptions options, QWidget *pinPanel = nullptr,
                 QObject *owner = nullptr) const {
    StateRead(section, QString(), form, options, pinPanel, owner);
  }
  void StateWrite(const QString &section, const QString &ident, const QWidget *form, TStateOptions options,
                  QWidget *pinPanel = nullptr);
  void StateWrite(const QString &section, const QWidget *form, TStateOptions options, QWidget *pinPanel = nullptr) {
    StateWrite(section, QString(), form, options, pinPanel);
  }

  /// The key under which a state property is stored: `ident` "." `property`, else the older
  /// `ident` "_" `property`; empty when neither exists.
  QString StateKey(const QString &section, const QString &ident, const QString &property) const;

  /// Opens the file when it exists and reads one value; the default otherwise.
  static QString StringRead(const QString &fileName, const QString &section, const QString &ident,
                            const QString &defaultValue);
};
