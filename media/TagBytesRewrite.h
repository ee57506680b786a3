#pragma once

// TagLib's edits of FLAC and APE files, made on the tag bytes alone. TagLib edits a copy in
// memory of the part of the file that holds the tags (the FLAC metadata blocks before the audio,
// the APEv2 tag and ID3v1 block after it); the file is then replaced by the rewrite routine
// (foundation/File_Rewrite.h) from the edited tag bytes and the old audio bytes. No private copy
// of the file is made anywhere: a small or memory-backed temporary folder does not matter, and a
// kill leaves nothing behind that the rewrite routine does not.

#include "media/Class_TagData.h"

#include <QString>

#include <functional>

namespace TagLib {
class IOStream;
}

/// Where a file's tag bytes stand: before the audio or after it.
enum class TTagBytesPlace { BeforeAudio, AfterAudio };

/// Edits the tag bytes given as a stream in place, as TagLib edits a file. Raises ETagError with
/// what failed; the file is then left as it was.
using TTagBytesEdit = std::function<void(TagLib::IOStream &ATagBytes)>;

/// Replaces `AFileName` by its tag bytes as `AEdit` leaves them and its audio bytes as they are.
/// The tag bytes are [0, AAudioBound) for BeforeAudio, [AAudioBound, end) for AfterAudio. The
/// edit sees them with filler bytes where the audio was, so that nothing it looks for at the
/// file's ends is taken from the audio; an edit that changes the filler is refused. Raises
/// ETagError (the file cannot be read, the edit failed or reached past the tags) or
/// EFileRewriteError (the file may not be rewritten); the file is then unchanged.
void RewriteTagBytes(const QString &AFileName, TTagBytesPlace APlace, qint64 AAudioBound, const TTagBytesEdit &AEdit);
