// `mok import` and `mok export`: subcommands that do one job and exit.
#pragma once

#include <string_view>

namespace app {

bool IsExchangeCommand(std::string_view word);

// argv[1] is the command word. Returns the exit status (0 done, 2 refused).
int RunExchangeCommand(int argc, char** argv);

}  // namespace app
