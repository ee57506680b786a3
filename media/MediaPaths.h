#pragma once

// The one rule for paths kept in media text, m3u and pls lists: how a name read from a list
// becomes a full path, and how a full path is written into a list.

#include <QString>

/// A name read from a list in ListFolder (ending with "/"; empty when the list has no file):
/// URLs stay as they are; "file:" URIs become their decoded local path; a name that holds a NUL,
/// and a "file:" URI whose decoded path holds a control character, name nothing (the empty
/// name, as an empty URI does); a name holding "\" but
/// no "/" that does not exist is read with "\" as folder steps (lists written on Windows); a
/// relative name is taken against ListFolder, and kept as written when no folder is known.
QString MediaPathFromList(const QString &ListFolder, const QString &Name);

/// How a full path is written into a list in ListFolder: relative when the two share more than the
/// root "/" (as a drive on Windows), else whole; URLs, relative names and an empty ListFolder keep
/// the name as it is.
QString MediaPathToList(const QString &ListFolder, const QString &Path);

/// An absolute path or a URL: a name a list can stand on without knowing its own folder.
bool IsResolvedMediaPath(const QString &Name);
