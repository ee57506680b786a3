// Desktop notifications on a private session bus with a notification server of the test's own, with
// and without "actions" and "body-markup".
#include "tests/support/testsupport.h"

#include "ui/WinToastNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <csignal>

using namespace talvenor::test;

namespace {

// Stands in for the desktop's notification service. The class info sets the D-Bus interface name
// under which the slots are exported. The slots run on the server's thread while the tests set
// capabilities and read lastNotify from their own, hence the mutex.
class NotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
  QMutex lock;
  QStringList capabilities;
  QVariantList lastNotify;
  uint nextId = 1;

public slots:
  QStringList GetCapabilities() {
    QMutexLocker l(&lock);
    return capabilities;
  }
  // Qt D-Bus sends the return value first and then the non-const reference parameters, so the
  // reply holds four strings.
  QString GetServerInformation(QString &vendor, QString &version, QString &spec) {
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    spec = QStringLiteral("1.2");
    return QStringLiteral("test-server");
  }
  // The parameter types form the D-Bus signature a caller must match. The arguments are kept in
  // call order, which the tests index: 3 is the summary, 4 the body, 5 the actions, 6 the hints, 7
  // the timeout.
  uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary, const QString &body,
              const QStringList &actions, const QVariantMap &hints, int timeout) {
    QMutexLocker l(&lock);
    lastNotify = {app, replaces, icon, summary, body, actions, hints, timeout};
    return nextId++;
  }
  void CloseNotification(uint) {}
};

// QDesktopServices calls its handler by slot name with a QUrl, so this must be a QObject with a
// slot called open.
class UrlRecorder : public QObject {
  Q_OBJECT
public:
  QStringList urls;
public slots:
  void open(const QUrl &url) { urls << url.toString(); }
};

class Toasts : public ::testing::Test {
protected:
  // Stays 0 until the daemon has reported its address and pid; SetUp then fails each test instead
  // of letting it run without a bus.
  static inline qint64 busPid = 0;
  static inline QString busAddress;
  static inline QThread *thread = nullptr;
  static inline NotificationServer *server = nullptr;
  static inline QTemporaryDir *home = nullptr;

  static void SetUpTestSuite() {
    QProcess bus;
    // With --fork the started process exits once the daemon runs in the background, so
    // waitForFinished returns and the output holds the address line, then the pid line.
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--fork"),
                                              QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
    if (!bus.waitForFinished(10000))
      return;
    const QStringList out = QString::fromLatin1(bus.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (out.size() < 2)
      return;
    busAddress = out[0].trimmed();
    busPid = out[1].trimmed().toLongLong();
    // Set before a test opens the session bus, since the address is taken from the environment on
    // connecting.
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress.toUtf8());
    home = new QTemporaryDir;
    qputenv("XDG_DATA_HOME", home->path().toUtf8());
    thread = new QThread;
    thread->start();
    server = new NotificationServer;
    // Calls are delivered in the thread the object lives in. On the test's thread, a blocking call
    // from the code under test would wait for an answer that same thread had to give.
    server->moveToThread(thread);
    auto conn = QDBusConnection::connectToBus(busAddress, QStringLiteral("notification-server"));
    // The object is exported before the name is claimed, so whoever finds the service can already
    // call it.
    conn.registerObject(QStringLiteral("/org/freedesktop/Notifications"), server, QDBusConnection::ExportAllSlots);
    conn.registerService(QStringLiteral("org.freedesktop.Notifications"));
  }
  static void TearDownTestSuite() {
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
    // The thread has to be finished before the server living in it is deleted. After an early
    // return from SetUpTestSuite these pointers are null and the deletes do nothing.
    if (thread) {
      thread->quit();
      thread->wait();
    }
    delete server;
    delete thread;
    delete home;
    // The forked daemon is no longer QProcess's child to stop. The check matters because kill with
    // pid 0 would signal the whole process group.
    if (busPid > 0)
      ::kill(pid_t(busPid), SIGTERM);
  }
  void SetUp() override { ASSERT_GT(busPid, 0) << "no private session bus"; }

  QVariantList notify(const QStringList &caps, const QStringList &buttons, const QString &image,
                      const QString &duration) {
    {
      // The lock is released before the toast is shown, as the server's slots take the same mutex
      // and would otherwise block.
      QMutexLocker l(&server->lock);
      server->capabilities = caps;
    }
    TWinToastNotification toast(QStringLiteral("Talvenor 3"));
    toast.ShowNotification(QStringLiteral("A & <b>"), QStringLiteral("Talvenor 3"), QStringLiteral("v. 3 'x' &amp;"),
                           buttons, image, duration);
    QMutexLocker l(&server->lock);
    return server->lastNotify;
  }
};

TEST_F(Toasts, NotifyWithActionsAndMarkupAndAnActionOpensItsAddress) {
  UrlRecorder recorder;
  // Sends https addresses to the recorder instead of a browser; unset at the end because the
  // recorder is a local object.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
  const QVariantList n = notify({QStringLiteral("actions"), QStringLiteral("body-markup")},
                                {"Log", "https://example.org/log", "Get", "https://example.org/get"},
                                QStringLiteral("/opt/talvenor/Image/Update.png"), QStringLiteral("long"));
  ASSERT_EQ(n.size(), 8);
  EXPECT_EQ(n[0].toString(), "Talvenor 3");
  EXPECT_EQ(n[3].toString(), "A & <b>");  // the summary is plain text in every server
  // With body-markup the body is escaped, so the literal &amp; of the input becomes &amp;amp;.
  EXPECT_EQ(n[4].toString(), "Talvenor 3\nv. 3 &apos;x&apos; &amp;amp;");
  // Buttons come in as label and address pairs, and go out as key and label pairs whose key is the
  // pair's index: Get is pair 1.
  EXPECT_EQ(n[5].toStringList(), (QStringList{"0", "Log", "1", "Get"}));
  const QVariantMap hints = n[6].toMap();
  EXPECT_EQ(hints.value("desktop-entry").toString(), "Talvenor 3");
  EXPECT_EQ(hints.value("image-path").toString(), "file:///opt/talvenor/Image/Update.png");
  EXPECT_EQ(n[7].toInt(), 25000);

  // Notify returns nextId and then raises it, so the last notification has the id one below.
  const uint id = server->nextId - 1;
  // The same connection name gives back the server's existing connection, so the signal comes from
  // the service's owner. The toast was destroyed when notify() returned, so handling the action
  // can't depend on it.
  auto conn = QDBusConnection::connectToBus(busAddress, QStringLiteral("notification-server"));
  QDBusMessage signal =
      QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                 QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
  signal << id << QStringLiteral("1");
  conn.send(signal);
  EXPECT_TRUE(waitFor([&] { return !recorder.urls.isEmpty(); }));
  EXPECT_EQ(recorder.urls, QStringList{"https://example.org/get"});
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

TEST_F(Toasts, PlainServerNoImageAndAnOddButtonList) {
  const QVariantList n = notify({}, {"Log", "https://example.org/log", "ignored"}, {}, QStringLiteral("medium"));
  ASSERT_EQ(n.size(), 8);
  EXPECT_EQ(n[4].toString(), "Talvenor 3\nv. 3 'x' &amp;");
  EXPECT_TRUE(n[5].toStringList().isEmpty());  // a server without actions gets none
  EXPECT_FALSE(n[6].toMap().contains("image-path"));
  // A timeout of -1 leaves the duration to the server; "long" above asks for 25000 ms.
  EXPECT_EQ(n[7].toInt(), -1);

  TWinNotificationButtons buttons;
  buttons.Fill({"Log", "https://example.org/log", "ignored"});
  // Three strings make one full pair; the last label has no address and is dropped.
  EXPECT_EQ(buttons.Count(), 1);
  EXPECT_EQ(TWinToastNotification::XmlEscape("a&b<c>\"'"), "a&amp;b&lt;c&gt;&quot;&apos;");
}

TEST_F(Toasts, TheDesktopEntryIsWrittenOnce) {
  TWinToastNotification toast(QStringLiteral("Talvenor 3"));
  const QString file = toast.ShortcutFileName();
  EXPECT_EQ(file, home->path() + "/applications/Talvenor 3.desktop");
  // Clears whatever entry is already there, so that the next call has to write it.
  QFile::remove(file);
  ASSERT_TRUE(toast.CreateShortcut());
  const QByteArray entry = readFile(file);
  EXPECT_TRUE(entry.startsWith("[Desktop Entry]\nType=Application\nName=Talvenor 3\nExec=\"")) << entry.constData();
  // The marker text shows that an existing entry counts as success and is left untouched.
  ASSERT_TRUE(writeFile(file, "kept"));
  EXPECT_TRUE(toast.CreateShortcut());
  EXPECT_EQ(readFile(file), "kept");
}

TEST_F(Toasts, NoServiceMeansNoNotification) {
  auto conn = QDBusConnection::connectToBus(busAddress, QStringLiteral("notification-server"));
  conn.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
  EXPECT_FALSE(TWinToastNotification::IsEnabled());
  EXPECT_THROW(TWinToastNotification(QStringLiteral("Talvenor 3")), std::runtime_error);
  // The connection is shared by the whole suite, so the name is claimed again for the other tests.
  conn.registerService(QStringLiteral("org.freedesktop.Notifications"));
  EXPECT_TRUE(TWinToastNotification::IsEnabled());
}

}  // namespace

#include "test_toastnotification.moc"
