/*
 * Adds a null check and a listener call around the virtual ReadRaw.
 */
#include "audio/AudioReader.h"

TAudioReader::~TAudioReader() = default;

int TAudioReader::ReadBytes(void *ABuffer, int ASize) {
  if (!ABuffer)
    return 0;
  const int count = ReadRaw(ABuffer, ASize);
  if (OnReadBytes)
    OnReadBytes(ABuffer, ASize);
  return count;
}
