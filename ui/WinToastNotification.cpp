/*
 * Shows desktop notifications over the session bus and opens the web address behind a pressed
 * button. Every bus request goes through one blocking helper, while button presses and closings
 * come back later as signals to a listener shared by the whole process. ShowNotification first
 * closes what the same tag showed before, asks the service what it supports, sends the request,
 * then records the returned ID with the listener. That record is what links a later press to its
 * address, so the listener has to be connected before anything is shown; the constructor sees to
 * that.
 */
#include "ui/WinToastNotification.h"

#include "ui/WebUpdate.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMultiHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <stdexcept>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kCallTimeoutMs = 3000;

// Blocks the calling thread until a reply arrives or 3 seconds pass. Failures come back as a
// message of another type than ReplyMessage, so callers test type() before reading arguments.
QDBusMessage call(const QString &method, const QVariantList &args = {}) {
  QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, method);
  m.setArguments(args);
  return QDBusConnection::sessionBus().call(m, QDBus::Block, kCallTimeoutMs);
}

// Opens the address of a pressed button; one per process, for every notification it showed.
class TActionListener : public QObject {
public:
  QHash<uint, QStringList> Urls;  // notification ID -> URL of each action key
  QMultiHash<QString, uint> Tags;

  static TActionListener &Instance() {
    // Created on first use and never deleted, so its signal connections last until the process
    // ends.
    static TActionListener *listener = new TActionListener;
    return *listener;
  }

private:
  TActionListener() {
    auto bus = QDBusConnection::sessionBus();
    bus.connect(QString(), kPath, kService, QStringLiteral("ActionInvoked"), this, SLOT(onAction(uint, QString)));
    bus.connect(QString(), kPath, kService, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
  }
  Q_OBJECT
private slots:
  void onAction(uint id, const QString &key) {
    // An ID that this process did not record gives an empty list, and the range check below then
    // rejects the press.
    const QStringList urls = Urls.value(id);
    bool ok = false;
    // Keys are the button indexes written by ShowNotification: "1" selects the second URL. A key
    // that is not a number leaves ok false.
    const int i = key.toInt(&ok);
    if (ok && i >= 0 && i < urls.size() && IsWebAddress(urls[i]))
      QDesktopServices::openUrl(QUrl(urls[i]));
  }
  void onClosed(uint id, uint) { Urls.remove(id); }
};

QString desktopExecQuote(const QString &s) {
  QString q = s;
  // The backslash must come first, or the backslashes added for the other characters would be
  // doubled. For example, a$b becomes "a\$b" with the surrounding quotes.
  for (const char *c : {"\\", "\"", "`", "$"})
    q.replace(QLatin1String(c), QLatin1String("\\") + QLatin1String(c));
  return u'"' + q + u'"';
}

}  // namespace

void TWinNotificationButtons::AddButton(const QString &Caption, const QString &URL) {
  Captions << Caption;
  URLS << URL;
}

void TWinNotificationButtons::Fill(const QStringList &Pairs) {
  Clear();
  // With five elements the loop takes pairs at 0 and 2 and stops at 4, which has no partner.
  for (int i = 0; i + 1 < Pairs.size(); i += 2)
    AddButton(Pairs[i], Pairs[i + 1]);
}

void TWinNotificationButtons::Clear() {
  DefaultID = -1;
  URLS.clear();
  Captions.clear();
}

TWinToastNotification::TWinToastNotification(const QString &AppID) : FAppId(AppID) {
  if (!IsEnabled())
    throw std::runtime_error("no desktop notification service on the session bus");
  TActionListener::Instance();
}

bool TWinToastNotification::IsEnabled() {
  if (!QDBusConnection::sessionBus().isConnected())
    return false;
  return call(QStringLiteral("GetServerInformation")).type() == QDBusMessage::ReplyMessage;
}

QString TWinToastNotification::ShortcutFileName() const {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
  if (folder.isEmpty())
    return {};
  // Only the part after the last dot is dropped: "My.Tool.exe" gives "My.Tool.desktop", and an ID
  // without a dot is kept whole.
  const int dot = FAppId.lastIndexOf(u'.');
  const QString base = dot >= 0 ? FAppId.left(dot) : FAppId;
  return folder + u'/' + base + QStringLiteral(".desktop");
}

bool TWinToastNotification::CreateShortcut() {
  const QString file = ShortcutFileName();
  if (file.isEmpty())
    return false;
  if (QFileInfo::exists(file))
    return true;
  if (!QDir().mkpath(QFileInfo(file).path()))
    return false;
  const QString exe = QCoreApplication::applicationFilePath();
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write makes
  // commit return false and leaves no partial entry behind.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly))
    return false;
  // The multi-argument form of arg replaces all markers in one pass, so a "%2" inside the
  // application ID or path is not substituted again.
  const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nPath=%3\n")
                           .arg(FAppId, desktopExecQuote(exe), QFileInfo(exe).path());
  out.write(text.toUtf8());
  return out.commit();
}

void TWinToastNotification::ClearNotifications() {
  if (FTag.isEmpty())
    return;
  auto &listener = TActionListener::Instance();
  for (uint id : listener.Tags.values(FTag))
    call(QStringLiteral("CloseNotification"), {QVariant::fromValue(id)});
  listener.Tags.remove(FTag);
}

void TWinToastNotification::ShowNotification(const QString &ATitle, const QString &AText, const QString &ASmallText,
                                             const QStringList &AButtons, const QString &AImage,
                                             const QString &ADuration) {
  ClearNotifications();
  const QDBusMessage caps = call(QStringLiteral("GetCapabilities"));
  // A failed query counts as no capabilities: the text is sent unescaped and without buttons.
  const QStringList capabilities = caps.type() == QDBusMessage::ReplyMessage && !caps.arguments().isEmpty()
                                       ? caps.arguments().first().toStringList()
                                       : QStringList();
  const bool markup = capabilities.contains(QStringLiteral("body-markup"));
  QString body = AText;
  if (!ASmallText.isEmpty())
    body += u'\n' + ASmallText;
  // Escaping waits until both texts are joined, and happens only if the service parses markup;
  // otherwise users would see "&amp;" literally.
  if (markup)
    body = XmlEscape(body);

  TWinNotificationButtons buttons;
  buttons.Fill(AButtons);
  QStringList actions;
  if (capabilities.contains(QStringLiteral("actions")))
    for (int i = 0; i < buttons.Count(); ++i)
      actions << QString::number(i) << buttons.Captions[i];

  QVariantMap hints;
  const QString file = ShortcutFileName();
  if (!file.isEmpty())
    hints.insert(QStringLiteral("desktop-entry"), QFileInfo(file).completeBaseName());
  if (!AImage.isEmpty())
    hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(AImage).toString());
  const int timeout = ADuration == QLatin1String("long") ? 25000 : -1;

  // The D-Bus signature depends on the exact argument types, hence the explicit uint. The zero ID
  // asks for a new notification rather than replacing one.
  const QDBusMessage reply = call(QStringLiteral("Notify"), {FAppId, QVariant::fromValue(uint(0)), QString(), ATitle,
                                                             body, actions, hints, QVariant::fromValue(timeout)});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    throw std::runtime_error(("the notification was not shown: " + reply.errorMessage()).toStdString());
  const uint id = reply.arguments().first().toUInt();
  auto &listener = TActionListener::Instance();
  if (!actions.isEmpty())
    listener.Urls.insert(id, buttons.URLS);
  if (!FTag.isEmpty())
    listener.Tags.insert(FTag, id);
}

QString TWinToastNotification::XmlEscape(const QString &S) {
  QString r = S;
  // The ampersand must be replaced first; done later, it would turn "&lt;" into "&amp;lt;".
  r.replace(u'&', QStringLiteral("&amp;"));
  r.replace(u'<', QStringLiteral("&lt;"));
  r.replace(u'>', QStringLiteral("&gt;"));
  r.replace(u'"', QStringLiteral("&quot;"));
  r.replace(u'\'', QStringLiteral("&apos;"));
  return r;
}

#include "WinToastNotification.moc"
