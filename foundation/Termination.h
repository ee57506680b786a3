#pragma once

// The end of the run asked from outside (SIGTERM). The signal handler only marks it; long work on
// the main thread asks between its chunks and stops, so that the end it would hold up comes at
// once.

/// Marks the end as asked: a lock-free store, safe in a signal handler.
void AskTermination() noexcept;
/// Whether the end was asked; once asked, for the rest of the run.
bool TerminationAsked() noexcept;
