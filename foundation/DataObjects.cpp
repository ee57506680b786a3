/*
 * Provides the base objects that lists are made of: an identifier, a record of a file's name and
 * time, and a chain of classes from a bare data object up to one with identifier and colours. Text
 * goes in and out through a parser that an object makes on first use. Loading and saving first
 * record the file name in DataFile and then call the parser, which is not passed the name. Along
 * the chain, Read and ReportValue return true once a name is taken, and Write adds its lines after
 * those of the parent class.
 */
#include "foundation/DataObjects.h"

#include "foundation/File_Functions.h"
#include "foundation/IniParser.h"
#include "foundation/Language_Functions.h"
#include "foundation/LineSink.h"
#include "foundation/Text_Functions.h"

// These two values are compared like ordinary identifiers, so an item whose text is "[ALL]" counts
// as the special value.
const TDataID IDAll(QStringLiteral("[ALL]"));
const TDataID IDNone;

// ---------------------------------------------------------------------------------------------
// TDataID

bool TDataID::IsAll() const { return *this == IDAll; }

const TDataID &TDataID::SetAll() {
  *this = IDAll;
  return *this;
}

const TDataID &TDataID::SetNone() {
  *this = IDNone;
  return *this;
}

// True means that the identifier was FromID, even if ToID has the same value.
bool TDataID::Replace(const TDataID &FromID, const TDataID &ToID) {
  if (*this != FromID)
    return false;
  *this = ToID;
  return true;
}

// For display only: the special values appear translated and in brackets, so the result cannot
// serve as an identifier.
QString TDataID::Caption() const {
  if (IsAll())
    return QStringLiteral("[ %1 ]").arg(LangText(QStringLiteral("All")));
  if (IsNone())
    return QStringLiteral("[ %1 ]").arg(LangText(QStringLiteral("None")));
  return *this;
}

// The result says whether the key was this parameter, which lets callers chain readers with ||. An
// empty value is taken as well and overwrites the identifier.
bool ReadParam(TDataID &ID, const QString &Name, const QString &Key, const QString &Value) {
  if (!SameKey(Key, Name))
    return false;
  ID = Value;
  return true;
}

// The names are alternative spellings of one parameter, and the first that fits ends the search.
bool ReadParam(TDataID &ID, const QStringList &Names, const QString &Key, const QString &Value) {
  for (const QString &name : Names)
    if (ReadParam(ID, name, Key, Value))
      return true;
  return false;
}

void WriteParam(const TDataID &ID, TKeyLines SL, const QString &Name) { SL.Add(Name, ID); }

// A value equal to the default leaves no line, so whoever reads the text back must start from the
// same default.
void WriteParam(const TDataID &ID, TKeyLines SL, const QString &Name, const TDataID &Default) {
  if (ID != Default)
    WriteParam(ID, SL, Name);
}

// ---------------------------------------------------------------------------------------------
// TDataFile

void TDataFile::SetFileName(const QString &Name) {
  // The name and its two parts change together, but FileCreateTime keeps its old value until
  // ReadFileCreateTime is called. Assigning Folder directly does not alter the full name.
  FFileName = Name;
  Folder = TFileUtil::GetFolder(Name);
  FileNameOnly = TFileUtil::GetFileName(Name);
}

namespace {

// Without a name the time is 0, so a record with neither name nor time does not count as changed.
TDateTime lastWriteTime(const QString &name) {
  return name.isEmpty() ? 0 : QDateTimeToDateTime(TFileUtil::GetLastWriteTime(name));
}

}  // namespace

bool TDataFile::Exists() const { return !FFileName.isEmpty() && TFileUtil::FileExists(FFileName); }

// FileCreateTime holds the time of the last write, not of the file's creation.
void TDataFile::ReadFileCreateTime() { FileCreateTime = lastWriteTime(FFileName); }

void TDataFile::WriteFileCreateTime() {
  if (!Exists())
    throw EFileNotFoundException(QStringLiteral("File not found: \"%1\"").arg(FFileName));
  TFileUtil::SetLastWriteTime(FFileName, QDateTime::currentDateTime());
  // Read back from the file because a file system may store the time more coarsely than it was
  // given. Keeping the original value could make IsChanged report a change at once.
  ReadFileCreateTime();
}

// Any difference counts, not only a later time, so an older copy put in place of the file is
// noticed too.
bool TDataFile::IsChanged() const { return lastWriteTime(FFileName) != FileCreateTime; }

bool TDataFile::SameFile(const TDataFile &AFile) const {
  return FFileName == AFile.FFileName && FileCreateTime == AFile.FileCreateTime;
}

namespace {

bool isEmptyFile(const TDataFile &File) {
  return File.FileName().isEmpty() && File.FileCreateTime == 0 && File.FileMask.isEmpty() &&
         File.FileNameOnly.isEmpty() && File.Folder.isEmpty();
}

}  // namespace

// Memory is taken only when there is something to store: an empty value leaves an empty slot
// empty. A slot already filled is overwritten even by an empty value and keeps its object.
TDataFileSlot &TDataFileSlot::operator=(const TDataFile &Value) {
  if (FFile)
    *FFile = Value;
  else if (!isEmptyFile(Value))
    FFile = std::make_unique<TDataFile>(Value);
  return *this;
}

// Creates the record on first access, even if the caller only wants to read it.
TDataFile &TDataFileSlot::get() {
  if (!FFile)
    FFile = std::make_unique<TDataFile>();
  return *FFile;
}

const TDataFile &TDataFileSlot::Empty() {
  static const TDataFile empty;
  return empty;
}

// ---------------------------------------------------------------------------------------------
// TAbstractData

std::unique_ptr<TAbstractData> TAbstractData::NewInstance() const { return std::make_unique<TAbstractData>(); }

void TAbstractData::Assign(const TAbstractData &Value) { DataFile.Assign(Value.DataFile); }

void TAbstractData::OnAfterRead(const TTextLines &) {}
void TAbstractData::OnAfterWrite(QStringList &) {}
void TAbstractData::OnBeforeRead(const TTextLines &, bool &) {}
void TAbstractData::OnBeforeWrite(QStringList &) {}
bool TAbstractData::Read(const QString &, const QString &) { return false; }
void TAbstractData::ReadStrings(const TTextLines &) {}
void TAbstractData::Write(QStringList &, bool) {}
void TAbstractData::WriteID(QStringList &, bool) {}

void TAbstractData::WriteTo(TLineSink &Sink, bool AddSection) {
  // A section goes after an empty line when lines come before it: a stand-in for them makes
  // Write see that, and is left out.
  const bool after = AddSection && !Sink.IsEmpty();
  // Write fills a list of its own, so the sink receives nothing if Write throws.
  QStringList lines;
  if (after)
    lines.append(QString());
  Write(lines, AddSection);
  for (qsizetype i = after ? 1 : 0; i < lines.size(); ++i)
    Sink.PutLine(lines[i]);
}

// ---------------------------------------------------------------------------------------------
// TBasicProp

TBasicProp::TBasicProp() = default;

TBasicProp::~TBasicProp() = default;

void TBasicProp::Clear() { Selected = false; }

void TBasicProp::ReadStrings(const TTextLines &SL) { Ini().DataReadStrings(SL); }

void TBasicProp::Write(QStringList &SL, bool AddSection) { Ini().WriteSection(SL, AddSection); }

// A temporary parser runs Setup once, and the three results are kept in the form a parser holds
// them. Objects can then copy them without repeating the setup. The cast gives the null argument
// its pointer type.
TIniSetup::TIniSetup(const QString &ASection, const QStringList &AItemIDs, bool AIgnoreID) {
  TIniParser parser(static_cast<TAbstractData *>(nullptr));
  parser.Setup(ASection, AItemIDs, AIgnoreID);
  Section = parser.Section;
  ItemIDs = parser.ItemIDs;
  IgnoreID = parser.IgnoreID;
}

// The parser is made on first use, not in the constructor, where IniSetup would not yet reach a
// derived class. The class's own set-up comes first, and keys remembered from a list are used only
// if ItemIDs is still empty.
TIniParser &TBasicProp::Ini() {
  if (!FIni) {
    // Must be stored before ApplyIniSetup, which does nothing while there is no parser.
    FIni = std::make_unique<TIniParser>(this);
    ApplyIniSetup();
    if (FListItemIDs) {
      if (FIni->ItemIDs.isEmpty())
        FIni->SetIDs(*FListItemIDs);
      FListItemIDs.reset();
    }
  }
  return *FIni;
}

void TBasicProp::ApplyIniSetup() {
  if (!FIni)
    return;
  if (const TIniSetup *setup = IniSetup()) {
    FIni->Section = setup->Section;
    FIni->ItemIDs = setup->ItemIDs;
    FIni->IgnoreID = setup->IgnoreID;
  }
}

// Before a parser exists, the shared set-up answers, so asking for the keys does not create one.
// Afterwards the parser's own keys count, as they may have been changed.
const QStringList &TBasicProp::IniItemIDs() {
  if (!FIni)
    if (const TIniSetup *setup = IniSetup())
      return setup->ItemIDs;
  return Ini().ItemIDs;
}

bool TBasicProp::IniIgnoreID() {
  if (!FIni)
    if (const TIniSetup *setup = IniSetup())
      return setup->IgnoreID;
  return Ini().IgnoreID;
}

void TBasicProp::TakeListItemIDs(const QStringList &AItemIDs) {
  // A parser not made yet would have no keys; the first list's keys are the ones it gets. A set-up
  // always has keys, so an object with one never takes a list's.
  if (FIni) {
    if (FIni->ItemIDs.isEmpty())
      FIni->SetIDs(AItemIDs);
  } else if (!FListItemIDs && !IniSetup()) {
    FListItemIDs = std::make_unique<QStringList>(AItemIDs);
  }
}

// Copies the file record and the selection. Neither the parser nor keys waiting from a list are
// copied.
void TBasicProp::Assign(const TAbstractData &Value) {
  TAbstractData::Assign(Value);
  if (const auto *prop = dynamic_cast<const TBasicProp *>(&Value))
    Selected = prop->Selected;
}

// A class must override this before SaveToDefaultFile can be used on it, and so before its list
// can be saved with SaveToFolder.
QString TBasicProp::GetDefaultFileName(const QString &) const {
  throw Exception(QStringLiteral("GetDefaultFileName in not defined for ") + ClassName());
}

TColor TBasicProp::GetFontColor() const { return ColorToRGB(clWindowText); }

// An empty name leaves the recorded one in place, which is how LoadFromFolder reads a changed item
// again.
bool TBasicProp::LoadFromFile(const QString &AFileName) {
  SetDataFileName(AFileName);
  return Ini().DataLoadFromFile();
}

bool TBasicProp::LoadFromStrings(const QStringList &AStrings) { return LoadFromLines(TTextLines(AStrings)); }

bool TBasicProp::LoadFromLines(const TTextLines &ALines) { return Ini().DataLoadFromStrings(ALines); }

bool TBasicProp::ReportValue(const QString &VarName, QVariant &, const QString &Prefix) {
  QString name = VarName;
  StripDottedPrefix(name, Prefix);
  return false;
}

bool TBasicProp::LoadFromString(const QString &AString) { return Ini().DataLoadFromString(AString); }

void TBasicProp::SaveToDefaultFile(const QString &AFolder) { SaveToFile(GetDefaultFileName(AFolder)); }

void TBasicProp::SaveToFile(const QString &AFileName) {
  SetDataFileName(AFileName);
  Ini().DataSaveToFile(false);
}

void TBasicProp::SetDataFileName(const QString &AFileName) {
  if (!AFileName.isEmpty())
    DataFile.SetFileName(AFileName);
}

void TBasicProp::AppendToFile(const QString &AFileName) {
  SetDataFileName(AFileName);
  Ini().DataSaveToFile(true);
}

TBasicIDProp &TBasicProp::AsIDProp() {
  auto *id = dynamic_cast<TBasicIDProp *>(this);
  if (!id)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  return *id;
}

// Depends on NewInstance for the class of the copy: a class that does not override it gets an
// object of its parent's class, or an exception if that is no TBasicProp.
std::unique_ptr<TBasicProp> TBasicProp::Clone() const {
  std::unique_ptr<TAbstractData> made = NewInstance();
  auto *prop = dynamic_cast<TBasicProp *>(made.get());
  if (!prop)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  // Both pointers name the same object, so the first has to let go before the second takes over,
  // or it would be deleted twice.
  made.release();
  std::unique_ptr<TBasicProp> copy(prop);
  copy->Assign(*this);
  return copy;
}

TBasicProp &TBasicProp::FromString(const QString &Value) {
  LoadFromString(Value);
  return *this;
}

// An unknown name gives an invalid QVariant, even if ReportValue had already put something into
// value.
QVariant TBasicProp::ReportValueOf(const QString &VarName, const QString &Prefix) {
  QVariant value;
  if (!ReportValue(VarName, value, Prefix))
    return QVariant();
  return value;
}

QString TBasicProp::ToString() { return Ini().DataToString(); }

// ---------------------------------------------------------------------------------------------
// TBasicIDProp

// A light window colour and a dark text colour, as the light theme resolves them.
TBasicIDProp::TBasicIDProp() : Color(ColorToRGB(clWindow)), ColorFont(ColorToRGB(clWindowText)) {}

// Only one step back is remembered: after A, B, C, OldID is B. Read and Clear set FID directly and
// leave OldID alone.
void TBasicIDProp::SetID(const TDataID &Value) {
  OldID = FID;
  FID = Value;
}

void TBasicIDProp::Clear() {
  TBasicProp::Clear();
  FID = IDNone;
  // White and black are the defaults that TColorProp::Write leaves out, so a cleared object writes
  // no colour lines. The constructor takes its colours from the window settings instead.
  Color = TColor(0xFFFFFF);
  ColorFont = clBlack;
}

bool TBasicIDProp::Read(const QString &AParam, const QString &AValue) {
  if (TBasicProp::Read(AParam, AValue))
    return true;
  if (IniIgnoreID())
    return false;
  // Each of the keys sets the same identifier, so if the text contains several, the last one read
  // wins. Write uses only the first key.
  for (const QString &key : IniItemIDs())
    if (SameKey(AParam, key)) {
      FID = AValue;
      return true;
    }
  return false;
}

// Guards the calls of first(), which must not be used on an empty list.
void TBasicIDProp::CheckItemIDs() {
  if (Ini().ItemIDs.isEmpty())
    throw Exception(ClassName() + QStringLiteral("Ini ItemIDs paramters is not set"));
}

// The section comes from the base class and has to precede the identifier line. The keys are
// checked even when IgnoreID then leaves that line out.
void TBasicIDProp::Write(QStringList &SL, bool AddSection) {
  TBasicProp::Write(SL, AddSection);
  CheckItemIDs();
  if (!Ini().IgnoreID)
    WriteParam(FID.get(), SL, Ini().ItemIDs.first());
}

// Unlike Write, this puts out the identifier even if IgnoreID is set.
void TBasicIDProp::WriteID(QStringList &SL, bool) {
  CheckItemIDs();
  WriteParam(FID.get(), SL, Ini().ItemIDs.first());
}

// The class is checked before the first change, so a wrong source leaves this object as it was.
// FID is copied without SetID because OldID is taken from the source.
void TBasicIDProp::Assign(const TAbstractData &Value) {
  const auto *source = dynamic_cast<const TBasicIDProp *>(&Value);
  if (!source)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  TBasicProp::Assign(Value);
  FID = source->FID;
  OldID = source->OldID;
  Color = source->Color;
  ColorFont = source->ColorFont;
}

// The special identifiers stand for no single item, so they report no colour, whatever Color
// holds.
TColor TBasicIDProp::GetColor() const { return FID->IsAll() || FID->IsNone() ? clNone : Color; }

bool TBasicIDProp::ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) {
  QString name = VarName;
  if (!StripDottedPrefix(name, Prefix))
    return false;
  // "ID" works for every object, while the parser's own keys are accepted only if IgnoreID is off.
  bool own = SameKey(name, QStringLiteral("ID"));
  if (!own && !Ini().IgnoreID)
    own = StrSameTextAny(name, Ini().ItemIDs);
  if (own) {
    Value = QString(FID.get());
    return true;
  }
  // The prefix has been stripped already, so an empty one is passed on.
  return TBasicProp::ReportValue(name, Value, QString());
}

// ---------------------------------------------------------------------------------------------
// TColorProp

TColorProp::TColorProp() = default;

const TIniSetup *TColorProp::IniSetup() const {
  // One set-up serves all objects of the class and is built on the first call.
  static const TIniSetup setup(QStringLiteral("[Colors]"), QStringList{QStringLiteral("ID")}, false);
  return &setup;
}

// The chain stops at the first reader that takes the key, so an identifier key has precedence over
// the colours.
bool TColorProp::Read(const QString &AParam, const QString &AValue) {
  return TBasicIDProp::Read(AParam, AValue) || ReadParam(Color, ColorIDParamName, AParam, AValue) ||
         ReadParam(ColorFont, QStringLiteral("FontColor"), AParam, AValue);
}

// Default colours are left out, so text without colour lines restores them only in an object that
// was cleared first.
void TColorProp::Write(QStringList &SL, bool AddSection) {
  TBasicIDProp::Write(SL, AddSection);
  WriteParam(Color, SL, ColorIDParamName, TColor(0xFFFFFF));
  WriteParam(ColorFont, SL, QStringLiteral("FontColor"), clBlack);
}

bool TColorProp::ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) {
  QString name = VarName;
  if (!StripDottedPrefix(name, Prefix))
    return false;
  if (SameKey(name, ColorIDParamName)) {
    // Colours are reported as plain integers, as is the font colour below.
    Value = int(Color);
    return true;
  }
  if (SameKey(name, QStringLiteral("FontColor"))) {
    Value = int(ColorFont);
    return true;
  }
  return TBasicIDProp::ReportValue(name, Value, QString());
}
