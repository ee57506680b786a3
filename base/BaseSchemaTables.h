#pragma once

#include <QStringList>

/// The tables of the program's own base, as its schema script makes them, sorted.
QStringList BaseSchemaTables();
