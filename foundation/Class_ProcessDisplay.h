#pragma once

#include <QString>

/// Progress of a long operation as the progress window keeps it.
struct TProcessDisplayParams {
  int Max = 0;              ///< number of steps
  QString Name;             ///< text of the status line (the current item)
  int Pos = 0;              ///< steps done
  bool IsCanceled = false;  ///< the user asked to cancel
  bool IsFinished = true;   ///< the operation is not running

  void Clear() { *this = TProcessDisplayParams(); }
};

/// Progress and cancel of a long operation. The work calls ProcessInc, ProcessPosition, ProcessMax,
/// ProcessName and ProcessIsCanceled from its worker thread; ProcessStart, ProcessStop and ProcessUpdate
/// may be called from any thread and do their window work on the main thread while the caller waits.
/// The interface does not own the object behind it.
class IProcessDisplay {
public:
  virtual ~IProcessDisplay() = default;

  virtual void ProcessCancel() = 0;
  virtual void ProcessInc(int AProcessIncPos) = 0;
  virtual bool ProcessIsCanceled() = 0;
  virtual bool ProcessIsFinished() = 0;
  virtual void ProcessMax(int AProcessMax) = 0;
  virtual void ProcessName(const QString &AProcessName) = 0;
  virtual TProcessDisplayParams ProcessParams() = 0;
  virtual void ProcessPosition(int AProcessPos) = 0;
  virtual void ProcessStart() = 0;
  virtual void ProcessStop() = 0;
  virtual void ProcessUpdate() = 0;
};
