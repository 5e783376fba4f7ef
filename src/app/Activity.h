// `mok activity`: reads the hit log and draws busy time by frequency and hour
// of the day as a PNG, with the busiest channels, which it also prints.
#pragma once

#include <iostream>

namespace app {

// argv[0] is "activity". 0 when done, 2 when refused (one line on `err`).
int RunActivity(int argc, char** argv, std::ostream& out = std::cout, std::ostream& err = std::cerr);

}  // namespace app
