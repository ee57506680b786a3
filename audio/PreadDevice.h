#pragma once

// A read-only view of [AStart, AEnd) of a file someone else holds open, for readers that walk a
// QIODevice (the RIFF chunk walk): reads go through TPreadBuffer, so the descriptor's offset
// stays where its holder left it.

#include "audio/PreadBuffer.h"

#include <QIODevice>

#include <algorithm>

class TPreadDevice final : public QIODevice {
public:
  TPreadDevice(int AFd, qint64 AStart, qint64 AEnd) : FFd(AFd), FStart(AStart), FEnd(std::max(AStart, AEnd)) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }

  bool isSequential() const override { return false; }
  qint64 size() const override { return FEnd - FStart; }

protected:
  qint64 readData(char *AData, qint64 AMax) override {
    const qint64 want = std::min(AMax, size() - pos());
    if (want <= 0)
      return 0;
    return qint64(FBuffer.ReadAt(FFd, off_t(FStart + pos()), AData, std::size_t(want)));
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  int FFd;
  qint64 FStart, FEnd;
  TPreadBuffer FBuffer;
};
