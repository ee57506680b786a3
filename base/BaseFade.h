#pragma once

// The fade record (`TBaseFade`, one row of table Fade) and the list of the common fades.

#include "base/BaseData.h"
#include "base/BaseDataList.h"
#include "media/Fade.h"

/// One row of table Fade: a fade preset or a file's personal fade, wrapping a TFade.
class TBaseFade : public TBaseData {
  TALVENOR_DATA_OBJECT(TBaseFade)
public:
  /// The wrapped fade: its simple values (stored form), colour, personal flag and identifier.
  TFade Fade;
  /// Fade.IsPersonal and DBID when the record was last read or prepared for saving.
  bool OldPersonal = false;
  TInteger OldDBID;

  TBaseFade();

  void Clear() override;
  /// Identifier and name of any record; of a fade also its values and the values as last read.
  void Assign(const TAbstractData &Value) override;
  /// The language text of "Default" for the preset "Default", else the name; "*" after it for a
  /// personal fade.
  QString GetCaption() const override;
  void FillFields() override;
  /// Values beyond 32 bits are clamped to the int(11) columns; "Fade_Personal" is 1 or NULL.
  bool FillQuery(TDBQuery &Query) override;
  void ParseDataSet(const TDBQuery &AData) override;

  void StoreOldValues();
  /// The fade's identifier := Name (presets are named by their identifier).
  void ToFade();
  /// Name := the fade's identifier.
  void FromFade();
  /// Name is "Default", letter case included.
  bool IsDefault() const;
  /// The default preset: Name "Default", default values.
  void SetDefault();

  /// The one rule of "Fade_Personal": NULL and 0 mark a common fade (a preset), any other value a
  /// file's own fade. StoredPersonal reads a stored value (NULL read as 0); PersonalCondition
  /// spells the same rule for SQL, true for the personal rows (Personal) or for the common ones,
  /// on Column as the statement names it.
  static bool StoredPersonal(qint64 Stored) { return Stored != 0; }
  static QString PersonalCondition(bool Personal, const QString &Column = QStringLiteral("`Fade_Personal`"));
};

/// The common fades (presets) of the base.
class TBaseFadeList : public TBaseDataList<TBaseFade> {
  TALVENOR_DATA_LIST(TBaseFadeList)
public:
  TBaseFadeList() = default;

  /// The common fades (TBaseFade::PersonalCondition).
  QString GetSelectSQL() const override;
  /// Null for an empty list; else the DBID of the first "Default" in list order, else of the first.
  TInteger GetDefaultFadeID() const;
  /// Rebuilds the program-wide presets (FadeEnvironment().Presets; nothing while there are none)
  /// from copies of the list's fades; a second fade of one name is dropped, and the default preset
  /// is found again or made. Main thread.
  void UpdateCommonFades();
};
