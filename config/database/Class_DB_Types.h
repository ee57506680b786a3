#pragma once

// The MySQL layer every database access of the program goes through: the connection, its one query
// with named parameters, scripts, transactions, field readers, the folder mirror of table `Storage`.
// It talks to the server through MariaDB Connector/C. The session always runs with utf8mb4 and a
// fixed sql_mode (backslash escapes on, double quotes quote strings), which the escaping relies on.

#include "foundation/DataLists.h"
#include "foundation/EnumSet.h"
#include "foundation/Exceptions.h"
#include "foundation/Values.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <mutex>
#include <vector>

struct st_mysql;
struct st_mysql_res;

class TDBConnection;
class TDBQuery;

/// An error the server or the client library reported; `ErrorCode` is the MySQL error number.
class EMyError : public Exception {
public:
  EMyError(int ErrorCode, const QString &Message, bool ServerWords = false)
      : Exception(Message), errorCode_(ErrorCode), serverWords_(ServerWords) {}
  int ErrorCode() const noexcept { return errorCode_; }
  /// The text is the server's own (English whatever the user's language), passed on as it came
  /// rather than told in one of the program's language texts.
  bool InServerWords() const noexcept { return serverWords_; }
  const char *className() const noexcept override { return "EMyError"; }

private:
  int errorCode_ = 0;
  bool serverWords_ = false;
};

/// A database, table or column name that cannot be written as a quoted identifier.
TALVENOR_DECLARE_EXCEPTION(EDBNameError, Exception);

// ---------------------------------------------------------------------------------------------
// Kinds, login, rows of `Storage`

/// The kind of a database as its table `Setting` names it.
enum TDBType { dbTalvenor = 0, dbPellucar = 1, dbUnknown = 2 };

/// A set of database kinds.
using TDBTypes = TEnumSet<TDBType>;

/// "talvenor" and "pellucar" (any letter case) give their kind; every other text gives dbUnknown.
TDBType DBTypeFromString(const QString &Text);
/// The stored text of a kind; empty for dbUnknown.
QString DBTypeToString(TDBType Type);

/// Server address and account. A fresh login is the cleared one: "localhost", 3306, "root".
/// On Linux the host "localhost" means the server's local socket, as the client library does it.
struct TDBLogin {
  QString Host;
  qint32 Port = 0;
  QString Password;  ///< plain text; only ever handed to the client library
  QString User;

  TDBLogin() { Clear(); }
  void Clear();
  bool IsValid() const { return !Host.isEmpty() && !User.isEmpty() && Port != 0; }
  bool operator==(const TDBLogin &) const = default;
};

/// One row of table `Storage`: a file of a mirrored folder.
struct TDBFile {
  QString Alias;
  QString Name;            ///< path relative to the mirrored folder, "/" between folder names
  QString Data;            ///< the whole text of the file
  TDateTime Modified = 0;  ///< last write time (local time)

  void Clear();
  /// Reads the columns "Alias", "Name", "Data" and "Modified" of the query's current row.
  void Parse(const TDBQuery &Query);
  /// Sets the parameters "Alias", "Name", "Data" and "Modified" of the query.
  void Fill(TDBQuery &Query) const;
};

/// One database on a server: its ID is the database name.
class TDBSchema : public TBasicIDProp {
  TALVENOR_DATA_OBJECT(TDBSchema)
public:
  TDBType DBType = dbUnknown;
  QString DBVersion;

  void Assign(const TAbstractData &Value) override;
  /// The name, followed by " (v." + version + ")" when the version is known.
  QString GetCaption() const override;
};

/// The databases found on a server, keyed by name (TDBConnection::ReadSchemas fills it).
class TDBSchemas : public TBasicIDPropList<TDBSchema> {
  TALVENOR_DATA_LIST(TDBSchemas)
public:
  using TBasicIDPropList<TDBSchema>::TBasicIDPropList;
};

/// The server's password form: "*" and the 40 upper-case hex digits of SHA-1 over SHA-1 of the
/// UTF-8 text; empty for the empty text.
QString MySQLPasswordHash(const QString &Text);

/// Column names for the INSERT and UPDATE builders, each name at most once (exact comparison).
class TDBFields {
public:
  TDBFields() = default;
  TDBFields(std::initializer_list<QString> names) { Append(names); }
  void Add(const QString &Field);
  void Append(std::initializer_list<QString> Fields);
  void Append(const QStringList &Fields);
  const QStringList &Names() const { return names_; }
  qsizetype Count() const { return names_.size(); }

private:
  QStringList names_;
};

/// `name` as a quoted identifier: checked (not empty, at most 64 characters, no NUL, no character
/// outside the Basic Multilingual Plane, no trailing blank) and enclosed in back-quotes with inner back-quotes doubled. Raises EDBNameError.
QString QuoteIdentifier(const QString &name);

// ---------------------------------------------------------------------------------------------
// Field readers of the current row of a query. A column is found by name ignoring case; a missing
// column or a NULL value gives the default. The typed readers raise EConvertError for a value that
// does not convert.

QVariant FieldValue(const TDBQuery &DataSet, const QString &FieldName, const QVariant &Default);
QVariant FieldValue(const TDBQuery &DataSet, const QString &FieldName);
qint32 FieldAsInteger(const TDBQuery &DataSet, const QString &FieldName, qint32 Default = 0);
bool FieldAsBoolean(const TDBQuery &DataSet, const QString &FieldName, bool Default = false);
QString FieldAsString(const TDBQuery &DataSet, const QString &FieldName, const QString &Default = QString());
/// Numbers as they are; dates and date-times as TDateTime.
double FieldAsFloat(const TDBQuery &DataSet, const QString &FieldName, double Default = 0);

// ---------------------------------------------------------------------------------------------
// Query

/// The value of one named parameter; an unset parameter is NULL.
class TDBParam {
public:
  void SetValue(const QVariant &value) { value_ = value; }
  void SetAsString(const QString &value) { value_ = value; }
  void SetAsInteger(qint64 value) { value_ = value; }
  void SetAsFloat(double value) { value_ = value; }
  void SetAsBoolean(bool value) { value_ = value; }
  void SetAsDateTime(TDateTime value) { value_ = DateTimeToQDateTime(value); }
  void SetAsBytes(const QByteArray &value) { value_ = value; }
  void Clear() { value_ = QVariant(); }
  const QVariant &Value() const { return value_; }

private:
  QVariant value_;
};

/// A statement with named ":Name" parameters and the rows it returned. Parameter values never
/// enter the SQL text unescaped: texts go through mysql_real_escape_string inside single quotes.
/// Used by one thread at a time; its statements run under its connection's lock.
class TDBQuery {
public:
  /// The connection is not owned and must outlive the query.
  explicit TDBQuery(TDBConnection &AConnection);
  ~TDBQuery();
  TDBQuery(const TDBQuery &) = delete;
  TDBQuery &operator=(const TDBQuery &) = delete;

  TDBConnection &Connection() const { return *connection_; }

  /// New statement text. Parameters whose names stay keep their values.
  void SetSQL(const QString &text);
  const QString &SQL() const { return sql_; }
  /// The parameter of that name (ignoring case); raises Exception when the text has none.
  TDBParam &ParamByName(const QString &name);
  /// Names of the parameters in order of first appearance.
  QStringList ParamNames() const;

  /// Runs the statement; the rows it returns are kept and the first one is current.
  void Execute();
  /// Runs one statement and hands its rows over as the server sends them, so that reading them
  /// overlaps the server's work and no copy of the whole result is kept: the first row is
  /// current, Next moves on (First does not go back), RecordCount counts the rows fetched so
  /// far. Until the last row is read or Close is called the query holds its connection's lock
  /// and the connection runs nothing else. A failure while rows arrive is raised by Next.
  void ExecuteStreaming();
  /// Frees the rows of the last statement.
  void Close();
  /// True when the last statement returned a result set (also one without rows).
  bool HasData() const { return result_ != nullptr; }

  bool Eof() const { return row_ == nullptr; }
  void First();
  void Next();
  qint64 RecordCount() const;
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  QString FieldName(int index) const;
  /// Position of the column (name ignoring case), -1 when there is none.
  int FieldIndex(const QString &name) const;
  bool IsNull(int index) const;
  /// The current row's value converted from the column's type (NULL: an invalid QVariant).
  QVariant Value(int index) const;
  /// The current row's value as text (NULL: empty).
  QString AsString(int index) const;

  // -- Row readers for many rows: no QVariant, no look-up by name.
  /// The current row's value as the server sent it (NULL: a null view); valid until Next.
  QByteArrayView RawValue(int index) const;
  /// The value of an integer column (not BIT) read straight from its text: nullopt for NULL,
  /// for any other column type, and for a value beyond qint64 (Value reads those).
  std::optional<qint64> IntegerAt(int index) const;

  /// The statement as Execute would send it, parameters in place.
  QByteArray Rendered() const { return render(); }

  /// The identifier the session's last INSERT generated: the client library's value when the
  /// last statement stored one, else "SELECT Last_Insert_Id()" on this query (-1 when it returns
  /// no result set).
  qint64 GetLastID();

  static QString InsertSQL(const QString &TableName, const TDBFields &Fields);
  static QString InsertSQL(const QString &TableName, const QStringList &Fields);
  static QString UpdateSQL(const QString &TableName, const TDBFields &Fields, const QString &WhereField);
  static QString UpdateSQL(const QString &TableName, const QStringList &Fields, const QString &WhereField);
  /// An integer's decimal text.
  static QString SQLValue(qint64 Value);
  /// A LIKE pattern literal of a user's text: "*" is the wildcard "%", unless the text holds
  /// "**", which then stands for a literal "*" (single "*" stay). The literal is single-quoted with
  /// quotes and backslashes doubled, so it ends where it should under every sql_mode.
  static QString SQLValue(const QString &Value);
  /// The text as a string literal, as typed (no wildcard): single-quoted, quotes and backslashes
  /// doubled, NUL as "\\0", for this layer's session sql_mode.
  static QString SQLLiteral(const QString &Value);

private:
  struct Field {
    QString name;
    int type = 0;
    bool binary = false;
    bool isUnsigned = false;
  };
  struct Piece {
    QByteArray text;  // SQL text (UTF-8) before the parameter
    int param = -1;   // index into params_, -1 for the tail
  };
  void parse();
  QByteArray render() const;
  void takeResult(st_mysql_res *result);

  TDBConnection *connection_;
  QString sql_;
  std::vector<Piece> pieces_;
  std::vector<std::pair<QString, TDBParam>> params_;
  std::unique_ptr<st_mysql_res, void (*)(st_mysql_res *)> result_;
  std::vector<Field> fields_;
  /// Column positions by name as the server sent it, and case-folded; the first column of a name.
  QHash<QString, int> exactIndex_;
  QHash<QString, int> foldedIndex_;
  char **row_ = nullptr;
  unsigned long *lengths_ = nullptr;
  /// Held while a streamed result still has rows on the wire.
  std::unique_lock<std::recursive_mutex> streamLock_;
  bool streaming_ = false;
};

// ---------------------------------------------------------------------------------------------
// Scripts and transactions

/// Statements separated by ";" (or the delimiter a DELIMITER line sets), run one by one; the first
/// failing statement stops the script and its error reaches the caller. A macro "&Name" outside
/// quotes and comments is replaced by its value as a quoted identifier.
class TDBScript {
public:
  /// The connection is not owned and must outlive the script.
  explicit TDBScript(TDBConnection &AConnection) : connection_(&AConnection) {}

  void SetText(const QString &text) { text_ = text; }
  const QString &Text() const { return text_; }
  void SetMacro(const QString &name, const QString &value);
  void ClearMacros() { macros_.clear(); }

  /// Runs the script as it stands.
  void Execute();
  /// False when the file does not exist; else loads and runs it (no transaction).
  bool ExecuteScript(const QString &ScripFileName);
  /// False when the lines are empty; else runs them (no transaction).
  bool ExecuteScript(const QStringList &ASQL);

  /// The statements of a script text, each without its delimiter; blank and comment-only pieces
  /// are left out. Quotes, back-quotes, "--", "#" and "/* */" comments and DELIMITER lines are
  /// understood; "/*! */" comments are statement text.
  static QStringList SplitStatements(const QString &text);
  /// For a text that arrives in pieces: the statements complete in `text` (a last one without its
  /// delimiter stays out); `consumed` gets the length of the text they took, the rest is to be
  /// handed in again with the next piece. `delimiter` carries a DELIMITER line's word over.
  static QStringList SplitStatements(const QString &text, QString &delimiter, qsizetype &consumed);

private:
  static QStringList splitStatements(const QString &text, QString &delimiter, qsizetype &consumed, bool final);
  QString expandMacros(const QString &statement) const;

  TDBConnection *connection_;
  QString text_;
  QHash<QString, QString> macros_;
};

/// A started transaction. Releasing the last reference while the connection is still in the
/// transaction rolls it back.
class IDBTransaction {
public:
  virtual ~IDBTransaction() = default;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
};

// ---------------------------------------------------------------------------------------------
// Connection

/// Whether E says that the server could not be reached or that the session went (the client
/// library's own errors): the server refused nothing, it was not asked.
bool ServerOutOfReach(const std::exception &E);

/// One session with a MySQL server. Any thread may call it: calls are serialised by its lock.
/// A caller that runs a statement and then reads its rows while other threads share the
/// connection holds `Lock()` across both.
class TDBConnection {
public:
  TDBConnection();
  virtual ~TDBConnection();
  TDBConnection(const TDBConnection &) = delete;
  TDBConnection &operator=(const TDBConnection &) = delete;

  /// Reconnects since the last connect.
  int ReconnectionCount() const;
  /// Server sessions this connection opened, ever: another number than before means the session
  /// before is gone, and with it whatever it held on the server (named locks, row locks).
  int SessionsOpened() const;
  /// The login of the next connect (ApplyLogin).
  TDBLogin DBLogin() const;
  void SetDBLogin(const TDBLogin &value);
  /// Kind and version of the current database.
  TDBType DBType() const;
  QString DBVersion() const;

  TDBQuery &Query() { return *query_; }
  TDBScript &Script() { return *script_; }
  /// Table names of the current database as the last table read found them.
  const QStringList &BaseTables() const { return baseTables_; }

  /// "UTF8" (the default) is the server's utf8mb4.
  QString CharSet() const;
  void SetCharSet(const QString &value);
  /// Texts are always Unicode on this side; the flag is kept for copies of the connection.
  bool UseUnicode() const;
  void SetUseUnicode(bool value);
  /// Seconds the connect waits for the server (5 by default).
  unsigned ConnectTimeout() const;

  /// The database the next connect opens (empty: none). Does not connect.
  QString Database() const;
  void SetDatabase(const QString &name);
  bool Connected() const;
  void Disconnect();
  /// The lock that serialises the calls of all threads.
  std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(mutex_); }

  /// Copies DBLogin into the settings of the next connect.
  void ApplyLogin();
  /// Takes the options and login of another connection, and its database unless one is given.
  void AssignConnection(const TDBConnection &AConnection, const QString &ADatabase);
  /// Opens the database (empty: the server only) unless already connected to it, then reads its
  /// kind, version and tables. Connect errors are raised with a readable message.
  virtual void Connect(const QString &ADataBase);
  bool IsEmpty() const { return baseTables_.isEmpty(); }
  /// From the last table read, names compared ignoring case.
  bool TableExists(const QString &TableName) const;
  QString Info_DB_Version() const;
  QString Info_SQL_Version();

  /// Starts a transaction; raises when one is already running. The connection must outlive it.
  std::shared_ptr<IDBTransaction> CreateTransaction();
  bool InTransaction() const;
  void StartTransaction();
  void Commit();
  void Rollback();

  /// Replaces every ":Table" (exact case) by `Table` as a quoted identifier (an empty Table removes
  /// it), sets the (name, value) pairs of SQLParams as text parameters and runs the statement on
  /// `Query`. True when it returned a result set.
  bool ExecuteQuery(const QString &SQLText, const QString &Table, const QStringList &SQLParams = {});
  /// Scripts run in one transaction; an error rolls back and is raised again as a plain Exception.
  void ExecuteScriptText(const QString &ScriptText, const QString &ParamName = {}, const QString &ParamValue = {});
  /// The file's byte-order mark decides its encoding; without one it is read as UTF-8 when it is
  /// valid UTF-8, else in the system's ANSI code page.
  void ExecuteScriptFile(const QString &ScripFileName, const QString &ParamName = {}, const QString &ParamValue = {});
  /// The script kept in the program's resources as ":/sql/<ResourceName>" (UTF-8).
  void ExecuteScriptResource(const QString &ResourceName, const QString &ParamName = {},
                             const QString &ParamValue = {});
  void SetDBVersion(const QString &ADBVersion);

  /// Whether a database of exactly that name exists.
  bool SchemaExists(const QString &BaseName);
  virtual void CreateSchemaUTF(const QString &ABaseName, bool ThrowIfExists);
  /// These three switch the foreign key checks off while they run and on again whatever happens.
  void DropSchema(const QString &ABaseName);
  /// Drops every table and view of the current database.
  virtual void DropTables();
  /// Empties every table except `Setting` (views are left alone) and gives the base a new
  /// generation (NewBaseGeneration) when it has `Setting`: the tables are made again, empty, in a
  /// work base and swapped in by one RENAME TABLE (waiting at most WaitSeconds when above 0), so a
  /// table another session holds refuses the whole, and nothing is emptied.
  void CleanTables(int WaitSeconds = 0);
  TDBType SchemaDBType(const QString &DatabaseName);
  /// Fills BaseList with the databases of the server (sorted by name ignoring case) whose kind is
  /// in ABaseTypes and whose version lies within MinVersion..MaxVersion (an empty bound: none).
  /// A database that cannot be opened or read is left out.
  void ReadSchemas(TDBTypes ABaseTypes, TDBSchemas &BaseList, const QString &MinVersion, const QString &MaxVersion);
  virtual QString GetParentDatabaseName() { return QString(); }

  /// Which files a mirror carries: the name relative to the folder ("/" between folder names) and,
  /// on the way into the base, the file's full path. None: every file.
  using TStorageFilter = std::function<bool(const QString &Name, const QString &Path)>;
  /// Copies the files of `Folder` matching `FileMask` (and `Accept`) into `Storage` under `Alias`;
  /// replacing all rows of the alias (OverriteAll) is one transaction.
  void FolderToStorage(const QString &Alias, const QString &Folder, bool Recurse, const QString &FileMask,
                       bool OverriteAll, const TStorageFilter &Accept = {});
  /// Writes the files kept under `Alias` (and passing `Accept`, Path empty) back into `Folder`. A
  /// "\" in a stored name is a folder step, as the program's other generation writes them; a row
  /// whose name would lead outside the folder (absolute, "..", a symbolic link on the way) is
  /// skipped.
  void StorageToFolder(const QString &Alias, const QString &Folder, bool OverriteAll,
                       const TStorageFilter &Accept = {});

  /// A column of a streamed result.
  struct TRawField {
    QString Name;
    bool Numeric = false;  ///< a number the server sends as its decimal text
    bool Binary = false;   ///< bytes of no character set
  };
  /// Runs one statement and hands its rows to `onRow` as they arrive from the server, none kept
  /// (values as raw bytes, a null pointer for NULL); the columns go to `onFields` first. Holds the
  /// lock until the last row. For reads too large for memory (dumps). Raises on an error.
  void StreamQuery(const QByteArray &sql, const std::function<void(const std::vector<TRawField> &)> &onFields,
                   const std::function<void(const char *const *values, const unsigned long *lengths)> &onRow);
  /// One statement of SQL text as it stands, its result dropped (the caller built it safely).
  void ExecuteRaw(const QByteArray &sql);
  /// Told each statement's text as it is sent, on the sending thread (none: nothing is told). For
  /// counting the round trips an operation costs, and seeing which statements it sends.
  void SetStatementObserver(std::function<void(const QByteArray &)> Observer) {
    auto lock = Lock();
    statementObserver_ = std::move(Observer);
  }

  /// Reads kind, version and tables of the current database (nothing without one).
  void ReadSetting();
  /// Reads the table and view names of the current database into BaseTables.
  void ReadTables();

  /// The session's sql_mode for a server that reports `serverVersion` (mysql_get_server_info):
  /// MySQL 8 no longer knows NO_AUTO_CREATE_USER.
  static QByteArray SessionSqlMode(const QString &serverVersion);

protected:
  /// Whether the server session holds named locks (GET_LOCK) whose holders still count on them:
  /// a new session would not have them, so a statement the lost one could not run is not sent
  /// again on a new one. Here: whether any statement since the connect took one (the connection
  /// cannot tell which were given back); a session that notes its locks says it exactly.
  virtual bool HoldsNamedLocks() const;

private:
  friend class TDBQuery;
  friend class TDBScript;
  struct Options {
    QString charSet = QStringLiteral("UTF8");
    bool useUnicode = true;
    unsigned connectTimeout = 5;
  };
  struct Closer {
    void operator()(st_mysql *handle) const;
  };

  void open();
  void ensureOpen();
  void runScriptInTransaction(const QString &text, const QString &ParamName, const QString &ParamValue);
  /// Runs `work` with the foreign key checks off and switches them on again however it ends.
  void withoutForeignKeyChecks(const std::function<void()> &work);
  /// Runs one statement; the first result set (if any) is handed back, further ones are dropped.
  st_mysql_res *run(const QByteArray &sql);
  /// Runs one statement; its result set (if any) is handed back unread (mysql_use_result).
  st_mysql_res *runStreaming(const QByteArray &sql);
  [[noreturn]] void fail();
  /// Whether the session reads backslashes in strings as escapes (no NO_BACKSLASH_ESCAPES), as
  /// the server last reported it.
  bool backslashEscapes() const;

  mutable std::recursive_mutex mutex_;
  std::unique_ptr<st_mysql, Closer> handle_;
  Options options_;
  TDBLogin applied_;   // the login of the next connect
  QString database_;   // the database of the next connect
  bool lost_ = false;  // the session died; the next statement opens it again
  /// What the server session holds that a new one would not (see resendable): a statement took a
  /// named lock, set a session variable that changes what statements do, or set how the next
  /// transaction runs (until the next statement). Cleared by a new session.
  bool namedLockTaken_ = false;
  QSet<QByteArray> sessionSet_;  // the variables set away from their defaults, lower case
  bool nextTransactionSet_ = false;
  /// Whether the statement that failed on a lost session may be sent once more on a new one: it
  /// changes nothing (a read, the start of a transaction, a setting the new session takes anew),
  /// no transaction was open on the lost session, and it held nothing a new one would lack.
  bool resendable(const QByteArray &sql) const;
  /// Opens a new session after the last one was lost, with the settings of the last connect;
  /// a server that does not answer is told in the user's language (as Connect tells it).
  void reopen();
  /// Notes what a statement that ran leaves on the session (named locks, settings).
  void noteSessionState(const QByteArray &sql);
  /// Sends the statement; on a lost session that the statement may be sent again after
  /// (resendable), opens a new session and sends it once more. False on an error.
  bool sendOnce(const QByteArray &sql);
  std::function<void(const QByteArray &)> statementObserver_;
  /// Sends one statement (mysql_real_query), telling the observer first; false on an error.
  bool send(const QByteArray &sql);
  bool inTransaction_ = false;
  int scriptDepth_ = 0;
  QStringList baseTables_;
  QStringList views_;  // the names of baseTables_ that are views
  int reconnectionCount_ = 0;
  int sessionsOpened_ = 0;
  TDBLogin dbLogin_;
  TDBType dbType_ = dbUnknown;
  QString dbVersion_;
  std::unique_ptr<TDBQuery> query_;
  std::unique_ptr<TDBScript> script_;
};
