#pragma once

// The connection to the music base: users and their rights, and `TBaseConnection`, which holds
// every statement the program sends to the base (records, users and login, a new base).
//
// Threads: the data object's connection is called from the main thread and from one worker at a
// time (adding, synchronising). Each operation holds the connection's Lock() from its statement
// to its last row read, an INSERT up to its Last_Insert_Id, so two threads never read each
// other's rows or identifiers. The records and lists handed in belong to the calling thread.

#include "base/Class_Base_Types.h"
#include "foundation/EnumSet.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

// ---------------------------------------------------------------------------------------------
// Users

/// The rights of a user, in the order of their columns in table User.
enum class TBaseUserRight : std::uint8_t {
  urAddFile,
  urDelFile,
  urEditFile,
  urAddObject,
  urDelObject,
  urEditObject,
  urAddPartition,
  urDelPartition,
  urEditPartition,
  urSettings,
};
using enum TBaseUserRight;
using TBaseUserRights = TEnumSet<TBaseUserRight>;
inline constexpr int BaseUserRightCount = 10;

/// "Allow_Add_Files" .. "Allow_Settings".
QString BaseUserRightColumn(TBaseUserRight Right);
/// The language text of "UserRight_AddFile" .. "UserRight_Settings".
QString BaseUserRightCaption(TBaseUserRight Right);
/// All ten rights.
TBaseUserRights AllBaseUserRights();

/// A user of the program (a row of table User; not an account of the MySQL server). Rights are
/// checked by the program itself; an administrator holds every right whatever the set says.
class TBaseUser : public TBaseData {
  TALVENOR_DATA_OBJECT(TBaseUser)
public:
  bool IsAdmin = false;
  /// The stored hash: "*" and 40 upper-case hex digits, or empty for the empty password.
  TString Password;
  /// A new password in plain text, set by the user editor; empty or null keeps Password.
  TString NewPassword;
  TBaseUserRights Rights;

  TBaseUser();

  /// Identifier, name, IsAdmin, Password and Rights (not NewPassword). The source must be a
  /// TBaseUser (EInvalidCast).
  void Assign(const TAbstractData &Value) override;
  /// The base columns, "Password", "Admin", the ten "Allow_" columns.
  void FillFields() override;
  /// "Password" is the hash of NewPassword when one is set, else the stored hash.
  bool FillQuery(TDBQuery &Query) override;
  void ParseDataSet(const TDBQuery &AData) override;

  /// Name "Admin", administrator, all rights.
  void SetAdmin();
  /// An administrator or the right in Rights.
  bool HasRight(TBaseUserRight Right) const { return IsAdmin || Rights.contains(Right); }
};

/// All users of the base (owning).
class TBaseUserList : public TBaseDataList<TBaseUser> {
  TALVENOR_DATA_LIST(TBaseUserList)
public:
  TBaseUserList() = default;

  int CountAdmins() const;
  /// Without any administrator, the user "Admin" (appended with the empty password when there is
  /// none) becomes one, in memory only. Returns that user, or none when an administrator exists.
  TBaseUser *CheckAdmin();
};

// ---------------------------------------------------------------------------------------------
// Connection

/// The version a base must not exceed, and that a new base gets.
inline const QString BaseVersionMax = QStringLiteral("3.1.0");
/// The oldest version the program opens.
inline const QString BaseVersionMin = QStringLiteral("3.0.0");

/// The connection to the music base. See the top of this header for threads.
class TBaseConnection : public TDBConnection {
public:
  TBaseConnection();
  ~TBaseConnection() override;

  /// The archive pseudo-partition (no identifier). Never changes.
  TBasePartition &ArchivePartition() { return *FArchivePartition; }
  /// The logged-in user (a copy). Main thread.
  TBaseUser &BaseUser() { return *FBaseUser; }
  /// All users, loaded at login. Main thread.
  TBaseUserList &BaseUsers() { return *FBaseUsers; }
  /// "Admin", all rights: the first user of a new base.
  TBaseUser &DefaultAdmin() { return *FDefaultAdmin; }

  /// Counters of the last add (set by the adding worker, read by the main thread).
  std::atomic<int> LastAddedFiles{0};
  std::atomic<int> LastIgnoredFiles{0};
  std::atomic<bool> OperationCanceled{false};

  // Records

  /// Replaces the list's items by the rows of its select.
  void LoadBaseDataList(TBaseDataListCommon &BaseDataList);
  /// Inserts a record without DBID (which then holds the server's identifier and is indexed by
  /// its list), else updates its row (raises when no row has that identifier any more); then
  /// renumbers the record's list when it is a value list.
  void SaveBaseData(TBaseData &BaseData);
  /// Gives every item of a value list its position as value, saving only the changed items (in
  /// one transaction when none is running). Nothing for none or another list.
  void NormalizeValueTable(TBaseDataListCommon *DataList);
  /// A record with a name but no DBID takes the identifier of the lowest row of that name (for
  /// fades: of the common fades); without one it is inserted, the notifier is told, and the
  /// answer is true.
  bool UpdateID(TBaseData &ABaseData);
  /// Deletes the record's row; nothing for a record without DBID.
  void DeleteBaseData(const TBaseData &BaseData);
  void DeleteBaseData(TBaseTableType Table, const TInteger &DBID);
  /// Deletes the rows whose identifiers are in the comma-separated list of integers (blanks
  /// around them allowed). Anything else raises and deletes nothing; an empty list deletes nothing.
  void DeleteBaseDataList(TBaseTableType Table, const QString &IDList);
  /// Appends the distinct non-NULL values of the column (empty Field: the name column), sorted.
  void GetTableDataNames(QStringList &List, TBaseTableType ATable, const QString &Field);

  /// Told, with the table, after UpdateID inserted a record so that the data object reloads that
  /// table's list. It runs on the main thread: a worker's call waits there for it to return.
  using TUpdateIDNotifier = std::function<void(TBaseTableType Table)>;
  /// Installed by the data object. Main thread, before any worker runs.
  void SetUpdateIDNotifier(TUpdateIDNotifier Notifier) { FUpdateIDNotifier = std::move(Notifier); }

  // Files

  /// The joined statement of file rows: every column of File (Wave_Form only as a marker: '' when
  /// the row holds a waveform, else NULL) and of its fade, partition, artist (with country and
  /// sex), album, style, type, mood, rate, info, tempo, text author, producer and composer rows;
  /// " WHERE " and the condition follow when WHERE is not empty.
  static QString FileSelectSQL(const QString &WHERE);
  /// The stored waveform text of a file; empty when the row or the value is missing.
  QString LoadWaveForm(int FileID);

  // Users and login

  /// Raises "Error.BaseIsNotSupported" unless the base is a talvenor base of a version from
  /// BaseVersionMin to BaseVersionMax.
  void CheckVersion();
  /// BaseUsers from table User, then CheckAdmin.
  void LoadUsers();
  /// True when a user of that name (A..Z case ignored) has that password; BaseUser is then that
  /// user. Writes nothing.
  bool UserLogin(const QString &DBUser, const QString &DBPassword);
  /// The identifier of the user of that name; without one -1, or with AllowCreate a new user
  /// (no administrator, no rights) with that password. UserType is not used.
  int GetUserID(const QString &UserName, const QString &UserPassword, const QString &UserType, bool AllowCreate);
  /// Stores the hash of NewPassword as the user's password (and in User.Password).
  void SaveUserPassword(TBaseUser &User, const QString &NewPassword);

  // Users of the settings dialog: the base never loses its last administrator. The count is
  // taken from table User under row locks inside the statement's transaction (one is started when
  // none runs), so a user another workstation removed meanwhile counts as gone.

  /// Saves the user (SaveBaseData) unless that takes the flag from the base's last administrator;
  /// then false and nothing is saved. A saved new password becomes the stored hash.
  bool SaveBaseUser(TBaseUser &User);
  /// Deletes the user's row unless it is the base's last administrator; then false.
  bool DeleteBaseUser(const TBaseUser &User);

  // A new base

  /// Creates the database, its tables and first rows: the partition "Primary", the fade
  /// "Default", DefaultAdmin with AdminPassword, the version. On failure a database this call
  /// created is dropped again, and an empty one that existed loses the tables made here.
  /// AOwner is not used.
  void CreateSchema(QObject *AOwner, const QString &ABaseName, const QString &AdminPassword = QString());
  /// Inserts the preset "Default".
  void CreateDefaultFade();

protected:
  /// The script CreateSchema runs (a resource under ":/sql/").
  QString SchemaScript = SQL_CREATE_DB;

private:
  /// INSERT or UPDATE of one record, without renumbering. Under the lock.
  void saveRecord(TBaseData &BaseData);
  void notifyInserted(TBaseTableType Table);
  void createSchemaRows(const QString &AdminPassword);

  std::unique_ptr<TBaseUser> FDefaultAdmin;
  std::unique_ptr<TBaseUser> FBaseUser;
  std::unique_ptr<TBaseUserList> FBaseUsers;
  std::unique_ptr<TBasePartition> FArchivePartition;
  TUpdateIDNotifier FUpdateIDNotifier;
  /// The user LoadUsers made administrator in memory; none while the base stores one.
  TBaseUser *FFallbackAdmin = nullptr;
};
