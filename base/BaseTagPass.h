#pragma once

// A pass over file rows that reads their audio files' information into the base, writes the
// base's information into the files, or clears it from them (TBaseTagPass), as the file list's
// commands run it; and one file's information read anew, as the file window reads a file picked
// for its row. No window: progress goes to a display, questions to a callback. Main thread.

#include "base/BaseFile.h"
#include "base/BaseFileInfo.h"
#include "base/BaseFileStore.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class IProcessDisplay;
class TBaseFile;
class TBaseSession;

enum class TTagPassKind { Read, Save, Clear };

/// What a pass did. Written and Unchanged count the files a Save pass reached; Failed and
/// Reasons go in step, one full file name and its error text each.
struct TTagPassResult {
  int Written = 0;
  int Unchanged = 0;
  QStringList Failed;
  QStringList Reasons;
  /// The failure that told the workstation to log in again (its base replaced, its user deleted):
  /// the pass stopped at that file, which is among Failed. Empty otherwise.
  QString StoppedBy;
};

class TBaseTagPass {
public:
  TBaseTagPass(TBaseSession &Session, TTagPassKind Kind, TBaseFileInfoTypes Infos)
      : FSession(Session), FKind(Kind), FInfos(Infos) {}

  /// Asked on the main thread about a field another workstation changed meanwhile (a Read or a
  /// Clear stores only what it changed in the row as read). None: this user's value is kept.
  TFileSaveAsk Ask;
  /// Told, from the worker, that a row's copy changed and was stored (a list repaints).
  std::function<void()> Changed;
  /// Progress and cancel, one step a row; none: no progress, no cancel.
  std::shared_ptr<IProcessDisplay> Display;

  /// Runs the pass over the rows on a worker, with a session of its own, while the main thread
  /// waits pumping. The worker works on copies taken now, so the rows stay with the main thread,
  /// which keeps painting them; each row whose copy changed takes it over at the end. A Read stops
  /// at the first file that fails; a Save and a Clear go on. A Save writes each file from its row
  /// as the base holds it now, and stops before the next file once the user may no longer edit
  /// files. Any pass stops at a file whose failure told the workstation to log in again
  /// (StoppedBy). A file the server gave up (a deadlock, a row held too long, the session lost:
  /// GivenUpByServer) ends the pass: before any row was stored, that error is raised here as it
  /// came and no row takes anything over; after one was, the file is among Failed beside what was
  /// done, and the rows stored take their copies over.
  TTagPassResult Run(const QList<TBaseFile *> &Rows);

  /// Reads File's information anew from its audio file (TBaseFile::InfoFromFile with Infos) on a
  /// worker while the main thread serves events, with the fade presets of Session's workstation;
  /// no session is asked whether the row holds a waveform. Display, when given, is the read's and
  /// is stopped at its end. A failure is raised here as it came.
  static void ReadFile(TBaseSession &Session, TBaseFile &File, TBaseFileInfoTypes Infos,
                       const std::shared_ptr<IProcessDisplay> &Display);

private:
  TBaseSession &FSession;
  TTagPassKind FKind;
  TBaseFileInfoTypes FInfos;
};
