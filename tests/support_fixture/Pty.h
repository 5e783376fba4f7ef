// Pseudo-terminals as receivers that misbehave, for the serial tests.
#pragma once

#include <string>

namespace testing_support {

// Fills the line's output queue from our own end of the slave side at
// `path`, as a receiver that takes no data leaves it.
void FillOutputQueue(const std::string& path);

}  // namespace testing_support
