#include "audio/AudioAnalyzer.h"

#include <cmath>

bool TAudioAnalyzer::SearchForward(int ALevel, int &AIndex) const {
  const int count = FSamples.Count();
  for (int i = 0; i + 1 < count; ++i)
    if (FSamples.Samples[std::size_t(i) + 1].Maximum() > ALevel) {
      AIndex = i;
      return true;
    }
  return false;
}

bool TAudioAnalyzer::AnyAbove(int ALevel) const {
  for (const TAudioSample &step : FSamples.Samples)
    if (step.Maximum() > ALevel)
      return true;
  return false;
}

bool TAudioAnalyzer::SearchBackward(int ALevel, int &AIndex) const {
  for (int i = FSamples.Count() - 1; i >= 1; --i)
    if (FSamples.Samples[std::size_t(i) - 1].Maximum() > ALevel) {
      AIndex = i;
      return true;
    }
  return false;
}

void TAudioAnalyzer::ReadWindow(TDurationMs AStartMs, TDurationMs AStopMs) {
  {
    // Every window starts from cleared steps: a window that ends early (the end of the file)
    // must not show what an earlier window left behind.
    const std::lock_guard<std::mutex> lock(FSamplesLock);
    FSamples.Samples.assign(std::size_t(FStepCount), TAudioSample{});
    FSamples.LastSampleIndex = 0;
  }
  ReadSteps(AStartMs, AStopMs);
}

void TAudioAnalyzer::FindTrimMarks(const QString &AFileName, TDurationMs &ATrimStart, TDurationMs &ATrimEnd,
                                   double ATresholdPercent, TDurationMs AAnalyserLengthMs) {
  // A running load ends first; an earlier abort does not make this search read nothing.
  const std::int64_t request = NewRequest();
  const std::lock_guard<std::mutex> load(FLoadLock);
  FCurrent = request;
  const double fraction = ATresholdPercent > 1 ? ATresholdPercent / 100.0 : ATresholdPercent;
  const int level = int(std::nearbyint(fraction * 32767));
  qint64 trimStart = ATrimStart;
  qint64 trimEnd = ATrimEnd;
  int index = 0;
  if (!FSamples.IsEmpty()) {
    FStartTimeMs = 0;
    if (FSamples.DurationMs == 0)
      FSamples.DurationMs = StepTime(FSamples.Count() - 1);
    trimStart = 0;
    trimEnd = FSamples.DurationMs;
    if (SearchForward(level, index))
      trimStart = StepTime(index);
    if (SearchBackward(level, index))
      trimEnd = StepTime(index);
  } else {
    struct Closer {
      TAudioAnalyzer *Self;
      ~Closer() { Self->CloseFile(); }
    } closer{this};
    if (OpenFile(AFileName, FPrefereBass)) {
      const qint64 d = FSamples.DurationMs;
      const qint64 a = std::min<qint64>(AAnalyserLengthMs, d);
      const qint64 w = std::max<qint64>(std::min<qint64>(d, 500), 1);
      trimStart = -1;
      for (qint64 from = 0; from < a; from += w) {
        ReadWindow(from, std::min(from + w, a));
        if (Aborted())
          return;  // the caller's marks stay
        if (SearchForward(level, index)) {
          trimStart = StepTime(index);
          break;
        }
      }
      const bool quietStart = trimStart < 0;
      if (quietStart)
        trimStart = a;
      trimEnd = -1;
      const qint64 b = std::max<qint64>(d - a, 0);
      for (qint64 to = d; to > b; to -= w) {
        ReadWindow(std::max(to - w, b), to);
        if (Aborted())
          return;
        if (SearchBackward(level, index)) {
          trimEnd = StepTime(index);
          break;
        }
      }
      const bool quietEnd = trimEnd < 0;
      if (quietEnd)
        trimEnd = b;
      // Both ends below the threshold: unless something between them rises above it, the whole
      // file is quieter than the threshold, and taking it all for silence would leave nothing to
      // play. Such a file is not trimmed.
      if (quietStart && quietEnd) {
        bool loud = false;
        for (qint64 from = a; from < b && !loud; from += w) {
          ReadWindow(from, std::min(from + w, b));
          if (Aborted())
            return;
          loud = AnyAbove(level);
        }
        if (!loud) {
          trimStart = 0;
          trimEnd = d;
        }
      }
    }
  }
  const qint64 d = FSamples.DurationMs;
  trimStart = std::max<qint64>(trimStart, 0);
  trimEnd = std::min(trimEnd, d);
  trimEnd = std::max(trimEnd, trimStart);
  ATrimStart = trimStart;
  ATrimEnd = d - trimEnd;
}
