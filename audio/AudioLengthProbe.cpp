#include "audio/AudioLengthProbe.h"

#include "audio/MPEGAudio.h"

#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

QString extensionOf(const QString &name) { return QFileInfo(name).suffix().toLower(); }

double sndfileSeconds(const QString &name) {
  SF_INFO info{};
  SNDFILE *file = sf_open(QFile::encodeName(name).constData(), SFM_READ, &info);
  if (!file)
    return 0;
  sf_close(file);
  return info.samplerate > 0 && info.frames > 0 ? double(info.frames) / info.samplerate : 0;
}

void quietFFmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

struct FormatCloser {
  void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};

// The container's duration, else the longest stream's.
double ffmpegSeconds(const QString &name) {
  quietFFmpeg();
  AVFormatContext *raw = nullptr;
  if (avformat_open_input(&raw, QFile::encodeName(name).constData(), nullptr, nullptr) < 0)
    return 0;
  const std::unique_ptr<AVFormatContext, FormatCloser> context(raw);
  if (avformat_find_stream_info(context.get(), nullptr) < 0)
    return 0;
  if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
    return double(context->duration) / AV_TIME_BASE;
  double longest = 0;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream *stream = context->streams[i];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
      longest = std::max(longest, double(stream->duration) * av_q2d(stream->time_base));
  }
  return longest;
}

}  // namespace

bool TAudioLengthProbe::IsEngineFile(const QString &AFileName) {
  static const QStringList kExtensions{QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("ape"),
                                       QStringLiteral("flac"), QStringLiteral("ac3"), QStringLiteral("aac"),
                                       QStringLiteral("wma"), QStringLiteral("ogg"), QStringLiteral("aiff")};
  return kExtensions.contains(extensionOf(AFileName));
}

double TAudioLengthProbe::EngineSeconds(const QString &AFileName) {
  const QString ext = extensionOf(AFileName);
  if (ext == QLatin1String("mp3")) {
    const TMPEGAudioInfo mpeg = ReadMPEGAudio(AFileName);
    return mpeg.Valid ? mpeg.Duration : 0;
  }
  if (ext == QLatin1String("wav") || ext == QLatin1String("aiff") || ext == QLatin1String("flac") ||
      ext == QLatin1String("ogg"))
    return sndfileSeconds(AFileName);
  if (IsEngineFile(AFileName))
    return ffmpegSeconds(AFileName);
  return 0;
}

double TAudioLengthProbe::DetectorSeconds(const QString &AFileName) { return std::max(0.0, ffmpegSeconds(AFileName)); }
