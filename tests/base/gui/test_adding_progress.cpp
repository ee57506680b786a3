// The progress window of an add, as the program installs it: it names the file being added and
// shows how far the add has come while the worker runs; a screenshot is left in the build folder.
#include "base/BaseSession.h"
#include "base/BaseAdding.h"
#include "foundation/gui/Form_ProcessDisplay.h"
#include "tests/base/basefilestorefixture.h"
#include "tests/media/audiofixtures.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

using talvenor::test::BaseFileStoreTest;

namespace {

// Runs a real add of eight files while a timer on the same thread watches the top-level widgets,
// then compares what the timer saw with the result of the add. Session and target partition come
// from the base fixture, the window from the factory installed just before the add. The timer's
// handler copies position, maximum and label texts into locals, and the checks read those copies
// after AddFiles has returned, when the window may be gone.
class AddingWindowTest : public BaseFileStoreTest {};

}  // namespace

TEST_F(AddingWindowTest, TheWindowFollowsTheAdd) {
  const QString mp3 = talvenor::test::fixture(QStringLiteral("progress.mp3"),
                                              {talvenor::test::soxSignal(22050, 1, 3.0),
                                               {QStringLiteral("lame"), QStringLiteral("--quiet"), QStringLiteral("-b"),
                                                QStringLiteral("32"), QStringLiteral("%t"), QStringLiteral("%o")}});
  ASSERT_FALSE(mp3.isEmpty());
  QTemporaryDir dir;
  QStringList paths;
  for (int i = 1; i <= 8; ++i) {
    paths << dir.filePath(QStringLiteral("Artist - Song number %1.mp3").arg(i));
    ASSERT_TRUE(QFile::copy(mp3, paths.last()));
  }
  TBasePartition target;
  target.DBID = partition(QStringLiteral("Target"));
  InstallProcessDisplayWindow();
  int seenPos = 0, seenMax = 0;
  QString seenText;
  QTimer poll;
  poll.setInterval(10);
  // AddFiles returns only when the add is over, so this handler can run only from events processed
  // inside that call. Once seenPos is non-zero the later ticks do nothing, so a single snapshot is
  // kept.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *form = qobject_cast<TFormProcessDisplay *>(w);
      if (!form || !form->isVisible() || seenPos)
        continue;
      const TProcessDisplayParams p = form->ProcessParams();
      // Positions 0 to 2 are passed over, so that the snapshot shows an add well under way.
      if (p.Pos < 3)
        continue;
      form->ProcessUpdate();
      seenPos = form->ProgressBar()->value();
      seenMax = form->ProgressBar()->maximum();
      for (QLabel *label : form->findChildren<QLabel *>())
        seenText += label->text() + u'\n';
      const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
      QDir().mkpath(folder);
      form->grab().save(folder + QStringLiteral("/adding_progress.png"));
    }
  });
  poll.start();
  const TAddResult added =
      TBaseAdding(session_).AddFiles({bfiInfo, bfiTag, bfiWaveForm}, paths, target, true, QString());
  poll.stop();
  // The empty factory takes the installed one back, so it does not stay in force for later tests.
  SetProcessDisplayFactory({});
  EXPECT_EQ(added.Added, 8);
  EXPECT_GE(seenPos, 3);
  EXPECT_EQ(seenMax, 8);
  EXPECT_TRUE(seenText.contains(QStringLiteral("Song number"))) << seenText.toStdString();
  // The window is gone with the add.
  QApplication::processEvents();
  for (QWidget *w : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<TFormProcessDisplay *>(w) && w->isVisible());
}
