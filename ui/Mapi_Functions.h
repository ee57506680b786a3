#pragma once
// Mail through the user's desktop mail program: `xdg-email` opens its compose window with one recipient,
// a subject, a body and an optional attachment; the user sends or cancels there.

#include <QString>

/// Name of a mail error code; empty for 0 (sent) and 1 (cancelled), a text for every other code.
QString MapiErrorText(int Code);

/// Hands the mail to the desktop's mail program. Returns "" when it got there (or the user cancelled),
/// else an error text: "MAPI not found!" without a mail program, a MAPI error name otherwise.
/// The originator is kept for callers; the desktop mail program sends as its own account.
/// Waits at most 10 s for xdg-email (serving events meanwhile) and never stops it: the process may be
/// the mail program itself, still open for the user.
QString SendMapiMail(const QString &OriginatorAddress, const QString &RecipientAddress, const QString &Subject,
                     const QString &Body, const QString &AttachmentFile);

/// One plain mail address: not empty, no blank, "?", "&", control character, and no leading "-", so
/// that xdg-email takes it as the recipient and nothing else.
bool IsPlainMailAddress(const QString &Address);

namespace mapi_detail {
/// How long SendMapiMail waits for xdg-email; tests shorten it.
void SetWaitMs(int ms);
/// xdg-email processes still running after the wait.
int PendingProcesses();
}  // namespace mapi_detail
