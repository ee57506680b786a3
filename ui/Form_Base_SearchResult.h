#pragma once

// The window that shows the files a search finds, in the file list frame in search mode. It is
// not modal and never waits: the search runs when it is made, and the answer (back to the
// conditions, or done) comes through `Finished` when the window closes. Main thread only.

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;
class TBasePartition;
class TBasePartitions;
class TBaseSearchParamList;
class TFrameBaseFileView;

/// The answer of the search result window: back to the search conditions, or done.
enum TFormSearchShowResult { fsrBack, fsrClose };

/// Copies of the partitions' identities (identifier and name; the archive stays the archive), so
/// a search outlives the partition tree's lists; none for none.
std::unique_ptr<TBasePartitions> CopySearchPartitions(const QList<TBasePartition *> &APartitions);
std::unique_ptr<TBasePartitions> CopySearchPartitions(const TBasePartitions *APartitions);

class TFormBaseSearchResult : public QWidget {
  Q_OBJECT
public:
  using TResultProc = std::function<void(TFormSearchShowResult)>;

  /// Runs the search over AParams (copied) in APartitions (copied; none or empty: the whole base).
  /// Files found: the window shows and is returned; AOnResult runs once when it closes. Nothing
  /// found: a box offers "Back" and "Close"; a failing search shows its error and answers
  /// fsrBack; in both cases AOnResult runs before the call returns and no window is made.
  static TFormBaseSearchResult *Execute(QWidget *AOwner, const TBaseSearchParamList &AParams,
                                        const TBasePartitions *APartitions, TResultProc AOnResult);

  explicit TFormBaseSearchResult(QWidget *AOwner);
  ~TFormBaseSearchResult() override;

  /// The answer so far; fsrClose from creation on.
  TFormSearchShowResult CloseResult() const { return FCloseResult; }

  /// The file list in search mode (a child of the window).
  TFrameBaseFileView *FrameBaseFile = nullptr;
  QWidget *Panel_Buttons = nullptr;
  QCheckBox *Check_StayOnTop = nullptr;
  QPushButton *Button_Back = nullptr;
  QPushButton *Button_Cancel = nullptr;

  void Button_BackClick();
  void Button_CancelClick();
  void Check_StayOnTopClick();

signals:
  /// The window closed with this answer (once).
  void Finished(TFormSearchShowResult AResult);

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FitDefaultSize();
  void LoadFormSettings(QWidget *AOwner);
  void SaveFormSettings();

  TFormSearchShowResult FCloseResult = fsrClose;
  bool FFinished = false;
  bool FSettingsLoaded = false;
};
