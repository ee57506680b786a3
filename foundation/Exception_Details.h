#pragma once

// Errors whose message in the user's language replaced someone else's words (a server's, a
// library's): the error reports keep those words under "DETAILS", where the error window's
// Details and the error log show them.

#include <QString>

#include <exception>
#include <utility>

/// Mixed into an error class beside its Exception base.
class IExceptionDetails {
public:
  virtual ~IExceptionDetails() = default;
  virtual QString details() const = 0;
};

/// An error of the class TError (reported and caught as one) that keeps the words its message
/// replaced: TDetailed<EMyError>(code, message, words).
template <class TError>
class TDetailed final : public TError, public IExceptionDetails {
public:
  template <class... TArgs>
  explicit TDetailed(const QString &AWords, TArgs &&...AArgs) : TError(std::forward<TArgs>(AArgs)...), FWords(AWords) {}
  QString details() const override { return FWords; }

private:
  QString FWords;
};

/// The replaced words of an error; empty when it has none.
inline QString ExceptionDetailsOf(const std::exception &E) {
  const auto *details = dynamic_cast<const IExceptionDetails *>(&E);
  return details ? details->details() : QString();
}
