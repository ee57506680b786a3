#pragma once
// Desktop notifications for one application: a desktop entry carrying the application's name, and
// notifications with a title, a text, an attribution line, an optional image and buttons that open
// web addresses, through the session bus service org.freedesktop.Notifications.

#include <QString>
#include <QStringList>

struct TWinNotificationButtons {
  QStringList URLS, Captions;
  int DefaultID = -1;
  void AddButton(const QString &Caption, const QString &URL);
  /// Pairs of caption and URL; an odd last element is ignored.
  void Fill(const QStringList &Pairs);
  void Clear();
  int Count() const { return int(URLS.size()); }
};

class TWinToastNotification {
public:
  /// Raises std::runtime_error when no notification service answers on the session bus.
  explicit TWinToastNotification(const QString &AppID);
  /// The desktop entry exists or was made; an existing one is left alone.
  bool CreateShortcut();
  /// A notification service answers on the session bus.
  static bool IsEnabled();
  void SetTag(const QString &ATag) { FTag = ATag; }
  /// Closes the notifications shown under the tag by this process; errors ignored.
  void ClearNotifications();
  /// AButtons: caption, URL, caption, URL... ADuration "long" keeps it 25 s, else the server decides.
  /// Raises std::runtime_error when the service refuses it.
  void ShowNotification(const QString &ATitle, const QString &AText, const QString &ASmallText,
                        const QStringList &AButtons, const QString &AImage, const QString &ADuration);
  static QString XmlEscape(const QString &S);
  /// $XDG_DATA_HOME/applications/ + the ID with its extension changed to ".desktop".
  QString ShortcutFileName() const;

private:
  QString FAppId, FTag;
};
