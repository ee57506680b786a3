// The connection: session set-up, connect with readable errors, lost sessions, transactions,
// statements and scripts, kind and version of the current database.
#include "config/database/Class_DB_Types.h"

#include "config/database/Class_DB_Private.h"
#include "foundation/Exception_Details.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Language_Functions.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

namespace {

bool isLostSession(unsigned code) {
  return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == CR_SERVER_LOST_EXTENDED;
}

/// The handle's last error as the server or the client library worded it; the numbers below the
/// client's own are the server's words.
EMyError serverError(MYSQL *handle) {
  const unsigned code = mysql_errno(handle);
  return EMyError(static_cast<int>(code), QString::fromUtf8(mysql_error(handle)), code < CR_MIN_ERROR);
}

/// The language key of why a connection could not be made: by the client's error and the system
/// error it puts in parentheses at the end of its words.
QString connectFailure(int code, const QString &clientWords) {
  if (code == CR_UNKNOWN_HOST)
    return QStringLiteral("CantConnectToServer.UnknownHost");
  static const QRegularExpression systemError(QStringLiteral(R"(\((\d+)\)\s*$)"));
  switch (systemError.match(clientWords).captured(1).toInt()) {
  case ECONNREFUSED:
  case EINPROGRESS:  // the client's words for a refused connect of its non-blocking socket
    return QStringLiteral("CantConnectToServer.Refused");
  case ENOENT: return QStringLiteral("CantConnectToServer.NoSocket");
  case ETIMEDOUT: return QStringLiteral("CantConnectToServer.TimedOut");
  case EHOSTUNREACH:
  case ENETUNREACH: return QStringLiteral("CantConnectToServer.Unreachable");
  default: return QStringLiteral("CantConnectToServer.Other");
  }
}

/// The language key of why the server's first words did not come as a MySQL server says them:
/// the connection was accepted, then nothing came in time, or something else came or it closed.
QString handshakeFailure(const QString &clientWords) {
  static const QRegularExpression systemError(QStringLiteral(R"(system error: (\d+))"));
  const int error = systemError.match(clientWords).captured(1).toInt();
  // Only a timeout tells silence: the number after a connection closed early is what was left
  // from an earlier read (EAGAIN, 0).
  return error == ETIMEDOUT ? QStringLiteral("CantConnectToServer.NoAnswer")
                            : QStringLiteral("CantConnectToServer.NotMySQL");
}

/// What failed in a connect, in the user's language; the client's or the server's own words stay
/// as the details, which the error window and the error log show.
[[noreturn]] void raiseConnectFailure(const EMyError &e, const TDBLogin &login, const QString &database) {
  const QString server = login.Host + u':' + QString::number(login.Port);
  const auto said = [&](const QString &message) { return TDetailed<EMyError>(e.message(), e.ErrorCode(), message); };
  const auto unreachable = [&](const QString &reason) {
    return said(LangFormat(QStringLiteral("CantConnectToServer"), server) + u'\n' + LangText(reason));
  };
  switch (e.ErrorCode()) {
  case ER_BAD_DB_ERROR: throw said(LangFormat(QStringLiteral("BadDB"), database));
  case CR_CONN_HOST_ERROR:
  case CR_CONNECTION_ERROR:  // the local socket, which "localhost" means on Linux
  case CR_UNKNOWN_HOST: throw unreachable(connectFailure(e.ErrorCode(), e.message()));
  case CR_SERVER_LOST:  // the connection was taken, then the first words were not a server's
  case CR_SERVER_LOST_EXTENDED:
  case CR_SERVER_HANDSHAKE_ERR:
  case CR_MALFORMED_PACKET:
  case CR_VERSION_ERROR: throw unreachable(handshakeFailure(e.message()));
  case ER_ACCESS_DENIED_ERROR:
  case ER_ACCESS_DENIED_NO_PASSWORD_ERROR: throw said(LangFormat(QStringLiteral("LoginRefused"), login.User, server));
  case ER_DBACCESS_DENIED_ERROR: throw said(LangFormat(QStringLiteral("DBAccessDenied"), login.User, database));
  default: throw e;
  }
}

/// The lost session in the user's language: what became of the command's write.
EMyError lostSessionError(int code, const QString &words, bool inWrite) {
  return TDetailed<EMyError>(
      words, code, LangText(inWrite ? QStringLiteral("DBSessionLost.Write") : QStringLiteral("DBSessionLost")));
}

// What a statement leaves on the server session, by its text. Only the program's own statements
// are read here (the user's texts reach the server as parameters).
const QRegularExpression &setStatement() {
  static const QRegularExpression re(QStringLiteral(R"(^\s*SET\s+(?!TRANSACTION\b))"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}
const QRegularExpression &nextTransactionStatement() {
  static const QRegularExpression re(QStringLiteral(R"(^\s*SET\s+TRANSACTION\b)"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}
/// One "name = value" of a SET, with its scope: user variables (@name) too.
const QRegularExpression &setAssignment() {
  static const QRegularExpression re(
      QStringLiteral(R"((?:^\s*SET\s+|,\s*)(?:SESSION\s+|LOCAL\s+|@@SESSION\.|@@LOCAL\.|@@)?(@?\w+)\s*=\s*([^,;]*))"),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}
/// Settings whose loss changes no statement's result: how long an idle session is kept.
bool harmlessSetting(const QString &name) {
  return name == QLatin1String("wait_timeout") || name == QLatin1String("interactive_timeout");
}
/// A setting given back its default: what a new session has anyway.
bool backToDefault(const QString &name, const QString &value) {
  const QString v = value.trimmed();
  return v.compare(QLatin1String("DEFAULT"), Qt::CaseInsensitive) == 0 ||
         ((name == QLatin1String("foreign_key_checks") || name == QLatin1String("unique_checks")) && v == u'1');
}

QString messageOf(const std::exception &e) {
  if (const auto *own = dynamic_cast<const Exception *>(&e))
    return own->message();
  return QString::fromUtf8(e.what());
}

class TDBTransactor final : public IDBTransaction {
public:
  explicit TDBTransactor(TDBConnection &connection) : DBConnection(&connection) { DBConnection->StartTransaction(); }
  ~TDBTransactor() override {
    if (!DBConnection->InTransaction())
      return;
    try {
      DBConnection->Rollback();
    } catch (...) {  // a release must not throw; the server drops the transaction with the session
    }
  }
  void Commit() override { DBConnection->Commit(); }
  void Rollback() override { DBConnection->Rollback(); }

private:
  TDBConnection *DBConnection;  // not owned
};

}  // namespace

bool ServerOutOfReach(const std::exception &E) {
  const auto *server = dynamic_cast<const EMyError *>(&E);
  return server && server->ErrorCode() >= CR_MIN_ERROR && server->ErrorCode() <= CR_MAX_ERROR;
}

void TDBConnection::Closer::operator()(st_mysql *handle) const { mysql_close(handle); }

TDBConnection::TDBConnection()
    : query_(std::make_unique<TDBQuery>(*this)), script_(std::make_unique<TDBScript>(*this)) {}

TDBConnection::~TDBConnection() {
  query_.reset();  // the rows go before the session
}

QString TDBConnection::CharSet() const {
  auto lock = Lock();
  return options_.charSet;
}

void TDBConnection::SetCharSet(const QString &value) {
  auto lock = Lock();
  options_.charSet = value;
}

bool TDBConnection::UseUnicode() const {
  auto lock = Lock();
  return options_.useUnicode;
}

void TDBConnection::SetUseUnicode(bool value) {
  auto lock = Lock();
  options_.useUnicode = value;
}

unsigned TDBConnection::ConnectTimeout() const {
  auto lock = Lock();
  return options_.connectTimeout;
}

QString TDBConnection::Database() const {
  auto lock = Lock();
  return database_;
}

void TDBConnection::SetDatabase(const QString &name) {
  auto lock = Lock();
  database_ = name;
}

bool TDBConnection::Connected() const {
  auto lock = Lock();
  return handle_ != nullptr;
}

void TDBConnection::Disconnect() {
  auto lock = Lock();
  query_->Close();
  handle_.reset();
  lost_ = false;
  inTransaction_ = false;
}

void TDBConnection::ApplyLogin() {
  auto lock = Lock();
  applied_ = dbLogin_;
}

int TDBConnection::ReconnectionCount() const {
  auto lock = Lock();
  return reconnectionCount_;
}

int TDBConnection::SessionsOpened() const {
  auto lock = Lock();
  return sessionsOpened_;
}

TDBLogin TDBConnection::DBLogin() const {
  auto lock = Lock();
  return dbLogin_;
}

void TDBConnection::SetDBLogin(const TDBLogin &value) {
  auto lock = Lock();
  dbLogin_ = value;
}

TDBType TDBConnection::DBType() const {
  auto lock = Lock();
  return dbType_;
}

QString TDBConnection::DBVersion() const {
  auto lock = Lock();
  return dbVersion_;
}

void TDBConnection::AssignConnection(const TDBConnection &AConnection, const QString &ADatabase) {
  if (&AConnection == this)
    return;
  std::scoped_lock locks(mutex_, AConnection.mutex_);
  options_ = AConnection.options_;
  dbLogin_ = AConnection.dbLogin_;
  ApplyLogin();
  database_ = ADatabase.isEmpty() ? AConnection.database_ : ADatabase;
}

void TDBConnection::open() {
  static std::once_flag libraryReady;
  std::call_once(libraryReady, [] { mysql_library_init(0, nullptr, nullptr); });

  handle_.reset();
  lost_ = false;
  inTransaction_ = false;
  namedLockTaken_ = false;
  sessionSet_.clear();
  nextTransactionSet_ = false;
  std::unique_ptr<MYSQL, Closer> handle(mysql_init(nullptr));
  if (!handle)
    throw EMyError(CR_OUT_OF_MEMORY, QStringLiteral("MySQL client: out of memory"));
  // Every text crosses as UTF-8, whatever CharSet names, since the program's texts are Unicode.
  mysql_options(handle.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
  const unsigned timeout = options_.connectTimeout;
  mysql_options(handle.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  const my_bool noReconnect = 0;  // a silent reconnect would split a transaction
  mysql_options(handle.get(), MYSQL_OPT_RECONNECT, &noReconnect);

  const QByteArray host = applied_.Host.toUtf8(), user = applied_.User.toUtf8(), password = applied_.Password.toUtf8(),
                   database = database_.toUtf8();
  if (!mysql_real_connect(handle.get(), host.constData(), user.constData(), password.constData(),
                          database_.isEmpty() ? nullptr : database.constData(), static_cast<unsigned>(applied_.Port),
                          nullptr, 0))
    throw serverError(handle.get());
  const QByteArray sqlMode =
      "SET SESSION sql_mode = '" + SessionSqlMode(QString::fromUtf8(mysql_get_server_info(handle.get()))) + '\'';
  if (mysql_query(handle.get(), sqlMode.constData()) != 0)
    throw serverError(handle.get());
  handle_ = std::move(handle);
  ++sessionsOpened_;
}

QByteArray TDBConnection::SessionSqlMode(const QString &serverVersion) {
  // Backslash escapes on and double quotes for strings are what the escaping of this layer
  // assumes; the rest is the server's own default. MySQL 8.0 removed NO_AUTO_CREATE_USER and
  // refuses the whole setting when it is named; MariaDB (whose versions start at 10) keeps it.
  const bool mariaDB = serverVersion.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive);
  const bool knowsAutoCreateUser = mariaDB || serverVersion.section(u'.', 0, 0).toInt() < 8;
  return knowsAutoCreateUser
             ? "STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION"
             : "STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION";
}

void TDBConnection::ensureOpen() {
  if (handle_)
    return;
  if (lost_ && (inTransaction_ || scriptDepth_ > 0))
    throw lostSessionError(CR_SERVER_LOST, QStringLiteral("Lost connection to MySQL server during the transaction"),
                           true);
  if (lost_) {
    reopen();
    return;
  }
  ApplyLogin();  // a first statement without Connect opens the session itself
  const bool wasInTransaction = inTransaction_;
  open();
  inTransaction_ = wasInTransaction;
}

void TDBConnection::reopen() {
  ++reconnectionCount_;  // the same settings as before the loss
  const bool wasInTransaction = inTransaction_;
  try {
    open();
  } catch (const EMyError &e) {
    handle_.reset();
    lost_ = true;  // the next statement tries again
    inTransaction_ = wasInTransaction;
    raiseConnectFailure(e, applied_, database_);
  }
  inTransaction_ = wasInTransaction;
}

bool TDBConnection::HoldsNamedLocks() const { return namedLockTaken_; }

bool TDBConnection::resendable(const QByteArray &sql) const {
  if (!handle_ || !isLostSession(mysql_errno(handle_.get())))
    return false;
  // A transaction open on the lost session (the program's or one its statements began) took
  // what it had done with it: only its owner can decide to run it again.
  if (inTransaction_ || scriptDepth_ > 0 || (handle_->server_status & SERVER_STATUS_IN_TRANS) != 0)
    return false;
  if (nextTransactionSet_ || !sessionSet_.isEmpty() || HoldsNamedLocks())
    return false;
  // The lost session may have run a change before it went: only a statement that changes nothing
  // runs again.
  static const QRegularExpression changesNothing(
      QStringLiteral(R"(^\s*(SELECT|SHOW|DESCRIBE|START\s+TRANSACTION|SET\s+TRANSACTION)\b)"),
      QRegularExpression::CaseInsensitiveOption);
  const QString text = QString::fromUtf8(sql);
  if (changesNothing.match(text).hasMatch())
    return true;
  if (!setStatement().match(text).hasMatch() || text.contains(QLatin1String("GLOBAL"), Qt::CaseInsensitive))
    return false;
  // Only a SET of nothing but harmless settings: one the pattern cannot read (SET SESSION
  // TRANSACTION ..., SET NAMES ...) may leave state behind.
  bool any = false;
  for (auto it = setAssignment().globalMatch(text); it.hasNext(); any = true)
    if (!harmlessSetting(it.next().captured(1).toLower()))
      return false;
  return any;
}

void TDBConnection::noteSessionState(const QByteArray &sql) {
  const QString text = QString::fromUtf8(sql);
  nextTransactionSet_ = nextTransactionStatement().match(text).hasMatch();
  static const QRegularExpression takesLock(QStringLiteral(R"(\bGET_LOCK\s*\()"),
                                            QRegularExpression::CaseInsensitiveOption);
  if (takesLock.match(text).hasMatch())
    namedLockTaken_ = true;
  // What a new session would lack that the pattern below does not read: the base chosen by USE,
  // a session's transaction characteristics, a SET of another form.
  static const QRegularExpression otherState(
      QStringLiteral(R"(^\s*(SET\s+(SESSION|LOCAL)\s+TRANSACTION\b|SET\s+(NAMES|CHARACTER)\b))"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression use(QStringLiteral(R"(^\s*USE\s+`?([^`;]*)`?\s*;?\s*$)"),
                                      QRegularExpression::CaseInsensitiveOption);
  if (otherState.match(text).hasMatch())
    sessionSet_.insert(text.simplified().left(40).toLower().toUtf8());
  if (const QRegularExpressionMatch m = use.match(text); m.hasMatch()) {
    // Back in the base the connection opens with is what a new session has anyway.
    if (m.captured(1) == database_)
      sessionSet_.remove("use");
    else
      sessionSet_.insert("use");
  }
  if (!setStatement().match(text).hasMatch())
    return;
  for (auto it = setAssignment().globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString name = m.captured(1).toLower();
    if (harmlessSetting(name))
      continue;
    if (backToDefault(name, m.captured(2)))
      sessionSet_.remove(name.toUtf8());
    else
      sessionSet_.insert(name.toUtf8());
  }
}

bool TDBConnection::sendOnce(const QByteArray &sql) {
  if (send(sql)) {
    noteSessionState(sql);
    return true;
  }
  if (!resendable(sql))
    return false;
  handle_.reset();
  lost_ = true;
  reopen();
  if (!send(sql))
    return false;
  noteSessionState(sql);
  return true;
}

void TDBConnection::fail() {
  const unsigned code = mysql_errno(handle_.get());
  QString message = QString::fromUtf8(mysql_error(handle_.get()));
  bool serverWords = code < CR_MIN_ERROR;
  // Another workstation's write held the rows: whatever writer the user ran is told so in his
  // language. The number stays for the writers that run once more.
  if (code == ER_LOCK_DEADLOCK || code == ER_LOCK_WAIT_TIMEOUT) {
    message = LangText(QStringLiteral("DBBusy"));
    serverWords = false;
  }
  // A table gone under a running session: the base is replaced (an import drops its tables before
  // it loads the others) or deleted and made again. The server's words name the table, not why.
  if (code == ER_NO_SUCH_TABLE) {
    // "Table 'base.name' doesn't exist": the name stays, for whoever looks into it.
    static const QRegularExpression quoted(QStringLiteral("'([^']+)'"));
    const QRegularExpressionMatch table = quoted.match(message);
    message = LangFormat(QStringLiteral("DBTableMissing"), table.hasMatch() ? table.captured(1) : message);
    serverWords = false;
  }
  if (isLostSession(code)) {
    // A read-only transaction (a consistent read) loses nothing the user wrote.
    const unsigned status = handle_->server_status;
    const bool inWrite = inTransaction_ || scriptDepth_ > 0 ||
                         ((status & SERVER_STATUS_IN_TRANS) != 0 && (status & SERVER_STATUS_IN_TRANS_READONLY) == 0);
    handle_.reset();
    lost_ = true;
    throw lostSessionError(static_cast<int>(code), message, inWrite);
  }
  throw EMyError(static_cast<int>(code), message, serverWords);
}

bool TDBConnection::backslashEscapes() const {
  return !handle_ || (handle_->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) == 0;
}

void TDBConnection::StreamQuery(const QByteArray &sql,
                                const std::function<void(const std::vector<TRawField> &)> &onFields,
                                const std::function<void(const char *const *, const unsigned long *)> &onRow) {
  auto lock = Lock();
  ensureOpen();
  if (!sendOnce(sql))
    fail();
  MYSQL *handle = handle_.get();
  std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES *)> result(mysql_use_result(handle), &mysql_free_result);
  if (!result) {
    if (mysql_field_count(handle) != 0)
      fail();
    return;
  }
  const unsigned count = mysql_num_fields(result.get());
  const MYSQL_FIELD *fields = mysql_fetch_fields(result.get());
  std::vector<TRawField> columns(count);
  for (unsigned i = 0; i < count; ++i) {
    columns[i].Name = QString::fromUtf8(fields[i].name, static_cast<qsizetype>(fields[i].name_length));
    columns[i].Numeric = IS_NUM(fields[i].type) && fields[i].type != MYSQL_TYPE_BIT;
    columns[i].Binary = fields[i].charsetnr == 63 && !columns[i].Numeric &&
                        (fields[i].type == MYSQL_TYPE_BLOB || fields[i].type == MYSQL_TYPE_TINY_BLOB ||
                         fields[i].type == MYSQL_TYPE_MEDIUM_BLOB || fields[i].type == MYSQL_TYPE_LONG_BLOB ||
                         fields[i].type == MYSQL_TYPE_STRING || fields[i].type == MYSQL_TYPE_VAR_STRING ||
                         fields[i].type == MYSQL_TYPE_BIT || fields[i].type == MYSQL_TYPE_GEOMETRY);
  }
  if (onFields)
    onFields(columns);
  // Every row must be fetched before the session can run anything else, also when onRow raises.
  std::exception_ptr error;
  while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
    if (error)
      continue;
    try {
      onRow(row, mysql_fetch_lengths(result.get()));
    } catch (...) {
      error = std::current_exception();
    }
  }
  if (!error && mysql_errno(handle) != 0)
    fail();
  result.reset();
  if (error)
    std::rethrow_exception(error);
}

bool TDBConnection::send(const QByteArray &sql) {
  if (statementObserver_)
    statementObserver_(sql);
  return mysql_real_query(handle_.get(), sql.constData(), static_cast<unsigned long>(sql.size())) == 0;
}

st_mysql_res *TDBConnection::runStreaming(const QByteArray &sql) {
  ensureOpen();
  if (!sendOnce(sql))
    fail();
  MYSQL *handle = handle_.get();
  MYSQL_RES *result = mysql_use_result(handle);
  if (!result && mysql_field_count(handle) != 0)
    fail();
  return result;
}

void TDBConnection::ExecuteRaw(const QByteArray &sql) {
  auto lock = Lock();
  mysql_free_result(run(sql));
}

st_mysql_res *TDBConnection::run(const QByteArray &sql) {
  ensureOpen();
  if (!sendOnce(sql))
    fail();
  MYSQL *handle = handle_.get();
  std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES *)> first(nullptr, &mysql_free_result);
  for (bool isFirst = true;; isFirst = false) {
    MYSQL_RES *result = mysql_store_result(handle);
    if (!result && mysql_field_count(handle) != 0)
      fail();
    if (isFirst)
      first.reset(result);
    else if (result)
      mysql_free_result(result);
    const int next = mysql_next_result(handle);
    if (next < 0)
      break;
    if (next > 0)
      fail();
  }
  return first.release();
}

void TDBConnection::Connect(const QString &ADataBase) {
  auto lock = Lock();
  if (handle_) {
    if (database_ == ADataBase)
      return;
    Disconnect();
  }
  ApplyLogin();
  database_ = ADataBase;
  try {
    open();
  } catch (const EMyError &e) {
    raiseConnectFailure(e, applied_, ADataBase);
  }
  reconnectionCount_ = 0;
  ReadSetting();
}

void TDBConnection::ReadTables() {
  auto lock = Lock();
  baseTables_.clear();
  views_.clear();
  // The second column tells views from tables: neither DROP TABLE nor TRUNCATE takes a view.
  ExecuteQuery(QStringLiteral("SHOW FULL TABLES;"), QString());
  for (; !query_->Eof(); query_->Next()) {
    baseTables_ << query_->AsString(0);
    if (query_->AsString(1).compare(QLatin1String("VIEW"), Qt::CaseInsensitive) == 0)
      views_ << query_->AsString(0);
  }
}

void TDBConnection::ReadSetting() {
  auto lock = Lock();
  if (database_.isEmpty())
    return;
  ReadTables();
  dbVersion_.clear();
  dbType_ = dbUnknown;
  // By the name the base stores: a server on Windows keeps "setting".
  QString setting;
  for (const QString &table : baseTables_)
    if (table.compare(QStringLiteral("Setting"), Qt::CaseInsensitive) == 0)
      setting = table;
  if (!setting.isEmpty() && ExecuteQuery(QStringLiteral("SELECT * FROM `:Table`"), setting)) {
    dbType_ = DBTypeFromString(FieldAsString(*query_, QStringLiteral("DB_Type")));
    dbVersion_ = FieldAsString(*query_, QStringLiteral("DB_Version"));
  }
}

bool TDBConnection::TableExists(const QString &TableName) const {
  auto lock = Lock();
  for (const QString &table : baseTables_)
    if (table.compare(TableName, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

QString TDBConnection::Info_DB_Version() const {
  auto lock = Lock();
  return database_ + QStringLiteral(" (v.") + dbVersion_ + u')';
}

QString TDBConnection::Info_SQL_Version() {
  auto lock = Lock();
  if (!ExecuteQuery(QStringLiteral("SELECT Version()"), QString()))
    return QString();
  return query_->AsString(0);
}

// ---------------------------------------------------------------------------------------------
// Transactions

std::shared_ptr<IDBTransaction> TDBConnection::CreateTransaction() { return std::make_shared<TDBTransactor>(*this); }

bool TDBConnection::InTransaction() const {
  auto lock = Lock();
  return inTransaction_;
}

void TDBConnection::StartTransaction() {
  auto lock = Lock();
  if (inTransaction_)
    throw Exception(QStringLiteral("A transaction is already running on this connection"));
  mysql_free_result(run("START TRANSACTION"));
  inTransaction_ = true;
}

void TDBConnection::Commit() {
  auto lock = Lock();
  mysql_free_result(run("COMMIT"));
  inTransaction_ = false;
}

void TDBConnection::Rollback() {
  auto lock = Lock();
  const bool open = handle_ != nullptr;
  inTransaction_ = false;
  if (open)  // a lost session took its transaction with it
    mysql_free_result(run("ROLLBACK"));
}

// ---------------------------------------------------------------------------------------------
// Statements and scripts

bool TDBConnection::ExecuteQuery(const QString &SQLText, const QString &Table, const QStringList &SQLParams) {
  // ":Table" is replaced where it stands as SQL, alone or in back-quotes, never inside a quoted
  // text (a user's search text may hold it) nor as the start of a longer parameter name.
  QString text;
  text.reserve(SQLText.size() + Table.size());
  QString name;  // checked on first use only
  talvenor::db::scanNames(
      SQLText, u':', true, [&](QStringView piece) { text += piece; },
      [&](const QString &found, bool backQuoted) {
        if (found != QLatin1String("Table"))
          return false;
        if (Table.isEmpty()) {
          text += backQuoted ? QStringLiteral("``") : QString();
        } else {
          if (name.isEmpty())
            name = QuoteIdentifier(Table);
          text += name;
        }
        return true;
      });

  auto lock = Lock();
  query_->SetSQL(text);
  for (qsizetype i = 0; i + 1 < SQLParams.size(); i += 2)
    query_->ParamByName(SQLParams[i]).SetAsString(SQLParams[i + 1]);
  query_->Execute();
  return query_->HasData();
}

void TDBConnection::runScriptInTransaction(const QString &text, const QString &ParamName, const QString &ParamValue) {
  auto lock = Lock();
  StartTransaction();
  try {
    script_->ClearMacros();
    if (!ParamName.isEmpty())
      script_->SetMacro(ParamName, ParamValue);
    script_->SetText(text);
    script_->Execute();
    Commit();
  } catch (const std::exception &e) {
    try {
      Rollback();
    } catch (...) {  // the script's own error is the one to report
    }
    throw Exception(messageOf(e));
  }
}

void TDBConnection::ExecuteScriptText(const QString &ScriptText, const QString &ParamName, const QString &ParamValue) {
  runScriptInTransaction(ScriptText, ParamName, ParamValue);
}

void TDBConnection::ExecuteScriptFile(const QString &ScripFileName, const QString &ParamName,
                                      const QString &ParamValue) {
  runScriptInTransaction(talvenor::db::readScriptFile(ScripFileName), ParamName, ParamValue);
}

void TDBConnection::ExecuteScriptResource(const QString &ResourceName, const QString &ParamName,
                                          const QString &ParamValue) {
  QFile file(QStringLiteral(":/sql/") + ResourceName);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Resource %1 not found").arg(ResourceName));
  runScriptInTransaction(QString::fromUtf8(file.readAll()), ParamName, ParamValue);
}

void TDBConnection::SetDBVersion(const QString &ADBVersion) {
  auto lock = Lock();
  ExecuteQuery(QStringLiteral("UPDATE `:Table` SET `DB_Version` = :DBVersion"), QStringLiteral("Setting"),
               {QStringLiteral("DBVersion"), ADBVersion});
  dbVersion_ = ADBVersion;
}
