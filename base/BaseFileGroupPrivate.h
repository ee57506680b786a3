#pragma once

// How TBaseRecords writes a file group; not part of its interface.

class TBaseSession;
class TBaseFileGroup;

namespace talvenor::base {

/// The group's update (nothing when FillQuery answers false), in a transaction of its own when
/// none is running; raises, rolling back, when fewer rows than files were matched (another client
/// deleted some). The caller holds the session's lock.
void saveFileGroup(TBaseSession &Session, TBaseFileGroup &Group);

}  // namespace talvenor::base
