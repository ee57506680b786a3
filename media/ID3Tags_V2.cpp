/*
 * Parses an ID3v2 tag of version 2.2 to 2.4 into a list of owned frames, offers lookups and edits
 * on that list, and serializes it again. Reading fetches the tag's bytes from a file, checks the
 * header, and then consumes frames until the body ends or padding begins. Getters and setters find
 * their frame through a few shared searches by ID, type, description or language, and setters
 * create, change or delete it. The major version set by reading selects the frame IDs for later
 * lookups and new frames. Edits stay in memory until WriteToFile hands the tag to RewriteID3Tags,
 * which also does the removal.
 */
#include "media/ID3Tags.h"

#include "media/Class_TagData.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// The owner given to a rating or play counter frame that is created when the caller passed "*" and
// no frame exists yet.
const QString kDefaultEmail = QStringLiteral("talvenor@localhost");

// Joins four bytes of seven bits each, ignoring the top bit: 00 00 02 01 gives 2 * 128 + 1 = 257.
// The caller must make sure that four bytes exist from AAt on.
quint32 syncsafe(const QByteArray &ABytes, int AAt) {
  quint32 size = 0;
  for (int i = 0; i < 4; ++i)
    size = (size << 7) | (quint8(ABytes[AAt + i]) & 0x7F);
  return size;
}

bool matchesAny(const QString &AKey, const QString &AValue) {
  return AKey == QLatin1String("*") || AKey.isEmpty() || AKey == AValue;
}

}  // namespace

TID3v2Tag::TID3v2Tag() = default;
TID3v2Tag::~TID3v2Tag() = default;

// Back to an empty 2.3 tag that may be padded. The caller's options, LastError and fFilename are
// kept, so reading can start with a Clear without losing the code page settings.
void TID3v2Tag::Clear() {
  Frames.clear();
  fExists = false;
  fMajor = 3;
  fMinor = 0;
  fFlgUnsynch = fFlgCompression = fFlgExtended = fFlgExperimental = fFlgFooterPresent = fFlgUnknown = false;
  fPaddingSize = fTagSize = fDataSize = 0;
  fUsePadding = true;
}

quint8 TID3v2Tag::ReadFromBytes(const QByteArray &AData, qint64 AFileSize) {
  Clear();
  if (AData.size() < 10 || !AData.startsWith("ID3"))
    return ID3_NoTag;
  const int major = quint8(AData[3]);
  if (major < 2 || major > 4)
    return ID3_BadVersion;
  // Set before the size and compression checks, so a damaged or compressed tag still counts as
  // existing although the read returns an error.
  fExists = true;
  fMajor = major;
  fMinor = quint8(AData[4]);
  const quint8 flags = quint8(AData[5]);
  // The meaning of the flag bits depends on the version: 0x40 is compression in 2.2 but an
  // extended header from 2.3 on, and only 2.4 has a footer.
  fFlgUnsynch = flags & 0x80;
  if (major == 2) {
    fFlgCompression = flags & 0x40;
    fFlgUnknown = flags & 0x3F;
  } else {
    fFlgExtended = flags & 0x40;
    fFlgExperimental = flags & 0x20;
    fFlgFooterPresent = major == 4 && (flags & 0x10);
    fFlgUnknown = flags & (major == 4 ? 0x0F : 0x1F);
  }
  // The size field leaves out the 10-byte header and the footer. A stored 257 makes a tag of 267
  // bytes, or 277 with a footer.
  fTagSize = qint64(syncsafe(AData, 6)) + 10 + (fFlgFooterPresent ? 10 : 0);
  // A tag larger than the file (or than the bytes given) is damaged: nothing is allocated for it.
  if (fTagSize > AFileSize || fTagSize > AData.size())
    return ID3_ReadError;
  if (fFlgCompression)
    return ID3_Compressed;
  // Frames and padding end before the footer, which must not be parsed as a frame.
  const qint64 bodyEnd = fTagSize - (fFlgFooterPresent ? 10 : 0);
  try {
    TByteReader header(AData.constData() + 10, bodyEnd - 10);
    if (fFlgExtended) {
      const QByteArray ext = header.Read(6);
      // Six bytes are already consumed. In 2.4 the size counts the whole extended header, so 6
      // leaves nothing to skip; in 2.3 it leaves out its own four bytes, so 6 means ten in total
      // and four more to skip, which is 6 - 2.
      if (major == 4)
        header.Skip(qint64(syncsafe(ext, 0)) - 6);
      else
        header.Skip(
            qint64(quint32(quint8(ext[0])) << 24 | quint8(ext[1]) << 16 | quint8(ext[2]) << 8 | quint8(ext[3])) - 2);
    }
    QByteArray body = AData.mid(10 + header.Pos(), bodyEnd - 10 - header.Pos());
    // Up to 2.3 unsynchronisation covers the frames as a whole and has to be undone before frame
    // sizes are used. In 2.4 it belongs to the single frames, so the body is left as it is.
    if (fFlgUnsynch && major < 4)
      body = TID3v2Frame::Resync(body);
    TByteReader reader(body);
    const int idLength = major == 2 ? 3 : 4;
    // Becomes true again only when padding is found. A tag that was read without padding is
    // therefore also written without it, see PaddingFor.
    fUsePadding = false;
    while (reader.Left() > 0) {
      if (reader.Left() < idLength || !ValidFrameID(QByteArray(body.constData() + reader.Pos(), idLength), major)) {
        // Padding is zero bytes; anything else is a block this code does not understand.
        for (qsizetype i = reader.Pos(); i < body.size(); ++i)
          if (body[i] != 0) {
            LastError = QStringLiteral("The ID3v2 tag holds bytes that are neither a frame nor padding");
            return ID3_OtherError;
          }
        fPaddingSize = reader.Left();
        fUsePadding = true;
        break;
      }
      const QByteArray id = reader.Read(idLength);
      auto frame = std::make_unique<TID3v2Frame>(id, major);
      // The options are set before the frame reads its content, so they are in place for any
      // decoding. Changing them on the tag later does not reach frames that already exist.
      frame->fAlwaysWriteUnicode = fAlwaysWriteUnicode;
      frame->fAutoCorrectCodepage = fAutoCorrectCodepage;
      frame->fCharCode = fCharCode;
      frame->ReadFromStream(reader);
      Frames.push_back(std::move(frame));
    }
  } catch (const EID3ReadError &) {
    // Frames read before the failure stay in the list, so the result code has to be checked before
    // the tag is used.
    return ID3_ReadError;
  } catch (const std::exception &e) {
    LastError = QString::fromUtf8(e.what());
    return ID3_OtherError;
  }
  return ID3_OK;
}

quint8 TID3v2Tag::ReadFromFile(const QString &AFileName) {
  LastError.clear();
  Clear();
  fFilename = AFileName;
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    return file.exists() ? ID3_OpenReadFailed : ID3_FileMissing;
  return ReadFromFile(file, AFileName);
}

quint8 TID3v2Tag::ReadFromFile(QIODevice &AFile, const QString &AFileName) {
  LastError.clear();
  Clear();
  fFilename = AFileName;
  if (!AFile.seek(0))
    return ID3_NoTag;
  const QByteArray header = AFile.read(10);
  if (header.size() < 10 || !header.startsWith("ID3"))
    return ID3_NoTag;
  // Header and footer are both counted before it is known whether there is a footer. Without one,
  // up to ten bytes after the tag are read too, and ReadFromBytes ignores them because it goes by
  // its own tag size.
  const qint64 size = qint64(syncsafe(header, 6)) + 20;
  AFile.seek(0);
  // At most the tag with a footer; never more than the file holds.
  const qint64 fileSize = AFile.size();
  const QByteArray data = AFile.read(qMin(size, fileSize));
  return ReadFromBytes(data, fileSize);
}

// Changes the tag when it has no frames: a title of one space is added so that at least one frame
// is written.
QByteArray TID3v2Tag::BuildData() {
  if (Frames.empty())
    NewFrame(FrameIDString(IDv2_TITEL, fMajor))->SetText(QStringLiteral(" "));
  QByteArray data("ID3");
  data += char(fMajor);
  data += char(fMinor);
  // Of the header flags only unsynchronisation is carried over. No extended header and no footer
  // are written, so their bits have to stay clear.
  data += char(fFlgUnsynch ? 0x80 : 0);
  data += QByteArray(4, '\0');
  QByteArray frames;
  for (const auto &frame : Frames) {
    // Mirrors reading: in 2.4 each frame is unsynchronised by itself, in older versions the joined
    // frames are treated in one go.
    if (fFlgUnsynch && fMajor == 4)
      frame->WriteUnsyncedToStream(frames);
    else
      frame->WriteToStream(frames);
  }
  data += fFlgUnsynch && fMajor < 4 ? TID3v2Frame::Unsync(frames) : frames;
  fDataSize = data.size();
  return data;
}

qint64 TID3v2Tag::PaddingFor(qint64 ADataSize, qint64 AOldSize, qint64 ARestSize, bool ARestEndsWithID3v1,
                             qint64 AClusterSize) const {
  // The old space is reused only when it exceeds the new data by more than 30 bytes: 1000 bytes of
  // data fit an old tag of 1031 but not one of 1030.
  if (fUsePadding && AOldSize > ADataSize + 30)
    return -1;
  if (!fUsePadding)
    return 0;
  const qint64 cluster = AClusterSize > 0 ? AClusterSize : 2048;
  // Without an ID3v1 block its 128 bytes are counted in advance, so the sum already has room for
  // one. With 1000 bytes of data, 3000 bytes of rest and clusters of 2048, the total is 4128,
  // which is 32 over two clusters; 2016 bytes of padding bring it to 6144. An exact multiple gets
  // a whole cluster of padding.
  const qint64 total = ADataSize + ARestSize + (ARestEndsWithID3v1 ? 0 : 128);
  return cluster - total % cluster;
}

quint8 TID3v2Tag::WriteToFile(const QString &AFileName) {
  LastError.clear();
  return RewriteID3Tags(AFileName, this, TID3Change::Write, nullptr, TID3Change::Keep, LastError);
}

quint8 TID3v2Tag::RemoveFromFile(const QString &AFileName) {
  LastError.clear();
  return RewriteID3Tags(AFileName, this, TID3Change::Remove, nullptr, TID3Change::Keep, LastError);
}

// ---------------------------------------------------------------------------------------------
// Frames and properties

TID3v2Frame *TID3v2Tag::NewFrame(const QByteArray &AID) {
  auto frame = std::make_unique<TID3v2Frame>(AID, fMajor);
  frame->fAlwaysWriteUnicode = fAlwaysWriteUnicode;
  frame->fAutoCorrectCodepage = fAutoCorrectCodepage;
  frame->fCharCode = fCharCode;
  Frames.push_back(std::move(frame));
  return Frames.back().get();
}

TID3v2Frame *TID3v2Tag::AddFrame(TFrameIDs AID) { return NewFrame(FrameIDString(AID, fMajor)); }

// Destroys the frame, so pointers to it from the getters or searches are dead afterwards. A
// pointer that is not in the list is ignored.
void TID3v2Tag::DeleteFrame(TID3v2Frame *AFrame) {
  for (auto it = Frames.begin(); it != Frames.end(); ++it)
    if (it->get() == AFrame) {
      Frames.erase(it);
      return;
    }
}

// Compares the ID for the current version and returns the first match, so further frames with the
// same ID are not seen. The URL methods use it as well.
TID3v2Frame *TID3v2Tag::FindText(TFrameIDs AID) const {
  const QByteArray id = FrameIDString(AID, fMajor);
  for (const auto &frame : Frames)
    if (frame->IDString() == id)
      return frame.get();
  return nullptr;
}

QString TID3v2Tag::GetText(TFrameIDs AID) const {
  const TID3v2Frame *frame = FindText(AID);
  return frame ? frame->GetText() : QString();
}

void TID3v2Tag::SetText(TFrameIDs AID, const QString &AText) {
  const QByteArray id = FrameIDString(AID, fMajor);
  // An ID that is not a text frame in this version is ignored without a message.
  if (id.size() < 3 || !id.startsWith('T') || id.startsWith("---"))
    return;
  const QString text = TrimTagText(AText);
  TID3v2Frame *frame = FindText(AID);
  if (text.isEmpty()) {
    if (frame)
      DeleteFrame(frame);
    return;
  }
  // An unchanged value leaves the frame as it stood in the file.
  if (frame && frame->GetText() == text)
    return;
  (frame ? frame : NewFrame(id))->SetText(text);
}

QString TID3v2Tag::GetURL(TFrameIDs AID) const {
  const TID3v2Frame *frame = FindText(AID);
  return frame ? frame->GetURL() : QString();
}

void TID3v2Tag::SetURL(TFrameIDs AID, const QString &AURL) {
  const QByteArray id = FrameIDString(AID, fMajor);
  // As in SetText, an ID that does not name a URL frame in this version is ignored.
  if (!id.startsWith('W') || id.startsWith("---"))
    return;
  TID3v2Frame *frame = FindText(AID);
  if (AURL.isEmpty()) {
    if (frame)
      DeleteFrame(frame);
    return;
  }
  if (frame && frame->GetURL() == AURL)
    return;
  (frame ? frame : NewFrame(id))->SetURL(AURL);
}

// The language may be "*" or empty to match any, but the description has to be equal: "*" is no
// wildcard there, and an empty one finds only frames without a description.
TID3v2Frame *TID3v2Tag::FindCommentLike(TID3v2FrameTypes AType, const QString &ALanguage,
                                        const QString &ADescription) const {
  for (const auto &frame : Frames) {
    if (frame->GetFrameType() != AType)
      continue;
    QString language, description, text;
    frame->GetCommentsLyrics(language, description, text);
    if (matchesAny(ALanguage, language) && description == ADescription)
      return frame.get();
  }
  return nullptr;
}

void TID3v2Tag::SetCommentLike(TID3v2FrameTypes AType, TFrameIDs AID, const QString &ALanguage,
                               const QString &ADescription, const QString &AText) {
  TID3v2Frame *frame = FindCommentLike(AType, ALanguage, ADescription);
  const QString text = TrimTagText(AText);
  if (text.isEmpty()) {
    if (frame)
      DeleteFrame(frame);
    return;
  }
  // A new frame needs a three-character language, so "*", an empty string or any other length
  // becomes "eng".
  QString language = ALanguage.size() == 3 ? ALanguage : QStringLiteral("eng");
  if (frame) {
    QString oldLanguage, description, oldText;
    frame->GetCommentsLyrics(oldLanguage, description, oldText);
    if (oldText == text)
      return;
    // A wildcard search must not relabel the frame it found: new text for a "deu" comment set
    // through "*" stays "deu".
    if (ALanguage == QLatin1String("*") || ALanguage.isEmpty())
      language = oldLanguage.size() == 3 ? oldLanguage : QStringLiteral("eng");
  } else {
    frame = AddFrame(AID);
  }
  frame->SetCommentsLyrics(language, ADescription, text);
}

QString TID3v2Tag::GetExtendedComment(const QString &ALanguage, const QString &ADescription) const {
  const TID3v2Frame *frame = FindCommentLike(FT_CommentFrame, ALanguage, ADescription);
  QString language, description, text;
  if (frame)
    frame->GetCommentsLyrics(language, description, text);
  return text;
}

void TID3v2Tag::SetExtendedComment(const QString &ALanguage, const QString &ADescription, const QString &AText) {
  SetCommentLike(FT_CommentFrame, IDv2_COMMENT, ALanguage, ADescription, AText);
}

QString TID3v2Tag::GetLyrics(const QString &ALanguage, const QString &ADescription) const {
  const TID3v2Frame *frame = FindCommentLike(FT_LyricFrame, ALanguage, ADescription);
  QString language, description, text;
  if (frame)
    frame->GetCommentsLyrics(language, description, text);
  return text;
}

void TID3v2Tag::SetLyrics(const QString &ALanguage, const QString &ADescription, const QString &AText) {
  SetCommentLike(FT_LyricFrame, IDv2_LYRICS, ALanguage, ADescription, AText);
}

// Picture frames that do not match also fill the out parameters on the way, so these count only
// when the result is true. With "*" the first picture frame decides.
bool TID3v2Tag::GetPicture(const QString &ADescription, QString &AMime, quint8 &APicType, QByteArray &APicture) const {
  for (const auto &frame : Frames) {
    if (frame->GetFrameType() != FT_PictureFrame)
      continue;
    QString description;
    const bool found = frame->GetPicture(AMime, APicType, APicture, description);
    if (ADescription == QLatin1String("*") || description == ADescription)
      return found;
  }
  return false;
}

void TID3v2Tag::SetPicture(const QString &ADescription, const QString &AMime, quint8 APicType,
                           const QByteArray &APicture) {
  TID3v2Frame *found = nullptr;
  QString oldMime, oldDescription;
  QByteArray oldPicture;
  quint8 oldType = 0;
  for (const auto &frame : Frames) {
    if (frame->GetFrameType() != FT_PictureFrame)
      continue;
    frame->GetPicture(oldMime, oldType, oldPicture, oldDescription);
    if (ADescription == QLatin1String("*") || oldDescription == ADescription) {
      found = frame.get();
      break;
    }
  }
  if (APicture.isEmpty()) {
    if (found)
      DeleteFrame(found);
    return;
  }
  if (!found) {
    found = AddFrame(IDv2_PICTURE);
    // The search may have left the MIME type and description of another picture in these
    // variables. They are reset so that "*" gives a new frame plain defaults instead of foreign
    // values.
    oldMime = QStringLiteral("image/jpeg");
    oldDescription.clear();
  }
  // "*" keeps the found frame's own MIME type or description, while the picture type is always
  // replaced.
  found->SetPicture(AMime == QLatin1String("*") ? oldMime : AMime, APicType, APicture,
                    ADescription == QLatin1String("*") ? oldDescription : ADescription);
}

TID3v2Frame *TID3v2Tag::FindDescribed(bool AUserText, const QString &ADescription) const {
  const QByteArray userText = FrameIDString(IDv2_USERDEFINEDTEXT, fMajor);
  for (const auto &frame : Frames) {
    if (AUserText ? frame->IDString() != userText : frame->GetFrameType() != FT_UserDefinedURLFrame)
      continue;
    QString description, value;
    // For user texts too, this call serves only to get the description; their value is read by
    // GetUserText.
    frame->GetUserdefinedURL(description, value);
    if (description == ADescription)
      return frame.get();
  }
  return nullptr;
}

QString TID3v2Tag::GetUserDefinedURL(const QString &ADescription) const {
  QString description, url;
  if (const TID3v2Frame *frame = FindDescribed(false, ADescription))
    frame->GetUserdefinedURL(description, url);
  return url;
}

void TID3v2Tag::SetUserDefinedURL(const QString &ADescription, const QString &AURL) {
  TID3v2Frame *found = FindDescribed(false, ADescription);
  const QString oldUrl = GetUserDefinedURL(ADescription);
  const QString url = TrimTagText(AURL);
  if (url.isEmpty()) {
    if (found)
      DeleteFrame(found);
    return;
  }
  if (found && oldUrl == url)
    return;
  (found ? found : AddFrame(IDv2_USERDEFINEDURL))->SetUserdefinedURL(ADescription, url);
}

QString TID3v2Tag::GetUserText(const QString &ADescription) const {
  const TID3v2Frame *frame = FindDescribed(true, ADescription);
  if (!frame)
    return {};
  // The value of a user text is encoded like its description and follows its terminator.
  const QByteArray &data = frame->GetData();
  // Encodings 1 and 2 are UTF-16, so their terminator is two zero bytes. The scan moves in steps
  // of this width, because in 41 00 00 00 the zero pair at the second byte belongs half to the
  // letter and is not the terminator.
  const int width = data.isEmpty() || (data[0] != 1 && data[0] != 2) ? 1 : 2;
  QByteArray body(1, data.isEmpty() ? '\0' : data[0]);
  qsizetype at = 1;
  for (; at + width - 1 < data.size(); at += width)
    if (data[at] == 0 && (width == 1 || data[at + 1] == 0))
      break;
  // Encoding byte plus value form the layout of a plain text frame, which a temporary frame can
  // decode. 01 FF FE 41 00 00 00 FF FE 42 00 becomes 01 FF FE 42 00. Without a terminator the
  // value is empty.
  body += data.mid(at + width);
  // A value without its own byte order mark takes over the one in front of the description, so
  // both are decoded in the same order.
  if (width == 2 && data[0] == 1 && !body.mid(1).startsWith("\xFF\xFE") && !body.mid(1).startsWith("\xFE\xFF"))
    body.insert(1, data.mid(1, 2));
  TID3v2Frame value(frame->IDString(), fMajor);
  value.SetData(body);
  return value.GetText();
}

void TID3v2Tag::SetUserText(const QString &ADescription, const QString &AText) {
  TID3v2Frame *found = FindDescribed(true, ADescription);
  const QString text = TrimTagText(AText);
  if (text.isEmpty()) {
    if (found)
      DeleteFrame(found);
    return;
  }
  if (found && GetUserText(ADescription) == text)
    return;
  TID3v2Frame *frame = found ? found : AddFrame(IDv2_USERDEFINEDTEXT);
  // One encoding byte governs both strings, so a single non-ASCII character in either makes both
  // UTF-16. Otherwise description "X" with text "Ab" is stored as 00 58 00 41 62.
  const bool unicode = fAlwaysWriteUnicode || !IsAsciiText(text) || !IsAsciiText(ADescription);
  const auto utf16 = [](const QString &s) {
    return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
  };
  QByteArray body(1, unicode ? '\1' : '\0');
  body += unicode ? utf16(ADescription) + QByteArray(2, '\0') + utf16(text)
                  : ADescription.toLatin1() + QByteArray(1, '\0') + text.toLatin1();
  frame->SetData(body);
}

// The result 0 means either no matching frame or a frame with rating 0. "*" takes the first rating
// frame that can be read.
quint8 TID3v2Tag::GetRating(const QString &AEmail) const {
  for (const auto &frame : Frames) {
    QString email;
    quint8 rating = 0;
    if (frame->GetFrameType() == FT_PopularimeterFrame && frame->GetRating(email, rating) &&
        (AEmail == QLatin1String("*") || email == AEmail))
      return rating;
  }
  return 0;
}

qint64 TID3v2Tag::GetPersonalPlayCounter(const QString &AEmail) const {
  for (const auto &frame : Frames) {
    QString email;
    qint64 counter = 0;
    if (frame->GetFrameType() == FT_PopularimeterFrame && frame->GetPersonalPlayCounter(email, counter) &&
        (AEmail == QLatin1String("*") || email == AEmail))
      return counter;
  }
  return 0;
}

void TID3v2Tag::SetRating(const QString &AEmail, quint8 ARating) {
  for (const auto &frame : Frames) {
    QString email;
    quint8 rating = 0;
    if (frame->GetFrameType() == FT_PopularimeterFrame && frame->GetRating(email, rating) &&
        (AEmail == QLatin1String("*") || email == AEmail)) {
      // A rating of 0 deletes the whole frame, including the play counter in it.
      if (ARating == 0)
        DeleteFrame(frame.get());
      else
        frame->SetRating(email, ARating);
      // Deleting shifts the list under the running loop, so the method has to leave it here at
      // once.
      return;
    }
  }
  if (ARating != 0)
    AddFrame(IDv2_RATING)->SetRating(AEmail == QLatin1String("*") ? kDefaultEmail : AEmail, ARating);
}

void TID3v2Tag::SetPersonalPlayCounter(const QString &AEmail, quint32 ACounter) {
  for (const auto &frame : Frames) {
    QString email;
    quint8 rating = 0;
    if (frame->GetFrameType() == FT_PopularimeterFrame && frame->GetRating(email, rating) &&
        (AEmail == QLatin1String("*") || email == AEmail)) {
      // The rating shares the frame with the counter. The frame is deleted only when both are
      // zero, so resetting the counter keeps a rating.
      if (ACounter == 0 && rating == 0)
        DeleteFrame(frame.get());
      else
        frame->SetPersonalPlayCounter(email, ACounter);
      return;
    }
  }
  if (ACounter != 0)
    AddFrame(IDv2_RATING)->SetPersonalPlayCounter(AEmail == QLatin1String("*") ? kDefaultEmail : AEmail, ACounter);
}

// The pointers are borrowed from the tag and die with their frame on DeleteFrame, Clear or a new
// read.
std::vector<TID3v2Frame *> TID3v2Tag::GetAllFrames() const {
  std::vector<TID3v2Frame *> list;
  for (const auto &frame : Frames)
    list.push_back(frame.get());
  return list;
}

std::vector<TID3v2Frame *> TID3v2Tag::GetAllFramesOfType(TID3v2FrameTypes AType) const {
  std::vector<TID3v2Frame *> list;
  for (const auto &frame : Frames)
    if (frame->GetFrameType() == AType)
      list.push_back(frame.get());
  return list;
}

bool TID3v2Tag::ValidNewCommentFrame(const QString &ALanguage, const QString &ADescription) const {
  return !FindCommentLike(FT_CommentFrame, ALanguage, ADescription);
}
bool TID3v2Tag::ValidNewLyricFrame(const QString &ALanguage, const QString &ADescription) const {
  return !FindCommentLike(FT_LyricFrame, ALanguage, ADescription);
}
// Compares the description literally, so "*" is no wildcard here, unlike in GetPicture and
// SetPicture.
bool TID3v2Tag::ValidNewPictureFrame(const QString &ADescription) const {
  QString mime;
  quint8 type = 0;
  QByteArray picture;
  for (const auto &frame : Frames) {
    QString description;
    if (frame->GetFrameType() == FT_PictureFrame) {
      frame->GetPicture(mime, type, picture, description);
      if (description == ADescription)
        return false;
    }
  }
  return true;
}
bool TID3v2Tag::ValidNewUserDefUrlFrame(const QString &ADescription) const {
  return !FindDescribed(false, ADescription);
}
bool TID3v2Tag::ValidNewPopularimeterFrame(const QString &AEmail) const {
  for (const auto &frame : Frames) {
    QString email;
    quint8 rating = 0;
    if (frame->GetFrameType() == FT_PopularimeterFrame && frame->GetRating(email, rating) && email == AEmail)
      return false;
  }
  return true;
}

std::vector<TFrameIDs> TID3v2Tag::GetAllowedTextFrames() const {
  std::vector<TFrameIDs> list;
  // Walks the enum by number and therefore relies on the text IDs lying together between these
  // two. IDs starting with "-" are left out, as are those the tag already has.
  for (int row = IDv2_ARTIST; row <= IDv2_SETSUBTITLE; ++row)
    if (!FrameIDString(TFrameIDs(row), fMajor).startsWith('-') && !FindText(TFrameIDs(row)))
      list.push_back(TFrameIDs(row));
  return list;
}

std::vector<TFrameIDs> TID3v2Tag::GetAllowedURLFrames() const {
  std::vector<TFrameIDs> list;
  for (int row = IDv2_AUDIOFILEURL; row <= IDv2_PAYMENTURL; ++row)
    if (!FrameIDString(TFrameIDs(row), fMajor).startsWith('-') && !FindText(TFrameIDs(row)))
      list.push_back(TFrameIDs(row));
  return list;
}

void TID3v2Tag::SetYear(const QString &A) {
  const QString text = TrimTagText(A);
  TID3v2Frame *frame = FindText(IDv2_YEAR);
  if (frame && frame->GetText() == text)
    return;
  bool ok = false;
  const int year = text.toInt(&ok);
  if (ok && year >= 1 && year <= 9999) {
    // Pads to four digits, so 800 becomes "0800" and can be compared with the start of a stored
    // date: "2004" leaves "2004-05-17" alone.
    const QString padded = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    // A full recording date keeps its month and day while its year is the one given.
    if (frame && frame->GetText().startsWith(padded))
      return;
    SetText(IDv2_YEAR, padded);
    return;
  }
  // Accepts a year with optional month, day and time, each part only after the one before, such as
  // "2004-05" or "2004-05-17T10:30". Such dates are stored in 2.4 tags only; in older versions,
  // and for other text, the year frame is removed.
  static const QRegularExpression kDate(QStringLiteral(R"(^\d{4}(-\d\d(-\d\d(T[\d:]+)?)?)?$)"));
  if (fMajor == 4 && kDate.match(text).hasMatch()) {
    SetText(IDv2_YEAR, text);
    return;
  }
  SetText(IDv2_YEAR, QString());
}

QString TID3v2Tag::Genre() const {
  const QString text = GetText(IDv2_GENRE);
  const qsizetype open = text.indexOf(QLatin1Char('('));
  const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(')'), open);
  // Requires at least one character between the brackets and also fails when a bracket is missing.
  // "(17)Rock" gives index 17 and so "Rock", while "(1999)" is out of range and comes back as
  // text.
  if (close > open + 1) {
    bool ok = false;
    const int index = text.mid(open + 1, close - open - 1).toInt(&ok);
    if (ok && index >= 0 && index < 126)
      return ID3Genres()[index];
  }
  return text;
}

void TID3v2Tag::SetGenre(const QString &A) {
  const QString text = TrimTagText(A);
  // Compares with the resolved name, so setting "Rock" on a frame holding "(17)" does not rewrite
  // it.
  if (text.isEmpty() || text == Genre()) {
    if (text.isEmpty())
      SetText(IDv2_GENRE, QString());
    return;
  }
  const quint8 index = ID3GenreIndex(text);
  // A known name is stored with its number and in the list's spelling, so "rock" becomes
  // "(17)Rock". The 255 for an unknown name fails the test, and the text is stored as given.
  SetText(IDv2_GENRE, index < 126 ? QStringLiteral("(%1)%2").arg(index).arg(ID3Genres()[index]) : text);
}

void TID3v2Tag::SetFade(const QString &A) {
  const QString old = OriginalArtist();
  if (old == TrimTagText(A))
    return;
  // An original artist that is no fade moves aside before the fade takes its frame.
  if (!old.isEmpty() && !IsFadeTagString(old) && GetUserText(QStringLiteral("ORIGINALARTIST")).isEmpty())
    SetUserText(QStringLiteral("ORIGINALARTIST"), old);
  SetOriginalArtist(A);
}
