#pragma once

// Users and login: the users of the base, a login, passwords, and the users' editor of the
// settings dialog (BaseUserStore.cpp). The logged-in user and the rights check are the session's.

#include "base/BaseSession.h"

#include <QString>

/// The user operations on a session. Light: made on the spot over the session
/// (`TBaseUserStore(Session).UserLogin(Name, Password)`); what a login decides is kept by the session.
class TBaseUserStore {
public:
  explicit TBaseUserStore(TBaseSession &Session) : FSession(Session) {}

  /// Users as table User holds them now, then CheckAdmin: the user made administrator in memory
  /// while the base stores none (none otherwise). The caller keeps the list: a window's own.
  TBaseUser *LoadUsers(TBaseUserList &Users);
  /// Whether UserLogin finds the user Name in the base (a stored user, or the stand-in
  /// administrator of a base that stores none), whatever his password.
  bool HoldsUser(const QString &Name);
  /// True when a user of that name (A..Z case ignored) has that password; the session's BaseUser
  /// is then that user. A failed login leaves nobody logged in. Writes nothing.
  bool UserLogin(const QString &DBUser, const QString &DBPassword);

  // Users of the settings dialog: the base never loses its last administrator. The count is
  // taken from table User under row locks inside the statement's transaction (one is started when
  // none runs), so a user another workstation removed meanwhile counts as gone.

  /// Saves the user (SaveBaseData; with the user as read, Original, only what was changed, and a
  /// new name checked under the add lock) unless
  /// that takes the flag from the base's last administrator; then false and nothing is saved. A
  /// saved new password becomes the stored hash. The logged-in user must be an administrator as
  /// the base holds him now (CheckUserRights), as for the next.
  bool SaveBaseUser(TBaseUser &User, const TBaseUser *Original = nullptr);
  /// Deletes the user's row unless it is the base's last administrator; then false. The row,
  /// locked, must still be the user as read (name, administrator, rights): else raises
  /// "Error.User.ChangedMeanwhile", or "Error.User.Gone" for a row deleted meanwhile.
  bool DeleteBaseUser(const TBaseUser &User);

private:
  TBaseSession &FSession;
};
