#pragma once

// Default widths of list columns that show their texts whole.

#include <QStringList>

class QHeaderView;

/// At least AWidth, and wide enough for the header to show each text whole (room for the sort
/// mark included): a default width for a column whose caption or cells are known.
int FitColumnTextWidth(const QHeaderView *AHeader, const QStringList &ATexts, int AWidth);
