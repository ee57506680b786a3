#pragma once

// Collation keys of many texts for the record lists' and the file list's sorts: each text
// lower-cased and turned into a key once, long lists on several threads. Not part of the
// library's interface.

#include <QCollator>
#include <QLocale>
#include <QString>

#include <functional>
#include <vector>

namespace talvenor::base {

/// The key of TextAt(i) for i in 0..Count-1, lower-cased by Locale and collated case-sensitively
/// by it, as the lists compare names. TextAt is called from worker threads for long lists: it
/// must only read what does not change while this runs.
std::vector<QCollatorSortKey> lowerCollationKeys(const QLocale &Locale, int Count,
                                                 const std::function<QString(int)> &TextAt);

/// The place of TextAt(i) among the texts' keys (as lowerCollationKeys makes them): texts with
/// equal keys get equal ranks, a lower rank sorts first. A key is made once per distinct text
/// (the many rows naming one artist or album make one), and rows then compare as integers.
/// TextAt is called on the calling thread.
std::vector<int> lowerCollationRanks(const QLocale &Locale, int Count, const std::function<QString(int)> &TextAt);

}  // namespace talvenor::base
