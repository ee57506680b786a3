#pragma once

// One ordering rule said once: the closing step runs whether or not the work raised.

/// Runs body, then finally, also when body raises (the error passes on afterwards). A finally
/// that raises while an error is on its way ends the program, as a destructor would.
template <typename Body, typename Finally>
void withFinally(Body &&body, Finally &&finally) {
  try {
    body();
  } catch (...) {
    finally();
    throw;
  } finally();
}
