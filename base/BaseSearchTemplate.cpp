// Search templates and their file.
#include "base/BaseSearchTemplate.h"

#include "foundation/Text_Functions.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kTemplateLine = QStringLiteral("[Template]");

bool isKey(const QString &Key, const char *Name) { return Key.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0; }

// CR LF goes first so that a pair becomes one blank: "a\r\nb" gives "a b", not two blanks. A break
// left in a name would make the rest of it a line of its own in the file.
QString oneLine(const QString &Text) {
  QString text = Text;
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  text.replace(u'\r', u' ');
  text.replace(u'\n', u' ');
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// One template

bool TBaseSearchTemplate::IsTemplateLine(const QString &Line) {
  // Cheap test first: most lines are not template lines.
  return Line.contains(kTemplateLine) && Line.trimmed() == kTemplateLine;
}

void TBaseSearchTemplate::Assign(const TBaseSearchTemplate &Value) {
  // Params.Assign empties its list before copying, so assigning a template to itself would lose
  // its conditions.
  if (&Value == this)
    return;
  Name = Value.Name;
  Params.Assign(Value.Params);
}

// Conditions are appended to Params, not replaced. The result is always greater than StartIndex,
// which lets the list's loop move forward.
qsizetype TBaseSearchTemplate::LoadFromFile(const QStringList &SL, qsizetype StartIndex) {
  // The condition that receives the keys; null until the first Param line, so condition keys
  // before it are dropped.
  TBaseSearchParam *current = nullptr;
  // The lines of the value being read; it is handed to the condition when another key comes.
  bool inValue = false;
  QStringList valueLines;
  const auto flush = [&] {
    // The key as the condition knows it: a "VaLue" line must not be kept as a line of its own,
    // which the next read would join to the value before it.
    if (inValue && current)
      current->Read(QStringLiteral("Value"), valueLines.join(QStringLiteral("\r\n")));
    inValue = false;
    valueLines.clear();
  };
  qsizetype i = StartIndex + 1;
  for (; i < SL.size(); ++i) {
    const QString &line = SL[i];
    // An empty line does not end a value: the lines after it may still continue it.
    if (line.isEmpty())
      continue;
    if (IsTemplateLine(line))
      break;
    const qsizetype eq = line.indexOf(u'=');
    const QString key = eq < 0 ? line : line.left(eq);
    const QString value = eq < 0 ? QString() : line.mid(eq + 1);
    if (inValue) {
      if (isKey(key, "Value")) {
        valueLines.append(value);
        continue;
      }
      if (eq < 0) {  // an older file's further line of a value, written bare
        valueLines.append(line);
        continue;
      }
      // Must run before the key is handled: a Param line moves current to a new condition, and the
      // value belongs to the old one.
      flush();
    }
    if (key.isEmpty())
      continue;
    if (isKey(key, "Name")) {
      Name = value;
    } else if (isKey(key, "Param")) {
      current = Params.Add();
      current->Read(key, value);
    } else if (current && isKey(key, "Value")) {
      // Only collected here, since the condition takes its value whole: "Value=a" then "Value=b"
      // arrives as one text, "a\r\nb".
      inValue = true;
      valueLines = {value};
    } else if (current) {
      current->Read(key, value);
    }
  }
  // A value that ends the template has no later key to hand it over.
  flush();
  return i;
}

void TBaseSearchTemplate::AddData(QStringList &SL) const {
  SL.append(kTemplateLine);
  SL.append(QStringLiteral("Name=") + oneLine(Name));
  for (int i = 0; i < Params.Count(); ++i)
    Params.Items(i)->AddData(SL);
  SL.append(QString());
}

// ---------------------------------------------------------------------------------------------
// The list

TBaseSearchTemplate *TBaseSearchTemplateList::Add() {
  // Each template has its own allocation, so the returned pointer stays valid as the list grows,
  // until its template is deleted.
  FItems.push_back(std::make_unique<TBaseSearchTemplate>());
  return FItems.back().get();
}

void TBaseSearchTemplateList::Delete(int Index) { FItems.erase(FItems.begin() + Index); }

void TBaseSearchTemplateList::LoadFromStrings(const QStringList &SL) {
  qsizetype i = 0;
  while (i < SL.size() && !TBaseSearchTemplate::IsTemplateLine(SL[i]))
    ++i;
  // SL[i] is a template line here each time, because LoadFromFile stops only at one or at the end.
  while (i < SL.size())
    i = Add()->LoadFromFile(SL, i);
}

void TBaseSearchTemplateList::SaveToStrings(QStringList &SL) const {
  for (const auto &item : FItems)
    item->AddData(SL);
}

bool TBaseSearchTemplateList::LoadFromFile(const QString &FileName) {
  FLoadFailed = false;
  if (FileName.isEmpty() || !QFileInfo::exists(FileName))
    return true;
  // Opened once just to tell an unreadable file from one without templates.
  QFile probe(FileName);
  if (!probe.open(QIODevice::ReadOnly)) {
    FLoadFailed = true;
    return false;
  }
  probe.close();
  QStringList lines;
  StringsLoadFromFile(lines, FileName);
  // Appends, so loading twice without Clear doubles the templates.
  LoadFromStrings(lines);
  return true;
}

void TBaseSearchTemplateList::SaveToFile(const QString &FileName) const {
  QStringList lines;
  SaveToStrings(lines);
  if (!StringsSaveToFile(lines, FileName))
    throw EFileError(QStringLiteral("Cannot create the folder of \"%1\"").arg(FileName));
}

bool TBaseSearchTemplateList::HasTemplate(const QString &TempName) const {
  for (const auto &item : FItems)
    if (item->Name.compare(TempName, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}
