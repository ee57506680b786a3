#pragma once

// The columns of table File and the stored-waveform statement, shared by the file record's and
// the file store's sources; not part of their interface.

#include "base/BaseFile.h"
#include "config/database/Class_DB_Types.h"
#include "foundation/Nullable.h"
#include "media/Fade.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace talvenor::base {

namespace filecol {
inline const QString Id = QStringLiteral("File_Id");
inline const QString Name = QStringLiteral("File_Name");
inline const QString Path = QStringLiteral("File_Path");
inline const QString Time = QStringLiteral("File_Time");
inline const QString UseTime = QStringLiteral("File_UseTime");
inline const QString TypeId = QStringLiteral("Type_Id");
inline const QString CD = QStringLiteral("File_CD");
inline const QString Track = QStringLiteral("File_Track");
inline const QString IntroTime = QStringLiteral("File_Intro_Time");
inline const QString OutroTime = QStringLiteral("File_Outro_Time");
inline const QString FadeId = QStringLiteral("Fade_Id");
inline const QString PartitionId = QStringLiteral("Partition_Id");
inline const QString TempoId = QStringLiteral("Temp_Id");
inline const QString Song = QStringLiteral("File_Song");
inline const QString ArtistId = QStringLiteral("Artist_Id");
inline const QString AlbumId = QStringLiteral("Album_Id");
inline const QString Year = QStringLiteral("File_Year");
inline const QString StyleId = QStringLiteral("Style_Id");
inline const QString MoodId = QStringLiteral("Mood_Id");
inline const QString RateId = QStringLiteral("Rate_Id");
inline const QString InfoId = QStringLiteral("Info_Id");
inline const QString Comment = QStringLiteral("File_Comment");
inline const QString TextFile = QStringLiteral("Text_File");
inline const QString Size = QStringLiteral("File_Size");
inline const QString Duration = QStringLiteral("File_Duration");
inline const QString Channels = QStringLiteral("File_Channels");
inline const QString SampleRate = QStringLiteral("File_Sample_Rate");
inline const QString Bitrate = QStringLiteral("File_Bitrate");
inline const QString ComposerId = QStringLiteral("Composer_Id");
inline const QString TextAuthorId = QStringLiteral("Text_Author_Id");
inline const QString ProducerId = QStringLiteral("Producer_Id");
inline const QString Title = QStringLiteral("File_Title");
inline const QString WaveForm = QStringLiteral("Wave_Form");
inline const QString TrimStart = QStringLiteral("Trim_Start");
inline const QString TrimEnd = QStringLiteral("Trim_End");
inline const QString TimeCreate = QStringLiteral("Time_Create");
inline const QString TimeChange = QStringLiteral("Time_Change");
inline const QString FileTimeChange = QStringLiteral("File_Time_Change");
inline const QString FileTimeCreate = QStringLiteral("File_Time_Create");
}  // namespace filecol

/// Every reference a file row names, with File's column that holds its identifier: the one list
/// that reading a row, saving a file or a group and telling what a save changed all walk, so that
/// a reference added here is read, written and compared everywhere. Calls Each(member, column) in
/// the order the joined row is read.
template <typename F>
void forEachFileReference(F &&Each) {
  Each(&TBaseFile::Partition, filecol::PartitionId);
  Each(&TBaseFile::Artist, filecol::ArtistId);
  Each(&TBaseFile::Album, filecol::AlbumId);
  Each(&TBaseFile::Style, filecol::StyleId);
  Each(&TBaseFile::Mood, filecol::MoodId);
  Each(&TBaseFile::Info, filecol::InfoId);
  Each(&TBaseFile::Rate, filecol::RateId);
  Each(&TBaseFile::Tempo, filecol::TempoId);
  Each(&TBaseFile::FileType, filecol::TypeId);
  Each(&TBaseFile::Composer, filecol::ComposerId);
  Each(&TBaseFile::TextAuthor, filecol::TextAuthorId);
  Each(&TBaseFile::Producer, filecol::ProducerId);
  Each(&TBaseFile::BaseFade, filecol::FadeId);
}

/// The reference whose identifier File's column holds; none for another column.
inline const TBaseData *fileReference(const TBaseFile &File, const QString &Column) {
  const TBaseData *found = nullptr;
  forEachFileReference([&](auto Member, const QString &Own) {
    if (!found && Own == Column)
      found = &(File.*Member);
  });
  return found;
}
inline TBaseData *fileReference(TBaseFile &File, const QString &Column) {
  return const_cast<TBaseData *>(fileReference(std::as_const(File), Column));
}

/// The stored waveform text of the row FileID, run on Query; empty when the row or the value is
/// missing.
QString selectWaveForm(TDBQuery &Query, int FileID);

/// The four marks of a file and their fields.
struct TFileMark {
  TWaveMarkType type;
  TInteger TBaseFile::*field;
};
inline constexpr TFileMark kFileMarks[] = {{wmIntro, &TBaseFile::IntroMs},
                                           {wmOutro, &TBaseFile::OutroMs},
                                           {wmTrimStart, &TBaseFile::TrimStartMs},
                                           {wmTrimEnd, &TBaseFile::TrimEndMs}};

/// The peaks of a fade (inline or cached) as text without compression; false without peaks.
inline bool peaksText(const TFade &AFade, QString &AText) {
  TAudioSamples samples;
  if (!AFade.LoadWaveFormData(samples))
    return false;
  AText = samples.ToString(false);
  return true;
}

/// The int(11) columns of durations: the endless marker (and a null value) is NULL, anything
/// else beyond 32 bits the nearest bound.
inline QVariant durationColumn(const TInt64 &Value) {
  if (Value.IsNull() || Value.AsInt64() == std::numeric_limits<qint64>::max())
    return QVariant();
  return QVariant(qint32(
      std::clamp<qint64>(Value.AsInt64(), std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max())));
}

/// A date-time column's value; NULL for a null value.
inline QVariant timeColumn(const TDTime &Value) {
  return Value.IsNull() ? QVariant() : QVariant(DateTimeToQDateTime(Value.AsDateTime()));
}

/// A file system time as a record value; null for an invalid time (no birth time kept).
inline TDTime fileTime(const QDateTime &ATime) {
  return ATime.isValid() ? TDTime(QDateTimeToDateTime(ATime)) : TDTime();
}

/// The statements a file list read from FileRowsSQL sends for the references of these files
/// (identifiers as the records hold them): the benchmark gives them to the plain tool it measures
/// the read against.
QStringList fileReferenceStatements(const TBaseFileList &Files);

}  // namespace talvenor::base
