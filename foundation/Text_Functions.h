#pragma once

// Text, string-list and text-file helpers that the rest of the program calls instead of writing
// its own. Positions are zero-based unless said otherwise. A string list is a QStringList.
// All functions are reentrant and may be called from any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

/// The program's line break in texts of lines and in written text files.
inline const QString sLineBreak = QStringLiteral("\r\n");

// ---------------------------------------------------------------------------------------------
// Text helpers

qsizetype StrLength(const QString &s);
QString StrLeft(const QString &s, qsizetype N);
QString StrRight(const QString &s, qsizetype N);
/// From a zero-based position to the end.
QString StrFrom(const QString &s, qsizetype Pos);
QString StrCopy(const QString &s, qsizetype Pos, qsizetype Count);
/// Positions From..To, both included, counted from 1.
QString StrCopyRange(const QString &s, qsizetype From, qsizetype To);
/// Zero-based position of the first occurrence; -1 when absent.
qsizetype StrIndexOf(const QString &s, const QString &Sub);
bool StrContains(const QString &s, const QString &Sub, bool CaseSensitive);
/// False when either text is empty.
bool StrStartsWith(const QString &s, const QString &Prefix, bool IgnoreCase);
/// False when the suffix is empty or longer than the text; case-sensitive unless asked.
bool StrEndsWith(const QString &s, const QString &Suffix, bool IgnoreCase = false);
/// Equal ignoring the case of A..Z only.
bool StrSameText(const QString &a, const QString &b);
bool StrSameTextAny(const QString &a, const QStringList &Texts);
/// The first min(length) characters compared under the user's locale: -1, 0, 1; an empty text
/// sorts before a non-empty one.
int StrComparePrefix(const QString &a, const QString &b, bool IgnoreCase);
QString StrLower(const QString &s);
QString StrUpper(const QString &s);
/// Trims blanks and control characters (code 32 and below) at both ends.
QString StrTrim(const QString &s);
/// Every occurrence, case-sensitive.
QString StrReplace(const QString &s, const QString &Old, const QString &New);
/// Every match of a PCRE pattern; "\1" in Replacement stands for a captured group.
QString StrRegexReplace(const QString &s, const QString &Pattern, const QString &Replacement);
/// Ch + StrUnquote(s, Ch) + Ch: a text is never quoted twice.
QString StrQuote(const QString &s, QChar Ch);
/// Removes one Ch at the start, then one at the end, where present.
QString StrUnquote(const QString &s, QChar Ch);
/// Longer than Max: the first and last Max div 2 characters around "...".
QString StrShorten(const QString &s, qsizetype Max);
/// Without its first three characters ('bfiInfo' gives 'Info'); empty when shorter.
QString StripEnumPrefix(const QString &s);
QString StrJoin(const QStringList &Texts, const QString &Delimiter, bool Escape);
/// Name and Value around the first Delimiter (Value empty without one); true when Name, before
/// trimming and un-escaping, is not empty.
bool SplitNameValue(const QString &Line, const QString &Delimiter, QString &Name, QString &Value, bool Trim,
                    bool Escape);
/// A + "." (unless empty or already ending with "."), then B the same way.
QString DottedPrefix(const QString &a);
QString DottedPrefix(const QString &a, const QString &b);
/// Removes DottedPrefix(Prefix) from the start of Name (ignoring case); see the source.
bool StripDottedPrefix(QString &Name, const QString &Prefix);
/// Compares dotted versions part by part as integers over the shorter length: -1, 0, 1.
int CompareVersions(const QString &a, const QString &b);
/// Length characters: a letter first, then letters (A..X, optionally lower case) and digits.
QString RandomText(int Length, bool AllowLower);
/// To the debug output of the process (stderr through Qt's message handler).
void DebugOutput(const QString &text);
/// Clears the reference first, then frees the object it held.
template <typename T>
void FreeAndNilObject(std::unique_ptr<T> &ref) {
  std::unique_ptr<T> held = std::move(ref);
  held.reset();
}

// ---------------------------------------------------------------------------------------------
// String lists

/// Clears List and fills it with the parts of Text between Delimiters; with Escape a
/// "\" + Delimiter stays inside a part as Delimiter.
void SplitToStrings(QStringList &List, const QString &Text, const QString &Delimiter, bool Trim, bool KeepEmpty,
                    bool Escape);
/// The lines separated by Delimiter; with Escape a Delimiter inside a line is written "\" + Delimiter.
QString StringsJoin(const QStringList &List, const QString &Delimiter, bool Escape);
/// The lines joined by line breaks, without one after the last line.
QString StringsGetText(const QStringList &List);
/// Every line followed by a line break (CR LF).
QString StringsToText(const QStringList &List);
/// The one rule of a section header line in every text of sections the program reads (settings,
/// data texts, list files): the line without its surrounding white space is "[" name "]"; the
/// name is the text between the brackets without its surrounding white space. "[Main] " and
/// "[ main ]" are both the header of section Main.
bool IsSectionLine(QStringView Line);
/// The name of a section line (IsSectionLine).
QStringView SectionNameOf(QStringView Line);
/// A section line whose name is Name (without brackets), ignoring case.
bool IsSectionLineOf(QStringView Line, QStringView Name);

/// Lines of a text: a CR, an LF or both end a line; a final line break adds no empty line.
QStringList StringsFromText(const QString &Text);
bool StringsIsEmpty(const QStringList &List);
/// StrReplace on every line; true when a line changed.
bool StringsReplace(QStringList &List, const QString &Old, const QString &New);
/// Descending order, case-sensitive under the user's locale.
void StringsSortReverse(QStringList &List);
void AddDottedName(QStringList &List, const QString &Name, const QString &Prefix);
void AddDottedNames(QStringList &List, const QStringList &Names, const QString &Prefix);

// ---------------------------------------------------------------------------------------------
// Text files

enum class TTextEncoding { UTF8, UTF16LE, UTF16BE, ANSI };

/// The system code page used for files without a byte-order mark that are not UTF-8
/// (an iconv name; "WINDOWS-1251" unless changed at start).
QByteArray AnsiCodePage();
void SetAnsiCodePage(const QByteArray &name);
QString AnsiToString(const QByteArray &bytes);
QByteArray StringToAnsi(const QString &text);
/// UTF-8 bytes taken from within a text (a line of it), decoded as they are within the whole
/// text: a byte-order mark at their start stays a character, where QString::fromUtf8 drops it.
QString Utf8PartToString(QByteArrayView bytes);
/// A line of encoded text, UTF-8 or (Ansi) the ANSI code page, decoded as it is within the whole
/// text (Utf8PartToString).
QString EncodedLineToString(QByteArrayView Line, bool Ansi);

/// glibc's iconv transliterates ("//TRANSLIT") by the thread's character-type locale, and under the
/// C locale that cron and bare shells give, every "é" becomes "?". While one of these lives, the
/// thread converts under C.UTF-8, whose table makes it "e" whatever the environment.
class TTransliterationScope {
public:
  TTransliterationScope();
  ~TTransliterationScope();
  TTransliterationScope(const TTransliterationScope &) = delete;
  TTransliterationScope &operator=(const TTransliterationScope &) = delete;

private:
  void *FPrevious = nullptr;
};

/// Reads a text file as UTF-8 (a BOM skipped), else by its BOM or the system code page; true
/// when at least one line was read. Never raises.
bool StringsLoadFromFile(QStringList &List, const QString &FileName);
/// Writes the lines, each followed by CR LF, creating the folder; UTF-8 files begin with a BOM.
/// False when the folder cannot be created; raises EFileError when writing fails.
bool StringsSaveToFile(const QStringList &List, const QString &FileName, TTextEncoding Encoding = TTextEncoding::UTF8);
/// Appends the lines (no BOM) to an existing file, else saves a new one; false on any error.
bool StringsAppendToFile(const QStringList &List, const QString &FileName,
                         TTextEncoding Encoding = TTextEncoding::UTF8);
/// The lines of the file, each followed by a line break; empty when nothing was loaded.
QString LoadTextFromFile(const QString &FileName);
bool SaveTextToFile(const QString &FileName, const QString &Text, TTextEncoding Encoding = TTextEncoding::UTF8);
