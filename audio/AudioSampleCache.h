#pragma once

#include "audio/AudioSamples.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>

/// Size and last use of one cache file.
struct TSampleCacheInfo {
  int64_t Size = 0;
  QDateTime LastAccess;
};

/// Waveforms kept for one run in files "<key>.wfc" of one folder, named by the MD5 of their
/// content ("WFC1" and the binary form), so that a fade can hold a short link instead.
/// Put, TryGet, Contains, TotalBytes and the clean-ups may be called from any thread;
/// Initialize and Shutdown belong to start-up and shut-down (no other thread uses the cache then).
class TAudioSampleCache {
public:
  TAudioSampleCache() = default;
  TAudioSampleCache(const TAudioSampleCache &) = delete;
  TAudioSampleCache &operator=(const TAudioSampleCache &) = delete;

  /// Enables the cache on AFolder (created with its parents). Only a non-empty absolute folder
  /// that can be created is accepted; otherwise the cache stays disabled.
  void Initialize(const QString &AFolder);
  /// Clear, then disabled.
  void Shutdown();

  bool Enabled() const;
  /// The folder with a trailing "/"; empty until Initialize accepted one.
  QString Folder() const;

  /// Stores a waveform of at least two steps; its key, or empty when nothing was stored.
  QString Put(const TAudioSamples &ASamples);
  /// Loads the waveform of a key; a file that does not load is deleted.
  bool TryGet(const QString &AKey, TAudioSamples &ASamples);
  bool Contains(const QString &AKey) const;
  /// Deletes the cache's own files and then its folder when nothing else is left in it.
  void Clear();
  int64_t TotalBytes() const;

  /// Removes the least recently used files until the indexed total is at most AMaxTotalBytes.
  void Cleanup(int64_t AMaxTotalBytes);
  /// Removes the files not used within AMaxIdle.
  void CleanupByAge(std::chrono::milliseconds AMaxIdle);
  /// Both clean-ups, at most once a day.
  void DailyCleanup(int64_t AMaxTotalBytes, std::chrono::milliseconds AMaxIdle);

  /// A key is 32 upper-case hexadecimal digits; nothing else names a file of the cache.
  static bool IsValidKey(const QString &AKey);

private:
  struct State {
    bool enabled = false;
    QString folder;
  };
  State Snapshot() const;
  QString FileName(const QString &AFolder, const QString &AKey) const;
  void RemoveKey(const QString &AKey);
  void Touch(const QString &AKey, int64_t ASize);

  mutable std::mutex FLock;  // guards every field below
  bool FEnabled = false;
  QString FFolder;
  QDateTime FLastCleanup;
  QHash<QString, TSampleCacheInfo> FIndex;
};

/// The process-wide waveform cache (disabled until the configuration initialises it).
TAudioSampleCache &AudioSampleCache();
