#pragma once

namespace platform {

// Opens each standard stream (input, output, error) that the program was
// started without on the null device. Called first thing at start-up: on
// POSIX a descriptor opened later (the display connection, say) would
// otherwise take the number of a closed stream, and status lines would be
// written into it.
void openClosedStandardStreams();

}  // namespace platform
