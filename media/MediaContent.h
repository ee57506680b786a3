#pragma once

// The kind of a media file as its content shows it, for the readers of tags and technical data
// that go by extension: they follow the file's bytes as the decoder does, so that an Ogg stream
// saved as ".mp3" is read as Ogg throughout.

#include <QString>

/// The lower-case extension (with its dot) the readers take for the file. When the name's
/// extension is one of a kind they read (".mp3", ".ogg", ".flac", ...) and the signature at the
/// start of the audio is another such kind, that kind's (".ogg" for Ogg in a ".mp3" file);
/// otherwise the name's. MPEG audio has no signature and keeps its name. Reads with pread: the
/// descriptor's offset stays; a negative descriptor gives the name's extension.
QString ContentFileExt(const QString &AFileName, int AFd, qint64 ASize);
/// Same, opening the file by name for the look.
QString ContentFileExt(const QString &AFileName);

/// Whether the file's content is audio (or video) the decoders recognise, whatever its name says:
/// MPEG frames that make up the file, or a length the decoding engine or FFmpeg's probe finds. A
/// file of other bytes (noise, text, a list) is none; neither is one that cannot be read.
bool ContentHoldsAudio(const QString &AFileName);
/// Same for the file held open (AFd, ASize bytes; its offset stays).
bool ContentHoldsAudio(const QString &AFileName, int AFd, qint64 ASize);
/// Same with the decoders' length already found (AMediaSeconds, as GetMediaFileSeconds gives it
/// for the file held open): a reader of the file's information decides it without a probe of its own.
bool ContentHoldsAudioMeasured(int AFd, qint64 ASize, double AMediaSeconds);
/// Whether a tag writer may write into the file: its container is known by its signature (the
/// writer then checks the structure it edits), or, without one, ContentHoldsAudio.
bool ContentTakesTags(const QString &AFileName);
