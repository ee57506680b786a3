#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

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

/// The progress every display keeps alike: the counters and flags any thread may set, and the
/// status text under a lock of its own. A display adds what it shows and how it cancels.
class TProcessDisplayState : public IProcessDisplay {
public:
  bool ProcessIsCanceled() override { return FIsCanceled.load(); }
  bool ProcessIsFinished() override { return FIsFinished.load(); }
  void ProcessMax(int AProcessMax) override { FMax = AProcessMax; }
  TProcessDisplayParams ProcessParams() override;
  void ProcessPosition(int AProcessPos) override { FPos = AProcessPos; }

protected:
  /// Any thread: sets the status text; false when it was that text already.
  bool SetName(const QString &AName);
  /// Any thread.
  QString Name() const;

  std::atomic<int> FMax{0};
  std::atomic<int> FPos{0};
  std::atomic<bool> FIsCanceled{false};
  std::atomic<bool> FIsFinished{true};

private:
  mutable std::mutex FNameLock;
  QString FName;
};

/// A display for work that runs with nobody watching (tests, cron runs): it keeps the progress,
/// writes the start, each new status text and the stop to the program's log, and can be cancelled.
class THeadlessProcessDisplay : public TProcessDisplayState {
public:
  explicit THeadlessProcessDisplay(QString ATitle = {});

  void ProcessCancel() override { FIsCanceled = true; }
  void ProcessInc(int AProcessIncPos) override { FPos += AProcessIncPos; }
  void ProcessName(const QString &AProcessName) override;
  void ProcessStart() override;
  void ProcessStop() override;
  void ProcessUpdate() override {}

private:
  const QString FTitle;
};

/// Makes the display of one long operation. The widget layer installs one that opens the progress
/// window; the display may be made and released on any thread.
using TProcessDisplayFactory = std::function<std::shared_ptr<IProcessDisplay>(const QString &ATitle, bool AShowCancel)>;

/// Installs the factory (main thread, at start); an empty one restores the headless display.
void SetProcessDisplayFactory(TProcessDisplayFactory AFactory);
/// A display for one operation: the installed factory's, else a THeadlessProcessDisplay.
std::shared_ptr<IProcessDisplay> CreateProcessDisplay(const QString &ATitle, bool AShowCancel = true);
