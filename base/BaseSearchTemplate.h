#pragma once

// Search templates: named lists of search conditions that a user keeps, and their file
// (`SearchTemplate.ini` in the user's ini folder):
//
//   [Template]
//   Name=<name>                 line breaks of a name become blanks
//   Param=<field key>           then Operator=, Value= (one line per line of the value; none for
//   Operator=<operator key>     no value), CaseSensitive= (fields that offer it), per condition
//   Value=<text>
//   CaseSensitive=True
//   (empty line)
//
// A line that is "[Template]" after trimming blanks starts a template, in the list and in the
// template alike. Consecutive Value lines of a condition are one value, joined by CR LF; older
// files wrote a value's further lines bare, so a line without "=" after a Value line continues
// the value as well.
//
// Main thread (the data object's list).

#include "base/BaseSearch.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TBaseSearchTemplate {
public:
  /// The conditions, in order.
  TBaseSearchParamList Params;
  QString Name;

  /// The name and copies of the conditions (without their SearchLogic).
  void Assign(const TBaseSearchTemplate &Value);
  /// Reads the template whose "[Template]" line is SL[StartIndex], up to the next such line.
  /// Returns the index of that line (SL.size() at the end).
  qsizetype LoadFromFile(const QStringList &SL, qsizetype StartIndex);
  /// The template's block, its empty last line included.
  void AddData(QStringList &SL) const;

  /// The line starts a template: "[Template]" after trimming blanks.
  static bool IsTemplateLine(const QString &Line);
};

/// The templates in file order (owning).
class TBaseSearchTemplateList {
public:
  TBaseSearchTemplateList() = default;
  TBaseSearchTemplateList(const TBaseSearchTemplateList &) = delete;
  TBaseSearchTemplateList &operator=(const TBaseSearchTemplateList &) = delete;

  int Count() const { return int(FItems.size()); }
  TBaseSearchTemplate *Items(int Index) const { return FItems.at(size_t(Index)).get(); }
  TBaseSearchTemplate *Add();
  void Delete(int Index);
  void Clear() { FItems.clear(); }

  /// Appends the templates of the lines (lines before the first template are ignored).
  void LoadFromStrings(const QStringList &SL);
  void SaveToStrings(QStringList &SL) const;
  /// Appends the file's templates (UTF-8, a BOM skipped, else the system code page). A missing
  /// or empty file adds nothing. False, and LoadFailed() true, when the file exists but cannot be
  /// read.
  bool LoadFromFile(const QString &FileName);
  /// Writes all templates (UTF-8 with a BOM, CR LF), replacing the file whole; creates the folder.
  /// Raises EFileError when it cannot be written.
  void SaveToFile(const QString &FileName) const;
  /// The last LoadFromFile found a file it could not read: saving over it would lose it.
  bool LoadFailed() const { return FLoadFailed; }
  /// Some template's name equals TempName ignoring case.
  bool HasTemplate(const QString &TempName) const;

private:
  std::vector<std::unique_ptr<TBaseSearchTemplate>> FItems;
  bool FLoadFailed = false;
};
