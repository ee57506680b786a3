#pragma once

// A fresh music base on the private test server, made through TBaseSchema::CreateSchema over a
// TBaseSession and dropped afterwards.

#include "base/BaseSession.h"
#include "base/BaseRecords.h"
#include "base/BaseSchema.h"

#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QList>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>

namespace talvenor::test {

/// The test server's login, or with user given, that account's (made by the test) on the same server.
inline void applyLogin(TDBConnection &connection, const TestDatabase &env, const QString &user = {},
                       const QString &password = {}) {
  TDBLogin login;
  login.Host = env.host;
  login.Port = env.port;
  login.User = user.isEmpty() ? env.user : user;
  login.Password = user.isEmpty() ? env.password : password;
  connection.SetDBLogin(login);
}

/// A database name no other test uses.
inline QString uniqueBaseName(const char *prefix) {
  return QStringLiteral("%1_%2_%3")
      .arg(QLatin1String(prefix))
      .arg(QCoreApplication::applicationPid())
      .arg(QRandomGenerator::global()->bounded(1000000));
}

/// The identifier of the user whose name the server takes for Name (the column's collation), or of
/// a new user of that name and password, without administrator flag or rights.
inline int userIdOrNew(TBaseSession &Session, const QString &Name, const QString &Password) {
  {
    auto lock = Session.Lock();
    TDBQuery &query = Session.Query();
    query.SetSQL(QStringLiteral("SELECT `User_Id` FROM `User` WHERE `User_Name` = :User_Name"));
    query.ParamByName(QStringLiteral("User_Name")).SetAsString(Name);
    query.Execute();
    if (!query.Eof())
      return query.Value(0).toInt();
  }
  // The table's defaults would make an administrator with every right.
  TBaseUser user;
  user.Name = Name;
  user.NewPassword = Password;
  TBaseRecords(Session).SaveBaseData(user);
  return user.DBID.AsInteger();
}

/// The statements Work sends through the connection, in order.
inline QList<QByteArray> statementsOf(TDBConnection &Connection, const std::function<void()> &Work) {
  QList<QByteArray> sent;
  Connection.SetStatementObserver([&sent](const QByteArray &sql) { sent << sql; });
  const auto forget = qScopeGuard([&Connection] { Connection.SetStatementObserver({}); });
  Work();
  return sent;
}

/// How many of the statements match the regular expression.
inline int matching(const QList<QByteArray> &Statements, const QString &Pattern) {
  const QRegularExpression re{Pattern};
  return int(std::count_if(Statements.begin(), Statements.end(),
                           [&](const QByteArray &sql) { return re.match(QString::fromUtf8(sql)).hasMatch(); }));
}

class BaseSessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    TALVENOR_REQUIRE_DB(env);
    env_ = env;
    applyLogin(session_, env);
    name_ = uniqueBaseName("tconn");
    session_.Connect(QString());
    TBaseSchema(session_).CreateSchema(nullptr, name_);
  }

  void TearDown() override {
    if (!name_.isEmpty()) {
      session_.Connect(QString());
      session_.DropSchema(name_);
    }
  }

  /// The first field of the first row of a statement (NULL or no row: an invalid QVariant).
  QVariant scalar(const QString &sql, const QStringList &params = {}) {
    auto lock = session_.Lock();
    session_.ExecuteQuery(sql, QString(), params);
    TDBQuery &q = session_.Query();
    return q.Eof() ? QVariant() : q.Value(0);
  }
  int count(const QString &table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt(); }

  TestDatabase env_;
  TBaseSession session_;
  QString name_;
};

}  // namespace talvenor::test
