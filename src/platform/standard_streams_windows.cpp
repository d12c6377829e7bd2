#include "platform/standard_streams.hpp"

namespace platform {

// Nothing to open: a standard handle the program was started without stays
// missing, no handle opened later takes its place, and the console layer
// skips a missing handle.
void openClosedStandardStreams() {}

}  // namespace platform
