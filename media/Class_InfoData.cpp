// TInfoData: the record, its texts, the "Info_" keys and the report fields.
#include "media/Class_InfoData.h"

#include "foundation/Exceptions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"
#include "foundation/Text_Compare.h"
#include "foundation/Values.h"

namespace {

// Indexed by TInfoType, so the order must follow the enum; the empty first text belongs to
// infoUnknown.
const char *const kInfoTypeTexts[] = {"", "wav", "mp3", "ogg", "wma", "flac", "m4a"};
// Indexed by TChannelType, with an empty last text for ctUnknown. Read matches these texts in
// stored lists, so a changed one would no longer be recognised there.
const char *const kChannelTexts[] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono", ""};
// Language keys in the same order as the texts, but with no entry for ctUnknown: whoever indexes
// this must rule that value out first.
const char *const kChannelKeys[] = {"Channel_Stereo", "Channel_JointStereo", "Channel_DualChannel", "Channel_Mono"};

// Read and Write share these key names, so renaming one leaves the values already stored under the
// old name unread.
const QString kFileSize = QStringLiteral("Info_FileSize");
const QString kType = QStringLiteral("Info_Type");
const QString kDuration = QStringLiteral("Info_Duration");
const QString kChannels = QStringLiteral("Info_Channels");
const QString kSampleRate = QStringLiteral("Info_SampleRate");
const QString kBitrate = QStringLiteral("Info_Bitrate");
const QString kVersion = QStringLiteral("Info_Version");
const QString kLayer = QStringLiteral("Info_Layer");
const QString kVBR = QStringLiteral("Info_VBR");
const QString kEncoder = QStringLiteral("Info_Encoder");
const QString kVendor = QStringLiteral("Info_Vendor");

}  // namespace

// The range check guards the array access: a value cast from a stray number throws ERangeError
// instead of reading past the table.
QString InfoTypeToString(TInfoType AValue) {
  if (AValue < infoUnknown || AValue > infoM4A)
    throw ERangeError(QStringLiteral("No ToString for TInfoType = %1").arg(int(AValue)));
  return QString::fromLatin1(kInfoTypeTexts[AValue]);
}

// The search starts at infoWav, so an empty text matches no entry and ends as infoUnknown, like
// any unlisted text.
TInfoType InfoTypeFromString(const QString &AText) {
  for (int i = infoWav; i <= infoM4A; ++i)
    if (SameLatin1Key(AText, QLatin1String(kInfoTypeTexts[i])))
      return TInfoType(i);
  return infoUnknown;
}

QString ChannelTypeToString(TChannelType AValue) {
  if (AValue < TChannelType::ctStereo || AValue > TChannelType::ctUnknown)
    throw ERangeError(QStringLiteral("No ToString for TChannelType = %1").arg(int(AValue)));
  return QString::fromLatin1(kChannelTexts[int(AValue)]);
}

TChannelType ChannelTypeFromString(const QString &AText) {
  // Stops before ctUnknown, whose empty text need not be compared: falling through gives the same
  // result.
  for (int i = int(TChannelType::ctStereo); i < int(TChannelType::ctUnknown); ++i)
    if (SameLatin1Key(AText, QLatin1String(kChannelTexts[i])))
      return TChannelType(i);
  return TChannelType::ctUnknown;
}

// Unlike ChannelTypeToString, this gives an empty text for ctUnknown or a value out of range and
// does not throw.
QString GetChannelTypeCaption(TChannelType AValue) {
  if (AValue < TChannelType::ctStereo || AValue >= TChannelType::ctUnknown)
    return {};
  return LangText(QString::fromLatin1(kChannelKeys[int(AValue)]));
}

// Assigning a fresh record resets the file name too, and covers fields added later without a
// change here.
void TInfoData::Clear() { *this = TInfoData(); }

// The extension is lowered first, so "Song.MP3" gives infoMP3, while "Song.aiff" is not in the
// table and gives AOther.
TInfoType InfoTypeOfName(const QString &AFileName, TInfoType AOther) {
  const QString ext = TFileUtil::GetFileExt(AFileName).toLower();
  static const struct {
    const char *ext;
    TInfoType type;
  } kTypes[] = {{".mp3", infoMP3}, {".ogg", infoOGG},   {".wma", infoWMA},
                {".wav", infoWav}, {".flac", infoFlac}, {".m4a", infoM4A}};
  for (const auto &t : kTypes)
    if (ext == QLatin1String(t.ext))
      return t.type;
  return AOther;
}

void TInfoData::SetFileName(const QString &AFileName) {
  FFileName = AFileName;
  // The current type is the fallback, so a name with an unlisted extension keeps the type set
  // before. MP3.Exists and OGG.Exists are not touched here, and Write asks for them before it
  // writes the keys of those formats.
  InfoType = InfoTypeOfName(AFileName, InfoType);
}

// An MP3 at 192 gives "CBR 192 Kbit/s", or "VBR 192 Kbit/s" when the flag is set; other known
// types give the bare rate. A rate of 0 or an unknown type gives an empty text.
QString TInfoData::GetBitRate() const {
  if (Common.BitRate == 0 || InfoType == infoUnknown)
    return {};
  const QString rate = QString::number(Common.BitRate) + QStringLiteral(" Kbit/s");
  if (InfoType == infoMP3)
    return (MP3.VBR ? QStringLiteral("VBR ") : QStringLiteral("CBR ")) + rate;
  return rate;
}

QString TInfoData::GetSampleRate() const {
  return Common.SampleRate == 0 ? QString() : QString::number(Common.SampleRate) + QStringLiteral(" Hz");
}

QString TInfoData::GetHint() const {
  QString hint = FFileName;
  // The separators are added even when a part is empty, so a missing sample rate leaves the line
  // starting with a comma.
  if (InfoType != infoUnknown)
    hint += QStringLiteral("\r\n") + GetSampleRate() + QStringLiteral(", ") + GetChannelsCaption() +
            QStringLiteral(", ") + GetBitRate();
  if (InfoType == infoMP3)
    hint += QStringLiteral("\r\n") + MP3.Version + QStringLiteral(" ") + MP3.Layer + QStringLiteral(" (") +
            MP3.Encoder + QStringLiteral(")");
  return hint;
}

// Returns true when the key was taken. The order of the lines matters: apart from the file size,
// keys are refused until a type is known, from Info_Type or from the file name.
bool TInfoData::Read(const QString &Param, const QString &Value) {
  if (ReadParam(FileSize, kFileSize, Param, Value))
    return true;
  if (SameKey(Param, kType)) {
    // The stored type replaces the one taken from the file name. A text not in the table sets
    // infoUnknown, and the keys that follow are then refused.
    InfoType = InfoTypeFromString(Value);
    MP3.Exists = InfoType == infoMP3;
    OGG.Exists = InfoType == infoOGG;
    return true;
  }
  if (InfoType == infoUnknown)
    return false;
  if (ReadParam(Common.DurationSec, kDuration, Param, Value) ||
      ReadParam(Common.SampleRate, kSampleRate, Param, Value) || ReadParam(Common.BitRate, kBitrate, Param, Value))
    return true;
  if (SameKey(Param, kChannels)) {
    Common.ChannelType = ChannelTypeFromString(Value);
    return true;
  }
  // Format keys count only for their own type: Info_Version in an OGG record returns false.
  if (InfoType == infoMP3)
    return ReadParam(MP3.Version, kVersion, Param, Value) || ReadParam(MP3.Layer, kLayer, Param, Value) ||
           ReadParam(MP3.VBR, kVBR, Param, Value) || ReadParam(MP3.Encoder, kEncoder, Param, Value);
  if (InfoType == infoOGG)
    return ReadParam(OGG.Vendor, kVendor, Param, Value);
  return false;
}

void TInfoData::Write(TKeyLines SL) const {
  // The size comes before the type check because Read accepts it without a type as well.
  WriteParam(FileSize, SL, kFileSize, qint64(0));
  if (InfoType == infoUnknown)
    return;
  // The type must precede the keys below, since Read refuses them while the type is unknown.
  WriteParam(InfoTypeToString(InfoType), SL, kType);
  // Three decimals keep milliseconds: 215.12345 is written as 215.123, which is also what a later
  // read gives.
  WriteParam(FloatRound(Common.DurationSec, 3), SL, kDuration, 0.0);
  // ctUnknown has an empty text, so its key is left out; reading such a record leaves the channel
  // type as it was.
  if (Common.ChannelType != TChannelType::ctUnknown)
    WriteParam(GetChannelsString(), SL, kChannels);
  WriteParam(Common.SampleRate, SL, kSampleRate, 0);
  WriteParam(Common.BitRate, SL, kBitrate, 0);
  // Both the type and the flag are needed, so a record typed by its file name alone writes no MP3
  // details.
  if (InfoType == infoMP3 && MP3.Exists) {
    WriteParam(MP3.Version, SL, kVersion, QString());
    WriteParam(MP3.Layer, SL, kLayer, QString());
    WriteParam(MP3.VBR, SL, kVBR, false);
    WriteParam(MP3.Encoder, SL, kEncoder, QString());
  } else if (InfoType == infoOGG && OGG.Exists) {
    WriteParam(OGG.Vendor, SL, kVendor, QString());
  }
}

// These names must match the ones ReportValue compares, or a listed field would have no value.
void TInfoData::ReportFields(QStringList &Fields, const QString &Prefix) const {
  AddDottedNames(Fields,
                 {QStringLiteral("FileSize"), QStringLiteral("BitRate"), QStringLiteral("DurationSec"),
                  QStringLiteral("Channels"), QStringLiteral("SampleRate"), QStringLiteral("MP3.Exists"),
                  QStringLiteral("MP3.Version"), QStringLiteral("MP3.Layer"), QStringLiteral("MP3.VBR"),
                  QStringLiteral("MP3.Encoder"), QStringLiteral("OGG.Exists"), QStringLiteral("OGG.Vendor")},
                 Prefix);
}

// A name with another prefix or an unknown field returns false and leaves Value as it was.
// FileSizeStr is answered here too, though ReportFields does not list it.
bool TInfoData::ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) const {
  // The prefix is stripped from a copy, as VarName is const.
  QString name = VarName;
  if (!StripDottedPrefix(name, Prefix))
    return false;
  const auto is = [&](const char *key) { return SameKey(name, QString::fromLatin1(key)); };
  if (is("FileSize"))
    Value = FileSize;
  else if (is("FileSizeStr"))
    Value = TFileUtil::SizeToString(FileSize);
  else if (is("BitRate"))
    Value = Common.BitRate;
  else if (is("SampleRate"))
    Value = Common.SampleRate;
  else if (is("DurationSec"))
    Value = Common.DurationSec;
  else if (is("Channels"))
    Value = GetChannelsString();
  else if (is("MP3.Exists"))
    Value = MP3.Exists;
  else if (is("MP3.VBR"))
    Value = MP3.VBR;
  else if (is("MP3.Version"))
    Value = MP3.Version;
  else if (is("MP3.Layer"))
    Value = MP3.Layer;
  else if (is("MP3.Encoder"))
    Value = MP3.Encoder;
  else if (is("OGG.Exists"))
    Value = OGG.Exists;
  else if (is("OGG.Vendor"))
    Value = OGG.Vendor;
  else
    return false;
  return true;
}
