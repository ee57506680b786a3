#pragma once

// Files found by search conditions (BaseFileSearch.cpp); the conditions and their SQL text are
// in BaseSearch.h.

#include "base/BaseFile.h"
#include "base/BaseSession.h"

#include <QString>

class TBaseSearchParamList;

/// The search on a session. Light: made on the spot over the session
/// (`TBaseFileSearch(Session).FindFiles(Params, nullptr, Files)`).
class TBaseFileSearch {
public:
  explicit TBaseFileSearch(TBaseSession &Session) : FSession(Session) {}

  /// Appends to BaseFiles the complete records of the files that meet the conditions, only
  /// within the partitions when a non-empty list is given (a partition without identifier stands
  /// for the archive). Raises EBaseSearchError before anything is sent when the conditions make
  /// no condition and no partition is given, or when a condition names an unknown field.
  void FindFiles(const TBaseSearchParamList &AParams, const TBasePartitions *APartitions, TBaseFileList &BaseFiles);
  /// The condition FindFiles puts after " WHERE ".
  static QString SearchCondition(const TBaseSearchParamList &AParams, const TBasePartitions *APartitions);

private:
  TBaseSession &FSession;
};
